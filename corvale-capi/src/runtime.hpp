#pragma once

// The runtime behind a plug-in instance: one RuntimeContext and the C-level functions named
// pvcorvale_*, which operate on it under its lock. The plug-in layer (plugin.cpp) calls these;
// so can a host that bypasses the entry table.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio_ring.hpp"
#include "corvale/capi/runtime_engine.hpp"
#include "message_text.hpp"
#include "platform_state.hpp"

namespace corvale::capi {

using LogSinkFn = void (*)(void* context, std::int32_t level, const char* text);

struct RuntimeContext {
    RuntimeContext(std::int32_t rate, std::shared_ptr<AudioRing> ring_in, std::shared_ptr<std::atomic<bool>> mute,
                   std::shared_ptr<std::atomic<bool>> focus)
        : ring(std::move(ring_in)),
          user_mute(std::move(mute)),
          focus_mute(std::move(focus)),
          platform(ring, user_mute, focus_mute, rate),
          sample_rate(rate) {}

    std::shared_ptr<AudioRing> ring;
    std::shared_ptr<std::atomic<bool>> user_mute;
    std::shared_ptr<std::atomic<bool>> focus_mute;
    std::mutex lock;
    // Set when a fault was caught while the lock was held: destroy then skips the stop.
    bool lock_unreliable = false;

    std::string game_root;
    std::string save_root;
    std::vector<std::string> font_paths;
    HostPlatformState platform;
    // The engine's text last looked at, and the last one the host was given (shared with the
    // engine, which replaces rather than changes a text it shares).
    std::shared_ptr<const std::string> message_seen;
    std::shared_ptr<const std::string> message_raw;
    HostText message_first;
    HostText message_second;
    std::deque<std::string> log_ring;
    std::string last_error;
    std::string last_error_c;
    std::optional<std::string> extra_path;
    std::optional<std::string> custom_font_path;
    std::uint64_t seed = 0;
    LogSinkFn log_fn = nullptr;
    void* log_context = nullptr;
    std::unique_ptr<RuntimeEngine> engine;
    double accumulator_ms = 0;
    double frame_carry = 0;
    double ms_carry = 0;
    std::uint64_t step_counter = 0;
    std::uint64_t last_script_position = 0;
    double fps_estimate = 0;
    std::uint64_t flush_count = 0;
    std::uint64_t warning_count = 0;
    std::uint64_t error_count = 0;
    std::uint64_t message_sequence = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t frame_time_ms = 50;
    std::uint32_t display_fps_limit = 0;
    std::int32_t mouse_mode = -1;
    std::int32_t sample_rate = 0;
    float text_scale = 1.0f;
    bool started = false;
    bool paused = false;
    bool finished = false;
    bool faulted = false;
    bool stopped = false;
    bool prefill_pending = false;
    std::uint8_t custom_font_policy = 0;
    bool layout_tracking = true;
    std::atomic<std::uint64_t> consumed_frames{0};
    // Read by the audio pull without the runtime lock.
    std::atomic<bool> audio_active{false};

    // How start builds the engine: make_engine, or a test's stand-in.
    EngineFactory engine_factory;
};

inline constexpr std::uint64_t kDefaultSeed = 0x5EEDCAFE12345678ull;
// The largest screen side start accepts, from the launch or the game's settings: far above any
// display (8K is 7680 x 4320), while the frame buffer and the host's frame copy of a screen this
// size stay at 256 MiB each. Larger sizes fail the start before anything is allocated.
inline constexpr std::uint32_t kMaxScreenSide = 8192;
inline constexpr std::size_t kLogRingLines = 64;

// Last error, logging, caught faults.
void set_thread_error(std::string_view text);
const char* thread_error();
void set_last_error(RuntimeContext& rt, std::string_view text);
void record_error(RuntimeContext& rt, std::string_view text);
void log(RuntimeContext& rt, std::int32_t level, std::string_view text);
// The log sink plugin_create installs: forwards to the host's callbacks copy.
void host_log(void* callbacks, std::int32_t level, const char* text);
// The text a caught fault carried; must be called inside a catch block.
std::string panic_message(std::exception_ptr fault);

// Lifecycle helpers that run under the runtime lock.
void pump_audio(RuntimeContext& rt, double ms);
void drain_logs(RuntimeContext& rt);
void stop_runtime(RuntimeContext& rt);
std::int32_t flush_system_file(RuntimeContext& rt);
bool clean_exit(RuntimeContext& rt);
std::int32_t set_layout_tracking(RuntimeContext* rt, bool on);
// Standard Base64 with padding, no line breaks.
std::string base64(std::span<const std::uint8_t> bytes);
// The "cursor_appearance" payload for the cursor as the pointer state reports it.
std::string cursor_appearance_payload(RuntimeContext* rt, bool visible, bool has_image);

// Start probes: the screen size the game was made for (800 x 600 when nothing says) and the
// script to start with ("start" when nothing says). Neither fails.
// `settings`, when given, reads the settings files (and keeps those it was made to keep).
std::pair<std::uint32_t, std::uint32_t> probe_screen_size(const Vfs& vfs, SettingsCache* settings = nullptr);
std::string find_start_script(const Vfs& vfs);

// The engine object (engine_adapter.cpp), what start builds unless a test installs another factory.
std::unique_ptr<RuntimeEngine> make_engine(GameMount mount, std::string save_root, const EngineConfig& config);

}  // namespace corvale::capi

