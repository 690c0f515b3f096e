// The special particle kinds: 27, 42, 70, 71, 85, 97, 111 and 138.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <tuple>
#include <vector>

#include "corvale/effect/stack.hpp"
#include "kind_stage.hpp"
#include "natural.hpp"

namespace corvale {
namespace {

using namespace kind_stage;
using fx::natural::Particle;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Decodes each record of the layer's flat list into a copy, so the result is a snapshot: after
// more frames a test has to call this again to see the new positions.
std::vector<Particle> particles(const EffectStack& stack, std::size_t layer) {
    std::vector<Particle> out;
    const auto& list = stack.states[layer].list_a;
    for (std::size_t i = 0; i < Particle::count(list); ++i) out.push_back(Particle::load(list, i));
    return out;
}

TEST(SpecialKindSheets, ParticleKindsMatchTheirSheet) {
    const std::vector<SheetRow> rows = {
        {7, 27, {0, 20, 16, 3, 0, 2, 2, 4, 12, 3, 30}},
        {5, 27, {0, 24, 18, 4, 0, 1, 1, 1, 40, 2, 20}},  // no picture: lines
        {5, 42, {20, 30, 10, 10, 140, 100}},
        {7, 70, {20, 40, 12, 10, 0, 3, 80, 60, 60, -40, 20, 1, 0, 0, 30, 100, 0, 80, 2}},
        {5, 70, {20, 60, 0, 0, 0, 1, 100, 50, 60, -60, 10, 0, 0, 0, 100, 40}},
        {5, 71, {20, 40, 90, 100, 140, 60, -3, -4, 120, 200, 255, 1, 0, 0, 40, 12, 0, 30}},
        {5, 85, {20, 12, 40, 2, 9, 255, 240, 120, 10, 10, 140, 100}},
        {5, 85, {20, 8, 30, 3, -12, 120, 255, 200}},
        {6, 97, {20, 40, 1, 8, 10, 10, 140, 100}},
        {7, 111, {0, 5, 14, 10, 0, 20, 160, 90, 2, 2, 3, 1, 4, 800}},
        {5, 111, {0, 6, 20, 20, 10, 10, 140, 100, 1, 1, 1, 2, 5, 300}},
        {5, 138, {20, 60, 8, 8, 0, 1, 20, 100, 80, 60, 120, 90, -1, -2, 0, 4, 8, 0, 0, 0, 1, 10, 0, 30}},
        {6, 138, {20, 20, 20, 20, 0, 1, 30, 90, 80, 60, 100, 80, 2, -2, 0, 6, 6, 0, 0, 0, 0, 12, 0, 40}},
        {7, 138, {20, 20, 20, 20, 0, 1, 30, 90, 80, 60, 100, 80, 2, -2, 0, 6, 6, 0, 0, 0, 1, 12, 0, 40}},
    };
    expect_sheet("kinds-special-particle", rows, [](EffectStack& stack, const SheetRow& row) {
        // The fog follows the pointer across the screen; the sparkles and streaks get a base put.
        stack.pointer_x = 40;
        stack.pointer_y = 50;
        // Both kinds stand on layer 5 in the rows above, which is why the layer number is fixed
        // here; a row for either kind on another layer would need that layer's number.
        if (row.kind == 42 || row.kind == 85) {
            stack.pictures[4] = test_pictures::new_screen(kW, kH);
            stack.set_layer_picture(5, 4);
        }
    });
}

TEST(SpecialParticleKinds, WanderersPauseOneFrameBetweenRuns) {
    EffectStack stack(8, 400, 300);
    const std::int32_t values[] = {0, 8, 8, 1, 0, 1, 1, 1, 3, 0, 40};
    // Index 3 is the number of sprites, one here, so at(0) below reads the whole list. Index 8 is
    // the run length of 3 from which the countdown restarts.
    stack.set_effect(5, 27, values, std::size(values));
    std::vector<float> xs;
    std::vector<std::int32_t> left;
    for (int f = 0; f < 9; ++f) {
        run_frames(stack, 1);
        const Particle q = particles(stack, 5).at(0);
        xs.push_back(q.x);
        left.push_back(q.value);
    }
    // Three moving frames, then a frame whose counters are reset and nothing moves.
    EXPECT_EQ(left, (std::vector<std::int32_t>{2, 1, 0, 3, 2, 1, 0, 3, 2}));
    // The countdown goes from 0 back to 3 at indexes 3 and 7, so on those frames x must repeat the
    // frame before exactly.
    EXPECT_EQ(xs[3], xs[2]);
    EXPECT_EQ(xs[7], xs[6]);
    // A pausing sprite (value 0) is not drawn.
    stack.states[5].list_a[11] = 0;
    // Word 11 is the first particle's value, written straight into the raw list; a change to the
    // record layout has to be followed here and in the sparkle test. The countdown stood at 2
    // after nine frames, so this write is what hides the sprite.
    EXPECT_EQ(draw_layer(stack, 5).pixels, background().pixels);
}

TEST(SpecialParticleKinds, SparkleCycle) {
    EffectStack stack(8, kW, kH);
    // One sparkle in a 1 by 1 area at (60, 40): the random placement has a single outcome, so the
    // pixel read below is known to be its centre.
    const std::int32_t values[] = {20, 1, 60, 40, 1, 1};
    stack.set_effect(5, 42, values, std::size(values));
    run_frames(stack, 1);
    auto& list = stack.states[5].list_a;
    ASSERT_EQ(Particle::count(list), 1u);
    struct Case {
        std::int32_t phase;
        bool drawn;
        std::uint32_t centre;
    };
    // v = 255 * min(t, 20 - t) / 10: phase 0 invisible, phase 10 white, phase 1 (v = 25) grey 25.
    for (const Case& c : {Case{0, false, 0}, Case{10, true, 0xFFFFFF}, Case{1, true, 0x191919}, Case{19, true, 0x191919}}) {
        // Setting the phase directly and drawing without another update frees each case from the
        // random start and from the case before it. Phase 19 gives min(19, 1) = 1, hence the same
        // grey as phase 1.
        list[11] = static_cast<std::uint32_t>(c.phase);
        Framebuffer fb(kW, kH);
        stack.draw_range(fb, 5, 5);
        EXPECT_EQ(fb.pixels[40 * kW + 60], c.centre) << c.phase;
        // The left side is true as soon as one pixel is not black, so phase 0 must leave the whole
        // frame untouched, not just the centre.
        EXPECT_EQ(std::count(fb.pixels.begin(), fb.pixels.end(), 0u) != static_cast<std::ptrdiff_t>(fb.pixels.size()),
                  c.drawn)
            << c.phase;
    }
}

TEST(SpecialParticleKinds, PetalsDriftAwayUnlessTheyRestart) {
    for (const std::int32_t restart : {0, 1}) {
        EffectStack stack(8, kW, kH);
        const std::int32_t values[] = {20, 30, 8, 8, 0, 1, 80, 60, 10, -100, 0, restart};
        stack.set_effect(5, 70, values, std::size(values));
        run_frames(stack, 200);
        const auto petals = particles(stack, 5);
        const bool all_away = std::all_of(petals.begin(), petals.end(), [](const Particle& q) { return q.x < -64; });
        // Without a restart every petal must have passed x = -64. With it, one petal short of that
        // line is enough here, but the next check still needs something visible.
        EXPECT_EQ(all_away, restart == 0);
        EXPECT_EQ(draw_layer(stack, 5).pixels == background().pixels, restart == 0);
    }
}

TEST(SpecialParticleKinds, StreaksWithoutSpeedStayPut) {
    EffectStack stack(8, kW, kH);
    const std::int32_t values[] = {20, 10, 30, 2, 0};
    stack.set_effect(5, 85, values, std::size(values));
    run_frames(stack, 1);
    // Taken after the frame that sets the streaks up. The comparison is exact and by index, so the
    // list must also keep its order.
    const auto before = particles(stack, 5);
    run_frames(stack, 50);
    const auto after = particles(stack, 5);
    ASSERT_EQ(before.size(), 10u);
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].x, before[i].x);
        EXPECT_EQ(after[i].y, before[i].y);
    }
}

