#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvale/gfx/framebuffer.hpp"
#include "corvale/text/msgwin.hpp"

namespace corvale {
namespace {

constexpr std::uint32_t kKey = 0x00FF00FF;     // the first pixel: transparent in keyed draws
constexpr std::uint32_t kBody = 0x00202020;
constexpr std::uint32_t kOver = 0x00F0F0F0;
constexpr std::uint32_t kUnder = 0x00808080;
constexpr std::uint32_t kScreen = 0x00000010;

// A 4-pixel-wide picture of three 2-row cells with transparent columns chosen so that every
// layer shows somewhere: the body is transparent in columns 0 and 1, the over cell in 1 and 2,
// the under cell in 3.
Picture three_cells() {
    Picture picture = Picture::blank(4, 6);
    for (std::uint32_t r = 0; r < 6; ++r) {
        for (std::uint32_t c = 0; c < 4; ++c) {
            const std::uint32_t cell = r / 2;
            const bool clear = cell == 0 ? c <= 1 : cell == 1 ? (c == 1 || c == 2) : c == 3;
            const std::uint32_t colour = cell == 0 ? kBody : cell == 1 ? kOver : kUnder;
            picture.pixels[r * 4 + c] = clear ? kKey : colour;
        }
    }
    return picture;
}

std::vector<std::uint32_t> row_at(const Framebuffer& frame, std::int32_t y) {
    return std::vector<std::uint32_t>(frame.pixels.begin() + y * frame.width,
                                      frame.pixels.begin() + (y + 1) * frame.width);
}

TEST(MessageWindow, DefaultsOfTheRecord) {
    const MessageWindowConfig config;
    EXPECT_EQ(config.window_picture_names, std::vector<std::string>{"ta_meswin"});
    EXPECT_EQ(config.name_window_picture_names, std::vector<std::string>{"ta_namewin"});
    EXPECT_EQ(config.window_rect, (Rect{0, 440, 800, 160}));
    EXPECT_EQ(config.name_window_rect, (Rect{20, 400, 200, 40}));
    EXPECT_EQ(config.window_percent, 100u);
    EXPECT_EQ(config.window_cell_flags, 0u);
    EXPECT_TRUE(config.name_window_shown);
    EXPECT_FALSE(config.window_picture);
}

TEST(MessageWindow, CellsStackUnderAndOverTheBody) {
    struct Case {
        std::uint8_t flags;
        std::uint32_t percent;
        std::vector<std::uint32_t> row;  // what the screen row under the window shows
    };
    const std::vector<Case> cases = {
        // Body only: its transparent columns show the screen.
        {0, 100, {kScreen, kScreen, kBody, kBody, kScreen}},
        // Over: cell 1 on top, the body through its transparent columns.
        {1, 100, {kOver, kScreen, kBody, kOver, kScreen}},
        // Under with bit 0 clear: cell 1 below the body.
        {2, 100, {kOver, kScreen, kBody, kBody, kScreen}},
        // Both: cell 2 under, body, cell 1 over.
        {3, 100, {kOver, kUnder, kBody, kOver, kScreen}},
        // Percent 0 draws only the opaque cells that the flags ask for.
        {3, 0, {kOver, kUnder, kUnder, kOver, kScreen}},
        {0, 0, {kScreen, kScreen, kScreen, kScreen, kScreen}},
    };
    for (const Case& c : cases) {
        Framebuffer frame(5, 3);
        frame.fill_rect(0, 0, 5, 3, kScreen);
        msgwin::draw_picture_cells(frame, three_cells(), 0, 1, 8, 2, c.percent, c.flags);
        EXPECT_EQ(row_at(frame, 1), c.row) << "flags " << int{c.flags} << " percent " << c.percent;
        EXPECT_EQ(row_at(frame, 2), c.row) << "flags " << int{c.flags} << " percent " << c.percent;
        EXPECT_EQ(row_at(frame, 0), std::vector<std::uint32_t>(5, kScreen));
    }
}

TEST(MessageWindow, TranslucentBodyAndMissingCells) {
    // A half-blended body over the under cell (cell 1, as bit 0 is clear) on a black screen:
    // (s * 128 + d * 128) >> 8 per channel where the body is not transparent.
    Framebuffer frame(4, 2);
    msgwin::draw_picture_cells(frame, three_cells(), 0, 0, 4, 2, 50, 2);
    EXPECT_EQ(row_at(frame, 0), (std::vector<std::uint32_t>{kOver, 0, 0x00101010, 0x00888888}));

    // Only one cell: flags asking for more draw the body alone.
    Picture single = Picture::blank(3, 2);
    for (std::uint32_t& p : single.pixels) p = kBody;
    single.pixels[0] = kKey;
    Framebuffer one(3, 2);
    one.fill_rect(0, 0, 3, 2, kScreen);
    msgwin::draw_picture_cells(one, single, 0, 0, 3, 2, 100, 3);
    EXPECT_EQ(row_at(one, 0), (std::vector<std::uint32_t>{kScreen, kBody, kBody}));
    EXPECT_EQ(one.dirty.rects().size(), 1u);

    // Zero-sized rectangles draw nothing.
    Framebuffer none(3, 2);
    msgwin::draw_picture_cells(none, single, 0, 0, 0, 2, 100, 3);
    msgwin::draw_picture_cells(none, single, 0, 0, 3, -1, 100, 3);
    EXPECT_EQ(none.pixels, std::vector<std::uint32_t>(6, 0u));
    EXPECT_TRUE(none.dirty.rects().empty());
}

TEST(MessageWindow, MaskedPicturesAndTheirWidth) {
    // A 2-wide masked picture in a 4-wide rectangle is drawn 2 wide; the mask decides, not the
    // first pixel's colour.
    Picture picture = Picture::blank(2, 1);
    picture.pixels = {kKey, kBody};
    picture.mask = std::vector<std::uint8_t>{255, 0};
    Framebuffer frame(4, 1);
    frame.fill_rect(0, 0, 4, 1, kScreen);
    msgwin::draw_picture_cells(frame, picture, 0, 0, 4, 1, 100, 0);
    EXPECT_EQ(row_at(frame, 0), (std::vector<std::uint32_t>{kKey, kScreen, kScreen, kScreen}));
    ASSERT_EQ(frame.dirty.rects().size(), 1u);
    EXPECT_EQ(frame.dirty.rects()[0], (Rect{0, 0, 2, 1}));
}

}  // namespace
}  // namespace corvale
