#pragma once

// Row routines of the picture decoder: moving the alpha of 0xAARRGGBB pixels out into mask
// bytes while the row is still in cache, and finding a mask's visible columns. The scalar forms
// define the results; the SSE2 forms must give the same ones (the tests compare both on random
// rows of awkward widths).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "corvale/core/large_pages.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvale::picture_rows {

namespace scalar {

// Writes each pixel's alpha to `alpha` and clears it in the pixel; returns the AND of all alpha
// values (0xFF when the row is fully opaque).
inline std::uint8_t split_alpha(std::uint32_t* px, std::uint8_t* alpha, std::size_t n) {
    std::uint8_t all = 0xFF;
    for (std::size_t i = 0; i < n; ++i) {
        const auto a = static_cast<std::uint8_t>(px[i] >> 24);
        alpha[i] = a;
        all &= a;
        px[i] &= 0x00FFFFFFu;
    }
    return all;
}

// split_alpha for pixels stored R, G, B, A in memory (0xAABBGGRR words): red and blue swap
// places on the way.
inline std::uint8_t split_alpha_rgba(std::uint32_t* px, std::uint8_t* alpha, std::size_t n) {
    std::uint8_t all = 0xFF;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = px[i];
        const auto a = static_cast<std::uint8_t>(p >> 24);
        alpha[i] = a;
        all &= a;
        px[i] = (p & 0xFFu) << 16 | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
    }
    return all;
}

// The index of the first non-zero byte, n when there is none.
inline std::size_t first_nonzero(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0) return i;
    return n;
}

// One past the index of the last non-zero byte, 0 when there is none.
inline std::size_t last_nonzero_end(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = n; i > 0; --i)
        if (p[i - 1] != 0) return i;
    return 0;
}

inline void clear_alpha(std::uint32_t* px, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) px[i] &= 0x00FFFFFFu;
}

}  // namespace scalar

#if defined(__SSE2__)

inline void clear_alpha(std::uint32_t* px, std::size_t n) {
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        auto* p = reinterpret_cast<__m128i*>(px + i);
        const __m128i v0 = _mm_loadu_si128(p), v1 = _mm_loadu_si128(p + 1);
        const __m128i v2 = _mm_loadu_si128(p + 2), v3 = _mm_loadu_si128(p + 3);
        _mm_storeu_si128(p, _mm_and_si128(v0, rgb));
        _mm_storeu_si128(p + 1, _mm_and_si128(v1, rgb));
        _mm_storeu_si128(p + 2, _mm_and_si128(v2, rgb));
        _mm_storeu_si128(p + 3, _mm_and_si128(v3, rgb));
    }
    for (; i + 4 <= n; i += 4) {
        auto* p = reinterpret_cast<__m128i*>(px + i);
        _mm_storeu_si128(p, _mm_and_si128(_mm_loadu_si128(p), rgb));
    }
    scalar::clear_alpha(px + i, n - i);
}

namespace detail {

// Sixteen pixels at a time: the alpha bytes out, the colour words through `colour`. Returns the
// AND of all alpha values, the tail done by `tail`.
template <typename Colour, typename Tail>
inline std::uint8_t split_alpha(std::uint32_t* px, std::uint8_t* alpha, std::size_t n, Colour colour, Tail tail) {
    __m128i all = _mm_set1_epi8(static_cast<char>(0xFF));
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        auto* p = reinterpret_cast<__m128i*>(px + i);
        const __m128i v0 = _mm_loadu_si128(p);
        const __m128i v1 = _mm_loadu_si128(p + 1);
        const __m128i v2 = _mm_loadu_si128(p + 2);
        const __m128i v3 = _mm_loadu_si128(p + 3);
        // Alpha values are 0..255, so the signed 32->16 pack never saturates.
        const __m128i a01 = _mm_packs_epi32(_mm_srli_epi32(v0, 24), _mm_srli_epi32(v1, 24));
        const __m128i a23 = _mm_packs_epi32(_mm_srli_epi32(v2, 24), _mm_srli_epi32(v3, 24));
        const __m128i a = _mm_packus_epi16(a01, a23);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(alpha + i), a);
        all = _mm_and_si128(all, a);
        _mm_storeu_si128(p, colour(v0));
        _mm_storeu_si128(p + 1, colour(v1));
        _mm_storeu_si128(p + 2, colour(v2));
        _mm_storeu_si128(p + 3, colour(v3));
    }
    std::uint8_t rest = tail(px + i, alpha + i, n - i);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_set1_epi8(static_cast<char>(0xFF)))) == 0xFFFF) return rest;
    // Some lane held a value that is not opaque: fold the lanes down to one byte.
    alignas(16) std::uint8_t lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), all);
    for (std::uint8_t lane : lanes) rest &= lane;
    return rest;
}

}  // namespace detail

inline std::uint8_t split_alpha(std::uint32_t* px, std::uint8_t* alpha, std::size_t n) {
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    return detail::split_alpha(
        px, alpha, n, [rgb](__m128i v) { return _mm_and_si128(v, rgb); }, scalar::split_alpha);
}

