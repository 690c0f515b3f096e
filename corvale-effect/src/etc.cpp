// The base kinds: 0 (the picture as put), 2 (a fill or the picture, then the saved screen), 66
// (nothing), 73 (capture into the saved screen), 75 (the picture in a window of frames) and 105
// (the picture swirled around a centre, unwinding as the effect runs).

#include <cmath>
#include <numbers>

#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "groups.hpp"
#include "kind_math.hpp"

namespace corvale::fx::etc {

namespace {

using namespace kinds;

// Draws the base kinds that touch the frame themselves: a fill, picture or saved screen, a capture
// of the frame, and a swirl computed pixel by pixel. init fills the parameters with values or
// defaults and starts the layer; draw then picks the routine by kind, and some kinds paint nothing
// there. The saved screen on the stack links two of them: kind 73 captures the frame as it stands
// when its turn to draw comes, and kind 2 copies that capture back, so the capture has to come
// first.
void draw_fill_or_saved(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    // Only a draw at count 0 with p[4] at 0 shows the picture or fill. All others show the saved
    // screen, and if it is not usable the frame stays as it is.
    if (layer.count != 0 || p[4] != 0) {
        const Picture& saved = stack.saved_screen;
        if (stack::usable(saved))
            blitter::copy(fb, 0, 0, 0, 0, dimension(saved.width), dimension(saved.height), blitter::pixels_of(saved),
                          saved.width);
        return;
    }
    if (const Picture* picture = stack.layer_picture(index)) {
        blitter::copy(fb, layer.rects[1].x, layer.rects[1].y, 0, 0, dimension(picture->width),
                      dimension(picture->height), blitter::pixels_of(*picture), picture->width);
        return;
    }
    // -1 copies the channel before it, and blue looks at the green already resolved: 200, -1, -1
    // gives 200 for all three.
    const std::int32_t g = p[2] == -1 ? p[1] : p[2];
    const std::int32_t b = p[3] == -1 ? g : p[3];
    const std::uint32_t colour = rgb(static_cast<std::uint32_t>(p[1]) & 0xFF, static_cast<std::uint32_t>(g) & 0xFF,
                                     static_cast<std::uint32_t>(b) & 0xFF);
    std::fill(fb.pixels.begin(), fb.pixels.end(), colour);
}

void draw_swirl(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const Picture* picture = stack.layer_picture(index);
    // The loops below index the pixels and mask directly, checking only the sample's coordinates,
    // so broken buffers have to be turned away here.
    if (!intact(picture) || !frame_usable(fb)) return;
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const std::int32_t t = std::max(layer.total, 1);
    const std::int64_t progress = stack::ease(layer.count, t, 0, 10000, p[6], p[5], 100);
    const std::int32_t u = stack::ease(layer.count, t, p[8], p[7], p[10], p[9], 100);
    const std::int64_t percent = std::clamp(u, 0, 100);
    const std::int32_t z = stack::ease(layer.count, t, sat32(std::int64_t{p[12]} * 10), sat32(std::int64_t{p[11]} * 10),
                                       p[14], p[13], 100);
    const std::int64_t pw = picture->width, ph = picture->height;
    const std::int64_t R = std::min(pw, ph) / 2;
    const std::int64_t E = 10 * std::max<std::int64_t>(R, 1);
    // k is the inverse of the zoom because the loop maps screen to picture. z is in thousandths:
    // 1000 gives k = 1, while 500 gives k = 2, which samples twice as far out and so shows the
    // picture at half size. The floor of 1 prevents a division by zero.
    const double k = 1.0 / (std::max(z, 1) * 0.001);
    // A zoom near 0 makes k a thousandfold and int(r * 10) reach the 32-bit range: the twist's
    // product needs 64 bits (both factors stay within 32).
    const std::int64_t T = (10000 - progress) * p[3] / 10000;
    const std::int64_t cx = std::int64_t{layer.rects[1].x} + p[1], cy = std::int64_t{layer.rects[1].y} + p[2];
    const std::uint32_t key = key_of(*picture);
    const auto& src = picture->pixels;
    const std::uint8_t* mask = picture->mask ? picture->mask->data() : nullptr;
    constexpr double kDegree = std::numbers::pi / 180.0;
    for (std::int64_t y = 0; y < fb.height; ++y) {
        std::uint32_t* row = fb.pixels.data() + static_cast<std::size_t>(y) * fb.width;
        const std::int64_t dy = y - p[2];
        // Each frame pixel looks up its own source pixel, so the turned picture has no holes.
        for (std::int64_t x = 0; x < fb.width; ++x) {
            const std::int64_t dx = x - p[1];
            const double a = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
            const double r = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) * k;
            const std::int64_t q = std::max(to_int(r), 1);
            // The turn grows with the distance from the centre and reaches T at half the picture's
            // shorter side. For a 400 by 300 picture E is 1500, so with T = 180 a radius of 75
            // turns by 180 * 750 / 1500 = 90 degrees.
            const std::int64_t turn = (T * to_int(r * 10)) / E % 360;
            const double angle = a + static_cast<double>(turn) * kDegree;
            const std::int64_t sx = cx + to_int(std::cos(angle) * static_cast<double>(q) + 0.5);
            const std::int64_t sy = cy + to_int(std::sin(angle) * static_cast<double>(q) + 0.5);
            // Samples outside the picture leave the frame pixel untouched, as do a mask of 0 and,
            // without a mask, the key colour.
            if (sx < 0 || sy < 0 || sx >= pw || sy >= ph) continue;
            const std::size_t at = static_cast<std::size_t>(sy * pw + sx);
            const std::uint32_t s = src[at];
            std::int64_t m;
            if (mask != nullptr) {
                m = mask[at];
                if (m == 0) continue;
            } else {
                if (s == key) continue;
                m = 255;
            }
            // At full opacity the mask value is used as it is; below that it is scaled, so 128 at
            // 50 percent gives 64.
            const std::int64_t P = u > 99 ? m : std::min<std::int64_t>(m * percent / 100, 255);
            row[x] = P == 255 ? s : mix(row[x], s, static_cast<std::uint32_t>(P));
        }
    }
}

}  // namespace

