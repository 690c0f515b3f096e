// The special kinds that draw the layer's picture themselves: 37 (zoom into a rectangle), 39 and
// 94 (scrolling tiles), 77 and 126 (blurred picture), 80 (roll through an opacity profile), 84
// (split opening), 104 (sprite spiral), 109 (flicker), 112 (light sweep), 122 (zoom window) and
// 133 (cell-by-cell reveal). None gets the stack's base put.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "chara.hpp"
#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "natural.hpp"
#include "special.hpp"

namespace corvale::fx::special {

using namespace kinds;

namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// trunc(a * b / c) for 0 <= b <= c and c >= 1, exact where a * b would leave 64 bits: a is split
// by c, and quotient and remainder share a's sign.
std::int64_t scaled(std::int64_t a, std::int64_t b, std::int64_t c) { return (a / c) * b + (a % c) * b / c; }

// --- 37 and 122: the source rectangle moving from the whole screen to the target

struct Rect64 {
    // Held in 64 bits because edges are sums and differences of parameters; stretch_into narrows
    // them.
    std::int64_t x, y, w, h;
};

// Moves each edge of the source rectangle separately from the whole frame towards the target x, y,
// width and height in p[1] to p[4]. With W = 800, p[1] = 200, p[3] = 400 and t = 5000, the left
// edge is 100 and the right one 700, so the width is 600.
Rect64 zoom_source(const EffectLayer& layer, std::int64_t W, std::int64_t H) {
    const auto& p = layer.params;
    // p[8] and p[7] are start and end percentages; times 100 they become fine progress, where
    // 10000 is exactly the target.
    const std::int32_t t = eased(layer, std::int64_t{p[8]} * 100, std::int64_t{p[7]} * 100, p[5], p[6]);
    const std::int64_t sx = part_of(p[1], t), sy = part_of(p[2], t);
    // Interpolates the right edge and subtracts the left one. The floor of 1 keeps the rectangle
    // from vanishing or turning inside out when the parameters go past the target.
    const std::int64_t sw = std::max<std::int64_t>(W + part_of(std::int64_t{p[1]} + p[3] - W, t) - sx, 1);
    const std::int64_t sh = std::max<std::int64_t>(H + part_of(std::int64_t{p[2]} + p[4] - H, t) - sy, 1);
    return {sx, sy, sw, sh};
}

void stretch_into(Framebuffer& fb, const Picture& picture, std::int64_t x, std::int64_t y, std::int64_t w,
                  std::int64_t h, const Rect64& from) {
    blitter::stretch(fb, sat32(x), sat32(y), sat32(w), sat32(h), sat32(from.x), sat32(from.y), sat32(from.w),
                     sat32(from.h), blitter::pixels_of(picture), picture.width, std::nullopt, false, 100);
}

void draw_zoom(const EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const Picture* picture = source_of(stack, index);
    if (picture == nullptr) return;
    // The source rectangle is measured against the frame's size, not the picture's, so the zoom
    // starts from a frame-sized area at the picture's top left.
    const Rect64 from = zoom_source(stack.layers[index], fb.width, fb.height);
    stretch_into(fb, *picture, 0, 0, fb.width, fb.height, from);
}

void draw_zoom_window(const EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const Picture* picture = source_of(stack, index);
    if (picture == nullptr) return;
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const std::int64_t W = fb.width, H = fb.height;
    const Rect64 from = zoom_source(layer, W, H);
    // The window's own progress, with its own mode and period, so it can move on another curve
    // than the zoom inside it.
    const std::int32_t t = eased(layer, 0, 10000, p[18], p[19]);
    // Interpolates from a start parameter to an end parameter: from 100 to 300 at t = 2500 gives
    // 150.
    const auto moved = [&](std::size_t start, std::size_t end) {
        return p[start] + part_of(std::int64_t{p[end]} - p[start], t);
    };
    const std::int64_t cx = moved(14, 9), cy = moved(15, 10);
    // Half sizes: the sign is dropped and at least 16 is kept, so before it is fitted to the frame
    // the window is 32 pixels wide or more.
    const std::int64_t hx = std::max<std::int64_t>(std::abs(moved(16, 11)), 16);
    const std::int64_t hy = std::max<std::int64_t>(std::abs(moved(17, 12)), 16);
    // A window reaching past the left or top edge is shifted inwards rather than cut: cx = 10 with
    // hx = 50 gives x = 0 and, on a wide enough frame, still a width of 100. Past the right or
    // bottom edge it is cut by the min below.
    const std::int64_t x = std::clamp<std::int64_t>(cx - hx, 0, std::max<std::int64_t>(W - 1, 0));
    const std::int64_t y = std::clamp<std::int64_t>(cy - hy, 0, std::max<std::int64_t>(H - 1, 0));
    const std::int64_t w = std::max<std::int64_t>(std::min(W - x, 2 * hx), 1);
    const std::int64_t h = std::max<std::int64_t>(std::min(H - y, 2 * hy), 1);
    stretch_into(fb, *picture, x, y, w, h, from);
    // The border lies on top of the picture, so it comes after the stretch; a thickness of zero or
    // less means no border.
    if (p[20] <= 0) return;
    const auto channel = [&](std::size_t start, std::size_t end) {
        return std::clamp(eased(layer, p[start], p[end], p[31], p[32]), 0, 255);
    };
    const std::int32_t red = channel(28, 22), green = channel(29, 23), blue = channel(30, 24);
    const std::int32_t percent = std::clamp(eased(layer, p[25], p[21], p[26], p[27]), 0, 100);
    const std::int64_t v = p[20];
    // Top, bottom, left and right bars, laid inwards from the window's edges, so a thicker border
    // covers more of the picture without making the window larger.
    const std::int64_t bars[4][4] = {{x, y, w, v}, {x, y + h - v, w, v}, {x, y, v, h}, {x + w - v, y, v, h}};
    for (const auto& b : bars)
        corvale::geo::blend_rect(fb, sat32(b[0]), sat32(b[1]), sat32(b[2]), sat32(b[3]), red, green, blue, percent);
}

// --- 39 and 94: nine opaque copies around an offset

void tile_nine(Framebuffer& fb, const Picture& picture, std::int64_t ox, std::int64_t oy, std::int64_t sw,
               std::int64_t sh, std::int64_t step_x, std::int64_t step_y) {
    // Relies on offsets from 0 up to one step. With a step of 100 and an offset of 30 the copies
    // start at -70, 30 and 130, so the stretch from 0 to 100 is covered without a gap when the
    // copies are as wide as the step.
    for (std::int64_t j = -1; j <= 1; ++j)
        for (std::int64_t i = -1; i <= 1; ++i)
            blitter::copy(fb, sat32(ox + i * step_x), sat32(oy + j * step_y), 0, 0, sat32(sw), sat32(sh),
                          blitter::pixels_of(picture), picture.width);
}

// The offset follows from the layer's count alone, so nothing is stored between frames.
// calc_picture takes total off the count when the layer loops, and the tiles then return to the
// matching offset.
void draw_tiles_by_count(const EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const Picture* picture = source_of(stack, index);
    if (picture == nullptr) return;
    const EffectLayer& layer = stack.layers[index];
    const std::int64_t pw = picture->width, ph = picture->height;
    // count * step stays within 62 bits.
    const std::int64_t ox = wrap(std::int64_t{layer.count} * layer.params[1], pw);
    // wrap brings negative steps into 0 to ph - 1 as well, the range tile_nine needs.
    const std::int64_t oy = wrap(std::int64_t{layer.count} * layer.params[2], ph);
    tile_nine(fb, *picture, ox, oy, pw, ph, pw, ph);
}

// Builds up the offsets in p[14] and p[15] from step to step, with the last seen count in p[12].
// The layer's own parameters are its memory, so a saved layer carries on where it stopped.
void step_tiles_by_offsets(EffectStack& stack, std::size_t index) {
    EffectLayer& layer = stack.layers[index];
    auto& p = layer.params;
    std::int64_t c = layer.count;
    // At the end of the course a looping layer keeps the remainder, while any other is held at
    // total.
    if (layer.total > 0 && c >= layer.total) c = p[3] != 0 ? c % layer.total : layer.total;
    layer.count = static_cast<std::int32_t>(c);
    // The steps passed since the last call: count 13 after 10 gives 3. When the count jumps back
    // on a loop or stands still at total, the floor of 1 keeps the tiles moving. It must be read
    // before p[12] is overwritten.
    const std::int64_t d = std::max<std::int64_t>(c - p[12], 1);
    p[12] = static_cast<std::int32_t>(c);
    p[13] = sat32(d);
    // (d * speed + offset) mod span, reduced first: the product of a large step and speed leaves
    // 64 bits, the reduced one cannot, and the remainder is the same.
    const auto advance = [&](std::int32_t speed, std::int32_t offset, std::int64_t span) {
        // With d = 3, speed -5, offset 10 and span 800 this is 3 * 795 + 10 = 2395, which wraps to
        // 795, the same place as -5.
        return static_cast<std::int32_t>(wrap(wrap(d, span) * wrap(speed, span) + wrap(offset, span), span));
    };
    const std::int64_t sw = std::max(stack.screen_width, 1), sh = std::max(stack.screen_height, 1);
    p[14] = advance(p[1], p[14], sw);
    p[15] = advance(p[2], p[15], sh);
}

void draw_tiles_by_offsets(const EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const Picture* picture = source_of(stack, index);
    if (picture == nullptr) return;
    const auto& p = stack.layers[index].params;
    const std::int64_t W = fb.width, H = fb.height;
    // The copies are spaced by the frame's size, the span the offsets were wrapped to if frame and
    // screen agree. A picture smaller than the frame therefore leaves gaps between its copies.
    tile_nine(fb, *picture, p[14], p[15], std::min<std::int64_t>(W, picture->width),
              std::min<std::int64_t>(H, picture->height), W, H);
}

// --- 80, roll through an opacity profile

void draw_roll(const EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const Picture* picture = source_of(stack, index);
    if (picture == nullptr) return;
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const std::int64_t W = fb.width, H = fb.height;
    // Knot rows clamped into 0..H in order; knot k has the percent p[2 + k].
    std::int64_t rows[6] = {0, p[8], p[9], p[10], p[11], H};
    // No knot may lie above the one before it: 300 followed by 200 becomes 300 and 300, which
    // leaves that section empty instead of reversed.
    for (int k = 1; k < 6; ++k) rows[k] = std::clamp<std::int64_t>(rows[k], rows[k - 1], H);
    rows[5] = H;
    std::vector<std::uint8_t> profile(static_cast<std::size_t>(std::max<std::int64_t>(H, 1)), 0);
    for (int k = 0; k < 5; ++k) {
        // Each section runs from its own percent towards the next one's. From 0 to 80 over 100
        // rows, row 50 gets 40; the end value itself is first reached on the next section's
        // opening row.
        const std::int64_t a = rows[k], b = rows[k + 1], from = p[2 + k], to = p[3 + k];
        const std::int64_t len = std::max<std::int64_t>(b - a, 1);
        for (std::int64_t j = 0; a + j < b; ++j)
            profile[static_cast<std::size_t>(a + j)] =
                static_cast<std::uint8_t>(std::clamp<std::int64_t>(from + scaled(to - from, j, len), 0, 100));
    }
    const std::int64_t total = std::max(layer.total, 1);
    const std::int64_t PW = picture->width, PH = picture->height;
    // The path is the picture's height plus the frame's, so the picture starts just below the
    // frame and ends just above it. With H = 600 and PH = 1000, halfway gives s = 800 and top =
    // -200.
    const std::int64_t s = scaled(PH + H, std::clamp<std::int64_t>(layer.count, 0, total), total);
    const std::int64_t top = H - s, left = layer.rects[1].x;
    // Only rows and columns that land in the frame are visited. This keeps both the profile index
    // and the direct pixel writes in range.
    const std::int64_t first_row = std::max<std::int64_t>(0, -top), last_row = std::min(PH, H - top);
    const std::int64_t c0 = std::max<std::int64_t>(0, -left), c1 = std::min(PW, W - left);
    const std::uint32_t key = key_of(*picture);
    for (std::int64_t i = first_row; i < last_row; ++i) {
        // The opacity belongs to the frame row, not to the picture's, so a line of the picture
        // changes its opacity as it rolls past.
        const std::int64_t o = profile[static_cast<std::size_t>(top + i)];
        if (o <= 0) continue;
        const std::int64_t base = 255 * o / 100;
        std::uint32_t* dst = fb.pixels.data() + (top + i) * W;
        for (std::int64_t c = c0; c < c1; ++c) {
            const std::size_t at = static_cast<std::size_t>(i * PW + c);
            const std::uint32_t s_px = picture->pixels[at];
            std::int64_t a = base;
            // A mask scales the row's opacity pixel by pixel. Without one, pixels of the key
            // colour are left out and the others take the row's opacity.
            if (picture->mask)
                a = a * (*picture->mask)[at] / 255;
            else if (s_px == key)
                a = 0;
            if (a > 0) dst[left + c] = mix(dst[left + c], s_px, static_cast<std::uint32_t>(a));
        }
    }
}

// --- 84, split opening

void draw_split(const EffectStack& stack, Framebuffer& fb, std::size_t index) {
    // Opens a gap in the middle by sliding the two inner pieces outwards over the fixed outer
    // parts. With W = 800, p[1] = 100 and the gap half open, g = 50: columns 350 to 400 are drawn
    // at 300, the gap fills 350 to 450, and columns 400 to 450 are drawn at 450.
    const Picture* picture = source_of(stack, index);
    if (picture == nullptr) return;
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const std::int64_t W = fb.width, H = fb.height, half = W / 2;
    const std::int64_t b = std::clamp<std::int64_t>(p[1], 0, half);
    // g is half the gap's width, from 0 to b. Clamping it to b keeps m, the visible width of each
    // sliding piece, from going below 0.
    const std::int64_t g = std::clamp<std::int64_t>(eased(layer, 0, b, p[3], p[4]), 0, b);
    const std::int64_t f = std::max<std::int64_t>(half - b, 0), m = std::max<std::int64_t>(b - g, 0);
    // Takes whatever width is left, so an odd frame gives its extra column to the right part: with
    // W = 801 in the example above it is 301 wide.
    const std::int64_t rf = std::max<std::int64_t>(W - 2 * m - 2 * g - f, 0);
    const auto strip = [&](const Picture& from, std::int64_t sx, std::int64_t w, std::int64_t dx) {
        blitter::copy(fb, sat32(dx), 0, sat32(sx), 0, sat32(w), sat32(H), blitter::pixels_of(from), from.width);
    };
    if (half - b > 0) strip(*picture, 0, f, 0);
    if (b - g > 0) strip(*picture, f + g, m, f);
    if (2 * g > 0) {
        // The gap picture's number comes from the layer record unchecked.
        const Picture* gap = stack.slot(p[2]);
        // The gap picture is read at the same columns it is drawn to, so it looks uncovered rather
        // than moved. Without an intact one the gap is filled with colour 0.
        if (gap != nullptr && intact(gap))
            strip(*gap, f + m, 2 * g, f + m);
        else
            fb.fill_rect(sat32(f + m), 0, sat32(2 * g), sat32(H), 0);
    }
    if (b - g > 0) strip(*picture, half, m, W - m - rf);
    if (rf > 0) strip(*picture, W - rf, rf, W - rf);
}

// --- 104, sprite spiral

void draw_spiral(const EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const Picture* picture = source_of(stack, index);
    const std::int64_t sw = std::max(p[1], 1), sh = std::max(p[2], 1);
    // At least 1, so the remainder taken for the radius below never divides by zero.
    const std::int64_t span = std::max<std::int64_t>(p[10], std::int64_t{p[9]} + 1) - p[9];
    const std::int64_t n = std::clamp(p[5], 1, 256);
    const std::int64_t starts = std::max(p[6], 1), columns = std::max(p[3], 1), cells = std::max(p[4], 1);
    for (std::int64_t i = 0; i < n; ++i) {
        // Each sprite sets out two steps after the one before. At count 10, sprites 0 to 5 have
        // ages 10, 8, 6, 4, 2 and 0, and the later ones are not out yet.
        const std::int64_t a = std::int64_t{layer.count} - 2 * i;
        if (a < 0) continue;
        // The sprites are dealt out in turn to evenly spaced starting angles: with p[6] = 3 these
        // are 0, 120 and 240 degrees. Age then turns each one by p[8] degrees a step.
        const std::int64_t turn = std::int64_t{p[8]} * a + (i % starts) * (360 / starts);
        // The radius grows with age and drops back to p[9] at the end of the span. With p[7] = 5,
        // p[9] = 20 and p[10] = 120, age 30 gives 150 % 100 + 20 = 70.
        const std::int64_t radius = (std::int64_t{p[7]} * a) % span + p[9];
        const double angle = static_cast<double>(turn) * std::numbers::pi / 180.0;
        const std::int64_t dx = to_int(static_cast<double>(radius) * std::cos(angle));
        const std::int64_t dy = to_int(static_cast<double>(radius) * std::sin(angle));
        if (picture != nullptr) {
            // The index fixes the sheet's column, while the age moves through the rows, one per
            // step.
            const std::int64_t sx = wrap((i % columns) * sw, picture->width);
            const std::int64_t sy = wrap((a % cells) * sh, picture->height);
            stack::draw_picture_percent(fb, *picture, sat32(p[12] + dx - sw / 2), sat32(p[13] + dy - sh / 2),
                                        static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy), sat32(sw),
                                        sat32(sh), true, 100);
        } else {
            corvale::geo::blend_ellipse(fb, sat32(p[12] + dx), sat32(p[13] + dy), 4, 3, 180, 120, 40, 85);
        }
    }
}

