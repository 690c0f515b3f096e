/*
 * Renders blocks through a complete mixer and compares the 16-bit output with values worked out by
 * hand. It covers the final conversion, the routes and buses, odd block sizes, the analyzer tap
 * and damaged float input. Sounds set directly need no file system, so those renders pass a null
 * one, while music is written to a temporary game folder and played from there. The sink keeps
 * only the last block, so checks after several renders see just that one.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "audio_test_support.hpp"
#include "corvale/audio/mixer.hpp"
#include "corvale/fixtures/le_bytes.hpp"

namespace corvale {
namespace {

using testing::CollectingSink;
using testing::stereo;

TEST(Mixer, FloatToSixteenBits) {
    struct Case {
        float value;
        std::int16_t sample;
    };
    // The scale is 32767 on both sides, so a clamped negative gives -32767 and not -32768. 0.5 *
    // 32767 = 16383.5 rounds away from zero in both directions, and 0.49 of one step rounds to 0.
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
    // Values run from -16000 to 15999 at most, inside the half scale where the round trip is
    // exact.
    for (int i = 0; i < 200; ++i) samples.push_back(static_cast<std::int16_t>((i * 331) % 32000 - 16000));
    struct Route {
        const char* name;
        void (*start)(Mixer&, DecodedSound);
    };
    // A failed ASSERT inside one of these functions leaves only that function; the loop below
    // would still render and compare.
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
        // A fresh mixer per route keeps an earlier sound out of the sum. Its rate equals the
        // sound's, so no interpolation alters the samples.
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
    // Both fades are 0, so the very first frame is already at full volume.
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
    // 16384 reads as 0.5 and is written as 16383.5 rounded, again 16384. At bus volume 50 it is
    // 0.25 * 32767 = 8191.75, which rounds to 8192.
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
        // Applied after the start, so the switches and volumes have to act on a sound that is
        // already playing.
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
    // The 99s reveal slots that are not written. Five samples hold two stereo frames and one left
    // over, which must come out as 0 rather than keep its old content.
    std::vector<std::int16_t> out(5, 99);
    mixer.render_i16(out, nullptr);
    EXPECT_EQ(out, (std::vector<std::int16_t>{10000, 10000, 10000, 10000, 0}));
    std::vector<std::int16_t> one(1, 99);
    // There is no room for a whole frame here, so the result is silence although the sound still
    // has frames left.
    mixer.render_i16(one, nullptr);
    EXPECT_EQ(one[0], 0);
    CollectingSink sink;
    mixer.render(0, sink, nullptr);
    // An empty block is still handed to the sink, once, so a host sees one write per render.
    EXPECT_EQ(sink.writes, 1u);
    EXPECT_TRUE(sink.samples.empty());
}

TEST(Mixer, AnalyzerFollowsTheMusicEvenWhenMuted) {
    testing::AudioGame game;
    game.write("wgq/m.wgq", fixtures::vorbis_stream(fixtures::sine_frames(20000, 2, 44100, 1000.0), 2, 44100));
    const Vfs vfs = game.vfs();
    Mixer mixer(48000);
    // With the master off, the output checked below is silent, so the levels can only come from
    // music picked up regardless of that switch.
    mixer.switches[Mixer::kMaster] = false;
    ASSERT_TRUE(mixer.music.play(vfs, "m", 0, 100, 0, 0));
    CollectingSink sink;
    // Four blocks are 1920 frames, or 40 ms at 48000 Hz. The track has 44100 Hz, so the analyzer's
    // input also passes through the resampler.
    for (int i = 0; i < 4; ++i) mixer.render(480, sink, &vfs);
    for (std::int16_t s : sink.samples) ASSERT_EQ(s, 0);
    const auto& levels = mixer.analyzer.band_levels();
    // Asks only that some band responds to the tone, not which one.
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
        // Copies the bit pattern, so NaN and the infinities reach the file as they are.
        std::memcpy(&bits, &v, 4);
        fixtures::put_u32(data, bits);
    }
    testing::AudioGame game;
    // Format 3 is IEEE float in a WAV file. The track has the mixer's rate, so no value is blended
    // with its neighbour.
    game.write("wgq/m.wgq", fixtures::riff_wave({{"fmt ", fixtures::wave_format(3, 1, 8000, 32)}, {"data", data}}));
    const Vfs vfs = game.vfs();
    Mixer mixer(8000);
    ASSERT_TRUE(mixer.music.play(vfs, "m", 1, 100, 0, 0));
    std::vector<std::int16_t> out(2 * 6);
    mixer.render_i16(out, &vfs);
    // The mono track fills both sides, so each result appears twice. 1.0 is stored as 32767, and
    // 32767 / 32768 * 32767 rounds to 32766; -1.0 is stored as -32768 and gives exactly -32767.
    // The infinities match these two.
    EXPECT_EQ(out, (std::vector<std::int16_t>{0, 0, 32766, 32766, -32767, -32767, 16384, 16384, 32766, 32766, -32767,
                                              -32767}));
}

}  // namespace
}  // namespace corvale
