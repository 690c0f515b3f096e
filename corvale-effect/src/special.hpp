#pragma once

// The special group: kinds with little in common but their entry points. Its setup, dispatch and
// the screen kinds live in special.cpp, the kinds that draw the layer's picture themselves in
// special_picture.cpp, the particle kinds in special_particle.cpp.

#include <cstddef>
#include <cstdint>

#include "corvale/effect/stack.hpp"
#include "kind_math.hpp"

namespace corvale::fx::special {

GroupInit init;
GroupCalc calc;
GroupDraw draw;

// ease over the layer's course with exponent 100 and no generator; the ends are taken in 64 bits
// and saturated, so scaled parameters (100 * p) cannot wrap.
inline std::int32_t eased(const EffectLayer& layer, std::int64_t from, std::int64_t to, std::int32_t mode,
                          std::int32_t period) {
    return stack::ease(layer.count, layer.total, kinds::sat32(from), kinds::sat32(to), period, mode, 100);
}

// trunc(a * t / 10000) for a parameter difference a (up to 34 bits) and a fine progress t that a
// saved layer may push far past 10000.
// a is split by 10000 so no product leaves 64 bits; quotient and remainder share a's sign, so the
// sum truncates exactly as the whole product would.
inline std::int64_t part_of(std::int64_t a, std::int32_t t) {
    return (a / 10000) * t + (a % 10000) * t / 10000;
}

// The layer's source picture when its pixels (and mask) cover its size.
inline const Picture* source_of(const EffectStack& stack, std::size_t index) {
    const Picture* picture = stack.layer_picture(index);
    return kinds::intact(picture) ? picture : nullptr;
}

// Kinds 77 (picture keyed or masked unless on a background layer) and 126 (always opaque).
void draw_blurred_layer(EffectStack& stack, Framebuffer& fb, std::size_t layer, bool opaque);

// The picture kinds (37, 39, 77, 80, 84, 94, 104, 109, 112, 122, 126, 133).
bool is_picture_kind(std::int32_t kind);
void calc_picture(EffectStack& stack, std::size_t layer);
void draw_picture(EffectStack& stack, Framebuffer& fb, std::size_t layer);

// The particle kinds (27, 42, 70, 71, 85, 97, 111, 138); a draw before the first step builds the
// layer's list first.
bool is_particle_kind(std::int32_t kind);
void calc_particles(EffectStack& stack, std::size_t layer);
void draw_particles(EffectStack& stack, Framebuffer& fb, std::size_t layer);

}  // namespace corvale::fx::special