// --- 109, flicker

void step_flicker(EffectStack& stack, std::size_t index) {
    auto& p = stack.layers[index].params;
    // p[17] counts down the steps the current state has left. A new state is drawn when it has
    // reached 1, so a length of 3 lasts for three steps.
    if (p[17] >= 2) {
        --p[17];
        return;
    }
    // p[1], p[2] and p[3] are the weights of states 0, 1 and 2, stacked into thresholds. Weights
    // 60, 10 and 30 give 60, 70 and 100, so k below 60 is state 0, 60 to 69 state 1 and the rest
    // state 2.
    const std::int64_t a = std::max(p[1], 0);
    const std::int64_t b = a + (p[2] >= 1 ? p[2] : 0);
    const std::int64_t c = b + (p[3] >= 1 ? p[3] : 0);
    // With a sum below 2 there is nothing to choose, so no random number is used. A sum of 0
    // leaves k = 0 below neither threshold, which means state 2.
    const std::int64_t k = c >= 2 ? static_cast<std::int64_t>(natural::random_below(stack, c)) : 0;
    std::int64_t state = 2, length = std::max(p[3], 1);
    if (k < a) {
        state = 0;
        length = a;
    } else if (k < b) {
        state = 1;
        length = std::max(p[2], 1);
    }
    p[16] = static_cast<std::int32_t>(state);
    // The weight is also the typical length: 30 lasts from 15 to 44 steps. The extra 1 for lengths
    // below 2 keeps the counter from starting at 0.
    const std::int64_t extra = static_cast<std::int64_t>(natural::random_below(stack, length));
    p[17] = sat32(length / 2 + extra + (length < 2 ? 1 : 0));
}

