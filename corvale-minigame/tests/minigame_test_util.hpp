#pragma once

// Shared pieces of the mini-game tests: synthetic input snapshots, a game context over default
// resources, and the first-deal literals of tests/data/first_deals.txt.

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "corvale/core/input.hpp"
#include "corvale/minigame/context.hpp"

namespace corvale::testing {

inline constexpr std::uint8_t kLeft = InputSnapshot::kButtonLeft;
inline constexpr std::uint8_t kRight = InputSnapshot::kButtonRight;
inline constexpr std::uint8_t kMiddle = InputSnapshot::kButtonMiddle;

// A frame's input: pointer, buttons pressed this frame (also counted as down) and buttons held.
inline InputSnapshot input(std::int32_t x, std::int32_t y, std::uint8_t pressed = 0, std::uint8_t down = 0) {
    InputSnapshot in;
    in.pointer_x = x;
    in.pointer_y = y;
    in.buttons_pressed = pressed;
    in.buttons_down = static_cast<std::uint8_t>(down | pressed);
    return in;
}
inline InputSnapshot idle() { return input(-1000, -1000); }

// A generator and resources to build and step games with, as the host would lend them.
struct Table {
    GameResources resources;
    MinigameRng rng;
    std::uint8_t sound = kNoSound;
    bool redraw = false;

    template <typename Game>
    Game make() {
        GameContext ctx{resources, rng};
        Game g = Game::make(ctx);
        sound = ctx.sound;
        redraw = ctx.redraw;
        return g;
    }
    // One step; the sound and redraw requests of that step are kept.
    template <typename Game>
    void step(Game& g, const InputSnapshot& in) {
        GameContext ctx{resources, rng};
        g.step(in, ctx);
        sound = ctx.sound;
        redraw = ctx.redraw;
    }
    // Steps without input until `done` holds; returns the number of steps, or -1 past `limit`.
    template <typename Game, typename Done>
    int run_until(Game& g, Done&& done, int limit = 10000) {
        for (int n = 1; n <= limit; ++n) {
            step(g, idle());
            if (done(g)) return n;
        }
        return -1;
    }
};

inline std::map<std::string, std::vector<std::int64_t>> first_deals() {
    std::map<std::string, std::vector<std::int64_t>> out;
    std::ifstream file(std::string(CORVALE_TEST_DATA_DIR) + "/first_deals.txt");
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        std::int64_t v;
        while (words >> v) out[key].push_back(v);
    }
    return out;
}

}  // namespace corvale::testing
