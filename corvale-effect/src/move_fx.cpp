// Moved-picture kinds: the layer's whole picture along a quadratic (119) or cubic (62) curve of
// offsets from rect 1's position.

#include <algorithm>
#include <cmath>
#include <limits>

#include "corvale/gfx/framebuffer.hpp"
#include "groups.hpp"

namespace corvale::fx::move_fx {

namespace {

// Truncation toward zero, saturated to 32 bits; NaN gives 0.
std::int64_t to_int(float v) {
    // NaN fails both range tests below and would reach the cast, which is undefined for it, so it
    // is caught first.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int64_t>(v);
}

// Position and curve offset can both sit near the 32-bit limit, so draw adds them in 64 bits and
// saturates the sum here.
std::int32_t clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

bool init(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count, std::int32_t,
          std::int32_t) {
    auto& p = layer.params;
    // Walks the defaults, so their number alone sets how many parameters are read; script values
    // past it are ignored.
    const auto fill = [&](std::initializer_list<std::int32_t> defaults) {
        std::size_t i = 0;
        for (std::int32_t d : defaults) {
            p[i] = value_or(values, count, i, d);
            ++i;
        }
    };
    if (kind == 119) fill({1, 0, 0, 200, -200, 400, 100, 0, 0});
    else if (kind == 62) fill({1, 0, 0, 200, -100, 300, -200, 400, 100, 0, 0});
    else return false;
    start_layer(layer, kind);
    return true;
}

void draw(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const Picture* picture = stack.layer_picture(index);
    if (picture == nullptr) return;
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const bool cubic = layer.kind == 62;
    const std::int32_t mode = cubic ? p[9] : p[7], period = cubic ? p[10] : p[8];
    // The easing is asked for whole numbers between 0 and 10000; the factor turns its result into
    // the curve's t.
    const float t = static_cast<float>(stack::ease(layer.count, layer.total, 0, 10000, period, mode, 100)) * 0.0001f;
    const float u = 1.0f - t;
    const auto f = [&](std::size_t i) { return static_cast<float>(p[i]); };
    float x = 0, y = 0;
    if (cubic) {
        // Cubic Bernstein weights: parameters 1 and 2 are the start, 7 and 8 the end, the pairs
        // between them control points. With the defaults at t = 0.5, x is 50 + 112.5 + 75 + 0 =
        // 237.5, and the added 0.5 makes it 238.
        x = f(7) * t * t * t + (f(5) * 3 * t * t * u + (f(3) * 3 * t * u * u + f(1) * u * u * u)) + 0.5f;
        y = f(8) * t * t * t + (f(6) * 3 * t * t * u + (f(4) * 3 * t * u * u + f(2) * u * u * u)) + 0.5f;
    } else {
        // A single control point here: with the defaults at t = 0.5, x is 100 + 100 + 0, and 200.5
        // truncates to 200.
        x = f(5) * t * t + (f(3) * 2 * t * u + f(1) * u * u) + 0.5f;
        y = f(6) * t * t + (f(4) * 2 * t * u + f(2) * u * u) + 0.5f;
    }
    const Rect& at = layer.rects[1];
    const auto w = static_cast<std::int32_t>(std::min<std::uint32_t>(picture->width, std::numeric_limits<std::int32_t>::max()));
    const auto h = static_cast<std::int32_t>(std::min<std::uint32_t>(picture->height, std::numeric_limits<std::int32_t>::max()));
    stack::draw_picture_percent(fb, *picture, clamp32(at.x + to_int(x)), clamp32(at.y + to_int(y)), 0, 0, w, h,
                                !(index < 4 || index == 30), 100);
}

}  // namespace corvale::fx::move_fx