void draw_flicker(const EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    // State 0 blinks, state 1 shows the picture steadily and any other shows nothing. The blink
    // reads the remaining steps: with p[4] = 3 and p[5] = 2 the picture is visible while p[17] % 5
    // is below 3.
    if (p[16] == 0) {
        const std::int64_t on = std::max(p[4], 1), off = std::max(p[5], 1);
        if (wrap(p[17], on + off) >= on) return;
    } else if (p[16] != 1) {
        return;
    }
    const Picture* picture = source_of(stack, index);
    if (picture == nullptr) return;
    const Rect& at = layer.rects[1];
    const auto w = dimension(picture->width), h = dimension(picture->height);
    if (picture->mask)
        blitter::copy_masked(fb, at.x, at.y, 0, 0, w, h, blitter::pixels_of(*picture), picture->width,
                             *blitter::mask_of(*picture));
    else
        blitter::copy_keyed(fb, at.x, at.y, 0, 0, w, h, blitter::pixels_of(*picture), picture->width, key_of(*picture));
}

// --- 112, light sweep

void draw_sweep(const EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const Picture* picture = source_of(stack, index);
    if (picture == nullptr) return;
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const std::int64_t PW = picture->width, PH = picture->height, W = fb.width, H = fb.height;
    const std::int64_t bw = std::max(p[2], 4);
    // The width of the soft edge on each side, a percentage of the band. It is capped at half so
    // the two ramps cannot overlap; a band of 40 with p[3] = 25 gives 10.
    const std::int64_t e = std::max<std::int64_t>(bw * std::min(std::max(p[3], 1), 50) / 100, 1);
    // The band's course is picture width + height + band: taken wide, it saturates.
    const std::int64_t pos = eased(layer, 0, PW + PH + bw, p[4], p[5]);
    const std::uint32_t light[3] = {static_cast<std::uint32_t>(std::clamp(p[6], 0, 255)),
                                    static_cast<std::uint32_t>(std::clamp(p[7], 0, 255)),
                                    static_cast<std::uint32_t>(std::clamp(p[8], 0, 255))};
    const std::int64_t X = layer.rects[1].x, Y = layer.rects[1].y;
    // Visits only picture pixels that land in the frame, because the loop writes to the pixel
    // array directly.
    const std::int64_t r0 = std::max<std::int64_t>(0, -Y), r1 = std::min(PH, H - Y);
    const std::int64_t c0 = std::max<std::int64_t>(0, -X), c1 = std::min(PW, W - X);
    const std::uint32_t key = key_of(*picture);
    for (std::int64_t r = r0; r < r1; ++r) {
        std::uint32_t* dst = fb.pixels.data() + (Y + r) * W;
        for (std::int64_t c = c0; c < c1; ++c) {
            const std::size_t at = static_cast<std::size_t>(r * PW + c);
            const std::uint32_t src = picture->pixels[at];
            const std::uint32_t alpha = picture->mask ? (*picture->mask)[at] : (src == key ? 0u : 255u);
            if (alpha == 0) continue;
            // Distance into the band, measured down for p[1] = 1, along the diagonal for 2 and
            // across otherwise. At pos 0 every pixel has d >= bw, and at the end of the course
            // every d is negative, so the band starts and finishes outside the picture in all
            // three directions.
            const std::int64_t d = (p[1] == 1 ? r : (p[1] == 2 ? c + r : c)) + bw - pos;
            std::uint32_t l = 0;
            if (d >= 0 && d < bw) {
                // Full light in the middle with a linear ramp at each edge. For a band of 40 with
                // e = 10, both d = 5 and d = 35 give 127.
                if (d < e)
                    l = static_cast<std::uint32_t>(255 * d / e);
                else if (d > bw - e)
                    l = static_cast<std::uint32_t>(255 * (bw - d) / e);
                else
                    l = 255;
            }
            // Light is added to the source colour before the mask is applied, so see-through
            // pixels show the sweep only as far as they show at all.
            const auto lit_channel = [&](int bit, std::uint32_t amount) {
                return std::min<std::uint32_t>(((src >> bit) & 0xFF) + l * amount / 255, 255);
            };
            const std::uint32_t lit = rgb(lit_channel(16, light[0]), lit_channel(8, light[1]), lit_channel(0, light[2]));
            dst[X + c] = alpha == 255 ? lit : mix(dst[X + c], lit, alpha);
        }
    }
}

