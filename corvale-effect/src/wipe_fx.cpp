// Layer wipe kinds: a layer turned into a transition between two pictures of the stack.
//   59 a screen wipe of any type, 60 a rule transition through a grey mask picture,
//   69 a ripple spreading from a point, 101 a cross-fade through a displacement picture.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "corvale/gfx/framebuffer.hpp"
#include "groups.hpp"
#include "wipe_compose.hpp"

namespace corvale::fx::wipe_fx {

namespace {

// A picture with the column and row that the frame's top-left corner reads from. A null picture
// means there is nothing to draw, and the draw functions return early on it.
struct Placed {
    const Picture* picture = nullptr;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

std::int32_t clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// A slot picture is read from where its own layer's rect puts it; the saved screen from (0, 0).
Placed slot_at(const EffectStack& stack, std::int32_t number) {
    // A slot without a picture yields an empty Placed, which the callers test for.
    const Picture* picture = stack.slot(number);
    if (picture == nullptr) return {};
    Placed placed{picture, 0, 0};
    // A negative number becomes huge in the cast and fails this test. A slot with no matching
    // layer keeps its origin at (0, 0).
    if (static_cast<std::size_t>(number) < stack.layers.size()) {
        const Rect& at = stack.layers[static_cast<std::size_t>(number)].rects[1];
        // Only a rect that starts left of the frame moves the origin: x = -40 reads from column
        // 40, while x = 40 reads from column 0. The negation is done in 64 bits because the lowest
        // 32-bit value has no 32-bit opposite.
        placed.x = clamp32(std::max<std::int64_t>(-static_cast<std::int64_t>(at.x), 0));
        placed.y = clamp32(std::max<std::int64_t>(-static_cast<std::int64_t>(at.y), 0));
    }
    return placed;
}

Placed saved(const EffectStack& stack) {
    if (!stack::usable(stack.saved_screen)) return {};
    return Placed{&stack.saved_screen, 0, 0};
}

// When the saved screen is asked for but not usable, the result is empty; there is no fallback to
// the slot.
Placed pick(const EffectStack& stack, bool use_saved, std::int32_t number) {
    return use_saved ? saved(stack) : slot_at(stack, number);
}

// A picture that covers the frame, its origin clamped so the frame stays inside it.
bool fit(Placed& p, std::int32_t W, std::int32_t H) {
    // The size test has to come before the clamps, whose upper bound would otherwise be negative.
    // W and H must be positive, since they are compared as unsigned.
    if (p.picture == nullptr || p.picture->width < static_cast<std::uint32_t>(W) ||
        p.picture->height < static_cast<std::uint32_t>(H))
        return false;
    // A picture 1000 wide under a frame 640 wide allows origins up to 360, so 500 is pulled back
    // to 360.
    p.x = static_cast<std::int32_t>(std::clamp<std::int64_t>(p.x, 0, static_cast<std::int64_t>(p.picture->width) - W));
    p.y = static_cast<std::int32_t>(std::clamp<std::int64_t>(p.y, 0, static_cast<std::int64_t>(p.picture->height) - H));
    return true;
}

// Does no bounds check: fit must have accepted p, and y must lie within the frame height.
const std::uint32_t* row_of(const Placed& p, std::int32_t y) {
    return p.picture->pixels.data() + (static_cast<std::size_t>(p.y) + static_cast<std::size_t>(y)) * p.picture->width +
           static_cast<std::size_t>(p.x);
}

// 100 * p (or 512 * p / 100) for ease's ends, saturated so a hostile parameter cannot overflow.
std::int32_t scaled(std::int64_t p, std::int64_t mul, std::int64_t div = 1) { return clamp32(p * mul / div); }

void draw_wipe(EffectStack& stack, Framebuffer& fb, const EffectLayer& layer, std::size_t index) {
    const auto& p = layer.params;
    // The layer's index doubles as the slot number of its own picture; the partner's slot number
    // comes from p[2].
    const Placed first = pick(stack, p[8] != 0, static_cast<std::int32_t>(index));
    const Placed second = pick(stack, p[7] != 0, p[2]);
    if (first.picture == nullptr || second.picture == nullptr) return;
    const std::int32_t total = std::max(layer.total, 1);
    // The ends are percents scaled by 100, so the default run from 0 to 100 becomes 0 to 10000,
    // matching the full range of 10000 passed to draw.
    const std::int32_t c = stack::ease(layer.count, total, scaled(p[6], 100), scaled(p[5], 100), p[4], p[3], 100);
    // A type outside the known range falls back to type 0.
    const std::int32_t type = p[1] >= SimpleWipe::kTypeCount || p[1] < 0 ? 0 : p[1];
    stack.wipe.draw(fb, static_cast<std::uint8_t>(type), *first.picture, *second.picture, c, 10000, first.x, first.y,
                    second.x, second.y);
}

// Blends two pictures with a weight per pixel taken from a mask: high mask values change to b
// first, low ones last.
void draw_rule(EffectStack& stack, Framebuffer& fb, const EffectLayer& layer, std::size_t index) {
    const auto& p = layer.params;
    const std::int32_t W = fb.signed_width(), H = fb.height;
    Placed a = pick(stack, p[6] != 0, static_cast<std::int32_t>(index));
    Placed b = pick(stack, p[7] != 0, p[1]);
    Placed m = slot_at(stack, p[2]);
    // W and H are tested first because fit relies on them being positive. All three pictures have
    // to cover the frame, or the layer draws nothing.
    if (W < 1 || H < 1 || !fit(a, W, H) || !fit(b, W, H) || !fit(m, W, H)) return;
    const std::int64_t percent = stack::ease(layer.count, std::max(layer.total, 1), p[9], p[8], p[5], p[4], 100);
    const std::int64_t s = std::max<std::int64_t>(p[3], 1);
    const std::int64_t span = (s + 1) * 256;
    // The span is longer than 256 * s so that both ends are complete: d = 0 gives weight 0 for
    // every mask value, and d = span gives 256 for every one. With s = 4 and 50 percent, d is 640,
    // so mask values up to 96 still show a and those from 160 show b.
    const std::int64_t d = std::clamp<std::int64_t>(percent * span / 100, 0, span);
    // Weight of a mask value m: d - 256 s + m s, clamped; tabulated once per frame.
    std::array<std::uint16_t, 256> weight_of{};
    for (std::int64_t v = 0; v < 256; ++v)
        weight_of[static_cast<std::size_t>(v)] = static_cast<std::uint16_t>(std::clamp<std::int64_t>(d - 256 * s + v * s, 0, 256));
    std::array<std::uint16_t, 256> z{};
    for (std::int32_t y = 0; y < H; ++y) {
        std::uint32_t* dst = wipe::frame_row(fb, y);
        const std::uint32_t* ra = row_of(a, y);
        const std::uint32_t* rb = row_of(b, y);
        const std::uint32_t* rm = row_of(m, y);
        // The row is cut into pieces that fit the weight buffer; a width of 640 takes 256, 256 and
        // 128 pixels.
        for (std::int32_t x = 0; x < W; x += static_cast<std::int32_t>(z.size())) {
            const std::size_t n = std::min<std::size_t>(z.size(), static_cast<std::size_t>(W - x));
            // Only the low byte of a mask pixel counts, which for a grey picture equals the other
            // channels.
            for (std::size_t i = 0; i < n; ++i) z[i] = weight_of[rm[static_cast<std::size_t>(x) + i] & 0xFFu];
            wipe::kernels::weighted_row(dst + x, ra + x, rb + x, z.data(), n);
        }
    }
}

// Warps both pictures by the same map while fading from a to b. The warp grows until halfway and
// shrinks again, so the transition starts and ends on undistorted pictures.
void draw_distortion(EffectStack& stack, Framebuffer& fb, const EffectLayer& layer, std::size_t index) {
    const auto& p = layer.params;
    const std::int32_t W = fb.signed_width(), H = fb.height;
    Placed a = pick(stack, p[5] != 0, static_cast<std::int32_t>(index));
    Placed b = pick(stack, p[6] != 0, p[1]);
    Placed map = slot_at(stack, p[2]);
    if (W < 1 || H < 1 || !fit(a, W, H) || !fit(b, W, H) || !fit(map, W, H)) return;
    const std::int32_t j =
        stack::ease(layer.count, std::max(layer.total, 1), scaled(p[9], 512, 100), scaled(p[8], 512, 100), p[4], p[3], 100);
    // At either end one picture is shown whole, so its rows are copied directly without the
    // per-pixel lookups.
    if (j < 1 || j >= 512) {
        const Placed& whole = j < 1 ? a : b;
        for (std::int32_t y = 0; y < H; ++y)
            std::memcpy(wipe::frame_row(fb, y), row_of(whole, y), static_cast<std::size_t>(W) * sizeof(std::uint32_t));
        return;
    }
    const std::uint32_t f = p[7] != 0 ? (j < 128 ? 0u : 256u) : static_cast<std::uint32_t>(std::clamp(j / 2, 0, 256));
    // Rises from 0 to 256 at j = 256 and falls back, for example to 128 at j = 384.
    const std::int32_t v = std::clamp(j <= 256 ? j : 512 - j, 0, 256);
    // Displaced pixels come from scattered places, so they are gathered into two contiguous rows
    // for mix_row. The buffers are allocated once and reused for every row.
    std::vector<std::uint32_t> ra(static_cast<std::size_t>(W)), rb(static_cast<std::size_t>(W));
    for (std::int32_t y = 0; y < H; ++y) {
        const std::uint32_t* rm = row_of(map, y);
        for (std::int32_t x = 0; x < W; ++x) {
            const std::uint32_t d = rm[x];
            const std::int32_t g = static_cast<std::int32_t>((d >> 8) & 0xFF), bl = static_cast<std::int32_t>(d & 0xFF);
            // A map value of 128 means no shift. At v = 256 the value 0 shifts by -128 and 255 by
            // 127, green moving rows and blue moving columns. The clamp repeats the border pixels
            // for positions outside the frame.
            const std::int32_t sy = std::clamp(y + ((v * (g - 128)) >> 8), 0, H - 1);
            const std::int32_t sx = std::clamp(x + ((v * (bl - 128)) >> 8), 0, W - 1);
            ra[static_cast<std::size_t>(x)] = row_of(a, sy)[sx];
            rb[static_cast<std::size_t>(x)] = row_of(b, sy)[sx];
        }
        wipe::kernels::mix_row(wipe::frame_row(fb, y), ra.data(), rb.data(), static_cast<std::size_t>(W), f);
    }
}

// Rounds half away from zero.
std::int64_t round_away(double v) {
    // Converting NaN or an out-of-range double to an integer is undefined, so both cases are dealt
    // with before the cast.
    if (std::isnan(v)) return 0;
    v = std::clamp(v, -1.0e15, 1.0e15);
    return static_cast<std::int64_t>(v < 0 ? v - 0.5 : v + 0.5);
}

// Moves each pixel along the line from the centre by an amount that depends only on its distance.
// Those amounts are tabulated per radius first, then the frame is sampled through the table.
void draw_ripple(EffectStack& stack, Framebuffer& fb, const EffectLayer& layer, std::size_t index) {
    const auto& p = layer.params;
    const std::int32_t W = fb.signed_width(), H = fb.height;
    if (W < 1 || H < 1) return;
    const Placed a = pick(stack, p[15] != 0, static_cast<std::int32_t>(index));
    if (a.picture == nullptr) return;
    // With p[1] at -1 or its slot empty, b stays the same as a, and the ripple runs over one
    // picture without a visible fade.
    Placed b = a;
    if (p[1] != -1 && stack.slot(p[1]) != nullptr) {
        if (p[16] != 0 && stack::usable(stack.saved_screen)) b = saved(stack);
        else b = slot_at(stack, p[1]);
    }
    const std::int32_t total = std::max(layer.total, 1);
    const std::int64_t j = stack::ease(layer.count, total, 0, total, p[14], p[13], 100);
    const auto L = static_cast<std::int64_t>(std::sqrt(static_cast<double>(W) * W + static_cast<double>(H) * H));
    // The table covers radii 0 to L + 1, L being the frame's diagonal rounded down. Entries the
    // wave has not reached, or has already left, stay 0.
    std::vector<double> table(static_cast<std::size_t>(L + 2), 0.0);
    const double amplitude = std::max(static_cast<double>(p[4]) - static_cast<double>(p[8]) * 0.01 * static_cast<double>(j), 0.0);
    const std::int64_t front = static_cast<std::int64_t>(p[6]) * j;
    const std::int64_t tail = std::max<std::int64_t>(p[12], 1);
    const std::int64_t wavelength = std::max<std::int32_t>(p[5], 1);
    const std::int64_t phase = static_cast<std::int64_t>(p[7]) * j;
    for (std::int64_t k = 0; k <= L + 1; ++k) {
        // i is how far radius k lies behind the wave front; a negative value means the wave has
        // not arrived yet.
        const std::int64_t i = front - k;
        if (i < 0 || i >= tail + 10) continue;
        // The strength climbs over the first 10 pixels behind the front, then fades to 0 along the
        // tail. At amplitude 15 it is 7.5 for i = 5 and the full 15 for i = 10.
        const double envelope = i < 10 ? amplitude * static_cast<double>(i) / 10.0
                                       : amplitude * static_cast<double>(tail + 10 - i) / static_cast<double>(tail);
        // The remainder of a negative number is negative in C++, so it is shifted up and reduced
        // again: k = 3, phase = 40 and wavelength = 30 give -7, then 23.
        const std::int64_t at = (((k - phase) % wavelength) + wavelength) % wavelength;
        table[static_cast<std::size_t>(k)] =
            envelope * std::cos(2.0 * std::numbers::pi * static_cast<double>(at) / static_cast<double>(wavelength));
    }
    std::uint32_t weight = 0;
    if (j >= p[11]) {
        // The fade to b runs from step p[11] to the last one. With total = 30 and p[11] = 10, step
        // 20 is 50 percent, a weight of 128. The minimum of 1 avoids dividing by zero when the
        // fade starts at or after the end.
        const std::int64_t m = std::max<std::int64_t>(static_cast<std::int64_t>(total) - p[11], 1);
        weight = static_cast<std::uint32_t>(
            std::clamp<std::int64_t>((std::clamp<std::int64_t>(j - p[11], 0, m) * 100 / m) * 256 / 100, 0, 256));
    }
    // Neither picture went through fit, and the ripple can push positions outside, so every read
    // is checked and gives 0 beyond the picture.
    const auto read = [](const Placed& pic, std::int64_t x, std::int64_t y) -> std::uint32_t {
        const std::int64_t px = x + pic.x, py = y + pic.y;
        if (px < 0 || py < 0 || px >= pic.picture->width || py >= pic.picture->height) return 0;
        return pic.picture->pixels[static_cast<std::size_t>(py) * pic.picture->width + static_cast<std::size_t>(px)];
    };
    // At 100 percent the rings are circles. At 200 a pixel 50 rows from the centre counts as 100
    // away, which flattens the rings.
    const double vertical = static_cast<double>(p[9]) * 0.01;
    for (std::int32_t y = 0; y < H; ++y) {
        std::uint32_t* dst = wipe::frame_row(fb, y);
        const double dy = (static_cast<double>(y) - p[3]) * vertical;
        for (std::int32_t x = 0; x < W; ++x) {
            const double dx = static_cast<double>(x) - p[2];
            // The minimum of 1 prevents a division by zero at the centre, where dx and dy are 0
            // and the shift comes out as 0.
            const double r = std::max(std::sqrt(dx * dx + dy * dy), 1.0);
            // The centre may lie outside the frame, so the radius can exceed the diagonal and is
            // limited to a valid index.
            const double t = table[static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(r), L))];
            const std::int64_t ox = round_away(dx / r * t), oy = round_away(dy / r * t);
            const std::uint32_t pa = read(a, x + ox, y + oy);
            const std::uint32_t pb = read(b, x + ox, y + oy);
            wipe::kernels::mix_row_scalar(dst + x, &pa, &pb, 1, weight);
        }
    }
}

}  // namespace

