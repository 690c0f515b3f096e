// The engine's name lists at the list cap (64 MiB) in the shapes that cost the most per byte:
// millions of empty names (commas), millions of one-letter lines, one name the size of the file,
// and millions of different short names. Each start reads one list file; the figures are the
// start's time per byte and the heap it takes at its peak, above a start without the file, per
// byte. The message window's tick is measured with its speaker list at the cap: the tick that
// shows a new message, after the first has read the list.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "corvale/archive/vfs.hpp"
#include "corvale/engine/engine.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "bench_support.hpp"
#include "null_platform.hpp"

namespace {

using namespace corvale;

constexpr std::size_t kCapBytes = std::size_t{64} << 20;

std::string shaped(int shape, std::size_t n) {
    switch (shape) {
        case 0: return std::string(n, ',');
        case 1: {
            std::string text(n, '\n');
            for (std::size_t i = 0; i < n; i += 2) text[i] = static_cast<char>('a' + (i / 2) % 26);
            return text;
        }
        case 2: return std::string(n, 'x');
        default: {
            static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
            std::string text;
            text.reserve(n);
            for (std::size_t k = 0; text.size() + 5 <= n; ++k) {
                std::size_t v = k;
                for (int d = 0; d < 4; ++d, v /= 62) text += kLetters[v % 62];
                text += '\n';
            }
            return text;
        }
    }
}

const char* const kShapeNames[] = {"commas", "one-letter lines", "one long name", "distinct names"};
const char* const kFiles[] = {"spt/var.xtx",     "spt/command.xtx", "spt/function.xtx",
                              "spt/sptlist.xtx", "spt/selist.xtx",  "spt/systemse.xtx"};

EngineConfig config() { return bench::sized_config(640, 480); }

std::uint64_t start_once(const fixtures::TempDir& game, const fixtures::TempDir& saves, double* seconds) {
    fixtures::HeapMeter meter;
    const auto t0 = std::chrono::steady_clock::now();
    auto engine = bench::open_engine(game, saves, config());
    const auto t1 = std::chrono::steady_clock::now();
    if (seconds) *seconds = std::chrono::duration<double>(t1 - t0).count();
    const std::uint64_t peak = meter.peak_bytes();
    benchmark::DoNotOptimize(engine.get());
    return peak;
}

// Arguments: the file (index into kFiles), the shape.
void BM_StartWithList(benchmark::State& state) {
    const auto file = static_cast<std::size_t>(state.range(0));
    const int shape = static_cast<int>(state.range(1));
    fixtures::TempDir empty_game;
    fixtures::TempDir game;
    fixtures::TempDir saves;
    const std::string text = shaped(shape, kCapBytes);
    game.write_file(kFiles[file], std::string_view(text));
    const std::uint64_t baseline = start_once(empty_game, saves, nullptr);
    std::uint64_t peak = 0;
    double total = 0;
    for (auto _ : state) {
        double seconds = 0;
        peak = std::max(peak, start_once(game, saves, &seconds));
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.SetLabel(std::string(kFiles[file]) + ", " + kShapeNames[shape]);
    const double bytes = static_cast<double>(text.size());
    state.counters["ns/byte"] = total * 1e9 / (static_cast<double>(state.iterations()) * bytes);
    state.counters["peak/byte"] = static_cast<double>(peak > baseline ? peak - baseline : 0) / bytes;
}
BENCHMARK(BM_StartWithList)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The tick that shows a new message, with the speaker list and the window settings at the cap.
// Argument: the shape of both files.
void BM_NewMessageTick(benchmark::State& state) {
    const int shape = static_cast<int>(state.range(0));
    fixtures::TempDir game;
    fixtures::TempDir saves;
    game.write_file("init/printmessage.xtx", fixtures::settings_file({{"nameFlag", "1"}}));
    // The listed speaker last, and the file within the cap.
    std::string names = shaped(shape, kCapBytes - 6);
    names += "\nMira\n";
    game.write_file("spt/charaname.xtx", std::string_view(names));
    game.write_file("init/messageWindow.xtx", std::string_view(shaped(shape, kCapBytes)));
    auto engine = bench::open_engine(game, saves, config());
    bench::NullPlatform platform;
    PrintMessageMode& message = engine->modes().core.print_message;
    {
        ModeContext c = engine->context(platform, 16);
        message.start_message(0, "first", 0, c);
        message.draw(c);
        message.note_picture(c);
    }
    std::int32_t number = 1;
    std::uint64_t peak = 0;
    for (auto _ : state) {
        fixtures::HeapMeter meter;
        ModeContext c = engine->context(platform, 16);
        message.start_message(0, number % 2 ? "Mira\n\u300Chello\u300D" : "Mira\nplain words", number, c);
        ++number;
        message.draw(c);
        message.note_picture(c);
        benchmark::DoNotOptimize(message.same_picture(c));
        peak = std::max(peak, meter.peak_bytes());
    }
    state.SetLabel(kShapeNames[shape]);
    state.counters["peak/byte"] = static_cast<double>(peak) / static_cast<double>(names.size());
}
BENCHMARK(BM_NewMessageTick)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
