// The whole-screen kinds' per-pixel rules, one row at a time: the scalar rule and its four-pixel
// SSE2 path. Every vector path keeps its intermediates inside 16 unsigned bits (or saturates
// exactly where the scalar rule caps), so the two agree on every input.

#include <algorithm>
#include <cstring>

#include "screen.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvale::fx::screen::kernels {

namespace {

// Works out new pixels, or the channel sums behind them, for one row or line at a time. Each
// unsuffixed function forwards to the SSE2 or the scalar version, chosen when the code is
// compiled; most SSE2 versions take four pixels a step and leave the last 0 to 3 to the scalar
// one, so a changed rule must be changed in both. For blurs, line_sums and slide_sums keep running
// sums that means_row divides back into pixels. Nothing is kept between calls. Pixels are packed
// here without masking, so channels must already be in 0..255.
inline std::uint32_t pack(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return (r << 16) | (g << 8) | b; }
// The masks in these three readers keep the source's top byte out of the colours.
inline std::uint32_t red(std::uint32_t p) { return (p >> 16) & 0xFF; }
inline std::uint32_t green(std::uint32_t p) { return (p >> 8) & 0xFF; }
inline std::uint32_t blue(std::uint32_t p) { return p & 0xFF; }

}  // namespace

// A weight of 256 stands for one. A channel of 200 at weight 128 with a term of 12800 gives (25600
// + 12800) >> 8 = 150. Weight and terms are not negative, so only the upper end needs a cap.
void tint_row_scalar(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t weight,
                     const std::int64_t tint[3]) {
    const auto ch = [&](std::uint32_t c, std::int64_t t) {
        return static_cast<std::uint32_t>(std::min<std::int64_t>((std::int64_t{c} * weight + t) >> 8, 255));
    };
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = src[i];
        dst[i] = pack(ch(red(p), tint[0]), ch(green(p), tint[1]), ch(blue(p), tint[2]));
    }
}

void offset_row_scalar(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, const std::int32_t offset[3]) {
    const auto ch = [](std::uint32_t c, std::int32_t d) {
        // The sum is taken in 64 bits because an offset near the 32-bit limit would overflow; 250
        // + 20 gives 255 and 10 - 30 gives 0.
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(std::int64_t{c} + d, 0, 255));
    };
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = src[i];
        dst[i] = pack(ch(red(p), offset[0]), ch(green(p), offset[1]), ch(blue(p), offset[2]));
    }
}

void contrast_row_scalar(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::int32_t k) {
    k = std::clamp(k, -100, 100);
    const auto ch = [k](std::uint32_t c) {
        // Division truncates toward zero, so 127 and 129 at k = 50 both become 128. At k = -100 a
        // channel of 0 gives 128, which the next line caps at 127 for a result of 255. The lowest
        // value is -128, so no lower limit is needed.
        const std::int32_t v = (static_cast<std::int32_t>(c) - 128) * k / 100;
        return static_cast<std::uint32_t>(std::min(v, 127) + 128);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = src[i];
        dst[i] = pack(ch(red(p)), ch(green(p)), ch(blue(p)));
    }
}

void grey_row_scalar(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t a) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = src[i];
        // The weights add up to 256, so white keeps a luma of 255, while pure red gives 19635 >> 8
        // = 76.
        const std::uint32_t L = (77 * red(p) + 150 * green(p) + 29 * blue(p)) >> 8;
        // At a = 128 the red channel of pure red becomes (76 + 255) * 128 >> 8 = 165. a must not
        // exceed 256, or the unsigned 256 - a wraps.
        const auto ch = [&](std::uint32_t c) { return std::min<std::uint32_t>((L * a + c * (256 - a)) >> 8, 255); };
        dst[i] = pack(ch(red(p)), ch(green(p)), ch(blue(p)));
    }
}

void tinted_grey_row_scalar(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t a,
                            const std::uint32_t tint[3]) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = src[i];
        // These weights add up to 255, so white gives a luma of 254, not 255. With a tint of 107
        // and a = 256 it becomes 254 * 107 >> 8 = 106.
        const std::uint32_t L = (76 * red(p) + 150 * green(p) + 29 * blue(p)) >> 8;
        const auto ch = [&](std::uint32_t c, std::uint32_t t) {
            return std::min<std::uint32_t>((a * ((L * t) >> 8) + c * (256 - a)) >> 8, 255);
        };
        dst[i] = pack(ch(red(p), tint[0]), ch(green(p), tint[1]), ch(blue(p), tint[2]));
    }
}

