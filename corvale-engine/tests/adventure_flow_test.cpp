// A fixture game whose script opens the name input, the kanji input, the calendar, the heroine,
// hint and object selections in turn through its user commands; each screen takes this frame's
// input, writes the variables its settings name and hands control back to the script.

#include <gtest/gtest.h>

#include "corvale/core/encoding.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/modes/adventure_modes.hpp"
#include "corvale/engine/mode_set.hpp"
#include "corvale/engine/vars.hpp"
#include "corvale/save/sysfile.hpp"
#include "screen_rig.hpp"
#include "key_codes.hpp"

namespace corvale {
namespace {

using fixtures::ScriptAssembler;
using fixtures::spt::imm;
using fixtures::spt::lone;
using testing::keys;

using namespace testing::key_codes;

// Stands in for the external mode the engine starts in and answers each step with Restart, so the
// first frame leads into the script.
class Restarting final : public ExternalMode {
public:
    void enter(std::int32_t, ModeContext&) override {}
    StepResult step(std::int32_t, ModeContext&) override { return StepResult::of(StepCode::Restart); }
    void draw(std::int32_t, ModeContext&) override {}
    void call_with_args(std::int32_t, std::span<const std::int32_t>, ModeContext&) override {}
    void apply_command(std::int32_t, std::int32_t, std::span<const std::int32_t>, ModeContext&) override {}
};

// The frame that closes one screen also runs the script on to the next user command, so the
// following mode can be checked without an extra frame.
TEST(AdventureFlow, TheScriptReachesEachScreenAndGetsItsVariablesBack) {
    testing::GameFolder game;
    game.settings("init/nameInput.xtx", {{"statusVarName", "12"}});
    game.settings("init/selectHeroin.xtx", {{"heroinPrintMax", "2"}, {"returnVarName", "20"}});
    game.settings("init/selectHint.xtx", {{"groupNumber", "1"}});
    game.settings("init/printHint.xtx", {{"hintAllNumber", "1"}});
    game.settings("init/selectObject.xtx", {{"objectTypeVarName", "40"}, {"resultVarName", "41"}});
    ScriptAssembler script;
    script.usercmd(6, {});                              // name input
    script.usercmd(13, {lone(imm(3)), lone(imm(1))});   // kanji input into system string 3
    script.usercmd(3, {lone(imm(1224)), lone(imm(7))}); // calendar
    script.usercmd(1, {});                              // heroine selection
    script.usercmd(18, {});                             // hint selection
    script.usercmd(17, {});                             // hint pages
    script.usercmd(10, {lone(imm(4))});                 // object selection, object type 4
    script.print(script.message("Done #L"), 0);
    script.exit();
    game.script("start", script);

    EngineConfig config = game.config();
    config.width = 800;
    config.height = 600;
    config.initial_mode = kExternalMode;
    config.initial_argument = 60;
    auto engine = game.build(config);
    engine->modes().external = std::make_unique<Restarting>();
    // Starts at a value other than 0, so the final check shows that cancelling the object
    // selection really wrote the variable.
    engine->vars().set(41, 9);
    testing::FakePlatform platform;
    // Queues one input and runs one 16 ms frame. A failed assertion in here returns from the
    // lambda only, and the test body carries on.
    auto frame = [&](InputSnapshot in = {}) {
        platform.inputs.push_back(std::move(in));
        ASSERT_TRUE(engine->frame(16, platform, true).has_value());
    };

    // This single frame covers both the restart and the script's first command, which opens the
    // name input.
    frame();
    ASSERT_EQ(engine->current_mode().mode, 26);
    frame(keys({kEnter}));
    frame(keys({kEnter}));
    // Variable 12 is the one statusVarName names in the settings above.
    EXPECT_EQ(engine->vars().get(12), 1);
    ASSERT_EQ(engine->current_mode().mode, 42);

    // The character arrives as UTF-8 text in one frame, with no key pressed; the two Enter frames
    // after it finish the screen.
    InputSnapshot cat = keys({});
    cat.text = "\xE7\x8C\xAB";  // 猫
    frame(cat);
    frame(keys({kEnter}));
    frame(keys({kEnter}));
    // The entered string must reach two places: the system data, compared as UTF-8, and the
    // content's replacement strings, decoded from Shift-JIS first.
    EXPECT_EQ(engine->system_data().replace_strings[3], "\xE7\x8C\xAB");
    EXPECT_EQ(encoding::decode_with(TextEncoding::ShiftJis, engine->content().replace_strings.system_string(3)),
              "\xE7\x8C\xAB");
    ASSERT_EQ(engine->current_mode().mode, 27);
    // The second argument of the calendar command, 7, arrives as the remaining days.
    EXPECT_EQ(engine->modes().adventure.print_calendar.remaining_days(), 7);

    frame(keys({kEsc}));
    ASSERT_EQ(engine->current_mode().mode, 28);
    frame(keys({kEnter}));
    // Enter takes the first choice, and its number 1 lands in variable 20, named by returnVarName.
    EXPECT_EQ(engine->vars().get(20), 1);
    ASSERT_EQ(engine->current_mode().mode, 33);
    frame(keys({kEsc}));
    ASSERT_EQ(engine->current_mode().mode, 35);
    frame(keys({kEsc}));
    ASSERT_EQ(engine->current_mode().mode, 37);
    // The object type is already in variable 40 when the screen opens, before it has received any
    // input.
    EXPECT_EQ(engine->vars().get(40), 4);
    frame(keys({kEsc}));
    // Esc leaves without a choice, which is reported as 0 in place of the 9 set at the start.
    EXPECT_EQ(engine->vars().get(41), 0);
    EXPECT_EQ(engine->current_mode().mode, mode_numbers::kPrintMessage);
    EXPECT_EQ(engine->system_data().family_name(), "\xE5\xB1\xB1\xE7\x94\xB0") << "the default family name";
}

}  // namespace
}  // namespace corvale