// --- 133, cell-by-cell reveal

void draw_reveal(const EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const Picture* picture = source_of(stack, index);
    if (picture == nullptr) return;
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const std::int64_t cw = std::max(p[1], 1), ch = std::max(p[2], 1);
    // Only whole cells count: a picture 100 wide with cells of 30 has 3 columns, and the last 10
    // pixels belong to none. A picture smaller than a cell still counts as one.
    const std::int64_t nc = std::max<std::int64_t>(picture->width / cw, 1);
    const std::int64_t nr = std::max<std::int64_t>(picture->height / ch, 1);
    const std::int64_t u = std::max(p[5], 1);
    const std::int64_t cells = nc * nr;  // at most the picture's pixel count
    // The course nc * nr * u saturates at the 32-bit top instead of wrapping.
    const std::int64_t course = cells > kInt32Max / u ? kInt32Max : cells * u;
    const std::int64_t o = std::max(eased(layer, 0, course, p[6], p[7]), 0);
    // Each cell takes u units of the course. With u = 100, o = 250 means two finished cells and a
    // third at 50 percent.
    const std::int64_t full = o / u, part = (o % u) * 100 / u;
    // Includes the cell in progress. At the end full equals cells, so the min drops the extra one
    // and no cell is treated as partial.
    const std::int64_t shown = std::min(full + 1, cells);
    const std::int64_t X = layer.rects[1].x, Y = layer.rects[1].y;
    for (std::int64_t k = 0; k < shown; ++k) {
        // With p[3] zero the cells appear row by row from the top left. Otherwise they go column
        // by column from the right, each from the top down: with 4 columns and 3 rows, k = 5 is
        // column 2, row 2.
        const std::int64_t column = p[3] == 0 ? k % nc : nc - 1 - k / nr;
        const std::int64_t row = p[3] == 0 ? k / nc : k % nr;
        std::int64_t w = cw, h = ch, percent = 100;
        if (k == full) {
            if (part < 1) continue;
            // The newest cell grows downwards for p[4] = 2, to the right for 1, and fades in
            // otherwise. Growing cells show at least one pixel line as soon as they have begun.
            if (p[4] == 2)
                h = std::max<std::int64_t>(part * ch / 100, 1);
            else if (p[4] == 1)
                w = std::max<std::int64_t>(cw * part / 100, 1);
            else
                percent = part;
        }
        stack::draw_picture_percent(fb, *picture, sat32(X + column * cw), sat32(Y + row * ch), sat32(column * cw),
                                    sat32(row * ch), sat32(w), sat32(h), true, static_cast<std::int32_t>(percent));
    }
}

}  // namespace

