#include "chara_kernels.hpp"

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstring>

namespace corvale::fx::chara::kernels {

namespace {

// Four pixels a step. Channels and weights sit in 16-bit lanes: every product and sum of the
// rules stays below 65536 (255 * 256 at most), so the lanes are exact.

inline __m128i load(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(std::uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline __m128i select(__m128i take_a, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(take_a, a), _mm_andnot_si128(take_a, b));
}

// The four alpha bytes of a step (pixel 0 in the low byte). With a key they come from comparing
// the picture's pixels, so all-0 and all-255 shortcuts work the same for masks and keys.
template <Alpha mode>
inline std::uint32_t alpha4(const AlphaRow& alpha, __m128i s, std::size_t i) {
    if constexpr (mode == Alpha::Opaque) {
        return 0xFFFFFFFFu;
    } else if constexpr (mode == Alpha::Mask) {
        std::uint32_t v;
        std::memcpy(&v, alpha.mask + i, 4);
        return v;
    } else {
        const __m128i keyed = _mm_cmpeq_epi32(s, _mm_set1_epi32(static_cast<int>(alpha.key)));
        const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(keyed, keyed), _mm_setzero_si128());
        return ~static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
    }
}

// Four bytes as 16-bit lanes 0..3, and 16-bit lanes 0..3 as 32-bit lanes.
inline __m128i lanes16(std::uint32_t b4) {
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(b4)), _mm_setzero_si128());
}
inline __m128i lanes32(__m128i w16) { return _mm_unpacklo_epi16(w16, _mm_setzero_si128()); }

// (c * w + d * (256 - w)) >> 8 per channel with one weight per pixel in 16-bit lanes 0..3; the
// top byte comes out 0.
inline __m128i mix4(__m128i d, __m128i c, __m128i w16) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i pairs = _mm_unpacklo_epi16(w16, w16);
    const __m128i wlo = _mm_unpacklo_epi32(pairs, pairs), whi = _mm_unpackhi_epi32(pairs, pairs);
    const __m128i c256 = _mm_set1_epi16(256);
    const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(c, zero), wlo),
                                                    _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(c256, wlo))),
                                      8);
    const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(c, zero), whi),
                                                    _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(c256, whi))),
                                      8);
    return _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
}

// A colour per pixel at alpha 255, mixed by alpha below, left alone at 0 (kinds 72, 120, 130).
// `colour(s, i)` gives the step's four colours from its four picture pixels.
template <Alpha mode, class Colour>
void shade_rows(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n, Colour&& colour,
                std::size_t& done) {
    const __m128i c255 = _mm_set1_epi32(255);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = mode == Alpha::Key ? load(src + i) : _mm_setzero_si128();
        const std::uint32_t m4 = alpha4<mode>(alpha, s, i);
        if (m4 == 0) continue;
        const __m128i c = colour(mode == Alpha::Key ? s : load(src + i), i);
        if (m4 == 0xFFFFFFFFu) {
            store(dst + i, c);
            continue;
        }
        const __m128i d = load(dst + i);
        const __m128i a16 = lanes16(m4);
        const __m128i a32 = lanes32(a16);
        __m128i out = select(_mm_cmpeq_epi32(a32, c255), c, mix4(d, c, a16));
        out = select(_mm_cmpeq_epi32(a32, _mm_setzero_si128()), d, out);
        store(dst + i, out);
    }
    done = i;
}

// The picture's channels as 16-bit lanes: lo holds pixels 0 and 1, hi pixels 2 and 3, each as
// blue, green, red, top.
struct Wide {
    __m128i lo, hi;
};
inline Wide widen(__m128i v) {
    return {_mm_unpacklo_epi8(v, _mm_setzero_si128()), _mm_unpackhi_epi8(v, _mm_setzero_si128())};
}
// Per-channel 16-bit constants in the order widen gives (top lane 0).
inline __m128i per_channel(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return _mm_setr_epi16(static_cast<short>(blue), static_cast<short>(green), static_cast<short>(red), 0,
                          static_cast<short>(blue), static_cast<short>(green), static_cast<short>(red), 0);
}

