/*
 * Lets a test run the real runtime over an engine it steers and watches through one shared
 * EngineLog. FakeRuntime creates the runtime, then installs a factory that gives each new
 * FakeEngine the same log, so this must happen before pvcorvale_start builds the engine. The test
 * writes to the log to choose frame results, texts and failures, and reads from it what the
 * runtime asked for. As the log is shared, it can be changed while the engine runs and read after
 * the engine is gone. Log lines from the runtime come back through the sink callback into
 * FakeRuntime::lines.
 */
#pragma once

// A scripted engine behind the runtime's engine interface, so the runtime's arithmetic can be
// checked without a game: frames follow a script of outcomes, the mixer renders a ramp and
// every call is recorded.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "corvale/capi/runtime_engine.hpp"
#include "corvale/text/markup.hpp"
#include "runtime.hpp"

namespace corvale::capi::testing {

// How one frame ends: Run returns false, Quit returns true, Fail returns an error result and Throw
// raises a C++ exception, which tests that the runtime copes with both kinds of failure.
enum class Outcome { Run, Quit, Fail, Throw };

// Holds both directions of the conversation: fields a test sets to steer the engine, such as
// script, fail_system_write and message, and records the engine fills, such as frames, renders and
// commands.
struct EngineLog {
    std::uint32_t frame_time_ms = 16;
    // Each frame takes one entry from the front. With {Run, Fail} the second frame fails and the
    // third runs normally again.
    std::deque<Outcome> script;  // empty: Run
    std::vector<std::pair<std::uint32_t, bool>> frames;  // (ms, last)
    std::vector<std::uint32_t> mixer_ticks;
    std::vector<std::uint64_t> renders;
    std::uint32_t output_rate = 0;
    int system_writes = 0;
    bool fail_system_write = false;
    std::uint64_t script_position = 0;
    std::vector<std::string> debug;
    std::vector<std::string> missing;
    std::int16_t next_sample = 1;
    // Set by the engine's destructor. It can be read afterwards because the log doesn't belong to
    // the engine alone.
    bool destroyed = false;
    std::optional<CursorImage> cursor;
    std::uint64_t cursor_serial = 0;
    std::uint64_t warp_sequence = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> commands;
    std::string message;
    // When set, the message as an engine that shares its text hands it over (message is then unused).
    std::shared_ptr<const std::string> shared_message;
    std::shared_ptr<ReplaceStrings> strings;
    bool cursor_shown = true;
};

class FakeEngine final : public RuntimeEngine {
public:
    FakeEngine(std::shared_ptr<EngineLog> log, const EngineConfig& config) : log_(std::move(log)), config_(config) {}
    ~FakeEngine() override { log_->destroyed = true; }

    std::uint32_t frame_time_ms() const override { return log_->frame_time_ms; }
    void set_output_rate(std::uint32_t hz) override { log_->output_rate = hz; }
    void set_text_scale(float) override {}
    void set_layout_tracking(bool) override {}

    Result<bool> frame(std::uint32_t ms, HostPlatform& platform, bool last) override {
        // Recorded before the outcome is looked at, so frames that fail or throw are in the list
        // too and count in frame_count.
        log_->frames.emplace_back(ms, last);
        Outcome o = Outcome::Run;
        if (!log_->script.empty()) {
            o = log_->script.front();
            // Removed before the switch, as the Throw case leaves the function there and the same
            // entry would otherwise be met again by the next frame.
            log_->script.pop_front();
        }
        switch (o) {
            case Outcome::Quit: return true;
            case Outcome::Fail: return fail(EngineError::script(12, "bad opcode"));
            case Outcome::Throw: throw std::runtime_error("boom");
            case Outcome::Run: break;
        }
        // A picture is presented just for the last frame of a batch, and not for one that quits or
        // fails, since those have left the function by now. At the default 8x4 it has 32 pixels of
        // one colour.
        if (last) {
            std::vector<std::uint32_t> px(static_cast<std::size_t>(config_.width) * config_.height, 0x00102030);
            platform.present(config_.width, config_.height, px);
        }
        return false;
    }

