// The puzzles, the piece-catching game and the scratch canvas, as tables of prepared states.

#include <gtest/gtest.h>

#include <string>

#include "corvale/gfx/framebuffer.hpp"
#include "corvale/minigame/games/simple.hpp"
#include "minigame_test_util.hpp"

namespace corvale {
namespace {

using testing::idle;
using testing::input;
using testing::kLeft;
using testing::kRight;
using testing::Table;

// Position i holds value i, the finished order of both the swap and the cycle puzzle. Tests start
// from it and disturb just what they need.
std::array<std::int32_t, 16> solved() {
    std::array<std::int32_t, 16> b{};
    for (std::int32_t i = 0; i < 16; ++i) b[static_cast<std::size_t>(i)] = i;
    return b;
}

// ---- swap ---------------------------------------------------------------------------------------

TEST(SwapPuzzle, LiftAndDrop) {
    struct Case {
        std::string name;
        std::array<std::int32_t, 16> board;
        // What is in the hand before the click, with kHole for an empty hand. The hand and the
        // hole share one marker, so a drop into the hole leaves the hand empty.
        std::int32_t hand;
        InputSnapshot in;
        std::int32_t hand_after;
        // Sound 0 is a real event, and silence is kNoSound. A row that expects 0 therefore expects
        // a sound.
        std::uint8_t sound;
        bool cleared;
    };
    // Puts one value over the solved order, mostly to open the hole at cell 5.
    auto with = [](std::int32_t pos, std::int32_t value) {
        auto b = solved();
        b[static_cast<std::size_t>(pos)] = value;
        return b;
    };
    // (10, 10) is cell 0 and (250, 160) is cell 5 on cells of 200 x 150. In the third row value 0
    // is in the hand and in cell 0 at once, so the hand shows 0 again after the drop. In the
    // fourth, 6 fills the hole while 5 sits in cell 6, so the hand empties without a clear.
    // Pointers 800 and 600 are the first ones off the board.
    const std::vector<Case> cases = {
        {"first click lifts a value", solved(), SwapPuzzle::kHole, input(10, 10, kLeft), 0, 0, false},
        {"drop into the hole clears", with(5, SwapPuzzle::kHole), 5, input(250, 160, kLeft), SwapPuzzle::kHole, 4, true},
        {"drop in place elsewhere", with(5, SwapPuzzle::kHole), 0, input(10, 10, kLeft), 0, 1, false},
        {"wrong value into the hole", [] { auto b = solved(); b[5] = SwapPuzzle::kHole; b[6] = 5; return b; }(), 6,
         input(250, 160, kLeft), SwapPuzzle::kHole, 0, false},
        {"right edge pixel is outside", solved(), SwapPuzzle::kHole, input(800, 10, kLeft), SwapPuzzle::kHole, kNoSound, false},
        {"bottom edge pixel is outside", solved(), SwapPuzzle::kHole, input(10, 600, kLeft), SwapPuzzle::kHole, kNoSound, false},
        {"negative pointer", solved(), SwapPuzzle::kHole, input(-1, 10, kLeft), SwapPuzzle::kHole, kNoSound, false},
        {"no click", solved(), SwapPuzzle::kHole, input(10, 10), SwapPuzzle::kHole, kNoSound, false},
    };
    for (const Case& c : cases) {
        // Built directly and not through make, so the position holds nothing but what the row
        // sets.
        SwapPuzzle g;
        g.board = c.board;
        g.hand = c.hand;
        Table t;
        t.step(g, c.in);
        EXPECT_EQ(g.hand, c.hand_after) << c.name;
        EXPECT_EQ(t.sound, c.sound) << c.name;
        EXPECT_EQ(g.cleared, c.cleared) << c.name;
    }
}

// ---- lights out ---------------------------------------------------------------------------------

TEST(LightsOut, PressTogglesTheCellAndItsNeighboursOnTheBoard) {
    struct Case {
        std::int32_t row, column;
        // Indices are row * 8 + column, with the pressed cell first and then its neighbours. Row
        // 3, column 4 is 28, with 20 above, 36 below, 27 to the left and 29 to the right.
        std::vector<std::int32_t> lit;
    };
    // The two corners and the top edge show that a press does not wrap around: (0, 0) lights three
    // cells and (0, 5) four.
    for (const Case& c : {Case{0, 0, {0, 1, 8}}, Case{3, 4, {28, 20, 36, 27, 29}}, Case{7, 7, {63, 55, 62}},
                          Case{0, 5, {5, 13, 4, 6}}}) {
        LightsOut g;
        g.press(c.row, c.column);
        std::vector<std::int32_t> lit;
        for (std::int32_t i = 0; i < 64; ++i)
            if (g.grid[static_cast<std::size_t>(i)]) lit.push_back(i);
        std::vector<std::int32_t> want = c.lit;
        // The grid is scanned in rising order while the table starts with the pressed cell, so the
        // wanted list is sorted before comparing.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(lit, want) << c.row << "," << c.column;
    }
}

TEST(LightsOut, SolvedAllLitOrAllDark) {
    // Both uniform grids count as solved, so the same click has to clear from either side.
    for (const std::uint8_t target : {0, 1}) {
        LightsOut g;
        g.grid.fill(target);
        g.press(4, 4);  // one click at (4, 4) undoes it: cells are 100 x 75 at 800 x 600
        Table t;
        t.step(g, input(450, 330, kLeft));
        EXPECT_TRUE(g.cleared);
        EXPECT_EQ(t.sound, 4);
        EXPECT_EQ(g.score(), 640);
        EXPECT_EQ(g.last_column, 4);
        EXPECT_EQ(g.last_row, 4);
    }
    // A click at x = 800 is just off the board. It makes no sound, and the last column reads -2,
    // which is no column of the board.
    LightsOut g;
    Table t;
    t.step(g, input(800, 0, kLeft));
    EXPECT_EQ(t.sound, kNoSound);
    EXPECT_EQ(g.last_column, -2);
}

// ---- cycle --------------------------------------------------------------------------------------

TEST(CyclePuzzle, CellsChooseTheirMoves) {
    struct Case {
        std::int32_t row, column, move;
        // Positions in the order the values travel: p0 goes to p1, p1 to p2, p2 to p3, and p3 back
        // to p0.
        std::array<std::int32_t, 4> line;  // positions p0..p3
    };
    // Each line has a move for either direction, chosen from its two end cells. Moves 0 and 2 turn
    // column 1 down and up, 1 and 3 column 2, 4 and 6 row 1, 5 and 7 row 2.
    const Case cases[] = {{0, 1, 0, {1, 5, 9, 13}},  {0, 2, 1, {2, 6, 10, 14}}, {3, 1, 2, {13, 9, 5, 1}},
                          {3, 2, 3, {14, 10, 6, 2}}, {1, 0, 4, {4, 5, 6, 7}},   {2, 0, 5, {8, 9, 10, 11}},
                          {1, 3, 6, {7, 6, 5, 4}},   {2, 3, 7, {11, 10, 9, 8}}};
    for (const Case& c : cases) {
        CyclePuzzle g;
        // On the solved board a position's number is also its value, so the line serves as both.
        // After move 0, cell 1 holds 13 and cell 5 holds 1.
        g.board = solved();
        Table t;
        t.step(g, input(c.column * 200 + 5, c.row * 150 + 5, kLeft));
        EXPECT_EQ(g.last_move, c.move);
        EXPECT_EQ(t.sound, 0);
        // p3's value came to p0, the others moved one along.
        EXPECT_EQ(g.board[static_cast<std::size_t>(c.line[0])], c.line[3]);
        for (std::size_t k = 1; k < 4; ++k) EXPECT_EQ(g.board[static_cast<std::size_t>(c.line[k])], c.line[k - 1]);
    }
    // Corners and inner cells choose no move. The click still sounds, but the board and the last
    // move stay as they were.
    for (const auto& [row, column] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 2}, std::pair{3, 3}}) {
        CyclePuzzle g;
        g.board = solved();
        // Two exchanged values keep the board unsolved, so the step tests a click without a move
        // and not a finished board.
        g.board[0] = 1;
        g.board[1] = 0;
        const auto before = g.board;
        Table t;
        t.step(g, input(column * 200 + 5, row * 150 + 5, kLeft));
        EXPECT_EQ(g.board, before);
        EXPECT_EQ(t.sound, 0);
        EXPECT_EQ(g.last_move, -1);
    }
}

