// Eight pixels a step for processors with AVX2, chosen at run time (the build assumes SSE2
// only). Every function here carries the target attribute itself rather than the whole file:
// inline functions from headers compiled for AVX2 could be the copy the linker keeps for callers
// on any processor. So nothing here calls the shared inline rules; the tails go to the scalar
// row kernels, which are ordinary functions.

#include "chara_kernels.hpp"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstring>

// Blends rows of 32-bit pixels into a destination row, eight at a time, under one of five colour
// rules. A public row function picks the lane template for the row's alpha mode; that template
// handles whole groups of eight and reports in `done` how far it got. The scalar kernel then takes
// the remaining 0 to 7 pixels, so both must round alike or a seam would show. In each group the
// lanes go from alpha to a weight, then through mix8, and a last select puts back destination
// pixels that must stay untouched.
#define CORVALE_AVX2 __attribute__((target("avx2")))

namespace corvale::fx::chara::kernels {

namespace {

// Unaligned on purpose: a row may start at any pixel, so the pointers need only the alignment of a
// 32-bit value.
CORVALE_AVX2 inline __m256i load8(const std::uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
CORVALE_AVX2 inline void store8(std::uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
// blendv takes its second operand where the mask's top bit is set, hence the swapped order. It
// decides byte by byte, so masks must be whole-lane compare results or a pixel could be split.
CORVALE_AVX2 inline __m256i select8(__m256i take_a, __m256i a, __m256i b) { return _mm256_blendv_epi8(b, a, take_a); }

// movemask gives one bit per byte, so -1 means all 32 bytes, and thus all eight lanes, are set.
CORVALE_AVX2 inline bool all_set(__m256i v) { return _mm256_movemask_epi8(v) == -1; }

// The eight alpha values of a step as 32-bit lanes, and whether they are all 0 or all 255.
struct Alpha8 {
    __m256i a;
    // Both flags describe the whole step: one differing pixel makes both false and sends the step
    // down the per-lane path.
    bool clear, full;
};

template <Alpha mode>
CORVALE_AVX2 inline Alpha8 alpha8(const AlphaRow& alpha, __m256i s, std::size_t i) {
    if constexpr (mode == Alpha::Opaque) {
        return {_mm256_set1_epi32(255), false, true};
    } else if constexpr (mode == Alpha::Mask) {
        // Reads exactly eight mask bytes; memcpy allows any alignment. The same integer answers
        // the all-0 and all-255 questions before the bytes are widened to lanes.
        std::uint64_t v;
        std::memcpy(&v, alpha.mask + i, 8);
        return {_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(v))), v == 0, v == ~std::uint64_t{0}};
    } else {
        // A pixel equal to the key in all 32 bits, top byte included, gets alpha 0 and any other
        // gets 255. A key therefore never yields a partial alpha.
        const __m256i keyed = _mm256_cmpeq_epi32(s, _mm256_set1_epi32(static_cast<int>(alpha.key)));
        const int hits = _mm256_movemask_epi8(keyed);
        return {_mm256_andnot_si256(keyed, _mm256_set1_epi32(255)), hits == -1, hits == 0};
    }
}

// (c * w + d * (256 - w)) >> 8 per channel, one weight (0..256) per pixel in 32-bit lanes; the
// top byte comes out 0.
CORVALE_AVX2 inline __m256i mix8(__m256i d, __m256i c, __m256i w32) {
    const __m256i zero = _mm256_setzero_si256();
    // Copies each weight into both 16-bit halves of its lane; the unpacks below then repeat it
    // over the pixel's four channels.
    const __m256i pairs = _mm256_or_si256(w32, _mm256_slli_epi32(w32, 16));
    const __m256i wlo = _mm256_unpacklo_epi32(pairs, pairs), whi = _mm256_unpackhi_epi32(pairs, pairs);
    const __m256i c256 = _mm256_set1_epi16(256);
    // With weights up to 256 the sum is at most 255 * 256 = 65280, which fits 16 unsigned bits.
    // For c = 200, d = 100, w = 64: (12800 + 19200) >> 8 = 125.
    const __m256i lo = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(c, zero), wlo),
                         _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(c256, wlo))),
        8);
    const __m256i hi = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(c, zero), whi),
                         _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(c256, whi))),
        8);
    // The unpacks and this pack all work within 128-bit halves, so the pixels return to their
    // original order. Since the top byte is cleared even at weight 0, callers must select d
    // themselves to leave a pixel truly unchanged.
    return _mm256_and_si256(_mm256_packus_epi16(lo, hi), _mm256_set1_epi32(0x00FFFFFF));
}

