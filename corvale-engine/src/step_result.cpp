/*
 * Paces frames by collecting elapsed milliseconds and deriving a skip count from them. begin_frame
 * clears keep, and end_frame then drops the collected time and the count unless keep was set in
 * between.
 */
#include "corvale/engine/step_result.hpp"

#include <algorithm>

namespace corvale {

namespace {
// Signed 32-bit arithmetic that wraps instead of overflowing.
std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t wrap_mul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
}  // namespace

void FrameControl::begin_frame(std::int32_t unit, std::uint32_t frame_ms) {
    frame_unit = unit;
    keep = false;
    accumulated_ms = wrap_add(accumulated_ms, static_cast<std::int32_t>(frame_ms));
    if (accumulated_ms < frame_unit) {
        skip_count = 0;
        return;
    }
    const std::int32_t span = wrap_mul(frame_unit, unit_multiplier);
    const std::int32_t a = wrap_add(accumulated_ms, span);
    // The count rises by at most one per call: unit 16, multiplier 1, 40 ms collected and count 0
    // give 0 < 56, hence 1. skip_limit caps it last.
    if (wrap_mul(span, skip_count) < a) skip_count = wrap_add(skip_count, 1);
    if (skip_count >= 2 && wrap_mul(span, skip_count - 1) > a) skip_count = wrap_add(skip_count, -1);
    skip_count = std::min(skip_count, skip_limit);
}

void FrameControl::end_frame() {
    if (keep) return;
    accumulated_ms = 0;
    skip_count = 0;
    keep = true;
}

}  // namespace corvale
