// A script opens the name input, the host types a name through the text entry and confirms it
// with Enter, and the next message's family-name markup shows the name in the host's copy of the
// message text.

#include <gtest/gtest.h>

#include <string>

#include "corvale/capi/plugin_abi.h"
#include "corvale/fixtures/script_assembler.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "host_moves.hpp"
#include "plugin_test.hpp"
#include "quick_boot.hpp"

namespace {

class NameInputHost : public PluginTest {
protected:
    void prepare() override {
        write_quick_boot(game);
        corvale::fixtures::ScriptAssembler s;
        s.usercmd(6, {});  // the name input
        s.print(s.message("Hello #L"), 0);
        s.end();
        game.write_file("spt/start.spt", host::story(s));
        root = game.path().string();
        inst = host::create(t, root, R"({"width":64,"height":48,"target_frame_ms":20})", saves_root.c_str());
        ASSERT_NE(inst, nullptr);
        ASSERT_EQ(t->start(inst), 0) << t->last_error(inst);
    }
    void frame() { ASSERT_EQ(t->tick(inst, 0.02), 1) << t->last_error(inst); }
    void click() {
        host::click(t, inst, 10, 10);
        frame();
    }
    // A key by its HID usage code, pressed in one frame and released in the next.
    void key(std::int32_t hid) {
        host::key(t, inst, hid, true);
        frame();
        host::key(t, inst, hid, false);
        frame();
    }
    std::string message() {
        return host::message(t, inst);
    }

    corvale::fixtures::TempDir saves;
    std::string root;
    std::string saves_root = saves.path().string();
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