inline std::uint8_t split_alpha_rgba(std::uint32_t* px, std::uint8_t* alpha, std::size_t n) {
    const __m128i red_blue = _mm_set1_epi32(0x00FF00FF);
    const __m128i green = _mm_set1_epi32(0x0000FF00);
    return detail::split_alpha(
        px, alpha, n,
        [=](__m128i v) {
            // 0x00BB00RR turned by half a word is 0x00RR00BB.
            const __m128i rb = _mm_and_si128(v, red_blue);
            const __m128i br = _mm_or_si128(_mm_slli_epi32(rb, 16), _mm_srli_epi32(rb, 16));
            return _mm_or_si128(br, _mm_and_si128(v, green));
        },
        scalar::split_alpha_rgba);
}

inline std::size_t first_nonzero(const std::uint8_t* p, std::size_t n) {
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        if (zeros != 0xFFFFu) return i + static_cast<std::size_t>(__builtin_ctz(~zeros & 0xFFFFu));
    }
    return i + scalar::first_nonzero(p + i, n - i);
}

inline std::size_t last_nonzero_end(const std::uint8_t* p, std::size_t n) {
    const __m128i zero = _mm_setzero_si128();
    std::size_t end = n;
    for (; end >= 16; end -= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + end - 16));
        const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        // The highest set bit of the non-zero lanes is the last non-zero byte of the block.
        if (zeros != 0xFFFFu) return end - 16 + static_cast<std::size_t>(32 - __builtin_clz(~zeros & 0xFFFFu));
    }
    return scalar::last_nonzero_end(p, end);
}

#else

using scalar::clear_alpha;
using scalar::first_nonzero;
using scalar::last_nonzero_end;
using scalar::split_alpha;
using scalar::split_alpha_rgba;

#endif

// Gathers a mask's visible extent row by row. A row only needs looking at left of the leftmost
// and right of the rightmost visible column found so far, so once a picture's mask reaches both
// edges the rows cost nothing.
class MaskBounds {
public:
    explicit MaskBounds(std::size_t width) : width_(width), left_(width) {}

    void add_row(const std::uint8_t* row, std::uint32_t y) {
        if (left_ != 0) {
            const std::size_t first = first_nonzero(row, left_);
            if (first < left_) {
                if (!seen_) top_ = y;
                seen_ = true;
                left_ = first;
            }
        }
        if (right_ != width_) {
            const std::size_t end = last_nonzero_end(row + right_, width_ - right_);
            if (end != 0) right_ += end;
        }
    }

    bool seen() const { return seen_; }
    std::uint32_t top() const { return top_; }
    std::size_t left() const { return left_; }
    std::size_t right() const { return right_; }  // one past the last visible column

private:
    std::size_t width_;
    std::size_t left_;
    std::size_t right_ = 0;
    std::uint32_t top_ = 0;
    bool seen_ = false;
};

// Splits the alpha off rows of pixels as a decoder hands them over, in any order, leaving
// 0x00RRGGBB words. The picture may be larger than the image decoded into its top-left corner
// (`cols` x `rows` of it): only that part is split, and the mask is transparent outside it.
// The mask is started only when a row is not fully opaque (the rows before are then opaque), so
// an opaque picture never writes one.
class AlphaSplitter {
public:
    enum class Order { Argb, Rgba };  // 0xAARRGGBB words, or R, G, B, A bytes in memory

    AlphaSplitter(std::uint32_t width, std::uint32_t height, Order order)
        : AlphaSplitter(width, height, order, width, height) {}
    AlphaSplitter(std::uint32_t width, std::uint32_t height, Order order, std::uint32_t cols, std::uint32_t rows)
        : width_(width),
          height_(height),
          cols_(std::min(cols, width)),
          rows_(std::min(rows, height)),
          split_(order == Order::Rgba ? split_alpha_rgba : split_alpha),
          row_(cols_) {}

    // `pixels` is row y's first word; y is below `rows`.
    void row(std::uint32_t* pixels, std::uint32_t y) {
        if (!mask_.empty()) {
            split_(pixels, mask_.data() + std::size_t{y} * width_, cols_);
            return;
        }
        if (split_(pixels, row_.data(), cols_) == 0xFF) return;
        start_mask();
        std::copy(row_.begin(), row_.end(), mask_.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * width_));
    }

    // The mask, or empty when every row handed over was opaque; rows of the image not handed
    // over are opaque.
    std::vector<std::uint8_t> take() { return std::move(mask_); }

private:
    void start_mask() {
        if (cols_ == width_ && rows_ == height_) {
            large_pages::assign(mask_, std::size_t{width_} * height_, std::uint8_t{0xFF});
            return;
        }
        large_pages::assign(mask_, std::size_t{width_} * height_, std::uint8_t{0});
        for (std::uint32_t y = 0; y < rows_; ++y) std::fill_n(mask_.data() + std::size_t{y} * width_, cols_, 0xFF);
    }

    std::uint32_t width_;
    std::uint32_t height_;
    std::uint32_t cols_;
    std::uint32_t rows_;
    std::uint8_t (*split_)(std::uint32_t*, std::uint8_t*, std::size_t);
    std::vector<std::uint8_t> row_;
    std::vector<std::uint8_t> mask_;
};

}  // namespace corvale::picture_rows
