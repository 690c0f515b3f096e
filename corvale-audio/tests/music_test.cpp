#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "audio_test_support.hpp"
#include "corvale/audio/music.hpp"
#include "corvale/audio/reports.hpp"
#include "corvale/audio/sound.hpp"
#include "corvale/audio/wgq.hpp"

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

TEST(Playlist, RepeatedBracketsCrossEachSeparatorRunOnce) {
    // A repeated bracket lands on the same separators again and again; a walk that crosses them
    // every time costs the run's length for each of up to 4096 brackets in one call.
    const std::string spaces(5000, ' ');
    const std::string big(1 << 20, '\n');
    struct Case {
        std::string text;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        // 4001 brackets before the name: within the bracket budget, so the name is reached.
        {"[4000:" + spaces + "] x", {"x"}},
        {"[0:[1:]" + big + "]", {}},
        {"[0:" + big + "]", {}},
        {"[3:" + spaces + "a" + spaces + "]", {"a", "a", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 8));
        Playlist playlist;
        playlist.set_text(Bytes(c.text.begin(), c.text.end()));
        std::vector<std::string> names;
        for (;;) {
            auto token = playlist.next_token();
            EXPECT_LE(playlist.last_scan(), c.text.size() + 64 * Playlist::kMaxSteps);
            if (!token) break;
            names.push_back(*token);
        }
        EXPECT_EQ(names, c.names);
    }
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

// What a player gives for `frames` frames of an endless playlist when every repeat opens the
// track's file afresh, as a plain walk does: the reference for the players that repeat from memory.
std::vector<float> fresh_opens(const std::vector<Bytes>& order, std::size_t frames, std::uint32_t rate) {
    std::vector<float> out;
    for (std::size_t i = 0; out.size() < 2 * frames; ++i) {
        auto stream = WgqStream::open(order[i % order.size()]);
        EXPECT_TRUE(stream.has_value());
        if (!stream) break;
        std::vector<float> block(2 * frames);
        const std::size_t n = stream->read_frames(block.data(), block.size(), rate);
        EXPECT_GT(n, 0u);
        if (n == 0) break;
        out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(2 * n));
    }
    out.resize(2 * frames);
    return out;
}

TEST(MusicPlayer, LoopsShorterThanABlockRepeatFromMemory) {
    // A looping track that gives a frame or a few per open: each repeat used to read and open the
    // file again, hundreds of times per block, however large its junk chunk or its header made it.
    const std::vector<std::int16_t> one{3000, -3000};
    const std::vector<std::int16_t> three{1000, 1000, 2000, -2000, 3000, 0};
    const Bytes junk = fixtures::riff_wave({{"fmt ", fixtures::wave_format(1, 2, 8000, 16)},
                                            {"junk", Bytes(1 << 14, 0x5A)},
                                            {"data", fixtures::le16_samples(one)}});
    const Bytes resampled = fixtures::pcm16_wav(three, 2, 22050);
    const Bytes ogg = fixtures::vorbis_stream(fixtures::sine_frames(300, 1, 8000, 400.0), 1, 8000, {"LOOPSTART=0", "LOOPLENGTH=40"});
    struct Case {
        const char* what;
        const char* play;
        std::vector<Bytes> order;
        std::uint64_t files;  // read once per play
    };
    const std::vector<Case> cases = {
        {"one frame behind a large junk chunk", "junk", {junk}, 1},
        {"three frames resampled", "resampled", {resampled}, 1},
        {"an Ogg loop end", "ogg", {ogg}, 1},
        {"a playlist of two short tracks", "pair", {junk, resampled}, 2},
    };
    MusicWorld w;
    w.game.write("wgq/junk.wgq", junk);
    w.game.write("wgq/resampled.wgq", resampled);
    w.game.write("wgq/ogg.wgq", ogg);
    w.game.write("wgq/pair.mml", "[0: junk resampled ]");
    w.mount();
    constexpr std::size_t kBlock = 735;
    constexpr std::size_t kBlocks = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MusicPlayer player;
        ASSERT_TRUE(player.play(*w.vfs, c.play, 0, 100, 0));
        std::vector<float> heard;
        for (std::size_t b = 0; b < kBlocks; ++b) {
            std::vector<float> bus(2 * kBlock, 0.0f);
            player.render(bus, 8000, &*w.vfs, 1.0f);
            heard.insert(heard.end(), bus.begin(), bus.end());
        }
        EXPECT_TRUE(player.playing);
        EXPECT_EQ(heard, fresh_opens(c.order, kBlocks * kBlock, 8000));
        EXPECT_EQ(player.files_read, c.files);
        EXPECT_LE(player.streams_opened, c.order.size());
    }
}

