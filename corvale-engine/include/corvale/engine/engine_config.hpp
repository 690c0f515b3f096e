#pragma once

#include <cstdint>
#include <string>

namespace corvale {

// What the runtime hands to the engine's constructor beside the game's file system and the
// save folder. The game settings may raise the layer count and change the frame time.
struct EngineConfig {
    std::string start_script;
    std::int32_t initial_mode = 1;  // the logo screen
    std::int32_t initial_argument = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t layer_count = 16;
    std::uint64_t seed = 0;
    std::uint32_t frame_ms = 50;
    std::int32_t script_params[3] = {0, 0, 0};
};

}  // namespace corvale
