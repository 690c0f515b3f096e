/*
 * Builds frame rows out of two source pictures and pastes filled polygons from a single one.
 * boundary_entry and band_entry turn an edge position into a table entry; row_split, row_band and
 * row_runs walk such tables, copying plain spans and blending only inside a band. The kernels do
 * the pixel arithmetic with weights where 256 is full strength. Each has a scalar form that
 * defines the result and an SSE2 form that takes four pixels at a time and leaves the remainder to
 * the scalar one. Blended pixels end with a zero top byte, while copied pixels keep the source's.
 */
#include "wipe_compose.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvale::wipe {

namespace {

// The 64-bit input lets a boundary lie far outside the frame without wrapping before it is
// clamped. W must not be negative, since std::clamp needs ordered bounds.
std::int32_t clamp_row(std::int64_t v, std::int32_t W) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, W)); }

// Source and destination use the same column, so the row pointers must both stand for column 0. A
// zero or negative n copies nothing, which lets callers pass a remainder without testing it.
// memcpy requires that the two rows do not overlap.
void copy_span(std::uint32_t* dst, const std::uint32_t* src, std::int32_t from, std::int32_t n) {
    if (n > 0) std::memcpy(dst + from, src + from, static_cast<std::size_t>(n) * sizeof(std::uint32_t));
}

}  // namespace

std::int32_t boundary_entry(std::int64_t b, std::int32_t W) { return clamp_row(b, W); }

// Clamps both ends of the band separately, so a band that is partly outside keeps only its visible
// pixels. With b = -3, W = 640, band = 8 and step = 32 the result is lead 0, band 5, first_weight
// 256 - 96 = 160 and rest 635.
BandEntry band_entry(std::int64_t b, std::int32_t W, std::int32_t band, std::int32_t step) {
    BandEntry e;
    e.lead = clamp_row(b, W);
    // The sum is 64-bit because b is. A band wholly left of the frame gives end 0 and so a width
    // of 0; one wholly to the right gives end W with lead W, again 0.
    const std::int32_t end = clamp_row(b + band, W);
    e.band = std::max(end - e.lead, 0);
    // Left of the frame the band's first visible pixel is already partly faded in.
    e.first_weight = b < 0 ? static_cast<std::int32_t>(std::clamp<std::int64_t>(256 + b * step, -1, 257)) : 256;
    e.rest = std::max(W - end, 0);
    return e;
}

// Rows beyond the shorter of the frame height and the table are left as they were in the frame.
void row_split(Framebuffer& fb, const Source& old_src, const Source& new_src, std::span<const std::int32_t> table,
               bool swap) {
    const std::int32_t W = fb.signed_width();
    const Source& lead = swap ? old_src : new_src;
    const Source& other = swap ? new_src : old_src;
    for (std::int32_t y = 0; y < fb.height && static_cast<std::size_t>(y) < table.size(); ++y) {
        // Clamped again here because the table may hold any value; the two copies below then add
        // up to exactly W pixels.
        const std::int32_t n = clamp_row(table[static_cast<std::size_t>(y)], W);
        std::uint32_t* dst = frame_row(fb, y);
        copy_span(dst, lead.row(y), 0, n);
        copy_span(dst, other.row(y), n, W - n);
    }
}

// Writes three adjoining spans per row. As in row_split, rows without a table entry are not
// touched.
void row_band(Framebuffer& fb, const Source& old_src, const Source& new_src, std::int32_t step,
              std::span<const BandEntry> table, bool swap) {
    const std::int32_t W = fb.signed_width();
    const Source& lead = swap ? old_src : new_src;
    const Source& other = swap ? new_src : old_src;
    for (std::int32_t y = 0; y < fb.height && static_cast<std::size_t>(y) < table.size(); ++y) {
        const BandEntry& e = table[static_cast<std::size_t>(y)];
        const std::int32_t n = clamp_row(e.lead, W);
        // Limiting the band to what is left after the lead keeps the last span's width, W - n -
        // band, from going negative, whatever the entry holds.
        const std::int32_t band = clamp_row(e.band, W - n);
        std::uint32_t* dst = frame_row(fb, y);
        const std::uint32_t* l = lead.row(y);
        const std::uint32_t* o = other.row(y);
        copy_span(dst, l, 0, n);
        // All three pointers advance by n so that the blend stays aligned with the frame column.
        // The weight belongs to the leading picture and starts at e.first_weight, which is below
        // 256 when the band began left of the frame.
        if (band > 0) kernels::band_row(dst + n, l + n, o + n, static_cast<std::size_t>(band), e.first_weight, step);
        copy_span(dst, o, n + band, W - n - band);
    }
}

