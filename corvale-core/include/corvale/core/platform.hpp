#pragma once

// What the engine sees of the outside world: the host platform and the small objects it lends
// (clock, audio sink, movie player, achievement sink). The host interface implements each of
// them once; the engine, the mixer and the screens reach the host only through these. They
// live here, at the bottom, so that every component above can name them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvale/core/input.hpp"
#include "corvale/core/picture.hpp"

namespace corvale {

// Real-time clock reading in UTC, broken down; the last field is always 0.
struct LocalTime {
    std::int32_t year = 1970;
    std::int32_t month = 1;
    std::int32_t day = 1;
    std::int32_t weekday = 4;  // 0 = Sunday
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    std::int32_t fraction = 0;

    friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on the monotonic clock since the runtime was created.
    virtual std::uint64_t now_millis() const = 0;
    virtual LocalTime now_local() const = 0;
};

class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual std::uint32_t sample_rate() const = 0;
    // Interleaved 16-bit stereo (left, right).
    virtual void write_samples(std::span<const std::int16_t> samples) = 0;
    // Hand-off points for a host-side music player; this host plays everything as samples.
    virtual void host_music_play(const std::string& name, std::int32_t volume) = 0;
    virtual void host_music_stop() = 0;
    virtual void host_music_set(std::int32_t volume) = 0;
    virtual void host_music_stop_alt() = 0;
};

class MoviePlayer {
public:
    virtual ~MoviePlayer() = default;
    virtual bool play(const std::string& name, std::int32_t volume) = 0;
    virtual bool tick(std::uint32_t elapsed_ms) = 0;
    virtual bool is_playing() const = 0;
    virtual void stop() = 0;
    // A decoded movie picture, when a player has one: 0x00RRGGBB pixels.
    struct Frame {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::vector<std::uint32_t> pixels;
    };
    virtual std::optional<Frame> current_frame() = 0;
};

class AchievementSink {
public:
    virtual ~AchievementSink() = default;
    virtual void set_progress(std::int32_t index, std::int32_t percent) = 0;
    virtual void flush() = 0;
};

struct PlatformEvent {
    enum class Kind : std::uint8_t {
        Quit = 0,
        Text1 = 1,
        Event2 = 2,
        Event3 = 3,
        Event4 = 4,
        Text5 = 5,
        TaggedLog = 6,
        Log = 7,
    };
    Kind kind = Kind::Quit;
    std::string text;     // kinds 1, 5, 7; the tag for kind 6
    std::string message;  // kind 6
};

class HostPlatform {
public:
    virtual ~HostPlatform() = default;
    virtual const Clock& clock() const = 0;
    virtual Clock& clock_mut() = 0;
    virtual InputSnapshot take_input() = 0;
    // A finished frame of 0x00RRGGBB words, row by row.
    virtual void present(std::uint32_t width, std::uint32_t height, std::span<const std::uint32_t> pixels) = 0;
    // The same frame, with the areas changed since the previous presentation of this engine:
    // `whole` when anything outside `changed` may differ (a first frame, a full redraw). A
    // platform that keeps a converted copy may refresh only those areas; by default it is a
    // plain presentation.
    virtual void present_changed(std::uint32_t width, std::uint32_t height, std::span<const std::uint32_t> pixels,
                                 std::span<const Rect> changed, bool whole) {
        (void)changed;
        (void)whole;
        present(width, height, pixels);
    }
    virtual void push_event(PlatformEvent event) = 0;
    virtual AudioSink& audio_sink() = 0;
    virtual MoviePlayer& movie_player() = 0;
    virtual AchievementSink& achievements() = 0;
};

}  // namespace corvale
