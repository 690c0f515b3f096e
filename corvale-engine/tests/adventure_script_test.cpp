// A fixture game whose script opens the place selection, the picture book and the flow chart
// in turn by user command; the player chooses on each, and the script resumes with the
// variables each screen wrote.

#include <gtest/gtest.h>

#include "corvale/engine/modes/adventure_modes.hpp"
#include "corvale/engine/vars.hpp"
#include "corvale/save/save_path.hpp"
#include "corvale/save/sysfile.hpp"
#include "engine_test_support.hpp"
#include "screen_rig.hpp"

namespace corvale {
namespace {

using fixtures::ScriptAssembler;
using testing::keys;
using testing::left_click;

TEST(AdventureScript, EachScreenHandsItsChoiceBackToTheScript) {
    testing::GameFolder game;
    testing::FakePlatform platform;
    game.settings("init/nothing.xtx", {{"startupJumpScriptFlag", "1"}});
    game.settings("init/selectplace.xtx", {{"placeNumber", "3"}, {"answerVarName", "100"}});
    game.settings("init/selectZukan.xtx", {{"zukanNumber", "3"}, {"appearVarName", "110"}, {"returnVarName", "111"}});
    game.settings("init/chartMenu.xtx", {{"slotVarName", "120"}});
    game.list("chart/chart1.xtx", {"2400", "@3", "1", "40", "100", "@7", "1", "240", "100"});
    ScriptAssembler s;
    s.usercmd(0, {});  // "selectplace"
    s.print(s.message("After the place"), 0);
    s.calcu(fixtures::spt::assign(110, 4));  // the third entry of the book is seen
    s.usercmd(8, {});  // "selectzukan"
    s.print(s.message("After the book"), 1);
    s.usercmd(5, {});  // "selectchart"
    s.print(s.message("After the chart"), 2);
    s.exit();
    game.script("start", s);
    EngineConfig config = game.config();
    config.width = 640;
    config.height = 480;
    config.initial_mode = mode_numbers::kNothing;
    std::unique_ptr<Engine> engine = game.build(config);
    engine->system_data().settings.message_speed = 4;
    // Node 7 was seen in an earlier run; the chart reads the progress files on entry.
    Bytes mita(8, 0);
    mita[7] = 1;
    ASSERT_TRUE(engine->save_storage().write(save_path::join(engine->save_naming(), "mita.dat"), mita).has_value());

    auto run_until_mode = [&](std::int32_t mode) {
        for (int i = 0; i < 8 && engine->current_mode().mode != mode; ++i) {
            ASSERT_TRUE(engine->frame(16, platform, true).has_value());
        }
        ASSERT_EQ(engine->current_mode().mode, mode);
    };
    auto frame_with = [&](InputSnapshot in) {
        platform.inputs.push_back(std::move(in));
        ASSERT_TRUE(engine->frame(16, platform, true).has_value());
    };

    run_until_mode(20);
    frame_with(left_click(220 + 70, 100 + 30));
    run_until_mode(mode_numbers::kPrintMessage);
    EXPECT_EQ(engine->message_text(), "After the place");
    EXPECT_EQ(engine->vars().get(100), 2);

    frame_with(left_click());
    run_until_mode(22);
    frame_with(keys({29}));
    frame_with(keys({29}));
    frame_with(keys({13}));
    run_until_mode(mode_numbers::kPrintMessage);
    EXPECT_EQ(engine->message_text(), "After the book");
    EXPECT_EQ(engine->vars().get(111), 3);

    frame_with(left_click());
    run_until_mode(31);
    frame_with(left_click(40 + 10, 100 + 10));  // node 3 was never seen: refused
    EXPECT_EQ(engine->current_mode().mode, 31);
    frame_with(left_click(240 + 10, 100 + 10));
    run_until_mode(mode_numbers::kPrintMessage);
    EXPECT_EQ(engine->message_text(), "After the chart");
    EXPECT_EQ(engine->vars().get(120), 7);
}

}  // namespace
}  // namespace corvale