// The table is flat, with k run lengths for row 0, then k for row 1, and so on. With W = 10 and
// lengths 4, 3, 20 the first picture fills columns 0 to 3, the second 4 to 6, and the last run is
// cut to 3 pixels.
void row_runs(Framebuffer& fb, const Source& old_src, const Source& new_src, std::size_t k,
              std::span<const std::int32_t> table, bool swap) {
    const std::int32_t W = fb.signed_width();
    const Source& first = swap ? new_src : old_src;
    const Source& second = swap ? old_src : new_src;
    for (std::int32_t y = 0; y < fb.height; ++y) {
        const std::size_t base = static_cast<std::size_t>(y) * k;
        // An incomplete group of lengths ends the drawing, and that row and the ones below keep
        // their old contents.
        if (base + k > table.size()) break;
        std::uint32_t* dst = frame_row(fb, y);
        const std::uint32_t* rows[2] = {first.row(y), second.row(y)};
        std::int32_t x = 0;
        for (std::size_t i = 0; i < k; ++i) {
            const std::int32_t n = clamp_row(table[base + i], W - x);
            // The parity of the run number picks the picture, so a run of length 0 still switches
            // to the other one.
            copy_span(dst, rows[i % 2], x, n);
            x += n;
        }
        // This tail uses rows[0] whatever the parity of k. With k = 0 it fills the whole row.
        copy_span(dst, rows[0], x, W - x);
    }
}

namespace kernels {

// Blends by a weight that changes along the row. For a channel with other = 100, lead = 200 and w
// = 64 the result is (100 * 192 + 200 * 64) >> 8 = 125.
void band_row_scalar(std::uint32_t* dst, const std::uint32_t* lead, const std::uint32_t* other, std::size_t n,
                     std::int32_t first, std::int32_t step) {
    std::int64_t a = first;
    for (std::size_t i = 0; i < n; ++i, a -= step) {
        // Only the used weight is clamped, not the running one. A start above 256 or below 0
        // therefore still reaches the range at the right pixel, and 64 bits keep the running value
        // from wrapping on long rows.
        const auto w = static_cast<std::uint32_t>(std::clamp<std::int64_t>(a, 0, 256));
        const std::uint32_t l = lead[i], o = other[i];
        const std::uint32_t iw = 256 - w;
        // The shifts run left to right: >> 8 drops the fraction first, then << 16 puts the channel
        // back in place. Without the first shift the fraction bits would spill into the channel
        // below.
        dst[i] = ((((o >> 16) & 0xFF) * iw + ((l >> 16) & 0xFF) * w) >> 8 << 16) |
                 ((((o >> 8) & 0xFF) * iw + ((l >> 8) & 0xFF) * w) >> 8 << 8) |
                 (((o & 0xFF) * iw + (l & 0xFF) * w) >> 8);
    }
}

// dst may be the same row as o or b, because both pixels are read before the result is stored;
// polygon_fill relies on this.
void mix_row_scalar(std::uint32_t* dst, const std::uint32_t* o, const std::uint32_t* b, std::size_t n,
                    std::uint32_t a) {
    // The weight must not exceed 256, or this unsigned subtraction wraps.
    const std::uint32_t ia = 256 - a;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = o[i], q = b[i];
        dst[i] = ((((p >> 16) & 0xFF) * ia + ((q >> 16) & 0xFF) * a) >> 8 << 16) |
                 ((((p >> 8) & 0xFF) * ia + ((q >> 8) & 0xFF) * a) >> 8 << 8) |
                 (((p & 0xFF) * ia + (q & 0xFF) * a) >> 8);
    }
}

