#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvale/ui/anime_parts.hpp"

namespace corvale {

struct KeyValueList;
struct Framebuffer;
class DirtyRects;

// Counts read from a game's settings size lists of records; a number in a file must not allocate
// gigabytes or loop for minutes. 256 is far above what any screen shows.
inline constexpr std::int32_t kMaxWidgetItems = 256;

// A number drawn with a digit-font picture: one cell per digit.
struct NumberPrint {
    std::optional<std::string> digit_picture_name;
    std::int32_t digit_width = 16;   // at least 1
    std::int32_t digit_height = 16;  // at least 1
    std::int32_t digit_count = 2;    // at least 1
    std::int32_t advance = 16;       // from one digit to the next
    std::int32_t value = 0;
    bool leading_zeros = false;
    bool transparent = true;
    bool left_aligned = false;

    // "{}FontSizeX", "{}FontSizeY", "{}Keta", "{}UpZeroFlag", "{}LeftFlag", "{}TransFlag",
    // "{}NextX" and "filename{}", the prefix in place of the braces.
    static NumberPrint from_config(std::string_view prefix, const KeyValueList& settings);

    friend bool operator==(const NumberPrint&, const NumberPrint&) = default;
};

// One arrangement of the character plates.
struct PlateType {
    std::int32_t columns = 1;  // at least 1
    std::int32_t rows = 1;     // at least 1; limits nothing, later plates go on downwards
    std::int32_t step_x = 0;
    std::int32_t step_y = 0;
    std::int32_t origin_x = 0;
    std::int32_t origin_y = 0;

    friend bool operator==(const PlateType&, const PlateType&) = default;
};

// A text on each plate, chosen per character.
struct StatusText {
    std::vector<std::string> choices;
    std::int32_t x = 0;  // relative to the plate
    std::int32_t y = 0;
    std::int32_t font_size = 16;
    std::int32_t type = 0;
    std::uint8_t red = 255;
    std::uint8_t green = 255;
    std::uint8_t blue = 255;

    friend bool operator==(const StatusText&, const StatusText&) = default;
};

// A number on each plate.
struct StatusNumber {
    NumberPrint print;
    std::int32_t x = 0;  // relative to the plate
    std::int32_t y = 0;

    friend bool operator==(const StatusNumber&, const StatusNumber&) = default;
};

// A gauge on each plate.
struct StatusBar {
    std::optional<std::string> base_picture_name;
    std::optional<std::string> bar_picture_name;
    std::int32_t base_x = 0;  // relative to the plate
    std::int32_t base_y = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 80;   // length of a full bar, at least 1
    std::int32_t height = 12;  // at least 1

    friend bool operator==(const StatusBar&, const StatusBar&) = default;
};

// What one character shows in each item; sized when the layout is read.
struct CharaSlots {
    std::vector<std::int32_t> text_refs;     // -1
    std::vector<std::int32_t> text_choices;  // 0
    std::vector<std::int32_t> number_refs;   // -1
    std::vector<std::int32_t> number_values;  // 0
    std::vector<std::pair<std::int32_t, std::int32_t>> bar_values;  // (value, maximum), (0, 100)

    friend bool operator==(const CharaSlots&, const CharaSlots&) = default;
};

// The layout of a screen that shows one plate per party character.
struct StatusLayout {
    // The colour of a drawn bar, 0x00RRGGBB of (80, 220, 120).
    static constexpr std::uint32_t kBarColour = 0x0050DC78;

    std::vector<PlateType> plate_types;
    std::vector<AnimeParts> faces;  // one per character
    std::vector<StatusText> texts;
    std::vector<StatusNumber> numbers;
    std::vector<StatusBar> bars;
    std::vector<CharaSlots> slots;  // one per character
    std::vector<std::pair<std::int32_t, std::int32_t>> extra_positions;
    std::vector<NumberPrint> extra_numbers;
    std::vector<std::int32_t> extra_values;
    std::int32_t plate_width = 160;  // at least 1
    std::int32_t plate_height = 80;  // at least 1
    std::int32_t face_x = 0;
    std::int32_t face_y = 0;
    std::size_t plate_type = 0;  // index into plate_types

    // Reads "charaNumber", "plateTypeNumber", "plateSizeX/Y", "plate{}...", "textNumber",
    // "suujiNumber", "barNumber", "etcNumber" and the items' keys. Every count is capped at
    // kMaxWidgetItems.
    static StatusLayout from_config(const KeyValueList& settings);

