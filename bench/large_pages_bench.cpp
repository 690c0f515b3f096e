// The first touch of a fresh buffer the size of a game file at its cap, on 4 KiB pages and on
// huge pages, and the readers that fill such buffers: reading a file whole, and decoding a text
// that triples in UTF-8. Each pair is timed alternately in one run; the readers print ns and peak
// heap bytes a byte of the file.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "corvale/archive/vfs.hpp"
#include "corvale/core/encoding.hpp"
#include "corvale/core/large_pages.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "paired_ratio.hpp"

namespace {

using namespace corvale;

constexpr std::size_t kFileBytes = std::size_t{64} << 20;

// Freed before the next call, so every call gets fresh pages from the kernel (a block this
// large is mapped on its own and unmapped when freed).
void fill_plain(std::size_t bytes) {
    std::vector<std::uint8_t> buffer;
    buffer.assign(bytes, 1);
    benchmark::DoNotOptimize(buffer.data());
}

void fill_advised(std::size_t bytes) {
    std::vector<std::uint8_t> buffer;
    large_pages::assign(buffer, bytes, std::uint8_t{1});
    benchmark::DoNotOptimize(buffer.data());
}

void per_byte(benchmark::State& state) {
    state.counters["ours_ns_per_byte"] = state.counters["ours_ns"] / static_cast<double>(kFileBytes);
    state.counters["baseline_ns_per_byte"] = state.counters["baseline_ns"] / static_cast<double>(kFileBytes);
}

void BM_FirstTouch(benchmark::State& state) {
    bench::paired(state, "first touch of 64 MiB: advised / plain", 0.5, [] { fill_advised(kFileBytes); },
                  [] { fill_plain(kFileBytes); });
    per_byte(state);
}
BENCHMARK(BM_FirstTouch)->Iterations(12)->Unit(benchmark::kMillisecond);

struct GameFile {
    fixtures::TempDir dir;
    std::filesystem::path path;
    std::unique_ptr<Vfs> vfs;

    GameFile() {
        path = dir.write_file("big.dat", Bytes(kFileBytes, 'a'));
        auto opened = Vfs::open(dir.path());
        if (!opened) std::abort();
        vfs = std::make_unique<Vfs>(std::move(*opened));
    }
};

GameFile& game_file() {
    static GameFile file;
    return file;
}

// The file system layer's whole read beside the plain way of reading into a zeroed vector,
// both from the page cache.
void BM_ReadWholeFile(benchmark::State& state) {
    GameFile& file = game_file();
    std::uint64_t peak = 0;
    bench::paired(
        state, "read a 64 MiB file: Vfs::read / pread into a vector", 0.5,
        [&] {
            fixtures::HeapMeter meter;
            auto bytes = file.vfs->read("big.dat");
            if (!bytes) std::abort();
            benchmark::DoNotOptimize(bytes->data());
            peak = std::max(peak, meter.peak_bytes());
        },
        [&] {
            Bytes bytes;
            bytes.assign(kFileBytes, 0);
            const int fd = ::open(file.path.c_str(), O_RDONLY);
            std::size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
                if (n <= 0) std::abort();
                done += static_cast<std::size_t>(n);
            }
            ::close(fd);
            benchmark::DoNotOptimize(bytes.data());
        });
    per_byte(state);
    state.counters["peak_heap_per_byte"] = static_cast<double>(peak) / static_cast<double>(kFileBytes);
}
BENCHMARK(BM_ReadWholeFile)->Iterations(12)->Unit(benchmark::kMillisecond);

// Half-width katakana: one byte of Shift_JIS becomes three of UTF-8, the most fresh memory a
// byte of text can ask for.
void BM_DecodeHalfWidthText(benchmark::State& state) {
    static const Bytes text = [] {
        Bytes bytes(kFileBytes);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xA6 + i % 56);
        return bytes;
    }();
    std::uint64_t peak = 0;
    double ns = 0;
    for (auto _ : state) {
        fixtures::HeapMeter meter;
        ns += bench::time_ns([&] {
            std::string out = encoding::decode_with(TextEncoding::ShiftJis, text);
            benchmark::DoNotOptimize(out.data());
            peak = std::max(peak, meter.peak_bytes());
        });
    }
    state.counters["ns_per_byte"] = ns / static_cast<double>(state.iterations()) / static_cast<double>(kFileBytes);
    state.counters["peak_heap_per_byte"] = static_cast<double>(peak) / static_cast<double>(kFileBytes);
}
BENCHMARK(BM_DecodeHalfWidthText)->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return corvale::bench::run_and_print_ratios(argc, argv); }
