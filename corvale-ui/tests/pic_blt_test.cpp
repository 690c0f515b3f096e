#include "corvale/ui/pic_blt.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "corvale/gfx/framebuffer.hpp"

namespace corvale {
namespace {

constexpr std::uint32_t kScreen = 0x00EEEEEE;
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// 4 x 3, every pixel distinct: 0x00RRCC00 with row r + 1 and column c + 1.
Picture numbered_picture() {
    Picture p = Picture::blank(4, 3);
    for (std::uint32_t r = 0; r < 3; ++r)
        for (std::uint32_t c = 0; c < 4; ++c) p.pixels[r * 4 + c] = ((r + 1) << 16) | ((c + 1) << 8);
    return p;
}

Framebuffer screen() {
    Framebuffer fb(8, 6);
    fb.pixels.assign(fb.pixels.size(), kScreen);
    return fb;
}

// The screen after the picture part (sx, sy, w, h) has been copied to (dx, dy); keyed leaves out
// the pixels equal to the picture's first one.
std::vector<std::uint32_t> expected_copy(const Picture& p, std::int32_t dx, std::int32_t dy, std::int32_t sx,
                                         std::int32_t sy, std::int32_t w, std::int32_t h, bool keyed = false) {
    Framebuffer fb = screen();
    for (std::int32_t r = 0; r < h; ++r)
        for (std::int32_t c = 0; c < w; ++c) {
            const std::uint32_t s =
                p.pixels[static_cast<std::size_t>(sy + r) * p.width + static_cast<std::size_t>(sx + c)];
            if (keyed && s == p.pixels[0]) continue;
            fb.pixels[static_cast<std::size_t>(dy + r) * fb.width + static_cast<std::size_t>(dx + c)] = s;
        }
    return fb.pixels;
}

TEST(PicBlt, SourceRectangleIsClampedToThePicture) {
    struct Case {
        const char* what;
        std::int32_t sx, sy, w, h;       // requested
        std::int32_t esx, esy, ew, eh;   // part actually copied to (1, 1); ew 0 for nothing
    };
    const Case cases[] = {
        {"inside", 1, 1, 2, 2, 1, 1, 2, 2},
        {"origin before the left edge keeps the width", -5, 0, 2, 3, 0, 0, 2, 3},
        {"origin above the top keeps the height", 0, -9, 4, 1, 0, 0, 4, 1},
        {"size cut to what is right of the origin", 2, 0, 10, 10, 2, 0, 2, 3},
        {"origin on the right edge", 4, 0, 2, 2, 0, 0, 0, 0},
        {"origin beyond the width", 40, 0, 2, 2, 0, 0, 0, 0},
        {"origin beyond the height", 0, 3, 2, 2, 0, 0, 0, 0},
        {"zero width", 0, 0, 0, 3, 0, 0, 0, 0},
        {"negative height", 0, 0, 3, -1, 0, 0, 0, 0},
        {"extreme origin and size", kMin, kMin, kMax, kMax, 0, 0, 4, 3},
        {"largest origin", kMax, 0, kMax, 1, 0, 0, 0, 0},
    };
    const Picture p = numbered_picture();
    for (const Case& c : cases) {
        for (bool transparent : {false, true}) {
            Framebuffer fb = screen();
            if (transparent)
                pic_blt::blit_transparent(fb, p, 1, 1, c.sx, c.sy, c.w, c.h);
            else
                pic_blt::blit(fb, p, 1, 1, c.sx, c.sy, c.w, c.h);
            EXPECT_EQ(fb.pixels, expected_copy(p, 1, 1, c.esx, c.esy, c.ew, c.eh, transparent))
                << c.what << (transparent ? " (transparent)" : "");
        }
    }
}

TEST(PicBlt, ScreenClippingStillApplies) {
    const Picture p = numbered_picture();
    Framebuffer fb = screen();
    pic_blt::blit(fb, p, 6, -1, 0, 0, 4, 3);
    // Columns 0-1 of rows 1-2 land at (6..7, 0..1).
    EXPECT_EQ(fb.pixels, expected_copy(p, 6, 0, 0, 1, 2, 2));
}

TEST(PicBlt, EmptyPictureDrawsNothing) {
    Framebuffer fb = screen();
    const Picture empty;
    pic_blt::blit(fb, empty, 0, 0, 0, 0, 4, 4);
    pic_blt::blit_transparent(fb, empty, 0, 0, 0, 0, 4, 4);
    EXPECT_EQ(fb.pixels, screen().pixels);
}

TEST(PicBlt, TransparentWithoutMaskSkipsTheFirstPixelColour) {
    Picture p = numbered_picture();
    const std::uint32_t key = p.pixels[0];
    p.pixels[5] = key;  // (1, 1) matches the key too
    Framebuffer fb = screen();
    pic_blt::blit_transparent(fb, p, 0, 0, 0, 0, 4, 3);
    std::vector<std::uint32_t> want = expected_copy(p, 0, 0, 0, 0, 4, 3);
    want[0] = kScreen;
    want[fb.width + 1] = kScreen;
    EXPECT_EQ(fb.pixels, want);

    // The key is the picture's first pixel even when the part starts elsewhere.
    Framebuffer part = screen();
    pic_blt::blit_transparent(part, p, 0, 0, 1, 1, 2, 1);
    std::vector<std::uint32_t> want_part = expected_copy(p, 0, 0, 1, 1, 2, 1);
    want_part[0] = kScreen;
    EXPECT_EQ(part.pixels, want_part);
}

TEST(PicBlt, TransparentUsesTheMaskWhenThereIsOne) {
    Picture p = Picture::blank(3, 1);
    p.pixels = {0x00FF0000, 0x00FF0000, 0x00FF0000};
    p.mask = std::vector<std::uint8_t>{0, 255, 128};
    Framebuffer fb(3, 1);
    fb.pixels.assign(3, 0x000000FF);
    pic_blt::blit_transparent(fb, p, 0, 0, 0, 0, 3, 1);
    // Mask 0 keeps the screen, 255 copies, 128 mixes: (255 * 128) >> 8 and (255 * 127) >> 8.
    EXPECT_EQ(fb.pixels, (std::vector<std::uint32_t>{0x000000FF, 0x00FF0000, 0x007F007E}));

    // With a mask the first pixel is not a key: an opaque pixel of that colour is drawn.
    Picture keyed_colour = Picture::blank(1, 1);
    keyed_colour.pixels = {0x00123456};
    keyed_colour.mask = std::vector<std::uint8_t>{255};
    Framebuffer one(1, 1);
    pic_blt::blit_transparent(one, keyed_colour, 0, 0, 0, 0, 1, 1);
    EXPECT_EQ(one.pixels[0], 0x00123456u);
}

}  // namespace
}  // namespace corvale
