/*
 * Runs sound effects and system sounds from script command to mixed block. A sound is installed
 * first, which leaves its channel silent, and then started; from there a tick moves the volume
 * along its fade while mixing resamples the sound and adds it to a stereo block shared with the
 * other channels. The two sides meet in the channel's volume and playing flag: a fade that reaches
 * silence stops the channel, and a sound that runs out clears the flag while it is mixed. Script
 * channels also keep a row of parameters whose active and loop slots are updated by the starts and
 * stops.
 */
#include "corvale/audio/channel.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvale {

// Volumes below 1 are silent under every curve; the decibel formula alone would still give 0.01 at
// 0. Volume 50 gives 0.5 linear, 0.25 squared and, at (50 - 100) * 0.4 = -20 dB, 0.1 on the
// decibel curve.
float curve_gain(VolumeCurve curve, std::int32_t volume) {
    if (volume < 1) return 0.0f;
    const float v = static_cast<float>(std::min(volume, 100));
    switch (curve) {
    case VolumeCurve::Squared: {
        const float linear = v * 0.01f;
        return linear * linear;
    }
    case VolumeCurve::Decibel:
        return std::pow(10.0f, (v - 100.0f) * 0.4f / 20.0f);
    case VolumeCurve::Linear:
    default:
        return v * 0.01f;
    }
}

// One fade unit is 100 ms, so 15 gives 1500. Negative fades count as 0, and long ones stop at the
// 32-bit maximum instead of wrapping.
std::int32_t fade_ms(std::int32_t fade) {
    const std::int64_t ms = static_cast<std::int64_t>(std::max(fade, 0)) * 100;
    return static_cast<std::int32_t>(std::min<std::int64_t>(ms, std::numeric_limits<std::int32_t>::max()));
}

