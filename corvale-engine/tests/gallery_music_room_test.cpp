// The music room: its transport as state transitions checked on the music players, its keys and
// clicks, the volume bar and the track table built from the lists.

#include <gtest/gtest.h>

#include <functional>

#include "corvale/audio/mixer.hpp"
#include "corvale/engine/modes/gallery_modes.hpp"
#include "corvale/fixtures/audio_writer.hpp"
#include "corvale/save/sysfile.hpp"
#include "screen_rig.hpp"

namespace corvale {
namespace {

using testing::keys;
using testing::left_click;
using testing::ScreenRig;
using MusicRoomState = ListenBgmMode::MusicRoomState;

// Three tracks of the music list, each a short sound under "wgq".
struct MusicRig : ScreenRig {
    // All files are written before build() at the end, so a MusicRig is ready once constructed. A
    // test that changes the lists later has to build again.
    explicit MusicRig(fixtures::SettingsPairs settings = {}) {
        game.list("spt/bgmlist.xtx", {"bgm01", "One", "bgm02", "Two", "bgm03", "Three"});
        for (const char* name : {"bgm01", "bgm02", "bgm03"}) {
            game.write(std::string("wgq/") + name + ".wgq", fixtures::pcm16_wav(std::vector<std::int16_t>(800, 300), 2, 22050));
        }
        game.settings("init/ListenBGM.xtx", settings);
        build();
    }
    // The room and the music system belong to the same engine, so what the room starts can be
    // checked directly on the players.
    ListenBgmMode& room() { return engine->modes().galleries.listen_bgm; }
    MusicSystem& music() { return engine->mixer().music; }
    // Kept out of the constructor so that a test can set heard flags and the stored volume before
    // the room is entered.
    void enter() {
        ModeContext c = ctx();
        room().enter(c);
    }
};

TEST(MusicRoom, TransportTransitions) {
    struct Case {
        const char* what;
        fixtures::SettingsPairs settings;
        // Left empty where checklisten is off, since every track is then playable without having
        // been heard.
        std::vector<std::int32_t> heard;  // music flags of the three tracks
        std::function<void(ListenBgmMode&, ModeContext&)> act;
        MusicRoomState state;
        // The track being played or paused, empty when stopped. It can differ from the cursor,
        // which also moves onto tracks that do not start.
        std::optional<std::size_t> current;
        std::size_t cursor;
    };
    const fixtures::SettingsPairs check{{"checklisten", "1"}};
    // Next and previous count from the cursor, so next from a fresh entry starts track 1, not 0.
    // When no open track follows, the last one is tried: with track 2 locked the cursor moves to
    // 2, while track 1 goes on playing and stays current.
    const Case cases[] = {
        {"play", {}, {}, [](auto& m, auto& c) { m.play_track(1, c); }, MusicRoomState::Playing, 1, 1},
        {"pause", {}, {}, [](auto& m, auto& c) { m.play_track(0, c); m.toggle_pause(c); }, MusicRoomState::Paused, 0, 0},
        {"resume", {}, {}, [](auto& m, auto& c) { m.play_track(0, c); m.toggle_pause(c); m.toggle_pause(c); },
         MusicRoomState::Playing, 0, 0},
        {"pause while stopped", {}, {}, [](auto& m, auto& c) { m.toggle_pause(c); }, MusicRoomState::Stopped, std::nullopt, 0},
        {"stop", {}, {}, [](auto& m, auto& c) { m.play_track(2, c); m.stop_track(c); }, MusicRoomState::Stopped, std::nullopt, 2},
        {"next", {}, {}, [](auto& m, auto& c) { m.play_next(c); }, MusicRoomState::Playing, 1, 1},
        {"next at the last replays it", {}, {}, [](auto& m, auto& c) { m.play_track(2, c); m.play_next(c); },
         MusicRoomState::Playing, 2, 2},
        {"next passes a locked track", check, {1, 0, 1}, [](auto& m, auto& c) { m.play_track(0, c); m.play_next(c); },
         MusicRoomState::Playing, 2, 2},
        {"next with nothing open after tries the last", check, {1, 1, 0},
         [](auto& m, auto& c) { m.play_track(1, c); m.play_next(c); }, MusicRoomState::Playing, 1, 2},
        {"previous at the first replays it", {}, {}, [](auto& m, auto& c) { m.play_previous(c); }, MusicRoomState::Playing, 0, 0},
        {"previous passes a locked track", check, {1, 0, 1},
         [](auto& m, auto& c) { m.play_track(2, c); m.play_previous(c); }, MusicRoomState::Playing, 0, 0},
        {"a locked track is chosen but not started", check, {0, 0, 0}, [](auto& m, auto& c) { m.play_track(1, c); },
         MusicRoomState::Stopped, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        MusicRig rig(c.settings);
        // Flags are set before the entry, so the room opens with the case's tracks already locked
        // or open.
        for (std::size_t i = 0; i < c.heard.size(); ++i) rig.system().music_flag[i] = c.heard[i];
        rig.enter();
        ModeContext ctx = rig.ctx();
        c.act(rig.room(), ctx);
        EXPECT_EQ(rig.room().state(), c.state) << c.what;
        EXPECT_EQ(rig.room().current(), c.current) << c.what;
        EXPECT_EQ(rig.room().cursor(), c.cursor) << c.what;
        const MusicPlayer& active = rig.music().active_player();
        // A paused player still counts as playing, with paused set beside it. Only a stopped room
        // has a player that is not playing.
        EXPECT_EQ(active.playing, c.state != MusicRoomState::Stopped) << c.what;
        EXPECT_EQ(active.paused, c.state == MusicRoomState::Paused) << c.what;
        // The room also writes its state into the context it was given, so the same context has to
        // be read after the action.
        EXPECT_EQ(ctx.music_room_mode, static_cast<std::int32_t>(c.state)) << c.what;
    }
}

TEST(MusicRoom, EachStartCrossFadesOntoTheOtherPlayer) {
    // Fade times are given in tenths of a second and held in milliseconds: 3 becomes 300. Without
    // the loop switch a track is started with a play count of 1.
    MusicRig rig(fixtures::SettingsPairs{{"musicFadeOutTime", "3"}, {"musicFadeInTime", "2"}, {"bgmLoopFlag", "0"}});
    rig.enter();
    ModeContext ctx = rig.ctx();
    const std::size_t first = rig.music().active;
    rig.room().play_track(0, ctx);
    // There are two players, and each start moves to the one not in use. The second start
    // therefore comes back to the first index, and 1 - first is the player still fading out.
    EXPECT_NE(rig.music().active, first);
    rig.room().play_track(1, ctx);
    EXPECT_EQ(rig.music().active, first);
    const MusicPlayer& old = rig.music().players[1 - first];
    EXPECT_TRUE(old.fading_out);
    EXPECT_EQ(old.fade_out.duration, 300);
    EXPECT_TRUE(rig.music().active_player().fading_in);
    EXPECT_EQ(rig.music().active_player().play_count, 1);
    // The number in the context counts from one, so track index 1 is reported as 2.
    EXPECT_EQ(ctx.music_room_number, 2);
}

TEST(MusicRoom, ShuffleNeverRepeatsAndOnePlayableReplays) {
    // Tracks 0 and 2 are open and 1 is locked. With two choices and no repeats, shuffle has to
    // alternate between them, so the loop gives the same result whatever the random order.
    MusicRig rig(fixtures::SettingsPairs{{"checklisten", "1"}});
    rig.system().music_flag[0] = 1;
    rig.system().music_flag[2] = 1;
    rig.enter();
    ModeContext ctx = rig.ctx();
    rig.room().play_track(0, ctx);
    // Shuffle is switched by a click passed through step(), the way a player would do it, and
    // asserted before the loop depends on it.
    ModeContext click = rig.ctx(left_click(500, 490));  // the shuffle switch
    rig.room().step(click);
    ASSERT_TRUE(rig.room().shuffle());
    for (int i = 0; i < 20; ++i) {
        const auto before = rig.room().current();
        rig.room().play_next(ctx);
        // Checked with ASSERT because the value is dereferenced two lines below.
        ASSERT_TRUE(rig.room().current().has_value());
        EXPECT_NE(rig.room().current(), before);
        EXPECT_TRUE(rig.room().playable(*rig.room().current()));
    }

    MusicRig one(fixtures::SettingsPairs{{"checklisten", "1"}});
    one.system().music_flag[1] = 1;
    one.enter();
    ModeContext c1 = one.ctx();
    ModeContext toggle = one.ctx(left_click(500, 490));
    one.room().step(toggle);
    one.room().play_track(1, c1);
    // The current track is the only playable one, so the rule against repeats gives way and it
    // starts again.
    one.room().play_next(c1);
    EXPECT_EQ(one.room().current(), std::optional<std::size_t>(1));
}

// Without the loop switch a track that has fallen silent ends the play once 500 ms have passed;
// with it nothing ends.
TEST(MusicRoom, TrackEndWithoutLoop) {
    for (bool loop : {false, true}) {
        MusicRig rig(fixtures::SettingsPairs{{"bgmLoopFlag", loop ? "1" : "0"}});
        rig.enter();
        ModeContext ctx = rig.ctx();
        rig.room().play_track(0, ctx);
        // Silence is forced by hand, as no audio is mixed in this test. The room notices it from
        // the player's flag while its own state is still Playing.
        rig.music().active_player().playing = false;
        int steps = 0;
        // With the loop switch on nothing ends the play, so the limit of 100 steps, 1600 ms, ends
        // the loop well after the 500 ms have passed.
        while (rig.room().state() == MusicRoomState::Playing && steps < 100) {
            ModeContext frame = rig.ctx();
            rig.room().step(frame);
            ++steps;
        }
        if (loop) {
            EXPECT_EQ(steps, 100);
        } else {
            EXPECT_EQ(steps, 32);  // 16 ms a step: past 500 ms at the 32nd
            // The end acts like a stop: no track is current and the next one is not started.
            EXPECT_EQ(rig.room().current(), std::nullopt);
        }
    }
}

TEST(MusicRoom, KeysClicksAndLeaving) {
    struct Step {
        const char* what;
        InputSnapshot input;
        StepCode code;
        std::uint8_t sound;
        MusicRoomState state;
        std::size_t cursor;
    };
    MusicRig rig;
    rig.enter();
    // Each row starts from the state the row before left. Enter, the arrows and the row click
    // start playback at once, while down moves the cursor without playing. Up on the first track
    // has nowhere to go, so it makes no sound.
    const Step steps[] = {
        {"down turns the list's page", keys({31}), StepCode::Stay, 4, MusicRoomState::Stopped, 1},
        {"enter plays the cursor's track", keys({13}), StepCode::Stay, 0, MusicRoomState::Playing, 1},
        {"right plays the next", keys({29}), StepCode::Stay, 0, MusicRoomState::Playing, 2},
        {"left plays the previous", keys({28}), StepCode::Stay, 0, MusicRoomState::Playing, 1},
        {"the pause switch", left_click(300, 490), StepCode::Stay, 0, MusicRoomState::Paused, 1},
        {"the stop switch", left_click(350, 490), StepCode::Stay, 0, MusicRoomState::Stopped, 1},
        {"a click on the first row", left_click(70, 115), StepCode::Stay, 0, MusicRoomState::Playing, 0},
        {"up at the first does nothing", keys({30}), StepCode::Stay, kNoSystemSound, MusicRoomState::Playing, 0},
        {"esc leaves and stops", keys({27}), StepCode::ChangeMode, 1, MusicRoomState::Stopped, 0},
    };
    for (const Step& s : steps) {
        ModeContext ctx = rig.ctx(s.input);
        const StepResult r = rig.room().step(ctx);
        EXPECT_EQ(r.code, s.code) << s.what;
        EXPECT_EQ(r.system_sound, s.sound) << s.what;
        EXPECT_EQ(rig.room().state(), s.state) << s.what;
        EXPECT_EQ(rig.room().cursor(), s.cursor) << s.what;
    }
    // Capture is on for both players while the room is open, because starts alternate between
    // them. No leave() is called here, so the Esc step itself has to switch it off.
    EXPECT_FALSE(rig.music().players[0].capture_on);
    EXPECT_FALSE(rig.music().players[1].capture_on);

    // Opened by the script, leaving resumes it.
    rig.enter();
    EXPECT_TRUE(rig.music().players[0].capture_on && rig.music().players[1].capture_on);
    // Set after the entry, which shows that the flag is looked at when leaving. The same key then
    // gives ResumeScript instead of a mode change.
    rig.room().set_called_from_script(true);
    ModeContext esc = rig.ctx(keys({27}));
    EXPECT_EQ(rig.room().step(esc).code, StepCode::ResumeScript);
}

TEST(MusicRoom, VolumeBarClamps) {
    MusicRig rig(fixtures::SettingsPairs{{"volumeMin", "20"}, {"volumeMax", "60"}});
    // Outside the 20 to 60 range on purpose, so the entry has something to clamp.
    rig.system().music_volume() = 90;
    rig.enter();
    EXPECT_EQ(rig.room().volume(), 60);  // the stored 90 clamped on entry
    struct Case {
        std::int32_t x;
        std::int32_t shown;
        std::int32_t applied;
    };
    // The bar runs from x 66 over 220 pixels (66 to 285).
    for (const Case& c : {Case{285, 99, 60}, Case{66, 0, 20}, Case{176, 50, 50}}) {
        ModeContext ctx = rig.ctx(left_click(c.x, 540));
        rig.room().step(ctx);
        // The button is let go at the same spot, so the next case begins with a new press.
        ModeContext release = rig.ctx(testing::pointer_at(c.x, 540));
        rig.room().step(release);
        EXPECT_EQ(rig.room().volume(), c.shown) << c.x;
        // One change has to reach three places: the saved setting, the mixer's music volume and
        // the player now active. If one were missed, the stored and the heard volume would part.
        EXPECT_EQ(rig.system().music_volume(), c.applied) << c.x;
        EXPECT_EQ(rig.engine->mixer().volumes[Mixer::kMusic], c.applied) << c.x;
        EXPECT_EQ(rig.music().active_player().target_volume, c.applied) << c.x;
    }
}

TEST(MusicRoom, TrackTableFromTheRoomList) {
    MusicRig rig(fixtures::SettingsPairs{{"checklisten", "1"}});
    // Rows: by music number, by its own file name, by a variable; a row with a huge length.
    rig.game.list("yub/listenbgmlist.xtx",
                  {"First", "x", "2", "5", "LockedA", "1", "@", "-",  //
                   "Own", "bgm03", "0", "0", "-", "*", "@", "-",      //
                   "Var", "bgm02", "0", "0", "-", "*", "opened", "-", //
                   "Long", "bgm01", "2147483647", "59", "-", "*", "@", "-"});
    rig.game.list("spt/var.xtx", {"opened"});
    // The constructor has already built the engine once. It is built again so that the new lists
    // are read.
    rig.build();
    rig.enter();
    // Four rows, not three: the room's own list takes the place of the music list as the source of
    // tracks.
    ASSERT_EQ(rig.room().track_count(), 4u);
    EXPECT_EQ((std::vector<bool>{rig.room().playable(0), rig.room().playable(1), rig.room().playable(2),
                                 rig.room().playable(3)}),
              (std::vector<bool>{false, true, false, true}));
    // Music number 1 in the row is flag 0. A value of 3 counts as heard just as 1 does.
    rig.system().music_flag[0] = 3;
    // "opened" is the only name in the variable list, so it is variable 0.
    rig.engine->vars().set(0, 1);
    rig.enter();
    EXPECT_TRUE(rig.room().playable(0));
    EXPECT_TRUE(rig.room().playable(2));

    // The row naming no list entry plays its own file.
    ModeContext ctx = rig.ctx();
    ASSERT_TRUE(rig.room().play_track(1, ctx));
    EXPECT_TRUE(rig.music().active_player().playing);
}

}  // namespace
}  // namespace corvale
