#pragma once

// What every mini-game receives from the host: the layout sizes, the shared random generator and
// the two outputs of a step (a sound request and a redraw request).

#include <cstdint>

#include "corvale/core/input.hpp"

namespace corvale {

// The generator every mini-game draws from. It is seeded once, when the host is built, and runs on
// across all games for the life of the engine, so a run deals the same games in the same order.
class MinigameRng {
public:
    static constexpr std::uint64_t kSeed = 0x5EEDC0DE12345678ull;
    static constexpr std::uint64_t kMultiplier = 0x5851F42D4C957F2Dull;
    static constexpr std::uint64_t kIncrement = 0x14057B7EF767814Full;

    std::uint32_t next() {
        state_ = state_ * kMultiplier + kIncrement;
        return static_cast<std::uint32_t>(state_ >> 32);
    }
    // The unsigned output mod n (n > 0).
    std::uint32_t below(std::uint32_t n) { return next() % n; }
    // The output taken as a signed 32-bit value, its remainder by n (n > 0) made non-negative.
    std::int64_t signed_below(std::int64_t n) {
        const std::int64_t r = static_cast<std::int64_t>(static_cast<std::int32_t>(next())) % n;
        return r < 0 ? r + n : r;
    }

    std::uint64_t state() const { return state_; }
    void set_state(std::uint64_t state) { state_ = state; }

private:
    std::uint64_t state_ = kSeed;
};

// Sound requests of a game step (the screen maps them to system sounds).
inline constexpr std::uint8_t kNoSound = 255;

// The sizes the games lay themselves out in.
struct GameResources {
    std::int32_t screen_width = 800;
    std::int32_t screen_height = 600;
    std::int32_t card_width = 96;
    std::int32_t card_height = 144;
    std::int32_t tile_width = 32;
    std::int32_t tile_height = 44;
};

// Lent to a game's constructor and step for one call.
struct GameContext {
    const GameResources& resources;
    MinigameRng& rng;
    std::uint8_t sound = kNoSound;
    bool redraw = false;
};

namespace minigame {

inline bool left_pressed(const InputSnapshot& in) { return (in.buttons_pressed & InputSnapshot::kButtonLeft) != 0; }
inline bool right_pressed(const InputSnapshot& in) { return (in.buttons_pressed & InputSnapshot::kButtonRight) != 0; }
inline bool middle_pressed(const InputSnapshot& in) {
    return (in.buttons_pressed & InputSnapshot::kButtonMiddle) != 0;
}
// Left or right pressed this frame: what shortens a timed phase.
inline bool click(const InputSnapshot& in) {
    return (in.buttons_pressed & (InputSnapshot::kButtonLeft | InputSnapshot::kButtonRight)) != 0;
}

// A timed phase of the card games: each step adds one, but a click after the first frame jumps to
// the end. True in the step in which the phase ends.
struct PhaseTimer {
    std::int32_t counter = 0;
    std::int32_t length = 0;

    void restart() { counter = 0; }
    bool tick(bool clicked) {
        if (clicked && counter > 0)
            counter = length;
        else
            ++counter;
        return counter >= length;
    }
};

// Pointer positions arrive as any 32-bit values; rectangles built from them are worked out in 64
// bits and brought back into the drawing range, where anything that far out is off screen anyway.
inline std::int32_t to_coord(std::int64_t v) {
    if (v < INT32_MIN) return INT32_MIN;
    if (v > INT32_MAX) return INT32_MAX;
    return static_cast<std::int32_t>(v);
}

}  // namespace minigame

}  // namespace corvale