void draw_blurred_layer(EffectStack& stack, Framebuffer& fb, std::size_t index, bool opaque) {
    const Picture* picture = source_of(stack, index);
    if (picture == nullptr) return;
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    // The blur sizes' limits again: a saved layer brings them back unchecked.
    const std::int64_t bw = std::clamp(p[1], 1, 256);
    std::int64_t bh = std::clamp(p[2], 1, 256);
    // Holds the blur area to 256 pixels by shortening its height: 32 x 16 becomes 32 x 8. As bw is
    // at most 256, the result is still at least 1.
    if (bw * bh > 256) bh = 256 / bw;
    // The blur's strength in percent, going from p[4] to p[3]. It scales both sizes below, so 50
    // percent of a width of 16 gives 8, and small strengths can round down to 0.
    const std::int64_t s = std::clamp(eased(layer, p[4], p[3], p[5], p[6]), 0, 100);
    const Rect& at = layer.rects[1];
    const Rect& from = layer.rects[0];
    // A target size below 1 means the picture's own size; width and height are decided separately.
    const std::int32_t w = at.width < 1 ? dimension(picture->width) : at.width;
    const std::int32_t h = at.height < 1 ? dimension(picture->height) : at.height;
    const bool background = layer.background != 0 || index < 4 || index == 30;
    chara::draw_blurred(fb, *picture, at.x, at.y, from.x, from.y, w, h, static_cast<std::int32_t>(s * bw / 100),
                        static_cast<std::int32_t>(s * bh / 100), !opaque && !background);
}

