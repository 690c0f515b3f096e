#pragma once

// What the engine sees of the outside world. The runtime implements every interface here once
// (HostPlatformState and the small objects it lends); the engine never talks to the host in any
// other way. These are tables of operations with one implementation each.

#include <cstdint>

// The interfaces themselves (HostPlatform, Clock, AudioSink, MoviePlayer, AchievementSink,
// PlatformEvent, LocalTime and the frame's InputSnapshot) are shared with the engine below.
#include "corvale/core/platform.hpp"

namespace corvale {

// Pointer button bits.
inline constexpr std::uint8_t kButtonPrimary = 1;
inline constexpr std::uint8_t kButtonSecondary = 2;
inline constexpr std::uint8_t kButtonMiddle = 4;

}  // namespace corvale
