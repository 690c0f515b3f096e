#pragma once

// One screen of the engine driven call by call: an engine over a fixture game (800 x 600 unless
// a test asks otherwise) and the context its frame would lend, with the input a test sets.

#include <memory>

#include "corvale/engine/modes/core_modes.hpp"
#include "corvale/engine/story_state.hpp"
#include "corvale/save/sysfile.hpp"
#include "engine_test_support.hpp"

namespace corvale::testing {

struct ScreenRig {
    GameFolder game;
    FakePlatform platform;
    std::unique_ptr<Engine> engine;

    Engine& build(std::uint32_t width = 800, std::uint32_t height = 600) {
        EngineConfig config = game.config();
        config.width = width;
        config.height = height;
        engine = game.build(config);
        return *engine;
    }
    ModeContext ctx(InputSnapshot input = {}) {
        ModeContext c = engine->context(platform, 16);
        c.input = std::move(input);
        return c;
    }
    CoreModes& core() { return engine->modes().core; }
    SystemData& system() { return engine->system_data(); }
    StoryState& story() { return engine->story(); }
};

// Keys newly pressed, the pointer away from every screen.
inline InputSnapshot keys(std::vector<std::uint8_t> pressed) {
    InputSnapshot in;
    in.pointer_x = -1;
    in.pointer_y = -1;
    in.new_keys = pressed;
    in.keys = std::move(pressed);
    return in;
}
inline InputSnapshot held(std::vector<std::uint8_t> down) {
    InputSnapshot in;
    in.pointer_x = -1;
    in.pointer_y = -1;
    in.keys = std::move(down);
    return in;
}
inline InputSnapshot left_click(std::int32_t x = 0, std::int32_t y = 0) {
    InputSnapshot in;
    in.pointer_x = x;
    in.pointer_y = y;
    in.buttons_pressed = InputSnapshot::kButtonLeft;
    in.buttons_down = InputSnapshot::kButtonLeft;
    return in;
}
inline InputSnapshot right_click() {
    InputSnapshot in;
    in.buttons_pressed = InputSnapshot::kButtonRight;
    return in;
}
inline InputSnapshot pointer_at(std::int32_t x, std::int32_t y) {
    InputSnapshot in;
    in.pointer_x = x;
    in.pointer_y = y;
    return in;
}
inline InputSnapshot wheel(std::int32_t value) {
    InputSnapshot in;
    in.wheel = value;
    return in;
}

}  // namespace corvale::testing
