// Natural kinds that draw a picture through a per-row or per-pixel mapping: 82 (perspective
// plane), 91 (falling water), 92 (swaying picture) and 93 (ripple band), and the row-offset draw
// that 91, 92 and 93 share.
//
// Row counts and sizes here come from rectangles and parameters that a script or a save slot
// sets unchecked; only rows that reach both the picture and the frame are ever computed or walked,
// so a rectangle of 2^31 rows costs no more than one of the frame's height.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "corvale/gfx/framebuffer.hpp"
#include "groups.hpp"
#include "kind_math.hpp"
#include "natural.hpp"

namespace corvale::fx::natural {

using namespace kinds;

// Row i lands on frame row dy + i and reads picture row sy + i, and both must exist. For a frame
// of 480 rows, a picture of 100, dy = -10, sy = 0 and rows = 200, the window is [10, 100). The
// 64-bit arguments let any 32-bit value be negated and added without overflow.
RowWindow drawable_rows(const Framebuffer& fb, const Picture& picture, std::int64_t dy, std::int64_t sy,
                        std::int64_t rows) {
    RowWindow window;
    window.first = std::max<std::int64_t>({0, -dy, -sy});
    window.last = std::min<std::int64_t>({rows, std::int64_t{fb.height} - dy, std::int64_t{picture.height} - sy});
    return window;
}

void blit_row_offsets(Framebuffer& fb, const Picture& picture, std::int32_t dx, std::int32_t dy, std::int32_t sx,
                      std::int32_t sy, std::int32_t width, std::int32_t rows, bool transparent,
                      std::span<const std::int32_t> offsets) {
    if (!intact(&picture) || rows < 1 || !frame_usable(fb)) return;
    const std::int64_t pw = picture.width, W = fb.width;
    const RowWindow window = drawable_rows(fb, picture, dy, sy, rows);
    const std::uint32_t key = key_of(picture);
    const std::uint8_t* mask = picture.mask ? picture.mask->data() : nullptr;
    for (std::int64_t i = window.first; i < window.last; ++i) {
        // Rows beyond the list use 0, so an empty list gives a plain straight copy; draw_water
        // relies on this.
        const std::int64_t offset = static_cast<std::uint64_t>(i) < offsets.size() ? offsets[static_cast<std::size_t>(i)] : 0;
        const std::int64_t left = std::int64_t{dx} + offset;
        // Columns j with source sx + j and destination left + j both inside.
        const std::int64_t j0 = std::max<std::int64_t>({0, -std::int64_t{sx}, -left});
        // A block 100 wide placed at left = 600 on a frame of 640 stops at j = 40. Since the
        // offset is part of left, the clipping has to be redone for each row.
        const std::int64_t j1 = std::min<std::int64_t>({width, pw - sx, W - left});
        if (j0 >= j1) continue;
        // Computed only once j0 is known, so the index cannot fall before the picture's row. The
        // mask has one byte per pixel in the same layout and shares the index.
        const std::size_t source = static_cast<std::size_t>((sy + i) * pw + sx + j0);
        std::uint32_t* out = fb.pixels.data() + static_cast<std::size_t>((dy + i) * W + left + j0);
        const std::uint32_t* in = picture.pixels.data() + source;
        const std::size_t n = static_cast<std::size_t>(j1 - j0);
        // An opaque copy ignores both key and mask. Otherwise a mask, where there is one, takes
        // the place of the key test.
        if (!transparent) {
            std::memcpy(out, in, n * sizeof(std::uint32_t));
        } else if (mask == nullptr) {
            for (std::size_t j = 0; j < n; ++j)
                if (in[j] != key) out[j] = in[j];
        } else {
            const std::uint8_t* m = mask + source;
            for (std::size_t j = 0; j < n; ++j) {
                if (m[j] == 0) continue;
                out[j] = m[j] == 255 ? in[j] : mix(out[j], in[j], m[j]);
            }
        }
    }
}

namespace {

// Kinds 91, 92 and 93 name their picture in a parameter; negative falls back to the layer index.
const Picture* numbered_picture(const EffectStack& stack, std::size_t index, std::int32_t number) {
    const Picture* picture = stack.slot(number >= 0 ? number : static_cast<std::int32_t>(index));
    // Callers get either a picture that passed the check or null, so a test for null is enough for
    // them.
    return intact(picture) ? picture : nullptr;
}

// --- 82, perspective plane

void draw_plane(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const Picture* picture = stack.layer_picture(index);
    if (!intact(picture)) return;
    const auto& p = stack.layers[index].params;
    const auto& scratch = stack.states[index].scratch;
    const std::int64_t W = fb.width, H = fb.height;
    // Limited again at draw time, so that end - start is at least 1 and the division in the row
    // loop stays valid.
    const std::int64_t end = clamp_to(p[1], 1, H), start = clamp_to(p[13], 0, end - 1);
    const double far = static_cast<double>(std::max<std::int64_t>(p[6], std::int64_t{p[5]} + 1));
    const double near = std::max(p[5], 1);
    const std::int64_t pw = picture->width, ph = picture->height;
    const std::uint32_t key = key_of(*picture);
    const std::uint8_t* mask = picture->mask ? picture->mask->data() : nullptr;
    // The scroll is kept in tenths of a picture pixel: a step of 50 moves the plane by 5 rows for
    // each calc_warp.
    const double scroll_x = scratch[8] * 0.1, scroll_y = scratch[9] * 0.1;
    // A p[7] of 200 halves the distance between sampled columns, so the picture appears twice as
    // wide.
    const double zoom = 100.0 / std::max(p[7], 1);
    for (std::int64_t q = start; q < end; ++q) {
        // Falls in a straight line from far at the first row towards near. With the defaults of
        // 500 and 100 over 200 rows, the top row gets 500, the middle one 300 and the last one
        // 102.
        const double scale = far + static_cast<double>(q - start) / static_cast<double>(end - start) * (near - far);
        // The scale also picks the source row, so moving down the screen walks back up the
        // picture; wrap repeats the picture when the scroll leaves it.
        const std::int64_t sy = wrap(to_int(scroll_y + scale), ph);
        // Picture columns per screen pixel: a scale of 300 with p[4] = 200 and no zoom gives 1.5,
        // and smaller scales lower down enlarge the picture.
        const double step = scale / std::max(p[4], 1) * zoom;
        std::uint32_t* row = fb.pixels.data() + static_cast<std::size_t>(q) * fb.width;
        const std::uint32_t* src = picture->pixels.data() + sy * pw;
        for (std::int64_t x = 0; x < W; ++x) {
            // Measured from the middle of the frame, so the centre column reads scroll_x on every
            // row and the perspective converges there.
            const std::int64_t sx = wrap(to_int((static_cast<double>(x) - static_cast<double>(W) * 0.5) * step + scroll_x), pw);
            std::uint32_t s = src[sx];
            if (p[9] != 0) s = shifted(s, p[10], p[11], p[12]);
            // With p[8] at 0 every pixel is overwritten; otherwise the mask decides, or the key
            // with a fixed mix when there is no mask.
            if (p[8] == 0) {
                row[x] = s;
            } else if (mask != nullptr) {
                const std::uint32_t m = mask[sy * pw + sx];
                if (m != 0) row[x] = mix(row[x], s, m);
            } else if (s != key) {
                // The weights 76 and 180 add up to 256, so the shift by 8 keeps each channel
                // within a byte; the picture counts for about 70 percent.
                row[x] = rgb((((row[x] >> 16) & 0xFF) * 76 + ((s >> 16) & 0xFF) * 180) >> 8,
                             (((row[x] >> 8) & 0xFF) * 76 + ((s >> 8) & 0xFF) * 180) >> 8,
                             ((row[x] & 0xFF) * 76 + (s & 0xFF) * 180) >> 8);
            }
        }
    }
}

// --- 91, falling water

void draw_water(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const Picture* picture = numbered_picture(stack, index, p[4]);
    if (picture == nullptr) return;
    const std::int64_t H = fb.height, ph = picture->height;
    // A p[6] below 1 means no acceleration: all rows then slide at the same speed.
    const double a = p[6] >= 1 ? 2.0 * p[6] : 0.0;
    const double speed = std::max(p[5], 1);
    const std::int64_t rows = std::max(p[3], 1);
    // Only rows k whose screen row p2 + k lies on the frame.
    const std::int64_t k0 = std::max<std::int64_t>(0, -std::int64_t{p[2]});
    const std::int64_t k1 = std::min<std::int64_t>(rows, H - p[2]);
    for (std::int64_t k = k0; k < k1; ++k) {
        // Follows the falling-body rule, speed squared = start speed squared + 2 * acceleration *
        // distance. With p[5] = 100 and p[6] = 20, row 0 slides 4 picture rows per count, and rows
        // further down slide slightly faster.
        const double slide = 0.04 * layer.count * std::sqrt(a * static_cast<double>(k) + speed * speed);
        // Subtracting the slide makes a screen row read ever higher picture rows, which looks like
        // downward motion; wrap brings negative rows back into the picture.
        const std::int64_t sy = wrap(to_int(static_cast<double>(k) - slide), ph);
        // Drawn one row at a time, because neighbouring screen rows need not read neighbouring
        // picture rows.
        blit_row_offsets(fb, *picture, p[1], static_cast<std::int32_t>(p[2] + k), 0, static_cast<std::int32_t>(sy),
                         dimension(picture->width), 1, p[7] != 0, {});
    }
}

// --- 92, swaying picture

void draw_swaying(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const Picture* picture = numbered_picture(stack, index, p[7]);
    if (picture == nullptr) return;
    const Rect& at = layer.rects[1];
    const Rect& from = layer.rects[0];
    // A rectangle without a size takes the picture's own.
    const std::int64_t w = at.width < 1 ? picture->width : at.width;
    const std::int64_t h = at.height < 1 ? picture->height : at.height;
    if (w < 1 || h < 1) return;
    const double period = std::max(p[1], 1);
    double swing = std::sin(layer.count / period * 2.0 * std::numbers::pi);
    // Each side has its own reach: with p[2] = 10 and p[3] = 4 the picture swings up to 10 pixels
    // right but only 4 left.
    swing *= swing >= 0 ? p[2] : p[3];
    // p[12] counts steps within a cycle of p[10]: step 2 of 8 is a quarter turn.
    const double wave_phase = static_cast<double>(p[12]) / std::max(p[10], 1) * 2.0 * std::numbers::pi;
    const RowWindow window = drawable_rows(fb, *picture, at.y, from.y, h);
    if (window.first >= window.last) return;
    thread_local std::vector<std::int32_t> offsets;
    offsets.clear();
    for (std::int64_t y = window.first; y < window.last; ++y) {
        // With p[8] at 0 the top row stands still and the lower rows swing most; nonzero reverses
        // this. Dividing by the full h, not by the visible rows, keeps the shape the same when the
        // picture is partly off the frame.
        const double weight = p[8] != 0 ? 1.0 - static_cast<double>(y) / h : static_cast<double>(y) / h;
        double v = weight * swing;
        if (p[9] != 0) v += std::cos(static_cast<double>(y) * 0.2 + wave_phase) * p[9];
        offsets.push_back(round_int(v));
    }
    // offsets[0] belongs to row window.first, so both the screen row and the picture row move on
    // by the same amount. With at.y = -20, the blit starts at screen row 0 with the offset worked
    // out for row 20.
    blit_row_offsets(fb, *picture, at.x, static_cast<std::int32_t>(at.y + window.first), from.x,
                     static_cast<std::int32_t>(from.y + window.first), static_cast<std::int32_t>(std::min<std::int64_t>(w, INT32_MAX)),
                     static_cast<std::int32_t>(window.last - window.first), p[5] != 0, offsets);
}

// --- 93, ripple band

void build_pulses(EffectStack& stack, std::size_t index) {
    // Any earlier pulses are dropped first, so the records in the list match the index i used by
    // store.
    auto& list = stack.states[index].list_a;
    list.clear();
    const auto& p = stack.layers[index].params;
    const std::int64_t n = clamp_to(p[7], 1, 32);
    for (std::int64_t i = 0; i < n; ++i) {
        Particle pulse;
        // Positions are fractions of the band's height, evenly spread: five pulses start at 0,
        // 0.2, 0.4, 0.6 and 0.8.
        pulse.x = static_cast<float>(i) / static_cast<float>(n);
        // The lower limit keeps pulses moving downward even when p[9] is 0 or negative.
        pulse.vx = std::max(static_cast<float>(p[9]) * 0.05f, 0.01f);
        pulse.alive = 1;
        // The list has to grow by one record before store can write record i.
        list.resize(list.size() + Particle::kWords);
        pulse.store(list, static_cast<std::size_t>(i));
    }
    stack.states[index].initialised = 1;
}

// Builds the pulses on the first call and moves them in that same call. From then on number and
// speed come from the records, so a later change to p[7] or p[9] has no effect while initialised
// stays set.
void step_pulses(EffectStack& stack, std::size_t index) {
    if (!stack.states[index].initialised) build_pulses(stack, index);
    auto& list = stack.states[index].list_a;
    for (std::size_t i = 0; i < Particle::count(list); ++i) {
        Particle pulse = Particle::load(list, i);
        // With p[9] = 50 the speed is 2.5 and a step is 0.05, so a pulse crosses the band in about
        // 20 calls.
        const float v = pulse.x + pulse.vx * 0.02f;
        // Keeps the fraction, so a pulse that leaves at the bottom enters again at the top: 1.02
        // becomes 0.02.
        pulse.x = v - std::floor(v);
        pulse.store(list, i);
    }
}

void draw_ripples(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const Picture* picture = numbered_picture(stack, index, p[11]);
    if (picture == nullptr) return;
    const std::int64_t y0 = std::max(p[1], 0);
    const std::int64_t rows = std::max(p[2], 1);
    // A far depth below 2 leaves no room for the near one: it acts as 2, so near is 1.
    const double far = std::max(p[3], 2);
    // Near stays between 1 and far - 1, so the divisor in the row loop, which lies between the two
    // depths, cannot reach 0.
    const double near = static_cast<double>(clamp_to(p[4], 1, static_cast<std::int64_t>(far) - 1));
    // p[5] reverses the direction of the wave and the pulses together.
    const double sign = p[5] != 0 ? -1.0 : 1.0;
    const double amplitude = p[6] * 0.1 * sign;
    const double height = p[8] * 0.15 * sign;
    // Half the extent of a pulse as a fraction of the band: 20 gives 0.2, so a pulse reaches a
    // fifth of the band up and down.
    const double half = std::max(p[10], 1) / 100.0;
    // y0 serves as both screen row and picture row, so each picture row is drawn at its own height
    // and moves only sideways.
    const RowWindow window = drawable_rows(fb, *picture, y0, y0, rows);
    if (window.first >= window.last) return;
    std::vector<Particle> pulses;
    const auto& list = stack.states[index].list_a;
    // The records are unpacked once here instead of once for each row.
    for (std::size_t i = 0; i < Particle::count(list); ++i) pulses.push_back(Particle::load(list, i));
    thread_local std::vector<std::int32_t> offsets;
    offsets.clear();
    for (std::int64_t m = window.first; m < window.last; ++m) {
        const double t = static_cast<double>(m) / static_cast<double>(rows);
        // The factor grows from near / far at the top towards 1 at the bottom. With near = 100 and
        // far = 500, an amplitude of 10 pixels acts as 2 at the top and about 3.3 at mid-band.
        double v = std::cos(t * 5 + layer.count * 0.15) * near / ((near - far) * t + far) * amplitude;
        for (const Particle& pulse : pulses) {
            const double d = std::abs(t - static_cast<double>(pulse.x));
            // A smooth bump: the full height at the pulse's centre, half of it midway and 0 at the
            // rim, so rows do not jump where a pulse begins. Overlapping pulses add up.
            if (d < half) v += (std::cos(d / half * std::numbers::pi) + 1) * height * 0.5;
        }
        offsets.push_back(round_int(v));
    }
    blit_row_offsets(fb, *picture, layer.rects[1].x, static_cast<std::int32_t>(y0 + window.first), layer.rects[0].x,
                     static_cast<std::int32_t>(y0 + window.first), std::min(fb.signed_width(), dimension(picture->width)),
                     static_cast<std::int32_t>(window.last - window.first), false, offsets);
}

}  // namespace

// The order of the reads matters, since several limits and defaults use slots set just before. An
// unknown kind returns false without starting the layer.
bool init_warp(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count,
               std::int32_t, std::int32_t height) {
    Reader r{layer, values, count};
    switch (kind) {
        case 82:
            r(0, 9999);
            r[1] = static_cast<std::int32_t>(clamp_to(r(1, 200), 1, height));
            r(2, 0);
            r(3, 50);
            r(4, 200);
            r[5] = std::max(r(5, 100), 1);
            r(6, 500);
            // Far must exceed near for the plane to recede; saturating covers a near depth already
            // at the top of the 32-bit range.
            if (r[6] <= r[5]) r[6] = sat32(std::int64_t{r[5]} + 1);
            r[7] = std::max(r(7, 100), 1);
            r(8, 0);
            r(9, 0);
            r(10, 0);
            // Each colour shift defaults to the one before it, so giving only p[10] shifts all
            // three channels equally.
            r(11, r[10]);
            r(12, r[11]);
            // Needs r[1] already limited: with an end row of 200 the start row can be at most 199.
            r[13] = static_cast<std::int32_t>(clamp_to(r(13, 0), 0, std::int64_t{r[1]} - 1));
            r(14, 0);
            r[15] = 0;
            break;
        case 91:
            r(0, 20);
            r(1, 0);
            r(2, 0);
            r(3, 24);
            r(4, -1);
            // The default of -1 makes numbered_picture use the layer's own index.
            r(5, 100);
            r(6, 20);
            r(7, 2);
            break;
        case 92:
            r(0, 20);
            r[1] = std::max(r(1, 20), 1);
            r(2, 10);
            r(3, 10);
            r(4, 50);
            r(5, 2);
            r(6, 1);
            r(7, -1);
            r(8, 0);
            r(9, 0);
            r[10] = std::max(r(10, 1), 1);
            r(11, 1);
            r(12, 0);
            for (std::size_t i = 13; i < 16; ++i) r(i, 0);
            break;
        case 93:
            r(0, 20);
            r[1] = static_cast<std::int32_t>(clamp_to(r(1, height / 2), 0, std::int64_t{height} - 1));
            // Limited by the first row just stored: with a height of 480 and a first row of 240,
            // at most 240 rows are left.
            r[2] = static_cast<std::int32_t>(clamp_to(r(2, height / 2), 1, std::int64_t{height} - r[1]));
            r(3, 500);
            r(4, 100);
            if (r[3] <= r[4]) r[3] = sat32(std::int64_t{r[4]} + 1);
            r(5, 0);
            r(6, 100);
            r[7] = static_cast<std::int32_t>(clamp_to(r(7, 5), 1, 32));
            r(8, 100);
            r(9, 50);
            r(10, 20);
            r(11, -1);
            for (std::size_t i = 12; i < 16; ++i) r(i, 0);
            break;
        default:
            return false;
    }
    start_layer(layer, kind);
    return true;
}

void calc_warp(EffectStack& stack, std::size_t index) {
    EffectLayer& layer = stack.layers[index];
    auto& p = layer.params;
    auto& scratch = stack.states[index].scratch;
    switch (layer.kind) {
        case 82:
            // The scroll grows while the layer runs: it stops at the 32-bit range instead of wrapping.
            scratch[8] = sat32(std::int64_t{scratch[8]} + p[2]);
            scratch[9] = sat32(std::int64_t{scratch[9]} + p[3]);
            return;
        case 91:
            // This kind moves its own count on and wraps it at ten times p[5]: with 100, count 999
            // is followed by 0. That bounds the slide computed in draw_water.
            layer.count = static_cast<std::int32_t>(wrap(std::int64_t{layer.count} + 1, 10 * std::int64_t{std::max(p[5], 1)}));
            return;
        case 92:
            // One period is a full turn of the sine, so going back to 0 does not make the swing
            // jump.
            if (p[6] != 0) layer.count %= std::max(p[1], 1);
            // The wave's phase is a parameter slot that moves by p[11] and stays within one cycle
            // of p[10]: 7 + 2 with a cycle of 8 gives 1.
            p[12] = static_cast<std::int32_t>(wrap(std::int64_t{p[11]} + p[12], std::max(p[10], 1)));
            return;
        case 93:
            return step_pulses(stack, index);
        default:
            return;
    }
}

// Draws from what calc_warp left behind. Before its first step, kind 93 has no pulses and shows
// only its cosine ripple.
void draw_warp(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    switch (stack.layers[index].kind) {
        case 82: return draw_plane(stack, fb, index);
        case 91: return draw_water(stack, fb, index);
        case 92: return draw_swaying(stack, fb, index);
        case 93: return draw_ripples(stack, fb, index);
        default: return;
    }
}

}  // namespace corvale::fx::natural
