/*
 * Checks the card gauge and the card power display: first the values read from settings, then the
 * pixels a gauge draws. The tables of settings are read in two forms that must give the same
 * result. Drawing tests compare the whole screen with one made separately, and most also compare
 * the dirty rectangles, so a stray pixel or a missing update fails. A gauge draws either a plain
 * colour or the matching part of a picture.
 */
#include "corvale/ui/card.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "corvale/gfx/framebuffer.hpp"
#include "settings.hpp"

namespace corvale {
namespace {

using fixtures::Form;
using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
// Red 64, green 192, blue 128: the colour a bar has when the settings name none, as the first test
// checks.
constexpr std::uint32_t kBarColour = 0x0040C080;

TEST(CardBar, ReadsItsSettings) {
    struct Case {
        const char* what;
        fixtures::SettingsPairs pairs;
        Pairs sizes, positions;
        bool vertical;
        std::string picture;
    };
    // Keys count types from 1, and a type without its own key takes the value of the type before:
    // with SizeX2 50, the widths run 100, 50, 50. The carried value is the corrected one, so SizeX
    // 0 becomes 1 for type 1 and also for type 2.
    const Case cases[] = {
        {"empty settings", {}, {{100, 30}}, {{0, 0}}, false, "ta_cardBar"},
        {"later types follow the type before",
         {{"cardBarTypeNumber", "3"}, {"cardBarSizeX2", "50"}},
         {{100, 30}, {50, 30}, {50, 30}},
         {{0, 0}, {0, 0}, {0, 0}},
         false,
         "ta_cardBar"},
        {"type 1 defaults to the unnumbered keys; positions carry over too",
         {{"cardBarTypeNumber", "3"}, {"cardBarSizeX", "80"}, {"cardBarSizeY", "8"}, {"cardBarPrintX", "5"},
          {"cardBarPrintY", "6"}, {"cardBarPrintY2", "60"}, {"cardBarSizeX3", "70"}, {"cardBarTate", "1"},
          {"FILENAMECARDBAR", "gauge"}},
         {{80, 8}, {80, 8}, {70, 8}},
         {{5, 6}, {5, 60}, {5, 60}},
         true,
         "gauge"},
        {"sizes below 1 become 1 and the corrected size carries",
         {{"cardBarTypeNumber", "2"}, {"cardBarSizeX", "0"}, {"cardBarSizeY1", "-5"}, {"filenameCardBar", ""}},
         {{1, 1}, {1, 1}},
         {{0, 0}, {0, 0}},
         false,
         ""},
        {"a type count below 1 makes one type", {{"cardBarTypeNumber", "-2"}}, {{100, 30}}, {{0, 0}}, false,
         "ta_cardBar"},
    };
    for (const Case& c : cases) {
        for (Form form : {Form::Xtx, Form::Fxf}) {
            const CardBar bar = CardBar::from_config(test::settings(c.pairs, form));
            EXPECT_EQ(bar.sizes, c.sizes) << c.what;
            EXPECT_EQ(bar.positions, c.positions) << c.what;
            EXPECT_EQ(bar.vertical, c.vertical) << c.what;
            EXPECT_EQ(bar.picture_name, c.picture) << c.what;
            EXPECT_EQ((std::vector<int>{bar.red, bar.green, bar.blue}), (std::vector<int>{64, 192, 128})) << c.what;
        }
    }
    // Each type takes an entry in both lists, so a huge count has to stop at 256 instead of asking
    // for that much memory.
    const CardBar capped = CardBar::from_config(test::settings({{"cardBarTypeNumber", "2000000000"}}));
    EXPECT_EQ(capped.sizes.size(), 256u);
    EXPECT_EQ(capped.positions.size(), 256u);
}

// A 200 x 150 black screen with only `r` in the bar colour.
std::vector<std::uint32_t> filled(std::optional<Rect> r) {
    Framebuffer fb(200, 150);
    if (r) fb.fill_rect(r->x, r->y, r->width, r->height, kBarColour);
    return fb.pixels;
}

TEST(CardBar, FillRectangles) {
    // Type 3 alone has its own size and place, 40 x 10 at (100, 50), so a wrong type index shows
    // up in the rectangle.
    const CardBar three = CardBar::from_config(test::settings(
        {{"cardBarTypeNumber", "3"}, {"cardBarPrintX2", "0"}, {"cardBarPrintX3", "100"}, {"cardBarPrintY3", "50"},
         {"cardBarSizeX3", "40"}, {"cardBarSizeY3", "10"}}));
    const CardBar tall = CardBar::from_config(test::settings(
        {{"cardBarTate", "1"}, {"cardBarSizeX", "20"}, {"cardBarSizeY", "100"}, {"cardBarPrintX", "10"},
         {"cardBarPrintY", "10"}}));
    struct Case {
        const char* what;
        // A reference, so `three` and `tall` have to outlive the table.
        const CardBar& bar;
        std::int32_t type, value, maximum, offset_x, offset_y;
        std::optional<Rect> want;
    };
    // The filled length is size * value / maximum, rounded down: 100 * 1 / 101 is 0, so nothing is
    // drawn. Values above the maximum count as the maximum. Type indexes start at 0 and are held
    // in range, so 7 means index 2 and gives 40 * 1 / 2 = 20. A vertical bar fills from the
    // bottom: 25 of 100 rows start at 10 + 100 - 25 = 85.
    const Case cases[] = {
        {"37 of 100", three, 0, 37, 100, 0, 0, Rect{0, 0, 37, 30}},
        {"above the maximum fills", three, 0, 150, 100, 0, 0, Rect{0, 0, 100, 30}},
        {"0 draws nothing", three, 0, 0, 100, 0, 0, std::nullopt},
        {"under a pixel draws nothing", three, 0, 1, 101, 0, 0, std::nullopt},
        {"negative value draws nothing", three, 0, -4, 100, 0, 0, std::nullopt},
        {"maximum 0 counts as 1", three, 0, 5, 0, 0, 0, Rect{0, 0, 100, 30}},
        {"the offset moves the bar", three, 0, 50, 100, 80, 72, Rect{80, 72, 50, 30}},
        {"type index 7 of 3 draws type 3", three, 7, 1, 2, 0, 0, Rect{100, 50, 20, 10}},
        {"a negative type index draws type 1", three, -1, 1, 2, 0, 0, Rect{0, 0, 50, 30}},
        {"vertical: the lower quarter", tall, 0, 25, 100, 0, 0, Rect{10, 85, 20, 25}},
        {"vertical full", tall, 0, 100, 100, 0, 0, Rect{10, 10, 20, 100}},
        {"vertical under a pixel", tall, 0, 99, 10000, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        Framebuffer fb(200, 150);
        DirtyRects dirty(200, 150);
        // With no picture the bar is filled with its plain colour.
        c.bar.draw(fb, dirty, nullptr, c.type, c.value, c.maximum, c.offset_x, c.offset_y);
        EXPECT_EQ(fb.pixels, filled(c.want)) << c.what;
        EXPECT_EQ(dirty.rects(), c.want ? std::vector<Rect>{*c.want} : std::vector<Rect>{}) << c.what;
    }
}

TEST(CardBar, DrawsTheSamePartOfAPicture) {
    // 20 x 100, each pixel naming its row and column; the first pixel is the colour key.
    Picture picture = Picture::blank(20, 100);
    // Row and column make each pixel differ, and 0x00010000 keeps them apart from the black
    // screen, so a shifted copy cannot pass.
    for (std::uint32_t r = 0; r < 100; ++r)
        for (std::uint32_t c = 0; c < 20; ++c) picture.pixels[r * 20 + c] = 0x00010000u + (r << 8) + c;
    picture.pixels[0] = 0x00FF00FF;
    picture.pixels[99 * 20 + 3] = 0x00FF00FF;  // keyed out

    const CardBar tall = CardBar::from_config(test::settings(
        {{"cardBarTate", "1"}, {"cardBarSizeX", "20"}, {"cardBarSizeY", "100"}, {"cardBarPrintX", "10"},
         {"cardBarPrintY", "10"}}));
    Framebuffer fb(200, 150);
    DirtyRects dirty(200, 150);
    tall.draw(fb, dirty, &picture, 0, 25, 100, 0, 0);
    Framebuffer want(200, 150);
    // Picture rows 75 to 99 land on screen rows 85 to 109: a vertical bar shows the lower part of
    // its picture, not the top.
    for (std::uint32_t r = 75; r < 100; ++r)
        for (std::uint32_t c = 0; c < 20; ++c)
            if (picture.pixels[r * 20 + c] != 0x00FF00FF) want.pixels[(r + 10) * 200 + c + 10] = picture.pixels[r * 20 + c];
    EXPECT_EQ(fb.pixels, want.pixels);
    EXPECT_EQ(dirty.rects(), (std::vector<Rect>{{10, 85, 20, 25}}));

    // Horizontal: the part starts at the picture's corner; with a mask the mask decides.
    picture.mask = std::vector<std::uint8_t>(picture.pixels.size(), 255);
    // Pixel 0 still has the key colour but its mask is 255, so it must be drawn; pixel 1 is the
    // hidden one.
    picture.mask->at(1) = 0;
    const CardBar wide = CardBar::from_config(test::settings({{"cardBarSizeX", "20"}, {"cardBarSizeY", "2"}}));
    Framebuffer fb2(200, 150);
    DirtyRects dirty2(200, 150);
    // A quarter of 20 columns is 5, so the part is 5 x 2.
    wide.draw(fb2, dirty2, &picture, 0, 1, 4, 0, 0);
    Framebuffer want2(200, 150);
    for (std::uint32_t r = 0; r < 2; ++r)
        for (std::uint32_t c = 0; c < 5; ++c)
            if (r * 20 + c != 1) want2.pixels[r * 200 + c] = picture.pixels[r * 20 + c];
    EXPECT_EQ(fb2.pixels, want2.pixels);
    EXPECT_EQ(dirty2.rects(), (std::vector<Rect>{{0, 0, 5, 2}}));
}

TEST(CardBar, ExtremeSizesDoNotOverflow) {
    // Width times value is about 2^62 and position plus offset about 2^32, so neither fits in 32
    // bits.
    const CardBar bar = CardBar::from_config(test::settings(
        {{"cardBarSizeX", std::to_string(kMax)}, {"cardBarSizeY", std::to_string(kMax)},
         {"cardBarPrintX", std::to_string(kMax)}}));
    Framebuffer fb(8, 8);
    DirtyRects dirty(8, 8);
    bar.draw(fb, dirty, nullptr, 0, kMax, kMax, kMax, 0);  // off screen to the right
    EXPECT_TRUE(dirty.rects().empty());
    const CardBar tall = CardBar::from_config(test::settings(
        {{"cardBarTate", "1"}, {"cardBarSizeY", std::to_string(kMax)}, {"cardBarPrintY", "-2147483648"}}));
    tall.draw(fb, dirty, nullptr, 0, kMax - 1, kMax, 0, 0);
    // Drawn from -2^31 + 1 with a height of 2^31 - 2: reaches row -1, so nothing shows.
    EXPECT_EQ(fb.pixels, std::vector<std::uint32_t>(64, 0));
    // The full bar starts one row higher, at -2^31, and has the same bottom edge, so the screen
    // stays black.
    tall.draw(fb, dirty, nullptr, 0, kMax, kMax, 0, 0);
    EXPECT_EQ(fb.pixels, std::vector<std::uint32_t>(64, 0));
}

TEST(CardPowerDisplay, ReadsItsSettings) {
    // Starts from the defaults and changes only the named fields. The whole struct is then
    // compared, so a key that alters some other field fails too.
    auto with = [](std::function<void(CardPowerDisplay&)> change) {
        CardPowerDisplay d;
        change(d);
        return d;
    };
    struct Case {
        const char* what;
        fixtures::SettingsPairs pairs;
        CardPowerDisplay want;
    };
    // Keys count from 1 and the lists from 0, so PrintType6 with 4 lands in entry 5 as 3. Seat
    // keys have no effect until by-status is on, nor does the card count until by-card is on.
    const Case cases[] = {
        {"empty settings", {}, CardPowerDisplay{}},
        {"print types are stored minus 1; seats are not read without by-status",
         {{"cardPowerPrintType6", "4"}, {"cardPowerSeatTable2", "7"}},
         with([](CardPowerDisplay& d) { d.print_types[5] = 3; })},
        {"seats are read by status",
         {{"cardPowerPicByStatus", "1"}, {"cardPowerSeatTable2", "7"}, {"cardPowerSeatTable10", "-2147483648"}},
         with([](CardPowerDisplay& d) {
             // Seat 7 becomes 6, but -2^31 stays as it is, because taking 1 away would overflow.
             // It is written as a difference since 2147483648 does not fit in an int.
             d.seat_table = {0, 6, 0, 0, 0, 0, 0, 0, 0, -2147483647 - 1};
         })},
        {"the card count is read only by card",
         {{"cardNumber", "12"}, {"cardLevelMax", "0"}, {"cardPowerPicByLevel", "0"}},
         with([](CardPowerDisplay& d) { d.by_level = false; })},
        {"by card",
         {{"cardPowerPicByCard", "1"}, {"cardNumber", "12"}, {"cardLevelMax", "5"}},
         with([](CardPowerDisplay& d) {
             d.by_card = true;
             d.card_count = 12;
             d.level_maximum = 5;
         })},
        {"cells, steps, colour, picture",
         {{"cardPowerSizeX", "0"}, {"cardPowerSizeY", "20"}, {"cardPowerNextY", "3"}, {"cardPowerPrintX", "-1"},
          {"cardPowerPrintY", "2"}, {"cardPowerAddColorR", "300"}, {"cardPowerAddColorG", "-5"},
          {"cardPowerAddColorB", "0"}, {"cardPowerTransPercent", "80"}, {"filenamecardPowerPic", "pow"}},
         with([](CardPowerDisplay& d) {
             d.cell_width = 1;
             d.cell_height = 20;
             d.step_x = 1;  // follows the corrected cell width
             d.step_y = 3;
             d.x = -1;
             d.y = 2;
             // Added colours are not limited to 0 to 255 when they are read.
             d.added_red = 300;
             d.added_green = -5;
             d.added_blue = 0;
             d.transparency = 80;
             d.picture_name = "pow";
         })},
    };
    for (const Case& c : cases) {
        for (Form form : {Form::Xtx, Form::Fxf})
            EXPECT_EQ(CardPowerDisplay::from_config(test::settings(c.pairs, form)), c.want) << c.what;
    }
}

}  // namespace
}  // namespace corvale
