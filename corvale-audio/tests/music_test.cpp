#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "audio_test_support.hpp"
#include "corvale/audio/music.hpp"

namespace corvale {
namespace {

std::vector<std::string> tokens(std::string_view text, std::size_t limit = 12) {
    Playlist playlist;
    playlist.set_text(Bytes(text.begin(), text.end()));
    std::vector<std::string> out;
    while (out.size() < limit) {
        auto token = playlist.next_token();
        if (!token) break;
        out.push_back(*token);
    }
    return out;
}

TEST(Playlist, Texts) {
    struct Case {
        const char* text;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"a [2: b c ] d", {"a", "b", "c", "b", "c", "d"}},
        {"[0:intro]", std::vector<std::string>(12, "intro")},
        {"[0:]", {}},
        {"[3 x]", {"x", "x", "x"}},
        {"[:x]", std::vector<std::string>(12, "x")},
        {"[x]", std::vector<std::string>(12, "x")},
        {"[1:x]", {"x"}},
        {"[-1:x]", std::vector<std::string>(12, "-1:x")},
        {"a,b c\td\r\ne", {"a", "b", "c", "d", "e"}},
        {"] a ]", {"a"}},
        {"[99999999999:x] y", std::vector<std::string>(12, "x")},  // too large for 32 bits: endless
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tokens(c.text), c.names);
    }
    // A NUL byte where a name would begin ends the playlist.
    EXPECT_EQ(tokens(std::string_view("a\0b", 3)), (std::vector<std::string>{"a"}));
}

TEST(Playlist, LongNamesAndDeepNesting) {
    const std::string long_name(300, 'n');
    const auto names = tokens(long_name);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].size(), 255u);
    EXPECT_EQ(names[1].size(), 45u);

    // Sixteen open brackets open 15 loops; the sixteenth is read but opens none, so the first
    // closing bracket closes the fifteenth loop (count 2: x twice, not five times).
    std::string nested;
    for (int i = 0; i < 14; ++i) nested += "[1:";
    nested += "[2:[5:x]y";
    EXPECT_EQ(tokens(nested), (std::vector<std::string>{"x", "x", "y"}));
}

Bytes pcm_track(std::size_t frames, std::int16_t level = 8192) {
    return fixtures::pcm16_wav(std::vector<std::int16_t>(frames * 2, level), 2, 8000);
}

struct MusicWorld {
    testing::AudioGame game;
    std::optional<Vfs> vfs;
    void mount() { vfs.emplace(game.vfs()); }
    // Renders `frames` frames of one player at 8000 Hz; returns the left channel.
    std::vector<float> render(MusicPlayer& player, std::size_t frames, float gain = 1.0f) {
        std::vector<float> bus(2 * frames, 0.0f);
        player.render(bus, 8000, &*vfs, gain);
        std::vector<float> left;
        for (std::size_t i = 0; i < frames; ++i) left.push_back(bus[2 * i]);
        return left;
    }
};

TEST(MusicPlayer, PlayCountsRepeatTheTrack) {
    MusicWorld w;
    w.game.write("wgq/t.wgq", pcm_track(10));
    w.mount();
    for (std::int32_t count : {1, 3}) {
        SCOPED_TRACE(count);
        MusicPlayer player;
        ASSERT_TRUE(player.play(*w.vfs, "t", count, 100, 0));
        const auto left = w.render(player, 50);
        std::size_t heard = 0;
        for (float v : left) heard += v != 0.0f ? 1 : 0;
        EXPECT_EQ(heard, 10u * static_cast<std::size_t>(count));
        EXPECT_FALSE(player.playing);
    }
}

TEST(MusicPlayer, TracksThatGiveNothingDoNotHangAnEndlessPlaylist) {
    // Loop end 0, an empty payload: each opens fine and gives no frame. An endless playlist of
    // them would be reopened forever inside one render; the player stops instead.
    MusicWorld w;
    w.game.write("wgq/empty.wgq", fixtures::wgq_file('0', {}));
    w.game.write("wgq/dry.wgq", fixtures::riff_wave({{"fmt ", fixtures::wave_format(1, 2, 8000, 16)}, {"data", Bytes{}}}));
    w.game.write("wgq/end0.wgq", fixtures::vorbis_stream(fixtures::sine_frames(500, 1, 8000, 200.0), 1, 8000,
                                                         {"LOOPSTART=0", "LOOPEND=0"}));
    w.game.write("wgq/all.mml", "[0: empty dry end0 ]");
    w.mount();
    for (const char* name : {"empty", "end0", "all"}) {
        SCOPED_TRACE(name);
        MusicPlayer player;
        ASSERT_TRUE(player.play(*w.vfs, name, 0, 100, 0));
        w.render(player, 64);
        EXPECT_FALSE(player.playing);
        EXPECT_FALSE(player.source);
    }
    // A real track among dry ones keeps playing.
    w.game.write("wgq/t.wgq", pcm_track(8));
    w.game.write("wgq/mixed.mml", "[0: empty t ]");
    w.mount();
    MusicPlayer player;
    ASSERT_TRUE(player.play(*w.vfs, "mixed", 0, 100, 0));
    w.render(player, 100);
    EXPECT_TRUE(player.playing);
}

