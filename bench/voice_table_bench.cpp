// Voice-pack tables near their 64 MiB cap: the first read of a table (ns and peak heap bytes per
// byte of the table) and each later play of a clip the table lacks (ns per play).
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>

#include "corvale/archive/vfs.hpp"
#include "corvale/archive/vpk.hpp"
#include "corvale/audio/sound.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/fixtures/voice_table_writer.hpp"

namespace {

using corvale::Bytes;
using corvale::fixtures::VtbShape;

constexpr std::size_t kRecords = (std::size_t{64} << 20) / 12;

const Bytes& table_of(VtbShape shape) {
    static Bytes tables[corvale::fixtures::kVtbShapes];
    Bytes& table = tables[static_cast<int>(shape)];
    if (table.empty()) table = corvale::fixtures::vtb_shape(shape, kRecords);
    return table;
}

using Clock = std::chrono::steady_clock;

void per_byte(benchmark::State& state, std::size_t bytes, Clock::duration took, std::uint64_t peak) {
    state.counters["ns_per_byte"] =
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count()) / static_cast<double>(bytes);
    state.counters["peak_heap_per_byte"] = static_cast<double>(peak) / static_cast<double>(bytes);
}

// The file system's reading: the table read into a buffer and parsed, then a missing clip.
void BM_VpkIndexFirstRead(benchmark::State& state) {
    const Bytes& table = table_of(static_cast<VtbShape>(state.range(0)));
    std::uint64_t peak = 0;
    Clock::duration took{};
    for (auto _ : state) {
        const corvale::fixtures::HeapMeter meter;
        const auto start = Clock::now();
        Bytes file = table;  // the read buffer
        const corvale::VpkIndex index = corvale::VpkIndex::parse(file);
        benchmark::DoNotOptimize(index.find("yy000000"));
        took = Clock::now() - start;
        peak = meter.peak_bytes();
    }
    per_byte(state, table.size(), took, peak);
}

// The voice lookup's own reading: parsed and searched for a missing clip.
void BM_VtbLookupFirstRead(benchmark::State& state) {
    const Bytes& table = table_of(static_cast<VtbShape>(state.range(0)));
    const Bytes vpk(16, 0);
    std::uint64_t peak = 0;
    Clock::duration took{};
    for (auto _ : state) {
        const corvale::fixtures::HeapMeter meter;
        const auto start = Clock::now();
        Bytes file = table;
        benchmark::DoNotOptimize(corvale::vaw::vpk_lookup(file, vpk, "yy000000"));
        took = Clock::now() - start;
        peak = meter.peak_bytes();
    }
    per_byte(state, table.size(), took, peak);
}

// A game whose "cdvaw/zz" pack has a table at the cap and lacks the clip played each frame: the
// first play, then each later one.
struct Game {
    corvale::fixtures::TempDir dir;
    std::optional<corvale::Vfs> vfs;

    explicit Game(VtbShape shape) {
        dir.write_file("cdvaw/zz.vtb", table_of(shape));
        dir.write_file("cdvaw/zz.vpk", Bytes(16, 0));
        vfs.emplace(std::move(*corvale::Vfs::open(dir.path())));
    }
};

void BM_VoiceMissFirstPlay(benchmark::State& state) {
    const auto shape = static_cast<VtbShape>(state.range(0));
    std::uint64_t peak = 0;
    Clock::duration took{};
    for (auto _ : state) {
        const Game game(shape);
        const corvale::fixtures::HeapMeter meter;
        const auto start = Clock::now();
        benchmark::DoNotOptimize(corvale::vaw::load_voice(*game.vfs, "zzmissing", "cdvaw"));
        took = Clock::now() - start;
        peak = meter.peak_bytes();
    }
    per_byte(state, table_of(shape).size(), took, peak);
}

void BM_VoiceMissLaterPlay(benchmark::State& state) {
    const Game game(static_cast<VtbShape>(state.range(0)));
    (void)corvale::vaw::load_voice(*game.vfs, "zzmissing", "cdvaw");
    for (auto _ : state) benchmark::DoNotOptimize(corvale::vaw::load_voice(*game.vfs, "zzmissing", "cdvaw"));
}

void shapes(benchmark::internal::Benchmark* b) {
    for (int shape = 0; shape < corvale::fixtures::kVtbShapes; ++shape) b->Arg(shape);
    b->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK(BM_VpkIndexFirstRead)->Apply(shapes);
BENCHMARK(BM_VtbLookupFirstRead)->Apply(shapes);
BENCHMARK(BM_VoiceMissFirstPlay)->Apply(shapes);
BENCHMARK(BM_VoiceMissLaterPlay)->Arg(0)->Arg(4)->Arg(5)->Unit(benchmark::kMicrosecond)->Iterations(3);

}  // namespace
