/*
 * Drives the two scene gallery screens one step at a time: the character screen first, then its
 * film list up to the start of a replay. A scene file written before the engine is built supplies
 * characters and films, and bits set in the system data between building and entering a screen
 * decide which films count as seen. The character screen passes its choice on through shared
 * content state, which the list tests fill in by hand. Each step takes one input snapshot, and the
 * tests check its answer together with the state it leaves behind.
 */
#include <gtest/gtest.h>

#include "corvale/audio/mixer.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/fixtures/audio_writer.hpp"
#include "corvale/fixtures/save_writer.hpp"
#include "corvale/save/sysfile.hpp"
#include "gallery_rig.hpp"
#include "key_codes.hpp"

namespace corvale {
namespace {

using fixtures::FixtureScene;
using testing::Answer;
using testing::answer;
using testing::galleries;
using testing::keys;
using testing::left_click;
using testing::pointer_at;
using testing::right_click;
using testing::ScreenRig;

using namespace testing::key_codes;

// Scenes count from 1 and each row spans 2048 bits, packed 32 to a word. Row 3, scene 2 gives k =
// 6145, which is bit 1 of word 192. The shift is unsigned so that bit 31 can be set as well.
void set_film_bit(ScreenRig& rig, std::uint64_t row, std::uint64_t scene) {
    const std::uint64_t k = row * 2048 + scene - 1;
    rig.system().film_flag[k / 32] |= static_cast<std::int32_t>(1u << (k % 32));
}

// A film is seen when each of its scene numbers above 0 has its bit set in the row of the id's
// absolute value, so a film without such numbers is seen with no bit at all. Numbers outside the
// table must give not seen rather than a neighbour's bit: row 1, scene 2049 would otherwise land
// on k = 4096, the bit of row 2, scene 1. The smallest id has no positive counterpart in 32 bits.
TEST(SceneCharaSelect, FilmSeenRule) {
    struct Case {
        const char* what;
        std::int32_t id;
        std::vector<std::int32_t> scenes;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> bits;  // row, scene
        bool seen;
    };
    const std::vector<Case> cases = {
        {"no scenes", 7, {}, {}, true},
        {"all scenes set", 3, {1, 2}, {{3, 1}, {3, 2}}, true},
        {"one scene missing", 3, {1, 2}, {{3, 1}}, false},
        {"id -3 reads row 3", -3, {4}, {{3, 4}}, true},
        {"scene numbers 0 and below are ignored", 2, {0, -4, 1}, {{2, 1}}, true},
        {"id 70 with a scene above 0", 70, {1}, {}, false},
        {"id 70 with scenes 0 and below only", 70, {0, -1}, {}, true},
        {"a scene above 2048", 1, {2049}, {}, false},
        {"the smallest id", INT32_MIN, {1}, {}, false},
        {"the smallest id without scenes above 0", INT32_MIN, {0}, {}, true},
    };
    for (const Case& c : cases) {
        ScreenRig rig;
        // One character with a single film, so its percentage can only be 0 or 100.
        rig.game.write("spt/scene.dat", fixtures::scene_file({{FixtureScene{c.id, c.scenes}}}));
        rig.build();
        // The bits go in after the build, which creates the system data, and before the screen is
        // entered and its records are read.
        for (const auto& [row, scene] : c.bits) set_film_bit(rig, row, scene);
        SelectSceneCharaMode& screen = galleries(rig).select_scene_chara;
        testing::enter(screen, rig);
        ASSERT_EQ(screen.records().size(), 1u) << c.what;
        EXPECT_EQ(screen.records()[0].seen, c.seen ? 1u : 0u) << c.what;
        EXPECT_EQ(screen.records()[0].percent, c.seen ? 100 : 0) << c.what;
    }
}

TEST(SceneCharaSelect, CountsAndNavigation) {
    ScreenRig rig;
    std::vector<FixtureScene> many;
    // The films share id 1 but differ in scene number, so the one bit set below marks exactly one
    // of the 150.
    for (int i = 0; i < 150; ++i) many.push_back({1, {i + 1}});
    // The second character's only film has no scenes and therefore counts as seen without a bit.
    rig.game.write("spt/scene.dat", fixtures::scene_file({many, {{2, {}}}}));
    rig.build();
    set_film_bit(rig, 1, 1);
    SelectSceneCharaMode& screen = galleries(rig).select_scene_chara;
    testing::enter(screen, rig);
    ASSERT_EQ(screen.records().size(), 2u);
    EXPECT_EQ(screen.records()[0].seen, 1u);
    EXPECT_EQ(screen.records()[0].films, 150u);
    // 1 of 150 is 0.67 percent and shows as 1, while the total below, 1.32 percent, also shows as
    // 1. Neither cutting off nor rounding up would give both.
    EXPECT_EQ(screen.records()[0].percent, 1);
    EXPECT_EQ(screen.total_percent(), 1);  // 2 of 151

    EXPECT_EQ(answer(testing::step(screen, rig, keys({kRight}))), (Answer{StepCode::Stay, 0, true, 255}));
    EXPECT_EQ(answer(testing::step(screen, rig, keys({kEnter}))), (Answer{StepCode::ChangeMode, 17, true, 0}));
    // Characters are numbered from 0, so moving right once and confirming picks 1, and the film
    // list starts at its first film.
    EXPECT_EQ(testing::content(rig).scene_chara, 1u);
    EXPECT_EQ(testing::content(rig).scene_film, 0u);

    // Esc goes to the extras menu also when the script opened the screen.
    screen.set_called_from_script(true);
    testing::enter(screen, rig);
    EXPECT_EQ(answer(testing::step(screen, rig, keys({kEsc}))), (Answer{StepCode::ChangeMode, 14, true, 1}));
    EXPECT_EQ(answer(testing::step(screen, rig, right_click())), (Answer{StepCode::ChangeMode, 14, true, 1}));
}

// The default grid's cell i (4 x 3 from (56, 92), steps 178 and 134).
InputSnapshot over_cell(int i) { return pointer_at(56 + 178 * (i % 4) + 10, 92 + 134 * (i / 4) + 10); }
// Left of and above the grid's corner at (56, 92), so it touches no film.
const InputSnapshot kAway = pointer_at(5, 5);

// A film list already entered for character 1. Tests may pass settings, but those used here leave
// the grid's position alone, so over_cell still fits.
struct ListRig {
    ScreenRig rig;
    // Points at a screen reached through the rig's engine, so it is set only after the build and
    // must not be used after another one.
    SelectSceneMode* screen = nullptr;

