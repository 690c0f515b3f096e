#include "blit_kernels.hpp"

#if defined(CORVALE_GFX_HAVE_SSE2)

#include <emmintrin.h>

#include <cstring>

namespace corvale::blitter::kernels::sse2 {

namespace {

// Four pixels at a time. Channels are widened to 16-bit lanes: every product and sum of the
// blend rules stays below 65536 (255 * 256 at most), so 16-bit lanes are exact.

inline __m128i load(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(std::uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline std::uint32_t load_mask4(const std::uint8_t* m) {
    std::uint32_t v;
    std::memcpy(&v, m, 4);
    return v;
}

// True when one of the four mask bytes is 0 or 255, the two values that bypass the mix.
inline bool has_extreme(std::uint32_t m4) {
    auto has_zero_byte = [](std::uint32_t v) { return ((v - 0x01010101u) & ~v & 0x80808080u) != 0; };
    return has_zero_byte(m4) || has_zero_byte(~m4);
}

inline __m128i select(__m128i take_a, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(take_a, a), _mm_andnot_si128(take_a, b));
}

// Per-pixel 16-bit weights (one value for each of the four pixels in lanes 0..3) spread over the
// channel lanes: lo holds pixels 0 and 1, hi pixels 2 and 3.
struct Spread {
    __m128i lo, hi;
};
inline Spread spread(__m128i w16) {
    const __m128i pairs = _mm_unpacklo_epi16(w16, w16);
    return {_mm_unpacklo_epi32(pairs, pairs), _mm_unpackhi_epi32(pairs, pairs)};
}

// (s * ws + d * wd) >> 8 per channel, bits 24-31 cleared.
inline __m128i mix(__m128i s, __m128i d, Spread ws, Spread wd) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), ws.lo),
                                                    _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), wd.lo)),
                                      8);
    const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), ws.hi),
                                                    _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), wd.hi)),
                                      8);
    return _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
}

// Uniform weights: the same value in every lane.
inline __m128i mix_uniform(__m128i s, __m128i d, __m128i wa, __m128i wb) {
    return mix(s, d, Spread{wa, wa}, Spread{wb, wb});
}

// The four mask bytes as 16-bit lanes 0..3.
inline __m128i mask16(std::uint32_t m4) { return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(m4)), _mm_setzero_si128()); }
// The four mask bytes as 32-bit lanes.
inline __m128i mask32(__m128i m16) { return _mm_unpacklo_epi16(m16, _mm_setzero_si128()); }

// The channel offsets of a shift as two saturating byte steps: one of the two is 0 in every
// channel, and an offset beyond +-255 saturates every value, so it is cut to 255.
struct ShiftSteps {
    __m128i up, down;
};
inline ShiftSteps shift_steps(Shift shift) {
    auto up = [](std::int32_t d) { return d <= 0 ? 0 : (d > 255 ? 255 : d); };
    auto down = [](std::int32_t d) { return d >= 0 ? 0 : (d < -255 ? 255 : -d); };
    const auto pack = [](int r, int g, int b) { return _mm_set1_epi32((r << 16) | (g << 8) | b); };
    return {pack(up(shift.r), up(shift.g), up(shift.b)), pack(down(shift.r), down(shift.g), down(shift.b))};
}
inline __m128i apply_shift(__m128i s, const ShiftSteps& steps) {
    return _mm_and_si128(_mm_subs_epu8(_mm_adds_epu8(s, steps.up), steps.down), _mm_set1_epi32(0x00FFFFFF));
}

// Per-pixel coverage k (16-bit lanes 0..3, 0..255) over the screen: k 0 keeps the screen pixel,
// 255 puts c, between mixes (c * k + d * (255 - k)) >> 8.
inline __m128i cover(__m128i c, __m128i d, __m128i k16) {
    const __m128i c255 = _mm_set1_epi16(255);
    const Spread wk = spread(k16);
    const __m128i mixed = mix(c, d, wk, Spread{_mm_sub_epi16(c255, wk.lo), _mm_sub_epi16(c255, wk.hi)});
    const __m128i k32 = mask32(k16);
    const __m128i out = select(_mm_cmpeq_epi32(k32, _mm_set1_epi32(255)), c, mixed);
    return select(_mm_cmpeq_epi32(k32, _mm_setzero_si128()), d, out);
}