void cross_mix_row_scalar(std::uint32_t* dst, const std::uint32_t* o, const std::uint32_t* b, std::size_t n,
                          std::uint32_t wo, std::uint32_t wb) {
    // The weights are independent and may sum to more than 256, hence the cap on each channel as
    // well: two channels of 200 at full weight give 400, stored as 255.
    wo = std::min<std::uint32_t>(wo, 256);
    wb = std::min<std::uint32_t>(wb, 256);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = o[i], q = b[i];
        const auto channel = [&](int shift) {
            return std::min<std::uint32_t>(255, (((p >> shift) & 0xFF) * wo + ((q >> shift) & 0xFF) * wb) >> 8);
        };
        dst[i] = (channel(16) << 16) | (channel(8) << 8) | channel(0);
    }
}

void weighted_row_scalar(std::uint32_t* dst, const std::uint32_t* o, const std::uint32_t* b, const std::uint16_t* z,
                         std::size_t n) {
    // Delegating pixel by pixel keeps the rounding identical to the constant-weight blend.
    for (std::size_t i = 0; i < n; ++i) mix_row_scalar(dst + i, o + i, b + i, 1, z[i]);
}

void add_scaled_row_scalar(std::uint32_t* dst, const std::uint32_t* base, const std::uint32_t* added, std::size_t n,
                           std::uint32_t w) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = base[i], q = added[i];
        const auto channel = [&](int shift) {
            // The base always counts in full. For base 200, added 100 and w = 128 this is (51200 +
            // 12800) >> 8 = 250; at w = 256 the sum of 300 is capped to 255.
            return std::min<std::uint32_t>(255, ((((p >> shift) & 0xFF) * 256) + w * ((q >> shift) & 0xFF)) >> 8);
        };
        dst[i] = (channel(16) << 16) | (channel(8) << 8) | channel(0);
    }
}

void multiply_row_scalar(std::uint32_t* dst, const std::uint32_t* base, const std::uint32_t* other, std::size_t n,
                         std::uint32_t t) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto channel = [&](int shift) {
            const std::uint32_t b = (base[i] >> shift) & 0xFF, o = (other[i] >> shift) & 0xFF;
            // The product is divided by 256, not 255, so white times white gives 65025 / 256 = 254
            // at t = 256. At t = 0 the base comes through unchanged.
            return (t * (o * b / 256) + b * (256 - t)) >> 8;
        };
        dst[i] = (channel(16) << 16) | (channel(8) << 8) | channel(0);
    }
}

#if defined(__SSE2__)

namespace {

// (o * (256 - w) + l * w) >> 8 on four pixels, w per pixel as 16-bit lanes (two per pixel's
// channel pair, laid out like the unpacked pixels).
inline __m128i mix4(__m128i l, __m128i o, __m128i wlo, __m128i whi) {
    // Interleaving with zero widens each byte to a 16-bit lane: the low half holds pixels 0 and 1,
    // the high half pixels 2 and 3, and wlo and whi must follow the same order.
    const __m128i zero = _mm_setzero_si128();
    const __m128i k256 = _mm_set1_epi16(256);
    const __m128i l_lo = _mm_unpacklo_epi8(l, zero), l_hi = _mm_unpackhi_epi8(l, zero);
    const __m128i o_lo = _mm_unpacklo_epi8(o, zero), o_hi = _mm_unpackhi_epi8(o, zero);
    // 255 * 256 fits 16 unsigned bits; the sum of the two products is at most 255 * 256.
    const __m128i lo = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(l_lo, wlo), _mm_mullo_epi16(o_lo, _mm_sub_epi16(k256, wlo))), 8);
    // The shift is logical because sums above 32767 set the lane's top bit, which an arithmetic
    // shift would treat as a sign.
    const __m128i hi = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(l_hi, whi), _mm_mullo_epi16(o_hi, _mm_sub_epi16(k256, whi))), 8);
    // The top byte of every pixel is 0 in a computed pixel.
    return _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
}

}  // namespace