TEST(CardCyclePuzzle, DrawsANewCardEveryFrameAndFollowsThePointer) {
    Table t;
    CardCyclePuzzle g = t.make<CardCyclePuzzle>();
    for (int i = 0; i < 5; ++i) {
        // A copy of the generator foretells the card without touching the real one. Equal states
        // after the step show that a frame takes this one draw and no more, which keeps later
        // draws in order.
        MinigameRng expected = t.rng;
        const auto card = static_cast<std::int32_t>(expected.signed_below(52));
        // No button is pressed, so the card changes on plain pointer frames as well.
        t.step(g, input(100 + i, 200));
        EXPECT_EQ(g.card, card);
        EXPECT_EQ(t.rng.state(), expected.state());
        EXPECT_EQ(g.pointer_x, 100 + i);
    }
}

// ---- pieces -------------------------------------------------------------------------------------

// 800 x 600: units 100 x 75, half units 50 x 37; frame cell k at (50 + (2c + 1) * 100, 37 + (2r + 1) * 75).
struct At {
    std::int32_t x, y;
};
// Frame cells stand two units apart, which leaves a gap one unit wide between them. Cell 4 is row
// 1, column 1, at (50 + 3 * 100, 37 + 3 * 75) = (350, 262).
At frame_cell(std::int32_t k) { return {50 + (2 * (k % 3) + 1) * 100, 37 + (2 * (k / 3) + 1) * 75}; }

