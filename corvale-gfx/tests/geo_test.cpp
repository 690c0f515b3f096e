#include "corvale/gfx/geo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "corvale/gfx/framebuffer.hpp"

namespace corvale {
namespace {

constexpr std::uint32_t kDst = 0x00204080;  // 32, 64, 128

using Points = std::set<std::pair<std::int32_t, std::int32_t>>;

// The pixels that differ from `background`.
Points changed(const Framebuffer& fb, std::uint32_t background) {
    Points out;
    for (std::int32_t y = 0; y < fb.height; ++y)
        for (std::int32_t x = 0; x < static_cast<std::int32_t>(fb.width); ++x)
            if (fb.pixels[y * fb.width + x] != background) out.insert({x, y});
    return out;
}

Framebuffer filled(std::uint32_t w, std::uint32_t h, std::uint32_t colour) {
    Framebuffer fb(w, h);
    std::fill(fb.pixels.begin(), fb.pixels.end(), colour);
    return fb;
}

TEST(Geo, RectChannelRules) {
    struct Case {
        const char* what;
        bool add;
        std::int32_t r, g, b, percent;
        std::uint32_t dst, expected;
    };
    const Case cases[] = {
        {"add -255 red at 100 clears red", true, -255, 0, 0, 100, 0x00FF8040, 0x00008040},
        {"add at 0 changes nothing", true, 255, 255, 255, 0, kDst, kDst},
        {"add 3 at 50 adds 1", true, 3, 3, 3, 50, kDst, 0x00214181},
        {"add -1 at 50 truncates toward zero", true, -1, -1, -1, 50, kDst, kDst},
        {"add saturates", true, 255, 255, 255, 100, kDst, 0x00FFFFFF},
        {"add extreme colour", true, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(), 0, 1, kDst, 0x00FF0080},
        {"blend 100 sets the colour", false, 200, 100, 50, 100, kDst, 0x00C86432},
        {"blend 50 over black", false, 200, 100, 50, 50, 0, 0x00643219},
        {"blend 50", false, 200, 100, 50, 50, kDst, 0x00745259},
        {"blend clamps the percent", false, 200, 100, 50, 400, kDst, 0x00C86432},
        {"blend keeps at most 255", false, 300, 0, 0, 100, kDst, 0x00FF0000},
        {"blend 0 keeps the pixel", false, 200, 100, 50, -3, kDst, kDst},
    };
    for (const Case& c : cases) {
        Framebuffer fb = filled(2, 2, c.dst);
        if (c.add)
            geo::add_rect(fb, 0, 0, 2, 2, c.r, c.g, c.b, c.percent);
        else
            geo::blend_rect(fb, 0, 0, 2, 2, c.r, c.g, c.b, c.percent);
        EXPECT_EQ(fb.pixels, std::vector<std::uint32_t>(4, c.expected)) << c.what << std::hex << " got " << fb.pixels[0];
    }
}

TEST(Geo, RectsClipAtEveryEdge) {
    struct Case {
        std::int32_t x, y, w, h;
        Points expected;
    };
    const Case cases[] = {
        {-1, -1, 2, 2, {{0, 0}}},
        {2, 2, 5, 5, {{2, 2}}},
        {-5, 1, 100, 1, {{0, 1}, {1, 1}, {2, 1}}},
        {0, 0, 0, 3, {}},
        {3, 0, 1, 1, {}},
        {-1, 0, 1, 1, {}},
        {std::numeric_limits<std::int32_t>::max(), 0, std::numeric_limits<std::int32_t>::max(), 1, {}},
    };
    for (const Case& c : cases) {
        Framebuffer a(3, 3), b(3, 3);
        geo::add_rect(a, c.x, c.y, c.w, c.h, 10, 10, 10, 100);
        geo::blend_rect(b, c.x, c.y, c.w, c.h, 10, 10, 10, 100);
        EXPECT_EQ(changed(a, 0), c.expected) << c.x << "," << c.y;
        EXPECT_EQ(changed(b, 0), c.expected) << c.x << "," << c.y;
    }
}

TEST(Geo, BlendRectWideRowsMatchThePixelRule) {
    // Long rows take the vectorised path; every pixel must still follow the rule.
    Framebuffer fb(803, 2);
    for (std::size_t i = 0; i < fb.pixels.size(); ++i) fb.pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) | 0xFF000000u;
    const Framebuffer before = fb;
    geo::blend_rect(fb, 1, 0, 801, 2, 17, 200, 99, 37);
    const std::uint32_t a = 94;
    for (std::int32_t y = 0; y < 2; ++y) {
        for (std::int32_t x = 0; x < 803; ++x) {
            const std::uint32_t d = before.pixels[y * 803 + x];
            std::uint32_t expected = d;
            if (x >= 1 && x <= 801) {
                auto ch = [&](std::uint32_t c, int shift) { return ((c * a + ((d >> shift) & 255) * (256 - a)) >> 8) << shift; };
                expected = ch(17, 16) | ch(200, 8) | ch(99, 0);
            }
            ASSERT_EQ(fb.pixels[y * 803 + x], expected) << x << "," << y;
        }
    }
}

TEST(Geo, EllipseRows) {
    Framebuffer none(5, 5);
    geo::add_ellipse(none, 2, 2, 0, 3, 50, 50, 50, 100);
    geo::blend_ellipse(none, 2, 2, 3, 0, 50, 50, 50, 100);
    EXPECT_TRUE(changed(none, 0).empty());

    Framebuffer small(5, 5);
    geo::add_ellipse(small, 2, 2, 1, 1, 50, 50, 50, 100);
    EXPECT_EQ(changed(small, 0), (Points{{1, 2}, {2, 2}, {3, 2}, {2, 1}, {2, 3}}));
    EXPECT_EQ(small.pixels[2 * 5 + 2], 0x00323232u);

    // rx 3, ry 2: half widths 0, trunc(3 * sqrt(0.75)) = 2, 3, 2, 0.
    Framebuffer wide(7, 5);
    geo::blend_ellipse(wide, 3, 2, 3, 2, 200, 100, 50, 100);
    Points expected{{3, 0}, {3, 4}};
    for (int x = 1; x <= 5; ++x) expected.insert({x, 1}), expected.insert({x, 3});
    for (int x = 0; x <= 6; ++x) expected.insert({x, 2});
    EXPECT_EQ(changed(wide, 0), expected);

    // A huge ellipse covers the screen; only the screen's rows are walked.
    Framebuffer huge(5, 5);
    geo::add_ellipse(huge, 2, 2, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(), 1, 1, 1, 100);
    EXPECT_EQ(changed(huge, 0).size(), 25u);

    // Centre off the top-left corner: only the on-screen quarter is painted.
    Framebuffer corner(4, 4);
    geo::blend_ellipse(corner, 0, 0, 2, 2, 10, 10, 10, 100);
    EXPECT_EQ(changed(corner, 0), (Points{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {0, 2}}));
}

TEST(Geo, RingsAndCrescents) {
    Framebuffer ring(5, 5);
    geo::blend_ring(ring, 2, 2, 2, 2, 2, 2, 1, 1, 255, 255, 255, 100);
    // Inside the outer circle (d^2 <= 4) and outside the inner one (d^2 > 1).
    EXPECT_EQ(changed(ring, 0), (Points{{1, 1}, {3, 1}, {1, 3}, {3, 3}, {2, 0}, {2, 4}, {0, 2}, {4, 2}}));

    Framebuffer crescent(5, 5);
    geo::add_ring(crescent, 2, 2, 2, 2, 3, 2, 2, 2, 255, 0, 0, 100);
    // The inner circle moved right by one leaves the left rim.
    EXPECT_EQ(changed(crescent, 0), (Points{{0, 2}, {1, 1}, {1, 3}, {2, 0}, {2, 4}}));
    EXPECT_EQ(crescent.pixels[2 * 5 + 0], 0x00FF0000u);

    // Radii below 1 count as 1 in the test but the box is still centre +- radius.
    Framebuffer dot(3, 3);
    geo::add_ring(dot, 1, 1, 0, 0, 9, 9, 1, 1, 255, 0, 0, 100);
    EXPECT_EQ(changed(dot, 0), (Points{{1, 1}}));
}

TEST(Geo, LinesFollowBresenhamInEveryDirection) {
    struct Case {
        std::int32_t x0, y0, x1, y1;
        Points expected;
    };
    const Case cases[] = {
        {5, 5, 5, 5, {{5, 5}}},
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {3, 1, 0, 0, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {1, 3, 0, 0, {{1, 3}, {1, 2}, {0, 1}, {0, 0}}},
        {0, 2, 4, 2, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}},
        {6, 0, 6, 2, {{6, 0}, {6, 1}, {6, 2}}},
        {-3, -3, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
        {5, 3, 9, 7, {{5, 3}, {6, 4}, {7, 5}}},  // leaves the 8 x 6 screen at the bottom
        // Far-away ends: the visible part is exact and the walk stops once past the screen.
        {0, 0, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(),
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
        {-100, -100, -50, std::numeric_limits<std::int32_t>::max(), {}},
        {7, 0, std::numeric_limits<std::int32_t>::min(), 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}}},
    };
    for (const Case& c : cases) {
        Framebuffer fb(8, 6);
        geo::blend_line(fb, c.x0, c.y0, c.x1, c.y1, 1, 2, 3, 100);
        EXPECT_EQ(changed(fb, 0), c.expected) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    }
}

// The same line walked point by point from its first end with no shortcut: the points on an
// 8 x 6 screen.
Points plain_walk(std::int64_t x, std::int64_t y, std::int64_t ex, std::int64_t ey) {
    Points out;
    const std::int64_t dx = std::abs(ex - x), dy = -std::abs(ey - y);
    const std::int64_t sx = x < ex ? 1 : -1, sy = y < ey ? 1 : -1;
    std::int64_t err = dx + dy;
    for (;;) {
        if (x >= 0 && y >= 0 && x < 8 && y < 6) out.insert({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
        if (x == ex && y == ey) break;
        const std::int64_t e2 = 2 * err;
        if (e2 >= dy) {
            if (x == ex) break;
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            if (y == ey) break;
            err += dx;
            y += sy;
        }
    }
    return out;
}

TEST(Geo, LineFromFarOffTheScreenDrawsThePointsOfTheWholeWalk) {
    // Starts far before the screen on either axis and in every direction, ends on it or past it:
    // the walk that begins at the screen's edge lights the points the whole walk would.
    const std::int32_t starts[] = {-4000, -999, -77, -1, 3, 8, 13, 450, 3001};
    const std::int32_t ends[] = {-20, 0, 2, 5, 7, 11, 60, 1234};
    for (const std::int32_t x0 : starts)
        for (const std::int32_t y0 : starts)
            for (const std::int32_t x1 : ends)
                for (const std::int32_t y1 : ends) {
                    Framebuffer fb(8, 6);
                    geo::blend_line(fb, x0, y0, x1, y1, 1, 2, 3, 100);
                    ASSERT_EQ(changed(fb, 0), plain_walk(x0, y0, x1, y1)) << x0 << "," << y0 << " -> " << x1 << "," << y1;
                }
    // A line over the whole 32-bit range that crosses the screen: only its few points on it.
    Framebuffer fb(8, 6);
    const std::int32_t lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
    geo::blend_line(fb, lo, lo, hi, hi, 1, 2, 3, 100);
    EXPECT_EQ(changed(fb, 0), (Points{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}));
}

TEST(Geo, LineColourRules) {
    Framebuffer fb = filled(3, 1, kDst);
    geo::blend_line(fb, 0, 0, 0, 0, 300, 100, 50, 100);  // set, low 8 bits: 300 -> 44
    geo::blend_line(fb, 1, 0, 1, 0, 200, 100, 50, 50);
    geo::blend_line(fb, 2, 0, 2, 0, 200, 100, 50, 250);
    EXPECT_EQ(fb.pixels, (std::vector<std::uint32_t>{0x002C6432, 0x00745259, 0x00C86432}));
}

TEST(ShapeSpans, NewTableIsEmpty) {
    const ShapeSpans table(21, 21);
    EXPECT_EQ(table.kind(), ShapeSpans::kKindNone);
    EXPECT_EQ(table.spans(), std::vector<std::int32_t>(84, 0));
    EXPECT_TRUE(ShapeSpans(5, -3).spans().empty());
}

TEST(ShapeSpans, PieQuarterHalfAndWholeDisc) {
    ShapeSpans quarter(21, 21);
    quarter.build_pie_sector(1, 0, 4);
    EXPECT_EQ(quarter.kind(), ShapeSpans::kKindPie);
    ShapeSpans half(21, 21);
    half.build_pie_sector(2, 0, 4);
    ShapeSpans whole(21, 21);
    whole.build_pie_sector(4, 0, 4);
    for (std::int32_t r = 0; r < 21; ++r) {
        const std::int32_t dy = r - 10;
        const std::int32_t t = 81 - dy * dy;
        const std::int32_t v = t >= 0 ? static_cast<std::int32_t>(std::sqrt(static_cast<double>(t))) : -1;
        // Quarter: straight up clockwise to the right, centre included, nothing below the centre.
        if (v >= 0 && r <= 10) {
            EXPECT_EQ(quarter.span_start(r, 0), 10) << r;
            EXPECT_EQ(quarter.span_length(r, 0), v + 1) << r;
        } else {
            EXPECT_EQ(quarter.span_length(r, 0), 0) << r;
        }
        EXPECT_EQ(quarter.span_length(r, 1), 0) << r;
        // Half: the right half down to the bottom (the column below the centre sits at exactly pi).
        EXPECT_EQ(half.span_length(r, 0), v >= 0 ? v + 1 : 0) << r;
        // Whole disc of radius 9.
        if (v >= 0) {
            EXPECT_EQ(whole.span_start(r, 0), 10 - v) << r;
            EXPECT_EQ(whole.span_length(r, 0), 2 * v + 1) << r;
        } else {
            EXPECT_EQ(whole.span_length(r, 0), 0) << r;
        }
    }
}

TEST(ShapeSpans, PieWithAGapAtTheTopHasTwoRunsPerUpperRow) {
    // From 1/8 to 7/8 of a turn: the wedge around straight up is missing.
    ShapeSpans table(21, 21);
    table.build_pie_sector(7, 1, 8);
    // Near the top every pixel lies in the gap.
    for (std::int32_t r = 1; r <= 3; ++r) EXPECT_EQ(table.span_length(r, 0), 0) << r;
    for (std::int32_t r = 5; r < 10; ++r) {
        ASSERT_GT(table.span_length(r, 0), 0) << r;
        ASSERT_GT(table.span_length(r, 1), 0) << r;
        // Mirror images around the centre column.
        const std::int32_t left_end = table.span_start(r, 0) + table.span_length(r, 0) - 1;
        EXPECT_EQ(table.span_start(r, 1), 20 - left_end) << r;
        EXPECT_EQ(table.span_length(r, 1), table.span_length(r, 0)) << r;
    }
    // The centre row is whole (left, centre and right all inside).
    EXPECT_EQ(table.span_start(10, 0), 1);
    EXPECT_EQ(table.span_length(10, 0), 19);
    EXPECT_EQ(table.span_length(10, 1), 0);
}

TEST(ShapeSpans, PieEmptyCases) {
    struct Case {
        std::int32_t w, h, end, start, total;
    };
    const Case cases[] = {{21, 21, 2, 2, 4}, {21, 21, 1, 3, 4}, {21, 3, 4, 0, 4}, {21, 21, 0, 0, 0}, {0, 0, 4, 0, 4}};
    for (const Case& c : cases) {
        ShapeSpans table(c.w, c.h);
        table.build_pie_sector(c.end, c.start, c.total);
        EXPECT_EQ(table.kind(), ShapeSpans::kKindPie);
        EXPECT_EQ(table.spans(), std::vector<std::int32_t>(table.spans().size(), 0));
    }
    // A total below 1 counts as 1 and the end is cut to it: 0..5 of 0 is the whole disc.
    ShapeSpans clamped(21, 21);
    clamped.build_pie_sector(5, 0, 0);
    EXPECT_EQ(clamped.span_length(10, 0), 19);
}

TEST(ShapeSpans, RadarSegments) {
    // Spokes 0 (up) and 1 (right) of four, both at full length 9.5: tips (10, 1) and (20, 10).
    ShapeSpans first(21, 21);
    first.build_radar_segment(4, 0, 10, 10, 10);
    EXPECT_EQ(first.kind(), ShapeSpans::kKindRadar);
    for (std::int32_t r = 0; r < 21; ++r) {
        const std::int32_t len = (r >= 2 && r <= 9) ? ((r - 1) * 10) / 9 : 0;
        EXPECT_EQ(first.span_length(r, 0), len) << r;
        if (len > 0) {
            EXPECT_EQ(first.span_start(r, 0), 10) << r;
        }
    }

    // Spokes 1 (right) and 2 (down): the centre and the right tip share the top row.
    ShapeSpans second(21, 21);
    second.build_radar_segment(4, 1, 10, 10, 10);
    for (std::int32_t r = 0; r < 21; ++r) {
        const std::int32_t len = (r >= 10 && r <= 19) ? 20 - r : 0;
        EXPECT_EQ(second.span_length(r, 0), len) << r;
        if (len > 0) {
            EXPECT_EQ(second.span_start(r, 0), 10) << r;
        }
    }
}

TEST(ShapeSpans, RadarEmptyCases) {
    struct Case {
        std::int32_t w, n, a, b, max;
    };
    const Case cases[] = {
        {21, 2, 10, 10, 10},  // fewer than three spokes
        {21, 5, 0, 0, 10},    // every point at the centre
        {1, 5, 10, 10, 10},   // too narrow to have a radius
    };
    for (const Case& c : cases) {
        ShapeSpans table(c.w, 21);
        table.build_pie_sector(4, 0, 4);  // leftovers must be cleared
        table.build_radar_segment(c.n, 0, c.a, c.b, c.max);
        EXPECT_EQ(table.kind(), ShapeSpans::kKindRadar);
        EXPECT_EQ(table.spans(), std::vector<std::int32_t>(table.spans().size(), 0)) << c.w << "," << c.n;
    }
    // Values beyond the maximum are cut to the full radius.
    ShapeSpans big(21, 21), full(21, 21);
    big.build_radar_segment(4, 0, 1000, 1000, 10);
    full.build_radar_segment(4, 0, 10, 10, 10);
    EXPECT_EQ(big.spans(), full.spans());
}

TEST(ShapeSpans, DrawOverwritesOrMixesAndClips) {
    ShapeSpans table(21, 21);
    table.build_pie_sector(4, 0, 4);
    Framebuffer fb(8, 8);
    table.draw(fb, 200, 100, 50, 255, -10, -10);  // the disc's centre lands on screen (0, 0)
    Points expected;
    for (std::int32_t y = 0; y < 8; ++y) {
        const auto v = static_cast<std::int32_t>(std::sqrt(81.0 - y * y));
        for (std::int32_t x = 0; x <= std::min(v, 7); ++x) expected.insert({x, y});
    }
    EXPECT_EQ(changed(fb, 0), expected);
    EXPECT_EQ(fb.pixels[0], 0x00C86432u);

    Framebuffer mixed(21, 21);
    table.draw(mixed, 200, 100, 50, 128, 0, 0);
    EXPECT_EQ(mixed.pixels[10 * 21 + 10], 0x00643219u);  // (c * 128) / 256 over black

    Framebuffer over = filled(21, 21, kDst);
    table.draw(over, 200, 100, 50, 64, 0, 0);
    // (200*64)/256 + (32*192)/256 = 50 + 24; (100*64)/256 + (64*192)/256 = 25 + 48; 12 + 96.
    EXPECT_EQ(over.pixels[10 * 21 + 10], 0x004A496Cu);
    EXPECT_EQ(over.pixels[0], kDst);
}

}  // namespace
}  // namespace corvale
