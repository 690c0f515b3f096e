/*
 * Mixes music, effects, system sounds and voices into one stereo block and turns it into 16-bit
 * samples for a sink. Time and sound move apart: tick advances fades, and a render pulls frames,
 * adds each bus at its gain and feeds the spectrum analyzer. The work buffers are members reused
 * from block to block, so renders of one mixer must not run at the same time.
 */
#include "corvale/audio/mixer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvale {

std::int16_t to_i16(float value) {
    // std::clamp hands NaN on, and NaN has no integer value.
    if (std::isnan(value)) return 0;
    const float product = std::clamp(value, -1.0f, 1.0f) * 32767.0f;
    // Rounds to the nearest integer, halves away from zero: 0.5 gives 16383.5 and then 16384. Full
    // scale is 32767 on both sides, so -1 gives -32767.
    const float rounded = std::trunc(product + std::copysign(0.49999997f, product));
    return static_cast<std::int16_t>(std::clamp(rounded, -32768.0f, 32767.0f));
}

Mixer::Mixer(std::int32_t rate)
    : output_rate(std::max(rate, 1)),
      analyzer(kAnalyzerSize, static_cast<std::uint32_t>(std::max(rate, 1)), 16, 200.0f, 10000.0f),
      analyzer_input_(kAnalyzerSize, 0.0f) {
    voice.reports = &reports;
    music.players[0].reports = &reports;
    music.players[1].reports = &reports;
}

void Mixer::tick(std::uint32_t elapsed_ms) {
    // Capped before the cast, as a larger count would turn negative.
    const auto ms = static_cast<std::int32_t>(std::min<std::uint32_t>(elapsed_ms, std::numeric_limits<std::int32_t>::max()));
    music.players[0].tick(ms);
    music.players[1].tick(ms);
    se.tick(ms);
    voice.tick(ms);
}

void Mixer::render(std::uint64_t frames, AudioSink& sink, const Vfs* vfs) {
    const std::size_t count = static_cast<std::size_t>(frames) * 2;
    output_.resize(count);
    render_i16(output_, vfs);
    sink.write_samples(std::span<const std::int16_t>(output_.data(), count));
}

void Mixer::render_i16(std::span<std::int16_t> out, const Vfs* vfs) {
    // Only whole stereo frames are mixed; an odd last sample is set to silence.
    const std::size_t n = out.size() & ~std::size_t{1};
    mix_buffer_.resize(n);
    mix(mix_buffer_, vfs);
    for (std::size_t i = 0; i < n; ++i) out[i] = to_i16(mix_buffer_[i]);
    if (out.size() != n) out[n] = 0;
}

float Mixer::bus_gain(AudioBus bus) const {
    if (!switches[kMaster] || !switches[bus]) return 0.0f;
    const float master = curve_gain(curve, volumes[kMaster]);
    return bus == kMaster ? master : curve_gain(curve, volumes[bus]) * master;
}

void Mixer::mix(std::span<float> out, const Vfs* vfs) {
    std::fill(out.begin(), out.end(), 0.0f);
    const std::size_t n = out.size() & ~std::size_t{1};
    if (n == 0) return;
    const std::span<float> block = out.first(n);
    const auto rate = static_cast<std::uint32_t>(std::max(output_rate, 1));

    music_buffer_.resize(n);
    // Resizing keeps old samples, and both players add to what is there, which lets a fading track
    // and its successor sound together.
    std::fill(music_buffer_.begin(), music_buffer_.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
    const std::span<float> music_bus(music_buffer_.data(), n);
    const float music_gain = bus_gain(kMusic);
    music.players[0].render(music_bus, rate, vfs, music_gain);
    music.players[1].render(music_bus, rate, vfs, music_gain);
    for (std::size_t i = 0; i < n; ++i) block[i] += music_bus[i];

    se.mix(block, rate, bus_gain(kSoundEffect));
    const float system_gain = bus_gain(kSystem);
    system_sounds.channels[0].mix_into(block, rate, system_gain, false);
    system_sounds.channels[1].mix_into(block, rate, system_gain, false);
    voice.mix(block, rate, bus_gain(kVoice));

    // The analyzer follows the music before any gain, so the spectrum moves even at volume 0.
    const MusicPlayer& active = music.active_player();
    analyzer_input_.resize(analyzer.size());
    if (active.playing && !active.paused && active.capture_on && active.capture.size() > 0) {
        std::fill(analyzer_input_.begin(), analyzer_input_.end(), 0.0f);
        // With fewer captured frames than the analyzer takes, the rest stays zero.
        const std::size_t held = std::min(analyzer_input_.size(), active.capture.size());
        active.capture.copy_last_left(std::span<float>(analyzer_input_).first(held));
        analyzer.analyze(analyzer_input_);
    } else {
        std::fill(analyzer_input_.begin(), analyzer_input_.end(), 0.0f);
        analyzer.analyze_stereo(block);
    }

    // Limited last, so buses may pass full scale while they are being summed.
    for (float& v : block) v = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
}

}  // namespace corvale