// Keeps the targets that make gave but stops all pieces at the origin. No piece moves or leaves on
// its own then, and a test places just the ones it is about.
PiecePuzzle still_pieces() {
    Table t;
    PiecePuzzle g = t.make<PiecePuzzle>();
    for (auto& p : g.pieces) {
        p.x = 0;
        p.y = 0;
        p.vx = 0;
        p.vy = 0;
        p.flying = true;
    }
    return g;
}

TEST(PiecePuzzle, CatchTheTopmostPiece) {
    PiecePuzzle g = still_pieces();
    // Pieces 3 and 11 overlap at (360, 340), which lies 60 and 40 pixels inside the first and 10
    // and 10 inside the second. The higher index is on top and is caught.
    g.pieces[3].x = 300;
    g.pieces[3].y = 300;
    g.pieces[11].x = 350;
    g.pieces[11].y = 330;
    Table t;
    t.step(g, input(360, 340, kLeft));  // under both
    EXPECT_EQ(g.held, 11);
    EXPECT_FALSE(g.pieces[11].flying);
    EXPECT_EQ(t.sound, 0);
    // The pointer goes elsewhere without a press. The piece's own position is not changed by that
    // while it is held.
    t.step(g, input(50, 500));  // a held piece does not move
    EXPECT_EQ(g.pieces[11].x, 350);
}

