// Seeded deals: the first game of every kind after the host is built equals the literal that
// tests/data/first_deals.py works out from the rules alone.

#include <gtest/gtest.h>

#include <vector>

#include "corvale/minigame/host.hpp"
#include "minigame_test_util.hpp"

namespace corvale {
namespace {

using testing::first_deals;

// The reference points into the host's current game, so it must not be used after another start.
// std::get throws if the kind was built as a different game, so this also checks that kinds and
// variant positions agree.
template <typename Game>
const Game& first_game(MinigameHost& host, MinigameKind kind) {
    host.start(kind);
    return std::get<Game>(host.game()->state());
}

// Widens the elements to 64 bits, so containers of different element types can be compared with
// the lists from the data file.
template <typename Container>
std::vector<std::int64_t> as_list(const Container& c) {
    return std::vector<std::int64_t>(c.begin(), c.end());
}

// Each block builds its own host, because the generator runs on from game to game and the expected
// lists describe the first deal only.
TEST(FirstDeal, EveryKindMatchesTheIndependentComputation) {
    const auto deals = first_deals();
    // Stops the test here with a clear message; otherwise every at() below would throw for its
    // missing key.
    ASSERT_FALSE(deals.empty()) << "first_deals.txt missing";
    {
        MinigameHost host;
        const auto& g = first_game<PiecePuzzle>(host, MinigameKind::PiecePuzzle);
        std::vector<std::int64_t> pieces;
        // Flattens each piece to five numbers in this order, which the expected list has to
        // follow.
        for (const auto& p : g.pieces) pieces.insert(pieces.end(), {p.target, p.x, p.y, p.vx, p.vy});
        EXPECT_EQ(pieces, deals.at("piece"));
    }
    {
        MinigameHost host;
        EXPECT_EQ(as_list(first_game<SwapPuzzle>(host, MinigameKind::SwapPuzzle).board), deals.at("swap"));
    }
    {
        MinigameHost host;
        EXPECT_EQ(as_list(first_game<ScratchCard>(host, MinigameKind::ScratchCard).brush), deals.at("scratch"));
    }
    {
        MinigameHost host;
        EXPECT_EQ(as_list(first_game<LightsOut>(host, MinigameKind::LightsOut).grid), deals.at("lights"));
    }
    {
        MinigameHost host;
        EXPECT_EQ(as_list(first_game<CyclePuzzle>(host, MinigameKind::CyclePuzzle).board), deals.at("cycle"));
    }
    {
        MinigameHost host;
        const auto& g = first_game<PairPatience>(host, MinigameKind::PairPatience);
        EXPECT_EQ(as_list(g.grid), deals.at("pair.grid"));
        EXPECT_EQ(as_list(g.stock), deals.at("pair.stock"));
    }
    {
        MinigameHost host;
        const auto& g = first_game<PyramidPatience>(host, MinigameKind::PyramidPatience);
        EXPECT_EQ(as_list(g.pyramid), deals.at("pyramid.cards"));
        // Only the first 24 stock entries are compared; anything after them is not checked.
        EXPECT_EQ(std::vector<std::int64_t>(g.stock.begin(), g.stock.begin() + 24), deals.at("pyramid.stock"));
    }
    {
        MinigameHost host;
        EXPECT_EQ(as_list(first_game<GolfPatienceGame>(host, MinigameKind::GolfPatience).deck), deals.at("golf.deck"));
    }
    for (const auto& [kind, key] : {std::pair{MinigameKind::TileConnect, "connect"}, std::pair{MinigameKind::TileLine, "line"}}) {
        MinigameHost host;
        host.start(kind);
        // The cast gives both arms a common const type, so board refers to the game's own board
        // and not to a temporary copy.
        const TileBoard& board = kind == MinigameKind::TileConnect
                                     ? static_cast<const TileBoard&>(std::get<TileConnectGame>(host.game()->state()).board)
                                     : std::get<TileLineGame>(host.game()->state()).board;
        // Collects the 144 playing cells row by row and leaves the border out.
        std::vector<std::int64_t> area;
        for (std::int32_t r = 1; r <= 8; ++r)
            for (std::int32_t c = 1; c <= 18; ++c) area.push_back(board.cells[static_cast<std::size_t>(TileBoard::cell(r, c))]);
        EXPECT_EQ(area, deals.at(key)) << key;
    }
    {
        MinigameHost host;
        const auto& g = first_game<CardCyclePuzzle>(host, MinigameKind::CardCyclePuzzle);
        EXPECT_EQ(as_list(g.inner.board), deals.at("cardcycle.board"));
        // The single card is wrapped in a list of one to match the form of the expected data.
        EXPECT_EQ(std::vector<std::int64_t>{g.card}, deals.at("cardcycle.card"));
    }
}

// The generator runs on across games: the same kind started again deals differently, and two hosts
// deal the same sequence.
TEST(FirstDeal, SecondStartDealsDifferentlyAndHostsAgree) {
    for (std::int32_t k = 0; k < kMinigameKinds; ++k) {
        const MinigameKind kind = *minigame_kind(k);
        MinigameHost a, b;
        a.start(kind);
        b.start(kind);
        EXPECT_EQ(a.rng().state(), b.rng().state());
        // Saved by value because the next start moves the generator on. Host b is started only
        // once per kind, so it must then lag behind a.
        const std::uint64_t after_first = a.rng().state();
        a.start(kind);
        EXPECT_NE(a.rng().state(), after_first) << "kind " << k << " drew nothing";
        EXPECT_NE(a.rng().state(), b.rng().state());
    }
}

TEST(FirstDeal, SecondDealOfACardGameDiffers) {
    MinigameHost host;
    host.start(MinigameKind::PairPatience);
    // A copy, not a reference: the second start replaces the game that holds this grid. Comparing
    // the cards themselves shows that the new random numbers reach the deal, which the generator
    // state alone would not.
    const auto first = std::get<PairPatience>(host.game()->state()).grid;
    host.start(MinigameKind::PairPatience);
    EXPECT_NE(std::get<PairPatience>(host.game()->state()).grid, first);
    host.start(MinigameKind::TileConnect);
    const auto board = std::get<TileConnectGame>(host.game()->state()).board.cells;
    host.start(MinigameKind::TileConnect);
    EXPECT_NE(std::get<TileConnectGame>(host.game()->state()).board.cells, board);
}

}  // namespace
}  // namespace corvale