bool init(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count, std::int32_t width,
          std::int32_t height) {
    Reader r{layer, values, count};
    switch (kind) {
        case 0:
            // With no values given, parameter 0 keeps its old content. This kind sets its fields
            // by hand and returns without reaching start_layer.
            if (count > 0) layer.params[0] = values[0];
            layer.enabled = 1;
            layer.kind = 0;
            layer.count = 0;
            layer.total = 99999;
            return true;
        case 2:
            r(0, 20);
            r(1, 0);
            // Defaults can refer to parameters read just before, so the order of the reads
            // matters.
            r(2, r[1]);
            r(3, r[2]);
            for (std::size_t i = 4; i < 16; ++i) r(i, 0);
            break;
        case 66:
            r(0, 20);
            r(1, 0);
            r(2, 0);
            break;
        case 73:
            r(0, 20);
            for (std::size_t i = 1; i < 16; ++i) r(i, 0);
            break;
        case 75:
            r(0, 20);
            r(1, 0);
            r(2, 1);
            for (std::size_t i = 3; i < 16; ++i) r(i, 0);
            break;
        case 105:
            r(0, 20);
            r(1, width / 2);
            r(2, height / 2);
            r(3, 180);
            for (std::size_t i = 4; i < 7; ++i) r(i, 0);
            r(7, 100);
            // Parameters 7 and 8 are the two ends of the opacity and 11 and 12 those of the zoom.
            // Defaulting the second to the first keeps each constant unless both are given.
            r(8, r[7]);
            r(9, 0);
            r(10, 0);
            r(11, 100);
            r(12, r[11]);
            for (std::size_t i = 13; i < 16; ++i) r(i, 0);
            break;
        default:
            return false;
    }
    start_layer(layer, kind);
    return true;
}

void draw(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    EffectLayer& layer = stack.layers[index];
    switch (layer.kind) {
        case 2:
            return draw_fill_or_saved(stack, fb, index);
        case 73:
            return stack.save_screen(fb);
        case 75:
            // Nothing is painted here; drawing only sets this parameter to 1.
            layer.params[15] = 1;
            return;
        case 105:
            return draw_swirl(stack, fb, index);
        default:
            return;
    }
}

}  // namespace corvale::fx::etc