// Fills the parameters from the given values or the kind's defaults, then starts the layer. An
// unknown kind returns false before anything in the layer is changed.
bool init(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count, std::int32_t width,
          std::int32_t height) {
    auto& p = layer.params;
    const auto take = [&](std::size_t i, std::int32_t fallback) { p[i] = value_or(values, count, i, fallback); };
    if (kind != 59 && kind != 60 && kind != 69 && kind != 101) return false;
    take(0, 20);
    switch (kind) {
        case 59: {
            static constexpr std::array<std::int32_t, 8> kDefaults{0, 13, 0, 0, 100, 0, 0, 0};
            // Default i goes to parameter i + 1, because parameter 0 was taken before the switch;
            // the other kinds do the same.
            for (std::size_t i = 0; i < kDefaults.size(); ++i) take(i + 1, kDefaults[i]);
            p[1] = std::max(p[1], 0);
            break;
        }
        case 60:
        case 101: {
            // Both kinds share this layout and differ only in the default of p[3], which is the
            // mask steepness for 60 but an ease argument for 101.
            const std::array<std::int32_t, 9> defaults{12, 13, kind == 60 ? 1 : 0, 0, 0, 0, 0, 100, 0};
            for (std::size_t i = 0; i < defaults.size(); ++i) take(i + 1, defaults[i]);
            break;
        }
        case 69: {
            const std::array<std::int32_t, 16> defaults{0, width / 2, height / 2, 20, 30, 10, 8, 100,
                                                        100, 0, 0, 100, 0, 0, 0, 0};
            for (std::size_t i = 0; i < defaults.size(); ++i) take(i + 1, defaults[i]);
            p[5] = std::max(p[5], 1);
            p[6] = std::max(p[6], 1);
            p[8] = std::clamp(p[8], 0, 100);
            p[9] = std::max(p[9], 1);
            // The inner maximum keeps the upper bound from dropping below 0 for an empty frame.
            p[10] = std::clamp(p[10], 0, std::max(height - 1, 0));
            break;
        }
        default:
            return false;
    }
    // Comes last, so the layer is started only once its parameters are complete.
    start_layer(layer, kind);
    return true;
}

// The index is not checked here and must name an existing layer. A layer of another kind leaves
// the frame untouched.
void draw(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    switch (layer.kind) {
        case 59:
            return draw_wipe(stack, fb, layer, index);
        case 60:
            return draw_rule(stack, fb, layer, index);
        case 69:
            return draw_ripple(stack, fb, layer, index);
        case 101:
            return draw_distortion(stack, fb, layer, index);
        default:
            return;
    }
}

}  // namespace corvale::fx::wipe_fx
