// What loading a compiled script costs at the size cap, for the statement shapes whose decoded
// form is largest per byte of the file: the time of ScriptProgram::load per byte of the file
// ("ns_per_byte", CPU time) and the most heap it holds at once above the file's own buffer, per byte
// ("peak_heap_per_byte"; the engine also holds the file's bytes while it loads, so the whole
// cost is one more). Single runs: the work is tens of milliseconds or more and the shapes are
// many.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/large_script.hpp"
#include "corvale/script/program.hpp"

namespace {

using namespace corvale;

constexpr std::size_t kBytes = std::size_t{64} << 20;

// The thread's own CPU time (page faults included): the machine is shared, and a load that
// waits for a core must not count the wait.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void load_shape(benchmark::State& state, fixtures::ScriptShape shape) {
    const Bytes bytes = fixtures::large_script(shape, kBytes);
    double seconds = 0;
    std::uint64_t peak = 0;
    for (auto _ : state) {
        fixtures::HeapMeter meter;
        const double t0 = cpu_seconds();
        auto program = vm::ScriptProgram::load(bytes, 0, 0, 0);
        seconds = cpu_seconds() - t0;
        peak = meter.peak_bytes();
        if (!program) {
            state.SkipWithError("the script did not load");
            return;
        }
        benchmark::DoNotOptimize(program->word_count());
    }
    const auto size = static_cast<double>(bytes.size());
    state.counters["ns_per_byte"] = seconds * 1e9 / size;
    state.counters["peak_heap_per_byte"] = static_cast<double>(peak) / size;
    state.counters["load_ms"] = seconds * 1e3;
}

const bool registered = [] {
    for (const auto& s : fixtures::kScriptShapes) {
        benchmark::RegisterBenchmark(("BM_ScriptLoad/" + std::string(s.name)).c_str(),
                                     [shape = s.shape](benchmark::State& state) { load_shape(state, shape); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
