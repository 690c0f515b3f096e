// Saving the running game into a slot and loading it back, through the engine.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "corvale/engine/file_save_store.hpp"
#include "corvale/fixtures/save_writer.hpp"
#include "corvale/save/chunk.hpp"
#include "corvale/save/slot.hpp"
#include "engine_test_support.hpp"

namespace corvale {
namespace {

using fixtures::ScriptAssembler;
using testing::FakePlatform;
using testing::GameFolder;

ScriptAssembler three_messages() {
    ScriptAssembler s;
    s.print(s.message("First"), 0);
    s.print(s.message("Second"), 1);
    s.print(s.message("Third"), 2);
    s.end();
    return s;
}

struct Game {
    GameFolder game;
    FakePlatform platform;

    Game() { game.script("start", three_messages()); }
    std::unique_ptr<Engine> boot() {
        game.settings("init/nothing.xtx", {{"startupJumpScriptFlag", "1"}});
        EngineConfig config = game.config();
        config.initial_mode = mode_numbers::kNothing;
        auto engine = game.build(config);
        // Messages whole at once: one click ends each.
        engine->system_data().settings.message_speed = 4;
        frames(*engine);
        return engine;
    }
    void frames(Engine& e, int n = 1) {
        for (int i = 0; i < n; ++i) ASSERT_TRUE(e.frame(16, platform, true).has_value());
    }
    void click(Engine& e) {
        platform.click();
        frames(e);
    }
    GameSave slot_file(std::uint64_t n) const {
        FileSaveStore store(game.saves().path());
        return GameSave::load_slot(SavePathPrefix{}, store, n).value();
    }
    void write_slot(std::uint64_t n, GameSave save) const {
        FileSaveStore store(game.saves().path());
        ASSERT_TRUE(GameSave::save_slot(SavePathPrefix{}, store, n, save, TimeBlock{}));
    }
};

TEST(SaveLoad, ASlotSavedOverAMessageRestoresAFreshEngine) {
    Game g;
    auto first = g.boot();
    g.click(*first);
    ASSERT_EQ(first->message_text(), "Second");
    first->vars().set(500, 42);
    EffectLayer& layer = first->effects().layers[2];
    layer.enabled = true;
    layer.kind = 7;
    layer.prev_kind = 3;
    layer.params[223] = -5;
    layer.rects[1] = Rect{10, 20, 30, 40};
    first->effects().layer_names[2] = "bg01";
    first->story().layer_variation_vars[3] = 200;
    first->story().numbers[StoryState::kCutIn] = 9;
    first->system_data().save_counter() = 5;
    const std::uint64_t position = first->story_vm().pc();

    // The save screen opened over the message: what is saved is the message screen.
    first->change_mode(ModeId{mode_numbers::kSave, 0}, g.platform, false);
    first->effects().layers[2].kind = 99;
    ASSERT_TRUE(first->save_slot(3));
    EXPECT_EQ(first->system_data().save_counter(), 6);
    EXPECT_EQ(first->system_data().last_saved_slot(), 3);

    const GameSave file = g.slot_file(3);
    EXPECT_EQ(file.status.save_number(), 7) << "the counter plus one, and one more on writing";
    EXPECT_EQ(file.status.mode(), 10) << "the message screen's script number";
    EXPECT_EQ(file.status.script_name, "start");
    EXPECT_EQ(file.layers[2].kind, 7);
    EXPECT_EQ(file.thumbnail.width, 64u);
    EXPECT_EQ(file.thumbnail.height, 48u);
    EXPECT_EQ(file.messages[0], "Second");
    ASSERT_TRUE(file.cut_in);
    EXPECT_EQ(file.cut_in->back(), 9);
    ASSERT_TRUE(file.log);
    EXPECT_EQ(file.log->header[1], 2);
    EXPECT_GE(file.stamp.year(), 2024);

    auto second = g.boot();
    ASSERT_EQ(second->message_text(), "First");
    second->backlog().add_message("replaced", 0xFFFFFF, {});
    ASSERT_TRUE(second->load_slot(3, g.platform));
    EXPECT_EQ(second->current_mode().mode, mode_numbers::kPrintMessage);
    EXPECT_EQ(second->message_text(), "Second");
    EXPECT_EQ(second->vars().get(500), 42);
    EXPECT_EQ(second->story_vm().pc(), position);
    const EffectLayer& back = second->effects().layers[2];
    EXPECT_TRUE(back.enabled);
    EXPECT_EQ(back.kind, 7);
    EXPECT_EQ(back.prev_kind, 3);
    EXPECT_EQ(back.params[223], -5);
    EXPECT_EQ(back.rects[1], (Rect{10, 20, 30, 40}));
    EXPECT_EQ(second->effects().layer_names[2], "bg01");
    EXPECT_EQ(second->story().layer_variation_vars[3], -56) << "only the low byte is kept";
    EXPECT_EQ(second->story().numbers[StoryState::kCutIn], 9);
    ASSERT_EQ(second->backlog().size(), 2u);
    EXPECT_EQ(second->backlog().entries()[1].text, "Second");
    EXPECT_FALSE(second->snapshot());

    // The story goes on from where it was saved.
    g.click(*second);
    EXPECT_EQ(second->message_text(), "Third");
}

TEST(SaveLoad, LoadingKeepsWhatTheSlotDoesNotCarry) {
    Game g;
    g.game.settings("init/game.xtx", {{"layerExpand", "32"}});
    auto engine = g.boot();
    ASSERT_EQ(engine->effects().layers.size(), 32u);
    ASSERT_TRUE(engine->save_slot(1));
    GameSave save = g.slot_file(1);

    // Without a log the backlog stays; a mode number without a screen gives the message screen.
    save.log.reset();
    save.status.mode() = 19;
    save.layers.assign(16, SavedLayer{});
    save.layers[0].kind = 5;
    save.layer_files.assign(16, "");
    g.write_slot(2, save);
    engine->backlog().add_message("kept", 0xFFFFFF, {});
    engine->effects().layers[20].kind = 8;
    const std::size_t lines = engine->backlog().size();
    ASSERT_TRUE(engine->load_slot(2, g.platform));
    EXPECT_EQ(engine->backlog().size(), lines);
    EXPECT_EQ(engine->current_mode(), (ModeId{mode_numbers::kPrintMessage, 19}));
    EXPECT_EQ(engine->effects().layers[0].kind, 5);
    EXPECT_EQ(engine->effects().layers[20].kind, 8) << "a slot of 16 layers changes layers 0 to 15 only";

    // A depth beyond the 255 saved return positions is held to them.
    save.status.depth = 256;
    g.write_slot(4, save);
    ASSERT_TRUE(engine->load_slot(4, g.platform));
    EXPECT_EQ(engine->story_vm().depth(), 255u);
}

TEST(SaveLoad, ASlotWhoseScriptCannotLoadChangesNothing) {
    Game g;
    auto engine = g.boot();
    ASSERT_TRUE(engine->save_slot(1));
    GameSave save = g.slot_file(1);
    save.status.script_name = "gone";
    save.variables[7] = 77;
    g.write_slot(2, save);
    const std::uint64_t position = engine->story_vm().pc();
    auto loaded = engine->load_slot(2, g.platform);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind(), EngineError::Kind::NotFound);
    EXPECT_EQ(engine->vars().get(7), 0);
    EXPECT_EQ(engine->script_name(), "start");
    EXPECT_EQ(engine->story_vm().pc(), position);

