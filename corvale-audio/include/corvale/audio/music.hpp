#pragma once

// Background music: playlists, the two music players and the music system that cross-fades
// between them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/audio/channel.hpp"
#include "corvale/audio/wgq.hpp"
#include "corvale/core/bytes.hpp"
#include "corvale/core/result.hpp"

namespace corvale {

class Vfs;

// A ".mml" playlist, or a bare track name. Track names are separated by TAB, LF, CR, space or
// ','; "[n:" ... "]" repeats its body n times (0 endlessly), nested up to 15 deep.
class Playlist {
public:
    static constexpr std::size_t kMaxDepth = 15;
    static constexpr std::size_t kMaxName = 255;
    // Brackets read in one call without reaching a name before it gives up: "[0:]" is endless.
    static constexpr std::uint32_t kMaxSteps = 4096;

    void set_text(Bytes text);
    const Bytes& text() const { return text_; }
    void restart();
    std::optional<std::string> next_token();

private:
    Bytes text_;
    std::size_t cursor_ = 0;
    std::size_t depth_ = 0;
    std::array<std::int32_t, kMaxDepth + 1> counts_{};
    std::array<std::size_t, kMaxDepth + 1> positions_{};
};

namespace music {
// "wgq/{name}.mml" when it exists and reads, else the bare name when "wgq/{name}.wgq" exists;
// NotFound "{} or {}" otherwise.
Status find_source(Playlist& playlist, const Vfs& vfs, std::string_view name);
}  // namespace music

// The last 2048 stereo frames a player rendered, before any gain; the spectrum analyzer's feed.
class CaptureRing {
public:
    static constexpr std::size_t kFrames = 2048;
    CaptureRing() : left_(kFrames), right_(kFrames) {}
    void push(float left, float right);
    std::size_t size() const { return count_; }
    // The left samples of the last `n` frames (at most size()), oldest first.
    void copy_last_left(std::span<float> out) const;
    void clear() { head_ = count_ = 0; }

private:
    std::vector<float> left_, right_;
    std::size_t head_ = 0;  // next write
    std::size_t count_ = 0;
};

class MusicPlayer {
public:
    // Opened tracks in a row that gave no frame before a render gives up on the playlist: a track
    // that yields nothing in an endless playlist would otherwise be reopened forever.
    static constexpr std::uint32_t kMaxDryTracks = 16;

    Status play(const Vfs& vfs, std::string_view name, std::int32_t play_count, std::int32_t volume,
                std::int32_t fade_in);
    // True when a track was opened, false when the playlist has no more.
    Result<bool> next_item(const Vfs* vfs);
    void tick(std::int32_t ms);
    // Adds count/2 frames, scaled by the bus gain and its own volume, into the music bus.
    void render(std::span<float> bus, std::uint32_t rate, const Vfs* vfs, float bus_gain);
    // Playing and paused off, source dropped, fades off, volume 0.
    void halt();
    void start_fade_out(std::int32_t fade);
    // The volume a ramp has reached at its elapsed time.
    std::int32_t ramp_value() const;

    struct Fade {
        std::int32_t duration = 0;
        std::int32_t elapsed = 0;
    };
    struct Ramp {
        std::int32_t from = 100;
        std::int32_t to = 100;
        std::int32_t duration = 0;
        std::int32_t elapsed = 0;
    };

    std::optional<WgqStream> source;
    Playlist playlist;
    CaptureRing capture;
    std::uint64_t played_ms = 0;
    std::int32_t play_count = 0;
    std::int32_t target_volume = 100;
    std::int32_t current_volume = 100;
    Fade fade_in;
    Fade fade_out;
    Ramp ramp;
    bool playing = false;
    bool paused = false;
    bool fading_in = false;
    bool fading_out = false;
    bool ramping = false;
    bool capture_on = true;
    VolumeCurve curve = VolumeCurve::Linear;

private:
    std::vector<float> scratch_;
};

class MusicSystem {
public:
    static constexpr std::int32_t kDefaultFadeIn = 0;
    static constexpr std::int32_t kDefaultFadeOut = 5;

    std::array<MusicPlayer, 2> players{};
    std::size_t active = 0;
    // The volume the last start asked for, kept for the configuration screen's changes.
    std::int32_t requested_volume = 100;

    MusicPlayer& active_player() { return players[active]; }
    const MusicPlayer& active_player() const { return players[active]; }

    // Cross-fades: the active player fades out (negative: the default), the other one starts.
    Status play(const Vfs& vfs, std::string_view name, std::int32_t play_count, std::int32_t volume,
                std::int32_t fade_in, std::int32_t fade_out);
    void switch_out(std::int32_t fade);
    void stop(std::int32_t fade);
    void fade_volume(std::int32_t volume, std::int32_t fade);
    void set_volume(std::int32_t volume);
    void pause();
    void resume();
    bool is_playing() const { return players[active].playing && !players[active].paused; }
};

}  // namespace corvale