// (x * y) >> 8 for 32-bit lanes whose product stays under 65536.
CORVALE_AVX2 inline __m256i scale8(__m256i x, __m256i y) { return _mm256_srli_epi32(_mm256_mullo_epi16(x, y), 8); }

template <Alpha mode>
CORVALE_AVX2 void weighted_lanes8(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n,
                                const Weighted& w, std::size_t& done) {
    const __m256i weight = _mm256_set1_epi32(static_cast<int>(w.weight));
    const __m256i c255 = _mm256_set1_epi32(255), zero = _mm256_setzero_si256();
    // At alpha 255 and weight 256 the mix would use 255 and keep 1/256 of the destination: 255
    // over 0 would give 254. This flag makes such pixels exact copies instead.
    const bool copies = w.full_replaces && w.weight == 256;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = load8(src + i);
        const Alpha8 a = alpha8<mode>(alpha, s, i);
        // Skipping the store leaves all eight destination pixels as they were, top bytes included.
        if (a.clear) continue;
        if (copies && a.full) {
            store8(dst + i, s);
            continue;
        }
        const __m256i d = load8(dst + i);
        __m256i out = mix8(d, s, scale8(a.a, weight));
        // Same result as the shortcut above for full pixels in a mixed step: the source pixel
        // whole, with its top byte, which mix8 would have cleared.
        if (copies) out = select8(_mm256_cmpeq_epi32(a.a, c255), s, out);
        // Tests alpha, not the scaled weight: a pixel with non-zero alpha whose weight rounds to 0
        // is still written, with its top byte cleared.
        store8(dst + i, select8(_mm256_cmpeq_epi32(a.a, zero), d, out));
    }
    done = i;
}

template <Alpha mode>
CORVALE_AVX2 void rule_lanes8(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, const std::uint32_t* rule,
                            std::size_t n, const Rule& r, std::size_t& done) {
    const __m256i softness = _mm256_set1_epi32(r.short_softness);
    const __m256i threshold = _mm256_set1_epi32(r.short_threshold);
    const __m256i invert = _mm256_set1_epi32(r.inverted ? 0xFF : 0);
    const __m256i ff = _mm256_set1_epi32(0xFF), zero = _mm256_setzero_si256(), c256 = _mm256_set1_epi32(256);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = load8(src + i);
        const Alpha8 a = alpha8<mode>(alpha, s, i);
        if (a.clear) continue;
        // Only the low byte of a rule pixel counts, and without a rule row every pixel has the
        // value 128. The xor with 0xFF turns v into 255 - v, so 128 becomes 127 when inverted.
        const __m256i values =
            _mm256_xor_si256(rule != nullptr ? _mm256_and_si256(load8(rule + i), ff) : _mm256_set1_epi32(128), invert);
        // A full 32-bit multiply, so the ramp may go below 0 or above 256 before the next line
        // clamps it to a valid weight.
        const __m256i q = _mm256_add_epi32(_mm256_mullo_epi32(values, softness), threshold);
        const __m256i w = scale8(a.a, _mm256_min_epi32(_mm256_max_epi32(q, zero), c256));
        // Here a weight of 0 keeps the pixel, even where alpha is not 0: alpha 1 at ramp 128 gives
        // 128 >> 8 = 0.
        const __m256i keep = _mm256_cmpeq_epi32(w, zero);
        if (all_set(keep)) continue;
        const __m256i d = load8(dst + i);
        store8(dst + i, select8(keep, d, mix8(d, s, w)));
    }
    done = i;
}

