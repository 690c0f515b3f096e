#pragma once

// Mode numbers. Internally a screen is named by its internal number 0..46 (19 names no screen,
// 46 is the external slot whose external number 50..99 is part of its identity); scripts, save
// slots and the "mode" system variable use the script numbers 1..49 and 50..99, and settings
// and command lists use the screens' names.

#include <cstdint>
#include <string_view>

#include "corvale/engine/command_tables.hpp"

namespace corvale {

// (internal number, external number). For 0..45 the second word travels along unchanged.
using ModeId = ModeTarget;

inline constexpr std::int32_t kNoMode = -1;
inline constexpr std::int32_t kNoScreenMode = 19;
inline constexpr std::int32_t kExternalMode = 46;
inline constexpr std::int32_t kModeCount = 47;

namespace mode_numbers {
inline constexpr std::int32_t kNothing = 0;
inline constexpr std::int32_t kLogo = 1;
inline constexpr std::int32_t kOpening = 2;
inline constexpr std::int32_t kTitle = 3;
inline constexpr std::int32_t kLoad = 4;
inline constexpr std::int32_t kSave = 5;
inline constexpr std::int32_t kBacklog = 6;
inline constexpr std::int32_t kSelectMessage = 8;
inline constexpr std::int32_t kPrintMessage = 9;
inline constexpr std::int32_t kDraw = 10;
inline constexpr std::int32_t kConfig = 11;
inline constexpr std::int32_t kSystemMenu = 12;
inline constexpr std::int32_t kPrintOverrap = 13;
inline constexpr std::int32_t kExtras = 14;
}  // namespace mode_numbers

// Script number to ModeId: 1..49 by the table (keeping n as the second word), 50..99 to
// (46, n); 19, 28, 37 and anything else give internal -1.
ModeId mode_from_external_number(std::int32_t n);
// ModeId to script number; for 46 its external number; `fallback` for anything else.
std::int32_t mode_external_number(ModeId id, std::int32_t fallback = 1);
// A screen name (ASCII case ignored) or a trimmed signed decimal script number to ModeId;
// internal -1 for anything else.
ModeId mode_from_name(std::string_view text);
// The screen name of an internal number ("printmessage"); empty for 19, 46 and outside.
std::string_view mode_name(std::int32_t internal);
// The name used in reports: the screen name, "custom" for 19 and 46.
std::string_view mode_display_name(std::int32_t internal);
// The settings name a screen loads its settings under ("ListenBGM", "SelectCG" ...); empty for
// numbers without a screen. Internal 31 gives its first name, "chartMenu".
std::string_view mode_settings_name(std::int32_t internal);

// The screens that keep the story screen behind them (snapshot and return rules).
bool is_system_screen(std::int32_t internal);
// The story modes: choices, message window (both kinds) and the overlap transition.
bool is_story_mode(std::int32_t internal);
// The screens with their own music, background script and screen still.
bool has_screen_music(std::int32_t internal);

}  // namespace corvale
