// The voice gallery, the glossary, the achievements and the results screens at engine level:
// their entries from the game's files, their steps and what they leave behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "corvale/audio/mixer.hpp"
#include "corvale/engine/modes/gallery_modes.hpp"
#include "corvale/fixtures/audio_writer.hpp"
#include "corvale/fixtures/save_writer.hpp"
#include "corvale/save/sysfile.hpp"
#include "gallery_rig.hpp"

namespace corvale {
namespace {

using testing::Answer;
using testing::answer;
using testing::enter;
using testing::galleries;
using testing::keys;
using testing::left_click;
using testing::pointer_at;
using testing::right_click;
using testing::ScreenRig;
using testing::step;

// The answer of a step in which the input had no effect. The missing sound needs its own constant
// because 0 is a real sound number, as the tab clicks below show.
const Answer kStay{StepCode::Stay, 0, false, kNoSystemSound};

// Binary mode keeps the bytes as they are on disk, with no newline translation. A file that can't
// be opened gives an empty result, which then fails the comparison in the caller.
Bytes file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Flags are packed 32 to a word: bit 10 is 0x400 in word 0, bit 37 would be bit 5 of word 1. The
// work is done unsigned so that bit 31 needs no signed shift. The vector is not grown, so it must
// already hold the word.
void set_bit(std::vector<std::int32_t>& words, std::uint32_t bit) {
    words[bit / 32] = static_cast<std::int32_t>(static_cast<std::uint32_t>(words[bit / 32]) | (1u << (bit % 32)));
}

TEST(VoiceGalleryScreen, TabsPagesAndLines) {
    ScreenRig rig;
    rig.game.write("spt/voiceflag.tbl", fixtures::voice_flag_table({{"v001", 0, 10}, {"v002", 0, 11}, {"v003", 0, 12}}));
    std::vector<std::string> lines;
    for (int i = 0; i < 25; ++i) lines.insert(lines.end(), {"1", "v00" + std::to_string(1 + i % 3), "line" + std::to_string(i)});
    rig.game.list("yub/charaVoiceList1.xtx", lines);
    rig.game.list("yub/charaVoiceList2.xtx", {"0", "w", "always"});
    rig.game.settings("init/ListenVoice.xtx", {{"voiceCharaNumber", "2"}, {"voicePerPage", "10"}});
    rig.build();
    // Set before the screen is entered, so that the entries checked below are built with the flag
    // in place.
    set_bit(rig.system().chara_voice_flag, 10);
    ListenVoiceMode& screen = galleries(rig).listen_voice;
    enter(screen, rig);
    ASSERT_EQ(screen.characters().size(), 2u);
    EXPECT_EQ(screen.page_count(), 3u);
    EXPECT_TRUE(screen.characters()[0][0].heard);   // v001: flag 10 set
    EXPECT_FALSE(screen.characters()[0][1].heard);  // v002: flag 11 clear

    struct Step {
        const char* what;
        InputSnapshot input;
        Answer expected;
        std::uint32_t page;
    };
    // The steps run in order on one screen, so each starts from the page the last one left. The
    // two line clicks hit rows 0 and 1 of the first page. Sound 1 answers the line not yet heard,
    // and a click on next at the last page is ignored without a sound. Changing the tab goes back
    // from page 2 to page 0.
    const Step steps[] = {
        {"a heard line", left_click(110, 125), {StepCode::Stay, 0, true, kNoSystemSound}, 0},
        {"a line not heard", left_click(110, 163), {StepCode::Stay, 0, false, 1}, 0},
        {"next page", left_click(425, 525), {StepCode::Stay, 0, true, 4}, 1},
        {"next page", left_click(425, 525), {StepCode::Stay, 0, true, 4}, 2},
        {"next page at the last", left_click(425, 525), kStay, 2},
        {"the second tab", left_click(160, 70), {StepCode::Stay, 0, true, 0}, 0},
        {"esc", keys({27}), {StepCode::ChangeMode, 14, true, 1}, 0},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(answer(step(screen, rig, s.input)), s.expected) << s.what;
        EXPECT_EQ(screen.page(), s.page) << s.what;
    }
    // Esc leaves the chosen tab as it was. The second character has a single line and so a single
    // page.
    EXPECT_EQ(screen.character(), 1u);
    EXPECT_EQ(screen.page_count(), 1u);

    // With the script as the caller, leaving hands control back to it instead of naming a next
    // mode; the cancel sound stays the same.
    screen.set_called_from_script(true);
    EXPECT_EQ(answer(step(screen, rig, right_click())), (Answer{StepCode::ResumeScript, 0, true, 1}));
}

// Opened by the script and left with Esc through an exit fade, the voice gallery, the
// achievements and the results screens play the cancel sound as the fade starts; the script goes
// on once the fade is over.
TEST(GalleryLeave, CancelSoundStartsTheExitFadeWhenTheScriptCalled) {
    struct Case {
        const char* settings;
        std::int32_t user_command;  // the screen's place in the default command table
        std::int32_t mode;
    };
    const Case cases[] = {
        {"init/ListenVoice.xtx", 19, 40},
        {"init/PrintAchievement.xtx", 11, 38},
        {"init/printResult.xtx", 4, 30},
    };
    // The fade time is counted in frames here, so the loop below runs exactly this many after the
    // frame that takes the key.
    constexpr int kFadeOut = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        ScreenRig rig;
        // The cancel sound needs both its entry in this list and a sound file behind it, since the
        // test looks at a channel that is really playing and not at a returned sound number.
        rig.game.list("yub/systemse.xtx", {"muon", "x", "cancel", "x"});
        rig.game.write("vaw/sys/cancel.vaw", fixtures::pcm16_vaw(std::vector<std::int16_t>(2205, 8000), 1, 22050));
        rig.game.settings(c.settings, {{"fadeOutTime", std::to_string(kFadeOut)}});
        fixtures::ScriptAssembler script;
        // The script stops at the user command while the screen is open. The message after it can
        // appear only once the script goes on, so "Back" at the end proves the return.
        script.usercmd(c.user_command, {});
        script.print(script.message("Back"), 0);
        script.exit();
        rig.game.script("start", script);
        rig.build();
        ASSERT_TRUE(rig.engine->load_script("start").has_value());
        ASSERT_TRUE(rig.engine->run_script(rig.platform).has_value());
        ASSERT_EQ(rig.engine->current_mode().mode, c.mode);
        const SystemSounds& sounds = rig.engine->mixer().system_sounds;
        // Either of the two channels may carry the sound, so both are looked at.
        const auto playing = [&] { return sounds.channels[0].playing || sounds.channels[1].playing; };
        // One frame without input comes first: the screen must be silent before the key, or the
        // sound found later would prove nothing.
        ASSERT_TRUE(rig.engine->frame(16, rig.platform, true).has_value());
        ASSERT_FALSE(playing());

        rig.platform.press(27);
        // The frame that takes Esc starts the sound and the fade together while the screen is
        // still the current mode. A sound held back until the fade ended would fail here.
        ASSERT_TRUE(rig.engine->frame(16, rig.platform, true).has_value());
        EXPECT_TRUE(playing()) << "the cancel sound";
        EXPECT_EQ(rig.engine->current_mode().mode, c.mode) << "the fade runs";
        for (int i = 0; i < kFadeOut; ++i) ASSERT_TRUE(rig.engine->frame(16, rig.platform, true).has_value());
        EXPECT_EQ(rig.engine->current_mode().mode, mode_numbers::kPrintMessage);
        EXPECT_EQ(rig.engine->message_text(), "Back");
    }
}

TEST(VoiceGalleryScreen, CountsFromSettingsAreCapped) {
    ScreenRig rig;
    // 2000000000 characters are cut to 64, and a page size of -3 has to get through enter() as
    // well.
    rig.game.settings("init/ListenVoice.xtx", {{"voiceCharaNumber", "2000000000"}, {"voicePerPage", "-3"}});
    rig.build();
    ListenVoiceMode& screen = galleries(rig).listen_voice;
    enter(screen, rig);
    EXPECT_EQ(screen.characters().size(), 64u);
    // Entering reads the settings again, so the changed file counts without a new engine. A count
    // below 1 is raised to 1.
    rig.game.settings("init/ListenVoice.xtx", {{"voiceCharaNumber", "-1"}});
    enter(screen, rig);
    EXPECT_EQ(screen.characters().size(), 1u);
}

// The voice table and the music room's list take what every other list file takes (the common
// 64 MiB cap); a file past the cap is refused with a warning naming it. The large files are
// sparse or padded, so only the size counts.
TEST(GalleryListCaps, VoiceTableAndMusicRoomListTakeTheCommonCap) {
    constexpr std::uintmax_t kPastOldCap = std::uintmax_t{9} << 20;
    // One byte more than 64 MiB, 67108865, is the smallest size that has to be refused; the other
    // size, 9 MiB, must still be read.
    constexpr std::uintmax_t kPastCap = (std::uintmax_t{64} << 20) + 1;
    // Counts just the warnings that mention the given path, so that others raised at start do not
    // disturb the result.
    const auto warnings_naming = [](const std::vector<std::string>& warnings, std::string_view name) {
        return std::count_if(warnings.begin(), warnings.end(),
                             [&](const std::string& w) { return w.find(name) != std::string::npos; });
    };
    for (const std::uintmax_t size : {kPastOldCap, kPastCap}) {
        const bool read = size < kPastCap;
        SCOPED_TRACE(size);
        {
            ScreenRig rig;
            rig.game.write("spt/voiceflag.tbl", fixtures::voice_flag_table({{"v001", 0, 10}}));
            // Growing the file this way adds zero bytes at the end; the one real entry stays at
            // the front.
            std::filesystem::resize_file(rig.game.dir().resolve("spt/voiceflag.tbl"), size);
            rig.game.list("yub/charaVoiceList1.xtx", {"1", "v001", "line"});
            rig.build();
            set_bit(rig.system().chara_voice_flag, 10);
            ListenVoiceMode& screen = galleries(rig).listen_voice;
            enter(screen, rig);
            ASSERT_EQ(screen.characters().at(0).size(), 1u);
            // The flag bit is set in both rounds and the line is listed in both. If the line is
            // not heard in the second round, it is because the refused table gave it no flag
            // number.
            EXPECT_EQ(screen.characters()[0][0].heard, read) << "the line's flag comes from the table";
            EXPECT_EQ(warnings_naming(rig.engine->take_warnings(), "spt\\voiceflag.tbl"), read ? 0 : 1);
        }
        {
            ScreenRig rig;
            rig.game.list("spt/bgmlist.xtx", {"bgm01", "One"});
            rig.game.list("yub/listenbgmlist.xtx", {"First", "bgm01", "0", "0", "-", "*", "@", "-"});
            const std::filesystem::path list = rig.game.dir().resolve("yub/listenbgmlist.xtx");
            if (read) {
                // Padded with spaces, which end tokens, so the list keeps its one row.
                const auto have = std::filesystem::file_size(list);
                // The stream is a temporary, closed and flushed at the end of this statement, so
                // the file has its full size before build() reads it.
                std::ofstream(list, std::ios::binary | std::ios::app) << std::string(size - have, ' ');
            } else {
                // The content no longer matters here, since the size alone gets the file refused,
                // so zero bytes will do.
                std::filesystem::resize_file(list, size);
            }
            rig.build();
            // The engine reads the list when it starts, and the room again when it has no rows.
            EXPECT_EQ(warnings_naming(rig.engine->take_warnings(), "yub\\listenbgmlist.xtx"), read ? 0 : 1);
            // Emptying the rows makes the room read the list again on entry. The warnings from the
            // start were already taken above, so the later count sees just the ones from entering.
            testing::content(rig).music.music_room.clear();
            ListenBgmMode& room = galleries(rig).listen_bgm;
            enter(room, rig);
            EXPECT_EQ(testing::content(rig).music.music_room.size(), read ? 1u : 0u);
            EXPECT_EQ(warnings_naming(rig.engine->take_warnings(), "yub\\listenbgmlist.xtx"), read ? 0 : 1);
        }
    }
}

TEST(GlossaryScreen, OpenReadAndLeave) {
    ScreenRig rig;
    // Four tokens make one term: the name first, its category second and the name of its text file
    // last. Alpha is second in the file, so its flag is flags[1] wherever it is shown.
    rig.game.list("spt/termList.xtx", {"beta", "1", "0", "tb", "Alpha", "1", "0", "ta", "gamma", "2", "0", "tg"});
    rig.game.list("yub/term/ta.xtx", {"First", "line."});
    rig.game.settings("init/PrintTerm.xtx", {{"termTypeNumber", "2"}});
    rig.build();
    std::vector<std::int32_t>& flags = rig.system().terms;
    flags[1] = 1;  // Alpha introduced
    PrintTermMode& screen = galleries(rig).print_term;
    enter(screen, rig);
    // Category 1 is open at first and holds two of the three terms, sorted by name: Alpha comes
    // before beta although the file has them the other way round.
    ASSERT_EQ(screen.visible().size(), 2u);
    EXPECT_EQ(screen.visible()[0].name, "Alpha");

    struct Step {
        const char* what;
        InputSnapshot input;
        Answer expected;
        std::optional<std::uint64_t> open;
    };
    // The click at y = 120 hits the first row, Alpha, yet the open term is 1: it is the place in
    // the file, not the row. Going back works one level at a time, so Esc first closes the text
    // and the later right click leaves the screen.
    const Step steps[] = {
        {"a term not introduced", left_click(60, 155), {StepCode::Stay, 0, false, 1}, std::nullopt},
        {"an introduced term", left_click(60, 120), {StepCode::Stay, 0, true, 0}, 1},
        {"back closes it", keys({27}), {StepCode::Stay, 0, true, 1}, std::nullopt},
        {"the second category", left_click(160, 70), {StepCode::Stay, 0, true, 0}, std::nullopt},
        {"back again leaves", right_click(), {StepCode::ChangeMode, 3, true, 1}, std::nullopt},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(answer(step(screen, rig, s.input)), s.expected) << s.what;
        EXPECT_EQ(screen.open_term(), s.open) << s.what;
        if (s.open) {
            EXPECT_EQ(screen.text_lines(), (std::vector<std::string>{"First", "line."}));
        }
    }
    // Opening the term adds 2 to the introduced value 1. Closing the text and changing the
    // category don't take it back.
    EXPECT_EQ(flags[1], 3);  // opened once, for good
    ASSERT_EQ(screen.visible().size(), 1u);
    EXPECT_EQ(screen.visible()[0].name, "gamma");
}

TEST(AchievementsScreen, TypesDatesAndReports) {
    ScreenRig rig;
    // The first achievement has no type here and follows the value at its own place, v[0]. The
    // second is made of values 3 and 7, the third of the range from 10 to 14. The 40 parameters
    // asked for are cut to 16.
    rig.game.settings("init/PrintAchievement.xtx",
                      {{"achievementNumber", "3"},
                       {"achievementType2", "Ending"},
                       {"achievementParamNumber2", "2"},
                       {"achievement2Param1", "3"},
                       {"achievement2Param2", "7"},
                       {"achievementType3", "endingrange"},
                       {"achievementParamNumber3", "40"},
                       {"achievement3Param1", "10"},
                       {"achievement3Param2", "14"}});
    rig.game.list("yub/achievementDesc.xtx", {"Cleared", "First-ending."});
    rig.build();
    std::vector<std::int32_t>& v = rig.system().achievements;
    v[0] = 100;
    v[3] = 50;
    v[7] = 100;
    v[10] = 5;
    PrintAchievementMode& screen = galleries(rig).print_achievement;
    enter(screen, rig);
    ASSERT_EQ(screen.entries().size(), 3u);
    EXPECT_EQ(screen.entries()[0].name, "Cleared");
    EXPECT_EQ(screen.entries()[0].description, "First-ending.");
    // The description file names just the first achievement, so the second falls back to a
    // built-in name numbered from 1.
    EXPECT_EQ(screen.entries()[1].name, "ACHIEVEMENT 02");
    EXPECT_EQ(screen.entries()[2].params.size(), 16u);
    // The second is the mean of its two values, (50 + 100) / 2 = 75. The third has 5 in one value
    // of its range and 0 in the others, which comes to 1 percent.
    EXPECT_EQ((std::vector<std::int32_t>{screen.entries()[0].percent, screen.entries()[1].percent,
                                         screen.entries()[2].percent}),
              (std::vector<std::int32_t>{100, 75, 1}));
    EXPECT_EQ(screen.entries()[0].date, std::optional<std::string>("2026/12/16"));
    EXPECT_EQ(screen.entries()[1].date, std::nullopt);
    // The overall figure counts finished achievements and is not a mean of the percentages: 1 of 3
    // gives 33, where the mean of 100, 75 and 1 would be 58.
    EXPECT_EQ(screen.overall_percent(), 33);
    // A report pairs the place counted from 0 with the percentage, and here there is one flush for
    // each report.
    EXPECT_EQ(rig.platform.achievement_sink.reports,
              (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 100}, {1, 75}, {2, 1}}));
    EXPECT_EQ(rig.platform.achievement_sink.flushes, 3);

    // A command while the screen is elsewhere completes the second and reports it.
    rig.platform.achievement_sink.reports.clear();
    // Value 3 is given 250 and ends at the upper limit of 100. With value 7 already at 100, the
    // second achievement then reaches (100 + 100) / 2 = 100 and gets its date.
    const std::int32_t args[] = {3, 250};
    ModeContext ctx = rig.ctx();
    screen.apply_command(1, args, ctx);
    EXPECT_EQ(v[3], 100);
    EXPECT_EQ(screen.entries()[1].percent, 100);
    EXPECT_EQ(screen.entries()[1].date, std::optional<std::string>("2026/12/16"));
    // The first achievement was already complete and is not reported again, while the unfinished
    // third one is, although it still stands at 1.
    EXPECT_EQ(rig.platform.achievement_sink.reports,
              (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 100}, {2, 1}}));

    EXPECT_EQ(answer(step(screen, rig, keys({27}))), (Answer{StepCode::ChangeMode, 14, true, 1}));
}

