#pragma once

// The engine's one software mixer. Push model: after the engine frames of a host tick the
// runtime's audio pump advances the fades (`tick`) and asks for a block of frames (`render`),
// which the mixer hands to the host's sink in one write. Nothing here runs by itself.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "corvale/audio/channel.hpp"
#include "corvale/audio/music.hpp"
#include "corvale/audio/reports.hpp"
#include "corvale/audio/sound.hpp"
#include "corvale/audio/sound_cache.hpp"
#include "corvale/audio/spectrum.hpp"
#include "corvale/audio/voice.hpp"
#include "corvale/core/platform.hpp"

namespace corvale {

class Vfs;

class Mixer {
public:
    enum AudioBus : std::size_t { kMaster = 0, kMusic = 1, kSystem = 2, kVoice = 3, kSoundEffect = 4 };
    static constexpr std::size_t kBusCount = 5;
    static constexpr std::size_t kChannels = 8;
    static constexpr std::size_t kAnalyzerSize = 256;

    explicit Mixer(std::int32_t output_rate);
    // The players tell this mixer's reports where they are: it stays where it was made.
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Volumes 0..100 (a larger one acts as 100) and switches, read and written by the engine,
    // the configuration screen and the host's volume commands.
    std::array<std::int32_t, kBusCount> volumes{100, 100, 100, 100, 100};
    std::array<bool, kBusCount> switches{true, true, true, true, true};
    VolumeCurve curve = VolumeCurve::Linear;
    std::int32_t output_rate;  // Hz; 0 or less mixes as 1

    VoicePlayer voice;
    MusicSystem music;
    SePlayer se;
    SystemSounds system_sounds;
    // The script's sound effects by file, while a channel holds them.
    SoundCache sound_effects;
    SpectrumAnalyzer analyzer;
    // Sound files that did not decode, for the engine's log.
    SoundReports reports;

    // Advances the fades of music players A and B, the SE player and the voice player.
    void tick(std::uint32_t elapsed_ms);
    // Mixes `frames` stereo frames and hands them to the sink in one write.
    void render(std::uint64_t frames, AudioSink& sink, const Vfs* vfs);
    // Interleaved 16-bit samples; an odd last sample is 0.
    void render_i16(std::span<std::int16_t> out, const Vfs* vfs);
    // One block of the mix as interleaved floats limited to -1..1 (NaN becomes 0).
    void mix(std::span<float> out, const Vfs* vfs);

    float bus_gain(AudioBus bus) const;

private:
    std::vector<float> mix_buffer_;
    std::vector<float> music_buffer_;
    std::vector<std::int16_t> output_;
    std::vector<float> analyzer_input_;
};

// A mixed value as a 16-bit sample: limited to -1..1, scaled by 32767, rounded half away from
// zero; NaN is silence.
std::int16_t to_i16(float value);

}  // namespace corvale
