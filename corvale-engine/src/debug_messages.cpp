/*
 * Draws a coloured rectangle over the frame, queues debug messages and counts through nested
 * choices. A pushed message goes into two bounded queues, each dropping its oldest entry when
 * full; taking the pending ones leaves the shown ones in place.
 */
#include "corvale/engine/debug_messages.hpp"

#include <algorithm>

#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"

namespace corvale {

void ScreenOverlay::draw(const DebugMessages& record, Framebuffer& fb) {
    const ScreenOverlay& o = record.overlay;
    if (!o.enabled || o.shown == 0) return;
    if (o.alpha > 99) {
        const std::uint32_t colour = (std::uint32_t{o.colour[0]} << 16) | (std::uint32_t{o.colour[1]} << 8) | o.colour[2];
        fb.fill_rect(o.x, o.y, o.width, o.height, colour);
    } else if (o.alpha >= 1) {
        geo::blend_rect(fb, o.x, o.y, o.width, o.height, o.colour[0], o.colour[1], o.colour[2], o.alpha);
    }
    fb.dirty.set_full();
}

namespace {
void push_bounded(std::deque<std::string>& queue, std::string text) {
    if (!queue.empty() && queue.size() >= DebugMessages::kLimit) queue.pop_front();
    queue.push_back(std::move(text));
}
}  // namespace

void DebugMessages::push(std::string text) {
    push_bounded(shown, text);
    push_bounded(pending, std::move(text));
}

std::vector<std::string> DebugMessages::take_pending() {
    std::vector<std::string> out(std::make_move_iterator(pending.begin()), std::make_move_iterator(pending.end()));
    pending.clear();
    return out;
}

// Works as an odometer whose last level turns fastest. The first call at a level registers it with
// n as its limit (at least 1) and gives 0. The position must be back at 0 before each new pass.
// Calls with 2 then 3 give 0,0 0,1 0,2 1,0 1,1 1,2 over six passes; the next pass sets done.
std::int32_t NestedCounter::next(std::int32_t n) {
    if (done) return 0;
    if (position >= kCapacity) return 0;
    if (position == depth) {
        counters[position] = 0;
        limits[position] = std::max(n, 1);
        ++position;
        ++depth;
        return 0;
    }
    if (position == 0) {
        // A new pass over the known levels: turn the odometer once.
        std::size_t level = depth;
        while (true) {
            if (level == 0) {
                done = true;
                return 0;
            }
            --level;
            if (counters[level] + 1 < limits[level]) {
                ++counters[level];
                break;
            }
            // An exhausted level is dropped, so the next call that reaches it registers it afresh,
            // possibly with another limit.
            depth = level;
        }
    }
    return counters[position++];
}

}  // namespace corvale
