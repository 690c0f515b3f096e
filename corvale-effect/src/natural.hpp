#pragma once

// The natural-phenomenon group's shared pieces: the particle record kept in a layer state's
// list_a (also used by the special particle kinds), the group's random value below N and the
// row-offset picture draw.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "corvale/effect/stack.hpp"

namespace corvale::fx::natural {

// Eighteen words and an alive flag, stored as nineteen 32-bit words; reals are single precision.
struct Particle {
    static constexpr std::size_t kWords = 19;

    float x = 0, y = 0;
    std::uint32_t spare2 = 0;
    float vx = 0, vy = 0;
    std::uint32_t spare5 = 0, spare6 = 0, spare7 = 0;
    float phase = 0, phase_step = 0, size = 0;
    std::int32_t value = 0;
    std::uint32_t spare12 = 0, spare13 = 0;
    std::int32_t group = 0;
    std::uint32_t spare15 = 0, spare16 = 0;
    std::uint32_t colour = 0;
    std::uint8_t alive = 0;

    static std::size_t count(const std::vector<std::uint32_t>& list) { return list.size() / kWords; }
    static Particle load(const std::vector<std::uint32_t>& list, std::size_t i);
    void store(std::vector<std::uint32_t>& list, std::size_t i) const;
};

// r(N): one step of the stack's generator, the full 64-bit product modulo N (N below 1 gives 0).
std::uint64_t random_below(EffectStack& stack, std::int64_t n);

// Rows 0..rows-1 of the picture block at (sx, sy) drawn at (dx, dy), row i moved sideways by
// offsets[i] (0 past the list's end). Only rows and columns inside both the picture and the frame
// are touched. Transparent: the first-pixel key is skipped, or the mask mixes (0 skips, 255
// copies).
void blit_row_offsets(Framebuffer& fb, const Picture& picture, std::int32_t dx, std::int32_t dy, std::int32_t sx,
                      std::int32_t sy, std::int32_t width, std::int32_t rows, bool transparent,
                      std::span<const std::int32_t> offsets);

// The rows i of a block that blit_row_offsets can draw: [first, last), empty when first >= last.
struct RowWindow {
    std::int64_t first = 0, last = 0;
};
RowWindow drawable_rows(const Framebuffer& fb, const Picture& picture, std::int64_t dy, std::int64_t sy,
                        std::int64_t rows);

// The light and distortion kinds (15, 18, 22, 24, 83, 100) and the picture warps (82, 91, 92, 93).
bool init_light(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count,
                std::int32_t width, std::int32_t height);
void calc_light(EffectStack& stack, std::size_t layer);
void draw_light(EffectStack& stack, Framebuffer& fb, std::size_t layer);
bool init_warp(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count,
               std::int32_t width, std::int32_t height);
void calc_warp(EffectStack& stack, std::size_t layer);
void draw_warp(EffectStack& stack, Framebuffer& fb, std::size_t layer);

}  // namespace corvale::fx::natural
