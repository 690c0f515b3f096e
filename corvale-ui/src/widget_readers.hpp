/*
 * Builds AnimeParts and NumberPrint values from flat settings by joining the caller's prefix to
 * fixed key names. A missing name keeps the struct's default, and a missing number takes the
 * fallback given to `get_int`. Sizes, digit counts, patterns and speeds are raised to at least 1,
 * while positions and the anime type pass through unchanged.
 */
#pragma once

// Readers of the records that other records embed, written once over any settings source with
// `find` and `get_int` (a KeyValueList or a SettingsIndex).

#include <algorithm>
#include <string>
#include <string_view>

#include "corvale/ui/anime_parts.hpp"
#include "corvale/ui/status.hpp"

namespace corvale::ui_detail {

template <class Settings>
AnimeParts read_anime_parts(const Settings& settings, std::string_view prefix) {
    const std::string p(prefix);
    AnimeParts parts;
    // The prefix follows "filename" but precedes the other keys: "face1" reads "filenameface1" and
    // "face1PrintX".
    if (const std::string* name = settings.find("filename" + p)) parts.picture_name = *name;
    if (const std::string* var = settings.find(p + "VarName")) parts.variable_name = *var;
    parts.print_x = settings.get_int(p + "PrintX", 0);
    parts.print_y = settings.get_int(p + "PrintY", 0);
    parts.size_x = std::max(settings.get_int(p + "SizeX", 16), 1);
    parts.size_y = std::max(settings.get_int(p + "SizeY", 16), 1);
    parts.anime = AnimeState::make(settings.get_int(p + "Type", 1), std::max(settings.get_int(p + "Pattern", 1), 1),
                                   std::max(settings.get_int(p + "Speed", 1), 1));
    return parts;
}

template <class Settings>
NumberPrint read_number_print(const Settings& settings, std::string_view prefix) {
    const std::string p(prefix);
    NumberPrint print;
    print.digit_width = std::max(settings.get_int(p + "FontSizeX", 16), 1);
    print.digit_height = std::max(settings.get_int(p + "FontSizeY", 16), 1);
    print.digit_count = std::max(settings.get_int(p + "Keta", 2), 1);
    print.leading_zeros = settings.get_int(p + "UpZeroFlag", 0) != 0;
    print.left_aligned = settings.get_int(p + "LeftFlag", 0) != 0;
    print.transparent = settings.get_int(p + "TransFlag", 1) != 0;
    // The fallback is the width already raised to 1, so this has to follow that step. A given
    // NextX has no lower bound.
    print.advance = settings.get_int(p + "NextX", print.digit_width);
    if (const std::string* name = settings.find("filename" + p)) print.digit_picture_name = *name;
    return print;
}

}  // namespace corvale::ui_detail
