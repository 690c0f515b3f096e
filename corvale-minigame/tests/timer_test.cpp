// Every timed phase: its length without input, and how a click shortens it (for the card games
// only after the phase's first frame; the tile games' intro, path and waits at once).

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "corvale/minigame/host.hpp"
#include "minigame_test_util.hpp"

namespace corvale {
namespace {

using testing::idle;
using testing::input;
using testing::kLeft;
using testing::Table;

// Reads the phase of whichever game is inside, so one loop can time them all.
std::uint8_t phase_of(const Minigame& g) {
    return std::visit(
        [](const auto& s) -> std::uint8_t {
            // The visitor is compiled for each kind of game, and not every kind need have a phase.
            // The compile-time test keeps s.phase out of those without one, and the fixed return
            // type gives all branches the same type.
            if constexpr (requires { s.phase; })
                return s.phase;
            else
                return 0;
        },
        g.state());
}

struct Case {
    std::string name;
    // A function and not a finished game, because each row is played twice and the second run must
    // begin afresh.
    std::function<Minigame(GameContext&)> make;
    int length;        // steps without input until the phase changes
    int click_steps;   // steps until it changes when every step clicks
};

// Deals a game, lets the setup change it and wraps it as a Minigame. The setup is kept by value
// since the returned function outlives this call. Game must be named by the caller, as it cannot
// be deduced from a lambda.
template <typename Game>
std::function<Minigame(GameContext&)> prepared(std::function<void(Game&)> setup) {
    return [setup](GameContext& ctx) {
        Game g = Game::make(ctx);
        setup(g);
        return Minigame(std::move(g));
    };
}

int steps_until_phase_changes(const Case& c, bool click) {
    GameResources res;
    MinigameRng rng;
    GameContext make_ctx{res, rng};
    Minigame g = c.make(make_ctx);
    const std::uint8_t start = phase_of(g);
    // The step in which the phase changes is counted, so a click that works at once gives 1.
    for (int n = 1; n <= 1000; ++n) {
        GameContext ctx{res, rng};
        // A click far from anything, so only the timer hears it.
        g.step(click ? input(-500, -500, kLeft) : idle(), ctx);
        // A phase may also finish by ending the game, perhaps without a new phase, so a clear or a
        // failure stops the count too.
        if (phase_of(g) != start || g.cleared() || g.failed()) return n;
    }
    // No row expects -1, so a phase that never ends shows up as a failed comparison.
    return -1;
}

TEST(Timers, PhaseLengthsAndClicks) {
    // Most rows enter their phase by hand instead of through the click that normally starts it.
    // The setup must therefore also fill the fields that click would have set, such as the chosen
    // cells, targets and lengths.
    const std::vector<Case> cases = {
        {"pair opening", prepared<PairPatience>([](PairPatience&) {}), 39, 2},
        {"pair removal",
         prepared<PairPatience>([](PairPatience& g) {
             g.selected = 0; g.second = 1; g.phase = PairPatience::kRemoving; }), 20, 2},
        {"pair closing",
         prepared<PairPatience>([](PairPatience& g) {
             g.grid[0] = -1;
             // With cell 0 empty, each card from 1 to 23 closes up by one. The click on the stock
             // would have worked out these targets.
             for (std::int32_t k = 1; k < 24; ++k) g.targets[static_cast<std::size_t>(k)] = k - 1;
             g.stock_count = 0;
             g.phase = PairPatience::kClosing; }), 15, 2},
        {"pair dealing",
         prepared<PairPatience>([](PairPatience& g) { g.grid[21] = g.grid[22] = g.grid[23] = -1; g.deal(); }), 18, 2},
        {"pyramid opening", prepared<PyramidPatience>([](PyramidPatience&) {}), 43, 2},
        {"pyramid removal",
         prepared<PyramidPatience>([](PyramidPatience& g) { g.pair = {2 + 27, -1}; g.phase = PyramidPatience::kRemoving; }),
         20, 2},
        {"pyramid turning",
         prepared<PyramidPatience>([](PyramidPatience& g) { g.moving = 3; g.phase = PyramidPatience::kTurning; }), 10, 2},
        {"pyramid redeal",
         prepared<PyramidPatience>([](PyramidPatience& g) {
             // The length of this phase is stored and not fixed: five waste cards go with 15 steps
             // here, while a redeal of three cards takes 13 in the pyramid's own test.
             g.stock_count = 0; g.waste_count = 5; g.redeal.length = 15; g.phase = PyramidPatience::kRedealing; }), 15, 2},
        {"golf deal", prepared<GolfPatienceGame>([](GolfPatienceGame&) {}), 50, 2},
        {"golf card to the waste",
         prepared<GolfPatienceGame>([](GolfPatienceGame& g) { g.moving_slot = 2 + 4; g.phase = GolfPatienceGame::kMoving; }),
         20, 2},
        {"golf stock card to the waste",
         prepared<GolfPatienceGame>([](GolfPatienceGame& g) { g.drawn_card = 3; g.phase = GolfPatienceGame::kDrawing; }),
         10, 2},
        {"connect intro", prepared<TileConnectGame>([](TileConnectGame&) {}), 145, 1},
        {"line intro", prepared<TileLineGame>([](TileLineGame&) {}), 145, 1},
        {"connect path, straight",
         prepared<TileConnectGame>([](TileConnectGame& g) {
             g.board.cells.fill(0);
             g.board.cells[TileBoard::cell(4, 4)] = 1; g.board.cells[TileBoard::cell(4, 5)] = 2;
             // A second pair stays on the board, so removing the first neither clears the game nor
             // leaves it without a move.
             g.board.cells[TileBoard::cell(2, 2)] = 5; g.board.cells[TileBoard::cell(2, 3)] = 6;
             g.selected = TileBoard::cell(4, 4); g.partner = TileBoard::cell(4, 5);
             // A straight path takes 11 steps. The next row has two corners, so three straight
             // runs, and takes 3 * 11 = 33.
             g.path.turns = 0; g.phase = TileConnectGame::kPath; }), 11, 1},
        {"connect path, two corners",
         prepared<TileConnectGame>([](TileConnectGame& g) {
             g.board.cells.fill(0);
             g.board.cells[TileBoard::cell(2, 2)] = 5; g.board.cells[TileBoard::cell(2, 3)] = 6;
             g.selected = TileBoard::cell(4, 4); g.partner = TileBoard::cell(4, 5);
             g.path.turns = 2; g.phase = TileConnectGame::kPath; }), 33, 1},
        {"connect flower wait",
         prepared<TileConnectGame>([](TileConnectGame& g) {
             g.flower_wait = 25; g.phase = TileConnectGame::kFlowerWait; }), 25, 1},
        {"line wait",
         prepared<TileLineGame>([](TileLineGame& g) {
             // No cell is marked, so the row times the wait alone.
             g.marks.fill(0); g.line_wait = 25; g.phase = TileLineGame::kLineWait; }), 25, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(steps_until_phase_changes(c, false), c.length) << c.name;
        EXPECT_EQ(steps_until_phase_changes(c, true), c.click_steps) << c.name << " (clicked)";
    }
}

// The hint display asks for a redraw while its countdown runs and stays until a button.
TEST(Timers, HintCountdownStopsAtZero) {
    Table t;
    TileConnectGame g = t.make<TileConnectGame>();
    g.phase = TileGameBase::kHint;
    // A short countdown set by hand: three steps ask for a redraw while it falls from 3 to 0, and
    // the fourth finds it at zero and asks for nothing.
    g.hint_countdown = 3;
    for (int i = 0; i < 3; ++i) {
        t.step(g, idle());
        EXPECT_TRUE(t.redraw);
    }
    t.step(g, idle());
    EXPECT_FALSE(t.redraw);
    EXPECT_EQ(g.hint_countdown, 0);
    // Running out does not close the hint, and no button was pressed in these steps.
    EXPECT_EQ(g.phase, TileGameBase::kHint);
}

}  // namespace
}  // namespace corvale
