/*
 * Drives the extras menu with simulated clicks and keys and checks what it answers, which progress
 * flags it changes and which buttons it shows. Lists and settings go into the rig's game before
 * build(), and a test that steps or draws the menu calls enter() first. A step result is mostly
 * compared in the reduced form that answer() gives. Completion percents are checked against bit
 * flags in the rig's system data, which the tests set directly or through the all-unlock button,
 * so the bit layout used here has to match the engine's.
 */
#include <gtest/gtest.h>

#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/vars.hpp"
#include "corvale/fixtures/save_writer.hpp"
#include "corvale/save/sysfile.hpp"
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

// The centre of built-in entry i (0-based).
InputSnapshot click_entry(std::int32_t i) { return left_click(90 + 310 * (i / 5) + 20, 120 + 68 * (i % 5) + 20); }
const InputSnapshot kClickAllUnlock = left_click(630, 530);
const InputSnapshot kClickYes = left_click(270, 330);
const InputSnapshot kClickNo = left_click(430, 330);

// The expected answer when a step leaves the menu. The sound defaults to 0; the way back to the
// title, mode 3, is expected with 1.
Answer to(std::int32_t mode, std::uint8_t sound = 0) { return Answer{StepCode::ChangeMode, mode, true, sound}; }

TEST(ExtrasMenu, DefaultEntriesOpenTheirScreens) {
    // Indexed by entry, so the order is that of the menu: five entries down the first column, then
    // five down the second.
    const std::int32_t targets[10] = {15, 18, 7, 3, 24, 40, 38, 39, 30, 36};
    for (std::int32_t i = 0; i < 10; ++i) {
        ScreenRig rig;
        rig.build();
        OmakeMode& menu = galleries(rig).omake;
        testing::enter(menu, rig);
        // Set after enter(), so that a cleared flag below can only come from the click.
        rig.story().scene_replay = true;
        EXPECT_EQ(answer(testing::step(menu, rig, click_entry(i))), to(targets[i], i == 3 ? 1 : 0)) << i;
        EXPECT_EQ(menu.cursor(), static_cast<std::size_t>(i));
        // Entries 5 to 10 leave the replay; the galleries' own entries keep it.
        EXPECT_EQ(rig.story().scene_replay, i < 4) << i;
    }
}

TEST(ExtrasMenu, KeysAndCancel) {
    struct Case {
        const char* what;
        fixtures::SettingsPairs settings;
        std::vector<InputSnapshot> before;
        InputSnapshot input;
        Answer expected;
        // The cursor expected after the input. A click is expected to move it to the clicked entry
        // even when the screen does not change.
        std::size_t cursor;
    };
    // These two differ only in the third member, which tells an input that had an effect from one
    // that was ignored.
    const Answer moved{StepCode::Stay, 0, true, 255};
    const Answer nothing{StepCode::Stay, 0, false, 255};
    const std::vector<Case> cases = {
        {"up from entry 1 wraps to entry 10", {}, {}, keys({kUp}), moved, 9},
        {"down from entry 10 wraps to entry 1", {}, {keys({kUp})}, keys({kDown}), moved, 0},
        {"Enter chooses the cursor's entry", {}, {keys({kDown})}, keys({kEnter}), to(18), 1},
        {"Esc goes to the title", {}, {}, keys({kEsc}), to(3, 1), 3},
        {"a right click goes to the title", {}, {}, right_click(), to(3, 1), 3},
        {"a hidden CG entry under the cursor: Enter does nothing", {{"cgModeExistFlag", "0"}}, {}, keys({kEnter}),
         nothing, 0},
        {"autoCGCharaFlag opens the thumbnail pages", {{"autoCGCharaFlag", "1"}}, {}, keys({kEnter}), to(16), 0},
        {"autoSceneCharaFlag opens the scene list", {{"autoSceneCharaFlag", "1"}}, {keys({kDown})}, keys({kEnter}),
         to(17), 1},
        {"basicSpecialMode6 as a screen name", {{"basicSpecialMode6", "printterm"}}, {}, click_entry(5),
         Answer{StepCode::ChangeMode, 39, true, 0}, 5},
        {"basicSpecialMode7 as an external number", {{"basicSpecialMode7", "55"}}, {}, click_entry(6),
         Answer{StepCode::ChangeMode, 46, true, 0}, 6},
        {"an invalid basicSpecialMode leaves the entry", {{"basicSpecialMode8", "nowhere"}}, {}, click_entry(7),
         to(39), 7},
        {"with a fade-out the choice waits", {{"fadeOutTime", "3"}}, {}, click_entry(2),
         Answer{StepCode::Stay, 0, true, 0}, 2},
    };
    for (const Case& c : cases) {
        ScreenRig rig;
        if (!c.settings.empty()) rig.game.settings("init/omake.xtx", c.settings);
        rig.build();
        // Both positions start at a value other than 0, so the checks below can tell a reset from
        // a value that was never touched.
        testing::content(rig).cg_lists.current_row = 5;
        testing::content(rig).scene_chara = 5;
        OmakeMode& menu = galleries(rig).omake;
        testing::enter(menu, rig);
        // These inputs only bring the cursor into place; their answers are dropped and the last
        // input alone is judged.
        for (const InputSnapshot& in : c.before) testing::step(menu, rig, in);
        EXPECT_EQ(answer(testing::step(menu, rig, c.input)), c.expected) << c.what;
        // Opening the thumbnail pages must start at the first row, not at the 5 set above.
        if (c.expected.code == StepCode::ChangeMode && c.expected.target == 16) {
            EXPECT_EQ(testing::content(rig).cg_lists.current_row, 0u);
        }
        if (c.expected.code == StepCode::ChangeMode && c.expected.target == 17) {
            EXPECT_EQ(testing::content(rig).scene_chara, 0u);
        }
        // The empty test comes first because new_keys[0] must not be read from an empty list. Esc
        // is left out of the cursor comparison.
        if (c.input.new_keys.empty() || c.input.new_keys[0] != kEsc) {
            EXPECT_EQ(menu.cursor(), c.cursor) << c.what;
        }
    }
}

