// Golden image of the name input: on entry with the family field current, and after moving to
// the given name and typing into it. Text comes from the fixture kit's bitmap font (the kana)
// and the renderer's built-in cells, so the pixels are exact.

#include <gtest/gtest.h>

#include "corvale/engine/modes/adventure_modes.hpp"
#include "corvale/engine/mode_set.hpp"
#include "corvale/fixtures/golden.hpp"
#include "corvale/save/sysfile.hpp"
#include "corvale/text/font.hpp"
#include "kana_font.hpp"
#include "screen_rig.hpp"

namespace corvale {
namespace {

using testing::kana_font;
using testing::keys;
using testing::ScreenRig;

TEST(AdventureGoldens, NameInput) {
    constexpr std::uint32_t kW = 640, kH = 400;
    ScreenRig rig;
    rig.build(kW, kH);
    ASSERT_TRUE(rig.engine->text().load_mft_font(kana_font()));
    rig.system().family_name() = "\xE3\x81\x82\xE3\x81\x84";  // あい
    rig.system().given_name() = "\xE3\x81\x84";               // い
    NameInputMode& screen = rig.engine->modes().adventure.name_input;
    {
        ModeContext c = rig.ctx();
        screen.enter(c);
    }
    Framebuffer sheet(kW * 2, kH);
    auto place = [&](std::uint32_t column) {
        ModeContext c = rig.ctx();
        screen.draw(c);
        const Framebuffer& frame = rig.engine->framebuffer();
        for (std::int32_t y = 0; y < frame.height; ++y)
            std::copy_n(frame.pixels.begin() + static_cast<std::ptrdiff_t>(y) * frame.width, frame.width,
                        sheet.pixels.begin() + static_cast<std::ptrdiff_t>(y) * sheet.width + column * frame.width);
    };
    place(0);
    {
        ModeContext c = rig.ctx(keys({13}));
        screen.step(c);
    }
    {
        InputSnapshot typed = keys({});
        typed.text = "\xE3\x81\x82";  // あ
        ModeContext c = rig.ctx(typed);
        screen.step(c);
    }
    ASSERT_EQ(screen.given_text(), "\xE3\x81\x84\xE3\x81\x82");
    place(1);
    golden::expect_matches("adventure-name-input", sheet);
}

}  // namespace
}  // namespace corvale
