#pragma once

// Row kernels of the per-pixel character kinds. Each kind's rule for one pixel is written once
// here as an inline function: the reference walk calls it pixel by pixel, the scalar row kernels
// loop over it, and the vector kernels must give the same bytes (the tests compare them on every
// width class).
//
// A row kernel gets the frame row, the picture row (both at the span's first column) and where
// the span's alpha comes from; spans whose source columns are clamped, or whose alpha comes from
// a mask shorter than the picture, stay with the pixel walk.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace corvale {
class EffectStack;
struct Framebuffer;
}  // namespace corvale

namespace corvale::fx::chara {

// The same draws as draw_pixels, every pixel through its scalar rule: the reference the row
// kernels are checked against.
void draw_pixels_reference(EffectStack& stack, Framebuffer& fb, std::size_t layer);

namespace kernels {

// Where a span's alpha comes from: 255 everywhere, one mask byte per pixel, or 0 where the pixel
// equals the key and 255 elsewhere.
enum class Alpha : std::uint8_t { Opaque, Mask, Key };

struct AlphaRow {
    Alpha mode = Alpha::Opaque;
    const std::uint8_t* mask = nullptr;  // at the span's first pixel, for Alpha::Mask
    std::uint32_t key = 0;
};

inline std::uint32_t alpha_at(const AlphaRow& alpha, const std::uint32_t* src, std::size_t i) {
    switch (alpha.mode) {
        case Alpha::Mask: return alpha.mask[i];
        case Alpha::Key: return src[i] == alpha.key ? 0u : 255u;
        default: return 255u;
    }
}

// The row `by` pixels on, where a vector kernel hands its last pixels to the scalar one.
inline AlphaRow advanced(const AlphaRow& alpha, std::size_t by) {
    AlphaRow a = alpha;
    if (a.mask != nullptr) a.mask += by;
    return a;
}

// Runs the vector kernel `impl<mode>` for the row's alpha mode; it leaves in `done` how many
// pixels it drew, and the scalar kernel finishes the rest.
#define CORVALE_CHARA_BY_MODE(impl, ...)                                   \
    do {                                                                   \
        switch (alpha.mode) {                                              \
            case Alpha::Mask: impl<Alpha::Mask>(__VA_ARGS__, done); break; \
            case Alpha::Key: impl<Alpha::Key>(__VA_ARGS__, done); break;   \
            default: impl<Alpha::Opaque>(__VA_ARGS__, done); break;        \
        }                                                                  \
    } while (false)

// (old * (256 - w) + value * w) >> 8 per channel, w in 0..256; the top byte comes out 0.
inline std::uint32_t mix(std::uint32_t old, std::uint32_t value, std::uint32_t w) {
    const auto channel = [&](int shift) {
        const std::uint32_t o = (old >> shift) & 0xFF, v = (value >> shift) & 0xFF;
        return ((o * (256 - w) + v * w) >> 8) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

// --- 120, colour offset weighted by tone

struct Tone {
    float offsets[3] = {0, 0, 0};  // red, green, blue
    std::int32_t tones[3] = {0, 0, 0};
};

inline float tone_weight(std::int32_t tone, float lum) {
    switch (tone) {
        case 1: return 1.0f - lum;
        case 2: return 1.0f - std::fabs(2.0f * lum - 1.0f);
        case 3: return lum;
        default: return 1.0f;
    }
}

inline std::uint32_t tone_colour(std::uint32_t s, const Tone& t) {
    const std::uint32_t r = (s >> 16) & 0xFF, g = (s >> 8) & 0xFF, b = s & 0xFF;
    const float lum = std::min(static_cast<float>((77 * r + 150 * g + 29 * b) >> 8) / 255.0f, 1.0f);
    const std::uint32_t channels[3] = {r, g, b};
    std::uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const float v = static_cast<float>(channels[c]) + tone_weight(t.tones[c], lum) * t.offsets[c];
        out |= static_cast<std::uint32_t>(std::clamp(v, 0.0f, 255.0f)) << (16 - 8 * c);
    }
    return out;
}

inline void tone_pixel(std::uint32_t& d, std::uint32_t s, std::uint32_t a, const Tone& t) {
    const std::uint32_t colour = tone_colour(s, t);
    d = a == 255 ? colour : mix(d, colour, a);
}

// --- 130, per-channel levels that wrap around

struct Levels {
    std::int64_t scale[3] = {0, 0, 0};
    std::int64_t offset[3] = {0, 0, 0};
};

inline std::uint32_t levels_colour(std::uint32_t s, const Levels& l) {
    std::uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const std::int64_t channel = (s >> (16 - 8 * c)) & 0xFF;
        // Wraps to the low 8 bits by design: levels past 255 come out dark again.
        const std::int64_t v = ((channel * l.scale[c]) >> 8) + l.offset[c];
        out |= static_cast<std::uint32_t>(v & 0xFF) << (16 - 8 * c);
    }
    return out;
}

inline void levels_pixel(std::uint32_t& d, std::uint32_t s, std::uint32_t a, const Levels& l) {
    const std::uint32_t colour = levels_colour(s, l);
    d = a == 255 ? colour : mix(d, colour, a);
}

// --- 96, rainbow tint: one tint per row

struct Rainbow {
    std::uint32_t amount = 0;  // 0..256
    std::uint32_t tint[3] = {0, 0, 0};
};

inline void rainbow_pixel(std::uint32_t& d, std::uint32_t s, std::uint32_t a, const Rainbow& r) {
    const std::uint32_t w = (a * r.amount) >> 8;
    std::uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const int shift = 16 - 8 * c;
        const std::uint32_t tinted = ((s >> shift) & 0xFF) * r.tint[c] / 256;
        const std::uint32_t v = ((d >> shift) & 0xFF) * (256 - w) + tinted * w;
        out |= (v < 65280 ? v / 256 : 255) << shift;
    }
    d = out;
}

// --- 121, lit through a light value per pixel

struct Lit {
    std::uint32_t weight = 0;  // 0..256
    bool flashing = false;
    std::int64_t flash[3] = {0, 0, 0};
};

inline std::uint32_t flashed(std::uint32_t s, const Lit& l) {
    const auto channel = [&](int shift, std::int64_t add) {
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(((s >> shift) & 0xFF) + add, 0, 255)) << shift;
    };
    return channel(16, l.flash[0]) | channel(8, l.flash[1]) | channel(0, l.flash[2]);
}

