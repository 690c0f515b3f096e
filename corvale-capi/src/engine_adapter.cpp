// The engine object behind the runtime's view of it: start builds it on the mounted game, and
// every runtime entry reaches it through this adapter.

#include <algorithm>

#include "corvale/engine/engine.hpp"
#include "runtime.hpp"

namespace corvale::capi {

namespace {

// Owns the engine and forwards each call to the part of it that holds the answer. The platform is
// only borrowed, and it is null until the first frame; commands that change screens or load a slot
// need it and return an error before then.
class EngineAdapter final : public RuntimeEngine {
public:
    EngineAdapter(GameMount mount, std::string save_root, const EngineConfig& config)
        : engine_(Engine::create(std::move(mount.vfs), std::move(save_root), config)) {}

    std::uint32_t frame_time_ms() const override { return engine_->config().frame_ms; }
    void set_output_rate(std::uint32_t hz) override {
        // The mixer's rate is signed, so the value is capped at INT32_MAX first; a larger one
        // would turn negative in the cast.
        engine_->mixer().output_rate = static_cast<std::int32_t>(std::min<std::uint32_t>(hz, INT32_MAX));
    }
    void set_text_scale(float scale) override {
        engine_->text().set_text_scale(scale);
        // The whole picture is marked dirty because a new scale can affect text anywhere on it,
        // not just in regions changed since the last frame.
        engine_->framebuffer().dirty.set_full();
    }
    void set_layout_tracking(bool on) override { engine_->text().layout_snapshot()->tracking.store(on); }
    TextRenderer* text_renderer() override { return &engine_->text(); }

    Result<bool> frame(std::uint32_t frame_ms, HostPlatform& platform, bool last) override {
        // The runtime's platform outlives the engine; commands that change screens use it too.
        platform_ = &platform;
        // The pointer is stored before the frame runs, so commands can use the platform even if
        // this first frame fails.
        return engine_->frame(frame_ms, platform, last);
    }

    void mixer_tick(std::uint32_t ms) override { engine_->mixer().tick(ms); }
    void mixer_render(std::uint64_t frames, AudioSink& sink) override {
        engine_->mixer().render(frames, sink, &engine_->vfs());
    }

    Status write_system_file(const LocalTime& when) override {
        return engine_->write_system_file(when);
    }

    std::uint64_t script_position() const override { return engine_->story_vm().pc(); }
    std::uint64_t frame_count() const override { return engine_->counters().frame_count; }
    std::int32_t mode_number() const override {
        const ModeId mode = engine_->current_mode();
        return mode_external_number(mode, mode.mode);
    }
    std::string mode_name() const override { return std::string(mode_display_name(engine_->current_mode().mode)); }
    std::string script_name() const override { return engine_->script_name(); }
    std::string message_text() const override { return engine_->message_text(); }
    std::shared_ptr<const std::string> shared_message_text() const override { return engine_->shared_message_text(); }
    const ReplaceStrings* replace_strings() const override { return &engine_->content().replace_strings; }
    std::optional<nlohmann::json> state_json() const override { return engine_->state_json(); }

    std::vector<std::string> take_debug_messages() override { return engine_->debug_messages().take_pending(); }
    std::vector<std::string> take_frame_warnings() override {
        std::vector<std::string> messages;
        // Flattens each warning to its message, the form in which the runtime logs it and stores
        // it as the last error.
        for (const FrameWarning& warning : engine_->take_frame_warnings()) messages.push_back(warning.message());
        return messages;
    }
    std::vector<std::string> take_warnings() override { return engine_->take_warnings();
    }
    std::vector<std::string> take_missing() override { return engine_->vfs().take_missing(); }

    bool skip_active() const override { return engine_->story().flags[StoryState::kHostSkip] != 0; }
    bool auto_active() const override { return engine_->auto_mode(); }
    bool cursor_shown() const override { return engine_->cursor().mouse_mode; }
    std::uint64_t pointer_warp_sequence() const override { return engine_->counters().pointer_warp_sequence; }
    const CursorImage* cursor_image() const override {
        const auto& image = engine_->cursor_picture().image;
        // The result points at the engine's own picture; the caller does not own it and gets null
        // when there is none.
        return image ? &*image : nullptr;
    }
    std::uint64_t cursor_image_serial() const override { return engine_->counters().cursor_image_serial; }

