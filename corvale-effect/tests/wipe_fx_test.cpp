// Layer wipe kinds 59, 60, 69 and 101, driven through the stack as the script would.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "corvale/effect/stack.hpp"
#include "corvale/fixtures/golden.hpp"
#include "wipe_compose.hpp"
#include "wipe_pictures.hpp"

namespace corvale {
namespace {

// Runs four layer wipe kinds through an effect stack and checks the pixels they leave. The tests
// share one path: stage fills the picture slots, set_effect turns a value list into layer 5's
// parameters, and draw_at picks a moment and renders into a new framebuffer. One test compares a
// contact sheet with a stored golden picture, while others compute the expected pixels or compare
// two draws. The parameter test reads the stored values without drawing.
constexpr std::uint32_t kW = 160, kH = 120;
// Neither test screen contains this colour, so a pixel that still has it after a draw was not
// written.
constexpr std::uint32_t kUntouched = 0xFF00FF;

Picture solid(std::uint32_t w, std::uint32_t h, std::uint32_t colour) {
    Picture p = Picture::blank(w, h);
    std::fill(p.pixels.begin(), p.pixels.end(), colour);
    return p;
}

// Layer 5 runs the kind; slot 5 is the old screen, 12 the new one, 13 a mask or map.
EffectStack stage(const Picture& map) {
    EffectStack stack(16, kW, kH);
    stack.pictures[5] = test_pictures::old_screen(kW, kH);
    stack.pictures[12] = test_pictures::new_screen(kW, kH);
    // An empty Picture is accepted here for kinds whose values never name slot 13.
    stack.pictures[13] = map;
    return stack;
}

// The count is set directly, so one stack can be drawn at several moments in any order without
// calling set_effect again.
Framebuffer draw_at(EffectStack& stack, std::int32_t count) {
    stack.layers[5].count = count;
    Framebuffer fb(kW, kH);
    std::fill(fb.pixels.begin(), fb.pixels.end(), kUntouched);
    // Both bounds name layer 5, so no other layer contributes to the result.
    stack.draw_range(fb, 5, 5);
    return fb;
}

// A radial grey picture: a rule mask (blue) and a displacement map (green and blue).
Picture radial(std::uint32_t w, std::uint32_t h) {
    Picture p = Picture::blank(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // Green rises from 0 at the left edge to 255 at the right. The divisor needs a width
            // of at least 2.
            const std::uint32_t g = (x * 255) / (w - 1);
            // Blue runs diagonally and wraps: x + y = 36 gives 252, and 37 gives 259 % 256 = 3.
            const std::uint32_t b = ((x + y) * 7) % 256;
            p.pixels[y * w + x] = (g << 8) | b;
        }
    return p;
}

TEST(WipeKindSheets, EachKindMatchesItsSheet) {
    struct Row {
        std::int32_t kind;
        std::vector<std::int32_t> values;
    };
    const Row rows[] = {
        {59, {20, 9, 12}},
        {59, {20, 54, 12, 0, 0, 80, 20}},  // a sine edge from 20 to 80 percent of its course
        {60, {20, 12, 13, 4}},
        {69, {20, 12, 60, 50, 12, 16, 12, 6}},
        {101, {20, 12, 13}},
    };
    Framebuffer sheet(kW * 3, kH * static_cast<std::uint32_t>(std::size(rows)));
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        // A new stack for each row keeps one kind's parameters from reaching the next.
        EffectStack stack = stage(radial(kW, kH));
        ASSERT_TRUE(stack.set_effect(5, rows[r].kind, rows[r].values.data(), rows[r].values.size()));
        // With a total of 20 in each row, these are the start, the middle and the end.
        const std::int32_t counts[] = {0, 10, 20};
        for (std::uint32_t c = 0; c < 3; ++c) test_pictures::place(sheet, draw_at(stack, counts[c]), c, static_cast<std::uint32_t>(r));
    }
    golden::expect_matches("kinds-wipe", sheet);
}

TEST(WipeKinds, InitDefaultsAndLimits) {
    EffectStack stack(16, kW, kH);
    // Value i lands in params[i], and the first also becomes the layer's total. Entries past the
    // end of the list take defaults.
    const std::int32_t wipe_values[] = {0, -7};
    ASSERT_TRUE(stack.set_effect(3, 59, wipe_values, 2));
    const auto& p = stack.layers[3].params;
    EXPECT_EQ(stack.layers[3].total, 0);
    EXPECT_EQ(p[1], 0);  // below 0 becomes 0
    EXPECT_EQ(p[2], 13);
    EXPECT_EQ(p[5], 100);
    ASSERT_TRUE(stack.set_effect(4, 69, nullptr, 0));
    const auto& q = stack.layers[4].params;
    EXPECT_EQ(stack.layers[4].total, 20);
    EXPECT_EQ(q[2], 80);
    EXPECT_EQ(q[3], 60);
    EXPECT_EQ(q[5], 30);
    // Indices 5, 8, 9 and 10 are out of range on purpose: -3 and 0 rise to 1, 900 drops to 100,
    // and 5000 drops to the last row, 119.
    const std::int32_t clamped[] = {20, 0, 0, 0, 5, -3, 0, 0, 900, 0, 5000};
    ASSERT_TRUE(stack.set_effect(4, 69, clamped, std::size(clamped)));
    // q is a reference to layer 4's parameters, so it now shows the second call's values.
    EXPECT_EQ(q[5], 1);
    EXPECT_EQ(q[8], 100);
    EXPECT_EQ(q[9], 1);
    EXPECT_EQ(q[10], static_cast<std::int32_t>(kH) - 1);
    ASSERT_TRUE(stack.set_effect(6, 60, nullptr, 0));
    ASSERT_TRUE(stack.set_effect(7, 101, nullptr, 0));
    EXPECT_EQ(stack.layers[6].params[3], 1);
    EXPECT_EQ(stack.layers[7].params[3], 0);
}

TEST(WipeKinds, WipeTypesAbove95PlayTheCrossFade) {
    EffectStack a = stage(Picture{}), b = stage(Picture{});
    // Slot 12 is given explicitly because the default for this value is 13, which is empty here.
    const std::int32_t high[] = {20, 120, 12}, fade[] = {20, 0, 12};
    a.set_effect(5, 59, high, 3);
    b.set_effect(5, 59, fade, 3);
    for (std::int32_t count : {0, 7, 20}) EXPECT_EQ(draw_at(a, count).pixels, draw_at(b, count).pixels);
}

TEST(WipeKinds, RuleWithAUniformMaskFadesBetweenAQuarterAndThreeQuarters) {
    EffectStack stack = stage(solid(kW, kH, 0x000080));
    const std::int32_t values[] = {100, 12, 13, 1};
    stack.set_effect(5, 60, values, 4);
    // Pixel (21, 21) lies off the old screen's white grid and outside the new screen's dark
    // square, and the two colours differ there.
    const std::uint32_t o = stack.pictures[5].pixels[21 * kW + 21], n = stack.pictures[12].pixels[21 * kW + 21];
    struct Case {
        std::int32_t count;
        std::uint32_t weight;  // z = clamp(d - 128, 0, 256), d = p * 512 / 100
    };
    // At count 60, d = 60 * 512 / 100 = 307, so z = 179. Counts 25 and 75 give d = 128 and 384,
    // exactly where the fade starts and ends.
    for (const Case c : {Case{10, 0}, Case{25, 0}, Case{50, 128}, Case{60, 179}, Case{75, 256}, Case{90, 256}}) {
        const Framebuffer fb = draw_at(stack, c.count);
        std::uint32_t expected = 0;
        // Using the mixing kernel for the expected value keeps its rounding identical to the drawn
        // pixel's.
        wipe::kernels::mix_row_scalar(&expected, &o, &n, 1, c.weight);
        EXPECT_EQ(fb.pixels[21 * kW + 21], expected) << "count " << c.count;
    }
}

TEST(WipeKinds, DistortionAtTheMiddleMixesHalfAndHalf) {
    // A neutral map (green and blue 128) moves nothing, so the middle is the plain half mix.
    EffectStack stack = stage(solid(kW, kH, 0x008080));
    const std::int32_t values[] = {20, 12, 13};
    stack.set_effect(5, 101, values, 3);
    const Framebuffer fb = draw_at(stack, 10);  // j = 256
    for (std::size_t i : {std::size_t{0}, std::size_t{kW * 77 + 13}}) {
        std::uint32_t expected = 0;
        wipe::kernels::mix_row_scalar(&expected, &stack.pictures[5].pixels[i], &stack.pictures[12].pixels[i], 1, 128);
        EXPECT_EQ(fb.pixels[i], expected);
    }
    // Hard switch: the old picture up to j = 128, the new one from there.
    const std::int32_t hard[] = {20, 12, 13, 0, 0, 0, 0, 1};
    stack.set_effect(5, 101, hard, std::size(hard));
    // On the same scale, count 4 gives j = 102 and count 6 gives 153, one on each side of the
    // switch.
    EXPECT_EQ(draw_at(stack, 4).pixels, stack.pictures[5].pixels);
    EXPECT_EQ(draw_at(stack, 6).pixels, stack.pictures[12].pixels);
}

TEST(WipeKinds, RippleOfOnePictureShowsNoCrossFade) {
    EffectStack stack = stage(Picture{});
    // The second value, -1, names no new picture. Slot 12 is still filled, so a stray cross-fade
    // would show at counts 10 and 20.
    const std::int32_t values[] = {20, -1, 80, 60, 0};  // amplitude 0: nothing moves
    stack.set_effect(5, 69, values, std::size(values));
    for (std::int32_t count : {0, 10, 20}) EXPECT_EQ(draw_at(stack, count).pixels, stack.pictures[5].pixels) << count;
}

TEST(WipeKinds, MissingOrSmallPicturesDrawNothing) {
    struct Case {
        std::int32_t kind;
        std::vector<std::int32_t> values;
    };
    const Case cases[] = {
        {59, {20, 0, 14}},       // empty slot
        {59, {20, 0, -3}},       // negative slot
        {59, {20, 0, 999}},      // beyond the table
        {59, {20, 0, 12, 0, 0, 100, 0, 1}},  // the saved screen is empty
        {60, {20, 12, 13}},      // the mask is smaller than the screen
        {101, {20, 12, 2147483647}},
        {69, {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        // The map is one column narrower than the screen, which is what makes the kind 60 case
        // draw nothing.
        EffectStack stack = stage(solid(kW - 1, kH, 0x808080));
        // set_effect still accepts these values; the missing picture only matters when the layer
        // is drawn.
        ASSERT_TRUE(stack.set_effect(5, c.kind, c.values.data(), c.values.size()));
        const Framebuffer fb = draw_at(stack, 9);
        EXPECT_EQ(std::count(fb.pixels.begin(), fb.pixels.end(), kUntouched), kW * kH) << "kind " << c.kind;
    }
}

TEST(WipeKinds, HostileParametersStayBounded) {
    EffectStack stack = stage(radial(kW, kH));
    std::vector<std::int32_t> values(17, 2147483647);
    for (std::int32_t kind : {59, 60, 69, 101}) {
        // The lowest 32-bit value is written as a subtraction because 2147483648 does not fit in
        // an int literal.
        for (std::int32_t fill : {2147483647, -2147483647 - 1, -1}) {
            std::fill(values.begin(), values.end(), fill);
            // The total is put back to 20 so that the counts below still mean start, middle and
            // end.
            values[0] = 20;
            stack.set_effect(5, kind, values.data(), values.size());
            for (std::int32_t count : {0, 10, 20}) draw_at(stack, count);
        }
    }
}

}  // namespace
}  // namespace corvale
