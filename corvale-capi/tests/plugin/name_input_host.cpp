// A script opens the name input, the host types a name through the text entry and confirms it
// with Enter, and the next message's family-name markup shows the name in the host's copy of the
// message text.

#include <gtest/gtest.h>

#include <string>

#include "corvale/capi/plugin_abi.h"
#include "corvale/fixtures/script_assembler.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "loaded_plugin.hpp"
#include "quick_boot.hpp"

namespace {

class NameInputHost : public ::testing::Test {
protected:
    void SetUp() override {
        t = loaded_plugin().table;
        ASSERT_NE(t, nullptr) << dlerror();
        write_quick_boot(game);
        corvale::fixtures::ScriptAssembler s;
        s.usercmd(6, {});  // the name input
        s.print(s.message("Hello #L"), 0);
        s.end();
        game.write_file("spt/start.spt", s.assemble(static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_A),
                                                    static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_B),
                                                    static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_C)));
        PvLaunchConfig cfg{};
        root = game.path().string();
        cfg.game_root = root.c_str();
        cfg.save_root = saves_root.c_str();
        cfg.launch_json = R"({"width":64,"height":48,"target_frame_ms":20})";
        inst = t->create(&cfg, nullptr);
        ASSERT_NE(inst, nullptr);
        ASSERT_EQ(t->start(inst), 0) << t->last_error(inst);
    }
    void TearDown() override {
        if (inst != nullptr) t->destroy(inst);
    }
    void frame() { ASSERT_EQ(t->tick(inst, 0.02), 1) << t->last_error(inst); }
    void click() {
        PvInputEvent ev{};
        ev.kind = 1;
        ev.x = 10;
        ev.y = 10;
        ev.b = 1;
        t->input_event(inst, &ev);
        ev.b = 0;
        t->input_event(inst, &ev);
        frame();
    }
    // A key by its HID usage code, pressed in one frame and released in the next.
    void key(std::int32_t hid) {
        PvInputEvent ev{};
        ev.kind = 4;
        ev.a = hid;
        ev.b = 1;
        t->input_event(inst, &ev);
        frame();
        ev.b = 0;
        t->input_event(inst, &ev);
        frame();
    }
    std::string message() {
        char first[256] = {};
        char second[256] = {};
        std::uint64_t sequence = 0;
        if (t->copy_message_text(inst, &sequence, first, sizeof first, second, sizeof second) != 1) return {};
        return std::string(first) + second;
    }

    corvale::fixtures::TempDir game;
    corvale::fixtures::TempDir saves;
    std::string root;
    std::string saves_root = saves.path().string();
    const PvPluginTable* t = nullptr;
    PvPluginInstance* inst = nullptr;
};

TEST_F(NameInputHost, TypedNameReachesTheNextMessage) {
    for (int i = 0; i < 4; ++i) frame();
    click();  // the title's new game: the script opens the name input
    frame();
    EXPECT_EQ(message(), "") << "no message before the name is given";
    // The family field shows the default name: Backspace twice clears it.
    key(42);
    key(42);
    t->text_input(inst, "Kato");
    frame();
    key(40);  // Enter: on to the given name
    key(40);  // Enter: OK
    for (int i = 0; i < 3; ++i) frame();
    // The box turns typed half-width letters into full-width ones.
    EXPECT_EQ(message(), "Hello \xEF\xBC\xAB\xEF\xBD\x81\xEF\xBD\x94\xEF\xBD\x8F");
}

}  // namespace
