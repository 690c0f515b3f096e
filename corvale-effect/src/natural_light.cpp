// Natural kinds that work on what the frame already holds: 15 (light shafts), 18 (shake), 22
// (heat haze), 24 (reflection), 83 (light band) and 100 (sway). The whole-frame ones read a copy
// of the frame taken at the start of their draw, kept per thread so a frame costs no allocation.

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

namespace {

// Copies the pixels row after row without padding, so row y of the result starts at y * width. The
// buffer belongs to the calling thread and the next call on that thread overwrites it, so a caller
// must finish with the pointer within its own draw.
const std::uint32_t* frame_copy(const Framebuffer& fb) {
    thread_local std::vector<std::uint32_t> copy;
    const std::size_t n = static_cast<std::size_t>(fb.width) * static_cast<std::size_t>(fb.height);
    // The buffer grows but does not shrink: after a larger frame its tail holds old pixels, so
    // only the first n entries belong to the current frame.
    if (copy.size() < n) copy.resize(n);
    std::memcpy(copy.data(), fb.pixels.data(), n * sizeof(std::uint32_t));
    return copy.data();
}

// Does no range check of its own; y must already lie in 0..height - 1, which the callers ensure by
// clamping or by their loop bounds.
std::uint32_t* row_of(Framebuffer& fb, std::int64_t y) {
    return fb.pixels.data() + static_cast<std::size_t>(y) * fb.width;
}

// Row `dst` of W pixels becomes source row `src` moved right by `shift`: pixel x reads
// clamp(x - shift, 0, W - 1), so the edge pixels repeat into the uncovered strip.
void shifted_row(std::uint32_t* dst, const std::uint32_t* src, std::int64_t W, std::int64_t shift) {
    // Limiting the shift to one full width keeps the lengths W - s and W + s from going negative;
    // at s = W the copy is empty and the fill covers the row.
    const std::int64_t s = clamp_to(shift, -W, W);
    // With W = 10 and s = 3, pixels 0..2 take src[0] and pixels 3..9 take src[0..6]. The copy is a
    // memcpy, so dst and src must be different rows.
    if (s >= 0) {
        std::fill(dst, dst + s, src[0]);
        std::memcpy(dst + s, src, static_cast<std::size_t>(W - s) * sizeof(std::uint32_t));
    } else {
        // Here s is negative, so src - s points to the right: with W = 10 and s = -3, src[3..9]
        // lands on pixels 0..6 and pixels 7..9 repeat src[9].
        std::memcpy(dst, src - s, static_cast<std::size_t>(W + s) * sizeof(std::uint32_t));
        std::fill(dst + W + s, dst + W, src[W - 1]);
    }
}

// shifted_row with the destination row as its own source.
void shift_row_in_place(std::uint32_t* row, std::int64_t W, std::int64_t shift) {
    // A shift of 0 matches neither branch below and leaves the row as it is.
    const std::int64_t s = clamp_to(shift, -W, W);
    if (s > 0) {
        const std::uint32_t first = row[0];
        // Source and destination overlap for small shifts, which memmove allows and the memcpy in
        // shifted_row does not.
        std::memmove(row + s, row, static_cast<std::size_t>(W - s) * sizeof(std::uint32_t));
        std::fill(row, row + s, first);
    } else if (s < 0) {
        const std::uint32_t last = row[W - 1];
        std::memmove(row, row - s, static_cast<std::size_t>(W + s) * sizeof(std::uint32_t));
        std::fill(row + W + s, row + W, last);
    }
}

// The reflection's tint: red x 220, green x 238, blue x 255, each >> 8.
inline std::uint32_t water_tint(std::uint32_t c) {
    // Each channel is scaled separately and the bits above red are dropped. White (255, 255, 255)
    // becomes (219, 237, 254), so the result leans towards blue and no channel can overflow its
    // byte.
    return ((((c >> 16) & 0xFF) * 220) >> 8 << 16) | ((((c >> 8) & 0xFF) * 238) >> 8 << 8) | (((c & 0xFF) * 255) >> 8);
}

// shifted_row and the tint in one pass.
void tinted_row(std::uint32_t* dst, const std::uint32_t* src, std::int64_t W, std::int64_t shift) {
    const std::int64_t s = clamp_to(shift, -W, W);
    // With W = 10, s = 3 gives columns 3..9 and s = -3 gives columns 0..6. Everything outside that
    // range takes the tinted edge pixel.
    const std::int64_t lo = std::max<std::int64_t>(s, 0), hi = std::min(W, W + s);  // x - s inside
    std::fill(dst, dst + lo, water_tint(src[0]));
    for (std::int64_t x = lo; x < hi; ++x) dst[x] = water_tint(src[x - s]);
    std::fill(dst + std::max(hi, lo), dst + W, water_tint(src[W - 1]));
}

// --- 15, light shafts

void draw_shafts(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const std::int64_t W = fb.width, H = fb.height;
    // One full turn over the layer's total; the lower limit of 1 keeps a total of 0 from dividing
    // by zero.
    const double phase = static_cast<double>(layer.count) / std::max(layer.total, 1) * 2.0 * std::numbers::pi;
    const bool mirrored = layer.params[1] != 0;
    // Half the width of a ray: a frame 640 wide gives 40, so a ray covers 80 columns, while narrow
    // frames keep at least 12.
    const std::int64_t hw = std::max<std::int64_t>(W / 16, 12);
    // A row's light depends only on its strength s (0..64) and the distance from the ray's centre,
    // so each strength's ramp across the 2 hw columns is computed once per draw.
    thread_local std::vector<std::vector<std::uint8_t>> ramps;
    // The ramps depend on hw and so on the frame width, which is why the ones from the last draw
    // are emptied before use.
    ramps.assign(65, {});
    const auto ramp = [&](std::int64_t s) -> const std::vector<std::uint8_t>& {
        std::vector<std::uint8_t>& r = ramps[static_cast<std::size_t>(s)];
        if (r.empty()) {
            r.resize(static_cast<std::size_t>(2 * hw));
            // A triangle that is 0 at the left edge and s in the middle. With hw = 40 and s = 64,
            // column 20 gets 20 * 64 / 40 = 32; the peak of 64 fits in a byte.
            for (std::int64_t k = 0; k < 2 * hw; ++k)
                r[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>((hw - std::abs(k - hw)) * s / hw);
        }
        return r;
    };
    for (std::int64_t i = 0; i < 6; ++i) {
        // The sine is mapped from -1..1 to 0..64, so a sine of 0 gives 32. The 1.1 radians between
        // rays make them brighten at different times, and the clamp keeps the strength within the
        // 65 ramps.
        const std::int64_t I = clamp_to(to_int((std::sin(static_cast<double>(i) * 1.1 + phase) * 0.5 + 0.5) * 64), 0, 64);
        // The rays start at sevenths of the width: for W = 700 at 100, 200 and on to 600, or in
        // the reverse order when mirrored.
        const std::int64_t x0 = mirrored ? W - (i + 1) * W / 7 : (i + 1) * W / 7;
        for (std::int64_t y = 0; y < H; ++y) {
            // Full strength at the top row and about half of it at mid-height. Towards the bottom
            // the integer division reaches 0 and the row is skipped.
            const std::int64_t s = I * (H - y) / H;
            if (s < 1) continue;
            // The ray slants by one column for every three rows, to the left normally and to the
            // right when mirrored.
            const std::int64_t cx = mirrored ? x0 + y / 3 : x0 - y / 3;
            std::uint32_t* row = row_of(fb, y);
            const std::uint8_t* v = ramp(s).data();  // v[x - left] for x in the ray
            const std::int64_t left = cx - hw;
            // A light of 0 adds nothing, so no pixel needs skipping.
            for (std::int64_t x = std::max<std::int64_t>(cx - hw, 0); x < std::min(cx + hw, W); ++x) {
                const std::uint32_t p = row[x], add = v[x - left];
                const std::uint32_t r = std::min<std::uint32_t>(((p >> 16) & 0xFF) + add, 255);
                const std::uint32_t g = std::min<std::uint32_t>(((p >> 8) & 0xFF) + add, 255);
                // Blue receives three quarters of the light, 48 where red and green get 64, which
                // makes the shaft warm. Like the other channels it stops at 255 instead of
                // carrying into its neighbour.
                const std::uint32_t b = std::min<std::uint32_t>((p & 0xFF) + add * 3 / 4, 255);
                row[x] = (r << 16) | (g << 8) | b;
            }
        }
    }
}

// --- 18, shake

void draw_shake(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const std::int64_t p1 = layer.params[1];
    // A parameter of 0 selects 8 pixels; otherwise its size counts without its sign, up to 32, so
    // -50 gives 32.
    const double A = p1 == 0 ? 8.0 : static_cast<double>(std::min<std::int64_t>(std::abs(p1), 32));
    const double phase = static_cast<double>(layer.count) / std::max(layer.total, 1) * 4.0 * std::numbers::pi;
    // Over the layer's total the sideways motion makes two cycles and the vertical one three. At
    // count 0 dx is 0 and dy is the full amplitude, so the shake begins with the frame moved down.
    const std::int64_t dx = to_int(std::sin(phase) * A), dy = to_int(std::cos(1.5 * phase) * A);
    if (dx == 0 && dy == 0) return;
    const std::int64_t W = fb.width, H = fb.height;
    // In place: moving down, the rows are rebuilt from the bottom, each from a row above it that
    // is not yet rebuilt (moving up, the other way round); a row that reads itself shifts in place.
    for (std::int64_t i = 0; i < H; ++i) {
        const std::int64_t y = dy >= 0 ? H - 1 - i : i;
        // Rows without a source repeat the edge row. With dy = 3, rows 2, 1 and 0 all read row 0,
        // and row 0 is rebuilt last, so the other two still see it unshifted.
        const std::int64_t sy = clamp_to(y - dy, 0, H - 1);
        if (sy == y)
            shift_row_in_place(row_of(fb, y), W, dx);
        else
            shifted_row(row_of(fb, y), row_of(fb, sy), W, dx);
    }
}

// --- 22, heat haze

void draw_haze(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    // The frame stays untouched until the count reaches p[3]. A negative row count is refused
    // here, because init_light limits p[2] only from above.
    if (layer.count < p[3] || p[2] < 0) return;
    const std::int64_t W = fb.width, H = fb.height;
    const std::int64_t y0 = clamp_to(p[1], 0, H - 1);
    const std::int64_t rows = std::min<std::int64_t>(p[2], H - y0);
    // Time runs from the starting count p[3]: with p[6] = 100, forty counts later t is 2.0. The
    // subtraction is done in 64 bits so that extreme values cannot overflow.
    const double t = (p[6] / 100.0) * static_cast<double>(std::int64_t{layer.count} - p[3]) * 0.05;
    // shifted_row needs a source apart from its destination, so each moved row passes through this
    // one-row buffer.
    thread_local std::vector<std::uint32_t> line;
    line.resize(static_cast<std::size_t>(W));
    for (std::int64_t m = 0; m < rows; ++m) {
        const double s = static_cast<double>(m) * (p[5] / 100.0) * 0.05;
        // Three cosines are added, each with an amplitude, a frequency down the rows and a
        // frequency in time, taken from p[7..9], p[10..12] and p[13..15]. With the defaults, s = 0
        // and t = 0 give 9 + 4 + 6 = 19, which the scaling below turns into 5.7 pixels.
        const double wave = std::cos(s * p[8] + p[9] * t) * p[7] + std::cos(s * p[11] + p[12] * t) * p[10] +
                            std::cos(s * p[14] + p[15] * t) * p[13];
        const std::int64_t d = to_int(wave * (p[4] / 100.0) * 0.3);
        if (d == 0) continue;
        std::uint32_t* row = row_of(fb, y0 + m);
        std::memcpy(line.data(), row, static_cast<std::size_t>(W) * sizeof(std::uint32_t));
        shifted_row(row, line.data(), W, -d);
    }
}

// --- 24, reflection

void draw_reflection(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const std::int64_t W = fb.width, H = fb.height;
    const std::int64_t y0 = clamp_to(p[1], 0, H - 1);
    // Source rows climbed per row drawn: 100 mirrors at full height, 200 climbs two rows at a time
    // and so halves the height of the reflection. The limit of 10 keeps the climb above zero.
    const double k = std::max(p[2], 10) / 100.0;
    const double wave = layer.count * 0.2;
    // Rows below the line read rows above it unless the shift reaches down or the line is the
    // top row (which clamps onto itself): only then is a copy of the frame needed.
    const std::uint32_t* copy = p[3] >= 1 || y0 == 0 ? frame_copy(fb) : fb.pixels.data();
    for (std::int64_t y = y0; y < H; ++y) {
        const std::int64_t d = y - y0;
        // With y0 = 240, p[3] = 0 and k = 1, row 240 reads row 239 and row 250 reads row 229. Once
        // the climb passes the top of the frame, row 0 is repeated.
        const std::int64_t sy = clamp_to(y0 + p[3] - 1 - to_int(k * static_cast<double>(d)), 0, H - 1);
        // The ripple widens with distance from the line: up to 2 pixels at d = 0 and up to 6 at d
        // = 100.
        const std::int64_t o = to_int(std::sin(static_cast<double>(d) * 0.25 + wave) * (static_cast<double>(d) * 0.04 + 2));
        tinted_row(row_of(fb, y), copy + sy * W, W, -o);
    }
}

// --- 83, light band

void step_band(EffectStack& stack, std::size_t index) {
    LayerState& state = stack.states[index];
    // Both accumulators start at 0, and the step below is added in the same call, so the first
    // draw after it already sees p[7] and p[8].
    if (!state.initialised || state.list_b.size() < 2) {
        state.list_b.assign(2, 0);
        state.initialised = 1;
    }
    const auto& p = stack.layers[index].params;
    // The accumulators grow while the layer runs: they stop at the 32-bit range instead of wrapping.
    state.list_b[0] = static_cast<std::uint32_t>(sat32(std::int64_t{static_cast<std::int32_t>(state.list_b[0])} + p[7]));
    // The list holds unsigned words, so the signed value is restored before the 64-bit sum and the
    // result is stored back as the same bits.
    state.list_b[1] = static_cast<std::uint32_t>(sat32(std::int64_t{static_cast<std::int32_t>(state.list_b[1])} + p[8]));
}

// Needs the two accumulators that step_band creates; until calc_light has run for the layer,
// nothing is drawn.
void draw_band(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const auto& p = stack.layers[index].params;
    const auto& list = stack.states[index].list_b;
    if (list.size() < 2) return;
    const std::int64_t W = fb.width, H = fb.height;
    const std::int64_t y0 = clamp_to(p[5], 0, H - 1);
    const std::int64_t rows = clamp_to(p[6], 1, H - y0);
    const double ph1 = static_cast<std::int32_t>(list[0]) * 0.02, ph2 = static_cast<std::int32_t>(list[1]) * 0.02;
    // Turns a percentage into a mixing weight of 0..255: 20 becomes 51 and 100 becomes 255.
    const std::uint32_t a = static_cast<std::uint32_t>(std::clamp(p[1], 0, 100)) * 255 / 100;
    const std::uint32_t colour =
        rgb(static_cast<std::uint32_t>(std::clamp(p[2], 0, 255)), static_cast<std::uint32_t>(std::clamp(p[3], 0, 255)),
            static_cast<std::uint32_t>(std::clamp(p[4], 0, 255)));
    const std::int64_t centre = clamp_to(p[13], 0, W);
    for (std::int64_t m = 0; m < rows; ++m) {
        const double t = static_cast<double>(m) / static_cast<double>(rows);
        // The cosine plus 1 runs from 0 to 2, so w1 runs from 0 to half of p[9], at most 150 for
        // the default of 300. The second wave has its own phase and rate, so the edge does not
        // simply repeat one curve.
        const std::int64_t w1 = to_int((std::cos(t * 6 + ph1) + 1) * (p[9] * 0.5) * 0.5);
        const std::int64_t w2 = to_int((std::cos(t * 8 + ph2) + 1) * (p[10] * 0.5) * 0.5);
        // The wider wave sets the edge, half its width left of the centre: centre 700 and width
        // 150 give column 625. From there the colour is mixed in up to the right side of the
        // frame.
        const std::int64_t start = clamp_to(centre - std::max(w1, w2) / 2, 0, W);
        std::uint32_t* row = row_of(fb, y0 + m);
        for (std::int64_t x = start; x < W; ++x) row[x] = mix(row[x], colour, a);
    }
}

// --- 100, sway

void draw_sway(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    // ease is asked to run from 0 to 1000, and the division makes a factor of that; with p[11] at
    // 0 the sway has full strength throughout.
    const double env = p[11] != 0 ? stack::ease(layer.count, std::max(layer.total, 1), 0, 1000, p[13], p[12], 100) / 1000.0
                                  : 1.0;
    constexpr double kDegree = std::numbers::pi / 180.0;
    // The angles are in degrees: p[14] = 90 with p[1] = 20 and a factor of 1 moves by 20 pixels.
    const std::int64_t dx = round_int(std::sin(p[14] * kDegree) * p[1] * env);
    const std::int64_t dy = round_int(std::sin(p[15] * kDegree) * p[2] * env);
    const std::uint32_t fill = rgb(static_cast<std::uint32_t>(std::clamp(p[8], 0, 255)),
                                   static_cast<std::uint32_t>(std::clamp(p[9], 0, 255)),
                                   static_cast<std::uint32_t>(std::clamp(p[10], 0, 255)));
    const std::int64_t W = fb.width, H = fb.height;
    // Two modes: nonzero moves what the frame already holds, zero draws the layer's picture at the
    // swayed position.
    if (p[5] != 0) {
        // For W = 100, dx = 20 gives columns 20..99 and dx = -20 gives 0..79. A move of a full
        // width or more leaves the range empty.
        const std::int64_t x_lo = clamp_to(dx, 0, W), x_hi = clamp_to(W + dx, 0, W);  // columns with a source
        // In place, as the shake: moving down the rows are rebuilt from the bottom, each from a row
        // above it not yet rebuilt; within one row memmove handles the overlap.
        for (std::int64_t i = 0; i < H; ++i) {
            const std::int64_t y = dy >= 0 ? H - 1 - i : i;
            std::uint32_t* row = row_of(fb, y);
            const std::int64_t sy = y - dy;
            // Unlike the shake, rows from outside the frame do not repeat the edge: they take the
            // fill colour, or keep their old pixels when p[7] is 0.
            if (sy < 0 || sy >= H) {
                if (p[7] != 0) std::fill(row, row + W, fill);
                continue;
            }
            if (x_lo < x_hi)
                std::memmove(row + x_lo, row_of(fb, sy) + (x_lo - dx), static_cast<std::size_t>(x_hi - x_lo) * sizeof(std::uint32_t));
            if (p[7] != 0) {
                std::fill(row, row + std::min(x_lo, W), fill);
                std::fill(row + std::max(x_hi, x_lo), row + W, fill);
            }
        }
        return;
    }
    const Picture* picture = stack.layer_picture(index);
    // Checked before the fill, so a layer without a picture leaves the frame as it was instead of
    // blanking it.
    if (picture == nullptr) return;
    if (p[7] != 0) {
        // The fill must come before the picture, which is drawn over it.
        std::fill(fb.pixels.begin(), fb.pixels.end(), fill);
        fb.dirty.set_full();
    }
    stack::draw_picture_percent(fb, *picture, sat32(layer.rects[1].x + dx), sat32(layer.rects[1].y + dy),
                                layer.rects[0].x, layer.rects[0].y, dimension(picture->width),
                                dimension(picture->height), layer.background == 0, 100);
}

}  // namespace

// Stores the parameters with their defaults and limits, then starts the layer. An unknown kind
// returns false before start_layer is reached.
bool init_light(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count,
                std::int32_t, std::int32_t height) {
    Reader r{layer, values, count};
    switch (kind) {
        case 15:
            r(0, 15);
            r(1, 0);
            r(2, 0);
            break;
        case 18:
            r(0, 20);
            r(1, 0);
            r(2, 0);
            break;
        case 22: {
            r(0, 9999);
            r[1] = static_cast<std::int32_t>(clamp_to(r(1, 0), 0, std::int64_t{height} - 1));
            // Relies on r[1] being limited already: with a height of 480 and a first row of 400,
            // at most 80 rows remain.
            r[2] = static_cast<std::int32_t>(std::min<std::int64_t>(r(2, height), std::int64_t{height} - r[1]));
            r(3, 0);
            r(4, 100);
            r(5, 100);
            r(6, 100);
            const std::int32_t waves[] = {9, 7, 11, 4, 17, -23, 6, 2, -5};
            for (std::size_t i = 0; i < 9; ++i) r(7 + i, waves[i]);
            break;
        }
        case 24:
            r(0, 20);
            r[1] = static_cast<std::int32_t>(clamp_to(r(1, height / 2), 0, std::int64_t{height} - 1));
            r(2, 100);
            r(3, 0);
            start_layer(layer, kind);
            // Set after start_layer, so nothing that call stores can replace it.
            layer.total = 99999;
            return true;
        case 83: {
            r(0, 20);
            r(1, 20);
            r(2, 128);
            r(3, 192);
            r(4, 255);
            r(5, 0);
            r[6] = static_cast<std::int32_t>(clamp_to(r(6, height), 1, height));
            // Steps of at least 1 keep both phases of the band moving forward.
            r[7] = std::max(r(7, 30), 1);
            r[8] = std::max(r(8, 43), 1);
            r(9, 300);
            r(10, 250);
            r(11, 100);
            r(12, 100);
            r(13, 700);
            r[14] = std::max(r(14, 100), 1);
            r(15, 0);
            break;
        }
        case 100:
            r(0, 20);
            r(1, 20);
            r(2, 0);
            r(3, 25);
            r(4, 25);
            r(5, 0);
            r(6, 0);
            r(7, 0);
            for (std::size_t i = 8; i < 14; ++i) r(i, 0);
            // Slots 14 and 15 hold the running angles, not script values: both start at p[6], and
            // calc_light advances them by p[3] and p[4].
            r[14] = r[6];
            r[15] = r[6];
            break;
        default:
            return false;
    }
    start_layer(layer, kind);
    return true;
}

// Advances what the draws read. Kinds 15 and 24 need no step here, since their draws work from the
// layer's count and parameters alone.
void calc_light(EffectStack& stack, std::size_t index) {
    EffectLayer& layer = stack.layers[index];
    auto& p = layer.params;
    switch (layer.kind) {
        case 18:
            // With p[2] at 0 the shake repeats. Subtracting the total keeps the excess, so count
            // 23 of 20 becomes 3, and the motion joins up because both waves finish whole cycles.
            if (p[2] == 0 && layer.total > 0 && layer.count >= layer.total) layer.count -= layer.total;
            return;
        case 22:
            // Returns to p[3] instead of 0, so the haze resumes without waiting through its
            // starting delay again.
            if (layer.count >= layer.total && p[3] < layer.total) layer.count = p[3];
            return;
        case 83:
            return step_band(stack, index);
        case 100:
            // 3600 degrees are ten full turns, so the wrap does not disturb the sine: 3590 + 25
            // becomes 15, the same direction as 3615.
            p[14] = static_cast<std::int32_t>((std::int64_t{p[14]} + p[3]) % 3600);
            p[15] = static_cast<std::int32_t>((std::int64_t{p[15]} + p[4]) % 3600);
            return;
        default:
            return;
    }
}

// Picks the draw by kind; a kind that is not listed leaves the frame alone.
void draw_light(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    switch (stack.layers[index].kind) {
        case 15: return draw_shafts(stack, fb, index);
        case 18: return draw_shake(stack, fb, index);
        case 22: return draw_haze(stack, fb, index);
        case 24: return draw_reflection(stack, fb, index);
        case 83: return draw_band(stack, fb, index);
        case 100: return draw_sway(stack, fb, index);
        default: return;
    }
}

}  // namespace corvale::fx::natural
