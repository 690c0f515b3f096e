#pragma once

// Decoded sounds kept by the file they came from while a channel still plays them, so that a
// sound the script plays every frame is read and decoded once, not once a frame.

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "corvale/audio/sound.hpp"
#include "corvale/core/result.hpp"

namespace corvale {

class Vfs;

class SoundCache {
public:
    // Files that did not decode are remembered this many at a time, the latest kept.
    static constexpr std::size_t kKeptFailures = 16;

    // vaw::load_sound's lookup and answer. A file whose version (Vfs::version) is the one a sound
    // still held elsewhere was decoded from gives that sound again; a file whose version last
    // failed to decode gives that error again; neither is read. The cache holds no sound itself:
    // once nothing holds a sound, its file is read again the next time.
    Result<std::shared_ptr<const DecodedSound>> load(const Vfs& vfs, std::string_view sub_folder, std::string_view name,
                                                     std::string* found = nullptr, const vaw::SoundLimits& limits = {});

    // vaw::load_voice's lookup and answer, kept the same way: by the loose file's version, or by
    // the voice pack's table and data file versions and the clip's name. A voice still held
    // elsewhere, or a damaged one, is not read again while its files stay the same.
    Result<std::shared_ptr<const DecodedSound>> load_voice(const Vfs& vfs, std::string_view name,
                                                           std::string_view directory, std::string* found = nullptr);

    // Files read and decoded since the cache was made.
    std::size_t decodes() const { return decodes_; }

private:
    std::shared_ptr<const DecodedSound> kept(const std::string& key) const;
    const EngineError* failed(const std::string& key) const;
    void keep(const std::string& key, const std::shared_ptr<const DecodedSound>& sound);
    void keep_failure(const std::string& key, const EngineError& error);

    std::map<std::string, std::weak_ptr<const DecodedSound>> sounds_;
    std::deque<std::pair<std::string, EngineError>> failures_;
    std::size_t decodes_ = 0;
};

}  // namespace corvale
