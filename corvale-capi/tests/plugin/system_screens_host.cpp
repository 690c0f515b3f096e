// A game whose own script opens the save, load, backlog and configuration screens, played through
// the entry table as a host plays it: the player saves with a typed comment, loads the slot back,
// pages back through the backlog and turns the master volume down, and the host hears the music
// at the new volume and finds it in the flushed system file.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "corvale/capi/plugin_abi.h"
#include "corvale/fixtures/audio_writer.hpp"
#include "corvale/fixtures/script_assembler.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/save/slot.hpp"
#include "corvale/save/sysfile.hpp"
#include "host_moves.hpp"
#include "plugin_test.hpp"
#include "quick_boot.hpp"

namespace {

namespace fs = std::filesystem;
using corvale::fixtures::list_file;
using corvale::fixtures::settings_file;

constexpr int kLines = 16;
// HID usage codes.
constexpr std::int32_t kEnter = 40;
constexpr std::int32_t kEsc = 41;
constexpr std::int32_t kLeft = 80;
constexpr std::int32_t kRight = 79;
// The second row's first block of the default slot page on an 800 x 600 screen: slot 2.
constexpr float kSlotTwoX = 60;
constexpr float kSlotTwoY = 84 + 94 + 20;
// The middle of the configuration page's MASTER VOL slider on that screen.
constexpr float kMasterX = 20 + 150 + 100;
constexpr float kMasterY = 22 + 82 + 5;
// The backlog's own scroll bar on that screen: its track's middle column.
constexpr std::int32_t kBarX = 800 - 44 + 10;

// A square wave well inside the sample range, long enough to outlast the test.
corvale::Bytes theme() {
    std::vector<std::int16_t> samples(2 * 22050 * 4);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 2 / 50) % 2 == 0 ? 8000 : -8000;
    return corvale::fixtures::pcm16_wav(samples, 2, 22050);
}

class SystemScreensHost : public PluginTest {
protected:
    void prepare() override {
        write_quick_boot(game);
        // The script reaches the four screens by the names its command list gives them.
        game.write_file("spt/command.xtx", list_file({"save", "load", "backlog", "config"}));
        game.write_file("init/save.xtx", settings_file({{"commentInputFlag", "1"}}));
        game.write_file("init/config.xtx", settings_file({{"bgmNumber", "1"}}));
        game.write_file("spt/bgmlist.xtx", list_file({"theme", "Theme"}));
        game.write_file("wgq/theme.wgq", theme());
        corvale::fixtures::ScriptAssembler s;
        for (int i = 0; i < kLines; ++i) s.print(s.message("Line " + std::to_string(i)), 0);
        s.usercmd(0, {});
        s.print(s.message("Saved"), 0);
        s.usercmd(1, {});
        s.print(s.message("Past the load screen"), 0);
        s.usercmd(2, {});
        s.usercmd(3, {});
        s.print(s.message("The end"), 0);
        s.exit();
        game.write_file("spt/start.spt", host::story(s));
        launch_with_saves(saves);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) ASSERT_EQ(t->tick(inst, 0.02), 1) << t->last_error(inst);
    }
    void press(float x, float y) { host::pointer(t, inst, x, y, true); }
    void release(float x, float y) { host::pointer(t, inst, x, y, false); }
    void click(float x, float y) {
        press(x, y);
        release(x, y);
        frames(2);
    }
    void key(std::int32_t hid) {
        host::key(t, inst, hid, true);
        frames(1);
        host::key(t, inst, hid, false);
        frames(1);
    }
    void wheel(float value) {
        PvInputEvent ev{};
        ev.kind = 3;
        ev.value = value;
        t->input_event(inst, &ev);
        frames(1);
    }
    std::string message() {
        return host::message(t, inst);
    }
    // The screen shown, by the name the host's debug document gives it.
    std::string mode() {
        const nlohmann::json doc = host::debug_document(t, inst);
        return doc.is_null() ? std::string() : doc["mode_name"].get<std::string>();
    }
    // Clicks through the story until the message window shows `text` (at most `clicks` clicks).
    bool read_to(const std::string& text, int clicks = 8) {
        for (int i = 0; i < clicks; ++i) {
            if (message() == text) return true;
            click(400, 300);
            frames(2);
        }
        return message() == text;
    }
    // The rows of the frame's column x painted in the scroll bar's box colour.
    std::vector<std::int32_t> bar_box_rows(std::int32_t x) {
        std::vector<std::uint8_t> rgba(800 * 600 * 4);
        std::int32_t w = 0, h = 0;
        std::vector<std::int32_t> rows;
        if (t->copy_frame(inst, rgba.data(), rgba.size(), &w, &h) != 1 || w != 800) return rows;
        for (std::int32_t y = 0; y < h; ++y) {
            const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)) * 4];
            if (p[0] == 120 && p[1] == 150 && p[2] == 210) rows.push_back(y);
        }
        return rows;
    }
    corvale::fixtures::TempDir saves;
};

