// Per-pixel kinds of the character group. Colour: 96 (rainbow tint running down the picture),
// 120 (colour offset weighted by tone), 121 (lit through a light picture, with a fading flash),
// 130 (per-channel levels that wrap around). Shape: 72 (refraction of the screen behind the
// picture's shape), 86 (cut along a line, the halves sliding apart), 123 (revealed through a rule
// picture), 136 (seen through a moving window), 139 (mosaic).
//
// The walks read the picture at clamped coordinates and take alpha from the mask, else from the
// first-pixel key. Only draw-rectangle positions on the frame are visited, whatever size a script
// gave the rectangle.
//
// Each draw is written once for both walks: the pixel walk (draw_pixels_reference) and the one
// that hands each row's unclamped columns to a row kernel (draw_pixels). The kernels must give
// the pixel walk's bytes; the tests hold them to it.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <type_traits>
#include <vector>

#include "chara.hpp"
#include "chara_kernels.hpp"
#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"

namespace corvale::fx::chara {

namespace {

namespace k = kernels;

inline std::uint32_t rgb(std::int64_t r, std::int64_t g, std::int64_t b) {
    return (static_cast<std::uint32_t>(r & 0xFF) << 16) | (static_cast<std::uint32_t>(g & 0xFF) << 8) |
           static_cast<std::uint32_t>(b & 0xFF);
}

struct Span {
    std::int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// The draw rectangle's positions on a frame of the given size.
Span on_frame(const Frame& f, std::int64_t width, std::int64_t height) {
    return Span{std::max<std::int64_t>(f.x, 0), std::min<std::int64_t>(std::int64_t{f.x} + f.w, width),
                std::max<std::int64_t>(f.y, 0), std::min<std::int64_t>(std::int64_t{f.y} + f.h, height)};
}

// The picture read at clamped coordinates with the per-pixel alpha.
class Source {
public:
    explicit Source(const Frame& f, bool opaque = false)
        : f_(f), pw_(f.picture->width), ph_(f.picture->height), opaque_(opaque) {}

    bool valid() const { return f_.picture->pixels.size() >= static_cast<std::size_t>(pw_ * ph_); }

