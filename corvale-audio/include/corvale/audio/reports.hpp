#pragma once

// Sound files that exist but do not decode, kept for the engine's log. Every path that plays a
// sound (the script's effects, voices and music, the screens' music, the music room, a playlist's
// next track) reports here; the engine hands the lines to the host with its other warnings.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/core/error.hpp"

namespace corvale {

class Vfs;

class SoundReports {
public:
    // Different damaged files told in one run: past it a file is still refused, but not told.
    static constexpr std::size_t kMaxTold = 256;

    // "{what} {path} does not decode: {error}", once per file however often it is played.
    void damaged(std::string_view what, std::string_view path, const EngineError& error);
    // The lines not yet taken, oldest first; empties the queue.
    std::vector<std::string> take();

private:
    std::set<std::string> told_;
    std::vector<std::string> pending_;
};

namespace vaw {
// Puts a sound's file name in the file system's missing-name report, as a read of any other
// missing game file does.
void report_missing(const Vfs& vfs, std::string_view path);
}  // namespace vaw

}  // namespace corvale
