/*
 * Checks how a scroll bar is built from settings and how it turns pointer and wheel input, one
 * frame at a time, into a position. Small helpers build the input snapshots, and tall_bar supplies
 * a bar with known geometry. The bar keeps its state between calls, so the order of updates within
 * a test matters: a drag needs a press on the box first, and a changed flag is relative to the
 * position the previous call left. Tests that feed input call set_range beforehand, which clamps
 * the position and places the box.
 */
#include "corvale/ui/scrollbar.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "corvale/core/input.hpp"
#include "settings.hpp"

namespace corvale {
namespace {

using fixtures::Form;
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// A press also sets the button-down bit, even when held is false, so a press frame looks like the
// first frame of a hold.
InputSnapshot input(std::int32_t x, std::int32_t y, bool pressed, bool held, std::int32_t wheel = 0) {
    InputSnapshot in;
    in.pointer_x = x;
    in.pointer_y = y;
    in.buttons_pressed = pressed ? InputSnapshot::kButtonLeft : 0;
    in.buttons_down = (held || pressed) ? InputSnapshot::kButtonLeft : 0;
    in.wheel = wheel;
    return in;
}
InputSnapshot press(std::int32_t x, std::int32_t y, std::int32_t wheel = 0) { return input(x, y, true, true, wheel); }
InputSnapshot hold(std::int32_t x, std::int32_t y) { return input(x, y, false, true); }
InputSnapshot release(std::int32_t x, std::int32_t y) { return input(x, y, false, false); }
// The pointer is parked outside the bars used here, so the wheel tests also show that the wheel
// acts without the pointer being over the bar.
InputSnapshot wheel(std::int32_t w) { return input(-100, -100, false, false, w); }

TEST(ScrollBar, ReadsItsSettings) {
    struct Case {
        const char* what;
        fixtures::SettingsPairs pairs;
        Form form;
        ScrollBar want;  // compared field by field below
    };
    // Starts from a default bar, so a case lists just the fields its settings change, and the
    // others are compared with the defaults.
    auto with = [](auto change) {
        ScrollBar bar;
        change(bar);
        return bar;
    };
    const Case cases[] = {
        {"empty settings", {}, Form::Xtx, ScrollBar{}},
        {"every key, any case, inverted file",
         {{"logBaseFileName", "base"}, {"LOGboxfilename", "box"}, {"logPrintX", "600"}, {"logPrintY", "40"},
          {"logSizeX", "20"}, {"logSizeY", "300"}, {"logBoxSizeX", "18"}, {"logBoxSizeY", "50"}, {"logTate", "0"},
          {"logScrollPage", "5"}, {"logWheelPage", "3"}},
         Form::Fxf, with([](ScrollBar& b) {
             b.base_picture_name = "base";
             b.box_picture_name = "box";
             b.track_x = 600;
             b.track_y = 40;
             b.track_width = 20;
             b.track_height = 300;
             b.box_width = 18;
             b.box_height = 50;
             b.vertical = false;
             b.page_step = 5;
             b.wheel_step = 3;
         })},
        {"sizes and steps below 1 become 1; the box width follows the corrected track width",
         {{"logSizeX", "-4"}, {"logSizeY", "0"}, {"logBoxSizeY", "-1"}, {"logScrollPage", "0"}, {"logWheelPage", "-7"}},
         Form::Xtx, with([](ScrollBar& b) {
             b.track_width = 1;
             b.track_height = 1;
             b.box_width = 1;
             b.box_height = 1;
             b.page_step = 1;
             b.wheel_step = 1;
         })},
        {"the first pair wins, malformed numbers take the default, an empty name stays empty",
         {{"logPrintX", "7"}, {"logPrintX", "9"}, {"logPrintY", "12px"}, {"logBoxSizeX", "0"}, {"logBoxFileName", ""}},
         Form::Xtx, with([](ScrollBar& b) {
             // The second logPrintX is ignored, and "12px" leaves track_y at its default, so no
             // line sets it here.
             b.track_x = 7;
             // An explicit 0 is raised to 1; it does not fall back to the track width the way a
             // missing key does in the case above.
             b.box_width = 1;
             b.box_picture_name = "";
         })},
        {"another prefix's keys are not read", {{"backlogSizeY", "90"}}, Form::Xtx, ScrollBar{}},
    };
    for (const Case& c : cases) {
        const ScrollBar bar = ScrollBar::from_config("log", test::settings(c.pairs, c.form));
        const ScrollBar& w = c.want;
        EXPECT_EQ(bar.base_picture_name, w.base_picture_name) << c.what;
        EXPECT_EQ(bar.box_picture_name, w.box_picture_name) << c.what;
        // The rectangle covers track_x, track_y, track_width and track_height in one comparison.
        EXPECT_EQ(bar.track_rect(), w.track_rect()) << c.what;
        EXPECT_EQ(bar.box_width, w.box_width) << c.what;
        EXPECT_EQ(bar.box_height, w.box_height) << c.what;
        EXPECT_EQ(bar.vertical, w.vertical) << c.what;
        EXPECT_EQ(bar.page_step, w.page_step) << c.what;
        EXPECT_EQ(bar.wheel_step, w.wheel_step) << c.what;
        // Range, position and state flags must come out the same in every case, whatever the
        // settings hold.
        EXPECT_EQ(bar.minimum, 0) << c.what;
        EXPECT_EQ(bar.maximum, 100) << c.what;
        EXPECT_EQ(bar.position, 0) << c.what;
        EXPECT_TRUE(bar.enabled && bar.shown && bar.grab_allowed && !bar.dragging) << c.what;
    }
}

// Track (10, 20) 16 x 200, box 32 high: a travel of 168.
ScrollBar tall_bar() {
    // With an empty prefix the keys are the bare names. The sizes are not given, so the tests
    // built on this bar also depend on the default track and box sizes.
    ScrollBar bar = ScrollBar::from_config("", test::settings({{"PrintX", "10"}, {"PrintY", "20"}}));
    bar.set_range(100, 0);
    return bar;
}

TEST(ScrollBar, SetRangeClampsAndPlacesTheBox) {
    ScrollBar bar = tall_bar();
    EXPECT_EQ(bar.travel(), 168);
    bar.set_range(100, 50);
    // Position 50 of 100 puts the box at 50 * 168 / 100 = 84 pixels below the track's top.
    EXPECT_EQ(bar.box_rect(), (Rect{10, 20 + 84, 16, 32}));
    bar.set_range(-5, 3);  // a negative maximum is an empty range
    EXPECT_EQ(bar.maximum, 0);
    EXPECT_EQ(bar.position, 0);
    EXPECT_EQ(bar.box_offset_y, 0);
    // A position above the maximum is cut to it, 99 to 40, so the box sits at the full travel.
    bar.set_range(40, 99);
    EXPECT_EQ(bar.position, 40);
    EXPECT_EQ(bar.box_offset_y, 168);
    bar.set_range(40, -1);
    EXPECT_EQ(bar.position, 0);
}

TEST(ScrollBar, DragTakesTheNearestStep) {
    ScrollBar bar = tall_bar();
    // The grab point is remembered as 25 - 20 = 5 pixels into the box, and later holds are
    // measured from it. The grab itself must not move the position.
    EXPECT_FALSE(bar.update(press(15, 25)).changed);  // grabbed 5 pixels below the box's top
    ASSERT_TRUE(bar.dragging);
    struct Step {
        std::int32_t offset, position;
        bool changed;
    };
    // (offset * 100 + 84) / 168: 84 gives 50, 1 gives 1, 167 gives 99; the box follows the pointer.
    const Step steps[] = {{84, 50, true}, {84, 50, false}, {1, 1, true}, {167, 99, true}, {168, 100, true},
                          {-40, 0, true}, {500, 100, true}};
    for (const Step& s : steps) {
        // The 5 added here cancels the grab distance, so s.offset is exactly the box offset the
        // pointer asks for.
        const ScrollBar::Update u = bar.update(hold(15, 20 + s.offset + 5));
        EXPECT_EQ(u.changed, s.changed) << s.offset;
        EXPECT_EQ(u.position, s.position) << s.offset;
        // The box takes the pointer's own pixel offset, not the one computed back from the rounded
        // position, and is held within 0..168.
        EXPECT_EQ(bar.box_offset_y, std::clamp(s.offset, 0, 168)) << s.offset;
        EXPECT_EQ(bar.box_offset_x, 0);
    }
    // Letting go still takes this frame's position; the box stays where the pointer left it.
    const ScrollBar::Update last = bar.update(release(15, 20 + 167 + 5));
    // The last step left position 100, so offset 167, which gives 99, counts as a change.
    EXPECT_TRUE(last.changed);
    EXPECT_EQ(last.position, 99);
    EXPECT_FALSE(bar.dragging);
    EXPECT_EQ(bar.box_offset_y, 167);
    // The next wheel step places the box from the position again: 98 * 168 / 100.
    EXPECT_EQ(bar.update(wheel(1)).position, 98);
    // 98 * 168 / 100 is 164.64, cut to 164. Without the new placement the box would still stand at
    // 167.
    EXPECT_EQ(bar.box_offset_y, 164);
}

TEST(ScrollBar, PagesBesideTheBoxAndClampsAtTheEnds) {
    ScrollBar bar = tall_bar();
    bar.set_range(100, 50);  // box at y 104..135
    struct Click {
        std::int32_t y;
        bool changed;
        std::int32_t position;
    };
    // The clicks run in order on one bar, so each expected position builds on the one before: 50 -
    // 10 = 40, then 40 + 10 = 50. The track covers y 20..219, which makes 220 the first row
    // outside it.
    const Click clicks[] = {
        {103, true, 40},  // above the box: back a page (box now at 20 + 67)
        {219, true, 50},  // the track's last row: forward a page
        {220, false, 50},  // below the track: nothing
        {19, false, 50},   // above the track: nothing
    };
    for (const Click& c : clicks) {
        const ScrollBar::Update u = bar.update(press(12, c.y));
        EXPECT_EQ(u.changed, c.changed) << c.y;
        EXPECT_EQ(bar.position, c.position) << c.y;
        EXPECT_FALSE(bar.dragging) << c.y;
    }
    bar.set_range(100, 95);
    // 95 plus a page of 10 would be 105, so the position stops at the maximum.
    EXPECT_EQ(bar.update(press(12, 219)).position, 100);
    EXPECT_FALSE(bar.update(press(12, 219)).changed);  // already at the end
    bar.set_range(100, 4);
    // Position 4 gives an offset of 4 * 168 / 100 = 6, so the box ends at 20 + 6 + 31 = 57 and row
    // 58 pages forward.
    EXPECT_EQ(bar.update(press(12, 58)).position, 14);  // just below the box at 26..57
    bar.set_range(100, 4);
    bar.box_offset_y = 40;  // a box left mid-track by a drag
    // 4 - 10 is clamped to 0, and paging places the box from the new position, which drops the
    // offset of 40.
    EXPECT_EQ(bar.update(press(12, 21)).position, 0);
    EXPECT_EQ(bar.box_offset_y, 0);
}

TEST(ScrollBar, EmptyRangeAndFullSizeBox) {
    ScrollBar empty = tall_bar();
    empty.set_range(0, 0);
    EXPECT_FALSE(empty.update(press(12, 200)).changed);
    EXPECT_FALSE(empty.update(wheel(-1)).changed);
    EXPECT_EQ(empty.box_offset_y, 0);
    EXPECT_FALSE(empty.update(press(12, 25)).changed);
    EXPECT_TRUE(empty.dragging);
    // The grab was 5 pixels into the box, so y 125 asks for offset 125 - 5 - 20 = 100.
    const ScrollBar::Update moved = empty.update(hold(12, 125));
    EXPECT_EQ(empty.box_offset_y, 100);  // the box moves, the position does not
    EXPECT_FALSE(moved.changed);
    EXPECT_EQ(moved.position, 0);

    // A box as large as the track cannot travel; a drag yields the minimum.
    ScrollBar full = ScrollBar::from_config("", test::settings({{"SizeY", "100"}, {"BoxSizeY", "100"}}));
    full.set_range(10, 7);
    EXPECT_EQ(full.travel(), 0);
    EXPECT_EQ(full.box_offset_y, 0);
    full.update(press(5, 50));
    ASSERT_TRUE(full.dragging);
    // The position starts at 7, so falling to the minimum is reported as a change although the box
    // cannot move.
    const ScrollBar::Update u = full.update(hold(5, 90));
    EXPECT_TRUE(u.changed);
    EXPECT_EQ(u.position, 0);
    EXPECT_EQ(full.box_offset_y, 0);
}

TEST(ScrollBar, PressAndWheelInOneFrame) {
    // Grabbing the box reports no change even when the wheel turned in the same frame.
    ScrollBar bar = tall_bar();
    bar.set_range(100, 50);
    // Row 110 lies in the box at 104..135. The wheel step of -1 would give 51, but the grab takes
    // the frame and the wheel is dropped.
    const ScrollBar::Update grab = bar.update(press(12, 110, -1));
    EXPECT_FALSE(grab.changed);
    EXPECT_TRUE(bar.dragging);
    EXPECT_EQ(bar.position, 50);

    // Beside a box narrower than the track, within its band: neither page nor grab, but the
    // wheel still acts.
    ScrollBar narrow = ScrollBar::from_config("", test::settings({{"SizeX", "16"}, {"BoxSizeX", "8"}}));
    narrow.set_range(100, 50);
    const std::int32_t band_y = narrow.box_rect().y + 3;
    // The box covers x 0..7 of a 16 wide track, so x 12 is on the track beside the box.
    const ScrollBar::Update beside = narrow.update(press(12, band_y, -1));
    EXPECT_FALSE(narrow.dragging);
    EXPECT_TRUE(beside.changed);
    EXPECT_EQ(beside.position, 51);
    // The wheel moved the box from offset 84 to 85, so band_y, 87, is still within its rows and
    // the press alone does nothing.
    EXPECT_FALSE(narrow.update(press(12, band_y)).changed);
}

TEST(ScrollBar, WheelMovesOneStepPerFrame) {
    ScrollBar bar = ScrollBar::from_config("", test::settings({{"WheelPage", "4"}}));
    bar.set_range(100, 50);
    EXPECT_EQ(bar.update(wheel(3)).position, 46);   // up, back by one step, not three
    EXPECT_EQ(bar.update(wheel(-9)).position, 50);  // down, forward
    bar.set_range(100, 2);
    // A step of 4 back from 2 would be -2, so the position stops at 0.
    EXPECT_EQ(bar.update(wheel(1)).position, 0);
    EXPECT_FALSE(bar.update(wheel(1)).changed);
    EXPECT_FALSE(bar.update(wheel(0)).changed);
}

TEST(ScrollBar, HorizontalAndDisabledBars) {
    ScrollBar bar = ScrollBar::from_config(
        "h", test::settings({{"hTate", "0"}, {"hSizeX", "110"}, {"hSizeY", "10"}, {"hBoxSizeX", "10"}}));
    bar.set_range(10, 5);
    // Travel is 110 - 10 = 100, so position 5 of 10 puts the box at x 50. Its default height of 32
    // is kept although the track is only 10 high.
    EXPECT_EQ(bar.box_rect(), (Rect{50, 0, 10, 32}));
    EXPECT_EQ(bar.update(press(109, 5)).position, 10);  // right of the box
    EXPECT_EQ(bar.box_offset_x, 100);
    EXPECT_EQ(bar.box_offset_y, 0);

    bar.shown = false;
    EXPECT_FALSE(bar.update(wheel(1)).changed);
    bar.shown = true;
    bar.enabled = false;
    // On an enabled bar this press, left of the box at x 100, would page back. Here the position
    // must stay at 10.
    EXPECT_FALSE(bar.update(press(0, 5)).changed);
    EXPECT_EQ(bar.position, 10);
}

TEST(ScrollBar, CoordinatesNearTheLimitSaturate) {
    ScrollBar bar = ScrollBar::from_config(
        "", test::settings({{"PrintY", std::to_string(kMax - 10)}, {"SizeY", std::to_string(kMax)}}));
    bar.set_range(kMax, kMax);
    // The track starts at kMax - 10 and the box offset is kMax - 32, so their plain sum would
    // overflow. The coordinate is held at kMax instead.
    EXPECT_EQ(bar.box_rect().y, kMax);
    // The box sits on the last coordinate; a press just before it pages back.
    EXPECT_EQ(bar.update(press(3, kMax - 1)).position, kMax - 10);
    bar.set_range(kMax, kMax);
    // One step past kMax must stay at the maximum rather than wrap to a negative position.
    bar.update(wheel(-1));
    EXPECT_EQ(bar.position, kMax);
}

}  // namespace
}  // namespace corvale
