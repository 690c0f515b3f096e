#pragma once

// Sound channels and their owners: the sound-effect player (the script's eight channels) and
// the system sounds (two alternating channels for the screens' clicks and the logo sound).

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>

#include "corvale/audio/sound.hpp"
#include "corvale/core/result.hpp"

namespace corvale {

enum class VolumeCurve : std::uint8_t { Linear = 0, Squared = 1, Decibel = 2 };

// A volume 0..100 as a linear gain; below 1 is silence, above 100 counts as 100.
float curve_gain(VolumeCurve curve, std::int32_t volume);

// A fade length in units of 100 ms as milliseconds: negative is 0, and a script's or a
// settings file's huge value saturates instead of wrapping.
std::int32_t fade_ms(std::int32_t fade);
// from + (to - from) * elapsed / duration in 64 bits, truncating toward zero.
std::int32_t fade_value(std::int32_t from, std::int32_t to, std::int32_t elapsed, std::int32_t duration);

// One sound playing into the mixer's stereo float buffer. Installing a sound centres the pan and
// resets the pitch; nothing in the engine moves a sound in space, so positional channels play
// centred at full gain and there are no position, movement or Doppler fields.
class SoundChannel {
public:
    struct Report {
        float peak = 0.0f;
        float energy = 0.0f;
        std::uint64_t frames = 0;
    };
    struct Gains {
        float left = 0.0f;
        float right = 0.0f;
        float pitch = 1.0f;
    };

    // Stops the channel and installs `sound` (none clears it) at position 0.
    void install(std::shared_ptr<const DecodedSound> sound);
    void stop() {
        playing = false;
        position = 0.0;
    }
    Gains gains(float bus_gain) const;
    // Adds count/2 frames into out, resampling linearly to out_rate. The peak and energy of the
    // report are only measured when asked for (the voice meters); the frame count always is.
    Report mix_into(std::span<float> out, std::uint32_t out_rate, float bus_gain, bool measure = true);

    std::shared_ptr<const DecodedSound> sound;
    double position = 0.0;
    std::int32_t volume = 100;
    float pan = 0.0f;
    float pitch = 1.0f;
    bool playing = false;
    bool looping = false;
    VolumeCurve curve = VolumeCurve::Linear;
};

// A volume fade of a script channel: {duration, elapsed} in ms, from and to volumes.
struct ChannelFade {
    std::int32_t duration = 0;
    std::int32_t elapsed = 0;
    std::int32_t from = 0;
    std::int32_t to = 0;

    // Fixes the value it has reached as the from volume; to and elapsed become 0.
    void settle();
};

// A channel driven by the script: the channel, its 16 parameter slots and its fade.
struct ScriptChannel {
    static constexpr std::size_t kSlots = 16;
    static constexpr std::size_t kLoopSlot = 0;
    static constexpr std::size_t kActiveSlot = 15;
    SoundChannel channel;
    std::array<std::int32_t, kSlots> params{};
    ChannelFade fade;

    // One SOUND or VOICE command's values; slot 2 takes argument 2 (the voice player adjusts it).
    void set_params(std::int32_t number, std::span<const std::int32_t> args);
    void set_volume(std::int32_t volume, std::int32_t fade_units);
    void start(bool loop, std::int32_t fade_units);
    void stop(std::int32_t fade_units);
    // False when the script's loop flag is not set and nothing was done.
    bool stop_if_looping();
    // Advances the fade; true when a fade to 0 ended and stopped the channel.
    bool tick(std::int32_t ms);
};

class SePlayer {
public:
    static constexpr std::size_t kChannels = 8;

    // EngineError::Audio "invalid SE channel {}" outside 0..7.
    Status set_sound(std::int32_t channel, DecodedSound sound);
    // The same with a sound other channels (or a cache) may share.
    Status set_sound(std::int32_t channel, std::shared_ptr<const DecodedSound> sound);
    void set_params(std::int32_t channel, std::int32_t number, std::span<const std::int32_t> args);
    void set_volume(std::int32_t channel, std::int32_t volume, std::int32_t fade);
    void start(std::int32_t channel, bool loop, std::int32_t fade);
    void stop(std::int32_t channel, std::int32_t fade);
    void stop_if_looping(std::int32_t channel);
    void tick(std::int32_t ms);
    void mix(std::span<float> out, std::uint32_t out_rate, float bus_gain);
    std::size_t playing_count() const;

    std::array<ScriptChannel, kChannels> channels{};
};

class SystemSounds {
public:
    static constexpr std::size_t kCount = 64;

    void set(std::uint64_t number, DecodedSound sound);
    // Numbers that name one file share its one decoded sound.
    void set(std::uint64_t number, std::shared_ptr<const DecodedSound> sound);
    bool has(std::uint64_t number) const { return bank_.count(number) != 0; }
    std::shared_ptr<const DecodedSound> sound(std::uint64_t number) const;
    // Plays the bank's sound on the other channel, cutting the current one off; a number without
    // a sound plays nothing.
    void play_number(std::uint64_t number, std::int32_t volume);
    void play_sound(std::shared_ptr<const DecodedSound> sound, std::int32_t volume);

    std::array<SoundChannel, 2> channels{};
    std::size_t current = 0;
    bool overlap = false;

private:
    std::map<std::uint64_t, std::shared_ptr<const DecodedSound>> bank_;
};

// A channel number the script may use: anything outside 0..7 (a negative one included) is none.
inline bool valid_channel(std::int32_t channel) { return channel >= 0 && channel < 8; }

}  // namespace corvale
