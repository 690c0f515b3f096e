#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvale/gfx/framebuffer.hpp"
#include "corvale/text/font.hpp"

namespace corvale {
namespace {

GlyphBitmap cell(std::uint32_t width, std::uint32_t height, std::uint8_t value) {
    GlyphBitmap glyph;
    glyph.width = width;
    glyph.height = height;
    glyph.advance = static_cast<std::int32_t>(width);
    glyph.coverage.assign(std::size_t{width} * height, value);
    return glyph;
}

std::uint32_t at(const Framebuffer& frame, std::int32_t x, std::int32_t y) {
    return frame.pixels[static_cast<std::size_t>(y) * frame.width + static_cast<std::size_t>(x)];
}

TEST(GlyphBlit, CoverageBlendsIntoTheFrame) {
    Framebuffer frame(8, 4);
    frame.fill_rect(0, 0, 8, 4, 0x00204060);
    GlyphBitmap glyph = cell(3, 1, 0);
    glyph.coverage = {255, 128, 1};
    // Red sits in the low byte of a text colour: 0x3020FF is red 0xFF, green 0x20, blue 0x30.
    font::blit_glyph(frame, 2, 1, glyph, 0x3020FF, std::nullopt);
    EXPECT_EQ(at(frame, 2, 1), 0x00FF2030u);
    const auto mix = [](std::uint32_t c, std::uint32_t old, std::uint32_t u) {
        return (c * u + old * (255 - u)) / 255;
    };
    EXPECT_EQ(at(frame, 3, 1), mix(0xFF, 0x20, 128) << 16 | mix(0x20, 0x40, 128) << 8 | mix(0x30, 0x60, 128));
    EXPECT_EQ(at(frame, 4, 1), mix(0xFF, 0x20, 1) << 16 | mix(0x20, 0x40, 1) << 8 | mix(0x30, 0x60, 1));
    EXPECT_EQ(at(frame, 1, 1), 0x00204060u);
    EXPECT_EQ(at(frame, 5, 1), 0x00204060u);
    ASSERT_EQ(frame.dirty.rects().size(), 1u);
    EXPECT_EQ(frame.dirty.rects()[0], (Rect{2, 1, 3, 1}));
}

TEST(GlyphBlit, RevealFadeRampsAcrossColumns) {
    Framebuffer frame(120, 1);
    const GlyphBitmap glyph = cell(20, 1, 200);
    font::blit_glyph(frame, 95, 0, glyph, 0xFFFFFF, RevealFade{100, 110});
    struct Case {
        std::int32_t x;
        std::uint32_t u;
    };
    // u = 200 * (x - 100) / 10 between the edges; nothing up to the start, all from the end.
    const std::vector<Case> cases = {{99, 0}, {100, 0}, {101, 20}, {105, 100}, {109, 180},
                                     {110, 200}, {114, 200}};
    for (const Case& c : cases) {
        const std::uint32_t v = c.u * 255 / 255;
        EXPECT_EQ(at(frame, c.x, 0), v << 16 | v << 8 | v) << c.x;
    }
    // A fade that leaves nothing of a faint pixel skips it.
    Framebuffer faint(4, 1);
    font::blit_glyph(faint, 0, 0, cell(4, 1, 3), 0xFFFFFF, RevealFade{0, 100});
    EXPECT_EQ(at(faint, 1, 0), 0u);  // 3 * 1 / 100 = 0
}

TEST(GlyphBlit, ClipsButMarksTheWholeCell) {
    Framebuffer frame(10, 10);
    frame.clip = Rect{2, 2, 4, 4};
    font::blit_glyph(frame, 0, 0, cell(5, 5, 255), 0xFFFFFF, std::nullopt);
    std::string drawn;
    for (std::int32_t y = 0; y < 6; ++y) {
        for (std::int32_t x = 0; x < 7; ++x) drawn += at(frame, x, y) ? '#' : '.';
        drawn += '\n';
    }
    EXPECT_EQ(drawn,
              ".......\n"
              ".......\n"
              "..###..\n"
              "..###..\n"
              "..###..\n"
              ".......\n");
    ASSERT_EQ(frame.dirty.rects().size(), 1u);
    EXPECT_EQ(frame.dirty.rects()[0], (Rect{0, 0, 5, 5}));

    // Off the screen, or with a clip wider than the screen, nothing is written out of bounds.
    Framebuffer small(4, 4);
    small.clip = Rect{-100, -100, 1000, 1000};
    for (auto [x, y] : {std::pair{-3, -3}, std::pair{2, 2}, std::pair{2147483640, 0},
                        std::pair{0, -2147483647 - 1}})
        font::blit_glyph(small, x, y, cell(5, 5, 255), 0xFFFFFF, std::nullopt);
    EXPECT_EQ(at(small, 0, 0), 0x00FFFFFFu);
    EXPECT_EQ(at(small, 3, 3), 0x00FFFFFFu);
}

TEST(GlyphBlit, ShadowAndEdgeStyles) {
    struct Case {
        std::uint8_t style;
        std::vector<std::pair<int, int>> edge;
    };
    const std::vector<Case> cases = {
        {0, {{1, 1}}},
        {1, {{0, -1}, {-1, 0}, {1, 0}, {0, 1}}},
        {2, {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}},
        {3, {{1, 0}, {0, 1}, {1, 1}}},
        {4, {{-1, -1}}},
        {5, {{-1, -1}, {0, -1}, {-1, 0}}},
        {6, {{0, -1}, {0, 1}}},
        {7, {{-1, 0}, {1, 0}}},
    };
    const std::uint32_t text = 0x0000FF;        // red
    const std::uint32_t edge = 0xFF0000u << 8;  // blue shadow, with bit 0 clear so far
    for (const Case& c : cases) {
        Framebuffer frame(5, 5);
        font::draw_glyph_with_edge(c.style, frame, 2, 2, cell(1, 1, 255), text, edge | 1, std::nullopt);
        EXPECT_EQ(at(frame, 2, 2), 0x00FF0000u) << int{c.style};  // the glyph is drawn last
        int blue = 0;
        for (auto [dx, dy] : c.edge) {
            EXPECT_EQ(at(frame, 2 + dx, 2 + dy), 0x000000FFu) << int{c.style} << " " << dx << "," << dy;
        }
        for (std::uint32_t p : frame.pixels) blue += p == 0x000000FFu;
        EXPECT_EQ(blue, static_cast<int>(c.edge.size())) << int{c.style};
    }
    // Without bit 0 only the glyph is drawn.
    Framebuffer plain(5, 5);
    font::draw_glyph_with_edge(0, plain, 2, 2, cell(1, 1, 255), text, edge, std::nullopt);
    EXPECT_EQ(at(plain, 3, 3), 0u);
    EXPECT_EQ(at(plain, 2, 2), 0x00FF0000u);
}

// A glyph from the built-in patterns, drawn through the renderer's cache, lands pixel for pixel.
TEST(GlyphBlit, BuiltinGlyphDrawsItsPattern) {
    TextRenderer renderer(24);
    Framebuffer frame(20, 12);
    const auto one = renderer.rasterize_glyph(U'1', 8);  // 4 x 8: pattern bits 7, 5, 3, 1
    font::draw_glyph_with_edge(0, frame, 3, 2, *one, 0xFFFFFF, (0x0000FFu << 8) | 1, std::nullopt);
    std::string drawn;
    for (std::int32_t y = 2; y < 11; ++y) {
        for (std::int32_t x = 3; x < 8; ++x) {
            const std::uint32_t p = at(frame, x, y);
            drawn += p == 0x00FFFFFFu ? '#' : p == 0x00FF0000u ? 's' : p == 0 ? '.' : '?';
        }
        drawn += '\n';
    }
    // Pattern rows 18 38 18 18 18 18 7E 00, with the red shadow one pixel right and down.
    EXPECT_EQ(drawn,
              "..#..\n"
              ".##s.\n"
              "..#s.\n"
              "..#s.\n"
              "..#s.\n"
              "..#s.\n"
              ".###.\n"
              "..sss\n"
              ".....\n");
}

}  // namespace
}  // namespace corvale

