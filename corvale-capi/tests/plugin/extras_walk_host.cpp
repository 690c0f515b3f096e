// A fixture game played through the entry table from the title's extras menu, as a host plays
// it: its story marks a voice, a term, an achievement and a result and plays a movie by number;
// the player then replays the movie through the runtime's stand-in player, plays and shuffles
// music, hears a voice line it has unlocked, opens the achievements and the new result, and
// reads a term. A second run on the same save folder starts from the results the first one
// acknowledged.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "corvale/capi/plugin_abi.h"
#include "corvale/fixtures/audio_writer.hpp"
#include "corvale/fixtures/save_writer.hpp"
#include "corvale/fixtures/script_assembler.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/save/sysfile.hpp"
#include "host_moves.hpp"
#include "plugin_test.hpp"
#include "quick_boot.hpp"

namespace {

namespace fs = std::filesystem;
namespace fx = corvale::fixtures;
using fx::list_file;
using fx::settings_file;

constexpr std::int32_t kHidEsc = 41;
// The story's system functions and the default bindings of its user function and command.
constexpr std::uint32_t kSetAchievement = 0x3333006B;
constexpr std::uint32_t kSetVoiceFlag = 0x3333006C;
constexpr std::uint32_t kSetTerm = 0x3333006D;
constexpr std::uint32_t kSetResultFunction = 6;
constexpr std::uint32_t kPrintMovieCommand = 2;
// The title's built-in buttons on an 800 x 600 screen.
constexpr float kTitleX = 310;
constexpr float kNewGameY = 270;
constexpr float kExtrasY = 260 + 44 * 3 + 10;
// The voice flag the story sets for the first line, and a second line's flag it never sets.
constexpr std::int32_t kHeardFlag = 10;
constexpr std::int32_t kUnheardFlag = 11;
// The three tracks differ only in loudness, so what the host hears tells them apart.
constexpr std::int16_t kTrackAmplitudes[] = {1500, 3000, 6000};

corvale::Bytes square_wave(std::int16_t amplitude, std::size_t seconds) {
    std::vector<std::int16_t> samples(2 * 22050 * seconds);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>((i / 2 / 50) % 2 == 0 ? amplitude : -amplitude);
    }
    return fx::pcm16_wav(samples, 2, 22050);
}

std::vector<std::int32_t> counted(std::vector<std::int32_t> values) {
    values.insert(values.begin(), static_cast<std::int32_t>(values.size()));
    return values;
}

fx::spt::Expr number(std::int32_t value) { return fx::spt::lone(fx::spt::imm(value)); }

class ExtrasWalkHost : public PluginTest {
protected:
    void prepare() override {
        write_quick_logo(game);
        game.write_file("spt/movielist.xtx", list_file({"op1", "Opening", "mv2", "Second"}));
        game.write_file("spt/bgmlist.xtx", list_file({"bgm01", "One", "bgm02", "Two", "bgm03", "Three"}));
        const char* tracks[] = {"bgm01", "bgm02", "bgm03"};
        for (std::size_t i = 0; i < 3; ++i) {
            game.write_file(std::string("wgq/") + tracks[i] + ".wgq", square_wave(kTrackAmplitudes[i], 6));
        }
        game.write_file("spt/voiceflag.tbl",
                        fx::voice_flag_table({{"mi001", 0, kHeardFlag}, {"mi002", 0, kUnheardFlag}}));
        game.write_file("yub/charaVoiceList1.xtx", list_file({"1", "mi001", "Heard", "1", "mi002", "Unheard"}));
        for (const char* voice : {"mi001", "mi002"}) {
            game.write_file(std::string("cdvaw/mi/") + voice + ".vaw",
                            fx::pcm16_vaw(std::vector<std::int16_t>(22050 * 2, 4000), 1, 22050));
        }
        game.write_file("spt/termList.xtx", list_file({"Bridge", "1", "0", "tb", "Lantern", "1", "0", "tl"}));
        game.write_file("yub/term/tb.xtx", list_file({"Over", "the-river."}));
        game.write_file("yub/term/tl.xtx", list_file({"A", "light."}));
    }

