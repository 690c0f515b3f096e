// Host input records through slot 14's translation into the platform record.

#include <gtest/gtest.h>

#include <cstring>

#include "corvale/fixtures/temp_dir.hpp"
#include "fake_engine.hpp"
#include "plugin_instance.hpp"

namespace corvale::capi {
namespace {

// Sends input records through plugin_input_event and reads the outcome from the runtime's platform
// record. SetUp starts the runtime, lends it to the plug-in instance and drains the input, so a
// test begins with nothing latched. The record's kind decides what a, b, x, y and value mean.
// snap() consumes what it returns: presses, wheel steps and text are gone at the next call, while
// held keys and buttons stay, so the order of send and snap matters.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pvcorvale_start(f.rt), 0);
        instance.runtime = f.rt;
        f.rt->platform.take_input();
    }
    void TearDown() override { instance.runtime = nullptr; }  // the fixture owns the runtime

    void send(std::uint32_t kind, std::int32_t a, std::int32_t b, float x = 0, float y = 0, float value = 0) {
        // The braces fill PvInputEvent by position, so this order must match the order of its
        // fields.
        PvInputEvent ev{kind, a, b, x, y, value};
        plugin_input_event(&instance, &ev);
    }
    InputSnapshot snap() { return f.rt->platform.take_input(); }

    fixtures::TempDir game;
    testing::FakeRuntime f{game.path().string(), 0, 16, 800, 600};
    PvPluginInstance instance;
};

TEST_F(InputTest, TouchDownAndUpBetweenFrames) {
    send(1, 0, 1, 100.5f, 200.4f);
    send(1, 0, 0, 101.0f, 200.0f);
    // Both records arrive before the snapshot. The later position wins, and the latched press
    // still shows the button as down; the next snapshot shows it released.
    InputSnapshot s = snap();
    EXPECT_EQ(s.pointer_x, 101);
    EXPECT_EQ(s.pointer_y, 200);
    EXPECT_EQ(s.buttons_down, 1);
    EXPECT_EQ(s.buttons_pressed, 1);
    s = snap();
    EXPECT_EQ(s.buttons_down, 0);
    EXPECT_EQ(s.buttons_pressed, 0);

    send(1, 0, 2, 5.0f, 6.0f);  // a move changes only the position
    s = snap();
    EXPECT_EQ(s.pointer_x, 5);
    EXPECT_EQ(s.buttons_down, 0);
}

TEST_F(InputTest, MouseButtonBits) {
    send(2, 3, 1, 10, 10);
    EXPECT_EQ(snap().buttons_pressed, kButtonSecondary);
    send(2, 2, 1, 10, 10);
    EXPECT_EQ(snap().buttons_pressed, kButtonMiddle);
    // Held bits add up across records, and a release clears its own bit only: letting go of button
    // 3 leaves the middle one held.
    EXPECT_EQ(f.rt->platform.buttons_held, kButtonSecondary | kButtonMiddle);
    send(2, 3, 0, 10, 10);
    EXPECT_EQ(f.rt->platform.buttons_held, kButtonMiddle);
}

TEST_F(InputTest, WheelFractionsAccumulate) {
    std::vector<std::int32_t> steps;
    for (int i = 0; i < 3; ++i) {
        // The running sum goes 0.4, 0.8, 1.2. The third record yields one whole step and leaves
        // 0.2 in wheel_remainder.
        send(3, 0, 0, 0, 0, 0.4f);
        steps.push_back(snap().wheel);
    }
    EXPECT_EQ(steps, (std::vector<std::int32_t>{0, 0, 1}));
    EXPECT_NEAR(instance.wheel_remainder, 0.2f, 1e-5);
    // Clears the 0.2 left over, so the next record starts from zero.
    instance.wheel_remainder = 0;
    send(3, 0, 0, 0, 0, 100.0f);
    // A single record of 100 is cut to 32 steps.
    EXPECT_EQ(snap().wheel, 32);
    send(3, 1, 0, 0, 0, 5.0f);  // other axes are ignored
    EXPECT_EQ(snap().wheel, 0);
}

