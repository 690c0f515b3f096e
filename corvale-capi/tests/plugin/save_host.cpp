// Saving and loading through the exported entry table: the save and load commands, the flush,
// and the system file carried from one run to the next.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "corvale/capi/plugin_abi.h"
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

// The fixture splits setup in two: prepare() only writes a three-message game, and each test calls
// launch() itself. A test can thus choose the save root, or end one run and start another on the
// same files. The base class destroys whatever instance is left in inst.
class SaveHost : public PluginTest {
protected:
    void prepare() override {
        write_quick_boot(game);
        corvale::fixtures::ScriptAssembler s;
        s.print(s.message("First"), 0);
        s.print(s.message("Second"), 1);
        s.print(s.message("Third"), 2);
        s.end();
        game.write_file("spt/start.spt", host::story(s));
    }
    // With a null save_root the saves land in the game folder itself, as the first test checks;
    // with a path they go under that path.
    void launch(const char* save_root) {
        root = game.path().string();
        inst = host::create(t, root, R"({"width":64,"height":48,"target_frame_ms":20})", save_root);
        ASSERT_NE(inst, nullptr);
        ASSERT_EQ(t->start(inst), 0) << t->last_error(inst);
    }
    // The 0.02 seconds match the 20 ms target frame.
    void frame() { ASSERT_EQ(t->tick(inst, 0.02), 1) << t->last_error(inst); }
    void click() {
        host::click(t, inst, 10, 10);
        frame();
    }
    std::string message() {
        return host::message(t, inst);
    }

    std::string root;
};

TEST_F(SaveHost, CommandsSaveAndLoadASlotUnderTheGameRoot) {
    launch(nullptr);
    for (int i = 0; i < 4; ++i) frame();
    click();  // the title's new game
    frame();  // "First" typed out
    frame();
    ASSERT_EQ(message(), "First");
    // message() gives the whole text as soon as the message starts, before it is typed out.
    click();
    ASSERT_EQ(message(), "Second");

    // Command 11 saves to the slot in its third argument. The negative index is tried first, so
    // the error text is read before a good save follows.
    EXPECT_EQ(t->command(inst, 11, -1, nullptr), -1);
    EXPECT_STREQ(t->last_error(inst), "Save slot index must be non-negative.");
    ASSERT_EQ(t->command(inst, 11, 2, nullptr), 0) << t->last_error(inst);
    const fs::path slot = game.path() / "sav" / "data2.sav";
    ASSERT_TRUE(fs::exists(slot));
    const auto save = corvale::GameSave::read(host::read_file(slot));
    ASSERT_TRUE(save);
    EXPECT_EQ(save->messages[0], "Second");

    // The host inspects the file it holds: the request only names it.
    const corvale::Bytes bytes = host::read_file(slot);
    char document[1 << 16];
    ASSERT_EQ(t->inspect_save(bytes.data(), bytes.size(), R"({"fileName":"data2.sav"})", document, sizeof document), 1);
    // The slot comes from the file name in the request. The trailing comma in the pattern keeps
    // "slot":2 from matching 20 or 25.
    EXPECT_NE(std::string(document).find(R"("slot":2,)"), std::string::npos) << document;
    EXPECT_NE(std::string(document).find(R"("message":"Second")"), std::string::npos) << document;
    // The lower-case "filename" is a different key, so its 7 must not show up as the slot.
    ASSERT_EQ(t->inspect_save(bytes.data(), bytes.size(), R"({"fileName":3,"filename":"data7.sav"})", document,
                              sizeof document),
              1);
    EXPECT_NE(std::string(document).find(R"("slot":0,)"), std::string::npos) << "a name that is no text counts as none";
    EXPECT_EQ(t->inspect_save(bytes.data(), bytes.size(), nullptr, nullptr, 0), 1);
    // Eight bytes cannot hold the document.
    EXPECT_EQ(t->inspect_save(bytes.data(), bytes.size(), "not json", document, 8), -2);
    // Only the first 7 bytes of the file are offered, too few to be read as a save, and the answer
    // is 0.
    EXPECT_EQ(t->inspect_save(bytes.data(), 7, nullptr, document, sizeof document), 0);

    frame();  // "Second" typed out
    frame();
    click();
    ASSERT_EQ(message(), "Third");
    // Command 12 loads. No frame runs before the next check, so the message copy has to change
    // within the command itself.
    ASSERT_EQ(t->command(inst, 12, 2, nullptr), 0) << t->last_error(inst);
    EXPECT_EQ(message(), "Second") << "the host's copy of the message follows the load at once";
    // The script position came back with the text: one click leads on to "Third" again.
    click();
    EXPECT_EQ(message(), "Third");

    // Slot 9 was never saved. The error names the path relative to the save root.
    EXPECT_EQ(t->command(inst, 12, 9, nullptr), -1);
    EXPECT_STREQ(t->last_error(inst), "Failed to load slot 9: file not found: sav/data9.sav");
}

TEST_F(SaveHost, TheFlushWritesTheSystemFileAndReportsAFailure) {
    corvale::fixtures::TempDir saves;
    const std::string save_root = saves.path().string();
    launch(save_root.c_str());
    frame();
    // Command 14 sets the music volume, which the flushed file must then hold.
    ASSERT_EQ(t->command(inst, 14, 33, nullptr), 0);
    ASSERT_EQ(t->flush(inst), 0) << t->last_error(inst);
    const fs::path file = saves.path() / "sav" / "sysfile3.sav";
    auto data = corvale::SystemData::read(host::read_file(file));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->music_volume(), 33);
    EXPECT_EQ(data->save_counter(), 1);
    EXPECT_FALSE(fs::exists(game.path() / "sav")) << "the save root, not the game root";

    // A folder where the file should be: the write fails, and the flush says so.
    fs::remove(file);
    fs::create_directory(file);
    EXPECT_EQ(t->flush(inst), -1);
    // rfind with position 0 tests for a prefix only, so the rest of the error text is free to
    // vary.
    EXPECT_EQ(std::string(t->last_error(inst)).rfind("Failed to flush Corvale system file: ", 0), 0u)
        << t->last_error(inst);
    // The folder has to go before the destroy below, or the write on stop would fail as well.
    fs::remove(file);

    // Stop writes it too, and the next run starts from it.
    t->destroy(inst);
    // Cleared so that TearDown does not destroy the same instance again if a check fails before
    // the next launch.
    inst = nullptr;
    data = corvale::SystemData::read(host::read_file(file));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->save_counter(), 3) << "flush, failed flush, stop: the record counts each write";
    launch(save_root.c_str());
    frame();
    ASSERT_EQ(t->flush(inst), 0);
    data = corvale::SystemData::read(host::read_file(file));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->music_volume(), 33);
    // This run never sets the volume and starts from the counter 3 it read, so 33 and 3 + 1 = 4
    // both show that the file was loaded.
    EXPECT_EQ(data->save_counter(), 4);
}

}  // namespace
