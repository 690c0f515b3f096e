#include <gtest/gtest.h>

#include "corvale/engine/modes/rpg_game_modes.hpp"
#include "corvale/engine/vars.hpp"
#include "corvale/minigame/host.hpp"
#include "screen_rig.hpp"
#include "key_codes.hpp"

namespace corvale {
namespace {

using testing::keys;
using testing::left_click;
using testing::right_click;
using testing::ScreenRig;

using namespace testing::key_codes;
constexpr std::uint32_t kKindVar = 0;
constexpr std::uint32_t kResultVar = 1;
constexpr std::uint32_t kScoreVar = 2;

struct MinigameRig {
    ScreenRig rig;

    MinigameRig() : MinigameRig(std::initializer_list<std::pair<std::string, std::string>>{}) {}
    MinigameRig(std::initializer_list<std::pair<std::string, std::string>> settings) {
        rig.game.list("spt/var.xtx", {"kind", "result", "score"});
        if (settings.size() != 0) rig.game.settings("init/minigame.xtx", fixtures::SettingsPairs(settings));
        rig.build();
        // Sentinels, so that a write of 0 shows.
        vars().set(kResultVar, -7);
        vars().set(kScoreVar, -7);
    }
    MinigameMode& screen() { return rig.engine->modes().game_system.minigame; }
    Vars& vars() { return rig.engine->vars(); }
    MinigameHost& host() {
        ModeContext c = rig.ctx();
        return c.minigame;
    }
    void call(std::vector<std::int32_t> args) {
        ModeContext c = rig.ctx();
        screen().call_with_args(args, c);
    }
    void enter() {
        ModeContext c = rig.ctx();
        screen().enter(c);
    }
    StepResult step(InputSnapshot in = {}) {
        ModeContext c = rig.ctx(std::move(in));
        return screen().step(c);
    }
    std::int32_t started_kind() { return static_cast<std::int32_t>(host().game()->kind()); }

