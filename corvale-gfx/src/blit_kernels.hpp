#pragma once

// Row kernels of the hot blits. The scalar versions are the definition of each mode; the SSE2
// versions must give bit-identical results (the tests compare them on random rows of awkward
// widths). Every kernel works on n pixels of one clipped row.

#include <cstddef>
#include <cstdint>

namespace corvale::blitter::kernels {

inline std::uint32_t red(std::uint32_t p) { return (p >> 16) & 0xFFu; }
inline std::uint32_t green(std::uint32_t p) { return (p >> 8) & 0xFFu; }
inline std::uint32_t blue(std::uint32_t p) { return p & 0xFFu; }
inline std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return (r << 16) | (g << 8) | b; }

// (s * a + d * (256 - a)) >> 8 per channel, a in 0..256.
inline std::uint32_t blend_pixel(std::uint32_t s, std::uint32_t d, std::uint32_t a) {
    const std::uint32_t ia = 256 - a;
    return rgb((red(s) * a + red(d) * ia) >> 8, (green(s) * a + green(d) * ia) >> 8,
               (blue(s) * a + blue(d) * ia) >> 8);
}

// (s * m + d * (255 - m)) >> 8 per channel, m in 0..255.
inline std::uint32_t mask_mix_pixel(std::uint32_t s, std::uint32_t d, std::uint32_t m) {
    const std::uint32_t im = 255 - m;
    return rgb((red(s) * m + red(d) * im) >> 8, (green(s) * m + green(d) * im) >> 8,
               (blue(s) * m + blue(d) * im) >> 8);
}

inline std::uint32_t add_pixel(std::uint32_t s, std::uint32_t d) {
    auto sat = [](std::uint32_t v) { return v > 255u ? 255u : v; };
    return rgb(sat(red(s) + red(d)), sat(green(s) + green(d)), sat(blue(s) + blue(d)));
}


// A colour shift, one signed offset per channel; every channel saturates at 0 and 255.
struct Shift {
    std::int32_t r = 0, g = 0, b = 0;
};

inline std::uint32_t shift_channel(std::uint32_t c, std::int32_t d) {
    const std::int64_t v = std::int64_t{c} + d;
    return static_cast<std::uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline std::uint32_t shifted_pixel(std::uint32_t s, Shift shift) {
    return rgb(shift_channel(red(s), shift.r), shift_channel(green(s), shift.g), shift_channel(blue(s), shift.b));
}

// The greyscale family: `amount` (0..256) of the way from the pixel to its luminance; a tinted
// grey scales the luminance by a colour (0..255 per channel) first.
struct Grey {
    std::uint32_t amount = 256;
    bool tinted = false;
    std::uint32_t r = 0, g = 0, b = 0;
};

inline std::uint32_t grey_pixel(std::uint32_t s, const Grey& grey) {
    const std::uint32_t L = (76 * red(s) + 150 * green(s) + 29 * blue(s)) >> 8;
    const std::uint32_t am = grey.amount, keep = 256 - am;
    if (!grey.tinted) {
        auto ch = [&](std::uint32_t c) { return (am * L + c * keep) >> 8; };
        return rgb(ch(red(s)), ch(green(s)), ch(blue(s)));
    }
    auto ch = [&](std::uint32_t c, std::uint32_t tint) {
        const std::uint32_t v = (am * ((L * tint) / 256) + c * keep) >> 8;
        return v > 255 ? 255u : v;
    };
    return rgb(ch(red(s), grey.r), ch(green(s), grey.g), ch(blue(s), grey.b));
}

namespace scalar {

inline void keyed_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t key) {
    for (std::size_t i = 0; i < n; ++i)
        if (src[i] != key) dst[i] = src[i];
}

inline void masked_row(std::uint32_t* dst, const std::uint32_t* src, const std::uint8_t* mask, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t m = mask[i];
        if (m == 0) continue;
        dst[i] = m == 255 ? src[i] : mask_mix_pixel(src[i], dst[i], m);
    }
}

inline void fill_masked_row(std::uint32_t* dst, const std::uint8_t* mask, std::size_t n, std::uint32_t colour) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t m = mask[i];
        if (m == 0) continue;
        dst[i] = m == 255 ? colour : mask_mix_pixel(colour, dst[i], m);
    }
}

inline void blend_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t a) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = blend_pixel(src[i], dst[i], a);
}

// blend_row with one colour for every source pixel.
inline void fill_blend_row(std::uint32_t* dst, std::size_t n, std::uint32_t colour, std::uint32_t a) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = blend_pixel(colour, dst[i], a);
}

inline void blend_keyed_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t a,
                            std::uint32_t key) {
    for (std::size_t i = 0; i < n; ++i)
        if (src[i] != key) dst[i] = blend_pixel(src[i], dst[i], a);
}

inline void blend_masked_row(std::uint32_t* dst, const std::uint32_t* src, const std::uint8_t* mask,
                             std::size_t n, std::uint32_t a) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t m = mask[i];
        if (m == 0) continue;
        dst[i] = blend_pixel(src[i], dst[i], (m * a) >> 8);
    }
}

inline void add_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = add_pixel(src[i], dst[i]);
}

