// The special kinds that draw the layer's picture themselves: 37, 39, 77, 80, 84, 94, 104, 109,
// 112, 122, 126 and 133.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "corvale/effect/stack.hpp"
#include "kind_stage.hpp"

namespace corvale {
namespace {

using namespace kind_stage;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

std::uint32_t at(const Framebuffer& fb, std::int64_t x, std::int64_t y) {
    return fb.pixels[static_cast<std::size_t>(y) * fb.width + static_cast<std::size_t>(x)];
}

Framebuffer flat(std::uint32_t w, std::uint32_t h, std::uint32_t colour) {
    Framebuffer fb(w, h);
    std::fill(fb.pixels.begin(), fb.pixels.end(), colour);
    return fb;
}

// A fully opaque picture (mask all 255) of one colour.
Picture solid(std::uint32_t w, std::uint32_t h, std::uint32_t colour) {
    Picture p = Picture::blank(w, h);
    std::fill(p.pixels.begin(), p.pixels.end(), colour);
    p.mask = std::vector<std::uint8_t>(p.pixels.size(), 255);
    return p;
}

TEST(SpecialKindSheets, PictureKindsMatchTheirSheet) {
    const std::vector<SheetRow> rows = {
        {5, 37, {20, 100, 20, 40, 60}},
        {5, 39, {20, 7, 3, 1}},
        {5, 94, {20, -9, 5}},
        {6, 77, {20, 16, 12, 100, 0}},
        {7, 77, {20, 9, 9, 20, 100}},
        {6, 126, {20, 4, 30}},
        {6, 80, {20, 1, 0, 40, 100, 100, 40, 0, 20, 50, 80, 110}},
        {5, 84, {20, 60, 6}},
        {5, 84, {20, 50, 15}},  // slot 15 is empty: a black gap
        {7, 104, {0, 16, 12, 2, 2, 30, 3, 2, 20, 4, 60, 0, 80, 60}},
        {5, 104, {0, 0, 0, 0, 0, 40, 4, 1, 25, 0, 70}},  // slot 5 empty before prepare: dots
        {6, 109, {0, 10, 5, 5, 2, 2}},
        {6, 112, {20, 0, 16}},
        {7, 112, {20, 2, 20, 40, 0, 0, 255, 160, 40}},
        {5, 122, {20, 40, 30, 30, 20, 0, 0, 100, 0, 100, 60, 30, 24, 0, 30, 30, 10, 10, 0, 0, 2, 100, 255, 220,
                  0, 0}},
        {6, 133, {20, 20, 16, 0, 0, 2}},
        {6, 133, {20, 12, 20, 1, 2, 3}},
        {7, 133, {20, 10, 10, 1, 1, 1}},
    };
    expect_sheet("kinds-special-picture", rows, [](EffectStack& stack, const SheetRow& row) {
        // The screen-sized kinds use the new test screen; the spiral's dots keep slot 5 empty.
        if (row.layer == 5 && row.kind != 104) stack.pictures[5] = test_pictures::new_screen(kW, kH);
        if (row.kind == 84) stack.pictures[6] = test_pictures::old_screen(kW, kH);
    });
}

TEST(SpecialPictureKinds, ZoomAndTilesLeaveAScreenSizedPictureUnchanged) {
    struct Case {
        std::int32_t kind;
        std::vector<std::int32_t> values;
        int frames;
    };
    const std::vector<Case> cases = {
        {37, {20}, 0},                           // t = 0: (0, 0, W, H) over the screen
        {39, {20, static_cast<std::int32_t>(kW), 0}, 7},  // a step of one picture width
        {84, {20, 0}, 5},                        // no band: the two fixed parts
        {94, {20, static_cast<std::int32_t>(kW), static_cast<std::int32_t>(kH)}, 4},
        {122, {20, 0, 0, static_cast<std::int32_t>(kW), static_cast<std::int32_t>(kH), 0, 0, 100, 100, 80, 60, 80,
               60},
         3},  // the whole source into a window the screen's size
    };
    const Picture picture = test_pictures::new_screen(kW, kH);
    for (const Case& c : cases) {
        EffectStack stack(8, kW, kH);
        stack.pictures[5] = picture;
        ASSERT_TRUE(stack.set_effect(5, c.kind, c.values.data(), c.values.size()));
        run_frames(stack, c.frames);
        Framebuffer fb = flat(kW, kH, 0x123456);
        stack.draw_range(fb, 5, 5);
        EXPECT_EQ(fb.pixels, picture.pixels) << c.kind;
    }
}

TEST(SpecialPictureKinds, TilesLoopAndWrap) {
    EffectStack stack(8, 100, 50);
    stack.pictures[5] = test_pictures::new_screen(100, 50);
    // Kind 39 with the loop: the count starts again at the total.
    const std::int32_t looping[] = {6, 3, 0, 1};
    stack.set_effect(5, 39, looping, std::size(looping));
    run_frames(stack, 8);
    EXPECT_EQ(stack.layers[5].count, 2);
    // Kind 94: when the count wraps, that frame's step is 1.
    const std::int32_t scroll[] = {0, 7, -3};
    stack.set_effect(5, 94, scroll, std::size(scroll));
    stack.layers[5].total = 5;
    std::vector<std::int32_t> steps, xs;
    for (int f = 0; f < 7; ++f) {
        run_frames(stack, 1);
        steps.push_back(stack.layers[5].params[13]);
        xs.push_back(stack.layers[5].params[14]);
    }
    EXPECT_EQ(steps, (std::vector<std::int32_t>{1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(xs, (std::vector<std::int32_t>{7, 14, 21, 28, 35, 42, 49}));
    EXPECT_EQ(stack.layers[5].params[15], 29);  // 7 steps of -3 on 50 rows, made non-negative
    EXPECT_EQ(stack.layers[5].count, 2);
    // A saved layer's far-apart last count and speed: the step times the speed leaves 64 bits;
    // the offset is still the exact remainder.
    stack.layers[5].params[12] = kMin;
    stack.layers[5].params[1] = kMax;
    stack.layers[5].params[14] = 13;
    stack.layers[5].count = kMax;
    stack.layers[5].total = 0;
    stack.update();
    const std::int64_t d = std::int64_t{kMax} - kMin;
    EXPECT_EQ(stack.layers[5].params[13], kMax);
    EXPECT_EQ(stack.layers[5].params[14], static_cast<std::int32_t>((static_cast<__int128>(d) * kMax + 13) % 100));
}

TEST(SpecialPictureKinds, SpiralSpriteThreeFirstDrawnOnFrameSix) {
    // Sprites 0..3 against sprites 0..2: the fourth only shows from count 6.
    const auto frame = [](std::int32_t sprites, std::int32_t count) {
        EffectStack stack(8, kW, kH);
        const std::int32_t values[] = {0, 8, 8, 1, 1, sprites, 4, 3, 40, 10, 500};
        stack.set_effect(5, 104, values, std::size(values));
        stack.layers[5].count = count;
        Framebuffer fb = background();
        stack.draw_range(fb, 5, 5);
        return fb.pixels;
    };
    EXPECT_EQ(frame(4, 5), frame(3, 5));
    EXPECT_NE(frame(4, 6), frame(3, 6));
}

TEST(SpecialPictureKinds, FlickerWithOnlyTheHiddenStateNeverDraws) {
    EffectStack stack = stage();
    const std::int32_t values[] = {0, 0, 0, 1};
    stack.set_effect(6, 109, values, std::size(values));
    for (int f = 0; f < 30; ++f) {
        run_frames(stack, 1);
        ASSERT_EQ(stack.layers[6].params[16], 2);
        ASSERT_EQ(draw_layer(stack, 6).pixels, background().pixels) << f;
    }
    // Only the shown state: always drawn.
    const std::int32_t shown[] = {0, 0, 5, 0};
    stack.set_effect(6, 109, shown, std::size(shown));
    for (int f = 0; f < 12; ++f) {
        run_frames(stack, 1);
        ASSERT_EQ(stack.layers[6].params[16], 1);
        ASSERT_NE(draw_layer(stack, 6).pixels, background().pixels) << f;
    }
}

TEST(SpecialPictureKinds, SweepBandOfFourHasASoftEdgeOfOne) {
    EffectStack stack(8, 10, 1);
    stack.pictures[5] = solid(10, 1, 0x101010);
    const std::int32_t values[] = {15, 0, 2, 25};  // band 4, edge 1; course 10 + 1 + 4
    stack.set_effect(5, 112, values, std::size(values));
    stack.layers[5].count = 5;  // pos 5: d = column - 1; lit at d = 1, 2, 3
    Framebuffer fb = flat(10, 1, 0);
    stack.draw_range(fb, 5, 5);
    std::vector<std::uint32_t> expected(10, 0x101010);
    for (int c : {2, 3, 4}) expected[static_cast<std::size_t>(c)] = 0xFFFFFF;
    EXPECT_EQ(fb.pixels, expected);
}

TEST(SpecialPictureKinds, ZoomWindowIsThirtyTwoSquareAtItsSmallest) {
    EffectStack stack(8, kW, kH);
    stack.pictures[5] = solid(kW, kH, 0xFFFFFF);
    const std::int32_t values[] = {20, 40, 30, 80, 60, 0, 0, 100, 0, 80, 60, 0, 0};
    stack.set_effect(5, 122, values, std::size(values));
    Framebuffer fb = flat(kW, kH, 0);
    stack.draw_range(fb, 5, 5);
    for (std::int64_t y = 0; y < kH; ++y)
        for (std::int64_t x = 0; x < kW; ++x) {
            const bool inside = x >= 64 && x < 96 && y >= 44 && y < 76;
            ASSERT_EQ(at(fb, x, y), inside ? 0xFFFFFFu : 0u) << x << "," << y;
        }
}

TEST(SpecialPictureKinds, RevealCellsFullAndPart) {
    struct Case {
        std::int32_t growth;
        std::vector<std::uint32_t> second;  // cell 1 at columns 32, 47, 48 of row 0 and column 32 of row 16
    };
    // u = 4 and o = 6: cell 0 whole, cell 1 at half.
    const std::vector<Case> cases = {
        {0, {0x7E7E7E, 0x7E7E7E, 0x7E7E7E, 0x7E7E7E}},  // mask 255 at 50 percent: k = 127
        {1, {0xFFFFFF, 0xFFFFFF, 0, 0xFFFFFF}},  // half the width
        {2, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0}},  // half the height
    };
    for (const Case& c : cases) {
        EffectStack stack(8, 64, 32);
        stack.pictures[5] = solid(64, 32, 0xFFFFFF);
        const std::int32_t values[] = {8, 32, 32, 0, c.growth, 4};
        stack.set_effect(5, 133, values, std::size(values));
        stack.layers[5].count = 6;
        Framebuffer fb = flat(64, 32, 0);
        stack.draw_range(fb, 5, 5);
        EXPECT_EQ(at(fb, 0, 0), 0xFFFFFFu);
        EXPECT_EQ(at(fb, 31, 31), 0xFFFFFFu);
        EXPECT_EQ((std::vector<std::uint32_t>{at(fb, 32, 0), at(fb, 47, 0), at(fb, 48, 0), at(fb, 32, 16)}), c.second)
            << c.growth;
    }
}

TEST(SpecialPictureKinds, SplitGapComesFromItsPictureOrIsBlack) {
    EffectStack stack(8, 100, 4);
    stack.pictures[5] = solid(100, 4, 0x0000FF);
    stack.pictures[3] = solid(100, 4, 0x00FF00);
    const std::int32_t values[] = {10, 20, 3};
    for (const std::int32_t gap : {3, -1, 99, kMin}) {
        stack.set_effect(5, 84, values, std::size(values));
        stack.layers[5].params[2] = gap;
        stack.layers[5].count = 10;  // g = b = 20: the gap is columns 30..69
        Framebuffer fb = flat(100, 4, 0xFFFFFF);
        stack.draw_range(fb, 5, 5);
        EXPECT_EQ(at(fb, 29, 1), 0x0000FFu);
        EXPECT_EQ(at(fb, 30, 1), gap == 3 ? 0x00FF00u : 0u) << gap;
        EXPECT_EQ(at(fb, 69, 1), gap == 3 ? 0x00FF00u : 0u) << gap;
        EXPECT_EQ(at(fb, 70, 1), 0x0000FFu);
    }
}

TEST(SpecialPictureKinds, BlurSizesFromASavedLayerKeepTheirLimits) {
    // A saved layer asking for blur sizes far past 256: drawn as the limited sizes are.
    for (const std::int32_t kind : {77, 126}) {
        EffectStack stack = stage();
        const std::int32_t values[] = {20, 16, 16};
        stack.set_effect(6, kind, values, std::size(values));
        const Framebuffer limited = draw_layer(stack, 6);
        stack.layers[6].params[1] = kMax;
        stack.layers[6].params[2] = kMax;
        const Framebuffer saved = draw_layer(stack, 6);
        stack.layers[6].params[1] = 256;
        stack.layers[6].params[2] = 1;
        EXPECT_EQ(saved.pixels, draw_layer(stack, 6).pixels) << kind;
        EXPECT_NE(saved.pixels, limited.pixels);
    }
}

TEST(SpecialPictureKinds, SavedLayersAtTheIntegerEndsDrawWithoutOverflow) {
    // Products the kinds form from parameters and counts (count * step, p * t, the roll's
    // (height + H) * count, the reveal's cells * steps, the sweep's course) taken at the 32-bit
    // ends; the sanitizer build checks the arithmetic, this build that nothing reaches outside.
    for (const std::int32_t kind : {37, 39, 80, 84, 94, 104, 109, 112, 122, 133}) {
        for (const std::int32_t v : {kMax, kMin}) {
            EffectStack stack = stage();
            stack.pictures[5] = test_pictures::new_screen(kW, kH);
            std::vector<std::int32_t> values(33, v);
            stack.set_effect(5, kind, values.data(), values.size());
            for (std::size_t i = 0; i < 33; ++i) stack.layers[5].params[i] = (i % 3 == 0) ? v : (i % 3 == 1 ? (v == kMax ? kMin : kMax) : 1);
            stack.layers[5].count = kMax;
            stack.layers[5].total = kMax;
            run_frames(stack, 2);
            draw_layer(stack, 5);
            stack.layers[5].count = kMax / 3;
            draw_layer(stack, 5);
        }
    }
}

}  // namespace
}  // namespace corvale