TEST(AchievementsScreen, BuiltInListWithoutSettings) {
    ScreenRig rig;
    rig.build();
    rig.system().achievements[0] = 1;
    rig.system().achievements[4] = 100;
    PrintAchievementMode& screen = galleries(rig).print_achievement;
    enter(screen, rig);
    // Without settings there are five achievements, and one finished out of five makes 20 percent.
    // The values at 0 and 4 show up at the same places in the reports.
    ASSERT_EQ(screen.entries().size(), 5u);
    EXPECT_EQ(screen.entries()[4].name, "ACHIEVEMENT 05");
    EXPECT_EQ(screen.overall_percent(), 20);
    // Only entries above 0 percent are reported.
    EXPECT_EQ(rig.platform.achievement_sink.reports,
              (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 1}, {4, 100}}));
}

struct ResultsRig : ScreenRig {
    ResultsRig() {
        // Eight tokens make one row. The first row is filler, and the second describes entry 0,
        // just as the values of entry 0 start at table()[1]. The description is joined without
        // spaces from the words up to "@".
        std::vector<std::string> desc(8, "-");
        for (const char* t : {"Dawn", "v01", "Seen", "at", "dawn.", "@", "x", "y"}) desc.push_back(t);
        game.list("yub/resultDesc.xtx", desc);
    }
    PrintResultMode& screen() { return engine->modes().galleries.print_result; }
    // A reference to the engine's live results values, so a test's writes are what the screen
    // sees. It needs build() to have run.
    std::vector<std::int32_t>& table() { return ctx().content.results.file.values; }
};

