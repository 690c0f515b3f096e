#pragma once

// Shared helpers of the audio tests: a game folder with a mounted file system, sample tables
// written out as PCM files, and a sink for the mixer's output.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/archive/vfs.hpp"
#include "corvale/audio/mixer.hpp"
#include "corvale/fixtures/audio_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"

namespace corvale::testing {

struct AudioGame {
    fixtures::TempDir dir;
    void write(std::string_view path, ByteView bytes) const { dir.write_file(path, bytes); }
    void write(std::string_view path, std::string_view text) const { dir.write_file(path, text); }
    Vfs vfs() const {
        auto mounted = Vfs::open(dir.path());
        EXPECT_TRUE(mounted.has_value());
        return std::move(*mounted);
    }
};

// A ramp of `frames` mono 16-bit samples: 100, 200, ... so positions are easy to read back.
inline std::vector<std::int16_t> ramp_samples(std::size_t frames, std::int16_t step = 100) {
    std::vector<std::int16_t> out(frames);
    for (std::size_t i = 0; i < frames; ++i) out[i] = static_cast<std::int16_t>((i + 1) * step);
    return out;
}

// A host sink that keeps the last block it was given.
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

// Interleaved stereo samples as a decoded sound.
inline DecodedSound stereo(std::vector<std::int16_t> samples, std::uint32_t rate) {
    DecodedSound sound;
    sound.samples = std::move(samples);
    sound.channels = 2;
    sound.sample_rate = rate;
    return sound;
}

}  // namespace corvale::testing
