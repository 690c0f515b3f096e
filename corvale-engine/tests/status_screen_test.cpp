/*
 * Runs the status screen in a game-system rig and checks its set switching, its growth over time
 * and the graphs it draws. A StatusRig is built from settings pairs, then variables and graph
 * entries are put in place, then enter is called, and after that come steps, draws and pixel
 * checks. The order matters because enter brings the variables' values into the graph, so tests
 * that change data midway enter again before they draw. Most drawing tests set effectTime to 0,
 * which gives full-size graphs without stepping.
 */
#include <gtest/gtest.h>

#include <climits>

#include "game_system_rig.hpp"
#include "key_codes.hpp"

namespace corvale {
namespace {

using testing::GameSystemRig;
using testing::keys;
using testing::left_click;
using testing::run_steps;
using testing::ScriptedStep;

using namespace testing::key_codes;
// The system_sound expected from a step that plays no sound.
constexpr std::uint8_t kNone = 255;
constexpr StepCode kStay = StepCode::Stay;
// Fill of the box behind a bar. The tests tell it apart from 0x141C26, the colour found where no
// graph is drawn.
constexpr std::uint32_t kBox = 0x242C3E;

const InputSnapshot kSwitch = left_click(680, 60);
// Tabs are 118 pixels apart from x 40, and the click lands 50 pixels into one: tab 1 is clicked at
// x 208.
InputSnapshot tab(std::int32_t k) { return left_click(40 + 118 * k + 50, 60); }

// Used as variable numbers, so the order must match the list of names StatusRig hands to its base.
enum StatusVar : std::uint32_t { kControl1, kControl2, kControl3, kHp, kMp };

struct StatusRig : GameSystemRig {
    explicit StatusRig(const fixtures::SettingsPairs& settings)
        : GameSystemRig({"control1", "control2", "control3", "hp", "mp"}, "printstatus", settings) {}
    PrintStatusMode& status() { return screens().print_status; }
    GraphDisplay& graph() { return content().play_status_graph; }
};

// Width and height keep GraphEntry's defaults. The tests pass a value of 0 because the screen
// replaces it with that of the variable called `name`.
GraphEntry entry(std::string name, std::int32_t value, std::int32_t maximum, std::uint8_t r, std::uint8_t g,
                std::uint8_t b) {
    GraphEntry e;
    e.variable_name = std::move(name);
    e.value = value;
    e.maximum = maximum;
    e.red = r;
    e.green = g;
    e.blue = b;
    return e;
}

TEST(StatusScreen, SetsSwitchesAndControlVariables) {
    StatusRig g(fixtures::SettingsPairs{{"setNumber", "3"},
                 {"controlVarName1", "control1"},
                 {"onOffVarName2", "control2"},
                 {"controlVarName3", "nosuch"},
                 {"onOffVarName3", "control3"}});
    // A value the switch would not write itself, so a stray write to control3 by the unbound set
    // would show up.
    g.vars().set(kControl3, 5);
    g.enter(g.status());
    ASSERT_EQ(g.status().set_count(), 3);
    EXPECT_EQ(g.status().control_variables()[0], std::optional<std::uint32_t>(kControl1));
    EXPECT_EQ(g.status().control_variables()[1], std::optional<std::uint32_t>(kControl2));
    // The control key is present but names nothing: the set is unbound, the on/off key unread.
    EXPECT_EQ(g.status().control_variables()[2], std::nullopt);
    // Each row gives the input, the step code, the sound and the variables to check. A change of
    // set sounds 4, the switch 2, leaving 1. Left on set 0 wraps to set 2, which is why the next
    // click acts on the unbound set.
    run_steps(g, g.status(), {
        {"Left on set 0 of three", keys({kLeft}), kStay, 4, {}},
        {"switch set 2 off: unbound", kSwitch, kStay, 2, {{kControl3, 5}}},
        {"Right wraps to set 0", keys({kRight}), kStay, 4, {}},
        {"switch set 0 off", kSwitch, kStay, 2, {{kControl1, 0}}},
        {"and on", kSwitch, kStay, 2, {{kControl1, 1}}},
        {"the tab of set 1", tab(1), kStay, 4, {}},
        {"switch set 1 off", kSwitch, kStay, 2, {{kControl2, 0}}},
        {"the tab already chosen", tab(1), kStay, kNone, {}},
        {"Esc leaves", keys({kEsc}), StepCode::ChangeMode, 1, {}},
    });
    // The flags outlive the visit; the current set does not.
    g.enter(g.status());
    // Set 1 was current on leaving, so 0 shows the reset. Set 0 was switched twice and the other
    // two once, which leaves 1, 0, 0; the unbound set keeps its flag as well.
    EXPECT_EQ(g.status().current_set(), 0u);
    EXPECT_EQ(g.status().flags(), (std::vector<std::uint8_t>{1, 0, 0}));
}

// Without setNumber there is one set, so Left has nowhere to go and makes no sound.
TEST(StatusScreen, OneSetIgnoresLeftAndRight) {
    StatusRig g(fixtures::SettingsPairs{{"effectTime", "0"}});
    g.enter(g.status());
    EXPECT_EQ(g.step(g.status(), keys({kLeft})).system_sound, kNone);
    EXPECT_EQ(g.status().current_set(), 0u);
}

// The count is held between 1 and 64, and the flags are sized from the bounded count rather than
// from the raw setting.
TEST(StatusScreen, SetCountIsBounded) {
    // (setNumber, sets)
    const std::pair<const char*, std::int32_t> cases[] = {{"0", 1}, {"-4", 1}, {"64", 64}, {"2000000000", 64}};
    for (const auto& [value, sets] : cases) {
        StatusRig g(fixtures::SettingsPairs{{"setNumber", value}});
        g.enter(g.status());
        EXPECT_EQ(g.status().set_count(), sets) << value;
        EXPECT_EQ(g.status().flags().size(), static_cast<std::size_t>(sets));
    }
}

// The percentage is steps * 100 / effectTime, held at 100: with a time of 4, one step gives 25 and
// five steps still give 100. A time of 0 or less starts fully grown and asks for no redraw.
TEST(StatusScreen, GrowthOverTheEffectTime) {
    // (effectTime setting, percent after 0, 1 and 5 steps)
    struct Case {
        const char* time;
        bool grows;
        std::int32_t after0, after1, after5;
    };
    const Case cases[] = {
        {"4", true, 0, 25, 100}, {"0", false, 100, 100, 100}, {"-3", false, 100, 100, 100}, {"10", true, 0, 10, 50}};
    for (const Case& c : cases) {
        StatusRig g(fixtures::SettingsPairs{{"effectTime", c.time}});
        g.enter(g.status());
        EXPECT_EQ(g.status().growth_percent(), c.after0) << c.time;
        const StepResult first = g.step(g.status());
        EXPECT_EQ(first.redraw, c.grows) << c.time;
        EXPECT_EQ(g.status().growth_percent(), c.after1) << c.time;
        // Four more steps after the first make the five that after5 stands for.
        for (int i = 0; i < 4; ++i) g.step(g.status());
        EXPECT_EQ(g.status().growth_percent(), c.after5) << c.time;
    }
}

TEST(StatusScreen, BuiltInGraphShowsAnEmptyBox) {
    StatusRig g(fixtures::SettingsPairs{{"effectTime", "0"}});
    g.enter(g.status());
    g.draw(g.status());
    // The box covers x 80 to 239 and y 110 to 137, so two opposite corners are tested along with
    // the first pixel past the right and bottom edges.
    EXPECT_EQ(g.pixel(80, 110), kBox);
    EXPECT_EQ(g.pixel(239, 137), kBox);
    EXPECT_NE(g.pixel(240, 110), kBox);
    EXPECT_NE(g.pixel(80, 138), kBox);
}

// The length is value * SizeX / maximum, cut to between 0 and the box, and the box is SizeX but at
// least 160 wide. So 50 of 100 at 200 gives 100, while 300 of 100 at 100 gives 300, cut to 160.
TEST(StatusScreen, BarsGrowAndAreCutAtTheBox) {
    // (value, maximum, SizeX, drawn length, box width)
    struct Case {
        std::int32_t value, maximum, width, length, box;
    };
    const Case cases[] = {
        {50, 100, 200, 100, 200},
        {-5, 100, 200, 0, 200},
        {300, 100, 100, 160, 160},  // beyond the maximum: cut at the box, at least 160 wide
        {INT32_MAX, 1, 300, 300, 300},  // the product passes 64 bits; still cut, never wrapped
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        {5, 0, 200, 200, 200},  // a maximum below 1 counts as 1
    };
    for (const Case& c : cases) {
        StatusRig g(fixtures::SettingsPairs{{"effectTime", "0"}});
        GraphEntry e = entry("hp", 0, c.maximum, 255, 0, 0);
        e.width = c.width;
        e.height = 20;
        g.graph().graphs = {e};
        g.vars().set(kHp, c.value);
        g.enter(g.status());
        g.draw(g.status());
        // The entry holds the variable's value uncut; the limits apply to the drawn length alone.
        EXPECT_EQ(g.graph().graphs[0].value, c.value);
        // Bars start at x 80 on a screen 800 wide, so at most 720 pixels can be looked at,
        // whatever the length.
        const std::int32_t visible = std::min(c.length, 800 - 80);
        if (visible > 0) {
            EXPECT_EQ(g.pixel(80 + visible - 1, 115), 0xFF0000u) << c.value << " " << c.width;
        }
        // A bar that fills the box or reaches the screen's edge has no box pixel to its right to
        // test.
        if (visible < std::min(c.box, 800 - 80)) {
            EXPECT_EQ(g.pixel(80 + visible, 115), kBox) << c.value << " " << c.width;
        }
    }
}

TEST(StatusScreen, SwitchingTheSetOffHidesTheGraph) {
    StatusRig g(fixtures::SettingsPairs{{"effectTime", "0"}, {"controlVarName1", "control1"}});
    g.enter(g.status());
    g.step(g.status(), kSwitch);
    EXPECT_EQ(g.vars().get(kControl1), 0);
    g.draw(g.status());
    // The box disappears together with the bar: this same point shows kBox in the built-in graph's
    // test.
    EXPECT_EQ(g.pixel(80, 110), 0x141C26u);
}

TEST(StatusScreen, PieSectorsFollowClockwiseAndLargeSumsKeepTheirShares) {
    StatusRig g(fixtures::SettingsPairs{{"effectTime", "0"}});
    g.graph().type = 3;
    g.graph().graphs = {entry("hp", 0, 1, 255, 0, 0), entry("mp", 0, 1, 0, 0, 255)};
    // The two values add up to more than 32 bits hold, yet each must still get half the circle.
    g.vars().set(kHp, INT32_MAX);
    g.vars().set(kMp, INT32_MAX);
    g.enter(g.status());
    g.draw(g.status());
    // The first half runs clockwise from straight up: the right side.
    EXPECT_EQ(g.pixel(80 + 200, 110 + 130), 0xFF0000u);
    EXPECT_EQ(g.pixel(80 + 60, 110 + 130), 0x0000FFu);

    // Nothing at all when no value is positive.
    g.vars().set(kHp, 0);
    // A negative value adds nothing to the sum, so with hp at 0 there is no sector to draw.
    g.vars().set(kMp, -4);
    g.enter(g.status());
    g.draw(g.status());
    EXPECT_EQ(g.pixel(80 + 200, 110 + 130), 0x141C26u);
}

TEST(StatusScreen, RadarNeedsThreeEntriesAndShapesAreBuiltOnlyWhenTheyChange) {
    StatusRig g(fixtures::SettingsPairs{{"effectTime", "2"}});
    g.graph().type = 5;
    g.graph().graphs = {entry("hp", 0, 100, 255, 0, 0), entry("mp", 0, 100, 0, 255, 0)};
    g.vars().set(kHp, 100);
    g.vars().set(kMp, 100);
    g.enter(g.status());
    g.draw(g.status());
    EXPECT_EQ(g.status().shape_builds(), 0u);
    EXPECT_EQ(g.pixel(80 + 130, 110 + 60), 0x141C26u);

    // The third entry reuses hp, since what counts here is the number of entries, not distinct
    // variables.
    g.graph().graphs.push_back(entry("hp", 0, 100, 0, 0, 255));
    g.enter(g.status());
    g.draw(g.status());  // at 0 percent every segment is a point
    const std::uint64_t at_start = g.status().shape_builds();
    // With an effectTime of 2, two steps bring the growth to 100 percent, and the changing shape
    // has to be built again on the way.
    for (int i = 0; i < 2; ++i) {
        g.step(g.status());
        g.draw(g.status());
    }
    const std::uint64_t grown = g.status().shape_builds();
    EXPECT_GT(grown, at_start);
    EXPECT_NE(g.pixel(80 + 140, 110 + 60), 0x141C26u);
    // Growth has ended, so these draws must reuse the shapes already built and leave the count as
    // it was.
    for (int i = 0; i < 5; ++i) {
        g.step(g.status());
        g.draw(g.status());
    }
    EXPECT_EQ(g.status().shape_builds(), grown);
}

}  // namespace
}  // namespace corvale
