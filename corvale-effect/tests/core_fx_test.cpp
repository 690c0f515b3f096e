// Core kinds 1, 57, 95, 108 and 113.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "corvale/effect/stack.hpp"

namespace corvale {
namespace {

// Runs effect kinds through an EffectStack and checks the results as pixels and as layer state.
// set_effect loads a kind and its parameters into a layer, advance_counts followed by update moves
// it on by a frame, and draw_range paints the chosen layers into a Framebuffer. The sparkles keep
// their slots inside the layer's own parameters, where the tests read and overwrite them, while
// the falling particles live in the separate states entry of the same index.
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
    // Kind 16 is here only to leave known values behind: total 7 from the first parameter and 8 in
    // the second. The count is then set to 3 by hand, so a reset to zero would show.
    stack.set_effect(6, 16, before, 2);
    stack.layers[6].count = 3;
    ASSERT_TRUE(stack.set_effect(6, 1, nullptr, 0));
    EXPECT_EQ(stack.layers[6].enabled, 1);
    EXPECT_EQ(stack.layers[6].total, 7);
    EXPECT_EQ(stack.layers[6].count, 3);
    EXPECT_EQ(stack.layers[6].params[1], 8);
    // The buffer still holds the 0x010203 fill, so drawing in another colour would break the
    // comparison.
    const std::vector<std::uint32_t> kept = fb.pixels;
    stack.draw_range(fb, 6, 6);
    EXPECT_EQ(fb.pixels, kept);
}

TEST(CoreKinds, FallingParticlesSpawnFallAndReplay) {
    const auto run = [](std::vector<std::uint32_t>& state) {
        // A fresh stack per run starts the generator from the same point, so equal frames and
        // particle lists mean the effect depends on nothing outside the stack.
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
    // Frozen particles would also replay identically; this rules them out.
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

// Slot i of kind 108's sparkles: visible, hidden, x, y, cell, timer.
const std::int32_t* sparkle(const EffectStack& stack, std::size_t layer, std::size_t i) {
    // Sixteen values come before the slots and each slot takes eight, so slot 2 starts at index
    // 32. The pointer looks straight into the layer, and i is not checked.
    return stack.layers[layer].params.data() + 16 + i * 8;
}

TEST(CoreKinds, SparklesBlinkForTheirTimes) {
    EffectStack stack(8, 160, 120);
    const std::int32_t values[] = {0, 32, 32, 6, 0, 1, 1, 1, 30, 0, 3};
    ASSERT_TRUE(stack.set_effect(5, 108, values, std::size(values)));
    EXPECT_EQ(stack.layers[5].total, 999999);
    stack.advance_counts();
    stack.update();
    std::int32_t previous[6], hidden_frames[6] = {};
    // A slot at 0 here that reappeared on the next frame would fail below, because its hidden
    // frame was never counted.
    for (std::size_t i = 0; i < 6; ++i) previous[i] = sparkle(stack, 5, i)[0];
    int respawns = 0;
    for (int frame = 0; frame < 300; ++frame) {
        stack.advance_counts();
        stack.update();
        for (std::size_t i = 0; i < 6; ++i) {
            const std::int32_t* s = sparkle(stack, 5, i);
            ASSERT_GE(s[2], 0);
            ASSERT_LT(s[2], 160);
            ASSERT_GE(s[3], 0);
            ASSERT_LT(s[3], 120);
            // The visible value otherwise only runs down, so a rise marks a new placement. For 1,
            // 0, 27 the zero sets hidden_frames to 1, then 27 counts as a respawn and clears it.
            if (s[0] > previous[i]) {  // placed anew: shown 15..44 frames after exactly one hidden frame
                ++respawns;
                EXPECT_GE(s[0], 15);
                EXPECT_LE(s[0], 44);
                EXPECT_EQ(hidden_frames[i], 1);
                hidden_frames[i] = 0;
            } else if (s[0] == 0) {
                ++hidden_frames[i];
            }
            previous[i] = s[0];
        }
    }
    // The longest cycle is 44 shown frames plus 1 hidden, so six slots give roughly 36 respawns in
    // 300 frames. Without this check the loop could pass with its respawn branch never entered.
    EXPECT_GT(respawns, 12);

    // Without a picture every visible sparkle is one dark pixel.
    Framebuffer fb(160, 120);
    stack.draw_range(fb, 5, 5);
    for (std::size_t i = 0; i < 6; ++i) {
        const std::int32_t* s = sparkle(stack, 5, i);
        if (s[0] > 0) {
            EXPECT_EQ(fb.pixels[static_cast<std::size_t>(s[3]) * 160 + static_cast<std::size_t>(s[2])], 0x202020u);
        }
    }
    // Its count never reaches the total: past 10000 it starts again.
    stack.layers[5].count = 10001;
    stack.update();
    EXPECT_EQ(stack.layers[5].count, 0);
}

TEST(CoreKinds, SparklesOnAnEdgeStayOnIt) {
    EffectStack stack(8, 160, 120);
    const std::int32_t values[] = {0, 20, 10, 16, 2, 1, 3, 2, 10, 5, 4};
    stack.set_effect(5, 108, values, std::size(values));
    bool moved = false;
    for (int frame = 0; frame < 50; ++frame) {
        const std::int32_t y = sparkle(stack, 5, 0)[3];
        stack.advance_counts();
        stack.update();
        for (std::size_t i = 0; i < 16; ++i) {
            EXPECT_EQ(sparkle(stack, 5, i)[2], 160 - 10);
            EXPECT_GE(sparkle(stack, 5, i)[4], 0);  // cells 0..2
            EXPECT_LT(sparkle(stack, 5, i)[4], 3);
        }
        // Frame 0 is left out because the first update places the sparkle, and that jump is not
        // movement.
        moved = moved || (frame > 0 && sparkle(stack, 5, 0)[3] != y);
    }
    EXPECT_TRUE(moved);
    // With a sheet picture the cells are drawn around the sparkles.
    stack.pictures[5] = Picture::blank(40, 30);
    std::fill(stack.pictures[5].pixels.begin() + 1, stack.pictures[5].pixels.end(), 0xFFEE00u);
    stack.layers[5].picture = 5;
    Framebuffer fb(160, 120);
    stack.draw_range(fb, 5, 5);
    EXPECT_GT(std::count(fb.pixels.begin(), fb.pixels.end(), 0xFFEE00u), 0);
    // The sheet cells replace the single dark pixels rather than being added to them.
    EXPECT_EQ(std::count(fb.pixels.begin(), fb.pixels.end(), 0x202020u), 0);
}

// Saved parameters at the 32-bit limits: the slot arithmetic saturates instead of overflowing.
TEST(CoreKinds, SparklesWithHostileParametersStayBounded) {
    // The lower limit is a subtraction because 2147483648 does not fit a 32-bit int, and the
    // braced list needs one type throughout.
    for (std::int32_t extreme : {2147483647, -2147483647 - 1}) {
        EffectStack stack(8, 64, 48);
        const std::int32_t values[] = {0};
        stack.set_effect(5, 108, values, 1);
        stack.pictures[5] = Picture::blank(16, 16);
        // Writing after set_effect puts the extremes directly into indices 1 to 143, the leading
        // values and all sixteen slots.
        for (std::size_t i = 1; i < 16 + 16 * 8; ++i) stack.layers[5].params[i] = extreme;
        stack.layers[5].params[3] = 16;
        for (int frame = 0; frame < 3; ++frame) {
            stack.advance_counts();
            stack.update();
            Framebuffer fb(64, 48);
            stack.draw_range(fb, 5, 5);
            // Takes effect on the next frame: frame 1 draws with picture -1 and frame 2 with sheet
            // 5, so both ways of drawing meet the extreme values.
            stack.layers[5].picture = frame == 1 ? 5 : -1;
        }
        for (std::size_t i = 0; i < 16; ++i) {
            EXPECT_GE(sparkle(stack, 5, i)[2], 0);
            EXPECT_LT(sparkle(stack, 5, i)[2], 64);
        }
    }
}

}  // namespace
}  // namespace corvale