// Four pixels c through mask bytes m4 (not all 0) as masked_row puts them: 255 puts c, 0 keeps the
// screen, between mixes. The lane selects are needed only where a byte is 0 or 255.
[[gnu::always_inline]] inline void masked_put4(std::uint32_t* at, __m128i c, std::uint32_t m4) {
    if (m4 == 0xFFFFFFFFu) {
        store(at, c);
        return;
    }
    const __m128i c255 = _mm_set1_epi16(255);
    const __m128i d = load(at);
    const __m128i m = mask16(m4);
    const Spread wm = spread(m);
    const __m128i mixed = mix(c, d, wm, Spread{_mm_sub_epi16(c255, wm.lo), _mm_sub_epi16(c255, wm.hi)});
    if (!has_extreme(m4)) {
        store(at, mixed);
        return;
    }
    const __m128i m32 = mask32(m);
    __m128i out = select(_mm_cmpeq_epi32(m32, _mm_set1_epi32(255)), c, mixed);
    out = select(_mm_cmpeq_epi32(m32, _mm_setzero_si128()), d, out);
    store(at, out);
}

// Source pixels through a mask at opacity a, as stretch_row puts them, four at a time from 0 while
// four are left; the index reached is returned for the scalar rule to finish. Weight (m * a) >> 8
// against what is left of 256, a 0 byte keeping the screen; at full strength (kFull) a 255 byte
// puts the source pixel as it is. Below full strength a block without a 0 byte needs no select.
template <bool kFull>
[[gnu::always_inline]] inline std::size_t weighted_masked_blocks(std::uint32_t* dst, const std::uint32_t* src,
                                                                 const std::uint8_t* mask, std::size_t n,
                                                                 std::uint32_t a) {
    const __m128i wa = _mm_set1_epi16(static_cast<short>(a));
    const __m128i c256 = _mm_set1_epi16(256);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const std::uint32_t m4 = load_mask4(mask + i);
        if (m4 == 0) continue;
        const __m128i s = load(src + i);
        if (kFull && m4 == 0xFFFFFFFFu) {
            store(dst + i, s);
            continue;
        }
        const __m128i d = load(dst + i);
        const __m128i m = mask16(m4);
        const Spread wk = spread(_mm_srli_epi16(_mm_mullo_epi16(m, wa), 8));
        __m128i out = mix(s, d, wk, Spread{_mm_sub_epi16(c256, wk.lo), _mm_sub_epi16(c256, wk.hi)});
        if (!kFull && (m4 & 0x000000FFu) && (m4 & 0x0000FF00u) && (m4 & 0x00FF0000u) && (m4 & 0xFF000000u)) {
            store(dst + i, out);
            continue;
        }
        const __m128i m32 = mask32(m);
        if (kFull) out = select(_mm_cmpeq_epi32(m32, _mm_set1_epi32(255)), s, out);
        store(dst + i, select(_mm_cmpeq_epi32(m32, _mm_setzero_si128()), d, out));
    }
    return i;
}

// The masked put of computed pixels, as masked_row: four mask bytes at a time with the all-0
// and all-255 shortcuts (no pixel is computed under an all-0 block).
template <typename Colour>
inline void masked_put(std::uint32_t* dst, const std::uint32_t* src, const std::uint8_t* mask, std::size_t n,
                       std::size_t& i, Colour colour) {
    for (; i + 4 <= n; i += 4) {
        const std::uint32_t m4 = load_mask4(mask + i);
        if (m4 == 0) continue;
        const __m128i c = colour(load(src + i));
        if (m4 == 0xFFFFFFFFu) {
            store(dst + i, c);
            continue;
        }
        store(dst + i, cover(c, load(dst + i), mask16(m4)));
    }
}

// Luminance (76 r + 150 g + 29 b) >> 8 of two pixels (16-bit channel lanes), spread over each
// pixel's four lanes.
inline __m128i luminance2(__m128i px16) {
    const __m128i weights = _mm_set_epi16(0, 76, 150, 29, 0, 76, 150, 29);
    __m128i t = _mm_madd_epi16(px16, weights);
    t = _mm_srli_epi32(_mm_add_epi32(t, _mm_shuffle_epi32(t, _MM_SHUFFLE(2, 3, 0, 1))), 8);
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(t, 0), 0);
}

