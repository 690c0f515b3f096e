/*
 * Tints rectangles, ellipses, rings and lines into a framebuffer, and fills pie sectors and radar
 * triangles from per-row span tables. Most geo functions turn a percentage into a weight, build an
 * add or blend rule from it and pass that rule to a shape template, which works out the covered
 * pixels and applies the rule to them. blend_line and the ordinary case of blend_rect run their
 * own loops instead. ShapeSpans works in two stages: a build call empties the table and stores up
 * to two runs per row, then draw paints that table at an offset. Painters check usable() before
 * they touch pixels and report a bounding box through mark_drawn before they write, so the
 * framebuffer's record of changed areas covers what they paint.
 */
#include "corvale/gfx/geo.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "blit_kernels.hpp"
#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/framebuffer.hpp"

namespace corvale {

namespace {

using blitter::kernels::blue;
using blitter::kernels::green;
using blitter::kernels::red;
using blitter::kernels::rgb;

// Limits a signed intermediate to 0..255. The rules below rely on this because a sum can leave
// that range on either side, and rgb must not receive bits that belong to another channel.
std::uint32_t clamp_channel(std::int64_t v) {
    return static_cast<std::uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The height test comes first so that a negative height is never cast to an unsigned 64-bit value.
// Pointer arithmetic in the painters depends on the size test, since they index row * width +
// column without checking the vector again.
bool usable(const Framebuffer& fb) {
    return fb.height > 0 && fb.width > 0 &&
           fb.pixels.size() >= static_cast<std::uint64_t>(fb.width) * static_cast<std::uint64_t>(fb.height);
}

// Converts with truncation, pinning values outside the 32-bit range to its ends, because casting
// such a double is undefined. The comparisons are written negated so that NaN, which fails every
// ordering test, takes the first return and becomes the minimum.
std::int32_t saturate32(double v) {
    if (!(v > static_cast<double>(std::numeric_limits<std::int32_t>::min()))) return std::numeric_limits<std::int32_t>::min();
    if (!(v < static_cast<double>(std::numeric_limits<std::int32_t>::max()))) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

// The per-pixel rules of the tinting shapes. Colour products are fixed per call, so they are
// worked out once.
struct AddOp {
    // A negative colour gives a negative term, so this rule can darken as well as brighten. With c
    // = 200 and a = 128 the term is 100, and a destination channel of 180 becomes 280, clamped to
    // 255.
    std::int64_t ar, ag, ab;  // (c * a) / 256, truncated toward zero
    AddOp(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a)
        : ar(std::int64_t{r} * a / 256), ag(std::int64_t{g} * a / 256), ab(std::int64_t{b} * a / 256) {}
    std::uint32_t operator()(std::uint32_t d) const {
        return rgb(clamp_channel(red(d) + ar), clamp_channel(green(d) + ag), clamp_channel(blue(d) + ab));
    }
};

// Weighted mix in which the weights a and 256 - a sum to 256, so shifting right by 8 restores the
// scale. For c = 200, a = 128 and a destination of 100 the sum is 25600 + 12800 = 38400, which
// gives 150. Both products are added before the shift, so the fraction is dropped once rather than
// once per product.
struct BlendOp {
    std::int64_t cr, cg, cb, ia;  // c * a and 256 - a
    BlendOp(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a)
        : cr(std::int64_t{r} * a), cg(std::int64_t{g} * a), cb(std::int64_t{b} * a), ia(256 - a) {}
    std::uint32_t operator()(std::uint32_t d) const {
        // Colours outside 0..255 are not expected, but must not spill into a neighbour channel.
        return rgb(clamp_channel((cr + red(d) * ia) >> 8), clamp_channel((cg + green(d) * ia) >> 8),
                   clamp_channel((cb + blue(d) * ia) >> 8));
    }
};

// Applies op to the columns x0..x1 of one row, both ends included. Clipping happens here, so
// callers may pass runs that lie partly or wholly off the screen; in the latter case x0 ends up
// above x1 and the loop does nothing. The caller must already have checked usable() and marked the
// area, as neither is done here.
template <typename Op>
void paint_run(Framebuffer& fb, std::int64_t row, std::int64_t x0, std::int64_t x1, const Op& op) {
    if (row < 0 || row >= fb.height) return;
    x0 = std::max<std::int64_t>(x0, 0);
    x1 = std::min<std::int64_t>(x1, std::int64_t{fb.width} - 1);
    std::uint32_t* p = fb.pixels.data() + static_cast<std::size_t>(row) * fb.width;
    for (std::int64_t x = x0; x <= x1; ++x) p[x] = op(p[x]);
}

template <typename Op>
void rect_shape(Framebuffer& fb, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, const Op& op) {
    if (w < 1 || h < 1 || !usable(fb)) return;
    // Widened before adding, since x + w - 1 can exceed 32 bits for a rectangle placed near the
    // limit. The far corner is inclusive, to match paint_run.
    const std::int64_t x0 = x, y0 = y, x1 = x0 + w - 1, y1 = y0 + h - 1;
    if (x1 < 0 || y1 < 0 || x0 >= std::int64_t{fb.width} || y0 >= fb.height) return;
    fb.mark_drawn(x0, y0, std::int64_t{w}, std::int64_t{h});
    for (std::int64_t row = std::max<std::int64_t>(y0, 0); row <= std::min<std::int64_t>(y1, fb.height - 1); ++row)
        paint_run(fb, row, x0, x1, op);
}

// Draws one horizontal run per row, with a half width of rx * sqrt(1 - (dy / ry)^2) truncated. For
// rx = 4, ry = 2 and dy = 1 that is 3.46, cut to 3, so seven pixels are painted. At dy = ry the
// half width is 0 and a single pixel remains.
template <typename Op>
void ellipse_shape(Framebuffer& fb, std::int32_t cx, std::int32_t cy, std::int32_t rx, std::int32_t ry,
                   const Op& op) {
    // Radii below 1 are refused here, which also keeps the division by ry defined.
    if (rx < 1 || ry < 1 || !usable(fb)) return;
    // Only the rows on the screen are visited; a huge radius must not mean a long walk.
    const std::int64_t dy_begin = std::max<std::int64_t>(-std::int64_t{ry}, -std::int64_t{cy});
    // With cy = -5, ry = 20 and a height of 100, dy runs from 5 to 20, which is rows 0 to 15. An
    // ellipse wholly above or below the screen gives a begin past the end, so no row is visited.
    const std::int64_t dy_end = std::min<std::int64_t>(ry, std::int64_t{fb.height} - 1 - cy);
    fb.mark_drawn(std::int64_t{cx} - rx, std::int64_t{cy} - ry, 2 * std::int64_t{rx} + 1, 2 * std::int64_t{ry} + 1);
    for (std::int64_t dy = dy_begin; dy <= dy_end; ++dy) {
        const std::int64_t row = cy + dy;
        const double q = static_cast<double>(dy) / ry;
        const auto half = static_cast<std::int64_t>(std::sqrt(1.0 - q * q) * rx);
        paint_run(fb, row, std::int64_t{cx} - half, std::int64_t{cx} + half, op);
    }
}

// Paints pixels that are inside or on the first ellipse and strictly outside the second. The two
// have separate centres, so the hole may sit off centre or stick out of the outer shape. With both
// centred and radii of 10 and 5, the pixel 5 columns from the centre is left alone (1.0 is not
// above 1.0) and the one at 6 is painted (1.44).
template <typename Op>
void ring_shape(Framebuffer& fb, std::int32_t cx, std::int32_t cy, std::int32_t rx, std::int32_t ry,
                std::int32_t cx2, std::int32_t cy2, std::int32_t rx2, std::int32_t ry2, const Op& op) {
    if (!usable(fb)) return;
    // Raising radii to at least 1 keeps the divisions below defined. It also means an inner radius
    // of 0 still cuts out the centre pixel and its four direct neighbours. The box that follows
    // uses the unraised outer radii, so a negative one gives an empty range and nothing is marked
    // or painted.
    const double ox = std::max(rx, 1), oy = std::max(ry, 1), ix = std::max(rx2, 1), iy = std::max(ry2, 1);
    const std::int64_t row0 = std::max<std::int64_t>(0, std::int64_t{cy} - ry);
    const std::int64_t row1 = std::min<std::int64_t>(fb.height - 1, std::int64_t{cy} + ry);
    const std::int64_t col0 = std::max<std::int64_t>(0, std::int64_t{cx} - rx);
    const std::int64_t col1 = std::min<std::int64_t>(std::int64_t{fb.width} - 1, std::int64_t{cx} + rx);
    if (row0 <= row1 && col0 <= col1) fb.mark_drawn(col0, row0, col1 - col0 + 1, row1 - row0 + 1);
    for (std::int64_t y = row0; y <= row1; ++y) {
        std::uint32_t* p = fb.pixels.data() + static_cast<std::size_t>(y) * fb.width;
        const double oyq = (y - cy) / oy, iyq = (y - cy2) / iy;
        for (std::int64_t x = col0; x <= col1; ++x) {
            const double oxq = (x - cx) / ox, ixq = (x - cx2) / ix;
            if (oxq * oxq + oyq * oyq <= 1.0 && ixq * ixq + iyq * iyq > 1.0) p[x] = op(p[x]);
        }
    }
}

}  // namespace

namespace geo {

void add_rect(Framebuffer& fb, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t r,
              std::int32_t g, std::int32_t b, std::int32_t percent) {
    rect_shape(fb, x, y, w, h, AddOp(r, g, b, blitter::percent_weight(percent)));
}

// Takes a vectorised path when the colour is an ordinary one and falls back to the BlendOp
// template otherwise.
void blend_rect(Framebuffer& fb, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t percent) {
    if (w < 1 || h < 1 || !usable(fb)) return;
    const std::int32_t a = blitter::percent_weight(percent);
    const bool plain = r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255;
    if (!plain) {
        // The template does its own clipping and marking, so this branch must leave before the
        // code below marks the area.
        rect_shape(fb, x, y, w, h, BlendOp(r, g, b, a));
        return;
    }
    // With channels in 0..255 the min(255, ...) never bites and the rule is exactly the percent
    // blend of a constant source, so the vectorised row kernel serves (dimming overlays cover
    // the whole screen).
    const std::int64_t x0 = std::max<std::int64_t>(x, 0);
    // These bounds are half-open, unlike the inclusive ones in rect_shape, because the kernel
    // takes a pixel count. For x = -10 and w = 30 they are 0 and 20, giving 20 pixels. The kernel
    // gets no screen size, so the clipping has to be complete before it is called.
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{x} + w, fb.width);
    const std::int64_t y0 = std::max<std::int64_t>(y, 0);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{y} + h, fb.height);
    if (x0 >= x1 || y0 >= y1) return;
    fb.mark_drawn(x0, y0, x1 - x0, y1 - y0);
    const std::uint32_t colour =
        rgb(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(g), static_cast<std::uint32_t>(b));
    for (std::int64_t row = y0; row < y1; ++row) {
        std::uint32_t* p = fb.pixels.data() + static_cast<std::size_t>(row) * fb.width;
        blitter::kernels::active::fill_blend_row(p + x0, static_cast<std::size_t>(x1 - x0), colour,
                                                 static_cast<std::uint32_t>(a));
    }
}

void add_ellipse(Framebuffer& fb, std::int32_t cx, std::int32_t cy, std::int32_t rx, std::int32_t ry,
                 std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t percent) {
    ellipse_shape(fb, cx, cy, rx, ry, AddOp(r, g, b, blitter::percent_weight(percent)));
}

void blend_ellipse(Framebuffer& fb, std::int32_t cx, std::int32_t cy, std::int32_t rx, std::int32_t ry,
                   std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t percent) {
    ellipse_shape(fb, cx, cy, rx, ry, BlendOp(r, g, b, blitter::percent_weight(percent)));
}

void add_ring(Framebuffer& fb, std::int32_t cx, std::int32_t cy, std::int32_t rx, std::int32_t ry,
              std::int32_t cx2, std::int32_t cy2, std::int32_t rx2, std::int32_t ry2, std::int32_t r,
              std::int32_t g, std::int32_t b, std::int32_t percent) {
    ring_shape(fb, cx, cy, rx, ry, cx2, cy2, rx2, ry2, AddOp(r, g, b, blitter::percent_weight(percent)));
}

void blend_ring(Framebuffer& fb, std::int32_t cx, std::int32_t cy, std::int32_t rx, std::int32_t ry,
                std::int32_t cx2, std::int32_t cy2, std::int32_t rx2, std::int32_t ry2, std::int32_t r,
                std::int32_t g, std::int32_t b, std::int32_t percent) {
    ring_shape(fb, cx, cy, rx, ry, cx2, cy2, rx2, ry2, BlendOp(r, g, b, blitter::percent_weight(percent)));
}

namespace {

// Where the line walk below stands after k steps along its major axis (delta `major`, minor
// delta `minor` <= major, k <= major): it has taken floor((2 * minor * k + major) / (2 * major))
// minor steps, and `rest` is the remainder of that division, from which its error term follows.
// Every product stays below 2^64 for 32-bit end points.
struct LineStep {
    std::int64_t minor;
    std::int64_t rest;
};

// Splits minor * k into u * major + v before doubling, because the product may already need all 64
// bits and twice that would wrap. For minor = 3, major = 10 and k = 4: the product is 12, u = 1, v
// = 2 and tail = 14, so one minor step has been taken and rest is 14, matching 34 / 20.
LineStep line_step(std::uint64_t minor, std::uint64_t major, std::uint64_t k) {
    // At the end of the line the formula reduces to exactly these values. Returning them early
    // also avoids dividing by zero when major is 0.
    if (k >= major) return {static_cast<std::int64_t>(minor), static_cast<std::int64_t>(major)};
    const std::uint64_t product = minor * k;
    const std::uint64_t u = product / major, v = product % major;
    const std::uint64_t tail = 2 * v + major;
    return {static_cast<std::int64_t>(u + tail / (2 * major)), static_cast<std::int64_t>(tail % (2 * major))};
}

}  // namespace

// Walks from the first point to the second with an integer error term, painting the pixels that
// fall on the screen, both end points included. The pixels chosen must not depend on clipping, so
// a skipped start has to restore the very error value that the full walk would have had.
void blend_line(Framebuffer& fb, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t percent) {
    if (!usable(fb)) return;
    // At 100 percent or more the destination is overwritten rather than blended. That colour keeps
    // only the low eight bits of each channel, so 300 becomes 44, whereas op clamps its result
    // instead.
    const bool solid = percent >= 100;
    const std::uint32_t colour = rgb(static_cast<std::uint32_t>(r) & 0xFFu, static_cast<std::uint32_t>(g) & 0xFFu,
                                     static_cast<std::uint32_t>(b) & 0xFFu);
    const BlendOp op(r, g, b, blitter::percent_weight(percent));
    // 64-bit walk: the error terms of a line between far-apart 32-bit points exceed 32 bits.
    std::int64_t x = x0, y = y0;
    const std::int64_t ex = x1, ey = y1;
    const std::int64_t dx = ex > x ? ex - x : x - ex;
    // Kept negative, as the error term adds dx for a vertical step and dy for a horizontal one.
    // Hence the height is -dy + 1 in the mark_drawn call and the major axis is chosen by comparing
    // dx with -dy.
    const std::int64_t dy = -(ey > y ? ey - y : y - ey);
    const std::int64_t sx = x < ex ? 1 : -1, sy = y < ey ? 1 : -1;
    std::int64_t err = dx + dy;
    const std::int64_t W = fb.width, H = fb.height;
    // Both coordinates only move toward the end point: a line whose box misses the screen paints
    // nothing, and once a coordinate has passed the screen in its direction of travel no later
    // point can be on it. Stopping there changes no pixel and spares walking far-off tails.
    if (std::max(x, ex) < 0 || std::min(x, ex) >= W || std::max(y, ey) < 0 || std::min(y, ey) >= H) return;
    fb.mark_drawn(std::min(x, ex), std::min(y, ey), dx + 1, -dy + 1);
    // A line that starts far off the screen begins at the first step whose coordinate along its
    // major axis is on it; the walk is the same from there. After that, at most a screen's
    // width or height of steps remain before the loop below stops.
    if (dx >= -dy) {
        // Number of steps that brings x to the first visible column: column 0 when moving right, W
        // - 1 when moving left. A start at x = -100 moving right skips 100 steps.
        const std::int64_t skip = sx > 0 ? std::max<std::int64_t>(-x, 0) : std::max<std::int64_t>(x - (W - 1), 0);
        if (skip > 0) {
            const LineStep at = line_step(static_cast<std::uint64_t>(-dy), static_cast<std::uint64_t>(dx),
                                          static_cast<std::uint64_t>(skip));
            x += sx * skip;
            y += sy * at.minor;
            // Recreates the error after the skipped steps. The difference is always even, because
            // rest has the parity of dx, so the halving is exact. With dx = 10, dy = -3 and 4
            // steps skipped, rest is 14 and err is 7 + (10 - 14) / 2 = 5, the value the loop
            // reaches when it walks those 4 steps from its initial 7.
            err = dx + dy + (dx - at.rest) / 2;
        }
    } else {
        const std::int64_t skip = sy > 0 ? std::max<std::int64_t>(-y, 0) : std::max<std::int64_t>(y - (H - 1), 0);
        if (skip > 0) {
            const LineStep at = line_step(static_cast<std::uint64_t>(dx), static_cast<std::uint64_t>(-dy),
                                          static_cast<std::uint64_t>(skip));
            y += sy * skip;
            x += sx * at.minor;
            // Mirror of the case above: y is the major axis here, and since vertical steps raise
            // err by dx, the correction has the opposite sign.
            err = dx + dy - (-dy - at.rest) / 2;
        }
    }
    for (;;) {
        if ((sx > 0 ? x >= W : x < 0) || (sy > 0 ? y >= H : y < 0)) break;
        if (x >= 0 && y >= 0 && x < W && y < H) {
            std::uint32_t& p = fb.pixels[static_cast<std::size_t>(y) * fb.width + static_cast<std::size_t>(x)];
            p = solid ? colour : op(p);
        }
        if (x == ex && y == ey) break;
        // Both tests must use the error from before this step, since the first branch changes err.
        // When both pass the walk moves diagonally: with dx = 10, dy = -3 and err = 4, e2 is 8, so
        // x and y both advance and err becomes 11.
        const std::int64_t e2 = 2 * err;
        if (e2 >= dy) {
            if (x == ex) break;
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            if (y == ey) break;
            err += dx;
            y += sy;
        }
    }
}

}  // namespace geo

// Interpolates the edge's x at row y, with ya as the upper end. The division truncates toward zero
// before xa is added: from (10, 0) to (0, 4), row 1 gives 10 + (-10 / 4) = 8. The minimum run of 1
// keeps a horizontal edge from dividing by zero.
std::int64_t ShapeSpans::Edge::column(std::int64_t y) const {
    const std::int64_t run = std::max<std::int64_t>(std::int64_t{yb} - ya, 1);
    return xa + ((y - ya) * (std::int64_t{xb} - xa)) / run;
}

ShapeSpans::ShapeSpans(std::int32_t width, std::int32_t height)
    : width_(width), height_(std::max(height, 0)) {
    // Each row owns four integers: start and length of a first run, then start and length of a
    // second. A length of 0 marks a slot as free, which is why zero filling empties the table.
    spans_.assign(static_cast<std::size_t>(height_) * 4, 0);
}

void ShapeSpans::clear_spans() { std::fill(spans_.begin(), spans_.end(), 0); }

// Puts a run into the row's first free slot; once both are taken, further runs are dropped. Empty
// runs are refused because a length of 0 would leave the slot looking free.
void ShapeSpans::store(std::int32_t row, std::int32_t start, std::int32_t length) {
    if (row < 0 || row >= height_ || length <= 0) return;
    std::int32_t* slots = spans_.data() + static_cast<std::size_t>(row) * 4;
    if (slots[1] == 0) {
        slots[0] = start;
        slots[1] = length;
    } else if (slots[3] == 0) {
        slots[2] = start;
        slots[3] = length;
    }
}

// Fills the table with the part of a circle between start / total and end / total of a turn,
// measured clockwise from the top. Note that end comes before start in the parameter list. From 0
// to 25 of 100 is the upper right quarter. An empty range or a table under 4 rows high leaves the
// table cleared.
void ShapeSpans::build_pie_sector(std::int32_t end, std::int32_t start, std::int32_t total) {
    clear_spans();
    kind_ = kKindPie;
    total = std::max(total, 1);
    end = std::min(end, total);
    if (start >= end) return;
    const std::int32_t rh = height_ / 2;
    if (rh < 2) return;
    // One less than half the height, so the circle stays within the rows. At a height of 100, rh
    // is 50 and R is 49; row 0 then gives 49^2 - 50^2 = -99 and is skipped.
    const std::int64_t R = rh - 1;
    const std::int64_t cx = width_ / 2;
    const std::int64_t xm = std::int64_t{width_} - 1;
    constexpr double kTurn = 2.0 * std::numbers::pi;
    const double a0 = kTurn * start / total;
    const double a1 = kTurn * end / total;
    // The limit lies 1e-9 below a full turn, so rounding in a0 and a1 cannot make a complete
    // circle miss this shortcut, which needs no angle per pixel.
    const bool whole = a1 - a0 >= 6.283185306179586;
    for (std::int32_t r = 0; r < height_; ++r) {
        const std::int64_t dy = std::int64_t{r} - rh;
        const std::int64_t t = R * R - dy * dy;
        if (t < 0) continue;
        const auto v = static_cast<std::int64_t>(std::sqrt(static_cast<double>(t)));
        const std::int64_t first = std::max<std::int64_t>(0, cx - v);
        const std::int64_t last = std::min<std::int64_t>(xm, cx + v);
        if (whole) {
            if (last >= first) store(r, static_cast<std::int32_t>(first), static_cast<std::int32_t>(last - first + 1));
            continue;
        }
        // Scans the row for stretches inside the sector and stores each when it ends. A pie from
        // 10 to 90 of 100 is open at the top, so a row crossing both edges of the gap gets a left
        // run and a right run, filling both slots.
        std::int64_t run_start = -1;
        for (std::int64_t x = first; x <= last; ++x) {
            // The centre has no direction: atan2(0, 0) yields 0, which would leave it out of
            // sectors that do not touch the top. It is therefore counted as inside every sector.
            bool inside = r == rh && x == cx;
            if (!inside) {
                // Passing the horizontal offset first and the upward offset second makes 0 point
                // up and angles grow clockwise. Negative results, from the left half, are moved up
                // by a full turn to compare with a0 and a1.
                double angle = std::atan2(static_cast<double>(x - cx), static_cast<double>(rh - r));
                angle = std::fmod(angle, kTurn);
                if (angle < 0) angle += kTurn;
                inside = angle >= a0 - 1e-9 && angle <= a1 + 1e-9;
            }
            if (inside && run_start < 0) run_start = x;
            if (!inside && run_start >= 0) {
                store(r, static_cast<std::int32_t>(run_start), static_cast<std::int32_t>(x - run_start));
                run_start = -1;
            }
        }
        // A run still open at the circle's edge has no outside pixel to close it, so it ends at
        // last, inclusive.
        if (run_start >= 0) store(r, static_cast<std::int32_t>(run_start), static_cast<std::int32_t>(last - run_start + 1));
    }
}

// Fills the table with one triangle of a radar chart: the centre and the tips of axes i and i + 1
// out of n. Axis 0 points up and the numbering goes clockwise. A tip's distance is its value's
// share of max, held between 0 and rmax: with a width of 200, rmax is 99, so 50 out of 100 lies
// 49.5 pixels out.
void ShapeSpans::build_radar_segment(std::int32_t n, std::int32_t i, std::int32_t value_i, std::int32_t value_next,
                                     std::int32_t max) {
    clear_spans();
    kind_ = kKindRadar;
    // A table narrower than 2 pixels has no radius to draw in.
    if (n < 3 || width_ < 2) return;
    const double rmax = width_ * 0.5 - 1.0;
    const std::int32_t cx = width_ / 2, cy = height_ / 2;
    const double divisor = std::max(max, 1);
    struct Point {
        std::int32_t x, y;
    };
    auto tip = [&](std::int64_t k, std::int32_t value) {
        const double theta = 2.0 * std::numbers::pi * static_cast<double>(k) / n - std::numbers::pi / 2.0;
        const double radius = std::clamp(value / divisor * rmax, 0.0, rmax);
        return Point{saturate32(cx + std::cos(theta) * radius + 0.5), saturate32(cy + std::sin(theta) * radius + 0.5)};
    };
    // The order matters. With at least 3 axes the tips are less than half a turn apart, so this
    // cyclic order puts the side from the top vertex to the next one on the left, which the
    // trace_edge calls below count on.
    const Point v[3] = {Point{cx, cy}, tip(std::int64_t{i} + 1, value_next), tip(i, value_i)};
    if (v[0].y == v[1].y && v[1].y == v[2].y) return;

    // Top vertex; on a tie the one that follows the other in the cyclic order.
    int t = 0;
    for (int k = 1; k < 3; ++k)
        if (v[k].y < v[t].y) t = k;
    if (v[(t + 1) % 3].y == v[t].y) t = (t + 1) % 3;
    const Point T = v[t], R = v[(t + 1) % 3], S = v[(t + 2) % 3];
    // With the tie rule above the only vertex that can share T's row is S.
    auto edge = [](Point a, Point b) { return Edge{a.x, a.y, b.x, b.y}; };
    if (S.y == T.y) {
        trace_edge(T.y, R.y - T.y, edge(T, R), edge(S, R));
    } else if (R.y < S.y) {
        // R is the middle vertex, so the left side bends there and the triangle is traced in two
        // parts. Row ranges exclude their last row, so R's row belongs only to the second part;
        // storing it twice would use up both slots and blend it twice.
        trace_edge(T.y, R.y - T.y, edge(T, R), edge(T, S));
        trace_edge(R.y, S.y - R.y, edge(R, S), edge(T, S));
    } else if (S.y < R.y) {
        // Here S is the middle vertex and the bend is on the right side instead.
        trace_edge(T.y, S.y - T.y, edge(T, R), edge(T, S));
        trace_edge(S.y, R.y - S.y, edge(T, R), edge(S, R));
    } else {
        trace_edge(T.y, R.y - T.y, edge(T, R), edge(T, S));
    }
}

// Stores one run per row from the left edge up to, but not including, the right edge. Rows where
// the edges meet or cross produce nothing.
void ShapeSpans::trace_edge(std::int32_t first_row, std::int32_t row_count, const Edge& left, const Edge& right) {
    // Rows outside the table store nothing, so only the overlap is walked.
    const std::int64_t begin = std::max<std::int64_t>(first_row, 0);
    const std::int64_t end = std::min<std::int64_t>(std::int64_t{first_row} + std::max(row_count, 0), height_);
    for (std::int64_t y = begin; y < end; ++y) {
        const std::int64_t l = left.column(y), r = right.column(y);
        if (r - l < 1) continue;
        if (l < std::numeric_limits<std::int32_t>::min() || r - l > std::numeric_limits<std::int32_t>::max()) continue;
        store(static_cast<std::int32_t>(y), static_cast<std::int32_t>(l), static_cast<std::int32_t>(r - l));
    }
}

// Paints the stored runs shifted by (ox, oy) without altering the table, so one build can serve
// several draws. Here alpha is itself the weight out of 256, not a percentage.
void ShapeSpans::draw(Framebuffer& fb, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t alpha,
                      std::int32_t ox, std::int32_t oy) const {
    if (!usable(fb)) return;
    const std::uint32_t colour = rgb(static_cast<std::uint32_t>(r) & 0xFFu, static_cast<std::uint32_t>(g) & 0xFFu,
                                     static_cast<std::uint32_t>(b) & 0xFFu);
    // Each product is divided separately, so results can be one lower than with BlendOp: for c =
    // 1, a destination of 1 and alpha 128, both halves truncate to 0, where BlendOp gives 1.
    const std::int64_t ca = std::int64_t{r} * alpha / 256, cg = std::int64_t{g} * alpha / 256,
                       cb = std::int64_t{b} * alpha / 256, ia = 256 - std::int64_t{alpha};
    auto op = [&](std::uint32_t d) {
        return rgb(clamp_channel(ca + red(d) * ia / 256), clamp_channel(cg + green(d) * ia / 256),
                   clamp_channel(cb + blue(d) * ia / 256));
    };
    // The box of every span is noted as drawn once, not span by span.
    std::int64_t box_x0 = INT64_MAX, box_x1 = INT64_MIN, box_y0 = INT64_MAX, box_y1 = INT64_MIN;
    for (std::int32_t row = 0; row < height_; ++row) {
        for (int slot = 0; slot < 2; ++slot) {
            const std::int64_t length = span_length(row, slot);
            if (length <= 0) continue;
            const std::int64_t x0 = std::int64_t{ox} + span_start(row, slot);
            box_x0 = std::min(box_x0, x0);
            box_x1 = std::max(box_x1, x0 + length);
            box_y0 = std::min(box_y0, std::int64_t{oy} + row);
            box_y1 = std::max(box_y1, std::int64_t{oy} + row + 1);
        }
    }
    // With no stored runs the box keeps its inverted starting limits, and this test then skips the
    // marking.
    if (box_x0 < box_x1) fb.mark_drawn(box_x0, box_y0, box_x1 - box_x0, box_y1 - box_y0);
    for (std::int32_t row = 0; row < height_; ++row) {
        const std::int64_t y = std::int64_t{oy} + row;
        if (y < 0 || y >= fb.height) continue;
        for (int slot = 0; slot < 2; ++slot) {
            const std::int64_t length = span_length(row, slot);
            if (length <= 0) continue;
            const std::int64_t x0 = std::int64_t{ox} + span_start(row, slot);
            // 255 has to be treated as opaque separately, since the mix would use 255 / 256 and
            // turn white into 254.
            if (alpha == 255) {
                paint_run(fb, y, x0, x0 + length - 1, [colour](std::uint32_t) { return colour; });
            } else {
                paint_run(fb, y, x0, x0 + length - 1, op);
            }
        }
    }
}

}  // namespace corvale