    // The running script's own name loads even when its file is gone: its positions are valid.
    save.status.script_name = "start";
    g.write_slot(3, save);
    g.game.remove("spt/start.spt");
    ASSERT_TRUE(engine->load_slot(3, g.platform));
    EXPECT_EQ(engine->vars().get(7), 77);
}

TEST(SaveLoad, TheSystemFileSurvivesARunAndADamagedOneIsKept) {
    Game g;
    {
        auto engine = g.boot();
        engine->system_data().music_volume() = 33;
        engine->system_data().system_vars[5] = 5;
        ASSERT_TRUE(engine->write_system_file(LocalTime{}));
    }
    {
        auto engine = g.boot();
        EXPECT_EQ(engine->system_data().music_volume(), 33);
        EXPECT_EQ(engine->system_data().system_vars[5], 5);
        EXPECT_EQ(engine->system_data().save_counter(), 1);
    }
    // A file that does not decode is kept beside it before the first write replaces it.
    g.game.saves().write_file("sav/sysfile3.sav", std::string_view("damaged"));
    auto engine = g.boot();
    EXPECT_TRUE(engine->system_file_damaged());
    EXPECT_EQ(engine->system_data().music_volume(), 90);
    ASSERT_TRUE(engine->write_system_file(LocalTime{}));
    const auto warnings = engine->take_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("sav/sysfile3.sav.damaged"), std::string::npos);
    FileSaveStore store(g.game.saves().path());
    EXPECT_EQ(store.read("sav/sysfile3.sav.damaged").value(), (Bytes{'d', 'a', 'm', 'a', 'g', 'e', 'd'}));
    EXPECT_TRUE(SystemData::read(store.read("sav/sysfile3.sav").value()));
    ASSERT_TRUE(engine->write_system_file(LocalTime{}));
    EXPECT_TRUE(engine->take_warnings().empty());

