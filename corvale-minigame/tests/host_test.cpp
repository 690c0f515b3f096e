// The host: dispatch by kind, the generator, status and score reporting, sound and redraw.

#include <gtest/gtest.h>

#include "corvale/gfx/framebuffer.hpp"
#include "corvale/minigame/host.hpp"
#include "minigame_test_util.hpp"

namespace corvale {
namespace {

using testing::idle;
using testing::input;
using testing::kLeft;

// The next state is the old one times a constant plus a constant, taken modulo 2^64, and the
// output is the upper 32 bits of that new state, not of the old one. Every count of draws in these
// tests rests on this: equal states after equal seeds mean equal numbers of draws.
TEST(MinigameRng, StepAndOutput) {
    MinigameRng rng;
    EXPECT_EQ(rng.state(), 0x5EEDC0DE12345678ull);
    // Both operands are unsigned 64-bit, so the overflow wraps as the generator needs; signed
    // arithmetic here would be undefined.
    const std::uint64_t next_state = 0x5EEDC0DE12345678ull * 0x5851F42D4C957F2Dull + 0x14057B7EF767814Full;
    EXPECT_EQ(rng.next(), static_cast<std::uint32_t>(next_state >> 32));
    EXPECT_EQ(rng.state(), next_state);
    // Signed remainders are made non-negative: an output with the top bit set.
    rng.set_state(0);
    for (int i = 0; i < 64; ++i) {
        // A copy is advanced to look at the raw output, so the call on rng below consumes that
        // same output.
        MinigameRng peek = rng;
        const auto as_signed = static_cast<std::int32_t>(peek.next());
        const std::int64_t r = rng.signed_below(7);
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 7);
        // The remainder must stay congruent to the signed output. For an output of -3 the C++
        // remainder is -3 and the result is 4; the difference 7 divides by 7. The 64-bit type of r
        // keeps the subtraction from overflowing.
        EXPECT_EQ((r - as_signed) % 7, 0);
    }
}

TEST(MinigameKindNumbers, OnlyZeroToTenAreKinds) {
    for (std::int32_t n : {-1, 11, 255, INT32_MIN}) EXPECT_FALSE(minigame_kind(n).has_value()) << n;
    for (std::int32_t n = 0; n <= 10; ++n) EXPECT_EQ(static_cast<std::int32_t>(*minigame_kind(n)), n);
}

TEST(MinigameHost, BeforeAnyStartReportsNoGame) {
    MinigameHost host;
    EXPECT_TRUE(host.redraw());
    EXPECT_EQ(host.resources().screen_width, 800);
    EXPECT_EQ(host.resources().card_height, 144);
    EXPECT_EQ(host.resources().tile_height, 44);
    const MinigameStep s = host.step(input(10, 10, kLeft));
    EXPECT_EQ(s.status, MinigameStep::kNoGame);
    EXPECT_EQ(host.sound_event(), kNoSound);
    EXPECT_FALSE(host.has_game());
    Framebuffer fb(64, 48);
    // A colour other than black, so that a draw which merely clears the buffer would show up as
    // well.
    fb.pixels.assign(fb.pixels.size(), 0x123456u);
    host.draw(fb);  // nothing to draw
    EXPECT_EQ(fb.pixels[0], 0x123456u);
}

TEST(MinigameHost, EveryKindStartsAsItsVariantAndRuns) {
    MinigameHost host;
    // One host serves all kinds in turn, so each start after the first also replaces a game that
    // is still running.
    for (std::int32_t k = 0; k < kMinigameKinds; ++k) {
        host.start(*minigame_kind(k));
        ASSERT_TRUE(host.has_game());
        // Code that picks a game by std::get or by index relies on the variant's alternatives
        // standing in the order of the kind numbers; inserting one in the middle breaks this.
        EXPECT_EQ(host.game()->state().index(), static_cast<std::size_t>(k));
        EXPECT_EQ(static_cast<std::int32_t>(host.game()->kind()), k);
        const MinigameStep s = host.step(idle());
        EXPECT_EQ(s.status, MinigameStep::kRunning) << "kind " << k;
        EXPECT_EQ(s.score, host.game()->score());
    }
}

TEST(TrumpDeck, DrawsOnePerCardAndNoneForTinyDecks) {
    struct Case {
        std::int32_t n;
        std::size_t size;
        int draws;
    };
    for (const Case c : {Case{52, 52, 52}, Case{54, 54, 54}, Case{3, 3, 3}, Case{2, 2, 0}, Case{1, 1, 0}, Case{0, 0, 0},
                         Case{-5, 0, 0}}) {
        // Both generators begin at the same default seed. Advancing the second by the expected
        // number of draws turns the state comparison below into an exact count of what the shuffle
        // consumed.
        MinigameRng rng, expected;
        for (int i = 0; i < c.draws; ++i) expected.next();
        const auto deck = trump::shuffled_deck(c.n, rng);
        EXPECT_EQ(deck.size(), c.size) << c.n;
        EXPECT_EQ(rng.state(), expected.state()) << c.n;
        // Sorting a copy and finding 0, 1, 2 and so on proves a permutation: no card lost, none
        // doubled.
        std::vector<std::int32_t> sorted(deck);
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(sorted[i], static_cast<std::int32_t>(i));
    }
    MinigameRng rng;
    EXPECT_EQ(trump::shuffled_deck(2, rng), (std::vector<std::int32_t>{0, 1}));
}

// A cleared game keeps reporting its status and score until the next start replaces it.
TEST(MinigameHost, EndedGameKeepsItsStatusUntilTheNextStart) {
    MinigameHost host;
    host.start(MinigameKind::CyclePuzzle);
    // A reference into the running game, so the edits below act on what the host steps. It belongs
    // to this game and must not be used after the next start.
    auto& cycle = std::get<CyclePuzzle>(host.game()->state());
    for (std::int32_t i = 0; i < 16; ++i) cycle.board[static_cast<std::size_t>(i)] = i;
    // A column has four cells, so this move and the three clicks make four shifts and bring each
    // piece back to its own cell.
    cycle.apply_move(0);  // one move away: column 1 moved down once; three more clicks undo it
    for (int i = 0; i < 3; ++i) host.step(input(250, 10, kLeft));  // cell (0, 1) moves column 1 down
    MinigameStep s = host.step(idle());
    EXPECT_EQ(s.status, MinigameStep::kCleared);
    EXPECT_EQ(s.score, 800);
    // The same click would turn column 1 in a running game. Here it must change nothing: 16 pieces
    // in place at 50 points stay 800, and no sound is requested.
    for (int i = 0; i < 3; ++i) {
        s = host.step(input(250, 10, kLeft));
        EXPECT_EQ(s.status, MinigameStep::kCleared);
        EXPECT_EQ(s.score, 800);
        EXPECT_EQ(host.sound_event(), kNoSound);
    }
    host.start(MinigameKind::CyclePuzzle);
    EXPECT_FALSE(host.cleared());
    EXPECT_EQ(host.step(idle()).status, MinigameStep::kRunning);
}

TEST(MinigameHost, SoundEventIsTheLastStepsRequest) {
    MinigameHost host;
    host.start(MinigameKind::LightsOut);
    host.step(input(10, 10, kLeft));
    EXPECT_EQ(host.sound_event(), 0);
    // A step without a request resets the event, so a sound is heard once and not again on each
    // following frame.
    host.step(idle());
    EXPECT_EQ(host.sound_event(), kNoSound);
    host.step(input(10, 10, kLeft));
    host.set_sound_event(kNoSound);  // what the screen does after reading it
    EXPECT_EQ(host.sound_event(), kNoSound);
}

TEST(MinigameHost, FailedGameReportsStatusTwo) {
    MinigameHost host;
    host.start(MinigameKind::GolfPatience);
    auto& golf = std::get<GolfPatienceGame>(host.game()->state());
    // The position is set just before the end of a draw, so that a single idle step lands the
    // card, finds the stock empty and no column card to play, and ends the game.
    golf.phase = GolfPatienceGame::kDrawing;
    golf.draw_timer.counter = 9;
    golf.stock_count = 0;
    golf.drawn_card = 6;                          // rank 6 onto the waste
    for (auto& card : golf.columns) card = 0;     // only aces (rank 0) left: none fits a 6
    const MinigameStep s = host.step(idle());
    EXPECT_EQ(s.status, MinigameStep::kFailed);
    EXPECT_EQ(host.sound_event(), 5);
    EXPECT_TRUE(host.failed());
}

// Scores of every kind from prepared positions.
TEST(MinigameHost, ScoreOfEveryKind) {
    GameResources res;
    MinigameRng rng;
    GameContext ctx{res, rng};
    struct Case {
        const char* name;
        Minigame game;
        std::int32_t score;
    };
    std::vector<Case> cases;
    {
        PiecePuzzle g = PiecePuzzle::make(ctx);
        // Three of nine pieces placed, at 100 points each.
        g.placed = {true, false, true, false, false, false, false, false, true};
        cases.push_back({"piece", Minigame(std::move(g)), 300});
    }
    {
        SwapPuzzle g;
        // 15 - i equals i for no whole number, so this filling leaves every cell wrong. Cell 3 is
        // then put right for 50 points, and the hole in cell 5 earns nothing.
        for (std::int32_t i = 0; i < 16; ++i) g.board[static_cast<std::size_t>(i)] = 15 - i;  // none in place
        g.board[3] = 3;
        g.board[5] = SwapPuzzle::kHole;
        cases.push_back({"swap", Minigame(g), 50});
    }
    {
        ScratchCard g = ScratchCard::make(ctx);
        g.stamps = 17;
        cases.push_back({"scratch", Minigame(std::move(g)), 17});
    }
    {
        LightsOut g;
        g.grid.fill(0);
        // The three expected values fit ten points per cell of the larger group, lit or dark: 40
        // lit gives 400, 64 dark gives 640, and an even split of 32 gives 320, the lowest
        // possible.
        for (int i = 0; i < 40; ++i) g.grid[static_cast<std::size_t>(i)] = 1;
        cases.push_back({"lights", Minigame(g), 400});
        g.grid.fill(0);
        cases.push_back({"lights dark", Minigame(g), 640});
        for (int i = 0; i < 32; ++i) g.grid[static_cast<std::size_t>(i)] = 1;
        cases.push_back({"lights half", Minigame(g), 320});
    }
    {
        CyclePuzzle g;
        for (std::int32_t i = 0; i < 16; ++i) g.board[static_cast<std::size_t>(i)] = i;
        // Twelve of the sixteen cells are still right, at 50 points each. The card version wraps
        // the same puzzle and must score alike.
        g.apply_move(4);  // row 1 rotates: its four cells leave their places
        cases.push_back({"cycle", Minigame(g), 600});
        CardCyclePuzzle c;
        c.inner = g;
        cases.push_back({"card cycle", Minigame(c), 600});
    }
    {
        PairPatience g = PairPatience::make(ctx);
        // One card in the grid and ten in the stock leave 11 of 52, so 41 are gone at 20 points
        // each.
        g.grid.fill(-1);
        g.grid[0] = 5;
        g.stock_count = 10;
        cases.push_back({"pair", Minigame(g), 20 * 41});
    }
    {
        PyramidPatience g = PyramidPatience::make(ctx);
        // Cells 21 to 27 are the bottom row of seven: 7 times 25 is 175.
        for (int k = 21; k < 28; ++k) g.pyramid[static_cast<std::size_t>(k)] = -1;
        cases.push_back({"pyramid", Minigame(g), 175});
    }
    {
        GolfPatienceGame g = GolfPatienceGame::make(ctx);
        // The counts add up to 27 of the 35 cards dealt, so 8 are gone at 30 points each.
        g.column_counts = {5, 4, 3, 0, 5, 5, 5};
        cases.push_back({"golf", Minigame(g), 30 * 8});
    }
    {
        TileConnectGame g = TileConnectGame::make(ctx);
        // Two cells of a full deal stop being tiles, one as a back and one as empty, and both
        // count ten points.
        g.board.cells[TileBoard::cell(1, 1)] = mahjong::kBack;  // a back is no tile
        g.board.cells[TileBoard::cell(1, 2)] = 0;
        cases.push_back({"connect", Minigame(g), 20});
        TileLineGame l = TileLineGame::make(ctx);
        for (std::int32_t c = 1; c <= 18; ++c) l.board.cells[static_cast<std::size_t>(TileBoard::cell(8, c))] = 0;
        cases.push_back({"line", Minigame(l), 180});
    }
    for (const Case& c : cases) EXPECT_EQ(c.game.score(), c.score) << c.name;
}

// Random clicks and pointer positions, the 32-bit limits among them, through every kind: the
// games keep their invariants and never report anything but a status and a score.
TEST(MinigameHost, EveryKindSurvivesRandomInput) {
    MinigameRng dice;
    // A fixed seed makes a failing run repeatable. The dice carry on from kind to kind, so adding
    // a draw shifts the input of all later frames.
    dice.set_state(7);
    const std::int32_t extremes[] = {INT32_MIN, -1, 0, 799, 800, 599, 600, INT32_MAX};
    Framebuffer fb(800, 600);
    for (std::int32_t k = 0; k < kMinigameKinds; ++k) {
        MinigameHost host;
        host.start(*minigame_kind(k));
        for (int frame = 0; frame < 1500; ++frame) {
            InputSnapshot in;
            const std::uint32_t roll = dice.next();
            // One roll in eight gives an extreme x and a different one in eight an extreme y,
            // never both in a frame. Otherwise x runs from -10 to 809 and y from -10 to 609, a
            // little past each edge.
            in.pointer_x = roll % 8 == 0 ? extremes[dice.next() % 8] : static_cast<std::int32_t>(dice.next() % 820) - 10;
            in.pointer_y = roll % 8 == 1 ? extremes[dice.next() % 8] : static_cast<std::int32_t>(dice.next() % 620) - 10;
            in.buttons_pressed = static_cast<std::uint8_t>(dice.next() % 3 == 0 ? dice.next() % 8 : 0);
            // A button pressed in this frame is also down in it; on top of that the lowest button
            // is sometimes held without a new press.
            in.buttons_down = static_cast<std::uint8_t>(in.buttons_pressed | (dice.next() % 4 == 0 ? 1 : 0));
            const MinigameStep s = host.step(in);
            ASSERT_LE(s.status, MinigameStep::kFailed) << "kind " << k;
            ASSERT_GE(s.score, 0) << "kind " << k;
            if (frame % 25 == 0) {
                // The whole buffer is marked dirty, so that the draw isn't limited to what the
                // last steps touched.
                fb.dirty.set_full();
                host.draw(fb);
            }
        }
    }
}

}  // namespace
}  // namespace corvale
