// The glossary screen over a term list of state.range(0) MiB (the list cap is 64 MiB) in the
// shapes that make the most entries a byte or the most work in ordering them:
//   enter_ns_per_byte    entering the screen (reading and ordering the list) and its first frame,
//                        per byte of the list file
//   peak_bytes_per_byte  the heap's peak over that, per byte of the list file (the file's own
//                        bytes, read by the entry, counted)
//   later_frame_ms       a later step and frame of the same page
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "bench_support.hpp"
#include "corvale/engine/engine.hpp"
#include "corvale/engine/modes/gallery_modes.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "null_platform.hpp"

namespace {

using namespace corvale;
using Timer = std::chrono::steady_clock;

double seconds(Timer::duration d) { return std::chrono::duration<double>(d).count(); }

struct Shape {
    const char* label;
    const char* unit;  // repeated whole; four cells make an entry: name, type, second, text name
};
constexpr Shape kShapes[] = {
    {"only commas", ","},
    {"one-letter cells", "a,"},
    // Every name compared in both orders: the order is made, not found already made.
    {"names out of order", "b,,,,a,,,,"},
    // Names that differ only past a long shared start, folded case against plain.
    {"long names out of order", "Term-of-the-glossary-b,,,,term-of-the-glossary-a,,,,"},
    // An empty name after each "b": the most entries a byte that still move.
    {"empty names between", "b,,,,,,,,"},
    // Two-byte Shift_JIS names, decoded before they compare.
    {"kana names out of order", "\x82\xA2,,,,\x82\xA0,,,,"},
    // Decoded names that differ only past a long shared start.
    {"long kana names out of order",
     "\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\x82\xA2,,,,\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\x82\xA0,,,,"},
};

std::string repeated(std::string_view unit, std::size_t bytes) {
    std::string s;
    s.reserve(bytes);
    while (s.size() + unit.size() <= bytes) s += unit;
    return s;
}

void BM_GlossaryEnter(benchmark::State& state) {
    const Shape& shape = kShapes[state.range(1)];
    fixtures::TempDir game;
    fixtures::TempDir saves;
    const std::string list = repeated(shape.unit, static_cast<std::size_t>(state.range(0)) << 20);
    game.write_file("spt/termList.xtx", Bytes(list.begin(), list.end()));
    auto engine = bench::open_engine(game, saves, bench::sized_config(800, 600));
    bench::NullPlatform platform;
    PrintTermMode& screen = engine->modes().galleries.print_term;
    double enter_s = 0, later_s = 0;
    std::uint64_t peak = 0;
    std::size_t shown = 0;
    for (auto _ : state) {
        ModeContext ctx = engine->context(platform, 16);
        {
            fixtures::HeapMeter meter;
            const auto t0 = Timer::now();
            screen.enter(ctx);
            screen.draw(ctx);
            enter_s += seconds(Timer::now() - t0);
            peak = std::max(peak, meter.peak_bytes());
        }
        shown = screen.visible().size();
        const auto t1 = Timer::now();
        for (int i = 0; i < 10; ++i) {
            screen.step(ctx);
            screen.draw(ctx);
        }
        later_s += seconds(Timer::now() - t1) / 10;
        screen.leave(ctx);
    }
    const double n = static_cast<double>(state.iterations());
    const auto bytes = static_cast<double>(list.size());
    state.SetLabel(shape.label);
    state.counters["entries"] = static_cast<double>(shown);
    state.counters["enter_ns_per_byte"] = enter_s / n * 1e9 / bytes;
    state.counters["peak_bytes_per_byte"] = static_cast<double>(peak) / bytes;
    state.counters["later_frame_ms"] = later_s / n * 1e3;
}
BENCHMARK(BM_GlossaryEnter)
    ->Args({64, 0})
    ->Args({64, 1})
    ->Args({64, 2})
    ->Args({64, 3})
    ->Args({64, 4})
    ->Args({64, 5})
    ->Args({64, 6})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