    explicit ListRig(fixtures::SettingsPairs settings = {}) {
        // Character 1 has four films: seen, seen, not seen, seen (id -5).
        rig.game.write("spt/scene.dat", fixtures::scene_file({{{9, {}}},
                                                              {{1, {}}, {2, {3}}, {4, {1}}, {-5, {-7, 2}}}}));
        // The second group belongs to character 1. An exclamation mark in place of the voice means
        // none, and an entry without a label falls back to its number counted from 1, as in SCENE
        // 04.
        rig.game.list("yub/sceneVoice.xtx", {"[", "@unused", "u1", "[", "@th1", "mi001", "LabelOne", "@th2", "!",
                                             "LabelTwo", "@th3", "#3", "mi003", "@th4", "mi004"});
        // Only the first and third films get pictures, so a seen film without a picture and an
        // unseen film with one can be told apart.
        rig.game.write("dwq/ev/th1.dwq", testing::picture_file(200, 100, 0x336699));
        rig.game.write("dwq/ev/th3.dwq", testing::picture_file(20, 20, 0x111111));
        const std::vector<std::int16_t> samples(22050, 700);
        for (const char* v : {"mi001", "mi003", "mi004"}) {
            rig.game.write(std::string("cdvaw/mi/") + v + ".vaw", fixtures::pcm16_vaw(samples, 1, 22050));
        }
        if (!settings.empty()) rig.game.settings("init/SelectScene.xtx", settings);
        rig.build();
        // Films 1 and 3 become seen. Film 0 needs no bit because it has no scenes, and film 2
        // stays locked because its bit is left clear.
        set_film_bit(rig, 2, 3);
        set_film_bit(rig, 5, 2);
        // Must be set before entering, since it selects whose films are listed.
        testing::content(rig).scene_chara = 1;
        screen = &galleries(rig).select_scene;
        testing::enter(*screen, rig);
    }
    StepResult step(InputSnapshot in = {}) { return testing::step(*screen, rig, std::move(in)); }
    bool voice_playing() { return rig.engine->mixer().voice.channels[0].channel.playing; }
};

TEST(SceneList, FilmRecords) {
    ListRig l;
    const auto& f = l.screen->films();
    ASSERT_EQ(f.size(), 4u);
    struct Case {
        std::string label;
        std::optional<std::string> voice;
        bool thumbnail;
        // The id is stored as its absolute value, but the scene count includes numbers of 0 and
        // below: id -5 with scenes -7 and 2 gives 5 and 2.
        std::uint64_t id, scenes;
        bool seen;
    };
    const std::vector<Case> cases = {
        {"LabelOne", "mi001", true, 1, 0, true},
        {"LabelTwo", std::nullopt, false, 2, 1, true},
        // Not seen: no thumbnail even though its picture exists.
        {"SCENE 03", "mi003", false, 4, 1, false},
        {"SCENE 04", "mi004", false, 5, 2, true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(l.screen->label(i), cases[i].label) << i;
        EXPECT_EQ(l.screen->voice(i), cases[i].voice) << i;
        EXPECT_EQ(l.screen->thumbnail(i) != nullptr, cases[i].thumbnail) << i;
        EXPECT_EQ(f[i].film_id, cases[i].id) << i;
        EXPECT_EQ(f[i].scene_count, cases[i].scenes) << i;
        EXPECT_EQ(f[i].seen, cases[i].seen) << i;
    }
    // Three of the four films are seen.
    EXPECT_EQ(l.screen->percent(), 75);
}

// The wait is counted in steps over a seen film, and each case looks only at the state after its
// last input.
TEST(SceneList, PreviewVoiceWaits) {
    struct Case {
        const char* what;
        const char* wait;
        std::vector<InputSnapshot> inputs;
        bool playing_after;
        bool pending_after;
    };
    const std::vector<InputSnapshot> sixteen(16, over_cell(0));
    std::vector<InputSnapshot> seventeen(17, over_cell(0));
    // Twenty steps in all, more than the wait of 16, but only ten of them on film 3, so the voice
    // is still pending.
    std::vector<InputSnapshot> moved(10, over_cell(0));
    moved.insert(moved.end(), 10, over_cell(3));
    // Film 2 is locked and does not reset the count: 10 + 7 = 17 steps, and film 0's voice starts
    // on the last one.
    std::vector<InputSnapshot> to_locked(10, over_cell(0));
    to_locked.insert(to_locked.end(), 7, over_cell(2));
    std::vector<InputSnapshot> played_then_away(17, over_cell(0));
    played_then_away.push_back(kAway);
    const std::vector<Case> cases = {
        {"wait 0 plays in the step the pointer arrives", "0", {over_cell(0)}, true, false},
        {"wait 16: not after 16 steps", "16", sixteen, false, true},
        {"wait 16: plays in the 17th step", "16", seventeen, true, false},
        {"another seen film restarts the wait", "16", moved, false, true},
        {"a locked film leaves the pending preview running", "16", to_locked, true, false},
        {"leaving the films stops the voice at once", "16", played_then_away, false, false},
        {"a film without a voice plays nothing", "0", {over_cell(1)}, false, false},
    };
    for (const Case& c : cases) {
        ListRig l(fixtures::SettingsPairs{{"voiceStartWait", c.wait}});
        for (const InputSnapshot& in : c.inputs) l.step(in);
        EXPECT_EQ(l.voice_playing(), c.playing_after) << c.what;
        EXPECT_EQ(l.screen->preview_pending(), c.pending_after) << c.what;
    }
}

TEST(SceneList, ReplayStartAndBack) {
    {
        ListRig l(fixtures::SettingsPairs{{"voiceStartWait", "0"}});
        EXPECT_EQ(answer(l.step(left_click(56 + 178 * 2 + 10, 100))), (Answer{StepCode::Stay, 0, false, 1}))
            << "a film not seen";
        EXPECT_FALSE(l.rig.story().scene_replay);
        l.step(over_cell(0));  // a preview voice playing
        ASSERT_TRUE(l.voice_playing());
        // A marker value, so that the 5 expected below can only come from starting the replay.
        l.rig.story().script_numbers[0] = 99;
        EXPECT_EQ(answer(l.step(left_click(56 + 178 * 3 + 10, 100))), (Answer{StepCode::Restart, 0, true, 0}));
        EXPECT_FALSE(l.voice_playing());
        EXPECT_TRUE(l.rig.story().scene_replay);
        EXPECT_EQ(l.rig.story().script_numbers[0], 5u) << "the absolute value of id -5";
        EXPECT_EQ(testing::content(l.rig).scene_chara, 1u);
        EXPECT_EQ(testing::content(l.rig).scene_film, 3u);
        EXPECT_EQ(testing::content(l.rig).replay_position, 0);
        const SelectSceneMode::LastReplay& last = l.screen->last_replay();
        EXPECT_TRUE(last.started);
        EXPECT_EQ(last.film, 3u);
        // The replay begins at the film's first listed scene even when that number is negative,
        // stored counting from 0.
        EXPECT_EQ(last.scene, 6u) << "|-7| - 1";
    }
    {
        // With a fade of 2 the key press and the next step both stay, and the third step restarts.
        ListRig l(fixtures::SettingsPairs{{"fadeOutTime", "2"}});
        EXPECT_EQ(answer(l.step(keys({kEnter}))), (Answer{StepCode::Stay, 0, true, 0}));
        l.step();
        EXPECT_EQ(l.step().code, StepCode::Restart) << "the fade holds the restart";
    }
    struct Back {
        ModeId target;
        bool from_script;
        ModeId expected;
    };
    // A return to mode 17 comes out as 18 with its second number kept, whether or not the script
    // opened the screen, while 14 passes through unchanged.
    for (const Back& b : std::vector<Back>{{{17, 3}, false, {18, 3}}, {{14, 0}, false, {14, 0}}, {{17, 0}, true, {18, 0}}}) {
        ListRig l;
        l.screen->set_return(b.target);
        l.screen->set_called_from_script(b.from_script);
        const StepResult r = l.step(keys({kEsc}));
        EXPECT_EQ(r.code, StepCode::ChangeMode);
        EXPECT_EQ(r.target, b.expected);
        EXPECT_EQ(r.system_sound, 1);
    }
}

}  // namespace
}  // namespace corvale
