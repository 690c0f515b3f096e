#pragma once

// The runtime's view of the engine: the narrow set of operations the start, the tick, the
// audio pump and the stop call. The engine object plugs in behind it with one adapter
// (make_engine); the runtime's tests put scripted stand-ins in its place.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvale/archive/vfs.hpp"
#include "corvale/capi/host_platform.hpp"
#include "corvale/core/result.hpp"
#include "corvale/engine/cursor_picture.hpp"
#include "corvale/engine/engine_config.hpp"

namespace corvale {

class ReplaceStrings;
class TextRenderer;

// The opened game folder handed to the engine, which takes the file system over.
struct GameMount {
    Vfs vfs;
};

class RuntimeEngine {
public:
    virtual ~RuntimeEngine() = default;

    // The engine's own frame time, which the game's settings may have changed.
    virtual std::uint32_t frame_time_ms() const = 0;
    virtual void set_output_rate(std::uint32_t hz) = 0;
    virtual void set_text_scale(float scale) = 0;
    virtual void set_layout_tracking(bool on) = 0;
    // The renderer that fonts are loaded into; null for an engine that draws no text.
    virtual TextRenderer* text_renderer() { return nullptr; }

    // One fixed-time step; only `last` draws and presents. True when the game asked to quit.
    virtual Result<bool> frame(std::uint32_t frame_ms, HostPlatform& platform, bool last) = 0;

    virtual void mixer_tick(std::uint32_t ms) = 0;
    virtual void mixer_render(std::uint64_t frames, AudioSink& sink) = 0;

    virtual Status write_system_file(const LocalTime& when) = 0;

    // The story interpreter's statement position.
    virtual std::uint64_t script_position() const = 0;
    virtual std::uint64_t frame_count() const = 0;
    // The current mode's script number and name, the story script's name and the message
    // display's current text (UTF-8 with the game's markup), for the host.
    virtual std::int32_t mode_number() const = 0;
    virtual std::string mode_name() const = 0;
    virtual std::string script_name() const = 0;
    virtual std::string message_text() const = 0;
    // The same text without a copy where the engine can share it; a message may be as long as a
    // script, and the runtime looks at it every tick. A text once handed out is never changed:
    // a changed message is a new text.
    virtual std::shared_ptr<const std::string> shared_message_text() const {
        return std::make_shared<const std::string>(message_text());
    }
    // The names and numbered strings that the message's markup refers to.
    virtual const ReplaceStrings* replace_strings() const = 0;
    // The engine-state document, when the engine can write one.
    virtual std::optional<nlohmann::json> state_json() const = 0;

    virtual std::vector<std::string> take_debug_messages() = 0;
    // Failures the frame kept going after (failed save and load step results), as messages: the
    // runtime logs each as a warning and makes it the last error.
    virtual std::vector<std::string> take_frame_warnings() { return {}; }
    // Warnings that are logged but do not become the last error.
    virtual std::vector<std::string> take_warnings() { return {}; }
    virtual std::vector<std::string> take_missing() = 0;

    // Cursor and pointer state the plug-in layer reports to the host.
    virtual bool skip_active() const = 0;
    virtual bool auto_active() const = 0;
    virtual bool cursor_shown() const = 0;
    virtual std::uint64_t pointer_warp_sequence() const = 0;
    // The cursor picture as R, G, B, A bytes, or null when the engine holds none.
    virtual const CursorImage* cursor_image() const = 0;
    virtual std::uint64_t cursor_image_serial() const = 0;

    // The engine's side of a runtime command (skip and auto flags, volumes, screens, save and
    // load slots, skip-unread, cursor shown, cache release); the runtime has already done its own
    // side and checked the argument.
    virtual Status apply_command(std::int32_t number, std::int32_t argument) = 0;

    // The text-layout snapshot's copy: the needed length when `out` is null, -2 when the buffer
    // is too small, -1 when the snapshot cannot be read.
    virtual std::int32_t copy_text_layout(std::uint64_t* sequence, char* out, std::size_t capacity) = 0;
};

// Builds the engine at start. Construction itself does not fail: every game file it reads is
// optional.
using EngineFactory =
    std::function<std::unique_ptr<RuntimeEngine>(GameMount mount, std::string save_root, const EngineConfig& config)>;

}  // namespace corvale
