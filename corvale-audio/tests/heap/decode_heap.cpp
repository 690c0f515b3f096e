// Whole sound decodes hold their samples once: the result is reserved for the frame count the
// decoder states and filled in place, so a decode's peak heap is its samples, in every encoding
// (libsndfile's WAV encodings read as 16 bits or as floats, Ogg Vorbis of one channel and of
// several), where growing the result sample by sample peaks at one and a half times that and
// more. A stream that states more than it holds reserves no more than its packets can give.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "corvale/audio/sound.hpp"
#include "corvale/fixtures/audio_writer.hpp"
#include "corvale/fixtures/heap_meter.hpp"

namespace corvale {
namespace {

using fixtures::WavCodec;

constexpr std::size_t kFrames = 300'000;

std::vector<std::int16_t> pattern() {
    std::vector<std::int16_t> out(4000);
    std::uint32_t state = 99;
    for (std::int16_t& s : out) {
        state = state * 1103515245u + 12345u;
        s = static_cast<std::int16_t>(static_cast<int>((state >> 16) % 8192) - 4096);
    }
    return out;
}

TEST(DecodeHeap, AWholeDecodeHoldsItsSamplesOnce) {
    if (!fixtures::HeapMeter::counting()) GTEST_SKIP() << "the heap meter counts nothing in this build";
    struct Case {
        const char* what;
        Bytes file;
        // The peak heap allowed, in the decoded samples' bytes (a little more for the blocks).
        std::uint64_t peak_in_samples = 1;
    };
    const std::vector<std::int16_t> samples = pattern();
    const auto wav = [&](WavCodec codec, std::uint16_t channels) {
        return fixtures::encoded_wav(codec, samples, kFrames, channels, 8000);
    };
    const auto vorbis = [](std::size_t frames, int channels) {
        return fixtures::vorbis_stream(fixtures::sine_frames(frames, channels, 22050, 440.0), channels, 22050);
    };
    const Case cases[] = {
        {"GSM 6.10", wav(WavCodec::Gsm610, 1)},
        {"IMA ADPCM stereo", wav(WavCodec::ImaAdpcm, 2)},
        {"Microsoft ADPCM", wav(WavCodec::MsAdpcm, 1)},
        {"u-law", wav(WavCodec::Ulaw, 1)},
        {"A-law stereo", wav(WavCodec::Alaw, 2)},
        {"G.721", wav(WavCodec::G721, 1)},
        {"float", wav(WavCodec::Float, 2)},
        {"Vorbis mono", vorbis(kFrames, 1)},
        {"Vorbis of three channels", vorbis(kFrames, 3)},
        // A last page that states 2^40 frames: the reservation is held to what the stream's
        // packets can give (each half a long block at most), and what they did not is given back.
        {"Vorbis stating 2^40 frames", fixtures::with_last_granule(vorbis(kFrames / 10, 2), std::uint64_t{1} << 40), 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::HeapMeter meter;
        const auto sound = vaw::decode_sound(c.file);
        ASSERT_TRUE(sound) << sound.error().text();
        const std::uint64_t bytes = sound->samples.size() * sizeof(std::int16_t);
        EXPECT_GE(sound->samples.size(), kFrames / 10);
        EXPECT_LE(meter.peak_bytes(), c.peak_in_samples * bytes + (64 << 10));
        if (c.peak_in_samples == 1) {
            EXPECT_EQ(sound->samples.capacity(), sound->samples.size());
        } else {
            EXPECT_LE(sound->samples.capacity(), 2 * sound->samples.size());
        }
    }
}

}  // namespace
}  // namespace corvale
