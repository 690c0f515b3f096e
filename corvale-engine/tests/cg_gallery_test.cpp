/*
 * Checks the CG character select, the thumbnail pages and the viewer's cell stepping against list
 * files written for each test. Cells come from spt/cglistN.xtx, where N is the row index plus 1,
 * and what has been seen comes from the cg_flag bits, 512 to a row. A test writes its files,
 * builds the rig, sets the bits and enters the screen, because the records are counted on entry.
 * The screens pass a choice to one another through current_row and current_cell in cg_lists, and
 * the tests plant and read that position directly.
 */
#include <gtest/gtest.h>

#include "corvale/engine/content_lists.hpp"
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

// This differs from kMoved in the third field alone, which lets a test tell ignored input from a
// cursor move that makes no sound.
const Answer kNothing{StepCode::Stay, 0, false, 255};
const Answer kMoved{StepCode::Stay, 0, true, 255};
const Answer kPage{StepCode::Stay, 0, true, 4};
// Expected answer for an input that changes the mode; the tests pair sound 0 with a choice and
// sound 1 with going back.
Answer to(std::int32_t mode, std::uint8_t sound) { return Answer{StepCode::ChangeMode, mode, true, sound}; }

// Marks one cell as seen in a bit matrix packed into 32-bit words. Row 1, cell 3 is bit 515, that
// is word 16, bit 3. The shift is done on an unsigned 1 so that bit 31 is well defined. A cell of
// 512 or more lands in the next row's bits.
void set_seen(ScreenRig& rig, std::size_t row, std::size_t cell) {
    const std::size_t k = row * 512 + cell;
    rig.system().cg_flag[k / 32] |= static_cast<std::int32_t>(1u << (k % 32));
}

// Rows of plain cells "r{row}c{cell}".
void plain_rows(ScreenRig& rig, const std::vector<std::size_t>& cells) {
    for (std::size_t r = 0; r < cells.size(); ++r) {
        std::vector<std::string> tokens;
        for (std::size_t c = 0; c < cells[r]; ++c) {
            std::string name = "r";
            name += std::to_string(r);
            name += 'c';
            name += std::to_string(c);
            tokens.push_back(std::move(name));
        }
        // The files count from 1 while rows count from 0, so row 0 is read from cglist1.xtx.
        rig.game.list("spt/cglist" + std::to_string(r + 1) + ".xtx", tokens);
    }
}

TEST(CgCharaSelect, RecordsAndPercents) {
    ScreenRig rig;
    // Twenty-one rows put the last one, row 20, just past the end of the 20-row seen matrix.
    std::vector<std::size_t> rows(21, 1);
    rows[0] = 200;
    rows[1] = 200;
    rows[2] = 0;
    rows[20] = 4;
    plain_rows(rig, rows);
    // A row file without tokens still makes a row (of no cells) only when it exists: row 2 is an
    // empty file.
    rig.build();
    // 3 of 200 is 1.5 percent and 199 of 200 is 99.5, so both cases show that percentages round
    // down and that an unfinished row does not reach 100.
    for (std::size_t c : {0, 1, 2}) set_seen(rig, 0, c);
    for (std::size_t c = 0; c < 199; ++c) set_seen(rig, 1, c);
    // Bits past row 19 would be the words after the matrix: nothing there counts.
    SelectCgCharaMode& screen = galleries(rig).select_cg_chara;
    // Entering counts the records, so the seen bits must be set before this.
    testing::enter(screen, rig);
    const auto& r = screen.records();
    ASSERT_EQ(r.size(), 21u);
    struct Case {
        std::size_t row;
        std::uint64_t seen, total;
        std::int32_t percent;
    };
    // Row 2 has no cells and must give 0 percent instead of dividing by zero. Row 20 keeps its
    // total of 4, but nothing in it can count as seen.
    for (const Case& c : std::vector<Case>{{0, 3, 200, 1}, {1, 199, 200, 99}, {2, 0, 0, 0}, {20, 0, 4, 0}}) {
        EXPECT_EQ(r[c.row].seen, c.seen) << c.row;
        EXPECT_EQ(r[c.row].total, c.total) << c.row;
        EXPECT_EQ(r[c.row].percent, c.percent) << c.row;
    }
    // 202 of 4 + 400 + 17 cells.
    EXPECT_EQ(screen.total_percent(), 202 * 100 / 421);
    // The default grid shows 4 x 2 characters, so 21 of them need two full pages and a third for
    // the last five.
    EXPECT_EQ(screen.page_count(), 3u);
}

