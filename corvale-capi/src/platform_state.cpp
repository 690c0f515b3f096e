/*
 * Carries input, frames, sound and log lines between the engine and its host. Input gathers in
 * plain fields until take_input hands it over as one snapshot and empties the one-shot parts.
 * Frames go the other way, turned into RGBA bytes by present or, for parts of a picture, by
 * present_changed, which builds on the bytes an earlier call left. Samples pass into a shared ring
 * unless a mute flag is set, and log lines queue until take_log_lines collects them.
 */
#include "platform_state.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <ctime>
#include <utility>

#include "corvale/core/large_pages.hpp"

namespace corvale::capi {

std::int64_t unix_seconds_now() {
    timespec ts{};
    // A failed read gives 0 too, so callers cannot tell it from the epoch itself.
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
    return static_cast<std::int64_t>(ts.tv_sec);
}

// Milliseconds since construction on the steady clock, so setting the system time does not move
// it. Part milliseconds are dropped: 2.345678 s gives 2 * 1000 + 345 = 2345.
std::uint64_t SystemClock::now_millis() const {
    const auto elapsed = std::chrono::steady_clock::now() - created_;
    if (elapsed.count() < 0) return 0;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - secs);
    return static_cast<std::uint64_t>(secs.count()) * 1000 + static_cast<std::uint64_t>(nanos.count()) / 1000000;
}

LocalTime SystemClock::now_local() const { return civil_from_unix_seconds(unix_seconds_now()); }

bool MovieStub::play(const std::string&, std::int32_t) {
    remaining_ms_ = 500;
    playing_ = true;
    return true;
}

// The comparison comes before the subtraction, so landing exactly on the end stops the movie: with
// 500 ms left, a tick of 200 returns true and leaves 300, and a tick of 300 then returns false and
// leaves 0.
bool MovieStub::tick(std::uint32_t elapsed_ms) {
    if (!playing_) return false;
    const bool still = elapsed_ms < remaining_ms_;
    remaining_ms_ = elapsed_ms >= remaining_ms_ ? 0 : remaining_ms_ - elapsed_ms;
    if (!still) playing_ = false;
    return still;
}

void MovieStub::stop() {
    playing_ = false;
    remaining_ms_ = 0;
}

// A rate below 1 disables the sink for good, yet sample_rate() still reports a usable 44100.
RingAudioSink::RingAudioSink(std::shared_ptr<AudioRing> ring, std::shared_ptr<std::atomic<bool>> user_mute,
                             std::shared_ptr<std::atomic<bool>> focus_mute, std::int32_t configured_rate)
    : ring_(std::move(ring)),
      user_mute_(std::move(user_mute)),
      focus_mute_(std::move(focus_mute)),
      rate_(configured_rate < 1 ? 44100u : static_cast<std::uint32_t>(configured_rate)),
      enabled_(configured_rate > 0) {}

void RingAudioSink::write_samples(std::span<const std::int16_t> samples) {
    if (samples.empty() || !enabled_) return;
    if (user_mute_->load(std::memory_order_relaxed) || focus_mute_->load(std::memory_order_relaxed)) {
        // Nothing stale may play once the sound comes back.
        ring_->clear();
        return;
    }
    ring_->write(samples);
}

HostPlatformState::HostPlatformState(std::shared_ptr<AudioRing> ring, std::shared_ptr<std::atomic<bool>> user_mute,
                                     std::shared_ptr<std::atomic<bool>> focus_mute, std::int32_t configured_rate)
    : audio_sink_(std::move(ring), std::move(user_mute), std::move(focus_mute), configured_rate) {}

// One-shot fields are exchanged for empty ones so that each event is seen by one snapshot, while
// held keys, held buttons and the pointer position stay for the next.
InputSnapshot HostPlatformState::take_input() {
    InputSnapshot snap;
    snap.quit = std::exchange(quit_request, false);
    const std::uint8_t pressed = std::exchange(buttons_pressed, 0);
    snap.wheel = std::exchange(wheel_steps, 0);
    snap.new_keys = std::exchange(keys_pressed, {});
    snap.text = std::exchange(pending_text, std::nullopt);
    snap.keys = keys_held;
    // A key pressed and released between two snapshots is no longer held, so it is added here to
    // count as down once, without listing a held key twice.
    for (const std::uint8_t key : snap.new_keys) {
        if (std::find(snap.keys.begin(), snap.keys.end(), key) == snap.keys.end()) snap.keys.push_back(key);
    }
    snap.pointer_x = pointer_x;
    snap.pointer_y = pointer_y;
    // Likewise for buttons: pressed 1 with held 0 gives down 1 now and 0 in the next snapshot.
    snap.buttons_down = static_cast<std::uint8_t>(buttons_held | pressed);
    snap.buttons_pressed = pressed;
    return snap;
}

