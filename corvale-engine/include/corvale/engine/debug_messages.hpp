#pragma once

// The script's debug messages with the screen overlay, and the automatic choice sequencer.
// Least forms: the queues and the sequencer's counter; the overlay draws nothing yet.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace corvale {

struct Framebuffer;

struct ScreenOverlay {
    bool visible = false;
    static void draw(const struct DebugMessages& record, Framebuffer& fb);
};

struct DebugMessages {
    static constexpr std::size_t kLimit = 64;
    std::deque<std::string> pending;  // for the host's log
    std::deque<std::string> shown;    // for the overlay
    ScreenOverlay overlay;

    void push(std::string text);
    std::vector<std::string> take_pending();
};

// Picks choices automatically: done until a sequence is set.
struct NestedCounter {
    std::vector<std::int32_t> digits;
    bool done() const { return digits.empty(); }
};

}  // namespace corvale