// Works out four weights per step and must match band_row_scalar pixel for pixel. With n = 10,
// first = 256 and step = 25 the vector loop does eight pixels and the scalar tail begins at weight
// 56.
void band_row_sse2(std::uint32_t* dst, const std::uint32_t* lead, const std::uint32_t* other, std::size_t n,
                   std::int32_t first, std::int32_t step) {
    std::size_t i = 0;
    std::int64_t a = first;
    // Weights stay exact in 32 bits only while the band is not absurdly long; the scalar rule
    // takes over for whatever the vector loop leaves.
    for (; i + 4 <= n && a - 4 * static_cast<std::int64_t>(step) > -(1ll << 30) && a < (1ll << 30);
         i += 4, a -= 4 * static_cast<std::int64_t>(step)) {
        // The clamp comes before the narrowing to short, so a running weight far outside the range
        // cannot turn into a valid-looking one.
        const auto w = [&](int j) { return static_cast<short>(std::clamp<std::int64_t>(a - j * step, 0, 256)); };
        const short w0 = w(0), w1 = w(1), w2 = w(2), w3 = w(3);
        // setr lists the lowest lane first, so each weight covers the four channel lanes of one
        // pixel in memory order.
        const __m128i wlo = _mm_setr_epi16(w0, w0, w0, w0, w1, w1, w1, w1);
        const __m128i whi = _mm_setr_epi16(w2, w2, w2, w2, w3, w3, w3, w3);
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lead + i));
        const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(other + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), mix4(l, o, wlo, whi));
    }
    // The tail continues from the unclamped running weight, brought into the range of the 32-bit
    // parameter.
    band_row_scalar(dst + i, lead + i, other + i, n - i, static_cast<std::int32_t>(std::clamp<std::int64_t>(a, -(1ll << 31), (1ll << 31) - 1)), step);
}

void mix_row_sse2(std::uint32_t* dst, const std::uint32_t* o, const std::uint32_t* b, std::size_t n, std::uint32_t a) {
    const __m128i w = _mm_set1_epi16(static_cast<short>(a));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + i));
        // mix4 applies the weight to its first argument, so q, the picture weighted by a, goes
        // before p.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), mix4(q, p, w, w));
    }
    mix_row_scalar(dst + i, o + i, b + i, n - i, a);
}

void cross_mix_row_sse2(std::uint32_t* dst, const std::uint32_t* o, const std::uint32_t* b, std::size_t n,
                        std::uint32_t wo, std::uint32_t wb) {
    const __m128i zero = _mm_setzero_si128();
    // Here wlo and whi are the weights of o and b, not of the low and high pixel halves as in
    // mix4.
    const __m128i wlo = _mm_set1_epi16(static_cast<short>(wo)), whi = _mm_set1_epi16(static_cast<short>(wb));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + i));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        // With wo + wb <= 256 the sum of the products stays within 255 * 256: 16 unsigned bits.
        const auto half = [&](__m128i pp, __m128i qq) {
            // A sum above 65535 would wrap in a 16-bit lane rather than saturate, which is why
            // cross_mix_row tests the weights before coming here.
            return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(pp, wlo), _mm_mullo_epi16(qq, whi)), 8);
        };
        const __m128i lo = half(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(q, zero));
        const __m128i hi = half(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(q, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF)));
    }
    cross_mix_row_scalar(dst + i, o + i, b + i, n - i, wo, wb);
}

void add_scaled_row_sse2(std::uint32_t* dst, const std::uint32_t* base, const std::uint32_t* added, std::size_t n,
                         std::uint32_t w) {
    // (base * 256 + w * added) >> 8 is base + (w * added >> 8): a saturating byte add.
    const __m128i zero = _mm_setzero_si128();
    // For w up to 256 the product with a byte is at most 65280, so the low 16 bits hold all of it.
    const __m128i weight = _mm_set1_epi16(static_cast<short>(w));
    const __m128i low = _mm_set1_epi32(0x00FFFFFF);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        // Clearing the top bytes of both inputs before the add gives the zero top byte that the
        // scalar form produces.
        const __m128i p = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i)), low);
        const __m128i q = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(added + i)), low);
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(q, zero), weight), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(q, zero), weight), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(p, _mm_packus_epi16(lo, hi)));
    }
    add_scaled_row_scalar(dst + i, base + i, added + i, n - i, w);
}

