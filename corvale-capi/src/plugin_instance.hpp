#pragma once

// The object plugin_create hands to the host and every other slot takes first.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "corvale/capi/plugin_abi.h"
#include "runtime.hpp"

struct PvPluginInstance {
    std::optional<std::int32_t> pending_bgm;
    std::optional<std::int32_t> pending_se;
    std::optional<std::int32_t> pending_voice;
    std::optional<std::int32_t> pending_skip_unread;
    std::optional<std::int32_t> pending_mouse_mode;
    RuntimeContext* runtime = nullptr;
    std::unique_ptr<PvHostCallbacks> callbacks;

    // Guards the pointer and cursor state below it.
    std::mutex lock;
    std::uintptr_t last_cursor_identity = 0;
    std::uint64_t last_warp_sequence = 0;
    float pointer_x = 0;
    float pointer_y = 0;
    std::uint32_t held_buttons = 0;
    // The fraction of a wheel step not yet delivered; cleared with the held buttons on pause.
    float wheel_remainder = 0;
    std::uint8_t last_cursor_visibility = 2;  // 2: not yet reported
    bool pointer_known = false;
    bool last_cursor_has_image = false;

    std::int32_t display_fps_limit = 0;
    // Read by the audio pull on the host's audio thread without a lock.
    std::atomic<bool> muted{false};
    std::atomic<bool> focus_muted{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> flushed_since_pause{false};
    std::atomic<bool> stop_requested{false};
    // Exchanged, never just stored: whoever flips it performs the one shutdown.
    std::atomic<bool> exit_reported{false};
    std::atomic<bool> started{false};

    ~PvPluginInstance() { pvcorvale_destroy(runtime); }
};

// Slot 14 and the instance-level command slot, shared by the input and plug-in layers.
void plugin_input_event(PvPluginInstance* instance, const PvInputEvent* event);
std::int32_t plugin_command(PvPluginInstance* instance, std::int32_t number, std::int32_t argument, const char* text);
