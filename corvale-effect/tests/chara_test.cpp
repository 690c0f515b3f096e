// Character-picture kinds 8, 9, 52, 125 and 132, driven through the stack.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "chara.hpp"
#include "corvale/effect/stack.hpp"
#include "corvale/fixtures/golden.hpp"
#include "wipe_pictures.hpp"

namespace corvale {
namespace {

constexpr std::uint32_t kW = 160, kH = 120;

// Layer 6 (drawn transparent) with a 60 x 80 masked character at (50, 20) over the old screen.
EffectStack stage() {
    EffectStack stack(16, kW, kH);
    Picture chara = test_pictures::new_screen(60, 80);
    chara.mask = std::vector<std::uint8_t>(chara.pixels.size());
    for (std::size_t i = 0; i < chara.pixels.size(); ++i) {
        const std::int64_t x = static_cast<std::int64_t>(i % 60) - 30, y = static_cast<std::int64_t>(i / 60) - 40;
        (*chara.mask)[i] = x * x * 16 + y * y * 9 < 30 * 30 * 16 ? 255 : (x * x * 16 + y * y * 9 < 34 * 34 * 16 ? 128 : 0);
    }
    stack.pictures[6] = std::move(chara);
    stack.set_layer_picture(6, 6);
    stack.set_rects(6, 50, 20, 0, 0, 50, 20, 0, 0);  // still; a size of 0 is the picture's
    return stack;
}

Framebuffer draw_at(EffectStack& stack, std::int32_t count) {
    stack.layers[6].count = count;
    Framebuffer fb(kW, kH);
    const Picture back = test_pictures::old_screen(kW, kH);
    fb.pixels = back.pixels;
    stack.draw_range(fb, 6, 6);
    return fb;
}

TEST(CharaKindSheets, EachKindMatchesItsSheet) {
    struct Row {
        std::int32_t kind;
        std::vector<std::int32_t> values;
    };
    const Row rows[] = {
        {8, {}},
        {9, {20, 100, 0, 0, 0, 1, 40, 10, 80, 100, 70, 60, 10, 10, 1, 80, 0, -60}},
        {52, {20}},
        {125, {20, 12, 12, 100, 0}},
        {132, {20, 6, 3, 2}},
    };
    Framebuffer sheet(kW * 3, kH * static_cast<std::uint32_t>(std::size(rows)));
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        EffectStack stack = stage();
        ASSERT_TRUE(stack.set_effect(6, rows[r].kind, rows[r].values.data(), rows[r].values.size()));
        for (std::uint32_t c = 0; c < 3; ++c) {
            // Steps run every frame up to the shown count (kind 132 draws its random moves).
            while (stack.layers[6].count < static_cast<std::int32_t>(c * 10) && stack.layers[6].count < stack.layers[6].total) {
                stack.advance_counts();
                stack.update();
            }
            test_pictures::place(sheet, draw_at(stack, static_cast<std::int32_t>(c * 10)), c, static_cast<std::uint32_t>(r));
        }
    }
    golden::expect_matches("kinds-chara", sheet);
}

TEST(CharaKindSheets, BlitKindsMatchTheirSheet) {
    struct Row {
        std::int32_t kind;
        std::vector<std::int32_t> values;
    };
    const Row rows[] = {
        {40, {20, 12}},
        {61, {20, 0, 1, 1, 20, 0, 0, -40, 30, 40, -10, 100, 20, 0, 20, 0, 0, 0, 0, 0, 20, 0, 0, 150, 60, 40, 100, 0, 20, 0, 0, 90, 0, -90}},
        {90, {20, 255, 255, 255, 3, 2}},
        {99, {20, -120, 60, 0, 0, 0, 0}},
        {124, {20, 0, 0, 100, 0}},
        {127, {20}},
        {131, {20, 200, -100}},
    };
    Framebuffer sheet(kW * 3, kH * static_cast<std::uint32_t>(std::size(rows)));
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        EffectStack stack = stage();
        stack.pictures[12] = test_pictures::old_screen(80, 100);
        ASSERT_TRUE(stack.set_effect(6, rows[r].kind, rows[r].values.data(), rows[r].values.size()));
        for (std::uint32_t c = 0; c < 3; ++c)
            test_pictures::place(sheet, draw_at(stack, static_cast<std::int32_t>(c * 10 + (c == 1 ? 3 : 0))), c,
                                 static_cast<std::uint32_t>(r));
    }
    golden::expect_matches("kinds-blit", sheet);
}

