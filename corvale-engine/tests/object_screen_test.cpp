#include <gtest/gtest.h>

#include "corvale/engine/content_lists.hpp"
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

SelectObjectMode& screen(ScreenRig& rig) { return rig.engine->modes().adventure.select_object; }

StepResult step(ScreenRig& rig, InputSnapshot in = {}) {
    ModeContext ctx = rig.ctx(std::move(in));
    return screen(rig).step(ctx);
}

void enter(ScreenRig& rig) {
    ModeContext ctx = rig.ctx();
    screen(rig).enter(ctx);
}

// Three objects 100 pixels apart, moved by the table's offset; object 2 shows with variable 31,
// object 3 is selectable with variable 32.
void three_objects(ScreenRig& rig) {
    ModeContext ctx = rig.ctx();
    ObjectTable& table = ctx.content.objects;
    table.offset = {10, 20, 0, 0};
    table.objects = {{{0, 0, 0, 0}, -1, -1}, {{100, 0, 0, 0}, 31, -1}, {{200, 0, 0, 0}, -1, 32}};
}

TEST(ObjectSelection, PointerVariableFollowsTheObjects) {
    ScreenRig rig;
    rig.game.settings("init/selectObject.xtx",
                      {{"onButtonVarName", "20"}, {"resultVarNumber", "21"}, {"answerVarName", "22"},
                       {"resultAddVarName", "23"}});
    rig.build();
    three_objects(rig);
    Vars& vars = rig.engine->vars();
    vars.set(31, 1);
    vars.set(23, 5);
    enter(rig);
    ASSERT_EQ(screen(rig).objects().size(), 3u);
    EXPECT_EQ(screen(rig).objects()[2].rect, (Rect{210, 20, 96, 64}));

    step(rig, pointer_at(120, 30));
    EXPECT_EQ(vars.get(20), 2);
    vars.set(20, 99);
    step(rig, pointer_at(121, 31));
    EXPECT_EQ(vars.get(20), 99) << "no change, no write";
    step(rig, pointer_at(220, 30));
    EXPECT_EQ(vars.get(20), 3);
    step(rig, pointer_at(5, 5));
    EXPECT_EQ(vars.get(20), 0);
    vars.set(20, 99);
    step(rig, pointer_at(5, 5));
    EXPECT_EQ(vars.get(20), 99) << "leaving the objects writes 0 once";

    // Object 3 is shown but not selectable: a click plays the cancel sound and stays.
    StepResult refused = step(rig, left_click(220, 30));
    EXPECT_EQ(refused.code, StepCode::Stay);
    EXPECT_EQ(refused.system_sound, 1);
    // Enter after the pointer left chooses the last object under it once it can be chosen.
    vars.set(32, 1);
    step(rig, pointer_at(5, 5));
    StepResult chosen = step(rig, keys({kEnter}));
    EXPECT_EQ(chosen.code, StepCode::ChangeMode);
    EXPECT_EQ(chosen.system_sound, 0);
    EXPECT_EQ(vars.get(22), 3) << "the name key wins over the number key";
    EXPECT_EQ(vars.get(21), 0);
    EXPECT_EQ(vars.get(23), 0);
    EXPECT_TRUE(screen(rig).objects()[2].chosen);

    // Hidden objects take no pointer; cancel writes 0; the chosen mark stays on later visits.
    vars.set(31, 0);
    enter(rig);
    EXPECT_FALSE(screen(rig).objects()[1].shown);
    EXPECT_EQ(step(rig, left_click(120, 30)), StepResult::stay(true));
    EXPECT_EQ(step(rig, right_click()).system_sound, 1);
    EXPECT_EQ(vars.get(22), 0);
    EXPECT_TRUE(screen(rig).objects()[2].chosen);
}

TEST(ObjectSelection, CallArgumentGoesToTheTypeVariable) {
    ScreenRig rig;
    rig.game.settings("init/selectObject.xtx", {{"selectObjectTypeVarName", "40"}});
    rig.build();
    ModeContext ctx = rig.ctx();
    const std::int32_t args[] = {6};
    screen(rig).call_with_args(args, ctx);
    EXPECT_EQ(rig.engine->vars().get(40), 6) << "the settings are read for the call";
    // With an empty table only cancel acts.
    screen(rig).set_called_from_script(true);
    enter(rig);
    EXPECT_TRUE(screen(rig).objects().empty());
    EXPECT_EQ(step(rig, keys({kEnter})), StepResult::stay(true));
    EXPECT_EQ(step(rig, keys({27})).code, StepCode::ResumeScript);
}

}  // namespace
}  // namespace corvale
