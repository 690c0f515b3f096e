/*
 * Drives a notice screen with the buttons SKIP, TRY and EXIT through single steps and checks what
 * each input leads to. The context carries the error level in and brings the run mode and the skip
 * flag back out, so tests that read those keep one context across their steps. Settings are read
 * again on each enter(), which lets a test rewrite them and reopen the same screen.
 */
#include <gtest/gtest.h>

#include "gallery_rig.hpp"
#include "key_codes.hpp"

namespace corvale {
namespace {

using testing::Answer;
using testing::answer;
using testing::galleries;
using testing::keys;
using testing::left_click;
using testing::right_click;
using testing::ScreenRig;

using namespace testing::key_codes;

// Both answers keep the screen open; they differ only in the third field, which is true when the
// step moved the cursor.
const Answer kStay{StepCode::Stay, 0, false, 255};
const Answer kMoved{StepCode::Stay, 0, true, 255};

// Button i's centre: SKIP, TRY, EXIT from the top.
InputSnapshot click_choice(std::int32_t i) { return left_click(300, 280 + 56 * i); }

TEST(CodecNotice, StepsByInput) {
    struct Case {
        const char* what;
        std::int32_t level;
        std::vector<InputSnapshot> before;  // steps taken first
        InputSnapshot input;
        Answer expected;
        std::size_t cursor;
        std::int32_t run_mode;  // after the step (1 at engine start)
        bool skip;
    };
    const Answer to_logo{StepCode::ChangeMode, 1, true, 0};
    // SKIP and TRY lead to the same mode and differ in what they leave in the context: SKIP sets
    // run mode 0 and the skip flag, TRY keeps run mode 1 and no flag. Below level 1 the cursor can
    // still rest on TRY, but neither Enter nor a click takes it. A click acts without moving the
    // cursor, which stays at 0.
    const std::vector<Case> cases = {
        {"up from SKIP wraps to EXIT", 4, {}, keys({kUp}), kMoved, 2, 1, false},
        {"down from EXIT wraps to SKIP", 4, {keys({kUp})}, keys({kDown}), kMoved, 0, 1, false},
        {"Enter on SKIP", 4, {}, keys({kEnter}), to_logo, 0, 0, true},
        {"Enter on TRY", 4, {keys({kDown})}, keys({kEnter}), to_logo, 1, 1, false},
        {"click on TRY", 4, {}, click_choice(1), to_logo, 0, 1, false},
        {"Enter on TRY below level 1 does nothing", 0, {keys({kDown})}, keys({kEnter}), kStay, 1, 1, false},
        {"a click on a disabled TRY does nothing", 0, {}, click_choice(1), kStay, 0, 1, false},
        {"EXIT quits", 4, {}, click_choice(2), Answer{StepCode::Quit, 0, true, 255}, 0, 1, false},
        {"Esc does nothing", 4, {}, keys({kEsc}), kStay, 0, 1, false},
        {"a right click does nothing", 4, {}, right_click(), kStay, 0, 1, false},
    };
    for (const Case& c : cases) {
        ScreenRig rig;
        rig.build();
        ModeContext ctx = rig.ctx();
        // Set before enter(), so the screen knows the level from the start.
        ctx.codec_error_level = c.level;
        CodecErrorMode& screen = galleries(rig).codec_error;
        screen.enter(ctx);
        for (const InputSnapshot& in : c.before) {
            ctx.input = in;
            screen.step(ctx);
        }
        ctx.input = c.input;
        EXPECT_EQ(answer(screen.step(ctx)), c.expected) << c.what;
        EXPECT_EQ(screen.cursor(), c.cursor) << c.what;
        EXPECT_EQ(ctx.codec_error_run_mode, c.run_mode) << c.what;
        EXPECT_EQ(ctx.skip_movies, c.skip) << c.what;
        EXPECT_EQ(screen.buttons().buttons[1].look == Button::kDisabled, c.level < 1) << c.what;
    }
}

TEST(CodecNotice, NextModeSettingAndFadeOut) {
    ScreenRig rig;
    rig.game.settings("init/CodecError.xtx", {{"nextmode", "title"}, {"fadeOutTime", "10"}});
    rig.build();
    CodecErrorMode& screen = galleries(rig).codec_error;
    testing::enter(screen, rig);
    EXPECT_EQ(screen.next_mode(), (ModeId{3, 4}));

    ModeContext ctx = rig.ctx(keys({kEnter}));
    // With a fade time set, Enter answers Stay at first, and the change of mode comes only when
    // the fade is over.
    EXPECT_EQ(answer(screen.step(ctx)), (Answer{StepCode::Stay, 0, true, 0}));
    EXPECT_TRUE(ctx.skip_movies) << "set when the fade starts";
    ctx.input = {};
    // The step with Enter is not counted: nine more stay and the tenth changes mode. The input is
    // cleared first so the fade runs without a key.
    for (int i = 1; i < 10; ++i) ASSERT_EQ(screen.step(ctx).code, StepCode::Stay) << i;
    EXPECT_EQ(answer(screen.step(ctx)), (Answer{StepCode::ChangeMode, 3, true, 255}));

    // A value that names no screen keeps the target.
    rig.game.settings("init/CodecError.xtx", {{"nextmode", "nowhere"}});
    testing::enter(screen, rig);
    EXPECT_EQ(screen.next_mode(), (ModeId{3, 4}));
    // EXIT does not wait for a fade.
    rig.game.settings("init/CodecError.xtx", {{"fadeOutTime", "10"}});
    testing::enter(screen, rig);
    // The fade time is 10 again, yet EXIT quits in the very step of the click.
    EXPECT_EQ(testing::step(screen, rig, click_choice(2)).code, StepCode::Quit);
}

TEST(CodecNotice, DialogFlagOffDrawsNoDialog) {
    ScreenRig rig;
    rig.game.settings("init/CodecError.xtx", {{"dialogFlag", "0"}});
    rig.build();
    CodecErrorMode& screen = galleries(rig).codec_error;
    testing::enter(screen, rig);
    testing::draw(screen, rig);
    EXPECT_EQ(testing::pixel(rig, 190, 170), 0x301414u) << "background only where the dialog would be";
    // The same point must change once the flag is on; otherwise the check above would also pass
    // for a point the dialog never covers.
    rig.game.settings("init/CodecError.xtx", {{"dialogFlag", "1"}});
    testing::enter(screen, rig);
    testing::draw(screen, rig);
    EXPECT_NE(testing::pixel(rig, 190, 170), 0x301414u);
}

}  // namespace
}  // namespace corvale