    // A system file with the short variable list is still written as the numbered file, whole.
    auto chunks = fixtures::system_file_chunks(16, 512);
    g.game.saves().write_file("sav/sysfile3.sav", fixtures::chunk_file(chunks));
    auto small = g.boot();
    ASSERT_TRUE(small->write_system_file(LocalTime{}));
    EXPECT_FALSE(store.exists("sav/sysfile.sav"));
    EXPECT_EQ(chunk::read_all(store.read("sav/sysfile3.sav").value()).value()[3].payload.size(), 4096u);
}

// Whatever already holds the first name for the damaged copy, the copy goes to the next free
// name and the write goes on: a stray entry must not block every later save of progress.
TEST(SaveLoad, AStrayEntryUnderTheDamagedCopysNameIsPassedOver) {
    struct Case {
        const char* name;
        std::function<void(const fixtures::TempDir&)> make;
    };
    const Case cases[] = {
        {"dangling link", [](const fixtures::TempDir& d) { d.make_link("sav/sysfile3.sav.damaged", "nowhere"); }},
        {"link to a file",
         [](const fixtures::TempDir& d) {
             d.write_file("other", std::string_view("x"));
             d.make_link("sav/sysfile3.sav.damaged", d.resolve("other"));
         }},
        {"folder", [](const fixtures::TempDir& d) { d.make_dir("sav/sysfile3.sav.damaged"); }},
        {"folder differing in case", [](const fixtures::TempDir& d) { d.make_dir("sav/SYSFILE3.SAV.DAMAGED"); }},
        {"pipe", [](const fixtures::TempDir& d) { ASSERT_EQ(::mkfifo(d.resolve("sav/sysfile3.sav.damaged").c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game g;
        g.game.saves().write_file("sav/sysfile3.sav", std::string_view("damaged"));
        c.make(g.game.saves());
        auto engine = g.boot();
        ASSERT_TRUE(engine->system_file_damaged());
        const auto written = engine->write_system_file(LocalTime{});
        ASSERT_TRUE(written) << written.error().display();
        const auto warnings = engine->take_warnings();
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("kept as sav/sysfile3.sav.damaged.2 "), std::string::npos) << warnings[0];
        FileSaveStore store(g.game.saves().path());
        EXPECT_EQ(store.read("sav/sysfile3.sav.damaged.2").value(), (Bytes{'d', 'a', 'm', 'a', 'g', 'e', 'd'}));
        EXPECT_TRUE(SystemData::read(store.read("sav/sysfile3.sav").value()));
    }
}

// The script's own write of the system file is the engine's write: a damaged file is kept beside
// it first, with the warning, and is not kept a second time by a later write. The stamp is the
// run's date and time to the second.
TEST(SaveLoad, TheScriptsSystemFileWriteKeepsADamagedFileFirst) {
    Game g;
    ScriptAssembler s;
    s.userfn(2, {});  // "savesystemfile"
    s.print(s.message("Written"), 0);
    s.end();
    g.game.script("start", s);
    g.game.saves().write_file("sav/sysfile3.sav", std::string_view("damaged"));
    auto engine = g.boot();
    ASSERT_EQ(engine->message_text(), "Written");
    EXPECT_FALSE(engine->system_file_damaged());
    const auto warnings = engine->take_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("sav/sysfile3.sav.damaged"), std::string::npos) << warnings[0];
    FileSaveStore store(g.game.saves().path());
    EXPECT_EQ(store.read("sav/sysfile3.sav.damaged").value(), (Bytes{'d', 'a', 'm', 'a', 'g', 'e', 'd'}));
    const auto written = SystemData::read(store.read("sav/sysfile3.sav").value());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->settings.saved_at, (TimeBlock{{2026, 12, 16, 3, 6, 0, 0, 0}}));

    ASSERT_TRUE(engine->write_system_file(LocalTime{}));
    EXPECT_TRUE(engine->take_warnings().empty());
    EXPECT_FALSE(store.exists("sav/sysfile3.sav.damaged.2"));
}

}  // namespace
}  // namespace corvale