TEST(CgCharaSelect, EmptyListDoesNothing) {
    ScreenRig rig;
    rig.build();
    SelectCgCharaMode& screen = galleries(rig).select_cg_chara;
    testing::enter(screen, rig);
    EXPECT_TRUE(screen.records().empty());
    // The page count does not drop to 0 for an empty list, which keeps page 0 valid.
    EXPECT_EQ(screen.page_count(), 1u);
    EXPECT_EQ(screen.total_percent(), 0);
    // Choosing, moving and clicking where the first cell would be each have to find no character.
    for (const InputSnapshot& in : {keys({kEnter}), keys({kRight}), left_click(70, 120)}) {
        EXPECT_EQ(answer(testing::step(screen, rig, in)), kNothing);
    }
}

TEST(CgCharaSelect, Navigation) {
    struct Case {
        const char* what;
        fixtures::SettingsPairs settings;
        bool from_script;
        // Inputs played before the one under test; their answers are not checked.
        std::vector<InputSnapshot> before;
        InputSnapshot input;
        Answer expected;
        std::uint64_t cursor, page;
    };
    // Cells start at (64, 110) and are 172 x 190 apart. The click at (241, 305) is therefore
    // column 1 of row 1, which is character 1 x 4 + 1 = 5 on the default grid. With one column,
    // the click at (69, 305) gives character 1. A sizeX of 5 is raised to 16, so x = 79 still hits
    // the first cell and x = 80 misses it.
    const std::vector<Case> cases = {
        {"left at the first character", {}, false, {}, keys({kLeft}), kNothing, 0, 0},
        {"right moves the cursor", {}, false, {}, keys({kRight}), kMoved, 1, 0},
        {"right at the last character", {}, false, std::vector<InputSnapshot>(8, keys({kRight})), keys({kRight}),
         kNothing, 8, 1},
        {"the page follows the cursor", {}, false, std::vector<InputSnapshot>(7, keys({kRight})), keys({kRight}),
         kMoved, 8, 1},
        {"the next button turns the page, not the cursor", {}, false, {}, left_click(430, 530), kPage, 0, 1},
        {"the down key turns the page too", {}, false, {}, keys({kDown}), kPage, 0, 1},
        {"Enter chooses the cursor's character on another page", {}, false, {keys({kDown})}, keys({kEnter}),
         to(16, 0), 0, 1},
        {"a click chooses the cell's character", {}, false, {}, left_click(64 + 172 + 5, 110 + 190 + 5), to(16, 0), 5, 0},
        {"Esc leaves for the extras menu", {}, false, {}, keys({kEsc}), to(14, 1), 0, 0},
        {"a right click leaves too", {}, false, {}, right_click(), to(14, 1), 0, 0},
        {"BACK leaves too", {}, false, {}, left_click(670, 530), to(14, 1), 0, 0},
        {"called from the script it resumes the script", {}, true, {}, keys({kEsc}),
         Answer{StepCode::ResumeScript, 0, true, 1}, 0, 0},
        {"one column when blockNumberX is 0", {{"blockNumberX", "0"}, {"blockNumberY", "3"}}, false, {},
         left_click(64 + 5, 110 + 190 + 5), to(16, 0), 1, 0},
        {"sizeX 5 gives cells 16 wide", {{"sizeX", "5"}}, false, {}, left_click(64 + 15, 115), to(16, 0), 0, 0},
        {"outside a 16-wide cell", {{"sizeX", "5"}}, false, {}, left_click(64 + 16, 115), kNothing, 0, 0},
        {"a fade-out holds the choice", {{"fadeOutTime", "2"}}, false, {}, keys({kEnter}),
         Answer{StepCode::Stay, 0, true, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        ScreenRig rig;
        // Nine characters are one more than a page holds, so character 8 sits alone on the second
        // page.
        plain_rows(rig, std::vector<std::size_t>(9, 2));
        if (!c.settings.empty()) rig.game.settings("init/selectcgchara.xtx", c.settings);
        rig.build();
        // A value other than 0, so that the check below can see a choice reset it.
        testing::content(rig).cg_lists.current_cell = 7;
        SelectCgCharaMode& screen = galleries(rig).select_cg_chara;
        screen.set_called_from_script(c.from_script);
        testing::enter(screen, rig);
        for (const InputSnapshot& in : c.before) testing::step(screen, rig, in);
        const Answer got = answer(testing::step(screen, rig, c.input));
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_EQ(screen.cursor(), c.cursor) << c.what;
        EXPECT_EQ(screen.page(), c.page) << c.what;
        // Mode 16 is the thumbnail pages. The position is checked just for inputs that go there,
        // since a choice held back by the fade-out has not changed the mode yet.
        if (got.target == 16) {
            EXPECT_EQ(testing::content(rig).cg_lists.current_row, c.cursor) << c.what;
            EXPECT_EQ(testing::content(rig).cg_lists.current_cell, 0u) << c.what;
        }
    }
}

TEST(CgCharaSelect, SecondPageDisablesNext) {
    ScreenRig rig;
    plain_rows(rig, std::vector<std::size_t>(9, 1));
    rig.build();
    SelectCgCharaMode& screen = galleries(rig).select_cg_chara;
    testing::enter(screen, rig);
    // One full page of 8 and a second page with the ninth character.
    EXPECT_EQ(screen.page_count(), 2u);
    EXPECT_TRUE(screen.nav().pages.next.enabled);
    EXPECT_FALSE(screen.nav().pages.previous.enabled);
    // Turning to the last page has to refresh both buttons: next goes off and previous comes on.
    testing::step(screen, rig, keys({kDown}));
    EXPECT_FALSE(screen.nav().pages.next.enabled);
    EXPECT_TRUE(screen.nav().pages.previous.enabled);
}

// ---- thumbnail pages ----

struct PagesRig {
    ScreenRig rig;
    SelectCgMode* screen = nullptr;

    // Builds the thumbnail screen over one row of cells and enters it. The flags and the row must
    // be set after build and before enter, because entering turns them into records.
    PagesRig(const std::vector<std::string>& cells, const std::vector<std::size_t>& seen, bool show_filtered = false,
             fixtures::SettingsPairs settings = {}) {
        // A filler row 0, so the cells under test are in row 1 and a screen that ignored
        // current_row would show the wrong list.
        rig.game.list("spt/cglist1.xtx", {"other"});
        rig.game.list("spt/cglist2.xtx", cells);
        if (!settings.empty()) rig.game.settings("init/SelectCG.xtx", settings);
        rig.build();
        for (std::size_t c : seen) set_seen(rig, 1, c);
        // A 1 here shows filtered cells, so the filter is on when the value is 0.
        rig.system().flag2_head[9] = show_filtered ? 1 : 0;
        testing::content(rig).cg_lists.current_row = 1;
        screen = &galleries(rig).select_cg;
        testing::enter(*screen, rig);
    }
};

TEST(CgPages, EntryRecords) {
    struct Case {
        const char* what;
        std::vector<std::string> cells;
        std::vector<std::size_t> seen;
        bool show_filtered;
        // per entry: seen, thumbnail cell, seen count, cell count, all filtered
        std::vector<std::tuple<bool, std::uint64_t, std::uint64_t, std::uint64_t, bool>> entries;
        std::int32_t percent;
    };
    // An "@" token is a variation that joins the entry before it, and "*" marks a filtered cell.
    // In the second case cell 0 is seen but filtered, so its entry stays locked, yet the
    // percentage still counts it as 1 of 3 = 33. In the last case 2 of 3 seen cells give 66.
    const std::vector<Case> cases = {
        {"a seen variation makes its entry seen", {"a", "@a2", "b"}, {1}, false,
         {{true, 1, 1, 2, false}, {false, 0, 0, 1, false}}, 33},
        {"filter on: a seen filtered base alone leaves the entry locked", {"*a", "@b", "c"}, {0}, false,
         {{false, 0, 0, 2, false}, {false, 0, 0, 1, false}}, 33},
        {"filter on: all filtered", {"*a", "*@b"}, {}, false, {{false, 0, 0, 2, true}}, 0},
        {"filter off: filtered cells count", {"*a", "@b", "*c", "*@d"}, {0}, true,
         {{true, 0, 1, 2, false}, {false, 0, 0, 2, false}}, 25},
        {"the percent counts filtered cells and variations", {"*a", "b", "@b2"}, {1, 2}, false,
         {{false, 0, 0, 1, true}, {true, 1, 2, 2, false}}, 66},
    };
    for (const Case& c : cases) {
        PagesRig p(c.cells, c.seen, c.show_filtered);
        const auto& r = p.screen->records();
        ASSERT_EQ(r.size(), c.entries.size()) << c.what;
        for (std::size_t i = 0; i < r.size(); ++i) {
            const auto& [seen, cell, seen_count, count, filtered] = c.entries[i];
            EXPECT_EQ(r[i].seen, seen) << c.what << " " << i;
            // The thumbnail cell has a meaning only for a seen entry, so locked ones are not
            // compared.
            if (seen) {
                EXPECT_EQ(r[i].thumbnail_cell, cell) << c.what << " " << i;
            }
            EXPECT_EQ(r[i].seen_count, seen_count) << c.what << " " << i;
            EXPECT_EQ(r[i].cell_count, count) << c.what << " " << i;
            EXPECT_EQ(r[i].all_filtered, filtered) << c.what << " " << i;
        }
        EXPECT_EQ(p.screen->total_percent(), c.percent) << c.what;
    }
}

TEST(CgPages, ChoosingAndLeaving) {
    struct Case {
        const char* what;
        ModeId return_target;
        bool from_script;
        InputSnapshot input;
        Answer expected;
    };
    // Going back returns to the stored target unless that is the viewer (21) or this screen itself
    // (16). Either of those would lead round in a circle, so they are replaced by the character
    // select (15).
    const std::vector<Case> cases = {
        {"a seen entry opens the viewer on its first seen cell", {3, 0}, false, keys({kEnter}), to(21, 0)},
        {"a locked entry gives the cancel sound", {3, 0}, false, keys({kRight, kEnter}),
         Answer{StepCode::Stay, 0, true, 255}},
        {"clicking a locked entry", {3, 0}, false, left_click(56 + 178 + 5, 97), Answer{StepCode::Stay, 0, false, 1}},
        {"back from the viewer goes to the character select", {21, 0}, false, keys({kEsc}), to(15, 1)},
        {"back with itself as the return target", {16, 0}, false, right_click(), to(15, 1)},
        {"back to another return target", {14, 0}, false, keys({kEsc}), to(14, 1)},
        {"called from the script it still changes mode", {3, 0}, true, keys({kEsc}), to(3, 1)},
    };
    for (const Case& c : cases) {
        // Just the variation "@a2" is seen. The first entry is therefore open with cell 1 as its
        // first seen cell, and "b" is locked.
        PagesRig p({"a", "@a2", "b"}, {1});
        p.screen->set_return(c.return_target);
        p.screen->set_called_from_script(c.from_script);
        // No cell has this number, so finding 1 afterwards proves that the choice wrote it.
        testing::content(p.rig).cg_lists.current_cell = 9;
        EXPECT_EQ(answer(testing::step(*p.screen, p.rig, c.input)), c.expected) << c.what;
        if (c.expected.target == 21) {
            EXPECT_EQ(testing::content(p.rig).cg_lists.current_row, 1u);
            EXPECT_EQ(testing::content(p.rig).cg_lists.current_cell, 1u) << "the viewer opens on the variation";
        }
    }
    // Two pages for 13 entries on a 4 x 3 grid.
    PagesRig many(std::vector<std::string>(13, "x"), {});
    EXPECT_EQ(many.screen->page_count(), 2u);
}

TEST(CgPages, ThumbnailsKeepOnlyTheDrawnPartAndLoadPerPage) {
    std::vector<std::string> cells;
    std::vector<std::size_t> seen;
    for (std::size_t i = 0; i < 14; ++i) {
        cells.push_back("th" + std::to_string(i));
        seen.push_back(i);
    }
    ScreenRig rig;
    // In these pictures red is the x position, green the y position and blue 9, so a screen pixel
    // tells which part of the picture it came from. At 300 x 200 they are larger than a 160 x 120
    // cell.
    for (std::size_t i = 0; i < 14; ++i) rig.game.write("dwq/ev/th" + std::to_string(i) + ".dwq", testing::ramp_file(300, 200, 9));
    rig.game.list("spt/cglist1.xtx", cells);
    rig.build();
    for (std::size_t c : seen) set_seen(rig, 0, c);
    SelectCgMode& screen = galleries(rig).select_cg;
    testing::enter(screen, rig);
    EXPECT_EQ(screen.thumbnails_kept(), 0u) << "nothing decoded before a page is shown";
    testing::draw(screen, rig);
    EXPECT_EQ(screen.thumbnails_kept(), 12u);
    // The limit is 921,600 bytes for twelve cells at 4 bytes a pixel. Twelve whole pictures would
    // take 2,880,000, so keeping them uncut would fail here.
    EXPECT_LE(screen.thumbnail_bytes(), 12u * 160 * 120 * 4);
    // The second cell (no cursor bars on it) shows the picture's top-left part, cut to the cell.
    const std::int32_t x = 56 + 178;
    EXPECT_EQ(testing::pixel(rig, x, 92), 0x000009u);
    // The last pixel inside the cell is (159, 119) of the picture, unscaled. One pixel further
    // right the picture must have stopped.
    EXPECT_EQ(testing::pixel(rig, x + 159, 92 + 119), (159u << 16) | (119u << 8) | 9u);
    EXPECT_NE(testing::pixel(rig, x + 160, 92 + 60), (160u << 16) | (60u << 8) | 9u);
    testing::step(screen, rig, keys({kDown}));
    testing::draw(screen, rig);
    // The second page adds its two thumbnails and the twelve of the first page are kept.
    EXPECT_EQ(screen.thumbnails_kept(), 14u);
}

// The viewer's next and previous cell against the plain walk over every cell of the row in turn:
// rows shorter and longer than the seen matrix's width, starting cells on both sides of it and
// past the row's end, filtered cells with the filter on and off.
TEST(CgViewer, NextAndPreviousMatchThePlainWalk) {
    // The slow but obvious answer: try the cells one after another and take the first that may be
    // shown. The walk runs to step n, so it comes back to the starting cell last.
    const auto reference = [](const std::vector<std::string>& cells, const std::vector<bool>& seen, bool filter,
                              std::uint64_t from, bool forward) {
        // An empty row counts as one cell, which keeps the modulo below from dividing by zero.
        const std::uint64_t n = std::max<std::uint64_t>(cells.size(), 1);
        const std::uint64_t start = from % n;
        for (std::uint64_t step = 1; step <= n; ++step) {
            // Adding n before subtracting keeps the unsigned value from going below zero. With n =
            // 7 and start 2, three steps back give (2 + 7 - 3) % 7 = 6.
            const std::uint64_t c = forward ? (start + step) % n : (start + n - step % n) % n;
            if (c >= 512 || c >= seen.size() || !seen[c]) continue;
            if (filter && c < cells.size() && cells[c].starts_with('*')) continue;
            return c;
        }
        // With nothing to show, the position stays exactly as given: 5000 is not reduced to the
        // row's length.
        return from;
    };
    for (const std::size_t length : {1u, 7u, 512u, 700u}) {
        std::vector<std::string> cells;
        std::vector<bool> seen;
        for (std::size_t c = 0; c < length; ++c) {
            cells.push_back((c % 5 == 2 ? "*p" : "p") + std::to_string(c));
            // Every third cell from 1 is unseen, and so is the last. In a row of 7 that leaves 0,
            // 2, 3 and 5, with 2 filtered, so going forward from 0 gives 3 with the filter on and
            // 2 with it off. A row of one cell has nothing seen.
            seen.push_back(c % 3 != 1 && c != length - 1);
        }
        for (const bool filter : {true, false}) {
            ScreenRig rig;
            rig.game.list("spt/cglist1.xtx", cells);
            rig.build();
            for (std::size_t c = 0; c < length; ++c) {
                // In the row of 700, cells from 512 on set bits that belong to the next row. The
                // viewer must not take them for cells of this row, and the reference skips them as
                // well.
                if (seen[c]) set_seen(rig, 0, c);
            }
            rig.system().flag2_head[9] = filter ? 0 : 1;
            PrintCgMode& viewer = galleries(rig).print_cg;
            for (const std::uint64_t from : {0ull, 1ull, 2ull, 6ull, 511ull, 512ull, 699ull, 5000ull}) {
                for (const bool forward : {true, false}) {
                    // Stepping overwrites the position, so it is set again and the viewer entered
                    // again for each starting cell and direction.
                    testing::content(rig).cg_lists.current_row = 0;
                    testing::content(rig).cg_lists.current_cell = static_cast<std::uint32_t>(from);
                    testing::enter(viewer, rig);
                    testing::step(viewer, rig, keys({forward ? kRight : kLeft}));
                    EXPECT_EQ(testing::content(rig).cg_lists.current_cell, reference(cells, seen, filter, from, forward))
                        << length << " cells from " << from << (forward ? " forward" : " backward")
                        << (filter ? " filtered" : "");
                }
            }
        }
    }
}

}  // namespace
}  // namespace corvale
