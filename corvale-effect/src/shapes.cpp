// The shape kinds: an ellipse (87 blended, 115 added), a ring or crescent (89, 116), a rectangle
// inside a window of frames (114, 118) and a whole-frame colour (88, 117), their position, size,
// colour and strength moving from start to end values.

#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "groups.hpp"
#include "kind_math.hpp"

namespace corvale::fx::geo {

namespace {

using namespace kinds;

// Lets the draw functions name slots of params instead of passing values: the arguments are
// indexes, in the order start, end, mode, period. They must agree with the slot layout init gives
// the same kind. The layer is held by reference, so it has to outlive this object.
struct Eased {
    const EffectLayer& layer;
    // ease(start; end; mode, period) over the layer's course.
    std::int32_t operator()(std::size_t start, std::size_t end, std::size_t mode, std::size_t period) const {
        const auto& p = layer.params;
        return stack::ease(layer.count, layer.total, p[start], p[end], p[period], p[mode], 100);
    }
};

// Slots 1 to 8 are the end values; the start values sit in 9, 10, 13, 14, 17 to 19 and 22. Values
// that move together share one mode and period pair: the centre 11 and 12, the radii 15 and 16,
// the colour 20 and 21, the strength 23 and 24.
void draw_ellipse(Framebuffer& fb, const EffectLayer& layer) {
    const Eased e{layer};
    const std::int32_t cx = e(9, 1, 11, 12), cy = e(10, 2, 11, 12);
    const std::int32_t rx = e(13, 3, 15, 16), ry = e(14, 4, 15, 16);
    const std::int32_t r = e(17, 5, 20, 21), g = e(18, 6, 20, 21), b = e(19, 7, 20, 21);
    const std::int32_t percent = e(22, 8, 23, 24);
    if (layer.kind == 87)
        corvale::geo::blend_ellipse(fb, cx, cy, rx, ry, r, g, b, percent);
    else
        corvale::geo::add_ellipse(fb, cx, cy, rx, ry, r, g, b, percent);
}

// Outer and inner centre have their own start and end slots but share mode and period 17 and 18,
// and the four radii share 23 and 24, so both outlines keep the same pace. Equal centres give an
// even ring, differing ones a crescent.
void draw_ring(Framebuffer& fb, const EffectLayer& layer) {
    const Eased e{layer};
    const std::int32_t cx = e(13, 1, 17, 18), cy = e(14, 2, 17, 18);
    const std::int32_t icx = e(15, 5, 17, 18), icy = e(16, 6, 17, 18);
    const std::int32_t rx = e(19, 3, 23, 24), ry = e(20, 4, 23, 24);
    const std::int32_t irx = e(21, 7, 23, 24), iry = e(22, 8, 23, 24);
    const std::int32_t r = e(25, 9, 28, 29), g = e(26, 10, 28, 29), b = e(27, 11, 28, 29);
    const std::int32_t percent = e(30, 12, 31, 32);
    if (layer.kind == 89)
        corvale::geo::blend_ring(fb, cx, cy, rx, ry, icx, icy, irx, iry, r, g, b, percent);
    else
        corvale::geo::add_ring(fb, cx, cy, rx, ry, icx, icy, irx, iry, r, g, b, percent);
}

void draw_rect(Framebuffer& fb, const EffectLayer& layer) {
    const auto& p = layer.params;
    const std::int64_t count = layer.count, total = layer.total;
    // The rectangle shows from frame p[1] up to, but not including, total - p[2]. With total 20
    // and both waits 5, d is 10 and frames 5 to 14 draw with e from 0 to 9, so a width going from
    // 100 to 200 ends at 190.
    const std::int64_t d = total - (std::int64_t{p[1]} + p[2]);
    if (count < p[1] || count >= total - p[2] || d < 1) return;
    const std::int64_t e = count - p[1];
    const auto at = [&](std::size_t start, std::size_t end) {
        return sat32(p[start] + (std::int64_t{p[end]} - p[start]) * e / d);
    };
    const std::int32_t x = at(13, 15), y = at(14, 16), w = at(3, 5), h = at(4, 6);
    const std::int32_t r = at(7, 10), g = at(8, 11), b = at(9, 12);
    if (layer.kind == 114)
        corvale::geo::blend_rect(fb, x, y, w, h, r, g, b, 100);
    else
        corvale::geo::add_rect(fb, x, y, w, h, r, g, b, 100);
}

}  // namespace

// Each group of kinds gets the slot layout that its draw function reads by number, so a slot moved
// here must be moved there too. An unknown kind returns false before start_layer is reached.
bool init(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count, std::int32_t width,
          std::int32_t height) {
    Reader r{layer, values, count};
    switch (kind) {
        case 87:
        case 115:
            r.run(0, {20, width / 2, height / 2, 100, 100, 128, 128, 128, 100});
            r.follow(9, 1, 2);
            r.zeros(11, 12);
            r.follow(13, 3, 2);
            r.zeros(15, 16);
            r.follow(17, 5, 3);
            r.zeros(20, 21);
            r(22, r[8]);
            r.zeros(23, 24);
            break;
        case 89:
        case 116:
            r.run(0, {20, width / 2, height / 2, 100, 100, width / 2, height / 2, 50, 50, 128, 128, 128, 100});
            r.follow(13, 1, 2);
            r.follow(15, 5, 2);
            r.zeros(17, 18);
            r.follow(19, 3, 2);
            r.follow(21, 7, 2);
            r.zeros(23, 24);
            r.follow(25, 9, 3);
            r.zeros(28, 29);
            r(30, r[12]);
            r.zeros(31, 32);
            break;
        case 114:
        case 118:
            r.run(0, {20, 0, 0, 100, 100});
            r.follow(5, 3, 2);
            r.run(7, {128, 128, 128});
            r.follow(10, 7, 3);
            r.run(13, {width / 2, height / 2});
            r.follow(15, 13, 2);
            r.zeros(17, 23);
            break;
        case 88:
        case 117:
            r(0, 0);
            r.follow(1, 0, 2);
            start_layer(layer, kind);
            // Set after start_layer so that this length stands whatever start_layer stored.
            layer.total = 9999;
            return true;
        default:
            return false;
    }
    start_layer(layer, kind);
    return true;
}

// The index is used as it comes, so it must name an existing layer. A kind that is not listed
// leaves the frame as it was.
void draw(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    switch (layer.kind) {
        case 87:
        case 115:
            return draw_ellipse(fb, layer);
        case 89:
        case 116:
            return draw_ring(fb, layer);
        case 114:
        case 118:
            return draw_rect(fb, layer);
        case 88:
        case 117: {
            // The mask keeps the low byte: 256 becomes 0 and -1 becomes 255. Count plays no part,
            // so the colour is the same on each frame.
            const std::uint32_t colour = rgb(static_cast<std::uint32_t>(p[0]) & 0xFF,
                                             static_cast<std::uint32_t>(p[1]) & 0xFF, static_cast<std::uint32_t>(p[2]) & 0xFF);
            std::fill(fb.pixels.begin(), fb.pixels.end(), colour);
            return;
        }
        default:
            return;
    }
}

}  // namespace corvale::fx::geo
