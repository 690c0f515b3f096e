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
}  // namespace sse2
namespace active = sse2;
#else
namespace active = scalar;
#endif

}  // namespace corvale::blitter::kernels