TEST_F(SystemScreensHost, ScriptOpenedScreensSaveLoadScrollAndSetTheVolume) {
    frames(4);
    click(10, 10);  // the title's new game
    frames(2);
    ASSERT_TRUE(read_to("Line 0"));
    for (int i = 1; i < kLines; ++i) ASSERT_TRUE(read_to("Line " + std::to_string(i))) << message();

    // Past the last line the script opens the save screen. Slot 2 takes a typed comment.
    click(400, 300);
    frames(4);
    ASSERT_EQ(mode(), "save");
    click(kSlotTwoX, kSlotTwoY);
    t->text_input(inst, "by the river");
    frames(1);
    key(kEnter);
    frames(4);
    const fs::path slot = saves.path() / "sav" / "data2.sav";
    ASSERT_TRUE(fs::exists(slot)) << t->last_error(inst);
    const corvale::Bytes bytes = host::read_file(slot);
    const auto saved = corvale::GameSave::read(bytes);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status.texts256[0], "by the river");
    EXPECT_EQ(saved->messages[0], "Line 15");
    char document[1 << 16];
    ASSERT_EQ(t->inspect_save(bytes.data(), bytes.size(), R"({"fileName":"data2.sav"})", document, sizeof document), 1);
    EXPECT_EQ(nlohmann::json::parse(document)["comment"], "by the river") << document;

    // The save returns to the story, whose next click goes on with the script: its next line,
    // then the load screen. The slot loads back to where it was saved, and from there the story
    // goes the same way again.
    ASSERT_TRUE(read_to("Saved")) << "mode " << mode() << ", message " << message();
    click(400, 300);
    frames(4);
    ASSERT_EQ(mode(), "load");
    click(kSlotTwoX, kSlotTwoY);
    frames(4);
    EXPECT_EQ(mode(), "printmessage");
    EXPECT_EQ(message(), "Line 15") << "the story is back where it was saved";
    ASSERT_TRUE(read_to("Saved")) << "mode " << mode() << ", message " << message();
    click(400, 300);
    frames(4);
    ASSERT_EQ(mode(), "load") << "the load screen again, as after the save";
    key(kEsc);
    frames(4);
    ASSERT_TRUE(read_to("Past the load screen")) << "mode " << mode() << ", message " << message();

    // The backlog: a page back moves the scroll bar's box up, a page forward brings it back to
    // the newest lines, and a wheel step down from there leaves the screen.
    click(400, 300);
    frames(4);
    ASSERT_EQ(mode(), "backlog");
    const std::vector<std::int32_t> newest = bar_box_rows(kBarX);
    ASSERT_FALSE(newest.empty());
    key(kLeft);
    const std::vector<std::int32_t> back = bar_box_rows(kBarX);
    ASSERT_FALSE(back.empty());
    EXPECT_LT(back.front(), newest.front()) << "the box moves up the track";
    key(kRight);
    EXPECT_EQ(bar_box_rows(kBarX), newest);
    wheel(-1);
    frames(4);

    // The configuration screen, opened next by the script, plays its music. The master volume
    // dragged to the middle (50) turns down what the host hears, and leaving the screen writes
    // it to the system file.
    ASSERT_EQ(mode(), "config");
    const int before = host::loudness(t, inst);
    ASSERT_GT(before, 1000) << "the screen's music plays";
    press(kMasterX, kMasterY);
    frames(1);
    release(kMasterX, kMasterY);
    frames(1);
    // From the default 90 to 50 on the mixer's linear scale.
    EXPECT_NEAR(host::loudness(t, inst), before * 50 / 90, before / 50) << before;
    key(kEsc);
    frames(4);
    const fs::path sysfile = saves.path() / "sav" / "sysfile3.sav";
    ASSERT_TRUE(fs::exists(sysfile));
    const auto system = corvale::SystemData::read(host::read_file(sysfile));
    ASSERT_TRUE(system);
    EXPECT_EQ(system->settings.master_volume, 50);
    EXPECT_TRUE(read_to("The end")) << "mode " << mode() << ", message " << message();
}

}  // namespace
