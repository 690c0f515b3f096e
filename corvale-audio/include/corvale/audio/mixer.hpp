#pragma once

// The engine's one audio mixer. Least form: the five buses, the output rate, the system-sound
// bank and the player state the engine core reads are real; the players hold no sound yet, so
// every render is silence of the asked length.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/archive/vfs.hpp"
#include "corvale/core/bytes.hpp"
#include "corvale/core/platform.hpp"
#include "corvale/core/result.hpp"

namespace corvale {

// A sound handed from the loaders to the players. Until the audio containers are decoded it
// carries the file it was found in and no samples.
struct DecodedSound {
    std::string path;
    Bytes source;
    std::vector<std::int16_t> samples;  // interleaved
    std::uint32_t rate = 44100;
    std::uint16_t channels = 2;
};

namespace vaw {
// Finds a sound by name: "vaw\{folder}\{name}.vaw", then "wav\{folder}\{name}.wav" (without the
// folder part when `folder` is empty). NotFound when neither exists.
Result<DecodedSound> load_sound(std::string_view folder, std::string_view name, const Vfs& vfs);
}  // namespace vaw

// The preloaded system sounds by number (0..63).
class SystemSounds {
public:
    static constexpr std::size_t kCount = 64;
    void set(std::size_t number, DecodedSound sound);
    bool has(std::size_t number) const;
    // Plays a copy on the alternate system-sound channel; an error when the bank has no such sound.
    Status play_number(std::uint32_t number, std::int32_t volume);
    std::uint32_t plays() const { return plays_; }

private:
    std::map<std::size_t, std::shared_ptr<const DecodedSound>> sounds_;
    std::uint32_t plays_ = 0;
};

struct MusicPlayer {
    bool playing = false;
    bool paused = false;
    std::string name;
};

class MusicSystem {
public:
    static constexpr std::int32_t kDefaultFadeIn = 0;
    static constexpr std::int32_t kDefaultFadeOut = 5;
    std::array<MusicPlayer, 2> players{};
    std::size_t active = 0;
    std::int32_t requested_volume = 100;

    bool is_playing() const { return players[active].playing && !players[active].paused; }
    void stop(std::int32_t fade);
    void switch_out(std::int32_t fade);
    // Starts a track on the active player. Least form: nothing decodes it, so NotFound when no
    // file of that name exists and otherwise a player marked playing that renders silence.
    Status play(const Vfs& vfs, std::string_view name, std::int32_t play_count, std::int32_t volume,
                std::int32_t fade_in);
};

class Mixer {
public:
    enum Bus : std::size_t { kMaster = 0, kMusic = 1, kSystem = 2, kVoice = 3, kSoundEffect = 4 };
    static constexpr std::size_t kBusCount = 5;
    static constexpr std::size_t kChannels = 8;

    explicit Mixer(std::int32_t output_rate);

    std::array<std::int32_t, kBusCount> volumes{100, 100, 100, 100, 100};
    std::array<bool, kBusCount> switches{true, true, true, true, true};
    std::int32_t output_rate;
    MusicSystem music;
    SystemSounds system_sounds;
    std::array<bool, kChannels> voice_playing{};
    std::array<bool, kChannels> se_playing{};

    void tick(std::uint32_t elapsed_ms);
    // Mixes `frames` stereo frames and hands them to the sink in one write.
    void render(std::uint64_t frames, AudioSink& sink, const Vfs* vfs);

private:
    std::vector<std::int16_t> scratch_;
};

}  // namespace corvale