TEST(MusicPlayer, PlayErrors) {
    MusicWorld w;
    w.game.write("wgq/bad.wgq", Bytes(10, 'x'));
    w.game.write("wgq/nothing.mml", "[0:]");
    w.mount();
    MusicPlayer player;
    auto result = player.play(*w.vfs, "gone", 0, 100, 0);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "wgq/gone.mml or wgq/gone.wgq");
    result = player.play(*w.vfs, "nothing", 0, 100, 0);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "wgq/nothing.wgq");
    result = player.play(*w.vfs, "bad", 0, 100, 0);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), EngineError::Kind::InvalidFormat);
    EXPECT_FALSE(player.playing);
}

TEST(MusicPlayer, FadeSequences) {
    MusicWorld w;
    w.game.write("wgq/t.wgq", pcm_track(100));
    w.mount();
    MusicPlayer player;
    ASSERT_TRUE(player.play(*w.vfs, "t", 0, 80, 10));
    std::vector<std::int32_t> volumes;
    for (std::int32_t ms : {100, 400, 500}) {
        player.tick(ms);
        volumes.push_back(player.current_volume);
    }
    EXPECT_EQ(volumes, (std::vector<std::int32_t>{8, 40, 80}));
}

TEST(MusicSystem, CrossFadeAndStops) {
    MusicWorld w;
    w.game.write("wgq/a.wgq", pcm_track(20000, 8192));
    w.game.write("wgq/b.wgq", pcm_track(20000, 4096));
    w.mount();
    MusicSystem music;
    ASSERT_TRUE(music.play(*w.vfs, "a", 0, 100, 0, -1));
    EXPECT_EQ(music.active, 1u);
    ASSERT_TRUE(music.play(*w.vfs, "b", 0, 100, 0, -1));
    EXPECT_EQ(music.active, 0u);
    MusicPlayer& old_player = music.players[1];
    EXPECT_TRUE(old_player.fading_out);
    EXPECT_EQ(old_player.fade_out.duration, 500);
    EXPECT_EQ(music.players[0].current_volume, 100);

    // Both sound during the cross-fade: the new track's 0.125 and the old one's 0.25 at half volume.
    std::vector<float> bus(2 * 4, 0.0f);
    old_player.tick(250);
    EXPECT_EQ(old_player.current_volume, 50);
    music.players[0].render(bus, 8000, &*w.vfs, 1.0f);
    old_player.render(bus, 8000, &*w.vfs, 1.0f);
    EXPECT_FLOAT_EQ(bus[0], 0.125f + 0.125f);

    // set_volume during a fade-out takes the fade's place at once.
    music.active = 1;
    music.set_volume(60);
    EXPECT_EQ(old_player.current_volume, 30);
    old_player.tick(250);
    EXPECT_FALSE(old_player.playing);
    EXPECT_FALSE(old_player.source);

    // stop(3) halfway through a 1000 ms fade-in: from half the target down to 0 in 150 ms.
    music.active = 0;
    ASSERT_TRUE(music.play(*w.vfs, "a", 0, 80, 10, 0));
    MusicPlayer& p = music.active_player();
    p.tick(500);
    EXPECT_EQ(p.current_volume, 40);
    music.stop(3);
    EXPECT_EQ(p.fade_out.elapsed, 150);
    p.tick(75);
    EXPECT_EQ(p.current_volume, 20);
    p.tick(75);
    EXPECT_FALSE(p.playing);

    // stop(-1) takes 500 ms, stop(0) stops at once.
    ASSERT_TRUE(music.play(*w.vfs, "a", 0, 100, 0, 0));
    music.stop(-1);
    EXPECT_EQ(music.active_player().fade_out.duration, 500);
    music.stop(0);
    EXPECT_FALSE(music.active_player().playing);
}

TEST(MusicSystem, LongFadesSaturate) {
    MusicWorld w;
    w.game.write("wgq/t.wgq", pcm_track(100));
    w.mount();
    MusicSystem music;
    ASSERT_TRUE(music.play(*w.vfs, "t", 0, 100, 30000000, 0));
    MusicPlayer& p = music.active_player();
    EXPECT_EQ(p.fade_in.duration, std::numeric_limits<std::int32_t>::max());
    p.tick(std::numeric_limits<std::int32_t>::max() / 2);
    EXPECT_EQ(p.current_volume, 49);
    music.fade_volume(0, 30000000);
    p.tick(std::numeric_limits<std::int32_t>::max() / 2);
    EXPECT_EQ(p.current_volume, 25);
}

TEST(CaptureRing, KeepsTheLastFrames) {
    CaptureRing ring;
    for (int i = 0; i < 3000; ++i) ring.push(static_cast<float>(i), 0.0f);
    EXPECT_EQ(ring.size(), CaptureRing::kFrames);
    std::vector<float> last(4);
    ring.copy_last_left(last);
    EXPECT_EQ(last, (std::vector<float>{2996, 2997, 2998, 2999}));
}

}  // namespace
}  // namespace corvale
