// The picture-pack index and the platform pack's index at their caps, in the shapes that cost the
// most per byte of file: the time of the read that builds the index ("ns_per_byte") and the most
// heap live at once while it does, the file's own bytes included ("peak_per_byte"), as the mount
// reads them: the whole index file into one buffer, then the parse. Set CORVALE_PACK_BENCH_MIB to
// try another size than the cap.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "corvale/archive/gpk.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/archive/yub.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/pack_shapes.hpp"
#include "corvale/fixtures/temp_dir.hpp"

namespace {

using namespace corvale;

std::size_t bench_bytes(std::uint64_t cap) {
    if (const char* mib = std::getenv("CORVALE_PACK_BENCH_MIB")) return std::strtoull(mib, nullptr, 10) << 20;
    return static_cast<std::size_t>(cap);
}

void report(benchmark::State& state, double seconds, std::uint64_t peak, std::size_t file_bytes) {
    state.SetIterationTime(seconds);
    state.counters["ns_per_byte"] = seconds * 1e9 / static_cast<double>(file_bytes);
    state.counters["peak_per_byte"] = static_cast<double>(peak) / static_cast<double>(file_bytes);
    state.counters["file_MiB"] = static_cast<double>(file_bytes) / (1 << 20);
}

// One timed read a run with the heap meter on, reported per byte of `file_bytes`. What `read()`
// made lives until the figures are taken; one that tests false (a parse that failed) ends the
// benchmark with an error.
template <typename Read>
void measure(benchmark::State& state, std::size_t file_bytes, Read&& read) {
    for (auto _ : state) {
        fixtures::HeapMeter meter;
        const auto t0 = std::chrono::steady_clock::now();
        const auto made = read();
        const auto t1 = std::chrono::steady_clock::now();
        if constexpr (std::is_constructible_v<bool, decltype(made)>) {
            if (!made) {
                state.SkipWithError("read failed");
                return;
            }
        }
        benchmark::DoNotOptimize(&made);
        report(state, std::chrono::duration<double>(t1 - t0).count(), meter.peak_bytes(), file_bytes);
    }
}

void BM_GtbParse(benchmark::State& state, fixtures::GtbShape shape) {
    const Bytes file = fixtures::gtb_shape(shape, bench_bytes(GtbIndex::kMaxFileBytes));
    measure(state, file.size(), [&] {
        Bytes read(file.size());  // the mount's read buffer, handed to the parse
        std::copy(file.begin(), file.end(), read.begin());
        return GtbIndex::parse(std::move(read));
    });
}

void BM_GtbFind(benchmark::State& state, fixtures::GtbShape shape) {
    const Bytes file = fixtures::gtb_shape(shape, bench_bytes(GtbIndex::kMaxFileBytes));
    const auto index = GtbIndex::parse(file);
    if (!index || index->size() == 0) {
        state.SkipWithError("parse failed");
        return;
    }
    std::size_t i = 0;
    const std::string missing = "zz_missing";
    for (auto _ : state) {
        benchmark::DoNotOptimize(index->find(i % 2 ? missing : index->name(i % index->size())));
        i += 7919;
    }
}

void BM_YubRead(benchmark::State& state, fixtures::YubShape shape) {
    const Bytes file = fixtures::yub_shape(shape, bench_bytes(YubIndex::kMaxTableBytes));
    measure(state, file.size(), [&] {
        yub::Reader reader = yub::Reader::from_memory(file);
        return YubIndex::read(reader);
    });
}

void BM_YubFind(benchmark::State& state, fixtures::YubShape shape) {
    const Bytes file = fixtures::yub_shape(shape, bench_bytes(YubIndex::kMaxTableBytes));
    yub::Reader reader = yub::Reader::from_memory(file);
    const auto index = YubIndex::read(reader);
    if (!index) {
        state.SkipWithError("read failed");
        return;
    }
    const YubDir& dir = index->folder(index->folder_count() - 1);
    std::size_t i = 0;
    for (auto _ : state) {
        const YubFile& file_entry = dir.files[i % dir.files.size()];
        benchmark::DoNotOptimize(index->find(dir.name, i % 2 ? "missing.dwq" : dir.file_name(file_entry)));
        i += 7919;
    }
}

// The loose index over a picture folder of many files with long names: here "per byte" is per
// byte of the files' names as listed (their relative paths), what the folder itself holds.
void BM_LooseScan(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    const std::size_t name_bytes = static_cast<std::size_t>(state.range(1));
    fixtures::TempDir dir;
    std::size_t listed = 0;
    for (int i = 0; i < files; ++i) {
        std::string name = "mai/" + std::to_string(i % 100) + "/" + std::to_string(i);
        name.resize(name_bytes - 4, 'n');
        name += ".png";
        dir.write_file(name, "");
        listed += name.size();
    }
    measure(state, listed, [&] { return vfs::scan_loose_files(dir.path()); });
}
BENCHMARK(BM_LooseScan)->Args({100000, 200})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The loose index's costliest shapes: overlay pictures (three keys a file: the overlay path, the
// picture key and its stem), and every file in a folder of its own (all folders wait their turn
// at once). Per byte of the listed paths of files and folders.
void BM_LooseScanShape(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    const std::size_t name_bytes = static_cast<std::size_t>(state.range(1));
    const bool folder_each = state.range(2) != 0;
    fixtures::TempDir dir;
    std::size_t listed = 0;
    for (int i = 0; i < files; ++i) {
        std::string name = folder_each ? "mai/" : "patch/dwq/ev/";
        if (folder_each) {
            std::string folder = std::to_string(i);
            folder.resize(name_bytes, 'd');
            name += folder;
            listed += name.size();
            name += '/';
        }
        std::string file = std::to_string(i);
        file.resize(name_bytes - 4, 'n');
        name += file;
        name += ".png";
        dir.write_file(name, "");
        listed += name.size();
    }
    measure(state, listed, [&] { return vfs::scan_loose_files(dir.path()); });
}
BENCHMARK(BM_LooseScanShape)
    ->Args({100000, 250, 0})
    ->Args({50000, 250, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

using fixtures::GtbShape;
using fixtures::YubShape;

#define PACK_SHAPE(fn, shape) \
    BENCHMARK_CAPTURE(fn, shape, shape)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)
PACK_SHAPE(BM_GtbParse, GtbShape::TinyNames);
PACK_SHAPE(BM_GtbParse, GtbShape::LegacyNames);
PACK_SHAPE(BM_GtbParse, GtbShape::NoNames);
PACK_SHAPE(BM_GtbParse, GtbShape::OneStart);
PACK_SHAPE(BM_GtbParse, GtbShape::NestedRun);
PACK_SHAPE(BM_GtbParse, GtbShape::OneName);
PACK_SHAPE(BM_GtbParse, GtbShape::WideTrailer);
PACK_SHAPE(BM_YubRead, YubShape::TinyFiles);
PACK_SHAPE(BM_YubRead, YubShape::SharedName);
PACK_SHAPE(BM_YubRead, YubShape::RepeatedChunk);
PACK_SHAPE(BM_YubRead, YubShape::ManyFolders);
#undef PACK_SHAPE

BENCHMARK_CAPTURE(BM_GtbFind, GtbShape::TinyNames, GtbShape::TinyNames);
BENCHMARK_CAPTURE(BM_GtbFind, GtbShape::LegacyNames, GtbShape::LegacyNames);
BENCHMARK_CAPTURE(BM_YubFind, YubShape::TinyFiles, YubShape::TinyFiles);

}  // namespace