void emboss_row_scalar(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* neighbour, std::size_t n,
                       std::uint32_t a) {
    const auto ch = [a](std::uint32_t c, std::uint32_t m) {
        // Equal pixels give the middle value 128. For 200 beside 150 the result is 178, and at a =
        // 128 the channel ends at (200 + 178) / 2 = 189.
        const auto d = static_cast<std::uint32_t>(std::clamp<std::int32_t>(static_cast<std::int32_t>(c) - static_cast<std::int32_t>(m) + 128, 0, 255));
        return (c * (256 - a) + d * a) >> 8;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = src[i], q = neighbour[i];
        dst[i] = pack(ch(red(p), red(q)), ch(green(p), green(q)), ch(blue(p), blue(q)));
    }
}

void means_row_scalar(std::uint32_t* dst, const std::uint64_t* sums, std::size_t n, std::uint32_t count) {
    // The lower limit keeps a count of 0 from dividing by zero. At 255 pixels a channel sum
    // reaches at most 65025, which still fits its 16-bit field.
    const std::uint64_t c = std::clamp<std::uint32_t>(count, 1, 255);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t s = sums[i];
        dst[i] = pack(static_cast<std::uint32_t>(((s >> 32) & 0xFFFF) / c), static_cast<std::uint32_t>(((s >> 16) & 0xFFFF) / c),
                      static_cast<std::uint32_t>((s & 0xFFFF) / c));
    }
}

void slide_sums_scalar(std::uint64_t* sums, const std::uint32_t* add, const std::uint32_t* remove, std::size_t n) {
    // The three fields are updated by one 64-bit addition and subtraction. The removed pixel must
    // already be part of the sum; otherwise a field would go below zero and borrow from the one
    // above it.
    for (std::size_t i = 0; i < n; ++i) sums[i] = sums[i] + spread(add[i]) - spread(remove[i]);
}

void line_sums_scalar(const std::uint32_t* src, std::ptrdiff_t step, std::size_t len, std::size_t n, std::uint64_t* out,
                      std::ptrdiff_t out_step) {
    // Without this, len - 1 would wrap round and read far outside the line.
    if (len == 0) return;
    const auto at = [&](std::size_t i) {
        return spread(src[static_cast<std::ptrdiff_t>(std::min(i, len - 1)) * step]);
    };
    std::uint64_t sum = 0;
    // The first window is summed in full, then each later one drops a pixel and takes in another.
    // Values 1, 2, 3 with n = 2 give 3, 5, 6, because the last pixel is repeated past the end.
    for (std::size_t i = 0; i < n; ++i) sum += at(i);
    for (std::size_t i = 0; i < len; ++i) {
        // The separate steps let a line run along a column as well as a row, and let the sums be
        // laid out differently from the pixels.
        out[static_cast<std::ptrdiff_t>(i) * out_step] = sum;
        sum = sum - at(i) + at(i + n);
    }
}

#if defined(__SSE2__)

namespace {

// Loads and stores are the unaligned kind, so a row may start at any pixel.
inline __m128i load4(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
// Clears the top byte, which the vector arithmetic may have filled, to match what the scalar pack
// produces.
inline void store4(std::uint32_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_and_si128(v, _mm_set1_epi32(0x00FFFFFF)));
}
// Channel lanes of a pixel pair as 16-bit values: blue, green, red, (top byte).
inline __m128i lanes(std::uint16_t b, std::uint16_t g, std::uint16_t r) {
    return _mm_setr_epi16(static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), 0,
                          static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), 0);
}