template <Alpha mode>
CORVALE_AVX2 void lit_lanes8(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, const LightRow& light,
                           std::size_t n, const Lit& l, std::size_t& done) {
    const __m256i weight = _mm256_set1_epi32(static_cast<int>(l.weight));
    const __m256i ff = _mm256_set1_epi32(0xFF), zero = _mm256_setzero_si256();
    std::uint32_t up = 0, down = 0;
    for (int c = 0; c < 3; ++c) {
        // Limiting to +-255 changes no result, as that already saturates a channel, and it keeps
        // each amount inside its own byte. Entry 0 goes to bits 16 to 23, entry 2 to the lowest
        // byte.
        std::int64_t f = l.flash[c];
        f = f < -255 ? -255 : f > 255 ? 255 : f;
        if (f >= 0) up |= static_cast<std::uint32_t>(f) << (16 - 8 * c);
        else down |= static_cast<std::uint32_t>(-f) << (16 - 8 * c);
    }
    const __m256i add = _mm256_set1_epi32(static_cast<int>(up)), sub = _mm256_set1_epi32(static_cast<int>(down));
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = load8(src + i);
        const Alpha8 a = alpha8<mode>(alpha, s, i);
        if (a.clear) continue;
        __m256i m;
        // Light bytes win over light pixels, of which only the low byte is used; with neither, the
        // light is 255 throughout.
        if (light.bytes != nullptr) {
            std::uint64_t v;
            std::memcpy(&v, light.bytes + i, 8);
            m = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(v)));
        } else if (light.pixels != nullptr) {
            m = _mm256_and_si256(load8(light.pixels + i), ff);
        } else {
            m = ff;
        }
        // Shifting after each product keeps both under 65536, and the order affects rounding.
        // Light 255, alpha 255 and weight 256 give 254, then 254.
        const __m256i w = scale8(scale8(m, a.a), weight);
        const __m256i keep = _mm256_cmpeq_epi32(w, zero);
        if (all_set(keep)) continue;
        // For each channel either add or sub is 0, so the pair acts as one signed, clamped step:
        // 230 with +40 gives 255, 30 with -40 gives 0.
        const __m256i c = l.flashing ? _mm256_subs_epu8(_mm256_adds_epu8(s, add), sub) : s;
        const __m256i d = load8(dst + i);
        store8(dst + i, select8(keep, d, mix8(d, c, w)));
    }
    done = i;
}

template <Alpha mode>
CORVALE_AVX2 void rainbow_lanes8(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n,
                               const Rainbow& r, std::size_t& done) {
    const auto b = static_cast<short>(r.tint[2]), g = static_cast<short>(r.tint[1]), red = static_cast<short>(r.tint[0]);
    // Lanes follow the unpacked bytes: blue, green, red, top. The 0 clears the tinted top byte.
    const __m256i tint = _mm256_setr_epi16(b, g, red, 0, b, g, red, 0, b, g, red, 0, b, g, red, 0);
    const __m256i amount = _mm256_set1_epi32(static_cast<int>(r.amount)), zero = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = load8(src + i);
        const Alpha8 a = alpha8<mode>(alpha, s, i);
        if (a.clear) continue;
        // Each channel becomes (channel * tint) >> 8, so 200 under a tint of 128 gives 100.
        const __m256i tinted =
            _mm256_packus_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), tint), 8),
                                _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), tint), 8));
        const __m256i d = load8(dst + i);
        // There is no shortcut for full alpha, because `amount` still has to scale the weight.
        store8(dst + i, select8(_mm256_cmpeq_epi32(a.a, zero), d, mix8(d, tinted, scale8(a.a, amount))));
    }
    done = i;
}

// The tone rule's float steps in tone_colour's order, eight lanes at a time (no fused
// multiply-add: this target leaves FMA out, so each step rounds as the scalar code does).
CORVALE_AVX2 inline __m256 tone_weight8(int tone, __m256 lum) {
    const __m256 one = _mm256_set1_ps(1.0f);
    switch (tone) {
        case 1: return _mm256_sub_ps(one, lum);
        case 2: {
            // Clearing the sign bit gives |2 * lum - 1|, so this weight peaks at 1 for lum 0.5 and
            // falls to 0 at both ends; lum 0.25 gives 0.5.
            const __m256 x = _mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(2.0f), lum), one);
            return _mm256_sub_ps(one, _mm256_andnot_ps(_mm256_set1_ps(-0.0f), x));
        }
        case 3: return lum;
        default: return one;
    }
}