namespace corvale {
namespace {

// The blit against its rule written out pixel by pixel, on random cells of awkward widths,
// random backgrounds and colours, with and without a fade, partly clipped.
TEST(GlyphBlit, MatchesThePerPixelRule) {
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 200; ++round) {
        Framebuffer frame(40, 12);
        for (std::uint32_t& p : frame.pixels) p = next() & 0x00FFFFFFu;
        frame.clip = Rect{3, 1, 30, 9};
        GlyphBitmap glyph = cell(1 + next() % 23, 1 + next() % 11, 0);
        // Runs of 1 to 8 cells empty, full or partly covered, so that groups of four empty or
        // full cells (which the blit skips or fills outright) come up as well as mixed ones.
        std::uint32_t run = 0, kind = 0;
        for (std::uint8_t& u : glyph.coverage) {
            if (run == 0) {
                run = 1 + next() % 8;
                kind = next() % 4;
            }
            --run;
            u = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<std::uint8_t>(next());
        }
        const std::int32_t x = static_cast<std::int32_t>(next() % 40) - 8;
        const std::int32_t y = static_cast<std::int32_t>(next() % 12) - 4;
        const std::uint32_t colour = next() & 0xFFFFFF;
        std::optional<RevealFade> fade;
        if (round % 2) fade = RevealFade{static_cast<std::int32_t>(next() % 30), static_cast<std::int32_t>(next() % 40)};

        std::vector<std::uint32_t> expected = frame.pixels;
        const std::uint32_t rgb[3] = {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF};
        for (std::int32_t row = 0; row < static_cast<std::int32_t>(glyph.height); ++row) {
            for (std::int32_t col = 0; col < static_cast<std::int32_t>(glyph.width); ++col) {
                std::int64_t u = glyph.coverage[row * glyph.width + col];
                const std::int32_t px = x + col, py = y + row;
                if (u == 0 || px < 3 || px >= 33 || py < 1 || py >= 10) continue;
                if (fade) {
                    if (px <= fade->start_x) continue;
                    if (px < fade->end_x) u = u * (px - fade->start_x) / (fade->end_x - fade->start_x);
                    if (u == 0) continue;
                }
                std::uint32_t& p = expected[py * 40 + px];
                if (u == 255) {
                    p = rgb[0] << 16 | rgb[1] << 8 | rgb[2];
                    continue;
                }
                std::uint32_t out = 0;
                for (int ch = 0; ch < 3; ++ch) {
                    const std::uint32_t old = (p >> (16 - 8 * ch)) & 0xFF;
                    out |= ((rgb[ch] * u + old * (255 - u)) / 255) << (16 - 8 * ch);
                }
                p = out;
            }
        }
        font::blit_glyph(frame, x, y, glyph, colour, fade);
        ASSERT_EQ(frame.pixels, expected) << "round " << round;
    }
}

}  // namespace
}  // namespace corvale