// The luma of a pixel pair (channel lanes from unpacking) with the given red weight, repeated
// into each pixel's four lanes: one multiply-add gives 29 B + 150 G and 77 R (or 76 R) per pixel,
// the pair's two halves are added and shifted down.
inline __m128i luma2(__m128i c, short red_weight) {
    // The multiply-add works on signed 16-bit inputs but yields 32-bit sums, which are needed
    // here: 29 B + 150 G alone can reach 45645.
    const __m128i m = _mm_madd_epi16(c, _mm_setr_epi16(29, 150, red_weight, 0, 29, 150, red_weight, 0));
    // The shuffle swaps the two halves of each pixel, so after the addition both hold the full
    // luma. It is below 256, which leaves room for the copy made by the next line.
    const __m128i L = _mm_srli_epi32(_mm_add_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1))), 8);
    return _mm_or_si128(L, _mm_slli_epi32(L, 16));
}

}  // namespace

void tint_row_sse2(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t weight,
                   const std::int64_t tint[3]) {
    // A term of 65536 or more caps its channel at 255 whatever the pixel; held at 65535 the
    // saturating add gives the same cap.
    const auto term = [](std::int64_t t) { return static_cast<std::uint16_t>(std::clamp<std::int64_t>(t, 0, 65535)); };
    // Blue comes first because it is the lowest byte of a pixel, so the red, green, blue order of
    // the tint is turned round.
    const __m128i t = lanes(term(tint[2]), term(tint[1]), term(tint[0]));
    const __m128i w = _mm_set1_epi16(static_cast<short>(weight));
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i p = load4(src + i);
        // With a weight of at most 256 the product is at most 65280 and fits 16 unsigned bits.
        // Adding a term of 1000 to that saturates at 65535, which shifts down to 255, as the
        // scalar cap gives.
        const __m128i lo = _mm_srli_epi16(_mm_adds_epu16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), w), t), 8);
        const __m128i hi = _mm_srli_epi16(_mm_adds_epu16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), w), t), 8);
        store4(dst + i, _mm_packus_epi16(lo, hi));
    }
    // Finishes the 0 to 3 pixels left over, or the whole row if it is shorter than four.
    tint_row_scalar(dst + i, src + i, n - i, weight, tint);
}

void offset_row_sse2(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, const std::int32_t offset[3]) {
    // Beyond 255 in either direction the channel is saturated anyway, so larger offsets can be cut
    // to a byte. The negation for the downward part is done in 64 bits because the lowest 32-bit
    // value has no positive counterpart.
    const auto up = [](std::int32_t d) { return static_cast<std::uint32_t>(std::clamp<std::int64_t>(d, 0, 255)); };
    const auto down = [](std::int32_t d) { return static_cast<std::uint32_t>(std::clamp<std::int64_t>(-std::int64_t{d}, 0, 255)); };
    // One of the two is 0 for each channel: a saturating byte add, then a saturating subtract.
    const __m128i add = _mm_set1_epi32(static_cast<int>(pack(up(offset[0]), up(offset[1]), up(offset[2]))));
    const __m128i sub = _mm_set1_epi32(static_cast<int>(pack(down(offset[0]), down(offset[1]), down(offset[2]))));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) store4(dst + i, _mm_subs_epu8(_mm_adds_epu8(load4(src + i), add), sub));
    offset_row_scalar(dst + i, src + i, n - i, offset);
}

void contrast_row_sse2(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::int32_t k) {
    const std::int32_t kk = std::clamp(k, -100, 100);
    const __m128i kv = _mm_set1_epi16(static_cast<short>(kk));
    const __m128i zero = _mm_setzero_si128();
    const __m128i c128 = _mm_set1_epi16(128);
    const __m128i c127 = _mm_set1_epi16(127);
    // x = (c - 128) k lies in -12800..12800. floor(x 5243 / 2^19) is floor(x / 100) for x >= 0;
    // for x < 0 it is a hair below, so one more than it is x / 100 truncated toward zero.
    const __m128i tenth = _mm_set1_epi16(5243);
    const auto half = [&](__m128i c) {
        const __m128i x = _mm_mullo_epi16(_mm_sub_epi16(c, c128), kv);
        // The high half of the product is a shift by 16, and 3 more make 19. The sign shift gives
        // -1 for negative x, so subtracting it adds the one: x = -100 first gives -2, then -1, as
        // the scalar division does.
        const __m128i q = _mm_sub_epi16(_mm_srai_epi16(_mm_mulhi_epi16(x, tenth), 3), _mm_srai_epi16(x, 15));
        // Capped before 128 is added back, so the lanes already lie in 0..255 when they are
        // packed.
        return _mm_add_epi16(_mm_min_epi16(q, c127), c128);
    };
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i p = load4(src + i);
        store4(dst + i, _mm_packus_epi16(half(_mm_unpacklo_epi8(p, zero)), half(_mm_unpackhi_epi8(p, zero))));
    }
    contrast_row_scalar(dst + i, src + i, n - i, kk);
}