// A straight line from `from` to `to`: 80 to 20 after 250 of 1000 ms is 80 - 15 = 65. `elapsed` is
// not limited here, so a caller must keep it within `duration` or the value runs past `to`.
std::int32_t fade_value(std::int32_t from, std::int32_t to, std::int32_t elapsed, std::int32_t duration) {
    if (duration < 1) duration = 1;
    const std::int64_t value =
        from + (static_cast<std::int64_t>(to) - from) * static_cast<std::int64_t>(elapsed) / duration;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Volume, curve and looping stay as they were; only a later start makes the new sound heard.
void SoundChannel::install(std::shared_ptr<const DecodedSound> new_sound) {
    playing = false;
    sound = std::move(new_sound);
    position = 0.0;
    pan = 0.0f;
    pitch = 1.0f;
}

SoundChannel::Gains SoundChannel::gains(float bus_gain) const {
    const float g = bus_gain * curve_gain(curve, volume);
    // Written as a negation so that a NaN gain is silent too. The pitch is still handed back, so a
    // muted channel keeps moving through its sound.
    if (!(g > 0.0f)) return {0.0f, 0.0f, pitch};
    Gains out;
    const float p = std::clamp(pan, -1.0f, 1.0f);
    if (p == 0.0f) {
        // The equal-power law gives sqrt(2) * cos(pi/4) = 0.99999994 in floats at the centre; a
        // centred sound at full volume must pass through unchanged, so the centre is exact.
        out.left = g;
        out.right = g;
    } else {
        // Maps pan -1..1 to an angle of 0..pi/2. At pan 1 the left side is 0 and the right about
        // 1.414 * g; the sum of both squares stays 2 * g * g at every pan.
        const float theta = (p + 1.0f) * 0.7853982f;
        out.left = std::sqrt(2.0f) * g * std::cos(theta);
        out.right = std::sqrt(2.0f) * g * std::sin(theta);
    }
    out.pitch = std::clamp(pitch, 0.25f, 4.0f);
    return out;
}

SoundChannel::Report SoundChannel::mix_into(std::span<float> out, std::uint32_t out_rate, float bus_gain,
                                            bool measure) {
    Report report;
    if (!playing) return report;
    // Past this check the sound has at least one whole frame, which the frame lookups and the wrap
    // below rely on.
    if (!sound || sound->channels == 0 || sound->samples.size() < sound->channels) {
        playing = false;
        return report;
    }
    const std::int16_t* samples = sound->samples.data();
    const std::size_t channels = sound->channels;
    const std::size_t total = sound->samples.size() / channels;
    const double total_f = static_cast<double>(total);
    const Gains g = gains(bus_gain);
    // Source frames per output frame: a 22050 Hz sound at pitch 1 moves 0.5 a frame at 44100 Hz.
    const double step = static_cast<double>(g.pitch) * sound->sample_rate / std::max<std::uint32_t>(out_rate, 1);
    const std::size_t frames = out.size() / 2;
    const std::size_t right_offset = channels >= 2 ? 1 : 0;
    constexpr float kScale = 1.0f / 32768.0f;
    double pos = position;
    float peak = 0.0f;
    float energy = 0.0f;
    const float gl = g.left, gr = g.right;
    // Blends two neighbouring frames by the fraction of the position: at 2.25, three quarters of
    // frame 2 and one quarter of frame 3. The caller picks `next`, since the last frame has no
    // neighbour of its own.
    const auto add = [&](std::size_t i, std::size_t k, std::size_t next) {
        const float t = static_cast<float>(pos - static_cast<double>(k));
        const std::int16_t* a = samples + k * channels;
        const std::int16_t* b = samples + next * channels;
        const float l0 = a[0] * kScale, r0 = a[right_offset] * kScale;
        const float l = (l0 + t * (b[0] * kScale - l0)) * gl;
        const float r = (r0 + t * (b[right_offset] * kScale - r0)) * gr;
        out[2 * i] += l;
        out[2 * i + 1] += r;
        if (measure) {
            peak = std::max(peak, (std::abs(l) + std::abs(r)) * 0.5f);
            energy += (l * l + r * r) * 0.5f;
        }
    };
    std::size_t i = 0;
    while (i < frames) {
        // Inside the sound the next frame always exists: no end handling per frame.
        for (; i < frames; ++i) {
            const std::size_t k = static_cast<std::size_t>(pos);
            if (k + 1 >= total) break;
            add(i, k, k + 1);
            pos += step;
        }
        if (i == frames) break;
        // The last frame of the sound, its end, or a wrap.
        if (pos >= total_f) {
            if (!looping) {
                playing = false;
                break;
            }
            // Keeps the overshoot, so a loop stays in time: position 100.5 in a sound of 100
            // frames goes on at 0.5. It also holds when one step is longer than the whole sound.
            pos = std::fmod(pos, total_f);
            continue;
        }
        const std::size_t k = static_cast<std::size_t>(pos);
        // A looping sound blends its last frame into its first, which avoids a jump at the seam;
        // any other holds its last frame.
        add(i, k, k + 1 < total ? k + 1 : (looping ? 0 : k));
        pos += step;
        ++i;
    }
    position = pos;
    report.peak = peak;
    report.energy = energy;
    report.frames = i;
    return report;
}

// Makes the level a fade has reached the start of the next one: 0 to 100 after 300 of 1000 ms
// leaves `from` at 30. It reads the old duration, so it must run before a new one is set.
void ChannelFade::settle() {
    const std::int32_t current = (duration > 0 && elapsed < duration) ? fade_value(from, to, elapsed, duration) : to;
    from = std::clamp(current, 0, 100);
    to = 0;
    elapsed = 0;
}

void ScriptChannel::set_params(std::int32_t number, std::span<const std::int32_t> args) {
    // Arguments the script left out read as 0.
    const auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : 0; };
    const auto byte = [&](std::size_t i) {
        const std::int32_t x = arg(i);
        // Reads a byte as signed: 200 becomes -56.
        return x >= 128 ? x - 256 : x;
    };
    params[0] = arg(3);
    params[1] = number;
    params[2] = arg(2);
    params[3] = byte(4);
    params[4] = byte(5);
    params[5] = byte(6);
    params[6] = arg(7);
    params[7] = byte(8);
    params[8] = byte(9);
    params[9] = byte(10);
    params[10] = arg(11);
}

void ScriptChannel::set_volume(std::int32_t volume, std::int32_t fade_units) {
    fade.duration = fade_ms(fade_units);
    fade.elapsed = 0;
    if (fade_units < 1) {
        channel.volume = volume;
        fade.from = volume;
    } else {
        // The fade begins at the previous target, so this must come before `to` is overwritten.
        fade.from = fade.to;
    }
    fade.to = volume;
}

// A fade rises from 0 to the target set_volume left: after volume 80, a start with fade 5 takes
// 500 ms to reach 80. The volume has to be set first, because a fade whose target is 0 stops the
// channel on its next tick.
void ScriptChannel::start(bool loop, std::int32_t fade_units) {
    fade.duration = fade_ms(fade_units);
    if (fade_units > 0) {
        channel.volume = 0;
        fade.elapsed = 0;
        fade.from = 0;
    }
    if (channel.sound) {
        channel.looping = loop;
        channel.position = 0.0;
        channel.playing = true;
    }
    params[kActiveSlot] = 1;
}

void ScriptChannel::stop(std::int32_t fade_units) {
    fade.settle();
    fade.to = 0;
    fade.elapsed = 0;
    fade.duration = fade_ms(fade_units);
    if (fade_units < 1) channel.stop();
    // Cleared at once, even while the sound is still fading out.
    params[kActiveSlot] = 0;
}