TEST(CharaKinds, BlitKindRules) {
    const Picture back = test_pictures::old_screen(kW, kH);
    // Cross-fade: no usable second picture draws nothing, not even the first.
    for (std::int32_t second : {-1, 13, 99}) {
        EffectStack stack = stage();
        const std::int32_t values[] = {20, second};
        stack.set_effect(6, 40, values, 2);
        EXPECT_EQ(draw_at(stack, 5).pixels, back.pixels) << second;
    }
    // At count 0 the cross-fade shows the layer's picture alone.
    {
        EffectStack fade = stage();
        const EffectStack plain = stage();
        fade.pictures[12] = test_pictures::old_screen(80, 100);
        const std::int32_t values[] = {20, 12};
        fade.set_effect(6, 40, values, 2);
        // mix_two at 100 and 0 percent: inside its mask the layer's picture alone.
        const Framebuffer a = draw_at(fade, 0);
        EXPECT_EQ(a.pixels[static_cast<std::size_t>(60) * kW + 80], plain.pictures[6].pixels[40 * 60 + 30]);
    }
    // Four stages: the move stage of 5 frames holds its end after them.
    {
        EffectStack stack = stage();
        std::vector<std::int32_t> values(12, 0);  // the stages not given default to the move stage
        values[0] = 20;
        values[2] = 1;
        values[4] = 5;
        values[9] = 7;
        values[11] = 100;
        stack.set_effect(6, 61, values.data(), values.size());
        EXPECT_EQ(stack.layers[6].params[14], 5);
        EXPECT_EQ(draw_at(stack, 5).pixels, draw_at(stack, 17).pixels);
        EXPECT_NE(draw_at(stack, 2).pixels, draw_at(stack, 5).pixels);
    }
    // Flash: 2 plain frames, then 3 flash frames, until the total.
    {
        EffectStack stack = stage();
        const std::int32_t values[] = {20, 0, 255, 0, 2, 3};
        stack.set_effect(6, 90, values, std::size(values));
        const std::uint32_t centre = 60 * kW + 80;
        const bool expected[] = {false, false, true, true, true, false, false, true, true, true};
        for (std::int32_t count = 0; count < 10; ++count)
            EXPECT_EQ(draw_at(stack, count).pixels[centre] == 0x00FF00u, expected[count]) << count;
        EXPECT_NE(draw_at(stack, 22).pixels[centre], 0x00FF00u);
    }
    // Greyscale 50 to 50: the same half-grey picture at every count.
    {
        EffectStack stack = stage();
        const std::int32_t values[] = {20, 0, 0, 50, 50};
        stack.set_effect(6, 124, values, std::size(values));
        EXPECT_EQ(draw_at(stack, 0).pixels, draw_at(stack, 13).pixels);
        EXPECT_NE(draw_at(stack, 0).pixels, back.pixels);
    }
    // Additive without a mask ignores the percent.
    {
        EffectStack a = stage(), b = stage();
        a.pictures[6].mask.reset();
        b.pictures[6].mask.reset();
        const std::int32_t low[] = {20, 10, 10}, high[] = {20, 9999, 9999};
        a.set_effect(6, 131, low, 3);
        b.set_effect(6, 131, high, 3);
        EXPECT_EQ(draw_at(a, 4).pixels, draw_at(b, 4).pixels);
        // Saved percents far outside the limits are limited again when drawn.
        b.pictures[6] = a.pictures[6];
        b.layers[6].params[1] = b.layers[6].params[2] = 2147483647;
        draw_at(b, 4);
    }
}

TEST(CharaKinds, SetupDefaultsAndLimits) {
    EffectStack stack(16, kW, kH);
    struct Case {
        std::int32_t kind;
        std::vector<std::int32_t> values;
        std::vector<std::pair<std::size_t, std::int32_t>> expected;
        std::int32_t total;
    };
    const Case cases[] = {
        {8, {7}, {{0, 7}, {1, 50}}, 1},
        {9, {30, 40, 60, 0, 0, 1, 5, 6, 7, 8}, {{10, 5}, {11, 6}, {12, 7}, {13, 8}, {16, 0}}, 30},
        {9, {30, 40, 60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 9}, {{16, 9}, {17, 9}, {18, 9}, {20, 9}}, 30},
        {9, {30}, {{8, static_cast<std::int32_t>(kW)}, {9, static_cast<std::int32_t>(kH)}, {12, static_cast<std::int32_t>(kW)}, {10, 0}}, 30},
        {125, {20, 300, 9}, {{1, 256}, {2, 1}}, 20},
        {125, {20, 3, 300, 150, -4}, {{1, 3}, {2, 85}, {3, 100}, {4, 0}}, 20},
        {132, {20, -5, 3, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 99, 99}, {{1, 0}, {20, 0}, {21, 1}}, 20},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(stack.set_effect(6, c.kind, c.values.data(), c.values.size()));
        for (const auto& [i, v] : c.expected) EXPECT_EQ(stack.layers[6].params[i], v) << "kind " << c.kind << " p[" << i << "]";
        EXPECT_EQ(stack.layers[6].total, c.total);
    }
}