// The reduced answer carries just the mode number, so the whole ModeId is compared here: printterm
// gives mode 39 with 43, and the external number 55 is passed on behind mode 46.
TEST(ExtrasMenu, SpecialModeArguments) {
    ScreenRig rig;
    rig.game.settings("init/omake.xtx", {{"basicSpecialMode6", "printterm"}, {"basicSpecialMode7", "55"}});
    rig.build();
    OmakeMode& menu = galleries(rig).omake;
    testing::enter(menu, rig);
    const StepResult r6 = testing::step(menu, rig, click_entry(5));
    EXPECT_EQ(r6.target, (ModeId{39, 43}));
    testing::enter(menu, rig);
    const StepResult r7 = testing::step(menu, rig, click_entry(6));
    EXPECT_EQ(r7.target, (ModeId{46, 55}));
}

// One row per file; each token one cell.
void cg_rows(ScreenRig& rig, const std::vector<std::size_t>& cells) {
    for (std::size_t r = 0; r < cells.size(); ++r) {
        std::vector<std::string> tokens;
        for (std::size_t c = 0; c < cells[r]; ++c) tokens.push_back("cg" + std::to_string(r) + "_" + std::to_string(c));
        // File names count from 1 while rows count from 0: row 0 is cglist1.xtx and holds cg0_0,
        // cg0_1 and so on.
        rig.game.list("spt/cglist" + std::to_string(r + 1) + ".xtx", tokens);
    }
}

TEST(ExtrasMenu, CompletionPercents) {
    struct Case {
        std::vector<std::size_t> rows;
        std::vector<std::pair<std::size_t, std::size_t>> seen;  // row, cell
        std::int32_t percent;
    };
    // One cell of 200 is half a percent and must show as 1, while nothing seen stays 0. An empty
    // table gives 0 although its total is 0.
    const std::vector<Case> cases = {
        {{3}, {{0, 0}}, 33},
        {{200}, {{0, 7}}, 1},
        {{200}, {}, 0},
        {{}, {}, 0},
        {{2, 2}, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, 100},
        // Only bits inside the matrix count: a cell past 512 is in the total, never seen.
        {{513}, {}, 0},
    };
    for (const Case& c : cases) {
        ScreenRig rig;
        cg_rows(rig, c.rows);
        rig.build();
        for (const auto& [r, cell] : c.seen) {
            // Each row takes 512 bits whatever its real length. Row 1, cell 1 is bit 513, which is
            // bit 1 of word 16.
            const std::size_t k = r * 512 + cell;
            // The shift is done unsigned so that bit 31 is reached without overflowing a signed 1.
            rig.system().cg_flag[k / 32] |= static_cast<std::int32_t>(1u << (k % 32));
        }
        ModeContext ctx = rig.ctx();
        EXPECT_EQ(OmakeMode::cg_percent(ctx), c.percent) << c.rows.size();
    }
    // A table whose seen cells are all counted but one beyond the matrix stays below 100.
    ScreenRig rig;
    cg_rows(rig, {600});
    rig.build();
    // Sixteen words of -1 set all 512 bits of row 0. With 600 cells in the total, 512 / 600 is
    // 85.3 percent, expected as 85.
    std::fill(rig.system().cg_flag.begin(), rig.system().cg_flag.begin() + 16, -1);
    ModeContext ctx = rig.ctx();
    EXPECT_EQ(OmakeMode::cg_percent(ctx), 85);
}

