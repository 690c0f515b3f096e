#pragma once

// Key codes as the host hands them in an input snapshot, for the screen tests.

#include <cstdint>

namespace corvale::testing::key_codes {

inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kShift = 16;
inline constexpr std::uint8_t kCtrl = 17;
inline constexpr std::uint8_t kTab = 26;
inline constexpr std::uint8_t kEsc = 27;
inline constexpr std::uint8_t kLeft = 28;
inline constexpr std::uint8_t kRight = 29;
inline constexpr std::uint8_t kUp = 30;
inline constexpr std::uint8_t kDown = 31;

}  // namespace corvale::testing::key_codes
