// The runtime's life: create, start, tick, pause, flush, stop, destroy, and the audio pump.

#include "runtime.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <string>

#include "corvale/archive/settings_cache.hpp"
#include "corvale/engine/mode_id.hpp"
#include "fonts.hpp"
#include "message_text.hpp"
#include "text_util.hpp"

namespace corvale::capi {

namespace {

// Runs one game for a host through a C interface: a context is created, started once, ticked with
// elapsed seconds, and finally stopped and destroyed. Each tick turns elapsed time into whole
// engine frames, then mixes matching audio into a ring and forwards engine warnings and log lines.
// Calls that touch the engine or platform state take the runtime's lock, while pulling audio and
// setting mute work through atomics and the ring alone. Errors come back as return codes plus a
// stored message, and exceptions from create, start and tick are caught before they reach the C
// caller.
template <typename T>
void saturating_increment(T& counter) {
    // A counter sticks at its largest value instead of wrapping. For message_sequence a wrap to 0
    // would matter, because pvcorvale_copy_message_text takes 0 to mean that there is no message
    // yet.
    if (counter != std::numeric_limits<T>::max()) ++counter;
}

// The host's copy of the message: replaced only by a conversion with a body.
// The same text as last tick is looked at no further, so that a tick of a long message copies
// and parses nothing.
void refresh_message(RuntimeContext& rt) {
    // Holding the shared pointer keeps the text alive, so that comparing addresses is enough to
    // tell an unchanged message.
    std::shared_ptr<const std::string> raw = rt.engine->shared_message_text();
    if (raw == nullptr || raw == rt.message_seen) return;
    rt.message_seen = raw;
    // A new string object with the old text is not a new message, so the sequence stays put. Since
    // empty texts leave message_raw alone, "A", then "", then "A" again counts as one message.
    if (raw->empty() || raw == rt.message_raw || (rt.message_raw != nullptr && *raw == *rt.message_raw)) return;
    HostMessageTexts converted = convert_message_for_host(raw, rt.engine->replace_strings());
    // message_seen is already updated here, so a text that converts to no body is not converted
    // again on the next tick, and the host goes on seeing the previous message.
    if (converted.body.empty()) return;
    rt.message_raw = std::move(raw);
    rt.message_first = std::move(converted.speaker);
    rt.message_second = std::move(converted.body);
    saturating_increment(rt.message_sequence);
}

// Status refresh after an engine frame that did not quit.
void refresh_status(RuntimeContext& rt) {
    const std::uint64_t position = rt.engine->script_position();
    // A frame that moved the script adds one here on top of the one tick_locked adds, so
    // step_counter can rise by two in one frame.
    if (position != rt.last_script_position) {
        saturating_increment(rt.step_counter);
        rt.last_script_position = position;
    }
    refresh_message(rt);
}

// Stores the message both for the calling thread and in the runtime, so a host can read it either
// way after a failed start.
void fail_start(RuntimeContext& rt, const std::string& message) {
    set_thread_error(message);
    record_error(rt, message);
}

// Needs the lock held. The new engine stays in a local variable until its first frame has
// succeeded, so an early return leaves rt.engine null and later ticks report that the runtime is
// not running.
std::int32_t start_locked(RuntimeContext& rt) {
    if (rt.started) {
        fail_start(rt, "Corvale runtime was already started.");
        return -1;
    }
    // Set before anything can fail, so a runtime gets one attempt: after a failed start a second
    // call is refused, and the host has to create a new runtime.
    rt.started = true;

    auto vfs = Vfs::open(rt.game_root);
    if (!vfs) {
        fail_start(rt, "Failed to open Corvale VFS '" + rt.game_root + "': " + vfs.error().display());
        return -1;
    }
    if (vfs->loose().scan_stopped) {
        saturating_increment(rt.warning_count);
        log(rt, 1, vfs::kLooseScanStopped);
    }
    // The size probe may read the game settings the engine reads again: parsed once, kept for it.
    const auto game_files = engine::game_settings_files();
    auto start_settings = std::make_shared<SettingsCache>(std::vector<std::string>(game_files.begin(), game_files.end()));
    // Only a side given as 0 is filled in. With width 1280 and height 0, the width stays 1280 and
    // just the height comes from the probe.
    if (rt.width == 0 || rt.height == 0) {
        const auto [w, h] = probe_screen_size(*vfs, start_settings.get());
        if (rt.width == 0) rt.width = w;
        if (rt.height == 0) rt.height = h;
    }
    // Checked after the probe, so that a size read from the game is held to the same limit as one
    // given by the host.
    if (rt.width > kMaxScreenSide || rt.height > kMaxScreenSide) {
        fail_start(rt, "Screen size " + std::to_string(rt.width) + "x" + std::to_string(rt.height) +
                           " is larger than the supported " + std::to_string(kMaxScreenSide) + "x" +
                           std::to_string(kMaxScreenSide) + ".");
        return -1;
    }
    EngineConfig config;
    config.start_script = find_start_script(*vfs);
    config.start_settings = std::move(start_settings);
    // The game starts on the logo. The boot screen, with its codec notice and its immediate start
    // of the script, runs where the logo's next screen or the script goes to it: started here, a
    // script error of the boot's jump would fail the start instead of a tick.
    config.initial_mode = mode_numbers::kLogo;
    config.initial_argument = 0;
    config.width = rt.width;
    config.height = rt.height;
    config.layer_count = 16;
    config.seed = rt.seed != 0 ? rt.seed : kDefaultSeed;
    config.frame_ms = rt.frame_time_ms;
    config.script_params[0] = static_cast<std::int32_t>(CORVALE_SCRIPT_KEY_A);
    config.script_params[1] = static_cast<std::int32_t>(CORVALE_SCRIPT_KEY_B);
    config.script_params[2] = static_cast<std::int32_t>(CORVALE_SCRIPT_KEY_C);

    // The file system is moved into the engine here, so whatever reads it directly, such as the
    // size probe and the search for the start script, has to come earlier.
    std::unique_ptr<RuntimeEngine> engine = rt.engine_factory(GameMount{std::move(*vfs)}, rt.save_root, config);
    // The engine has the last word on the frame time. The value read back is the step that
    // tick_locked uses and the one the status reports.
    rt.frame_time_ms = engine->frame_time_ms();
    if (rt.sample_rate > 0) {
        engine->set_output_rate(static_cast<std::uint32_t>(rt.sample_rate));
        rt.audio_active = true;
    } else {
        rt.audio_active = false;
    }
    // Fonts, then the text scale and layout tracking, then device fonts as a last resort.
    load_fonts_at_start(rt, *engine);

    // The first frame runs inside start, so an error in it fails the start itself rather than a
    // later tick.
    auto first = engine->frame(rt.frame_time_ms, rt.platform, true);
    if (!first) {
        engine.reset();
        fail_start(rt, "Initial Corvale tick failed: " + first.error().display());
        return -1;
    }
    // A game that quits in its first frame still counts as a successful start: the call returns 0,
    // and the next tick returns 0 to say that it has ended.
    if (*first) {
        rt.finished = true;
    } else {
        saturating_increment(rt.step_counter);
        rt.last_script_position = engine->script_position();
    }

    rt.engine = std::move(engine);
    rt.prefill_pending = false;
    rt.frame_carry = 0;
    rt.ms_carry = 0;

    // Puts 50 ms of sound in the ring before the host first pulls. At 22050 Hz want is 1102.5, so
    // 1102 frames are rendered and the remaining 0.5 goes into frame_carry for the next pump.
    if (rt.sample_rate > 0 && !rt.finished) {
        const double want = static_cast<double>(rt.sample_rate) * 0.05;
        const double n = std::max(0.0, std::floor(want));
        rt.frame_carry = want - n;
        rt.engine->mixer_tick(50);
        if (n > 0) rt.engine->mixer_render(static_cast<std::uint64_t>(n), rt.platform.audio_sink());
    }

    // last_script_position was set just above, so this call normally only picks up the first
    // message and does not count the step again.
    if (!rt.finished) refresh_status(rt);
    drain_logs(rt);
    log(rt, 0,
        "Corvale started (" + std::to_string(rt.platform.width) + "x" + std::to_string(rt.platform.height) +
            ", frame=" + std::to_string(rt.frame_time_ms) + "ms, rate=" + std::to_string(rt.sample_rate) + "Hz)");
    return 0;
}

// Returns 1 while the game goes on, including while paused, 0 once it has finished or been
// stopped, and -1 on an error. Needs the lock held. A fault is tested first, so it is reported
// even if the game has also finished.
std::int32_t tick_locked(RuntimeContext& rt, double elapsed_seconds) {
    if (rt.faulted) return -1;
    if (!rt.started || !rt.engine) {
        if (rt.finished || rt.stopped) return 0;
        set_last_error(rt, "Corvale runtime is not running.");
        return -1;
    }
    if (rt.finished || rt.stopped) return 0;
    if (rt.paused) return 1;

    // NaN and negative times count as 0.
    const double dt = elapsed_seconds > 0 ? std::min(elapsed_seconds, 0.25) : 0.0;
    // Tiny steps are left out of the estimate because their reciprocal says little. The first
    // sample is taken whole and later ones are blended: an estimate of 60 with a new sample of 30
    // gives 0.15 * 30 + 0.85 * 60 = 55.5.
    if (dt > 0.0001) {
        const double sample = std::min(240.0, 1.0 / dt);
        rt.fps_estimate = rt.fps_estimate <= 0 ? sample : 0.15 * sample + 0.85 * rt.fps_estimate;
    }
    // A frame time of 0 becomes 1, which keeps the division below from dividing by zero.
    const std::uint32_t step = std::max<std::uint32_t>(rt.frame_time_ms, 1);
    rt.accumulator_ms = std::min(rt.accumulator_ms + dt * 1000.0, 250.0);
    const double whole = std::floor(rt.accumulator_ms / step);
    const std::uint64_t n = whole <= 0 ? 0 : whole >= 4294967295.0 ? 4294967295ull : static_cast<std::uint64_t>(whole);
    // At most four engine frames run in one call, so a slow host is not slowed further by an ever
    // longer batch.
    const std::uint64_t count = std::min<std::uint64_t>(n, 4);

    bool quit = false;
    for (std::uint64_t i = 0; i < count; ++i) {
        // The last argument is true only for the final frame of the batch. A step is taken off the
        // accumulator only after its frame has succeeded without quitting.
        auto result = rt.engine->frame(step, rt.platform, i + 1 == count);
        if (!result) {
            record_error(rt, "Corvale tick error: " + result.error().display());
            return -1;
        }
        if (*result) {
            rt.finished = true;
            quit = true;
            break;
        }
        rt.accumulator_ms -= step;
        saturating_increment(rt.step_counter);
        refresh_status(rt);
    }
    // Behind schedule: carry at most one frame's time, drop the rest.
    if (count == 4 && !quit) rt.accumulator_ms = std::min(rt.accumulator_ms, static_cast<double>(step));

    if (!rt.finished && rt.sample_rate > 0) {
        // After a resume the ring is empty, since pausing cleared it, so 50 ms are mixed ahead
        // once before the normal share.
        if (rt.prefill_pending) {
            rt.prefill_pending = false;
            pump_audio(rt, 50);
        }
        // Audio follows the elapsed time and not the number of engine frames run, so sound goes on
        // during ticks too short to complete a frame.
        double ms = dt * 1000.0;
        // The top-up is skipped while muted, so a ring emptied by muting does not push the mixer
        // ahead of real time.
        if (!rt.user_mute->load() && !rt.focus_mute->load()) {
            const double length = static_cast<double>(rt.ring->size());
            // The ring counts single samples, two to a frame. At 48000 Hz, 960 samples are 480
            // frames or 10 ms; that is below 24, and the missing 40 ms is capped at 32, so this
            // tick mixes 32 ms extra.
            const double queued = std::floor(length / 2) * 1000.0 / rt.sample_rate;
            if (queued < 24) ms += std::min(32.0, std::max(0.0, 50.0 - queued));
        }
        pump_audio(rt, ms);
    }
    drain_logs(rt);
    return rt.finished ? 0 : 1;
}

void clear_platform_input(RuntimeContext& rt) { rt.platform.clear_input(); }

}  // namespace

void pump_audio(RuntimeContext& rt, double ms) {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // times.
    if (!(ms > 0) || rt.sample_rate < 1 || !rt.engine) return;
    // Sample frames and mixer milliseconds are rounded down separately, each with its own carry,
    // so neither drifts. At 44100 Hz, 16.7 ms gives 736.47: 736 frames now and 0.47 kept, while
    // the mixer advances 16 ms and keeps 0.7. The next 16.7 ms then advances it by 17.
    const double f = ms / 1000.0 * rt.sample_rate + rt.frame_carry;
    const double frames = std::max(0.0, std::floor(f));
    rt.frame_carry = f - frames;
    const double g = ms + rt.ms_carry;
    const double whole_ms = std::clamp(std::floor(g), 0.0, 4294967295.0);
    rt.ms_carry = g - whole_ms;
    // The mixer's clock moves before its sound is rendered, in the same order as the prefill in
    // start_locked.
    if (whole_ms > 0) rt.engine->mixer_tick(static_cast<std::uint32_t>(whole_ms));
    if (frames > 0) rt.engine->mixer_render(static_cast<std::uint64_t>(frames), rt.platform.audio_sink());
}

// Uses the engine without a check, so callers must make sure there is one.
void drain_warnings(RuntimeContext& rt) {
    for (const std::string& text : rt.engine->take_warnings()) {
        saturating_increment(rt.warning_count);
        log(rt, 1, text);
    }
}

void drain_logs(RuntimeContext& rt) {
    // The platform's lines are passed on even without an engine; the rest of the function needs
    // one.
    for (const std::string& line : rt.platform.take_log_lines()) log(rt, 0, line);
    if (!rt.engine) return;
    // A failed save or load inside a frame does not stop the game, but the player and the host
    // must learn of it.
    for (const std::string& text : rt.engine->take_frame_warnings()) {
        saturating_increment(rt.warning_count);
        log(rt, 1, text);
        set_last_error(rt, text);
    }
    drain_warnings(rt);
    for (const std::string& text : rt.engine->take_debug_messages()) log(rt, 0, "[debug] " + text);
    for (const std::string& name : rt.engine->take_missing()) log(rt, 1, "[vfs] missing: " + name);
}

// Having no engine is not an error, as there is nothing to write: the result is 0 and flush_count
// does not move. Needs the lock held.
std::int32_t flush_system_file(RuntimeContext& rt) {
    if (!rt.engine) return 0;
    const LocalTime when = civil_from_unix_seconds(unix_seconds_now());
    auto written = rt.engine->write_system_file(when);
    // Drained before the result is looked at, so the warnings of a failed write reach the log as
    // well.
    drain_warnings(rt);
    if (!written) {
        set_last_error(rt, "Failed to flush Corvale system file: " + written.error().display());
        return -1;
    }
    saturating_increment(rt.flush_count);
    return 0;
}

// Needs the lock held and does nothing the second time, so shutdown followed by destroy writes the
// system file once.
void stop_runtime(RuntimeContext& rt) {
    if (rt.stopped) return;
    // The flush needs the engine, so it comes before the reset below. Its result is not used: a
    // failed write is recorded as the last error, but the runtime stops all the same.
    flush_system_file(rt);
    rt.stopped = true;
    rt.finished = true;
    clear_platform_input(rt);
    // Lowered before the ring is cleared, so that audio pulls starting from here on get silence.
    rt.audio_active = false;
    rt.ring->clear();
    rt.engine.reset();
}

// The wish is kept in the runtime as well as passed to a live engine, so it can be set before the
// start.
std::int32_t set_layout_tracking(RuntimeContext* rt, bool on) {
    if (rt == nullptr) return -1;
    std::lock_guard guard(rt->lock);
    rt->layout_tracking = on;
    if (rt->engine) rt->engine->set_layout_tracking(on);
    return 0;
}

// A runtime ended by stop_runtime counts as a clean exit too, since that also sets finished,
// unless a fault was recorded.
bool clean_exit(RuntimeContext& rt) {
    std::lock_guard guard(rt.lock);
    return rt.finished && !rt.faulted;
}

}  // namespace corvale::capi