TEST(ExtrasMenu, AllUnlockQuestion) {
    ScreenRig rig;
    cg_rows(rig, {2});
    rig.game.write("spt/scene.dat", fixtures::scene_file({{{3, {1, 2}}, {-5, {4}}, {70, {1}}}}));
    // The warning flag puts the YES/NO question between the click and the unlock; without it the
    // click unlocks at once, as AllUnlockTypesAndCheckVariable expects.
    rig.game.settings("init/omake.xtx", {{"allOnButtonUseFlag", "1"}, {"allOnWarningPrintFlag", "1"}, {"allOnType", "2"}});
    rig.build();
    OmakeMode& menu = galleries(rig).omake;
    testing::enter(menu, rig);
    ASSERT_TRUE(menu.all_unlock_button().active);
    EXPECT_EQ(answer(testing::step(menu, rig, kClickAllUnlock)), (Answer{StepCode::Stay, 0, true, 0}));
    EXPECT_TRUE(menu.question_open());
    // Esc with the question open answers NO and keeps the menu.
    EXPECT_EQ(answer(testing::step(menu, rig, keys({kEsc}))), (Answer{StepCode::Stay, 0, true, 1}));
    EXPECT_FALSE(menu.question_open());
    testing::step(menu, rig, kClickAllUnlock);
    EXPECT_EQ(answer(testing::step(menu, rig, kClickNo)), (Answer{StepCode::Stay, 0, true, 1}));
    // Checked after both refusals, so it covers Esc as well as NO.
    EXPECT_TRUE(std::all_of(rig.system().film_flag.begin(), rig.system().film_flag.end(), [](std::int32_t w) { return w == 0; }));
    testing::step(menu, rig, kClickAllUnlock);
    EXPECT_EQ(answer(testing::step(menu, rig, kClickYes)), (Answer{StepCode::Stay, 0, true, 0}));
    EXPECT_FALSE(menu.question_open());
    // Type 2 marks the films only: the scene percent reaches 100 (the id-70 film with a scene
    // above 0 can never be seen, so it stays out of reach: 2 of 3).
    ModeContext ctx = rig.ctx();
    // 2 of 3 is 66.7 percent, and the value is cut to 66, not rounded up.
    EXPECT_EQ(progression::total_scene_percent(testing::content(rig).scenes, rig.system()), 66);
    // The CG list has two cells, so 0 here means that none was marked, not that the list is empty.
    EXPECT_EQ(OmakeMode::cg_percent(ctx), 0);
    // A film's bit is the absolute id times 2048 plus the scene number less one. Id -5 with scene
    // 4 gives 5 * 2048 + 3 = 10243, bit 3 of word 320.
    const auto bit = [&](std::uint64_t k) { return (rig.system().film_flag[k / 32] >> (k % 32)) & 1; };
    EXPECT_EQ(bit(3 * 2048 + 0), 1);
    EXPECT_EQ(bit(3 * 2048 + 1), 1);
    EXPECT_EQ(bit(5 * 2048 + 3), 1) << "a negative id marks the row of its absolute value";
}

