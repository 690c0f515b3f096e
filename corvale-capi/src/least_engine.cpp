// The least engine: what start runs until the engine object is wired in behind RuntimeEngine.
// It keeps the real frame and audio paths busy (a black frame of the configured size on every
// drawing frame, silence from a mixer that has no channels) so that the runtime's pacing, ring
// and hand-over arithmetic run for real; it plays no game.

#include <vector>

#include "runtime.hpp"

namespace corvale::capi {

namespace {

class LeastEngine final : public RuntimeEngine {
public:
    LeastEngine(GameMount mount, std::string save_root, const EngineConfig& config)
        : mount_(std::move(mount)),
          save_root_(std::move(save_root)),
          config_(config),
          black_(static_cast<std::size_t>(config.width) * config.height, 0u) {}

    std::uint32_t frame_time_ms() const override { return config_.frame_ms; }
    void set_output_rate(std::uint32_t hz) override { output_rate_ = hz; }
    void set_text_scale(float) override {}
    void set_layout_tracking(bool) override {}

    Result<bool> frame(std::uint32_t, HostPlatform& platform, bool last) override {
        const InputSnapshot input = platform.take_input();
        if (frames_ != UINT64_MAX) ++frames_;
        if (last) platform.present(config_.width, config_.height, black_);
        return input.quit;
    }

    void mixer_tick(std::uint32_t) override {}
    void mixer_render(std::uint64_t frames, AudioSink& sink) override {
        silence_.assign(static_cast<std::size_t>(frames) * 2, 0);
        sink.write_samples(silence_);
    }

    // There is no system data to write yet.
    Status write_system_file(const LocalTime&) override { return {}; }

    std::uint64_t script_position() const override { return 0; }
    std::uint64_t frame_count() const override { return frames_; }
    // It stays on the screen it was started with, the logo (script number 2).
    std::int32_t mode_number() const override { return 2; }
    std::string mode_name() const override { return "logo"; }
    std::string script_name() const override { return config_.start_script; }
    std::string message_text() const override { return {}; }
    const ReplaceStrings* replace_strings() const override { return nullptr; }
    std::optional<nlohmann::json> state_json() const override { return std::nullopt; }
    std::vector<std::string> take_debug_messages() override { return {}; }
    std::vector<std::string> take_missing() override { return mount_.vfs.take_missing(); }

    bool skip_active() const override { return skip_; }
    bool auto_active() const override { return auto_; }
    bool cursor_shown() const override { return cursor_shown_; }
    std::uint64_t pointer_warp_sequence() const override { return 0; }
    const CursorImage* cursor_image() const override { return nullptr; }
    std::uint64_t cursor_image_serial() const override { return 0; }

    Status apply_command(std::int32_t number, std::int32_t argument) override {
        switch (number) {
            case 3: skip_ = argument != 0; return {};
            case 4: auto_ = argument < 0 ? !auto_ : argument != 0; return {};
            case 20: skip_unread_ = argument != 0; return {};
            case 21: cursor_shown_ = argument != 0; return {};
            case 14: case 15: case 16: volumes_[number - 14] = argument; return {};
            case 17: return {};
            default:
                return fail(EngineError::unsupported("command " + std::to_string(number) + " needs the game screens"));
        }
    }

    std::int32_t copy_text_layout(std::uint64_t* sequence, char* out, std::size_t capacity) override {
        if (sequence != nullptr) *sequence = 0;
        if (out != nullptr && capacity != 0) out[0] = '\0';
        return 0;
    }

private:
    GameMount mount_;
    std::string save_root_;
    EngineConfig config_;
    std::vector<std::uint32_t> black_;
    std::vector<std::int16_t> silence_;
    std::uint32_t output_rate_ = 44100;
    std::uint64_t frames_ = 0;
    bool skip_ = false;
    bool auto_ = false;
    bool skip_unread_ = false;
    bool cursor_shown_ = true;
    std::int32_t volumes_[3] = {100, 100, 100};
};

}  // namespace

std::unique_ptr<RuntimeEngine> make_least_engine(GameMount mount, std::string save_root, const EngineConfig& config) {
    return std::make_unique<LeastEngine>(std::move(mount), std::move(save_root), config);
}

}  // namespace corvale::capi
