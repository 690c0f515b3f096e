/*
 * One object fills all the roles: the accessors hand back the object itself as clock, sound sink,
 * movie player and achievement sink, and each call ends in an empty body or a fixed answer. It
 * keeps no state, so calls may come in any order.
 */
#pragma once

// A host that takes every frame, sound and request and does nothing with them, for benchmarks
// that drive the engine's screens without a host's own costs in the figures.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "corvale/engine/mode.hpp"

namespace corvale::bench {

// Only HostPlatform is a public base; the other four are private by the class default, so outside
// code reaches those interfaces through the accessors, whose references last as long as this
// object.
class NullPlatform : public HostPlatform, Clock, AudioSink, MoviePlayer, AchievementSink {
public:
    const Clock& clock() const override { return *this; }
    Clock& clock_mut() override { return *this; }
    InputSnapshot take_input() override { return {}; }
    void present(std::uint32_t, std::uint32_t, std::span<const std::uint32_t>) override {}
    void push_event(PlatformEvent) override {}
    AudioSink& audio_sink() override { return *this; }
    MoviePlayer& movie_player() override { return *this; }
    AchievementSink& achievements() override { return *this; }

    // Time stands still: two readings always differ by 0, so a wait measured on this clock would
    // never end.
    std::uint64_t now_millis() const override { return 0; }
    LocalTime now_local() const override { return {}; }
    std::uint32_t sample_rate() const override { return 48000; }
    void write_samples(std::span<const std::int16_t>) override {}
    void host_music_play(const std::string&, std::int32_t) override {}
    void host_music_stop() override {}
    void host_music_set(std::int32_t) override {}
    void host_music_stop_alt() override {}
    // The movie answers agree with each other: play returns false, is_playing stays false and
    // current_frame is empty, so no movie ever appears to be running.
    bool play(const std::string&, std::int32_t) override { return false; }
    bool tick(std::uint32_t) override { return false; }
    bool is_playing() const override { return false; }
    void stop() override {}
    std::optional<Frame> current_frame() override { return std::nullopt; }
    void set_progress(std::int32_t, std::int32_t) override {}
    void flush() override {}
};

}  // namespace corvale::bench
