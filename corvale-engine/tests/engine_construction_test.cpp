/*
 * Builds engines from temporary game folders and checks what construction reads from them:
 * settings, name lists, content lists, system sounds, mixer volumes and the results table. A test
 * writes its files first and then calls build, because the lookups happen during construction; a
 * later change to the folder needs another build. Many files are sought under several names, so
 * the tests also fix which candidate wins and what a missing or damaged one leaves behind.
 * Warnings and missing file names are collected from the engine after it is built.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "corvale/fixtures/audio_writer.hpp"
#include "corvale/fixtures/save_writer.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "engine_test_support.hpp"

namespace corvale {
namespace {

using fixtures::Form;
using testing::GameFolder;

// With no files to read, construction still succeeds and each part checked here keeps its built-in
// value.
TEST(EngineConstruction, EmptyGameFolderGivesTheDefaults) {
    GameFolder game;
    auto engine = game.build();
    EXPECT_EQ(engine->config().frame_ms, 16u);
    EXPECT_EQ(engine->config().layer_count, 16u);
    EXPECT_EQ(engine->effects().layer_count(), 16u);
    EXPECT_EQ(engine->framebuffer().width, 64u);
    EXPECT_EQ(engine->framebuffer().height, 48);
    EXPECT_EQ(engine->framebuffer().pixels.size(), 64u * 48u);
    EXPECT_TRUE(std::all_of(engine->framebuffer().pixels.begin(), engine->framebuffer().pixels.end(),
                            [](std::uint32_t p) { return p == 0; }));
    EXPECT_EQ(engine->current_mode(), (ModeId{1, 0}));
    EXPECT_FALSE(engine->mode_entered());
    EXPECT_EQ(engine->counters().random_state, 1234u);
    EXPECT_EQ(engine->vars().values().size(), Engine::kVariableCount);
    // Either form counts as unnamed: no name list at all, or a list holding only empty strings.
    EXPECT_TRUE(engine->vars().names().empty() ||
                std::all_of(engine->vars().names().begin(), engine->vars().names().end(),
                            [](const std::string& n) { return n.empty(); }));
    // The built-in screens cover codes 0 to 20.
    EXPECT_EQ(engine->ext_modes().screen_count(), 21u);
    EXPECT_TRUE(engine->script_names().empty());
    EXPECT_TRUE(engine->sjis_ext().empty());
    EXPECT_TRUE(engine->content().cg_lists.empty());
    const GraphDisplay& graph = engine->content().play_status_graph;
    EXPECT_EQ(graph.type, 1);
    EXPECT_EQ(graph.line_size, 3);
    // The graph list is not empty by default: it holds one placeholder graph, whose variable name
    // is an error text.
    ASSERT_EQ(graph.graphs.size(), 1u);
    EXPECT_EQ(graph.graphs[0].width, 64);
    EXPECT_EQ(graph.graphs[0].maximum, 100);
    EXPECT_EQ(graph.graphs[0].variable_name, "変数名エラー");
    EXPECT_EQ(engine->mixer().output_rate, 44100);
    EXPECT_EQ(engine->save_naming(), SaveNaming{});
    EXPECT_EQ(engine->codec_error_level(), 4);
    EXPECT_EQ(engine->codec_error_run_mode(), 1);
    EXPECT_EQ(engine->story().frame_times[1], 16);
    EXPECT_EQ(engine->story().last_music, -1);
    EXPECT_EQ(engine->story().flags[StoryState::kWindowShown], 1);
    EXPECT_FALSE(engine->story_vm().has_program());
    EXPECT_EQ(engine->backlog().size(), 0u);
    EXPECT_EQ(engine->backlog().lines_per_page, 12u);
}

TEST(EngineConstruction, SeedZeroGivesTheFixedRandomState) {
    GameFolder game;
    EngineConfig config = game.config();
    // Zero is not taken as the random state itself; a fixed nonzero constant replaces it, so two
    // engines seeded with 0 start alike.
    config.seed = 0;
    EXPECT_EQ(game.build(config)->counters().random_state, 0x9E3779B97F4A7C15ull);
}

TEST(EngineConstruction, GameSettingsFrameTimeAndLayers) {
    struct Case {
        const char* frame_time;
        const char* layers;
        std::uint32_t frame_ms;
        std::uint64_t layer_count;
    };
    // Positive frame times are held between 10 and 200, so 5 gives 10 and 500 gives 200. Zero,
    // negatives and text are not raised to 10 but fall back to the default of 16. Layer counts are
    // held between 16 and 32: 8 gives 16, 50 gives 32, and text gives 16.
    const Case cases[] = {
        {"5", "20", 10, 20}, {"500", "50", 200, 32}, {"0", "8", 16, 16},
        {"-3", "16", 16, 16}, {"33", "17", 33, 17},  {"abc", "x", 16, 16},
    };
    for (const Case& c : cases) {
        GameFolder game;
        game.settings("init/game.xtx", {{"frameTime", c.frame_time}, {"layerExpand", c.layers}});
        auto engine = game.build();
        EXPECT_EQ(engine->config().frame_ms, c.frame_ms) << c.frame_time;
        EXPECT_EQ(engine->config().layer_count, c.layer_count) << c.layers;
        EXPECT_EQ(engine->effects().layer_count(), c.layer_count) << c.layers;
        EXPECT_EQ(engine->pacing().frame_unit, static_cast<std::int32_t>(c.frame_ms));
    }
}

TEST(EngineConstruction, GameSettingsComeFromTheFirstCandidateOnly) {
    GameFolder game;
    // The init2 folder comes before init, even when init holds the inverted form. The second file
    // is not merged in: its layerExpand of 24 has no effect and the count stays 16.
    game.settings("init2/game.xtx", {{"frameTime", "40"}});
    game.settings("init/game.fxf", {{"frameTime", "80"}, {"layerExpand", "24"}}, Form::Fxf);
    auto engine = game.build();
    EXPECT_EQ(engine->config().frame_ms, 40u);
    EXPECT_EQ(engine->config().layer_count, 16u);

    GameFolder inverted;
    // Within one folder the inverted form comes first, so 25 wins over 40.
    inverted.settings("init2/game.fxf", {{"frameTime", "25"}}, Form::Fxf);
    inverted.settings("init2/game.xtx", {{"frameTime", "40"}});
    EXPECT_EQ(inverted.build()->config().frame_ms, 25u);
}

TEST(EngineConstruction, VariableNamesPreferInvertedFiles) {
    GameFolder game;
    // Here the form outranks the number in the name: var.fxf is taken before var2.xtx, unlike the
    // game settings, where the folder decides first. Names are matched without regard to case, and
    // a name's number is its position, so "second" is 1.
    game.list("spt/var2.xtx", {"plain2"});
    game.list("spt/var.fxf", {"first", "second"}, Form::Fxf);
    auto engine = game.build();
    EXPECT_EQ(engine->vars().number_by_name("SECOND"), std::optional<std::uint32_t>(1));
    EXPECT_FALSE(engine->vars().number_by_name("plain2").has_value());
}

TEST(EngineConstruction, CommandFunctionAndScriptLists) {
    GameFolder game;
    // A name that matches no screen still takes up its code: code 2 exists but opens nothing.
    game.list("spt/command.xtx", {"shop", "printstatus", "nosuchscreen"});
    game.list("spt/function.fxf", {"stopf5", "adjustdate"}, Form::Fxf);
    game.list("spt/sptlist.xtx", {"start", "chapter1"});
    auto engine = game.build();
    EXPECT_EQ(engine->ext_modes().screen(0), (std::optional<ModeTarget>(ModeTarget{44, 0})));
    EXPECT_EQ(engine->ext_modes().screen(1), (std::optional<ModeTarget>(ModeTarget{34, 0})));
    EXPECT_FALSE(engine->ext_modes().screen(2).has_value());
    // Compared with the name lookup instead of a literal number, so this checks only that the
    // list's first entry reached code 0.
    EXPECT_EQ(engine->user_functions().function_number(0), system_command_number("stopf5"));
    EXPECT_EQ(engine->script_names(), (std::vector<std::string>{"start", "chapter1"}));
}

TEST(EngineConstruction, PictureListScan) {
    struct Case {
        std::vector<int> present;
        std::vector<std::vector<std::string>> expected;
    };
    // List 1 may be missing, but from list 2 on the first gap ends the scan. With 1, 2 and 4
    // present it stops at 3 and never reaches 4; with only 3 present it stops at 2 and finds
    // nothing. Rows are packed, so list 2 becomes row 0 when list 1 is absent.
    const Case cases[] = {
        {{2, 3}, {{"list2"}, {"list3"}}},
        {{1, 2, 4}, {{"list1"}, {"list2"}}},
        {{3}, {}},
        {{1}, {{"list1"}}},
    };
    for (const Case& c : cases) {
        GameFolder game;
        for (int n : c.present) game.write("spt/cglist" + std::to_string(n) + ".xtx", "list" + std::to_string(n));
        auto engine = game.build();
        EXPECT_EQ(engine->content().cg_lists.rows, c.expected) << c.present.size();
    }
}

TEST(EngineConstruction, MusicAndSoundEffectNames) {
    GameFolder game;
    // The plain list is a decoy: the inverted one beside it is preferred, so neither of its names
    // may show up.
    game.list("spt/bgmlist.xtx", {"plain", "p.wgq"});
    game.list("spt/bgmlist.fxf", {"opening", "bgm01", "ending", "bgm02"}, Form::Fxf);
    // Five tokens make two pairs and a name left over. The names are tokens 0, 2 and 4, so "step"
    // counts even though no file name follows it.
    game.list("spt/selist.xtx", {"door", "se01", "bell", "se02", "step"});
    auto engine = game.build();
    EXPECT_EQ(engine->story().music_names, (std::vector<std::string>{"opening", "ending"}));
    ASSERT_EQ(engine->content().music.pairs.size(), 2u);
    EXPECT_EQ(engine->content().music.pairs[1].second, "bgm02");
    EXPECT_EQ(engine->story().se_names, (std::vector<std::string>{"door", "bell", "step"}));
}

TEST(EngineConstruction, ContentListsFromTheirFiles) {
    GameFolder game;
    game.write("spt/cglist1.xtx", fixtures::text_file("// pictures\nev01 @ev01b\n[\u21925]ev02\n"));
    game.write("spt/scene.dat", fixtures::scene_file({{{1, {1, 2}}}, {{2, {3}}, {3, {}}}}));
    game.list("spt/bgmlist.xtx", {"bgm01", "One", "bgm02", "Two"});
    game.list("yub/listenbgmlist.xtx", {"Title", "Two", "0", "0", "t", "@", "var", "x"});
    game.list("spt/movielist.xtx", {"op", "op.mpg"});
    auto engine = game.build();
    const ContentLists& lists = engine->content();
    ASSERT_EQ(lists.cg_lists.rows.size(), 1u);
    // The @ name joins the entry before it, giving ev01 a start of 0 and a length of 2. Then ev02
    // starts at cell 2 with a length of 1, and the bracketed 5 belongs to that cell.
    EXPECT_EQ(lists.cg_lists.entries[0], (std::vector<ListTable::Entry>{{0, 2}, {2, 1}}));
    EXPECT_EQ(ListTable::cell_params(lists.cg_lists, 0, 2).h_first, 5);
    EXPECT_EQ(lists.scenes.characters.size(), 2u);
    ASSERT_EQ(lists.music.music_room.size(), 1u);
    // The music room entry refers to its track by name: "Two" is the second half of pair 1 in the
    // music list, hence index 1.
    EXPECT_EQ(lists.music.music_room[0].music_index, std::optional<std::uint32_t>(1));
    EXPECT_EQ(lists.movies.groups, (std::vector<std::uint32_t>{1}));
}

TEST(EngineConstruction, SystemSoundNumbersFollowEverySecondToken) {
    const Bytes sound = fixtures::pcm16_vaw(std::vector<std::int16_t>(16, 100), 1, 22050);
    GameFolder game;
    // Token 2i names sound i; the tokens between are never loaded, even when their files exist.
    game.list("yub/systemse.xtx", {"click", "between", "cancel", "between", "page"});
    game.write("vaw/sys/click.vaw", sound);
    game.write("vaw/between.vaw", sound);
    game.write("wav/cancel.wav", fixtures::pcm16_wav(std::vector<std::int16_t>(16, 100), 1, 22050));
    game.write("vaw/sys/page.vaw", sound);
    auto engine = game.build();
    const SystemSounds& bank = engine->mixer().system_sounds;
    for (std::uint64_t i = 0; i < SystemSounds::kCount; ++i) EXPECT_EQ(bank.has(i), i <= 2) << i;
    EXPECT_TRUE(engine->take_warnings().empty());

    // "muon" (any case), "none" and empty names are no sound; a missing file is left out (the
    // file system logs it); a file that is there but does not decode is left out with a warning.
    game.list("yub/systemse.xtx", {"MUON", "x", "none", "x", "", "x", "missing", "x", "broken", "x", "click"});
    // This file is valid, so sound 0 staying silent shows that the name itself is skipped, not
    // that its file is missing.
    game.write("vaw/sys/muon.vaw", sound);
    game.write("vaw/sys/broken.vaw", "not a sound file at all, and long enough to pass the size check..........");
    // The earlier reference points into the engine replaced here, so the bank is fetched again
    // from the new one.
    engine = game.build();
    const SystemSounds& second = engine->mixer().system_sounds;
    for (std::uint64_t i = 0; i < SystemSounds::kCount; ++i) EXPECT_EQ(second.has(i), i == 5) << i;
    const auto warnings = engine->take_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("broken"), std::string::npos);
}

// The sound-file names among the file system's missing names.
std::vector<std::string> missing_sounds(const Engine& engine) {
    std::vector<std::string> names;
    // Taking the names clears the engine's list although the engine is const here, so a second
    // call would not return them again. Other missing files are filtered out, because an otherwise
    // empty folder reports many of them.
    for (std::string& name : engine.vfs().take_missing()) {
        if (name.starts_with("vaw/") || name.starts_with("wav/")) names.push_back(std::move(name));
    }
    return names;
}

TEST(EngineConstruction, SystemSoundsFallBackToTheTopLevelAndNameWhatDidNotDecode) {
    const Bytes good = fixtures::pcm16_vaw(std::vector<std::int16_t>(16, 100), 1, 22050);
    const Bytes damaged(90, 'z');
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, Bytes>> files;
        bool loaded;
        std::vector<std::string> warned;   // the files the warnings name, one each
        std::vector<std::string> missing;  // what the file system reports
    };
    // A file that does not decode costs a warning and the search goes on to the next candidate. A
    // name is reported missing only when none of its candidates exists, and then once, under the
    // first path. That is why a damaged file alone leaves the missing list empty, and a good
    // top-level file leaves no trace of the failed sys lookup.
    const std::vector<Case> cases = {
        {"a damaged sys file, a good top-level one", {{"vaw/sys/s.vaw", damaged}, {"vaw/s.vaw", good}}, true,
         {"vaw/sys/s.vaw"}, {}},
        {"a damaged sys file and no top-level one: the warning is the only line", {{"vaw/sys/s.vaw", damaged}},
         false, {"vaw/sys/s.vaw"}, {}},
        {"both damaged", {{"vaw/sys/s.vaw", damaged}, {"wav/s.wav", damaged}}, false, {"vaw/sys/s.vaw", "wav/s.wav"}, {}},
        {"neither there", {}, false, {}, {"vaw/sys/s.vaw"}},
        {"only the top-level one", {{"wav/s.wav", fixtures::pcm16_wav(std::vector<std::int16_t>(8, 1), 1, 8000)}}, true,
         {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game;
        game.list("yub/systemse.xtx", {"s"});
        for (const auto& [path, bytes] : c.files) game.write(path, bytes);
        auto engine = game.build();
        EXPECT_EQ(engine->mixer().system_sounds.has(0), c.loaded);
        const auto warnings = engine->take_warnings();
        // Stops before the loop below could index past the expected names. The warnings are
        // matched by position, so they must come in the order in which the candidates were tried.
        ASSERT_EQ(warnings.size(), c.warned.size());
        for (std::size_t i = 0; i < warnings.size(); ++i) {
            EXPECT_NE(warnings[i].find(c.warned[i] + " does not decode"), std::string::npos) << warnings[i];
        }
        EXPECT_EQ(missing_sounds(*engine), c.missing);
    }
}

TEST(EngineConstruction, SystemSoundsDecodeEachFileOnceWithinABudget) {
    GameFolder game;
    // Sound 0 listed three times (in two spellings), a file past the bank's budget, one after it.
    game.list("yub/systemse.xtx", {"a", "x", "A", "x", "a", "x", "big", "x", "b"});
    game.write("vaw/sys/a.vaw", fixtures::pcm16_vaw(std::vector<std::int16_t>(64, 100), 1, 22050));
    game.write("vaw/sys/b.vaw", fixtures::pcm16_vaw(std::vector<std::int16_t>(64, 100), 1, 22050));
    // A sparse file: its header and a data size that holds the whole budget and more.
    Bytes header = fixtures::pcm16_vaw(std::vector<std::int16_t>(2, 0), 1, 22050);
    game.write("vaw/sys/big.vaw", header);
    // Extends the file to 4096 bytes past the budget without writing the data out; the added part
    // reads as zeros.
    std::filesystem::resize_file(game.dir().resolve("vaw/sys/big.vaw"), Engine::kSystemSoundBudget + 4096);
    auto engine = game.build();
    const SystemSounds& bank = engine->mixer().system_sounds;
    ASSERT_TRUE(bank.has(0));
    EXPECT_EQ(bank.sound(1), bank.sound(0));
    EXPECT_EQ(bank.sound(2), bank.sound(0));
    EXPECT_FALSE(bank.has(3));
    // The file b.vaw is small and decodes like a.vaw, yet it is not loaded: the refused file ends
    // the loading, and the bank does not go on to smaller sounds that might still fit. No second
    // warning is given for it.
    EXPECT_FALSE(bank.has(4));  // after the refused one: silent
    const auto warnings = engine->take_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("vaw/sys/big.vaw"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("budget"), std::string::npos) << warnings[0];
}

TEST(EngineConstruction, ShiftJisExtensionTable) {
    GameFolder game;
    // The length is passed explicitly because the data contains zero bytes, at which a plain C
    // string would end. Four bytes make two entries of two bytes each.
    game.write("spt/sjis_ext.bin", std::string_view("\x41\x00\x42\x00", 4));
    EXPECT_EQ(game.build()->sjis_ext().size(), 2u);

    // An empty table at the root moves on to the one in "spt".
    game.write("sjis_ext.bin", std::string_view());
    EXPECT_EQ(game.build()->sjis_ext().size(), 2u);

    // The two-entry table in "spt" is still there, so a size of 1 shows that a root table with
    // content wins and the two are not joined.
    game.write("sjis_ext.bin", std::string_view("\x43\x00", 2));
    EXPECT_EQ(game.build()->sjis_ext().size(), 1u);
}

TEST(EngineConstruction, MalformedOptionalFilesLeaveDefaults) {
    GameFolder game;
    // The explicit length of 15 keeps the embedded zero bytes and everything after them.
    const std::string garbage("\xFF\xFE\x00\x81\x00\x01garbage\x00\xE0", 15);
    for (const char* path : {"init/game.xtx", "spt/var.xtx", "spt/command.xtx", "spt/function.xtx", "spt/sptlist.xtx",
                             "init/mouse.xtx", "spt/scene.dat", "spt/bgmlist.xtx", "spt/selist.xtx",
                             "spt/movielist.xtx", "yub/systemse.xtx", "yub/listenbgmlist.xtx"}) {
        game.write(path, garbage);
    }
    // Overwrites the garbage written above, so the scene list is tried as an empty file while the
    // others stay malformed.
    game.write("spt/scene.dat", std::string_view());
    auto engine = game.build();
    EXPECT_EQ(engine->config().frame_ms, 16u);
    EXPECT_EQ(engine->config().layer_count, 16u);
    EXPECT_TRUE(engine->content().scenes.empty());
    EXPECT_FALSE(engine->mixer().system_sounds.has(0));
    testing::FakePlatform platform;
    // Running one frame shows that the engine is usable with what the bad files left behind, not
    // just constructed.
    EXPECT_TRUE(engine->frame(16, platform, true).has_value());
}

TEST(EngineConstruction, MouseSettingsHaveNoInit2TextForm) {
    GameFolder game;
    // This file is present but not a candidate for the mouse settings, so 40 must not appear. In
    // the init2 folder only the inverted form is looked for.
    game.settings("init2/mouse.xtx", {{"sizeX", "40"}});
    game.settings("init/mouse.xtx", {{"sizeX", "24"}});
    EXPECT_EQ(game.build()->cursor().cell_width, 24);
}

// The host's missing-file log shows the lookups in the order construction makes them.
TEST(EngineConstruction, FilesAreLookedUpInTheGamesOrder) {
    GameFolder game;
    auto engine = game.build();
    const std::vector<std::string> missing = engine->vfs().take_missing();
    // Variable names try both inverted files before either plain one, while the game settings
    // finish one folder before the next. The picture scan asks for list 2 even though list 1 is
    // missing, then gives up.
    const std::vector<std::string> expected = {
        "init2/game.fxf",  "init2/game.xtx",    "init/game.fxf",     "init/game.xtx",   "spt/var2.fxf",
        "spt/var.fxf",     "spt/var2.xtx",      "spt/var.xtx",       "spt/command.fxf", "spt/command.xtx",
        "spt/function.fxf", "spt/function.xtx", "spt/sptlist.fxf",   "spt/sptlist.xtx", "init2/mouse.fxf",
        "init/mouse.fxf",  "init/mouse.xtx",    "spt/cglist1.xtx",   "spt/cglist2.xtx", "spt/scene.dat",
    };
    // Guards the range taken below, which would run past the end of a shorter list. Only the
    // beginning is compared, since construction looks for more files after these.
    ASSERT_GE(missing.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(missing.begin(), missing.begin() + static_cast<std::ptrdiff_t>(expected.size())),
              expected);
}

TEST(EngineConstruction, MixerBusesFromTheSystemData) {
    struct Case {
        SystemData data;
        // The order is master, music, sound, voice, sound effect. The helper below takes voice
        // before sound, so the third and fourth values change places: voice 60 and sound 50 are
        // expected as 50, 60.
        std::array<std::int32_t, 5> volumes;
        std::array<bool, 5> switches;
    };
    auto data = [](std::int32_t mv, std::int32_t ms, std::int32_t bv, std::int32_t bs, std::int32_t vv,
                   std::int32_t vs, std::int32_t sv, std::int32_t ss, std::int32_t ev, std::int32_t es) {
        SystemData d;
        d.master_volume() = mv;
        d.master_switch() = ms;
        d.music_volume() = bv;
        d.music_switch() = bs;
        d.voice_volume() = vv;
        d.voice_switch() = vs;
        d.sound_volume() = sv;
        d.sound_switch() = ss;
        d.se_volume() = ev;
        d.se_switch() = es;
        return d;
    };
    // Master is replaced only when both its volume and its switch are 0 and another switch is on;
    // with all switches off it stays 0 and off. The sound-effect setting counts as absent only
    // when both its values are 0, so a volume of 40 switched off is kept. In the last case the
    // sound volume is 0 but switched on, and the effect bus gets 100 instead of copying the 0.
    const Case cases[] = {
        // stored master volume or switch set: taken as stored
        {data(80, 1, 70, 1, 60, 1, 50, 0, 40, 1), {80, 70, 50, 60, 40}, {true, true, false, true, true}},
        // master 0 and off, music on: master 100 and on
        {data(0, 0, 70, 1, 60, 0, 50, 0, 40, 1), {100, 70, 50, 60, 40}, {true, true, false, false, true}},
        // all off but voice: master follows the voice switch
        {data(0, 0, 70, 0, 60, 1, 50, 0, 40, 0), {100, 70, 50, 60, 40}, {true, false, false, true, false}},
        {data(0, 0, 70, 0, 60, 0, 50, 0, 40, 0), {0, 70, 50, 60, 40}, {false, false, false, false, false}},
        // old system file: the sound-effect bus takes the sound setting
        {data(100, 1, 70, 1, 60, 1, 70, 1, 0, 0), {100, 70, 70, 60, 70}, {true, true, true, true, true}},
        {data(100, 1, 70, 1, 60, 1, 0, 1, 0, 0), {100, 70, 0, 60, 100}, {true, true, true, true, true}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // A copy is needed because applying the volumes can write back into the system data, and
        // the cases are const.
        SystemData d = cases[i].data;
        Mixer mixer(44100);
        engine::apply_system_volumes(d, mixer);
        EXPECT_EQ(mixer.volumes, cases[i].volumes) << "case " << i;
        EXPECT_EQ(mixer.switches, cases[i].switches) << "case " << i;
    }
    SystemData old = data(100, 1, 70, 1, 60, 1, 70, 1, 0, 0);
    Mixer mixer(44100);
    engine::apply_system_volumes(old, mixer);
    EXPECT_EQ(old.se_volume(), 70);  // written back for the next system-file write
    EXPECT_EQ(old.se_switch(), 1);
}

// The results table starts from what an earlier run wrote beside the saves: whole values as
// far as the file and the table go. No file is the normal first run; a file that cannot be read
// is only worth a warning and the table stays empty.
TEST(EngineConstruction, ResultsTableFromTheSaveFolder) {
    struct Case {
        const char* what;
        std::optional<Bytes> file;
        bool directory;
        std::vector<std::int32_t> first_values;
        bool warned;
    };
    // Six values more than the table's 64 entries, to show that the rest is ignored.
    std::vector<std::int32_t> seventy(70, 2);
    const Case cases[] = {
        {"no file", std::nullopt, false, {0, 0, 0}, false},
        {"three values and a stray byte",
         [] {
             Bytes b = fixtures::i32_words({0, 2, 7});
             // Makes 13 bytes: three values of four bytes and one left over, which is dropped
             // without a warning.
             b.push_back(9);
             return b;
         }(),
         false, {0, 2, 7}, false},
        {"longer than the table", fixtures::i32_words(seventy), false, {2, 2, 2}, false},
        {"unreadable", std::nullopt, true, {0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        GameFolder game;
        if (c.file) game.saves().write_file("sav/result.sav", *c.file);
        // A directory under the file's name exists but cannot be read as a file, which separates a
        // failed read from the normal case of no file.
        if (c.directory) std::filesystem::create_directories(game.saves().resolve("sav/result.sav"));
        auto engine = game.build();
        const auto& values = engine->content().results.file.values;
        ASSERT_EQ(values.size(), 64u) << c.what;
        EXPECT_EQ(std::vector<std::int32_t>(values.begin(), values.begin() + 3), c.first_values) << c.what;
        // Only a file of at least 64 * 4 = 256 bytes reaches the last entry. The 70 values take
        // 280 bytes and leave a 2 there; the 13-byte file leaves it 0.
        EXPECT_EQ(values.back(), c.file && c.file->size() >= 256 ? 2 : 0) << c.what;
        const auto warnings = engine->take_warnings();
        // Looks for the phrase among the warnings instead of counting them, so unrelated warnings
        // do not affect the result.
        EXPECT_EQ(std::any_of(warnings.begin(), warnings.end(),
                              [](const std::string& w) { return w.find("results file") != std::string::npos; }),
                  c.warned)
            << c.what;
    }
}

}  // namespace
}  // namespace corvale
