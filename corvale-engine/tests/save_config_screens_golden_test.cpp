// Golden images of the slot, backlog and configuration screens at their built-in layouts: the
// load page over an empty save folder, a save page listing two slots with their thumbnails and
// comments, the backlog scrolled part way, and both configuration pages side by side. Slots are
// written with a fixed date so the listing's text is the same on every run.

#include <gtest/gtest.h>

#include "corvale/engine/backlog.hpp"
#include "corvale/engine/modes/save_config_modes.hpp"
#include "corvale/fixtures/golden.hpp"
#include "corvale/save/slot.hpp"
#include "screen_rig.hpp"
#include "key_codes.hpp"

namespace corvale {
namespace {

using testing::keys;
using testing::ScreenRig;

using namespace testing::key_codes;

SaveConfigModes& screens(ScreenRig& rig) { return rig.engine->modes().save_config; }

void draw(Mode& mode, ScreenRig& rig) {
    ModeContext c = rig.ctx();
    mode.draw(c);
}

void enter(Mode& mode, ScreenRig& rig) {
    ModeContext c = rig.ctx();
    mode.enter(c);
}

// Copies a frame into column `column` of a sheet of equal frames.
void place(Framebuffer& sheet, const Framebuffer& frame, std::uint32_t column) {
    for (std::int32_t y = 0; y < frame.height; ++y)
        std::copy_n(frame.pixels.begin() + static_cast<std::ptrdiff_t>(y) * frame.width, frame.width,
                    sheet.pixels.begin() + static_cast<std::ptrdiff_t>(y) * sheet.width + column * frame.width);
}

// A slot with a fixed date, a comment and a thumbnail of stripes in `tint`.
void write_slot(ScreenRig& rig, std::uint64_t slot, const std::string& comment, std::uint32_t tint) {
    GameSave save;
    save.status.texts256[0] = comment;
    for (std::uint32_t i = 0; i < save.thumbnail.pixels.size(); ++i) {
        const std::uint32_t x = i % save.thumbnail.width, y = i / save.thumbnail.width;
        save.thumbnail.pixels[i] = (x + y) / 10 % 2 == 0 ? tint : 0x202020u;
    }
    const TimeBlock when{{2026, 3, 14, 6, 9, 26, 53, 0}};
    ASSERT_TRUE(GameSave::save_slot(rig.engine->save_naming(), rig.engine->save_storage(), slot, save, when)
                    .has_value());
}

TEST(SaveConfigScreenGoldens, LoadPageOverAnEmptyFolder) {
    ScreenRig rig;
    rig.build();
    LoadMode& load = screens(rig).load;
    enter(load, rig);
    for (const SlotEntry& e : load.page().entries) ASSERT_FALSE(e.present);
    draw(load, rig);
    golden::expect_matches("screen-load-empty", rig.engine->framebuffer());
}

TEST(SaveConfigScreenGoldens, SavePageWithThumbnails) {
    ScreenRig rig;
    rig.build();
    write_slot(rig, 0, "At the river", 0x3A7FC0);
    write_slot(rig, 3, "Before dawn", 0xC07A3A);
    SaveMode& save = screens(rig).save;
    enter(save, rig);
    ASSERT_TRUE(save.page().entries[0].present);
    ASSERT_TRUE(save.page().entries[3].present);
    draw(save, rig);
    golden::expect_matches("screen-save-thumbnails", rig.engine->framebuffer());
}

TEST(SaveConfigScreenGoldens, BacklogScrolledBack) {
    ScreenRig rig;
    rig.build();
    Backlog& log = rig.engine->backlog();
    for (std::size_t i = 0; i < 20; ++i)
        log.push(BacklogEntry{"Line " + std::to_string(i) + " of the story so far.", {}, true,
                              i % 3 == 0 ? 0xFFE080u : 0xFFFFFFu});
    BacklogMode& backlog = screens(rig).backlog;
    enter(backlog, rig);
    {
        ModeContext c = rig.ctx(keys({kLeft}));
        backlog.step(c);
    }
    ASSERT_GT(log.scroll, 0u);
    draw(backlog, rig);
    golden::expect_matches("screen-backlog", rig.engine->framebuffer());
}

TEST(SaveConfigScreenGoldens, BothConfigurationPages) {
    constexpr std::uint32_t kW = 800, kH = 600;
    ScreenRig rig;
    rig.build(kW, kH);
    ConfigMode& config = screens(rig).config;
    enter(config, rig);
    Framebuffer sheet(kW * 2, kH);
    draw(config, rig);
    place(sheet, rig.engine->framebuffer(), 0);
    {
        ModeContext c = rig.ctx(keys({kRight}));
        config.step(c);
    }
    ASSERT_EQ(config.page(), 1u);
    draw(config, rig);
    place(sheet, rig.engine->framebuffer(), 1);
    golden::expect_matches("screen-config-pages", sheet);
}

}  // namespace
}  // namespace corvale