void grey_row_sse2(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t a) {
    const __m128i w = _mm_set1_epi16(static_cast<short>(a));
    const __m128i iw = _mm_set1_epi16(static_cast<short>(256 - a));
    const __m128i zero = _mm_setzero_si128();
    // L * a + c * (256 - a) is at most 255 * 256.
    const auto half = [&](__m128i c) {
        // As the sum fits 16 unsigned bits, the wrapping add loses nothing; the shift must be the
        // logical one, since large sums have their top bit set.
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(luma2(c, 77), w), _mm_mullo_epi16(c, iw)), 8);
    };
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i p = load4(src + i);  // the top byte's lane weighs 0 in the luma
        store4(dst + i, _mm_packus_epi16(half(_mm_unpacklo_epi8(p, zero)), half(_mm_unpackhi_epi8(p, zero))));
    }
    grey_row_scalar(dst + i, src + i, n - i, a);
}

void tinted_grey_row_sse2(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t a,
                          const std::uint32_t tint[3]) {
    // Tints are cut to their low byte, so the two versions agree only for tints in 0..255.
    const __m128i t = lanes(static_cast<std::uint16_t>(tint[2] & 0xFF), static_cast<std::uint16_t>(tint[1] & 0xFF),
                            static_cast<std::uint16_t>(tint[0] & 0xFF));
    const __m128i w = _mm_set1_epi16(static_cast<short>(a));
    const __m128i iw = _mm_set1_epi16(static_cast<short>(256 - a));
    const __m128i zero = _mm_setzero_si128();
    const auto half = [&](__m128i c) {
        // Scaling the luma down to a byte first, as the scalar rule does, keeps the rounding equal
        // and leaves the following blend within 16 bits.
        const __m128i x = _mm_srli_epi16(_mm_mullo_epi16(luma2(c, 76), t), 8);  // L * tint <= 65025
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(x, w), _mm_mullo_epi16(c, iw)), 8);
    };
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i p = load4(src + i);  // the top byte's lane weighs 0 in the luma
        store4(dst + i, _mm_packus_epi16(half(_mm_unpacklo_epi8(p, zero)), half(_mm_unpackhi_epi8(p, zero))));
    }
    tinted_grey_row_scalar(dst + i, src + i, n - i, a, tint);
}

void emboss_row_sse2(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* neighbour, std::size_t n,
                     std::uint32_t a) {
    const __m128i w = _mm_set1_epi16(static_cast<short>(a));
    const __m128i iw = _mm_set1_epi16(static_cast<short>(256 - a));
    const __m128i zero = _mm_setzero_si128();
    const __m128i c128 = _mm_set1_epi16(128);
    const __m128i c255 = _mm_set1_epi16(255);
    const auto half = [&](__m128i c, __m128i m) {
        // The difference plus 128 runs from -127 to 383, which signed 16-bit lanes hold, so both
        // limits can be applied afterwards.
        const __m128i d = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(_mm_sub_epi16(c, m), c128), zero), c255);
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(c, iw), _mm_mullo_epi16(d, w)), 8);
    };
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        // Pixels and neighbours are both loaded before the store. This matters when neighbour is
        // the same row one pixel on, as for the frame's last row: the next group still finds
        // unchanged pixels.
        const __m128i p = load4(src + i);
        const __m128i q = load4(neighbour + i);
        store4(dst + i, _mm_packus_epi16(half(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(q, zero)),
                                         half(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(q, zero))));
    }
    emboss_row_scalar(dst + i, src + i, neighbour + i, n - i, a);
}