using namespace corvale;
using namespace corvale::capi;

extern "C" {

// Only copies the settings and builds the context; the game's files are not opened until
// pvcorvale_start. The caller owns the result and hands it back to pvcorvale_destroy. Failures are
// stored for the calling thread, because there is no runtime yet to hold them.
RuntimeContext* pvcorvale_create(const CreateConfig* config, LogSinkFn log_fn, void* log_context) {
    try {
        if (config == nullptr) {
            set_thread_error("pvcorvale_create received NULL config.");
            return nullptr;
        }
        const auto game_root = utf8_arg(config->game_root);
        if (!game_root || game_root->empty()) {
            set_thread_error("pvcorvale_create requires a non-empty game_root.");
            return nullptr;
        }
        const auto save_root = utf8_arg(config->save_root);
        const auto extra_path = utf8_arg(config->extra_path);

        auto ring = std::make_shared<AudioRing>();
        auto user_mute = std::make_shared<std::atomic<bool>>(false);
        auto focus_mute = std::make_shared<std::atomic<bool>>(false);
        auto rt = std::make_unique<RuntimeContext>(config->sample_rate, std::move(ring), std::move(user_mute),
                                                   std::move(focus_mute));
        rt->game_root = std::string(*game_root);
        // Without a usable save_root, saves go to the game's own folder.
        rt->save_root = save_root && !save_root->empty() ? std::string(*save_root) : rt->game_root;
        if (extra_path && !extra_path->empty()) rt->extra_path = std::string(*extra_path);
        // Negative sizes become 0, which start_locked reads as a side to be probed. Casting them
        // directly would give a huge unsigned number.
        rt->width = static_cast<std::uint32_t>(std::max(config->width, 0));
        rt->height = static_cast<std::uint32_t>(std::max(config->height, 0));
        // Any frame time below 1 ms is replaced by 50 ms, or 20 frames per second.
        rt->frame_time_ms = config->frame_ms < 1 ? 50u : static_cast<std::uint32_t>(config->frame_ms);
        rt->seed = config->seed;
        rt->log_fn = log_fn;
        rt->log_context = log_context;
        // start_locked builds the engine through this pointer rather than by calling make_engine
        // directly.
        rt->engine_factory = make_engine;
        return rt.release();
    } catch (...) {
        set_thread_error("pvcorvale_create panic: " + panic_message(std::current_exception()));
        return nullptr;
    }
}

// The inner block matters: the mutex is a member of the object, so the guard must have released it
// before the delete.
void pvcorvale_destroy(RuntimeContext* rt) {
    if (rt == nullptr) return;
    {
        std::lock_guard guard(rt->lock);
        // After an exception in start or tick the engine may be half way through a change, so the
        // system file is not written from it and the object is just freed.
        if (!rt->lock_unreliable) stop_runtime(*rt);
    }
    delete rt;
}

std::int32_t pvcorvale_start(RuntimeContext* rt) {
    if (rt == nullptr) {
        set_thread_error("pvcorvale_start received NULL runtime.");
        return -1;
    }
    try {
        std::lock_guard guard(rt->lock);
        return start_locked(*rt);
    } catch (...) {
        const std::string message = "pvcorvale_start panic: " + panic_message(std::current_exception());
        set_thread_error(message);
        // Unwinding has already released the guard taken in the try block, so locking again here
        // does not deadlock.
        std::lock_guard guard(rt->lock);
        rt->lock_unreliable = true;
        // Whatever the failed start had built is discarded.
        rt->engine.reset();
        record_error(*rt, message);
        return -1;
    }
}

std::int32_t pvcorvale_tick(RuntimeContext* rt, double elapsed_seconds) {
    if (rt == nullptr) return -1;
    try {
        std::lock_guard guard(rt->lock);
        return tick_locked(*rt, elapsed_seconds);
    } catch (...) {
        const std::string message = "pvcorvale_tick panic: " + panic_message(std::current_exception());
        set_thread_error(message);
        std::lock_guard guard(rt->lock);
        // The engine is kept, unlike after a failed start, but the mark makes pvcorvale_destroy
        // skip the final flush.
        rt->lock_unreliable = true;
        record_error(*rt, message);
        return -1;
    }
}

// Pausing drops held input, saved-up time and queued sound, so that nothing from before the pause
// is played or acted on after it.
void pvcorvale_set_paused(RuntimeContext* rt, std::int32_t paused) {
    if (rt == nullptr) return;
    std::lock_guard guard(rt->lock);
    if (paused != 0) {
        rt->paused = true;
        rt->audio_active = false;
        rt->platform.clear_input();
        rt->accumulator_ms = 0;
        rt->ring->clear();
    } else {
        // Read before the flag is cleared: only a real resume asks for a prefill, so repeated
        // calls with 0 do not add extra sound.
        const bool was_paused = rt->paused;
        rt->paused = false;
        // A stopped runtime stays silent even if the host resumes it.
        rt->audio_active = rt->sample_rate > 0 && !rt->stopped;
        if (was_paused) rt->prefill_pending = true;
    }
}

std::int32_t pvcorvale_flush_system_file(RuntimeContext* rt) {
    if (rt == nullptr) return -1;
    std::lock_guard guard(rt->lock);
    return flush_system_file(*rt);
}

// Leaves the object itself alive, so status calls still work until pvcorvale_destroy.
void pvcorvale_shutdown(RuntimeContext* rt) {
    if (rt == nullptr) return;
    std::lock_guard guard(rt->lock);
    stop_runtime(*rt);
}

// The pointer leads into the runtime's own buffer and the lock is released on return, so the
// caller must be done with it before another tick or the destroy. pvcorvale_copy_frame gives a
// copy instead. Null means that no frame has been presented yet.
const std::uint8_t* pvcorvale_framebuffer(RuntimeContext* rt, std::uint32_t* width, std::uint32_t* height,
                                          std::uint32_t* stride) {
    if (rt == nullptr) return nullptr;
    std::lock_guard guard(rt->lock);
    const HostPlatformState& p = rt->platform;
    if (p.height == 0 || p.width == 0 || p.frame_sequence == 0 || p.frame_bytes.empty()) return nullptr;
    if (width != nullptr) *width = p.width;
    if (height != nullptr) *height = p.height;
    if (stride != nullptr) *stride = p.width * 4;
    return p.frame_bytes.data();
}

// Returns 1 when copied, 0 when there is no frame yet, and -2 when the buffer is missing or too
// small.
std::int32_t pvcorvale_copy_frame(RuntimeContext* rt, std::uint8_t* out, std::size_t length, std::int32_t* width,
                                  std::int32_t* height) {
    if (rt == nullptr) return -1;
    std::lock_guard guard(rt->lock);
    const HostPlatformState& p = rt->platform;
    if (p.height == 0 || p.width == 0 || p.frame_sequence == 0 || p.frame_bytes.empty()) return 0;
    // Written before the size check, so a caller can pass a null buffer to learn the size first. A
    // 1280x720 picture needs 1280 * 720 * 4 = 3686400 bytes.
    if (width != nullptr) *width = static_cast<std::int32_t>(p.width);
    if (height != nullptr) *height = static_cast<std::int32_t>(p.height);
    const std::uint64_t needed = static_cast<std::uint64_t>(p.width) * p.height * 4;
    if (out == nullptr || length < needed) return -2;
    std::memcpy(out, p.frame_bytes.data(), static_cast<std::size_t>(needed));
    return 1;
}

// Takes no lock, so the audio thread does not wait for a running tick. With valid arguments it
// reports the full number of frames even when they are partly or wholly silent.
std::int32_t pvcorvale_pull_audio(RuntimeContext* rt, std::int16_t* buffer, std::int32_t frames) {
    if (buffer == nullptr || frames < 1) return 0;
    const std::size_t samples = static_cast<std::size_t>(frames) * 2;
    // Cleared first, so whatever the ring cannot fill is silence and not old memory.
    std::memset(buffer, 0, samples * sizeof(std::int16_t));
    if (rt == nullptr) return 0;
    if (!rt->audio_active.load()) return frames;
    const bool muted = rt->user_mute->load() || rt->focus_mute->load();
    if (muted) {
        // Muted sound is thrown away at playing speed, so unmuting does not bring back old audio.
        // It is not added to consumed_frames.
        rt->ring->discard(samples);
    } else {
        const std::size_t moved = rt->ring->pull({buffer, samples});
        rt->consumed_frames.fetch_add(moved / 2);
    }
    return frames;
}

void pvcorvale_set_mute(RuntimeContext* rt, std::int32_t mute) {
    if (rt == nullptr) return;
    // The flag goes up before the ring is cleared, so pulls that begin after it discard sound
    // instead of playing it.
    rt->user_mute->store(mute != 0);
    if (mute != 0) rt->ring->clear();
}

std::int32_t pvcorvale_status(RuntimeContext* rt, RuntimeStatus* out) {
    if (rt == nullptr || out == nullptr) return -1;
    std::lock_guard guard(rt->lock);
    RuntimeStatus s{};
    s.width = rt->platform.width;
    s.height = rt->platform.height;
    // All four flags are needed: a paused game still counts as running, but one that finished,
    // faulted or was stopped does not.
    s.running = rt->started && !rt->finished && !rt->faulted && !rt->stopped ? 1 : 0;
    s.paused = rt->paused ? 1 : 0;
    s.mode = rt->engine ? rt->engine->mode_number() : 0;
    // Whole frames per second: 50 ms gives 20 and 33 ms gives 30. The inner limit prevents a
    // division by zero, and the outer one reports 1 for frames longer than a second.
    s.frames_per_second = static_cast<std::int32_t>(std::max<std::uint32_t>(1000 / std::max<std::uint32_t>(rt->frame_time_ms, 1), 1));
    s.engine_frames = rt->engine ? rt->engine->frame_count() : 0;
    s.frame_sequence = rt->platform.frame_sequence;
    s.flush_count = rt->flush_count;
    s.warning_count = rt->warning_count;
    s.error_count = rt->error_count;
    *out = s;
    return 0;
}

std::int32_t pvcorvale_pointer_state(RuntimeContext* rt, PointerState* out) {
    if (rt == nullptr || out == nullptr) return -1;
    std::lock_guard guard(rt->lock);
    const auto& held = rt->platform.keys_held;
    // Key 17 is Ctrl. Holding it counts as skipping, even when the engine's own skip mode is off.
    const bool ctrl_held = std::find(held.begin(), held.end(), std::uint8_t{17}) != held.end();
    RuntimeEngine* engine = rt->engine.get();
    PointerState s{};
    s.skip_active = (engine != nullptr && engine->skip_active()) || ctrl_held ? 1 : 0;
    s.auto_active = engine != nullptr && engine->auto_active() ? 1 : 0;
    s.pointer_x = rt->platform.pointer_x;
    s.pointer_y = rt->platform.pointer_y;
    // Mouse mode 0 hides the cursor whatever the engine says; before the start, any other mode
    // shows it.
    s.cursor_visible = rt->mouse_mode == 0 ? 0 : (engine == nullptr || engine->cursor_shown() ? 1 : 0);
    s.finished = rt->finished || rt->stopped ? 1 : 0;
    s.display_fps_limit = static_cast<std::int32_t>(rt->display_fps_limit);
    s.frame_time_ms = rt->frame_time_ms;
    s.frame_counter = rt->step_counter;
    s.ticks_per_second = rt->fps_estimate;
    s.warp_sequence = engine != nullptr ? engine->pointer_warp_sequence() : 0;
    const CursorImage* image = engine != nullptr ? engine->cursor_image() : nullptr;
    s.cursor_image_present = image != nullptr ? 1 : 0;
    s.cursor_hot_x = image != nullptr ? image->hot_x : 0;
    s.cursor_hot_y = image != nullptr ? image->hot_y : 0;
    s.cursor_image_serial = engine != nullptr ? engine->cursor_image_serial() : 0;
    *out = s;
    return 0;
}

void pvcorvale_clear_input(RuntimeContext* rt) {
    if (rt == nullptr) return;
    std::lock_guard guard(rt->lock);
    rt->platform.clear_input();
}

// Text gathers until the platform state is read: "ab" and then "c" give "abc". Empty text succeeds
// without creating a pending string.
std::int32_t pvcorvale_text_input(RuntimeContext* rt, const char* text) {
    if (rt == nullptr || text == nullptr) return -1;
    const auto utf8 = utf8_arg(text);
    if (!utf8) return -1;
    if (utf8->empty()) return 0;
    std::lock_guard guard(rt->lock);
    if (!rt->platform.pending_text) rt->platform.pending_text.emplace();
    rt->platform.pending_text->append(*utf8);
    return 0;
}

std::int32_t pvcorvale_set_fps_limit(RuntimeContext* rt, std::int32_t limit) {
    if (rt == nullptr) return -1;
    std::lock_guard guard(rt->lock);
    // Limited before the cast, so a negative limit becomes 0 and not a huge unsigned value.
    rt->display_fps_limit = static_cast<std::uint32_t>(std::clamp(limit, 0, 240));
    return 0;
}

std::int32_t pvcorvale_set_text_scale(RuntimeContext* rt, float scale) {
    if (rt == nullptr) return -1;
    std::lock_guard guard(rt->lock);
    // NaN would pass through the clamp unchanged, so anything not finite becomes 1.0 first.
    // Infinity therefore gives 1.0 and not 2.0.
    rt->text_scale = std::isfinite(scale) ? std::clamp(scale, 0.75f, 2.0f) : 1.0f;
    if (rt->engine) rt->engine->set_text_scale(rt->text_scale);
    return 0;
}

// Runs one numbered command and returns 0, or -1 with the last error set. Some commands only
// change runtime state and work before the start; the others go through the checks for an engine
// below.
std::int32_t pvcorvale_command(RuntimeContext* rt, std::int32_t number, std::int32_t argument) {
    if (rt == nullptr) return -1;
    std::lock_guard guard(rt->lock);
    RuntimeEngine* engine = rt->engine.get();
    auto not_started = [&] {
        set_last_error(*rt, "Corvale runtime is not started.");
        return -1;
    };
    // Only queues the key for the engine's input, so the effect comes with a later frame; the
    // argument is ignored.
    auto press = [&](std::uint8_t key) {
        if (engine == nullptr) return not_started();
        rt->platform.keys_pressed.push_back(key);
        return 0;
    };
    // Uses the engine without a check, so each case has to test it first. The command number is
    // passed on unchanged.
    auto engine_side = [&](std::int32_t value) {
        auto done = engine->apply_command(number, value);
        if (!done) {
            set_last_error(*rt, done.error().display());
            return -1;
        }
        return 0;
    };
    switch (number) {
        case 1: return press(13);
        case 2: return press(27);
        case 5: return press(32);
        case 6: return press(77);
        case 3: {
            if (engine == nullptr) return not_started();
            auto& held = rt->platform.keys_held;
            const bool ctrl = std::find(held.begin(), held.end(), std::uint8_t{17}) != held.end();
            const bool current = engine->skip_active() || ctrl;
            // Positive turns skipping on, 0 turns it off and negative toggles. With Ctrl held and
            // the engine not skipping, -1 finds skipping on, so Ctrl is released and the engine
            // receives 0.
            const bool on = argument > 0 ? true : argument == 0 ? false : !current;
            if (on) {
                // Added only if absent, so repeated commands do not pile up entries.
                if (!ctrl) held.push_back(17);
            } else {
                std::erase(held, std::uint8_t{17});
            }
            return engine_side(on ? 1 : 0);
        }
        case 4:
            if (engine == nullptr) return not_started();
            // Reduced to -1, 0 or 1: 5 becomes 1 and -7 becomes -1.
            return engine_side(argument < 0 ? -1 : argument != 0 ? 1 : 0);
        case 7:
        case 8:
        case 9:
        case 10:
        case 18:
        case 20:
            if (engine == nullptr) return not_started();
            return engine_side(argument);
        case 11:
        case 12: {
            if (engine == nullptr) return not_started();
            if (argument < 0) {
                set_last_error(*rt, number == 11 ? "Save slot index must be non-negative."
                                                 : "Load slot index must be non-negative.");
                return -1;
            }
            auto done = engine->apply_command(number, argument);
            if (!done) {
                set_last_error(*rt, std::string(number == 11 ? "Failed to save slot " : "Failed to load slot ") +
                                        std::to_string(argument) + ": " + done.error().display());
                return -1;
            }
            // A load can change the message at once, so the host's copy is renewed here instead of
            // waiting for the next frame.
            if (number == 12) refresh_message(*rt);
            return 0;
        }
        case 13: {
            // Negative toggles here, whereas command 999 takes any nonzero value, -1 included, as
            // mute.
            const bool on = argument < 0 ? !rt->user_mute->load() : argument != 0;
            rt->user_mute->store(on);
            if (on) rt->ring->clear();
            return 0;
        }
        case 999:
            rt->user_mute->store(argument != 0);
            if (argument != 0) rt->ring->clear();
            return 0;
        case 14:
        case 15:
        case 16:
            if (engine == nullptr) return not_started();
            // Values outside 0 to 100 are pulled to the nearer end, so 150 becomes 100.
            return engine_side(std::clamp(argument, 0, 100));
        case 17:
            if (engine != nullptr) return engine_side(argument);
            return 0;
        case 19:
            rt->display_fps_limit = static_cast<std::uint32_t>(std::clamp(argument, 0, 240));
            return 0;
        case 21:
            // Kept even without an engine, because pvcorvale_pointer_state reads it. A negative
            // mode is only stored and not passed on.
            rt->mouse_mode = argument;
            if (engine != nullptr && argument >= 0) return engine_side(argument);
            return 0;
        default:
            // Before the start, an unknown number is reported as not started and not as unknown.
            if (engine == nullptr) return not_started();
            set_last_error(*rt, "Unknown Corvale command " + std::to_string(number) + ".");
            return -1;
    }
}

// Returns 1 when copied, 0 with all outputs zeroed when there is no picture, and -2 when the
// pixels do not fit. Sizes are written before that check, so a null buffer works as a size query.
std::int32_t pvcorvale_copy_cursor(RuntimeContext* rt, std::uint8_t* out, std::size_t size, std::int32_t* width,
                                   std::int32_t* height, std::int32_t* hot_x, std::int32_t* hot_y) {
    if (rt == nullptr) return -1;
    std::lock_guard guard(rt->lock);
    const CursorImage* image = rt->engine ? rt->engine->cursor_image() : nullptr;
    auto put = [](std::int32_t* p, std::int32_t v) {
        if (p != nullptr) *p = v;
    };
    if (image == nullptr) {
        put(width, 0);
        put(height, 0);
        put(hot_x, 0);
        put(hot_y, 0);
        return 0;
    }
    put(width, image->width);
    put(height, image->height);
    put(hot_x, image->hot_x);
    put(hot_y, image->hot_y);
    const std::uint64_t needed = static_cast<std::uint64_t>(std::max(image->width, 0)) *
                                 static_cast<std::uint64_t>(std::max(image->height, 0)) * 4;
    // An image holding fewer bytes than its own width and height call for also gives -2, which
    // keeps the copy from reading past its end.
    if (out == nullptr || size < needed || image->rgba.size() < needed) return -2;
    std::memcpy(out, image->rgba.data(), static_cast<std::size_t>(needed));
    return 1;
}

// Either buffer may be null to leave that text out. Returns 0 without a message and -2 if a buffer
// is too small; by then the speaker may already be written, so only a result of 1 means that both
// are usable.
std::int32_t pvcorvale_copy_message_text(RuntimeContext* rt, std::uint64_t* sequence, char* speaker,
                                         std::size_t speaker_size, char* body, std::size_t body_size) {
    if (rt == nullptr) return -1;
    std::lock_guard guard(rt->lock);
    if (sequence != nullptr) *sequence = rt->message_sequence;
    if (rt->message_sequence == 0 || rt->message_second.empty()) return 0;
    // A text far longer than its message is written out again here, straight into the buffer.
    if (speaker != nullptr && speaker_size != 0) {
        const std::size_t length = rt->message_first.size();
        // Counts bytes and includes the closing zero: a speaker of 4 bytes needs room for 5.
        if (speaker_size < length + 1) return -2;
        rt->message_first.copy_to(speaker);
        speaker[length] = '\0';
    }
    if (body == nullptr) return 1;
    const std::size_t length = rt->message_second.size();
    if (body_size == 0 || body_size < length + 1) return -2;
    rt->message_second.copy_to(body);
    body[length] = '\0';
    return 1;
}

std::int32_t pvcorvale_copy_text_layout(RuntimeContext* rt, std::uint64_t* sequence, char* out,
                                        std::size_t capacity) {
    if (rt == nullptr) return -1;
    std::lock_guard guard(rt->lock);
    if (rt->engine) return rt->engine->copy_text_layout(sequence, out, capacity);
    // Without an engine the caller still gets defined values: sequence 0 and an empty text.
    if (sequence != nullptr) *sequence = 0;
    if (out != nullptr && capacity != 0) out[0] = '\0';
    return 0;
}

}  // extern "C"