inline void lit_pixel(std::uint32_t& d, std::uint32_t s, std::uint32_t a, std::uint32_t m, const Lit& l) {
    const std::uint32_t v = (m * a / 256) * l.weight;
    if (v <= 255) return;
    d = mix(d, l.flashing ? flashed(s, l) : s, v >> 8);
}

// Where a span's light values come from: mask bytes, the blue channel of pixels, or 255 when
// there is no light picture.
struct LightRow {
    const std::uint8_t* bytes = nullptr;
    const std::uint32_t* pixels = nullptr;
    std::uint32_t at(std::size_t i) const { return bytes ? bytes[i] : pixels ? pixels[i] & 0xFF : 255u; }
};

// --- 123, revealed through a rule value per pixel

struct Rule {
    std::int64_t softness = 1;  // >= 1
    std::int64_t threshold = 0;
    bool inverted = false;
    // The same weights as softness and threshold, clamped to 0..256, with the softness at most
    // 257 so that a value times it fits 16 bits (set by rule_of).
    std::int32_t short_softness = 1;
    std::int32_t short_threshold = 0;
};

Rule rule_of(std::int64_t softness, std::int64_t threshold, bool inverted);

inline void rule_pixel(std::uint32_t& d, std::uint32_t src, std::uint32_t a, std::int64_t r, const Rule& rule) {
    if (rule.inverted) r = 255 - r;
    const std::int64_t q = r * rule.softness + rule.threshold;
    if (q < 1) return;
    if (q > 255) {
        d = mix(d, src, a);
        return;
    }
    const std::int64_t aq = a * q;
    if (aq > 255) d = mix(d, src, static_cast<std::uint32_t>(aq / 256));
}

// --- 86 and 136: the picture blended at a weight scaled by a percentage

struct Weighted {
    std::uint32_t weight = 0;   // 0..256
    bool full_replaces = false;  // alpha 255 at weight 256 copies the pixel instead of mixing it
};

inline void weighted_pixel(std::uint32_t& d, std::uint32_t s, std::uint32_t a, const Weighted& w) {
    const std::uint32_t aw = a * w.weight;
    d = w.full_replaces && aw > 65279 ? s : mix(d, s, aw >> 8);
}

// --- 72: a colour from elsewhere through the picture's alpha

inline void shade_pixel(std::uint32_t& d, std::uint32_t colour, std::uint32_t a) {
    d = a == 255 ? colour : mix(d, colour, a);
}

// Row kernels. Pixels whose alpha is 0 are left alone.
void tone_row_scalar(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n, const Tone& t);
void levels_row_scalar(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n,
                       const Levels& l);
void rainbow_row_scalar(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n,
                        const Rainbow& r);
void lit_row_scalar(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, const LightRow& light,
                    std::size_t n, const Lit& l);
// The rule values are the blue channel of `rule`, or 128 each without one.
void rule_row_scalar(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, const std::uint32_t* rule,
                     std::size_t n, const Rule& r);
void weighted_row_scalar(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n,
                         const Weighted& w);
// The colours come from `colours`; `src` only gives the alpha.
void shade_row_scalar(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* colours,
                      const AlphaRow& alpha, std::size_t n);

#if defined(__SSE2__)
void tone_row_sse2(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n, const Tone& t);
void levels_row_sse2(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n,
                     const Levels& l);
void rainbow_row_sse2(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n,
                      const Rainbow& r);
void lit_row_sse2(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, const LightRow& light,
                  std::size_t n, const Lit& l);
void rule_row_sse2(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, const std::uint32_t* rule,
                   std::size_t n, const Rule& r);
void weighted_row_sse2(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n,
                       const Weighted& w);
void shade_row_sse2(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* colours, const AlphaRow& alpha,
                    std::size_t n);
#endif

#if defined(__x86_64__)
// Eight pixels a step; only where the processor has AVX2 (has_avx2).
void tone_row_avx2(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n, const Tone& t);
void rainbow_row_avx2(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n,
                      const Rainbow& r);
void lit_row_avx2(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, const LightRow& light,
                  std::size_t n, const Lit& l);
void rule_row_avx2(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, const std::uint32_t* rule,
                   std::size_t n, const Rule& r);
void weighted_row_avx2(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n,
                       const Weighted& w);
#endif

// Whether this processor runs the AVX2 kernels (asked once).
bool has_avx2();

// The fastest kernel this processor runs.
void tone_row(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n, const Tone& t);
void levels_row(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n, const Levels& l);
void rainbow_row(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n, const Rainbow& r);
void lit_row(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, const LightRow& light, std::size_t n,
             const Lit& l);
void rule_row(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, const std::uint32_t* rule,
              std::size_t n, const Rule& r);
void weighted_row(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n, const Weighted& w);
void shade_row(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* colours, const AlphaRow& alpha,
               std::size_t n);

}  // namespace kernels
}  // namespace corvale::fx::chara
