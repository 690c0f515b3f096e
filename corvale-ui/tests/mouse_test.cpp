/*
 * Checks the mouse cursor: the picture names and limits applied when settings are read, then the
 * state that `update` keeps from frame to frame. Each `update` takes the pointer and the left
 * button and moves the animation by one frame; depending on the special mode it also extends a
 * trail or ages and starts ripples. Several tests step one cursor through many frames, because the
 * order of these steps shows only there.
 */
#include "corvale/ui/mouse.hpp"

#include <gtest/gtest.h>

#include <array>

#include "corvale/archive/namelist.hpp"
#include "corvale/core/input.hpp"

namespace corvale {
namespace {

KeyValueList settings_of(std::vector<std::pair<std::string, std::string>> pairs) {
    KeyValueList list;
    list.pairs = std::move(pairs);
    return list;
}

TEST(MouseCursor, DefaultsWithoutSettings) {
    const MouseCursor cursor = MouseCursor::from_config(KeyValueList{});
    EXPECT_EQ(cursor.picture_names, std::vector<std::string>{"ta_mouse"});
    EXPECT_EQ(cursor.config_count, 1);
    EXPECT_EQ(cursor.script_count, 1);
    EXPECT_EQ(cursor.cell_width, 32);
    EXPECT_EQ(cursor.cell_height, 32);
    EXPECT_EQ(cursor.hot_point_x, 0);
    EXPECT_EQ(cursor.hot_point_y, 0);
    EXPECT_EQ(cursor.percent, 100);
    EXPECT_EQ(cursor.anime.type, 1);
    EXPECT_TRUE(cursor.mouse_mode);
    EXPECT_EQ(cursor.config_number, 0u);
    EXPECT_EQ(cursor.script_number, 0u);
}

TEST(MouseCursor, ConfigNumberedNames) {
    // With one script number the keys carry only the config number. All three are present, so the
    // base name goes unused, and FILENAMEMOUSE2 matches in spite of its case.
    const MouseCursor cursor = MouseCursor::from_config(settings_of({
        {"mouseNumberConfig", "3"},
        {"filenameMouse", "base"},
        {"filenameMouse1", "one"},
        {"FILENAMEMOUSE2", "two"},
        {"filenameMouse3", "three"},
    }));
    EXPECT_EQ(cursor.picture_names, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(MouseCursor, ScriptNumberedNames) {
    // With neither a numbered key nor a base name, the first entry falls back to the default name.
    const MouseCursor cursor = MouseCursor::from_config(settings_of({
        {"mouseNumberScript", "2"},
        {"filenameMouse2", "second"},
    }));
    EXPECT_EQ(cursor.picture_names, (std::vector<std::string>{"ta_mouse", "second"}));
}

TEST(MouseCursor, TwoByTwoTableWithAMissingKey) {
    // The script number changes fastest: the entries are 1_1, 1_2, 2_1 and 2_2, which puts 2_1 at
    // index (2 - 1) * 2 + 0 = 2. The absent 2_1 takes the base name, but the empty 2_2 does not.
    const MouseCursor cursor = MouseCursor::from_config(settings_of({
        {"mouseNumberConfig", "2"},
        {"mouseNumberScript", "2"},
        {"filenameMouse", "base"},
        {"filenameMouse1_1", "a"},
        {"filenameMouse1_2", "b"},
        {"filenameMouse2_2", ""},  // present but empty: the entry is empty
    }));
    EXPECT_EQ(cursor.picture_names, (std::vector<std::string>{"a", "b", "base", ""}));
}

TEST(MouseCursor, EmptyBaseNameEmptiesEveryEntry) {
    // An empty base name counts as given, so the default does not replace it.
    const MouseCursor cursor = MouseCursor::from_config(settings_of({{"mouseNumberConfig", "2"}, {"filenameMouse", ""}}));
    EXPECT_EQ(cursor.picture_names, (std::vector<std::string>{"", ""}));
}

TEST(MouseCursor, ClampsItsNumbers) {
    // The config count stops at 64 and the script count rises to 1, which makes 64 * 1 names. The
    // hot point is not limited and may be negative. The ripple limit keeps a huge count from
    // sizing the list.
    const MouseCursor cursor = MouseCursor::from_config(settings_of({
        {"mouseNumberConfig", "100"},
        {"mouseNumberScript", "-3"},
        {"percent", "150"},
        {"sizeX", "0"},
        {"sizeY", "-7"},
        {"hotPointX", "5"},
        {"hotPointY", "-2"},
        {"animeType", "3"},
        {"animePattern", "0"},
        {"animeSpeed", "4"},
        {"hadohouKosuu", "2000000000"},
    }));
    EXPECT_EQ(cursor.config_count, 64);
    EXPECT_EQ(cursor.script_count, 1);
    EXPECT_EQ(cursor.picture_names.size(), 64u);
    EXPECT_EQ(cursor.percent, 100);
    EXPECT_EQ(cursor.cell_width, 1);
    EXPECT_EQ(cursor.cell_height, 1);
    EXPECT_EQ(cursor.hot_point_x, 5);
    EXPECT_EQ(cursor.hot_point_y, -2);
    EXPECT_EQ(cursor.anime.type, 3);
    EXPECT_EQ(cursor.anime.patterns, 1);
    EXPECT_EQ(cursor.anime.speed, 4);
    EXPECT_EQ(cursor.ripples.size(), static_cast<std::size_t>(MouseCursor::kMaxRipples));
    EXPECT_EQ(MouseCursor::from_config(settings_of({{"percent", "-1"}})).percent, 0);
}

TEST(MouseCursor, UpdateTakesPointerButtonAndAdvances) {
    MouseCursor cursor = MouseCursor::from_config(settings_of({{"animePattern", "3"}, {"animeSpeed", "1"}}));
    InputSnapshot input;
    input.pointer_x = 120;
    input.pointer_y = -5;
    // With both buttons down the left one sets `button_held`; the right one alone later leaves it
    // 0.
    input.buttons_down = InputSnapshot::kButtonLeft | InputSnapshot::kButtonRight;
    cursor.update(input);
    EXPECT_EQ(cursor.x, 120);
    EXPECT_EQ(cursor.y, -5);
    EXPECT_EQ(cursor.button_held, 1);
    EXPECT_EQ(cursor.anime.current, 1);

    input.buttons_down = InputSnapshot::kButtonRight;
    cursor.update(input);
    EXPECT_EQ(cursor.button_held, 0);
    EXPECT_EQ(cursor.anime.current, 2);
}

TEST(MouseCursor, TrailKeepsTheLastPositions) {
    // Five updates with room for three drop the two oldest positions, and the list runs from
    // oldest to newest.
    MouseCursor cursor = MouseCursor::from_config(settings_of({{"specialMode", "1"}, {"zanzouNumber", "3"}}));
    InputSnapshot input;
    for (int i = 1; i <= 5; ++i) {
        input.pointer_x = i;
        input.pointer_y = -i;
        cursor.update(input);
    }
    EXPECT_EQ(cursor.trail, (std::vector<std::array<std::int32_t, 2>>{{3, -3}, {4, -4}, {5, -5}}));

    MouseCursor none = MouseCursor::from_config(settings_of({{"specialMode", "2"}, {"zanzouNumber", "0"}}));
    none.update(input);
    EXPECT_TRUE(none.trail.empty());
    EXPECT_EQ(MouseCursor::from_config(settings_of({{"zanzouNumber", "99"}})).trail_length, 30);
}

TEST(MouseCursor, RipplesStartOnClickAndExpire) {
    // A ripple gains 4 per update and ends on reaching 8, so it stops on the second update after
    // its start unless a click restarts it.
    MouseCursor cursor =
        MouseCursor::from_config(settings_of({{"specialMode", "3"}, {"hadohouKosuu", "2"}, {"hadohouTime", "8"}}));
    InputSnapshot click;
    click.pointer_x = 10;
    click.pointer_y = 20;
    click.buttons_pressed = InputSnapshot::kButtonLeft;
    cursor.update(click);
    ASSERT_TRUE(cursor.ripples[0].running);
    EXPECT_EQ(cursor.ripples[0].time, 0);
    EXPECT_EQ(cursor.ripples[0].x, 10);
    EXPECT_EQ(cursor.ripples[0].y, 20);

    // `buttons_pressed` is still set, so this is a second click; it takes the idle slot because
    // the first ripple is still running.
    click.pointer_x = 30;
    cursor.update(click);  // the first ripple ages, the second starts
    EXPECT_EQ(cursor.ripples[0].time, 4);
    ASSERT_TRUE(cursor.ripples[1].running);
    EXPECT_EQ(cursor.ripples[1].x, 30);

    // Ripples age before a click looks for an idle one: the first reaches 8 and stops, and the
    // click restarts it at the new position.
    click.pointer_x = 50;
    cursor.update(click);
    ASSERT_TRUE(cursor.ripples[0].running);
    EXPECT_EQ(cursor.ripples[0].x, 50);
    EXPECT_EQ(cursor.ripples[0].time, 0);
    EXPECT_EQ(cursor.ripples[1].time, 4);

    // Without a click nothing restarts: ripple 1 goes from 4 to 8 and stops, and ripple 0 goes
    // from 0 to 4.
    InputSnapshot still;
    cursor.update(still);
    EXPECT_FALSE(cursor.ripples[1].running);
    EXPECT_TRUE(cursor.ripples[0].running);
    EXPECT_EQ(cursor.ripples[0].time, 4);
}

}  // namespace
}  // namespace corvale
