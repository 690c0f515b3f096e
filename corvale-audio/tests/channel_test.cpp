/*
 * Checks how a single channel turns volume, pan and sample rate into mixed output, and how the
 * sound effect and system sound players drive such channels. The channel tests mix into a small
 * interleaved buffer and compare exact samples, with the left side at even indexes. The player
 * tests send commands, advance time with tick in milliseconds, and read the channel state
 * directly. Fade lengths are given in units of 100 ms.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "audio_test_support.hpp"
#include "corvale/audio/channel.hpp"

namespace corvale {
namespace {

// Returned as a shared pointer because a channel installs one; the player tests dereference it to
// pass the sound itself.
std::shared_ptr<const DecodedSound> mono(std::vector<std::int16_t> samples, std::uint32_t rate) {
    auto sound = std::make_shared<DecodedSound>();
    sound->samples = std::move(samples);
    sound->channels = 1;
    sound->sample_rate = rate;
    return sound;
}

// Sets playing directly, without a player or a fade, so volume and pan keep their defaults, which
// give unity gain.
SoundChannel playing(std::shared_ptr<const DecodedSound> sound, bool looping = false) {
    SoundChannel channel;
    channel.install(std::move(sound));
    channel.playing = true;
    channel.looping = looping;
    return channel;
}

TEST(SoundChannel, VolumeCurves) {
    struct Case {
        VolumeCurve curve;
        std::int32_t volume;
        float gain;
    };
    // Volumes outside 0 to 100 are clamped. At 50 the squared curve gives 0.5 * 0.5 = 0.25 and the
    // decibel curve 0.1, which is -20 dB. Volume 0 is full silence on the decibel curve too,
    // rather than a very low gain.
    const std::vector<Case> cases = {
        {VolumeCurve::Linear, 0, 0.0f},     {VolumeCurve::Linear, -5, 0.0f},  {VolumeCurve::Linear, 50, 0.5f},
        {VolumeCurve::Linear, 150, 1.0f},   {VolumeCurve::Squared, 50, 0.25f}, {VolumeCurve::Decibel, 100, 1.0f},
        {VolumeCurve::Decibel, 50, 0.1f},   {VolumeCurve::Decibel, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        EXPECT_NEAR(curve_gain(c.curve, c.volume), c.gain, 1e-6f);
    }
}

TEST(SoundChannel, CentredFullVolumeIsExact) {
    SoundChannel channel;
    // The equal-power law would give 0.99999994 at the centre; the centre is unity.
    const auto centre = channel.gains(1.0f);
    EXPECT_EQ(centre.left, 1.0f);
    EXPECT_EQ(centre.right, 1.0f);
    channel.pan = -1.0f;
    const auto left = channel.gains(1.0f);
    // With the centre scaled to unity, the equal-power law reaches the square root of 2 at a hard
    // pan: cos 45° is about 0.7071, and 0.7071 * 1.4142 = 1.
    EXPECT_NEAR(left.left, std::sqrt(2.0f), 1e-6f);
    EXPECT_NEAR(left.right, 0.0f, 1e-6f);
    channel.volume = 0;
    EXPECT_EQ(channel.gains(1.0f).left, 0.0f);
}

TEST(SoundChannel, ResamplesAndStopsAtTheEnd) {
    // Equal rates: one source frame per output frame.
    SoundChannel channel = playing(mono({16384, -16384, 8192}, 8000));
    // Room for 8 frames against a sound of 3, so the frames after the end can be seen to stay
    // zero.
    std::vector<float> out(2 * 8, 0.0f);
    auto report = channel.mix_into(out, 8000, 1.0f);
    EXPECT_EQ(report.frames, 3u);
    EXPECT_FALSE(channel.playing);
    EXPECT_EQ(out[0], 0.5f);
    // Index 3 is the right side of the second frame: a mono sound reaches both sides, and -16384 /
    // 32768 is -0.5.
    EXPECT_EQ(out[3], -0.5f);
    EXPECT_EQ(out[4], 0.25f);
    EXPECT_EQ(out[6], 0.0f);

    // Half the output rate: the second frame of each pair is the midpoint; the last frame
    // interpolates towards itself.
    channel = playing(mono({0, 16384}, 4000));
    // Cleared so that samples of the first case cannot pass for results of this one.
    std::fill(out.begin(), out.end(), 0.0f);
    report = channel.mix_into(out, 8000, 1.0f);
    EXPECT_EQ(report.frames, 4u);
    // The source advances by 4000 / 8000 = 0.5 per output frame. Positions 0, 0.5, 1 and 1.5
    // between the values 0 and 0.5 give these four results.
    const float expected[] = {0.0f, 0.25f, 0.5f, 0.5f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[2 * i], expected[i]) << i;

    // 100 frames in a block of 256 add exactly 100.
    channel = playing(mono(std::vector<std::int16_t>(100, 1000), 44100));
    std::vector<float> block(2 * 256, 0.0f);
    report = channel.mix_into(block, 44100, 1.0f);
    EXPECT_EQ(report.frames, 100u);
    // Frame 99 is the last one of the sound; frame 100 must be untouched.
    EXPECT_EQ(block[2 * 99], 1000.0f / 32768.0f);
    EXPECT_EQ(block[2 * 100], 0.0f);
}

TEST(SoundChannel, LoopingAndReports) {
    // A loop of a single sample wraps on each output frame, the tightest case for the position
    // arithmetic.
    SoundChannel channel = playing(mono({16384}, 8000), true);
    std::vector<float> out(2 * 5, 0.0f);
    const auto report = channel.mix_into(out, 8000, 1.0f);
    EXPECT_EQ(report.frames, 5u);
    EXPECT_TRUE(channel.playing);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[2 * i], 0.5f);
    EXPECT_FLOAT_EQ(report.peak, 0.5f);
    // Energy is a sum of squares that counts each frame once, not once per side: 5 * 0.5 * 0.5 =
    // 1.25.
    EXPECT_FLOAT_EQ(report.energy, 5 * 0.25f);

    // A sound with fewer samples than a frame turns the channel off.
    auto empty = std::make_shared<DecodedSound>();
    empty->channels = 2;
    // One sample for two channels makes no whole frame, so there is nothing to play or to loop
    // over.
    empty->samples = {5};
    channel = playing(empty);
    EXPECT_EQ(channel.mix_into(out, 8000, 1.0f).frames, 0u);
    EXPECT_FALSE(channel.playing);
}

TEST(SePlayer, FadeSequences) {
    SePlayer se;
    ASSERT_TRUE(se.set_sound(2, *mono(std::vector<std::int16_t>(10, 1), 8000)));
    se.set_volume(2, 80, 0);
    // A fade-in of 3 units lasts 300 ms and starts from silence, so the channel's volume reads 0
    // at once although 80 was set.
    se.start(2, true, 3);
    ScriptChannel& c = se.channels[2];
    EXPECT_EQ(c.channel.volume, 0);
    std::vector<std::int32_t> volumes;
    for (int i = 0; i < 3; ++i) {
        se.tick(100);
        volumes.push_back(c.channel.volume);
    }
    // 80 * 100 / 300 is 26.67 and 80 * 200 / 300 is 53.33; fractions are cut off, and the last
    // tick lands exactly on 80.
    EXPECT_EQ(volumes, (std::vector<std::int32_t>{26, 53, 80}));
    // A duration of 0 marks that no fade is running any more.
    EXPECT_EQ(c.fade.duration, 0);
    EXPECT_EQ(c.params[15], 1);

    // Stopped mid fade-in: the fade-out starts from where the fade-in stood.
    se.start(2, true, 4);
    se.tick(200);
    // Half of a 400 ms fade towards 80.
    EXPECT_EQ(c.channel.volume, 40);
    se.stop(2, 5);
    EXPECT_TRUE(c.channel.playing);
    // Slot 15 is cleared as soon as the stop is requested, while the channel itself plays on until
    // its fade-out is done.
    EXPECT_EQ(c.params[15], 0);
    se.tick(250);
    // The 500 ms fade-out runs from 40, not from the set volume of 80, so its middle is 20.
    // Starting from 80 would make the sound jump louder on a stop.
    EXPECT_EQ(c.channel.volume, 20);
    EXPECT_TRUE(c.channel.playing);
    se.tick(250);
    EXPECT_EQ(c.channel.volume, 0);
    EXPECT_FALSE(c.channel.playing);
    EXPECT_EQ(c.params[0], 0);
}

TEST(SePlayer, ChannelNumbersOutsideTheRange) {
    SePlayer se;
    // 8 is the first number past the last channel. The negative ones would become huge indexes if
    // converted to unsigned without a check.
    for (std::int32_t channel : {8, -1, std::numeric_limits<std::int32_t>::min()}) {
        SCOPED_TRACE(channel);
        const auto result = se.set_sound(channel, *mono({1}, 8000));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind(), EngineError::Kind::Audio);
        EXPECT_EQ(result.error().text(), "invalid SE channel " + std::to_string(channel));
        // Every other operation leaves the players alone.
        se.set_volume(channel, 50, 0);
        se.start(channel, true, 0);
        se.stop(channel, 0);
        se.stop_if_looping(channel);
        const std::int32_t args[] = {1, 2, 3};
        se.set_params(channel, 4, args);
    }
    // The default volume of 100 and the zero slot show that neither the 50 nor the arguments
    // landed in some other channel.
    for (const ScriptChannel& c : se.channels) {
        EXPECT_EQ(c.channel.volume, 100);
        EXPECT_FALSE(c.channel.playing);
        EXPECT_EQ(c.params[1], 0);
    }
}

TEST(SePlayer, LongFadesDoNotOverflow) {
    // A fade of 30,000,000 units is 3e9 ms: it saturates at 2^31 - 1 ms instead of wrapping,
    // and (to - from) * elapsed is taken in 64 bits.
    EXPECT_EQ(fade_ms(30000000), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(fade_ms(-3), 0);
    SePlayer se;
    ASSERT_TRUE(se.set_sound(0, *mono(std::vector<std::int16_t>(10, 1), 8000)));
    se.set_volume(0, 100, 0);
    se.start(0, true, 0);
    se.stop(0, 30000000);
    ScriptChannel& c = se.channels[0];
    EXPECT_EQ(c.fade.duration, std::numeric_limits<std::int32_t>::max());
    std::int32_t last = 100;
    for (int i = 0; i < 3; ++i) {
        // Three quarters of the fade in three large steps. The product of -100 and the elapsed
        // time exceeds 32 bits already at the first step, and a wrapped result would break the
        // falling order checked below.
        se.tick(std::numeric_limits<std::int32_t>::max() / 4);
        EXPECT_LE(c.channel.volume, last);
        EXPECT_GE(c.channel.volume, 0);
        last = c.channel.volume;
    }
    // The elapsed time is 1610612733 of 2147483647 ms, a hair under three quarters. The change of
    // -74.99 is cut to -74, which leaves 26 rather than 25.
    EXPECT_EQ(last, 26);
    EXPECT_TRUE(c.channel.playing);
}

TEST(SePlayer, ParametersAndLoopStop) {
    SePlayer se;
    // Some slots keep just a signed byte: 200, 128, 255 and 300 come back as -56, -128, -1 and 44
    // in slots 3, 5, 7 and 9. The 999 in slot 6 is stored whole.
    const std::int32_t args[] = {7, 1, -20, 1, 200, 127, 128, 999, 255, 0, 300, 42};
    se.set_params(1, 7, args);
    EXPECT_EQ(se.channels[1].params[0], 1);
    EXPECT_EQ(se.channels[1].params[1], 7);
    EXPECT_EQ(se.channels[1].params[2], -20);
    EXPECT_EQ(se.channels[1].params[3], -56);
    EXPECT_EQ(se.channels[1].params[4], 127);
    EXPECT_EQ(se.channels[1].params[5], -128);
    EXPECT_EQ(se.channels[1].params[6], 999);
    EXPECT_EQ(se.channels[1].params[7], -1);
    EXPECT_EQ(se.channels[1].params[9], 44);
    EXPECT_EQ(se.channels[1].params[10], 42);
    // Fewer arguments: the missing slots get 0.
    se.set_params(1, 8, std::span<const std::int32_t>(args, 2));
    EXPECT_EQ(se.channels[1].params[0], 0);
    EXPECT_EQ(se.channels[1].params[2], 0);

    ASSERT_TRUE(se.set_sound(3, *mono({1, 2}, 8000)));
    se.start(3, false, 0);
    se.stop_if_looping(3);  // the script's loop flag is not set
    EXPECT_TRUE(se.channels[3].channel.playing);
    // The sound was started without looping, so the stop that follows can depend only on slot 0,
    // not on the channel's own looping state.
    se.channels[3].params[0] = 1;
    se.stop_if_looping(3);
    EXPECT_FALSE(se.channels[3].channel.playing);
    EXPECT_EQ(se.channels[3].params[0], 0);
    EXPECT_EQ(se.channels[3].params[15], 0);
}

// Two channels take turns: a play moves current to the other channel and stops the one before it.
// The first play therefore lands on channel 1, and the volume of 150 is capped at 100.
TEST(SystemSounds, AlternateChannels) {
    SystemSounds sounds;
    sounds.set(0, *mono({100, 200}, 8000));
    sounds.set(1, *mono({300}, 8000));
    sounds.set(64, *mono({1}, 8000));  // beyond the bank
    EXPECT_FALSE(sounds.has(64));
    sounds.play_number(0, 150);
    EXPECT_EQ(sounds.current, 1u);
    EXPECT_TRUE(sounds.channels[1].playing);
    EXPECT_EQ(sounds.channels[1].volume, 100);
    sounds.play_number(1, 40);
    EXPECT_EQ(sounds.current, 0u);
    EXPECT_FALSE(sounds.channels[1].playing);
    EXPECT_TRUE(sounds.channels[0].playing);
    EXPECT_EQ(sounds.channels[0].volume, 40);
    sounds.play_number(9, 100);  // undefined: nothing happens
    EXPECT_EQ(sounds.current, 0u);
    EXPECT_TRUE(sounds.channels[0].playing);
}

}  // namespace
}  // namespace corvale