namespace corvale {
namespace {

// Hostile save folders: a system file and a slot of gigabytes (sparse: nothing on disk), and
// links that lead out of the save folder.
TEST(SaveLoad, HostileSaveFilesCostNothingAndLeaveNothingOutside) {
    {
        Game g;
        const auto big = g.game.saves().write_sparse_file("sav/sysfile3.sav", std::uint64_t{4} << 30);
        struct stat before {};
        ASSERT_EQ(::stat(big.c_str(), &before), 0);
        auto engine = g.boot();
        EXPECT_TRUE(engine->system_file_damaged());
        EXPECT_EQ(engine->system_data().music_volume(), 90);
        ASSERT_TRUE(engine->write_system_file(LocalTime{}));
        // Kept by a rename: the same file, not a copy of four gigabytes.
        struct stat kept {};
        ASSERT_EQ(::stat(g.game.saves().resolve("sav/sysfile3.sav.damaged").c_str(), &kept), 0);
        EXPECT_EQ(kept.st_ino, before.st_ino);
        FileSaveStore store(g.game.saves().path());
        EXPECT_TRUE(SystemData::read(store.read("sav/sysfile3.sav").value()));

        g.game.saves().write_sparse_file("sav/data3.sav", std::uint64_t{3} << 30);
        auto loaded = engine->load_slot(3, g.platform);
        ASSERT_FALSE(loaded);
        EXPECT_NE(loaded.error().display().find("file too large"), std::string::npos) << loaded.error().display();
    }
    {
        // A linked system file reads as missing: neither read nor kept, and not written through.
        Game g;
        fixtures::TempDir outside;
        const auto secret = outside.write_file("sysfile3.sav", std::string_view("outside"));
        g.game.saves().make_link("sav/sysfile3.sav", secret);
        auto engine = g.boot();
        EXPECT_FALSE(engine->system_file_damaged());
        auto written = engine->write_system_file(LocalTime{});
        ASSERT_FALSE(written);
        EXPECT_NE(written.error().display().find("symbolic link refused"), std::string::npos) << written.error().display();
        EXPECT_EQ(std::filesystem::file_size(secret), 7u);
        EXPECT_FALSE(std::filesystem::exists(g.game.saves().resolve("sav/sysfile3.sav.damaged")));
    }
    {
        // "sav" leading out of the save folder: a save fails and writes nothing there.
        Game g;
        fixtures::TempDir outside;
        g.game.saves().make_link("sav", outside.path());
        auto engine = g.boot();
        auto saved = engine->save_slot(0);
        ASSERT_FALSE(saved);
        EXPECT_NE(saved.error().display().find("symbolic link refused"), std::string::npos) << saved.error().display();
        EXPECT_FALSE(engine->write_system_file(LocalTime{}));
        EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
    }
}

}  // namespace
}  // namespace corvale