struct ToneVec {
    __m128 offset[3];
    int tone[3];
};

// The float rule step by step in the same order as tone_colour, so each lane rounds as the
// scalar code does (no fused multiply-add in this file's build).
inline __m128i tone4(__m128i s, const ToneVec& t) {
    const __m128i ff = _mm_set1_epi32(0xFF);
    const __m128i r = _mm_and_si128(_mm_srli_epi32(s, 16), ff);
    const __m128i g = _mm_and_si128(_mm_srli_epi32(s, 8), ff);
    const __m128i b = _mm_and_si128(s, ff);
    // 77 r + 150 g + 29 b < 65536: 16-bit multiplies of the low halves are exact, high halves 0.
    const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_mullo_epi16(r, _mm_set1_epi32(77)), _mm_mullo_epi16(g, _mm_set1_epi32(150))),
                                      _mm_mullo_epi16(b, _mm_set1_epi32(29)));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 lum = _mm_min_ps(_mm_div_ps(_mm_cvtepi32_ps(_mm_srli_epi32(sum, 8)), _mm_set1_ps(255.0f)), one);
    const __m128i channels[3] = {r, g, b};
    __m128i out = _mm_setzero_si128();
    for (int c = 0; c < 3; ++c) {
        __m128 w;
        switch (t.tone[c]) {
            case 1: w = _mm_sub_ps(one, lum); break;
            case 2: {
                const __m128 x = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.0f), lum), one);
                w = _mm_sub_ps(one, _mm_andnot_ps(_mm_set1_ps(-0.0f), x));
                break;
            }
            case 3: w = lum; break;
            default: w = one; break;
        }
        __m128 v = _mm_add_ps(_mm_cvtepi32_ps(channels[c]), _mm_mul_ps(w, t.offset[c]));
        v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
        out = _mm_or_si128(out, _mm_slli_epi32(_mm_cvttps_epi32(v), 16 - 8 * c));
    }
    return out;
}

// A weight per pixel, the pixel left alone where `keep` is set, else mixed (kinds 86, 96, 121,
// 123, 136).
inline void blend_store(std::uint32_t* at, __m128i d, __m128i c, __m128i w16, __m128i keep32) {
    store(at, select(keep32, d, mix4(d, c, w16)));
}

template <Alpha mode>
void tone_lanes4(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n, const Tone& t,
               std::size_t& done) {
    ToneVec v{};
    for (int c = 0; c < 3; ++c) {
        v.offset[c] = _mm_set1_ps(t.offsets[c]);
        v.tone[c] = t.tones[c];
    }
    shade_rows<mode>(dst, src, alpha, n, [&](__m128i s, std::size_t) { return tone4(s, v); }, done);
}

template <Alpha mode>
void levels_impl(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n, const Levels& l,
                 std::size_t& done) {
    // Only the low 16 bits of channel * scale reach the low byte of (channel * scale) >> 8, so
    // the scale's low 16 bits are all that counts; the same for the offset's low byte.
    const auto low16 = [](std::int64_t v) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) & 0xFFFF); };
    const __m128i scale = per_channel(low16(l.scale[0]), low16(l.scale[1]), low16(l.scale[2]));
    const __m128i offset = per_channel(low16(l.offset[0]) & 0xFF, low16(l.offset[1]) & 0xFF, low16(l.offset[2]) & 0xFF);
    const __m128i ff = _mm_set1_epi16(0xFF);
    const auto half = [&](__m128i ch) {
        return _mm_and_si128(_mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(ch, scale), 8), offset), ff);
    };
    shade_rows<mode>(dst, src, alpha, n, [&](__m128i s, std::size_t) {
        const Wide w = widen(s);
        return _mm_packus_epi16(half(w.lo), half(w.hi));
    }, done);
}

template <Alpha mode>
void shade_impl(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* colours, const AlphaRow& alpha,
                std::size_t n, std::size_t& done) {
    shade_rows<mode>(dst, src, alpha, n, [&](__m128i, std::size_t i) { return load(colours + i); }, done);
}

