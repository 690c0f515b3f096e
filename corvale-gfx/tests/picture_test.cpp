/*
 * Checks how a picture is made blank, copied, asked for its colour key and filled from a
 * framebuffer. The grab cases read from a screen whose pixels all differ, so a wrong offset or row
 * stride shows up as a wrong number. Cases build their own pictures and share no state, so their
 * order does not matter.
 */
#include "corvale/gfx/picture.hpp"

#include <gtest/gtest.h>

#include "corvale/gfx/framebuffer.hpp"

namespace corvale {
namespace {

// Pixels count up from 1 in row order: on a screen 4 wide, (x, y) holds y * 4 + x + 1. No pixel is
// 0, so a copied one differs from a blank one.
Framebuffer numbered_screen(std::uint32_t w, std::uint32_t h) {
    Framebuffer fb(w, h);
    for (std::size_t i = 0; i < fb.pixels.size(); ++i) fb.pixels[i] = static_cast<std::uint32_t>(i + 1);
    return fb;
}

TEST(Picture, BlankIsBlackWithoutMask) {
    const Picture empty = picture::blank(0, 0);
    EXPECT_TRUE(empty.pixels.empty());
    EXPECT_FALSE(empty.mask.has_value());
    EXPECT_EQ(empty.visible, (Rect{0, 0, 0, 0}));

    const Picture p = picture::blank(3, 2);
    EXPECT_EQ(p.pixels, std::vector<std::uint32_t>(6, 0u));
    EXPECT_EQ(p.width, 3u);
    EXPECT_EQ(p.height, 2u);
    EXPECT_EQ(p.visible, (Rect{0, 0, 3, 2}));
}

TEST(Picture, CloneIsIndependent) {
    Picture p = picture::blank(2, 2);
    p.pixels = {1, 2, 3, 4};
    p.mask = std::vector<std::uint8_t>{0, 255, 128, 9};
    p.visible = Rect{1, 0, 1, 2};
    Picture copy = picture::clone(p);
    EXPECT_EQ(copy.pixels, p.pixels);
    EXPECT_EQ(copy.mask, p.mask);
    EXPECT_EQ(copy.visible, p.visible);
    EXPECT_EQ(copy.width, 2u);
    // Writing to both buffers of the copy shows that neither is shared with the source.
    copy.pixels[0] = 99;
    (*copy.mask)[1] = 0;
    EXPECT_EQ(p.pixels[0], 1u);
    EXPECT_EQ((*p.mask)[1], 255);
}

TEST(Picture, ColourKeyIsTheFirstPixel) {
    Picture p = picture::blank(2, 1);
    p.pixels = {0x00FF00FFu, 3};
    EXPECT_EQ(picture::colour_key(p), 0x00FF00FFu);
    // With no first pixel to read, the key is 0.
    EXPECT_EQ(picture::colour_key(picture::blank(0, 0)), 0u);
}

TEST(Picture, GrabWithZeroSizeTakesTheWholeScreen) {
    const Framebuffer fb = numbered_screen(4, 3);
    Picture p = picture::blank(4, 3);
    ASSERT_TRUE(picture::grab(p, fb, 0, 0, 0, 0));
    EXPECT_EQ(p.pixels, fb.pixels);
}

TEST(Picture, GrabFillsOnlyTheTopLeftOfALargerPicture) {
    const Framebuffer fb = numbered_screen(4, 3);
    Picture p = picture::blank(3, 3);
    // 0xEE lies outside the screen's 1..12, so pixels left alone stay recognisable.
    std::fill(p.pixels.begin(), p.pixels.end(), 0xEEu);
    p.mask = std::vector<std::uint8_t>(9, 7);
    p.visible = Rect{1, 1, 1, 1};
    ASSERT_TRUE(picture::grab(p, fb, 1, 1, 2, 2));
    // Screen (1,1) is pixel 6, (2,1) 7, (1,2) 10, (2,2) 11.
    EXPECT_EQ(p.pixels, (std::vector<std::uint32_t>{6, 7, 0xEE, 10, 11, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(p.mask, std::vector<std::uint8_t>(9, 7));
    EXPECT_EQ(p.visible, (Rect{1, 1, 1, 1}));
}

TEST(Picture, GrabRefusesRectanglesThatDoNotFit) {
    struct Case {
        const char* what;
        std::uint32_t pw, ph;
        std::int32_t x, y, w, h;
    };
    // The first six cases each break one limit, such as x 1 + width 4 = 5 on a screen 4 wide. In
    // the last, x + w does not fit in 32 signed bits.
    const Case cases[] = {
        {"one past the right edge", 4, 3, 1, 0, 4, 1},
        {"one past the bottom", 4, 3, 0, 1, 1, 3},
        {"negative x", 4, 3, -1, 0, 2, 2},
        {"negative y", 4, 3, 0, -1, 2, 2},
        {"wider than the picture", 2, 3, 0, 0, 3, 1},
        {"taller than the picture", 4, 1, 0, 0, 1, 2},
        {"empty picture with size from it", 0, 0, 0, 0, 0, 0},
        {"huge x", 4, 3, std::numeric_limits<std::int32_t>::max(), 0, 2, 2},
    };
    const Framebuffer fb = numbered_screen(4, 3);
    for (const Case& c : cases) {
        Picture p = picture::blank(c.pw, c.ph);
        std::fill(p.pixels.begin(), p.pixels.end(), 0x55u);
        EXPECT_FALSE(picture::grab(p, fb, c.x, c.y, c.w, c.h)) << c.what;
        // A refused grab must leave every pixel as it was.
        EXPECT_EQ(p.pixels, std::vector<std::uint32_t>(std::size_t{c.pw} * c.ph, 0x55u)) << c.what;
    }
}

TEST(Picture, GrabRefusesARecordShorterThanItsSize) {
    const Framebuffer fb = numbered_screen(4, 3);
    Picture broken = picture::blank(4, 3);
    // Width and height still promise 12 pixels while 5 remain, so the size fields alone cannot
    // justify the copy.
    broken.pixels.resize(5);
    EXPECT_FALSE(picture::grab(broken, fb, 0, 0, 4, 3));
}

}  // namespace
}  // namespace corvale
