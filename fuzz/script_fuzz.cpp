// Compiled scripts: load any bytes as a ".spt" (plain parameters), read its texts and cases,
// list it, and run it as the story and as a background script against a host that keeps
// plain variables, with a small statement limit per run.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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

    std::int32_t get_var(std::uint16_t n) override { return values_[n]; }
    void set_var(std::uint16_t n, std::int32_t v) override { values_[n] = v; }
    std::int32_t get_operand_var(std::uint16_t n) override { return values_[n]; }
    Status call_system_function(SystemCall call) override {
        ++system_calls;
        // Code 0x3333FFFF fails, so error paths out of a call are exercised too.
        if (call.code == 0x3333FFFF) return fail(EngineError::message("host failure"));
        return {};
    }
    Status call_user_function(std::uint32_t code, std::span<const std::int32_t> args) override {
        ++user_calls;
        check(args.size() <= 256);
        if (code == 0xFFFF) return fail(EngineError::message("host failure"));
        return {};
    }
    std::uint64_t system_calls = 0;
    std::uint64_t user_calls = 0;

private:
    static constexpr std::size_t kLent = 4096;
    std::vector<std::int32_t> values_ = std::vector<std::int32_t>(65536, 0);
    std::vector<std::uint64_t> live_ = std::vector<std::uint64_t>(kLent / 64, 0);
};

constexpr std::uint64_t kStepLimit = 20000;
constexpr std::uint64_t kWorkLimit = 1000000;
constexpr int kRuns = 24;

// What a story run did, to compare a lending host's run with a calling host's.
struct Outcome {
    std::vector<Result<VmYield>> results;
    std::vector<std::int32_t> values;
    std::uint64_t system_calls = 0;
    std::uint64_t user_calls = 0;
};

Outcome run_story(const ScriptProgramRef& program, bool lend) {
    ScriptVm vm(program);
    vm.set_step_limit(kStepLimit);
    vm.set_work_limit(kWorkLimit);
    FuzzHost host(lend);
    Outcome outcome;
    const auto finish = [&] {
        outcome.values = host.values();
        outcome.system_calls = host.system_calls;
        outcome.user_calls = host.user_calls;
        return std::move(outcome);
    };
    for (int i = 0; i < kRuns; ++i) {
        auto result = vm.run(host);
        outcome.results.push_back(result);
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
    const Outcome called = run_story(program, false);
    const Outcome lent = run_story(program, true);
    check(called.results == lent.results);
    check(called.values == lent.values);
    check(called.system_calls == lent.system_calls && called.user_calls == lent.user_calls);
    run_background(program);
    return 0;
}