bool is_picture_kind(std::int32_t kind) {
    switch (kind) {
        case 37: case 39: case 77: case 80: case 84: case 94: case 104: case 109: case 112: case 122: case 126:
        case 133:
            return true;
        default:
            return false;
    }
}

// Only these three kinds have anything to advance; the other picture kinds work out their whole
// state from the layer's count when drawn.
void calc_picture(EffectStack& stack, std::size_t index) {
    EffectLayer& layer = stack.layers[index];
    switch (layer.kind) {
        case 39:
            // Takes one total off instead of setting the count to 0, so steps past the end are
            // kept. Without p[3] the count runs on and the tiles keep scrolling.
            if (layer.params[3] != 0 && layer.total >= 1 && layer.count >= layer.total) layer.count -= layer.total;
            return;
        case 94: return step_tiles_by_offsets(stack, index);
        case 109: return step_flicker(stack, index);
        default: return;
    }
}

// Some of these write rows straight into fb.pixels, so the frame must hold width times height
// pixels when this is called. Kinds outside the list draw nothing.
void draw_picture(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    switch (stack.layers[index].kind) {
        case 37: return draw_zoom(stack, fb, index);
        case 39: return draw_tiles_by_count(stack, fb, index);
        case 77: return draw_blurred_layer(stack, fb, index, false);
        case 80: return draw_roll(stack, fb, index);
        case 84: return draw_split(stack, fb, index);
        case 94: return draw_tiles_by_offsets(stack, fb, index);
        case 104: return draw_spiral(stack, fb, index);
        case 109: return draw_flicker(stack, fb, index);
        case 112: return draw_sweep(stack, fb, index);
        case 122: return draw_zoom_window(stack, fb, index);
        case 126: return draw_blurred_layer(stack, fb, index, true);
        case 133: return draw_reveal(stack, fb, index);
        default: return;
    }
}

}  // namespace corvale::fx::special