template <Alpha mode>
void rainbow_lanes4(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n, const Rainbow& r,
                  std::size_t& done) {
    const __m128i tint = per_channel(r.tint[0], r.tint[1], r.tint[2]);
    const __m128i amount = _mm_set1_epi16(static_cast<short>(r.amount));
    const auto tinted = [&](__m128i s) {
        const Wide w = widen(s);
        return _mm_packus_epi16(_mm_srli_epi16(_mm_mullo_epi16(w.lo, tint), 8),
                                _mm_srli_epi16(_mm_mullo_epi16(w.hi, tint), 8));
    };
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = load(src + i);
        const std::uint32_t m4 = alpha4<mode>(alpha, s, i);
        if (m4 == 0) continue;
        const __m128i a16 = lanes16(m4);
        // (a * amount) >> 8 <= 255; the sum below stays <= 255 * 256, so the rule's cap at 255
        // never cuts.
        const __m128i w16 = _mm_srli_epi16(_mm_mullo_epi16(a16, amount), 8);
        blend_store(dst + i, load(dst + i), tinted(s), w16, _mm_cmpeq_epi32(lanes32(a16), _mm_setzero_si128()));
    }
    done = i;
}

template <Alpha mode>
void weighted_lanes4(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n, const Weighted& w,
                   std::size_t& done) {
    const __m128i weight = _mm_set1_epi16(static_cast<short>(w.weight));
    const bool copies = w.full_replaces && w.weight == 256;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = load(src + i);
        const std::uint32_t m4 = alpha4<mode>(alpha, s, i);
        if (m4 == 0) continue;
        if (copies && m4 == 0xFFFFFFFFu) {
            store(dst + i, s);
            continue;
        }
        const __m128i a16 = lanes16(m4);
        const __m128i a32 = lanes32(a16);
        const __m128i d = load(dst + i);
        __m128i out = mix4(d, s, _mm_srli_epi16(_mm_mullo_epi16(a16, weight), 8));
        if (copies) out = select(_mm_cmpeq_epi32(a32, _mm_set1_epi32(255)), s, out);
        store(dst + i, select(_mm_cmpeq_epi32(a32, _mm_setzero_si128()), d, out));
    }
    done = i;
}

// The four light values of a step as 16-bit lanes 0..3.
inline __m128i light4(const LightRow& light, std::size_t i) {
    if (light.bytes != nullptr) {
        std::uint32_t v;
        std::memcpy(&v, light.bytes + i, 4);
        return lanes16(v);
    }
    if (light.pixels != nullptr) {
        const __m128i blue = _mm_and_si128(load(light.pixels + i), _mm_set1_epi32(0xFF));
        return _mm_packs_epi32(blue, _mm_setzero_si128());
    }
    return _mm_set1_epi16(255);
}

template <Alpha mode>
void lit_lanes4(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, const LightRow& light, std::size_t n,
              const Lit& l, std::size_t& done) {
    const __m128i weight = _mm_set1_epi16(static_cast<short>(l.weight));
    // The flash added with unsigned saturation where it is positive, taken away where negative;
    // beyond +-255 it saturates every channel anyway.
    std::uint32_t up = 0, down = 0;
    for (int c = 0; c < 3; ++c) {
        const std::int64_t f = std::clamp<std::int64_t>(l.flash[c], -255, 255);
        (f >= 0 ? up : down) |= static_cast<std::uint32_t>(f >= 0 ? f : -f) << (16 - 8 * c);
    }
    const __m128i add = _mm_set1_epi32(static_cast<int>(up)), sub = _mm_set1_epi32(static_cast<int>(down));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = load(src + i);
        const std::uint32_t m4 = alpha4<mode>(alpha, s, i);
        if (m4 == 0) continue;
        // ((m * a) >> 8) * weight >> 8, each product under 65536.
        const __m128i ma = _mm_srli_epi16(_mm_mullo_epi16(light4(light, i), lanes16(m4)), 8);
        const __m128i w16 = _mm_srli_epi16(_mm_mullo_epi16(ma, weight), 8);
        const __m128i keep = _mm_cmpeq_epi32(lanes32(w16), _mm_setzero_si128());
        if (_mm_movemask_epi8(keep) == 0xFFFF) continue;
        const __m128i c = l.flashing ? _mm_subs_epu8(_mm_adds_epu8(s, add), sub) : s;
        blend_store(dst + i, load(dst + i), c, w16, keep);
    }
    done = i;
}

