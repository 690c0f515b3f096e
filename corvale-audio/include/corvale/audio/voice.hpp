#pragma once

// Spoken lines: eight script channels with the voice file's two-character tag, per-character
// switches and volume offsets from the configuration, and lip-sync meters.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "corvale/audio/channel.hpp"
#include "corvale/audio/sound_cache.hpp"
#include "corvale/core/result.hpp"

namespace corvale {

class Vfs;
class SoundReports;

class VoicePlayer {
public:
    static constexpr std::size_t kChannels = 8;
    static constexpr std::size_t kCharacters = 32;

    struct Meter {
        float peak = 0.0f;
        float rms = 0.0f;
        float level = 0.0f;
    };

    // EngineError::Audio "invalid voice channel {}" outside 0..7.
    Status set_sound(std::int32_t channel, std::string_view name, DecodedSound sound);
    Status set_sound(std::int32_t channel, std::string_view name, std::shared_ptr<const DecodedSound> sound);
    // A voice file that does not decode is told to `reports` by name; a missing one is put in the
    // file system's missing-name report. A voice a channel still holds, or a damaged one, is
    // neither read nor decoded again while its file stays the same (see `files`).
    Status load_file(std::int32_t channel, const Vfs& vfs, std::string_view name);
    // The same for a name of `length` bytes of which `name` may be only the start. A name past
    // vfs::kMaxNameBytes is never found: NotFound, and the missing-name report gets its loose path
    // by its start and its length, with nothing read or copied at the name's length.
    Status load_file(std::int32_t channel, const Vfs& vfs, std::string_view name, std::uint64_t length);
    void set_params(std::int32_t channel, std::int32_t number, std::int32_t base, std::span<const std::int32_t> args);
    void set_volume(std::int32_t channel, std::int32_t volume, std::int32_t fade);
    void start(std::int32_t channel, bool loop, std::int32_t fade);
    void stop(std::int32_t channel, std::int32_t fade);
    void stop_if_looping(std::int32_t channel);
    // Every playing voice that does not loop fades out (fade < 1: stops at once); nothing when
    // `keep` is set. The message screen calls it when a message ends.
    void stop_non_looping(bool keep, std::int32_t fade);
    void stop_all();
    bool tag_muted(std::string_view tag) const;
    std::int32_t tag_volume_offset(std::string_view tag) const;
    void tick(std::int32_t ms);
    void mix(std::span<float> out, std::uint32_t rate, float bus_gain);
    std::size_t playing_count() const;

    std::array<ScriptChannel, kChannels> channels{};
    std::array<std::optional<std::uint64_t>, kChannels> character{};
    std::array<std::string, kChannels> tags{};
    std::array<std::string, kChannels> file_names{};
    std::string directory = "cdvaw";
    // Where voice files that do not decode are told (the mixer's reports); none: not told.
    SoundReports* reports = nullptr;
    // The voices load_file decoded, by their files, while a channel holds them.
    SoundCache files;
    std::array<bool, kCharacters> character_voice_off{};
    std::array<std::int32_t, kCharacters> character_volume_offset{};
    std::map<std::string, bool> tag_mute;
    std::map<std::string, std::int32_t> tag_volume;
    std::array<Meter, kChannels> meters{};
    Meter overall;

private:
    bool blocked(std::size_t channel) const;
    void clear_meter(std::size_t channel) { meters[channel] = Meter{}; }
};

}  // namespace corvale
