// Base kinds 0, 2, 66, 73, 75 and 105; shape kinds 87, 88, 89, 114, 115, 116, 117 and 118;
// transform kinds 36, 64, 65, 67 and 140.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "corvale/effect/stack.hpp"
#include "kind_stage.hpp"

namespace corvale {
namespace {

using namespace kind_stage;

std::uint32_t at(const Framebuffer& fb, std::int32_t x, std::int32_t y) {
    return fb.pixels[static_cast<std::size_t>(y) * fb.width + static_cast<std::size_t>(x)];
}

TEST(BaseKindSheets, EachKindMatchesItsSheet) {
    const std::vector<SheetRow> rows = {
        {6, 0, {}},
        {6, 2, {20, 30, 60, 90}},
        {5, 2, {20, 300, -1, -1}},  // no picture: the grey fill, then the saved screen
        {6, 66, {}},
        {6, 73, {}},
        {6, 75, {20, 5, 6}},
        {6, 105, {20, 80, 60, 360}},
        {7, 105, {20, 80, 60, 180, 0, 0, 0, 100, 40, 0, 0, 100, 50}},
    };
    expect_sheet("kinds-base", rows, [](EffectStack& stack, const SheetRow& row) {
        stack.saved_screen = test_pictures::new_screen(kW, kH);
        // The swirl's centre (80, 60) reads the picture at its place plus the centre: put the
        // picture's middle there.
        if (row.kind == 105) {
            const std::int32_t x = 80 - static_cast<std::int32_t>(stack.pictures[row.layer].width / 2);
            const std::int32_t y = 60 - static_cast<std::int32_t>(stack.pictures[row.layer].height / 2);
            stack.set_rects(row.layer, -x, -y, 0, 0, -x, -y, 0, 0);
            stack.update();
        }
    });
}

TEST(ShapeKindSheets, EachKindMatchesItsSheet) {
    const std::vector<SheetRow> rows = {
        {6, 87, {20, 80, 60, 40, 30, 255, 200, 40, 70, 20, 20, 0, 0, 5, 5, 0, 0, 0, 60, 255, 0, 0, 10}},
        {6, 115, {20, 80, 60, 50, 25, 120, 0, 0, 100}},
        {6, 89, {20, 80, 60, 50, 40, 95, 60, 40, 30, 40, 255, 90, 80, 80, 60, 80, 60, 0, 0, 10, 10, 5, 5}},
        {6, 116, {20, 80, 60, 50, 40, 80, 60, 30, 20, 0, 90, 200, 100}},
        {6, 114, {20, 2, 4, 20, 10, 120, 80, 255, 0, 0, 0, 0, 255, 10, 10, 30, 30}},
        {6, 118, {20, 0, 0, 40, 40, 40, 40, -100, -100, -100, 100, 100, 100, 0, 0, 120, 80}},
        {6, 88, {40, 80}},
        {6, 117, {300}},
    };
    expect_sheet("kinds-shape", rows);
}

TEST(TransformKindSheets, EachKindMatchesItsSheet) {
    const std::vector<SheetRow> rows = {
        {6, 36, {}},
        {6, 65, {20, 0, 0, 150, 50, 30, 100, 0, 0, 1, 100, 20, 0, 0, 1, 0, 0, 0, 120, -60, 0}},
        {7, 65, {20, 10, 0, 100, 100, 50, 50, 75, 0, 1}},
        {6, 67, {20, 0, 200, 100, 100, 1, 150, 0, 100, 40, 10, 110}},
        {6, 64, {20, 180, 0, 0, 0, 150, 50, 1, 100, 30, 0, 0, 0, 0, 0, 0, 1, 80, 0, -80}},
        {7, 64, {20, 90, 0, 5, -5, 100, 100, 1, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 40,
                 -20, 60, -40, 80, 20}},
        {6, 140, {20, 1, 1, 45, -45, 0, 0, 200, 100, 50, 150}},
        {7, 140, {20, 2, 0, 30, 0, 0, 0, 100, 100, 100, 100, 100, 20}},
    };
    expect_sheet("kinds-transform", rows);
}

TEST(BaseKinds, FillThenSavedScreenAndWindow) {
    // Kind 2: the first frame fills (red 300 & 0xFF = 44, green and blue copy it), then the saved
    // screen; without a saved screen nothing is drawn from count 1.
    EffectStack stack = stage();
    const std::int32_t grey[] = {20, 300, -1, -1};
    ASSERT_TRUE(stack.set_effect(5, 2, grey, 4));
    EXPECT_EQ(draw_layer(stack, 5).pixels, std::vector<std::uint32_t>(kW * kH, 0x2C2C2Cu));
    run_frames(stack, 1);
    EXPECT_EQ(draw_layer(stack, 5).pixels, background().pixels);
    stack.saved_screen = test_pictures::new_screen(kW, kH);
    EXPECT_EQ(draw_layer(stack, 5).pixels, stack.saved_screen.pixels);
    // p4 shows the saved screen from the start.
    const std::int32_t saved_first[] = {20, 1, 2, 3, 1};
    stack.set_effect(5, 2, saved_first, 5);
    EXPECT_EQ(draw_layer(stack, 5).pixels, stack.saved_screen.pixels);

    // Kind 73 copies the frame after its base put, but not into a smaller saved screen.
    EffectStack capture = stage();
    ASSERT_TRUE(capture.set_effect(6, 73, nullptr, 0));
    capture.saved_screen = Picture::blank(kW, kH - 1);
    const Framebuffer drawn = draw_layer(capture, 6);
    EXPECT_EQ(capture.saved_screen.pixels, std::vector<std::uint32_t>(kW * (kH - 1), 0u));
    capture.saved_screen = Picture::blank(kW + 4, kH);
    draw_layer(capture, 6);
    for (std::uint32_t y = 0; y < kH; ++y)
        ASSERT_TRUE(std::equal(drawn.pixels.begin() + y * kW, drawn.pixels.begin() + (y + 1) * kW,
                               capture.saved_screen.pixels.begin() + y * (kW + 4)))
            << y;

    // Kind 75: first frame, then only inside [p1, p1 + p2); with p15 given the first frame too.
    for (const std::int32_t p15 : {0, 1}) {
        EffectStack window = stage();
        std::vector<std::int32_t> values(16, 0);
        values[0] = 20;
        values[1] = 4;
        values[2] = 2;
        values[15] = p15;
        window.set_effect(6, 75, values.data(), values.size());
        std::vector<bool> shown;
        for (int count = 0; count < 8; ++count) {
            window.layers[6].count = count;
            shown.push_back(draw_layer(window, 6).pixels != background().pixels);
        }
        const std::vector<bool> expected = {p15 == 0, false, false, false, true, true, false, false};
        EXPECT_EQ(shown, expected) << p15;
    }
}

TEST(BaseKinds, SwirlUnwindsAndFarCentresStayDefined) {
    const auto changed = [](const Framebuffer& fb) {
        const Framebuffer back = background();
        std::size_t n = 0;
        for (std::size_t i = 0; i < fb.pixels.size(); ++i) n += fb.pixels[i] != back.pixels[i];
        return n;
    };
    // At count = total the twist has unwound: the frame is the one drawn without a twist.
    EffectStack stack = stage();
    stack.set_rects(7, -45, -35, 0, 0, -45, -35, 0, 0);  // picture centre (35, 25) at the swirl's (80, 60)
    stack.update();
    const std::int32_t twisted[] = {20, 80, 60, 720};
    const std::int32_t plain[] = {20, 80, 60, 0};
    stack.set_effect(7, 105, plain, 4);
    stack.layers[7].count = 3;
    const Framebuffer untwisted = draw_layer(stack, 7);
    stack.set_effect(7, 105, twisted, 4);
    stack.layers[7].count = 3;
    EXPECT_NE(draw_layer(stack, 7).pixels, untwisted.pixels);
    stack.layers[7].count = 20;
    EXPECT_EQ(draw_layer(stack, 7).pixels, untwisted.pixels);
    // A zoom of 50 shows the picture at half size: a quarter of the area.
    const std::int32_t half[] = {20, 80, 60, 0, 0, 0, 0, 100, 100, 0, 0, 50};
    stack.set_effect(7, 105, half, std::size(half));
    const double ratio = static_cast<double>(changed(untwisted)) / static_cast<double>(changed(draw_layer(stack, 7)));
    EXPECT_GT(ratio, 3.5);
    EXPECT_LT(ratio, 4.5);
    // A zoom of 0 (k a thousandfold) with a far centre and the largest twist stays defined.
    const std::int32_t far[] = {20, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                                std::numeric_limits<std::int32_t>::max(), 0, 0, 0, 100, 100, 0, 0, 0};
    stack.set_effect(7, 105, far, std::size(far));
    draw_layer(stack, 7);
    const std::int32_t near[] = {20, 80, 60, std::numeric_limits<std::int32_t>::min(), 0, 0, 0, 100, 100, 0, 0, 0};
    stack.set_effect(7, 105, near, std::size(near));
    draw_layer(stack, 7);
}

TEST(ShapeKinds, PinnedRules) {
    // Kind 114 with a delay of 10, a cut of 10 and total 40 draws from count 10 to 29 only.
    EffectStack stack = stage();
    std::vector<std::int32_t> values = {40, 10, 10, 20, 20, 20, 20, 255, 255, 255, 255, 255, 255, 0, 0, 100, 0};
    stack.set_effect(5, 114, values.data(), values.size());
    std::vector<std::int32_t> drawn;
    for (int count = 0; count < 40; ++count) {
        stack.layers[5].count = count;
        if (draw_layer(stack, 5).pixels != background().pixels) drawn.push_back(count);
    }
    ASSERT_EQ(drawn.size(), 20u);
    EXPECT_EQ(drawn.front(), 10);
    EXPECT_EQ(drawn.back(), 29);
    // Moving over 20 frames: left = 0 + 100 * e / 20.
    stack.layers[5].count = 20;
    const Framebuffer mid = draw_layer(stack, 5);
    EXPECT_EQ(at(mid, 50, 5), 0xFFFFFFu);
    EXPECT_NE(at(mid, 49, 5), 0xFFFFFFu);
    values[0] = 20;
    stack.set_effect(5, 114, values.data(), values.size());
    for (int count = 0; count < 20; ++count) {
        stack.layers[5].count = count;
        EXPECT_EQ(draw_layer(stack, 5).pixels, background().pixels) << count;
    }
    // Kind 88 given one value fills grey; kind 116 with equal ellipses adds nothing.
    const std::int32_t grey[] = {0x1A0};
    stack.set_effect(5, 88, grey, 1);
    EXPECT_EQ(stack.layers[5].total, 9999);
    EXPECT_EQ(draw_layer(stack, 5).pixels, std::vector<std::uint32_t>(kW * kH, 0xA0A0A0u));
    const std::int32_t ring[] = {20, 80, 60, 40, 30, 80, 60, 40, 30, 255, 255, 255, 100};
    stack.set_effect(5, 116, ring, std::size(ring));
    EXPECT_EQ(draw_layer(stack, 5).pixels, background().pixels);
    // Kind 87 given only end values stands still.
    const std::int32_t still[] = {20, 80, 60, 30, 20, 255, 0, 0, 50};
    stack.set_effect(5, 87, still, std::size(still));
    stack.layers[5].count = 3;
    const Framebuffer a = draw_layer(stack, 5);
    stack.layers[5].count = 17;
    EXPECT_EQ(draw_layer(stack, 5).pixels, a.pixels);
    EXPECT_NE(a.pixels, background().pixels);
}

// An odd-sized opaque picture keeps the pivot on a half pixel, so the turned mapping has no ties.
Picture numbered(std::uint32_t w, std::uint32_t h) {
    Picture p = Picture::blank(w, h);
    for (std::uint32_t i = 0; i < w * h; ++i) p.pixels[i] = 0x010000u + i;
    return p;
}

TEST(TransformKinds, QuarterTurnScalesAndZoomZero) {
    EffectStack stack(8, kW, kH);
    stack.pictures[5] = numbered(21, 10);
    stack.set_layer_picture(5, 5);
    stack.set_rects(5, 40, 30, 0, 0, 40, 30, 0, 0);
    stack.update();
    const std::int32_t quarter[] = {20, 90};
    stack.set_effect(5, 64, quarter, 2);
    Framebuffer fb = draw_layer(stack, 5);
    // Pivot (10.5, 5) in the picture, (50.5, 35) on the screen: a quarter turn clockwise puts the
    // top row down the right-hand column, picture (u, v) at screen (55 - v, 25 + u).
    for (std::int32_t v = 0; v < 10; ++v)
        for (std::int32_t u = 0; u < 21; ++u)
            ASSERT_EQ(at(fb, 55 - v, 25 + u), stack.pictures[5].pixels[static_cast<std::size_t>(v) * 21 + static_cast<std::size_t>(u)])
                << u << "," << v;
    EXPECT_EQ(at(fb, 56, 25), at(background(), 56, 25));
    EXPECT_EQ(at(fb, 55, 24), at(background(), 55, 24));
    stack.pictures[5] = numbered(21, 11);
    // Kind 140 with an x scale of 200 doubles the width only.
    const std::int32_t wide[] = {20, 0, 0, 0, 0, 0, 0, 200, 100};
    stack.set_effect(5, 140, wide, std::size(wide));
    fb = draw_layer(stack, 5);
    for (std::int32_t u = 0; u < 42; ++u)
        EXPECT_EQ(at(fb, 40 - 10 + u, 31), stack.pictures[5].pixels[21 + static_cast<std::size_t>(u / 2)]) << u;
    EXPECT_EQ(at(fb, 40 - 11, 31), at(background(), 40 - 11, 31));
    EXPECT_EQ(at(fb, 40 - 10 + 42, 31), at(background(), 40 - 10 + 42, 31));
    // A zoom or scale of 0 draws nothing; an additive black picture leaves the frame as it is.
    for (const auto& values : std::vector<std::vector<std::int32_t>>{{20, 0, 0, 0, 0, 0}, {20, 0, 0, 0, 0, 0, 0, 0, 100}}) {
        stack.set_effect(5, values.size() == 6 ? 64 : 140, values.data(), values.size());
        EXPECT_EQ(draw_layer(stack, 5).pixels, background().pixels);
    }
    // Additive on black: masked fully opaque, so no pixel is skipped as a key.
    stack.pictures[5] = Picture::blank(21, 11);
    stack.pictures[5].mask = std::vector<std::uint8_t>(21 * 11, 255);
    const std::int32_t additive[] = {20, 2, 1, 33};
    stack.set_effect(5, 140, additive, std::size(additive));
    EXPECT_EQ(draw_layer(stack, 5).pixels, background().pixels);
    // The same picture in grey adds its grey.
    std::fill(stack.pictures[5].pixels.begin(), stack.pictures[5].pixels.end(), 0x101010u);
    fb = draw_layer(stack, 5);
    const std::uint32_t under = at(background(), 50, 35);
    EXPECT_EQ(at(fb, 50, 35), under + 0x101010u);
}

TEST(TransformKinds, BezierPathEndsAtTheLastPoint) {
    EffectStack stack(8, kW, kH);
    stack.pictures[5] = numbered(21, 11);
    stack.set_layer_picture(5, 5);
    stack.set_rects(5, 10, 10, 0, 0, 10, 10, 0, 0);
    stack.update();
    std::vector<std::int32_t> values(36, 0);
    values[0] = 20;
    values[5] = 100;
    values[8] = 100;
    values[25] = 1;
    values[28] = 200;
    values[29] = -100;
    values[30] = 300;
    values[31] = -200;
    values[32] = 60;
    values[33] = 70;
    stack.set_effect(5, 64, values.data(), values.size());
    stack.layers[5].count = 20;
    const Framebuffer fb = draw_layer(stack, 5);
    EXPECT_EQ(at(fb, 70, 80), stack.pictures[5].pixels[0]);
    EXPECT_EQ(at(fb, 90, 90), stack.pictures[5].pixels[10 * 21 + 20]);
    EXPECT_EQ(at(fb, 69, 80), at(background(), 69, 80));
}

TEST(TransformKinds, StretchZoomAndPerspectiveRules) {
    EffectStack stack(8, kW, kH);
    stack.pictures[5] = numbered(20, 10);
    stack.set_layer_picture(5, 5);
    stack.update();
    // Kind 36 with the defaults ends in the centred half-size rectangle.
    stack.set_effect(5, 36, nullptr, 0);
    EXPECT_EQ(stack.layers[5].params[3], 80);
    stack.layers[5].count = 20;
    Framebuffer fb = draw_layer(stack, 5);
    EXPECT_EQ(at(fb, 40, 30), stack.pictures[5].pixels[0]);
    EXPECT_EQ(at(fb, 119, 89), stack.pictures[5].pixels[9 * 20 + 19]);
    EXPECT_EQ(at(fb, 39, 30), at(background(), 39, 30));
    EXPECT_EQ(at(fb, 120, 89), at(background(), 120, 89));
    // Kind 65 at half scale keeps the centre; below a pixel nothing is drawn.
    const std::int32_t half[] = {20, 0, 0, 50, 50};
    stack.set_effect(5, 65, half, std::size(half));
    fb = draw_layer(stack, 5);
    EXPECT_EQ(at(fb, 5, 3), stack.pictures[5].pixels[0]);
    EXPECT_EQ(at(fb, 14, 7), stack.pictures[5].pixels[8 * 20 + 18]);
    EXPECT_EQ(at(fb, 4, 3), at(background(), 4, 3));
    const std::int32_t tiny[] = {20, 0, 0, 4, 100};
    stack.set_effect(5, 65, tiny, std::size(tiny));
    EXPECT_EQ(draw_layer(stack, 5).pixels, background().pixels);
    // Huge scales stay defined and draw into the frame only.
    const std::int32_t huge[] = {20, std::numeric_limits<std::int32_t>::max(), 0, std::numeric_limits<std::int32_t>::max(),
                                 std::numeric_limits<std::int32_t>::max()};
    stack.set_effect(5, 65, huge, std::size(huge));
    draw_layer(stack, 5);
    // Kind 67 with equal distances draws every row unscaled, centred; an empty band draws nothing.
    const std::int32_t flat[] = {20, 50, 50, 100, 100, 0};
    stack.set_effect(5, 67, flat, std::size(flat));
    fb = draw_layer(stack, 5);
    for (std::int32_t y : {0, 60, 119})
        for (std::int32_t x = 0; x < static_cast<std::int32_t>(kW); ++x) {
            const std::int32_t sx = x - 80 + 10, sy = y * 10 / 120;
            ASSERT_EQ(at(fb, x, y), sx >= 0 && sx < 20 ? stack.pictures[5].pixels[static_cast<std::size_t>(sy) * 20 + static_cast<std::size_t>(sx)]
                                                       : at(background(), x, y))
                << x << "," << y;
        }
    const std::int32_t empty[] = {20, 0, 0, 100, 100, 0, 0, 0, 100, 100, 40, 40};
    stack.set_effect(5, 67, empty, std::size(empty));
    EXPECT_EQ(draw_layer(stack, 5).pixels, background().pixels);
}

}  // namespace
}  // namespace corvale