void multiply_row_sse2(std::uint32_t* dst, const std::uint32_t* base, const std::uint32_t* other, std::size_t n,
                       std::uint32_t t) {
    // Every intermediate fits 16 unsigned bits: o * b <= 65025 and t * x + b * (256 - t) <= 256 * b.
    const __m128i zero = _mm_setzero_si128();
    const __m128i tw = _mm_set1_epi16(static_cast<short>(t));
    const __m128i it = _mm_set1_epi16(static_cast<short>(256 - t));
    // Both lane halves go through the same two truncations as the scalar form, first o * b / 256
    // and then the weighted sum. Merging them into one shift would change the rounding.
    const auto half = [&](__m128i b, __m128i o) {
        const __m128i x = _mm_srli_epi16(_mm_mullo_epi16(o, b), 8);
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(x, tw), _mm_mullo_epi16(b, it)), 8);
    };
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
        const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(other + i));
        const __m128i lo = half(_mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(o, zero));
        const __m128i hi = half(_mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(o, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF)));
    }
    multiply_row_scalar(dst + i, base + i, other + i, n - i, t);
}

void weighted_row_sse2(std::uint32_t* dst, const std::uint32_t* o, const std::uint32_t* b, const std::uint16_t* z,
                       std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        // Loads only 8 bytes, the four weights of these pixels, so the read does not go past the
        // end of z.
        const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(z + i));
        // Each 16-bit weight spread over its pixel's four channel lanes.
        const __m128i w2 = _mm_unpacklo_epi16(w, w);
        // w2 holds z0 z0 z1 z1 z2 z2 z3 z3; pairing its 32-bit units gives four lanes of z0 and
        // four of z1, and the high half does the same for z2 and z3.
        const __m128i wlo = _mm_unpacklo_epi32(w2, w2);
        const __m128i whi = _mm_unpackhi_epi32(w2, w2);
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), mix4(q, p, wlo, whi));
    }
    weighted_row_scalar(dst + i, o + i, b + i, z + i, n - i);
}

#endif

// The choice between vector and scalar form is made at compile time, here and in the dispatchers
// below.
void weighted_row(std::uint32_t* dst, const std::uint32_t* o, const std::uint32_t* b, const std::uint16_t* z,
                  std::size_t n) {
#if defined(__SSE2__)
    weighted_row_sse2(dst, o, b, z, n);
#else
    weighted_row_scalar(dst, o, b, z, n);
#endif
}

void add_scaled_row(std::uint32_t* dst, const std::uint32_t* base, const std::uint32_t* added, std::size_t n,
                    std::uint32_t w) {
#if defined(__SSE2__)
    add_scaled_row_sse2(dst, base, added, n, w);
#else
    add_scaled_row_scalar(dst, base, added, n, w);
#endif
}

void multiply_row(std::uint32_t* dst, const std::uint32_t* base, const std::uint32_t* other, std::size_t n,
                  std::uint32_t t) {
#if defined(__SSE2__)
    multiply_row_sse2(dst, base, other, n, t);
#else
    multiply_row_scalar(dst, base, other, n, t);
#endif
}

void band_row(std::uint32_t* dst, const std::uint32_t* lead, const std::uint32_t* other, std::size_t n,
              std::int32_t first, std::int32_t step) {
#if defined(__SSE2__)
    band_row_sse2(dst, lead, other, n, first, step);
#else
    band_row_scalar(dst, lead, other, n, first, step);
#endif
}

void mix_row(std::uint32_t* dst, const std::uint32_t* o, const std::uint32_t* b, std::size_t n, std::uint32_t a) {
#if defined(__SSE2__)
    mix_row_sse2(dst, o, b, n, a);
#else
    mix_row_scalar(dst, o, b, n, a);
#endif
}

