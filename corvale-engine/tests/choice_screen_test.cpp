// The choice boxes step by step: both layouts, the keys, the pointer, the time limit, the
// system menu, the seen-choice bits, and what a frame of many choices draws.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "screen_rig.hpp"

namespace corvale {
namespace {

using testing::keys;
using testing::left_click;
using testing::pointer_at;
using testing::right_click;
using testing::ScreenRig;

constexpr std::uint8_t kEnter = 13, kUp = 30, kDown = 31;

// Holds one engine and its choice screen. offer() opens the screen and each step() feeds it one
// frame of input, so cursor and elapsed time carry over from step to step. The tests that loop
// over cases build a new rig for each, so no cursor or setting leaks into the next.
struct ChoiceRig : ScreenRig {
    explicit ChoiceRig(std::uint32_t width = 800) { build(width, 600); }
    SelectMessageMode& choice() { return core().select_message; }
    // Labels count from 1 and indexes from 0, so "choice 2" is index 1. The layout width is fixed
    // at 800; a rig of another width has to call set_choices() itself, as the narrow one below
    // does.
    void offer(std::size_t count, std::int32_t time_limit = 0, std::int32_t default_choice = 0,
               std::int32_t selection = 0) {
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < count; ++i) texts.push_back("choice " + std::to_string(i + 1));
        choice().set_choices(std::move(texts), {}, {time_limit, default_choice, 0, selection}, selection, 800);
        ModeContext c = ctx();
        choice().enter(c);
    }
    StepResult step(InputSnapshot input = {}) {
        ModeContext c = ctx(std::move(input));
        return choice().step(c);
    }
};

TEST(ChoiceScreen, PlainLayoutCentresBoxesOfThreeFifths) {
    ChoiceRig r;
    r.offer(3);
    // Three fifths of 800 is 480, and (800 - 480) / 2 = 160 gives the left edge. Tops lie 52
    // apart, a 40 high box and a gap of 12.
    EXPECT_EQ(r.choice().boxes(), (std::vector<Rect>{{160, 160, 480, 40}, {160, 212, 480, 40}, {160, 264, 480, 40}}));
    ChoiceRig narrow(240);
    narrow.choice().set_choices({"a"}, {}, {}, 0, 240);
    // Three fifths of 240 would be 144, so the minimum of 200 applies, centred at (240 - 200) / 2
    // = 20.
    EXPECT_EQ(narrow.choice().boxes(), (std::vector<Rect>{{20, 160, 200, 40}})) << "at least 200 wide";
}

TEST(ChoiceScreen, CustomLayoutFromTheSettings) {
    struct Case {
        fixtures::SettingsPairs settings;
        std::vector<Rect> boxes;
    };
    // Each case sets a few keys and leaves the rest to their defaults. In the second, messageNextY
    // is 20 yet the rows lie 24 apart, so that value isn't used as it stands. In the third, an
    // explicit 0 for messagePrintX counts as a position and is not replaced by the default 88, and
    // the cursor size becomes the box size while the rows stay 30 apart.
    const Case cases[] = {
        {{{"messagePrintX", "100"}}, {{100, 438, 688, 30}, {100, 468, 688, 30}}},
        {{{"messagePrintY", "50"}, {"messageNextX", "10"}, {"messageNextY", "20"}, {"windowSizeX", "100"}},
         {{88, 50, 200, 28}, {98, 74, 200, 28}}},
        {{{"messagePrintX", "0"}, {"cursorSizeX", "64"}, {"cursorSizeY", "16"}, {"fontSize", "30"}},
         {{0, 438, 64, 16}, {0, 468, 64, 16}}},
    };
    for (const Case& c : cases) {
        ChoiceRig r;
        // The engine is already built here, but the settings still count because the screen reads
        // them when the choices are offered. Writing them after offer() would be too late for this
        // check.
        r.game.settings("init/selectmessage.xtx", c.settings);
        r.offer(2);
        EXPECT_TRUE(r.choice().custom_layout());
        EXPECT_EQ(r.choice().boxes(), c.boxes) << c.settings.front().first;
    }
}

TEST(ChoiceScreen, KeysWrapAndEnterDecides) {
    ChoiceRig r;
    r.offer(3);
    StepResult up = r.step(keys({kUp}));
    EXPECT_EQ(r.choice().cursor(), 2u) << "up from the first wraps to the last";
    EXPECT_EQ(up.system_sound, 2);
    r.step(keys({kDown}));
    EXPECT_EQ(r.choice().cursor(), 0u) << "down from the last wraps to the first";
    r.step(keys({kDown}));
    // The cursor went 0, 2, 0, 1, so Enter takes the second choice. A pick has sound 0, a cursor
    // move sound 2.
    const StepResult picked = r.step(keys({kEnter}));
    EXPECT_EQ(picked.code, StepCode::JumpToCase);
    EXPECT_EQ(picked.target.mode, 2) << "index 1 continues at case 2";
    EXPECT_EQ(picked.system_sound, 0);
    // A pick also leaves its text in the backlog, in a colour of its own.
    const auto& entries = r.engine->backlog().entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().text, "choice 2");
    EXPECT_EQ(entries.back().colour, 0xFFC040u);
}