TEST(ResultsScreen, DialogOrderAndTheFile) {
    ResultsRig rig;
    rig.build();
    // Entry i uses value i + 1. A 1 means reached but not yet announced and turns into 2 once
    // acknowledged; the 7 stands for another value above 0.
    rig.table()[1] = 1;
    rig.table()[3] = 1;
    rig.table()[4] = 7;
    rig.table()[5] = 1;
    enter(rig.screen(), rig);
    EXPECT_EQ(rig.screen().entries()[0].name, "Dawn");
    EXPECT_EQ(rig.screen().entries()[0].description, "Seenatdawn.");
    // Higher values come first and ties keep their order: entry 3 with 7, then 0, 2 and 4 with 1
    // each. Entry 1 has the value 0 and is left out.
    EXPECT_EQ(rig.screen().ranking(), (std::vector<std::size_t>{3, 0, 2, 4}));

    // While the dialog is open nothing else reacts.
    EXPECT_EQ(answer(step(rig.screen(), rig, keys({27}))), kStay);
    EXPECT_EQ(answer(step(rig.screen(), rig, left_click(425, 530))), kStay);
    std::vector<std::size_t> announced;
    // Enter acknowledges one result and brings up the next, until none is left. The file is
    // compared inside the loop because it must be written after each acknowledgement and not just
    // on leaving.
    while (rig.screen().dialog()) {
        announced.push_back(*rig.screen().dialog());
        EXPECT_EQ(answer(step(rig.screen(), rig, keys({13}))), (Answer{StepCode::Stay, 0, true, 0}));
        const Bytes bytes = file_bytes(rig.game.saves().resolve("sav/result.sav"));
        std::vector<std::int32_t> expected = rig.table();
        EXPECT_EQ(bytes, fixtures::i32_words(expected));
    }
    EXPECT_EQ(announced, (std::vector<std::size_t>{0, 2, 4}));
    EXPECT_EQ(rig.table()[1], 2);
    EXPECT_EQ(rig.table()[4], 7);  // a value other than 1 is never announced

    // A second engine on the same save folder starts from what was acknowledged.
    auto second = rig.game.build();
    EXPECT_EQ(second->content().results.file.values, rig.table());
    EXPECT_EQ(answer(step(rig.screen(), rig, keys({27}))), (Answer{StepCode::ChangeMode, 14, true, 1}));
}