struct GreySteps {
    __m128i amount, keep, tint;
    bool tinted;
};
inline GreySteps grey_steps(const Grey& grey) {
    const auto t = [](std::uint32_t v) { return static_cast<short>(v); };
    return {_mm_set1_epi16(static_cast<short>(grey.amount)), _mm_set1_epi16(static_cast<short>(256 - grey.amount)),
            _mm_set_epi16(0, t(grey.r), t(grey.g), t(grey.b), 0, t(grey.r), t(grey.g), t(grey.b)), grey.tinted};
}
// Every sum stays below 65536: amount * 254 + channel * (256 - amount) <= 65280.
inline __m128i grey_half(__m128i px16, const GreySteps& g) {
    __m128i L = luminance2(px16);
    if (g.tinted) L = _mm_srli_epi16(_mm_mullo_epi16(L, g.tint), 8);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(L, g.amount), _mm_mullo_epi16(px16, g.keep)), 8);
}
inline __m128i grey4(__m128i s, const GreySteps& g) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = grey_half(_mm_unpacklo_epi8(s, zero), g);
    const __m128i hi = grey_half(_mm_unpackhi_epi8(s, zero), g);
    return _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
}

}  // namespace

void keyed_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t key) {
    const __m128i k = _mm_set1_epi32(static_cast<int>(key));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = load(src + i);
        const __m128i eq = _mm_cmpeq_epi32(s, k);
        const int hits = _mm_movemask_epi8(eq);
        if (hits == 0xFFFF) continue;
        if (hits == 0) {
            store(dst + i, s);
            continue;
        }
        store(dst + i, select(eq, load(dst + i), s));
    }
    scalar::keyed_row(dst + i, src + i, n - i, key);
}

void masked_row(std::uint32_t* dst, const std::uint32_t* src, const std::uint8_t* mask, std::size_t n) {
    std::size_t i = 0;
    // Pictures put through a mask are mostly clear or opaque in long runs: sixteen mask bytes are
    // looked at first, and a run of sixteen is skipped or copied whole.
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi8(static_cast<char>(0xFF));
    std::size_t end = 0;
    while (i + 4 <= n) {
        if (i >= end && i + 16 <= n) {
            const __m128i m16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + i));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(m16, zero)) == 0xFFFF) {
                i += 16;
                continue;
            }
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(m16, ones)) == 0xFFFF) {
                for (std::size_t k = 0; k < 16; k += 4) store(dst + i + k, load(src + i + k));
                i += 16;
                continue;
            }
            end = i + 16;  // a mixed run: its four blocks of four go through the per-block path
        }
        const std::uint32_t m4 = load_mask4(mask + i);
        i += 4;
        if (m4 == 0) continue;
        masked_put4(dst + i - 4, load(src + i - 4), m4);
    }
    scalar::masked_row(dst + i, src + i, mask + i, n - i);
}

void fill_masked_row(std::uint32_t* dst, const std::uint8_t* mask, std::size_t n, std::uint32_t colour) {
    const __m128i s = _mm_set1_epi32(static_cast<int>(colour));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const std::uint32_t m4 = load_mask4(mask + i);
        if (m4 == 0) continue;
        masked_put4(dst + i, s, m4);
    }
    scalar::fill_masked_row(dst + i, mask + i, n - i, colour);
}

void blend_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t a) {
    const __m128i wa = _mm_set1_epi16(static_cast<short>(a));
    const __m128i wb = _mm_set1_epi16(static_cast<short>(256 - a));
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        store(dst + i, mix_uniform(load(src + i), load(dst + i), wa, wb));
        store(dst + i + 4, mix_uniform(load(src + i + 4), load(dst + i + 4), wa, wb));
    }
    for (; i + 4 <= n; i += 4) store(dst + i, mix_uniform(load(src + i), load(dst + i), wa, wb));
    scalar::blend_row(dst + i, src + i, n - i, a);
}

// The colour's share of every channel (colour * a, under 65536) is worked out once; each pixel
// then costs one widening multiply per half instead of two, and no source is read.
void fill_blend_row(std::uint32_t* dst, std::size_t n, std::uint32_t colour, std::uint32_t a) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i wb = _mm_set1_epi16(static_cast<short>(256 - a));
    const __m128i share = _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), zero),
                                          _mm_set1_epi16(static_cast<short>(a)));
    const __m128i low24 = _mm_set1_epi32(0x00FFFFFF);
    const auto blend4 = [&](__m128i d) {
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(share, _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), wb)), 8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(share, _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), wb)), 8);
        return _mm_and_si128(_mm_packus_epi16(lo, hi), low24);
    };
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        store(dst + i, blend4(load(dst + i)));
        store(dst + i + 4, blend4(load(dst + i + 4)));
    }
    for (; i + 4 <= n; i += 4) store(dst + i, blend4(load(dst + i)));
    scalar::fill_blend_row(dst + i, n - i, colour, a);
}