    // Replaces the started game by a lights-out board one press from solved at row 2, column 3.
    InputSnapshot prepare_one_press_from_clear() {
        LightsOut board;
        board.press(2, 3);
        host().game().emplace(Minigame::State{board});
        // Cells of 100 x 75 on the 800 x 600 screen.
        return left_click(3 * 100 + 50, 2 * 75 + 30);
    }
    void prepare_lost_game() {
        PairPatience game;
        game.failed = true;
        host().game().emplace(Minigame::State{game});
    }
};

TEST(MinigameScreen, KindFromArgumentsOrTheKindVariable) {
    // (arguments, kind variable, kind started); rows run in order on one screen, so a row that
    // changes nothing starts the kind of the row before.
    struct Case {
        std::vector<std::int32_t> args;
        std::int32_t variable;
        std::int32_t started;
    };
    const Case cases[] = {
        {{}, 99, 0},      // first run, no arguments, the variable out of range: kind 0
        {{5}, 3, 5},      // arguments win over the variable
        {{11}, 3, 5},     // not a kind: the previous kind, and the variable is not consulted
        {{-1}, 3, 5},
        {{}, 3, 3},       // an empty call lets the variable choose
        {{}, 12, 3},      // the variable out of range keeps the kind
        {{10, 1}, 0, 10},
    };
    MinigameRig m{{"varname", "KIND"}};
    for (const Case& c : cases) {
        m.vars().set(kKindVar, c.variable);
        m.call(c.args);
        m.enter();
        EXPECT_EQ(m.started_kind(), c.started) << "args " << (c.args.empty() ? -100 : c.args[0]) << " var " << c.variable;
        EXPECT_EQ(m.screen().kind(), c.started);
    }
}

TEST(MinigameScreen, ArgumentsOfTheLastCallStayForLaterEntries) {
    MinigameRig m{{"varname", "kind"}};
    m.call({4});
    m.enter();
    m.vars().set(kKindVar, 2);
    // No new call: the kept arguments still hold, so the variable is not read.
    m.enter();
    EXPECT_EQ(m.started_kind(), 4);
}

TEST(MinigameScreen, UnknownVariableNamesLeaveBindingsUnbound) {
    MinigameRig m{{"varname", "nosuch"}, {"resultvarname", "nosuch"}, {"scorevarname", ""}, {"congraTime", "0"}};
    m.vars().set(kKindVar, 6);
    m.enter();
    EXPECT_EQ(m.started_kind(), 0);
    const InputSnapshot press = m.prepare_one_press_from_clear();
    EXPECT_EQ(m.step(press).code, StepCode::ChangeMode);
    EXPECT_EQ(m.vars().get(kResultVar), -7);
    EXPECT_EQ(m.vars().get(kScoreVar), -7);
}

TEST(MinigameScreen, ClearWithoutPanelLeavesOnTheClearingFrame) {
    MinigameRig m{{"resultvarname", "result"}, {"scorevarname", "score"}, {"congraTime", "0"}};
    m.screen().set_return(ModeId{3, 0});
    m.enter();
    const InputSnapshot press = m.prepare_one_press_from_clear();
    const StepResult r = m.step(press);
    EXPECT_EQ(r.code, StepCode::ChangeMode);
    EXPECT_EQ(r.target, (ModeId{3, 0}));
    EXPECT_EQ(r.system_sound, 0);
    EXPECT_TRUE(r.redraw);
    EXPECT_EQ(m.vars().get(kResultVar), 1);
    EXPECT_EQ(m.vars().get(kScoreVar), 640);
}

TEST(MinigameScreen, PanelHoldsForCongratulationTimeAndWritesOnce) {
    MinigameRig m{{"resultvarname", "result"}, {"scorevarname", "score"}, {"congraTime", "60"}};
    m.screen().set_called_from_script(true);
    m.enter();
    const InputSnapshot press = m.prepare_one_press_from_clear();
    const StepResult cleared = m.step(press);
    EXPECT_EQ(cleared.code, StepCode::Stay);
    EXPECT_EQ(cleared.system_sound, 0);
    EXPECT_EQ(m.screen().pending_status(), 1);
    EXPECT_EQ(m.screen().final_score(), 640);
    EXPECT_EQ(m.vars().get(kResultVar), 1);
    // The script changes the variables meanwhile: the panel's frames never write again.
    m.vars().set(kResultVar, 55);
    m.vars().set(kScoreVar, 55);
    for (int frame = 1; frame < 60; ++frame) {
        const StepResult r = m.step();
        ASSERT_EQ(r.code, StepCode::Stay) << frame;
        EXPECT_EQ(r.system_sound, 255);
    }
    const StepResult out = m.step();
    EXPECT_EQ(out.code, StepCode::ResumeScript);
    EXPECT_EQ(out.system_sound, 0);
    EXPECT_EQ(m.vars().get(kResultVar), 55);
    EXPECT_EQ(m.vars().get(kScoreVar), 55);
}

TEST(MinigameScreen, PanelEndsEarlyOnClickEnterOrEscape) {
    const InputSnapshot enders[] = {left_click(0, 0), right_click(), keys({kEnter}), keys({kEsc})};
    for (const InputSnapshot& ender : enders) {
        MinigameRig m{{"congraTime", "60"}};
        m.enter();
        m.step(m.prepare_one_press_from_clear());
        m.step();
        EXPECT_EQ(m.step(ender).code, StepCode::ChangeMode);
        EXPECT_EQ(m.screen().pending_status(), MinigameMode::kNoStatus);
    }
}

TEST(MinigameScreen, LostGameWritesZeroAndCancels) {
    MinigameRig m{{"resultvarname", "result"}, {"scorevarname", "score"}, {"congraTime", "2"}};
    m.enter();
    m.prepare_lost_game();
    const StepResult lost = m.step();
    EXPECT_EQ(lost.code, StepCode::Stay);
    EXPECT_EQ(lost.system_sound, 1);
    EXPECT_EQ(m.vars().get(kResultVar), 0);
    EXPECT_EQ(m.screen().pending_status(), 2);
    EXPECT_EQ(m.step().code, StepCode::Stay);
    const StepResult out = m.step();
    EXPECT_EQ(out.code, StepCode::ChangeMode);
    EXPECT_EQ(out.system_sound, 1);
}

TEST(MinigameScreen, EscapeDuringPlayWritesNothing) {
    MinigameRig m{{"resultvarname", "result"}, {"scorevarname", "score"}};
    m.enter();
    m.prepare_one_press_from_clear();
    const StepResult r = m.step(keys({kEsc}));
    EXPECT_EQ(r.code, StepCode::ChangeMode);
    EXPECT_EQ(r.system_sound, 1);
    EXPECT_EQ(m.vars().get(kResultVar), -7);
    EXPECT_EQ(m.vars().get(kScoreVar), -7);
}

TEST(MinigameScreen, RunningGameSoundsAndNoGame) {
    MinigameRig m;
    m.enter();
    // A press that does not clear the board: the lights-out press sound (event 0) is the cursor sound.
    LightsOut board;
    board.press(2, 3);
    board.press(6, 6);
    m.host().game().emplace(Minigame::State{board});
    const StepResult r = m.step(left_click(350, 180));
    EXPECT_EQ(r.code, StepCode::Stay);
    EXPECT_TRUE(r.redraw);
    EXPECT_EQ(r.system_sound, 2);
    EXPECT_EQ(m.host().sound_event(), 255);
    EXPECT_EQ(m.step().system_sound, 255);

    m.host().game().reset();
    const StepResult none = m.step();
    EXPECT_EQ(none.code, StepCode::ChangeMode);
    EXPECT_EQ(none.system_sound, 1);
}

TEST(MinigameScreen, DrawShowsTheOutcomePanel) {
    MinigameRig m{{"congraTime", "5"}};
    m.enter();
    m.step(m.prepare_one_press_from_clear());
    ModeContext c = m.rig.ctx();
    m.screen().draw(c);
    const Framebuffer& fb = m.rig.engine->framebuffer();
    // Outside the panel the cleared game's own background, inside it blended toward the panel colour.
    const std::uint32_t outside = fb.pixels[10 * fb.width + 10];
    const std::uint32_t inside = fb.pixels[235 * fb.width + 205];
    EXPECT_NE(outside, inside);
    EXPECT_TRUE(fb.dirty.is_full());
}

}  // namespace
}  // namespace corvale
