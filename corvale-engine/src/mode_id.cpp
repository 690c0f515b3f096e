/*
 * Translates between the script's screen numbers, the internal numbers that index the tables here,
 * and names. kFromScript serves both the number and the name lookup, while mode_external_number
 * undoes the same shifts with its own ranges, so the two must change together. A ModeId keeps the
 * script's number as its argument, which is what tells 50 to 99 apart when they share one internal
 * value. The other functions name or classify internal numbers.
 */
#include "corvale/engine/mode_id.hpp"

#include <array>

#include "corvale/archive/namelist.hpp"
#include "corvale/core/ascii.hpp"

namespace corvale {

namespace {

constexpr std::array<std::string_view, 46> kNames{
    "nothing",       "logo",        "opening",          "title",        "load",
    "save",          "backlog",     "listenbgm",        "selectmessage", "printmessage",
    "draw",          "config",      "systemmenu",       "printoverrap", "omake",
    "selectcgchara", "selectcg",    "selectscene",      "selectscenechara", "",
    "selectplace",   "printcg",     "selectzukan",      "selectmoviechara", "selectmovie",
    "printmovie",    "nameinput",   "printcalendar",    "selectheroin", "codecerror",
    "printresult",   "selectchart", "selectplace2",     "selecthint",   "printstatus",
    "printhint",     "minigame",    "selectobject",     "printachievement", "printterm",
    "listenvoice",   "cardsystem",  "kanjiinput",       "printitem",    "shop",
    "printparty",
};

// Indexed like kNames, but holding the names used for settings. They differ in more than case: 10
// is "draw" there and shares "printmessage" with 9 here, and 31 is "selectchart" there and
// "chartMenu" here.
constexpr std::array<std::string_view, 46> kSettingsNames{
    "nothing",       "logo",         "opening",          "title",         "load",
    "save",          "backlog",      "ListenBGM",        "selectmessage", "printmessage",
    "printmessage",  "config",       "systemmenu",       "overrap",       "omake",
    "selectcgchara", "SelectCG",     "SelectScene",      "selectscenechara", "",
    "selectplace",   "PrintCG",      "selectZukan",      "selectMovieChara", "selectMovie",
    "printmovie",    "nameInput",    "PrintCalendar",    "selectHeroin",  "CodecError",
    "printResult",   "chartMenu",    "selectplace2",     "selectHint",    "printstatus",
    "printHint",     "minigame",     "selectObject",     "PrintAchievement", "PrintTerm",
    "ListenVoice",   "cardsystem",   "kanjiInput",       "printitem",     "shop",
    "printparty",
};

// Script numbers 1..49, indexed by n - 1: the internal number, or -1.
constexpr std::array<std::int8_t, 49> kFromScript = [] {
    std::array<std::int8_t, 49> table{};
    for (std::int32_t n = 1; n <= 49; ++n) {
        std::int32_t internal = -1;
        // Script numbers 19, 28 and 37 have no internal number, and each gap widens the shift by
        // one: 18 gives 17, 20 gives 18, 29 gives 26, 38 gives 34 and 49 gives 45.
        if (n <= 18) internal = n - 1;
        else if (n >= 20 && n <= 27) internal = n - 2;
        else if (n >= 29 && n <= 36) internal = n - 3;
        else if (n >= 38) internal = n - 4;
        table[static_cast<std::size_t>(n - 1)] = static_cast<std::int8_t>(internal);
    }
    return table;
}();

// The result is a view into the caller's characters, so it lasts only as long as they do. Text of
// nothing but blanks gives an empty view.
std::string_view trim(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

// The number asked for is kept as the argument in every case, even for the gaps, whose internal
// number is -1.
ModeId mode_from_external_number(std::int32_t n) {
    if (n >= 1 && n <= 49) return ModeId{kFromScript[static_cast<std::size_t>(n - 1)], n};
    if (n >= 50 && n <= 99) return ModeId{kExternalMode, n};
    return ModeId{kNoMode, n};
}

std::int32_t mode_external_number(ModeId id, std::int32_t fallback) {
    const std::int32_t m = id.mode;
    if (m == kExternalMode) return id.argument;
    // The inverse of kFromScript: 17 gives 18, 18 gives 20, 26 gives 29 and 45 gives 49. Internal
    // numbers outside 0 to 45 get the fallback.
    if (m >= 0 && m <= 17) return m + 1;
    if (m >= 18 && m <= 25) return m + 2;
    if (m >= 26 && m <= 33) return m + 3;
    if (m >= 34 && m <= 45) return m + 4;
    return fallback;
}

// Names are tried first, with the text as passed; only the number reading trims it. So " 4 " is
// read as script number 4, which is internal 3, "title".
ModeId mode_from_name(std::string_view text) {
    for (std::int32_t n = 1; n <= 49; ++n) {
        const std::int32_t internal = kFromScript[static_cast<std::size_t>(n - 1)];
        if (internal < 0) continue;
        const std::string_view name = kNames[static_cast<std::size_t>(internal)];
        // The empty check keeps an entry without a name from matching empty text.
        if (!name.empty() && ascii::iequals(name, text)) return ModeId{internal, n};
    }
    if (auto number = namelist::parse_int(trim(text))) return mode_from_external_number(*number);
    return ModeId{kNoMode, 0};
}

std::string_view mode_name(std::int32_t internal) {
    if (internal < 0 || internal >= static_cast<std::int32_t>(kNames.size())) return {};
    return kNames[static_cast<std::size_t>(internal)];
}

std::string_view mode_display_name(std::int32_t internal) {
    // Tested before the table, so these two values read "custom" whatever mode_name would give for
    // them.
    if (internal == kNoScreenMode || internal == kExternalMode) return "custom";
    return mode_name(internal);
}

std::string_view mode_settings_name(std::int32_t internal) {
    if (internal < 0 || internal >= static_cast<std::int32_t>(kSettingsNames.size())) return {};
    return kSettingsNames[static_cast<std::size_t>(internal)];
}

// Takes internal numbers, as do the two tests below. Script number 5 is "load", internal 4; passed
// here unconverted, it would be tested as "save".
bool is_system_screen(std::int32_t m) {
    switch (m) {
        case 4: case 5: case 6: case 7: case 11: case 12: case 14: case 16: case 17: case 21: case 31:
            return true;
        default:
            return false;
    }
}

bool is_story_mode(std::int32_t m) { return m == 8 || m == 9 || m == 10 || m == 13; }

// Compared with is_system_screen, this adds 0 to 3 and leaves out 21, "printcg".
bool has_screen_music(std::int32_t m) {
    return (m >= 0 && m <= 7) || m == 11 || m == 12 || m == 14 || m == 16 || m == 17 || m == 31;
}

}  // namespace corvale
