/*
 * Plays music from playlists: the playlist text yields one track name at a time, a player turns
 * each name into stereo frames, and a pair of players lets one piece fade out while the next
 * begins. A render pulls frames and moves from track to track within a block, while a tick moves
 * only the volume and time; they share the playing and paused flags and the current volume. A
 * track that has run to its end is kept decoded if it fits the limits, so a repeat at the same
 * rate needs neither its file nor a decoder.
 */
#include "corvale/audio/music.hpp"

#include <algorithm>
#include <limits>

#include "corvale/archive/namelist.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/audio/reports.hpp"
#include "corvale/audio/sound.hpp"
#include "corvale/core/ascii.hpp"
#include "corvale/core/utf8.hpp"

namespace corvale {

namespace {

bool is_separator(std::uint8_t b) { return b == '\t' || b == '\n' || b == '\r' || b == ' ' || b == ','; }

std::int32_t clamp_volume(std::int32_t v) { return std::clamp(v, 0, 100); }

// a * b / c for the players' volume steps: products of a long fade and a volume overflow 32 bits.
std::int32_t scale(std::int64_t a, std::int64_t b, std::int32_t c) {
    // For example, 500 ms of a 2000 ms fade to volume 80 gives 500 * 80 / 2000 = 20. A duration
    // below 1 divides by 1.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(a * b / std::max(c, 1), -1000000, 1000000));
}

// Stops at the 32-bit maximum, so a huge step can't turn the elapsed time negative.
std::int32_t add_ms(std::int32_t elapsed, std::int32_t ms) {
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(elapsed) + ms, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void Playlist::set_text(Bytes text) {
    text_ = std::move(text);
    // The cursor and bracket positions are offsets into the old text and mean nothing in the new
    // one.
    restart();
}

void Playlist::restart() {
    cursor_ = 0;
    depth_ = 0;
    counts_.fill(0);
    positions_.fill(0);
}

void Playlist::skip_separators() {
    const std::size_t n = text_.size();
    if (cursor_ >= n || !is_separator(text_[cursor_])) return;
    // A bracket loop can cross the same long run of separators again and again within one call;
    // its remembered end makes each later crossing a single lookup.
    if (const auto known = run_ends_.find(cursor_); known != run_ends_.end()) {
        cursor_ = known->second;
        return;
    }
    const std::size_t start = cursor_;
    while (cursor_ < n && is_separator(text_[cursor_])) ++cursor_;
    scanned_ += cursor_ - start;
    // Runs begin after a bracket (or where the call began), so they never overlap: all the
    // runs a call crosses add up to no more than the text.
    if (cursor_ - start >= kKeptRun) run_ends_.emplace(start, cursor_);
}

// Walks the text and unrolls its brackets: "intro [2:a b] c" gives intro, a, b, a, b, c, one name
// a call, with the loop state kept between calls. No name is returned at the end of the text, at a
// NUL byte or when the step limit is reached.
std::optional<std::string> Playlist::next_token() {
    std::uint32_t steps = 0;
    const std::size_t n = text_.size();
    // The remembered runs serve one call only, so they can't outlive the text they index.
    run_ends_.clear();
    scanned_ = 0;
    while (cursor_ < n) {
        skip_separators();
        if (cursor_ >= n) return std::nullopt;
        ++scanned_;
        const std::uint8_t c = text_[cursor_];
        if (c == '[') {
            ++cursor_;
            std::int64_t value = 0;
            std::size_t digits = 0;
            // Fifteen digits always fit in 64 bits, so the sum can't overflow before the range
            // check.
            while (cursor_ < n && digits < 15 && text_[cursor_] >= '0' && text_[cursor_] <= '9') {
                value = value * 10 + (text_[cursor_] - '0');
                ++digits;
                ++cursor_;
            }
            scanned_ += digits + 1;
            // A count of 0 repeats without end; a missing count, or one past 32 bits, is taken as
            // 0.
            const std::int32_t count =
                (digits == 0 || value > std::numeric_limits<std::int32_t>::max()) ? 0 : static_cast<std::int32_t>(value);
            if (cursor_ < n && text_[cursor_] == ':') ++cursor_;
            // Slots are used from 1 up, so depth 0 means no open bracket. A bracket past the limit
            // is not recorded, which keeps the indexes in range.
            if (depth_ < kMaxDepth) {
                ++depth_;
                counts_[depth_] = count;
                positions_[depth_] = cursor_;
            }
        } else if (c == ']') {
            ++cursor_;
            if (depth_ > 0) {
                const std::int32_t count = counts_[depth_];
                if (count == 0) {
                    cursor_ = positions_[depth_];
                } else {
                    counts_[depth_] = count - 1;
                    // The count is the number of passes left, this one included: 2 goes back once
                    // more, 1 leaves the loop.
                    if (count >= 2) {
                        cursor_ = positions_[depth_];
                    } else {
                        --depth_;
                    }
                }
            }
        } else {
            const std::size_t start = cursor_;
            // A name longer than the limit is cut there, and its rest is read as the next name.
            while (cursor_ < n && cursor_ - start < kMaxName) {
                const std::uint8_t b = text_[cursor_];
                if (is_separator(b) || b == 0 || b == '[' || b == ']') break;
                ++cursor_;
            }
            scanned_ += cursor_ - start;
            if (cursor_ == start) return std::nullopt;  // a NUL byte ends the playlist
            return utf8::lossy(std::string_view(reinterpret_cast<const char*>(text_.data()) + start, cursor_ - start));
        }
        // Only brackets get here, as a name returns at once. The limit ends a text such as "[0:]",
        // which would otherwise go round forever.
        if (++steps >= kMaxSteps) return std::nullopt;
    }
    return std::nullopt;
}

// A readable ".mml" list wins over a ".wgq" of the same name. If only the track exists, or the
// list can't be read, the name itself becomes the playlist text. The playlist is emptied first, so
// a failed search leaves nothing of the last one.
Status music::find_source(Playlist& playlist, const Vfs& vfs, std::string_view name) {
    playlist.set_text({});
    const std::string mml = "wgq/" + std::string(name) + ".mml";
    const std::string wgq = "wgq/" + std::string(name) + ".wgq";
    if (vfs.exists(mml)) {
        if (auto bytes = vfs.read(mml, kMaxListFileBytes)) {
            playlist.set_text(std::move(*bytes));
            return {};
        }
    }
    if (vfs.exists(wgq)) {
        playlist.set_text(Bytes(name.begin(), name.end()));
        return {};
    }
    return fail(EngineError::not_found(mml + " or " + wgq));
}

void CaptureRing::push(float left, float right) {
    left_[head_] = left;
    right_[head_] = right;
    // `head_` is the next slot to write and, once the ring is full, also the oldest frame.
    if (++head_ == kFrames) head_ = 0;
    if (count_ < kFrames) ++count_;
}

// Copies the newest frames, oldest of them first, and leaves any part of `out` past the held count
// untouched.
void CaptureRing::copy_last_left(std::span<float> out) const {
    const std::size_t n = std::min(out.size(), count_);
    // Adding the ring size first keeps the unsigned difference from wrapping: in a ring of 8 with
    // the head at 3, five frames start at (3 + 8 - 5) % 8 = 6.
    std::size_t at = (head_ + kFrames - n) % kFrames;
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = left_[at];
        at = (at + 1) % kFrames;
    }
}

// The first track is opened before any playback state is set, so volume and fades change only when
// there is something to play.
Status MusicPlayer::play(const Vfs& vfs, std::string_view name, std::int32_t count, std::int32_t volume,
                         std::int32_t fade_in_units) {
    failed_path_.clear();
    if (name.size() > vfs::kMaxNameBytes) {
        // Never found: reported by its path's start and length, as a read of that path would.
        playlist.set_text({});
        std::string path = "wgq/";
        path.append(name.substr(0, vfs::kCutNameBytes + 8)).append(".wgq");
        vfs.note_long_missing(path, name.size() + 8);
        return fail(EngineError::not_found("music name of " + std::to_string(name.size()) + " bytes"));
    }
    if (auto found = music::find_source(playlist, vfs, name); !found) {
        // Told as the file system tells any missing game file: under the track's own name.
        vaw::report_missing(vfs, "wgq/" + std::string(name) + ".wgq");
        return found;
    }
    forget_tracks();
    play_count = count;
    auto first = next_item(&vfs);
    if (!first) {
        // The path is set for a track that could not be read or opened, not for one that is
        // missing, so a missing track isn't told as damaged.
        if (reports && !failed_path_.empty()) reports->damaged("Music", failed_path_, first.error());
        return fail(std::move(first.error()));
    }
    const bool opened = *first;
    if (!opened) return fail(EngineError::not_found("wgq/" + std::string(name) + ".wgq"));
    target_volume = clamp_volume(volume);
    playing = true;
    paused = false;
    played_ms = 0;
    fading_out = false;
    ramping = false;
    fade_out.elapsed = 0;
    fading_in = fade_in_units > 0;
    fade_in = Fade{fade_ms(fade_in_units), 0};
    current_volume = fade_in_units < 1 ? target_volume : 0;
    return {};
}

// Makes the next track ready, as a kept pass or an open stream. True means one is ready, false
// that the playlist and its repeats are over; an error means the track could not be opened.
Result<bool> MusicPlayer::next_item(const Vfs* vfs, std::uint32_t rate) {
    std::optional<std::string> token = playlist.next_token();
    if (!token) {
        // A count of 0 or less repeats forever. A count of 3 restarts twice, going to 2 and then
        // 1, and ends after the third pass. A list that gives no name even after a restart ends as
        // well.
        if (play_count <= 0) {
            playlist.restart();
            token = playlist.next_token();
        } else if (play_count > 1) {
            --play_count;
            playlist.restart();
            token = playlist.next_token();
        }
    }
    replay_ = nullptr;
    if (!token) {
        source.reset();
        return false;
    }
    std::string name = ascii::lower(*token);
    // A kept pass holds frames already resampled, so it serves only the rate it was recorded at.
    if (const auto kept = kept_.find(name); kept != kept_.end() && rate != 0 && kept->second.rate == rate) {
        source.reset();
        replay_ = &kept->second;
        replay_at_ = 0;
        return true;
    }
    const std::string path = "wgq/" + name + ".wgq";
    // The same track twice in a row is opened again from the bytes in memory, without a read and
    // even without a file system.
    if (name != track_name_ || !track_bytes_) {
        source.reset();
        track_bytes_.reset();
        if (vfs == nullptr) return fail(EngineError::not_found(path));
        auto bytes = vfs->read(path, vaw::kMaxFileBytes);
        if (!bytes) {
            if (bytes.error().kind() != EngineError::Kind::NotFound) failed_path_ = path;
            return fail(std::move(bytes.error()));
        }
        ++files_read;
        track_bytes_ = std::make_shared<const Bytes>(std::move(*bytes));
        track_name_ = std::move(name);
    }
    auto opened = WgqStream::open(track_bytes_);
    if (!opened) {
        failed_path_ = path;
        return fail(std::move(opened.error()));
    }
    ++streams_opened;
    source = std::move(*opened);
    if (recording_.capacity() == 0) recording_.reserve(2 * kMaxKeptPassFrames);  // once: no growth while playing
    recording_.clear();
    recording_rate_ = rate;
    recording_ok_ = true;
    return true;
}

void MusicPlayer::forget_tracks() {
    source.reset();
    // Cleared along with the passes, since it points into one of them.
    replay_ = nullptr;
    kept_.clear();
    kept_frames_ = 0;
    track_name_.clear();
    track_bytes_.reset();
    recording_ok_ = false;
}

// Gives up to `frames` stereo frames; fewer means the track has ended. Frames from a stream are
// also recorded on the way, for keep_pass.
std::size_t MusicPlayer::pull(float* out, std::size_t frames, std::uint32_t rate) {
    if (replay_ != nullptr) {
        const std::size_t left = replay_->frames.size() / 2 - replay_at_;
        const std::size_t n = std::min(frames, left);
        std::copy_n(replay_->frames.begin() + static_cast<std::ptrdiff_t>(2 * replay_at_), 2 * n, out);
        replay_at_ += n;
        return n;
    }
    if (!source) return 0;
    const std::size_t n = source->read_frames(out, 2 * frames, rate);
    if (recording_ok_) {
        // A recording begun without a rate takes that of its first pull.
        if (recording_rate_ == 0) recording_rate_ = rate;
        // A pass must be whole and at one rate, so a rate change or a track that is too long drops
        // the recording for good.
        if (recording_rate_ != rate || recording_.size() / 2 + n > kMaxKeptPassFrames) {
            recording_ok_ = false;
            recording_.clear();
        } else {
            recording_.insert(recording_.end(), out, out + 2 * n);
        }
    }
    return n;
}

// Must run when the stream has just run dry, since only then is the recording a whole track.
void MusicPlayer::keep_pass() {
    if (replay_ != nullptr || !source || !recording_ok_) return;
    // Cleared first, so a second call for the same stream does nothing.
    recording_ok_ = false;
    const std::size_t frames = recording_.size() / 2;
    // This limit is for all kept tracks together; one that doesn't fit is decoded again on each
    // repeat.
    if (kept_.contains(track_name_) || kept_frames_ + frames > kMaxKeptFrames) return;
    kept_frames_ += frames;
    // Copied, not moved, so the recording buffer keeps its reserved room.
    kept_.emplace(track_name_, Pass{recording_, recording_rate_});
}

void MusicPlayer::halt() {
    playing = false;
    paused = false;
    forget_tracks();
    fading_in = false;
    fading_out = false;
    ramping = false;
    current_volume = 0;
}

// From 100 to 40 after 500 of 2000 ms: 100 - 60 * 500 / 2000 = 85.
std::int32_t MusicPlayer::ramp_value() const {
    const std::int32_t elapsed = std::clamp(ramp.elapsed, 0, std::max(ramp.duration, 1));
    return ramp.from + scale(static_cast<std::int64_t>(ramp.to) - ramp.from, elapsed, ramp.duration);
}

void MusicPlayer::start_fade_out(std::int32_t fade) {
    const std::int32_t duration = fade_ms(fade);
    if (fading_in && fade_in.duration > 0) {
        // The level goes on from where the fade-in stands. The product of two fades needs 64 bits;
        // the quotient is at most the fade-out's length.
        const std::int64_t remaining = std::clamp(fade_in.duration - fade_in.elapsed, 0, fade_in.duration);
        // Enters the fade-out at the point with the same level. With target 80, a 2000 ms fade-in
        // at 500 ms stands at 20; a 4000 ms fade-out then starts at 1500 * 4000 / 2000 = 3000, and
        // its last quarter also gives 20.
        fade_out.elapsed = static_cast<std::int32_t>(
            std::min<std::int64_t>(remaining * duration / fade_in.duration, std::numeric_limits<std::int32_t>::max()));
    } else if (!fading_out) {
        fade_out.elapsed = 0;
    }
    fade_out.duration = duration;
    fading_in = false;
    fading_out = true;
    ramping = false;
}

// Moves one volume change at a time, a fade-in before a fade-out and that before a ramp. While
// paused nothing moves, so a fade goes on later from where it stood.
void MusicPlayer::tick(std::int32_t ms) {
    if (ms < 1 || !playing || paused) return;
    played_ms = played_ms > std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(ms)
                    ? std::numeric_limits<std::uint64_t>::max()
                    : played_ms + static_cast<std::uint64_t>(ms);
    if (fading_in) {
        fade_in.elapsed = add_ms(fade_in.elapsed, ms);
        if (fade_in.elapsed < fade_in.duration) {
            current_volume = scale(fade_in.elapsed, target_volume, fade_in.duration);
        } else {
            fade_in.elapsed = fade_in.duration;
            fading_in = false;
            if (fading_out) {
                const std::int32_t elapsed = std::clamp(fade_out.elapsed, 0, std::max(fade_out.duration, 1));
                current_volume = scale(std::max(fade_out.duration, 1) - elapsed, target_volume, fade_out.duration);
            } else if (ramping) {
                current_volume = ramp_value();
            } else {
                current_volume = target_volume;
            }
        }
    } else if (fading_out) {
        fade_out.elapsed = add_ms(fade_out.elapsed, ms);
        if (fade_out.elapsed >= fade_out.duration) {
            // The end of a fade-out also drops the stream and the kept tracks, so the music can't
            // be resumed.
            halt();
            return;
        }
        current_volume = scale(fade_out.duration - fade_out.elapsed, target_volume, fade_out.duration);
    } else if (ramping) {
        ramp.elapsed = add_ms(ramp.elapsed, ms);
        if (ramp.elapsed < ramp.duration) {
            current_volume = ramp_value();
        } else {
            ramp.elapsed = ramp.duration;
            ramping = false;
            current_volume = target_volume;
        }
    }
    current_volume = clamp_volume(current_volume);
}

// Fills the block across track borders, so one track follows another without a gap. Frames are
// gathered at full level first and get the gain only when added to the bus.
void MusicPlayer::render(std::span<float> bus, std::uint32_t rate, const Vfs* vfs, float bus_gain) {
    const std::size_t count = bus.size() & ~std::size_t{1};
    if (!playing || paused || count < 2) return;
    const float gain = bus_gain * curve_gain(curve, current_volume);
    if (scratch_.size() < count) scratch_.resize(count);
    const std::size_t wanted = count / 2;
    std::size_t got = 0;
    std::uint32_t dry_tracks = 0;
    std::uint32_t opens = 0;
    bool fresh = false;  // the source was opened in this render and has given nothing yet
    while (got < wanted) {
        const std::size_t n = pull(scratch_.data() + 2 * got, wanted - got, rate);
        got += n;
        if (n > 0) dry_tracks = 0;
        else if (fresh) ++dry_tracks;
        if (got >= wanted) break;
        keep_pass();
        // Limits the opening work of one block. The rest of it stays silent, and the next render
        // carries on with the playlist.
        if (opens >= kMaxOpensPerRender) break;
        const std::uint64_t opened_before = streams_opened;
        // Too many empty tracks in a row count as the end of the playlist. The limit on opens
        // alone would not stop this, as kept passes open no stream.
        auto opened = dry_tracks >= kMaxDryTracks ? Result<bool>(false) : next_item(vfs, rate);
        if (streams_opened != opened_before) ++opens;
        if (!opened || !*opened) {
            if (!opened && reports && !failed_path_.empty()) reports->damaged("Music", failed_path_, opened.error());
            playing = false;
            forget_tracks();
            // Frames gathered before the end are still mixed below.
            break;
        }
        fresh = true;
    }
    for (std::size_t i = 0; i < got; ++i) {
        const float left = scratch_[2 * i];
        const float right = scratch_[2 * i + 1];
        bus[2 * i] += left * gain;
        bus[2 * i + 1] += right * gain;
        // Captured before the gain, so what is held does not depend on volume or fades.
        if (capture_on) capture.push(left, right);
    }
}

// Negative fades take the defaults. The switch comes first, so the new piece starts on the other
// player while the old one fades out, and the old one goes even if the new one can't be opened.
Status MusicSystem::play(const Vfs& vfs, std::string_view name, std::int32_t play_count, std::int32_t volume,
                         std::int32_t fade_in, std::int32_t fade_out) {
    if (fade_out < 0) fade_out = kDefaultFadeOut;
    if (fade_in < 0) fade_in = kDefaultFadeIn;
    requested_volume = clamp_volume(volume);
    switch_out(fade_out);
    return players[active].play(vfs, name, play_count, volume, fade_in);
}

// The active player changes even when nothing was playing.
void MusicSystem::switch_out(std::int32_t fade) {
    MusicPlayer& player = players[active];
    if (fade < 1) {
        player.halt();
    } else if (player.playing) {
        player.start_fade_out(fade);
    }
    active = 1 - active;
}

void MusicSystem::stop(std::int32_t fade) {
    if (fade < 0) fade = kDefaultFadeOut;
    MusicPlayer& player = players[active];
    if (fade < 1) {
        player.halt();
    } else if (player.playing) {
        player.start_fade_out(fade);
    }
}

// Takes the place of any fade in progress, including the fade-out of a stop, in which case the
// music plays on.
void MusicSystem::fade_volume(std::int32_t volume, std::int32_t fade) {
    MusicPlayer& player = players[active];
    const std::int32_t v = clamp_volume(volume);
    if (fade < 1) {
        player.current_volume = v;
        player.ramping = false;
    } else {
        // Starts from the level heard now, whatever change was running.
        player.ramp = MusicPlayer::Ramp{player.current_volume, v, fade_ms(fade), 0};
        player.ramping = true;
    }
    player.fading_in = false;
    player.fading_out = false;
    player.target_volume = v;
}

// A running fade keeps its time and is rescaled to the new volume: a fade-in at 500 of 2000 ms
// with volume 60 goes to 15. A ramp keeps its course, and the tick that ends it sets the new
// target.
void MusicSystem::set_volume(std::int32_t volume) {
    MusicPlayer& p = players[active];
    const std::int32_t v = clamp_volume(volume);
    p.target_volume = v;
    std::int32_t current = v;
    if (p.fading_in) {
        current = scale(std::clamp(p.fade_in.elapsed, 0, std::max(p.fade_in.duration, 1)), v, p.fade_in.duration);
    } else if (p.fading_out) {
        const std::int32_t d = std::max(p.fade_out.duration, 1);
        current = scale(d - std::clamp(p.fade_out.elapsed, 0, d), v, d);
    } else if (p.ramping) {
        current = p.ramp_value();
    }
    p.current_volume = clamp_volume(current);
}

// Tick and render both skip a paused player, so its position and fades wait for resume.
void MusicSystem::pause() {
    if (players[active].playing) players[active].paused = true;
}

void MusicSystem::resume() {
    if (players[active].playing) players[active].paused = false;
}

}  // namespace corvale
