// Every kind played through MinigameHost::step from a prepared position to its end: the status
// the screen sees (cleared or failed) and the score it writes.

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

// A board index counts along the rows, twenty to a row. on_tile below splits it that way, so both
// must agree on row * 20 + column.
constexpr std::int32_t cell(std::int32_t row, std::int32_t column) { return TileBoard::cell(row, column); }
// Clicks five pixels inside the tile's corner, taking tiles as 32 wide and 44 high. For index 63,
// row 3 and column 3, that gives (3 * 32 + 5, 3 * 44 + 5) = (101, 137).
InputSnapshot on_tile(std::int32_t at) { return input((at % 20) * 32 + 5, (at / 20) * 44 + 5, kLeft); }

struct Case {
    std::string name;
    MinigameKind kind;
    // Runs after the host has started the game, so it changes a dealt state. Fields it leaves
    // alone keep what the start gave them.
    std::function<void(Minigame::State&)> prepare;
    // One step takes one click, so the position must accept its second click on the frame right
    // after the first.
    std::vector<InputSnapshot> clicks;  // then idle frames until the game ends
    // Status and score are those of the step that ends the game, not of the last click, since a
    // removal or a path may still have to run out.
    std::int32_t status;
    std::int32_t score;
};

// Builds positions a few clicks before an end. Most kinds with a losing end get two rows, one
// cleared and one failed, which differ by the cards or tiles left over.
std::vector<Case> cases() {
    std::vector<Case> out;
    out.push_back({"piece, last cell", MinigameKind::PiecePuzzle,
                   [](Minigame::State& s) {
                       auto& g = std::get<PiecePuzzle>(s);
                       g.placed.fill(true);
                       // Cell 8 is row 2, column 2 of the frame, whose corner is at (550, 412),
                       // and the click lands ten pixels inside it. Held and not flying is the
                       // state a catch leaves. The target of piece 8 is not set here, so the row
                       // relies on the start having given it cell 8.
                       g.placed[8] = false;
                       g.pieces[8].flying = false;
                       g.held = 8;
                   },
                   {input(50 + 5 * 100 + 10, 37 + 5 * 75 + 10, kLeft)}, MinigameStep::kCleared, 900});
    out.push_back({"swap, into the hole", MinigameKind::SwapPuzzle,
                   [](Minigame::State& s) {
                       auto& g = std::get<SwapPuzzle>(s);
                       // Cells are 200 x 150, so the click at (250, 160) falls in column 1, row 1,
                       // which is cell 5. That is where the hole is and where the value 5 in the
                       // hand belongs.
                       for (std::int32_t i = 0; i < 16; ++i) g.board[static_cast<std::size_t>(i)] = i;
                       g.board[5] = SwapPuzzle::kHole;
                       g.hand = 5;
                   },
                   {input(250, 160, kLeft)}, MinigameStep::kCleared, 800});
    out.push_back({"lights out, last press", MinigameKind::LightsOut,
                   [](Minigame::State& s) {
                       auto& g = std::get<LightsOut>(s);
                       g.grid.fill(1);
                       // A press is its own inverse. This one darkens a cross in the lit grid, and
                       // the click at column 450 / 100 = 4, row 330 / 75 = 4 lights it again.
                       g.press(4, 4);
                   },
                   {input(450, 330, kLeft)}, MinigameStep::kCleared, 640});
    // Move 0 turns the four cells of column 1 by one place. Four turns bring them back, so after
    // this one the board needs exactly three more. The table's functions capture this helper by
    // copy, because they are called after cases() has returned.
    const auto one_move_off = [](CyclePuzzle& g) {
        for (std::int32_t i = 0; i < 16; ++i) g.board[static_cast<std::size_t>(i)] = i;
        g.apply_move(0);
    };
    // (250, 10) is row 0, column 1, the cell that chooses move 0. The board must stay unsolved
    // after the first two clicks, which the test checks before sending the next one.
    const std::vector<InputSnapshot> three_downs(3, input(250, 10, kLeft));
    out.push_back({"cycle, three moves", MinigameKind::CyclePuzzle,
                   [=](Minigame::State& s) { one_move_off(std::get<CyclePuzzle>(s)); }, three_downs,
                   MinigameStep::kCleared, 800});
    out.push_back({"card cycle, three moves", MinigameKind::CardCyclePuzzle,
                   [=](Minigame::State& s) { one_move_off(std::get<CardCyclePuzzle>(s).inner); }, three_downs,
                   MinigameStep::kCleared, 800});
    out.push_back({"pair, last two", MinigameKind::PairPatience,
                   [](Minigame::State& s) {
                       auto& g = std::get<PairPatience>(s);
                       g.grid.fill(-1);
                       // 4 and 17 share a rank, since 17 = 13 + 4, and cells 0 and 1 are
                       // neighbours. The stock has to be empty too, because with cards in it the
                       // game would go on.
                       g.grid[0] = 4;
                       g.grid[1] = 17;
                       g.stock_count = 0;
                       // Without this the game would still be in its opening, and the clicks would
                       // shorten that phase instead of choosing cards.
                       g.phase = PairPatience::kPlay;
                   },
                   {input(20, 20, kLeft), input(120, 20, kLeft)}, MinigameStep::kCleared, 1040});
    out.push_back({"pair, a lone card left", MinigameKind::PairPatience,
                   [](Minigame::State& s) {
                       auto& g = std::get<PairPatience>(s);
                       g.grid.fill(-1);
                       // Rank 9 has no partner among the two cards of rank 4. The score is 20
                       // below the cleared row's 1040, for the one card that stays.
                       g.grid[0] = 9;
                       g.grid[1] = 4;
                       g.grid[2] = 17;
                       g.stock_count = 0;
                       g.phase = PairPatience::kPlay;
                   },
                   // cells 1 and 2 go; cell 0 is left with no pair, no gap and no stock
                   {input(120, 20, kLeft), input(220, 20, kLeft)}, MinigameStep::kFailed, 1020});
    out.push_back({"pyramid, last king", MinigameKind::PyramidPatience,
                   [](Minigame::State& s) {
                       auto& g = std::get<PyramidPatience>(s);
                       g.pyramid.fill(-1);
                       // 25 = 13 + 12 is a king, which goes alone. The stock is left as dealt,
                       // since an empty pyramid is enough to win.
                       g.pyramid[27] = 25;
                       g.phase = PyramidPatience::kPlay;
                   },
                   {input(694 + 40, 446 + 100, kLeft)}, MinigameStep::kCleared, 700});
    out.push_back({"pyramid, a six left alone", MinigameKind::PyramidPatience,
                   [](Minigame::State& s) {
                       auto& g = std::get<PyramidPatience>(s);
                       g.pyramid.fill(-1);
                       // 11 is a queen and 13 an ace, worth 12 + 1 = 13 together. The six at index
                       // 25 would need a seven. Both the stock and the redeal are taken away, as
                       // either would keep the game alive. One card left costs 25 points, 700 - 25
                       // = 675.
                       g.pyramid[27] = 11;
                       g.pyramid[26] = 13;
                       g.pyramid[25] = 5;
                       g.stock_count = 0;
                       g.redeals = 0;
                       g.phase = PyramidPatience::kPlay;
                   },
                   {input(694 + 40, 446 + 100, kLeft), input(580 + 40, 446 + 100, kLeft)}, MinigameStep::kFailed, 675});
    out.push_back({"golf, last column card", MinigameKind::GolfPatience,
                   [](Minigame::State& s) {
                       auto& g = std::get<GolfPatienceGame>(s);
                       // A count of one makes the first card of column 0 its free card, and the
                       // other columns are empty. Rank 9 goes onto the waste's rank 8, and the
                       // stock may keep its cards.
                       g.column_counts = {1, 0, 0, 0, 0, 0, 0};
                       g.waste = 8;
                       g.columns[0] = 9;
                       g.phase = GolfPatienceGame::kPlay;
                   },
                   {input(9 + 10, 8 + 10, kLeft)}, MinigameStep::kCleared, 1050});
    out.push_back({"golf, stock out and nothing fits", MinigameKind::GolfPatience,
                   [](Minigame::State& s) {
                       auto& g = std::get<GolfPatienceGame>(s);
                       g.columns.fill(0);
                       g.column_counts = {1, 1, 0, 0, 0, 0, 0};
                       // Columns lie five entries apart in one array, so index 5 is the first card
                       // of column 1. Once the ace is on the waste, rank 2 is two away from rank 0
                       // and does not fit. The score counts 34 of the 35 column cards at 30
                       // points.
                       g.columns[5] = 2;
                       g.waste = 1;
                       g.stock_count = 0;
                       g.phase = GolfPatienceGame::kPlay;
                   },
                   // the ace goes onto the two; the three left does not fit an ace
                   {input(9 + 10, 8 + 10, kLeft)}, MinigameStep::kFailed, 30 * 34});
    out.push_back({"tile connect, last pair", MinigameKind::TileConnect,
                   [](Minigame::State& s) {
                       auto& g = std::get<TileConnectGame>(s);
                       g.board.cells.fill(0);
                       // Tiles 1 and 2 go together as a pair although their numbers differ. The
                       // rest of the board is empty, so nothing stands between them.
                       g.board.cells[cell(3, 3)] = 1;
                       g.board.cells[cell(6, 9)] = 2;
                       // Skips the intro, during which a click would only shorten the wait and
                       // choose no tile.
                       g.phase = TileGameBase::kPlay;
                   },
                   {on_tile(cell(3, 3)), on_tile(cell(6, 9))}, MinigameStep::kCleared, 1440});
    out.push_back({"tile connect, two strangers left", MinigameKind::TileConnect,
                   [](Minigame::State& s) {
                       auto& g = std::get<TileConnectGame>(s);
                       g.board.cells.fill(0);
                       g.board.cells[cell(3, 3)] = 1;
                       g.board.cells[cell(6, 9)] = 2;
                       // 50 and 90 do not match each other, so no move is left once the pair is
                       // gone. They lie below row 6, outside the rectangle between the two clicked
                       // tiles, and do not block the path. Two tiles left cost 20 points of 1440.
                       g.board.cells[cell(7, 7)] = 50;
                       g.board.cells[cell(8, 8)] = 90;
                       g.phase = TileGameBase::kPlay;
                   },
                   {on_tile(cell(3, 3)), on_tile(cell(6, 9))}, MinigameStep::kFailed, 1420});
    out.push_back({"tile line, last pair", MinigameKind::TileLine,
                   [](Minigame::State& s) {
                       auto& g = std::get<TileLineGame>(s);
                       g.board.cells.fill(0);
                       // The pair lies side by side in one row, the simplest position for the line
                       // game.
                       g.board.cells[cell(8, 3)] = 1;
                       g.board.cells[cell(8, 4)] = 2;
                       g.phase = TileGameBase::kPlay;
                   },
                   {on_tile(cell(8, 3)), on_tile(cell(8, 4))}, MinigameStep::kCleared, 1440});
    out.push_back({"tile line, two strangers left", MinigameKind::TileLine,
                   [](Minigame::State& s) {
                       auto& g = std::get<TileLineGame>(s);
                       g.board.cells.fill(0);
                       g.board.cells[cell(8, 3)] = 1;
                       g.board.cells[cell(8, 4)] = 2;
                       // The strangers stand in the same row just right of the pair. They are
                       // still there when the pair has gone, and as they do not match, the game
                       // fails.
                       g.board.cells[cell(8, 5)] = 50;
                       g.board.cells[cell(8, 6)] = 90;
                       g.phase = TileGameBase::kPlay;
                   },
                   {on_tile(cell(8, 3)), on_tile(cell(8, 4))}, MinigameStep::kFailed, 1420});
    return out;
}