TEST(PiecePuzzle, Drops) {
    struct Case {
        std::string name;
        // The cell the held piece belongs to. It is written over the piece's own target, so a row
        // does not depend on the deal.
        std::int32_t target;
        bool cell0_placed;
        At at;
        std::uint8_t sound;
        // Filled cells after the drop, including cell 0 when the row had it filled beforehand.
        std::int32_t placed;
    };
    const At c0 = frame_cell(0), c4 = frame_cell(4);
    // Cell 0 starts at (150, 112), so x = 140 falls in the margin beside it. The extreme pointers
    // must not overflow into some valid cell. A filled cell is ignored without a sound, unlike an
    // empty one that is not the target.
    const std::vector<Case> cases = {
        {"own cell", 0, false, {c0.x + 10, c0.y + 10}, 1, 1},
        {"another empty cell", 0, false, {c4.x + 10, c4.y + 10}, 2, 0},
        {"a placed cell", 1, true, {c0.x + 10, c0.y + 10}, kNoSound, 1},
        {"between cells", 0, false, {c0.x - 10, c0.y + 10}, kNoSound, 0},
        {"far outside", 0, false, {INT32_MIN, INT32_MIN}, kNoSound, 0},
        {"far beyond", 0, false, {INT32_MAX, INT32_MAX}, kNoSound, 0},
    };
    for (const Case& c : cases) {
        PiecePuzzle g = still_pieces();
        g.placed[0] = c.cell0_placed;
        g.pieces[2].target = c.target;
        g.pieces[2].flying = false;
        g.held = 2;
        Table t;
        t.step(g, input(c.at.x, c.at.y, kLeft));
        EXPECT_EQ(t.sound, c.sound) << c.name;
        // Whatever the drop hits, the hand is empty afterwards and the piece flies again, even
        // when its cell has just been filled.
        EXPECT_EQ(g.held, -1) << c.name;
        EXPECT_TRUE(g.pieces[2].flying) << c.name;
        EXPECT_EQ(static_cast<std::int32_t>(std::count(g.placed.begin(), g.placed.end(), true)), c.placed) << c.name;
    }
}

TEST(PiecePuzzle, LastPlacementClears) {
    PiecePuzzle g = still_pieces();
    g.placed.fill(true);
    g.placed[8] = false;
    g.pieces[8].flying = false;
    g.held = 8;
    Table t;
    const At c8 = frame_cell(8);
    t.step(g, input(c8.x + 5, c8.y + 5, kLeft));
    EXPECT_TRUE(g.cleared);
    // The clear replaces the ordinary placement sound 1, as a step reports one sound.
    EXPECT_EQ(t.sound, 4);
    EXPECT_EQ(g.score(), 900);
}

TEST(PiecePuzzle, LeavingPiecesAreLaunchedAgain) {
    PiecePuzzle g = still_pieces();
    // Beyond the right limit W + cw = 900 after one move; the launch draws 9 outputs for a piece
    // without a target: two burnt, side, x, y and a sign and size for each speed.
    g.pieces[12].x = 899;
    // One move takes it to 899 + 3 = 902, past the limit of 900. The other pieces rest at the
    // origin and must draw nothing, or the count of outputs below would not hold.
    g.pieces[12].vx = 3;
    Table t;
    MinigameRng expected = t.rng;
    // Two burnt, three for side, x and y, and two for each of the two speeds make 2 + 3 + 4 = 9.
    for (int i = 0; i < 9; ++i) expected.next();
    t.step(g, idle());
    EXPECT_EQ(t.rng.state(), expected.state());
    EXPECT_LE(g.pieces[12].x, 900);
    // A launch that left the piece standing would keep it out of the game for good.
    EXPECT_NE(g.pieces[12].vx, 0);
}

// ---- scratch ------------------------------------------------------------------------------------

TEST(ScratchCard, StampsOnlyOnMovesOrPresses) {
    Table t;
    ScratchCard g = t.make<ScratchCard>();
    // The frames run on one card in this order, and each is judged against the pointer of the
    // frame before, so rows cannot be moved or dropped singly.
    struct Frame {
        InputSnapshot in;
        std::int32_t stamps;
        bool stamped;
    };
    const Frame frames[] = {
        {input(100, 100, kLeft), 1, true},     // pressed
        {input(100, 100, 0, kLeft), 1, false},  // held still
        {input(100, 100, 0, kLeft), 1, false},
        {input(110, 100, 0, kLeft), 2, true},   // held and moved
        {input(120, 100), 2, false},            // moved without a button
        {input(130, 100, 0, kRight), 3, true},  // right held and moved: erases
    };
    for (const Frame& f : frames) {
        t.step(g, f.in);
        EXPECT_EQ(g.stamps, f.stamps);
        EXPECT_EQ(g.stamped, f.stamped);
    }
}