// The C-level runtime interface.
extern "C" {

typedef struct CreateConfig {
    const char* game_root;
    const char* save_root;
    const char* extra_path;
    std::int32_t width;
    std::int32_t height;
    std::int32_t frame_ms;
    std::int32_t sample_rate;
    std::uint64_t seed;
} CreateConfig;

typedef struct RuntimeStatus {
    std::uint32_t width;
    std::uint32_t height;
    std::int32_t running;
    std::int32_t paused;
    std::int32_t mode;
    std::int32_t frames_per_second;
    std::uint64_t engine_frames;
    std::uint64_t frame_sequence;
    std::uint64_t flush_count;
    std::uint64_t warning_count;
    std::uint64_t error_count;
} RuntimeStatus;

typedef struct PointerState {
    std::int32_t skip_active;
    std::int32_t auto_active;
    std::int32_t pointer_x;
    std::int32_t pointer_y;
    std::int32_t cursor_visible;
    std::int32_t finished;
    std::int32_t display_fps_limit;
    std::uint32_t frame_time_ms;
    std::uint64_t frame_counter;
    double ticks_per_second;
    std::uint64_t warp_sequence;
    std::int32_t cursor_image_present;
    std::int32_t cursor_hot_x;
    std::int32_t cursor_hot_y;
    std::uint64_t cursor_image_serial;
} PointerState;

using RuntimeContext = corvale::capi::RuntimeContext;

RuntimeContext* pvcorvale_create(const CreateConfig* config, corvale::capi::LogSinkFn log_fn, void* log_context);
void pvcorvale_destroy(RuntimeContext* rt);
std::int32_t pvcorvale_start(RuntimeContext* rt);
std::int32_t pvcorvale_tick(RuntimeContext* rt, double elapsed_seconds);
void pvcorvale_set_paused(RuntimeContext* rt, std::int32_t paused);
std::int32_t pvcorvale_flush_system_file(RuntimeContext* rt);
void pvcorvale_shutdown(RuntimeContext* rt);
const char* pvcorvale_last_error(RuntimeContext* rt);

const std::uint8_t* pvcorvale_framebuffer(RuntimeContext* rt, std::uint32_t* width, std::uint32_t* height,
                                          std::uint32_t* stride);
std::int32_t pvcorvale_copy_frame(RuntimeContext* rt, std::uint8_t* out, std::size_t length, std::int32_t* width,
                                  std::int32_t* height);
std::int32_t pvcorvale_pull_audio(RuntimeContext* rt, std::int16_t* buffer, std::int32_t frames);
void pvcorvale_set_mute(RuntimeContext* rt, std::int32_t mute);

std::int32_t pvcorvale_status(RuntimeContext* rt, RuntimeStatus* out);
std::int32_t pvcorvale_pointer_state(RuntimeContext* rt, PointerState* out);
void pvcorvale_clear_input(RuntimeContext* rt);
void pvcorvale_pointer(RuntimeContext* rt, std::int32_t kind, std::int32_t x, std::int32_t y, std::uint32_t buttons);
void pvcorvale_key(RuntimeContext* rt, std::int32_t code, std::int32_t pressed);
void pvcorvale_wheel(RuntimeContext* rt, std::int32_t steps);
std::int32_t pvcorvale_text_input(RuntimeContext* rt, const char* text);
std::int32_t pvcorvale_command(RuntimeContext* rt, std::int32_t number, std::int32_t argument);
std::int32_t pvcorvale_set_fps_limit(RuntimeContext* rt, std::int32_t limit);
std::int32_t pvcorvale_set_text_scale(RuntimeContext* rt, float scale);
std::int32_t pvcorvale_copy_cursor(RuntimeContext* rt, std::uint8_t* out, std::size_t size, std::int32_t* width,
                                   std::int32_t* height, std::int32_t* hot_x, std::int32_t* hot_y);
std::int32_t pvcorvale_copy_message_text(RuntimeContext* rt, std::uint64_t* sequence, char* speaker,
                                         std::size_t speaker_size, char* body, std::size_t body_size);
std::int32_t pvcorvale_inspect_game(const char* game_root, char* out, std::size_t capacity);
std::int32_t pvcorvale_copy_text_layout(RuntimeContext* rt, std::uint64_t* sequence, char* out,
                                        std::size_t capacity);
}
