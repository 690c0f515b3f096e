/*
 * Builds status plates, number prints, page numbers, the date display and graphs from settings,
 * and answers where a character's plate goes, how long a bar is and which text is chosen. Items
 * are numbered from 1 in the settings and stored from 0. Many defaults come from values read just
 * before, so the order of the reads is part of the result. Sizes used as divisors or for drawing
 * are mostly limited while reading, and the query methods check indexes again before using them.
 */
#include "corvale/ui/status.hpp"

#include <algorithm>

#include "corvale/archive/namelist.hpp"
#include "settings_index.hpp"
#include "widget_readers.hpp"

namespace corvale {

using ui_detail::clamp_i32;
using ui_detail::KeyBuilder;
using ui_detail::low_byte;
using ui_detail::SettingsIndex;

namespace {

// A count read from settings, kept within [lowest, kMaxWidgetItems].
std::int32_t read_count(const SettingsIndex& settings, std::string_view key, std::int32_t fallback,
                        std::int32_t lowest) {
    // These counts size vectors after a cast to size_t, where a negative number would become
    // enormous. The callers therefore pass 0 or 1 as the lowest value.
    return std::clamp(settings.get_int(key, fallback), lowest, kMaxWidgetItems);
}

// A missing key, given as null, becomes an empty optional. A found text is copied, so the result
// does not depend on the settings list staying alive.
std::optional<std::string> optional_text(const std::string* value) {
    return value != nullptr ? std::optional<std::string>(*value) : std::nullopt;
}

}  // namespace

NumberPrint NumberPrint::from_config(std::string_view prefix, const KeyValueList& settings) {
    return ui_detail::read_number_print(settings, prefix);
}

// Reads the counts first, sizes each list from them and then fills the items. Keys that are
// missing give defaults, so even an empty list yields one character and one plate type.
StatusLayout StatusLayout::from_config(const KeyValueList& list) {
    const SettingsIndex settings(list);
    // The builder reuses one buffer and returns a view into it, so each key has to be used up
    // before the next one is built.
    KeyBuilder key;
    StatusLayout layout;

    const std::int32_t characters = read_count(settings, "charaNumber", 1, 1);
    const std::int32_t plate_type_count = read_count(settings, "plateTypeNumber", 1, 1);
    // Read ahead of the plate types because it is their default step: plates without a NextX or
    // NextY stand edge to edge.
    layout.plate_width = std::max(settings.get_int("plateSizeX", 160), 1);
    layout.plate_height = std::max(settings.get_int("plateSizeY", 80), 1);

    layout.plate_types.resize(static_cast<std::size_t>(plate_type_count));
    for (std::int32_t n = 1; n <= plate_type_count; ++n) {
        PlateType& plate = layout.plate_types[static_cast<std::size_t>(n - 1)];
        // Kept at 1 or more, since plate_origin divides by the column count.
        plate.columns = std::max(settings.get_int(key("plate", n, "NumX"), 1), 1);
        plate.rows = std::max(settings.get_int(key("plate", n, "NumY"), 1), 1);
        plate.step_x = settings.get_int(key("plate", n, "NextX"), layout.plate_width);
        plate.step_y = settings.get_int(key("plate", n, "NextY"), layout.plate_height);
        plate.origin_x = settings.get_int(key("plate", n, "PrintX"), 0);
        plate.origin_y = settings.get_int(key("plate", n, "PrintY"), 0);
    }

    // These four default to 0, so a layout that names no texts, numbers, bars or extras gets empty
    // lists and the loops below do not run.
    const std::int32_t text_count = read_count(settings, "textNumber", 0, 0);
    const std::int32_t number_count = read_count(settings, "suujiNumber", 0, 0);
    const std::int32_t bar_count = read_count(settings, "barNumber", 0, 0);
    const std::int32_t extra_count = read_count(settings, "etcNumber", 0, 0);

    layout.texts.resize(static_cast<std::size_t>(text_count));
    for (std::int32_t n = 1; n <= text_count; ++n) {
        StatusText& text = layout.texts[static_cast<std::size_t>(n - 1)];
        text.x = settings.get_int(key("text", n, "PrintX"), 0);
        text.y = settings.get_int(key("text", n, "PrintY"), 0);
        text.font_size = settings.get_int(key("text", n, "FontSize"), 16);
        text.red = low_byte(settings.get_int(key("text", n, "ColorR"), 255));
        text.green = low_byte(settings.get_int(key("text", n, "ColorG"), 255));
        text.blue = low_byte(settings.get_int(key("text", n, "ColorB"), 255));
        text.type = settings.get_int(key("text", n, "Type"), 0);
    }

    layout.numbers.resize(static_cast<std::size_t>(number_count));
    for (std::int32_t n = 1; n <= number_count; ++n) {
        StatusNumber& number = layout.numbers[static_cast<std::size_t>(n - 1)];
        number.x = settings.get_int(key("suuji", n, "PrintX"), 0);
        number.y = settings.get_int(key("suuji", n, "PrintY"), 0);
        // The prefix is a view into the builder's buffer, so key must not be called again until
        // this read has returned.
        number.print = ui_detail::read_number_print(settings, key("suuji", n));
    }

    layout.bars.resize(static_cast<std::size_t>(bar_count));
    for (std::int32_t n = 1; n <= bar_count; ++n) {
        StatusBar& bar = layout.bars[static_cast<std::size_t>(n - 1)];
        bar.base_x = settings.get_int(key("bar", n, "BasePrintX"), 0);
        bar.base_y = settings.get_int(key("bar", n, "BasePrintY"), 0);
        bar.x = settings.get_int(key("bar", n, "PrintX"), 0);
        bar.y = settings.get_int(key("bar", n, "PrintY"), 0);
        bar.width = std::max(settings.get_int(key("bar", n, "SizeX"), 80), 1);
        bar.height = std::max(settings.get_int(key("bar", n, "SizeY"), 12), 1);
        // The two names differ in the tail alone: for bar 1, "filenameBar1Base" is the base and
        // "filenameBar1" the bar itself.
        bar.base_picture_name = optional_text(settings.find(key("filenameBar", n, "Base")));
        bar.bar_picture_name = optional_text(settings.find(key("filenameBar", n)));
    }

    // One set of starting values, copied to every character below. Its lists match the layout's
    // texts, numbers and bars index for index. A bar pair holds value and maximum, so {0, 100}
    // starts out empty.
    CharaSlots slots;
    slots.text_refs.assign(static_cast<std::size_t>(text_count), -1);
    slots.text_choices.assign(static_cast<std::size_t>(text_count), 0);
    slots.number_refs.assign(static_cast<std::size_t>(number_count), -1);
    slots.number_values.assign(static_cast<std::size_t>(number_count), 0);
    slots.bar_values.assign(static_cast<std::size_t>(bar_count), {0, 100});
    // Each character owns its copy, so changing one character's values leaves the others alone.
    layout.slots.assign(static_cast<std::size_t>(characters), slots);

    layout.face_x = settings.get_int("facePrintX", 0);
    layout.face_y = settings.get_int("facePrintY", 0);
    layout.faces.reserve(static_cast<std::size_t>(characters));
    // There is one face per character, in the same order as the slots, read under "face1", "face2"
    // and so on.
    for (std::int32_t n = 1; n <= characters; ++n)
        layout.faces.push_back(ui_detail::read_anime_parts(settings, key("face", n)));

    // Positions, values and number prints of the extras run in parallel and must keep the same
    // length.
    layout.extra_positions.assign(static_cast<std::size_t>(extra_count), {0, 0});
    layout.extra_values.assign(static_cast<std::size_t>(extra_count), 0);
    layout.extra_numbers.reserve(static_cast<std::size_t>(extra_count));
    for (std::int32_t n = 1; n <= extra_count; ++n)
        layout.extra_numbers.push_back(ui_detail::read_number_print(settings, key("etc", n)));
    return layout;
}

// Plates fill a row from left to right before moving to the next. With 2 columns and steps of 160
// and 80, character 3 is in column 1 of row 1, so it lies (160, 80) from the origin. A plate_type
// outside the list falls back to a default PlateType.
std::pair<std::int32_t, std::int32_t> StatusLayout::plate_origin(std::int32_t character) const {
    const PlateType plate = plate_type < plate_types.size() ? plate_types[plate_type] : PlateType{};
    // Limited again because a default or changed PlateType has not been through the limit in
    // from_config.
    const std::int64_t columns = std::max(plate.columns, 1);
    const std::int64_t column = character % columns;
    const std::int64_t row = character / columns;
    return {clamp_i32(plate.origin_x + column * plate.step_x), clamp_i32(plate.origin_y + row * plate.step_y)};
}

// The share of the bar's width that its value fills, rounded down: 30 of 40 on a width of 80 gives
// 60. An unknown bar gives 0, and so does a character without a slot, which counts as 0 of 100.
std::int32_t StatusLayout::bar_length(std::size_t bar, std::size_t character) const {
    if (bar >= bars.size()) return 0;
    std::pair<std::int32_t, std::int32_t> pair{0, 100};
    if (character < slots.size() && bar < slots[character].bar_values.size()) pair = slots[character].bar_values[bar];
    // A maximum of 0 or less becomes 1, which avoids dividing by zero and keeps the bounds of the
    // clamp below in order.
    const std::int64_t maximum = std::max(pair.second, 1);
    const std::int64_t value = std::clamp<std::int64_t>(pair.first, 0, maximum);
    return clamp_i32(value * bars[bar].width / maximum);
}

// Returns null when the text does not exist or the chosen index is outside its choices. A
// character without a slot gets choice 0. The pointer leads into the layout's own list, so it is
// good only until those choices change.
const std::string* StatusLayout::text_choice(std::size_t text, std::size_t character) const {
    if (text >= texts.size()) return nullptr;
    const std::vector<std::string>& choices = texts[text].choices;
    std::int64_t index = 0;
    if (character < slots.size() && text < slots[character].text_choices.size())
        index = slots[character].text_choices[text];
    if (index < 0 || index >= static_cast<std::int64_t>(choices.size())) return nullptr;
    return &choices[static_cast<std::size_t>(index)];
}

// Reads one number style and uses it for both the current and the last page. By default the parts
// run on in a line: page number, slash, last page.
PageNumberDisplay PageNumberDisplay::from_config(const KeyValueList& settings) {
    PageNumberDisplay display;
    display.page_shown = settings.get_int("pagePrintFlag", 0) != 0;
    display.last_page_shown = settings.get_int("pageMaxPrintFlag", 0) != 0;
    display.slash_shown = settings.get_int("slashPrintFlag", 0) != 0;

    NumberPrint print;
    print.digit_width = std::max(settings.get_int("pageFontSizeX", 16), 1);
    print.digit_height = std::max(settings.get_int("pageFontSizeY", 16), 1);
    // The default positions step by the advance as the game wrote it, -9999 included.
    const std::int32_t advance = settings.get_int("pageFontNextX", print.digit_width);
    // The print gets a usable advance here, with -9999 replaced by the digit width, while the
    // local advance keeps the value as read for the positions further down.
    print.advance = advance == -9999 ? print.digit_width : advance;
    print.digit_count = std::max(settings.get_int("pageKeta", 2), 1);
    print.leading_zeros = settings.get_int("pageUpZeroFlag", 0) != 0;
    print.left_aligned = settings.get_int("pageLeftFlag", 0) != 0;
    print.transparent = true;
    print.value = 0;
    print.digit_picture_name = optional_text(settings.find("filenamePageFont"));
    display.page_number = print;
    display.last_page_number = print;

    display.page_x = settings.get_int("pagePrintX", 0);
    display.page_y = settings.get_int("pagePrintY", 0);
    // The slash follows the digits: an advance of 16 and 2 digits put it 32 right of the page
    // number, and the last page 16 beyond that. Each default builds on the value before it, so
    // moving the page number or the slash carries the rest along.
    display.slash_x =
        settings.get_int("slashPrintX", clamp_i32(display.page_x + std::int64_t{advance} * print.digit_count));
    display.slash_y = settings.get_int("slashPrintY", display.page_y);
    display.last_page_x = settings.get_int("pageMaxPrintX", clamp_i32(std::int64_t{display.slash_x} + advance));
    display.last_page_y = settings.get_int("pageMaxPrintY", display.page_y);
    return display;
}

// Digit sizes come first because the weekday's sizes, the positions and the number prints are all
// derived from them.
DateTimeDisplay DateTimeDisplay::from_config(std::string_view prefix, const KeyValueList& settings) {
    const std::string p(prefix);
    DateTimeDisplay d;
    d.year_shown = settings.get_int(p + "YearPrintFlag", 0) != 0;
    d.month_shown = settings.get_int(p + "MonthPrintFlag", 1) != 0;
    d.day_shown = settings.get_int(p + "DayPrintFlag", 1) != 0;
    d.weekday_shown = settings.get_int(p + "WeekPrintFlag", 1) != 0;
    // Held in 64 bits because it is doubled below, before being brought back into range.
    const std::int64_t date_slash = settings.get_int(p + "DateSlashPrintFlag", 1);
    // With the common flag at its default of 1, a shown year gets separator 2 and a hidden one 0.
    // The part's own key overrides both, even when the year is hidden.
    d.year_separator = settings.get_int(p + "YearSlashPrintFlag", d.year_shown ? clamp_i32(2 * date_slash) : 0);
    d.month_separator = settings.get_int(p + "MonthSlashPrintFlag", d.month_shown ? clamp_i32(2 * date_slash) : 0);
    d.day_separator = settings.get_int(p + "DaySlashPrintFlag", 0);
    d.weekday_you = settings.get_int(p + "WeekYouPrintFlag", 1);
    d.weekday_bi = settings.get_int(p + "WeekBiPrintFlag", 2);
    d.digit_width = std::max(settings.get_int(p + "TimeFontSizeX", 16), 1);
    d.digit_height = std::max(settings.get_int(p + "TimeFontSizeY", 16), 1);
    d.digit_advance = settings.get_int(p + "TimeFontNextX", d.digit_width);
    // Here the prefix goes in the middle of the key, after "filename", unlike the other keys of
    // this display.
    if (const std::string* name = settings.find("filename" + p + "TimeFont")) d.digit_picture_name = *name;
    d.weekday_width = std::max(settings.get_int(p + "WeekFontSizeX", d.digit_width), 1);
    d.weekday_height = std::max(settings.get_int(p + "WeekFontSizeY", d.digit_height), 1);
    // The weekday uses the digit picture unless it names its own, so that name must already be
    // settled.
    d.weekday_picture_name = d.digit_picture_name;
    if (const std::string* name = settings.find("filename" + p + "WeekFont")) d.weekday_picture_name = *name;

    // Each shown part moves the default place of the next one on: the year by four digits and a
    // separator, month and day by two and a separator. The chain steps by the advance as read.
    const std::int64_t advance = d.digit_advance;
    std::int32_t chain_x = settings.get_int(p + "TimePrintX", 0);
    std::int32_t chain_y = settings.get_int(p + "TimePrintY", 0);
    // A part's place, the chain's unless set; a shown part moves the chain past its `cells`.
    const auto place = [&](const char* part, bool shown, std::int64_t cells, std::int32_t& x, std::int32_t& y) {
        // A place set in the settings also restarts the chain from there, since the next default
        // is counted from x and not from the old chain. A hidden part still gets a place but
        // leaves the chain where it was.
        x = settings.get_int(p + part + "PrintX", chain_x);
        y = settings.get_int(p + part + "PrintY", chain_y);
        if (!shown) return;
        chain_x = clamp_i32(x + cells * advance);
        chain_y = y;
    };
    const bool year_zeros = settings.get_int(p + "YearUpZeroPrintFlag", 1) != 0;
    // With the start at 0 and an advance of 16, a shown year puts the month at 80, the day at 128
    // and the weekday at 176. With the year hidden they move up to 0, 48 and 96.
    place("Year", d.year_shown, 5, d.year_x, d.year_y);
    const bool month_zeros = settings.get_int(p + "MonthUpZeroPrintFlag", 1) != 0;
    place("Month", d.month_shown, 3, d.month_x, d.month_y);
    const bool day_zeros = settings.get_int(p + "DayUpZeroPrintFlag", 1) != 0;
    place("Day", d.day_shown, 3, d.day_x, d.day_y);
    // Nothing follows the weekday, so it is passed as not shown whatever weekday_shown says; it
    // just takes the chain's last place.
    place("Week", false, 0, d.weekday_x, d.weekday_y);

    auto digits = [&](std::int32_t count, bool zeros) {
        NumberPrint print;
        print.digit_width = d.digit_width;
        print.digit_height = d.digit_height;
        print.digit_count = count;
        // The stored advance has -9999 replaced by the digit width, while the chain above has
        // already used the value as read.
        print.advance = d.digit_advance == -9999 ? d.digit_width : d.digit_advance;
        print.leading_zeros = zeros;
        print.transparent = true;
        print.left_aligned = false;
        return print;
    };
    d.year = digits(4, year_zeros);
    d.month = digits(2, month_zeros);
    d.day = digits(2, day_zeros);
    // The weekday is a single cell, so it starts as a one-digit print and then takes over the
    // weekday's own size and advance.
    d.weekday = digits(1, false);
    d.weekday.digit_width = d.weekday_width;
    d.weekday.digit_height = d.weekday_height;
    d.weekday.advance = d.weekday_width;
    return d;
}

// Reads the settings shared by all graphs, then the graphs themselves under keys such as prefix +
// "_1SizeX". The running values live outside the loop, which is how one graph hands its settings
// to the next.
GraphDisplay GraphDisplay::from_config(const KeyValueList& list, std::string_view prefix) {
    const SettingsIndex settings(list);
    const std::string p(prefix);
    GraphDisplay display;
    // Limited only from above: a count of 0 or less skips the loop and leaves the list of graphs
    // empty.
    const std::int32_t count = std::min(settings.get_int(p + "GraphNumber", 1), kMaxWidgetItems);
    const std::int32_t type = settings.get_int(p + "GraphType", 1);
    // Types outside 2 to 5 all become 1.
    display.type = (type >= 2 && type <= 5) ? type : 1;
    const std::int64_t next_x = settings.get_int(p + "NextX", 0);
    const std::int64_t next_y = settings.get_int(p + "NextY", 0);
    display.circle_set = settings.get_int(p + "CircleSet", 0);
    display.picture_flag = settings.get_int(p + "PicFlag", 0) != 0;
    display.line_size = settings.get_int(p + "LineSize", 3);
    display.percent_flag = settings.get_int(p + "PerFlag", 0) != 0;

    // Each graph's defaults are the graph before it as read, so a game can set the first and let
    // the rest follow; the position moves on by (NextX, NextY).
    std::int32_t width = 64, height = 64, x = 0, y = 0, maximum = 100;
    std::int32_t red = 255, green = 255, blue = 255, alpha = 255;
    std::optional<std::string> picture;
    const std::string head = p + "_";
    KeyBuilder key;
    for (std::int32_t n = 1; n <= count; ++n) {
        if (n > 1) {
            // The step is taken before the keys are read, so it only changes the default. With
            // NextX 10 and graph 1 at 5, graph 2 falls at 15; if graph 2 sets 100 instead, graph 3
            // falls at 110.
            x = clamp_i32(x + next_x);
            y = clamp_i32(y + next_y);
        }
        width = settings.get_int(key(head, n, "SizeX"), width);
        height = settings.get_int(key(head, n, "SizeY"), height);
        x = settings.get_int(key(head, n, "PrintX"), x);
        y = settings.get_int(key(head, n, "PrintY"), y);
        maximum = settings.get_int(key(head, n, "Max"), maximum);
        red = settings.get_int(key(head, n, "ColorR"), red);
        green = settings.get_int(key(head, n, "ColorG"), green);
        blue = settings.get_int(key(head, n, "ColorB"), blue);
        alpha = settings.get_int(key(head, n, "ColorA"), alpha);
        GraphEntry item;
        const std::string* variable = settings.find(key(head, n, "VarName"));
        // The variable name is the one text that is not handed on: a graph without a VarName gets
        // this fixed text, not the name of the graph before it.
        item.variable_name = variable != nullptr ? *variable : "変数名エラー";
        if (display.picture_flag) {
            // A missing name keeps the picture of the graph before. Until some graph names one,
            // the optional stays empty, and with picture_flag off no name is looked up at all.
            if (const std::string* name = settings.find(key(head, n, "filename"))) picture = *name;
            item.picture_name = picture;
        }
        // The limit applies to the stored item alone. The running width keeps the raw value, so a
        // width of -5 is stored as 0 but still passed on as -5.
        item.width = std::max(width, 0);
        item.height = std::max(height, 0);
        item.x = x;
        item.y = y;
        // Stored as read, so it may be 0 or negative; code that divides by it has to check first.
        item.maximum = maximum;
        // Only the stored colour is cut to 8 bits: 256 is stored as 0, while the next graph still
        // inherits 256 and ends up with the same 0.
        item.red = low_byte(red);
        item.green = low_byte(green);
        item.blue = low_byte(blue);
        item.alpha = low_byte(alpha);
        display.graphs.push_back(std::move(item));
    }
    return display;
}

}  // namespace corvale
