#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "corvale/ui/anime_parts.hpp"

namespace corvale {

struct KeyValueList;
struct InputSnapshot;

// The engine's description of the pointer's look: the picture table chosen by the script's and
// the configuration's cursor numbers, the cell size, hot point, opacity and pattern animation,
// plus the pointer state of the current frame. The engine core picks, loads and cuts the picture.
struct MouseCursor {
    static constexpr std::int32_t kMaxNumbers = 64;
    static constexpr std::int32_t kMaxTrail = 30;
    static constexpr std::int32_t kMaxRipples = 1024;

    // A click ripple of the "special mode" 3 decoration.
    struct Ripple {
        bool running = false;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t time = 0;
    };

    // Entry (script number s, config number c) is at s * config_count + c.
    std::vector<std::string> picture_names;
    std::int32_t config_count = 1;
    std::int32_t script_count = 1;
    std::uint32_t config_number = 0;
    std::uint32_t script_number = 0;
    std::int32_t cell_width = 32;
    std::int32_t cell_height = 32;
    std::int32_t hot_point_x = 0;
    std::int32_t hot_point_y = 0;
    std::int32_t percent = 100;
    AnimeState anime;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t button_held = 0;
    bool mouse_mode = true;

    // Trail and ripple decorations: kept up to date, drawn by nobody yet.
    std::int32_t special_mode = 0;
    std::int32_t trail_length = 5;
    std::vector<std::array<std::int32_t, 2>> trail;  // oldest first
    std::int32_t ripple_time = 100;
    std::vector<Ripple> ripples;
    std::array<std::int32_t, 3> ripple_colour1{55, 104, 123};
    std::array<std::int32_t, 3> ripple_colour2{122, 77, 96};
    std::int32_t ripple_size_min = 2;
    std::int32_t ripple_size_max = 14;

    static MouseCursor from_config(const KeyValueList& settings);

    // Once per engine frame, before any screen runs.
    void update(const InputSnapshot& input);
};

}  // namespace corvale