void means_row_sse2(std::uint32_t* dst, const std::uint64_t* sums, std::size_t n, std::uint32_t count) {
    const std::uint32_t d = std::clamp<std::uint32_t>(count, 1, 255);
    // Division of 16-bit values by an invariant d >= 2: with l = ceil(log2 d) and
    // m = floor(2^16 (2^l - d) / d) + 1 (below 2^16), t = (x m) >> 16 and
    // x / d = (t + ((x - t) >> 1)) >> (l - 1), exact for every 16-bit x.
    std::uint32_t l = 0;
    while ((1u << l) < d) ++l;
    // For d = 3, l is 2 and m is 21846. A sum of 200 then gives t = 66, (66 + 67) >> 1 = 66, equal
    // to 200 / 3. For a power of two m is 1 and the shifts do all the work.
    const std::uint32_t m = d < 2 ? 0 : static_cast<std::uint32_t>((std::uint64_t{65536} * ((1u << l) - d)) / d + 1);
    const __m128i mv = _mm_set1_epi16(static_cast<short>(m));
    const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(l > 0 ? l - 1 : 0));
    const auto divide = [&](__m128i x) {
        // Dividing by 1 falls outside the formula, so the sums are passed through.
        if (d < 2) return x;
        const __m128i t = _mm_mulhi_epu16(x, mv);
        // Adding half the difference instead of the whole keeps the intermediate no larger than x,
        // so it cannot overflow 16 bits.
        return _mm_srl_epi16(_mm_add_epi16(t, _mm_srli_epi16(_mm_sub_epi16(x, t), 1)), shift);
    };
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        // Two 64-bit sums fill a register, and their fields already lie in 16-bit lanes, so no
        // unpacking is needed.
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i + 2));
        // The pack treats lanes as signed and saturates, so the sums should hold no more than
        // count pixels, which keeps each mean at 255 or less.
        store4(dst + i, _mm_packus_epi16(divide(lo), divide(hi)));
    }
    means_row_scalar(dst + i, sums + i, n - i, d);
}

void slide_sums_sse2(std::uint64_t* sums, const std::uint32_t* add, const std::uint32_t* remove, std::size_t n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_set1_epi32(0x00FFFFFF);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        // Drops the top byte, as spread does, so the unused fourth field of the sums does not
        // change.
        const __m128i a = _mm_and_si128(load4(add + i), low);
        const __m128i r = _mm_and_si128(load4(remove + i), low);
        auto* s = reinterpret_cast<__m128i*>(sums + i);
        const __m128i s0 = _mm_loadu_si128(s), s1 = _mm_loadu_si128(s + 1);
        // Lanes wrap separately here while the scalar version works on the whole 64 bits; the two
        // agree as long as each resulting field stays within 0..65535.
        _mm_storeu_si128(s, _mm_sub_epi16(_mm_add_epi16(s0, _mm_unpacklo_epi8(a, zero)), _mm_unpacklo_epi8(r, zero)));
        _mm_storeu_si128(s + 1, _mm_sub_epi16(_mm_add_epi16(s1, _mm_unpackhi_epi8(a, zero)), _mm_unpackhi_epi8(r, zero)));
    }
    slide_sums_scalar(sums + i, add + i, remove + i, n - i);
}

