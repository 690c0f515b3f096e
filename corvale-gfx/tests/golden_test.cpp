// Larger drawings checked against reference images (see corvale/fixtures/golden.hpp and data/README.md). Each
// scene mixes many operations, clipped at every edge, so that a change in any rule shows up as
// changed pixels; the small exact tables in the other tests say which rule it was.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/gfx/picture.hpp"
#include "corvale/fixtures/golden.hpp"

namespace corvale {
namespace {

// No ramp colour can equal this key: red in ramp_picture is x * 5, at most 235, and the key needs
// 255.
constexpr std::uint32_t kKey = 0x00FF00FF;

// 48 x 32: a colour ramp framed by key-coloured pixels, with a round soft mask.
Picture ramp_picture() {
    Picture p = picture::blank(48, 32);
    p.mask = std::vector<std::uint8_t>(p.pixels.size());
    for (std::uint32_t y = 0; y < 32; ++y) {
        for (std::uint32_t x = 0; x < 48; ++x) {
            // Besides the border, every pixel whose x + y is a multiple of 11 gets the key, which
            // puts diagonal key lines inside the picture as well.
            const bool frame = x == 0 || y == 0 || x == 47 || y == 31 || (x + y) % 11 == 0;
            p.pixels[y * 48 + x] = frame ? kKey : (((x * 5) & 255) << 16) | (((y * 8) & 255) << 8) | (((x + y) * 3) & 255);
            // Vertical distance counts 1.5 times, which fits the mask to the 48 x 32 shape. It is
            // 255 up to a distance of 3.75, falls by 12 per unit and reaches 0 at 25: the left
            // edge at mid-height still has about 18, the corners have 0.
            const double d = std::hypot(static_cast<double>(x) - 23.5, (static_cast<double>(y) - 15.5) * 1.5);
            (*p.mask)[y * 48 + x] = static_cast<std::uint8_t>(std::clamp(300.0 - d * 12.0, 0.0, 255.0));
        }
    }
    return p;
}

// 40 x 40 stripes, unmasked.
Picture stripe_picture() {
    Picture p = picture::blank(40, 40);
    // Diagonal bands: x + y from 0 to 4 is blue, 5 to 9 yellow, and so on.
    for (std::uint32_t y = 0; y < 40; ++y)
        for (std::uint32_t x = 0; x < 40; ++x) p.pixels[y * 40 + x] = ((x + y) / 5) % 2 ? 0x00F0E020 : 0x002050C0;
    return p;
}

void checkerboard(Framebuffer& fb) {
    // x and y step in whole cells, so (x + y) / 8 is the cell's column plus row, and its parity
    // alternates the two greys; the cell at (0, 0) is the light one.
    for (std::int32_t y = 0; y < fb.height; y += 8)
        for (std::int32_t x = 0; x < static_cast<std::int32_t>(fb.width); x += 8)
            fb.fill_rect(x, y, 8, 8, ((x + y) / 8) % 2 ? 0x00606060 : 0x00A0A0A0);
}

TEST(Golden, Shapes) {
    Framebuffer fb(160, 120);
    // One row at a time, red rises as blue falls. With 120 rows y * 2 stops at 238, so neither
    // channel spills into its neighbour.
    for (std::int32_t y = 0; y < 120; ++y)
        fb.fill_rect(0, y, 160, 1, (static_cast<std::uint32_t>(y * 2) << 16) | 0x2800u | static_cast<std::uint32_t>(255 - y * 2));
    geo::blend_rect(fb, -10, 10, 70, 40, 255, 255, 255, 50);
    geo::add_rect(fb, 90, -5, 80, 40, -80, 60, 0, 70);
    geo::blend_ellipse(fb, 40, 80, 30, 20, 255, 200, 0, 60);
    geo::add_ellipse(fb, 120, 100, 25, 30, 0, 0, 120, 100);
    // The inner ellipse is off centre, so the band is uneven: about 25 pixels wide on the left (30
    // to 55) but 5 on the right (125 to 130).
    geo::blend_ring(fb, 80, 60, 50, 40, 90, 55, 35, 30, 255, 255, 255, 40);
    // Centred on the corner, so only a quarter of the ring is on the screen.
    geo::add_ring(fb, 0, 0, 30, 30, 0, 0, 20, 20, 100, 0, 100, 100);
    // Sixteen spokes, 22.5 degrees apart. Each one ends off the screen, even the diagonals, which
    // reach 84 across from a centre 80 from the side. Odd spokes set the colour, even ones mix it
    // at 45 percent.
    for (int k = 0; k < 16; ++k) {
        const double angle = k * 3.14159265358979 / 8;
        geo::blend_line(fb, 80, 60, 80 + static_cast<int>(std::cos(angle) * 120), 60 + static_cast<int>(std::sin(angle) * 90),
                        255, 255, 0, k % 2 ? 100 : 45);
    }

    ShapeSpans pie(41, 41);
    const std::int32_t colours[3][3] = {{230, 40, 40}, {40, 200, 60}, {40, 80, 230}};
    // Sector s runs from s to s + 1 thirds of a turn. The one table is rebuilt for each, so it
    // must be drawn before the next build. The strengths are 255, 168 and 208, covering both
    // overwriting and mixing.
    for (int s = 0; s < 3; ++s) {
        pie.build_pie_sector(s + 1, s, 3);
        pie.draw(fb, colours[s][0], colours[s][1], colours[s][2], s == 0 ? 255 : 128 + s * 40, 2, 76);
    }
    ShapeSpans radar(41, 41);
    const std::int32_t values[5] = {10, 6, 8, 3, 9};
    // The index wraps, so the last segment joins value 9 back to the first value, 10, and closes
    // the outline. The table lands at (126, -6) and is cut by the top and right edges.
    for (int i = 0; i < 5; ++i) {
        radar.build_radar_segment(5, i, values[i], values[(i + 1) % 5], 10);
        radar.draw(fb, 250, 250, 250, 180, 126, -6);
    }
    golden::expect_matches("shapes", fb);
}

TEST(Golden, Blits) {
    const Picture a = ramp_picture();
    const Picture b = stripe_picture();
    const auto pa = blitter::pixels_of(a);
    // Dereferencing needs a picture that has a mask; ramp_picture gives it one.
    const auto ma = *blitter::mask_of(a);
    Framebuffer fb(160, 120);
    checkerboard(fb);

    // The nine panels sit on a grid 52 across and 36 down, which leaves 4 pixels of checkerboard
    // between the 48 x 32 pictures.
    blitter::copy(fb, 2, 2, 0, 0, 48, 32, pa, 48);
    blitter::copy_keyed(fb, 54, 2, 0, 0, 48, 32, pa, 48, picture::colour_key(a));
    blitter::copy_masked(fb, 106, 2, 0, 0, 48, 32, pa, 48, ma);
    blitter::blend(fb, 2, 38, 0, 0, 48, 32, pa, 48, 40);
    blitter::blend_keyed(fb, 54, 38, 0, 0, 48, 32, pa, 48, 70);
    blitter::blend_masked(fb, 106, 38, 0, 0, 48, 32, pa, 48, ma, 80);
    blitter::add(fb, 2, 74, 0, 0, 48, 32, pa, 48);
    blitter::add_masked(fb, 54, 74, 0, 0, 48, 32, pa, 48, ma, -60);
    blitter::copy_shifted(fb, 106, 74, 0, 0, 48, 32, pa, 48, ma, false, 60, -30, 0, 80);
    // Along the bottom, each hanging over an edge.
    blitter::copy_grey(fb, -10, 108, 0, 0, 48, 32, pa, 48, std::nullopt, 200, true);
    // Overlaps the previous strip in columns 36 and 37 and the bottom of the panels above, so the
    // order of these calls is part of the reference.
    blitter::copy_tinted_grey(fb, 36, 100, 0, 0, 48, 32, pa, 48, ma, 256, 255, 180, 80, false);
    blitter::soften(fb, 86, 104, 4, 4, 40, 24, pa, 48);
    blitter::stretch(fb, 128, 104, 30, 14, 0, 0, 48, 32, pa, 48, std::nullopt, true, 100);
    // Enlarges an inner part of the picture, starting at (8, 8), across the top right corner, so
    // both the source offset and the clipping affect the result.
    blitter::stretch_shifted(fb, 140, -10, 40, 30, 8, 8, 24, 16, pa, 48, ma, false, 60, 0, 40, 80);
    // The two sources have different row lengths, 40 and 48; swapping them would shear both
    // pictures.
    blitter::mix_two(fb, -20, 30, 40, 40, blitter::pixels_of(b), 40, pa, 48, std::nullopt, ma, 50, 70);
    golden::expect_matches("blits", fb);
}

TEST(Golden, CrossMixAndGlyphMask) {
    const Picture a = ramp_picture();
    const Picture b = stripe_picture();
    Framebuffer fb(96, 64);
    blitter::cross_mix(fb, 10, 5, blitter::pixels_of(a), 48, 40, 20, blitter::pixels_of(b), 40, 60, 50);
    // A round coverage mask painted like a glyph, half off the right edge.
    std::vector<std::uint8_t> coverage(24 * 24);
    // Full coverage up to radius 8, then 80 less per pixel, reaching 0 near 11.2. The outermost
    // pixels lie at least 11.5 from the centre, so the disc fades out before the edge of its box.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            coverage[y * 24 + x] = static_cast<std::uint8_t>(
                std::clamp(255.0 - (std::hypot(x - 11.5, y - 11.5) - 8.0) * 80.0, 0.0, 255.0));
    // Columns 84 to 95 are on the screen, the first 12 of the mask's 24.
    blitter::fill_masked(fb, 84, 4, 0, 0, 24, 24, coverage, 24, 255, 40, 40);
    blitter::fill_masked(fb, 4, 36, 0, 0, 24, 24, coverage, 24, 255, 255, 255);
    golden::expect_matches("crossmix", fb);
}

TEST(Golden, MismatchWritesTheActualFrameAndFails) {
    // Its own folder, so that it never races the real references' tests for the -ACTUAL files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("corvale-golden-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Framebuffer reference(6, 4);
    // Three different channel bytes, so a channel swapped in only the writer or only the reader
    // breaks the equal case below.
    reference.pixels[5] = 0x00123456;
    ASSERT_TRUE(golden::write_png((dir / "probe.png").string(), {6, 4, reference.pixels}));

    golden::expect_matches("probe", reference, dir.string());  // equal: passes, writes nothing
    EXPECT_FALSE(std::filesystem::exists(dir / "probe-ACTUAL.png"));

    Framebuffer drawn = reference;
    drawn.pixels[7] = 0x00FFFFFF;
    // The macro catches the expected failure and passes only if there is exactly one, non-fatal,
    // containing this text. Index 7 in a frame 6 wide is (1, 1).
    EXPECT_NONFATAL_FAILURE(golden::expect_matches("probe", drawn, dir.string()), "1 pixels differ, first at (1, 1)");
    // Read back before the next check, which writes its own 3 x 4 frame to the same file.
    const auto written = golden::read_png((dir / "probe-ACTUAL.png").string());
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->pixels, drawn.pixels);

    // Only the width differs, and the size text shows that the pixels were not compared.
    EXPECT_NONFATAL_FAILURE(golden::expect_matches("probe", Framebuffer(3, 4), dir.string()), "size 3x4 differs");
    EXPECT_NONFATAL_FAILURE(golden::expect_matches("absent", drawn, dir.string()), "no readable reference");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace corvale
