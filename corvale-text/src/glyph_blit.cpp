#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "corvale/gfx/framebuffer.hpp"
#include "corvale/text/font.hpp"
#include "font_internal.hpp"

namespace corvale::font {
namespace {

// Text colours arrive red-low (R, G, B bytes of a style); the frame buffer is 0x00RRGGBB.
std::uint32_t to_pixel(std::uint32_t colour) {
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

using Offset = std::pair<std::int32_t, std::int32_t>;

// (colour * u + old * (255 - u)) / 255 for each byte of the pixel. The bytes are worked in two
// words of two 16-bit lanes; a lane holds at most 255 * 255, and in that range
// (v + 1 + (v >> 8)) >> 8 is v / 255 exactly. u = 0 leaves the pixel as it was and u = 255
// gives the colour, so no coverage value needs a branch of its own.
inline std::uint32_t blend_pixel(std::uint32_t old, std::uint32_t colour, std::uint32_t u) {
    const std::uint32_t keep = 255 - u;
    const auto lanes = [&](std::uint32_t c, std::uint32_t o) {
        const std::uint32_t v = c * u + o * keep;
        return ((v + 0x00010001u + ((v >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    };
    return lanes(colour & 0x00FF00FFu, old & 0x00FF00FFu) |
           (lanes((colour >> 8) & 0x00FF00FFu, (old >> 8) & 0x00FF00FFu) << 8);
}

// One row of coverage over `count` pixels, with the result of blend_pixel on each; four pixels
// at a time where SSE2 is there, with runs of empty and of full cells (the space around and the
// inside of strokes) taken without arithmetic.
void blend_span(std::uint32_t* pixels, const std::uint8_t* coverage, std::size_t count,
                std::uint32_t colour) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // v / 255 for every 16-bit v is (v * 0x8081) >> 23: the high half of the product, then 7.
    const __m128i by255 = _mm_set1_epi16(static_cast<short>(0x8081));
    const __m128i full = _mm_set1_epi16(255);
    const __m128i colour16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), zero);
    const __m128i solid = _mm_set1_epi32(static_cast<int>(colour));
    const auto four = [&](std::uint32_t* at, std::uint32_t packed) {
        if (packed == 0) return;
        if (packed == 0xFFFFFFFFu) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), solid);
            return;
        }
        __m128i u = _mm_cvtsi32_si128(static_cast<int>(packed));
        u = _mm_unpacklo_epi8(u, u);
        u = _mm_unpacklo_epi16(u, u);  // each coverage byte repeated for the four pixel bytes
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const auto half = [&](__m128i u16, __m128i old16) {
            const __m128i v = _mm_add_epi16(_mm_mullo_epi16(colour16, u16),
                                            _mm_mullo_epi16(old16, _mm_sub_epi16(full, u16)));
            return _mm_srli_epi16(_mm_mulhi_epu16(v, by255), 7);
        };
        const __m128i low = half(_mm_unpacklo_epi8(u, zero), _mm_unpacklo_epi8(old, zero));
        const __m128i high = half(_mm_unpackhi_epi8(u, zero), _mm_unpackhi_epi8(old, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_packus_epi16(low, high));
    };
    for (; i + 8 <= count; i += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, coverage + i, 8);
        if (eight == 0) continue;
        four(pixels + i, static_cast<std::uint32_t>(eight));
        four(pixels + i + 4, static_cast<std::uint32_t>(eight >> 32));
    }
    if (i + 4 <= count) {
        std::uint32_t packed;
        std::memcpy(&packed, coverage + i, 4);
        four(pixels + i, packed);
        i += 4;
    }
#endif
    for (; i < count; ++i)
        if (coverage[i]) pixels[i] = blend_pixel(pixels[i], colour, coverage[i]);
}

std::int32_t shifted(std::int32_t v, std::int32_t by) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{v} + by,
                                                             std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void blend_glyph(Framebuffer& frame, std::int32_t x, std::int32_t y, const GlyphBitmap& glyph,
                 std::uint32_t colour, std::optional<RevealFade> fade) {
    const std::int32_t cell_w = static_cast<std::int32_t>(glyph.width);
    const std::int32_t cell_h = static_cast<std::int32_t>(glyph.height);
    // The clip rectangle may have been set wider than the screen; pixels are written only where
    // both allow. Everything is worked out as cell columns and rows first, so the pixel loop
    // itself tests nothing but the coverage.
    const std::int64_t clip_left = std::max<std::int64_t>(frame.clip.x, 0);
    const std::int64_t clip_top = std::max<std::int64_t>(frame.clip.y, 0);
    const std::int64_t clip_right =
        std::min<std::int64_t>(std::int64_t{frame.clip.x} + frame.clip.width, frame.width);
    const std::int64_t clip_bottom =
        std::min<std::int64_t>(std::int64_t{frame.clip.y} + frame.clip.height, frame.height);
    const std::int64_t row_begin = std::max<std::int64_t>(clip_top - y, 0);
    const std::int64_t row_end = std::min<std::int64_t>(clip_bottom - y, cell_h);
    std::int64_t col_begin = std::max<std::int64_t>(clip_left - x, 0);
    const std::int64_t col_end = std::min<std::int64_t>(clip_right - x, cell_w);
    // Columns up to the fade's start are hidden; from its end on they are drawn in full.
    std::int64_t ramp_end = col_begin;
    if (fade) {
        col_begin = std::max<std::int64_t>(col_begin, std::int64_t{fade->start_x} + 1 - x);
        ramp_end = std::clamp<std::int64_t>(std::int64_t{fade->end_x} - x, col_begin, std::max(col_end, col_begin));
    }

    const bool complete = glyph.coverage.size() >= std::size_t{glyph.width} * glyph.height;
    if (complete && row_begin < row_end && col_begin < col_end) {
        const std::uint32_t pixel = to_pixel(colour);
        const std::size_t stride = frame.width;
        for (std::int64_t row = row_begin; row < row_end; ++row) {
            const std::uint8_t* cells = glyph.coverage.data() + row * cell_w;
            std::uint32_t* line = frame.pixels.data() + static_cast<std::size_t>(y + row) * stride;
            std::int64_t col = col_begin;
            for (; col < ramp_end; ++col) {
                const std::uint32_t u = static_cast<std::uint32_t>(
                    cells[col] * (x + col - fade->start_x) /
                    (std::int64_t{fade->end_x} - fade->start_x));
                line[x + col] = blend_pixel(line[x + col], pixel, u);
            }
            blend_span(line + (x + col), cells + col, static_cast<std::size_t>(col_end - col), pixel);
        }
    }
}

void blit_glyph(Framebuffer& frame, std::int32_t x, std::int32_t y, const GlyphBitmap& glyph,
                std::uint32_t colour, std::optional<RevealFade> fade) {
    blend_glyph(frame, x, y, glyph, colour, fade);
    frame.dirty.add(x, y, static_cast<std::int32_t>(glyph.width), static_cast<std::int32_t>(glyph.height));
}

void draw_glyph_with_edge(std::uint8_t edge_style, Framebuffer& frame, std::int32_t x,
                          std::int32_t y, const GlyphBitmap& glyph, std::uint32_t colour,
                          std::uint32_t edge, std::optional<RevealFade> fade) {
    if (edge & 1) {
        static constexpr std::array<Offset, 1> kShadow{{{1, 1}}};
        static constexpr std::array<Offset, 4> kCross{{{0, -1}, {-1, 0}, {1, 0}, {0, 1}}};
        static constexpr std::array<Offset, 8> kRing{
            {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};
        static constexpr std::array<Offset, 3> kLowerRight{{{1, 0}, {0, 1}, {1, 1}}};
        static constexpr std::array<Offset, 1> kUpperLeft{{{-1, -1}}};
        static constexpr std::array<Offset, 3> kUpperLeftThree{{{-1, -1}, {0, -1}, {-1, 0}}};
        static constexpr std::array<Offset, 2> kVertical{{{0, -1}, {0, 1}}};
        static constexpr std::array<Offset, 2> kHorizontal{{{-1, 0}, {1, 0}}};
        std::span<const Offset> offsets;
        switch (edge_style) {
            case 1: offsets = kCross; break;
            case 2: offsets = kRing; break;
            case 3: offsets = kLowerRight; break;
            case 4: offsets = kUpperLeft; break;
            case 5: offsets = kUpperLeftThree; break;
            case 6: offsets = kVertical; break;
            case 7: offsets = kHorizontal; break;
            default: offsets = kShadow; break;
        }
        const std::uint32_t edge_colour = edge >> 8;
        for (const auto& [dx, dy] : offsets)
            blit_glyph(frame, shifted(x, dx), shifted(y, dy), glyph, edge_colour, fade);
    }
    blit_glyph(frame, x, y, glyph, colour, fade);
}

}  // namespace corvale::font