TEST(SpecialParticleKinds, FogStartsAt200IsWipedBy64AndRegrowsTo220) {
    EffectStack stack(8, 16, 16);  // a 4 x 4 grid
    stack.pointer_x = 9;
    stack.pointer_y = 8;  // cell (2, 2)
    const std::int32_t values[] = {20, 8, 1, 0};  // R = 4, k = 1; no regrowth
    stack.set_effect(5, 97, values, std::size(values));
    run_frames(stack, 1);
    // Cells are 4 pixels wide, so the four direct neighbours lie 4 pixels away, within R, while
    // the diagonal ones lie about 5.7 away and keep 200. One wipe gives 200 - 64 = 136.
    const std::vector<std::uint8_t> once = {200, 200, 200, 200,  //
                                            200, 200, 136, 200,  //
                                            200, 136, 136, 136,  //
                                            200, 200, 136, 200};
    EXPECT_EQ(stack.states[5].bytes, once);
    // With the first frame this makes four wipes: 200, 136, 72, 8, then 0, where the byte must
    // stop instead of wrapping round.
    run_frames(stack, 3);
    EXPECT_EQ(stack.states[5].bytes[10], 0);
    EXPECT_EQ(stack.states[5].bytes[0], 200);
    // Drawn: a clear cell leaves the screen, a fogged one mixes toward (235, 240, 245).
    Framebuffer fb(16, 16);
    stack.draw_range(fb, 5, 5);
    EXPECT_EQ(fb.pixels[8 * 16 + 8], 0u);
    // The fog level is the weight out of 256, and over a black screen only the fog's share
    // remains: 183, 187 and 191.
    EXPECT_EQ(fb.pixels[0], ((235u * 200 >> 8) << 16) | ((240u * 200 >> 8) << 8) | (245u * 200 >> 8));

    // Regrowth: 32 cells a frame, never above 220.
    const std::int32_t regrow[] = {20, 8, 1, 32};
    stack.set_effect(5, 97, regrow, std::size(regrow));
    run_frames(stack, 60);
    const auto& grid = stack.states[5].bytes;
    // The pointer goes on wiping the cells near it, so only the maximum is checked: some cell
    // reached 220 and none passed it.
    EXPECT_EQ(*std::max_element(grid.begin(), grid.end()), 220);
}

