#pragma once

// The row compositors the screen wipes share. A wipe reads two pictures, each from an origin that
// puts a frame-sized window of it over the frame; the compositors take per-row tables and copy
// whole spans, so only the blended band touches single pixels.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "corvale/core/picture.hpp"
#include "corvale/gfx/framebuffer.hpp"

namespace corvale::wipe {

// A picture as a wipe reads it: row y of the window is the picture's row oy + y from column ox.
struct Source {
    const Picture* picture = nullptr;
    std::int32_t ox = 0;
    std::int32_t oy = 0;

    const std::uint32_t* row(std::int32_t y) const {
        return picture->pixels.data() + (static_cast<std::size_t>(oy) + static_cast<std::size_t>(y)) * picture->width +
               static_cast<std::size_t>(ox);
    }
};

// Soft band rows: pixels from the leading picture, blended pixels, pixels from the other one.
struct BandEntry {
    std::int32_t lead = 0;
    std::int32_t band = 0;
    std::int32_t first_weight = 256;
    std::int32_t rest = 0;
};

inline std::uint32_t* frame_row(Framebuffer& fb, std::int32_t y) {
    return fb.pixels.data() + static_cast<std::size_t>(y) * fb.width;
}

// Hard edge: the boundary clamped to the row.
std::int32_t boundary_entry(std::int64_t b, std::int32_t W);
// Soft edge of band width `band`, weight falling by `step` a pixel.
BandEntry band_entry(std::int64_t b, std::int32_t W, std::int32_t band, std::int32_t step);
// The weight step of a band width: 256 / band, 4 for a band of 0.
inline std::int32_t band_step(std::int32_t band) { return band > 0 ? 256 / band : 4; }

// Leading picture (new, or old with swap) left of each row's boundary, the other right of it.
void row_split(Framebuffer& fb, const Source& old_src, const Source& new_src, std::span<const std::int32_t> table,
               bool swap);
// Leading picture, a blended band whose weight falls by `step`, then the other picture.
void row_band(Framebuffer& fb, const Source& old_src, const Source& new_src, std::int32_t step,
              std::span<const BandEntry> table, bool swap);
// k runs a row, alternating from the old picture (the new with swap); what is left of the row after
// the last run comes from the starting picture. Every run is clamped to what is left of the row.
void row_runs(Framebuffer& fb, const Source& old_src, const Source& new_src, std::size_t k,
              std::span<const std::int32_t> table, bool swap);

namespace kernels {
// dst = (other * (256 - a) + lead * a) >> 8 with a starting at `first` and falling by `step`,
// clamped to 0..256.
void band_row_scalar(std::uint32_t* dst, const std::uint32_t* lead, const std::uint32_t* other, std::size_t n,
                     std::int32_t first, std::int32_t step);
// Constant weight blend of two rows: (b * a + o * (256 - a)) >> 8, a in 0..256.
void mix_row_scalar(std::uint32_t* dst, const std::uint32_t* o, const std::uint32_t* b, std::size_t n,
                    std::uint32_t a);
// Two pictures each at its own weight: min(255, (o * wo + b * wb) >> 8) per channel, wo and wb
// in 0..256. The weights of two percents that add up to 100 may sum to less than 256, so this is
// not the one-weight blend above.
void cross_mix_row_scalar(std::uint32_t* dst, const std::uint32_t* o, const std::uint32_t* b, std::size_t n,
                          std::uint32_t wo, std::uint32_t wb);
// Per-pixel weights: dst = (o * (256 - z) + b * z) >> 8, z[i] in 0..256.
void weighted_row_scalar(std::uint32_t* dst, const std::uint32_t* o, const std::uint32_t* b, const std::uint16_t* z,
                         std::size_t n);
// Additive flash: min(255, (base * 256 + w * added) >> 8) per channel, w in 0..256.
void add_scaled_row_scalar(std::uint32_t* dst, const std::uint32_t* base, const std::uint32_t* added, std::size_t n,
                           std::uint32_t w);
// Multiply: (t * (other * base / 256) + base * (256 - t)) >> 8 per channel, t in 0..256.
void multiply_row_scalar(std::uint32_t* dst, const std::uint32_t* base, const std::uint32_t* other, std::size_t n,
                         std::uint32_t t);
#if defined(__SSE2__)
void add_scaled_row_sse2(std::uint32_t* dst, const std::uint32_t* base, const std::uint32_t* added, std::size_t n,
                         std::uint32_t w);
void multiply_row_sse2(std::uint32_t* dst, const std::uint32_t* base, const std::uint32_t* other, std::size_t n,
                       std::uint32_t t);
void weighted_row_sse2(std::uint32_t* dst, const std::uint32_t* o, const std::uint32_t* b, const std::uint16_t* z,
                       std::size_t n);
void band_row_sse2(std::uint32_t* dst, const std::uint32_t* lead, const std::uint32_t* other, std::size_t n,
                   std::int32_t first, std::int32_t step);
void mix_row_sse2(std::uint32_t* dst, const std::uint32_t* o, const std::uint32_t* b, std::size_t n, std::uint32_t a);
// Only for wo + wb <= 256, where no channel can pass 255.
void cross_mix_row_sse2(std::uint32_t* dst, const std::uint32_t* o, const std::uint32_t* b, std::size_t n,
                        std::uint32_t wo, std::uint32_t wb);
#endif
void band_row(std::uint32_t* dst, const std::uint32_t* lead, const std::uint32_t* other, std::size_t n,
              std::int32_t first, std::int32_t step);
void mix_row(std::uint32_t* dst, const std::uint32_t* o, const std::uint32_t* b, std::size_t n, std::uint32_t a);
void cross_mix_row(std::uint32_t* dst, const std::uint32_t* o, const std::uint32_t* b, std::size_t n, std::uint32_t wo,
                   std::uint32_t wb);
void weighted_row(std::uint32_t* dst, const std::uint32_t* o, const std::uint32_t* b, const std::uint16_t* z,
                  std::size_t n);
void add_scaled_row(std::uint32_t* dst, const std::uint32_t* base, const std::uint32_t* added, std::size_t n,
                    std::uint32_t w);
void multiply_row(std::uint32_t* dst, const std::uint32_t* base, const std::uint32_t* other, std::size_t n,
                  std::uint32_t t);
}  // namespace kernels

// One polygon of `picture` (points in picture coordinates) copied to the frame shifted by (dx, dy).
struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
};
void polygon_fill(Framebuffer& fb, const Picture& picture, std::int32_t ox, std::int32_t oy,
                  std::span<const Point> points, std::int32_t dx, std::int32_t dy, std::int32_t percent);

}  // namespace corvale::wipe
