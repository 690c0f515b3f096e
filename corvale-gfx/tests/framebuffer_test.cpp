/*
 * Pins down the frame buffer's basic behaviour: its starting state, clipped fills,
 * nearest-neighbour scaling and the list of dirty rectangles. The list clips each added rectangle
 * to the screen, drops what a stored one already covers and sums the areas. It turns full through
 * too many rectangles, too much area or an explicit call, and then ignores additions until it is
 * cleared. The edge cases matter most here: empty sizes, coordinates at the 32-bit limits and a
 * pixel vector shorter than the frame.
 */
#include "corvale/gfx/framebuffer.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/geo.hpp"

namespace corvale {
namespace {

// The dirty list starts out empty, unlike the drawn list, which the drawn areas test expects to be
// full on a new frame.
TEST(Framebuffer, StartsBlackWithWholeScreenClipAndNoDirtyRects) {
    Framebuffer fb(4, 3);
    EXPECT_EQ(fb.width, 4u);
    EXPECT_EQ(fb.height, 3);
    EXPECT_EQ(fb.pixels, std::vector<std::uint32_t>(12, 0u));
    EXPECT_EQ(fb.clip, (Rect{0, 0, 4, 3}));
    EXPECT_TRUE(fb.dirty.rects().empty());
    EXPECT_FALSE(fb.dirty.is_full());
}

TEST(DirtyRects, ClipsStoresAndCountsArea) {
    DirtyRects list(640, 480);
    // Clipping moves the right and bottom edges to -10 + 20 = 10 and the left and top edges to 0,
    // which leaves 10 by 10. The area counts the clipped size, 100, not the 400 asked for.
    list.add(-10, -10, 20, 20);
    ASSERT_EQ(list.rects().size(), 1u);
    EXPECT_EQ(list.rects()[0], (Rect{0, 0, 10, 10}));
    EXPECT_EQ(list.area(), 100u);

    list.add(630, 470, 50, 50);  // hangs over the right and bottom edges
    ASSERT_EQ(list.rects().size(), 2u);
    EXPECT_EQ(list.rects()[1], (Rect{630, 470, 10, 10}));
    EXPECT_EQ(list.area(), 200u);
}

TEST(DirtyRects, IgnoresRectanglesOffScreenOrEmpty) {
    struct Case {
        std::int32_t x, y, w, h;
    };
    // The first four only touch an edge from outside, which pins the bounds as half-open. In the
    // row with two maximum values x + w does not fit in 32 bits, so a wrapped sum could pass for a
    // rectangle on screen.
    const Case cases[] = {
        {-20, 0, 20, 10},  // x + w = 0
        {0, -5, 10, 5},    // y + h = 0
        {640, 0, 10, 10},  // x = W
        {0, 480, 10, 10},  // y = H
        {5, 5, 0, 10},     {5, 5, 10, -1},
        {std::numeric_limits<std::int32_t>::max(), 0, std::numeric_limits<std::int32_t>::max(), 4},
        {std::numeric_limits<std::int32_t>::min(), 0, 5, 5},
    };
    for (const Case& c : cases) {
        DirtyRects list(640, 480);
        list.add(c.x, c.y, c.w, c.h);
        EXPECT_TRUE(list.rects().empty()) << c.x << "," << c.y << "," << c.w << "," << c.h;
        EXPECT_EQ(list.area(), 0u);
        EXPECT_FALSE(list.is_full());
    }
}

TEST(DirtyRects, SkipsEqualOrContainedButKeepsEnclosing) {
    DirtyRects list(100, 100);
    list.add(10, 10, 20, 20);
    list.add(10, 10, 20, 20);
    list.add(15, 15, 5, 5);
    EXPECT_EQ(list.rects().size(), 1u);
    EXPECT_EQ(list.area(), 400u);
    // Containment is tested in one direction only, new inside stored. The 400 shared pixels are
    // therefore counted twice, giving 2000.
    list.add(0, 0, 40, 40);  // contains the stored one: stored as well, nothing merged
    ASSERT_EQ(list.rects().size(), 2u);
    EXPECT_EQ(list.area(), 400u + 1600u);
}

TEST(DirtyRects, TurnsFullAfter255Rectangles) {
    DirtyRects list(1000, 1000);
    // Each rectangle sits on its own column, so none is dropped as contained. Their total area of
    // 255 is far below 1000 x 1000, which leaves the count as the only possible reason for turning
    // full.
    for (int i = 0; i < 255; ++i) list.add(i, 0, 1, 1);
    ASSERT_EQ(list.rects().size(), 255u);
    EXPECT_FALSE(list.is_full());
    list.add(0, 0, 1, 1);  // equal to a stored one, yet the overflow check comes first
    EXPECT_TRUE(list.is_full());
    EXPECT_EQ(list.rects().size(), 255u);
    list.add(500, 500, 3, 3);
    EXPECT_EQ(list.rects().size(), 255u);

    list.clear();
    EXPECT_FALSE(list.is_full());
    EXPECT_TRUE(list.rects().empty());
    EXPECT_EQ(list.area(), 0u);
    list.add(1, 1, 2, 2);
    EXPECT_EQ(list.rects().size(), 1u);
}

TEST(DirtyRects, FullWhenAreaCoversTheScreen) {
    DirtyRects whole(640, 480);
    whole.add(-5, -5, 700, 500);
    EXPECT_TRUE(whole.is_full());

    // Overlaps count each time, so two halves plus an overlap also reach W x H.
    DirtyRects halves(10, 10);
    // This adds 60 of the 100 pixels. The second rectangle brings the sum to 120, with rows 4 and
    // 5 counted twice.
    halves.add(0, 0, 10, 6);
    EXPECT_FALSE(halves.is_full());
    halves.add(0, 4, 10, 6);
    EXPECT_TRUE(halves.is_full());
}

// With W x H = 0, even an area of 0 reaches the screen size, so a plain area comparison would
// report full. The list must stay empty and not full instead.
TEST(DirtyRects, ZeroSizedListIgnoresEveryAdd) {
    DirtyRects list(0, 0);
    list.add(0, 0, 10, 10);
    list.add(-5, -5, 10, 10);
    EXPECT_TRUE(list.rects().empty());
    EXPECT_FALSE(list.is_full());
}

// Being full is a flag beside the list: setting it neither drops stored rectangles nor raises the
// area to that of the screen.
TEST(DirtyRects, SetFullKeepsTheListUntilCleared) {
    DirtyRects list(100, 100);
    list.add(1, 1, 5, 5);
    list.set_full();
    EXPECT_TRUE(list.is_full());
    ASSERT_EQ(list.rects().size(), 1u);
    EXPECT_EQ(list.area(), 25u);
    list.add(50, 50, 5, 5);  // ignored once full
    EXPECT_EQ(list.rects().size(), 1u);
    EXPECT_EQ(list.area(), 25u);
    list.clear();
    EXPECT_FALSE(list.is_full());
    EXPECT_TRUE(list.rects().empty());
    EXPECT_EQ(list.area(), 0u);
    list.add(50, 50, 5, 5);
    EXPECT_EQ(list.rects().size(), 1u);
}

TEST(Framebuffer, FillRectClipsAndKeepsAllBits) {
    Framebuffer fb(5, 4);
    // The colour has its top byte set to show that the fill stores all 32 bits and does not mask
    // down to 24.
    fb.fill_rect(-3, -3, 100, 100, 0xAB123456u);
    for (std::uint32_t p : fb.pixels) EXPECT_EQ(p, 0xAB123456u);

    Framebuffer part(5, 4);
    // Only columns 3 and 4 of rows 2 and 3 are on screen, so four pixels change.
    part.fill_rect(3, 2, 5, 5, 7u);
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(part.pixels[y * 5 + x], (x >= 3 && y >= 2) ? 7u : 0u) << x << "," << y;
}

TEST(Framebuffer, FillRectWithNothingOnScreenChangesNothing) {
    struct Case {
        std::int32_t x, y, w, h;
    };
    const Case cases[] = {{0, 0, 0, 3}, {0, 0, 3, 0}, {5, 0, 2, 2}, {0, 4, 2, 2}, {-2, 0, 2, 2}, {0, -9, 2, 9},
                          {std::numeric_limits<std::int32_t>::max(), 0, 5, 5}};
    for (const Case& c : cases) {
        Framebuffer fb(5, 4);
        fb.fill_rect(c.x, c.y, c.w, c.h, 1u);
        EXPECT_EQ(fb.pixels, std::vector<std::uint32_t>(20, 0u)) << c.x << "," << c.y << "," << c.w << "," << c.h;
    }
}

TEST(Framebuffer, ScaledPixelsPicksNearestNeighbours) {
    Framebuffer fb(640, 480);
    // Each pixel holds its own position, row in the high 16 bits and column in the low 16, so a
    // scaled pixel tells which source pixel it came from.
    for (std::uint32_t y = 0; y < 480; ++y)
        for (std::uint32_t x = 0; x < 640; ++x) fb.pixels[y * 640 + x] = (y << 16) | x;
    const auto small = fb.scaled_pixels(2, 2);
    EXPECT_EQ(small, (std::vector<std::uint32_t>{(0u << 16) | 0, (0u << 16) | 320, (240u << 16) | 0,
                                                 (240u << 16) | 320}));

    const auto thumb = fb.scaled_pixels(3, 1);
    EXPECT_EQ(thumb, (std::vector<std::uint32_t>{0, 213, 426}));  // 640 / 3 and 1280 / 3, floored

    // Enlarging repeats pixels.
    Framebuffer tiny(2, 1);
    // Column x reads source column x * 2 / 4 rounded down, so 0, 1, 2, 3 read 0, 0, 1, 1.
    tiny.pixels = {5, 9};
    EXPECT_EQ(tiny.scaled_pixels(4, 2), (std::vector<std::uint32_t>{5, 5, 9, 9, 5, 5, 9, 9}));
}

TEST(Framebuffer, ScaledPixelsOfEmptySizes) {
    Framebuffer fb(4, 4);
    EXPECT_TRUE(fb.scaled_pixels(0, 3).empty());
    EXPECT_TRUE(fb.scaled_pixels(3, 0).empty());
    // There is no source pixel to read here, yet the result still has the requested 2 x 2 entries,
    // all zero.
    Framebuffer empty(0, 5);
    EXPECT_EQ(empty.scaled_pixels(2, 2), std::vector<std::uint32_t>(4, 0u));
}

// The pixel list is a public member; a frame buffer whose list was cut below its size is drawn
// into as an empty screen instead of being written or read past its end.
TEST(Framebuffer, PixelListShorterThanItsSizeIsLeftAlone) {
    Framebuffer fb(4, 4);
    // The size still says 4 by 4, which needs 16 pixels, but only 5 remain. The source below has
    // all 16, so the target alone is short.
    fb.pixels.assign(5, 3u);
    fb.fill_rect(0, 0, 4, 4, 7u);
    const std::vector<std::uint32_t> src(16, 9u);
    blitter::copy(fb, 0, 0, 0, 0, 4, 4, src, 4);
    blitter::blend(fb, 0, 0, 0, 0, 4, 4, src, 4, 50);
    geo::blend_rect(fb, 0, 0, 4, 4, 1, 2, 3, 50);
    geo::add_ellipse(fb, 2, 2, 2, 2, 1, 2, 3, 50);
    EXPECT_EQ(fb.pixels, std::vector<std::uint32_t>(5, 3u));
    // Scaling treats the frame as empty too: it returns nine zeros, not the 3s that are still
    // stored.
    EXPECT_EQ(fb.scaled_pixels(3, 3), std::vector<std::uint32_t>(9, 0u));
}

}  // namespace
}  // namespace corvale
