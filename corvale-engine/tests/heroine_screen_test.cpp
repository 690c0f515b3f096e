/*
 * Drives the heroine selection screen through a rig, one step per input snapshot. Settings fix how
 * many panels there are, the variables they name decide who can be picked, and the choice comes
 * back in the variable under "returnVarName" as the cursor plus one, or 0 after a cancel. Each
 * test writes its settings, builds the rig, enters the screen and only then steps it; the cursor
 * and the input pause live in the engine's screen from one step to the next.
 */
#include <gtest/gtest.h>

#include "corvale/engine/modes/adventure_modes.hpp"
#include "corvale/engine/mode_set.hpp"
#include "corvale/engine/vars.hpp"
#include "screen_rig.hpp"
#include "key_codes.hpp"

namespace corvale {
namespace {

using testing::keys;
using testing::left_click;
using testing::pointer_at;
using testing::right_click;
using testing::ScreenRig;

using namespace testing::key_codes;

// Goes through rig.engine, so the tests call rig.build() before they use it.
SelectHeroinMode& screen(ScreenRig& rig) { return rig.engine->modes().adventure.select_heroin; }

// A fresh context serves a single step. The default snapshot holds no input, which is how the
// tests wait out the pause after a key.
StepResult step(ScreenRig& rig, InputSnapshot in = {}) {
    ModeContext ctx = rig.ctx(std::move(in));
    return screen(rig).step(ctx);
}

void enter(ScreenRig& rig) {
    ModeContext ctx = rig.ctx();
    screen(rig).enter(ctx);
}

// What a step that stays on the screen but asks for a system sound returns; comparing whole
// results checks the sound and the staying together.
StepResult with_sound(std::uint8_t sound) {
    StepResult r = StepResult::stay(true);
    r.system_sound = sound;
    return r;
}

TEST(HeroineSelection, PanelsAndTheirPlaces) {
    ScreenRig rig;
    rig.game.settings("init/selectHeroin.xtx", {{"heroinPrintMax", "6"}});
    rig.build();
    enter(rig);
    const auto& h = screen(rig).heroines();
    ASSERT_EQ(h.size(), 6u);
    // Four panels a row: x is 40 + 180 * column and y is 100 + 200 * row, so index 5 is column 1
    // of row 1, at (220, 300).
    const Rect expected[] = {{40, 100, 160, 180},  {220, 100, 160, 180}, {400, 100, 160, 180},
                             {580, 100, 160, 180}, {40, 300, 160, 180},  {220, 300, 160, 180}};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(h[i].rect, expected[i]) << i;
        EXPECT_EQ(h[i].name, "Heroine " + std::to_string(i + 1));
        EXPECT_EQ(h[i].level, 0) << "no level variable is bound";
    }

    // The count is kept between 1 and 12, and the list, once built, never changes size.
    const struct {
        const char* max;
        // Expected after both enters: "40" builds 12, and 12 remain although the file then asks
        // for 3.
        std::size_t built;
    } counts[] = {{"0", 1}, {"-4", 1}, {"40", 12}, {"12", 12}};
    for (const auto& c : counts) {
        ScreenRig r;
        r.game.settings("init/selectHeroin.xtx", {{"heroinPrintMax", c.max}});
        r.build();
        enter(r);
        EXPECT_EQ(screen(r).heroines().size(), c.built) << c.max;
        r.game.settings("init/selectHeroin.xtx", {{"heroinPrintMax", "3"}});
        enter(r);
        EXPECT_EQ(screen(r).heroines().size(), c.built) << c.max;
    }

    // Without either build key no list is built, and cancel still answers.
    ScreenRig bare;
    bare.game.settings("init/selectHeroin.xtx", {{"turnFrame", "3"}});
    bare.build();
    enter(bare);
    EXPECT_TRUE(screen(bare).heroines().empty());
    EXPECT_EQ(step(bare, keys({kEnter})), StepResult::stay(true));
    EXPECT_EQ(step(bare, keys({27})).code, StepCode::ChangeMode);
}

TEST(HeroineSelection, KeysSkipUnavailableHeroinesAndPauseInput) {
    ScreenRig rig;
    rig.game.settings("init/selectHeroin.xtx", {{"heroinPrintMax", "3"},
                                                {"returnVarName", "20"},
                                                {"heroinVarName1", "21"},
                                                {"heroinVarName2", "22"},
                                                {"heroinVarName3", "23"}});
    rig.build();
    Vars& vars = rig.engine->vars();
    // Variable 22 stays 0, which makes heroine 2 unavailable.
    vars.set(21, 1);
    vars.set(23, 1);
    enter(rig);
    EXPECT_EQ(screen(rig).cursor(), 0u);
    EXPECT_EQ(step(rig, keys({kRight})), with_sound(2));
    EXPECT_EQ(screen(rig).cursor(), 2u) << "heroine 2 is not available";
    // The next ten steps ignore input.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(step(rig, keys({kRight})), StepResult::stay(true)) << i;
    EXPECT_EQ(screen(rig).cursor(), 2u);
    step(rig, keys({kRight}));
    EXPECT_EQ(screen(rig).cursor(), 0u) << "wraps";
    // Uses up the ten ignored steps, or the next key would be lost.
    for (int i = 0; i < 10; ++i) step(rig);
    step(rig, keys({kLeft}));
    EXPECT_EQ(screen(rig).cursor(), 2u);
    for (int i = 0; i < 10; ++i) step(rig);
    // Heroine 3 becomes unavailable: the cursor is off the list, so right takes the second
    // available one, or the only one.
    vars.set(23, 0);
    step(rig, keys({kRight}));
    EXPECT_EQ(screen(rig).cursor(), 0u);
    for (int i = 0; i < 10; ++i) step(rig);
    EXPECT_EQ(step(rig, keys({kEnter})).code, StepCode::ChangeMode);
    // The cursor is at 0 and the value written is counted from 1.
    EXPECT_EQ(vars.get(20), 1);

    // Cancel writes 0.
    enter(rig);
    EXPECT_EQ(step(rig, right_click()).system_sound, 1);
    EXPECT_EQ(vars.get(20), 0);
}

TEST(HeroineSelection, FirstClickPointsSecondClickChooses) {
    ScreenRig rig;
    rig.game.settings("init/selectHeroin.xtx", {{"heroinPrintMax", "4"}, {"returnVarName", "20"}});
    rig.build();
    screen(rig).set_called_from_script(true);
    enter(rig);
    // (420, 150) lies in the third panel, which starts at (400, 100). No idle steps follow, unlike
    // after a key: the clicks below are answered at once.
    EXPECT_EQ(step(rig, left_click(420, 150)), with_sound(2));
    EXPECT_EQ(screen(rig).cursor(), 2u);
    // The pointer resting on her does nothing more without a click.
    EXPECT_EQ(step(rig, pointer_at(420, 150)), StepResult::stay(true));
    // A click off every panel does nothing.
    EXPECT_EQ(step(rig, left_click(10, 10)), StepResult::stay(true));
    EXPECT_EQ(step(rig, left_click(420, 150)), with_sound(2)) << "she left the pointer in between";
    StepResult chosen = step(rig, left_click(420, 150));
    // Called from a script, the screen ends by resuming it; otherwise a choice changes mode, as in
    // the test above.
    EXPECT_EQ(chosen.code, StepCode::ResumeScript);
    EXPECT_EQ(chosen.system_sound, 0);
    EXPECT_EQ(rig.engine->vars().get(20), 3);
}

}  // namespace
}  // namespace corvale