bool ScriptChannel::stop_if_looping() {
    // The script's parameter decides here, not the channel's own looping flag.
    if (params[kLoopSlot] == 0) return false;
    fade.settle();
    fade.to = 0;
    fade.duration = 0;
    fade.elapsed = 0;
    channel.stop();
    params[kLoopSlot] = 0;
    params[kActiveSlot] = 0;
    return true;
}

// True only when a fade has reached silence and stopped the channel. A duration of 0 means no fade
// is running.
bool ScriptChannel::tick(std::int32_t ms) {
    if (ms < 1) ms = 0;
    if (fade.duration <= 0) return false;
    fade.elapsed = static_cast<std::int32_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(fade.elapsed) + ms, std::numeric_limits<std::int32_t>::max()));
    const std::int32_t v = fade_value(fade.from, fade.to, std::min(fade.elapsed, fade.duration), fade.duration);
    channel.volume = std::clamp(v, 0, 100);
    // The division drops fractions, so a fade from 80 to 0 over 1000 ms still stands at 1 after
    // 990 ms and ends on time. One that starts at 0 ends on its first tick.
    const bool silenced = fade.to <= 0 && v <= 0;
    if (fade.elapsed >= fade.duration || silenced) fade.duration = 0;
    if (!silenced) return false;
    channel.stop();
    params[kLoopSlot] = 0;
    params[kActiveSlot] = 0;
    return true;
}

Status SePlayer::set_sound(std::int32_t channel, DecodedSound sound) {
    return set_sound(channel, std::make_shared<const DecodedSound>(std::move(sound)));
}

Status SePlayer::set_sound(std::int32_t channel, std::shared_ptr<const DecodedSound> sound) {
    // Only this call reports a bad channel; the other commands ignore it.
    if (!valid_channel(channel)) return fail(EngineError::audio("invalid SE channel " + std::to_string(channel)));
    channels[static_cast<std::size_t>(channel)].channel.install(std::move(sound));
    return {};
}

void SePlayer::set_params(std::int32_t channel, std::int32_t number, std::span<const std::int32_t> args) {
    if (valid_channel(channel)) channels[static_cast<std::size_t>(channel)].set_params(number, args);
}

void SePlayer::set_volume(std::int32_t channel, std::int32_t volume, std::int32_t fade) {
    if (valid_channel(channel)) channels[static_cast<std::size_t>(channel)].set_volume(volume, fade);
}

void SePlayer::start(std::int32_t channel, bool loop, std::int32_t fade) {
    if (valid_channel(channel)) channels[static_cast<std::size_t>(channel)].start(loop, fade);
}

void SePlayer::stop(std::int32_t channel, std::int32_t fade) {
    if (valid_channel(channel)) channels[static_cast<std::size_t>(channel)].stop(fade);
}

void SePlayer::stop_if_looping(std::int32_t channel) {
    if (valid_channel(channel)) channels[static_cast<std::size_t>(channel)].stop_if_looping();
}

void SePlayer::tick(std::int32_t ms) {
    for (ScriptChannel& c : channels) c.tick(ms);
}

void SePlayer::mix(std::span<float> out, std::uint32_t out_rate, float bus_gain) {
    for (ScriptChannel& c : channels) c.channel.mix_into(out, out_rate, bus_gain, false);
}

std::size_t SePlayer::playing_count() const {
    return static_cast<std::size_t>(
        std::count_if(channels.begin(), channels.end(), [](const ScriptChannel& c) { return c.channel.playing; }));
}

void SystemSounds::set(std::uint64_t number, DecodedSound sound) {
    set(number, std::make_shared<const DecodedSound>(std::move(sound)));
}

void SystemSounds::set(std::uint64_t number, std::shared_ptr<const DecodedSound> sound) {
    // A null sound is refused, so it can't displace one already in the bank.
    if (number >= kCount || !sound) return;
    bank_[number] = std::move(sound);
}

std::shared_ptr<const DecodedSound> SystemSounds::sound(std::uint64_t number) const {
    const auto found = bank_.find(number);
    return found == bank_.end() ? nullptr : found->second;
}

void SystemSounds::play_number(std::uint64_t number, std::int32_t volume) {
    const auto found = bank_.find(number);
    if (found != bank_.end()) play_sound(found->second, volume);
}

// The two channels take turns. With `overlap` the previous sound plays on beside the new one, and
// a third takes the channel of the first; without it the previous sound is cut.
void SystemSounds::play_sound(std::shared_ptr<const DecodedSound> sound, std::int32_t volume) {
    if (!overlap) channels[current].stop();
    current = 1 - current;
    SoundChannel& channel = channels[current];
    channel.install(std::move(sound));
    channel.volume = std::clamp(volume, 0, 100);
    if (channel.sound) {
        channel.looping = false;
        channel.position = 0.0;
        channel.playing = true;
    }
}

}  // namespace corvale
