// Once its scratch lists have their size, the mixer renders the host's blocks without touching
// the heap: the audio thread must not wait on the allocator.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../audio_test_support.hpp"
#include "corvale/audio/mixer.hpp"
#include "corvale/fixtures/heap_meter.hpp"

namespace corvale {
namespace {

using testing::CollectingSink;
using testing::stereo;

TEST(Mixer, SteadyBlocksAllocateNothing) {
    if (!fixtures::HeapMeter::counting()) GTEST_SKIP() << "no heap meter in this build";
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
    const fixtures::HeapMeter meter;
    for (int i = 0; i < 20; ++i) {
        mixer.tick(10);
        mixer.render(480, sink, &vfs);
    }
    EXPECT_EQ(meter.allocations(), 0u);
    EXPECT_TRUE(mixer.music.players[0].playing && mixer.music.players[1].playing);
    EXPECT_NE(sink.samples[0], 0);
}

}  // namespace
}  // namespace corvale