TEST(ScratchCard, StampsAtTheCanvasEdges) {
    struct Case {
        std::int32_t x, y;
        bool counted;
        Rect rect;
    };
    // The brush is 64 pixels square and reaches from 32 before the pointer to 31 after it. At x =
    // -32 its last column is -1, so nothing is hit, and at -31 one column remains. At 831 the
    // first column is 799, the last one on the canvas, and 832 misses. A miss does not count as a
    // stamp.
    const Case cases[] = {
        {-32, 100, false, {}},  {-31, 100, true, {0, 68, 1, 64}},    {100, -32, false, {}},
        {831, 100, true, {799, 68, 1, 64}}, {832, 100, false, {}},   {100, 632, false, {}},
        {0, 0, true, {0, 0, 32, 32}},       {INT32_MIN, 0, false, {}}, {INT32_MAX, INT32_MAX, false, {}},
    };
    for (const Case& c : cases) {
        Table t;
        ScratchCard g = t.make<ScratchCard>();
        t.step(g, input(c.x, c.y, kLeft));
        EXPECT_EQ(g.stamps, c.counted ? 1 : 0) << c.x << "," << c.y;
        // After a miss there is no stamp whose rectangle could be compared.
        if (c.counted) {
            EXPECT_EQ(g.last_stamp, c.rect) << c.x << "," << c.y;
        }
    }
}

TEST(ScratchCard, PaintAndEraseMixThePixel) {
    Table t;
    ScratchCard g = t.make<ScratchCard>();
    const std::uint32_t m = g.brush[32 * 64 + 32];  // the brush centre under the pointer
    // With a weight of zero the paint would change nothing, and the checks below would pass
    // without testing the mix.
    ASSERT_GT(m, 0u);
    g.stamp(200, 100, false);
    const std::uint32_t p = g.canvas.pixels[100 * 800 + 200];
    // The mix for one colour channel: weight m of 256 for the new colour, the rest for what is
    // there, rounded down. Channels are mixed apart so that none carries into its neighbour.
    const auto mix = [&](std::uint32_t c, std::uint32_t d) { return (c * m + d * (256 - m)) >> 8; };
    // The red channel of paint and canvas is 0xF0 in both, so it stays 0xF0 whatever the weight.
    // Green and blue show the blend.
    EXPECT_EQ(p, (mix(0xF0, 0xF0) << 16) | (mix(0x50, 0xF0) << 8) | mix(0x78, 0xF0));
    g.stamp(200, 100, true);
    const std::uint32_t q = g.canvas.pixels[100 * 800 + 200];
    // Erasing blends toward the blank colour starting from the painted pixel p. It does not
    // restore the pixel at once, so p's channels go into the expected value.
    EXPECT_EQ(q, (mix(0xF0, p >> 16) << 16) | (mix(0xF0, (p >> 8) & 0xFF) << 8) | mix(0xF0, p & 0xFF));
    EXPECT_EQ(g.canvas.pixels[0], 0xF0F0F0u);  // outside the brush
}

// The scratch game has no end rule: it is never cleared, however much is painted.
TEST(ScratchCard, NeverEnds) {
    Table t;
    ScratchCard g = t.make<ScratchCard>();
    for (std::int32_t y = 0; y < 600; y += 20)
        for (std::int32_t x = 0; x < 800; x += 20) t.step(g, input(x, y, kLeft));
    EXPECT_FALSE(g.cleared);
    // Steps of 20 over 600 x 800 give 30 rows of 40 points. Each is a press on the canvas and
    // scores one.
    EXPECT_EQ(g.score(), 30 * 40);
}

}  // namespace
}  // namespace corvale
