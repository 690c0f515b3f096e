// The host's runtime commands reaching the engine of a running fixture game, through the exported
// entry table: auto mode advancing the message window, skip-unread, and the screen toggles.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvale/capi/plugin_abi.h"
#include "corvale/fixtures/script_assembler.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "host_moves.hpp"
#include "plugin_test.hpp"
#include "quick_boot.hpp"

namespace {

using nlohmann::json;

class HostCommands : public PluginTest {
protected:
    void prepare() override {
        write_quick_boot(game);
        corvale::fixtures::ScriptAssembler s;
        s.print(s.message("First"), 0);
        s.print(s.message("Second"), 1);
        s.print(s.message("Third"), 2);
        s.print(s.message("Fourth"), 3);
        s.end();
        game.write_file("spt/start.spt", host::story(s));
        const std::string root = game.path().string();
        inst = host::create(t, root, R"({"width":64,"height":48,"target_frame_ms":20})");
        ASSERT_NE(inst, nullptr);
        ASSERT_EQ(t->start(inst), 0) << t->last_error(inst);
        // Through the logo and opening onto the title; its one button starts the script.
        for (int i = 0; i < 4; ++i) frame();
        ASSERT_EQ(document()["mode_name"], "title");
        host::click(t, inst, 10, 10);
        for (int i = 0; i < 10 && !document()["engineSpecific"]["messageTextComplete"].get<bool>(); ++i) frame();
        ASSERT_EQ(message(), "First");
        ASSERT_TRUE(document()["engineSpecific"]["messageTextComplete"].get<bool>());
    }

    void frame() { ASSERT_EQ(t->tick(inst, 0.02), 1) << t->last_error(inst); }
    json document() {
        return host::debug_document(t, inst);
    }
    std::string message() {
        char speaker[64] = {};
        char body[256] = {};
        std::uint64_t sequence = 0;
        if (t->copy_message_text(inst, &sequence, speaker, sizeof speaker, body, sizeof body) != 1) return {};
        return body;
    }
    int auto_state() {
        PvInstanceState state{};
        state.size = sizeof state;
        t->get_state(inst, &state);
        return state.auto_mode;
    }

};

TEST_F(HostCommands, AutoModeAdvancesTheMessage) {
    // Without auto mode a finished message waits for the player.
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_EQ(message(), "First");
    EXPECT_EQ(auto_state(), 0);

    ASSERT_EQ(t->command(inst, 4, 1, nullptr), 0);
    EXPECT_EQ(auto_state(), 1);
    EXPECT_EQ(document()["auto_mode"], true);
    // The default speed 50 waits 25 frames, counted from now.
    for (int i = 0; i < 24; ++i) frame();
    EXPECT_EQ(message(), "First");
    for (int i = 0; i < 12 && message() != "Second"; ++i) frame();
    EXPECT_EQ(message(), "Second");

    ASSERT_EQ(t->command(inst, 4, -1, nullptr), 0) << "a negative argument toggles";
    EXPECT_EQ(auto_state(), 0);
    ASSERT_EQ(t->command(inst, 4, -1, nullptr), 0);
    EXPECT_EQ(auto_state(), 1);
    ASSERT_EQ(t->command(inst, 4, 0, nullptr), 0);
    EXPECT_EQ(auto_state(), 0);
}

// Ctrl skips only messages read before, until the skip-unread command (or its option) sets the
// system data's skip setting, which the message window reads: then each frame passes one unread
// message.
TEST_F(HostCommands, SkipUnreadLetsCtrlPassUnreadMessages) {
    constexpr int kHidLeftCtrl = 224;
    host::key(t, inst, kHidLeftCtrl, true);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(message(), "First") << "an unread message is not skipped";
    EXPECT_EQ(document()["engineSpecific"]["skipMode"], false);

    ASSERT_EQ(t->command(inst, 20, 1, nullptr), 0);
    EXPECT_EQ(document()["engineSpecific"]["skipMode"], true);
    const std::vector<std::string> expected = {"Second", "Third", "Fourth"};
    for (const std::string& next : expected) {
        frame();
        EXPECT_EQ(message(), next);
    }

    ASSERT_EQ(t->set_option(inst, "skip_unread", "0"), 0);
    EXPECT_EQ(document()["engineSpecific"]["skipMode"], false);
    frame();
    EXPECT_EQ(message(), "Fourth");
    host::key(t, inst, kHidLeftCtrl, false);
}

TEST_F(HostCommands, ScreenCommandsOpenAndCloseTheirScreens) {
    const std::string story = document()["mode_name"];
    struct Case {
        int command;
        const char* screen;
    };
    for (const Case c : {Case{7, "backlog"}, Case{8, "save"}, Case{9, "load"}, Case{10, "config"}}) {
        ASSERT_EQ(t->command(inst, c.command, 0, nullptr), 0) << c.command;
        EXPECT_EQ(document()["mode_name"], c.screen);
        ASSERT_EQ(t->command(inst, c.command, 0, nullptr), 0);
        EXPECT_EQ(document()["mode_name"], story) << "the second command goes back where the screen was opened from";
    }
    // A screen stays open over frames, and closing it brings the message back as it was.
    ASSERT_EQ(t->command(inst, 7, 0, nullptr), 0);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(document()["mode_name"], "backlog");
    ASSERT_EQ(t->command(inst, 7, 0, nullptr), 0);
    frame();
    EXPECT_EQ(document()["mode_name"], story);
    EXPECT_EQ(message(), "First");
}

}  // namespace