    // The story of a run: the marks, the movie played by number, one line, the end.
    void write_story(std::int32_t result) {
        fx::ScriptAssembler s;
        s.sysfn(kSetVoiceFlag, counted({kHeardFlag}));
        s.sysfn(kSetTerm, counted({0}));
        s.sysfn(kSetAchievement, counted({0, 100}));
        s.userfn(kSetResultFunction, {number(result)});
        s.usercmd(kPrintMovieCommand, {number(0)});
        s.print(s.message("Ready"), 0);
        s.exit();
        game.write_file("spt/start.spt", host::story(s));
    }
    void launch() {
        launch_with_saves(saves);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) ASSERT_EQ(t->tick(inst, 0.02), 1) << t->last_error(inst);
    }
    void click(float x, float y) {
        host::click(t, inst, x, y);
        frames(2);
    }
    void esc() {
        host::key(t, inst, kHidEsc, true);
        frames(1);
        host::key(t, inst, kHidEsc, false);
        frames(1);
    }
    nlohmann::json document() { return host::debug_document(t, inst); }
    std::string mode() {
        const nlohmann::json doc = document();
        return doc.is_null() ? std::string() : doc["mode_name"].get<std::string>();
    }
    // Ticks until the screen named `name` shows and its fade-in is over; false after `limit` frames.
    bool reach(const std::string& name, int limit = 60) {
        for (int i = 0; i < limit && mode() != name; ++i) frames(1);
        if (mode() != name) return false;
        frames(10);
        return true;
    }
    // A click on a button that opens the screen `name`.
    bool open(float x, float y, const std::string& name) {
        click(x, y);
        return reach(name);
    }
    bool music_playing() { return document()["engineSpecific"]["audio"]["musicPlaying"].get<bool>(); }
    int voices_playing() { return document()["engineSpecific"]["audio"]["voicePlayingChannels"].get<int>(); }
    // The track whose loudness relative to the first track's `first_peak` matches `peak`.
    static int track_heard(int peak, int first_peak) {
        for (int i = 0; i < 3; ++i) {
            const double expected = first_peak * static_cast<double>(kTrackAmplitudes[i]) / kTrackAmplitudes[0];
            if (std::abs(peak - expected) <= expected * 0.05) return i;
        }
        return -1;
    }
    // From the title through a new game: the story's marks, its movie, its line and its end.
    void play_story() {
        ASSERT_TRUE(reach("title"));
        click(kTitleX, kNewGameY);
        ASSERT_TRUE(reach("printmovie")) << mode();
        EXPECT_TRUE(document()["media"]["moviePlaying"].get<bool>());
        for (int i = 0; i < 60 && host::message(t, inst) != "Ready"; ++i) frames(1);
        ASSERT_EQ(host::message(t, inst), "Ready") << mode();
        for (int i = 0; i < 10 && mode() != "title"; ++i) click(400, 300);
        ASSERT_TRUE(reach("title")) << mode();
    }
    std::vector<std::int32_t> result_file() {
        const corvale::Bytes bytes = host::read_file(saves.path() / "sav" / "result.sav");
        std::vector<std::int32_t> words(bytes.size() / 4);
        for (std::size_t i = 0; i < words.size(); ++i) {
            words[i] = static_cast<std::int32_t>(bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 |
                                                 static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24);
        }
        return words;
    }
    // Acknowledges the results screen's new-result dialog with its OK button.
    void acknowledge() {
        const fs::path file = saves.path() / "sav" / "result.sav";
        const auto before = fs::exists(file) ? fs::last_write_time(file) : fs::file_time_type::min();
        for (int i = 0; i < 20; ++i) {
            click(400, 349);
            if (fs::exists(file) && fs::last_write_time(file) != before) return;
        }
        ADD_FAILURE() << "the dialog's OK wrote no results file";
    }

    fx::TempDir saves;
};