    Status apply_command(std::int32_t number, std::int32_t argument) override {
        switch (number) {
            case 3:
                // Stored as exactly 0 or 1 whatever non-zero argument arrives.
                engine_->story().flags[StoryState::kHostSkip] = argument != 0 ? 1 : 0;
                return {};
            case 4:
                // A negative argument flips the current setting, 0 turns auto mode off and a
                // positive one turns it on.
                engine_->set_auto_mode(argument < 0 ? !engine_->auto_mode() : argument != 0);
                return {};
            // Commands 7 to 10 ignore the argument: sending the same one again while its screen is
            // current closes it.
            case 7: return toggle_screen(mode_numbers::kBacklog);
            case 8: return toggle_screen(mode_numbers::kSave);
            case 9: return toggle_screen(mode_numbers::kLoad);
            case 10: return toggle_screen(mode_numbers::kConfig);
            // Negative slots become 0 before the cast, since -1 would otherwise turn into the
            // largest 64-bit number.
            case 11: return engine_->save_slot(static_cast<std::uint64_t>(std::max(argument, 0)));
            case 12:
                // Loading needs the platform and saving does not, so command 11 works before the
                // first frame while this one fails.
                if (platform_ == nullptr) return fail(EngineError::message("the engine has not run a frame"));
                return engine_->load_slot(static_cast<std::uint64_t>(std::max(argument, 0)), *platform_);
            case 14:
            case 15:
            case 16: {
                // Out-of-range values are pulled to the nearest end and not rejected: 130 sets
                // 100, and -5 sets 0.
                const std::int32_t volume = std::clamp(argument, 0, 100);
                SystemData& data = engine_->system_data();
                Mixer& mixer = engine_->mixer();
                // Each volume is stored twice, in the system data and in the mixer, and the two
                // must stay equal. Note that sound_volume pairs with the mixer's kSystem entry.
                if (number == 14) {
                    data.music_volume() = volume;
                    mixer.volumes[Mixer::kMusic] = volume;
                } else if (number == 15) {
                    data.sound_volume() = volume;
                    mixer.volumes[Mixer::kSystem] = volume;
                } else {
                    data.voice_volume() = volume;
                    mixer.volumes[Mixer::kVoice] = volume;
                }
                return {};
            }
            case 17:
                engine_->text().release_caches();
                return {};
            case 18:
                if (platform_ == nullptr) return fail(EngineError::message("the engine has not run a frame"));
                // Goes to the title from whatever mode is current, with the same final argument
                // toggle_screen uses when it opens a screen.
                engine_->change_mode(ModeId{mode_numbers::kTitle, 0}, *platform_, false);
                return {};
            case 20:
                engine_->set_skip_unread(argument != 0);
                return {};
            case 21:
                // A negative argument leaves the cursor as it is and still succeeds.
                if (argument >= 0) engine_->cursor().mouse_mode = argument != 0;
                return {};
            default:
                // Numbers without a case, such as 13 or 19, end here with an error that names
                // them.
                return fail(EngineError::message("Unknown Corvale command " + std::to_string(number) + "."));
        }
    }

    std::int32_t copy_text_layout(std::uint64_t* sequence, char* out, std::size_t capacity) override {
        return engine_->text().layout_snapshot()->copy_json(sequence, reinterpret_cast<std::uint8_t*>(out), capacity);
    }

private:
    // Opens the screen, or closes it when it is the current one (back to where it came from).
    Status toggle_screen(std::int32_t target) {
        if (platform_ == nullptr) return fail(EngineError::message("the engine has not run a frame"));
        const ModeId current = engine_->current_mode();
        // Only the mode number is compared, so the screen counts as open whatever the rest of the
        // current ModeId holds.
        if (current.mode != target) {
            engine_->change_mode(ModeId{target, 0}, *platform_, false);
            return {};
        }
        // The title is the fallback when the engine has no mode registered under the target
        // number.
        ModeId back{mode_numbers::kTitle, 0};
        if (const Mode* screen = engine_->modes().get(target)) {
            back = screen->return_target();
            // A screen whose return target is itself would never close. If the save screen names
            // kSave as its way back, the message mode is used in its place.
            if (back.mode == target) back = ModeId{mode_numbers::kPrintMessage, 0};
        }
        // Closing passes true where opening passes false, so the engine can tell a return from a
        // fresh entry.
        engine_->change_mode(back, *platform_, true);
        return {};
    }

    std::unique_ptr<Engine> engine_;
    // Set by frame and not owned; it must outlive the commands that use it.
    HostPlatform* platform_ = nullptr;
};

}  // namespace

// Has the signature of EngineFactory, so it can be passed wherever the runtime expects one. Mount
// and save root are moved through to the engine, while the config is passed by reference.
std::unique_ptr<RuntimeEngine> make_engine(GameMount mount, std::string save_root, const EngineConfig& config) {
    return std::make_unique<EngineAdapter>(std::move(mount), std::move(save_root), config);
}

}  // namespace corvale::capi
