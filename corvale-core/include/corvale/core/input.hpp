#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvale {

// One engine frame's input, taken from the host platform once per frame. The host interface
// builds it and the engine, screens and widgets read it; it lives here, at the bottom, so that
// all of them can name it. Button bits: 1 primary (or touch), 2 secondary, 4 middle.
struct InputSnapshot {
    std::vector<std::uint8_t> keys;      // every key down during the frame, held first, no repeats
    std::vector<std::uint8_t> new_keys;  // key-downs since the last frame, in order, repeats kept
    std::optional<std::string> text;     // UTF-8 typed since the last frame
    std::int32_t pointer_x = 0;
    std::int32_t pointer_y = 0;
    std::int32_t wheel = 0;               // above 0 turned up
    std::uint8_t buttons_down = 0;        // held, or pressed and released since the last frame
    std::uint8_t buttons_pressed = 0;     // went down since the last frame
    bool quit = false;

    static constexpr std::uint8_t kButtonLeft = 1;
    static constexpr std::uint8_t kButtonRight = 2;
    static constexpr std::uint8_t kButtonMiddle = 4;
};

}  // namespace corvale