namespace corvale::capi {

// Each three bytes form a 24-bit number that is cut into four 6-bit indexes, so "Man" gives
// "TWFu". The top index needs no mask, because nothing lies above bit 23.
std::string base64(std::span<const std::uint8_t> bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One or two bytes are left over. Missing bytes count as zero bits and "=" fills the group to
    // four characters: "M" alone gives "TQ==".
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        const std::uint32_t v = std::uint32_t{bytes[i]} << 16 | (rest == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0u);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Builds the JSON text that tells the host how to draw the cursor. The lock is taken inside
// pvcorvale_copy_cursor, so the caller must not already hold it.
std::string cursor_appearance_payload(RuntimeContext* rt, bool visible, bool has_image) {
    static constexpr char kClear[] = "{\"visible\":true,\"clearImage\":true}";
    if (!visible) return "{\"visible\":false}";
    if (!has_image) return kClear;
    std::int32_t w = 0, h = 0, hx = 0, hy = 0;
    // Pictures bigger than 256 a side are not sent; the host clears its image instead.
    if (pvcorvale_copy_cursor(rt, nullptr, 0, &w, &h, &hx, &hy) != -2 || w < 1 || w > 256 || h < 1 || h > 256) {
        return kClear;
    }
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    if (pvcorvale_copy_cursor(rt, pixels.data(), pixels.size(), &w, &h, &hx, &hy) != 1) return kClear;
    // The base64 alphabet has no quotes or backslashes, so the pixels go into the JSON without
    // escaping.
    return "{\"visible\":true,\"rgba_base64\":\"" + base64(pixels) + "\",\"width\":" + std::to_string(w) +
           ",\"height\":" + std::to_string(h) + ",\"hotspot_x\":" + std::to_string(hx) +
           ",\"hotspot_y\":" + std::to_string(hy) + "}";
}

}  // namespace corvale::capi
