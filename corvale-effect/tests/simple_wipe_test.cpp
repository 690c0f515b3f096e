// Screen wipes: every type against contact sheets (one row a type, columns at counts 0, T/4, T/2,
// 3T/4 and T), plus the exact cases that pin the geometry. See data/README.md for the sheets.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "corvale/effect/simple_wipe.hpp"
#include "corvale/effect/stack.hpp"
#include "corvale/fixtures/golden.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "wipe_compose.hpp"
#include "wipe_pictures.hpp"

namespace corvale {
namespace {

constexpr std::uint32_t kW = 160, kH = 120;
constexpr std::uint32_t kUntouched = 0xFF00FF;  // what a tile shows where the wipe drew nothing

void expect_sheet(const std::string& name, const std::vector<std::uint8_t>& types) {
    const Picture old_picture = test_pictures::old_screen(kW, kH);
    const Picture new_picture = test_pictures::new_screen(kW, kH);
    SimpleWipe wipe;
    constexpr std::int32_t T = 20;
    const std::int32_t counts[] = {0, T / 4, T / 2, 3 * T / 4, T};
    Framebuffer sheet(kW * 5, kH * static_cast<std::uint32_t>(types.size()));
    for (std::size_t row = 0; row < types.size(); ++row) {
        for (std::uint32_t column = 0; column < 5; ++column) {
            Framebuffer tile(kW, kH);
            std::fill(tile.pixels.begin(), tile.pixels.end(), kUntouched);
            wipe.draw(tile, types[row], old_picture, new_picture, counts[column], T, 0, 0, 0, 0);
            test_pictures::place(sheet, tile, column, static_cast<std::uint32_t>(row));
        }
    }
    golden::expect_matches("wipe-" + name, sheet);
}

TEST(WipeSheets, EveryTypeMatchesItsFamilySheet) {
    expect_sheet("blends", {0, 40, 60});
    expect_sheet("slats", {1, 2, 3, 39});
    expect_sheet("diagonals", {4, 5, 65, 66, 67, 68});
    expect_sheet("circles", {6, 7, 8, 9});
    expect_sheet("slides", {10, 11, 12, 13, 14, 15, 16, 17});
    expect_sheet("splits", {18, 19, 20, 21, 22, 41});
    expect_sheet("bounces", {23, 73});
    expect_sheet("ragged", {24, 25, 48, 49, 50, 51, 52, 53});
    expect_sheet("waves", {26, 27});
    expect_sheet("shapes", {28, 29, 30, 31, 32, 33, 78, 79});
    expect_sheet("shatter", {34, 35});
    expect_sheet("sine", {36, 37, 54, 55, 56, 57, 58, 59});
    expect_sheet("mosaic", {38});
    expect_sheet("falling", {42, 43, 44, 45, 46, 47});
    expect_sheet("push", {61, 62, 63, 64});
    expect_sheet("reels", {69, 70, 71, 72, 74, 75, 76, 77});
    expect_sheet("zoom", {80, 81, 82, 83, 84, 85, 86, 87});
    expect_sheet("chevrons", {88, 89, 90, 91, 92, 93, 94, 95});
}

TEST(SimpleWipe, EndsShowOnePictureWholeForEveryType) {
    const Picture old_picture = test_pictures::old_screen(32, 24);
    const Picture new_picture = test_pictures::new_screen(32, 24);
    SimpleWipe wipe;
    for (int type = 0; type < 256; ++type) {
        for (const auto& [count, picture] : {std::pair{0, &old_picture}, std::pair{-5, &old_picture},
                                             std::pair{12, &new_picture}, std::pair{40, &new_picture}}) {
            Framebuffer fb(32, 24);
            wipe.draw(fb, static_cast<std::uint8_t>(type), old_picture, new_picture, count, 12, 0, 0, 0, 0);
            EXPECT_EQ(fb.pixels, picture->pixels) << "type " << type << " count " << count;
        }
    }
}

TEST(SimpleWipe, TypesAbove95AndSmallPicturesDrawNothing) {
    const Picture old_picture = test_pictures::old_screen(32, 24);
    const Picture new_picture = test_pictures::new_screen(32, 24);
    const Picture narrow = test_pictures::new_screen(31, 24);
    SimpleWipe wipe;
    struct Case {
        std::uint8_t type;
        const Picture* second;
        std::int32_t count;
    };
    for (const Case& c : {Case{96, &new_picture, 5}, Case{100, &new_picture, 5}, Case{255, &new_picture, 1},
                          Case{0, &narrow, 5}, Case{0, &narrow, 0}, Case{0, &narrow, 12}}) {
        Framebuffer fb(32, 24);
        std::fill(fb.pixels.begin(), fb.pixels.end(), kUntouched);
        wipe.draw(fb, c.type, old_picture, *c.second, c.count, 12, 0, 0, 0, 0);
        EXPECT_EQ(std::count(fb.pixels.begin(), fb.pixels.end(), kUntouched), 32 * 24) << int(c.type);
    }
}

TEST(SimpleWipe, RandomTablesAreDrawnOncePerScreenSizeWidthFirst) {
    const Picture old_picture = Picture::blank(640, 480);
    const Picture new_picture = Picture::blank(640, 480);
    SimpleWipe wipe;
    EffectRng expected{SimpleWipe::kSeed};
    Framebuffer fb(640, 480);
    wipe.draw(fb, 0, old_picture, new_picture, 0, 10, 0, 0, 0, 0);  // an end frame draws no values
    EXPECT_TRUE(wipe.width_table.empty());
    wipe.draw(fb, 0, old_picture, new_picture, 3, 10, 0, 0, 0, 0);
    ASSERT_EQ(wipe.width_table.size(), 1280u);
    ASSERT_EQ(wipe.height_table.size(), 960u);
    for (std::uint32_t v : wipe.width_table) ASSERT_EQ(v, expected.next());
    for (std::uint32_t v : wipe.height_table) ASSERT_EQ(v, expected.next());
    wipe.draw(fb, 24, old_picture, new_picture, 4, 10, 0, 0, 0, 0);
    EXPECT_EQ(wipe.rng.state, expected.state);
}

TEST(SimpleWipe, SlideFromTheRightAtAQuarter) {
    const Picture old_picture = test_pictures::old_screen(640, 8);
    const Picture new_picture = test_pictures::new_screen(640, 8);
    SimpleWipe wipe;
    Framebuffer fb(640, 8);
    wipe.draw(fb, 11, old_picture, new_picture, 1, 4, 0, 0, 0, 0);
    for (std::uint32_t y = 0; y < 8; ++y) {
        EXPECT_TRUE(std::equal(fb.pixels.begin() + y * 640, fb.pixels.begin() + y * 640 + 480, old_picture.pixels.begin() + y * 640));
        EXPECT_TRUE(std::equal(fb.pixels.begin() + y * 640 + 480, fb.pixels.begin() + (y + 1) * 640,
                               new_picture.pixels.begin() + y * 640));
    }
}

TEST(SimpleWipe, RaggedEdgeWithZeroRandomValuesIsAStraightEdge) {
    const Picture old_picture = test_pictures::old_screen(64, 16);
    const Picture new_picture = test_pictures::new_screen(64, 16);
    SimpleWipe wipe;
    wipe.width_table.assign(128, 0);
    wipe.height_table.assign(32, 0);
    for (std::int32_t count : {1, 5, 9}) {
        Framebuffer fb(64, 16);
        wipe.draw(fb, 24, old_picture, new_picture, count, 10, 0, 0, 0, 0);
        const std::int32_t edge = count * 64 / 10;
        for (std::int32_t y = 0; y < 16; ++y)
            for (std::int32_t x = 0; x < 64; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * 64 + x);
                ASSERT_EQ(fb.pixels[i], x < edge ? new_picture.pixels[i] : old_picture.pixels[i]) << count << " " << x;
            }
    }
}

TEST(SimpleWipe, PinnedFrames) {
    const Picture old_picture = test_pictures::old_screen(kW, kH);
    const Picture new_picture = test_pictures::new_screen(kW, kH);
    SimpleWipe wipe;
    const auto frame = [&](std::uint8_t type, std::int32_t count, std::int32_t total) {
        Framebuffer fb(kW, kH);
        std::fill(fb.pixels.begin(), fb.pixels.end(), kUntouched);
        wipe.draw(fb, type, old_picture, new_picture, count, total, 0, 0, 0, 0);
        return fb;
    };
    // Reels: the last frame before the end already shows the new screen whole.
    EXPECT_EQ(frame(72, 99, 100).pixels, new_picture.pixels);
    // Wave: just before the middle the old screen, shifted, with black where it uncovers; at the
    // middle the new one.
    {
        const Framebuffer fb = frame(27, 9, 20);
        EXPECT_GT(std::count(fb.pixels.begin(), fb.pixels.end(), 0u), 0);
        const Framebuffer mid = frame(27, 10, 20);
        EXPECT_EQ(std::count(mid.pixels.begin(), mid.pixels.end(), 0xFFD080u) > 0, true);
    }
    // Bounce: at c = u the new screen has landed (offset 0).
    EXPECT_EQ(frame(23, 17 * 9 / 17, 17).pixels, new_picture.pixels);
    // Zoom through 83 at the middle: 1/32 of the width (5 columns) over the whole frame.
    {
        const Framebuffer fb = frame(83, 10, 20);
        std::vector<std::uint32_t> row(fb.pixels.begin() + 60 * kW, fb.pixels.begin() + 61 * kW);
        std::sort(row.begin(), row.end());
        EXPECT_LE(std::unique(row.begin(), row.end()) - row.begin(), 6);
    }
    // Cross-fade at the middle: every pixel the half mix (q = 50, weight 128).
    {
        const Framebuffer fb = frame(0, 10, 20);
        for (std::size_t i : {std::size_t{0}, std::size_t{kW * 60 + 70}}) {
            std::uint32_t expected = 0;
            wipe::kernels::mix_row_scalar(&expected, &old_picture.pixels[i], &new_picture.pixels[i], 1, 128);
            EXPECT_EQ(fb.pixels[i], expected);
        }
    }
}

// The cross-fade gives each picture its own percent weight (old at 100 - q, new at q), so at a q
// whose weight is not whole the two weights sum to 255, not 256.
TEST(SimpleWipe, CrossFadeWeighsEachPictureByItsOwnPercent) {
    struct Case {
        std::uint32_t old_colour, new_colour;
        std::int32_t count, total;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0xFFFFFF, 0xFFFFFF, 33, 100, 0xFEFEFE},  // weights 171 + 84
        {0xFFFFFF, 0x000000, 33, 100, 0xAAAAAA},  // the old alone at 171
        {0x000000, 0xFFFFFF, 33, 100, 0x535353},  // the new alone at 84
        {0xFFFFFF, 0xFFFFFF, 1, 2, 0xFFFFFF},     // q = 50: 128 + 128
        {0x804020, 0x20C0FF, 2, 3, 0x4093B2},     // q = 66: 87 + 168, per channel
    };
    for (const Case& c : cases) {
        // 13 wide: the vector loop's whole groups and its scalar tail.
        Picture old_picture = Picture::blank(13, 3), new_picture = Picture::blank(13, 3);
        std::fill(old_picture.pixels.begin(), old_picture.pixels.end(), c.old_colour);
        std::fill(new_picture.pixels.begin(), new_picture.pixels.end(), c.new_colour);
        SimpleWipe wipe;
        Framebuffer fb(13, 3);
        wipe.draw(fb, 0, old_picture, new_picture, c.count, c.total, 0, 0, 0, 0);
        EXPECT_EQ(std::count(fb.pixels.begin(), fb.pixels.end(), c.expected), 13 * 3)
            << std::hex << c.old_colour << " to " << c.new_colour << " at " << std::dec << c.count << "/" << c.total;
    }
}

