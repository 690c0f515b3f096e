// The special group's setup and dispatch, and its kinds that paint over the screen without a
// picture of their own: 26 (edge glow), 28 (iris), 68 (window bars), 78 (interference tint) and
// 103 (moving frame).

#include "special.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "groups.hpp"

namespace corvale::fx::special {

using namespace kinds;

namespace {

// --- 26, edge glow

void draw_glow(const EffectLayer& layer, Framebuffer& fb) {
    // Each row gets two white strips, one fading inward from each side. Their widths come only
    // from the row and the frame count, so nothing is stored between frames.
    const std::int64_t W = fb.width, H = fb.height;
    // The band is a tenth of the width but at least 16, so 1280 columns give 128. On a frame
    // narrower than 16 it exceeds the width, which is why both loops below clamp their limits.
    const double band = static_cast<double>(std::max<std::int64_t>(W / 10, 16));
    const double count = layer.count;
    for (std::int64_t y = 0; y < H; ++y) {
        const double fy = static_cast<double>(y) / static_cast<double>(H);
        // The factor swings between 0.4 and 1.0, so a band of 128 gives strips of about 51 to 128
        // pixels. The count enters with opposite signs on the two sides, so their waves travel in
        // opposite directions.
        const std::int64_t left = to_int((0.7 + 0.3 * std::cos(8.0 * fy + 0.08 * count)) * band);
        const std::int64_t right = to_int((0.7 + 0.3 * std::cos(9.0 * fy - 0.07 * count)) * band);
        std::uint32_t* row = fb.pixels.data() + y * W;
        const auto glow = [&](std::int64_t x, std::int64_t n) {
            if (n <= 0) return;
            // The weight is out of 256 and stops at 255, so 256 - w never drops below 1. A channel
            // already at 255 stays there: (255 * 255 + 255 * 1) >> 8 is 255, with no carry into
            // its neighbour.
            const auto w = static_cast<std::uint32_t>(std::min<std::int64_t>(n, 255));
            const std::uint32_t c = row[x];
            const auto ch = [&](int bit) { return (255 * w + ((c >> bit) & 0xFF) * (256 - w)) >> 8; };
            row[x] = rgb(ch(16), ch(8), ch(0));
        };
        const std::int64_t left_end = std::min(left, W);
        // The weight falls linearly from the edge: with left = 100, column 0 gets 255 and column
        // 99 gets 255 * 1 / 100 = 2.
        for (std::int64_t x = 0; x < left_end; ++x) glow(x, 255 * (left - x) / std::max<std::int64_t>(left, 1));
        // Starting no earlier than left_end keeps the index from going negative when right exceeds
        // W, and keeps overlapping strips from brightening a pixel twice. The + 1 gives the last
        // column the full 255.
        for (std::int64_t x = std::max(W - right, left_end); x < W; ++x)
            glow(x, 255 * (x - (W - right) + 1) / std::max<std::int64_t>(right, 1));
    }
}

// --- 28, iris

// floor(sqrt(v)) exactly for v below 2^62.
std::int64_t isqrt(std::uint64_t v) {
    // A double holds 53 bits of precision, so for large v the root can land slightly off. The two
    // loops step it down or up until r * r <= v < (r + 1) * (r + 1).
    auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(v)));
    while (r > 0 && r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return static_cast<std::int64_t>(r);
}

// Paints everything outside a circle around (p[1], p[2]) and leaves the pixels inside as they
// were. The radius runs linearly from p[4] at count 0 to p[3] at the end: from 600 to 60 over 20
// steps, step 10 gives 600 + 10 * -540 / 20 = 330.
void draw_iris(const EffectLayer& layer, Framebuffer& fb) {
    const auto& p = layer.params;
    // A total of at least 1 keeps the division below defined and the clamp's limits in order.
    // Clamping the count holds the radius at its end value once the run is over.
    const std::int64_t total = std::max(layer.total, 1);
    const std::int64_t count = std::clamp<std::int64_t>(layer.count, 0, total);
    // The radius moves over 33 bits of difference; taken wide, it saturates instead of wrapping.
    const std::int64_t radius = sat32(p[4] + count * (std::int64_t{p[3]} - p[4]) / total);
    const std::uint32_t colour = rgb(static_cast<std::uint32_t>(std::clamp(p[5], 0, 255)),
                                     static_cast<std::uint32_t>(std::clamp(p[6], 0, 255)),
                                     static_cast<std::uint32_t>(std::clamp(p[7], 0, 255)));
    const std::int64_t W = fb.width, H = fb.height;
    // A radius of 0 or less means fully closed. This must be settled before squaring, since a
    // negative radius would otherwise turn into a positive circle.
    if (radius < 1) {
        std::fill(fb.pixels.begin(), fb.pixels.begin() + W * H, colour);
        return;
    }
    // The radius is now between 1 and the 32-bit maximum, so its square stays below 2^62, the
    // limit isqrt is exact for.
    const auto r2 = static_cast<std::uint64_t>(radius * radius);
    for (std::int64_t y = 0; y < H; ++y) {
        std::uint32_t* row = fb.pixels.data() + y * W;
        const std::int64_t dy = y - p[2];
        const auto dy2 = static_cast<std::uint64_t>(dy * dy);
        // Rows wholly above or below the circle are filled here. The test must precede r2 - dy2,
        // which is unsigned and would wrap to a huge value.
        if (dy2 > r2) {
            std::fill(row, row + W, colour);
            continue;
        }
        // Kept: the columns with dx^2 <= r^2 - dy^2.
        const std::int64_t half = isqrt(r2 - dy2);
        // The kept columns are the half-open range from..to, hence the + 1: centre 100 with half 5
        // keeps 95 to 105. Using from as the lower limit of to means a circle entirely off one
        // side gives an empty range, and the two fills cover the whole row.
        const std::int64_t from = std::clamp<std::int64_t>(std::int64_t{p[1]} - half, 0, W);
        const std::int64_t to = std::clamp<std::int64_t>(std::int64_t{p[1]} + half + 1, from, W);
        std::fill(row, row + from, colour);
        std::fill(row + to, row + W, colour);
    }
}

// --- 68, window bars

void draw_bars(const EffectLayer& layer, Framebuffer& fb) {
    const auto& p = layer.params;
    const std::int64_t W = fb.width, H = fb.height;
    const std::int64_t top = std::clamp<std::int64_t>(eased(layer, 0, p[1], p[6], p[7]), 0, H);
    // The lower bar's target is whatever lies below a window of p[2] rows starting at row p[1]:
    // with H = 720, p[1] = 100 and p[2] = 500 it is 120. A window reaching past the bottom gives
    // 0.
    std::int64_t bottom = std::clamp<std::int64_t>(
        eased(layer, 0, std::max<std::int64_t>(H - p[1] - p[2], 0), p[6], p[7]), 0, H);
    // If the bars would overlap, the top one keeps its height and the bottom one takes the rest:
    // 700 and 100 on 720 rows become 700 and 20.
    if (top + bottom > H) bottom = std::max<std::int64_t>(H - top, 0);
    // Takes parameter indices, not values: each colour channel moves from its start in p[8] to
    // p[10] to its end in p[3] to p[5], on the timing in p[11] and p[12].
    const auto channel = [&](std::size_t from, std::size_t to) {
        return static_cast<std::uint32_t>(std::clamp(eased(layer, p[from], p[to], p[11], p[12]), 0, 255));
    };
    const std::uint32_t red = channel(8, 3), green = channel(9, 4), blue = channel(10, 5);
    const std::uint32_t colour = rgb(red, green, blue);
    if (top > 0) fb.fill_rect(0, 0, sat32(W), sat32(top), colour);
    if (bottom > 0) fb.fill_rect(0, sat32(H - bottom), sat32(W), sat32(bottom), colour);
}

// --- 78, interference tint

void draw_tint(const EffectStack& stack, const EffectLayer& layer, Framebuffer& fb) {
    const auto& p = layer.params;
    // The amounts for red, green and blue, each moving from p[5] to p[7] toward p[2] to p[4]. A
    // negative amount darkens its channel.
    const std::int64_t a[3] = {eased(layer, p[5], p[2], p[9], p[10]), eased(layer, p[6], p[3], p[9], p[10]),
                               eased(layer, p[7], p[4], p[9], p[10])};
    const std::int64_t W = fb.width, H = fb.height;
    // The pattern number comes from the layer record unchecked: only a picture of the table counts.
    const Picture* pattern = stack.slot(p[1]);
    // Without a usable picture the layer still tints, using the computed wave further down.
    if (pattern != nullptr && !intact(pattern)) pattern = nullptr;
    // Adds v / 255 of each amount to its channel: v = 128 with amount 128 adds 64. Each sum is
    // clamped to 0..255 so that it cannot spill into the next channel.
    const auto tint = [&](std::uint32_t& px, std::int64_t v) {
        if (v <= 0) return;
        const auto ch = [&](int bit, std::int64_t amount) {
            return static_cast<std::uint32_t>(std::clamp<std::int64_t>(((px >> bit) & 0xFF) + v * amount / 255, 0, 255));
        };
        px = rgb(ch(16, a[0]), ch(8, a[1]), ch(0, a[2]));
    };
    if (pattern != nullptr) {
        const std::int64_t pw = pattern->width, ph = pattern->height;
        for (std::int64_t y = 0; y < H; ++y) {
            // The pattern is tiled from the top left corner without scaling. Rows wrap by
            // remainder and columns by the sx counter, and only the picture's red channel serves
            // as strength.
            const std::uint32_t* src = pattern->pixels.data() + (y % ph) * pw;
            std::uint32_t* row = fb.pixels.data() + y * W;
            for (std::int64_t x = 0, sx = 0; x < W; ++x) {
                tint(row[x], (src[sx] >> 16) & 0xFF);
                if (++sx == pw) sx = 0;
            }
        }
        return;
    }
    // The wave is a product of a column term and a row term; the column terms are computed once.
    const double count = layer.count;
    std::vector<double> columns(static_cast<std::size_t>(W));
    for (std::int64_t x = 0; x < W; ++x)
        columns[static_cast<std::size_t>(x)] = std::sin(0.04 * static_cast<double>(x) + 0.05 * count);
    for (std::int64_t y = 0; y < H; ++y) {
        // The count is added in the column term and subtracted here, so as it rises the pattern
        // drifts left and down, by 1.25 columns and 0.75 rows per count.
        const double c = std::cos(0.04 * static_cast<double>(y) - 0.03 * count);
        std::uint32_t* row = fb.pixels.data() + y * W;
        // The product lies in -1..1, so adding 1 and scaling by 127.5 maps it onto the 0..255
        // strength that tint expects.
        for (std::int64_t x = 0; x < W; ++x) tint(row[x], to_int((columns[static_cast<std::size_t>(x)] * c + 1.0) * 127.5));
    }
}

// --- 103, moving frame

void draw_frame(const EffectLayer& layer, Framebuffer& fb) {
    const auto& p = layer.params;
    const std::int64_t W = fb.width, H = fb.height;
    // Progress in hundredths of a percent: p[12] is the starting percentage, so 25 starts at 2500,
    // and 10000 is the finished frame.
    const std::int32_t t = eased(layer, std::int64_t{p[12]} * 100, 10000, p[10], p[11]);
    const std::int64_t v = std::max(p[5], 1);
    const std::int64_t left = part_of(p[1], t), top = part_of(p[2], t);
    // The right and bottom bars are placed by their inset from the far screen edges, so they
    // travel inward from there. With W = 1280, p[1] = 320, p[3] = 640 and v = 4 the full inset is
    // -320, which puts the right bar at 956 and its outer edge at 960.
    const std::int64_t rightbar = W + part_of(std::int64_t{p[1]} + p[3] - W, t) - v;
    const std::int64_t bottombar = H + part_of(std::int64_t{p[2]} + p[4] - H, t) - v;
    // The lengths include the thickness of the far bar, so the corners close. They never fall
    // below v, even if opposite bars pass each other.
    const std::int64_t wh = std::max(rightbar - left + v, v), hv = std::max(bottombar - top + v, v);
    const std::int32_t red = std::clamp(p[6], 0, 255), green = std::clamp(p[7], 0, 255), blue = std::clamp(p[8], 0, 255);
    const std::int64_t bars[4][4] = {{left, top, wh, v}, {left, bottombar, wh, v}, {left, top, v, hv}, {rightbar, top, v, hv}};
    for (const auto& b : bars) {
        const std::int32_t x = sat32(b[0]), y = sat32(b[1]), w = sat32(b[2]), h = sat32(b[3]);
        // p[9] picks the paint: 2 adds the colour, 1 blends it with p[13] as the strength, and any
        // other value fills it solid.
        if (p[9] == 2)
            corvale::geo::add_rect(fb, x, y, w, h, red, green, blue, 100);
        else if (p[9] == 1)
            corvale::geo::blend_rect(fb, x, y, w, h, red, green, blue, std::clamp(p[13], 0, 100));
        else
            fb.fill_rect(x, y, w, h, rgb(static_cast<std::uint32_t>(red), static_cast<std::uint32_t>(green),
                                         static_cast<std::uint32_t>(blue)));
    }
}

// How many script values a kind reads.
std::size_t values_read(std::int32_t kind) {
    // init uses this as a cap, so surplus script values are ignored. A kind with parameters beyond
    // its cap has to set them itself, as 109 does with 16 and 17.
    switch (kind) {
        case 70: return 24;
        case 71: return 20;
        case 122: return 33;
        case 138: return 32;
        default: return 16;
    }
}

// kind 37's source rectangle limits, shared with kind 122.
void target_rect(Reader& r, std::int32_t width, std::int32_t height) {
    // The corner has to be settled first because the size limits are measured from it: at width
    // 1280 with the corner at 1000, a width of 640 is cut to 280.
    r.within(1, width / 4, 0, std::int64_t{width} - 1);
    r.within(2, height / 4, 0, std::int64_t{height} - 1);
    r[3] = sat32(std::min<std::int64_t>(r(3, width / 2), std::int64_t{width} - r[1]));
    r[4] = sat32(std::min<std::int64_t>(r(4, height / 2), std::int64_t{height} - r[2]));
}

}  // namespace

