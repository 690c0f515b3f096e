// Compiled scripts: load any bytes as a ".spt" (plain parameters), read its texts and cases,
// list it, and run it as the story and as a background script against a host that keeps
// plain variables, with a small statement limit per run. The story runs through the pre-decoded
// statements and again through the word interpreter alone; both must agree on everything a run
// leaves behind and on every variable access and call the host saw, in order. Then the same bytes as a game's start
// script (and as the script "sub") through the engine's own script running: its loads for
// SCRIPT, SUBSCRIPT and SCRIPTJUMP, the pass loop over the yields and the bridge to the game's
// variables and functions, for a few frames with clicks.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvale/archive/vfs.hpp"
#include "corvale/core/platform.hpp"
#include "corvale/engine/engine.hpp"
#include "corvale/engine/mode_id.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/script/disasm.hpp"
#include "corvale/script/program.hpp"
#include "corvale/script/vm.hpp"

namespace {

using namespace corvale;
using namespace corvale::vm;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

class FuzzHost final : public ScriptHost {
public:
    // A lending host hands out its storage below 4096 with every seventh number kept live, so
    // the evaluator's lent reads and writes run beside the calls; the results must not differ.
    explicit FuzzHost(bool lend = false) {
        if (!lend) {
            live_.clear();
            return;
        }
        for (std::size_t n = 0; n < kLent; n += 7) live_[n / 64] |= std::uint64_t{1} << (n % 64);
    }
    DirectVariables direct_variables() override {
        if (live_.empty()) return {};
        return DirectVariables{values_.data(), kLent, live_.data()};
    }
    const std::vector<std::int32_t>& values() const { return values_; }

    std::int32_t get_var(std::uint16_t n) override {
        note(1, n, values_[n]);
        return values_[n];
    }
    void set_var(std::uint16_t n, std::int32_t v) override {
        note(2, n, v);
        values_[n] = v;
    }
    std::int32_t get_operand_var(std::uint16_t n) override {
        note(3, n, values_[n]);
        return values_[n];
    }
    Status call_system_function(SystemCall call) override {
        ++system_calls;
        note(4, call.code, static_cast<std::int64_t>(call.arguments.size()));
        for (std::int32_t a : call.arguments) note(5, 0, a);
        if (call.text) note(6, call.text->size(), 0);
        // Code 0x3333FFFF fails, so error paths out of a call are exercised too.
        if (call.code == 0x3333FFFF) return fail(EngineError::message("host failure"));
        return {};
    }
    Status call_user_function(std::uint32_t code, std::span<const std::int32_t> args) override {
        ++user_calls;
        check(args.size() <= 256);
        note(7, code, static_cast<std::int64_t>(args.size()));
        for (std::int32_t a : args) note(5, 0, a);
        if (code == 0xFFFF) return fail(EngineError::message("host failure"));
        return {};
    }
    std::uint64_t system_calls = 0;
    std::uint64_t user_calls = 0;
    // Every host call in order, folded into one number; a lending host makes fewer variable
    // calls, so only runs against the same kind of host compare it.
    std::uint64_t events = 0;

private:
    void note(std::uint64_t op, std::uint64_t number, std::int64_t value) {
        for (std::uint64_t part : {op, number, static_cast<std::uint64_t>(value)}) {
            events = (events ^ part) * 0x100000001B3ull;
        }
    }

