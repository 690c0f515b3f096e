#pragma once

// The engine-owned mini-game runner. It holds at most one game, the generator every game draws
// from (seeded once, for the life of the engine) and what the mini-game screen reads back after a
// frame: the game's sound request and the redraw flag.

#include <cstdint>
#include <optional>
#include <variant>

#include "corvale/core/input.hpp"
#include "corvale/minigame/context.hpp"
#include "corvale/minigame/games/mahjong_games.hpp"
#include "corvale/minigame/games/simple.hpp"
#include "corvale/minigame/games/trump_games.hpp"

namespace corvale {

struct Framebuffer;

enum class MinigameKind : std::uint8_t {
    PiecePuzzle = 0,
    SwapPuzzle = 1,
    ScratchCard = 2,
    LightsOut = 3,
    CyclePuzzle = 4,
    PairPatience = 5,
    PyramidPatience = 6,
    GolfPatience = 7,
    TileConnect = 8,
    TileLine = 9,
    CardCyclePuzzle = 10,
};

inline constexpr std::int32_t kMinigameKinds = 11;

// A script's kind number as a kind; none outside 0..10.
std::optional<MinigameKind> minigame_kind(std::int32_t number);

// One running game; the variant's index is its kind.
class Minigame {
public:
    using State = std::variant<PiecePuzzle, SwapPuzzle, ScratchCard, LightsOut, CyclePuzzle, PairPatience,
                               PyramidPatience, GolfPatienceGame, TileConnectGame, TileLineGame, CardCyclePuzzle>;

    explicit Minigame(State state) : state_(std::move(state)) {}
    static Minigame make(MinigameKind kind, GameContext& ctx);

    MinigameKind kind() const { return static_cast<MinigameKind>(state_.index()); }
    void step(const InputSnapshot& in, GameContext& ctx);
    void draw(Framebuffer& fb, const GameResources& resources) const;
    std::int32_t score() const;
    bool cleared() const;
    // Kinds 0..4 and 10 cannot be lost.
    bool failed() const;

    State& state() { return state_; }
    const State& state() const { return state_; }

private:
    State state_;
};

struct MinigameStep {
    enum Status : std::int32_t { kRunning = 0, kCleared = 1, kFailed = 2, kNoGame = 3 };
    std::int32_t status = kNoGame;
    std::int32_t score = 0;
};

class MinigameHost {
public:
    MinigameHost() = default;

    // The screen sets the engine's screen size before every start.
    void set_screen_size(std::int32_t width, std::int32_t height) {
        resources_.screen_width = width;
        resources_.screen_height = height;
    }
    const GameResources& resources() const { return resources_; }

    void start(MinigameKind kind);
    MinigameStep step(const InputSnapshot& in);
    // Draws the game, also after it has ended; nothing before the first start.
    void draw(Framebuffer& fb) const;

    bool has_game() const { return game_.has_value(); }
    const std::optional<Minigame>& game() const { return game_; }
    // Lets a caller put a prepared position in place of the running game.
    std::optional<Minigame>& game() { return game_; }

    std::int32_t score() const { return score_; }
    bool cleared() const { return cleared_; }
    bool failed() const { return failed_; }
    bool redraw() const { return redraw_; }
    std::uint8_t sound_event() const { return sound_event_; }
    // The screen takes the sound request after each step and sets it back to none.
    void set_sound_event(std::uint8_t event) { sound_event_ = event; }

    MinigameRng& rng() { return rng_; }
    const MinigameRng& rng() const { return rng_; }

private:
    GameResources resources_;
    std::optional<Minigame> game_;
    MinigameRng rng_;
    std::int32_t score_ = 0;
    bool cleared_ = false;
    bool failed_ = false;
    bool redraw_ = true;
    std::uint8_t sound_event_ = kNoSound;
};

}  // namespace corvale