template <Alpha mode>
CORVALE_AVX2 void tone_lanes8(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n, const Tone& t,
                            std::size_t& done) {
    const __m256i ff = _mm256_set1_epi32(0xFF), c255 = _mm256_set1_epi32(255), zero = _mm256_setzero_si256();
    const __m256 one = _mm256_set1_ps(1.0f), top = _mm256_set1_ps(255.0f);
    const __m256 offsets[3] = {_mm256_set1_ps(t.offsets[0]), _mm256_set1_ps(t.offsets[1]), _mm256_set1_ps(t.offsets[2])};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = load8(src + i);
        const Alpha8 a = alpha8<mode>(alpha, s, i);
        if (a.clear) continue;
        const __m256i channels[3] = {_mm256_and_si256(_mm256_srli_epi32(s, 16), ff),
                                     _mm256_and_si256(_mm256_srli_epi32(s, 8), ff), _mm256_and_si256(s, ff)};
        // The factors add up to 256, so white gives exactly 255 after the shift and lum 1.0. Pure
        // red gives 19635 >> 8 = 76, about 0.298.
        const __m256i sum = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(channels[0], _mm256_set1_epi32(77)),
                             _mm256_mullo_epi32(channels[1], _mm256_set1_epi32(150))),
            _mm256_mullo_epi32(channels[2], _mm256_set1_epi32(29)));
        const __m256 lum = _mm256_min_ps(_mm256_div_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(sum, 8)), top), one);
        __m256i c = zero;
        for (int ch = 0; ch < 3; ++ch) {
            __m256 v = _mm256_add_ps(_mm256_cvtepi32_ps(channels[ch]), _mm256_mul_ps(tone_weight8(t.tones[ch], lum), offsets[ch]));
            // Clamping must come before the conversion, which truncates (99.9 becomes 99); a value
            // outside 0 to 255 would spill into neighbouring channels when shifted and ORed.
            v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), top);
            c = _mm256_or_si256(c, _mm256_slli_epi32(_mm256_cvttps_epi32(v), 16 - 8 * ch));
        }
        if (a.full) {
            store8(dst + i, c);
            continue;
        }
        const __m256i d = load8(dst + i);
        // Alpha serves directly as the weight, so 255 would leave 1/256 of the destination; those
        // lanes take the toned colour itself, matching the all-full shortcut.
        __m256i out = select8(_mm256_cmpeq_epi32(a.a, c255), c, mix8(d, c, a.a));
        store8(dst + i, select8(_mm256_cmpeq_epi32(a.a, zero), d, out));
    }
    done = i;
}

}  // namespace

CORVALE_AVX2 void tone_row_avx2(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n,
                                const Tone& t) {
    // Stays 0 for rows shorter than eight, which then go wholly to the scalar kernel; with n = 19
    // the lanes do 16 and the scalar code 3.
    std::size_t done = 0;
    CORVALE_CHARA_BY_MODE(tone_lanes8, dst, src, alpha, n, t);
    tone_row_scalar(dst + done, src + done, advanced(alpha, done), n - done, t);
}

CORVALE_AVX2 void rainbow_row_avx2(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n,
                                   const Rainbow& r) {
    std::size_t done = 0;
    CORVALE_CHARA_BY_MODE(rainbow_lanes8, dst, src, alpha, n, r);
    rainbow_row_scalar(dst + done, src + done, advanced(alpha, done), n - done, r);
}

CORVALE_AVX2 void lit_row_avx2(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, const LightRow& light,
                               std::size_t n, const Lit& l) {
    std::size_t done = 0;
    CORVALE_CHARA_BY_MODE(lit_lanes8, dst, src, alpha, light, n, l);
    // The light row is read-only here, so a copy is moved on. Null pointers stay null because they
    // select where the light comes from.
    LightRow rest = light;
    if (rest.bytes != nullptr) rest.bytes += done;
    if (rest.pixels != nullptr) rest.pixels += done;
    lit_row_scalar(dst + done, src + done, advanced(alpha, done), rest, n - done, l);
}

CORVALE_AVX2 void rule_row_avx2(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, const std::uint32_t* rule,
                                std::size_t n, const Rule& r) {
    std::size_t done = 0;
    CORVALE_CHARA_BY_MODE(rule_lanes8, dst, src, alpha, rule, n, r);
    // A null rule must reach the scalar kernel as null; adding `done` to it would make it look
    // like a real row.
    rule_row_scalar(dst + done, src + done, advanced(alpha, done), rule != nullptr ? rule + done : nullptr, n - done, r);
}

CORVALE_AVX2 void weighted_row_avx2(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n,
                                    const Weighted& w) {
    std::size_t done = 0;
    CORVALE_CHARA_BY_MODE(weighted_lanes8, dst, src, alpha, n, w);
    // Every pointer, the alpha row and the count move by the same `done`, so the tail starts at
    // the first pixel the lanes did not handle.
    weighted_row_scalar(dst + done, src + done, advanced(alpha, done), n - done, w);
}

}  // namespace corvale::fx::chara::kernels

#undef CORVALE_AVX2

#endif
