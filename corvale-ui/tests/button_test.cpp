// Buttons and the sets built on them, driven frame by frame with prepared inputs.

#include "corvale/ui/button.hpp"

#include <gtest/gtest.h>

namespace corvale {
namespace {

// Sets `buttons_pressed`, so each `update` given this snapshot sees a new press, even when the
// same one is passed twice in a row.
InputSnapshot click(std::int32_t x, std::int32_t y) {
    InputSnapshot in;
    in.pointer_x = x;
    in.pointer_y = y;
    in.buttons_pressed = InputSnapshot::kButtonLeft;
    return in;
}
InputSnapshot at(std::int32_t x, std::int32_t y) {
    InputSnapshot in;
    in.pointer_x = x;
    in.pointer_y = y;
    return in;
}
// The pointer sits at (-1, -1), outside the areas used here, so only the key can set a button off.
InputSnapshot key(std::uint8_t code) {
    InputSnapshot in = at(-1, -1);
    in.new_keys = {code};
    return in;
}
// A positive value turns the wheel up and a negative one down.
InputSnapshot wheel(std::int32_t value) {
    InputSnapshot in = at(-1, -1);
    in.wheel = value;
    return in;
}
InputSnapshot right() {
    InputSnapshot in = at(-1, -1);
    in.buttons_pressed = InputSnapshot::kButtonRight;
    return in;
}

// Covers x 10 to 39 and y 20 to 29; x 40 is already outside.
const Rect kArea{10, 20, 30, 10};

TEST(Button, PackCode) {
    // The top byte is the kind. The next holds the sound kind in two bits and the second sound in
    // six: 1 and 2 give 0x42. The first sound and the number each take seven bits below a set
    // 0x80: 3 gives 0x83 and 5 gives 0x85.
    EXPECT_EQ(ButtonResult::pack_code(0xF0, 3, 2, 5, 1), 0xF0428385u);
    // Sound 0 and number -1 mean none, so their bytes stay 0 without the 0x80 bit.
    EXPECT_EQ(ButtonResult::pack_code(0xF9, 0, 0, -1, 0), 0xF9000000u);
    // 200 keeps 0x48 and becomes 0xC8, 130 keeps 2 and becomes 0x82, and 7 with 0x7F keeps 3 with
    // 0x3F, which together make 0xFF.
    EXPECT_EQ(ButtonResult::pack_code(0xF8, 200, 0x7F, 130, 7), 0xF8FFC882u) << "each part keeps its low bits";
}

TEST(Button, ADecisionAtOnceCarriesSoundsAndNumber) {
    Button b(kArea);
    b.number = 5;
    b.sound1[Button::kPress] = 3;
    b.sound2[Button::kPress] = 2;
    b.sound_kind = 1;
    // A new button shows no separate press, so the click goes straight to state 3 and the press
    // sounds travel with the decision.
    const ButtonResult r = b.update(click(10, 20));
    EXPECT_EQ(r.state, 3);
    EXPECT_EQ(r.code, 0xF0428385u);
    EXPECT_TRUE(r.has_sound1);
    EXPECT_EQ(r.sound1, 3);
    EXPECT_EQ(r.number, 5);
    EXPECT_EQ(r.sound_kind, 1);
}

TEST(Button, APressShownForThreeFrames) {
    Button b(kArea);
    b.number = 2;
    // The three frames include the click itself: states 2, 2, then 3. The press carries the sounds
    // and the decision carries the number, so a caller needs both results.
    b.press_frames = 3;
    b.sound1[Button::kPress] = 4;
    const ButtonResult pressed = b.update(click(11, 21));
    EXPECT_EQ(pressed.state, 2);
    EXPECT_EQ(pressed.code >> 24, 0xF8u);
    EXPECT_EQ(pressed.code & 0xFF, 0u) << "no number on the press";
    EXPECT_EQ(b.look, Button::kPressedLook);
    const ButtonResult second = b.update(click(11, 21));
    EXPECT_EQ(second.state, 2);
    EXPECT_EQ(second.code, 0xF9000000u) << "the click in the second frame is not looked at";
    const ButtonResult decided = b.update(click(11, 21));
    EXPECT_EQ(decided.state, 3);
    EXPECT_EQ(decided.code, ButtonResult::pack_code(0xF0, 0, 0, 2, 0));
    EXPECT_FALSE(decided.has_sound1) << "the sounds came with the press";
    EXPECT_EQ(b.look, Button::kNormal);
}

TEST(Button, PointerEntersAndLeavesOnce) {
    Button b(kArea);
    b.sound1[Button::kEnter] = 6;
    b.sound1[Button::kLeave] = 7;
    b.number = 4;
    const ButtonResult entered = b.update(at(39, 29));
    EXPECT_EQ(entered.state, 1);
    EXPECT_EQ(entered.code >> 24, 0xFBu);
    EXPECT_EQ(entered.sound1, 6);
    EXPECT_EQ(entered.number, 4);
    // The state stays 1 while the pointer rests inside, but the code is sent only in the frame of
    // the change, so the enter sound is reported once.
    const ButtonResult staying = b.update(at(15, 25));
    EXPECT_EQ(staying.state, 1);
    EXPECT_EQ(staying.code, ButtonResult::kNone);
    const ButtonResult left = b.update(at(40, 25));
    EXPECT_EQ(left.state, 0);
    EXPECT_EQ(left.code >> 24, 0xFCu) << "the right edge is outside";
    EXPECT_EQ(left.sound1, 7);
    EXPECT_EQ(left.code & 0xFF, 0x84u) << "the code names the button it left";
    EXPECT_EQ(left.number, 0) << "the result itself carries no number";
    EXPECT_EQ(b.update(at(40, 25)).code, ButtonResult::kNone);
}

TEST(Button, DisabledAndInactive) {
    Button quiet(kArea);
    quiet.enabled = false;
    EXPECT_EQ(quiet.update(click(10, 20)).code, ButtonResult::kNone);
    EXPECT_EQ(quiet.look, Button::kDisabled);

    Button noisy(kArea);
    noisy.enabled = false;
    // Having a sound for this event makes a disabled button answer with 0xFD. The state is still
    // 0, so the sound can play without the press counting.
    noisy.sound2[Button::kPressDisabled] = 9;
    const ButtonResult r = noisy.update(click(10, 20));
    EXPECT_EQ(r.state, 0);
    EXPECT_EQ(r.code >> 24, 0xFDu);
    EXPECT_EQ(r.sound2, 9);

    Button reporting(kArea);
    reporting.enabled = false;
    // With this flag the press shows as state 2 although the button stays disabled.
    reporting.report_press_while_disabled = true;
    EXPECT_EQ(reporting.update(click(10, 20)).state, 2);

    Button hidden(kArea);
    hidden.active = false;
    // 12 fills the slots that have no shortcut; the trigger table below checks that key 12 sets
    // nothing off.
    hidden.shortcut_keys = {'X', 12, 12};
    EXPECT_EQ(hidden.update(key('X')).state, 0);
    EXPECT_FALSE(hidden.is_triggered(InputSnapshot{}));

    Button locked(kArea);
    // A lock of 1 swallows one update: the first click is ignored, and the same click one frame
    // later decides.
    locked.input_lock = 1;
    EXPECT_EQ(locked.update(click(10, 20)).state, 0);
    EXPECT_EQ(locked.update(click(10, 20)).state, 3) << "the lock counts down";
}

TEST(Button, TriggerRulesAreGatedByTheirFlags) {
    struct Case {
        const char* what;
        InputSnapshot input;
        bool cancel, up, down, reverse;
        bool triggered;
    };
    // Reversing the wheel makes the up rule answer a turn down and the down rule a turn up. Codes
    // 27, 30 and 31 are Esc, the up key and the down key.
    const Case cases[] = {
        {"right click without cancel", right(), false, false, false, false, false},
        {"right click with cancel", right(), true, false, false, false, true},
        {"Esc with cancel", key(27), true, false, false, false, true},
        {"Esc without cancel", key(27), false, false, false, false, false},
        {"wheel up without the up rule", wheel(1), false, false, false, false, false},
        {"wheel up with the up rule", wheel(1), false, true, false, false, true},
        {"wheel down with the up rule", wheel(-1), false, true, false, false, false},
        {"wheel down with the up rule reversed", wheel(-1), false, true, false, true, true},
        {"up key with the up rule", key(30), false, true, false, false, true},
        {"wheel down with the down rule", wheel(-1), false, false, true, false, true},
        {"wheel up with the down rule reversed", wheel(1), false, false, true, true, true},
        {"down key without the down rule", key(31), false, true, false, false, false},
        {"key 12 is no shortcut", key(12), false, false, false, false, false},
    };
    for (const Case& c : cases) {
        // A new button for each row keeps one row's flags from reaching the next.
        Button b(kArea);
        b.cancel = c.cancel;
        b.up_key = c.up;
        b.down_key = c.down;
        b.reverse_wheel = c.reverse;
        EXPECT_EQ(b.is_triggered(c.input), c.triggered) << c.what;
    }
    Button shortcut(kArea);
    shortcut.shortcut_keys[2] = 'Q';
    EXPECT_TRUE(shortcut.is_triggered(key('Q')));
    // INT32_MAX - 5 + 100 does not fit in 32 bits; a wrapped right edge would be negative and
    // reject this point.
    Button far(Rect{INT32_MAX - 5, 0, 100, 10});
    EXPECT_TRUE(far.is_triggered(click(INT32_MAX - 1, 5))) << "the right edge saturates";
}

TEST(Button, SettingsApplyWithTheirLowerBounds) {
    ButtonSettings s;
    s.picture = "b_ok";
    s.rect = kArea;
    // `apply` raises frame counts, pattern counts and speeds to at least 1, so 0 and -2 become 1
    // while 3 and 4 stay. Entry i of each list goes to `anime[i]`.
    s.press_frames = 0;
    s.patterns = {0, 3, 1, 1};
    s.speeds = {-2, 1, 4, 1};
    s.cancel = true;
    Button b;
    s.apply(b);
    EXPECT_EQ(b.picture, "b_ok");
    EXPECT_EQ(b.press_frames, 1);
    EXPECT_EQ(b.anime[0].patterns, 1);
    EXPECT_EQ(b.anime[0].speed, 1);
    EXPECT_EQ(b.anime[1].patterns, 3);
    EXPECT_EQ(b.anime[2].speed, 4);
    EXPECT_TRUE(b.cancel);
}

TEST(ButtonSets, ToggleFlipsAndSwitchesButtons) {
    // `update` returns the new state, 0 or 1, after a flip and 2 when nothing flipped. Starting
    // from 1, the click gives 0, the idle frame 2 and the second click 1.
    ToggleButton t(kArea, 1);
    EXPECT_EQ(t.update(click(10, 20)), 0);
    EXPECT_EQ(t.update(at(0, 0)), 2);
    EXPECT_EQ(t.update(click(10, 20)), 1);
}

TEST(ButtonSets, RadioGroup) {
    RadioGroup g({Rect{0, 0, 10, 10}, Rect{20, 0, 10, 10}, Rect{40, 0, 10, 10}}, 7);
    EXPECT_EQ(g.selected, 2u) << "clamped to the last";
    EXPECT_EQ(g.toggles[2].state, 1);
    // Without a change the index is 0 although button 2 is selected, so the index has a meaning
    // only when the first value is true.
    EXPECT_EQ(g.update(click(45, 5)), (std::pair<bool, std::size_t>{false, 0})) << "the selected one changes nothing";
    EXPECT_EQ(g.update(click(5, 5)), (std::pair<bool, std::size_t>{true, 0}));
    EXPECT_EQ(g.toggles[0].state, 1);
    EXPECT_EQ(g.toggles[2].state, 0);

    RadioGroup empty({}, 3);
    EXPECT_EQ(empty.selected, 0u) << "an empty row selects nothing";
    EXPECT_EQ(empty.update(click(0, 0)), (std::pair<bool, std::size_t>{false, 0}));
}

TEST(ButtonSets, PageButtons) {
    const Rect prev{0, 0, 10, 10}, next{20, 0, 10, 10};
    // A single page has no neighbour on either side, so both buttons are disabled.
    PageButtons one(prev, next, 1);
    EXPECT_FALSE(one.previous.enabled);
    EXPECT_FALSE(one.next.enabled);
    EXPECT_FALSE(one.update(click(25, 5)).first);

    PageButtons p(prev, next, 3);
    EXPECT_FALSE(p.update(click(5, 5)).first) << "previous is disabled on page 0";
    EXPECT_EQ(p.update(click(25, 5)), (std::pair<bool, std::uint32_t>{true, 1}));
    EXPECT_EQ(p.update(click(25, 5)), (std::pair<bool, std::uint32_t>{true, 2}));
    EXPECT_FALSE(p.next.enabled);
    EXPECT_EQ(p.next.look, Button::kDisabled);
    EXPECT_TRUE(p.update(wheel(1)).first) << "the wheel turns back a page";
    EXPECT_EQ(p.page, 1u);

    // Wrapping is set before `set_page`, which clamps 10 to the last page and leaves next enabled
    // there; from page 2 it leads to page 0.
    p.wrap = true;
    p.set_page(10);
    EXPECT_EQ(p.page, 2u);
    EXPECT_TRUE(p.next.enabled);
    EXPECT_EQ(p.update(click(25, 5)), (std::pair<bool, std::uint32_t>{true, 0}));
}

TEST(ButtonSets, AGroupRunsOnePressToItsEnd) {
    ButtonGroup g;
    for (std::int32_t i = 0; i < 3; ++i) {
        Button b(Rect{i * 20, 0, 10, 10});
        b.number = i;
        b.press_frames = 3;
        g.buttons.push_back(b);
    }
    // x 25 lies in the second button, which covers 20 to 29. The group remembers index 1 and gives
    // later frames to that button alone, so the clicks at x 45 cannot start the third before this
    // press ends with number 1.
    InputSnapshot both = click(25, 5);
    EXPECT_EQ(g.update(both).state, 2);
    EXPECT_TRUE(g.pressing);
    EXPECT_EQ(g.pressing_index, 1u);
    EXPECT_EQ(g.buttons[2].look, Button::kNormal) << "the third is not updated in that frame";
    EXPECT_EQ(g.update(click(45, 5)).state, 2) << "only the pressing button runs";
    EXPECT_EQ(g.buttons[2].look, Button::kNormal);
    const ButtonResult done = g.update(click(45, 5));
    EXPECT_EQ(done.state, 3);
    EXPECT_EQ(done.number, 1);
    EXPECT_FALSE(g.pressing);
    EXPECT_EQ(ButtonGroup{}.update(click(0, 0)).code, ButtonResult::kNone);
}

TEST(ButtonSets, ListNumbersByPageAndReadsShortFlagListsSafely) {
    std::vector<ButtonSettings> settings(12);
    for (std::size_t i = 0; i < settings.size(); ++i) settings[i].rect = Rect{static_cast<std::int32_t>(i) * 10, 0, 10, 10};
    // Numbers restart with a new page: with 9 on the first page, buttons 0 to 8 get 0 to 8 and
    // buttons 9 to 11 get 0 to 2.
    const ButtonList list = ButtonList::from_settings(settings, std::vector<bool>(12, true), std::vector<bool>(12, true), {9, 0});
    std::vector<std::int32_t> numbers;
    for (const Button& b : list.buttons) numbers.push_back(b.number);
    EXPECT_EQ(numbers, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 2}));

