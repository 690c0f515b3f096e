#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio_ring.hpp"
#include "corvale/capi/host_platform.hpp"
#include "corvale/core/civil_time.hpp"

namespace corvale::capi {

// Whole seconds of the real-time clock since 1970, 0 when the clock reads earlier.
std::int64_t unix_seconds_now();

// Writes each 0x00RRGGBB pixel as the four bytes R, G, B, 255 (the top byte is ignored); `out`
// holds room for pixels.size() * 4 bytes.
void pixels_to_rgba(std::span<const std::uint32_t> pixels, std::uint8_t* out);

class SystemClock final : public Clock {
public:
    SystemClock() : created_(std::chrono::steady_clock::now()) {}
    std::uint64_t now_millis() const override;
    LocalTime now_local() const override;

private:
    std::chrono::steady_clock::time_point created_;
};

// Decodes nothing: it only lets a movie screen run for half a second.
class MovieStub final : public MoviePlayer {
public:
    bool play(const std::string& name, std::int32_t volume) override;
    bool tick(std::uint32_t elapsed_ms) override;
    bool is_playing() const override { return playing_; }
    void stop() override;
    std::optional<Frame> current_frame() override { return std::nullopt; }

private:
    std::uint32_t remaining_ms_ = 0;
    bool playing_ = false;
};

class AchievementStore final : public AchievementSink {
public:
    void set_progress(std::int32_t index, std::int32_t percent) override { progress_[index] = percent; }
    void flush() override {}
    const std::map<std::int32_t, std::int32_t>& progress() const { return progress_; }

private:
    std::map<std::int32_t, std::int32_t> progress_;
};

class RingAudioSink final : public AudioSink {
public:
    RingAudioSink(std::shared_ptr<AudioRing> ring, std::shared_ptr<std::atomic<bool>> user_mute,
                  std::shared_ptr<std::atomic<bool>> focus_mute, std::int32_t configured_rate);

    std::uint32_t sample_rate() const override { return rate_; }
    void write_samples(std::span<const std::int16_t> samples) override;
    void host_music_play(const std::string&, std::int32_t) override {}
    void host_music_stop() override {}
    void host_music_set(std::int32_t) override {}
    void host_music_stop_alt() override {}

private:
    std::shared_ptr<AudioRing> ring_;
    std::shared_ptr<std::atomic<bool>> user_mute_;
    std::shared_ptr<std::atomic<bool>> focus_mute_;
    std::uint32_t rate_;
    bool enabled_;
};

// The runtime's one platform object. Every field is guarded by the runtime lock.
class HostPlatformState final : public HostPlatform {
public:
    HostPlatformState(std::shared_ptr<AudioRing> ring, std::shared_ptr<std::atomic<bool>> user_mute,
                      std::shared_ptr<std::atomic<bool>> focus_mute, std::int32_t configured_rate);

    const Clock& clock() const override { return clock_; }
    Clock& clock_mut() override { return clock_; }
    InputSnapshot take_input() override;
    void present(std::uint32_t width, std::uint32_t height, std::span<const std::uint32_t> pixels) override;
    // Converts only the changed areas when the last frame had the same size; the frame sequence
    // moves on as with every presentation.
    void present_changed(std::uint32_t width, std::uint32_t height, std::span<const std::uint32_t> pixels,
                         std::span<const Rect> changed, bool whole) override;
    void push_event(PlatformEvent event) override;
    AudioSink& audio_sink() override { return audio_sink_; }
    MoviePlayer& movie_player() override { return movie_; }
    AchievementSink& achievements() override { return achievements_; }

    void clear_input();
    std::vector<std::string> take_log_lines();

    // Input fields written by the host side.
    std::vector<std::uint8_t> keys_held;
    std::vector<std::uint8_t> keys_pressed;
    std::optional<std::string> pending_text;
    std::int32_t pointer_x = 0;
    std::int32_t pointer_y = 0;
    std::int32_t wheel_steps = 0;
    bool quit_request = false;
    std::uint8_t buttons_held = 0;
    std::uint8_t buttons_pressed = 0;

    // The last presented frame.
    std::vector<std::uint8_t> frame_bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t frame_sequence = 0;

private:
    std::vector<std::string> pending_log_lines_;
    SystemClock clock_;
    MovieStub movie_;
    RingAudioSink audio_sink_;
    AchievementStore achievements_;
};

}  // namespace corvale::capi
