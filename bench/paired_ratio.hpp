#pragma once

// Paired timing for benchmarks that compare one of our routines with a baseline doing the same
// work: each iteration times one baseline call and one call of ours, so both see the same state
// of the machine, and the medians' ratio is printed after the run beside its target.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace corvale::bench {

struct Ratio {
    double ours_ns = 0;
    double base_ns = 0;
    double target = 0;
    double ours_allocs = 0;  // heap allocations per call, where the benchmark counts them
    double base_allocs = 0;
};

inline std::map<std::string, Ratio>& ratios() {
    static std::map<std::string, Ratio> table;
    return table;
}

inline double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0.0 : samples[samples.size() / 2];
}

inline double time_ns(const std::function<void()>& work) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

// Alternates one baseline call and one call of ours per benchmark iteration. With a counter of
// heap allocations (a benchmark's own operator new), the allocations of each side are counted too.
inline void paired(benchmark::State& state, const char* name, double target, const std::function<void()>& ours,
                   const std::function<void()>& base, const std::atomic<std::uint64_t>* allocations = nullptr) {
    std::vector<double> ours_ns, base_ns;
    for (int i = 0; i < 8; ++i) {  // warm caches and the allocator
        base();
        ours();
    }
    base_ns.reserve(1 << 16);
    ours_ns.reserve(1 << 16);
    const auto count = [allocations] { return allocations ? allocations->load(std::memory_order_relaxed) : 0; };
    std::uint64_t ours_allocs = 0, base_allocs = 0;
    for (auto _ : state) {
        std::uint64_t before = count();
        const double base_time = time_ns(base);
        base_allocs += count() - before;
        before = count();
        const double ours_time = time_ns(ours);
        ours_allocs += count() - before;
        base_ns.push_back(base_time);
        ours_ns.push_back(ours_time);
    }
    const auto rounds = static_cast<double>(std::max<std::size_t>(ours_ns.size(), 1));
    Ratio r{median(ours_ns), median(base_ns), target, static_cast<double>(ours_allocs) / rounds,
            static_cast<double>(base_allocs) / rounds};
    state.counters["ours_ns"] = r.ours_ns;
    state.counters["baseline_ns"] = r.base_ns;
    state.counters["ratio"] = r.base_ns > 0 ? r.ours_ns / r.base_ns : 0.0;
    if (allocations) {
        state.counters["allocs"] = r.ours_allocs;
        state.counters["baseline_allocs"] = r.base_allocs;
    }
    ratios()[name] = r;
}

// The benchmark program's main: runs the benchmarks, then prints every pair's ratio and target
// (and the allocations per call when they were counted).
inline int run_and_print_ratios(int argc, char** argv, bool with_allocs = false) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-62s %12s %12s %8s %8s", "ours / baseline", "ours ns", "baseline ns", "ratio", "target");
    std::printf(with_allocs ? " %8s %8s\n" : "\n", "allocs", "(base)");
    for (const auto& [name, r] : ratios()) {
        std::printf("%-62s %12.0f %12.0f %8.3f %8.2f", name.c_str(), r.ours_ns, r.base_ns,
                    r.base_ns > 0 ? r.ours_ns / r.base_ns : 0.0, r.target);
        if (with_allocs) std::printf(" %8.2f %8.2f", r.ours_allocs, r.base_allocs);
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace corvale::bench
