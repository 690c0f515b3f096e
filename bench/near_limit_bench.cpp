// Readers near their memory limit, each at its costliest shape near the cap, with the time a byte
// ("ns/byte") and the heap at the peak a byte of input ("peak/byte"):
// - a picture name of 64 MiB (a settings value or list line as long as the file) looked up by the
//   screens and by the gallery: no path of it can be found, none is built;
// - a 64 MiB one-line message shown 256 times (a looped PRINT): the backlog holds it once;
// - a gallery text list of 64 MiB of commas (every byte a token).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>

#include "corvale/archive/vfs.hpp"
#include "corvale/engine/backlog.hpp"
#include "corvale/engine/modes/core_modes.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "modes/gallery_modes/shared.hpp"

namespace {

using namespace corvale;

constexpr std::size_t kCap = std::size_t{64} << 20;

void report(benchmark::State& state, double seconds, std::uint64_t peak, std::size_t bytes) {
    const auto b = static_cast<double>(bytes);
    state.counters["ns/byte"] = seconds * 1e9 / (static_cast<double>(state.iterations()) * b);
    state.counters["peak/byte"] = static_cast<double>(peak) / b;
}

template <class Load>
void long_picture_name(benchmark::State& state, Load load) {
    fixtures::TempDir game;
    const auto vfs = Vfs::open(game.path());
    const std::string name(kCap, 'a');
    double seconds = 0;
    std::uint64_t peak = 0;
    for (auto _ : state) {
        fixtures::HeapMeter meter;
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(load(*vfs, name));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = std::max(peak, meter.peak_bytes());
        vfs->take_missing();
    }
    report(state, seconds, peak, name.size());
}

void BM_LongPictureNameScreens(benchmark::State& state) {
    long_picture_name(state, [](const Vfs& v, std::string_view n) { return core_modes::load_picture(v, n); });
}
BENCHMARK(BM_LongPictureNameScreens)->Unit(benchmark::kMillisecond);

void BM_LongPictureNameGallery(benchmark::State& state) {
    long_picture_name(state, [](const Vfs& v, std::string_view n) { return gallery_modes::load_picture(v, n); });
}
BENCHMARK(BM_LongPictureNameGallery)->Unit(benchmark::kMillisecond);

void BM_LoopedMessageBacklog(benchmark::State& state) {
    const std::array<std::string, 4> voices{};
    double seconds = 0;
    std::uint64_t peak = 0;
    for (auto _ : state) {
        Backlog log;
        fixtures::HeapMeter meter;
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t n = 0; n < Backlog::kLimit; ++n) {
            // Each showing's text is a new copy, as the script hands it over.
            log.add_message(std::make_shared<const std::string>(kCap, 'a'), 0xFFFFFF, voices);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = std::max(peak, meter.peak_bytes());
    }
    // Per byte of all the messages shown.
    report(state, seconds, peak, kCap);
    state.counters["ns/byte"] = state.counters["ns/byte"] / Backlog::kLimit;
}
BENCHMARK(BM_LoopedMessageBacklog)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GalleryTextListCommas(benchmark::State& state) {
    fixtures::TempDir game;
    game.write_file("yub/termList.xtx", std::string(kCap, ','));
    const auto vfs = Vfs::open(game.path());
    double seconds = 0;
    std::uint64_t peak = 0;
    for (auto _ : state) {
        fixtures::HeapMeter meter;
        const auto start = std::chrono::steady_clock::now();
        const auto list = gallery_modes::load_text_list(*vfs, "yub\\termList");
        benchmark::DoNotOptimize(list);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = std::max(peak, meter.peak_bytes());
    }
    report(state, seconds, peak, kCap);
}
BENCHMARK(BM_GalleryTextListCommas)->Unit(benchmark::kMillisecond);

}  // namespace