// Fills the layer's parameters from the script values, with defaults for those left out, then
// starts the layer. Returns false, without starting it, for a kind outside the group or one with
// no case below.
bool init(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count, std::int32_t width,
          std::int32_t height) {
    if (group_of(kind) != Group::Special) return false;
    Reader r{layer, values, std::min(count, values_read(kind))};
    std::int32_t total = -1;  // -1: parameter 0
    const std::int64_t W = width, H = height;
    switch (kind) {
        case 26:
            r(0, 20);
            total = 99999;
            break;
        case 28:
            // The default starting radius is larger than the distance from the centre to a corner,
            // so the iris opens with the whole screen visible: at 1280 by 720 it is about 1329
            // against 734.
            r.run(0, {20, width / 2, height / 2, 60,
                      to_int(std::sqrt(static_cast<double>(width) * width +
                                       static_cast<double>(height / 2) * static_cast<double>(height / 2)))});
            r(5, 0);
            r.follow(6, 5, 2);
            break;
        case 68:
            r.run(0, {20, 100, 100, 0});
            r.follow(4, 3, 2);
            r.zeros(6, 7);
            r.follow(8, 3, 3);
            r.zeros(11, 15);
            break;
        case 78:
            r(0, 20);
            r.within(1, 0, 0, 31);
            r(2, 128);
            r.follow(3, 2, 2);
            r.follow(5, 2, 3);
            r.within(8, -1, -1, 31);
            r.zeros(9, 11);
            break;
        case 103:
            r(0, 20);
            r.within(1, width / 4, 0, W - 1);
            r.within(2, height / 4, 0, H - 1);
            // The size limits depend on the corner read just above. That corner is at most W - 1,
            // so the range from 1 to W - r[1] always holds at least one value.
            r.within(3, width / 2, 1, W - r[1]);
            r.within(4, height / 2, 1, H - r[2]);
            r.within(5, 1, 1, std::min(width, height));
            r.run(6, {255, 255, 255});
            r.zeros(9, 12);
            r(13, 50);
            r.zeros(14, 15);
            break;
        case 37:
            r(0, 20);
            target_rect(r, width, height);
            r.run(5, {0, 0, 100, 0});
            break;
        case 39:
            r.run(0, {20, 32, 0, 0});
            break;
        case 94:
            r.run(0, {20, 32, 0, 1});
            r.zeros(4, 11);
            // Parameters 12 to 15 are assigned, not read, so script values in these places have no
            // effect.
            r[12] = 0;
            r[13] = 1;
            r[14] = 0;
            r[15] = 0;
            total = 9999;
            break;
        case 77:
        case 126:
            r(0, 20);
            r.within(1, 8, 1, 256);
            r.within(2, 8, 1, 256);
            // Keeps the product of the two counts at 256 or less by lowering the second: 20 by 20
            // becomes 20 by 12. As the first is at most 256, the second stays at least 1.
            if (r[1] * r[2] > 256) r[2] = 256 / r[1];
            r.within(3, 100, 0, 100);
            r.within(4, r[3], 0, 100);
            r(5, 0);
            r.at_least(6, 0, 0);
            r.zeros(7, 15);
            break;
        case 80:
            r.run(0, {20, 1, 0, 50, 100, 100, 50, 0});
            // Each of these four takes the previous one as its lower limit, so they must be read
            // in this order and end up non-decreasing within the screen height.
            r.within(8, std::min(height, 100), 0, H);
            r.within(9, std::min(height, 200), r[8], H);
            r.within(10, std::min(height, 280), r[9], H);
            r.within(11, std::min(height, 380), r[10], H);
            r.at_least(12, 1, 1);
            r(13, 0);
            // Parameter 13 depends on 12: a 2 forces it to 1, and anything above 2 raises it to 2
            // unless it is already 3 or more.
            if (r[12] == 2)
                r[13] = 1;
            else if (r[12] > 2 && r[13] < 3)
                r[13] = 2;
            r.zeros(14, 15);
            break;
        case 84:
            r(0, 20);
            r.within(1, 160, 0, width / 2);
            r(2, 13);
            r.zeros(3, 15);
            break;
        case 104:
            r[0] = 999999;
            r.run(1, {32, 32, 1, 1, 100, 3, 7, 15, 0, 1000, 0, width / 2, height / 2});
            r.zeros(14, 15);
            break;
        case 109:
            r[0] = 999999;
            r.run(1, {20, 0, 40, 1, 1});
            r.zeros(6, 15);
            r[16] = 0;
            r[17] = 1;
            break;
        case 112:
            r.run(0, {20, 0, 64, 25, 0, 0, 255});
            r.follow(7, 6, 2);
            r.zeros(9, 15);
            break;
        case 122:
            r(0, 20);
            target_rect(r, width, height);
            r.run(5, {0, 0, 100, 0, width / 2, height / 2, -60, -40, 0});
            r.follow(14, 9, 4);
            r.run(18, {0, 0, 0, 100, 255, 255, 255});
            r(25, r[21]);
            r.zeros(26, 27);
            r.follow(28, 22, 3);
            r.follow(31, 26, 2);
            break;
        case 133:
            r.run(0, {20, 32, 32, 0, 0});
            r.at_least(5, 1, 1);
            r.zeros(6, 15);
            break;
        case 27:
            r[0] = 999999;
            r.run(1, {32, 32});
            r.within(3, 1, 1, 16);
            r.run(4, {0, 1, 1, 1, 30, 0, 10, 100});
            r.zeros(12, 15);
            break;
        case 42:
            r(0, 20);
            r.within(1, 64, 1, 64);
            r.run(2, {32, 32, width - 64, height - 64});
            total = 99999;
            break;
        case 70:
            r(0, 20);
            r.within(1, 100, 1, 256);
            r.run(2, {32, 32, 0});
            r.at_least(5, 1, 1);
            r.run(6, {600, 300, 100, -100, 10});
            r.zeros(11, 13);
            r.run(14, {100, 100, 100, 50});
            r.at_least(18, 1, 1);
            r.run(19, {1, 0, 0});
            r.at_least(22, 1, 1);
            r(23, 0);
            break;
        case 71:
            r(0, 20);
            r.within(1, 100, 1, 256);
            r.run(2, {width, height - 180});
            r.at_least(4, 100, 1);
            r.at_least(5, 100, 1);
            r.run(6, {-2, -3, 255, 255, 255});
            r.zeros(11, 13);
            r(14, 100);
            r.at_least(15, 15, 1);
            r.run(16, {-1, 20});
            r.zeros(18, 19);
            break;
        case 85:
            r(0, 20);
            r.within(1, 10, 1, 64);
            r.at_least(2, 100, 8);
            r.run(3, {3, 30, 255, 255, 255});
            r.within(8, 0, 0, W - 1);
            r.within(9, 0, 0, H - 1);
            // Clipped against the corner in parameters 8 and 9, so those must be read first.
            r[10] = sat32(std::min<std::int64_t>(r(10, width), W - r[8]));
            r[11] = sat32(std::min<std::int64_t>(r(11, height), H - r[9]));
            r.zeros(12, 15);
            break;
        case 97:
            r(0, 20);
            r.within(1, 20, 8, 128);
            r[2] = 1;
            r.within(3, 5, 0, 32);
            r.within(4, 0, 0, W - 1);
            r.within(5, 0, 0, H - 1);
            r.within(6, width, 1, width);
            r.within(7, height, 1, height);
            r(8, 0);
            total = 9999;
            break;
        case 111: {
            r[0] = 999999;
            r.within(1, 1, 1, 40);
            r.run(2, {32, 32, 0, 0, width, height, 1, 1, 1});
            // The default of 12 depends on whether the script supplied 11. If it gave 11 as 5 and
            // left out 12, both are 5; with neither given they are 1 and 3.
            const bool slowest_given = r.given(11);
            r(11, 1);
            r(12, slowest_given ? r[11] : 3);
            r(13, 100);
            r.zeros(14, 15);
            break;
        }
        case 138:
            r(0, 20);
            r.within(1, 100, 1, 256);
            r.run(2, {16, 16, 0, 1, 50, 100, width / 2, height / 2});
            r.at_least(10, 100, 1);
            r.at_least(11, 100, 1);
            r.run(12, {-2, -3, 0, 5, 10});
            r.zeros(17, 19);
            r(20, 1);
            r.at_least(21, 15, 1);
            r.run(22, {-1, 20});
            r.zeros(24, 31);
            break;
        default:
            return false;
    }
    // Runs once the parameters are complete. The fixed total goes in afterwards, so that it
    // replaces the one taken from parameter 0.
    start_layer(layer, kind);
    if (total >= 0) layer.total = total;
    return true;
}

// Only picture and particle kinds have work to do between frames. The kinds painted in this file
// derive everything from the count and parameters when drawn.
void calc(EffectStack& stack, std::size_t index) {
    const std::int32_t kind = stack.layers[index].kind;
    if (is_picture_kind(kind)) return calc_picture(stack, index);
    if (is_particle_kind(kind)) return calc_particles(stack, index);
}

void draw(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const std::int32_t kind = layer.kind;
    // Particle kinds are handed over before the frame test, so draw_particles is reached even with
    // a frame that fails it. The painters below write straight into the pixel array and rely on
    // that test.
    if (is_particle_kind(kind)) return draw_particles(stack, fb, index);
    if (!frame_usable(fb)) return;
    if (is_picture_kind(kind)) return draw_picture(stack, fb, index);
    switch (kind) {
        case 26: return draw_glow(layer, fb);
        case 28: return draw_iris(layer, fb);
        case 68: return draw_bars(layer, fb);
        case 78: return draw_tint(stack, layer, fb);
        case 103: return draw_frame(layer, fb);
        default: return;
    }
}

}  // namespace corvale::fx::special