TEST(ResultsScreen, NoDialogAndAFailedWrite) {
    {
        ResultsRig rig;
        // With the dialog switched off the value 1 stays unannounced, and entering alone writes no
        // file. The mode to go to on leaving is given by name and comes out as number 39.
        rig.game.settings("init/printResult.xtx", {{"dialogFlag", "0"}, {"nextmode", "printterm"}});
        rig.build();
        rig.table()[2] = 1;
        enter(rig.screen(), rig);
        EXPECT_EQ(rig.screen().dialog(), std::nullopt);
        EXPECT_FALSE(std::filesystem::exists(rig.game.saves().resolve("sav/result.sav")));
        EXPECT_EQ(answer(step(rig.screen(), rig, keys({27}))), (Answer{StepCode::ChangeMode, 39, true, 1}));
    }
    ResultsRig rig;
    rig.build();
    // A folder in the place of the file makes the write fail. The acknowledgement still counts in
    // memory, the values stay marked as changed, and the failure shows up as a single warning and
    // not as an error of the step.
    std::filesystem::create_directories(rig.game.saves().resolve("sav/result.sav"));
    rig.table()[1] = 1;
    enter(rig.screen(), rig);
    step(rig.screen(), rig, keys({13}));
    EXPECT_EQ(rig.table()[1], 2);
    EXPECT_TRUE(rig.engine->content().results.file.changed);
    const auto warnings = rig.engine->take_frame_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    // rfind with position 0 tests for a prefix; the rest of the text depends on the system's own
    // message.
    EXPECT_EQ(warnings[0].message().rfind("Failed to write the results file: ", 0), 0u);
}

