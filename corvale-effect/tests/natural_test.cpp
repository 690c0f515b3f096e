// Natural kinds: particles (12, 13, 14, 51, 56, 102), light and distortion (15, 18, 22, 24, 83,
// 100) and picture warps (82, 91, 92, 93), and the row-offset draw.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "corvale/effect/stack.hpp"
#include "kind_stage.hpp"
#include "natural.hpp"

namespace corvale {
namespace {

using namespace kind_stage;

std::uint32_t at(const Framebuffer& fb, std::int64_t x, std::int64_t y) {
    return fb.pixels[static_cast<std::size_t>(y) * fb.width + static_cast<std::size_t>(x)];
}

TEST(NaturalKindSheets, EachKindMatchesItsSheet) {
    const std::vector<SheetRow> rows = {
        {5, 12, {20, 0, 3, 24}},          // no picture: ellipses, all four groups
        {7, 12, {20, 0, 2, 16}},          // cells of the keyed picture
        {5, 13, {20, -20, 40, 12, 18, 180, 200}},
        {5, 14, {}},
        {5, 51, {20, 8, 20, 100, 140, 20, 60, 40, 100, 60, 3}},
        {6, 56, {20, 3, 2, 3, 2, 1, 50, 4}},
        {6, 102, {20, 3, 300, 40, -15, 80, 60, 20, 40}},
        {6, 15, {20, 0}},
        {6, 18, {20, 6, 1}},
        {6, 22, {20, 30, 60, 2, 200}},
        {6, 24, {20, 70, 80, 4}},
        {6, 83, {20, 40, 255, 220, 120, 20, 50, 30, 43, 80, 60, 0, 0, 100}},
        {6, 100, {20, 12, 6, 40, 30, 0, 0, 1, 20, 40, 60, 1, 0, 0}},
        {6, 100, {20, 12, 6, 40, 30, 1, 45, 1, 20, 40, 60}},
        {6, 82, {20, 110, 14, 40, 100, 50, 300, 60, 0, 1, 40, -20, 0, 30}},
        {7, 82, {20, 90, 0, 30, 80, 60, 200, 100, 1}},
        {6, 91, {20, 40, 10, 90, -1, 40, 20, 1}},
        {6, 92, {20, 10, 20, 14, 50, 1, 1, -1, 0, 5, 4, 1}},
        {7, 92, {20, 8, 10, 10, 50, 1, 1, -1, 1}},
        {6, 93, {20, 30, 40, 400, 80, 0, 60, 3, 100, 80, 25, -1}},
    };
    expect_sheet("kinds-natural", rows, [](EffectStack& stack, const SheetRow& row) {
        // The picture warps and the sway over the full frame read pictures in screen coordinates.
        if (row.kind == 91 || row.kind == 92 || row.kind == 93 || row.kind == 82)
            stack.set_rects(row.layer, 20, 10, 0, 0, 20, 10, 0, 0);
    });
}

TEST(NaturalKinds, PetalsHideGroupThreeAndRainCopiesItsGrey) {
    // Particle i belongs to group i mod 4: the default groups 0..2 never draw group 3.
    EffectStack stack = stage();
    const std::int32_t four[] = {20, 3, 3, 4};  // only group 3
    stack.set_effect(5, 12, four, 4);
    EXPECT_NE(draw_layer(stack, 5).pixels, background().pixels);
    const std::int32_t defaults[] = {20, 0, 2, 1};  // one particle: group 0
    stack.set_effect(5, 12, defaults, 4);
    EXPECT_NE(draw_layer(stack, 5).pixels, background().pixels);
    const std::int32_t hidden[] = {20, 3, 0, 64};  // p2 below p1: only group 3
    stack.set_effect(5, 12, hidden, 4);
    const auto& list = stack.states[5].list_a;
    draw_layer(stack, 5);
    ASSERT_EQ(fx::natural::Particle::count(list), 64u);
    for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(fx::natural::Particle::load(list, i).group, static_cast<std::int32_t>(i % 4));

    // Rain given values up to p5 draws in p5's grey.
    const std::int32_t grey[] = {20, 0, 30, 5, 30, 90};
    stack.set_effect(5, 13, grey, std::size(grey));
    EXPECT_EQ(stack.layers[5].params[6], 90);
    EXPECT_EQ(stack.layers[5].params[7], 90);
    const Framebuffer fb = draw_layer(stack, 5);
    std::size_t grey_pixels = 0;
    for (std::uint32_t p : fb.pixels) grey_pixels += p == 0x5A5A5Au;
    EXPECT_GT(grey_pixels, 30u * 20);
}

TEST(NaturalKinds, FlareChainHoldsItsEndPoints) {
    // At count = total A = (p4, p5) and B = (p8, p9); the chain ends mirrored from A about B.
    EffectStack stack = stage();
    const std::int32_t values[] = {10, 1, 0, 0, 40, 30, 0, 0, 80, 60, 0};
    stack.set_effect(5, 51, values, std::size(values));
    run_frames(stack, 14);
    EXPECT_EQ(stack.layers[5].count, 10);
    // One element at x = 0.5: A + (B - A) = B. Discs only with p10 = 0.
    const Framebuffer fb = draw_layer(stack, 5);
    EXPECT_NE(at(fb, 81, 61), at(background(), 81, 61));
    EXPECT_NE(at(fb, 81 + 10, 61), at(background(), 81 + 10, 61));  // radius at least 12
    EXPECT_EQ(at(fb, 40, 30), at(background(), 40, 30));
    // A ring leaves its inside alone.
    const std::int32_t ring[] = {10, 1, 0, 0, 40, 30, 0, 0, 80, 60, 1};
    stack.set_effect(5, 51, ring, std::size(ring));
    stack.layers[5].count = 10;
    const Framebuffer ringed = draw_layer(stack, 5);
    EXPECT_EQ(at(ringed, 81, 61), at(background(), 81, 61));
}

TEST(NaturalKinds, TilingSpeedsAndTheTilingLimit) {
    EffectStack stack = stage();
    const std::int32_t values[] = {20, 5, 0, 4, 0, 0, 50};
    stack.set_effect(6, 56, values, std::size(values));
    run_frames(stack, 1);
    const auto& list = stack.states[6].list_b;
    ASSERT_EQ(list.size(), 16u);
    EXPECT_EQ((std::vector<std::uint32_t>(list.begin() + 8, list.begin() + 12)),
              (std::vector<std::uint32_t>{500, 250, 125, 62}));
    // Without jitter every tiling moves by its speed modulo the picture width (60 pixels).
    const std::vector<std::uint32_t> before(list.begin(), list.begin() + 4);
    run_frames(stack, 1);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(list[i], (before[i] + list[8 + i]) % 6000) << i;

    // A saved layer with 1000 tilings keeps to the four the list holds, in step and draw.
    stack.layers[6].params[3] = 1000;
    stack.layers[6].params[1] = std::numeric_limits<std::int32_t>::max();
    stack.layers[6].params[4] = std::numeric_limits<std::int32_t>::max();
    stack.layers[6].params[7] = 1;
    run_frames(stack, 3);
    draw_layer(stack, 6);
    EXPECT_EQ(list.size(), 16u);
    stack.set_effect(6, 56, values, std::size(values));
    stack.layers[6].params[3] = 1000;
    draw_layer(stack, 6);
    EXPECT_EQ(stack.states[6].list_b.size(), 16u);
    // Speeds scaled from the extremes saturate instead of overflowing.
    const std::int32_t extreme[] = {20, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 4,
                                    0, 0, std::numeric_limits<std::int32_t>::min()};
    stack.set_effect(6, 56, extreme, std::size(extreme));
    run_frames(stack, 1);
    EXPECT_EQ(static_cast<std::int32_t>(stack.states[6].list_b[8]), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(static_cast<std::int32_t>(stack.states[6].list_b[9]), std::numeric_limits<std::int32_t>::max());
}

TEST(NaturalKinds, ShakeHeldAtItsLastOffset) {
    // Run once: at count = total the offset is (0, A): the frame moved down by A, the top row
    // repeated above.
    EffectStack stack(8, kW, kH);
    const std::int32_t values[] = {10, 5, 1};
    stack.set_effect(5, 18, values, std::size(values));
    run_frames(stack, 12);
    EXPECT_EQ(stack.layers[5].count, 10);
    const Framebuffer back = background();
    const Framebuffer fb = draw_layer(stack, 5);
    for (std::int64_t y = 0; y < kH; ++y)
        for (std::int64_t x = 0; x < kW; x += 7) ASSERT_EQ(at(fb, x, y), at(back, x, std::max<std::int64_t>(y - 5, 0))) << y;
    // Looping: the count wraps to 0 at the total.
    const std::int32_t looping[] = {10, 5, 0};
    stack.set_effect(5, 18, looping, std::size(looping));
    run_frames(stack, 10);
    EXPECT_EQ(stack.layers[5].count, 0);
}

TEST(NaturalKinds, ReflectionMirrorsRowsBelowTheLine) {
    EffectStack stack(8, kW, kH);
    const std::int32_t values[] = {20, 60, 100, 0};
    stack.set_effect(5, 24, values, std::size(values));
    EXPECT_EQ(stack.layers[5].total, 99999);
    const Framebuffer back = background();
    const Framebuffer fb = draw_layer(stack, 5);
    const auto tint = [](std::uint32_t c) {
        return ((((c >> 16) & 0xFF) * 220) >> 8 << 16) | ((((c >> 8) & 0xFF) * 238) >> 8 << 8) | (((c & 0xFF) * 255) >> 8);
    };
    for (std::int64_t y = 0; y < 60; ++y) ASSERT_EQ(at(fb, 33, y), at(back, 33, y)) << y;
    // Row 60 + d reads row 59 - d, shifted by the ripple int(sin(d / 4) * (d / 25 + 2)); at
    // d = 0 the ripple is 0.
    for (std::int64_t x = 0; x < kW; ++x) ASSERT_EQ(at(fb, x, 60), tint(at(back, x, 59))) << x;
    for (std::int64_t d = 0; d < 60; d += 9) {
        const auto o = static_cast<std::int64_t>(std::sin(static_cast<double>(d) * 0.25) * (static_cast<double>(d) * 0.04 + 2));
        ASSERT_EQ(at(fb, 80, 60 + d), tint(at(back, 80 + o, 59 - d))) << d;
    }
}

TEST(NaturalKinds, PlaneBlendsKeyedPicturesAt180) {
    // Transparent without a mask: non-key pixels at 180/256, key pixels leave the frame.
    EffectStack stack = stage();
    Picture flat = Picture::blank(8, 8);
    std::fill(flat.pixels.begin(), flat.pixels.end(), 0xFFFFFFu);
    flat.pixels[0] = 0x000000u;
    flat.pixels[1] = 0x000000u;  // key-coloured: left alone wherever it maps
    stack.pictures[5] = flat;
    const std::int32_t values[] = {20, 10, 0, 0, 200, 100, 500, 100, 1};
    stack.set_effect(5, 82, values, std::size(values));
    const Framebuffer back = background();
    const Framebuffer fb = draw_layer(stack, 5);
    std::size_t blended = 0, kept = 0;
    for (std::int64_t y = 0; y < 10; ++y)
        for (std::int64_t x = 0; x < kW; ++x) {
            const std::uint32_t b = at(back, x, y), c = at(fb, x, y);
            const auto mixed = [&](int bit) { return (((b >> bit) & 0xFF) * 76 + 255 * 180) >> 8; };
            if (c == b) ++kept;
            else {
                ASSERT_EQ(c, (mixed(16) << 16) | (mixed(8) << 8) | mixed(0)) << x << "," << y;
                ++blended;
            }
        }
    EXPECT_GT(blended, 0u);
    EXPECT_GT(kept, 0u);
    for (std::int64_t x = 0; x < kW; ++x) ASSERT_EQ(at(fb, x, 10), at(back, x, 10));
    // A near scale not below the far one raises the far scale.
    const std::int32_t crossed[] = {20, 10, 0, 0, 200, 600, 500};
    stack.set_effect(5, 82, crossed, std::size(crossed));
    EXPECT_EQ(stack.layers[5].params[6], 601);
}

TEST(NaturalKinds, RowOffsetDrawClipsAndMixes) {
    Framebuffer fb(16, 8);
    Picture picture = Picture::blank(6, 4);
    for (std::uint32_t i = 0; i < 24; ++i) picture.pixels[i] = 0x100000u * (i + 1);
    picture.pixels[0] = 0x0000FFu;  // the key
    struct Case {
        const char* name;
        std::int32_t dx, dy, sx, sy, width, rows;
        bool transparent;
        std::vector<std::int32_t> offsets;
        bool masked;
    };
    const Case cases[] = {
        {"plain", 2, 1, 0, 0, 6, 4, false, {}, false},
        {"short offset list", 2, 1, 0, 0, 6, 4, false, {3, -1}, false},
        {"rows above the picture and the frame", 2, -2, 0, -1, 6, 6, false, {}, false},
        {"columns off the picture", 0, 0, -2, 0, 20, 4, false, {}, false},
        {"columns off the frame", 12, 0, 0, 0, 6, 4, false, {-14, 0, 5, 9}, false},
        {"key skipped", 0, 0, 0, 0, 6, 4, true, {}, false},
        {"mask mixes", 0, 0, 0, 0, 6, 4, true, {}, true},
    };
    for (const Case& c : cases) {
        Picture p = picture;
        if (c.masked) {
            p.mask = std::vector<std::uint8_t>(24);
            for (std::size_t i = 0; i < 24; ++i) (*p.mask)[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 0 : (i % 3 == 1 ? 255 : 128));
        }
        std::fill(fb.pixels.begin(), fb.pixels.end(), 0x000808u);
        fx::natural::blit_row_offsets(fb, p, c.dx, c.dy, c.sx, c.sy, c.width, c.rows, c.transparent, c.offsets);
        // The rule, pixel by pixel.
        std::vector<std::uint32_t> expected(16 * 8, 0x000808u);
        for (std::int64_t i = 0; i < c.rows; ++i) {
            const std::int64_t sy = c.sy + i, dy = c.dy + i;
            if (sy < 0 || dy < 0 || sy >= 4 || dy >= 8) continue;
            const std::int64_t off = static_cast<std::size_t>(i) < c.offsets.size() ? c.offsets[static_cast<std::size_t>(i)] : 0;
            for (std::int64_t j = 0; j < c.width; ++j) {
                const std::int64_t sx = c.sx + j, dx = c.dx + off + j;
                if (sx < 0 || dx < 0 || sx >= 6 || dx >= 16) continue;
                const std::uint32_t s = p.pixels[static_cast<std::size_t>(sy * 6 + sx)];
                std::uint32_t& d = expected[static_cast<std::size_t>(dy * 16 + dx)];
                if (!c.transparent) {
                    d = s;
                } else if (!p.mask) {
                    if (s != 0x0000FFu) d = s;
                } else {
                    const std::uint32_t m = (*p.mask)[static_cast<std::size_t>(sy * 6 + sx)];
                    if (m == 255) d = s;
                    else if (m != 0) {
                        const auto ch = [&](int bit) { return ((((d >> bit) & 0xFF) * (256 - m) + ((s >> bit) & 0xFF) * m) >> 8) << bit; };
                        d = ch(16) | ch(8) | ch(0);
                    }
                }
            }
        }
        EXPECT_EQ(fb.pixels, expected) << c.name;
    }
    // Nothing for no rows or an empty picture.
    std::fill(fb.pixels.begin(), fb.pixels.end(), 7u);
    fx::natural::blit_row_offsets(fb, picture, 0, 0, 0, 0, 6, 0, false, {});
    fx::natural::blit_row_offsets(fb, Picture{}, 0, 0, 0, 0, 6, 4, false, {});
    EXPECT_EQ(fb.pixels, std::vector<std::uint32_t>(16 * 8, 7u));
}

// Hostile rectangles and parameters: the warps do work only for rows on the frame.
TEST(NaturalKinds, HugeBandsAndRectanglesStayBounded) {
    EffectStack stack = stage();
    const auto start = std::chrono::steady_clock::now();
    // Kind 92 with a rectangle of 2^31 - 1 rows and columns.
    const std::int32_t sway[] = {20, 10, 20, 14, 50, 1, 1, -1, 0, 5, 4, 1};
    stack.set_effect(6, 92, sway, std::size(sway));
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    stack.set_rects(6, -5, -1000000, kMax, kMax, -5, -1000000, kMax, kMax);
    stack.layers[6].rects[0] = Rect{0, -1000000, 0, 0};
    run_frames(stack, 2);
    const Framebuffer swayed = draw_layer(stack, 6);
    EXPECT_NE(swayed.pixels, background().pixels);
    // Kind 93 with a huge band and crossed depths; kind 91 with a huge row count and fast counts.
    const std::int32_t ripple[] = {20, 10, 20, 1, 100};
    stack.set_effect(6, 93, ripple, std::size(ripple));
    stack.layers[6].params[2] = std::numeric_limits<std::int32_t>::max();
    stack.layers[6].params[3] = 1;
    run_frames(stack, 2);
    EXPECT_NE(draw_layer(stack, 6).pixels, background().pixels);
    const std::int32_t water[] = {20, 0, std::numeric_limits<std::int32_t>::min() + 5, std::numeric_limits<std::int32_t>::max(),
                                  -1, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()};
    stack.set_effect(6, 91, water, std::size(water));
    run_frames(stack, 2);
    draw_layer(stack, 6);
    // Kind 100 and 82 with accumulators at the 32-bit edge.
    const std::int32_t sway_all[] = {20, std::numeric_limits<std::int32_t>::max(), 5, std::numeric_limits<std::int32_t>::max(),
                                     std::numeric_limits<std::int32_t>::max(), 1, 0, 1};
    stack.set_effect(6, 100, sway_all, std::size(sway_all));
    stack.layers[6].params[14] = std::numeric_limits<std::int32_t>::max();
    run_frames(stack, 2);
    draw_layer(stack, 6);
    const std::int32_t plane[] = {20, 60, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()};
    stack.set_effect(6, 82, plane, std::size(plane));
    run_frames(stack, 3);
    EXPECT_EQ(stack.states[6].scratch[8], std::numeric_limits<std::int32_t>::max());
    draw_layer(stack, 6);
    const std::int32_t band[] = {20, 50, 0, 0, 0, 0, 40, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()};
    stack.set_effect(6, 83, band, std::size(band));
    run_frames(stack, 3);
    EXPECT_EQ(static_cast<std::int32_t>(stack.states[6].list_b[0]), std::numeric_limits<std::int32_t>::max());
    draw_layer(stack, 6);
    // Generous: a walk over 2^31 rows would take minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace corvale