TEST(CharaKinds, ShakeDrawsItsMovesFromTheGenerator) {
    // Ranges of 0 keep the picture still; the generator is left alone.
    EffectStack still = stage();
    const std::int32_t none[] = {20, 0, 0, 1};
    still.set_effect(6, 132, none, 4);
    const std::uint64_t state = still.rng.state;
    const Framebuffer first = draw_at(still, 0);
    for (int f = 0; f < 5; ++f) still.update();
    EXPECT_EQ(draw_at(still, 0).pixels, first.pixels);
    EXPECT_EQ(still.rng.state, state);

    // Interval 1: a new move every other step, dx then dy drawn in that order.
    EffectStack shaken = stage();
    const std::int32_t values[] = {20, 5, 2, 1};
    shaken.set_effect(6, 132, values, 4);
    EffectRng expected = shaken.rng;
    shaken.update();  // p[20] = 1, not above p[21] = 1
    EXPECT_EQ(shaken.rng.state, expected.state);
    shaken.update();
    const std::int32_t dx = static_cast<std::int32_t>(expected.next() % 11) - 5;
    const std::int32_t dy = static_cast<std::int32_t>(expected.next() % 5) - 2;
    EXPECT_EQ(shaken.layers[6].params[24], dx);
    EXPECT_EQ(shaken.layers[6].params[25], dy);
    EXPECT_EQ(shaken.rng.state, expected.state);

    // Ranges at the 32-bit limit, as a saved layer could hold them: no overflow.
    shaken.layers[6].params[1] = 2147483647;
    shaken.layers[6].params[2] = 2147483647;
    shaken.layers[6].params[3] = 2147483647;
    for (int f = 0; f < 4; ++f) shaken.update();
    draw_at(shaken, 3);
}

// The blur's rule written out directly: every output pixel averages its clamped windows.
Framebuffer blur_by_rule(const Picture& pic, std::int32_t x, std::int32_t y, std::int32_t sx, std::int32_t sy,
                         std::int32_t w, std::int32_t h, std::int32_t bw, std::int32_t bh, bool transparent,
                         const Framebuffer& under) {
    Framebuffer fb = under;
    const std::int32_t rx = bw / 2, ry = bh / 2;
    const auto at = [&](std::int64_t c, std::int64_t r) {
        c = std::clamp<std::int64_t>(c, 0, pic.width - 1);
        r = std::clamp<std::int64_t>(r, 0, pic.height - 1);
        return static_cast<std::size_t>(r * pic.width + c);
    };
    for (std::int32_t Y = std::max(y, 0); Y < std::min(fb.height, y + h); ++Y)
        for (std::int32_t X = std::max(x, 0); X < std::min<std::int32_t>(fb.signed_width(), x + w); ++X) {
            std::uint64_t v[4] = {};
            for (std::int32_t j = -ry; j <= ry; ++j) {
                std::uint64_t hsum[4] = {};
                for (std::int32_t i = -rx; i <= rx; ++i) {
                    const std::size_t k = at(sx + (X - x) + i, sy + (Y - y) + j);
                    const std::uint32_t p = pic.pixels[k];
                    const std::uint32_t a = !transparent ? 255 : (pic.mask ? (*pic.mask)[k] : (p == pic.pixels[0] ? 0 : 255));
                    hsum[0] += (p >> 16) & 0xFF;
                    hsum[1] += (p >> 8) & 0xFF;
                    hsum[2] += p & 0xFF;
                    hsum[3] += a;
                }
                for (int c = 0; c < 4; ++c) v[c] += hsum[c] / static_cast<std::uint64_t>(2 * rx + 1);
            }
            const std::uint64_t n = 2 * static_cast<std::uint64_t>(ry) + 1;
            const std::uint32_t r = static_cast<std::uint32_t>(v[0] / n), g = static_cast<std::uint32_t>(v[1] / n),
                                b = static_cast<std::uint32_t>(v[2] / n), a = static_cast<std::uint32_t>(v[3] / n);
            std::uint32_t& d = fb.pixels[static_cast<std::size_t>(Y) * fb.width + static_cast<std::size_t>(X)];
            if (!transparent || a >= 255) {
                if (transparent && v[3] <= static_cast<std::uint64_t>(2 * ry)) continue;
                d = (r << 16) | (g << 8) | b;
            } else if (v[3] > static_cast<std::uint64_t>(2 * ry)) {
                const auto mix = [&](std::uint32_t o, std::uint32_t f) { return (o * (256 - a) + f * a) >> 8; };
                d = (mix((d >> 16) & 0xFF, r) << 16) | (mix((d >> 8) & 0xFF, g) << 8) | mix(d & 0xFF, b);
            }
        }
    return fb;
}

