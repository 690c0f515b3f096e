/*
 * Pins down the public blits with hand-computed pixels: which screen pixels each one writes, how
 * the percentage, mask, key and colour shift decide the result, and how it rounds. Simple modes go
 * through tables of one-pixel cases, each drawn on a fresh 1 x 1 screen; clipping is tested first
 * as plain arithmetic on rectangles and then by sweeping a small source across a screen. Soften,
 * mix_two, cross_mix and stretch have small pictures of their own, since their results depend on
 * neighbours, a second source or a scale. Screens are often prefilled with a marker value so that
 * an untouched pixel can be told from a drawn one.
 */
#include "corvale/gfx/blitter.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "corvale/gfx/framebuffer.hpp"

namespace corvale {
namespace {

// The six channel values of kSrc and kDst all differ, so a swapped channel or exchanged operands
// change the result. Both top bytes are clear; cases that care about the top byte set it
// themselves.
constexpr std::uint32_t kSrc = 0x00C86432;  // 200, 100, 50
constexpr std::uint32_t kDst = 0x00204080;  // 32, 64, 128

// One source pixel over one screen pixel; the blit under test sees a 1 x 1 picture.
struct PixelCase {
    const char* what;
    // Receives the screen and a view of the one-pixel source. The view is valid only during the
    // call, because the source vector belongs to the loop in run_pixel_cases.
    std::function<void(Framebuffer&, blitter::Pixels)> draw;
    std::uint32_t src;
    std::uint32_t dst;
    // Compared as a full 32-bit value, so each case also states what happens to the top byte.
    std::uint32_t expected;
};

// Gives each case a new screen and source, so no case depends on the one before it. EXPECT_EQ lets
// the rest of the table run after a failure, and the result is printed in hex to match the way the
// table is written.
void run_pixel_cases(const std::vector<PixelCase>& cases) {
    for (const PixelCase& c : cases) {
        Framebuffer fb(1, 1);
        fb.pixels[0] = c.dst;
        const std::vector<std::uint32_t> src{c.src};
        c.draw(fb, src);
        EXPECT_EQ(fb.pixels[0], c.expected) << c.what << ": got 0x" << std::hex << fb.pixels[0];
    }
}

// The braces make a vector with one element of value m; parentheses would ask for m elements.
// Callers pass the returned temporary straight into a blit, where it lives until the call ends.
std::vector<std::uint8_t> one_mask(std::uint8_t m) { return {m}; }

TEST(Blitter, PercentWeights) {
    // The weight is percent * 256 / 100, cut to a whole number and held between 0 and 256: 99
    // gives 253.44 and so 253, and 1 gives 2.56 and so 2. The largest int has to reach 256 as
    // well, although its product with 256 does not fit 32 bits.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{50, 128}, {99, 253}, {100, 256}, {1, 2},   {0, 0},
                                                           {-5, 0},   {150, 256}, {37, 94}, {std::numeric_limits<std::int32_t>::max(), 256}};
    for (const auto& [percent, weight] : cases) EXPECT_EQ(blitter::percent_weight(percent), weight) << percent;
}

TEST(BlitterClip, TableOfEdges) {
    struct Case {
        const char* what;
        // The rectangle as the caller asks for it. A part cut off on one side moves the other side
        // along: dx = -1 with sx = 0 becomes dx = 0, sx = 1 and one column less, while sx = -2
        // with dx = 3 becomes sx = 0, dx = 5 and two columns less.
        std::int32_t dx, dy, sx, sy, w, h;
        std::uint32_t stride;
        // The length of the source list, from which the number of whole rows follows as len /
        // stride: 14 / 4 gives 3 rows and ignores the two spare pixels, and 12 / 13 gives none, so
        // nothing is drawn.
        std::size_t len;
        bool ok;
        // The expected rectangle after clipping. It counts only when ok is true; the zeros in the
        // refused cases are not compared.
        std::int32_t ex, ey, esx, esy, ew, eh;
    };
    // Screen 10 x 8; source 4 x 3 unless stated.
    const Case cases[] = {
        {"inside", 2, 1, 0, 0, 4, 3, 4, 12, true, 2, 1, 0, 0, 4, 3},
        {"destination left", -1, 0, 0, 0, 4, 3, 4, 12, true, 0, 0, 1, 0, 3, 3},
        {"destination top", 0, -2, 0, 0, 4, 3, 4, 12, true, 0, 0, 0, 2, 4, 1},
        {"destination right", 8, 0, 0, 0, 4, 3, 4, 12, true, 8, 0, 0, 0, 2, 3},
        {"destination bottom", 0, 6, 0, 0, 4, 3, 4, 12, true, 0, 6, 0, 0, 4, 2},
        {"source left moves destination", 3, 0, -2, 0, 4, 3, 4, 12, true, 5, 0, 0, 0, 2, 3},
        {"source top moves destination", 0, 0, 0, -1, 4, 3, 4, 12, true, 0, 1, 0, 0, 4, 2},
        {"source right", 0, 0, 2, 0, 4, 3, 4, 12, true, 0, 0, 2, 0, 2, 3},
        {"source bottom", 0, 0, 0, 2, 4, 3, 4, 12, true, 0, 0, 0, 2, 4, 1},
        {"partial last row ignored", 0, 0, 0, 0, 4, 9, 4, 14, true, 0, 0, 0, 0, 4, 3},
        {"stride zero", 0, 0, 0, 0, 4, 3, 0, 12, false, 0, 0, 0, 0, 0, 0},
        {"stride above len", 0, 0, 0, 0, 4, 3, 13, 12, false, 0, 0, 0, 0, 0, 0},
        {"zero width", 0, 0, 0, 0, 0, 3, 4, 12, false, 0, 0, 0, 0, 0, 0},
        {"negative height", 0, 0, 0, 0, 4, -1, 4, 12, false, 0, 0, 0, 0, 0, 0},
        {"right of screen", 10, 0, 0, 0, 4, 3, 4, 12, false, 0, 0, 0, 0, 0, 0},
        {"below screen", 0, 8, 0, 0, 4, 3, 4, 12, false, 0, 0, 0, 0, 0, 0},
        {"left of screen", -5, 0, 0, 0, 4, 3, 4, 12, false, 0, 0, 0, 0, 0, 0},
        {"touching left edge", -4, 0, 0, 0, 4, 3, 4, 12, false, 0, 0, 0, 0, 0, 0},
        {"source x past stride", 0, 0, 4, 0, 4, 3, 4, 12, false, 0, 0, 0, 0, 0, 0},
        {"source y past height", 0, 0, 0, 3, 4, 3, 4, 12, false, 0, 0, 0, 0, 0, 0},
        {"source shift pushes off screen", 8, 0, -3, 0, 5, 3, 4, 12, false, 0, 0, 0, 0, 0, 0},
        {"source entirely left", 0, 0, -5, 0, 4, 3, 4, 12, false, 0, 0, 0, 0, 0, 0},
        {"extreme negative destination", std::numeric_limits<std::int32_t>::min() + 10, 0, 0, 0,
         std::numeric_limits<std::int32_t>::max(), 3, 4, 12, false, 0, 0, 0, 0, 0, 0},
        {"extreme size", 0, 0, 0, 0, std::numeric_limits<std::int32_t>::max(),
         std::numeric_limits<std::int32_t>::max(), 4, 12, true, 0, 0, 0, 0, 4, 3},
        {"extreme source offset", 0, 0, std::numeric_limits<std::int32_t>::min(), 0, 4, 3, 4, 12, false, 0, 0, 0, 0,
         0, 0},
    };
    for (const Case& c : cases) {
        // clip changes the rectangle in place, so it works on copies and the table stays constant.
        // The extreme rows check its range: a source offset of the smallest int would move the
        // destination by 2147483648, which no 32-bit int can hold.
        std::int32_t dx = c.dx, dy = c.dy, sx = c.sx, sy = c.sy, w = c.w, h = c.h;
        const bool ok = blitter::clip(10, 8, dx, dy, sx, sy, w, h, c.stride, c.len);
        // A wrong verdict ends the test here, since the rectangle behind it would have no meaning
        // to compare.
        ASSERT_EQ(ok, c.ok) << c.what;
        if (!ok) continue;
        EXPECT_EQ(dx, c.ex) << c.what;
        EXPECT_EQ(dy, c.ey) << c.what;
        EXPECT_EQ(sx, c.esx) << c.what;
        EXPECT_EQ(sy, c.esy) << c.what;
        EXPECT_EQ(w, c.ew) << c.what;
        EXPECT_EQ(h, c.eh) << c.what;
    }
}

// Every rectangle blit must touch exactly the screen pixels that both the screen and the source
// cover: sweep a 5 x 4 source over an 8 x 6 screen at every offset, with source offsets too.
TEST(BlitterClip, EveryModeWritesExactlyTheCoveredPixels) {
    // A pixel counts as written when it no longer holds this value. The source colours below have
    // a zero top byte and the marker has 0xDE there, so a plain copy cannot be mistaken for an
    // untouched pixel.
    constexpr std::uint32_t kSentinel = 0xDEADBEEF;
    constexpr std::uint32_t kW = 8, kH = 6, kStride = 5, kRows = 4;
    std::vector<std::uint32_t> src(kStride * kRows);
    // Each channel rises with i and stays below 256: the last pixel, i = 19, is 0x00497FB5. All
    // pixels therefore differ, and the key colour of blend_keyed occurs only at index 0.
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = 0x00102030u + static_cast<std::uint32_t>(i) * 0x00030507u;
    // A mask value of 200 is neither 0, which would skip pixels, nor 255, which would copy them,
    // so the masked modes take their mixing path and still write each covered pixel.
    const std::vector<std::uint8_t> mask(src.size(), 200);
    using Draw = std::function<void(Framebuffer&, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                    std::int32_t, std::int32_t)>;
    // The two views refer to src and mask, and the lambdas capture the views by reference, so all
    // of them have to stay alive until the sweep is over.
    const blitter::Pixels px(src);
    const blitter::Mask mk(mask);
    // The generic parameters let each lambda fit the Draw signature in a compact form. The key 1
    // given to copy_keyed does not occur in the source, so that mode skips nothing.
    const std::pair<const char*, Draw> modes[] = {
        {"copy", [&](Framebuffer& f, auto dx, auto dy, auto sx, auto sy, auto w, auto h) { blitter::copy(f, dx, dy, sx, sy, w, h, px, kStride); }},
        {"copy_keyed", [&](Framebuffer& f, auto dx, auto dy, auto sx, auto sy, auto w, auto h) { blitter::copy_keyed(f, dx, dy, sx, sy, w, h, px, kStride, 1u); }},
        {"copy_masked", [&](Framebuffer& f, auto dx, auto dy, auto sx, auto sy, auto w, auto h) { blitter::copy_masked(f, dx, dy, sx, sy, w, h, px, kStride, mk); }},
        {"fill_masked", [&](Framebuffer& f, auto dx, auto dy, auto sx, auto sy, auto w, auto h) { blitter::fill_masked(f, dx, dy, sx, sy, w, h, mk, kStride, 9, 8, 7); }},
        {"blend", [&](Framebuffer& f, auto dx, auto dy, auto sx, auto sy, auto w, auto h) { blitter::blend(f, dx, dy, sx, sy, w, h, px, kStride, 60); }},
        {"blend_keyed", [&](Framebuffer& f, auto dx, auto dy, auto sx, auto sy, auto w, auto h) { blitter::blend_keyed(f, dx, dy, sx, sy, w, h, px.subspan(0), kStride, 60); }},
        {"blend_masked", [&](Framebuffer& f, auto dx, auto dy, auto sx, auto sy, auto w, auto h) { blitter::blend_masked(f, dx, dy, sx, sy, w, h, px, kStride, mk, 60); }},
        {"add", [&](Framebuffer& f, auto dx, auto dy, auto sx, auto sy, auto w, auto h) { blitter::add(f, dx, dy, sx, sy, w, h, px, kStride); }},
        {"add_masked", [&](Framebuffer& f, auto dx, auto dy, auto sx, auto sy, auto w, auto h) { blitter::add_masked(f, dx, dy, sx, sy, w, h, px, kStride, mk, 60); }},
        {"copy_shifted", [&](Framebuffer& f, auto dx, auto dy, auto sx, auto sy, auto w, auto h) { blitter::copy_shifted(f, dx, dy, sx, sy, w, h, px, kStride, mk, false, 5, 5, 5, 70); }},
        {"copy_grey", [&](Framebuffer& f, auto dx, auto dy, auto sx, auto sy, auto w, auto h) { blitter::copy_grey(f, dx, dy, sx, sy, w, h, px, kStride, std::nullopt, 200, false); }},
        {"copy_tinted_grey", [&](Framebuffer& f, auto dx, auto dy, auto sx, auto sy, auto w, auto h) { blitter::copy_tinted_grey(f, dx, dy, sx, sy, w, h, px, kStride, mk, 200, 255, 10, 10, false); }},
        {"soften", [&](Framebuffer& f, auto dx, auto dy, auto sx, auto sy, auto w, auto h) { blitter::soften(f, dx, dy, sx, sy, w, h, px, kStride); }},
    };
    // blend_keyed keys on the first source pixel; make it unique so no covered pixel is skipped.
    for (const auto& [name, draw] : modes) {
        // The source offsets start before the source's left and top edges, sit on them and go past
        // them. Together with the destination offsets below this makes 3 * 3 * 13 * 16 = 1872
        // placements for each mode.
        for (std::int32_t sx = -2; sx <= 2; sx += 2) {
            for (std::int32_t sy = -1; sy <= 1; ++sy) {
                // The range starts with the four-row rectangle wholly above the screen, where -5 +
                // 4 = -1, and ends with it wholly below, since 7 is past the six rows. The loop
                // over dx does the same for left and right.
                for (std::int32_t dy = -5; dy <= 7; ++dy) {
                    for (std::int32_t dx = -6; dx <= 9; ++dx) {
                        Framebuffer fb(kW, kH);
                        std::fill(fb.pixels.begin(), fb.pixels.end(), kSentinel);
                        draw(fb, dx, dy, sx, sy, 5, 4);
                        for (std::int32_t y = 0; y < static_cast<std::int32_t>(kH); ++y) {
                            for (std::int32_t x = 0; x < static_cast<std::int32_t>(kW); ++x) {
                                // The source position that belongs to screen pixel (x, y). With sx
                                // = -2 and dx = 3, screen column 3 maps to column -2, which does
                                // not exist, so the first covered column is 5.
                                const std::int32_t col = sx + (x - dx), row = sy + (y - dy);
                                const bool in_rect = x >= dx && x < dx + 5 && y >= dy && y < dy + 4;
                                const bool in_src = col >= 0 && col < static_cast<std::int32_t>(kStride) && row >= 0 &&
                                                    row < static_cast<std::int32_t>(kRows);
                                // A pixel has to be written exactly when it lies in both the
                                // rectangle and the source. The one exception is source pixel (0,
                                // 0) under blend_keyed, because that pixel is the key.
                                const bool covered = in_rect && in_src && !(std::string(name) == "blend_keyed" && col == 0 && row == 0);
                                const bool changed = fb.pixels[y * kW + x] != kSentinel;
                                // Compares in both directions: a covered pixel that was left alone
                                // fails just like an uncovered one that was written. The first
                                // mismatch ends the test, which keeps the output short.
                                ASSERT_EQ(changed, covered) << name << " dx=" << dx << " dy=" << dy << " sx=" << sx
                                                            << " sy=" << sy << " at " << x << "," << y;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(Blitter, CopyModes) {
    // The source colour with its top byte set. A plain copy has to carry that byte over, and the
    // keyed copy has to see 0xFFC86432 and 0x00C86432 as different colours, so the pixel is drawn
    // instead of skipped.
    const std::uint32_t src_top = 0xFFC86432;
    run_pixel_cases({
        {"copy keeps all bits", [](Framebuffer& f, blitter::Pixels p) { blitter::copy(f, 0, 0, 0, 0, 1, 1, p, 1); }, src_top, kDst, src_top},
        {"keyed other colour", [](Framebuffer& f, blitter::Pixels p) { blitter::copy_keyed(f, 0, 0, 0, 0, 1, 1, p, 1, 0x00C86431); }, src_top, kDst, src_top},
        {"keyed equal", [](Framebuffer& f, blitter::Pixels p) { blitter::copy_keyed(f, 0, 0, 0, 0, 1, 1, p, 1, kSrc); }, kSrc, kDst, kDst},
        {"keyed compares the top byte", [](Framebuffer& f, blitter::Pixels p) { blitter::copy_keyed(f, 0, 0, 0, 0, 1, 1, p, 1, kSrc); }, src_top, kDst, src_top},
    });
}

TEST(Blitter, MaskedModes) {
    // Builds a draw function for one mask value. The inner lambda copies m because it is called
    // long after this factory has returned; the factories below copy their parameters for the same
    // reason.
    auto masked = [](std::uint8_t m) {
        return [m](Framebuffer& f, blitter::Pixels p) { blitter::copy_masked(f, 0, 0, 0, 0, 1, 1, p, 1, one_mask(m)); };
    };
    // The red argument varies so that a value above 255 can be tried: 456 is 0x1C8, whose low
    // eight bits are 200, the red of kSrc.
    auto fill = [](std::uint8_t m, std::int32_t r) {
        return [m, r](Framebuffer& f, blitter::Pixels) { blitter::fill_masked(f, 0, 0, 0, 0, 1, 1, one_mask(m), 1, r, 100, 50); };
    };
    // Mask and percentage combine into a coverage k = (m * weight) >> 8. Mask 128 at 50 percent
    // gives 128 * 128 >> 8 = 64, and red becomes (200 * 64 + 32 * 192) >> 8 = 74, which is 0x4A.
    auto blend_masked = [](std::uint8_t m, std::int32_t percent) {
        return [m, percent](Framebuffer& f, blitter::Pixels p) {
            blitter::blend_masked(f, 0, 0, 0, 0, 1, 1, p, 1, one_mask(m), percent);
        };
    };
    // The plain masked copy weighs the screen with 255 - m: at 128 red is (200 * 128 + 32 * 127)
    // >> 8 = 115, or 0x73. blend_masked uses 256 - k, so k = 255 leaves the screen a share of 1
    // and blue ends at 50. A mask of 0 leaves the pixel alone, while a k that only rounds down to
    // 0 still rewrites it and clears its top byte.
    run_pixel_cases({
        {"masked 0 leaves screen", masked(0), kSrc, 0xFF204080, 0xFF204080},
        {"masked 255 copies all bits", masked(255), 0xFFC86432, kDst, 0xFFC86432},
        {"masked 128 over black", masked(128), kSrc, 0, 0x00643219},
        {"masked 128", masked(128), kSrc, kDst, 0x00735158},
        {"masked 1", masked(1), kSrc, kDst, 0x00203F7F},
        {"fill 255 writes colour", fill(255, 200), 0, kDst, kSrc},
        {"fill keeps low 8 bits", fill(255, 456), 0, kDst, kSrc},
        {"fill 128", fill(128, 200), 0, kDst, 0x00735158},
        {"fill 0", fill(0, 200), 0, kDst, kDst},
        {"blend_masked 255 at 100 is k=255", blend_masked(255, 100), kSrc, kDst, 0x00C76332},
        {"blend_masked 128 at 50", blend_masked(128, 50), kSrc, kDst, 0x004A496C},
        {"blend_masked 1 at 100", blend_masked(1, 100), kSrc, kDst, 0x0020407F},
        {"blend_masked k=0 clears top byte", blend_masked(1, 50), kSrc, 0xFF204080, 0x00204080},
        {"blend_masked 0", blend_masked(0, 100), kSrc, 0xFF204080, 0xFF204080},
        {"blend_masked percent 0", blend_masked(255, 0), kSrc, kDst, kDst},
        {"blend_masked percent negative", blend_masked(255, -10), kSrc, kDst, kDst},
    });
}

TEST(Blitter, PercentModes) {
    auto blend = [](std::int32_t percent) {
        return [percent](Framebuffer& f, blitter::Pixels p) { blitter::blend(f, 0, 0, 0, 0, 1, 1, p, 1, percent); };
    };
    // With the weights from percent_weight, 50 gives red (200 * 128 + 32 * 128) >> 8 = 116, or
    // 0x74, and 1 gives (200 * 2 + 32 * 254) >> 8 = 33, or 0x21. At 100 the colour arrives
    // unchanged but its top byte is cleared, whereas 0 and below leave even the top byte of the
    // screen as it was.
    run_pixel_cases({
        {"blend 50", blend(50), kSrc, kDst, 0x00745259},
        {"blend 99", blend(99), kSrc, kDst, 0x00C66332},
        {"blend 1", blend(1), kSrc, kDst, 0x0021407F},
        {"blend 100 copies colour, top byte 0", blend(100), 0xFFC86432, kDst, kSrc},
        {"blend above 100 clamps", blend(150), 0xFFC86432, kDst, kSrc},
        {"blend 0 draws nothing", blend(0), kSrc, 0xFF204080, 0xFF204080},
        {"blend negative draws nothing", blend(-20), kSrc, kDst, kDst},
    });
}

TEST(Blitter, BlendKeyedSkipsTheFirstPixelsColour) {
    Framebuffer fb(3, 1);
    fb.pixels = {kDst, kDst, kDst};
    // The first and third pixels share a colour and the middle one differs, so skipping goes by
    // colour and not by position: only the middle pixel is blended.
    const std::vector<std::uint32_t> src{0x00FF00FF, kSrc, 0x00FF00FF};
    blitter::blend_keyed(fb, 0, 0, 0, 0, 3, 1, src, 3, 50);
    EXPECT_EQ(fb.pixels, (std::vector<std::uint32_t>{kDst, 0x00745259, kDst}));

    // The key is the picture's first pixel even when the drawn part starts later.
    Framebuffer fb2(2, 1);
    fb2.pixels = {kDst, kDst};
    // Drawing starts at source column 1. The pixel there is drawn although it is the first one
    // visited, and column 2 is skipped because it equals column 0, which lies outside the drawn
    // part.
    blitter::blend_keyed(fb2, 0, 0, 1, 0, 2, 1, src, 3, 50);
    EXPECT_EQ(fb2.pixels, (std::vector<std::uint32_t>{0x00745259, kDst}));
}

TEST(Blitter, AdditiveModes) {
    // Unlike the blends, the percentage may be negative here, which darkens, or above 100, which
    // brightens beyond the plain sum.
    auto add_masked = [](std::uint8_t m, std::int32_t percent) {
        return [m, percent](Framebuffer& f, blitter::Pixels p) {
            blitter::add_masked(f, 0, 0, 0, 0, 1, 1, p, 1, one_mask(m), percent);
        };
    };
    auto add = [](Framebuffer& f, blitter::Pixels p) { blitter::add(f, 0, 0, 0, 0, 1, 1, p, 1); };
    // With mask 128 at 100 percent, red first becomes 200 + 32 = 232 and then mixes to (232 * 128
    // + 32 * 127) / 255 = 132, or 0x84. At -1 percent red falls from 32 to 31 while green and blue
    // stay put; rounding down would have lowered them too. The extreme percentages have to end at
    // 255 or 0 without wrapping round, and channels whose source is 0 stay unchanged.
    run_pixel_cases({
        {"add", add, kSrc, kDst, 0x00E8A4B2},
        {"add saturates, top byte 0", add, 0xFFC86432, 0xFFA0A0A0, 0x00FFFFD2},
        {"add_masked 100 with 128 over black divides by 255", add_masked(128, 100), 0x00FF8040, 0, 0x00804020},
        {"add_masked -100 darkens", add_masked(255, -100), kSrc, kDst, 0x0000004E},
        {"add_masked 50", add_masked(255, 50), kSrc, kDst, 0x00847299},
        {"add_masked 300 is not clamped", add_masked(255, 300), kSrc, kDst, 0x00FFFFFF},
        {"add_masked -1 truncates toward zero", add_masked(255, -1), kSrc, kDst, 0x001F4080},
        {"add_masked 128 mixes with the screen", add_masked(128, 100), kSrc, kDst, 0x00847299},
        {"add_masked percent 0", add_masked(255, 0), kSrc, 0xFF204080, 0xFF204080},
        {"add_masked mask 0", add_masked(0, 100), kSrc, 0xFF204080, 0xFF204080},
        {"add_masked extreme percent", add_masked(255, std::numeric_limits<std::int32_t>::max()), 0x00010000, 0, 0x00FF0000},
        {"add_masked extreme negative", add_masked(255, std::numeric_limits<std::int32_t>::min()), 0x00000001, 0x00FFFFFF, 0x00FFFF00},
    });
}

TEST(Blitter, ShiftedModes) {
    // Shift (+100, -150, +10) turns (200, 100, 50) into (255, 0, 60).
    auto shifted = [](std::optional<std::uint8_t> m, bool key, std::int32_t percent) {
        return [m, key, percent](Framebuffer& f, blitter::Pixels p) {
            // The mask vector exists in each call, but it is handed over only when m is set. Being
            // a local, it outlives the view that the blit receives.
            const std::vector<std::uint8_t> mask{m.value_or(0)};
            blitter::copy_shifted(f, 0, 0, 0, 0, 1, 1, p, 1,
                                  m ? blitter::OptionalMask(blitter::Mask(mask)) : std::nullopt, key, 100, -150, 10,
                                  percent);
        };
    };
    // The source is a single pixel and therefore its own key, so keying without a mask skips it. A
    // mask switches the key off, and the same pixel is drawn. Mask 255 at 50 percent gives k = 255
    // * 128 >> 8 = 127, one less than the weight 128 used without a mask, so red ends at 0x8E
    // instead of 0x8F.
    run_pixel_cases({
        {"shifted 100", shifted(std::nullopt, false, 100), 0xFFC86432, kDst, 0x00FF003C},
        {"shifted 50", shifted(std::nullopt, false, 50), kSrc, kDst, 0x008F205E},
        {"shifted keyed skips", shifted(std::nullopt, true, 100), kSrc, kDst, kDst},
        {"shifted keyed at 50 skips", shifted(std::nullopt, true, 50), kSrc, kDst, kDst},
        {"shifted mask 128 at 100", shifted(128, false, 100), kSrc, kDst, 0x008F1F5D},
        {"shifted mask 255 at 50", shifted(255, false, 50), kSrc, kDst, 0x008E205D},
        {"shifted mask ignores the key", shifted(255, true, 100), kSrc, kDst, 0x00FF003C},
        {"shifted mask 0", shifted(0, false, 100), kSrc, kDst, kDst},
        {"shifted mask k=0", shifted(1, false, 50), kSrc, kDst, kDst},
        {"shifted percent 0", shifted(std::nullopt, false, 0), kSrc, kDst, kDst},
    });
}

TEST(Blitter, GreyModes) {
    // Luminance of (200, 100, 50) is (76*200 + 150*100 + 29*50) >> 8 = 123.
    auto grey = [](std::int32_t amount, std::optional<std::uint8_t> m, bool key) {
        return [amount, m, key](Framebuffer& f, blitter::Pixels p) {
            // As in the shifted cases, the value 0 only fills the vector when there is no mask and
            // does not reach the blit, which then gets std::nullopt.
            const std::vector<std::uint8_t> mask{m.value_or(0)};
            blitter::copy_grey(f, 0, 0, 0, 0, 1, 1, p, 1, m ? blitter::OptionalMask(blitter::Mask(mask)) : std::nullopt,
                               amount, key);
        };
    };
    // The tint 255, 128, 256 scales the luminance 123 for each channel. Only the low eight bits of
    // a tint count, so 256 acts as 0: red is 123 * 255 >> 8 = 122, green 123 * 128 >> 8 = 61 and
    // blue 0.
    auto tinted = [](std::int32_t amount) {
        return [amount](Framebuffer& f, blitter::Pixels p) {
            blitter::copy_tinted_grey(f, 0, 0, 0, 0, 1, 1, p, 1, std::nullopt, amount, 255, 128, 256, false);
        };
    };
    // The amount moves each channel from its own colour towards the luminance: at 128 red is (200
    // * 128 + 123 * 128) >> 8 = 161, or 0xA1. Amounts outside 0 to 256 act like the nearer end.
    // Again a mask takes the place of the key, so the keyed case with mask 255 is drawn.
    run_pixel_cases({
        {"grey 256 is pure grey", grey(256, std::nullopt, false), kSrc, kDst, 0x007B7B7B},
        {"grey above 256 clamps", grey(999, std::nullopt, false), kSrc, kDst, 0x007B7B7B},
        {"grey 0 copies colours, top byte 0", grey(0, std::nullopt, false), 0xFFC86432, kDst, kSrc},
        {"grey negative is 0", grey(-4, std::nullopt, false), kSrc, kDst, kSrc},
        {"grey 128", grey(128, std::nullopt, false), kSrc, kDst, 0x00A16F56},
        {"grey keyed", grey(256, std::nullopt, true), kSrc, kDst, kDst},
        {"grey mask 128", grey(256, 128, false), kSrc, kDst, 0x004D5D7D},
        {"grey mask ignores key", grey(256, 255, true), kSrc, kDst, 0x007B7B7B},
        {"grey mask 0", grey(256, 0, false), kSrc, kDst, kDst},
        {"tinted grey, tint keeps low 8 bits", tinted(256), kSrc, kDst, 0x007A3D00},
        {"tinted grey 0 copies colours", tinted(0), kSrc, kDst, kSrc},
    });
}

TEST(Blitter, SoftenAveragesByIndexAndWrapsAtTheRightEdge) {
    // Pixel i is (i + 1) times the colour (10, 20, 30), so an average can be checked on the
    // multipliers alone. The first output averages 1, 2, 4 and 5 to 3, which is (30, 60, 90) or
    // 0x001E3C5A.
    const std::vector<std::uint32_t> src{0x000A141E, 0x0014283C, 0x001E3C5A,
                                         0x00285078, 0x00326496, 0x003C78B4};
    Framebuffer fb(3, 2);
    blitter::soften(fb, 0, 0, 0, 0, 3, 2, src, 3);
    // Neighbours are taken by list index, and those beyond the end of the list drop out of both
    // the sum and the divisor. The third output averages the multipliers 3, 4 and 6 to 13 / 3, so
    // its red is 130 / 3 = 43, or 0x2B.
    EXPECT_EQ(fb.pixels, (std::vector<std::uint32_t>{
                             0x001E3C5A,  // (0,1,3,4)
                             0x00285078,  // (1,2,4,5)
                             0x002B5682,  // (2,3,5): the right neighbour is the next row's first pixel
                             0x002D5A87,  // (3,4)
                             0x00376EA5,  // (4,5)
                             0x003C78B4,  // (5) alone
                         }));
}

TEST(Blitter, MixTwoWeighsBothSources) {
    const std::vector<std::uint32_t> s1{kSrc}, s2{0x000A141E};
    struct Case {
        const char* what;
        std::int32_t p1, p2;
        std::uint32_t expected;
    };
    // A missing mask counts as 255, so 100 percent gives a weight of 255 and 50 percent 255 * 128
    // >> 8 = 127. The screen gets what is left of 256, here 2, and red is (200 * 127 + 10 * 127 +
    // 32 * 2) >> 8 = 104, or 0x68. At 100 and 100 the weights already exceed 256 and the screen
    // gets nothing.
    const Case cases[] = {
        {"both 100: weights 255 and destination 0", 100, 100, 0x00D1774F},
        {"both 50", 50, 50, 0x00683C28},
    };
    for (const Case& c : cases) {
        Framebuffer fb(1, 1);
        fb.pixels[0] = kDst;
        blitter::mix_two(fb, 0, 0, 1, 1, s1, 1, s2, 1, std::nullopt, std::nullopt, c.p1, c.p2);
        EXPECT_EQ(fb.pixels[0], c.expected) << c.what;
    }
    // Masks scale each source's weight: mask 0 on the second leaves the first alone at 100 (255).
    Framebuffer fb(1, 1);
    fb.pixels[0] = kDst;
    // The first source is fully covered and the second not at all, so the second colour must leave
    // no trace even though its percentage is 100.
    const std::vector<std::uint8_t> m1{255}, m2{0};
    blitter::mix_two(fb, 0, 0, 1, 1, s1, 1, s2, 1, blitter::Mask(m1), blitter::Mask(m2), 100, 100);
    // w1 = 255, w2 = 0, k = 1: (200*255 + 32) >> 8 = 199, (100*255 + 64) >> 8 = 99, (50*255 + 128) >> 8 = 50.
    EXPECT_EQ(fb.pixels[0], 0x00C76332u);
}

TEST(Blitter, MixTwoNeverReadsPastEitherSource) {
    // A 3 x 3 and a 2 x 2 source: only the 2 x 2 both cover is drawn, whatever the rectangle.
    const std::vector<std::uint32_t> big(9, kSrc), small(4, 0x000A141E);
    Framebuffer fb(4, 4);
    std::fill(fb.pixels.begin(), fb.pixels.end(), 0xDEADBEEF);
    // The rectangle asks for 4 x 4 pixels, more than either source has. Each source's row count
    // follows from its length and stride: 9 / 3 = 3 and 4 / 2 = 2.
    blitter::mix_two(fb, 0, 0, 4, 4, big, 3, small, 2, std::nullopt, std::nullopt, 100, 100);
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(fb.pixels[y * 4 + x], (x < 2 && y < 2) ? 0x00D1774Fu : 0xDEADBEEFu) << x << "," << y;

    // Clipped off the top-left: both sources are read from (1, 1) on, so one pixel is left.
    std::fill(fb.pixels.begin(), fb.pixels.end(), 0xDEADBEEF);
    blitter::mix_two(fb, -1, -1, 4, 4, big, 3, small, 2, std::nullopt, std::nullopt, 100, 100);
    // Pixel 0 is screen position (0, 0), drawn from (1, 1) of both sources. Indices 1 and 4 are
    // its right and lower neighbours on the four-wide screen, where the 2 x 2 source has already
    // ended.
    EXPECT_EQ(fb.pixels[0], 0x00D1774Fu);
    EXPECT_EQ(fb.pixels[1], 0xDEADBEEFu);
    EXPECT_EQ(fb.pixels[4], 0xDEADBEEFu);

    // A mask shorter than its pixels bounds the source too.
    std::fill(fb.pixels.begin(), fb.pixels.end(), 0xDEADBEEF);
    const std::vector<std::uint8_t> short_mask(3, 255);  // one row and a bit of a 3-wide source
    // Three mask bytes at a stride of 3 cover one row, so screen row 1, which starts at index 4,
    // has to keep the marker although both pixel lists have three rows.
    blitter::mix_two(fb, 0, 0, 3, 3, big, 3, big, 3, blitter::Mask(short_mask), std::nullopt, 50, 50);
    EXPECT_NE(fb.pixels[0], 0xDEADBEEFu);
    EXPECT_EQ(fb.pixels[4], 0xDEADBEEFu);

    // Zero strides draw nothing.
    std::fill(fb.pixels.begin(), fb.pixels.end(), 0xDEADBEEF);
    // With a stride of 0 no row count can be worked out, so a single source with such a stride is
    // enough to keep the whole blit from drawing.
    blitter::mix_two(fb, 0, 0, 2, 2, big, 0, small, 2, std::nullopt, std::nullopt, 100, 100);
    EXPECT_EQ(fb.pixels, std::vector<std::uint32_t>(16, 0xDEADBEEF));
}

TEST(Blitter, CrossMixRewritesTheWholeScreen) {
    // Picture 1 (2 x 1) at (0, 0), picture 2 (1 x 1) at (1, 0), on a 3 x 2 screen at 50/50.
    const std::vector<std::uint32_t> p1{kSrc, kSrc}, p2{0x000A141E};
    Framebuffer fb(3, 2);
    std::fill(fb.pixels.begin(), fb.pixels.end(), 0xDEADBEEF);
    // Each picture comes with its position, pixels and width, followed by the two percentages. The
    // heights are not passed and follow from the list lengths.
    blitter::cross_mix(fb, 0, 0, p1, 2, 1, 0, p2, 1, 50, 50);
    const std::uint32_t one = 0x00643219;   // (s * 128) >> 8
    const std::uint32_t both = 0x00693C28;  // ((200 + 10) * 128) >> 8 = 105, 60, 40
    // Only the second pixel lies under both pictures. Positions covered by neither become 0
    // instead of keeping the marker, because this blit replaces the whole screen and does not mix
    // with it.
    EXPECT_EQ(fb.pixels, (std::vector<std::uint32_t>{one, both, 0, 0, 0, 0}));

    // A width of 0 means that picture is absent. With both missing the screen still has to be
    // rewritten, so the result is black and not the previous image.
    blitter::cross_mix(fb, 0, 0, p1, 0, 0, 0, p2, 0, 100, 100);
    EXPECT_EQ(fb.pixels, std::vector<std::uint32_t>(6, 0u));

    // Width 2 = 0: only picture 1; negative placement reads from inside it.
    blitter::cross_mix(fb, -1, 0, p1, 2, 0, 0, p2, 0, 100, 100);
    // Placed at -1, the first picture shows its second pixel in screen column 0. At 100 percent
    // the colour comes through exactly, as 200 * 256 >> 8 = 200; a weight of 255 would have given
    // 199.
    EXPECT_EQ(fb.pixels, (std::vector<std::uint32_t>{kSrc, 0, 0, 0, 0, 0}));
}

TEST(Blitter, StretchRepeatsAndDecimates) {
    const std::vector<std::uint32_t> two{1, 2, 3, 4};
    Framebuffer up(4, 4);
    // Two source pixels over four screen pixels give a step of 32768, half a pixel in 16.16 fixed
    // point. Columns 0 and 1 therefore read source 0 and columns 2 and 3 read source 1, and the
    // rows repeat likewise.
    blitter::stretch(up, 0, 0, 4, 4, 0, 0, 2, 2, two, 2, std::nullopt, false, 100);
    EXPECT_EQ(up.pixels, (std::vector<std::uint32_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));

    std::vector<std::uint32_t> four(16);
    for (std::uint32_t i = 0; i < 16; ++i) four[i] = i;
    Framebuffer down(2, 2);
    // The step is now 2.0, so columns 0 and 2 of rows 0 and 2 are read. Each pixel's value is its
    // own index, which makes the picks 0, 2, 8 and 10 visible directly; nothing is averaged.
    blitter::stretch(down, 0, 0, 2, 2, 0, 0, 4, 4, four, 4, std::nullopt, false, 100);
    EXPECT_EQ(down.pixels, (std::vector<std::uint32_t>{0, 2, 8, 10}));
}

TEST(Blitter, StretchKeysMasksPercentAndClipping) {
    const std::vector<std::uint32_t> src{0x00FF00FF, kSrc, kSrc, 0x00FF00FF};
    // Keyed: pixels equal to the first are skipped even with a mask.
    Framebuffer fb(2, 2);
    std::fill(fb.pixels.begin(), fb.pixels.end(), kDst);
    const std::vector<std::uint8_t> mask{255, 128, 0, 255};
    // Here, unlike in the shifted and grey copies, key and mask work together. The last pixel has
    // mask 255 but equals the key and is skipped, the third is ruled out by its mask of 0, and
    // only the second one is drawn.
    blitter::stretch(fb, 0, 0, 2, 2, 0, 0, 2, 2, src, 2, blitter::Mask(mask), true, 100);
    // (1, 0): m = 128 at 100 percent: k = 128, (s * 128 + d * 128) >> 8.
    EXPECT_EQ(fb.pixels, (std::vector<std::uint32_t>{kDst, 0x00745259, kDst, kDst}));

    // 50 percent without mask: m counts as 255, so k = (255 * 128) >> 8 = 127, not 128.
    std::fill(fb.pixels.begin(), fb.pixels.end(), kDst);
    blitter::stretch(fb, 0, 0, 2, 2, 0, 0, 2, 2, src, 2, std::nullopt, false, 50);
    EXPECT_EQ(fb.pixels[1], 0x00735159u);

    // Shifted: the shifted colour is written.
    std::fill(fb.pixels.begin(), fb.pixels.end(), kDst);
    // The percentage comes before the three shift amounts. The key is compared with the unshifted
    // source pixel, so the two corners of the key colour stay untouched while the others become
    // (255, 0, 60).
    blitter::stretch_shifted(fb, 0, 0, 2, 2, 0, 0, 2, 2, src, 2, std::nullopt, true, 100, 100, -150, 10);
    EXPECT_EQ(fb.pixels, (std::vector<std::uint32_t>{kDst, 0x00FF003C, 0x00FF003C, kDst}));

    // Negative source column and off-screen destination are skipped, not clipped.
    Framebuffer wide(3, 1);
    std::fill(wide.pixels.begin(), wide.pixels.end(), 7u);
    const std::vector<std::uint32_t> row{1, 2, 3};
    blitter::stretch(wide, -1, 0, 4, 1, -1, 0, 4, 1, row, 3, std::nullopt, false, 100);
    // j = 0 is off screen; j = 1 reads column 0 at screen 0; j = 2 column 1; j = 3 column 2.
    EXPECT_EQ(wide.pixels, (std::vector<std::uint32_t>{1, 2, 3}));
    std::fill(wide.pixels.begin(), wide.pixels.end(), 7u);
    // Output column 0 reads source column -1 and keeps the marker 7. The other columns stay in
    // place and read sources 0 and 1, so a missing source pixel leaves a gap and does not move the
    // picture.
    blitter::stretch(wide, 0, 0, 3, 1, -1, 0, 3, 1, row, 3, std::nullopt, false, 100);
    EXPECT_EQ(wide.pixels, (std::vector<std::uint32_t>{7, 1, 2}));
}

TEST(Blitter, StretchDegenerateAndHostileArguments) {
    const std::vector<std::uint32_t> src{1, 2, 3, 4};
    struct Case {
        const char* what;
        std::int32_t dx, dy, dw, dh, sx, sy, sw, sh;
        std::uint32_t stride;
    };
    // None of these calls may draw. The extreme values also make intermediate sums leave 32 bits:
    // the far source adds columns to the largest int, and the huge step multiplies it by 65536.
    // The far destination ends just left of the screen, since the smallest int plus the largest is
    // -1.
    const Case cases[] = {
        {"zero destination width", 0, 0, 0, 2, 0, 0, 2, 2, 2},
        {"zero source height", 0, 0, 2, 2, 0, 0, 2, 0, 2},
        {"zero stride", 0, 0, 2, 2, 0, 0, 2, 2, 0},
        {"huge step", 0, 0, 1, 1, 5, 0, std::numeric_limits<std::int32_t>::max(), 1, 2},
        {"far source", 0, 0, 2, 2, std::numeric_limits<std::int32_t>::max(), 0, 2, 2, 2},
        {"far destination", std::numeric_limits<std::int32_t>::min(), 0, std::numeric_limits<std::int32_t>::max(), 2,
         0, 0, 2, 2, 2},
    };
    for (const Case& c : cases) {
        Framebuffer fb(2, 2);
        // The value 9 does not occur in the source, so a single drawn pixel is enough to break the
        // comparison with four nines.
        std::fill(fb.pixels.begin(), fb.pixels.end(), 9u);
        blitter::stretch(fb, c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh, src, c.stride, std::nullopt, false, 100);
        EXPECT_EQ(fb.pixels, std::vector<std::uint32_t>(4, 9u)) << c.what;
    }
    // A huge destination far to the left still maps the visible columns exactly.
    Framebuffer fb(2, 1);
    const std::vector<std::uint32_t> row{5, 6};
    blitter::stretch(fb, -1000000, 0, 2000000, 1, 0, 0, 2, 1, row, 2, std::nullopt, false, 100);
    // The step is floor(2 / 2e6 * 65536) = 0, so j = 1000000 and 1000001 both read source column 0.
    EXPECT_EQ(fb.pixels, (std::vector<std::uint32_t>{5, 5}));
}

TEST(Blitter, StrideRulesDrawNothing) {
    const std::vector<std::uint32_t> src{1, 2, 3};
    Framebuffer fb(4, 4);
    // A stride of 0 describes no rows, and a stride of 4 over three pixels describes no whole one.
    // The screen therefore keeps the zeros it was created with, and the next blit can use it as a
    // blank one.
    blitter::copy(fb, 0, 0, 0, 0, 2, 2, src, 0);
    blitter::copy(fb, 0, 0, 0, 0, 2, 2, src, 4);
    EXPECT_EQ(fb.pixels, std::vector<std::uint32_t>(16, 0u));
    // A mask shorter than the pixels limits the drawn rows.
    const std::vector<std::uint32_t> tall{1, 2, 3, 4};
    const std::vector<std::uint8_t> half{255, 255};
    // Two mask bytes at a stride of 2 make one row, although the pixels have two. The second row
    // would have put 3 at index 4, so the 0 there shows that drawing stopped with the mask.
    blitter::copy_masked(fb, 0, 0, 0, 0, 2, 2, tall, 2, half);
    EXPECT_EQ(fb.pixels[0], 1u);
    EXPECT_EQ(fb.pixels[1], 2u);
    EXPECT_EQ(fb.pixels[4], 0u);
}

}  // namespace
}  // namespace corvale