TEST(SpecialParticleKinds, SavedLayersKeepTheSetupLimits) {
    // Counts that size lists and loops, pushed past their limits as a saved layer could: each
    // kind builds and steps as it would at the limit, with the same random draws.
    struct Case {
        std::int32_t kind;
        std::size_t param;
        std::int32_t limit;
        std::size_t items;  // list length at the limit
    };
    // The fog expects 0 items because it keeps its grid in bytes, not in list_a.
    const std::vector<Case> cases = {
        {27, 3, 16, 16}, {42, 1, 64, 64}, {85, 1, 64, 64}, {70, 1, 256, 256},
        {71, 1, 256, 256}, {138, 1, 256, 256}, {111, 1, 40, 40}, {97, 3, 32, 0},
    };
    for (const Case& c : cases) {
        const auto run = [&](std::int32_t value) {
            EffectStack stack(8, kW, kH);
            stack.set_effect(5, c.kind, nullptr, 0);
            // Written after set_effect, so the limit has to hold where the kind builds and steps,
            // not only at setup.
            stack.layers[5].params[c.param] = value;
            // 128 is the upper limit of the diameter; the test for kMax tells the saved run from
            // the limited one.
            if (c.kind == 97) stack.layers[5].params[1] = value == kMax ? kMax : 128;  // the wiping diameter too
            run_frames(stack, 3);
            draw_layer(stack, 5);
            // The generator's state is compared too, since equal lists could hide extra draws made
            // for items past the limit.
            return std::tuple{stack.states[5].list_a, stack.states[5].bytes, stack.rng.state};
        };
        const auto limited = run(c.limit);
        const auto saved = run(kMax);
        EXPECT_EQ(Particle::count(std::get<0>(saved)), c.items) << c.kind;
        EXPECT_EQ(saved, limited) << c.kind;
    }
    // A fog diameter below the limit wipes as the limit does.
    EffectStack a(8, kW, kH), b(8, kW, kH);
    const std::int32_t values[] = {20, 8, 1, 0};
    a.set_effect(5, 97, values, std::size(values));
    b.set_effect(5, 97, values, std::size(values));
    // The 8 that the other stack keeps is the smallest diameter, so both must wipe the same cells.
    b.layers[5].params[1] = -kMax;
    run_frames(a, 1);
    run_frames(b, 1);
    EXPECT_EQ(a.states[5].bytes, b.states[5].bytes);
}