TEST(MusicPlayer, SampleRatesAboveTheCeilingAreRefused) {
    const std::vector<std::int16_t> frames(64, 500);
    const Bytes ogg = fixtures::vorbis_stream(fixtures::sine_frames(4000, 2, 44100, 440.0), 2, 44100);
    struct Case {
        const char* what;
        Bytes file;
        bool plays;
    };
    const Case cases[] = {
        {"WAV at 0 Hz reads as 1 Hz", fixtures::pcm16_wav(frames, 2, 0), true},
        {"WAV at the ceiling", fixtures::pcm16_wav(frames, 2, vaw::kMaxSampleRate), true},
        {"WAV above the ceiling", fixtures::pcm16_wav(frames, 2, vaw::kMaxSampleRate + 1), false},
        {"Ogg at 2^32 - 1 Hz", fixtures::with_vorbis_rate(ogg, 0xFFFFFFFFu), false},
        {"Ogg at the ceiling", fixtures::with_vorbis_rate(ogg, vaw::kMaxSampleRate), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MusicWorld w;
        w.game.write("wgq/t.wgq", c.file);
        w.mount();
        MusicPlayer player;
        const auto played = player.play(*w.vfs, "t", 0, 100, 0);
        EXPECT_EQ(played.has_value(), c.plays);
        if (!played) {
            EXPECT_EQ(played.error().kind(), EngineError::Kind::InvalidFormat);
            EXPECT_NE(played.error().text().find("sample rate"), std::string::npos) << played.error().display();
        }
    }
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

TEST(MusicPlayer, TracksThatDoNotDecodeAreToldByName) {
    struct Case {
        const char* name;
        bool starts;
        std::vector<std::string> told;
        std::vector<std::string> missing;
    };
    const Case cases[] = {
        {"bad", false, {"Music wgq/bad.wgq does not decode: "}, {}},
        {"list", true, {"Music wgq/bad.wgq does not decode: "}, {}},  // told when the playlist reaches it
        {"gone", false, {}, {"wgq/gone.wgq"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicWorld w;
        w.game.write("wgq/good.wgq", pcm_track(4));
        w.game.write("wgq/bad.wgq", Bytes(10, 'x'));
        w.game.write("wgq/list.mml", "good bad good");
        w.mount();
        SoundReports reports;
        MusicPlayer player;
        player.reports = &reports;
        EXPECT_EQ(player.play(*w.vfs, c.name, 1, 100, 0).has_value(), c.starts);
        w.render(player, 16);
        EXPECT_FALSE(player.playing);
        const auto lines = reports.take();
        ASSERT_EQ(lines.size(), c.told.size());
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.told[i], 0), 0u) << lines[i];
        EXPECT_EQ(w.vfs->take_missing(), c.missing);
    }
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

TEST(MusicSystem, AFadeOutDuringAFadeInGoesOnFromItsLevel) {
    // The fade-out's elapsed time is the fade-in's remaining share of the fade-out's length: a
    // product of two fades, far past 32 bits for long ones.
    struct Case {
        std::int32_t fade_in_ms;  // of a 1000 ms fade-in to 100
        std::int32_t stop_units;
        std::int32_t after_one_ms;
    };
    const Case cases[] = {
        {500, 3, 49},          // 150 of 300 ms
        {500, 100000, 49},     // 5,000,000 of 10,000,000 ms
        {250, 30000000, 24},   // the length saturates at 2^31 - 1 ms
        {900, 21474836, 89},
    };
    MusicWorld w;
    w.game.write("wgq/t.wgq", pcm_track(100));
    w.mount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stop_units);
        MusicSystem music;
        ASSERT_TRUE(music.play(*w.vfs, "t", 0, 100, 10, 0));
        MusicPlayer& p = music.active_player();
        p.tick(c.fade_in_ms);
        music.stop(c.stop_units);
        p.tick(1);
        EXPECT_EQ(p.current_volume, c.after_one_ms);
        EXPECT_TRUE(p.fading_out);
    }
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
