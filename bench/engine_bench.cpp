// Starting a game on a large folder: 20,000 loose files and one picture pack of 100,000
// entries, with the game's settings, lists and a start script that prints a message. Split into
// the three stages of a start: mounting the file system, constructing the engine (every settings
// and list file it reads), and the first engine frame (entering the logo screen and presenting);
// the releases (of a mount, of a started engine) are timed on their own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../corvale-capi/src/platform_state.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/engine/engine.hpp"
#include "bench_support.hpp"
#include "null_platform.hpp"

namespace {

using namespace corvale;

using bench::large_game;

EngineConfig config() { return bench::story_config(1280, 720); }

Vfs mount() {
    auto opened = Vfs::open(large_game().dir.path());
    if (!opened) std::abort();
    return std::move(*opened);
}

// Converts each frame as the entry table does for its host, so the tick figures include it.
class ConvertingPlatform final : public bench::NullPlatform {
public:
    void present(std::uint32_t, std::uint32_t, std::span<const std::uint32_t> pixels) override {
        rgba_.resize(pixels.size() * 4);
        capi::pixels_to_rgba(pixels, rgba_.data());
    }

private:
    std::vector<std::uint8_t> rgba_;
};

double seconds_between(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Mount and release of the file system, timed apart (the clock runs around one of them).
void mount_and_release(benchmark::State& state, bool time_release) {
    large_game();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto vfs = std::make_unique<Vfs>(mount());
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(vfs->packs().size());
        vfs.reset();
        const auto t2 = std::chrono::steady_clock::now();
        state.SetIterationTime(time_release ? seconds_between(t1, t2) : seconds_between(t0, t1));
    }
}

void BM_Mount(benchmark::State& state) { mount_and_release(state, false); }
BENCHMARK(BM_Mount)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MountRelease(benchmark::State& state) { mount_and_release(state, true); }
BENCHMARK(BM_MountRelease)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Construction(benchmark::State& state) {
    large_game();
    for (auto _ : state) {
        state.PauseTiming();
        Vfs vfs = mount();
        state.ResumeTiming();
        auto engine = Engine::create(std::move(vfs), large_game().saves.path(), config());
        benchmark::DoNotOptimize(engine.get());
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Construction)->Unit(benchmark::kMillisecond);

void BM_FirstFrame(benchmark::State& state) {
    large_game();
    ConvertingPlatform platform;
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = Engine::create(mount(), large_game().saves.path(), config());
        state.ResumeTiming();
        auto quit = engine->frame(16, platform, true);
        benchmark::DoNotOptimize(quit);
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond);

// The whole start as the runtime makes it: mount, construct, one frame; and, timed apart, the
// release of the started engine (its file system with it), as a host closing the game makes it.
void start_and_release(benchmark::State& state, bool time_release) {
    large_game();
    ConvertingPlatform platform;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto engine = Engine::create(mount(), large_game().saves.path(), config());
        auto quit = engine->frame(16, platform, true);
        benchmark::DoNotOptimize(quit);
        const auto t1 = std::chrono::steady_clock::now();
        engine.reset();
        const auto t2 = std::chrono::steady_clock::now();
        state.SetIterationTime(time_release ? seconds_between(t1, t2) : seconds_between(t0, t1));
    }
}

void BM_MountConstructFirstFrame(benchmark::State& state) { start_and_release(state, false); }
BENCHMARK(BM_MountConstructFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EngineRelease(benchmark::State& state) { start_and_release(state, true); }
BENCHMARK(BM_EngineRelease)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