    // Top-left corner of character i's plate (i from 0) by the current plate type.
    std::pair<std::int32_t, std::int32_t> plate_origin(std::int32_t character) const;
    // Length of bar item `bar` for a character: value * width / maximum, the maximum at least 1
    // and the value within [0, maximum]; below 1 nothing is drawn.
    std::int32_t bar_length(std::size_t bar, std::size_t character) const;
    // The text chosen for a text item for a character, or none.
    const std::string* text_choice(std::size_t text, std::size_t character) const;
};

// A page counter "page / last page" drawn with a digit font.
struct PageNumberDisplay {
    NumberPrint page_number;
    NumberPrint last_page_number;  // same picture, sizes and flags as the page number
    std::int32_t page_x = 0;
    std::int32_t page_y = 0;
    std::int32_t last_page_x = 48;
    std::int32_t last_page_y = 0;
    std::int32_t slash_x = 32;
    std::int32_t slash_y = 0;
    std::int32_t slash_cell = 11;  // the digit-font cell holding the slash
    bool page_shown = false;
    bool last_page_shown = false;
    bool slash_shown = false;

    static PageNumberDisplay from_config(const KeyValueList& settings);

    friend bool operator==(const PageNumberDisplay&, const PageNumberDisplay&) = default;
};

// A date of year, month, day and weekday with separators, drawn with digit fonts.
struct DateTimeDisplay {
    std::string digit_picture_name = "ta_font";
    std::string weekday_picture_name = "ta_font";
    NumberPrint year;
    NumberPrint month;
    NumberPrint day;
    NumberPrint weekday;
    std::int32_t digit_width = 16;    // at least 1
    std::int32_t digit_height = 16;   // at least 1
    std::int32_t weekday_width = 16;  // at least 1
    std::int32_t weekday_height = 16;  // at least 1
    std::int32_t year_x = 0, year_y = 0;
    std::int32_t month_x = 0, month_y = 0;
    std::int32_t day_x = 0, day_y = 0;
    std::int32_t weekday_x = 0, weekday_y = 0;
    // Separator after each part; 0 none, other values as the game gave them.
    std::int32_t year_separator = 0;
    std::int32_t month_separator = 0;
    std::int32_t day_separator = 0;
    std::int32_t weekday_you = 1;
    std::int32_t weekday_bi = 2;
    std::int32_t digit_advance = 16;  // as read
    bool year_shown = false;
    bool month_shown = true;
    bool day_shown = true;
    bool weekday_shown = true;

    static DateTimeDisplay from_config(std::string_view prefix, const KeyValueList& settings);

    friend bool operator==(const DateTimeDisplay&, const DateTimeDisplay&) = default;
};

// One graph of the play-status graphs.
struct GraphEntry {
    std::string variable_name;
    std::optional<std::string> picture_name;
    std::int32_t width = 64;  // not below 0
    std::int32_t height = 64;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t variable_number = -1;
    std::int32_t maximum = 100;
    std::int32_t value = 0;
    std::uint8_t red = 255;
    std::uint8_t green = 255;
    std::uint8_t blue = 255;
    std::uint8_t alpha = 255;

    friend bool operator==(const GraphEntry&, const GraphEntry&) = default;
};

// The play-status graphs: each shows a game variable against a maximum.
struct GraphDisplay {
    std::vector<GraphEntry> graphs;
    std::int32_t type = 1;  // 1 to 5
    std::int32_t circle_set = 0;
    std::int32_t line_size = 3;
    bool picture_flag = false;
    bool percent_flag = false;

    // "{}GraphNumber" (capped at kMaxWidgetItems), "{}GraphType" and the record's keys; a graph's
    // keys are "{}_{}SizeX" and the like, the graph number from 1 in the second braces.
    static GraphDisplay from_config(const KeyValueList& settings, std::string_view prefix);

    friend bool operator==(const GraphDisplay&, const GraphDisplay&) = default;
};

// The music room's spectrum bars: one bar per band, a peak mark above each that holds and then
// falls ever faster.
struct SpectrumDisplay {
    std::vector<std::int32_t> levels;
    std::vector<std::int32_t> peaks;
    std::vector<std::int32_t> hold_counters;
    std::vector<std::int32_t> fall_steps;
    std::int32_t band_count = 1;
    std::int32_t x = 0;
    std::int32_t base_line = 600;
    std::int32_t bar_width = 4;    // at least 1
    std::int32_t bar_height = 60;  // height of level 100, at least 1
    std::int32_t print_type = 2;   // 0 or less nothing, 1 bars, 2 and more bars and peak marks
    std::int32_t hold_time = 15;
    std::int32_t fall_growth = 1;
    std::int32_t step_x = 5;
    std::int32_t mark_height = 2;  // at least 1
    std::int32_t bar_percent = 100;
    std::int32_t mark_percent = 100;
    std::uint8_t bar_red = 128, bar_green = 255, bar_blue = 192;
    std::uint8_t mark_red = 255, mark_green = 0, mark_blue = 0;

    // The band count below 1 makes one band; above kMaxWidgetItems it is capped.
    static SpectrumDisplay from_config(std::int32_t band_count, const KeyValueList& settings);

    // Takes this frame's levels (missing bands count as 0, extra entries are ignored), moves the
    // peaks, draws and adds every drawn box to `dirty`.
    void update_and_draw(std::span<const std::int32_t> band_levels, Framebuffer& fb, DirtyRects& dirty);
};

}  // namespace corvale
