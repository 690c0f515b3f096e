// The system menu entered over a settings file at its cap that gives each of millions of buttons a
// picture name of its own that no source holds: plain names, names in a folder, names that climb
// back out of one ("a/b/../n"), and names ending in a separator. Prints ns per byte of the file
// for the entering (the file's reading and parsing included) and the peak heap per byte.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvale/engine/modes/core_modes.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/archive/namelist.hpp"
#include "bench_support.hpp"
#include "null_platform.hpp"

namespace corvale {
namespace {

// "optionNumber" at its largest, then "Menu1Button{n}FileName,{head}{n}{tail}," up to the cap.
std::string menu_file(std::string_view head, std::string_view tail) {
    std::string text = "optionNumber,2147483647,\n";
    text.reserve(kMaxListFileBytes);
    for (std::size_t n = 1;; ++n) {
        const std::string number = std::to_string(n);
        std::string line = "Menu1Button" + number + "FileName," + std::string(head) + number + std::string(tail) + ",";
        if (text.size() + line.size() > kMaxListFileBytes) break;
        text += line;
    }
    return text;
}

void BM_MissingNamesAtCap(benchmark::State& state, std::string_view head, std::string_view tail) {
    fixtures::TempDir game;
    fixtures::TempDir saves;
    const std::string file = menu_file(head, tail);
    game.write_file("init/systemmenu.xtx", file);
    game.write_file("dwq/sys/button.dwq", "x");
    auto engine = bench::open_engine(game, saves, bench::sized_config(800, 600));
    bench::NullPlatform platform;
    double seconds = 0;
    std::uint64_t peak = 0;
    for (auto _ : state) {
        ModeContext ctx = engine->context(platform, 16);
        SystemMenuMode& menu = engine->modes().core.system_menu;
        fixtures::HeapMeter meter;
        const auto start = std::chrono::steady_clock::now();
        menu.enter(ctx);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = std::max(peak, meter.peak_bytes());
        benchmark::DoNotOptimize(menu.buttons().size());
    }
    const auto bytes = static_cast<double>(file.size());
    state.counters["ns_per_byte"] = seconds * 1e9 / static_cast<double>(state.iterations()) / bytes;
    state.counters["heap_per_byte"] = static_cast<double>(peak) / bytes;
}

BENCHMARK_CAPTURE(BM_MissingNamesAtCap, plain, "n", "")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_MissingNamesAtCap, in_folder, "x\\n", "")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_MissingNamesAtCap, climbing, "a/b/../n", "")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_MissingNamesAtCap, separator_end, "x\\n", "\\")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace corvale
