// Moved-picture kinds 62 and 119.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "corvale/effect/stack.hpp"

namespace corvale {
namespace {

// Where the 3 x 3 marker of layer `layer` lands, found by its first green pixel: one right of its
// top-left corner, whose pixel is the key colour.
std::pair<std::int32_t, std::int32_t> marker_at(EffectStack& stack, std::int32_t layer, std::int32_t count) {
    stack.layers[static_cast<std::size_t>(layer)].count = count;
    Framebuffer fb(500, 300);
    stack.draw_range(fb, layer, layer);
    for (std::int32_t y = 0; y < 300; ++y)
        for (std::int32_t x = 0; x < 500; ++x)
            if (fb.pixels[static_cast<std::size_t>(y) * 500 + static_cast<std::size_t>(x)] == 0x00FF00u) return {x, y};
    return {-1, -1};
}

EffectStack with_marker(std::int32_t layer) {
    EffectStack stack(8, 500, 300);
    Picture marker = Picture::blank(3, 3);
    std::fill(marker.pixels.begin(), marker.pixels.end(), 0x00FF00u);
    marker.pixels[0] = 0xFF0000;  // the key colour of transparent layers
    stack.pictures[static_cast<std::size_t>(layer)] = marker;
    stack.set_rects(layer, 50, 60, 0, 0, 50, 60, 0, 0);
    return stack;
}

TEST(MoveKinds, CurvesFromStartToEnd) {
    struct Case {
        std::int32_t kind;
        std::vector<std::int32_t> values;
        std::int32_t count;
        std::pair<std::int32_t, std::int32_t> expected;  // the first green pixel
    };
    const Case cases[] = {
        {119, {10, 0, 0, 20, 20, 40, 40}, 0, {51, 60}},
        {119, {10, 0, 0, 20, 20, 40, 40}, 5, {71, 80}},  // control point on the line: a straight move
        {119, {10, 0, 0, 20, 20, 40, 40}, 10, {91, 100}},
        {119, {}, 0, {51, 60}},                          // total 1: the start, then the end
        {119, {}, 1, {451, 160}},
        {62, {4, 10, 0, 10, 40, 50, 40, 50, 0}, 4, {101, 60}},
        {62, {4, 10, 0, 10, 40, 50, 40, 50, 0}, 2, {81, 90}},  // t = 0.5: 10/8 + 30/8 + 150/8 + 50/8 + 0.5
    };
    for (const Case& c : cases) {
        EffectStack stack = with_marker(2);  // layer 2 draws opaque: the key pixel shows too
        ASSERT_TRUE(stack.set_effect(2, c.kind, c.values.data(), c.values.size()));
        const auto at = marker_at(stack, 2, c.count);
        EXPECT_EQ(at, c.expected) << "kind " << c.kind << " count " << c.count;
    }
    // A transparent layer leaves out the first-pixel key colour; an opaque one copies it.
    EffectStack stack = with_marker(5);
    const std::int32_t values[] = {10};
    stack.set_effect(5, 119, values, 1);
    Framebuffer fb(500, 300);
    stack.draw_range(fb, 5, 5);
    EXPECT_EQ(fb.pixels[60 * 500 + 50], 0u);
    EffectStack opaque = with_marker(2);
    opaque.set_effect(2, 119, values, 1);
    opaque.draw_range(fb, 2, 2);
    EXPECT_EQ(fb.pixels[60 * 500 + 50], 0xFF0000u);
    // Hostile points: saturated, nothing drawn off the frame and no overflow.
    const std::int32_t far[] = {2, 2147483647, -2147483647 - 1, 2147483647, 2147483647, -2147483647 - 1, 5};
    stack.set_effect(5, 119, far, std::size(far));
    EXPECT_EQ(marker_at(stack, 5, 1).first, -1);
}

}  // namespace
}  // namespace corvale