// Falling rows: which old row each screen row shows (-1: the new row in place). Every row not
// listed in `moved` shows the old row in place when it lies in `kept`, else the new one.
TEST(SimpleWipe, FallingRowsLandWhereTheirStepsPutThem) {
    struct Case {
        std::uint8_t type;
        std::int32_t height, count, total;
        std::pair<std::int32_t, std::int32_t> kept;            // rows [first, last) in place
        std::vector<std::pair<std::int32_t, std::int32_t>> moved;  // screen row <- old row
    };
    const std::vector<Case> cases = {
        // Start 0: i = 20; the old's rows from 20 fall to 20, 21, 23, 26, 30, 35.
        {42, 40, 20, 73, {0, 20}, {{20, 20}, {21, 21}, {23, 22}, {26, 23}, {30, 24}, {35, 25}}},
        // Start 1: i = 20; the old's rows 19, 18, ... rise to 19, 17, 14, 10, 5.
        {44, 40, 20, 73, {20, 40}, {{19, 19}, {17, 18}, {14, 17}, {10, 16}, {5, 15}}},
        // Start 1 far enough for the steps to stop growing at 8: i = 60.
        {44, 80, 60, 118, {60, 80},
         {{59, 59}, {57, 58}, {54, 57}, {50, 56}, {45, 55}, {39, 54}, {32, 53}, {24, 52}, {16, 51}, {8, 50}, {0, 49}}},
        // Start 2: i = 10 of half the travel; both edges crumble away from the middle band.
        {46, 40, 10, 36, {10, 30}, {{9, 9}, {7, 8}, {4, 7}, {0, 6}, {30, 30}, {31, 31}, {33, 32}, {36, 33}}},
    };
    constexpr std::uint32_t kWidth = 8;
    for (const Case& c : cases) {
        const auto height = static_cast<std::uint32_t>(c.height);
        Picture old_picture = Picture::blank(kWidth, height), new_picture = Picture::blank(kWidth, height);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                old_picture.pixels[y * kWidth + x] = 0x100000u | y;
                new_picture.pixels[y * kWidth + x] = 0x200000u | y;
            }
        std::vector<std::int32_t> expected(height, -1);
        for (std::int32_t y = c.kept.first; y < c.kept.second; ++y) expected[static_cast<std::size_t>(y)] = y;
        for (const auto& [row, from] : c.moved) expected[static_cast<std::size_t>(row)] = from;
        // The odd type plays the same map backwards with the pictures exchanged.
        for (const bool reversed : {false, true}) {
            SimpleWipe wipe;
            Framebuffer fb(kWidth, height);
            if (reversed) {
                wipe.draw(fb, static_cast<std::uint8_t>(c.type + 1), new_picture, old_picture, c.total - c.count, c.total,
                          0, 0, 0, 0);
            } else {
                wipe.draw(fb, c.type, old_picture, new_picture, c.count, c.total, 0, 0, 0, 0);
            }
            std::vector<std::int32_t> shown(height);
            for (std::uint32_t y = 0; y < height; ++y) {
                const std::uint32_t p = fb.pixels[y * kWidth];
                ASSERT_TRUE(std::all_of(fb.pixels.begin() + y * kWidth, fb.pixels.begin() + (y + 1) * kWidth,
                                        [p](std::uint32_t q) { return q == p; }));
                if (p >> 20 == 1) {
                    shown[y] = static_cast<std::int32_t>(p & 0xFFFF);
                } else {
                    EXPECT_EQ(p, 0x200000u | y) << "type " << int(c.type) << ": a new row off its place";
                    shown[y] = -1;
                }
            }
            EXPECT_EQ(shown, expected) << "type " << int(c.type) + (reversed ? 1 : 0);
        }
    }
}

