// Golden images of the story screens on small screens: the message window with its plate and the
// speaker's name, a choice in the game's own layout with its window and cursor pictures, and the
// plain system menu. Each sheet shows two frames side by side. Text comes from the fixture kit's
// bitmap font (the kana) and the renderer's built-in cells, so the pixels are exact.

#include <gtest/gtest.h>

#include "corvale/fixtures/golden.hpp"
#include "corvale/fixtures/picture_writer.hpp"
#include "corvale/text/font.hpp"
#include "kana_font.hpp"
#include "screen_rig.hpp"
#include "key_codes.hpp"

namespace corvale {
namespace {

using testing::kana_font;
using testing::keys;
using testing::ScreenRig;

using namespace testing::key_codes;
// Each scene here is built from generated settings and pictures, run by calling a mode object
// directly, and compared with a stored image. Input files are written before `rig.build`; after it
// the tests paint a striped backdrop, enter or step the mode with a new context per call, and
// draw. `place` copies the framebuffer into the left or right half of a double-width sheet, which
// has to happen before the next draw because both frames come from the same framebuffer. The
// colour below marks the keyed pixels of the generated pictures.
constexpr std::uint32_t kKey = 0xFF00FF;

// A picture of cells stacked one under the other, each drawn by `cell(x, y, index)`.
template <typename Cell>
void write_cells(const ScreenRig& rig, const std::string& name, std::uint32_t w, std::uint32_t h, std::uint32_t cells,
                 Cell cell) {
    // Widening `w` to `size_t` first keeps the product of the three sizes from being computed in
    // 32 bits.
    std::vector<std::uint32_t> pixels(std::size_t{w} * h * cells);
    for (std::uint32_t c = 0; c < cells; ++c)
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) pixels[(std::size_t{c} * h + y) * w + x] = cell(x, y, c);
    // The top-left pixel of the first cell ends up as the key colour whatever `cell` returned, so
    // a picture such as "plate", whose function never returns `kKey`, still holds one keyed pixel.
    pixels[0] = kKey;
    // The header gets the height of the whole stack, not of one cell: two cells of 64 rows give a
    // 128-row picture.
    const auto iw = static_cast<std::int32_t>(w), ih = static_cast<std::int32_t>(h * cells);
    rig.game.write("dwq/sys/" + name + ".dwq",
                   fixtures::dwq_container(fixtures::DwqHeader{iw, ih, '4'}, fixtures::dwq_bmp_rgb(w, h * cells, pixels)));
}

// A story screen under the menus: diagonal stripes on the effect stack's back layer.
void story_backdrop(ScreenRig& rig, std::uint32_t w, std::uint32_t h) {
    Picture back = Picture::blank(w, h);
    for (std::uint32_t i = 0; i < back.pixels.size(); ++i) {
        const std::uint32_t x = i % w, y = i / w;
        // Integer division turns the diagonal distance into bands 12 pixels wide: x + y from 0 to
        // 11 gives the first colour, 12 to 23 the second, 24 the first again.
        back.pixels[i] = (x + y) / 12 % 2 == 0 ? 0x6A8F5Cu : 0xC9B27Au;
    }
    // The picture must be in slot 0 before the next call refers to it; `back` is moved from and
    // not used again.
    rig.engine->effects().pictures[0] = std::move(back);
    rig.engine->effects().set_layer_picture(0, 0);
}

// Copies a frame into column `column` of a sheet of equal frames.
void place(Framebuffer& sheet, const Framebuffer& frame, std::uint32_t column) {
    // Rows are copied one at a time because the sheet is wider than the frame. With a 320-pixel
    // frame in a 640-pixel sheet, row 2 of column 1 starts at 2 * 640 + 320 = 1600. There is no
    // bounds check, so the sheet needs at least the frame's height and (column + 1) frame widths.
    for (std::int32_t y = 0; y < frame.height; ++y)
        std::copy_n(frame.pixels.begin() + static_cast<std::ptrdiff_t>(y) * frame.width, frame.width,
                    sheet.pixels.begin() + static_cast<std::ptrdiff_t>(y) * sheet.width + column * frame.width);
}

TEST(StoryScreenGoldens, MessageWithWindowPlateAndName) {
    constexpr std::uint32_t kW = 320, kH = 200;
    ScreenRig rig;
    rig.game.settings("init/printmessage.xtx", {{"fontSize", "16"}, {"printX", "22"}, {"printY", "138"},
                                                {"nextY", "20"}, {"nameFlag", "1"}, {"nameX", "24"},
                                                {"nameY", "112"}, {"nameColorR", "255"}, {"nameColorG", "220"},
                                                {"nameColorB", "120"}, {"shadeColorR", "20"}});
    // The window and plate sizes equal the cell sizes of the pictures written below, 304x64 and
    // 88x24; change them together. The window ends at x 312 and y 192, inside the 320x200 screen.
    rig.game.settings("init/messageWindow.xtx", {{"printX", "8"}, {"printY", "128"}, {"sizeX", "304"},
                                                 {"sizeY", "64"}, {"filenameWindow", "win"}, {"namePrintX", "14"},
                                                 {"namePrintY", "106"}, {"nameSizeX", "88"}, {"nameSizeY", "24"},
                                                 {"filenameNameWindow", "plate"}, {"notTransWindowUse", "1"}});
    // The message text further down opens with this same name on a line of its own.
    rig.game.list("spt/charaname.xtx", {"Mira"});
    // The body a blue gradient; cell 1 a two-pixel frame around a keyed inside.
    write_cells(rig, "win", 304, 64, 2, [](std::uint32_t x, std::uint32_t y, std::uint32_t cell) -> std::uint32_t {
        // Multiplication binds tighter than the shift, so the row raises the green byte by two and
        // every fourth column raises blue by one. At y 63 green is 0x20 + 0x7E = 0x9E, so nothing
        // carries into red.
        if (cell == 0) return 0x102040u + (y * 2 << 8) + x / 4;
        const bool edge = x < 2 || y < 2 || x >= 302 || y >= 62;
        return edge ? 0xE0E8F0u : kKey;
    });
    write_cells(rig, "plate", 88, 24, 1, [](std::uint32_t x, std::uint32_t y, std::uint32_t) -> std::uint32_t {
        return (x < 2 || y < 2 || x >= 86 || y >= 22) ? 0xF0D090u : 0x5A2030u;
    });
    rig.build(kW, kH);
    ASSERT_TRUE(rig.engine->text().load_mft_font(kana_font()));
    story_backdrop(rig, kW, kH);
    rig.system().settings.window_alpha = 90;
    rig.system().settings.message_speed = 1;  // two characters a frame

    PrintMessageMode& message = rig.core().print_message;
    {
        ModeContext c = rig.ctx();
        message.start_message(0, "Mira\r\nHello, \u3042\u3044 traveller.\r\nThe road is long.", 0, c);
    }
    Framebuffer sheet(kW * 2, kH);
    // At two characters a frame, five steps reach about ten characters, well short of the two
    // lines of text.
    for (int i = 0; i < 5; ++i) {
        ModeContext c = rig.ctx();
        message.step(c);
    }
    // Guards the left half of the sheet: a message already complete would make both frames show
    // the same text.
    ASSERT_FALSE(message.text_complete());
    {
        ModeContext c = rig.ctx();
        message.draw(c);
    }
    place(sheet, rig.engine->framebuffer(), 0);
    while (!message.text_complete()) {
        ModeContext c = rig.ctx();
        message.step(c);
    }
    {
        ModeContext c = rig.ctx();
        message.draw(c);
    }
    place(sheet, rig.engine->framebuffer(), 1);
    golden::expect_matches("story-message", sheet);
}

TEST(StoryScreenGoldens, ChoiceInTheGamesLayout) {
    constexpr std::uint32_t kW = 320, kH = 200;
    ScreenRig rig;
    rig.game.settings("init/selectmessage.xtx",
                      {{"windowPrintFlag", "1"}, {"windowPrintX", "16"}, {"windowPrintY", "40"}, {"windowSizeX", "288"},
                       {"windowSizeY", "120"}, {"windowFilename", "selwin"}, {"cursorFilename", "selcur"},
                       {"cursorDeltaX", "-6"}, {"cursorDeltaY", "-3"}, {"messagePrintX", "40"},
                       {"messagePrintY", "56"}, {"messageNextX", "8"}, {"messageNextY", "32"}, {"fontSize", "16"},
                       {"messageColorR", "250"}, {"messageColorG", "240"}, {"messageColorB", "200"}});
    // The picture is as large as the window set above, 288x120, so the 3-pixel edge starts again
    // at 285 and 117.
    write_cells(rig, "selwin", 288, 120, 1, [](std::uint32_t x, std::uint32_t y, std::uint32_t) -> std::uint32_t {
        const bool edge = x < 3 || y < 3 || x >= 285 || y >= 117;
        return edge ? 0x8C6A3Au : 0x203028u + (y / 8 << 8);
    });
    write_cells(rig, "selcur", 200, 22, 1, [](std::uint32_t x, std::uint32_t y, std::uint32_t) -> std::uint32_t {
        return (y == 0 || y == 21 || x < 4) ? 0xF0C040u : 0x604818u;
    });
    rig.build(kW, kH);
    ASSERT_TRUE(rig.engine->text().load_mft_font(kana_font()));
    story_backdrop(rig, kW, kH);

    SelectMessageMode& choice = rig.core().select_message;
    choice.set_choices({"Follow the river", "%Climb \u3042\u3044 hill", "Wait for dawn"}, {}, {0, 0, 0, -1}, -1, kW);
    {
        ModeContext c = rig.ctx();
        choice.enter(c);
    }
    // Stops here if the settings were not taken up, instead of leaving only an image difference to
    // explain it.
    ASSERT_TRUE(choice.custom_layout());
    Framebuffer sheet(kW * 2, kH);
    for (std::uint32_t column = 0; column < 2; ++column) {
        // The left frame shows the choice as entered, the right one after a single Down. The key
        // lives in an inner context, so the draw below gets one without keys.
        if (column == 1) {
            ModeContext c = rig.ctx(keys({kDown}));
            choice.step(c);
            ASSERT_EQ(choice.cursor(), 1u);
        }
        ModeContext c = rig.ctx();
        choice.draw(c);
        place(sheet, rig.engine->framebuffer(), column);
    }
    golden::expect_matches("story-choice", sheet);
}

TEST(StoryScreenGoldens, PlainSystemMenu) {
    constexpr std::uint32_t kW = 280, kH = 420;
    ScreenRig rig;
    rig.build(kW, kH);
    story_backdrop(rig, kW, kH);
    SystemMenuMode& menu = rig.core().system_menu;
    Framebuffer sheet(kW * 2, kH);
    for (std::uint32_t column = 0; column < 2; ++column) {
        if (column == 1) {
            // Both switches change before the menu is entered a second time, so the right frame
            // shows a menu opened with them on.
            rig.story().flags[StoryState::kHostSkip] = 1;
            rig.system().settings.auto_read = 1;
        }
        {
            ModeContext c = rig.ctx();
            menu.enter(c);
        }
        // No steps for the left frame, five presses of Down for the right one.
        for (std::uint32_t i = 0; i < column * 5; ++i) {
            ModeContext c = rig.ctx(keys({kDown}));
            menu.step(c);
        }
        ModeContext c = rig.ctx();
        menu.draw(c);
        place(sheet, rig.engine->framebuffer(), column);
    }
    golden::expect_matches("story-system-menu", sheet);
}

}  // namespace
}  // namespace corvale