void cross_mix_row(std::uint32_t* dst, const std::uint32_t* o, const std::uint32_t* b, std::size_t n, std::uint32_t wo,
                   std::uint32_t wb) {
#if defined(__SSE2__)
    // Testing each weight on its own first keeps wo + wb from wrapping. Other pairs, such as 256
    // and 256, need the scalar form's cap at 255.
    if (wo <= 256 && wb <= 256 && wo + wb <= 256) return cross_mix_row_sse2(dst, o, b, n, wo, wb);
#endif
    cross_mix_row_scalar(dst, o, b, n, wo, wb);
}

}  // namespace kernels

// Fills by scanlines: each row collects its crossings with the polygon's edges, sorts them and
// paints between pairs, so overlapping parts follow the even-odd rule. Points may be in either
// winding order, and the last one joins back to the first.
void polygon_fill(Framebuffer& fb, const Picture& picture, std::int32_t ox, std::int32_t oy,
                  std::span<const Point> points, std::int32_t dx, std::int32_t dy, std::int32_t percent) {
    if (points.size() < 3 || percent < 1) return;
    std::int32_t top = points[0].y, bottom = points[0].y;
    for (const Point& p : points) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // Percent 50 gives 128 and 100 gives 256, which selects the plain copy below; larger percents
    // are cut to 100 first.
    const std::int64_t w = (static_cast<std::int64_t>(std::min(percent, 100)) * 1342208) >> 19;
    const std::int64_t PW = picture.width, PH = picture.height, FW = fb.width, FH = fb.height;
    std::array<std::int64_t, 32> xs{};
    for (std::int64_t y = top; y <= bottom; ++y) {
        // Vertices have whole y values, so a line through the row's middle never hits one and no
        // corner is counted twice.
        const double line = static_cast<double>(y) + 0.5;
        std::size_t found = 0;
        // The scan of the edges ends once xs is full, which bounds the writes to 32 crossings per
        // row.
        for (std::size_t i = 0; i < points.size() && found < xs.size(); ++i) {
            const Point& a = points[i];
            const Point& b = points[(i + 1) % points.size()];
            const double ya = a.y, yb = b.y;
            // Skips edges with both ends on the same side of the line. That includes horizontal
            // ones, so yb - ya below is never 0.
            if ((line < ya) == (line < yb)) continue;
            const double x = a.x + (line - ya) * (static_cast<double>(b.x) - a.x) / (yb - ya);
            xs[found++] = static_cast<std::int64_t>(x + 0.5);
        }
        std::sort(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(found));
        // One polygon row y reads picture row oy + y and writes frame row y + dy; a row missing on
        // either side is skipped.
        const std::int64_t sy = static_cast<std::int64_t>(oy) + y, ty = y + dy;
        if (sy < 0 || sy >= PH || ty < 0 || ty >= FH) continue;
        for (std::size_t i = 0; i + 1 < found; i += 2) {
            // Only the part whose source and destination both exist is visited.
            const std::int64_t lo = std::max({xs[i], -static_cast<std::int64_t>(ox), -static_cast<std::int64_t>(dx)});
            // Both ends are inclusive. With ox = 0, dx = -10 and crossings 5 and 20, lo becomes 10
            // and the first pixel lands in frame column 0. If nothing is visible, hi is below lo
            // and the loop does not run.
            const std::int64_t hi = std::min({xs[i + 1], PW - 1 - ox, FW - 1 - dx});
            for (std::int64_t x = lo; x <= hi; ++x) {
                const std::uint32_t s = picture.pixels[static_cast<std::size_t>(sy * PW + ox + x)];
                std::uint32_t& d = fb.pixels[static_cast<std::size_t>(ty * FW + x + dx)];
                if (w >= 256) {
                    d = s;
                } else {
                    // The frame pixel is both input and output, so the polygon is blended over
                    // what is already there.
                    kernels::mix_row_scalar(&d, &d, &s, 1, static_cast<std::uint32_t>(w));
                }
            }
        }
    }
}

}  // namespace corvale::wipe