void blend_keyed_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, std::uint32_t a,
                     std::uint32_t key) {
    const __m128i wa = _mm_set1_epi16(static_cast<short>(a));
    const __m128i wb = _mm_set1_epi16(static_cast<short>(256 - a));
    const __m128i k = _mm_set1_epi32(static_cast<int>(key));
    std::size_t i = 0;
    // Eight pixels a step; key pixels are rare in practice, so the common step has no select.
    for (; i + 8 <= n; i += 8) {
        const __m128i s0 = load(src + i), s1 = load(src + i + 4);
        const __m128i eq0 = _mm_cmpeq_epi32(s0, k), eq1 = _mm_cmpeq_epi32(s1, k);
        const __m128i d0 = load(dst + i), d1 = load(dst + i + 4);
        const __m128i m0 = mix_uniform(s0, d0, wa, wb), m1 = mix_uniform(s1, d1, wa, wb);
        if (_mm_movemask_epi8(_mm_or_si128(eq0, eq1)) == 0) {
            store(dst + i, m0);
            store(dst + i + 4, m1);
        } else {
            store(dst + i, select(eq0, d0, m0));
            store(dst + i + 4, select(eq1, d1, m1));
        }
    }
    for (; i + 4 <= n; i += 4) {
        const __m128i s = load(src + i);
        const __m128i eq = _mm_cmpeq_epi32(s, k);
        const __m128i d = load(dst + i);
        store(dst + i, select(eq, d, mix_uniform(s, d, wa, wb)));
    }
    scalar::blend_keyed_row(dst + i, src + i, n - i, a, key);
}

void blend_masked_row(std::uint32_t* dst, const std::uint32_t* src, const std::uint8_t* mask, std::size_t n,
                      std::uint32_t a) {
    const std::size_t i = weighted_masked_blocks<false>(dst, src, mask, n, a);
    scalar::blend_masked_row(dst + i, src + i, mask + i, n - i, a);
}

void add_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n) {
    const __m128i rgb_bits = _mm_set1_epi32(0x00FFFFFF);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        store(dst + i, _mm_and_si128(_mm_adds_epu8(load(src + i), load(dst + i)), rgb_bits));
        store(dst + i + 4, _mm_and_si128(_mm_adds_epu8(load(src + i + 4), load(dst + i + 4)), rgb_bits));
    }
    for (; i + 4 <= n; i += 4)
        store(dst + i, _mm_and_si128(_mm_adds_epu8(load(src + i), load(dst + i)), rgb_bits));
    scalar::add_row(dst + i, src + i, n - i);
}

void shifted_masked_row(std::uint32_t* dst, const std::uint32_t* src, const std::uint8_t* mask, std::size_t n,
                        Shift shift, std::uint32_t a, bool full) {
    const ShiftSteps steps = shift_steps(shift);
    const auto colour = [&](__m128i s) { return apply_shift(s, steps); };
    std::size_t i = 0;
    if (full) {
        masked_put(dst, src, mask, n, i, colour);
    } else {
        const __m128i wa = _mm_set1_epi16(static_cast<short>(a));
        for (; i + 4 <= n; i += 4) {
            const std::uint32_t m4 = load_mask4(mask + i);
            if (m4 == 0) continue;
            const __m128i k = _mm_srli_epi16(_mm_mullo_epi16(mask16(m4), wa), 8);
            store(dst + i, cover(colour(load(src + i)), load(dst + i), k));
        }
    }
    scalar::shifted_masked_row(dst + i, src + i, mask + i, n - i, shift, a, full);
}

void shifted_keyed_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, Shift shift, bool keyed,
                       std::uint32_t key, std::uint32_t a, bool full) {
    const ShiftSteps steps = shift_steps(shift);
    const __m128i k = _mm_set1_epi32(static_cast<int>(key));
    const __m128i wa = _mm_set1_epi16(static_cast<short>(a));
    const __m128i wb = _mm_set1_epi16(static_cast<short>(256 - a));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = load(src + i);
        const __m128i c = apply_shift(s, steps);
        if (full && !keyed) {
            store(dst + i, c);
            continue;
        }
        const __m128i d = load(dst + i);
        const __m128i out = full ? c : mix_uniform(c, d, wa, wb);
        store(dst + i, keyed ? select(_mm_cmpeq_epi32(s, k), d, out) : out);
    }
    scalar::shifted_keyed_row(dst + i, src + i, n - i, shift, keyed, key, a, full);
}

