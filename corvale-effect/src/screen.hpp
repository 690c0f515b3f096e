#pragma once

// The whole-screen group: kinds that recolour (10, 11, 17, 20, 29, 31, 33, 50, 54, 128, 129) or
// move, repeat and smear (23, 32, 43, 55, 74, 76, 81) what the layers below left in the frame,
// in place. Their per-pixel rules live in row kernels, each with a four-pixel vector path that
// gives exactly the scalar result.

#include <cstddef>
#include <cstdint>

#include "groups.hpp"

namespace corvale::fx::screen {

GroupInit init;
// Builds kind 55's scratch list once; nothing for the other kinds.
GroupCalc calc;
GroupDraw draw;

// The displacement kinds' drawings (screen_move.cpp).
void draw_wave(EffectStack& stack, Framebuffer& fb, std::size_t layer);
void draw_drip(EffectStack& stack, Framebuffer& fb, std::size_t layer);
void draw_mosaic(EffectStack& stack, Framebuffer& fb, std::size_t layer);
void draw_scratches(EffectStack& stack, Framebuffer& fb, std::size_t layer);
void draw_zoom_blur(EffectStack& stack, Framebuffer& fb, std::size_t layer);
void draw_motion_blur(EffectStack& stack, Framebuffer& fb, std::size_t layer);
void draw_shatter(EffectStack& stack, Framebuffer& fb, std::size_t layer);

// E(from to to; mode, period) of the layer's own count and total.
std::int32_t eased(const EffectLayer& layer, std::int64_t from, std::int64_t to, std::int32_t mode,
                   std::int32_t period);

// Row y of the frame; y is within it.
inline std::uint32_t* row_of(Framebuffer& fb, std::int64_t y) {
    return fb.pixels.data() + static_cast<std::size_t>(y) * fb.width;
}

// The longest motion blur, in pixels.
constexpr std::int32_t kMaxBlur = 255;

namespace kernels {

// Each row kernel reads `src` and writes `dst` (which may be the same row), n pixels; computed
// pixels have their top byte clear.

// Kinds 10 and 11: channel = min((channel * weight + tint[c]) >> 8, 255), where tint is the
// colour channel times the colour weight (any non-negative size).
void tint_row_scalar(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t weight,
                     const std::int64_t tint[3]);
// Kinds 20 and 50: channel = clamp(channel + offset[c], 0, 255); offsets red, green, blue.
void offset_row_scalar(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, const std::int32_t offset[3]);
// Kind 31: channel = min(trunc((channel - 128) * k / 100), 127) + 128, k in -100..100.
void contrast_row_scalar(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::int32_t k);
// Kind 129: L = (77 R + 150 G + 29 B) >> 8; channel = (L a + channel (256 - a)) >> 8, a in 0..256.
void grey_row_scalar(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t a);
// Kind 128: L = (76 R + 150 G + 29 B) >> 8; channel = (a ((L tint[c]) >> 8) + channel (256 - a)) >> 8,
// tints red, green, blue in 0..255.
void tinted_grey_row_scalar(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t a,
                            const std::uint32_t tint[3]);
// Kind 33: d = clamp(channel - neighbour + 128, 0, 255); channel = (channel (256 - a) + d a) >> 8.
void emboss_row_scalar(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* neighbour, std::size_t n,
                       std::uint32_t a);
// Kind 76: per-pixel channel sums packed as 16-bit fields (blue at bit 0, green 16, red 32)
// divided by `count` (1..255), truncating.
void means_row_scalar(std::uint32_t* dst, const std::uint64_t* sums, std::size_t n, std::uint32_t count);
// Kind 76 along a row: out[i * out_step] = channel sums of src[j * step] for j = i .. i + n - 1,
// j held at len - 1 (n in 1..255).
void line_sums_scalar(const std::uint32_t* src, std::ptrdiff_t step, std::size_t len, std::size_t n, std::uint64_t* out,
                      std::ptrdiff_t out_step);
// Kind 76 down a column: sums[i] += spread(add[i]) - spread(remove[i]).
void slide_sums_scalar(std::uint64_t* sums, const std::uint32_t* add, const std::uint32_t* remove, std::size_t n);
#if defined(__SSE2__)
void tint_row_sse2(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t weight,
                   const std::int64_t tint[3]);
void offset_row_sse2(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, const std::int32_t offset[3]);
void contrast_row_sse2(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::int32_t k);
void grey_row_sse2(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t a);
void tinted_grey_row_sse2(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t a,
                          const std::uint32_t tint[3]);
void emboss_row_sse2(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* neighbour, std::size_t n,
                     std::uint32_t a);
void means_row_sse2(std::uint32_t* dst, const std::uint64_t* sums, std::size_t n, std::uint32_t count);
void slide_sums_sse2(std::uint64_t* sums, const std::uint32_t* add, const std::uint32_t* remove, std::size_t n);
void line_sums_sse2(const std::uint32_t* src, std::ptrdiff_t step, std::size_t len, std::size_t n, std::uint64_t* out,
                    std::ptrdiff_t out_step);
#endif
void tint_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t weight,
              const std::int64_t tint[3]);
void offset_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, const std::int32_t offset[3]);
void contrast_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::int32_t k);
void grey_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t a);
void tinted_grey_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t a,
                     const std::uint32_t tint[3]);
void emboss_row(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* neighbour, std::size_t n,
                std::uint32_t a);
void means_row(std::uint32_t* dst, const std::uint64_t* sums, std::size_t n, std::uint32_t count);
void slide_sums(std::uint64_t* sums, const std::uint32_t* add, const std::uint32_t* remove, std::size_t n);
void line_sums(const std::uint32_t* src, std::ptrdiff_t step, std::size_t len, std::size_t n, std::uint64_t* out,
               std::ptrdiff_t out_step);

// A pixel's channels as 16-bit fields (blue at bit 0, green 16, red 32).
inline std::uint64_t spread(std::uint32_t p) {
    return (std::uint64_t{p} & 0xFF) | ((std::uint64_t{p} & 0xFF00) << 8) | ((std::uint64_t{p} & 0xFF0000) << 16);
}

}  // namespace kernels

}  // namespace corvale::fx::screen
