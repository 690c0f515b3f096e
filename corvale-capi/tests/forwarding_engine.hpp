#pragma once

// An engine that hands every call to the engine it wraps, for tests and benchmarks that change or
// time a few calls and leave the rest alone: derive, override those, call ForwardingEngine's for
// the original.

#include <memory>
#include <utility>

#include "corvale/capi/runtime_engine.hpp"

namespace corvale::capi::testing {

class ForwardingEngine : public RuntimeEngine {
public:
    explicit ForwardingEngine(std::unique_ptr<RuntimeEngine> inner) : inner_(std::move(inner)) {}

    std::uint32_t frame_time_ms() const override { return inner_->frame_time_ms(); }
    void set_output_rate(std::uint32_t hz) override { inner_->set_output_rate(hz); }
    void set_text_scale(float scale) override { inner_->set_text_scale(scale); }
    void set_layout_tracking(bool on) override { inner_->set_layout_tracking(on); }
    TextRenderer* text_renderer() override { return inner_->text_renderer(); }
    Result<bool> frame(std::uint32_t frame_ms, HostPlatform& platform, bool last) override {
        return inner_->frame(frame_ms, platform, last);
    }
    void mixer_tick(std::uint32_t ms) override { inner_->mixer_tick(ms); }
    void mixer_render(std::uint64_t frames, AudioSink& sink) override { inner_->mixer_render(frames, sink); }
    Status write_system_file(const LocalTime& when) override { return inner_->write_system_file(when); }
    std::uint64_t script_position() const override { return inner_->script_position(); }
    std::uint64_t frame_count() const override { return inner_->frame_count(); }
    std::int32_t mode_number() const override { return inner_->mode_number(); }
    std::string mode_name() const override { return inner_->mode_name(); }
    std::string script_name() const override { return inner_->script_name(); }
    std::string message_text() const override { return inner_->message_text(); }
    std::shared_ptr<const std::string> shared_message_text() const override { return inner_->shared_message_text(); }
    const ReplaceStrings* replace_strings() const override { return inner_->replace_strings(); }
    std::optional<nlohmann::json> state_json() const override { return inner_->state_json(); }
    std::vector<std::string> take_debug_messages() override { return inner_->take_debug_messages(); }
    std::vector<std::string> take_frame_warnings() override { return inner_->take_frame_warnings(); }
    std::vector<std::string> take_warnings() override { return inner_->take_warnings(); }
    std::vector<std::string> take_missing() override { return inner_->take_missing(); }
    bool skip_active() const override { return inner_->skip_active(); }
    bool auto_active() const override { return inner_->auto_active(); }
    bool cursor_shown() const override { return inner_->cursor_shown(); }
    std::uint64_t pointer_warp_sequence() const override { return inner_->pointer_warp_sequence(); }
    const CursorImage* cursor_image() const override { return inner_->cursor_image(); }
    std::uint64_t cursor_image_serial() const override { return inner_->cursor_image_serial(); }
    Status apply_command(std::int32_t number, std::int32_t argument) override {
        return inner_->apply_command(number, argument);
    }
    std::int32_t copy_text_layout(std::uint64_t* sequence, char* out, std::size_t capacity) override {
        return inner_->copy_text_layout(sequence, out, capacity);
    }

protected:
    // For a wrapper whose own members the wrapped engine points into: its destructor releases the
    // engine first, as the base would only do after those members are gone.
    void release_inner() { inner_.reset(); }

private:
    std::unique_ptr<RuntimeEngine> inner_;
};

}  // namespace corvale::capi::testing
