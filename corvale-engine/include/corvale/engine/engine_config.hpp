#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "corvale/script/vm.hpp"

namespace corvale {

class SettingsCache;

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
    // The settings files the runtime parsed before the engine, for the game settings the engine
    // reads again (see engine::game_settings_files); dropped once the engine is built.
    std::shared_ptr<SettingsCache> start_settings;
};

namespace engine {
// The names the game settings are read under, in the engine's order. A runtime that reads them
// before the engine keeps the one it parses for it (EngineConfig::start_settings).
std::span<const std::string_view> game_settings_files();
}  // namespace engine

}  // namespace corvale
