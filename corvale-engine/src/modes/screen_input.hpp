#pragma once

// The system sounds and key codes every screen group answers input with, and the step results
// that carry a sound; private to the screens. Each group's namespace takes these in.

#include <cstdint>

#include "corvale/engine/step_result.hpp"

namespace corvale::screen_input {

// The system sound bank's entries a screen plays.
constexpr std::uint8_t kDecideSound = 0;
constexpr std::uint8_t kCancelSound = 1;
constexpr std::uint8_t kCursorSound = 2;
constexpr std::uint8_t kPageSound = 4;

// Key codes as the host hands them in an input snapshot.
constexpr std::uint8_t kEnterKey = 13;
constexpr std::uint8_t kShiftKey = 16;
constexpr std::uint8_t kCtrlKey = 17;
constexpr std::uint8_t kTabKey = 26;
constexpr std::uint8_t kEscKey = 27;
constexpr std::uint8_t kLeftKey = 28;
constexpr std::uint8_t kRightKey = 29;
constexpr std::uint8_t kUpKey = 30;
constexpr std::uint8_t kDownKey = 31;

inline StepResult with_sound(StepResult result, std::uint8_t sound) {
    result.system_sound = sound;
    return result;
}

// Stay, with or without the redraw flag, and a sound (or none).
inline StepResult stay(bool redraw, std::uint8_t sound = kNoSystemSound) {
    return with_sound(StepResult::stay(redraw), sound);
}

}  // namespace corvale::screen_input