    std::size_t index(std::int64_t X, std::int64_t Y) const {
        const std::int64_t col = std::clamp<std::int64_t>(std::int64_t{f_.sx} + (X - f_.x), 0, pw_ - 1);
        const std::int64_t row = std::clamp<std::int64_t>(std::int64_t{f_.sy} + (Y - f_.y), 0, ph_ - 1);
        return static_cast<std::size_t>(row * pw_ + col);
    }
    std::uint32_t pixel(std::size_t i) const { return f_.picture->pixels[i]; }
    std::uint32_t alpha(std::size_t i) const {
        if (opaque_) return 255;
        const Picture& p = *f_.picture;
        if (p.mask) return i < p.mask->size() ? (*p.mask)[i] : 0;
        return p.pixels[i] == p.pixels[0] ? 0 : 255;
    }

private:
    const Frame& f_;
    std::int64_t pw_, ph_;
    bool opaque_;
};

// Calls fn(destination pixel, source pixel, alpha, X, Y) for every position of the draw rectangle
// on the frame whose alpha is above 0, row by row. The alpha rule is chosen once per walk and the
// clamped source row once per row.
//
// With a row kernel, row(dst, src, alpha, n, X, Y) takes each row's columns whose source lies
// inside the picture (dst and src at column X); the clamped columns at either end repeat one
// source pixel and stay with fn.
enum class AlphaRule { Opaque, Mask, Key };

struct NoRows {};

template <AlphaRule rule, class Fn, class Row>
void walk_rows(Framebuffer& fb, const Frame& f, const Span& s, Fn& fn, Row& row_kernel) {
    const Picture& picture = *f.picture;
    const std::int64_t pw = picture.width, ph = picture.height;
    const std::uint32_t key = picture.pixels[0];
    const std::uint8_t* mask = rule == AlphaRule::Mask ? picture.mask->data() : nullptr;
    constexpr k::Alpha mode = rule == AlphaRule::Mask ? k::Alpha::Mask : rule == AlphaRule::Key ? k::Alpha::Key : k::Alpha::Opaque;
    // Columns whose source lies inside the picture need no clamp.
    const std::int64_t shift = std::int64_t{f.sx} - f.x;
    const std::int64_t inner0 = std::clamp<std::int64_t>(-shift, s.x0, s.x1);
    const std::int64_t inner1 = std::clamp<std::int64_t>(pw - shift, inner0, s.x1);
    for (std::int64_t Y = s.y0; Y < s.y1; ++Y) {
        std::uint32_t* row = fb.pixels.data() + Y * std::int64_t{fb.width};
        const std::int64_t base = std::clamp<std::int64_t>(std::int64_t{f.sy} + (Y - f.y), 0, ph - 1) * pw;
        const auto at = [&](std::int64_t X, std::int64_t col) {
            const auto i = static_cast<std::size_t>(base + col);
            const std::uint32_t px = picture.pixels[i];
            std::uint32_t a = 255;
            if constexpr (rule == AlphaRule::Mask) a = mask[i];
            if constexpr (rule == AlphaRule::Key) a = px == key ? 0 : 255;
            if (a != 0) fn(row[X], px, a, X, Y);
        };
        for (std::int64_t X = s.x0; X < inner0; ++X) at(X, 0);
        if constexpr (std::is_same_v<Row, NoRows>) {
            for (std::int64_t X = inner0; X < inner1; ++X) at(X, X + shift);
        } else if (inner1 > inner0) {
            const auto first = static_cast<std::size_t>(base + inner0 + shift);
            row_kernel(row + inner0, picture.pixels.data() + first,
                       k::AlphaRow{mode, mask != nullptr ? mask + first : nullptr, key},
                       static_cast<std::size_t>(inner1 - inner0), inner0, Y);
        }
        for (std::int64_t X = inner1; X < s.x1; ++X) at(X, pw - 1);
    }
}

template <class Fn, class Row>
void walk(Framebuffer& fb, const Frame& f, bool opaque, Fn&& fn, Row&& row_kernel) {
    const Picture& picture = *f.picture;
    const auto count = static_cast<std::size_t>(picture.width) * picture.height;
    if (picture.pixels.size() < count) return;
    const Span s = on_frame(f, fb.width, fb.height);
    if (s.empty()) return;
    if (opaque) {
        walk_rows<AlphaRule::Opaque>(fb, f, s, fn, row_kernel);
    } else if (picture.mask && picture.mask->size() >= count) {
        walk_rows<AlphaRule::Mask>(fb, f, s, fn, row_kernel);
    } else if (picture.mask) {
        // A mask shorter than the picture: the missing bytes count as transparent.
        const Source source(f);
        for (std::int64_t Y = s.y0; Y < s.y1; ++Y) {
            std::uint32_t* row = fb.pixels.data() + Y * std::int64_t{fb.width};
            for (std::int64_t X = s.x0; X < s.x1; ++X) {
                const std::size_t i = source.index(X, Y);
                const std::uint32_t a = source.alpha(i);
                if (a != 0) fn(row[X], source.pixel(i), a, X, Y);
            }
        }
    } else {
        walk_rows<AlphaRule::Key>(fb, f, s, fn, row_kernel);
    }
}

// The pixel walk alone (kRows false, the reference), or with the row kernel.
template <bool kRows, class Fn, class Row>
void walk_with(Framebuffer& fb, const Frame& f, bool opaque, Fn&& fn, Row&& row_kernel) {
    if constexpr (kRows) {
        walk(fb, f, opaque, fn, row_kernel);
    } else {
        walk(fb, f, opaque, fn, NoRows{});
    }
}

// Columns [from, to) of a span handed to a row kernel, pixel by pixel through fn: the parts a
// kernel cannot take (reads clamped or out of a picture's range).
template <class Fn>
void span_pixels(Fn& fn, std::uint32_t* dst, const std::uint32_t* src, const k::AlphaRow& alpha, std::size_t from,
                 std::size_t to, std::int64_t X, std::int64_t Y) {
    for (std::size_t i = from; i < to; ++i)
        if (const std::uint32_t a = k::alpha_at(alpha, src, i); a != 0)
            fn(dst[i], src[i], a, X + static_cast<std::int64_t>(i), Y);
}

template <bool kRows>
void draw_rainbow(EffectStack&, Framebuffer& fb, const Frame& f, const EffectLayer& layer) {
    const auto& p = layer.params;
    k::Rainbow rainbow;
    rainbow.amount =
        static_cast<std::uint32_t>(std::clamp(ease_scaled(layer, p[2], p[1], 256, p[4], p[3]) / 100, 0, 256));
    // The hue 6 * n taken modulo 1536 is 6 * (n modulo 256): only the low 8 bits of n count, so n
    // is formed in wrapping unsigned arithmetic.
    const auto step = static_cast<std::uint64_t>(std::max(p[7], 1));
    const std::uint64_t base = static_cast<std::uint64_t>(static_cast<std::int64_t>(layer.count)) *
                               static_cast<std::uint64_t>(std::max(p[6], 1));
    // The tint runs down the picture: one per row.
    std::int64_t tinted_row = INT64_MIN;
    const auto tint_row = [&](std::int64_t Y) {
        if (Y == tinted_row) return;
        tinted_row = Y;
        const std::uint64_t j = static_cast<std::uint64_t>(Y - f.y);
        const std::uint32_t h = 6 * static_cast<std::uint32_t>((j * step + base) & 0xFF);
        const std::uint32_t sector = h / 256, t = h % 256;
        std::uint32_t* tint = rainbow.tint;
        switch (sector) {
            case 0: tint[0] = 255; tint[1] = t; tint[2] = 0; break;
            case 1: tint[0] = 255 - t; tint[1] = 255; tint[2] = 0; break;
            case 2: tint[0] = 0; tint[1] = 255; tint[2] = t; break;
            case 3: tint[0] = 0; tint[1] = 255 - t; tint[2] = 255; break;
            case 4: tint[0] = t; tint[1] = 0; tint[2] = 255; break;
            default: tint[0] = 255; tint[1] = 0; tint[2] = 255 - t; break;
        }
    };
    walk_with<kRows>(
        fb, f, false,
        [&](std::uint32_t& d, std::uint32_t s, std::uint32_t a, std::int64_t, std::int64_t Y) {
            tint_row(Y);
            k::rainbow_pixel(d, s, a, rainbow);
        },
        [&](std::uint32_t* dst, const std::uint32_t* src, const k::AlphaRow& alpha, std::size_t n, std::int64_t,
            std::int64_t Y) {
            tint_row(Y);
            k::rainbow_row(dst, src, alpha, n, rainbow);
        });
}

template <bool kRows>
void draw_tone(EffectStack&, Framebuffer& fb, const Frame& f, const EffectLayer& layer) {
    const auto& p = layer.params;
    float dr = static_cast<float>(ease_layer(layer, p[4], p[1], p[9], p[8]));
    float dg = static_cast<float>(ease_layer(layer, p[5], p[2], p[9], p[8]));
    float db = static_cast<float>(ease_layer(layer, p[6], p[3], p[9], p[8]));
    if (p[13] != 0) {
        const float l = 0.114f * db + 0.299f * dr + 0.587f * dg;
        dr -= l / 0.299f * 0.33333f;
        dg -= l / 0.587f * 0.33333f;
        db -= l / 0.114f * 0.33333f;
    }
    const k::Tone tone{{dr, dg, db}, {p[10], p[11], p[12]}};
    walk_with<kRows>(
        fb, f, p[7] == 0,
        [&](std::uint32_t& d, std::uint32_t s, std::uint32_t a, std::int64_t, std::int64_t) { k::tone_pixel(d, s, a, tone); },
        [&](std::uint32_t* dst, const std::uint32_t* src, const k::AlphaRow& alpha, std::size_t n, std::int64_t,
            std::int64_t) { k::tone_row(dst, src, alpha, n, tone); });
}

// The blue channel, or the mask byte when the picture has one, at (min(X, width - 1), min(Y,
// height - 1)): pictures laid over the screen from its top-left repeat their last column and row.
std::uint32_t screen_value(const Picture& picture, std::int64_t X, std::int64_t Y, bool use_mask) {
    const std::int64_t col = std::min<std::int64_t>(X, std::int64_t{picture.width} - 1);
    const std::int64_t row = std::min<std::int64_t>(Y, std::int64_t{picture.height} - 1);
    const auto i = static_cast<std::size_t>(row * picture.width + col);
    if (use_mask && picture.mask) return i < picture.mask->size() ? (*picture.mask)[i] : 0;
    return i < picture.pixels.size() ? picture.pixels[i] & 0xFF : 0;
}

// The columns [X, X + n) of row Y that read a screen picture without clamping, as a run
// [X, end) and the index of its first value; end is X when there is none.
struct ScreenRun {
    std::int64_t end = 0;
    std::size_t first = 0;
};
ScreenRun screen_run(const Picture& picture, std::int64_t X, std::size_t n, std::int64_t Y, std::size_t values) {
    const std::int64_t w = picture.width, h = picture.height;
    if (w < 1 || h < 1) return {X, 0};
    const std::int64_t end = std::min<std::int64_t>(X + static_cast<std::int64_t>(n), w);
    const std::int64_t first = std::min<std::int64_t>(Y, h - 1) * w + X;
    if (end <= X || first + (end - X) > static_cast<std::int64_t>(values)) return {X, 0};
    return {end, static_cast<std::size_t>(first)};
}

template <bool kRows>
void draw_lit(EffectStack& stack, Framebuffer& fb, const Frame& f, const EffectLayer& layer) {
    const auto& p = layer.params;
    const Picture* light = stack.slot(p[1]);
    k::Lit lit;
    lit.weight = static_cast<std::uint32_t>(
        std::clamp(ease_scaled(layer, p[3], p[2], 100, p[5], p[4]) / 100, 0, 100) * 256 / 100);
    const std::int64_t fade = 255 - std::clamp(ease_layer(layer, 0, 255, p[8], p[7]), 0, 255);
    lit.flash[0] = std::int64_t{p[9]} * fade / 255;
    lit.flash[1] = std::int64_t{p[10]} * fade / 255;
    lit.flash[2] = std::int64_t{p[11]} * fade / 255;
    lit.flashing = p[6] != 0;
    const auto pixel = [&](std::uint32_t& d, std::uint32_t s, std::uint32_t a, std::int64_t X, std::int64_t Y) {
        k::lit_pixel(d, s, a, light != nullptr ? screen_value(*light, X, Y, true) : 255, lit);
    };
    walk_with<kRows>(fb, f, false, pixel,
                     [&](std::uint32_t* dst, const std::uint32_t* src, const k::AlphaRow& alpha, std::size_t n,
                         std::int64_t X, std::int64_t Y) {
                         if (light == nullptr) return k::lit_row(dst, src, alpha, k::LightRow{}, n, lit);
                         const bool bytes = light->mask.has_value();
                         const ScreenRun run =
                             screen_run(*light, X, n, Y, bytes ? light->mask->size() : light->pixels.size());
                         const auto m = static_cast<std::size_t>(run.end - X);
                         k::LightRow values;
                         if (bytes) values.bytes = light->mask->data() + run.first;
                         else values.pixels = light->pixels.data() + run.first;
                         if (m > 0) k::lit_row(dst, src, alpha, values, m, lit);
                         span_pixels(pixel, dst, src, alpha, m, n, X, Y);
                     });
}

template <bool kRows>
void draw_levels(EffectStack&, Framebuffer& fb, const Frame& f, const EffectLayer& layer) {
    const auto& p = layer.params;
    const k::Levels levels{{ease_scaled(layer, p[6], p[3], 256, p[2], p[1]) / 100,
                            ease_scaled(layer, p[7], p[4], 256, p[2], p[1]) / 100,
                            ease_scaled(layer, p[8], p[5], 256, p[2], p[1]) / 100},
                           {ease_layer(layer, p[12], p[9], p[16], p[15]), ease_layer(layer, p[13], p[10], p[16], p[15]),
                            ease_layer(layer, p[14], p[11], p[16], p[15])}};
    walk_with<kRows>(
        fb, f, false,
        [&](std::uint32_t& d, std::uint32_t s, std::uint32_t a, std::int64_t, std::int64_t) { k::levels_pixel(d, s, a, levels); },
        [&](std::uint32_t* dst, const std::uint32_t* src, const k::AlphaRow& alpha, std::size_t n, std::int64_t,
            std::int64_t) { k::levels_row(dst, src, alpha, n, levels); });
}

template <bool kRows>
void draw_refraction(EffectStack&, Framebuffer& fb, const Frame& f, const EffectLayer& layer) {
    if (fb.width == 0 || fb.height < 1) return;
    const auto& p = layer.params;
    const std::int64_t shift_x = ease_layer(layer, p[3], p[1], p[6], p[5]);
    const std::int64_t shift_y = ease_layer(layer, p[4], p[2], p[6], p[5]);
    // Shifted reads must never see pixels this draw has already written, so the part of the frame
    // they can reach is copied first (the same reads as from a copy of the whole frame).
    const std::int64_t W = fb.width, H = fb.height;
    const Span s = on_frame(f, W, H);
    if (s.empty()) return;
    const std::int64_t cx0 = std::clamp<std::int64_t>(s.x0 + shift_x, 0, W - 1);
    const std::int64_t cx1 = std::clamp<std::int64_t>(s.x1 - 1 + shift_x, 0, W - 1) + 1;
    const std::int64_t cy0 = std::clamp<std::int64_t>(s.y0 + shift_y, 0, H - 1);
    const std::int64_t cy1 = std::clamp<std::int64_t>(s.y1 - 1 + shift_y, 0, H - 1) + 1;
    const std::int64_t cw = cx1 - cx0;
    // The copy's buffer is kept between frames: a fresh one of a character's size costs more in
    // zeroing and page faults than the draw itself.
    thread_local std::vector<std::uint32_t> buffer;
    buffer.resize(std::max(buffer.size(), static_cast<std::size_t>(cw * (cy1 - cy0))));
    std::uint32_t* const copy = buffer.data();
    for (std::int64_t y = cy0; y < cy1; ++y)
        std::copy_n(fb.pixels.data() + y * W + cx0, cw, copy + (y - cy0) * cw);
    const auto pixel = [&](std::uint32_t& d, std::uint32_t, std::uint32_t a, std::int64_t X, std::int64_t Y) {
        const std::int64_t cx = std::clamp<std::int64_t>(X + shift_x, cx0, cx1 - 1);
        const std::int64_t cy = std::clamp<std::int64_t>(Y + shift_y, cy0, cy1 - 1);
        k::shade_pixel(d, copy[static_cast<std::size_t>((cy - cy0) * cw + (cx - cx0))], a);
    };
    walk_with<kRows>(fb, f, false, pixel,
                     [&](std::uint32_t* dst, const std::uint32_t* src, const k::AlphaRow& alpha, std::size_t n,
                         std::int64_t X, std::int64_t Y) {
                         // The columns whose shifted read is not clamped.
                         const std::int64_t end = X + static_cast<std::int64_t>(n);
                         const std::int64_t a = std::clamp(cx0 - shift_x, X, end), b = std::clamp(cx1 - shift_x, a, end);
                         const auto from = static_cast<std::size_t>(a - X), to = static_cast<std::size_t>(b - X);
                         span_pixels(pixel, dst, src, alpha, 0, from, X, Y);
                         if (to > from) {
                             const std::int64_t cy = std::clamp<std::int64_t>(Y + shift_y, cy0, cy1 - 1);
                             const std::uint32_t* colours = copy + (cy - cy0) * cw + (a + shift_x - cx0);
                             k::shade_row(dst + from, src + from, colours, advanced(alpha, from), to - from);
                         }
                         span_pixels(pixel, dst, src, alpha, to, n, X, Y);
                     });
}

// Saturating truncation toward zero; NaN gives 0.
std::int64_t trunc64(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<std::int64_t>(std::clamp(v, -4.0e18, 4.0e18));
}

template <bool kRows>
void draw_split(EffectStack&, Framebuffer& fb, const Frame& f, const EffectLayer& layer) {
    const auto& p = layer.params;
    const double theta = p[1] * 0.017453292519943295;
    const double D = p[2] * static_cast<double>(ease_layer(layer, 0, 10000, p[8], p[7])) * 0.0001;
    const double sn = std::sin(theta), cs = std::cos(theta);
    std::int64_t ox[2] = {0, 0}, oy[2] = {0, 0};
    if (p[6] & 1) {
        ox[0] = trunc64(-sn * D);
        oy[0] = trunc64(cs * D);
    }
    if (p[6] & 2) {
        ox[1] = trunc64(sn * D);
        oy[1] = trunc64(-cs * D);
    }
    const k::Weighted weighted{static_cast<std::uint32_t>(std::clamp(ease_layer(layer, p[10], p[9], p[12], p[11]), 0, 100) * 256 / 100),
                               true};
    const Source source(f);
    if (!source.valid()) return;
    const std::int64_t FW = fb.width, FH = fb.height;
    // Only positions whose half lands on the frame: the draw rectangle against the frame moved back
    // by each half's offset, visited once each, row by row as a whole-rectangle walk would.
    Span parts[2];
    for (int h = 0; h < 2; ++h) {
        parts[h] = Span{std::max<std::int64_t>(f.x, -ox[h]), std::min<std::int64_t>(std::int64_t{f.x} + f.w, FW - ox[h]),
                        std::max<std::int64_t>(f.y, -oy[h]), std::min<std::int64_t>(std::int64_t{f.y} + f.h, FH - oy[h])};
    }
    const Picture& picture = *f.picture;
    const std::int64_t pw = picture.width, ph = picture.height;
    const std::size_t count = static_cast<std::size_t>(pw * ph);
    const std::uint8_t* mask = picture.mask && picture.mask->size() >= count ? picture.mask->data() : nullptr;
    const bool keyed = !picture.mask;
    const std::uint32_t key = picture.pixels[0];
    // Per row: the clamped source row and the row's part of the line test.
    std::int64_t base = 0;
    double row_term = 0;
    const auto half_of = [&](std::int64_t X) {
        return (static_cast<double>(X - p[3]) * cs + row_term) < 0 ? 0 : 1;
    };
    const auto visit = [&](std::int64_t X, std::int64_t Y) {
        const auto i = static_cast<std::size_t>(
            base + std::clamp<std::int64_t>(std::int64_t{f.sx} + (X - f.x), 0, pw - 1));
        const std::uint32_t a = mask != nullptr ? mask[i] : keyed ? (picture.pixels[i] == key ? 0u : 255u) : source.alpha(i);
        if (a == 0) return;
        const int half = half_of(X);
        const std::int64_t tx = X + ox[half], ty = Y + oy[half];
        if (tx < 0 || tx >= FW || ty < 0 || ty >= FH) return;
        k::weighted_pixel(fb.pixels[static_cast<std::size_t>(ty * FW + tx)], source.pixel(i), a, weighted);
    };
    // Columns [x0, x1) of row Y, all of one half, through the row kernel where the source column
    // needs no clamp. The targets of one half are distinct and only the picture is read, so a
    // run in column order gives what visiting its pixels one by one gives.
    const std::int64_t shift = std::int64_t{f.sx} - f.x;
    const auto half_run = [&](int half, std::int64_t x0, std::int64_t x1, std::int64_t Y) {
        const std::int64_t ty = Y + oy[half];
        if (ty < 0 || ty >= FH) return;
        x0 = std::max(x0, -ox[half]);
        x1 = std::min(x1, FW - ox[half]);
        if (x1 <= x0) return;
        const std::int64_t i0 = std::clamp<std::int64_t>(-shift, x0, x1), i1 = std::clamp<std::int64_t>(pw - shift, i0, x1);
        for (std::int64_t X = x0; X < i0; ++X) visit(X, Y);
        if (i1 > i0) {
            const auto first = static_cast<std::size_t>(base + i0 + shift);
            const k::AlphaRow alpha{mask != nullptr ? k::Alpha::Mask : k::Alpha::Key, mask != nullptr ? mask + first : nullptr, key};
            k::weighted_row(fb.pixels.data() + ty * FW + i0 + ox[half], picture.pixels.data() + first, alpha,
                                               static_cast<std::size_t>(i1 - i0), weighted);
        }
        for (std::int64_t X = i1; X < x1; ++X) visit(X, Y);
    };
    // The half changes at most once along a row (the line test is monotonic in X), found by
    // bisection with the same test.
    const auto visit_columns = [&](std::int64_t x0, std::int64_t x1, std::int64_t Y) {
        if (!kRows || (mask == nullptr && !keyed)) {
            for (std::int64_t X = x0; X < x1; ++X) visit(X, Y);
            return;
        }
        while (x0 < x1) {
            const int half = half_of(x0);
            std::int64_t lo = x0 + 1, hi = x1;
            while (lo < hi) {
                const std::int64_t mid = lo + (hi - lo) / 2;
                if (half_of(mid) != half) hi = mid;
                else lo = mid + 1;
            }
            half_run(half, x0, lo, Y);
            x0 = lo;
        }
    };
    std::int64_t y0 = INT64_MAX, y1 = INT64_MIN;
    for (const Span& s : parts) {
        if (s.empty()) continue;
        y0 = std::min(y0, s.y0);
        y1 = std::max(y1, s.y1);
    }
    // Rows between two far-apart parts hold nothing; skip them.
    for (std::int64_t Y = y0; Y < y1; ++Y) {
        const bool in0 = !parts[0].empty() && Y >= parts[0].y0 && Y < parts[0].y1;
        const bool in1 = !parts[1].empty() && Y >= parts[1].y0 && Y < parts[1].y1;
        if (!in0 && !in1) {
            std::int64_t next = y1;
            for (const Span& s : parts)
                if (!s.empty() && s.y0 > Y) next = std::min(next, s.y0);
            Y = next - 1;
            continue;
        }
        base = std::clamp<std::int64_t>(std::int64_t{f.sy} + (Y - f.y), 0, ph - 1) * pw;
        row_term = static_cast<double>(Y - p[4]) * sn;
        std::int64_t a0 = in0 ? parts[0].x0 : parts[1].x0, a1 = in0 ? parts[0].x1 : parts[1].x1;
        std::int64_t b0 = in0 && in1 ? parts[1].x0 : a1, b1 = in0 && in1 ? parts[1].x1 : a1;
        if (b0 < a0) {
            std::swap(a0, b0);
            std::swap(a1, b1);
        }
        visit_columns(a0, a1, Y);
        visit_columns(std::max(b0, a1), b1, Y);
    }
}

template <bool kRows>
void draw_rule(EffectStack& stack, Framebuffer& fb, const Frame& f, const EffectLayer& layer) {
    const auto& p = layer.params;
    const Picture* rule = stack.slot(p[1]);
    // In 64 bits: the softness may be anything a saved layer holds, and progress * range would
    // overflow 32 bits long before; progress outside 0..100 gives the same ends as the clamp.
    const std::int64_t progress = std::clamp(ease_layer(layer, p[7], p[6], p[4], p[3]), 0, 100);
    const std::int64_t s = std::max(p[2], 1);
    const std::int64_t range = (s + 1) * 256;
    const std::int64_t t = std::clamp<std::int64_t>(progress * range / 100, 0, range) - s * 256;
    const k::Rule weights = k::rule_of(s, t, p[5] != 0);
    const auto pixel = [&](std::uint32_t& d, std::uint32_t src, std::uint32_t a, std::int64_t X, std::int64_t Y) {
        k::rule_pixel(d, src, a, rule != nullptr ? screen_value(*rule, X, Y, false) : 128, weights);
    };
    walk_with<kRows>(fb, f, false, pixel,
                     [&](std::uint32_t* dst, const std::uint32_t* src, const k::AlphaRow& alpha, std::size_t n,
                         std::int64_t X, std::int64_t Y) {
                         if (rule == nullptr) return k::rule_row(dst, src, alpha, nullptr, n, weights);
                         const ScreenRun run = screen_run(*rule, X, n, Y, rule->pixels.size());
                         const auto m = static_cast<std::size_t>(run.end - X);
                         if (m > 0) k::rule_row(dst, src, alpha, rule->pixels.data() + run.first, m, weights);
                         span_pixels(pixel, dst, src, alpha, m, n, X, Y);
                     });
}

template <bool kRows>
void draw_window(EffectStack&, Framebuffer& fb, const Frame& f, const EffectLayer& layer) {
    const auto& p = layer.params;
    const double t = ease_layer(layer, 0, 10000, p[34], p[33]) * 0.0001;
    const auto along = [&](std::int32_t from, std::int32_t to) {
        return static_cast<double>(from) + (static_cast<double>(to) - static_cast<double>(from)) * t;
    };
    const double cx = along(p[29], p[1]), cy = along(p[30], p[2]);
    const double rx = std::max(std::fabs(along(p[31], p[3])), 1.0), ry = std::max(std::fabs(along(p[32], p[4])), 1.0);
    const k::Weighted weighted{
        static_cast<std::uint32_t>(std::clamp(ease_layer(layer, p[7], p[6], p[9], p[8]), 0, 100) * 256 / 100), false};
    const bool rectangular = p[5] != 0;
    const auto inside = [&](std::int64_t X, std::int64_t Y) {
        const double dx = std::fabs(static_cast<double>(X) - cx), dy = std::fabs(static_cast<double>(Y) - cy);
        return rectangular ? (dy <= ry && dx <= rx) : ((dx / rx) * (dx / rx) + (dy / ry) * (dy / ry) <= 1.0);
    };
    walk_with<kRows>(
        fb, f, false,
        [&](std::uint32_t& d, std::uint32_t s, std::uint32_t a, std::int64_t X, std::int64_t Y) {
            if (inside(X, Y)) k::weighted_pixel(d, s, a, weighted);
        },
        [&](std::uint32_t* dst, const std::uint32_t* src, const k::AlphaRow& alpha, std::size_t n, std::int64_t X,
            std::int64_t Y) {
            // |X - cx| falls toward cx and rises after it, and the test only loosens as it falls:
            // the inside columns are one run around the column nearest cx, its ends found by
            // bisection with the same test.
            const std::int64_t last = X + static_cast<std::int64_t>(n) - 1;
            const auto near = static_cast<std::int64_t>(
                std::clamp(std::floor(cx + 0.5), static_cast<double>(X), static_cast<double>(last)));
            std::int64_t seed = INT64_MIN;
            for (std::int64_t c : {near, near - 1, near + 1})
                if (c >= X && c <= last && inside(c, Y)) {
                    seed = c;
                    break;
                }
            if (seed == INT64_MIN) return;
            std::int64_t lo = X, hi = seed;
            while (lo < hi) {
                const std::int64_t mid = lo + (hi - lo) / 2;
                if (inside(mid, Y)) hi = mid;
                else lo = mid + 1;
            }
            const std::int64_t left = lo;
            lo = seed;
            hi = last;
            while (lo < hi) {
                const std::int64_t mid = hi - (hi - lo) / 2;
                if (inside(mid, Y)) lo = mid;
                else hi = mid - 1;
            }
            const auto from = static_cast<std::size_t>(left - X);
            k::weighted_row(dst + from, src + from, advanced(alpha, from),
                                               static_cast<std::size_t>(lo - left + 1), weighted);
        });
    if (p[16] < 1) return;
    const std::uint32_t colour = rgb(ease_layer(layer, p[24], p[18], p[28], p[27]),
                                     ease_layer(layer, p[25], p[19], p[28], p[27]),
                                     ease_layer(layer, p[26], p[20], p[28], p[27]));
    const std::int64_t L = trunc64(cx - rx), T = trunc64(cy - ry), w = trunc64(2 * rx), h = trunc64(2 * ry);
    const std::int64_t border = p[16];
    fb.fill_rect(clamp32(L), clamp32(T), clamp32(w), clamp32(border), colour);
    fb.fill_rect(clamp32(L), clamp32(T + h - border), clamp32(w), clamp32(border), colour);
    fb.fill_rect(clamp32(L), clamp32(T), clamp32(border), clamp32(h), colour);
    fb.fill_rect(clamp32(L + w - border), clamp32(T), clamp32(border), clamp32(h), colour);
}

void draw_mosaic(EffectStack& stack, Framebuffer& fb, const Frame& f, const EffectLayer& layer) {
    const Picture& picture = *f.picture;
    const auto& p = layer.params;
    const std::int32_t PW = dimension(picture.width), PH = dimension(picture.height);
    if (picture.pixels.size() < static_cast<std::size_t>(picture.width) * picture.height) return;
    const auto pixels = blitter::pixels_of(picture);
    if (picture.mask) {
        blitter::copy_masked(fb, f.x, f.y, 0, 0, PW, PH, pixels, picture.width, *blitter::mask_of(picture));
    } else {
        blitter::copy_keyed(fb, f.x, f.y, 0, 0, PW, PH, pixels, picture.width, picture.pixels[0]);
    }
    std::int64_t rx = f.x, ry = f.y, rw = PW, rh = PH;
    if (p[3] == 1) {
        rx = std::int64_t{f.x} + PW / 2 + p[4];
        ry = std::int64_t{f.y} + PH / 2 + p[5];
        rw = p[6];
        rh = p[7];
    } else if (p[8] == 1) {
        rx = p[9];
        ry = p[10];
        rw = p[11];
        rh = p[12];
    }
    const std::int64_t FW = fb.width, FH = fb.height;
    const std::int64_t left = std::clamp<std::int64_t>(rx, 0, FW), right = std::clamp<std::int64_t>(rx + rw, left, FW);
    const std::int64_t top = std::clamp<std::int64_t>(ry, 0, FH), bottom = std::clamp<std::int64_t>(ry + rh, top, FH);
    if (right <= left || bottom <= top) return;
    const std::int64_t bw = std::max(p[1], 1), bh = std::max(p[2], 1);
    const std::int32_t percent = std::clamp(p[15], 0, 100);
    for (std::int64_t by = top; by < bottom; by += bh) {
        const std::int64_t h = std::min(bh, bottom - by);
        for (std::int64_t bx = left; bx < right; bx += bw) {
            const std::int64_t w = std::min(bw, right - bx);
            const std::int64_t col = std::clamp<std::int64_t>(bx + rand_mod(stack, w) - f.x, 0, PW - 1);
            const std::int64_t row = std::clamp<std::int64_t>(by + rand_mod(stack, h) - f.y, 0, PH - 1);
            const std::uint32_t colour = picture.pixels[static_cast<std::size_t>(row * PW + col)];
            const auto X = static_cast<std::int32_t>(bx), Y = static_cast<std::int32_t>(by);
            const auto BW = static_cast<std::int32_t>(w), BH = static_cast<std::int32_t>(h);
            if (percent == 100) {
                fb.fill_rect(X, Y, BW, BH, colour);
            } else {
                corvale::geo::blend_rect(fb, X, Y, BW, BH, static_cast<std::int32_t>((colour >> 16) & 0xFF),
                                static_cast<std::int32_t>((colour >> 8) & 0xFF), static_cast<std::int32_t>(colour & 0xFF),
                                percent);
            }
        }
    }
}

template <bool kRows>
void draw_kind(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    // Every kind here draws the layer's picture: without one there is nothing to do.
    const Frame f = frame_of(stack, index);
    if (f.picture == nullptr) return;
    const EffectLayer& layer = stack.layers[index];
    switch (layer.kind) {
        case 96:
            return draw_rainbow<kRows>(stack, fb, f, layer);
        case 120:
            return draw_tone<kRows>(stack, fb, f, layer);
        case 121:
            return draw_lit<kRows>(stack, fb, f, layer);
        case 130:
            return draw_levels<kRows>(stack, fb, f, layer);
        case 72:
            return draw_refraction<kRows>(stack, fb, f, layer);
        case 86:
            return draw_split<kRows>(stack, fb, f, layer);
        case 123:
            return draw_rule<kRows>(stack, fb, f, layer);
        case 136:
            return draw_window<kRows>(stack, fb, f, layer);
        case 139:
            return draw_mosaic(stack, fb, f, layer);
        default:
            return;
    }
}

}  // namespace

void draw_pixels(EffectStack& stack, Framebuffer& fb, std::size_t index) { draw_kind<true>(stack, fb, index); }

void draw_pixels_reference(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    draw_kind<false>(stack, fb, index);
}

}  // namespace corvale::fx::chara
