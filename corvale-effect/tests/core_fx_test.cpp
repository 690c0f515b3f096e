// Core kinds 1, 57, 95 and 113.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "corvale/effect/stack.hpp"

namespace corvale {
namespace {

TEST(CoreKinds, ColourFillsAndTheRunningKind) {
    EffectStack stack(8, 16, 8);
    Framebuffer fb(16, 8);
    const std::int32_t fill95[] = {0x112, 0x34};  // low 8 bits; blue defaults to green
    ASSERT_TRUE(stack.set_effect(5, 95, fill95, 2));
    EXPECT_EQ(stack.layers[5].total, 9999);
    stack.draw_range(fb, 5, 5);
    EXPECT_EQ(std::count(fb.pixels.begin(), fb.pixels.end(), 0x123434u), 16 * 8);
    const std::int32_t fill113[] = {20, 1, 2, 3};
    stack.set_effect(5, 113, fill113, 4);
    stack.draw_range(fb, 5, 5);
    EXPECT_EQ(fb.pixels[0], 0x010203u);

    // Kind 1 runs and draws nothing; its count, total and parameters stay.
    const std::int32_t before[] = {7, 8};
    stack.set_effect(6, 16, before, 2);
    stack.layers[6].count = 3;
    ASSERT_TRUE(stack.set_effect(6, 1, nullptr, 0));
    EXPECT_EQ(stack.layers[6].enabled, 1);
    EXPECT_EQ(stack.layers[6].total, 7);
    EXPECT_EQ(stack.layers[6].count, 3);
    EXPECT_EQ(stack.layers[6].params[1], 8);
    const std::vector<std::uint32_t> kept = fb.pixels;
    stack.draw_range(fb, 6, 6);
    EXPECT_EQ(fb.pixels, kept);
}

TEST(CoreKinds, FallingParticlesSpawnFallAndReplay) {
    const auto run = [](std::vector<std::uint32_t>& state) {
        EffectStack stack(8, 160, 120);
        const std::int32_t values[] = {100};
        stack.set_effect(5, 57, values, 1);
        std::vector<std::vector<std::uint32_t>> frames;
        for (int f = 0; f < 6; ++f) {
            stack.advance_counts();
            stack.update();
            Framebuffer fb(160, 120);
            stack.draw_range(fb, 5, 5);
            frames.push_back(fb.pixels);
        }
        state = stack.states[5].list_a;
        EXPECT_EQ(stack.states[5].initialised, 1);
        return frames;
    };
    std::vector<std::uint32_t> a_state, b_state;
    const auto a = run(a_state), b = run(b_state);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a_state, b_state);
    ASSERT_EQ(a_state.size(), 120u * 8);
    EXPECT_GT(std::count(a[5].begin(), a[5].end(), 0xF5F8FFu), 0);  // squares without a sheet picture
    EXPECT_NE(a[0], a[5]);

    // Classes outside lowest..highest are not drawn.
    EffectStack none(8, 160, 120);
    const std::int32_t values[] = {100, 6, 6};
    none.set_effect(5, 57, values, 3);
    Framebuffer fb(160, 120);
    none.draw_range(fb, 5, 5);
    EXPECT_EQ(std::count(fb.pixels.begin(), fb.pixels.end(), 0u), 160 * 120);
    EXPECT_EQ(none.states[5].initialised, 1) << "the draw runs the first step itself";
}

}  // namespace
}  // namespace corvale
