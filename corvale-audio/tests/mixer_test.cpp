#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "audio_test_support.hpp"
#include "corvale/audio/mixer.hpp"
#include "corvale/fixtures/le_bytes.hpp"

namespace {
std::atomic<std::uint64_t> g_allocations{0};
}  // namespace

// Counting replacements of the global allocation functions, for the no-allocation rule; GCC
// cannot see that the pair matches and would warn about free() on memory from operator new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace corvale {
namespace {

struct CollectingSink : AudioSink {
    std::vector<std::int16_t> samples;
    std::size_t writes = 0;
    std::uint32_t sample_rate() const override { return 44100; }
    void write_samples(std::span<const std::int16_t> s) override {
        ++writes;
        samples.assign(s.begin(), s.end());
    }
    void host_music_play(const std::string&, std::int32_t) override {}
    void host_music_stop() override {}
    void host_music_set(std::int32_t) override {}
    void host_music_stop_alt() override {}
};

DecodedSound stereo(std::vector<std::int16_t> samples, std::uint32_t rate) {
    DecodedSound sound;
    sound.samples = std::move(samples);
    sound.channels = 2;
    sound.sample_rate = rate;
    return sound;
}

TEST(Mixer, FloatToSixteenBits) {
    struct Case {
        float value;
        std::int16_t sample;
    };
    for (const Case& c : {Case{1.7f, 32767}, Case{-1.7f, -32767}, Case{0.5f, 16384}, Case{-0.5f, -16384},
                          Case{0.0f, 0}, Case{1.0f / 32767.0f * 0.49f, 0}, Case{std::nanf(""), 0}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(to_i16(c.value), c.sample);
    }
}

TEST(Mixer, PcmPassesThroughAFullBusUnchanged) {
    // Every route at full volume, centred, at the output rate: the samples come out as they went
    // in. (Samples are read as s / 32768 and written as x * 32767 rounded, which is exact below
    // half scale; louder samples may come out one step nearer to zero.)
    std::vector<std::int16_t> samples;
    for (int i = 0; i < 200; ++i) samples.push_back(static_cast<std::int16_t>((i * 331) % 32000 - 16000));
    struct Route {
        const char* name;
        void (*start)(Mixer&, DecodedSound);
    };
    const Route routes[] = {
        {"sound effect", [](Mixer& m, DecodedSound s) {
             ASSERT_TRUE(m.se.set_sound(0, std::move(s)));
             m.se.set_volume(0, 100, 0);
             m.se.start(0, false, 0);
         }},
        {"system sound", [](Mixer& m, DecodedSound s) {
             m.system_sounds.set(3, std::move(s));
             m.system_sounds.play_number(3, 100);
         }},
        {"voice", [](Mixer& m, DecodedSound s) {
             ASSERT_TRUE(m.voice.set_sound(5, "ab0001", std::move(s)));
             m.voice.set_volume(5, 100, 0);
             m.voice.start(5, false, 0);
         }},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        Mixer mixer(22050);
        route.start(mixer, stereo(samples, 22050));
        CollectingSink sink;
        mixer.render(100, sink, nullptr);
        EXPECT_EQ(sink.samples, samples);
    }

    // And music: the same through a track on the music bus.
    testing::AudioGame game;
    game.write("wgq/m.wgq", fixtures::pcm16_wav(samples, 2, 22050));
    const Vfs vfs = game.vfs();
    Mixer mixer(22050);
    ASSERT_TRUE(mixer.music.play(vfs, "m", 1, 100, 0, 0));
    CollectingSink sink;
    mixer.render(100, sink, &vfs);
    EXPECT_EQ(sink.samples, samples);
}

TEST(Mixer, BusesAndSwitches) {
    const std::vector<std::int16_t> loud(400, 16384);
    struct Case {
        const char* what;
        void (*set)(Mixer&);
        std::int16_t sample;
    };
    const Case cases[] = {
        {"all on", [](Mixer&) {}, 16384},
        {"master off", [](Mixer& m) { m.switches[Mixer::kMaster] = false; }, 0},
        {"master volume 0", [](Mixer& m) { m.volumes[Mixer::kMaster] = 0; }, 0},
        {"SE bus off", [](Mixer& m) { m.switches[Mixer::kSoundEffect] = false; }, 0},
        {"SE volume 150 acts as 100", [](Mixer& m) { m.volumes[Mixer::kSoundEffect] = 150; }, 16384},
        {"SE volume 50", [](Mixer& m) { m.volumes[Mixer::kSoundEffect] = 50; }, 8192},
        {"other buses off", [](Mixer& m) { m.switches[Mixer::kVoice] = m.switches[Mixer::kSystem] = false; }, 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mixer mixer(8000);
        ASSERT_TRUE(mixer.se.set_sound(4, stereo(loud, 8000)));
        mixer.se.start(4, false, 0);
        c.set(mixer);
        CollectingSink sink;
        mixer.render(10, sink, nullptr);
        ASSERT_EQ(sink.samples.size(), 20u);
        EXPECT_EQ(sink.samples[0], c.sample);
    }
}

TEST(Mixer, OddAndEmptyBlocks) {
    Mixer mixer(8000);
    ASSERT_TRUE(mixer.se.set_sound(0, stereo(std::vector<std::int16_t>(40, 10000), 8000)));
    mixer.se.start(0, false, 0);
    std::vector<std::int16_t> out(5, 99);
    mixer.render_i16(out, nullptr);
    EXPECT_EQ(out, (std::vector<std::int16_t>{10000, 10000, 10000, 10000, 0}));
    std::vector<std::int16_t> one(1, 99);
    mixer.render_i16(one, nullptr);
    EXPECT_EQ(one[0], 0);
    CollectingSink sink;
    mixer.render(0, sink, nullptr);
    EXPECT_EQ(sink.writes, 1u);
    EXPECT_TRUE(sink.samples.empty());
}

TEST(Mixer, AnalyzerFollowsTheMusicEvenWhenMuted) {
    testing::AudioGame game;
    game.write("wgq/m.wgq", fixtures::vorbis_stream(fixtures::sine_frames(20000, 2, 44100, 1000.0), 2, 44100));
    const Vfs vfs = game.vfs();
    Mixer mixer(48000);
    mixer.switches[Mixer::kMaster] = false;
    ASSERT_TRUE(mixer.music.play(vfs, "m", 0, 100, 0, 0));
    CollectingSink sink;
    for (int i = 0; i < 4; ++i) mixer.render(480, sink, &vfs);
    for (std::int16_t s : sink.samples) ASSERT_EQ(s, 0);
    const auto& levels = mixer.analyzer.band_levels();
    EXPECT_GT(*std::max_element(levels.begin(), levels.end()), 50);
}

TEST(Mixer, InfiniteMusicSamplesMixAtFullScaleAndNaNAsSilence) {
    // A float WAV track as a damaged file can hold it: NaN and infinities beside plain values.
    // An infinity clamps like any value past full scale, so it mixes as 1.0 or -1.0 does.
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {std::nanf(""), inf, -inf, 0.5f, 1.0f, -1.0f};
    Bytes data;
    for (float v : values) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        fixtures::put_u32(data, bits);
    }
    testing::AudioGame game;
    game.write("wgq/m.wgq", fixtures::riff_wave({{"fmt ", fixtures::wave_format(3, 1, 8000, 32)}, {"data", data}}));
    const Vfs vfs = game.vfs();
    Mixer mixer(8000);
    ASSERT_TRUE(mixer.music.play(vfs, "m", 1, 100, 0, 0));
    std::vector<std::int16_t> out(2 * 6);
    mixer.render_i16(out, &vfs);
    EXPECT_EQ(out, (std::vector<std::int16_t>{0, 0, 32766, 32766, -32767, -32767, 16384, 16384, 32766, 32766, -32767,
                                              -32767}));
}

TEST(Mixer, SteadyBlocksAllocateNothing) {
    testing::AudioGame game;
    std::vector<std::int16_t> track(2 * 44100);
    for (std::size_t i = 0; i < track.size(); ++i) track[i] = static_cast<std::int16_t>((i * 97) % 20000 - 10000);
    game.write("wgq/a.wgq", fixtures::pcm16_wav(track, 2, 44100));
    game.write("wgq/b.wgq", fixtures::pcm16_wav(track, 2, 44100));
    const Vfs vfs = game.vfs();

    Mixer mixer(48000);
    const DecodedSound effect = stereo(std::vector<std::int16_t>(2 * 44100, 3000), 44100);
    for (std::int32_t c = 0; c < 8; ++c) {
        ASSERT_TRUE(mixer.se.set_sound(c, effect));
        mixer.se.start(c, true, 2);
        ASSERT_TRUE(mixer.voice.set_sound(c, "ab", effect));
        mixer.voice.start(c, true, 0);
    }
    mixer.system_sounds.set(0, effect);
    mixer.system_sounds.play_number(0, 100);
    ASSERT_TRUE(mixer.music.play(vfs, "a", 0, 100, 5, 0));
    mixer.tick(250);
    ASSERT_TRUE(mixer.music.play(vfs, "b", 0, 100, 5, 5));  // a fades out while b fades in

    CollectingSink sink;
    sink.samples.reserve(2 * 480);
    mixer.tick(10);
    mixer.render(480, sink, &vfs);  // warm: the scratch lists reach their size
    const std::uint64_t before = g_allocations.load();
    for (int i = 0; i < 20; ++i) {
        mixer.tick(10);
        mixer.render(480, sink, &vfs);
    }
    EXPECT_EQ(g_allocations.load() - before, 0u);
    EXPECT_TRUE(mixer.music.players[0].playing && mixer.music.players[1].playing);
    EXPECT_NE(sink.samples[0], 0);
}

}  // namespace
}  // namespace corvale
