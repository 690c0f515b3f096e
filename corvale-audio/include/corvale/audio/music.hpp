#pragma once

// Background music: playlists, the two music players and the music system that cross-fades
// between them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "corvale/audio/channel.hpp"
#include "corvale/audio/wgq.hpp"
#include "corvale/core/bytes.hpp"
#include "corvale/core/result.hpp"

namespace corvale {

class Vfs;
class SoundReports;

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
    // The bytes the last call looked at. A repeated bracket lands on the same separators again
    // and again; each run of them is crossed once per call, so a call looks at no more than the
    // text's length and a few bytes per bracket, and the names it reaches are those of a plain walk.
    std::uint64_t last_scan() const { return scanned_; }

private:
    // Shorter separator runs cost less to cross again than to look up.
    static constexpr std::size_t kKeptRun = 32;
    void skip_separators();

    Bytes text_;
    std::size_t cursor_ = 0;
    std::size_t depth_ = 0;
    std::array<std::int32_t, kMaxDepth + 1> counts_{};
    std::array<std::size_t, kMaxDepth + 1> positions_{};
    // Where the separator runs crossed in this call end, by where they begin (runs of a few
    // bytes are not kept).
    std::unordered_map<std::size_t, std::size_t> run_ends_;
    std::uint64_t scanned_ = 0;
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
    // A whole pass of a track up to this many frames is kept, so a loop shorter than a block
    // repeats from memory instead of decoding the file again for every repeat (the same frames:
    // a fresh stream over the same bytes at the same rate gives them).
    static constexpr std::size_t kMaxKeptPassFrames = std::size_t{1} << 16;
    // Frames of kept passes over all the playlist's tracks.
    static constexpr std::size_t kMaxKeptFrames = std::size_t{1} << 18;
    // Streams opened in one render: past it the block ends early and the next render goes on
    // where this one stopped. Only a playlist of many short tracks that all missed being kept
    // gets there.
    static constexpr std::uint32_t kMaxOpensPerRender = 64;

    // A music file that exists but does not decode is told to `reports` by name; a missing one
    // is put in the file system's missing-name report.
    Status play(const Vfs& vfs, std::string_view name, std::int32_t play_count, std::int32_t volume,
                std::int32_t fade_in);
    // True when a track was opened, false when the playlist has no more. A track's file is read
    // once per play; a track whose whole pass is kept at `rate` (0: none) is replayed from memory.
    Result<bool> next_item(const Vfs* vfs, std::uint32_t rate = 0);
    void tick(std::int32_t ms);
    // Adds count/2 frames, scaled by the bus gain and its own volume, into the music bus. A later
    // track of the playlist that does not decode stops the player and is told.
    void render(std::span<float> bus, std::uint32_t rate, const Vfs* vfs, float bus_gain);
    // Playing and paused off, source dropped, fades off, volume 0.
    void halt();
    void start_fade_out(std::int32_t fade);
    // The volume a ramp has reached at its elapsed time.
    std::int32_t ramp_value() const;
    // The file the last failed open read ("" when it found none).
    const std::string& failed_path() const { return failed_path_; }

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
    // Where music files that do not decode are told (the mixer's reports); none: not told.
    SoundReports* reports = nullptr;
    // Music files read and streams opened since the player was made.
    std::uint64_t files_read = 0;
    std::uint64_t streams_opened = 0;

private:
    struct Pass {
        std::vector<float> frames;  // interleaved stereo
        std::uint32_t rate = 0;
    };
    // Frames of the current source into out; records them while the pass may still be kept.
    std::size_t pull(float* out, std::size_t frames, std::uint32_t rate);
    // The current stream ended: its pass is kept when it was recorded whole.
    void keep_pass();
    void forget_tracks();

    std::vector<float> scratch_;
    std::string track_name_;                    // the lower-cased name of track_bytes_
    std::shared_ptr<const Bytes> track_bytes_;  // read once per play
    std::map<std::string, Pass> kept_;          // whole passes by track name
    std::size_t kept_frames_ = 0;
    std::vector<float> recording_;  // the current stream's frames since it opened
    std::uint32_t recording_rate_ = 0;
    bool recording_ok_ = false;
    const Pass* replay_ = nullptr;  // the kept pass being played instead of a stream
    std::size_t replay_at_ = 0;     // in frames
    std::string failed_path_;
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