// The SCENE value is drawn on every frame; a list of millions of scenes must be walked only when
// the seen-film flags have changed.
TEST(ExtrasMenu, SceneValueIsWalkedWhenTheFlagsChange) {
    ScreenRig rig;
    rig.game.write("spt/scene.dat", fixtures::scene_file({{{3, {1}}, {4, {1}}}}));
    rig.build();
    OmakeMode& menu = galleries(rig).omake;
    testing::enter(menu, rig);
    for (int frame = 0; frame < 5; ++frame) testing::draw(menu, rig);
    EXPECT_EQ(menu.scene_percent().walks(), 1u);
    EXPECT_EQ(menu.scene_percent().last(), 0u);

    // The flag is written straight into the system data and the menu is not told, so the next draw
    // has to notice the change itself. One of two films then gives 50.
    rig.system().film_flag[3 * 2048 / 32] |= 1;  // film 1 of row 3 seen
    for (int frame = 0; frame < 5; ++frame) testing::draw(menu, rig);
    EXPECT_EQ(menu.scene_percent().walks(), 2u);
    EXPECT_EQ(menu.scene_percent().last(), 50u);

    testing::enter(menu, rig);  // entering walks again: the list may be another game's
    testing::draw(menu, rig);
    EXPECT_EQ(menu.scene_percent().walks(), 3u);
}

TEST(ExtrasMenu, AllUnlockTypesAndCheckVariable) {
    ScreenRig rig;
    cg_rows(rig, {3});
    rig.game.list("spt/var.xtx", {"first", "unlockok"});
    // Names and titles alternate, so these four tokens are two tracks, matching music_flag[0] and
    // [1].
    rig.game.list("spt/bgmlist.xtx", {"m1", "Title1", "m2", "Title2"});
    rig.game.write("spt/scene.dat", fixtures::scene_file({{{1, {1}}}}));
    // The check variable is spelled in another letter case than in var.xtx and must still be
    // found.
    rig.game.settings("init/omake.xtx", {{"allOnButtonUseFlag", "1"}, {"allOnType", "9"}, {"alloncheckvar", "UnlockOK"}});
    rig.build();
    OmakeMode& menu = galleries(rig).omake;
    testing::enter(menu, rig);
    EXPECT_FALSE(menu.all_unlock_button().active) << "the check variable is 0";
    ModeContext ctx = rig.ctx();
    ctx.vars.set(*ctx.vars.number_by_name("unlockok"), 1);
    // The menu is entered again after the variable changes, and the button is expected to be
    // active from then on.
    testing::enter(menu, rig);
    ASSERT_TRUE(menu.all_unlock_button().active);
    // One track starts at the cap and the other at 0, so the unlock must raise the first track to
    // 1 and leave this one alone.
    rig.system().music_flag[1] = 9999;
    EXPECT_EQ(answer(testing::step(menu, rig, kClickAllUnlock)), (Answer{StepCode::Stay, 0, true, 0}));
    EXPECT_EQ(OmakeMode::cg_percent(ctx), 100);
    EXPECT_EQ(OmakeMode::bgm_percent(ctx), 100);
    EXPECT_EQ(rig.system().music_flag[0], 1);
    EXPECT_EQ(rig.system().music_flag[1], 9999) << "play counts stop at 9999";
    EXPECT_EQ(progression::total_scene_percent(testing::content(rig).scenes, rig.system()), 0) << "type 9 leaves the films";
}

TEST(ExtrasMenu, PictureButtonsHideTheEntriesBeyondThem) {
    ScreenRig rig;
    rig.game.write("dwq/sys/om1.dwq", testing::picture_file(100, 40, 0x112233));
    rig.game.settings("init/omake.xtx", {{"menu1Button1FileName", "om1"},
                                         {"menu1Button1SizeX", "50"},
                                         {"menu1Button1SizeY", "20"},
                                         {"menu1Button2FileName", "om1"},
                                         {"menu1Button3FileName", "missing"}});
    rig.build();
    OmakeMode& menu = galleries(rig).omake;
    testing::enter(menu, rig);
    ASSERT_TRUE(menu.picture_mode());
    // The third button counts although its picture file is missing: naming a file is enough to
    // keep the entry, and entries 4 to 10, which name none, are hidden.
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(menu.entry_buttons()[i].active, i < 3) << i;
    // The picture is 100 by 40, so 50 by 20 can only come from button 1's settings.
    EXPECT_EQ(menu.entry_buttons()[1].rect, (Rect{320, 370, 50, 20})) << "sizes default to the first button's";
    // The point lies inside the second button's rectangle, and a picture button opens the same
    // screen as the built-in entry at its place.
    EXPECT_EQ(answer(testing::step(menu, rig, left_click(330, 375))), to(18));
}

}  // namespace
}  // namespace corvale
