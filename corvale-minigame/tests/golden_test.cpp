// Golden images of the game drawings (exact: every rule is integer arithmetic), and the changed
// rectangles the partial redraws mark. See tests/data/README.md for regenerating references.

#include <gtest/gtest.h>

#include "corvale/gfx/framebuffer.hpp"
#include "corvale/minigame/host.hpp"
#include "corvale/fixtures/golden.hpp"
#include "minigame_test_util.hpp"

namespace corvale {
namespace {

using testing::input;
using testing::kLeft;
using testing::kRight;
using testing::Table;

// The screen's own background under every game, as the mini-game screen draws it.
Framebuffer screen() {
    Framebuffer fb(800, 600);
    fb.fill_rect(0, 0, 800, 600, 0x101820);
    fb.dirty.set_full();
    return fb;
}

TEST(MinigameGolden, CardsInFlight) {
    Table t;
    PairPatience pair = t.make<PairPatience>();
    for (int i = 0; i < 20; ++i) t.step(pair, testing::idle());  // the opening deal, half way
    Framebuffer fb = screen();
    pair.draw(fb);
    golden::expect_matches("cards_in_flight", fb);

    GolfPatienceGame golf = t.make<GolfPatienceGame>();
    golf.phase = GolfPatienceGame::kMoving;
    golf.moving_slot = 2 + 5 * 2 + 4;
    golf.move.counter = 8;  // a column card fading on its way to the waste
    Framebuffer golf_fb = screen();
    golf.draw(golf_fb);
    golden::expect_matches("golf_card_to_waste", golf_fb);
}

TileConnectGame path_position() {
    Table t;
    TileConnectGame g = t.make<TileConnectGame>();
    g.board.cells.fill(0);
    for (std::int32_t c = 1; c <= 18; ++c) g.board.cells[static_cast<std::size_t>(TileBoard::cell(5, c))] = 10 + 2 * c;
    g.board.cells[TileBoard::cell(4, 2)] = 137;
    g.board.cells[TileBoard::cell(6, 16)] = 140;
    g.board.cells[TileBoard::cell(7, 7)] = mahjong::kBack;
    g.phase = TileGameBase::kPlay;
    return g;
}

TEST(MinigameGolden, TilePath) {
    TileConnectGame g = path_position();
    Table t;
    t.step(g, input(2 * 32 + 5, 4 * 44 + 5, kLeft));
    t.step(g, input(16 * 32 + 5, 6 * 44 + 5, kLeft));
    ASSERT_EQ(g.phase, TileConnectGame::kPath);
    ASSERT_EQ(g.path.turns, 2u);
    for (int i = 0; i < 16; ++i) t.step(g, testing::idle());  // second segment half drawn
    Framebuffer fb = screen();
    g.draw(fb);
    golden::expect_matches("tile_path", fb);
}

TEST(MinigameGolden, TileFall) {
    TileConnectGame g = path_position();
    Table t;
    t.step(g, input(2 * 32 + 5, 4 * 44 + 5, kLeft));
    t.step(g, input(16 * 32 + 5, 6 * 44 + 5, kLeft));
    t.step(g, input(0, 0, kRight));  // the flower pair leaves at once
    ASSERT_EQ(g.phase, TileConnectGame::kFlowerWait);
    t.step(g, input(0, 0, kRight));  // no wait either
    ASSERT_EQ(g.phase, TileConnectGame::kFalling);
    for (int i = 0; i < 12; ++i) t.step(g, testing::idle());
    ASSERT_EQ(g.phase, TileConnectGame::kFalling);
    Framebuffer fb = screen();
    g.draw(fb);
    golden::expect_matches("tile_fall", fb);
}

TEST(MinigameGolden, ScratchCanvas) {
    MinigameHost host;
    host.start(MinigameKind::ScratchCard);
    for (std::int32_t i = 0; i < 40; ++i) host.step(input(100 + 12 * i, 150 + 6 * i, i == 0 ? kLeft : 0, kLeft));
    host.step(input(300, 200, kRight));  // the right button erases across the stroke
    for (std::int32_t i = 0; i < 10; ++i) host.step(input(300 + 10 * i, 200 + 10 * i, 0, kRight));
    host.step(input(30, 580, kLeft));  // clipped at the canvas corner
    Framebuffer fb = screen();
    host.draw(fb);
    golden::expect_matches("scratch_canvas", fb);
}

// Without a whole-screen mark the partial redraws touch and mark only what changed.
TEST(MinigameDrawing, PartialRedrawsMarkWhatTheyDraw) {
    {
        LightsOut g;
        g.last_column = 0;
        g.last_row = 0;
        Framebuffer fb(800, 600);
        g.draw(fb);
        ASSERT_FALSE(fb.dirty.is_full());
        EXPECT_EQ(fb.dirty.area(), 4u * 100 * 75);  // the corner cell and its three neighbours
        EXPECT_EQ(fb.pixels[0], 0x3C8CD2u);
        EXPECT_EQ(fb.pixels[300 * 800 + 400], 0u);
    }
    {
        CyclePuzzle g;
        for (std::int32_t i = 0; i < 16; ++i) g.board[static_cast<std::size_t>(i)] = i;
        g.last_move = 5;
        Framebuffer fb(800, 600);
        g.draw(fb);
        EXPECT_EQ(fb.dirty.rects().size(), 4u);
        EXPECT_EQ(fb.dirty.rects()[0], (Rect{0, 300, 200, 150}));
    }
    {
        Table t;
        ScratchCard g = t.make<ScratchCard>();
        t.step(g, input(10, 20, kLeft));
        Framebuffer fb(800, 600);
        g.draw(fb);
        ASSERT_EQ(fb.dirty.rects().size(), 1u);
        EXPECT_EQ(fb.dirty.rects()[0], (Rect{0, 0, 42, 52}));
        EXPECT_EQ(fb.pixels[0], g.canvas.pixels[0]);
        EXPECT_NE(fb.pixels[0], 0xF0F0F0u);  // painted, and copied
        EXPECT_EQ(fb.pixels[599 * 800 + 799], 0u);  // outside the stamp: not copied
    }
}

// Whatever the pointer holds, the drawings built from it stay in range: at the 32-bit limits the
// hand, the held piece and the card under the pointer lie off screen and change nothing there.
TEST(MinigameDrawing, PointerAtTheLimitsDrawsOffScreen) {
    for (const auto& [x, y] : {std::pair{INT32_MIN, INT32_MIN}, std::pair{INT32_MAX, INT32_MAX}, std::pair{INT32_MIN, INT32_MAX}}) {
        Table t;
        SwapPuzzle swap = t.make<SwapPuzzle>();
        swap.hand = 3;
        t.step(swap, input(x, y));
        PiecePuzzle piece = t.make<PiecePuzzle>();
        piece.held = 0;
        piece.pieces[0].flying = false;
        for (auto& p : piece.pieces) p.vx = p.vy = 0;
        t.step(piece, input(x, y));
        CardCyclePuzzle card = t.make<CardCyclePuzzle>();
        t.step(card, input(x, y));

        Framebuffer a = screen(), b = screen();
        swap.draw(a);
        const std::uint32_t hand_colour_free = a.pixels[300 * 800 + 400];
        swap.hand = SwapPuzzle::kHole;
        swap.draw(b);
        EXPECT_EQ(a.pixels, b.pixels) << x << "," << y;
        EXPECT_EQ(hand_colour_free, b.pixels[300 * 800 + 400]);

        Framebuffer c = screen(), d = screen();
        piece.draw(c);
        piece.held = -1;
        piece.draw(d);
        EXPECT_EQ(c.pixels, d.pixels) << x << "," << y;

        Framebuffer e = screen(), f = screen();
        card.draw(e);
        card.inner.draw(f);
        EXPECT_EQ(e.pixels, f.pixels) << x << "," << y;
        EXPECT_TRUE(e.dirty.is_full());
    }
}

}  // namespace
}  // namespace corvale
