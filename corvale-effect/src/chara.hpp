#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "groups.hpp"

namespace corvale::fx::chara {

inline std::int32_t clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

inline std::int32_t dimension(std::uint32_t v) {
    return static_cast<std::int32_t>(std::min<std::uint32_t>(v, std::numeric_limits<std::int32_t>::max()));
}

// The common start of a draw: the picture, the draw rectangle and the source origin.
struct Frame {
    const Picture* picture = nullptr;
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    std::int32_t sx = 0, sy = 0;
    bool transparent = false;
};

inline Frame frame_of(const EffectStack& stack, std::size_t index) {
    Frame f;
    f.picture = stack.layer_picture(index);
    if (f.picture == nullptr) return f;
    const EffectLayer& layer = stack.layers[index];
    const Rect& at = layer.rects[1];
    f.x = at.x;
    f.y = at.y;
    f.w = at.width < 1 ? dimension(f.picture->width) : at.width;
    f.h = at.height < 1 ? dimension(f.picture->height) : at.height;
    f.sx = layer.rects[0].x;
    f.sy = layer.rects[0].y;
    f.transparent = !(index < 4 || index == 30);
    return f;
}

// The next generator value modulo n; no value is drawn for a modulus below 2.
inline std::int64_t rand_mod(EffectStack& stack, std::int64_t n) {
    if (n < 2) return 0;
    return static_cast<std::int64_t>(stack.rng.next()) % n;
}

inline std::int32_t ease_layer(const EffectLayer& layer, std::int32_t from, std::int32_t to, std::int32_t period,
                               std::int32_t mode) {
    return stack::ease(layer.count, layer.total, from, to, period, mode, 100);
}

// ease with its end values scaled, the scaling in 64 bits and saturated.
inline std::int32_t ease_scaled(const EffectLayer& layer, std::int64_t from, std::int64_t to, std::int64_t scale,
                                std::int32_t period, std::int32_t mode) {
    return ease_layer(layer, clamp32(from * scale), clamp32(to * scale), period, mode);
}

bool has_calc(std::int32_t kind);
GroupInit init;
GroupCalc calc;
GroupDraw draw;

// The row kinds 48, 106, 107 and 110 (106 keeps wandering bands in the layer's state).
void draw_rows(EffectStack& stack, Framebuffer& fb, std::size_t layer);
void step_bands(EffectStack& stack, std::size_t layer);

// The per-pixel colour kinds 96, 120, 121, 130 and the shape kinds 72, 86, 123, 136, 139.
void draw_pixels(EffectStack& stack, Framebuffer& fb, std::size_t layer);

// A part of a picture through a separable box blur of the given full window sizes; edge pixels
// repeat. Transparent draws take alpha from the mask or the first-pixel key and blend it.
void draw_blurred(Framebuffer& fb, const Picture& picture, std::int32_t x, std::int32_t y, std::int32_t sx,
                  std::int32_t sy, std::int32_t width, std::int32_t height, std::int32_t blur_width,
                  std::int32_t blur_height, bool transparent);

// The blur's defining rule, one pixel and one channel at a time: the reference the vector blur
// is held to, and the path of windows wider than kMaxBlurWindow.
void draw_blurred_scalar(Framebuffer& fb, const Picture& picture, std::int32_t x, std::int32_t y, std::int32_t sx,
                         std::int32_t sy, std::int32_t width, std::int32_t height, std::int32_t blur_width,
                         std::int32_t blur_height, bool transparent);

// The widest blur window (in pixels) the vector blur takes: the kinds allow 256, so 257 after
// rounding to an odd size.
constexpr std::int64_t kMaxBlurWindow = 257;

#if defined(__SSE2__)
// A window's sum of bytes over its size d, floor(sum / d), eight 16-bit lanes at a time, for sums
// up to 255 * d and d up to kMaxBlurWindow. With m = ceil(65536 / d) = (65536 + e) / d, e < d,
// the high half of sum * m is sum / d plus sum * e / (65536 * d) < 255 * 257 / 65536 < 1: the
// quotient or one more. One more shows as sum - q * d below 0 (its size is at most d, so 16-bit
// lanes hold it), and is taken back.
struct BlurDivisor {
    __m128i d, m;
    bool one;
    explicit BlurDivisor(std::uint32_t divisor)
        : d(_mm_set1_epi16(static_cast<short>(divisor))),
          m(_mm_set1_epi16(static_cast<short>(divisor > 1 ? (65536 + divisor - 1) / divisor : 0))),
          one(divisor <= 1) {}
};
inline __m128i blur_quotient(__m128i sums, const BlurDivisor& by) {
    if (by.one) return sums;
    const __m128i q = _mm_mulhi_epu16(sums, by.m);
    return _mm_add_epi16(q, _mm_srai_epi16(_mm_sub_epi16(sums, _mm_mullo_epi16(q, by.d)), 15));
}
#endif

}  // namespace corvale::fx::chara