TEST(ChoiceScreen, TheTimeLimitTakesTheDefault) {
    struct Case {
        std::int32_t default_choice;
        std::int32_t value;
    };
    // The default is a zero-based index clamped to the list: -1 becomes 0 and gives case 1, 2
    // gives case 3, and 7 falls back to the last index, 2, and gives case 3 too.
    for (const Case& c : {Case{-1, 1}, Case{2, 3}, Case{7, 3}}) {
        ChoiceRig r;
        r.offer(3, 60, c.default_choice);
        // The limit counts steps: with 60, the first 59 must stay and the 60th takes the default
        // without any input.
        for (int i = 1; i < 60; ++i) ASSERT_EQ(r.step().code, StepCode::Stay) << i;
        const StepResult taken = r.step();
        EXPECT_EQ(taken.code, StepCode::JumpToCase) << c.default_choice;
        EXPECT_EQ(taken.target.mode, c.value) << c.default_choice;
    }
}

TEST(ChoiceScreen, PointerHoversSilentlyAndClickPicks) {
    ChoiceRig r;
    r.offer(3);
    // The point lies in the second box, which spans x 160 to 639 and y 212 to 251. Unlike a move
    // by key, hovering makes no sound.
    const StepResult hover = r.step(pointer_at(200, 215));
    EXPECT_EQ(hover.code, StepCode::Stay);
    EXPECT_EQ(hover.system_sound, kNoSystemSound);
    EXPECT_EQ(r.choice().cursor(), 1u);
    r.step(pointer_at(640, 215));
    EXPECT_EQ(r.choice().cursor(), 1u) << "the right edge is outside";
    EXPECT_EQ(r.step(left_click(100, 100)).code, StepCode::Stay) << "a click outside every box";
    // This is the exact top left corner of the third box; left and top edges belong to a box.
    const StepResult picked = r.step(left_click(160, 264));
    EXPECT_EQ(picked.code, StepCode::JumpToCase);
    EXPECT_EQ(picked.target.mode, 3);
}

TEST(ChoiceScreen, SystemMenuUnlessOptionsAreOff) {
    ChoiceRig r;
    r.offer(2);
    EXPECT_EQ(r.step(right_click()).target.mode, mode_numbers::kSystemMenu);
    EXPECT_EQ(r.step(keys({'M'})).target.mode, mode_numbers::kSystemMenu);
    // The flag takes effect on the screen that is already open, with no new offer.
    r.story().option_off = 1;
    EXPECT_EQ(r.step(right_click()).code, StepCode::Stay);
    EXPECT_EQ(r.step(keys({kEnter})).target.mode, 1) << "the keys still choose";
}

TEST(ChoiceScreen, NoChoicesContinueAtCaseOne) {
    ChoiceRig r;
    r.offer(0);
    // With nothing to pick, the first step continues at once, without input and without a sound.
    const StepResult result = r.step();
    EXPECT_EQ(result.code, StepCode::JumpToCase);
    EXPECT_EQ(result.target.mode, 1);
    EXPECT_EQ(result.system_sound, kNoSystemSound);
}

TEST(ChoiceScreen, SeenBitsOnlyInRange) {
    ChoiceRig r;
    r.offer(3, 0, 0, 5);
    r.step(keys({kUp}));
    r.step(keys({kEnter}));
    // Up wraps to index 2, so the pick sets bit 1 << 2 in the entry of selection 5.
    EXPECT_EQ(r.system().select_message[5], 0b100);
    const std::vector<std::int32_t> before = r.system().select_message;
    // Selections that have no entry: the pick still runs, but the whole table must stay as it was,
    // in size as well as content.
    for (std::int32_t selection : {-1, 1024, INT32_MAX}) {
        r.offer(3, 0, 0, selection);
        r.step(keys({kEnter}));
    }
    EXPECT_EQ(r.system().select_message, before);
}

TEST(ChoiceScreen, TheSequencerPicksByItself) {
    ChoiceRig r;
    r.offer(3);
    r.choice().automatic = true;
    const StepResult first = r.step();
    EXPECT_EQ(first.code, StepCode::JumpToCase);
    EXPECT_EQ(first.target.mode, 1) << "the first option of a level not seen yet";
}


