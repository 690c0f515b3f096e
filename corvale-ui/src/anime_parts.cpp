/*
 * Turns a running frame counter into the pattern to show, the pattern after it and a percentage
 * for the current one. Stepping goes through advance, which recomputes all of these from the
 * counter, so make ends with a step of zero to fill them in for the first frame. The type number
 * picks looping or one-shot play, forward or back-and-forth order, and a fixed or falling
 * percentage.
 */
#include "corvale/ui/anime_parts.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "corvale/archive/namelist.hpp"
#include "widget_readers.hpp"

namespace corvale {

namespace {

std::int32_t to_i32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

bool back_and_forth(std::int32_t type) { return type == 3 || type == 4 || type == 7 || type == 8; }
bool one_shot(std::int32_t type) { return type == 2 || type == 4 || type == 6 || type == 8; }

}  // namespace

AnimeState AnimeState::make(std::int32_t type, std::int32_t patterns, std::int32_t speed) {
    AnimeState state;
    state.type = type;
    state.patterns = patterns;
    state.speed = speed;
    state.advance(0);
    return state;
}

bool AnimeState::advance(std::int32_t n) {
    // 64-bit: patterns and speed come from game settings and their product may exceed 32 bits.
    const std::int64_t P = std::max(patterns, 1);
    const std::int64_t S = std::max(speed, 1);
    const bool bf = back_and_forth(type);
    // A back-and-forth cycle shows each end once: 4 patterns run 0 1 2 3 2 1, so M is 6.
    const std::int64_t M = bf ? std::max<std::int64_t>(2 * P - 2, 1) : P;
    const std::int64_t F = S * M;
    const std::int64_t a = std::int64_t{count} + n;
    const bool ended = a >= F;

    std::int64_t c, cur, nxt;
    if (!one_shot(type)) {
        // The second modulo brings negative steps back into range: a = -1 with F = 12 gives 11.
        c = ((a % F) + F) % F;
        const std::int64_t r = c / S;
        cur = r;
        nxt = r + 1;
    } else {
        // A negative step must not take a one-shot counter below its start.
        c = std::clamp<std::int64_t>(a, 0, F);
        const std::int64_t r = c / S;
        // Letting r reach M makes a finished back-and-forth run fold to pattern 0, while a forward
        // run holds its last pattern.
        const std::int64_t last = bf ? M : M - 1;
        cur = std::min(r, last);
        nxt = std::min(r + 1, last);
    }
    nxt %= M;
    if (bf) {
        auto fold = [P](std::int64_t q) { return q >= P ? std::max<std::int64_t>(2 * P - q - 2, 0) : q; };
        cur = fold(cur);
        nxt = fold(nxt);
    }
    count = to_i32(c);
    current = to_i32(cur);
    next = to_i32(nxt);
    // With a speed of 4, types from 5 up give 100, 75, 50, 25 within each pattern.
    percent = type < 5 ? 100 : to_i32(((S - c % S) * 100) / S);
    return ended;
}

AnimeParts AnimeParts::from_config(const KeyValueList& settings, std::string_view prefix) {
    return ui_detail::read_anime_parts(settings, prefix);
}

}  // namespace corvale
