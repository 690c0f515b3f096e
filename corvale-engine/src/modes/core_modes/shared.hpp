#pragma once

// Routines the core screens share; private to the group.

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "corvale/engine/modes/core_modes.hpp"
#include "corvale/gfx/framebuffer.hpp"

namespace corvale::core_modes {

constexpr std::uint8_t kEnterKey = 13;
constexpr std::uint8_t kShiftKey = 16;
constexpr std::uint8_t kCtrlKey = 17;

inline bool has_key(const std::vector<std::uint8_t>& keys, std::uint8_t key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

inline bool clicked_or_enter(const InputSnapshot& input) {
    return (input.buttons_pressed & (InputSnapshot::kButtonLeft | InputSnapshot::kButtonRight)) != 0 ||
           has_key(input.new_keys, kEnterKey);
}

inline std::int32_t screen_height(const Framebuffer& fb) { return std::max(fb.height, 0); }

inline void fill_screen(Framebuffer& fb, std::uint32_t colour) {
    fb.fill_rect(0, 0, fb.signed_width(), screen_height(fb), colour);
}

// "nextMode" names the screen that follows; an unknown name keeps the current one.
void read_next_mode(const ModeBase& base, ModeId& next);

// A screen change without a system sound.
StepResult change_to(ModeId target);

}  // namespace corvale::core_modes