void line_sums_sse2(const std::uint32_t* src, std::ptrdiff_t step, std::size_t len, std::size_t n, std::uint64_t* out,
                    std::ptrdiff_t out_step) {
    if (len == 0) return;
    // One pixel's channels in the low four 16-bit lanes; the sum never leaves 0..255 n.
    const __m128i zero = _mm_setzero_si128();
    const auto lane = [&](std::uint32_t p) {
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p & 0x00FFFFFFu)), zero);
    };
    // Unlike the scalar reader this one does not hold the index at the end of the line, so the
    // loops below must stay within len themselves.
    const auto at = [&](std::size_t i) { return src[static_cast<std::ptrdiff_t>(i) * step]; };
    const __m128i last = lane(at(len - 1));
    __m128i sum = zero;
    // The first window may be longer than the line; past the end it adds the last pixel again.
    for (std::size_t i = 0; i < n; ++i) sum = _mm_add_epi16(sum, i < len ? lane(at(i)) : last);
    // While i + n is on the line the entering pixel is read directly; after, it is the last one.
    const std::size_t direct = len > n ? len - n : 0;
    std::size_t i = 0;
    // Only tightly packed pixels and sums can be loaded and stored in pairs; other steps go
    // straight to the single loops.
    if (step == 1 && out_step == 1) {
        // Two pixels a step, both sums from the one before: [s | s + d0] is stored and
        // s + d0 + d1 carried on.
        const __m128i low = _mm_set1_epi32(0x00FFFFFF);
        const auto pair = [&](std::size_t j) {
            return _mm_unpacklo_epi8(_mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + j)), low), zero);
        };
        __m128i both = _mm_unpacklo_epi64(sum, sum);
        // Needing two positions below direct keeps the second entering pixel, i + n + 1, inside
        // the line.
        for (; i + 2 <= direct; i += 2) {
            const __m128i d = _mm_sub_epi16(pair(i + n), pair(i));
            // Moving d up by eight bytes puts the first change in the upper half. For pixels 1 to
            // 5 with n = 2, s is 3 and both changes are 2, so 3 and 5 are stored and 7 is carried
            // on.
            const __m128i sums = _mm_add_epi16(both, _mm_slli_si128(d, 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), sums);
            const __m128i next = _mm_add_epi16(sums, d);
            both = _mm_unpackhi_epi64(next, next);
        }
        // Both halves hold the next sum, and the loops below store only the lower one.
        sum = both;
    }
    // The change is formed off the sum's chain, which then costs one add a pixel.
    for (; i < direct; ++i) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + static_cast<std::ptrdiff_t>(i) * out_step), sum);
        sum = _mm_add_epi16(sum, _mm_sub_epi16(lane(at(i + n)), lane(at(i))));
    }
    // The window now reaches past the end, so each step swaps the leaving pixel for another copy
    // of the last one.
    for (; i < len; ++i) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + static_cast<std::ptrdiff_t>(i) * out_step), sum);
        sum = _mm_add_epi16(sum, _mm_sub_epi16(last, lane(at(i))));
    }
}

#endif

#if defined(__SSE2__)
// Pastes the suffix onto the name, so the choice costs nothing while running. Both macros must
// build names with the same parameters, as the forwarding functions below serve either.
#define CORVALE_SCREEN_PATH(name) name##_sse2
#else
#define CORVALE_SCREEN_PATH(name) name##_scalar
#endif

// The weight must lie in 0..256, since the vector version multiplies in 16 bits.
void tint_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t weight,
              const std::int64_t tint[3]) {
    CORVALE_SCREEN_PATH(tint_row)(dst, src, n, weight, tint);
}
void offset_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, const std::int32_t offset[3]) {
    CORVALE_SCREEN_PATH(offset_row)(dst, src, n, offset);
}
// A factor outside -100..100 is clamped by either version.
void contrast_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::int32_t k) {
    CORVALE_SCREEN_PATH(contrast_row)(dst, src, n, k);
}
void grey_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t a) {
    CORVALE_SCREEN_PATH(grey_row)(dst, src, n, a);
}
void tinted_grey_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t a,
                     const std::uint32_t tint[3]) {
    CORVALE_SCREEN_PATH(tinted_grey_row)(dst, src, n, a, tint);
}
// dst may be src, and neighbour may lie ahead of dst in the same row, but not behind it, where
// pixels have already been rewritten.
void emboss_row(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* neighbour, std::size_t n,
                std::uint32_t a) {
    CORVALE_SCREEN_PATH(emboss_row)(dst, src, neighbour, n, a);
}
void means_row(std::uint32_t* dst, const std::uint64_t* sums, std::size_t n, std::uint32_t count) {
    CORVALE_SCREEN_PATH(means_row)(dst, sums, n, count);
}
// Changes sums in place, so they must first hold complete windows, which line_sums or repeated
// additions can supply.
void slide_sums(std::uint64_t* sums, const std::uint32_t* add, const std::uint32_t* remove, std::size_t n) {
    CORVALE_SCREEN_PATH(slide_sums)(sums, add, remove, n);
}

// Writes len sums, out_step apart, so out must have room for that spread; n stays within 255 so
// that no channel outgrows its field.
void line_sums(const std::uint32_t* src, std::ptrdiff_t step, std::size_t len, std::size_t n, std::uint64_t* out,
               std::ptrdiff_t out_step) {
    CORVALE_SCREEN_PATH(line_sums)(src, step, len, n, out, out_step);
}

#undef CORVALE_SCREEN_PATH

}  // namespace corvale::fx::screen::kernels