TEST(CharaKinds, BlurEqualsItsRule) {
    std::mt19937 gen(125);
    Picture pic = Picture::blank(23, 17);
    for (auto& p : pic.pixels) p = gen() & 0x00FFFFFF;
    pic.pixels[5] = pic.pixels[0];
    Picture masked = pic;
    masked.mask = std::vector<std::uint8_t>(pic.pixels.size());
    for (auto& m : *masked.mask) m = static_cast<std::uint8_t>(gen() % 3 == 0 ? 0 : gen());
    Framebuffer under(30, 20);
    for (auto& p : under.pixels) p = gen() & 0x00FFFFFF;
    struct Case {
        std::int32_t x, y, sx, sy, w, h, bw, bh;
    };
    const Case cases[] = {{0, 0, 0, 0, 23, 17, 5, 5},    {-4, 3, 2, 1, 30, 30, 2, 1},   {5, -2, -6, 12, 20, 14, 8, 3},
                          {10, 10, 0, 0, 40, 40, 1, 9},  {0, 0, 100, -100, 8, 8, 4, 4}, {29, 19, 0, 0, 1, 1, 256, 1}};
    for (const Case& c : cases) {
        for (const Picture* p : {&pic, &masked}) {
            for (bool transparent : {false, true}) {
                Framebuffer fb = under;
                fx::chara::draw_blurred(fb, *p, c.x, c.y, c.sx, c.sy, c.w, c.h, c.bw, c.bh, transparent);
                EXPECT_EQ(fb.pixels, blur_by_rule(*p, c.x, c.y, c.sx, c.sy, c.w, c.h, c.bw, c.bh, transparent, under).pixels)
                    << c.x << "," << c.y << " from " << c.sx << "," << c.sy << " " << c.w << "x" << c.h << " blur " << c.bw
                    << "x" << c.bh << (p->mask ? " masked" : " keyed") << (transparent ? " transparent" : "");
            }
        }
    }
}

TEST(CharaKinds, SavedBlurSizesAreLimitedWhenDrawn) {
    EffectStack stack = stage();
    const std::int32_t values[] = {20};
    stack.set_effect(6, 125, values, 1);
    stack.layers[6].params[1] = 2147483647;  // as a saved layer could bring it back
    stack.layers[6].params[2] = 2147483647;
    const Framebuffer hostile = draw_at(stack, 20);
    stack.layers[6].params[1] = 256;
    stack.layers[6].params[2] = 1;
    EXPECT_EQ(draw_at(stack, 20).pixels, hostile.pixels);
}

TEST(CharaKinds, ClipOutsideTheDrawRectangleDrawsNothing) {
    EffectStack stack = stage();
    const std::int32_t values[] = {20, 100, 100, 0, 0, 1, 0, 0, 10, 10};
    stack.set_effect(6, 9, values, std::size(values));
    const Picture back = test_pictures::old_screen(kW, kH);
    EXPECT_EQ(draw_at(stack, 5).pixels, back.pixels);
}

}  // namespace
}  // namespace corvale

namespace corvale {
namespace {

// Replays: two stacks given the same calls draw the same frames, random kinds included.
TEST(EffectStackReplay, TwoStacksGivenTheSameCallsDrawTheSameFrames) {
    const auto run = [] {
        EffectStack stack = stage();
        stack.pictures[5] = test_pictures::old_screen(kW, kH);
        stack.pictures[12] = test_pictures::new_screen(kW, kH);
        const std::int32_t shake[] = {30, 9, 7, 1};
        const std::int32_t mosaic[] = {30, 38, 12};
        stack.set_effect(6, 132, shake, std::size(shake));
        stack.set_effect(5, 59, mosaic, std::size(mosaic));
        std::vector<std::vector<std::uint32_t>> frames;
        for (int f = 0; f < 12; ++f) {
            stack.advance_counts();
            stack.update();
            Framebuffer fb(kW, kH);
            stack.draw_all(fb);
            frames.push_back(fb.pixels);
        }
        return frames;
    };
    const auto a = run(), b = run();
    EXPECT_EQ(a, b);
    EXPECT_NE(a[3], a[4]);
}

}  // namespace
}  // namespace corvale
