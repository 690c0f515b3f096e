// The picture book: entries and their appear variables, pages, the detail view and the chosen
// number written back.

#include <gtest/gtest.h>

#include "corvale/engine/modes/adventure_modes.hpp"
#include "corvale/engine/vars.hpp"
#include "screen_rig.hpp"

namespace corvale {
namespace {

using testing::keys;
using testing::left_click;
using testing::pointer_at;
using testing::right_click;
using testing::ScreenRig;
using testing::wheel;

constexpr std::uint8_t kEnter = 13, kShift = 16, kTab = 26, kEsc = 27, kLeft = 28, kRight = 29;
// The variable numbers book() writes into the settings as text; the two must be changed together.
constexpr std::uint32_t kAppear1 = 200, kAppear2 = 201, kReturn = 210;

// Does not build the engine by itself, unlike a rig with a constructor: a test writes its settings
// first, then calls build(), then enter(). book() covers the first two steps.
struct ZukanRig : ScreenRig {
    SelectZukanMode& screen() { return engine->modes().adventure.select_zukan; }
    void enter() {
        ModeContext c = ctx();
        screen().enter(c);
    }
    StepResult step(InputSnapshot in) {
        ModeContext c = ctx(std::move(in));
        return screen().step(c);
    }
    // Applies a script command outside a frame, with its own context, so its effect can be checked
    // without a step in between.
    void command(std::int32_t kind, std::vector<std::int32_t> args) {
        ModeContext c = ctx();
        screen().apply_command(kind, args, c);
    }
    Vars& vars() { return engine->vars(); }
};

// 45 entries (four pages of the default 12) over two appear variables and a return variable.
void book(ZukanRig& rig, fixtures::SettingsPairs extra = {}) {
    fixtures::SettingsPairs pairs = {{"zukanNumber", "45"}, {"appearVarName", "200"}, {"appearVarName2", "201"},
                                     {"returnVarName", "210"}};
    pairs.insert(pairs.end(), extra.begin(), extra.end());
    rig.game.settings("init/selectZukan.xtx", pairs);
    rig.build();
}

TEST(ZukanScreen, EntriesPagesAndAppearVariables) {
    ZukanRig rig;
    book(rig);
    // One variable holds 30 entries: entry n is bit (n - 1) % 30 of variable (n - 1) / 30, counted
    // from 0. Entry 30 is thus the last bit of the first variable.
    rig.vars().set(kAppear2, 1);  // entry 31 is bit 0 of the second variable
    rig.enter();
    SelectZukanMode& s = rig.screen();
    ASSERT_EQ(s.entries().size(), 45u);
    // 45 entries at 12 a page fill three pages and leave nine for a fourth.
    EXPECT_EQ(s.pages(), 4u);
    EXPECT_EQ(s.appear_vars(), (std::vector<std::uint64_t>{kAppear1, kAppear2}));
    EXPECT_EQ(s.entries()[4].label, "Entry 5");
    EXPECT_TRUE(s.entries()[30].seen);
    EXPECT_FALSE(s.entries()[29].seen);

    rig.command(3, {31});  // already seen: the bit stays
    // Entry 5 is bit 4, value 16. The list's own seen flag has to follow at once, without another
    // enter().
    rig.command(9, {5});
    EXPECT_EQ(rig.vars().get(kAppear1), 1 << 4);
    EXPECT_TRUE(s.entries()[4].seen);
    // Entries count from 1, so zero, a negative number and a missing argument must change neither
    // variable.
    rig.command(0, {0});
    rig.command(0, {-3});
    rig.command(0, {});
    EXPECT_EQ(rig.vars().get(kAppear1), 1 << 4);
    EXPECT_EQ(rig.vars().get(kAppear2), 1);
    rig.command(0, {46});  // no entry 46, but its bit (15) in the second variable exists
    EXPECT_EQ(rig.vars().get(kAppear2), 1 | (1 << 15));
}

TEST(ZukanScreen, PagesTurnWithTabShiftAndTheWheel) {
    ZukanRig rig;
    book(rig);
    rig.enter();
    SelectZukanMode& s = rig.screen();
    // Pages start at 0. Tab and a negative wheel step go forward, Shift and a positive one back,
    // and both directions wrap: back from 0 gives 3, forward from 3 gives 0.
    const struct {
        InputSnapshot in;
        std::size_t page;
    } frames[] = {
        {keys({kTab}), 1}, {wheel(-1), 2}, {keys({kShift}), 1}, {wheel(1), 0}, {wheel(1), 3}, {keys({kTab}), 0},
    };
    for (const auto& f : frames) {
        EXPECT_EQ(rig.step(f.in).system_sound, 2);
        EXPECT_EQ(s.page(), f.page);
    }
    // Left from entry 0 wraps to the last entry and its page; right from there back to 0.
    rig.step(keys({kLeft}));
    // Index 44 is on page 44 / 12 = 3; the page follows the cursor.
    EXPECT_EQ(s.cursor(), 44u);
    EXPECT_EQ(s.page(), 3u);
    rig.step(keys({kRight}));
    EXPECT_EQ(s.cursor(), 0u);
    EXPECT_EQ(s.page(), 0u);
}

TEST(ZukanScreen, DetailViewSkipsUnseenEntriesAndEscClosesItFirst) {
    ZukanRig rig;
    book(rig);
    rig.vars().set(kAppear1, (1 << 1) | (1 << 4) | (1 << 9));  // entries 2, 5 and 10
    rig.enter();
    SelectZukanMode& s = rig.screen();
    // Entry 1 (index 0) is unseen: the cancel sound and nothing else.
    const StepResult unseen = rig.step(left_click(40 + 10, 60 + 10));
    EXPECT_EQ(unseen.system_sound, 1);
    EXPECT_FALSE(s.detail());
    // The detail value is an index from 0, so entries 2, 5 and 10 appear as 1, 4 and 9. Left and
    // Right jump over unseen entries but do not wrap: past the last seen one the view stays and
    // the sound is 255. Esc closes the view without leaving the screen.
    const struct {
        InputSnapshot in;
        std::uint8_t sound;
        std::optional<std::size_t> detail;
    } frames[] = {
        {left_click(40 + 180 + 10, 60 + 10), 0, 1},  // entry 2 opens
        {keys({kRight}), 2, 4},
        {keys({kRight}), 2, 9},
        {keys({kRight}), 255, 9},  // no seen entry after it
        {keys({kLeft}), 2, 4},
        {keys({kEsc}), 1, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        SCOPED_TRACE(i);
        const StepResult r = rig.step(frames[i].in);
        EXPECT_EQ(r.code, StepCode::Stay);
        EXPECT_EQ(r.system_sound, frames[i].sound);
        EXPECT_EQ(s.detail(), frames[i].detail);
    }
    // Holds the number from 1 of the entry that was opened, not of the one last looked at, which
    // was entry 5.
    EXPECT_EQ(rig.vars().get(kReturn), 2);
    const StepResult out = rig.step(right_click());
    EXPECT_EQ(out.code, StepCode::ChangeMode);
    // Leaving from the list clears the choice, so 0 means that nothing was picked.
    EXPECT_EQ(rig.vars().get(kReturn), 0);
}

TEST(ZukanScreen, CalledFromTheScriptAChoiceResumesIt) {
    ZukanRig rig;
    book(rig);
    rig.vars().set(kAppear1, 1 << 4);
    SelectZukanMode& s = rig.screen();
    s.set_called_from_script(true);
    rig.enter();
    // Four steps lead from index 0 to 4 across three unseen entries: in the list, unlike the
    // detail view, the cursor stops on those too.
    for (int i = 0; i < 4; ++i) rig.step(keys({kRight}));
    const StepResult r = rig.step(keys({kEnter}));
    // In a call from the script the choice ends the screen at once instead of opening the detail
    // view, and the entry's number is left for the script.
    EXPECT_EQ(r.code, StepCode::ResumeScript);
    EXPECT_EQ(r.system_sound, 0);
    EXPECT_EQ(rig.vars().get(kReturn), 5);
}

TEST(ZukanScreen, SettingsRulesAndAppearVariablesKeptWhenNoneResolve) {
    ZukanRig rig;
    book(rig, {{"zukanSizeX", "10"}, {"kosuuX", "0"}, {"sizeY", "300"}});
    rig.enter();
    SelectZukanMode& s = rig.screen();
    // The width 10 is raised to the minimum of 16, and zero columns count as one.
    EXPECT_EQ(s.box_width(), 16);
    EXPECT_EQ(s.pages(), 15u);  // one column of three rows
    // A later visit whose settings name no appear variable keeps the earlier ones.
    rig.game.settings("init/selectZukan.xtx", {{"zukanNumber", "45"}, {"appearVarName2", "-1"}});
    rig.enter();
    EXPECT_EQ(s.appear_vars(), (std::vector<std::uint64_t>{kAppear1, kAppear2}));
    // Only the second resolving: the first is kept from before.
    rig.game.settings("init/selectZukan.xtx", {{"zukanNumber", "45"}, {"appearVarName2", "205"}});
    rig.enter();
    EXPECT_EQ(s.appear_vars(), (std::vector<std::uint64_t>{kAppear1, 205}));
}

TEST(ZukanScreen, WithoutSettingsOnlyBackingOutDoesAnything) {
    ZukanRig rig;
    rig.build();
    rig.enter();
    SelectZukanMode& s = rig.screen();
    EXPECT_TRUE(s.entries().empty());
    // An empty book still has one page.
    EXPECT_EQ(s.pages(), 1u);
    EXPECT_EQ(rig.step(keys({kEnter})).system_sound, 255);
    EXPECT_EQ(rig.step(keys({kEsc})).code, StepCode::ChangeMode);
    ModeContext c = rig.ctx();
    // Nothing is checked afterwards; the test is that drawing an empty list returns.
    s.draw(c);
}

TEST(ZukanScreen, HostileCountsAreBounded) {
    ZukanRig rig;
    // Counts and sizes near the top of the 32-bit range: columns times rows, the distance to a
    // third column and a left edge plus the box width would all overflow if computed in 32 bits.
    rig.game.settings("init/selectZukan.xtx", {{"zukanNumber", "2000000000"}, {"zukanNumberX", "2000000000"},
                                               {"zukanNumberY", "2000000000"}, {"nextX", "2000000000"},
                                               {"zukanSizeX", "2147483647"}});
    rig.build();
    rig.enter();
    SelectZukanMode& s = rig.screen();
    EXPECT_EQ(s.entries().size(), 1024u);
    // Cutting the list to 1024 entries is reported to the host once, with the name of the setting
    // concerned.
    ASSERT_EQ(rig.platform.events.size(), 1u);
    EXPECT_NE(rig.platform.events[0].text.find("zukanNumber"), std::string::npos);
    // The page is large enough for all 1024 entries, so a product that had wrapped to a small or
    // negative number would show here.
    EXPECT_EQ(s.pages(), 1u);
    // The hit test has to add the huge width to the box's left edge and still find the pointer
    // inside the first box.
    rig.step(pointer_at(50, 70));
    EXPECT_EQ(s.cursor(), 0u);
    ModeContext c = rig.ctx();
    s.draw(c);
}

}  // namespace
}  // namespace corvale