TEST_F(ExtrasWalkHost, EveryExtrasScreenFromTheMenuAndAResultReadBackByASecondRun) {
    write_story(1);
    launch();
    play_story();
    ASSERT_TRUE(open(kTitleX, kExtrasY, "omake"));

    // The movie gallery's list: the movie the story played by number is seen, so its cell plays
    // it through the stand-in player, whose 500 ms end return to the list.
    ASSERT_TRUE(open(100, 402, "selectmovie"));
    click(61, 97);
    ASSERT_EQ(mode(), "printmovie");
    EXPECT_TRUE(document()["media"]["moviePlaying"].get<bool>());
    ASSERT_TRUE(reach("selectmovie", 40));
    esc();
    ASSERT_TRUE(reach("omake"));

    // The music room: a row plays its track; with shuffle on, each next track is another one.
    ASSERT_TRUE(open(100, 266, "listenbgm"));
    EXPECT_FALSE(music_playing());
    click(70, 115);
    ASSERT_TRUE(music_playing());
    const int first_peak = host::loudness(t, inst);
    ASSERT_GT(first_peak, 200) << "the first track is heard";
    click(530, 498);  // SHUFFLE
    int heard = 0;
    for (int i = 0; i < 4; ++i) {
        click(260, 498);  // >>
        const int track = track_heard(host::loudness(t, inst), first_peak);
        ASSERT_NE(track, -1) << "pass " << i;
        EXPECT_NE(track, heard) << "pass " << i << ": shuffle repeated the track";
        heard = track;
    }
    esc();
    ASSERT_TRUE(reach("omake"));
    EXPECT_FALSE(music_playing()) << "leaving the room stops its music";

    // The voice gallery: the line whose flag the story set plays its voice; the other does not.
    ASSERT_TRUE(open(400, 130, "listenvoice"));
    click(110, 163);
    EXPECT_EQ(voices_playing(), 0) << "a line not heard plays nothing";
    click(110, 125);
    EXPECT_EQ(voices_playing(), 1) << "the heard line plays its voice";
    esc();
    ASSERT_TRUE(reach("omake"));
    EXPECT_EQ(voices_playing(), 0);

    // The achievements, then the results with the story's new result, acknowledged.
    ASSERT_TRUE(open(400, 198, "printachievement"));
    esc();
    ASSERT_TRUE(reach("omake"));
    ASSERT_TRUE(open(400, 334, "printresult"));
    acknowledge();
    std::vector<std::int32_t> expected(64, 0);
    expected[1] = 2;
    EXPECT_EQ(result_file(), expected);
    esc();
    ASSERT_TRUE(reach("omake"));

    // The glossary: the introduced term opens; the other stays shut.
    ASSERT_TRUE(open(400, 266, "printterm"));
    click(60, 155);
    click(60, 120);
    esc();
    EXPECT_EQ(mode(), "printterm") << "the first back shuts the term";
    esc();
    ASSERT_TRUE(reach("omake"));

    // What the walk left in the system file.
    ASSERT_EQ(t->flush(inst), 0);
    const auto system = corvale::SystemData::read(host::read_file(saves.path() / "sav" / "sysfile3.sav"));
    ASSERT_TRUE(system);
    EXPECT_EQ(system->movie_flag[0] & 1, 1) << "the movie the script played by number is seen";
    EXPECT_EQ(system->chara_voice_flag[0], 1 << kHeardFlag);
    EXPECT_EQ(system->terms[0], 3) << "introduced and opened";
    EXPECT_EQ(system->terms[1], 0);
    EXPECT_EQ(system->achievements[0], 100);
    t->destroy(inst);
    inst = nullptr;

    // The second run reads the acknowledged result back: its new result joins it in the file.
    write_story(2);
    launch();
    play_story();
    ASSERT_TRUE(open(kTitleX, kExtrasY, "omake"));
    ASSERT_TRUE(open(400, 334, "printresult"));
    acknowledge();
    expected[2] = 2;
    EXPECT_EQ(result_file(), expected);
}

}  // namespace
