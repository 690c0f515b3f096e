// The in-game menu over a file that names a button under every number up to a huge
// "optionNumber": what entering it takes stays a small multiple of the file, whether the buttons
// only place themselves, name pictures that are missing, or all share one picture.

#include <gtest/gtest.h>

#include <string>

#include "../screen_rig.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/picture_writer.hpp"

namespace corvale {
namespace {

std::string menu_file(std::size_t buttons, std::string_view field, const std::string& value) {
    std::string text = "optionNumber,2147483647,\n";
    for (std::size_t n = 1; n <= buttons; ++n) {
        const std::string number = std::to_string(n);
        text += "Menu1Button" + number + std::string(field) + "," + (value.empty() ? "p" + number : value) + ",\n";
    }
    return text;
}

TEST(SystemMenuHeap, ButtonsUnderEveryNumberCostAFewTimesTheFile) {
    struct Case {
        const char* what;
        std::size_t buttons;
        std::string file;
        bool picture_look;
    };
    // Each missing picture is a search of the game's folders: fewer of them keep the test quick.
    const Case cases[] = {
        {"a PrintX key per number", 60000, menu_file(60000, "PrintX", "5"), false},
        {"a missing picture of its own per number", 3000, menu_file(3000, "FileName", ""), false},
        {"one picture for every number", 60000, menu_file(60000, "FileName", "mb"), true},
    };
    for (const Case& c : cases) {
        testing::ScreenRig rig;
        rig.game.write("init/systemmenu.xtx", c.file);
        std::vector<std::uint32_t> pixels(64 * 20, 0x204060);
        rig.game.write("dwq/sys/mb.dwq",
                       fixtures::dwq_container(fixtures::DwqHeader{64, 20, '4'}, fixtures::dwq_bmp_rgb(64, 20, pixels)));
        rig.build();
        ModeContext ctx = rig.ctx();
        SystemMenuMode& menu = rig.core().system_menu;
        std::uint64_t peak = 0;
        {
            fixtures::HeapMeter meter;
            menu.enter(ctx);
            peak = meter.peak_bytes();
        }
        EXPECT_EQ(menu.picture_look(), c.picture_look) << c.what;
        EXPECT_EQ(menu.buttons().size(), c.picture_look ? c.buttons : 9u) << c.what;
        // The file's bytes, its index, and per button what the menu keeps of it (its box, its
        // picture and its highlight): a button's line is over 20 bytes.
        EXPECT_LE(peak, 3 * c.file.size()) << c.what << ": " << static_cast<double>(peak) / c.file.size() << " bytes a byte";
    }
}

}  // namespace
}  // namespace corvale
