#pragma once

// Shared helpers of the audio tests: a game folder with a mounted file system, and sample
// tables written out as PCM files.

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "corvale/archive/vfs.hpp"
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

}  // namespace corvale::testing
