#pragma once

// Small arithmetic shared by the natural, cel-animation, base, shape and transform kinds. Layer
// parameters come from scripts and save slots unchecked, so sums and products of them are taken
// in 64 bits and saturated back to 32, and no clamp ever gets crossed bounds.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "groups.hpp"

namespace corvale::fx::kinds {

inline std::int32_t sat32(std::int64_t v) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// A real turned into an integer: truncated toward zero, saturated, NaN giving 0.
inline std::int32_t to_int(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// Rounded half away from zero, saturated.
inline std::int32_t round_int(double v) { return to_int(std::round(v)); }

// A clamp whose upper bound gives way to the lower one when they cross (an empty screen).
inline std::int64_t clamp_to(std::int64_t v, std::int64_t lo, std::int64_t hi) {
    if (hi < lo) hi = lo;
    return std::min(std::max(v, lo), hi);
}

// Non-negative remainder; a modulus below 1 gives 0.
inline std::int64_t wrap(std::int64_t v, std::int64_t m) {
    if (m < 1) return 0;
    const std::int64_t r = v % m;
    return r < 0 ? r + m : r;
}

inline std::int32_t dimension(std::uint32_t v) {
    return static_cast<std::int32_t>(std::min<std::uint32_t>(v, std::numeric_limits<std::int32_t>::max()));
}

// Reads the script's values into the parameters, position by position: a value not given takes
// the default, which may be an earlier parameter's final value.
struct Reader {
    EffectLayer& layer;
    const std::int32_t* values;
    std::size_t count;

    bool given(std::size_t i) const { return i < count; }
    std::int32_t operator()(std::size_t i, std::int32_t fallback) {
        layer.params[i] = value_or(values, count, i, fallback);
        return layer.params[i];
    }
    std::int32_t& operator[](std::size_t i) { return layer.params[i]; }

    // Parameters from, from + 1, ... with these defaults, read in order.
    void run(std::size_t from, std::initializer_list<std::int32_t> fallbacks) {
        for (const std::int32_t fallback : fallbacks) (*this)(from++, fallback);
    }
    // Parameters from..to (both included) with default 0.
    void zeros(std::size_t from, std::size_t to) {
        for (std::size_t i = from; i <= to; ++i) (*this)(i, 0);
    }
    // Parameters from, from + 1, ... n of them, defaulting to the ones from source on (an end
    // value that starts where its start value is); read in order, so a chain copies along.
    void follow(std::size_t from, std::size_t source, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) (*this)(from + k, layer.params[source + k]);
    }
    // Parameter i, raised to at least lo.
    std::int32_t at_least(std::size_t i, std::int32_t fallback, std::int32_t lo) {
        return layer.params[i] = std::max((*this)(i, fallback), lo);
    }
    // Parameter i, held to lo..hi; the bounds are taken wide so that computed ones cannot wrap.
    std::int32_t within(std::size_t i, std::int32_t fallback, std::int64_t lo, std::int64_t hi) {
        return layer.params[i] = sat32(clamp_to((*this)(i, fallback), lo, hi));
    }
};

// A picture whose pixels (and mask) hold a full width x height, safe to index directly.
inline bool intact(const Picture* picture) {
    if (picture == nullptr || picture->width == 0 || picture->height == 0) return false;
    const std::size_t n = static_cast<std::size_t>(picture->width) * picture->height;
    return picture->pixels.size() >= n && (!picture->mask || picture->mask->size() >= n);
}

inline std::uint32_t key_of(const Picture& picture) { return picture.pixels.empty() ? 0u : picture.pixels[0]; }

inline std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return (r << 16) | (g << 8) | b; }

// (d * (256 - w) + s * w) >> 8 per channel, w in 0..256.
inline std::uint32_t mix(std::uint32_t d, std::uint32_t s, std::uint32_t w) {
    const std::uint32_t iw = 256 - w;
    return rgb((((d >> 16) & 0xFF) * iw + ((s >> 16) & 0xFF) * w) >> 8,
               (((d >> 8) & 0xFF) * iw + ((s >> 8) & 0xFF) * w) >> 8, ((d & 0xFF) * iw + (s & 0xFF) * w) >> 8);
}

// Each channel plus its signed shift, clamped to 0..255.
inline std::uint32_t shifted(std::uint32_t s, std::int32_t dr, std::int32_t dg, std::int32_t db) {
    const auto ch = [](std::uint32_t c, std::int32_t d) {
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(std::int64_t{c} + d, 0, 255));
    };
    return rgb(ch((s >> 16) & 0xFF, dr), ch((s >> 8) & 0xFF, dg), ch(s & 0xFF, db));
}

inline bool frame_usable(const Framebuffer& fb) {
    return fb.width > 0 && fb.height > 0 &&
           fb.pixels.size() >= static_cast<std::size_t>(fb.width) * static_cast<std::size_t>(fb.height);
}

}  // namespace corvale::fx::kinds