TEST(SimpleWipe, OriginsAreClampedToKeepTheFrameInside) {
    const Picture old_picture = test_pictures::old_screen(40, 30);
    const Picture new_picture = test_pictures::new_screen(40, 30);
    SimpleWipe wipe;
    Framebuffer a(20, 10), b(20, 10);
    wipe.draw(a, 10, old_picture, new_picture, 3, 8, 1000, -1000, -7, 2147483647);
    wipe.draw(b, 10, old_picture, new_picture, 3, 8, 20, 0, 0, 20);
    EXPECT_EQ(a.pixels, b.pixels);
}

TEST(WipeCompose, NegativeAndOverlongRunsAreClampedToTheRow) {
    Picture o = Picture::blank(6, 1), n = Picture::blank(6, 1);
    std::fill(o.pixels.begin(), o.pixels.end(), 1u);
    std::fill(n.pixels.begin(), n.pixels.end(), 2u);
    const wipe::Source os{&o, 0, 0}, ns{&n, 0, 0};
    struct Case {
        std::vector<std::int32_t> runs;
        std::vector<std::uint32_t> expected;
    };
    const Case cases[] = {
        {{2, 2, 0, 0}, {1, 1, 2, 2, 1, 1}},
        {{-5, 3, 0, 1}, {2, 2, 2, 2, 1, 1}},  // a negative run takes nothing and keeps the alternation
        {{1, -2147483647 - 1, 2, 9}, {1, 1, 1, 2, 2, 2}},
        {{2147483647, 5, 1, 1}, {1, 1, 1, 1, 1, 1}},
        {{0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        Framebuffer fb(6, 1);
        wipe::row_runs(fb, os, ns, 4, c.runs, false);
        EXPECT_EQ(fb.pixels, c.expected);
    }
    // A band entry whose boundary lies left of the frame starts partly faded in.
    const wipe::BandEntry e = wipe::band_entry(-32, 100, 64, 4);
    EXPECT_EQ(e.lead, 0);
    EXPECT_EQ(e.band, 32);
    EXPECT_EQ(e.first_weight, 128);
    EXPECT_EQ(e.rest, 68);
    const wipe::BandEntry far = wipe::band_entry(-5000000000ll, 100, 64, 4);
    EXPECT_EQ(far.band, 0);
    EXPECT_EQ(far.rest, 100);
    Framebuffer fb(6, 1);
    const wipe::BandEntry hostile[] = {{-9, 2147483647, 256, -3}};
    wipe::row_band(fb, os, ns, 4, hostile, false);
    EXPECT_EQ(fb.pixels, (std::vector<std::uint32_t>{2, 1, 1, 1, 1, 1}));
}

}  // namespace
}  // namespace corvale