    void mixer_tick(std::uint32_t ms) override { log_->mixer_ticks.push_back(ms); }
    void mixer_render(std::uint64_t frames, AudioSink& sink) override {
        log_->renders.push_back(frames);
        std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * 2);
        // Two samples a frame, numbered on across calls: a first render of 2 frames gives 1 to 4
        // and the next begins at 5. A gap or repeat in the host's output therefore shows up as a
        // jump in the numbers.
        for (auto& s : samples) s = log_->next_sample++;
        sink.write_samples(samples);
    }
    Status write_system_file(const LocalTime&) override {
        // Counted before the failure is decided, so failed attempts are included.
        ++log_->system_writes;
        if (log_->fail_system_write) return fail(EngineError::io("disk full"));
        return {};
    }
    std::uint64_t script_position() const override { return log_->script_position; }
    std::uint64_t frame_count() const override { return log_->frames.size(); }
    std::int32_t mode_number() const override { return 1; }
    std::string mode_name() const override { return "nothing"; }
    std::string script_name() const override { return "spt/start"; }
    std::string message_text() const override {
        return log_->shared_message ? *log_->shared_message : log_->message;
    }
    std::shared_ptr<const std::string> shared_message_text() const override {
        // Hands over the test's own pointer, so a test can tell sharing from copying by comparing
        // addresses. Without one the base class's behaviour is kept.
        return log_->shared_message ? log_->shared_message : RuntimeEngine::shared_message_text();
    }
    const ReplaceStrings* replace_strings() const override { return log_->strings.get(); }
    std::optional<nlohmann::json> state_json() const override { return std::nullopt; }
    // The exchange empties the list as it returns it, so each message is delivered once.
    std::vector<std::string> take_debug_messages() override { return std::exchange(log_->debug, {}); }
    std::vector<std::string> take_missing() override { return std::exchange(log_->missing, {}); }
    bool skip_active() const override { return false; }
    bool auto_active() const override { return false; }
    bool cursor_shown() const override { return log_->cursor_shown; }
    std::uint64_t pointer_warp_sequence() const override { return log_->warp_sequence; }
    const CursorImage* cursor_image() const override { return log_->cursor ? &*log_->cursor : nullptr; }
    std::uint64_t cursor_image_serial() const override { return log_->cursor_serial; }
    Status apply_command(std::int32_t number, std::int32_t argument) override {
        log_->commands.emplace_back(number, argument);
        return {};
    }
    std::int32_t copy_text_layout(std::uint64_t*, char*, std::size_t) override { return 0; }

private:
    std::shared_ptr<EngineLog> log_;
    EngineConfig config_;
};

// A runtime over a real folder with the fake engine installed; destroyed with the fixture.
struct LogLine {
    std::int32_t level;
    std::string text;
};

struct FakeRuntime {
    FakeRuntime(const std::string& root, std::int32_t rate, std::int32_t frame_ms = 16, std::int32_t width = 8,
                std::int32_t height = 4) {
        CreateConfig cfg{};
        cfg.game_root = root.c_str();
        cfg.width = width;
        cfg.height = height;
        cfg.frame_ms = frame_ms;
        cfg.sample_rate = rate;
        // The runtime is given this object's address for its log callback, so a FakeRuntime must
        // stay where it was built. The members are initialised before this body runs, so lines
        // logged during create already have a vector to go to.
        rt = pvcorvale_create(&cfg, &FakeRuntime::sink, this);
        // Start takes the frame time from the engine, so the two must agree; with frame_ms 20 and
        // without this line the engine would still report 16.
        engine->frame_time_ms = static_cast<std::uint32_t>(frame_ms);
        // A local copy lets the factory hold the log itself instead of capturing this.
        auto log = engine;
        rt->engine_factory = [log](GameMount, std::string, const EngineConfig& config) {
            return std::make_unique<FakeEngine>(log, config);
        };
    }
    // Runs before the members are destroyed, so the log and lines are still there for whatever the
    // runtime does while closing down.
    ~FakeRuntime() { pvcorvale_destroy(rt); }

    static void sink(void* self, std::int32_t level, const char* text) {
        static_cast<FakeRuntime*>(self)->lines.push_back({level, text});
    }

    std::shared_ptr<EngineLog> engine = std::make_shared<EngineLog>();
    RuntimeContext* rt = nullptr;
    std::vector<LogLine> lines;
};

}  // namespace corvale::capi::testing