void grey_masked_row(std::uint32_t* dst, const std::uint32_t* src, const std::uint8_t* mask, std::size_t n,
                     const Grey& grey) {
    const GreySteps steps = grey_steps(grey);
    std::size_t i = 0;
    masked_put(dst, src, mask, n, i, [&](__m128i s) { return grey4(s, steps); });
    scalar::grey_masked_row(dst + i, src + i, mask + i, n - i, grey);
}

void grey_keyed_row(std::uint32_t* dst, const std::uint32_t* src, std::size_t n, bool keyed, std::uint32_t key,
                    const Grey& grey) {
    const GreySteps steps = grey_steps(grey);
    const __m128i k = _mm_set1_epi32(static_cast<int>(key));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = load(src + i);
        const __m128i c = grey4(s, steps);
        store(dst + i, keyed ? select(_mm_cmpeq_epi32(s, k), load(dst + i), c) : c);
    }
    scalar::grey_keyed_row(dst + i, src + i, n - i, keyed, key, grey);
}

namespace {

// c1 * w1 + c2 * w2 + d * k for two pixels (16-bit channel lanes, weights spread over them) in
// 32-bit sums: two full weights reach 255 * 510. The result, at most 508 per lane, is shifted
// down and packed back to 16 bits; the final pack to bytes saturates it at 255.
inline __m128i mix_three_half(__m128i c1, __m128i c2, __m128i d, __m128i w1, __m128i w2, __m128i k) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(c1, c2), _mm_unpacklo_epi16(w1, w2)),
                                     _mm_madd_epi16(_mm_unpacklo_epi16(d, zero), _mm_unpacklo_epi16(k, zero)));
    const __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(c1, c2), _mm_unpackhi_epi16(w1, w2)),
                                     _mm_madd_epi16(_mm_unpackhi_epi16(d, zero), _mm_unpackhi_epi16(k, zero)));
    return _mm_packs_epi32(_mm_srli_epi32(lo, 8), _mm_srli_epi32(hi, 8));
}

}  // namespace

void mix_two_row(std::uint32_t* dst, const std::uint32_t* src1, const std::uint32_t* src2, const std::uint8_t* mask1,
                 const std::uint8_t* mask2, std::size_t n, std::uint32_t a1, std::uint32_t a2) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i wa1 = _mm_set1_epi16(static_cast<short>(a1)), wa2 = _mm_set1_epi16(static_cast<short>(a2));
    const __m128i full = _mm_set1_epi16(255), c256 = _mm_set1_epi16(256);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i m1 = mask1 ? mask16(load_mask4(mask1 + i)) : full;
        const __m128i m2 = mask2 ? mask16(load_mask4(mask2 + i)) : full;
        const __m128i w1 = _mm_srli_epi16(_mm_mullo_epi16(m1, wa1), 8);
        const __m128i w2 = _mm_srli_epi16(_mm_mullo_epi16(m2, wa2), 8);
        const __m128i k = _mm_max_epi16(_mm_sub_epi16(c256, _mm_add_epi16(w1, w2)), zero);
        const Spread s1w = spread(w1), s2w = spread(w2), skw = spread(k);
        const __m128i s1 = load(src1 + i), s2 = load(src2 + i), d = load(dst + i);
        const __m128i lo = mix_three_half(_mm_unpacklo_epi8(s1, zero), _mm_unpacklo_epi8(s2, zero),
                                          _mm_unpacklo_epi8(d, zero), s1w.lo, s2w.lo, skw.lo);
        const __m128i hi = mix_three_half(_mm_unpackhi_epi8(s1, zero), _mm_unpackhi_epi8(s2, zero),
                                          _mm_unpackhi_epi8(d, zero), s1w.hi, s2w.hi, skw.hi);
        store(dst + i, _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF)));
    }
    scalar::mix_two_row(dst + i, src1 + i, src2 + i, mask1 ? mask1 + i : nullptr, mask2 ? mask2 + i : nullptr, n - i,
                        a1, a2);
}

void stretch_row(std::uint32_t* dst, const std::uint32_t* src, const std::uint8_t* mask, std::size_t n,
                 std::uint32_t a, bool full) {
    const std::size_t i =
        full ? weighted_masked_blocks<true>(dst, src, mask, n, a) : weighted_masked_blocks<false>(dst, src, mask, n, a);
    scalar::stretch_row(dst + i, src + i, mask + i, n - i, a, full);
}

}  // namespace corvale::blitter::kernels::sse2

#endif
