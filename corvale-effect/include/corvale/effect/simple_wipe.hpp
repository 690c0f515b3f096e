#pragma once

// Screen wipes: one frame of a transition from an old to a new picture, for wipe types 0..95.

#include <cstdint>
#include <vector>

#include "corvale/core/picture.hpp"
#include "corvale/effect/rng.hpp"

namespace corvale {

struct Framebuffer;

struct SimpleWipe {
    static constexpr std::uint64_t kSeed = 0xA1151E0E00000096ull;
    static constexpr int kTypeCount = 96;

    // Random values drawn once per screen size: two per column and two per row.
    std::vector<std::uint32_t> width_table;
    std::vector<std::uint32_t> height_table;
    EffectRng rng{kSeed};

    // Count below 1 shows the old picture, count at total or above the new one; types 96 and up
    // draw nothing in between. Pictures smaller than the frame draw nothing at all.
    void draw(Framebuffer& fb, std::uint8_t type, const Picture& old_picture, const Picture& new_picture,
              std::int32_t count, std::int32_t total, std::int32_t old_x, std::int32_t old_y, std::int32_t new_x,
              std::int32_t new_y);
};

}  // namespace corvale
