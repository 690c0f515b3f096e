#pragma once

// For benchmark programs that print a table after the runs, from what each benchmark measured on
// its own (its time per iteration or a throughput counter) rather than from paired calls: a
// console reporter that keeps one figure per benchmark, and the program's main around it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace corvale::bench {

// Console output as usual, plus one figure per benchmark under its run name: its real time per
// iteration (in the benchmark's own unit), or the named counter ("bytes_per_second") where there
// is one. With --benchmark_repetitions either the median stands for the benchmark, or, where the
// figure is a time that other work on the shared machine can only add to, the fastest repetition.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    enum class Repetitions { Median, Fastest };

    explicit FigureReporter(Repetitions repetitions, std::string counter = {})
        : repetitions_(repetitions), counter_(std::move(counter)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !(median && repetitions_ == Repetitions::Median)) continue;
            double value = run.GetAdjustedRealTime();
            if (!counter_.empty()) {
                const auto counter = run.counters.find(counter_);
                if (counter == run.counters.end()) continue;
                value = counter->second.value;
            }
            const std::string name = run.run_name.str();
            if (repetitions_ == Repetitions::Fastest) {
                const auto [it, fresh] = figures_.emplace(name, value);
                if (!fresh) it->second = std::min(it->second, value);
            } else {
                if (median || !medians_.count(name)) figures_[name] = value;
                if (median) medians_.insert(name);
            }
        }
    }

    // The benchmark's figure, 0 where it did not run (filtered out, skipped or failed).
    double figure(const std::string& name) const {
        const auto it = figures_.find(name);
        return it == figures_.end() ? 0.0 : it->second;
    }

private:
    Repetitions repetitions_;
    std::string counter_;
    std::map<std::string, double> figures_;
    std::set<std::string> medians_;
};

// The program's main: registers the benchmarks built at run time (where there are any), runs them
// all through a `Reporter` and has it print its table.
template <typename Reporter>
int run_and_print_table(int argc, char** argv, void (*register_all)() = nullptr) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (register_all) register_all();
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}

}  // namespace corvale::bench
