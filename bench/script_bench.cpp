// Statements per second of the interpreter on a loop-heavy script (arithmetic, variable reads
// and writes, a sub-routine call per iteration) against a host that keeps plain variables,
// and the same work as a plain C++ loop over a std::vector<int32_t>. The script benchmark
// reports the median CPU time of one loop iteration (the primary figure,
// script_ns_per_iteration) and that time relative to the plain loop measured in the same run as
// "ratio_to_native"; the Words variants run the same statements without the pre-decoded form.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

#include "corvale/fixtures/script_assembler.hpp"
#include "corvale/script/program.hpp"
#include "corvale/script/vm.hpp"

namespace {

using namespace corvale;
using namespace corvale::vm;
using namespace corvale::fixtures::spt;

constexpr std::int32_t kIterations = 10000;

// Plain variables; `lend` hands them to the interpreter as direct storage, as the engine's
// variable array can be, else every access is a virtual call.
class PlainHost final : public ScriptHost {
public:
    explicit PlainHost(bool lend) : lend_(lend) {}
    std::int32_t get_var(std::uint16_t n) override { return values[n]; }
    void set_var(std::uint16_t n, std::int32_t v) override { values[n] = v; }
    std::int32_t get_operand_var(std::uint16_t n) override { return values[n]; }
    Status call_system_function(SystemCall) override { return {}; }
    Status call_user_function(std::uint32_t, std::span<const std::int32_t>) override { return {}; }
    DirectVariables direct_variables() override {
        if (!lend_) return {};
        return {values.data(), values.size(), nullptr};
    }
    std::vector<std::int32_t> values = std::vector<std::int32_t>(65536, 0);

private:
    bool lend_;
};

// i = v1, acc = v2, calls = v3, iteration limit = v4, v100 = acc ^ i (read through get_var).
//   WHILE i < limit {
//     acc = acc + i * 3 % 7
//     v100 = acc ^ i
//     SUB 0            ; calls += 1
//     i += 1
//     GOTO top
//   }
//   END
std::shared_ptr<const ScriptProgram> loop_program() {
    fixtures::ScriptAssembler a;
    const auto top = a.new_label();
    a.bind(top);
    a.while_(rpn({var(1), var(4), cmp('<')}));
    a.block_open();
    a.calcu(rpn({var(2), var(2), var(1), imm(3), op('*'), imm(7), op('%'), op('+'), op('=')}));
    a.calcu(rpn({var(100), var(2), var(1), op('^'), op('=')}));
    a.sub(0);
    a.calcu(rpn({var(1), imm(1), op_eq('+')}));
    a.goto_(top);
    a.block_close();
    a.end();
    a.sub_entry(0);
    a.calcu(rpn({var(3), imm(1), op_eq('+')}));
    a.return_();
    auto program = ScriptProgram::parse(a.words());
    if (!program) std::abort();
    return std::make_shared<const ScriptProgram>(std::move(*program));
}

// The sub-routine of the plain loop: a real call, as SUB is one in the script.
[[gnu::noinline]] void count_call(std::vector<std::int32_t>& v) { v[3] += 1; }

// The script's loop as plain C++ over the same kind of variable store. The compiler barrier at
// the end of each iteration costs no instruction; it keeps the variables in the store from one
// iteration to the next, as they are between script statements, instead of letting the
// compiler carry them in registers or fold the loop into a vectorised sum the script could
// never be compared to.
void native_loop(std::vector<std::int32_t>& v) {
    while (v[1] < v[4]) {
        v[2] = v[2] + v[1] * 3 % 7;
        v[100] = v[2] ^ v[1];
        count_call(v);
        v[1] += 1;
        benchmark::ClobberMemory();
    }
}

// Both loops start from the same variables on every run (the sum would overflow otherwise).
void reset(std::vector<std::int32_t>& v) {
    v[1] = 0;
    v[2] = 0;
    v[3] = 0;
    v[100] = 0;
    v[4] = kIterations;
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// The thread's own CPU time: the machine is shared, and a run that waits for a core must not
// count the wait.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double seconds_since(double t0) { return cpu_seconds() - t0; }

// Median of samples, as the script loop is reported, so that a run disturbed by other work on
// the machine moves neither figure. A plain run is short beside reading the CPU clock, so each
// sample times several.
double native_ns_per_iteration() {
    constexpr int kRunsPerSample = 16;
    std::vector<std::int32_t> v(65536, 0);
    std::vector<double> runs;
    for (int round = 0; round < 201; ++round) {
        const double t0 = cpu_seconds();
        for (int k = 0; k < kRunsPerSample; ++k) {
            reset(v);
            benchmark::ClobberMemory();
            native_loop(v);
            benchmark::DoNotOptimize(v.data());
            benchmark::ClobberMemory();
        }
        runs.push_back(seconds_since(t0) / kRunsPerSample);
    }
    return median(std::move(runs)) * 1e9 / kIterations;
}

bool run_script(const ScriptProgramRef& program, PlainHost& host, std::uint64_t& statements,
                bool predecoded) {
    reset(host.values);
    ScriptVm vm(program);
    vm.set_use_predecoded(predecoded);
    auto result = vm.run(host);
    statements += vm.step_count();
    return result && result->is<VmYield::End>();
}

void BM_NativeLoop(benchmark::State& state) {
    std::vector<std::int32_t> v(65536, 0);
    for (auto _ : state) {
        reset(v);
        benchmark::ClobberMemory();
        native_loop(v);
        benchmark::DoNotOptimize(v.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kIterations);
}
BENCHMARK(BM_NativeLoop);

void script_loop(benchmark::State& state, bool lend, bool predecoded = true) {
    const auto program = loop_program();
    PlainHost host(lend);

    // Both loops must end with the same variables, or the comparison means nothing.
    std::vector<std::int32_t> expected(65536, 0);
    reset(expected);
    native_loop(expected);
    std::uint64_t statements = 0;
    if (!run_script(program, host, statements, predecoded) || host.values != expected) {
        state.SkipWithError("script and plain loop disagree");
        return;
    }

    statements = 0;
    std::vector<double> runs;
    for (auto _ : state) {
        const double t0 = cpu_seconds();
        if (!run_script(program, host, statements, predecoded)) {
            state.SkipWithError("script did not run to its end");
            return;
        }
        runs.push_back(seconds_since(t0));
    }
    const double script_ns = median(std::move(runs)) * 1e9 / kIterations;
    const double native_ns = native_ns_per_iteration();
    state.counters["statements_per_s"] =
        benchmark::Counter(static_cast<double>(statements), benchmark::Counter::kIsRate);
    state.counters["script_ns_per_iteration"] = script_ns;
    state.counters["native_ns_per_iteration"] = native_ns;
    state.counters["ratio_to_native"] = script_ns / native_ns;
    state.SetItemsProcessed(state.iterations() * kIterations);
}

void BM_ScriptLoop(benchmark::State& state) { script_loop(state, true); }
BENCHMARK(BM_ScriptLoop);

// The same with every variable access a virtual call to the host.
void BM_ScriptLoopHostCalls(benchmark::State& state) { script_loop(state, false); }
BENCHMARK(BM_ScriptLoopHostCalls);

// Both again with every statement read from its words, as programs the pre-decoded form does
// not cover run.
void BM_ScriptLoopWords(benchmark::State& state) { script_loop(state, true, false); }
BENCHMARK(BM_ScriptLoopWords);
void BM_ScriptLoopHostCallsWords(benchmark::State& state) { script_loop(state, false, false); }
BENCHMARK(BM_ScriptLoopHostCallsWords);

// How long the work guard lets a hostile run go at its default limit: a loop whose every pass
// evaluates a 100,001-token expression ends with the guard's error, not by the statement limit.
// The baseline in the same run is a long valid one (140,000 passes of a 511-token assignment,
// which the guard must let through); "ratio_to_valid" is the hostile run's time over it.
ScriptProgramRef heavy_loop(int operands, std::int32_t passes) {
    std::vector<std::uint32_t> tokens{var(2), imm(1)};
    for (int i = 1; i < operands; ++i) {
        tokens.push_back(imm(1));
        tokens.push_back(op('+'));
    }
    tokens.push_back(op('='));
    fixtures::ScriptAssembler a;
    const auto limit = a.constant(passes);
    const auto top = a.new_label();
    a.bind(top);
    a.while_(rpn({var(1), cst(static_cast<std::uint32_t>(limit)), cmp('<')}));
    a.block_open();
    a.calcu(rpn(tokens));
    a.calcu(rpn({var(1), imm(1), op_eq('+')}));
    a.goto_(top);
    a.block_close();
    a.end();
    auto program = ScriptProgram::parse(a.words());
    if (!program) std::abort();
    return std::make_shared<const ScriptProgram>(std::move(*program));
}

void BM_HostileRunUntilTheWorkGuard(benchmark::State& state) {
    const auto valid = heavy_loop(255, 140'000);
    const auto hostile = heavy_loop(50'001, 1'000'000);
    PlainHost host(true);
    std::vector<double> valid_runs;
    std::vector<double> hostile_runs;
    for (auto _ : state) {
        reset(host.values);
        double t0 = cpu_seconds();
        ScriptVm good(valid);
        if (auto r = good.run(host); !r || !r->is<VmYield::End>()) {
            state.SkipWithError("the long valid run did not reach its end");
            return;
        }
        valid_runs.push_back(seconds_since(t0));
        reset(host.values);
        t0 = cpu_seconds();
        ScriptVm bad(hostile);
        if (auto r = bad.run(host); r || r.error().text().find("work limit") == std::string::npos) {
            state.SkipWithError("the hostile run did not stop at the work guard");
            return;
        }
        hostile_runs.push_back(seconds_since(t0));
    }
    const double valid_s = median(std::move(valid_runs));
    const double hostile_s = median(std::move(hostile_runs));
    state.counters["valid_s"] = valid_s;
    state.counters["hostile_s"] = hostile_s;
    state.counters["ratio_to_valid"] = hostile_s / valid_s;
}
BENCHMARK(BM_HostileRunUntilTheWorkGuard)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
