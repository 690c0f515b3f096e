// The choice boxes step by step: both layouts, the keys, the pointer, the time limit, the
// system menu and the seen-choice bits.

#include <gtest/gtest.h>

#include "screen_rig.hpp"

namespace corvale {
namespace {

using testing::keys;
using testing::left_click;
using testing::pointer_at;
using testing::right_click;
using testing::ScreenRig;

constexpr std::uint8_t kEnter = 13, kUp = 30, kDown = 31;

struct ChoiceRig : ScreenRig {
    explicit ChoiceRig(std::uint32_t width = 800) { build(width, 600); }
    SelectMessageMode& choice() { return core().select_message; }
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
    EXPECT_EQ(r.choice().boxes(), (std::vector<Rect>{{160, 160, 480, 40}, {160, 212, 480, 40}, {160, 264, 480, 40}}));
    ChoiceRig narrow(240);
    narrow.choice().set_choices({"a"}, {}, {}, 0, 240);
    EXPECT_EQ(narrow.choice().boxes(), (std::vector<Rect>{{20, 160, 200, 40}})) << "at least 200 wide";
}

TEST(ChoiceScreen, CustomLayoutFromTheSettings) {
    struct Case {
        fixtures::SettingsPairs settings;
        std::vector<Rect> boxes;
    };
    const Case cases[] = {
        {{{"messagePrintX", "100"}}, {{100, 438, 688, 30}, {100, 468, 688, 30}}},
        {{{"messagePrintY", "50"}, {"messageNextX", "10"}, {"messageNextY", "20"}, {"windowSizeX", "100"}},
         {{88, 50, 200, 28}, {98, 74, 200, 28}}},
        {{{"messagePrintX", "0"}, {"cursorSizeX", "64"}, {"cursorSizeY", "16"}, {"fontSize", "30"}},
         {{0, 438, 64, 16}, {0, 468, 64, 16}}},
    };
    for (const Case& c : cases) {
        ChoiceRig r;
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
    const StepResult picked = r.step(keys({kEnter}));
    EXPECT_EQ(picked.code, StepCode::JumpToCase);
    EXPECT_EQ(picked.target.mode, 2) << "index 1 continues at case 2";
    EXPECT_EQ(picked.system_sound, 0);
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
    for (const Case& c : {Case{-1, 1}, Case{2, 3}, Case{7, 3}}) {
        ChoiceRig r;
        r.offer(3, 60, c.default_choice);
        for (int i = 1; i < 60; ++i) ASSERT_EQ(r.step().code, StepCode::Stay) << i;
        const StepResult taken = r.step();
        EXPECT_EQ(taken.code, StepCode::JumpToCase) << c.default_choice;
        EXPECT_EQ(taken.target.mode, c.value) << c.default_choice;
    }
}

TEST(ChoiceScreen, PointerHoversSilentlyAndClickPicks) {
    ChoiceRig r;
    r.offer(3);
    const StepResult hover = r.step(pointer_at(200, 215));
    EXPECT_EQ(hover.code, StepCode::Stay);
    EXPECT_EQ(hover.system_sound, kNoSystemSound);
    EXPECT_EQ(r.choice().cursor(), 1u);
    r.step(pointer_at(640, 215));
    EXPECT_EQ(r.choice().cursor(), 1u) << "the right edge is outside";
    EXPECT_EQ(r.step(left_click(100, 100)).code, StepCode::Stay) << "a click outside every box";
    const StepResult picked = r.step(left_click(160, 264));
    EXPECT_EQ(picked.code, StepCode::JumpToCase);
    EXPECT_EQ(picked.target.mode, 3);
}

TEST(ChoiceScreen, SystemMenuUnlessOptionsAreOff) {
    ChoiceRig r;
    r.offer(2);
    EXPECT_EQ(r.step(right_click()).target.mode, mode_numbers::kSystemMenu);
    EXPECT_EQ(r.step(keys({'M'})).target.mode, mode_numbers::kSystemMenu);
    r.story().option_off = 1;
    EXPECT_EQ(r.step(right_click()).code, StepCode::Stay);
    EXPECT_EQ(r.step(keys({kEnter})).target.mode, 1) << "the keys still choose";
}

TEST(ChoiceScreen, NoChoicesContinueAtCaseOne) {
    ChoiceRig r;
    r.offer(0);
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
    EXPECT_EQ(r.system().select_message[5], 0b100);
    const std::vector<std::int32_t> before = r.system().select_message;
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

}  // namespace
}  // namespace corvale