    static constexpr std::size_t kLent = 4096;
    std::vector<std::int32_t> values_ = std::vector<std::int32_t>(65536, 0);
    std::vector<std::uint64_t> live_ = std::vector<std::uint64_t>(kLent / 64, 0);
};

// Budgets per input: enough for every limit and yield path, small enough that a looping or
// heavy program (the common mutation) costs milliseconds, not a tenth of a second.
constexpr std::uint64_t kStepLimit = 2000;
constexpr std::uint64_t kWorkLimit = 50000;
constexpr int kRuns = 8;
constexpr int kEngineFrames = 8;

// The interpreter's state after one run.
struct RunState {
    std::uint64_t pc = 0;
    std::uint64_t depth = 0;
    std::uint64_t step_count = 0;
    std::vector<std::uint64_t> return_positions;
    std::vector<std::int32_t> call_ids;
    std::vector<std::uint64_t> trace;  // position, kind and code of each entry
    std::string error_text;
    friend bool operator==(const RunState&, const RunState&) = default;
};

RunState state_of(const ScriptVm& vm, const Result<VmYield>& result) {
    RunState s;
    s.pc = vm.pc();
    s.depth = vm.depth();
    s.step_count = vm.step_count();
    s.return_positions.assign(vm.return_positions().begin(), vm.return_positions().end());
    s.call_ids.assign(vm.call_ids().begin(), vm.call_ids().end());
    for (const TraceEntry& e : vm.trace()) s.trace.insert(s.trace.end(), {e.position, e.kind, e.code});
    if (!result) s.error_text = result.error().display();
    return s;
}

// What a story run did, to compare a lending host's run with a calling host's and the
// pre-decoded statements with the word interpreter.
struct Outcome {
    std::vector<Result<VmYield>> results;
    std::vector<RunState> states;
    std::vector<std::int32_t> values;
    std::uint64_t system_calls = 0;
    std::uint64_t user_calls = 0;
    std::uint64_t events = 0;
};

Outcome run_story(const ScriptProgramRef& program, bool lend, bool predecoded) {
    ScriptVm vm(program);
    vm.set_step_limit(kStepLimit);
    vm.set_work_limit(kWorkLimit);
    vm.set_use_predecoded(predecoded);
    FuzzHost host(lend);
    Outcome outcome;
    const auto finish = [&] {
        outcome.values = host.values();
        outcome.system_calls = host.system_calls;
        outcome.user_calls = host.user_calls;
        outcome.events = host.events;
        return std::move(outcome);
    };
    for (int i = 0; i < kRuns; ++i) {
        auto result = vm.run(host);
        outcome.results.push_back(result);
        outcome.states.push_back(state_of(vm, result));
        check(vm.depth() <= ScriptVm::kMaxOpenCalls);
        check(vm.trace_length() <= ScriptVm::kTraceCapacity);
        if (!result) {
            // Host failures (code 0x3333FFFF) come back unchanged, with their own kind.
            check(result.error().kind() == EngineError::Kind::Script ||
                  result.error().kind() == EngineError::Kind::Message);
            (void)disasm::window(*program, vm.pc(), 5);
            return finish();
        }
        if (const auto* select = result->get<VmYield::Select>()) {
            check(select->choices.size() <= program->word_count());
            // Continue at a case the way the engine does after a choice.
            if (auto next = program->find_case(vm.pc(), select->selection_number)) vm.set_pc(*next);
        }
        if (const auto* print = result->get<VmYield::Print>()) (void)program->message(print->message_index);
        if (result->is<VmYield::End>() || result->is<VmYield::Next>()) return finish();
    }
    return finish();
}

void run_background(const ScriptProgramRef& program) {
    ScriptVm vm(program);
    vm.set_step_limit(kStepLimit);
    vm.set_work_limit(kWorkLimit);
    FuzzHost host;
    BackgroundWait wait;
    for (int frame = 0; frame < kRuns; ++frame) {
        if (frame > 0) {
            wait.counter = wait.kind == 1 ? std::min(wait.counter + 1, wait.target)
                                          : std::max(wait.counter - 1, 0);
        }
        auto finished = vm.run_background(wait, frame == 0, true, host);
        if (!finished || *finished) return;
    }
}

class FuzzPlatform final : public HostPlatform {
public:
    const Clock& clock() const override { return clock_; }
    Clock& clock_mut() override { return clock_; }
    InputSnapshot take_input() override {
        // Every other frame a click, so messages go on and choices pick.
        InputSnapshot input;
        if (++frames_ % 2 == 0) {
            input.buttons_pressed = InputSnapshot::kButtonLeft;
            input.buttons_down = InputSnapshot::kButtonLeft;
        }
        return input;
    }
    void present(std::uint32_t width, std::uint32_t height, std::span<const std::uint32_t> pixels) override {
        check(pixels.size() == static_cast<std::size_t>(width) * height);
    }
    void push_event(PlatformEvent) override {}
    AudioSink& audio_sink() override { return sink_; }
    MoviePlayer& movie_player() override { return movies_; }
    AchievementSink& achievements() override { return achievements_; }

private:
    struct FixedClock final : Clock {
        std::uint64_t now_millis() const override { return 0; }
        LocalTime now_local() const override { return LocalTime{2026, 12, 16, 3, 6, 0, 0, 0}; }
    };
    struct NullSink final : AudioSink {
        std::uint32_t sample_rate() const override { return 44100; }
        void write_samples(std::span<const std::int16_t>) override {}
        void host_music_play(const std::string&, std::int32_t) override {}
        void host_music_stop() override {}
        void host_music_set(std::int32_t) override {}
        void host_music_stop_alt() override {}
    };
    struct NullMovies final : MoviePlayer {
        bool play(const std::string&, std::int32_t) override { return false; }
        bool tick(std::uint32_t) override { return false; }
        bool is_playing() const override { return false; }
        void stop() override {}
        std::optional<Frame> current_frame() override { return std::nullopt; }
    };
    struct NullAchievements final : AchievementSink {
        void set_progress(std::int32_t, std::int32_t) override {}
        void flush() override {}
    };
    FixedClock clock_;
    NullSink sink_;
    NullMovies movies_;
    NullAchievements achievements_;
    int frames_ = 0;
};

// One game folder for the whole fuzzing run: the boot screen starts the script at once.
const fixtures::TempDir& game_folder() {
    static const fixtures::TempDir dir = [] {
        fixtures::TempDir d;
        d.write_file("init/nothing.xtx", fixtures::settings_file({{"startupJumpScriptFlag", "1"}}));
        return d;
    }();
    return dir;
}

void run_engine(const std::uint8_t* data, std::size_t size) {
    const fixtures::TempDir& game = game_folder();
    game.write_file("spt/start.spt", ByteView(data, size));
    game.write_file("spt/sub.spt", ByteView(data, size));
    auto vfs = Vfs::open(game.path());
    check(vfs.has_value());
    EngineConfig config;
    config.start_script = "start";
    config.initial_mode = mode_numbers::kNothing;
    config.width = 32;
    config.height = 24;
    config.frame_ms = 16;
    config.seed = 1;
    config.script_step_limit = kStepLimit;
    config.script_work_limit = kWorkLimit;
    auto engine = Engine::create(std::move(*vfs), game.path() / "sav", std::move(config));
    FuzzPlatform platform;
    for (int frame = 0; frame < kEngineFrames; ++frame) {
        auto quit = engine->frame(16, platform, true);
        // A script failure is the frame's error, which ends the game at the host; the engine
        // still reports its state.
        if (!quit) {
            (void)engine->state_json();
            break;
        }
        if (*quit) break;
    }
    check(engine->script_stack().size() <= 3);
    check(engine->script_cache().size() <= ScriptCache::kMaxPrograms);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto loaded = ScriptProgram::load(ByteView(data, size), 0, 0, 0);
    if (!loaded) {
        check(loaded.error().kind() == EngineError::Kind::InvalidFormat);
        return 0;
    }
    auto program = std::make_shared<const ScriptProgram>(std::move(*loaded));

    for (std::int32_t k = -1; k < 8; ++k) {
        (void)program->message(k);
        (void)program->string(k);
        (void)program->string_bytes(k);
    }
    for (std::uint64_t p : {std::uint64_t{0}, std::uint64_t{program->header_length()}, program->word_count() / 2}) {
        (void)program->find_case(p, 1);
        (void)disasm::window(*program, p, 5);
    }
    const Outcome called = run_story(program, false, true);
    const Outcome lent = run_story(program, true, true);
    check(called.results == lent.results);
    check(called.states == lent.states);
    check(called.values == lent.values);
    check(called.system_calls == lent.system_calls && called.user_calls == lent.user_calls);
    for (const Outcome* decoded : {&called, &lent}) {
        const Outcome words = run_story(program, decoded == &lent, false);
        check(decoded->results == words.results);
        check(decoded->states == words.states);
        check(decoded->values == words.values);
        check(decoded->events == words.events);
    }
    run_background(program);
    run_engine(data, size);
    return 0;
}