// A colour-shifted copy through a mask: k = m at full strength (`full`), else (m * a) >> 8;
// k 0 leaves the screen, 255 puts the shifted pixel, between mixes it in.
inline void shifted_masked_row(std::uint32_t* dst, const std::uint32_t* src, const std::uint8_t* mask,
                               std::size_t n, Shift shift, std::uint32_t a, bool full) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t m = mask[i];
        if (m == 0) continue;
        const std::uint32_t k = full ? m : (m * a) >> 8;
        if (k == 0) continue;
        const std::uint32_t c = shifted_pixel(src[i], shift);
        dst[i] = k == 255 ? c : mask_mix_pixel(c, dst[i], k);
    }
}

// A colour-shifted copy without a mask: key pixels (when `keyed`) leave the screen; the rest are
// put at full strength or blended at weight a.
inline void shifted_keyed_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, Shift shift, bool keyed,
                              std::uint32_t key, std::uint32_t a, bool full) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t s = src[i];
        if (keyed && s == key) continue;
        const std::uint32_t c = shifted_pixel(s, shift);
        dst[i] = full ? c : blend_pixel(c, dst[i], a);
    }
}

// The greyscale copy through a mask (0 leaves the screen, 255 puts, between mixes).
inline void grey_masked_row(std::uint32_t* dst, const std::uint32_t* src, const std::uint8_t* mask, std::size_t n,
                            const Grey& grey) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t m = mask[i];
        if (m == 0) continue;
        const std::uint32_t c = grey_pixel(src[i], grey);
        dst[i] = m == 255 ? c : mask_mix_pixel(c, dst[i], m);
    }
}

inline void grey_keyed_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, bool keyed, std::uint32_t key,
                           const Grey& grey) {
    for (std::size_t i = 0; i < n; ++i) {
        if (keyed && src[i] == key) continue;
        dst[i] = grey_pixel(src[i], grey);
    }
}

// Two pictures over the screen: weights w = (a * m) >> 8 from each picture's mask (255 where it
// has none), the screen keeping what they leave of 256; channels saturate.
inline void mix_two_row(std::uint32_t* dst, const std::uint32_t* src1, const std::uint32_t* src2,
                        const std::uint8_t* mask1, const std::uint8_t* mask2, std::size_t n, std::uint32_t a1,
                        std::uint32_t a2) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t m1 = mask1 ? mask1[i] : 255u;
        const std::uint32_t m2 = mask2 ? mask2[i] : 255u;
        const std::uint32_t w1 = (a1 * m1) >> 8, w2 = (a2 * m2) >> 8;
        const std::uint32_t k = w1 + w2 >= 256 ? 0 : 256 - w1 - w2;
        const std::uint32_t s1 = src1[i], s2 = src2[i], d = dst[i];
        auto ch = [&](std::uint32_t c1, std::uint32_t c2, std::uint32_t cd) {
            const std::uint32_t v = (c1 * w1 + c2 * w2 + cd * k) >> 8;
            return v > 255 ? 255u : v;
        };
        dst[i] = rgb(ch(red(s1), red(s2), red(d)), ch(green(s1), green(s2), green(d)), ch(blue(s1), blue(s2), blue(d)));
    }
}

// A scaled draw's gathered row: mask 0 leaves the screen; at full strength 255 puts the pixel;
// otherwise the pixel is blended at (m * a) >> 8.
inline void stretch_row(std::uint32_t* dst, const std::uint32_t* src, const std::uint8_t* mask, std::size_t n,
                        std::uint32_t a, bool full) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t m = mask[i];
        if (m == 0) continue;
        dst[i] = full && m == 255 ? src[i] : blend_pixel(src[i], dst[i], (m * a) >> 8);
    }
}

}  // namespace scalar

#if defined(__SSE2__)
#define CORVALE_GFX_HAVE_SSE2 1
namespace sse2 {
void keyed_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t key);
void masked_row(std::uint32_t* dst, const std::uint32_t* src, const std::uint8_t* mask, std::size_t n);
void fill_masked_row(std::uint32_t* dst, const std::uint8_t* mask, std::size_t n, std::uint32_t colour);
void blend_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t a);
void fill_blend_row(std::uint32_t* dst, std::size_t n, std::uint32_t colour, std::uint32_t a);
void blend_keyed_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t a,
                     std::uint32_t key);
void blend_masked_row(std::uint32_t* dst, const std::uint32_t* src, const std::uint8_t* mask, std::size_t n,
                      std::uint32_t a);
void add_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n);
void shifted_masked_row(std::uint32_t* dst, const std::uint32_t* src, const std::uint8_t* mask, std::size_t n,
                        Shift shift, std::uint32_t a, bool full);
void shifted_keyed_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, Shift shift, bool keyed,
                       std::uint32_t key, std::uint32_t a, bool full);
void grey_masked_row(std::uint32_t* dst, const std::uint32_t* src, const std::uint8_t* mask, std::size_t n,
                     const Grey& grey);
void grey_keyed_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, bool keyed, std::uint32_t key,
                    const Grey& grey);
void mix_two_row(std::uint32_t* dst, const std::uint32_t* src1, const std::uint32_t* src2, const std::uint8_t* mask1,
                 const std::uint8_t* mask2, std::size_t n, std::uint32_t a1, std::uint32_t a2);
void stretch_row(std::uint32_t* dst, const std::uint32_t* src, const std::uint8_t* mask, std::size_t n,
                 std::uint32_t a, bool full);
}  // namespace sse2
namespace active = sse2;
#else
namespace active = scalar;
#endif

}  // namespace corvale::blitter::kernels
