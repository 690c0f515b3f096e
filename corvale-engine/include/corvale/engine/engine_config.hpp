#pragma once

#include <cstdint>
#include <string>

#include "corvale/script/vm.hpp"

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
    // The statement and work limits of every script run (story and background). A game always
    // runs with the interpreter's own; the fuzz targets lower them so that a hostile program's
    // frame stays short.
    std::uint64_t script_step_limit = vm::ScriptVm::kDefaultStepLimit;
    std::uint64_t script_work_limit = vm::ScriptVm::kDefaultWorkLimit;
};

}  // namespace corvale