TEST(MinigamePlayed, EveryKindToItsEnd) {
    for (const Case& c : cases()) {
        MinigameHost host;
        host.start(c.kind);
        // The order matters: the state that is prepared is the one start has just built.
        c.prepare(host.game()->state());
        MinigameStep s;
        for (std::size_t i = 0; i < c.clicks.size(); ++i) {
            // Before the first click s holds no result of the host, so the check begins with the
            // second. It stops the test when a game ends early, as the remaining clicks would then
            // prove nothing.
            if (i > 0) {
                ASSERT_EQ(s.status, MinigameStep::kRunning) << c.name << ": ended before its last click";
            }
            s = host.step(c.clicks[i]);
        }
        // Lets removals, paths and waits run out. The limit of 500 turns a game that never ends
        // into a failed status check instead of a hang.
        int frames = 0;
        while (s.status == MinigameStep::kRunning && frames++ < 500) s = host.step(idle());
        EXPECT_EQ(s.status, c.status) << c.name;
        EXPECT_EQ(s.score, c.score) << c.name;
        // A further step after the end must report the same status, so a screen that reads it a
        // frame late still sees it.
        EXPECT_EQ(host.step(idle()).status, c.status) << c.name << ": the end is kept";
    }
}

TEST(MinigamePlayed, ScratchCardRunsOn) {
    MinigameHost host;
    host.start(MinigameKind::ScratchCard);
    MinigameStep s;
    // Every frame is a press on a new point, from (0, 0) to (796, 597), all on the canvas. So each
    // of the 200 frames counts one stamp and one point, and the game still runs.
    for (std::int32_t i = 0; i < 200; ++i) s = host.step(input(4 * i, 3 * i, kLeft));
    EXPECT_EQ(s.status, MinigameStep::kRunning);
    EXPECT_EQ(s.score, 200);
}

}  // namespace
}  // namespace corvale
