// The plug-in layer: the entry table, the instance the host holds, and the slots that start,
// drive, pause, stop and destroy it. Everything below the table goes through the runtime's
// pvcorvale_* functions.

#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>

#include <nlohmann/json.hpp>

#include "corvale/capi/plugin_abi.h"
#include "corvale/core/utf8.hpp"
#include "documents.hpp"
#include "fonts.hpp"
#include "inspect_save.hpp"
#include "launch.hpp"
#include "plugin_instance.hpp"
#include "runtime.hpp"
#include "text_util.hpp"

using namespace corvale;
using namespace corvale::capi;

// Mute commands are also recorded in the instance, because plugin_pull_audio silences its output
// from that flag. Other numbers go to the runtime as they are, and the trailing text argument is
// ignored.
std::int32_t plugin_command(PvPluginInstance* instance, std::int32_t number, std::int32_t argument, const char*) {
    if (instance == nullptr) return -1;
    if (number == 13) {
        // A negative argument toggles, 0 unmutes and anything else mutes. The runtime gets the
        // argument unchanged, so it has to work out the toggle from its own state.
        instance->muted = argument < 0 ? !instance->muted : argument != 0;
        return pvcorvale_command(instance->runtime, 13, argument);
    }
    // This number has no toggle: -1 mutes here just as 1 does.
    if (number == 999) {
        instance->muted = argument != 0;
        pvcorvale_set_mute(instance->runtime, argument != 0 ? 1 : 0);
        return 0;
    }
    return pvcorvale_command(instance->runtime, number, argument);
}