template <Alpha mode>
void rule_lanes4(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, const std::uint32_t* rule,
               std::size_t n, const Rule& r, std::size_t& done) {
    const __m128i softness = _mm_set1_epi32(r.short_softness);
    const __m128i threshold = _mm_set1_epi32(r.short_threshold);
    const __m128i invert = _mm_set1_epi32(r.inverted ? 0xFF : 0);
    const __m128i c256 = _mm_set1_epi16(256);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = load(src + i);
        const std::uint32_t m4 = alpha4<mode>(alpha, s, i);
        if (m4 == 0) continue;
        const __m128i values =
            _mm_xor_si128(rule != nullptr ? _mm_and_si128(load(rule + i), _mm_set1_epi32(0xFF)) : _mm_set1_epi32(128), invert);
        // value * softness <= 255 * 257 fits the low 16-bit lane; the high lane multiplies zeros.
        const __m128i q32 = _mm_add_epi32(_mm_mullo_epi16(values, softness), threshold);
        const __m128i q = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(q32, q32), _mm_setzero_si128()), c256);
        const __m128i w16 = _mm_srli_epi16(_mm_mullo_epi16(lanes16(m4), q), 8);
        const __m128i keep = _mm_cmpeq_epi32(lanes32(w16), _mm_setzero_si128());
        if (_mm_movemask_epi8(keep) == 0xFFFF) continue;
        blend_store(dst + i, load(dst + i), s, w16, keep);
    }
    done = i;
}

}  // namespace

void tone_row_sse2(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n, const Tone& t) {
    std::size_t done = 0;
    CORVALE_CHARA_BY_MODE(tone_lanes4, dst, src, alpha, n, t);
    tone_row_scalar(dst + done, src + done, advanced(alpha, done), n - done, t);
}

void levels_row_sse2(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n,
                     const Levels& l) {
    std::size_t done = 0;
    CORVALE_CHARA_BY_MODE(levels_impl, dst, src, alpha, n, l);
    levels_row_scalar(dst + done, src + done, advanced(alpha, done), n - done, l);
}

void rainbow_row_sse2(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n,
                      const Rainbow& r) {
    std::size_t done = 0;
    CORVALE_CHARA_BY_MODE(rainbow_lanes4, dst, src, alpha, n, r);
    rainbow_row_scalar(dst + done, src + done, advanced(alpha, done), n - done, r);
}

void lit_row_sse2(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, const LightRow& light,
                  std::size_t n, const Lit& l) {
    std::size_t done = 0;
    CORVALE_CHARA_BY_MODE(lit_lanes4, dst, src, alpha, light, n, l);
    LightRow rest = light;
    if (rest.bytes != nullptr) rest.bytes += done;
    if (rest.pixels != nullptr) rest.pixels += done;
    lit_row_scalar(dst + done, src + done, advanced(alpha, done), rest, n - done, l);
}

void rule_row_sse2(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, const std::uint32_t* rule,
                   std::size_t n, const Rule& r) {
    std::size_t done = 0;
    CORVALE_CHARA_BY_MODE(rule_lanes4, dst, src, alpha, rule, n, r);
    rule_row_scalar(dst + done, src + done, advanced(alpha, done), rule != nullptr ? rule + done : nullptr, n - done, r);
}

void weighted_row_sse2(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n,
                       const Weighted& w) {
    std::size_t done = 0;
    CORVALE_CHARA_BY_MODE(weighted_lanes4, dst, src, alpha, n, w);
    weighted_row_scalar(dst + done, src + done, advanced(alpha, done), n - done, w);
}

void shade_row_sse2(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* colours, const AlphaRow& alpha,
                    std::size_t n) {
    std::size_t done = 0;
    CORVALE_CHARA_BY_MODE(shade_impl, dst, src, colours, alpha, n);
    shade_row_scalar(dst + done, src + done, colours + done, advanced(alpha, done), n - done);
}

}  // namespace corvale::fx::chara::kernels

#endif
