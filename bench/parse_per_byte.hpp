#pragma once

// The figures the readers' benchmarks at their caps share: one parse a run of a fresh copy of the
// file (the copy is not timed; it stands for the read buffer the parse takes over, and the heap's
// peak counts it), reported as ns and peak heap bytes per byte of the file.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include "corvale/core/bytes.hpp"
#include "corvale/fixtures/heap_meter.hpp"

namespace corvale::bench {

// `parse(Bytes&&)` returns what it made, which lives until the figures are taken: freeing it is
// no part of a parse's cost.
template <typename Parse>
void parse_per_byte(benchmark::State& state, const Bytes& file, Parse&& parse) {
    double seconds = 0;
    std::uint64_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fixtures::HeapMeter meter;
        Bytes read = file;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const auto made = parse(std::move(read));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        peak = std::max(peak, meter.peak_bytes());
        benchmark::DoNotOptimize(&made);
        state.ResumeTiming();
    }
    const auto bytes = static_cast<double>(std::max<std::size_t>(file.size(), 1));
    state.counters["ns_per_byte"] = seconds * 1e9 / static_cast<double>(state.iterations()) / bytes;
    state.counters["peak_heap_per_byte"] = static_cast<double>(peak) / bytes;
}

}  // namespace corvale::bench
