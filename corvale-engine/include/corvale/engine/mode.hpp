#pragma once

// The screen framework: the interface every screen implements, the common part every screen
// object begins with, and the bundle of engine parts lent to one call of a screen.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "corvale/archive/namelist.hpp"
#include "corvale/core/input.hpp"
#include "corvale/core/platform.hpp"
#include "corvale/core/result.hpp"
#include "corvale/engine/mode_id.hpp"
#include "corvale/engine/step_result.hpp"

namespace corvale {

class Vfs;
class SaveStorage;
struct SaveNaming;
struct SystemData;
struct Framebuffer;
class EffectStack;
class Mixer;
class TextRenderer;
struct MouseCursor;
class MinigameHost;
class Vars;
struct StoryState;
class Backlog;
struct DebugMessages;
struct NestedCounter;
struct ContentLists;
class HostPlatform;

// The engine's run counters and the work area beside them.
struct RunCounters {
    std::uint64_t random_state = 0;
    std::uint64_t frame_count = 0;
    std::uint64_t cursor_image_serial = 0;
    std::uint64_t pointer_warp_sequence = 0;
    std::uint64_t end_count = 0;
    std::array<std::uint8_t, 6401> work_area{};
};

// What the engine lends to one call of a screen operation; nothing in it may be kept.
struct ModeContext {
    InputSnapshot input;
    const Vfs& vfs;
    const SaveStorage& save_storage;
    SaveNaming& save_naming;
    SystemData& system_data;
    Framebuffer& framebuffer;
    EffectStack& effects;
    Mixer& mixer;
    TextRenderer& text;
    MouseCursor& cursor;
    MinigameHost& minigame;
    Vars& vars;
    StoryState& story;
    Backlog& backlog;
    DebugMessages& debug;
    FrameControl& pacing;
    NestedCounter& choice_sequencer;
    ContentLists& content;
    RunCounters& counters;
    HostPlatform& platform;
    std::int32_t& codec_error_level;
    std::int32_t& codec_error_run_mode;
    bool& skip_movies;
    std::int32_t& music_room_mode;
    std::int32_t& music_room_number;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t elapsed_ms;
    // The engine's system-file write (which keeps a damaged file before replacing it).
    std::function<Status(const LocalTime&)> write_system_file;
    // Failures the frame carries on after; the runtime logs each and makes it the last error.
    std::vector<FrameWarning>& frame_warnings;
    // Game-file problems the runtime logs as warnings (the engine's warning list), such as a
    // list file refused by its size cap.
    std::vector<std::string>& warnings;
};

// The common part of every screen object.
struct ModeBase {
    struct Idle {};
    struct FadingIn {
        std::int32_t counter = 0;
        std::int32_t length = 0;
    };
    struct FadingOut {
        StepResult pending;
        std::int32_t counter = 0;
        std::int32_t length = 0;
    };

    std::optional<KeyValueList> settings;
    std::int32_t fade_in_time = 0;
    std::int32_t fade_out_time = 0;
    ModeId return_target{mode_numbers::kTitle, 0};
    bool called_from_script = false;
    std::variant<Idle, FadingIn, FadingOut> transition = Idle{};
    std::array<std::uint8_t, 3> fade_colour{0, 0, 0};

    // A settings key as an integer; `fallback` without settings or key.
    std::int32_t get_int(std::string_view key, std::int32_t fallback) const {
        return settings ? settings->get_int(key, fallback) : fallback;
    }
    bool idle() const { return std::holds_alternative<Idle>(transition); }
    // After the settings are loaded on entry: a fade-in when "fadeInTime" is above 0.
    void begin_fade_in();
    // Advances a running fade by one step. The result to return for this step while a fade
    // runs (stay, or at the end of a fade-out its pending result); none when idle.
    std::optional<StepResult> step_transition();
    // The screen has nothing more to do: resume the script when the script opened it, else go
    // back to the return target, through a fade-out when "fadeOutTime" is above 0.
    StepResult end_screen();
    // Holds `result` back for a fade-out of "fadeOutTime" frames, or returns it at once.
    StepResult finish_with(StepResult result);
    // The running fade drawn over the finished frame (nothing while idle).
    void draw_fade(Framebuffer& fb) const;
};

// A screen. Operations that receive a context may use the engine's parts for that call only.
class Mode {
public:
    virtual ~Mode() = default;

    virtual ModeId number() const = 0;
    virtual void enter(ModeContext& ctx) = 0;
    virtual StepResult step(ModeContext& ctx) = 0;
    virtual void draw(ModeContext& ctx) = 0;
    virtual void leave(ModeContext&) {}
    virtual void call_with_args(std::span<const std::int32_t>, ModeContext&) {}
    virtual void apply_command(std::int32_t, std::span<const std::int32_t>, ModeContext&) {}
    virtual void set_return(ModeId target) { base_.return_target = target; }
    virtual ModeId return_target() const { return base_.return_target; }
    virtual void set_called_from_script(bool flag) { base_.called_from_script = flag; }

    // A screen that can tell when its drawing would change nothing spares the engine the redraw
    // and the host the conversion of an idle frame. After drawing a frame the engine asks the
    // screen to note what that drawing depended on (false: the screen cannot tell, and is drawn
    // every frame); `same_picture` then answers whether drawing now, over a frame buffer that
    // nothing touched since, would give exactly the pixels of the noted drawing.
    virtual bool note_picture(const ModeContext&) { return false; }
    virtual bool same_picture(const ModeContext&) const { return false; }

    ModeBase& base() { return base_; }
    const ModeBase& base() const { return base_; }

protected:
    ModeBase base_;
};

// The optional screen object of the external slot 46; the engine never creates one.
class ExternalMode {
public:
    virtual ~ExternalMode() = default;
    virtual void enter(std::int32_t external, ModeContext& ctx) = 0;
    virtual StepResult step(std::int32_t external, ModeContext& ctx) = 0;
    virtual void draw(std::int32_t external, ModeContext& ctx) = 0;
    virtual void call_with_args(std::int32_t external, std::span<const std::int32_t> args, ModeContext& ctx) = 0;
    virtual void apply_command(std::int32_t external, std::int32_t kind, std::span<const std::int32_t> args,
                               ModeContext& ctx) = 0;
};

// Loads a screen's settings on entry: the first present of "init2\{}.fxf", "init2\{}.xtx",
// "init\{}.fxf", "init\{}.xtx" replaces the list and re-reads the fade times; when none is
// present nothing changes.
void load_mode_config(ModeBase& base, const Vfs& vfs, std::string_view name);

}  // namespace corvale