TEST_F(InputTest, KeysFromKeyboardGamepadAndAxes) {
    send(4, 5, 1);  // 'b' has no engine key
    send(4, 4, 1);  // 'a'
    InputSnapshot s = snap();
    EXPECT_EQ(s.new_keys, std::vector<std::uint8_t>{65});
    send(4, 4, 0);
    EXPECT_TRUE(f.rt->platform.keys_held.empty());

    // The axis acts as a key: -0.7 presses key 28, and 0.2 is close enough to the centre to
    // release it.
    send(6, 0, 0, 0, 0, -0.7f);
    EXPECT_EQ(f.rt->platform.keys_held, std::vector<std::uint8_t>{28});
    send(6, 0, 0, 0, 0, 0.2f);
    EXPECT_TRUE(f.rt->platform.keys_held.empty());
    // Drains the press of key 28, which would otherwise show up in the next new_keys beside 13.
    snap();

    send(5, 96, 1);  // Android button A
    EXPECT_EQ(snap().new_keys, std::vector<std::uint8_t>{13});
    pvcorvale_key(f.rt, 66, 1);
    pvcorvale_key(f.rt, 'q', 1);
    EXPECT_EQ(snap().new_keys, std::vector<std::uint8_t>{81}) << "B is refused, q folds to Q";
}

TEST_F(InputTest, VirtualMouseSwitchCentresThePointer) {
    send(8, 0, 1, 0, 0);
    EXPECT_EQ(f.rt->mouse_mode, 1);
    const InputSnapshot s = snap();
    // Half of the fixture's 800x600 screen.
    EXPECT_EQ(s.pointer_x, 400);
    EXPECT_EQ(s.pointer_y, 300);
    // Kind 9 moves the pointer by an offset: 400 - 1000 is below the screen and stops at 0, and y
    // keeps its 300.
    send(9, 0, 0, -1000.0f, 0.0f);
    EXPECT_EQ(f.rt->platform.pointer_x, 0);
    EXPECT_EQ(f.rt->platform.pointer_y, 300);
    // Switching off stores -1 rather than 0.
    send(8, 0, 0, 0, 0);
    EXPECT_EQ(f.rt->mouse_mode, -1);
}

TEST_F(InputTest, PointerLeavingReleasesHeldButtons) {
    send(2, 1, 1, 50, 60);
    send(2, 3, 1, 50, 60);
    ASSERT_EQ(f.rt->platform.buttons_held, kButtonPrimary | kButtonSecondary);
    // Both records of held buttons must be emptied, the platform's and the instance's own. The
    // pointer stays at 50 although this record's x is 0.
    send(10, 0, 0);
    EXPECT_EQ(f.rt->platform.buttons_held, 0);
    EXPECT_EQ(instance.held_buttons, 0u);
    EXPECT_EQ(f.rt->platform.pointer_x, 50);
}

TEST_F(InputTest, TextInput) {
    EXPECT_EQ(pvcorvale_text_input(f.rt, "ab"), 0);
    // 0xC3 opens a two-byte UTF-8 sequence, and 0x28 cannot continue it. The call is refused and
    // adds nothing, while the accepted texts join up until the next snapshot.
    EXPECT_EQ(pvcorvale_text_input(f.rt, "\xC3\x28"), -1);
    EXPECT_EQ(pvcorvale_text_input(f.rt, ""), 0);
    EXPECT_EQ(pvcorvale_text_input(f.rt, "\xE3\x81\x82"), 0);
    EXPECT_EQ(snap().text, "ab\xE3\x81\x82");
}

TEST_F(InputTest, CommandsFromInput) {
    // Command 13 with 1 sets the instance's flag and the runtime's user_mute together; -1 after it
    // clears the instance's flag.
    send(7, 13, 1);
    EXPECT_TRUE(instance.muted);
    EXPECT_TRUE(f.rt->user_mute->load());
    send(7, 13, -1);
    EXPECT_FALSE(instance.muted);
    send(7, 999, 1);
    EXPECT_TRUE(f.rt->user_mute->load());
    send(4, 75, 1);  // Page Up opens the backlog: the scripted engine accepts it
    // The frame limit is capped, so 500 is stored as 240.
    send(7, 19, 500);
    EXPECT_EQ(f.rt->display_fps_limit, 240u);
}

}  // namespace
}  // namespace corvale::capi