void pixels_to_rgba(std::span<const std::uint32_t> pixels, std::uint8_t* out) {
    // One word per pixel, stored with memcpy: the compiler turns this into a vector loop, where a
    // byte-at-a-time loop through a uint8_t pointer (which may alias the pixels) stays scalar.
    const std::uint32_t* in = pixels.data();
    const std::size_t count = pixels.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = in[i];
        std::uint32_t word;
        if constexpr (std::endian::native == std::endian::little) {
            // Red and blue change places: 0x00112233 becomes 0xFF332211, which little-endian
            // memory holds as 11 22 33 FF.
            word = ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16) | 0xFF000000u;
        } else {
            word = (p << 8) | 0xFFu;
        }
        std::memcpy(out + i * 4, &word, 4);
    }
}

void HostPlatformState::present(std::uint32_t w, std::uint32_t h, std::span<const std::uint32_t> pixels) {
    const std::uint64_t n = static_cast<std::uint64_t>(w) * h;
    large_pages::resize(frame_bytes, static_cast<std::size_t>(n * 4));
    // The shorter of frame and input sets the count, so surplus pixels are ignored and a short
    // input is not read past its end.
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(n, pixels.size()));
    pixels_to_rgba(pixels.first(count), frame_bytes.data());
    width = w;
    height = h;
    // Stops at the maximum instead of wrapping to 0, which present_changed takes to mean that no
    // frame exists yet.
    if (frame_sequence != UINT64_MAX) ++frame_sequence;
}

void HostPlatformState::present_changed(std::uint32_t w, std::uint32_t h, std::span<const std::uint32_t> pixels,
                                        std::span<const Rect> changed, bool whole) {
    const std::uint64_t n = static_cast<std::uint64_t>(w) * h;
    // The bytes hold a whole earlier frame of this size only after a presentation of it with
    // every pixel given; anything else gets the full conversion.
    const bool current = frame_sequence > 0 && w == width && h == height && frame_bytes.size() == n * 4 &&
                         pixels.size() >= n;
    if (whole || !current) {
        present(w, h, pixels);
        return;
    }
    for (const Rect& r : changed) {
        // Cut to the frame in 64 bits: the list comes from the engine, but a bad rectangle must
        // not write outside the bytes.
        const std::int64_t x0 = std::max<std::int64_t>(r.x, 0);
        const std::int64_t y0 = std::max<std::int64_t>(r.y, 0);
        const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{r.x} + r.width, w);
        const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{r.y} + r.height, h);
        // Skips rectangles that are empty or wholly outside the frame, whose negative width would
        // turn huge in the cast to size_t below.
        if (x0 >= x1 || y0 >= y1) continue;
        for (std::int64_t y = y0; y < y1; ++y) {
            // Index in pixels, times 4 for bytes: row 2, column 10 of a 640-wide frame is pixel
            // 1290, byte 5160.
            const std::size_t at = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x0);
            pixels_to_rgba(pixels.subspan(at, static_cast<std::size_t>(x1 - x0)), frame_bytes.data() + at * 4);
        }
    }
    if (frame_sequence != UINT64_MAX) ++frame_sequence;
}

void HostPlatformState::push_event(PlatformEvent event) {
    switch (event.kind) {
        case PlatformEvent::Kind::TaggedLog:
            pending_log_lines_.push_back("[" + event.text + "] " + event.message);
            break;
        case PlatformEvent::Kind::Log:
            pending_log_lines_.push_back(std::move(event.text));
            break;
        default:
            // Quit reaches the runtime through the frame's own result; the rest mean nothing here.
            break;
    }
}

// The pointer position and a waiting quit request are kept.
void HostPlatformState::clear_input() {
    buttons_held = 0;
    buttons_pressed = 0;
    wheel_steps = 0;
    keys_held.clear();
    keys_pressed.clear();
    pending_text.reset();
}

std::vector<std::string> HostPlatformState::take_log_lines() { return std::exchange(pending_log_lines_, {}); }

}  // namespace corvale::capi
