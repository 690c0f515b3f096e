#pragma once

// A game-system screen driven call by call over a fixture game whose variable list names the
// variables the test binds; the test fills the content tables the screen reads.

#include <string>
#include <vector>

#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/modes/rpg_game_modes.hpp"
#include "corvale/engine/vars.hpp"
#include "screen_rig.hpp"

namespace corvale::testing {

struct GameSystemRig {
    ScreenRig rig;

    // `variables` names variables 0, 1, ...; `settings` is written as the screen's settings file.
    GameSystemRig(std::vector<std::string> variables, std::string_view settings_name,
                  const fixtures::SettingsPairs& settings) {
        if (!variables.empty()) rig.game.list("spt/var.xtx", variables);
        if (!settings.empty()) rig.game.settings("init/" + std::string(settings_name) + ".xtx", settings);
        rig.build();
    }

    GameSystemModes& screens() { return rig.engine->modes().game_system; }
    Vars& vars() { return rig.engine->vars(); }
    ContentLists& content() { return rig.engine->content(); }

    void enter(Mode& mode) {
        ModeContext c = rig.ctx();
        mode.enter(c);
    }
    StepResult step(Mode& mode, InputSnapshot in = {}) {
        ModeContext c = rig.ctx(std::move(in));
        return mode.step(c);
    }
    void draw(Mode& mode) {
        ModeContext c = rig.ctx();
        mode.draw(c);
    }
    std::uint32_t pixel(std::int32_t x, std::int32_t y) {
        const Framebuffer& fb = rig.engine->framebuffer();
        return fb.pixels[static_cast<std::size_t>(y) * fb.width + static_cast<std::size_t>(x)];
    }
};

// One row of a scripted run of a screen: the input of one step, what the step returns and the
// variables afterwards.
struct ScriptedStep {
    const char* what;
    InputSnapshot input;
    StepCode code;
    std::uint8_t sound;
    std::vector<std::pair<std::uint32_t, std::int32_t>> variables;
};

inline void run_steps(GameSystemRig& g, Mode& mode, const std::vector<ScriptedStep>& steps) {
    for (const ScriptedStep& s : steps) {
        const StepResult r = g.step(mode, s.input);
        EXPECT_EQ(r.code, s.code) << s.what;
        EXPECT_EQ(r.system_sound, s.sound) << s.what;
        for (const auto& [n, v] : s.variables) EXPECT_EQ(g.vars().get(n), v) << s.what << ": variable " << n;
    }
}

}  // namespace corvale::testing
