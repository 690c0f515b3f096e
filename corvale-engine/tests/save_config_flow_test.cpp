// The slot, backlog and configuration screens as a player meets them in a running game: the story
// prints its lines, the save screen stores the place with a typed comment, the load screen brings
// it back, the backlog scrolls over what was read and a volume changed on the configuration screen
// reaches the mixer and the system file. Every step goes through the engine's frame.

#include <gtest/gtest.h>

#include "corvale/audio/mixer.hpp"
#include "corvale/engine/backlog.hpp"
#include "corvale/engine/modes/save_config_modes.hpp"
#include "corvale/save/slot.hpp"
#include "corvale/save/sysfile.hpp"
#include "engine_test_support.hpp"

namespace corvale {
namespace {

using fixtures::ScriptAssembler;
using testing::FakePlatform;
using testing::GameFolder;

InputSnapshot click_at(std::int32_t x, std::int32_t y) {
    InputSnapshot in;
    in.pointer_x = x;
    in.pointer_y = y;
    in.buttons_pressed = InputSnapshot::kButtonLeft;
    in.buttons_down = InputSnapshot::kButtonLeft;
    return in;
}

struct Game {
    GameFolder game;
    FakePlatform platform;
    std::unique_ptr<Engine> engine;

    void frames(int n) {
        for (int i = 0; i < n; ++i) ASSERT_TRUE(engine->frame(16, platform, true).has_value());
    }
    // Feeds one input and runs frames until it was taken and the screen settled.
    void input(InputSnapshot in, int settle = 2) {
        platform.inputs.push_back(std::move(in));
        frames(settle);
    }
    void open(std::int32_t mode) {
        engine->change_mode(ModeId{mode, 0}, platform, false);
        frames(30);  // past the screen's fade in
        ASSERT_EQ(engine->current_mode().mode, mode);
    }
    SaveConfigModes& screens() { return engine->modes().save_config; }
};

TEST(SaveConfigFlow, SaveWithCommentLoadScrollBacklogAndChangeVolume) {
    constexpr int kLines = 16;
    Game g;
    ScriptAssembler script;
    for (int i = 0; i < kLines; ++i) script.print(script.message(("Line " + std::to_string(i)).c_str()), 0);
    script.exit();
    g.game.script("start", script);
    g.game.title_on_screen();
    g.game.settings("init/save.xtx", {{"commentInputFlag", "1"}});
    g.engine = g.game.build();
    g.engine->system_data().settings.message_speed = 4;
    g.frames(43);  // logo and opening
    ASSERT_EQ(g.engine->current_mode().mode, mode_numbers::kTitle);
    g.platform.press(13);
    g.frames(4);
    for (int i = 0; i < 13; ++i) {
        g.platform.click();
        g.frames(4);
    }
    ASSERT_EQ(g.engine->current_mode().mode, mode_numbers::kPrintMessage);
    ASSERT_EQ(g.engine->message_text(), "Line 13");

    // Save into slot 2 (second row, left column) with a typed comment.
    g.open(5);
    g.input(click_at(60, 84 + 94 + 20));
    ASSERT_TRUE(g.screens().save.comment_open());
    InputSnapshot typed;
    typed.text = "by the river";
    g.input(typed, 1);
    g.platform.press(13);
    g.frames(30);
    EXPECT_EQ(g.engine->current_mode().mode, mode_numbers::kPrintMessage);
    const GameSave saved =
        GameSave::load_slot(g.engine->save_naming(), g.engine->save_storage(), 2).value();
    EXPECT_EQ(saved.status.texts256[0], "by the river");

    // Read on, then load the slot back: the story is at the saved line again.
    g.platform.click();
    g.frames(4);
    ASSERT_EQ(g.engine->message_text(), "Line 14");
    g.open(4);
    ASSERT_EQ(g.screens().load.page().entries[2].comment, "by the river");
    g.input(click_at(60, 84 + 94 + 20), 30);
    EXPECT_EQ(g.engine->current_mode().mode, mode_numbers::kPrintMessage);
    EXPECT_EQ(g.engine->message_text(), "Line 13");

    // The backlog scrolls back over the lines read.
    g.open(6);
    Backlog& log = g.engine->backlog();
    ASSERT_GT(log.size(), log.lines_per_page);
    EXPECT_EQ(log.scroll, 0u);
    g.platform.press(28);  // a page back
    g.frames(2);
    EXPECT_GT(log.scroll, 0u);
    g.platform.press(27);
    g.frames(30);
    EXPECT_EQ(g.engine->current_mode().mode, mode_numbers::kPrintMessage);

    // The master volume set on the configuration screen reaches the mixer and, on leaving, the
    // system file.
    g.open(11);
    const Slider* master = nullptr;
    for (const ConfigSliderRow& row : g.screens().config.sliders())
        if (row.id == 108) master = &row.slider;
    ASSERT_NE(master, nullptr);
    const std::int32_t mx = master->x + master->width / 2, my = master->y + 5;
    g.platform.inputs.push_back(click_at(mx, my));
    InputSnapshot released;
    released.pointer_x = mx;
    released.pointer_y = my;
    g.input(released);
    EXPECT_EQ(g.engine->system_data().master_volume(), 50);
    EXPECT_EQ(g.engine->mixer().volumes[Mixer::kMaster], 50);
    g.platform.press(27);
    g.frames(30);
    EXPECT_EQ(g.engine->current_mode().mode, mode_numbers::kPrintMessage);
    const SystemData written =
        SystemData::read(g.engine->save_storage().read("sav/sysfile3.sav").value()).value();
    EXPECT_EQ(written.settings.master_volume, 50);
}

}  // namespace
}  // namespace corvale
