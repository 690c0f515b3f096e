#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "corvale/core/picture.hpp"

namespace corvale {

struct Framebuffer;

// The picture-to-screen pixel paths. Every function clips, never fails and records no dirty
// rectangle (the caller adds what it drew). A source may be the screen's own pixels: every blit
// then draws as if it had read its whole source before writing (from a per-thread scratch copy,
// the only allocation here, kept for the next such blit). A source is its pixel list (the span's
// size is the pixel count), its row stride and, for some, an 8-bit mask laid out like the pixels;
// the source height is pixel count / stride.
//
// Arithmetic, per channel (0..255) and independently: a percent p is clamped to 0..100 and becomes
// the weight a = p * 256 / 100 (floor); blends are (s * a + d * (256 - a)) >> 8; mask bytes m mix
// as (s * m + d * (255 - m)) >> 8. Computed pixels have 0 in bits 24-31; only plain copies of a
// source pixel keep its top byte.
namespace blitter {

using Pixels = std::span<const std::uint32_t>;
using Mask = std::span<const std::uint8_t>;
using OptionalMask = std::optional<Mask>;

// Picture parts in the shape the blits take.
inline Pixels pixels_of(const Picture& picture) { return Pixels(picture.pixels); }
inline OptionalMask mask_of(const Picture& picture) {
    if (!picture.mask) return std::nullopt;
    return Mask(*picture.mask);
}

// The weight of a percent: clamp to 0..100, then floor(p * 256 / 100).
inline std::int32_t percent_weight(std::int32_t percent) {
    const std::int32_t p = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    return p * 256 / 100;
}

// Shared clip of the rectangle blits against a W x H screen and a source of `len` pixels with
// `stride` pixels a row. Adjusts the rectangle in place; false when nothing is left to draw.
// After a true return, screen pixel (dx + i, dy + r) takes source index (sy + r) * stride + sx + i.
bool clip(std::int32_t W, std::int32_t H, std::int32_t& dx, std::int32_t& dy, std::int32_t& sx,
          std::int32_t& sy, std::int32_t& w, std::int32_t& h, std::uint32_t stride, std::size_t len);

// Opaque copy, all 32 bits.
void copy(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy,
          std::int32_t w, std::int32_t h, Pixels pixels, std::uint32_t stride);

// Copy leaving out source pixels equal to `key` (all 32 bits compared).
void copy_keyed(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy,
                std::int32_t w, std::int32_t h, Pixels pixels, std::uint32_t stride, std::uint32_t key);

// Mask 0 leaves the screen, 255 copies the source unchanged, between mixes.
void copy_masked(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy,
                 std::int32_t w, std::int32_t h, Pixels pixels, std::uint32_t stride, Mask mask);

// A solid colour through a coverage mask (glyphs); the mask is the only source.
void fill_masked(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy,
                 std::int32_t w, std::int32_t h, Mask mask, std::uint32_t stride, std::int32_t red,
                 std::int32_t green, std::int32_t blue);

// Percent blend; nothing at 0 or below.
void blend(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy,
           std::int32_t w, std::int32_t h, Pixels pixels, std::uint32_t stride, std::int32_t percent);

// Percent blend skipping the colour key (the source's first pixel).
void blend_keyed(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy,
                 std::int32_t w, std::int32_t h, Pixels pixels, std::uint32_t stride, std::int32_t percent);

// Percent blend weighted by the mask: k = (m * a) >> 8, then (s * k + d * (256 - k)) >> 8.
void blend_masked(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy,
                  std::int32_t w, std::int32_t h, Pixels pixels, std::uint32_t stride, Mask mask,
                  std::int32_t percent);

// Saturating add, min(255, s + d).
void add(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy,
         std::int32_t w, std::int32_t h, Pixels pixels, std::uint32_t stride);

// Signed additive draw through a mask. The percent is not clamped: above 100 brightens harder,
// negative darkens.
void add_masked(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy,
                std::int32_t w, std::int32_t h, Pixels pixels, std::uint32_t stride, Mask mask,
                std::int32_t percent);

// Colour-shifted copy: each channel gets a signed offset, clamped to 0..255, then is drawn through
// the mask, or with the key and the percent when there is no mask.
void copy_shifted(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy,
                  std::int32_t w, std::int32_t h, Pixels pixels, std::uint32_t stride, OptionalMask mask,
                  bool use_key, std::int32_t dr, std::int32_t dg, std::int32_t db, std::int32_t percent);

// Greyscale copy; `amount` is a weight 0..256 (not a percent) from the colours to the grey.
void copy_grey(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy,
               std::int32_t w, std::int32_t h, Pixels pixels, std::uint32_t stride, OptionalMask mask,
               std::int32_t amount, bool use_key);

// As copy_grey, the grey tinted per channel by tint / 256.
void copy_tinted_grey(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy,
                      std::int32_t w, std::int32_t h, Pixels pixels, std::uint32_t stride,
                      OptionalMask mask, std::int32_t amount, std::int32_t tint_red,
                      std::int32_t tint_green, std::int32_t tint_blue, bool use_key);

// 2 x 2 box average of the source (samples by index, so the right edge wraps to the next row).
void soften(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy,
            std::int32_t w, std::int32_t h, Pixels pixels, std::uint32_t stride);

// Two sources over the screen, both read from their own top-left corner. The rectangle is cut to
// what both sources (and their masks) cover.
void mix_two(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t w, std::int32_t h,
             Pixels pixels1, std::uint32_t stride1, Pixels pixels2, std::uint32_t stride2,
             OptionalMask mask1, OptionalMask mask2, std::int32_t percent1, std::int32_t percent2);

// Rewrites the whole screen as the weighted sum of two placed pictures (black where neither is).
void cross_mix(Framebuffer& fb, std::int32_t x1, std::int32_t y1, Pixels pixels1, std::uint32_t width1,
               std::int32_t x2, std::int32_t y2, Pixels pixels2, std::uint32_t width2,
               std::int32_t percent1, std::int32_t percent2);

// Nearest-neighbour scaled draw of (sx, sy, sw, sh) into (dx, dy, dw, dh), 16.16 steps.
void stretch(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t dw, std::int32_t dh,
             std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh, Pixels pixels,
             std::uint32_t stride, OptionalMask mask, bool use_key, std::int32_t percent);

// As stretch, with the colour shift of copy_shifted applied to what is written.
void stretch_shifted(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t dw, std::int32_t dh,
                     std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh, Pixels pixels,
                     std::uint32_t stride, OptionalMask mask, bool use_key, std::int32_t percent,
                     std::int32_t dr, std::int32_t dg, std::int32_t db);

}  // namespace blitter
}  // namespace corvale