TEST(ResultsScreen, HoverScrollsAndPages) {
    ResultsRig rig;
    // The product of these two numbers is about 4.6e18, which fits in 64 bits but would wrap to 1
    // in 32. The page count must still come out as 1.
    rig.game.settings("init/printResult.xtx",
                      {{"resultsMax", "12"}, {"scrollStartWait", "2"}, {"resultsNumberX", "2147483647"},
                       {"resultsNumberY", "2147483647"}});
    rig.build();
    // A value of 2 is already acknowledged, so no dialog opens to hold back the pointer.
    rig.table()[1] = 2;
    enter(rig.screen(), rig);
    EXPECT_EQ(rig.screen().page_count(), 1u);
    // Moving onto the entry and moving off it both change the screen. The second step with the
    // pointer at rest changes nothing, as the scroll start wait is set to 2.
    EXPECT_EQ(answer(step(rig.screen(), rig, pointer_at(30, 80))), (Answer{StepCode::Stay, 0, true, kNoSystemSound}));
    EXPECT_EQ(answer(step(rig.screen(), rig, pointer_at(30, 80))), kStay);
    EXPECT_EQ(answer(step(rig.screen(), rig, pointer_at(0, 0))), (Answer{StepCode::Stay, 0, true, kNoSystemSound}));
}

}  // namespace
}  // namespace corvale