TEST(SpecialParticleKinds, HugeWandererSizeWithoutPictureDrawsItsLinesEnds) {
    // Sprites of 2^31 pixels fall back to lines from far off the screen; only the on-screen
    // part is walked, and it ends at the sprite's position.
    EffectStack stack(8, kW, kH);
    const std::int32_t values[] = {0, kMax, kMax, 16};
    stack.set_effect(5, 27, values, std::size(values));
    run_frames(stack, 2);
    const Framebuffer fb = draw_layer(stack, 5);
    for (const Particle& q : particles(stack, 5)) {
        const auto x = static_cast<std::size_t>(q.x), y = static_cast<std::size_t>(q.y);
        if (x < kW && y < kH) {
            EXPECT_EQ(fb.pixels[y * kW + x], 0x141414u);
        }
    }
}

TEST(SpecialParticleKinds, WalkersHeldAtTheLeftEdgeWhenTheAreaIsNarrow) {
    EffectStack stack(8, kW, kH);
    // The area is 20 wide and the sprite 32, so the right limit would be 30 + 20 - 32 = 18, left
    // of the edge at 30. The left edge wins, and x can only be 30.
    const std::int32_t values[] = {0, 12, 32, 8, 30, 10, 20, 50, 1, 1, 1, 2, 6, 500};
    stack.set_effect(5, 111, values, std::size(values));
    run_frames(stack, 10);
    for (const Particle& q : particles(stack, 5)) {
        EXPECT_EQ(q.x, 30.0f);
        EXPECT_GE(q.y, 10.0f);
        EXPECT_LE(q.y, 52.0f);  // p5 + p7 - p3
    }
}

TEST(SpecialParticleKinds, FirefliesWithoutRespawnLeaveAnEmptyScreen) {
    EffectStack stack(8, kW, kH);
    const std::int32_t values[] = {20, 30, 16, 16, 0, 1, 50, 100, 80, 60, 100, 100, -2, -3, 0, 3, 4, 0, 0, 0, 0};
    stack.set_effect(5, 138, values, std::size(values));
    run_frames(stack, 1);
    // Shows that living flies are visible; otherwise the empty screen at the end would prove
    // nothing.
    EXPECT_NE(draw_layer(stack, 5).pixels, background().pixels);
    run_frames(stack, 8);  // a life of 3 + 4 frames
    const auto flies = particles(stack, 5);
    // Dead flies keep their place in the list with alive cleared, so the size stays 30 and drawing
    // has to skip them.
    EXPECT_EQ(flies.size(), 30u);
    EXPECT_TRUE(std::none_of(flies.begin(), flies.end(), [](const Particle& q) { return q.alive; }));
    EXPECT_EQ(draw_layer(stack, 5).pixels, background().pixels);
}

}  // namespace
}  // namespace corvale
