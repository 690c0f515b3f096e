// The tile board and the two tile games: pair tests as tables over small boards, the shared
// intro, hint and selection handling, flower falls, line clearing, slides, rescue and drop-in.

#include <gtest/gtest.h>

#include <string>

#include "corvale/minigame/games/mahjong_games.hpp"
#include "minigame_test_util.hpp"

namespace corvale {
namespace {

using testing::idle;
using testing::input;
using testing::kLeft;
using testing::kMiddle;
using testing::kRight;
using testing::Table;

// Cells are numbered by rows of 20, so cell(1, 1) is 21. Rows 1 to 8 and columns 1 to 18 hold
// tiles; row and column 0 and the row and column beyond form the border ring.
constexpr std::int32_t cell(std::int32_t row, std::int32_t column) { return TileBoard::cell(row, column); }

// Fills the playing area with tiles that match nothing else around (kinds 1.., never kind 0).
void fill_with_blockers(TileBoard::Cells& cells) {
    // Kind k has the four codes 4k + 1 to 4k + 4. The formula yields kinds 1 to 35: cell (1, 1)
    // gives 1 % 35 + 1 = 2 and so code 9. Neighbours in a row differ by one kind and those in a
    // column by seven, wrapping at 35, so no blocker touches its like along either. Kind 0 stays
    // free for the two tiles under test.
    for (std::int32_t r = 1; r <= 8; ++r)
        for (std::int32_t c = 1; c <= 18; ++c) cells[static_cast<std::size_t>(cell(r, c))] = 4 * ((7 * (r - 1) + c) % 35 + 1) + 1;
}

// Pointer inside a cell at the default 32 x 44 tiles.
InputSnapshot on_tile(std::int32_t at, std::uint8_t buttons = kLeft) {
    // The inverse of cell, plus five pixels to land inside the tile: cell (2, 3) is 43, which
    // gives x = 3 * 32 + 5 = 101 and y = 2 * 44 + 5 = 93. The ring takes up the first tile's width
    // and height, so the board isn't offset.
    return input((at % 20) * 32 + 5, (at / 20) * 44 + 5, buttons);
}

// ---- deal and searches --------------------------------------------------------------------------

TEST(TileBoard, DealWithoutAnyPairGetsTheFallbackSwap) {
    MinigameRng rng;
    TileBoard board;
    // The predicate refuses every pair, which forces the deal onto its fallback: the given cell
    // must end up holding the kind of cell (1, 1).
    board.deal(rng, [](std::int32_t, std::int32_t) { return false; }, cell(1, 2));
    const std::int32_t kind = mahjong::kind_of(board.cells[cell(1, 1)]);
    EXPECT_EQ(mahjong::kind_of(board.cells[cell(1, 2)]), kind);
    // Every code once in the playing area, the ring empty.
    std::vector<std::int32_t> codes;
    // The fallback must exchange two tiles, not overwrite one. A copied code would appear twice
    // here, and another would be absent from 1 to 144.
    for (std::int32_t i = 0; i < TileBoard::kCells; ++i) {
        if (TileBoard::in_playing_area(i))
            codes.push_back(board.cells[static_cast<std::size_t>(i)]);
        else
            EXPECT_EQ(board.cells[static_cast<std::size_t>(i)], 0);
    }
    std::sort(codes.begin(), codes.end());
    for (std::int32_t i = 0; i < 144; ++i) EXPECT_EQ(codes[static_cast<std::size_t>(i)], i + 1);
}

TEST(TileBoard, FullBoardWithoutPairAndHintMarks) {
    TileBoard board;
    // Rows start seven kinds apart and wrap at 36, so equal kinds never share a row or column and
    // never touch diagonally. Kind 7, for instance, lies at (1, 8) and again at (2, 1). With the
    // board full, the ring could join only tiles along one edge, and those all differ.
    for (std::int32_t r = 1; r <= 8; ++r)
        for (std::int32_t c = 1; c <= 18; ++c)
            board.cells[static_cast<std::size_t>(cell(r, c))] = 4 * ((7 * (r - 1) + (c - 1)) % 36) + 1;
    // Both predicates hold the board by reference, so they see the tile changed further down;
    // captured by value they would go on searching the board without a pair.
    auto connect = [&](std::int32_t a, std::int32_t b) { return TileConnectGame::find_path(board.cells, a, b).has_value(); };
    auto line = [&](std::int32_t a, std::int32_t b) { return TileLineGame::can_remove(board.cells, a, b); };
    EXPECT_FALSE(board.find_pair(connect));
    EXPECT_FALSE(board.find_pair(line));
    // Two of one kind side by side: both games find them, and only they are marked.
    board.cells[cell(5, 5)] = board.cells[cell(5, 6)] + 1;
    EXPECT_TRUE(board.find_pair(connect));
    EXPECT_TRUE(board.find_pair(line));
    TileBoard::Cells marks{};
    // The marks are written into a caller's array of the same shape as the board, which starts at
    // zero; the count proves that no third cell was set.
    board.hint_marks(connect, marks);
    EXPECT_EQ(std::count(marks.begin(), marks.end(), 1), 2);
    EXPECT_EQ(marks[cell(5, 5)], 1);
    EXPECT_EQ(marks[cell(5, 6)], 1);
    // Backs are empty cells, not tiles.
    TileBoard only_backs;
    only_backs.cells[cell(3, 3)] = mahjong::kBack;
    EXPECT_TRUE(only_backs.is_empty());
}

// ---- connecting ---------------------------------------------------------------------------------

TEST(TileConnect, PathSearch) {
    // Each case prepares a board, then the loop puts the two tiles on it and searches. Corners are
    // given as column before row, the opposite of the order that cell takes, and unused ones are
    // zero.
    struct Case {
        std::string name;
        std::function<void(TileBoard::Cells&)> setup;
        std::int32_t a, b;
        bool connects;
        std::uint64_t turns;
        std::array<std::int32_t, 4> corners;  // column, row of corner 1 and 2
    };
    // A full board whose only gaps are the listed cells. The inner lambda must copy the list,
    // since the parameter is gone by the time the setup runs.
    const auto full = [](std::vector<std::int32_t> empties) {
        return [=](TileBoard::Cells& c) {
            fill_with_blockers(c);
            for (std::int32_t e : empties) c[static_cast<std::size_t>(e)] = 0;
        };
    };
    // The opposite board: all empty but for the listed obstacles, whose code 50 is kind 12 and so
    // can't match the tiles under test.
    const auto open = [](std::vector<std::int32_t> blocked) {
        return [=](TileBoard::Cells& c) {
            for (std::int32_t b : blocked) c[static_cast<std::size_t>(b)] = 50;
        };
    };
    // One row is free from end to end and the rest is full, so a route can leave the tiles' row
    // but can't reach the ring across the rows above.
    const auto open_row = [](std::int32_t row) {
        return [=](TileBoard::Cells& c) {
            fill_with_blockers(c);
            for (std::int32_t col = 1; col <= 18; ++col) c[static_cast<std::size_t>(cell(row, col))] = 0;
        };
    };
    // Some routes traced: from (2, 3) to (6, 8) the corner in the first tile's column, at column 3
    // and row 6, is preferred, and only when it is blocked does the path turn at column 8, row 2.
    // From (2, 3) to (5, 1) the gap at (1, 3) leads up to the ring, left, down and right into the
    // tile; that is three turns, one more than allowed.
    const std::vector<Case> cases = {
        {"neighbours on a full board", full({}), cell(4, 5), cell(4, 6), true, 0, {}},
        {"neighbours in a column", full({}), cell(4, 5), cell(5, 5), true, 0, {}},
        {"straight along an empty row", open({}), cell(4, 2), cell(4, 9), true, 0, {}},
        {"one corner below a", open({}), cell(2, 3), cell(6, 8), true, 1, {3, 6, 0, 0}},
        {"one corner beside a", open({cell(6, 3)}), cell(2, 3), cell(6, 8), true, 1, {8, 2, 0, 0}},
        {"backs count as empty", full({cell(4, 6)}), cell(4, 5), cell(4, 7), true, 0, {}},
        {"ends of the top row through the ring", full({}), cell(1, 1), cell(1, 18), true, 2, {1, 0, 18, 0}},
        {"ends of the left column through the ring", full({}), cell(1, 1), cell(8, 1), true, 2, {0, 1, 0, 8}},
        {"blocked in one row, full board", full({}), cell(4, 2), cell(4, 9), false, 0, {}},
        {"blocked in one column, full board", full({}), cell(2, 7), cell(7, 7), false, 0, {}},
        {"blocked in one row, around through another row", open_row(3), cell(4, 2), cell(4, 9), true, 2, {2, 3, 9, 3}},
        {"three turns refused", full({cell(1, 3)}), cell(2, 3), cell(5, 1), false, 0, {}},
        {"first corner blocked, second through the border", full({cell(1, 4), cell(2, 4)}), cell(3, 4), cell(1, 9), true,
         2, {4, 0, 9, 0}},
    };
    for (const Case& c : cases) {
        TileBoard::Cells cells{};
        c.setup(cells);
        // Set after the setup, because a full board has blockers on these two cells as well. Codes
        // 1 and 2 are different tiles of kind 0.
        cells[static_cast<std::size_t>(c.a)] = 1;
        cells[static_cast<std::size_t>(c.b)] = 2;
        // The setups can only write zero, so the back is put in here by the case's name; renaming
        // the case would leave an ordinary empty cell and test nothing new.
        if (c.name == "backs count as empty") cells[cell(4, 6)] = mahjong::kBack;
        const auto path = TileConnectGame::find_path(cells, c.a, c.b);
        // This assertion ends the test on a mismatch, so past the check for an empty path below,
        // the result may be dereferenced.
        ASSERT_EQ(path.has_value(), c.connects) << c.name;
        // Backwards only the existence of a path is compared, as the listed corners are in order
        // from a to b.
        EXPECT_EQ(TileConnectGame::find_path(cells, c.b, c.a).has_value(), c.connects) << c.name << " (reversed)";
        if (!path) continue;
        EXPECT_EQ(path->turns, c.turns) << c.name;
        if (c.turns >= 1) {
            EXPECT_EQ(path->corner1_column, c.corners[0]) << c.name;
            EXPECT_EQ(path->corner1_row, c.corners[1]) << c.name;
        }
        if (c.turns == 2) {
            EXPECT_EQ(path->corner2_column, c.corners[2]) << c.name;
            EXPECT_EQ(path->corner2_row, c.corners[3]) << c.name;
        }
    }
    TileBoard::Cells cells{};
    // The cell between the two tiles is free, so the first refusal can only come from the kinds.
    // The other two cover a tile paired with itself and a back, which has no partner.
    cells[cell(2, 2)] = 1;
    cells[cell(2, 4)] = 5;   // another kind
    cells[cell(3, 3)] = mahjong::kBack;
    EXPECT_FALSE(TileConnectGame::find_path(cells, cell(2, 2), cell(2, 4)));
    EXPECT_FALSE(TileConnectGame::find_path(cells, cell(2, 2), cell(2, 2)));
    EXPECT_FALSE(TileConnectGame::find_path(cells, cell(2, 2), cell(3, 3)));
}

// A connecting game in play on an empty board with the given tiles.
TileConnectGame connect_position(std::initializer_list<std::pair<std::int32_t, std::int32_t>> tiles) {
    // The game is made the normal way, so its tile set and counters are valid; then the deal is
    // wiped and the intro skipped. The tests step it with a Table of their own.
    Table t;
    TileConnectGame g = t.make<TileConnectGame>();
    g.board.cells.fill(0);
    for (const auto& [at, code] : tiles) g.board.cells[static_cast<std::size_t>(at)] = code;
    g.phase = TileGameBase::kPlay;
    return g;
}

TEST(TileConnect, SelectionAndRefusals) {
    // Codes 1 and 2 are kind 0, codes 5 and 6 are kind 1. Taking the first pair leaves the second
    // connectable, which keeps the game from ending.
    TileConnectGame g = connect_position({{cell(2, 2), 1}, {cell(2, 3), 5}, {cell(6, 9), 2}, {cell(6, 10), 6}});
    Table t;
    t.step(g, on_tile(cell(2, 2)));
    EXPECT_EQ(g.selected, cell(2, 2));
    EXPECT_EQ(t.sound, 0);
    t.step(g, on_tile(cell(2, 3)));  // another kind: nothing, the selection stays
    EXPECT_EQ(g.selected, cell(2, 2));
    EXPECT_EQ(t.sound, kNoSound);
    t.step(g, on_tile(cell(2, 2)));  // the selected tile again: let go, silently
    EXPECT_EQ(g.selected, -1);
    EXPECT_EQ(t.sound, kNoSound);
    // Pixel (5, 5) lies in cell (0, 0), which is in the ring.
    t.step(g, input(5, 5, kLeft));  // the border ring is no tile
    EXPECT_EQ(g.selected, -1);
    t.step(g, on_tile(cell(2, 2)));
    // The route runs down column 2 to row 6 and then right to column 9: one turn, two segments,
    // and so the 22 frames counted below.
    t.step(g, on_tile(cell(6, 9)));
    EXPECT_EQ(g.partner, cell(6, 9));
    EXPECT_EQ(t.sound, 1);
    EXPECT_EQ(g.phase, TileConnectGame::kPath);
    EXPECT_EQ(g.path.turns, 1u);
    // Shown 11 frames per segment, then removed: the other pair is still there, so play goes on.
    EXPECT_EQ(t.run_until(g, [](const TileConnectGame& s) { return s.phase != TileConnectGame::kPath; }), 22);
    EXPECT_EQ(g.phase, TileGameBase::kPlay);
    // A removed tile leaves a back, not zero, until a fall sweeps the backs away. The search and
    // the score treat both as no tile.
    EXPECT_EQ(g.board.cells[cell(2, 2)], mahjong::kBack);
    EXPECT_EQ(g.score(), 1420);  // counts every tile not on the board
}

TEST(TileConnect, NoPairLeftFailsAtOnceEvenWithHints) {
    // Codes 1 and 2 match, while 9 and 13 are kinds 2 and 3. After the first pair goes, two tiles
    // remain that can never be joined, and the six unused hints don't delay the failure.
    TileConnectGame g = connect_position({{cell(2, 2), 1}, {cell(2, 3), 2}, {cell(5, 5), 9}, {cell(5, 7), 13}});
    Table t;
    t.step(g, on_tile(cell(2, 2)));
    t.step(g, on_tile(cell(2, 3)));
    t.step(g, input(0, 0, kLeft));  // a click removes the shown pair at once
    EXPECT_TRUE(g.failed);
    EXPECT_EQ(t.sound, 5);
    EXPECT_EQ(g.tiles.hints_left, 6);
}

TEST(TileConnect, FlowerPairDropsEveryColumn) {
    // Codes 137 and 140 are both kind 34, whose removal sets off the fall. Codes 5 and 6 stand in
    // different columns, so they land in one row and still connect; without such a pair the game
    // would fail after the fall instead of returning to play.
    TileConnectGame g = connect_position({{cell(8, 5), 137}, {cell(8, 6), 140}, {cell(7, 5), 20}, {cell(6, 5), 30},
                                          {cell(1, 10), 5}, {cell(1, 12), 6}, {cell(3, 3), mahjong::kBack}});
    Table t;
    t.step(g, on_tile(cell(8, 5)));
    t.step(g, on_tile(cell(8, 6)));
    ASSERT_EQ(g.phase, TileConnectGame::kPath);
    t.step(g, input(0, 0, kLeft));
    EXPECT_EQ(g.phase, TileConnectGame::kFlowerWait);
    // Unlike the path display, this wait is left to run out here, after 25 frames.
    EXPECT_EQ(t.run_until(g, [](const TileConnectGame& s) { return s.phase != TileConnectGame::kFlowerWait; }), 25);
    EXPECT_EQ(g.phase, TileConnectGame::kFalling);
    EXPECT_EQ(g.board.cells[cell(3, 3)], 0);  // every back is gone
    // The distance is the number of empty cells below a tile, in cells and not pixels. The tile at
    // (7, 5) has just the flower's cell beneath it, the one at (1, 10) has seven.
    EXPECT_EQ(g.fall_distance[cell(7, 5)], 1);
    EXPECT_EQ(g.fall_distance[cell(1, 10)], 7);
    // 7 cells of 44 pixels: 1 + 2 + ... + 25 >= 308.
    EXPECT_EQ(t.run_until(g, [](const TileConnectGame& s) { return s.phase != TileConnectGame::kFalling; }), 25);
    EXPECT_TRUE(t.redraw);
    // Codes 20 and 30 keep their order in the column, each one row lower.
    EXPECT_EQ(g.board.cells[cell(8, 5)], 20);
    EXPECT_EQ(g.board.cells[cell(7, 5)], 30);
    EXPECT_EQ(g.board.cells[cell(8, 10)], 5);
    EXPECT_EQ(g.board.cells[cell(8, 12)], 6);
    EXPECT_EQ(g.board.cells[cell(1, 10)], 0);
    EXPECT_EQ(g.phase, TileGameBase::kPlay);
}

TEST(TileConnect, ClearingTheBoard) {
    // Neighbours connect without a turn, so the path is one segment and shows for 11 frames. All
    // 144 places are then without a tile, which at ten points each gives 1440.
    TileConnectGame g = connect_position({{cell(4, 4), 9}, {cell(4, 5), 10}});
    Table t;
    t.step(g, on_tile(cell(4, 4)));
    t.step(g, on_tile(cell(4, 5)));
    EXPECT_EQ(t.run_until(g, [](const TileConnectGame& s) { return s.cleared; }), 11);
    EXPECT_EQ(t.sound, 4);
    EXPECT_EQ(g.score(), 1440);
}

// ---- shared phases ------------------------------------------------------------------------------

TEST(TileGames, IntroLengthAndClick) {
    Table t;
    TileConnectGame g = t.make<TileConnectGame>();
    EXPECT_TRUE(t.redraw);
    // Without a click the intro runs its full length; below, a right click ends it in a single
    // step and asks for a redraw, since the whole picture changes.
    EXPECT_EQ(t.run_until(g, [](const TileConnectGame& s) { return s.phase == TileGameBase::kPlay; }), 145);
    TileLineGame l = t.make<TileLineGame>();
    t.step(l, input(0, 0, kRight));
    EXPECT_EQ(l.phase, TileGameBase::kPlay);
    EXPECT_TRUE(t.redraw);
}

TEST(TileGames, HintStripShrinksAsHintsAreUsed) {
    // Each case clicks once on a fresh game. With two hints the strip covers x from 32 to 95, so a
    // click at 101 misses; with six it reaches 223. In height it covers 540 to 583. The middle
    // button ignores the position, but still needs a hint left.
    struct Case {
        std::int32_t hints;
        InputSnapshot in;
        bool hint;
    };
    // The strip starts one tile in, at y = 600 - 44 - 16 = 540.
    const Case cases[] = {
        {2, input(32 + 5, 545, kLeft), true},       {2, input(32 + 32 + 5, 545, kLeft), true},
        {2, input(32 + 64 + 5, 545, kLeft), false}, {6, input(32 + 5 * 32 + 5, 545, kLeft), true},
        {6, input(31, 545, kLeft), false},          {6, input(40, 539, kLeft), false},
        {6, input(40, 584, kLeft), false},          {1, input(900, 900, kMiddle), true},
        {0, input(900, 900, kMiddle), false},       {0, input(32 + 5, 545, kLeft), false},
        {6, input(INT32_MIN, INT32_MIN, kLeft), false}, {6, input(INT32_MAX, INT32_MAX, kLeft), false},
    };
    for (const Case& c : cases) {
        TileLineGame g;
        // A game built by hand has no tile sizes until this is set, and the strip's place is
        // computed from them.
        g.tiles = TileSet::make(GameResources{});
        g.tiles.hints_left = c.hints;
        // A removable pair gives the hint something to mark. One of the two is also selected, so
        // that dropping the selection can be observed.
        g.board.cells[cell(2, 2)] = 1;
        g.board.cells[cell(2, 3)] = 2;
        g.phase = TileGameBase::kPlay;
        g.selected = cell(2, 2);
        Table t;
        t.step(g, c.in);
        EXPECT_EQ(g.phase == TileGameBase::kHint, c.hint) << c.hints << " at " << c.in.pointer_x;
        if (c.hint) {
            EXPECT_EQ(g.tiles.hints_left, c.hints - 1);
            EXPECT_EQ(g.selected, -1);
            EXPECT_EQ(g.marks[cell(2, 2)], 1);
            // The click's own step has already counted once by the time it returns, and the idle
            // step takes the next. A click during the hint ends it early.
            EXPECT_EQ(g.hint_countdown, 29);
            t.step(g, idle());
            EXPECT_EQ(g.hint_countdown, 28);
            t.step(g, input(0, 0, kMiddle));
            EXPECT_EQ(g.phase, TileGameBase::kPlay);
        }
    }
}

TEST(TileGames, CursorOnlyOverTilesOfThePlayingArea) {
    TileLineGame g;
    g.tiles = TileSet::make(GameResources{});
    g.board.cells[cell(1, 1)] = 7;
    g.board.cells[cell(8, 18)] = 8;
    struct Case {
        std::int32_t x, y, cursor;
    };
    // The first and last pixels of the playing area are tested against their outer neighbours: x =
    // 31 is still column 0, and 19 * 32 is already the ring on the right. (100, 100) falls in cell
    // (2, 3), which is empty. The 32-bit limits must give no cell rather than an index outside the
    // board.
    for (const Case c : {Case{32, 44, cell(1, 1)}, Case{31, 44, -1}, Case{32, 43, -1}, Case{18 * 32 + 31, 8 * 44 + 43, cell(8, 18)},
                         Case{19 * 32, 8 * 44, -1}, Case{100, 100, -1}, Case{INT32_MAX, 50, -1}, Case{50, INT32_MIN, -1}}) {
        g.update_cursor(input(c.x, c.y));
        EXPECT_EQ(g.cursor, c.cursor) << c.x << "," << c.y;
    }
}

// ---- line clearing ------------------------------------------------------------------------------

TEST(TileLine, LineWalks) {
    // The rule is the reverse of connecting: in a row or column each cell between the two must
    // hold a tile, of whatever kind, and one gap spoils the line. Diagonally only direct
    // neighbours count, even when the cell between two farther ones is filled.
    struct Case {
        std::string name;
        std::function<void(TileBoard::Cells&)> setup;
        std::int32_t a, b;
        bool removable;
    };
    const auto row_of_tiles = [](TileBoard::Cells& c) {
        for (std::int32_t col = 1; col <= 18; ++col) c[static_cast<std::size_t>(cell(4, col))] = 40 + col;
    };
    const std::vector<Case> cases = {
        {"tiles between in a row", row_of_tiles, cell(4, 2), cell(4, 9), true},
        {"one empty cell between", [&](TileBoard::Cells& c) { row_of_tiles(c); c[cell(4, 5)] = 0; }, cell(4, 2), cell(4, 9),
         false},
        {"neighbours", row_of_tiles, cell(4, 9), cell(4, 2), true},
        {"column with tiles between",
         [](TileBoard::Cells& c) { for (std::int32_t r = 1; r <= 8; ++r) c[static_cast<std::size_t>(cell(r, 6))] = 60 + r; },
         cell(1, 6), cell(8, 6), true},
        {"diagonal neighbours", [](TileBoard::Cells&) {}, cell(3, 3), cell(4, 4), true},
        {"diagonal neighbours the other way", [](TileBoard::Cells&) {}, cell(4, 4), cell(3, 5), true},
        {"two apart diagonally", [](TileBoard::Cells& c) { c[cell(4, 4)] = 90; }, cell(3, 3), cell(5, 5), false},
        {"knight's move", [](TileBoard::Cells&) {}, cell(3, 3), cell(4, 5), false},
    };
    for (const Case& c : cases) {
        TileBoard::Cells cells{};
        c.setup(cells);
        // Placed over the prepared row or column; codes 1 and 3 are both kind 0, so refusals come
        // from the position alone.
        cells[static_cast<std::size_t>(c.a)] = 1;
        cells[static_cast<std::size_t>(c.b)] = 3;
        EXPECT_EQ(TileLineGame::can_remove(cells, c.a, c.b), c.removable) << c.name;
    }
}

// Like connect_position, but the board is left empty for each test to fill.
TileLineGame line_position() {
    Table t;
    TileLineGame g = t.make<TileLineGame>();
    g.board.cells.fill(0);
    g.phase = TileGameBase::kPlay;
    return g;
}

TEST(TileLine, TakingALineAndTheFallAfter) {
    TileLineGame g = line_position();
    // Row 8 becomes 101, 1, 103, 104, 2, 106. The selected tiles are the 1 and the 2, and 103 and
    // 104 between them go as well.
    for (std::int32_t c = 1; c <= 6; ++c) g.board.cells[static_cast<std::size_t>(cell(8, c))] = 100 + c;
    g.board.cells[cell(8, 2)] = 1;
    g.board.cells[cell(8, 5)] = 2;
    g.board.cells[cell(7, 3)] = 9;   // falls into the cleared row
    g.board.cells[cell(7, 4)] = 10;  // its partner stays, so play goes on
    Table t;
    t.step(g, on_tile(cell(8, 2)));
    t.step(g, on_tile(cell(8, 5)));
    ASSERT_EQ(g.phase, TileLineGame::kLineWait);
    EXPECT_EQ(t.sound, 1);
    // The line keeps the 1 and the two tiles between, in board order, but not the 2 at the far
    // end, while all four cells are marked. These kept tiles are what the rescue draws on later.
    EXPECT_EQ(g.cleared_line_count, 3u);
    EXPECT_EQ(g.cleared_line[0], 1);
    EXPECT_EQ(g.cleared_line[2], 104);
    EXPECT_EQ(std::count(g.marks.begin(), g.marks.end(), 1), 4);
    EXPECT_EQ(t.run_until(g, [](const TileLineGame& s) { return s.phase != TileLineGame::kLineWait; }), 25);
    EXPECT_EQ(g.phase, TileLineGame::kFalling);
    t.run_until(g, [](const TileLineGame& s) { return s.phase != TileLineGame::kFalling; });
    EXPECT_EQ(g.board.cells[cell(8, 3)], 9);
    EXPECT_EQ(g.board.cells[cell(8, 4)], 10);
    // The row below now has column 2 empty with tiles to its right: the rows slide left.
    ASSERT_EQ(g.phase, TileLineGame::kSliding);
    t.run_until(g, [](const TileLineGame& s) { return s.phase != TileLineGame::kSliding; });
    // After the fall the row reads 101, gap, 9, 10, gap, 106. The slide closes both gaps, so 106
    // moves two columns while 9 and 10 move one.
    EXPECT_EQ(g.board.cells[cell(8, 1)], 101);
    EXPECT_EQ(g.board.cells[cell(8, 2)], 9);
    EXPECT_EQ(g.board.cells[cell(8, 3)], 10);
    EXPECT_EQ(g.board.cells[cell(8, 4)], 106);
    // Kind 25 is down to 101 alone; the line held 103 and 104 of it, and the first comes back.
    ASSERT_EQ(g.phase, TileLineGame::kDropping);
    t.run_until(g, [](const TileLineGame& s) { return s.phase != TileLineGame::kDropping; });
    EXPECT_EQ(g.phase, TileGameBase::kPlay);
    // Counted over the whole board, since the column in which the tile drops is random.
    EXPECT_EQ(std::count(g.board.cells.begin(), g.board.cells.end(), 103), 1);
    EXPECT_EQ(std::count(g.board.cells.begin(), g.board.cells.end(), 104), 0);
}

TEST(TileLine, SlideLeftOnlyForAGapWithTilesToItsRight) {
    // Both runs end a fall in which nothing can move; what differs is whether an empty column has
    // a tile beyond it. Empty cells to the right of the last tile are no gap.
    for (const bool gap_inside : {true, false}) {
        TileLineGame g = line_position();
        g.board.cells[cell(8, 1)] = 1;
        g.board.cells[cell(8, 2)] = 2;
        if (gap_inside) g.board.cells[cell(8, 4)] = 40;  // column 3 empty, a tile to its right
        g.phase = TileLineGame::kFalling;
        g.set_fall_distances(1);
        Table t;
        t.step(g, idle());
        if (gap_inside) {
            ASSERT_EQ(g.phase, TileLineGame::kSliding);
            // The array of fall distances is used again for the slide, here counting columns to
            // the left.
            EXPECT_EQ(g.fall_distance[cell(8, 4)], 1);
            // The slide speeds up by a pixel each frame like the fall, but over the width of a
            // tile: 1 + 2 + ... + 8 is 36 and passes 32, while seven frames reach only 28.
            EXPECT_EQ(t.run_until(g, [](const TileLineGame& s) { return s.phase != TileLineGame::kSliding; }), 8);
            EXPECT_EQ(g.board.cells[cell(8, 3)], 40);
            EXPECT_EQ(g.board.cells[cell(8, 4)], 0);
        } else {
            EXPECT_EQ(g.phase, TileGameBase::kPlay);
        }
    }
}

TEST(TileLine, RescueBringsBackOneTileOfEachLoneKind) {
    TileLineGame g = line_position();
    // A lone tile has no partner and could never be cleared, so the rescue looks for kinds with
    // exactly one tile on the board and fetches a partner from the cleared line.
    g.board.cells[cell(8, 1)] = 1;   // kind 0 alone on the board
    g.board.cells[cell(8, 2)] = 5;   // kind 1 twice: nothing to rescue
    g.board.cells[cell(8, 3)] = 6;
    g.board.cells[cell(8, 4)] = 9;   // kind 2 alone, but the line holds none of it
    g.cleared_line = {};
    g.cleared_line[0] = 7;  // kind 1
    g.cleared_line[1] = 2;  // kind 0
    g.cleared_line[2] = 3;  // kind 0 again: only the first comes back
    g.cleared_line_count = 3;
    // The result tells whether anything was queued. The line itself isn't consumed: its count
    // stays at three, and the tile waits in the drop stock until a column is free.
    EXPECT_TRUE(g.rescue_tiles());
    EXPECT_EQ(g.drop_stock_count, 1u);
    EXPECT_EQ(g.drop_stock[0], 2);
    EXPECT_EQ(g.cleared_line_count, 3u);
}

TEST(TileLine, DropInWaitsWhenNoColumnIsFree) {
    TileLineGame g = line_position();
    for (std::int32_t r = 1; r <= 8; ++r)
        for (std::int32_t c = 1; c <= 18; ++c) g.board.cells[static_cast<std::size_t>(cell(r, c))] = 4 * ((r + c) % 30) + 1;
    g.board.cells[cell(8, 3)] = 0;  // a hole under column 3: every top cell is taken
    g.drop_stock[0] = 130;
    g.drop_stock_count = 1;
    g.phase = TileLineGame::kDropping;
    Table t;
    // A copy taken before the call and advanced once. Equal states afterwards show that the draw
    // only picks the starting column and that the others are tried without new random numbers.
    MinigameRng expected = t.rng;
    expected.next();
    g.drop_in(t.rng);
    EXPECT_EQ(t.rng.state(), expected.state()) << "one output drawn, 18 columns tried";
    EXPECT_EQ(g.drop_stock_count, 1u);
    // Even when no tile could enter, the fall distances are set, so that the column above the hole
    // starts to settle. Without this the waiting tile would never find room.
    EXPECT_EQ(g.fall_distance[cell(1, 3)], 1);
    // The column settles (1 + ... + 9 >= 44), then the waiting tile finds column 3's top free.
    t.run_until(g, [](const TileLineGame& s) { return s.board.cells[cell(0, 3)] != 0; }, 20);
    // New tiles enter in the ring row above the board, the one time a ring cell holds a tile. It
    // must be empty again once the fall is over, as the last check confirms.
    EXPECT_EQ(g.board.cells[cell(0, 3)], 130);
    EXPECT_EQ(g.drop_stock_count, 0u);
    EXPECT_EQ(g.board.cells[cell(1, 3)], 0);
    t.run_until(g, [](const TileLineGame& s) { return s.phase != TileLineGame::kDropping; });
    EXPECT_EQ(g.board.cells[cell(1, 3)], 130);
    EXPECT_EQ(g.board.cells[cell(0, 3)], 0);
}

TEST(TileLine, NoPairLeftFails) {
    TileLineGame g = line_position();
    g.board.cells[cell(5, 5)] = 9;
    g.board.cells[cell(5, 6)] = 10;
    // Kinds 0, 3, 4 and 5 twice each, but never in one row or column or touching diagonally.
    const std::int32_t bottom[] = {1, 13, 17, 21}, above[] = {18, 22, 2, 14};
    // Equal kinds end up two columns apart: kind 0 is at (8, 1) and (7, 3), kind 3 at (8, 2) and
    // (7, 4). Having two of each also keeps the rescue out of it, as it only helps lone kinds, and
    // resting on the bottom they neither fall nor slide.
    for (std::int32_t c = 1; c <= 4; ++c) {
        g.board.cells[static_cast<std::size_t>(cell(8, c))] = bottom[c - 1];
        g.board.cells[static_cast<std::size_t>(cell(7, c))] = above[c - 1];
    }
    Table t;
    t.step(g, on_tile(cell(5, 5)));
    t.step(g, on_tile(cell(5, 6)));
    t.step(g, input(0, 0, kLeft));
    t.run_until(g, [](const TileLineGame& s) { return s.failed || s.phase == TileGameBase::kPlay; });
    EXPECT_TRUE(g.failed);
    EXPECT_EQ(t.sound, 5);
    // Eight tiles are left on the board, at ten points each.
    EXPECT_EQ(g.score(), 1440 - 80);
}

TEST(TileLine, ClearingTheBoard) {
    TileLineGame g = line_position();
    g.board.cells[cell(5, 5)] = 9;
    // Codes 9 and 12 are the first and last of kind 2, and the cells touch diagonally, so the pair
    // goes without any tile between.
    g.board.cells[cell(6, 6)] = 12;
    Table t;
    t.step(g, on_tile(cell(5, 5)));
    t.step(g, on_tile(cell(6, 6)));
    t.step(g, input(0, 0, kLeft));  // ends the wait at once
    EXPECT_TRUE(g.cleared);
    EXPECT_EQ(t.sound, 4);
    EXPECT_EQ(g.score(), 1440);
}

}  // namespace
}  // namespace corvale