    // Where a flag list is shorter than the settings, the rest count as true: only button 0 is
    // inactive and only button 1 is disabled.
    const ButtonList short_flags = ButtonList::from_settings(settings, {false}, {true, false}, {0, 0});
    ASSERT_EQ(short_flags.buttons.size(), 12u);
    EXPECT_FALSE(short_flags.buttons[0].active);
    EXPECT_FALSE(short_flags.buttons[1].enabled);
    EXPECT_EQ(short_flags.buttons[1].look, Button::kDisabled);
    for (std::size_t i = 2; i < 12; ++i) {
        EXPECT_TRUE(short_flags.buttons[i].active) << i;
        EXPECT_TRUE(short_flags.buttons[i].enabled) << i;
    }
    EXPECT_EQ(short_flags.buttons[11].number, 0) << "no per-page counts: one a page";

    // With five a page, page 1 starts at button 5, so resetting it returns button 5 to normal and
    // leaves button 0.
    ButtonList paged = ButtonList::from_settings(settings, {}, {}, {5, 0});
    paged.buttons[5].look = Button::kPointed;
    paged.buttons[0].look = Button::kPointed;
    paged.page = 1;
    paged.reset_page();
    EXPECT_EQ(paged.buttons[5].look, Button::kNormal);
    EXPECT_EQ(paged.buttons[0].look, Button::kPointed) << "another page is left alone";
    // SIZE_MAX times 5 wraps round in `size_t`, so a plain product is no usable start index. No
    // result is checked: the call only has to return.
    paged.page = SIZE_MAX;
    paged.reset_page();
}

}  // namespace
}  // namespace corvale
