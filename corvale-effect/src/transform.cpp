// The transform kinds: 36 (stretch between the screen and a rectangle), 65 (zoom about the
// centre), 67 (perspective band), 64 (rotation and zoom along an optional curve) and 140 (rotation
// with two scales, smoothing and additive drawing). Every frame pixel of a turned picture's box is
// mapped back into the picture.

#include <cmath>
#include <numbers>

#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "groups.hpp"
#include "kind_math.hpp"

namespace corvale::fx::transform {

namespace {

using namespace kinds;

// Ties the layer's progress to stack::ease so the draw functions pass just the values that differ.
// The call operator takes values, which lets a caller scale them first, while at() takes parameter
// indices. Both put mode before period, the reverse of the order ease itself expects.
struct Eased {
    const EffectLayer& layer;
    std::int32_t operator()(std::int32_t start, std::int32_t end, std::int32_t mode, std::int32_t period) const {
        return stack::ease(layer.count, layer.total, start, end, period, mode, 100);
    }
    std::int32_t at(std::size_t start, std::size_t end, std::size_t mode, std::size_t period) const {
        const auto& p = layer.params;
        return (*this)(p[start], p[end], p[mode], p[period]);
    }
};

void draw_stretch(Framebuffer& fb, const EffectLayer& layer, const Picture& picture) {
    const auto& p = layer.params;
    const std::int64_t W = fb.width, H = fb.height;
    // Progress is in 256ths: at 0 the target is the whole frame, at 256 it is the rectangle p[1]
    // to p[4]. Period comes before mode in this direct call, so p[6] precedes p[5].
    const std::int64_t t = stack::ease(layer.count, layer.total, 0, 256, p[6], p[5], 100);
    const std::int64_t x0 = (t * p[1]) >> 8, y0 = (t * p[2]) >> 8;
    // The right edge is interpolated from W to p[1] + p[3] and the moving left edge is taken off
    // it. With W = 640, p[1] = 160, p[3] = 320 and t = 128, x0 is 80 and w is 560 - 80 = 480, so
    // the right edge stands at 560, halfway between 640 and 480. The lower bound of 1 keeps the
    // size positive.
    const std::int64_t w = std::max<std::int64_t>((W - x0) + ((t * (std::int64_t{p[1]} + p[3] - W)) >> 8), 1);
    const std::int64_t h = std::max<std::int64_t>((H - y0) + ((t * (std::int64_t{p[2]} + p[4] - H)) >> 8), 1);
    blitter::stretch(fb, sat32(x0), sat32(y0), sat32(w), sat32(h), 0, 0, dimension(picture.width),
                     dimension(picture.height), blitter::pixels_of(picture), picture.width, std::nullopt, false, 100);
}

void draw_zoom(Framebuffer& fb, const EffectLayer& layer, const Picture& picture) {
    const auto& p = layer.params;
    const Eased e{layer};
    const std::int64_t pw = picture.width, ph = picture.height;
    // Percentages are multiplied by ten before easing so the zoom moves in tenths of a percent,
    // and the division by 1000 waits until after the product with the size. 150 percent of a 200
    // pixel width is 1500 * 200 = 300000, giving w = 300.
    const std::int64_t sx = std::int64_t{e(sat32(std::int64_t{p[5]} * 10), sat32(std::int64_t{p[3]} * 10), p[7], p[8])} * pw;
    const std::int64_t sy = std::int64_t{e(sat32(std::int64_t{p[6]} * 10), sat32(std::int64_t{p[4]} * 10), p[7], p[8])} * ph;
    // Below 1000 the scaled side is under one pixel; the same test turns away zero and negative
    // zooms.
    if (sx < 1000 || sy < 1000) return;
    const std::int64_t w = sx / 1000, h = sy / 1000;
    // Half the size difference is taken off so the centre stays put while the size changes: 200
    // pixels grown to 300 start at 100 - 150 = -50. The layer position and the offsets p[1] and
    // p[2] are added after that, unscaled.
    const std::int64_t left = pw / 2 - w / 2 + layer.rects[1].x + p[1];
    const std::int64_t top = ph / 2 - h / 2 + layer.rects[1].y + p[2];
    const std::int32_t percent = std::clamp(e.at(11, 10, 12, 13), 0, 100);
    if (percent < 1) return;
    const bool transparent = p[9] != 0;
    // The mask is fetched just for transparent drawing; an opaque zoom passes none.
    const auto mask = transparent ? blitter::mask_of(picture) : std::nullopt;
    if (p[14] == 0) {
        blitter::stretch(fb, sat32(left), sat32(top), sat32(w), sat32(h), 0, 0, dimension(picture.width),
                         dimension(picture.height), blitter::pixels_of(picture), picture.width, mask, transparent,
                         percent);
    } else {
        // The three colour shifts ease from p[18..20] to p[15..17] and share one mode and period,
        // p[21] and p[22]. They are evaluated on this path alone, so with p[14] at 0 their values
        // have no effect.
        blitter::stretch_shifted(fb, sat32(left), sat32(top), sat32(w), sat32(h), 0, 0, dimension(picture.width),
                                 dimension(picture.height), blitter::pixels_of(picture), picture.width, mask,
                                 transparent, percent, e.at(18, 15, 21, 22), e.at(19, 16, 21, 22), e.at(20, 17, 21, 22));
    }
}

// The weight of a source pixel under transparency: the mask, or 255 unless it is the key.
inline std::uint32_t weight_at(const Picture& picture, std::size_t at, bool transparent, std::uint32_t key) {
    if (!transparent) return 255;
    // A mask takes precedence over the key: when there is one, pixels of the key colour are
    // weighted by the mask like any others.
    if (picture.mask) return (*picture.mask)[at];
    return picture.pixels[at] == key ? 0 : 255;
}

// The perspective band's blend: the full product of percent weight and pixel weight copies,
// anything less blends by (a * weight) >> 8.
inline std::uint32_t put(std::uint32_t frame, std::uint32_t source, std::uint32_t a, std::uint32_t weight) {
    // The limit 65280 is 256 * 255, reached at 100 percent with weight 255. At 50 percent, a is
    // 128 and the product 32640, so the blend uses 127.
    const std::uint32_t product = a * weight;
    return product >= 65280 ? source : mix(frame, source, product >> 8);
}

void draw_perspective(Framebuffer& fb, const EffectLayer& layer, const Picture& picture) {
    const auto& p = layer.params;
    // A total of at least 1 keeps the division in lin valid, and clamping the count to 0..T holds
    // each value between its start and end.
    const std::int64_t T = std::max(layer.total, 1);
    const std::int64_t c = clamp_to(layer.count, 0, T);
    // Linear interpolation of two parameters, with the end index given first. The difference is
    // widened to 64 bits before it is multiplied. From 100 to 0 at count 5 of 20 it gives 100 - 25
    // = 75.
    const auto lin = [&](std::size_t end, std::size_t start) {
        return sat32(p[start] + (std::int64_t{p[end]} - p[start]) * c / T);
    };
    const double eye = std::max(lin(3, 8), 1);
    const std::int32_t raw_percent = lin(4, 9);
    if (raw_percent < 1) return;
    // Percent becomes a weight out of 256, so 50 gives 128 and 100 gives 256, the value put needs
    // to reach its copy case.
    const std::uint32_t a = static_cast<std::uint32_t>(std::min(raw_percent, 100)) * 256 / 100;
    const std::int64_t H = fb.height, W = fb.width;
    // Both edges are cut to the frame before the loop, which keeps the row pointer inside the
    // pixel buffer. An empty or reversed band draws nothing.
    const std::int64_t top = clamp_to(lin(10, 12), 0, H), bottom = clamp_to(lin(11, 13), 0, H);
    if (top >= bottom || W < 1) return;
    const double d0 = lin(1, 6), d1 = lin(2, 7);
    // The distance to the band's top edge is the reference, so the first row has scale 1 and later
    // rows are sized relative to it.
    const double n = std::max(std::sqrt(d0 * d0 + eye * eye), 1.0);
    const std::int64_t pw = picture.width, ph = picture.height;
    const bool transparent = p[5] != 0;
    const std::uint32_t key = key_of(picture);
    for (std::int64_t y = top; y < bottom; ++y) {
        const double f = static_cast<double>(y - top) / static_cast<double>(std::max<std::int64_t>(bottom - top, 1));
        // Rows are spread evenly over the picture's height; the perspective shows in the
        // horizontal scale alone. The clamp keeps the row index inside the picture.
        const std::int64_t sy = clamp_to(to_int(f * static_cast<double>(ph)), 0, ph - 1);
        const double d = d0 + (d1 - d0) * f;
        // Scale falls as distance grows. With eye = 100, d0 = 0 and d = 100, it is 100 / 141.4,
        // about 0.71, so that row is drawn at 71 percent width. The limits 0.1 and 16 bound how
        // far a row can shrink or widen.
        const double s = std::clamp(n / std::max(std::sqrt(d * d + eye * eye), 1.0), 0.1, 16.0);
        std::uint32_t* row = fb.pixels.data() + static_cast<std::size_t>(y) * fb.width;
        for (std::int64_t x = 0; x < W; ++x) {
            // The frame column is measured from the frame's centre, divided by the row scale and
            // re-centred on the picture. The layer's x is subtracted in picture pixels, so it
            // moves the image by x * s on screen: less in far rows than in near ones.
            const std::int64_t sx =
                std::int64_t{to_int((static_cast<double>(x) - static_cast<double>(W) * 0.5) / s + static_cast<double>(pw) * 0.5)} -
                layer.rects[1].x;
            // Columns outside the picture leave the frame as it was; nothing is repeated or
            // stretched to fill them.
            if (sx < 0 || sx >= pw) continue;
            const std::size_t at = static_cast<std::size_t>(sy * pw + sx);
            const std::uint32_t weight = weight_at(picture, at, transparent, key);
            if (weight == 0) continue;
            row[x] = put(row[x], picture.pixels[at], a, weight);
        }
    }
}

// One turned and scaled draw of a whole picture.
struct Turn {
    double place_x = 0, place_y = 0;  // the picture's top-left before turning
    double pivot_x = 0, pivot_y = 0;  // offset of the pivot from the picture's centre
    // Tenths of a degree: 900 is a quarter turn. Positive angles turn clockwise on screen, since y
    // grows downwards.
    double angle_tenths = 0;
    // Applied along the picture's own axes, before the turn. Zero makes draw_turned return,
    // because it divides by both.
    double scale_x = 1, scale_y = 1;
    // 100 or more is full strength; below 1 nothing is drawn.
    std::int32_t percent = 100;
    bool transparent = false;
    bool smooth = false;
    // Adds the weighted colour to the frame instead of blending towards it.
    bool additive = false;
    std::int32_t shift_r = 0, shift_g = 0, shift_b = 0;
};

// The two factors sum to 256, so equal inputs come out unchanged, even 255. For a = 100, b = 200
// and f = 64 the sum is 19200 + 12800 = 32000, giving 125. f must not exceed 256, or the unsigned
// subtraction wraps.
std::uint32_t lerp_channel(std::uint32_t a, std::uint32_t b, std::uint32_t f) {
    const std::uint32_t v = a * (256 - f) + b * f;
    return v >= 65280 ? 255 : v >> 8;
}

// Red, green and blue are blended separately so that no carry crosses from one channel to the
// next; bits above the low 24 are ignored.
std::uint32_t lerp_pixel(std::uint32_t a, std::uint32_t b, std::uint32_t f) {
    return rgb(lerp_channel((a >> 16) & 0xFF, (b >> 16) & 0xFF, f), lerp_channel((a >> 8) & 0xFF, (b >> 8) & 0xFF, f),
               lerp_channel(a & 0xFF, b & 0xFF, f));
}

// Works in two directions: the corners are mapped forward to find which frame pixels can be
// touched, then each of those pixels is mapped back to a picture position. Going backwards leaves
// no holes when the picture is enlarged.
void draw_turned(Framebuffer& fb, const Picture& picture, const Turn& turn) {
    if (!frame_usable(fb) || turn.scale_x == 0 || turn.scale_y == 0 || turn.percent < 1) return;
    const double pw = picture.width, ph = picture.height;
    // (px, py) is the pivot in picture coordinates and (qx, qy) the same point in the frame; it
    // stays fixed under the turn and the scaling. A 200 pixel wide picture placed at 100 with no
    // pivot offset has px = 100 and qx = 200.
    const double px = pw * 0.5 + turn.pivot_x, py = ph * 0.5 + turn.pivot_y;
    const double qx = turn.place_x + px, qy = turn.place_y + py;
    const double angle = turn.angle_tenths * std::numbers::pi / 1800.0;
    const double c = std::cos(angle), s = std::sin(angle);
    // The box of the four turned corners, one pixel wider each side, cut to the frame.
    double lo_x = INFINITY, hi_x = -INFINITY, lo_y = INFINITY, hi_y = -INFINITY;
    for (const double u : {-px, pw - px})
        for (const double v : {-py, ph - py}) {
            // Corners are taken relative to the pivot, scaled first and turned second. The
            // per-pixel mapping below is the exact inverse, so a change of order here has to be
            // made there as well.
            const double X = std::round(qx + c * u * turn.scale_x - s * v * turn.scale_y);
            const double Y = std::round(qy + s * u * turn.scale_x + c * v * turn.scale_y);
            lo_x = std::min(lo_x, X);
            hi_x = std::max(hi_x, X);
            lo_y = std::min(lo_y, Y);
            hi_y = std::max(hi_y, Y);
        }
    const std::int64_t W = fb.width, H = fb.height;
    // Comparisons with NaN are false, so min and max keep their starting infinities and the box
    // stays inverted.
    if (!(lo_x <= hi_x) || !(lo_y <= hi_y)) return;  // NaN from a hostile place
    // Clamping happens while the values are still doubles, since converting an out-of-range double
    // to an integer is undefined. The limits are uneven on purpose: with W = 640, a box from 700
    // to 800 becomes x0 = 640 and x1 = 639, which the next test takes as empty.
    const std::int64_t x0 = static_cast<std::int64_t>(std::clamp(lo_x - 1, 0.0, static_cast<double>(W)));
    const std::int64_t x1 = static_cast<std::int64_t>(std::clamp(hi_x + 1, -1.0, static_cast<double>(W - 1)));
    const std::int64_t y0 = static_cast<std::int64_t>(std::clamp(lo_y - 1, 0.0, static_cast<double>(H)));
    const std::int64_t y1 = static_cast<std::int64_t>(std::clamp(hi_y + 1, -1.0, static_cast<double>(H - 1)));
    if (x0 > x1 || y0 > y1) return;

    const std::uint32_t a = static_cast<std::uint32_t>(std::min(turn.percent, 100)) * 256 / 100;
    const bool shift = turn.shift_r != 0 || turn.shift_g != 0 || turn.shift_b != 0;
    const std::uint32_t key = key_of(picture);
    const std::uint32_t* src = picture.pixels.data();
    const std::uint8_t* mask = picture.mask ? picture.mask->data() : nullptr;
    const std::int64_t iw = picture.width, ih = picture.height;
    // Source x = (c dx + s dy) / scale x + px, y = (c dy - s dx) / scale y + py: per frame column
    // the coordinates move by constant steps, so a row is two multiply-adds per pixel.
    const double ax = c / turn.scale_x, bx = s / turn.scale_x;
    const double ay = -s / turn.scale_y, by = c / turn.scale_y;
    for (std::int64_t j = y0; j <= y1; ++j) {
        const double dy = static_cast<double>(j) - qy;
        std::uint32_t* row = fb.pixels.data() + static_cast<std::size_t>(j) * fb.width;
        // The part of the source position that is the same for the whole row.
        const double ux = bx * dy + px, uy = by * dy + py;
        for (std::int64_t i = x0; i <= x1; ++i) {
            const double dx = static_cast<double>(i) - qx;
            const double fxs = ax * dx + ux, fys = ay * dx + uy;
            // Inside the picture the coordinates are not negative, so truncation is the floor
            // (and NaN fails the test).
            if (!(fxs >= 0 && fys >= 0 && fxs < pw && fys < ph)) continue;
            const auto sx = static_cast<std::int64_t>(fxs), sy = static_cast<std::int64_t>(fys);
            const auto fx = static_cast<double>(sx), fy = static_cast<double>(sy);
            const std::size_t at = static_cast<std::size_t>(sy * iw + sx);
            std::uint32_t source = src[at];
            std::uint32_t weight = 255;
            // Smoothing reads the pixels to the right, below and diagonally below, so the last
            // column and row use the single-pixel path instead of reading past the picture.
            if (turn.smooth && sx + 1 < iw && sy + 1 < ih) {
                // The fraction within the pixel becomes 0 to 255, so 0.25 gives 64.
                const auto gx = static_cast<std::uint32_t>((fxs - fx) * 256.0);
                const auto gy = static_cast<std::uint32_t>((fys - fy) * 256.0);
                const std::size_t below = at + static_cast<std::size_t>(iw);
                if (turn.transparent) {
                    // Mask weights are interpolated with the same fractions as the colours, which
                    // softens the mask's edges. Without a mask the pixel at the truncated position
                    // alone decides, fully in or fully out.
                    if (mask != nullptr) {
                        weight = lerp_channel(lerp_channel(mask[at], mask[at + 1], gx),
                                              lerp_channel(mask[below], mask[below + 1], gx), gy);
                    } else if (source == key) {
                        weight = 0;
                    }
                    if (weight == 0) continue;
                }
                source = lerp_pixel(lerp_pixel(src[at], src[at + 1], gx), lerp_pixel(src[below], src[below + 1], gx), gy);
            } else if (turn.transparent) {
                weight = mask != nullptr ? mask[at] : (source == key ? 0u : 255u);
                if (weight == 0) continue;
            }
            // Comes after the key test, so the key is compared with the picture's own colours and
            // not the shifted ones.
            if (shift) source = shifted(source, turn.shift_r, turn.shift_g, turn.shift_b);
            // Weight 255 passes a through unchanged, because 256 * 255 >> 8 would be 255 and miss
            // the plain copy below.
            const std::uint32_t alpha = weight == 255 ? a : (a * weight) >> 8;
            std::uint32_t& out = row[i];
            if (turn.additive) {
                // Each channel stops at 255 instead of spilling into its neighbour: frame 200 plus
                // source 100 at alpha 128 gives 250, and at alpha 256 it gives 255. The lambda
                // reads out by reference, and all three channels are computed before it is
                // overwritten.
                const auto add = [&](int bit) {
                    return std::min<std::uint32_t>(((out >> bit) & 0xFF) + (alpha * ((source >> bit) & 0xFF)) / 256, 255);
                };
                out = rgb(add(16), add(8), add(0));
            } else {
                out = alpha >= 256 ? source : mix(out, source, alpha);
            }
        }
    }
}

void draw_rotation(Framebuffer& fb, const EffectLayer& layer, const Picture& picture) {
    const auto& p = layer.params;
    const Eased e{layer};
    Turn turn;
    // Degrees are scaled to tenths before easing, so slow turns advance in steps finer than a
    // whole degree.
    turn.angle_tenths = e(sat32(std::int64_t{p[2]} * 10), sat32(std::int64_t{p[1]} * 10), p[10], p[11]);
    const std::int32_t zoom = e(sat32(std::int64_t{p[6]} * 10), sat32(std::int64_t{p[5]} * 10), p[12], p[13]);
    turn.percent = e.at(9, 8, 14, 15);
    // A negative zoom gets through: it flips both axes, which amounts to a further half turn.
    if (zoom == 0 || turn.percent < 1) return;
    // Zoom is in tenths of a percent, so 1000 becomes a scale of 1.
    turn.scale_x = turn.scale_y = zoom * 0.1 / 100.0;
    if (p[16] != 0) {
        turn.shift_r = e.at(20, 17, 23, 24);
        turn.shift_g = e.at(21, 18, 23, 24);
        turn.shift_b = e.at(22, 19, 23, 24);
    }
    double x = layer.rects[1].x, y = layer.rects[1].y;
    if (p[25] != 0) {
        // The eased 0 to 10000 becomes a curve position from 0 to 1, with p[34] as mode and p[35]
        // as period.
        const float t = static_cast<float>(e(0, 10000, p[34], p[35])) * 0.0001f, u = 1.0f - t;
        // A cubic Bezier over four points stored as x, y pairs from p[26]; i is 0 for x and 1 for
        // y. With init's default points, t = 0.5 gives x = (600 + 900 + 400) / 8 = 237.5 and y =
        // (-300 - 600 + 100) / 8 = -100.
        const auto along = [&](std::size_t i) {
            return u * u * u * static_cast<float>(p[26 + i]) + 3.0f * t * u * u * static_cast<float>(p[28 + i]) +
                   3.0f * t * t * u * static_cast<float>(p[30 + i]) + t * t * t * static_cast<float>(p[32 + i]);
        };
        // The curve is an offset from the layer's position, not a replacement for it.
        x += to_int(static_cast<double>(along(0) + 0.5f));
        y += to_int(static_cast<double>(along(1) + 0.5f));
    }
    turn.place_x = x;
    turn.place_y = y;
    turn.pivot_x = p[3];
    turn.pivot_y = p[4];
    // smooth and additive keep their false defaults for this kind.
    turn.transparent = p[7] != 0;
    draw_turned(fb, picture, turn);
}

void draw_rotation_scaled(Framebuffer& fb, const EffectLayer& layer, const Picture& picture) {
    const auto& p = layer.params;
    const Eased e{layer};
    Turn turn;
    turn.angle_tenths = e(sat32(std::int64_t{p[4]} * 10), sat32(std::int64_t{p[3]} * 10), p[13], p[14]);
    // Hundredths of a percent here, finer than the other rotation's tenths: 100 percent becomes
    // 10000, and the factor 0.0001 brings it back to 1. Both axes share the mode and period in
    // p[15] and p[16].
    const std::int32_t sx = e(sat32(std::int64_t{p[9]} * 100), sat32(std::int64_t{p[7]} * 100), p[15], p[16]);
    const std::int32_t sy = e(sat32(std::int64_t{p[10]} * 100), sat32(std::int64_t{p[8]} * 100), p[15], p[16]);
    turn.percent = e.at(12, 11, 17, 18);
    if (sx == 0 || sy == 0 || turn.percent < 1) return;
    turn.scale_x = sx * 0.0001;
    turn.scale_y = sy * 0.0001;
    // Eased without a switch; draw_turned skips the shift when all three are zero.
    turn.shift_r = e.at(24, 21, 19, 20);
    turn.shift_g = e.at(25, 22, 19, 20);
    turn.shift_b = e.at(26, 23, 19, 20);
    turn.place_x = layer.rects[1].x;
    turn.place_y = layer.rects[1].y;
    turn.pivot_x = p[5];
    turn.pivot_y = p[6];
    // p[1] has three cases: 0 draws opaque, 2 draws transparent and additive, and other values
    // draw transparent with normal blending.
    turn.transparent = p[1] != 0;
    turn.additive = p[1] == 2;
    turn.smooth = p[2] != 0;
    draw_turned(fb, picture, turn);
}

}  // namespace

bool init(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count, std::int32_t width,
          std::int32_t height) {
    // Later entries are given earlier ones through r[...] as their second argument, so the calls
    // within a case must stay in this order.
    Reader r{layer, values, count};
    switch (kind) {
        case 36: {
            r(0, 20);
            // The corner is settled before the size because the size limits depend on it. Keeping
            // it at most width - 1 leaves room for a width of 1. At width 640 the supplied values
            // are 160 for the left edge and 640 - 320 = 320 for the width, a centred rectangle.
            r[1] = static_cast<std::int32_t>(clamp_to(r(1, width / 4), 0, std::int64_t{width} - 1));
            r[2] = static_cast<std::int32_t>(clamp_to(r(2, height / 4), 0, std::int64_t{height} - 1));
            r[3] = static_cast<std::int32_t>(clamp_to(r(3, width - 2 * r[1]), 1, std::int64_t{width} - r[1]));
            r[4] = static_cast<std::int32_t>(clamp_to(r(4, height - 2 * r[2]), 1, std::int64_t{height} - r[2]));
            r(5, 0);
            r(6, 0);
            r(7, 0);
            break;
        }
        case 65:
            r(0, 20);
            r(1, 0);
            r(2, 0);
            r(3, 100);
            // Start values follow the end values here and in the kinds below, so a layer given
            // just its ends holds still instead of moving.
            r(4, 100);
            r(5, r[3]);
            r(6, r[4]);
            r(7, 0);
            r(8, 0);
            r(9, 0);
            r(10, 100);
            r(11, r[10]);
            r(12, 0);
            r(13, 0);
            r(14, 0);
            r(15, 0);
            r(16, 0);
            r(17, 0);
            r(18, r[15]);
            r(19, r[16]);
            r(20, r[17]);
            for (std::size_t i = 21; i < 25; ++i) r(i, 0);
            break;
        case 67:
            r(0, 20);
            r(1, 0);
            r(2, 0);
            r(3, 100);
            r(4, 100);
            r(5, 0);
            r(6, r[1]);
            r(7, r[2]);
            r(8, r[3]);
            r(9, r[4]);
            r(10, 0);
            // Together with r(10, 0) this makes the band cover the full frame height.
            r(11, height);
            r(12, r[10]);
            r(13, r[11]);
            r(14, 0);
            r(15, 0);
            break;
        case 64:
            r(0, 20);
            r(1, 0);
            r(2, r[1]);
            r(3, 0);
            r(4, 0);
            r(5, 100);
            r(6, r[5]);
            r(7, 0);
            r(8, 100);
            r(9, r[8]);
            for (std::size_t i = 10; i < 17; ++i) r(i, 0);
            r(17, 0);
            r(18, r[17]);
            // Green follows red and blue follows green, so a single shift value affects all three
            // channels equally; the starts in 20 to 22 then follow these ends.
            r(19, r[18]);
            r(20, r[17]);
            r(21, r[18]);
            r(22, r[19]);
            r(23, 0);
            r(24, 0);
            r(25, 0);
            r(26, 0);
            r(27, 0);
            r(28, 200);
            r(29, -100);
            r(30, 300);
            r(31, -200);
            r(32, 400);
            r(33, 100);
            r(34, 0);
            r(35, 0);
            break;
        case 140:
            r(0, 20);
            r(1, 0);
            r(2, 0);
            r(3, 0);
            r(4, r[3]);
            r(5, 0);
            r(6, 0);
            r(7, 100);
            r(8, 100);
            r(9, r[7]);
            r(10, r[8]);
            r(11, 100);
            r(12, r[11]);
            for (std::size_t i = 13; i < 21; ++i) r(i, 0);
            r(21, 0);
            r(22, r[21]);
            r(23, r[22]);
            r(24, r[21]);
            r(25, r[22]);
            r(26, r[23]);
            for (std::size_t i = 27; i < 36; ++i) r(i, 0);
            break;
        default:
            // Leaves before start_layer, so an unknown kind is reported to the caller without
            // being started.
            return false;
    }
    start_layer(layer, kind);
    return true;
}

// Relies on init having filled the parameters for the same kind, since the helpers index them
// directly. The picture and frame checks come first because the helpers dereference the picture
// and compute pixel positions from both sizes. A kind not listed draws nothing.
void draw(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const Picture* picture = stack.layer_picture(index);
    if (!intact(picture) || !frame_usable(fb)) return;
    const EffectLayer& layer = stack.layers[index];
    switch (layer.kind) {
        case 36:
            return draw_stretch(fb, layer, *picture);
        case 65:
            return draw_zoom(fb, layer, *picture);
        case 67:
            return draw_perspective(fb, layer, *picture);
        case 64:
            return draw_rotation(fb, layer, *picture);
        case 140:
            return draw_rotation_scaled(fb, layer, *picture);
        default:
            return;
    }
}

}  // namespace corvale::fx::transform
