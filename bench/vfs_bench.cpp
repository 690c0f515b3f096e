// Mounting a large game folder and looking names up in it: 20,000 loose files across the
// picture and overlay folders and one picture pack of 100,000 entries. Lookups go through hash
// maps and a binary search, so their cost should not grow with the folder or the pack.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "corvale/archive/vfs.hpp"
#include "corvale/fixtures/large_game.hpp"
#include "corvale/fixtures/temp_dir.hpp"

namespace {

using namespace corvale;

constexpr int kLooseFiles = 20000;
constexpr int kPackEntries = 100000;

std::string numbered(const char* prefix, int n) { return fixtures::numbered_name(prefix, n); }

// Built once for the whole run: writing 20,000 files is not what is measured.
struct Game {
    fixtures::TempDir dir;

    Game() { fixtures::write_large_game(dir, {}, {kLooseFiles, kPackEntries}); }
};

Game& game() {
    static Game instance;
    return instance;
}

const Vfs& mounted() {
    static std::unique_ptr<Vfs> vfs = [] {
        auto opened = Vfs::open(game().dir.path());
        if (!opened) std::abort();
        return std::make_unique<Vfs>(std::move(*opened));
    }();
    return *vfs;
}

// Mounting and releasing a mount are timed apart (each iteration does both, the clock runs
// around one of them): the release frees every index entry and is no part of a mount's cost.
double seconds_between(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

void mount_and_release(benchmark::State& state, bool time_release) {
    const auto& root = game().dir.path();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto vfs = std::make_unique<Result<Vfs>>(Vfs::open(root));
        const auto t1 = std::chrono::steady_clock::now();
        if (!*vfs) {
            state.SkipWithError("mount failed");
            return;
        }
        benchmark::DoNotOptimize(vfs->value().packs().size());
        vfs.reset();
        const auto t2 = std::chrono::steady_clock::now();
        state.SetIterationTime(time_release ? seconds_between(t1, t2) : seconds_between(t0, t1));
    }
}

void BM_Mount(benchmark::State& state) { mount_and_release(state, false); }
BENCHMARK(BM_Mount)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Release(benchmark::State& state) { mount_and_release(state, true); }
BENCHMARK(BM_Release)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LooseResolvePicture(benchmark::State& state) {
    const Vfs& vfs = mounted();
    int i = 0;
    for (auto _ : state) {
        const std::string name = "dwq\\f" + std::to_string(i % 100) + "\\" + numbered("PIC", i) + ".dwq";
        benchmark::DoNotOptimize(vfs.loose().resolve(name));
        i = (i + 7919) % (kLooseFiles * 3 / 4);
    }
}
BENCHMARK(BM_LooseResolvePicture);

void BM_LooseResolveOverlay(benchmark::State& state) {
    const Vfs& vfs = mounted();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vfs.loose().resolve("SPT\\" + numbered("s", i) + ".spt"));
        i = (i + 7919) % (kLooseFiles / 4);
    }
}
BENCHMARK(BM_LooseResolveOverlay);

void BM_FindInPack(benchmark::State& state) {
    const Vfs& vfs = mounted();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vfs.find_in_packs("dwq\\" + numbered("EV", i) + ".dwq"));
        i = (i + 7919) % kPackEntries;
    }
}
BENCHMARK(BM_FindInPack);

// A whole read of a pack entry, after the loose index and the disk missed.
void BM_ReadFromPack(benchmark::State& state) {
    const Vfs& vfs = mounted();
    int i = 0;
    for (auto _ : state) {
        auto bytes = vfs.read("dwq\\" + numbered("ev", i) + ".dwq");
        if (!bytes) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bytes);
        i = (i + 7919) % kPackEntries;
    }
}
BENCHMARK(BM_ReadFromPack);

void BM_ExistsMissing(benchmark::State& state) {
    const Vfs& vfs = mounted();
    for (auto _ : state) benchmark::DoNotOptimize(vfs.exists("dwq\\nothing\\zz999999.dwq"));
}
BENCHMARK(BM_ExistsMissing);

}  // namespace
