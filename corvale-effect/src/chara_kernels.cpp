/*
 * Holds the plain C++ side of the row kernels: it prepares the reveal rule, loops the header's
 * per-pixel rules over a span, and picks which kernel a draw runs. A call to a public row function
 * passes its arguments unchanged to an AVX2, SSE2 or scalar kernel of the same name. These must
 * agree byte for byte, so a change to a pixel rule has to be carried into its vector kernels too.
 * The only state kept between calls is the cached processor check.
 */
#include "chara_kernels.hpp"

namespace corvale::fx::chara::kernels {

// Inversion plays no part here: rule_pixel turns r into 255 - r before weighting, which stays
// within the 0..255 tried below.
Rule rule_of(std::int64_t softness, std::int64_t threshold, bool inverted) {
    // The two zeros matter: if the loop finds no visible value, they remain and give weight 0
    // everywhere.
    Rule r{softness, threshold, inverted, 0, 0};
    // A value's weight is clamp(v * s + t, 0, 256); below 1 the pixel is left alone, and that is
    // weight 0 too. Up to s = 256 the sum fits 32 bits as it is (t >= -256 s). A steeper rule
    // has at most one value strictly between the ends, so s = 257 with t moved to keep that
    // value's weight gives the same clamped weights for every value.
    if (softness <= 256) {
        r.short_softness = static_cast<std::int32_t>(softness);
        r.short_threshold = static_cast<std::int32_t>(threshold);
        return r;
    }
    for (std::int64_t v = 0; v < 256; ++v) {
        const std::int64_t q = v * softness + threshold;
        // Weights rise with v, so the first value to reach 1 is the only one that can lie below
        // full weight; the next is at least 257 higher.
        if (q < 1) continue;
        r.short_softness = 257;
        // With softness 1000 and threshold -2900, v = 3 gives 100, so the short threshold is 100 -
        // 771 = -671. Value 2 then gives -157 (weight 0), 3 gives 100 and 4 gives 357 (full), as
        // in the steep rule.
        r.short_threshold = static_cast<std::int32_t>(std::min<std::int64_t>(q, 256) - 257 * v);
        return r;
    }
    return r;  // every value at weight 0
}

void tone_row_scalar(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n, const Tone& t) {
    // Skipping alpha 0 is more than a shortcut: mix at weight 0 keeps the colour but clears the
    // top byte of dst.
    for (std::size_t i = 0; i < n; ++i)
        if (const std::uint32_t a = alpha_at(alpha, src, i); a != 0) tone_pixel(dst[i], src[i], a, t);
}

void levels_row_scalar(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n,
                       const Levels& l) {
    for (std::size_t i = 0; i < n; ++i)
        if (const std::uint32_t a = alpha_at(alpha, src, i); a != 0) levels_pixel(dst[i], src[i], a, l);
}

void rainbow_row_scalar(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n,
                        const Rainbow& r) {
    // Alpha 255 with amount 256 gives weight 255, not 256, so a trace of the old pixel stays even
    // at full strength.
    for (std::size_t i = 0; i < n; ++i)
        if (const std::uint32_t a = alpha_at(alpha, src, i); a != 0) rainbow_pixel(dst[i], src[i], a, r);
}

void lit_row_scalar(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, const LightRow& light,
                    std::size_t n, const Lit& l) {
    // Light and alpha both at 255 multiply down to 254, so at weight 256 the mix still uses 254 of
    // 256.
    for (std::size_t i = 0; i < n; ++i)
        if (const std::uint32_t a = alpha_at(alpha, src, i); a != 0) lit_pixel(dst[i], src[i], a, light.at(i), l);
}

void rule_row_scalar(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, const std::uint32_t* rule,
                     std::size_t n, const Rule& r) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t a = alpha_at(alpha, src, i);
        // Without a rule picture the whole span shares the value 128, or 127 once inverted, and so
        // appears evenly.
        if (a != 0) rule_pixel(dst[i], src[i], a, rule != nullptr ? rule[i] & 0xFF : 128, r);
    }
}

void weighted_row_scalar(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n,
                         const Weighted& w) {
    // Only alpha 255 at weight 256 (65280) passes the 65279 test for a straight copy.
    for (std::size_t i = 0; i < n; ++i)
        if (const std::uint32_t a = alpha_at(alpha, src, i); a != 0) weighted_pixel(dst[i], src[i], a, w);
}

void shade_row_scalar(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* colours,
                      const AlphaRow& alpha, std::size_t n) {
    // src is read only in Key mode, to compare with the key.
    for (std::size_t i = 0; i < n; ++i)
        if (const std::uint32_t a = alpha_at(alpha, src, i); a != 0) shade_pixel(dst[i], colours[i], a);
}

bool has_avx2() {
#if defined(__x86_64__)
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

// Each row asks for the processor's best kernel: AVX2 where it has it and the kind has one, else
// SSE2 (the x86-64 baseline), else the scalar loop.
#if defined(__x86_64__)
#define CORVALE_BEST(name, ...)                                 \
    do {                                                        \
        if (has_avx2()) return name##_avx2(__VA_ARGS__);        \
        return name##_sse2(__VA_ARGS__);                        \
    } while (false)
#elif defined(__SSE2__)
#define CORVALE_BEST(name, ...) return name##_sse2(__VA_ARGS__)
#else
#define CORVALE_BEST(name, ...) return name##_scalar(__VA_ARGS__)
#endif
#if defined(__SSE2__)
// For kinds with no AVX2 kernel declared; CORVALE_BEST would name a missing function on x86-64.
#define CORVALE_VECTOR(name, ...) return name##_sse2(__VA_ARGS__)
#else
#define CORVALE_VECTOR(name, ...) return name##_scalar(__VA_ARGS__)
#endif

void tone_row(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n, const Tone& t) {
    CORVALE_BEST(tone_row, dst, src, alpha, n, t);
}

void levels_row(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n, const Levels& l) {
    CORVALE_VECTOR(levels_row, dst, src, alpha, n, l);
}

void rainbow_row(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n, const Rainbow& r) {
    CORVALE_BEST(rainbow_row, dst, src, alpha, n, r);
}

void lit_row(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, const LightRow& light, std::size_t n,
             const Lit& l) {
    CORVALE_BEST(lit_row, dst, src, alpha, light, n, l);
}

void rule_row(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, const std::uint32_t* rule,
              std::size_t n, const Rule& r) {
    CORVALE_BEST(rule_row, dst, src, alpha, rule, n, r);
}

void weighted_row(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n, const Weighted& w) {
    CORVALE_BEST(weighted_row, dst, src, alpha, n, w);
}

void shade_row(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* colours, const AlphaRow& alpha,
               std::size_t n) {
    CORVALE_VECTOR(shade_row, dst, src, colours, alpha, n);
}

#undef CORVALE_BEST
#undef CORVALE_VECTOR

}  // namespace corvale::fx::chara::kernels
