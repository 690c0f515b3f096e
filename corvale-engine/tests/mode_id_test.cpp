/*
 * Pins down the two numberings of modes and the screen objects behind them. Scripts count with
 * gaps, while the engine uses a dense internal number; a ModeId holds the internal number in mode
 * and, when made from a script number or name, the script number in argument. The first tests
 * convert in both directions, by number and by name. The ModeSet tests then look screens up by
 * internal number, and the last test checks which numbers belong to the system, story and music
 * groups.
 */
#include <gtest/gtest.h>

#include "corvale/engine/mode_id.hpp"
#include "corvale/engine/mode_set.hpp"

namespace corvale {
namespace {

TEST(ModeNumbers, ScriptNumbersMapOntoInternalNumbersAndBack) {
    struct Case {
        std::int32_t script;
        std::int32_t internal;
    };
    // The distance between the numberings grows by one at each gap in the script numbers: 18 maps
    // to 17, but 20 to 18 after the gap at 19, 29 to 26 after 28, and 38 to 34 after 37.
    const Case cases[] = {{1, 0},   {2, 1},   {4, 3},   {10, 9},  {11, 10}, {18, 17}, {20, 18},
                          {21, 19}, {22, 20}, {27, 25}, {29, 26}, {36, 33}, {38, 34}, {49, 45}};
    for (const Case& c : cases) {
        const ModeId id = mode_from_external_number(c.script);
        EXPECT_EQ(id.mode, c.internal) << "script number " << c.script;
        EXPECT_EQ(id.argument, c.script);
        EXPECT_EQ(mode_external_number(id), c.script) << "internal " << c.internal;
    }
}

TEST(ModeNumbers, GapsAndOutOfRangeNumbersNameNoMode) {
    // The three gaps inside the range come first, then numbers below 1 and above 99.
    for (std::int32_t n : {19, 28, 37, 0, -1, 100, 1000}) {
        EXPECT_EQ(mode_from_external_number(n).mode, kNoMode) << n;
    }
    EXPECT_EQ(mode_external_number(ModeId{kNoMode, 0}), 1);
    // The second argument is the answer for a mode without a script number; left out, it is 1, as
    // the line above shows.
    EXPECT_EQ(mode_external_number(ModeId{47, 0}, 7), 7);
}

TEST(ModeNumbers, ExternalSlotCarriesItsNumber) {
    for (std::int32_t n : {50, 75, 99}) {
        const ModeId id = mode_from_external_number(n);
        EXPECT_EQ(id.mode, kExternalMode);
        // All of these numbers share one internal mode, so the argument is the only place where
        // the script's number survives. Losing it would make them indistinguishable.
        EXPECT_EQ(id.argument, n);
        EXPECT_EQ(mode_external_number(id), n);
    }
}

TEST(ModeNumbers, EveryInternalNumberRoundTrips) {
    for (std::int32_t internal = 0; internal <= 45; ++internal) {
        // The argument is 0 here, so the script number has to come from the mode alone. That is
        // why the loop stops at 45: the external slot needs its argument.
        const std::int32_t script = mode_external_number(ModeId{internal, 0});
        EXPECT_EQ(mode_from_external_number(script).mode, internal) << internal;
    }
}

TEST(ModeNumbers, NamesAndNumbersByName) {
    struct Case {
        const char* text;
        std::int32_t internal;
        std::int32_t second;
    };
    // Names match in any case but only as a whole, so "printmessag" fails. Digits are read as a
    // script number, with spaces around them and a plus sign allowed: " 12 " gives internal 11.
    // Trailing letters make the text invalid, and "custom" is a name for display only.
    const Case cases[] = {
        {"printmessage", 9, 10}, {"PrintMessage", 9, 10}, {"PRINTMESSAGE", 9, 10}, {"draw", 10, 11},
        {" 12 ", 11, 12},        {"+12", 11, 12},         {"75", 46, 75},          {"21", 19, 21},
        {"+", kNoMode, 0},       {"", kNoMode, 0},        {"printmessag", kNoMode, 0}, {"12x", kNoMode, 0},
        {"selectplace2", 32, 35}, {"custom", kNoMode, 0},
    };
    for (const Case& c : cases) {
        const ModeId id = mode_from_name(c.text);
        EXPECT_EQ(id.mode, c.internal) << '"' << c.text << '"';
        // For a text that names no mode, only the mode is checked; the second number in those rows
        // is a filler.
        if (c.internal != kNoMode) {
            EXPECT_EQ(id.argument, c.second) << c.text;
        }
    }
}

TEST(ModeNumbers, DisplayAndSettingsNames) {
    EXPECT_EQ(mode_display_name(19), "custom");
    EXPECT_EQ(mode_display_name(46), "custom");
    EXPECT_EQ(mode_display_name(9), "printmessage");
    // A number without a name gives an empty string here, while the display name above falls back
    // to "custom".
    EXPECT_EQ(mode_name(19), "");
    EXPECT_EQ(mode_settings_name(7), "ListenBGM");
    // Mode 10 is called "draw" but takes the settings of the message window, because both modes
    // are the same screen.
    EXPECT_EQ(mode_settings_name(10), "printmessage");
    EXPECT_EQ(mode_settings_name(13), "overrap");
    EXPECT_EQ(mode_settings_name(31), "chartMenu");
    EXPECT_EQ(mode_settings_name(46), "");
}

TEST(ModeSet, LooksUpEveryScreenByItsNumber) {
    ModeSet set;
    for (std::int32_t internal = 0; internal <= 45; ++internal) {
        Mode* screen = set.get_mut(internal);
        if (internal == kNoScreenMode) {
            EXPECT_EQ(screen, nullptr);
            continue;
        }
        ASSERT_NE(screen, nullptr) << internal;
        // 10 is the message window in its draw kind; the object answers 9 until a DRAW.
        EXPECT_EQ(screen->number().mode, internal == 10 ? 9 : internal);
        // The hint pages go back to the hint selection; every other screen to the title.
        EXPECT_EQ(screen->return_target().mode, internal == 35 ? 33 : mode_numbers::kTitle) << internal;
        EXPECT_FALSE(screen->base().called_from_script);
    }
    // Equal pointers show that the two numbers reach one object, so state set through either is
    // seen through both.
    EXPECT_EQ(set.get_mut(9), set.get_mut(10));
    EXPECT_NE(set.get_mut(20), set.get_mut(32));
    // The external slot has no screen object in the set, and numbers outside the range give null
    // as well, so callers must check the result.
    EXPECT_EQ(set.get_mut(46), nullptr);
    EXPECT_EQ(set.get_mut(-1), nullptr);
    EXPECT_EQ(set.get_mut(47), nullptr);
}

TEST(ModeSet, MessageWindowAnswersTenWhileWaitingOutADraw) {
    ModeSet set;
    set.core.print_message.start_draw(5);
    // The lookup uses 9 and the answer is 10: the number a screen reports can differ from the one
    // it was found by.
    EXPECT_EQ(set.get_mut(9)->number().mode, 10);
}

TEST(ModeSet, ScreenTypesAreGroupedByValue) {
    // 44 objects for 45 numbered screens: one object serves 9 and 10.
    ModeSet set;
    std::vector<const Mode*> seen;
    for (std::int32_t internal = 0; internal <= 45; ++internal) {
        const Mode* screen = set.get(internal);
        // Screens are told apart by address. The null of the number without a screen is left out,
        // as it would otherwise count as one more object.
        if (screen != nullptr && std::find(seen.begin(), seen.end(), screen) == seen.end()) seen.push_back(screen);
    }
    EXPECT_EQ(seen.size(), 44u);
}

TEST(ModeSets, SystemStoryAndMusicScreens) {
    // The range goes one below the first number and one past the external slot, so numbers that
    // name no mode must belong to no group.
    for (std::int32_t m = -1; m <= 47; ++m) {
        const bool system = m == 4 || m == 5 || m == 6 || m == 7 || m == 11 || m == 12 || m == 14 || m == 16 ||
                            m == 17 || m == 21 || m == 31;
        EXPECT_EQ(is_system_screen(m), system) << m;
        EXPECT_EQ(is_story_mode(m), m == 8 || m == 9 || m == 10 || m == 13) << m;
        // Music and system screens overlap but are not the same: 0 to 3 have music without being
        // system screens, and 21 is a system screen without music.
        const bool music = (m >= 0 && m <= 7) || m == 11 || m == 12 || m == 14 || m == 16 || m == 17 || m == 31;
        EXPECT_EQ(has_screen_music(m), music) << m;
    }
}

}  // namespace
}  // namespace corvale
