#pragma once

// The script's debug messages with the screen overlay, and the automatic choice sequencer.

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace corvale {

struct Framebuffer;

// A coloured rectangle drawn over every screen while it is switched on; nothing in the engine
// switches it on.
struct ScreenOverlay {
    std::int32_t x = 360;
    std::int32_t y = 8;
    std::int32_t width = 432;
    std::int32_t height = 584;
    std::int32_t alpha = 75;  // percent
    std::int32_t shown = 0;
    bool enabled = false;
    std::array<std::uint8_t, 3> colour{0x40, 0xC0, 0x80};

    static void draw(const struct DebugMessages& record, Framebuffer& fb);
};

struct DebugMessages {
    static constexpr std::size_t kLimit = 64;
    std::deque<std::string> shown;    // retained for the engine-state document
    std::deque<std::string> pending;  // not yet passed to the host's log
    ScreenOverlay overlay;

    // Into both queues, the oldest dropped at the limit.
    void push(std::string text);
    std::vector<std::string> take_pending();
};

// Picks the choices of successive choice screens by itself, walking through their combinations
// like an odometer: the deepest level turns fastest.
struct NestedCounter {
    static constexpr std::size_t kCapacity = 1024;

    std::vector<std::int32_t> limits = std::vector<std::int32_t>(kCapacity, 0);
    std::vector<std::int32_t> counters = std::vector<std::int32_t>(kCapacity, 0);
    std::size_t position = 0;
    std::size_t depth = 0;
    bool done = false;

    // The choice to take at the next level for a choice of `n` options.
    std::int32_t next(std::int32_t n);
};

}  // namespace corvale