namespace {

constexpr char kEngineId[] = "corvale";
constexpr char kDisplayName[] = "Plumvane Corvale 0.1.0";
constexpr std::size_t kStartStackBytes = 16u * 1024u * 1024u;

// ---- start on its own thread ------------------------------------------------------------------

struct StartJob {
    RuntimeContext* runtime = nullptr;
    // Starts as a failure, so only a finished pvcorvale_start can turn it into success.
    std::int32_t result = -1;
    // Written last by the start thread and read only after the join, which orders the two accesses
    // without an atomic.
    bool done = false;
    std::string thread_error;
};

// The job lives on run_start's stack; run_start joins this thread before it reads the results. The
// error text is copied here, while the thread that owns it is still running.
void* start_thread_main(void* arg) {
    auto* job = static_cast<StartJob*>(arg);
    job->result = pvcorvale_start(job->runtime);
    if (job->result != 0) job->thread_error = thread_error();
    job->done = true;
    return nullptr;
}

// The start-up (scan, engine construction, first frame) needs a deep stack, so it runs on a
// short-lived thread of its own; the caller waits for it.
std::int32_t run_start(RuntimeContext* runtime) {
    StartJob job;
    job.runtime = runtime;
    pthread_attr_t attr;
    bool have_attr = pthread_attr_init(&attr) == 0;
    // If the larger stack is refused, the thread is still made, with the default attributes.
    if (have_attr && pthread_attr_setstacksize(&attr, kStartStackBytes) != 0) {
        pthread_attr_destroy(&attr);
        have_attr = false;
    }
    pthread_t thread;
    const int created = pthread_create(&thread, have_attr ? &attr : nullptr, start_thread_main, &job);
    if (have_attr) pthread_attr_destroy(&attr);
    // Without a thread the start runs directly on the caller's stack, and its error is then
    // already on the right thread.
    if (created != 0) return pvcorvale_start(runtime);
    pthread_setname_np(thread, "pvcorvale-start");
    if (pthread_join(thread, nullptr) != 0) return -1;
    if (!job.done) return -1;
    // The start thread's last error dies with it; the host asks on its own thread.
    if (job.result != 0) set_thread_error(job.thread_error);
    return job.result;
}

// ---- slots -------------------------------------------------------------------------------------

PvPluginInstance* plugin_create_impl(const PvLaunchConfig* launch, const PvHostCallbacks* callbacks) {
    if (launch == nullptr) {
        set_thread_error("plugin_create received NULL launch config.");
        return nullptr;
    }
    // A null or badly encoded game_root is refused in the same way as an empty one.
    const auto game_root = utf8_arg(launch->game_root);
    if (!game_root || game_root->empty()) {
        set_thread_error("plugin_create requires non-empty game_root.");
        return nullptr;
    }
    auto instance = std::make_unique<PvPluginInstance>();
    // The host's struct is copied, so it need not outlive this call. The copy's address is also
    // the user pointer given to host_log, so the copy has to live as long as the runtime does.
    if (callbacks != nullptr) instance->callbacks = std::make_unique<PvHostCallbacks>(*callbacks);

    const LaunchOptions options = read_launch_json(launch->launch_json);

    CreateConfig config{};
    config.game_root = launch->game_root;
    config.save_root = launch->save_root;
    config.extra_path = launch->extra_path;
    config.width = options.width;
    config.height = options.height;
    config.frame_ms = options.target_frame_ms;
    // A rate of zero or less becomes 48000, so the runtime is never created here with a rate that
    // would turn its sound off.
    config.sample_rate = launch->sample_rate > 0 ? launch->sample_rate : 48000;
    config.seed = options.seed;
    instance->runtime = instance->callbacks ? pvcorvale_create(&config, host_log, instance->callbacks.get())
                                            : pvcorvale_create(&config, nullptr, nullptr);
    // Leaving early frees the instance and the callbacks copy through the unique_ptr.
    if (instance->runtime == nullptr) return nullptr;

    // Also applies the launch's text scale, between the custom font and the font folders.
    register_fonts_at_create(instance->runtime, launch->translation_font_path, options, launch->text_scale);
    pvcorvale_set_mute(instance->runtime, launch->mute != 0 ? 1 : 0);

    // These options are runtime commands, so they are only remembered here; plugin_start sends
    // them once the runtime has started.
    instance->pending_bgm = options.bgm_volume;
    instance->pending_se = options.se_volume;
    instance->pending_voice = options.voice_volume;
    instance->pending_skip_unread = options.skip_unread;
    instance->pending_mouse_mode = options.mouse_mode;
    instance->display_fps_limit = launch->display_fps_limit;
    // Must agree with the pvcorvale_set_mute call above, as the runtime and the instance each keep
    // their own mute state.
    instance->muted = launch->mute != 0;
    // From here the host owns the instance and has to give it back to plugin_destroy.
    return instance.release();
}

// Keeps C++ exceptions from crossing into the host: each becomes a null result with its text as
// the thread's last error.
PvPluginInstance* plugin_create(const PvLaunchConfig* launch, const PvHostCallbacks* callbacks) {
    try {
        return plugin_create_impl(launch, callbacks);
    } catch (...) {
        set_thread_error("plugin_create panic: " + panic_message(std::current_exception()));
        return nullptr;
    }
}

// Starts the runtime, then applies the settings kept by plugin_create. A failed start returns its
// code at once, leaving started false and the kept settings unsent.
std::int32_t plugin_start(PvPluginInstance* instance) {
    if (instance == nullptr) return -1;
    const std::int32_t result = run_start(instance->runtime);
    if (result != 0) return result;
    instance->started = true;
    // Zero or less means that the launch asked for no limit, so the runtime keeps its own setting.
    if (instance->display_fps_limit > 0) pvcorvale_set_fps_limit(instance->runtime, instance->display_fps_limit);
    // Pairs each command number with its remembered option. An option that the launch did not give
    // has no value and sends nothing, while a given 0 is sent: a bgm volume of 0 still becomes
    // command 14 with argument 0.
    const std::pair<int, const std::optional<std::int32_t>*> pending[] = {
        {14, &instance->pending_bgm},         {15, &instance->pending_se},
        {16, &instance->pending_voice},       {20, &instance->pending_skip_unread},
        {21, &instance->pending_mouse_mode},
    };
    for (const auto& [command, value] : pending) {
        if (value->has_value()) pvcorvale_command(instance->runtime, command, **value);
    }
    return 0;
}

void emit(PvPluginInstance* instance, const char* name, const std::string& payload) {
    if (!instance->callbacks || instance->callbacks->event == nullptr) return;
    // The payload travels as a C string, so an embedded NUL would cut it short; such an event is
    // dropped whole.
    if (payload.find('\0') != std::string::npos) return;
    instance->callbacks->event(instance->callbacks->user_data, name, payload.c_str());
}

// Runs one runtime tick and then reports pointer and cursor changes to the host. The result is 1
// while the runtime goes on, 0 once it has ended, and -1 for a null instance, a requested stop or
// a failed tick.
std::int32_t plugin_tick(PvPluginInstance* instance, double elapsed_seconds) {
    if (instance == nullptr) return -1;
    if (instance->stop_requested) {
        // exchange lets only the first caller through, so later ticks and plugin_destroy do not
        // shut the runtime down again.
        if (!instance->exit_reported.exchange(true)) pvcorvale_shutdown(instance->runtime);
        return -1;
    }
    const std::int32_t r = pvcorvale_tick(instance->runtime, elapsed_seconds);
    if (r < 0) return -1;
    // A tick outside a pause may change what the system file should hold, so the next pause has to
    // flush again.
    if (!instance->paused) instance->flushed_since_pause = false;

    RuntimeStatus status{};
    pvcorvale_status(instance->runtime, &status);
    PointerState pointer{};
    pvcorvale_pointer_state(instance->runtime, &pointer);

    std::optional<std::string> warp_payload;
    std::optional<std::string> cursor_payload;
    {
        std::lock_guard guard(instance->lock);
        // Until a position is known the pointer is put in the middle of the picture, 640, 360 for
        // 1280 by 720. This waits for a real size, since the status may still report 0.
        if (status.width > 0 && status.height > 0 && !instance->pointer_known) {
            instance->pointer_x = static_cast<float>(status.width) * 0.5f;
            instance->pointer_y = static_cast<float>(status.height) * 0.5f;
            instance->pointer_known = true;
        }
        // Only a change of the sequence counts. Several warps between two ticks therefore give one
        // event, carrying the latest position, for example {"x":320,"y":200}.
        if (pointer.warp_sequence != instance->last_warp_sequence) {
            instance->last_warp_sequence = pointer.warp_sequence;
            instance->pointer_x = static_cast<float>(pointer.pointer_x);
            instance->pointer_y = static_cast<float>(pointer.pointer_y);
            instance->pointer_known = true;
            warp_payload = "{\"x\":" + std::to_string(pointer.pointer_x) + ",\"y\":" +
                           std::to_string(pointer.pointer_y) + "}";
        }
        const bool visible = pointer.cursor_visible != 0;
        const bool has_image = pointer.cursor_image_present != 0;
        const auto identity = static_cast<std::uintptr_t>(pointer.cursor_image_serial);
        // A stored visibility of 2 means nothing has been reported yet, so the first tick that
        // gets here sends the appearance. Comparing the serial as well catches a new image while
        // the visibility stays the same.
        if (instance->last_cursor_visibility == 2 || visible != (instance->last_cursor_visibility == 1) ||
            identity != instance->last_cursor_identity || has_image != instance->last_cursor_has_image) {
            instance->last_cursor_visibility = visible ? 1 : 0;
            instance->last_cursor_identity = identity;
            instance->last_cursor_has_image = has_image;
            // Copied under the instance lock, as the lock order allows (instance, then runtime).
            cursor_payload = cursor_appearance_payload(instance->runtime, visible, has_image);
        }
    }
    // The payloads are sent after the lock is released, so a host that calls back into a slot
    // taking that lock is not held up by this tick.
    if (warp_payload) emit(instance, "pointer_warp", *warp_payload);
    if (cursor_payload) emit(instance, "cursor_appearance", *cursor_payload);

    if (r == 1) return 1;
    // Later ticks of an ended runtime still return 0 but do not repeat the event. Setting the flag
    // also silences plugin_pull_audio and tells plugin_destroy to skip the shutdown.
    if (!instance->exit_reported.exchange(true)) {
        const bool clean = clean_exit(*instance->runtime);
        emit(instance, "request_exit", clean ? "{\"reason\":\"clean_exit\"}" : "{\"reason\":\"stopped\"}");
    }
    return 0;
}

// The paused flag is set first, so audio pulls turn silent before the rest is done. Held buttons
// and the wheel remainder are dropped, since their releases may never arrive during the pause.
void pause_instance(PvPluginInstance* instance, bool flush) {
    instance->paused = true;
    {
        std::lock_guard guard(instance->lock);
        instance->held_buttons = 0;
        instance->wheel_remainder = 0;
    }
    // Reads and sets the flag in one step, so two flushing pauses in a row write the system file
    // once.
    const bool already_flushed = instance->flushed_since_pause.exchange(true);
    pvcorvale_clear_input(instance->runtime);
    if (flush && !already_flushed) pvcorvale_flush_system_file(instance->runtime);
    pvcorvale_set_paused(instance->runtime, 1);
}

// Events 1 and 4 resume, 2 pauses with a flush and 3 without one, 5 sends command 17 and then
// flushes, and 6 and 7 turn the focus mute on and off. Unknown numbers are ignored.
void plugin_lifecycle_event(PvPluginInstance* instance, std::uint32_t event) {
    if (instance == nullptr) return;
    switch (event) {
        case 1:
        case 4:
            instance->flushed_since_pause = false;
            // A requested stop is final, so a late resume must not clear the paused flag that
            // plugin_request_stop set.
            if (instance->stop_requested) return;
            instance->paused = false;
            pvcorvale_set_paused(instance->runtime, 0);
            return;
        case 2:
            pause_instance(instance, true);
            return;
        case 3:
            pause_instance(instance, false);
            return;
        case 5:
            pvcorvale_command(instance->runtime, 17, 0);
            pvcorvale_flush_system_file(instance->runtime);
            return;
        case 6:
            instance->focus_muted = true;
            instance->runtime->focus_mute->store(true);
            // Drops sound that is already queued; otherwise it would be heard when event 7 lifts
            // the mute.
            instance->runtime->ring->clear();
            return;
        case 7:
            instance->focus_muted = false;
            instance->runtime->focus_mute->store(false);
            return;
        default:
            return;
    }
}

// Success is remembered, so a pause that follows directly does not write the file a second time. A
// failure leaves the flag as it was, and that pause can still try.
std::int32_t plugin_flush(PvPluginInstance* instance) {
    if (instance == nullptr) return -1;
    if (pvcorvale_flush_system_file(instance->runtime) != 0) return -1;
    instance->flushed_since_pause = true;
    return 0;
}

// Only raises flags, so it returns without waiting for the runtime. The shutdown itself happens in
// the next plugin_tick or in plugin_destroy, whichever comes first.
void plugin_request_stop(PvPluginInstance* instance) {
    if (instance == nullptr) return;
    instance->stop_requested = true;
    instance->paused = true;
}

void plugin_destroy(PvPluginInstance* instance) {
    if (instance == nullptr) return;
    // Skipped when a tick has already shut the runtime down or reported its end.
    if (!instance->exit_reported.exchange(true)) pvcorvale_shutdown(instance->runtime);
    delete instance;  // destroys the runtime, then the callbacks copy
}

// Returns 1 with the descriptor filled, or 0 with it untouched when there is no frame to show. The
// pixels are lent, not copied; plugin_copy_frame is the slot that writes into a buffer of the
// host's.
std::int32_t plugin_get_framebuffer(PvPluginInstance* instance, PvFrameDescriptor* descriptor) {
    if (instance == nullptr || descriptor == nullptr) return 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;
    const std::uint8_t* pixels = pvcorvale_framebuffer(instance->runtime, &width, &height, &stride);
    // The signed casts refuse 0 and also sizes above INT32_MAX, which would turn negative in the
    // descriptor.
    if (pixels == nullptr || static_cast<std::int32_t>(width) <= 0 || static_cast<std::int32_t>(height) <= 0) {
        return 0;
    }
    RuntimeStatus status{};
    pvcorvale_status(instance->runtime, &status);
    if (status.frame_sequence == 0) return 0;
    descriptor->pixels = pixels;
    descriptor->width = static_cast<std::int32_t>(width);
    descriptor->height = static_cast<std::int32_t>(height);
    descriptor->stride = static_cast<std::int32_t>(stride);
    descriptor->format = PV_FRAME_FORMAT_RGBA8888;
    descriptor->sequence = status.frame_sequence;
    return 1;
}

void plugin_pull_audio(PvPluginInstance* instance, std::int16_t* samples, std::size_t, std::int32_t frames) {
    if (samples == nullptr || frames < 1) return;
    // A frame is two 16-bit samples, so 480 frames take 1920 bytes; the host's buffer must hold
    // that many.
    const std::size_t bytes = static_cast<std::size_t>(frames) * 4;
    // Silence is written without pulling from the runtime, so nothing is taken from its sound
    // while the instance is paused or ended.
    if (instance == nullptr || instance->paused || instance->stop_requested || instance->exit_reported) {
        std::memset(samples, 0, bytes);
        return;
    }
    pvcorvale_pull_audio(instance->runtime, samples, frames);
    // When muted, the samples are pulled first and zeroed afterwards. The sound keeps moving on,
    // so unmuting does not play a backlog.
    if (instance->muted || instance->focus_muted) std::memset(samples, 0, bytes);
}

void plugin_text_input(PvPluginInstance* instance, const char* text) {
    if (instance == nullptr || text == nullptr) return;
    pvcorvale_text_input(instance->runtime, text);
}

void plugin_clear_input(PvPluginInstance* instance) {
    if (instance == nullptr) return;
    {
        std::lock_guard guard(instance->lock);
        instance->held_buttons = 0;
    }
    pvcorvale_clear_input(instance->runtime);
}

// The two sizes are ignored. A text scale that is zero, negative or not finite leaves the current
// one alone, and the result reports only the frame limit.
std::int32_t plugin_set_display(PvPluginInstance* instance, std::int32_t, std::int32_t, std::int32_t fps_limit,
                                float text_scale) {
    if (instance == nullptr) return -1;
    if (std::isfinite(text_scale) && text_scale > 0) pvcorvale_set_text_scale(instance->runtime, text_scale);
    return pvcorvale_set_fps_limit(instance->runtime, fps_limit);
}

std::int32_t plugin_reserved() { return 0; }

void plugin_get_state(PvPluginInstance* instance, PvInstanceState* state) {
    if (instance == nullptr || state == nullptr) return;
    RuntimeStatus status{};
    pvcorvale_status(instance->runtime, &status);
    PointerState pointer{};
    pvcorvale_pointer_state(instance->runtime, &pointer);
    // Read once, so that running and paused cannot disagree if a stop is requested in between.
    const bool stop = instance->stop_requested;
    PvInstanceState out{};
    out.size = sizeof(PvInstanceState);
    out.running = stop ? 0 : status.running;
    // A stop or the instance's own pause wins over the runtime's report.
    out.paused = stop || instance->paused ? 1 : status.paused;
    // 0 before a successful start, 4 once started but without a frame, 8 after the first frame.
    out.flags = instance->started ? (status.frame_sequence > 0 ? 8 : 4) : 0;
    out.width = static_cast<std::int32_t>(status.width);
    out.height = static_cast<std::int32_t>(status.height);
    out.auto_mode = pointer.auto_active;
    out.skip_mode = pointer.skip_active;
    out.engine_frames = status.engine_frames;
    *state = out;
}

std::int32_t plugin_copy_frame(PvPluginInstance* instance, std::uint8_t* out, std::size_t capacity,
                               std::int32_t* width, std::int32_t* height) {
    if (instance == nullptr) return 0;
    return pvcorvale_copy_frame(instance->runtime, out, capacity, width, height);
}

// A failed plugin_create leaves the host with no instance, so null is accepted and passed on as a
// null runtime.
const char* plugin_last_error(PvPluginInstance* instance) {
    return pvcorvale_last_error(instance != nullptr ? instance->runtime : nullptr);
}

// ---- slots whose behaviour belongs to the option, message-text, inspection and document
// layers. The save-file inspection is not built yet: it keeps its answer for absent bytes and
// otherwise says so through the last error instead of pretending to succeed. -------------------


std::int32_t plugin_inspect_game(const char* game_root, const void*, char* out, std::size_t capacity) {
    return pvcorvale_inspect_game(game_root, out, capacity);
}

std::int32_t plugin_inspect_save(const std::uint8_t* bytes, std::size_t length, const char* request, char* out,
                                 std::size_t capacity) {
    // Absent bytes, like bytes that describe_save cannot describe, give 0.
    if (bytes == nullptr || length == 0) return 0;
    // The request only ever names the file; anything unusable means no name.
    std::optional<std::string> name;
    if (const auto text = utf8_arg(request); text && !text->empty()) {
        // Parsing without exceptions turns bad JSON into a discarded value, which fails the
        // is_object test and leaves the name unset.
        const nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
        if (doc.is_object()) {
            // "fileName" wins whenever it is present, even if its value is not a string;
            // "filename" is then not tried.
            const auto found = doc.contains("fileName") ? doc.find("fileName") : doc.find("filename");
            if (found != doc.end() && found->is_string()) name = found->get<std::string>();
        }
    }
    const auto document = describe_save(ByteView(bytes, length), name);
    if (!document) return 0;
    // With no buffer the call only answers whether the bytes can be described.
    if (out == nullptr) return 1;
    // Room for the ending NUL is required: a document of 100 bytes needs a capacity of 101.
    // Nothing is written when it does not fit.
    if (capacity == 0 || capacity < document->size() + 1) return -2;
    std::memcpy(out, document->c_str(), document->size() + 1);
    return 1;
}

std::int32_t plugin_copy_message_text(PvPluginInstance* instance, std::uint64_t* sequence, char* speaker,
                                      std::size_t speaker_size, char* body, std::size_t body_size) {
    if (instance == nullptr) return 0;
    return pvcorvale_copy_message_text(instance->runtime, sequence, speaker, speaker_size, body, body_size);
}

std::int32_t plugin_debug_json(PvPluginInstance* instance, char* out, std::size_t capacity) {
    if (instance == nullptr || instance->runtime == nullptr) return -1;
    std::string text;
    debug_json_text(instance->runtime, &text);
    // The same buffer rules as plugin_inspect_save: 1 without a buffer, -2 when text and NUL do
    // not fit.
    if (out == nullptr) return 1;
    if (capacity == 0 || capacity < text.size() + 1) return -2;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 1;
}

// Applies one option given as text. A missing or empty key gives -1; for known keys the result is
// mostly the runtime's, and values that cannot be read are either ignored with 0 or refused with
// -1, depending on the key.
std::int32_t plugin_set_option(PvPluginInstance* instance, const char* key, const char* value) {
    if (instance == nullptr) return -1;
    const auto k = utf8_arg(key);
    if (!k || k->empty()) return -1;
    // A null value, invalid UTF-8 and an empty text all read as an empty value.
    const std::string_view v = utf8_arg(value).value_or(std::string_view());
    RuntimeContext* rt = instance->runtime;

    // An unreadable volume changes nothing and still returns 0.
    auto volume_command = [&](std::int32_t command) {
        const auto volume = read_volume_text(v);
        return volume ? pvcorvale_command(rt, command, *volume) : 0;
    };
    if (*k == "bgm_volume" || *k == "music_volume") return volume_command(14);
    if (*k == "se_volume" || *k == "sound_volume") return volume_command(15);
    if (*k == "voice_volume") return volume_command(16);
    if (*k == "skip_unread" || *k == "skip_unseen") {
        const auto flag = read_flag_text(v);
        return flag ? pvcorvale_command(rt, 20, *flag ? 1 : 0) : 0;
    }
    if (*k == "mouse_mode" || *k == "virtual_mouse") {
        const auto flag = read_flag_text(v);
        // Off is sent as -1 here, unlike skip_unread above, which sends 0.
        return flag ? pvcorvale_command(rt, 21, *flag ? 1 : -1) : 0;
    }
    if (*k == "mute_audio") {
        if (const auto flag = read_flag_text(v)) {
            // Both mute states change together, as in plugin_command.
            instance->muted = *flag;
            pvcorvale_set_mute(rt, *flag ? 1 : 0);
        }
        return 0;
    }
    if (*k == "text_scale") {
        const auto number = parse_decimal(utf8::trim_space(v));
        // Unlike the volumes and flags, a scale that is not a number is an error.
        if (!number) return -1;
        return pvcorvale_set_text_scale(rt, static_cast<float>(*number));
    }
    if (*k == "text_layout_tracking") {
        const auto flag = read_flag_text(v);
        return flag ? set_layout_tracking(rt, *flag) : 0;
    }
    if (*k == "custom_font_path") {
        const std::string path(utf8::trim_space(v));
        // An empty or blank path passes null instead of a file name; a path that names no regular
        // file is refused with -1.
        if (path.empty()) return pvcorvale_set_custom_font(rt, nullptr);
        if (!names_regular_file(path)) return -1;
        return pvcorvale_set_custom_font(rt, path.c_str());
    }
    if (*k == "custom_font_policy") {
        // Trimming gives a view that need not end in a NUL, so it is copied into a string before
        // c_str() is used.
        const std::string word(utf8::trim_space(v));
        return pvcorvale_set_custom_font_policy(rt, word.c_str());
    }
    if (*k == "font_path" || *k == "translation_font_path") {
        // The path as given: only an existing regular file is added, anything else is ignored.
        const std::string path(v);
        if (path.empty() || !names_regular_file(path)) return 0;
        return pvcorvale_add_font(rt, path.c_str());
    }
    return 0;  // unknown keys are ignored
}

// The entries are matched to PvPluginTable by position, so their order must follow its declaration
// exactly. Slots that this plug-in does not provide are null.
const PvPluginTable kPluginTable = {
    PV_PLUGIN_ABI_VERSION,
    0,
    kEngineId,
    kDisplayName,
    1,
    1,
    plugin_inspect_game,
    plugin_inspect_save,
    plugin_create,
    plugin_start,
    plugin_tick,
    plugin_lifecycle_event,
    plugin_flush,
    plugin_request_stop,
    plugin_destroy,
    plugin_get_framebuffer,
    nullptr,
    nullptr,
    nullptr,
    plugin_pull_audio,
    plugin_input_event,
    plugin_text_input,
    plugin_clear_input,
    plugin_command,
    plugin_set_display,
    plugin_reserved,
    nullptr,
    nullptr,
    nullptr,
    plugin_copy_message_text,
    plugin_get_state,
    plugin_debug_json,
    plugin_copy_frame,
    plugin_last_error,
    plugin_set_option,
    nullptr,
    nullptr,
};

}  // namespace

// C linkage keeps the exported name unmangled, so a host can look it up by name. The table is
// static and lasts as long as the library is loaded; the host must not free it.
extern "C" PV_PLUGIN_EXPORT const PvPluginTable* pv_android_engine_plugin_v1(void) { return &kPluginTable; }

extern "C" PV_PLUGIN_EXPORT std::int32_t pv_android_copy_text_layout_v1(PvPluginInstance* instance,
                                                                        std::uint64_t* sequence, char* out,
                                                                        std::size_t capacity) {
    if (instance == nullptr) return -1;
    return pvcorvale_copy_text_layout(instance->runtime, sequence, out, capacity);
}