// Many choices in layouts of every kind of step. The pointer takes the first box under it on a
// click and the last for the highlight, as trying every box in order would; a frame draws the
// choices whose text starts on it and the cursor's, and not the many that lie off it.
TEST(ChoiceScreen, ManyChoicesHitAndDrawByTheirPlaces) {
    struct Case {
        const char* what;
        fixtures::SettingsPairs settings;
    };
    // Where boxes are higher or wider than the step between them, one point lies under several, so
    // the first and last match differ. The last case starts near the top of the 32-bit range,
    // where adding the width no longer fits.
    const Case cases[] = {
        {"plain", {}},
        {"rows overlapping, from above the frame",
         {{"messagePrintX", "10"}, {"messagePrintY", "-2000"}, {"messageNextY", "24"}, {"cursorSizeY", "100"}}},
        {"stepping left, rows overlapping",
         {{"messagePrintX", "700"}, {"messagePrintY", "0"}, {"messageNextX", "-7"}, {"messageNextY", "1"},
          {"cursorSizeX", "60"}, {"cursorSizeY", "200"}}},
        {"stepping right, wide boxes",
         {{"messagePrintX", "-3000"}, {"messagePrintY", "-1000"}, {"messageNextX", "40"}, {"cursorSizeX", "5000"}}},
        {"sums saturating",
         {{"messagePrintX", "2147483000"}, {"messagePrintY", "100"}, {"messageNextX", "-2147483647"},
          {"cursorSizeX", "2000"}}},
    };
    constexpr std::size_t kCount = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChoiceRig r;
        if (!c.settings.empty()) r.game.settings("init/selectmessage.xtx", c.settings);
        r.offer(kCount);
        SelectMessageMode& choice = r.choice();
        const std::vector<Rect> boxes = choice.boxes();
        ASSERT_EQ(boxes.size(), kCount);
        // Adds in 64 bits: 2147483000 + 2000 would overflow an int32, so the sum is formed first
        // and then capped at INT32_MAX.
        const auto under = [](std::int32_t x, std::int32_t y, const Rect& b) {
            return x >= b.x && y >= b.y && x < std::min<std::int64_t>(std::int64_t{b.x} + b.width, INT32_MAX) &&
                   y < std::min<std::int64_t>(std::int64_t{b.y} + b.height, INT32_MAX);
        };
        // The grid starts outside the 800 by 600 frame and runs past it, so points beyond each
        // edge are tried as well.
        for (std::int32_t y = -40; y < 640; y += 7) {
            for (std::int32_t x = -20; x < 820; x += 23) {
                std::optional<std::size_t> first;
                std::optional<std::size_t> last;
                for (std::size_t i = 0; i < kCount; ++i) {
                    if (!under(x, y, boxes[i])) continue;
                    if (!first) first = i;
                    last = i;
                }
                // Read just before the hover, since a pointer over no box must leave the cursor
                // where it was.
                const std::size_t before = choice.cursor();
                ASSERT_EQ(r.step(pointer_at(x, y)).code, StepCode::Stay);
                ASSERT_EQ(choice.cursor(), last.value_or(before)) << x << "," << y;
                // The click follows on the same open screen: a step that returned JumpToCase does
                // not close it, so the whole grid runs on one offer.
                const StepResult clicked = r.step(left_click(x, y));
                if (first) {
                    ASSERT_EQ(clicked.code, StepCode::JumpToCase) << x << "," << y;
                    ASSERT_EQ(clicked.target.mode, static_cast<std::int32_t>(*first) + 1) << x << "," << y;
                } else {
                    ASSERT_EQ(clicked.code, StepCode::Stay) << x << "," << y;
                }
            }
        }

        // A new offer puts the cursor back on the first choice, wherever the grid left it, so a
        // single Up wraps to index 299.
        r.offer(kCount);
        r.step(keys({kUp}));
        ASSERT_EQ(choice.cursor(), kCount - 1);
        // The capture must be opened before draw() and taken after it, or there are no blocks to
        // inspect.
        r.engine->text().begin_layout_frame(800, 600);
        ModeContext ctx = r.ctx();
        choice.draw(ctx);
        const std::optional<LayoutCapture> capture = r.engine->text().take_layout_capture();
        ASSERT_TRUE(capture.has_value());
        std::set<std::string> drawn;
        for (const LayoutBlock& block : capture->blocks) drawn.insert(block.block_id);
        // The plain layout sets its text 8 below the top of the box. Box 8 has its top at 576 and
        // its text at 584, so it must be drawn; box 9, at 628, need not be.
        const std::int32_t text_dy = choice.custom_layout() ? 0 : 8;
        for (std::size_t i = 0; i < kCount; ++i) {
            const std::int64_t top = std::int64_t{boxes[i].y} + text_dy;
            if (top >= 0 && top < 600) {
                EXPECT_TRUE(drawn.contains("choice-" + std::to_string(i))) << i;
            }
        }
        EXPECT_TRUE(drawn.contains("choice-" + std::to_string(kCount - 1))) << "the cursor's choice";
        // The loop above only demands what must be there; this bound catches a draw that goes
        // through all 300. It counts every captured block id, not just those of choices.
        EXPECT_LE(drawn.size(), 48u);
    }
}

}  // namespace
}  // namespace corvale
