// The search array of a table of records, filled and sorted at the sizes of the largest indexes:
// a voice table at its 64 MiB cap (12-byte records) and an index of 12-byte records as large as
// the 256 MiB picture pack's cap. Ours is HashedRecords as the readers fill it (counted first,
// or added in record order); the baseline is the plain way, the same words pushed and put in
// order by std::sort. Both give the same array: a word is its hash bits over its record number.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "corvale/archive/hashed_records.hpp"
#include "paired_ratio.hpp"

namespace {

using corvale::HashedRecords;

enum class Hashes { Distinct, OneName, FewNames };

std::vector<std::uint64_t> hashes_of(Hashes shape, std::size_t n) {
    std::mt19937_64 random(n);
    std::vector<std::uint64_t> hashes(n);
    for (auto& h : hashes) {
        const std::uint64_t r = random();
        switch (shape) {
            case Hashes::Distinct: h = r; break;
            case Hashes::OneName: h = 0x9E3779B97F4A7C15ull; break;
            case Hashes::FewNames: h = (r % 4096) * 0x0083126E978D4FDFull; break;
        }
    }
    return hashes;
}

void BM_RecordSort(benchmark::State& state) {
    const auto records = static_cast<std::size_t>(state.range(0));
    const auto shape = static_cast<Hashes>(state.range(1));
    const bool counted = state.range(2) != 0;
    const std::vector<std::uint64_t> hashes = hashes_of(shape, records);
    const unsigned bits = std::max(23u, static_cast<unsigned>(std::bit_width(records)));

    std::size_t sink = 0;
    const auto ours = [&] {
        HashedRecords sorted(records);
        if (counted) {
            for (const std::uint64_t h : hashes) sorted.count(h);
            sorted.start_adding();
        } else {
            sorted.reserve(records);
        }
        for (std::size_t i = 0; i < records; ++i) sorted.add(hashes[i], static_cast<std::uint32_t>(i));
        sorted.sort();
        sink += sorted.record(records / 2);
    };
    const auto base = [&] {
        std::vector<std::uint64_t> words;
        words.reserve(records);
        for (std::size_t i = 0; i < records; ++i) words.push_back(((hashes[i] >> bits) << bits) | i);
        std::sort(words.begin(), words.end());
        sink += static_cast<std::uint32_t>(words[records / 2] & ((std::uint64_t{1} << bits) - 1));
    };
    const std::string name = "record sort " + std::to_string(records) + " shape " + std::to_string(state.range(1)) +
                             (counted ? " counted" : " added");
    corvale::bench::paired(state, name.c_str(), 1.3, ours, base);
    benchmark::DoNotOptimize(sink);
}

constexpr std::int64_t kVoiceTable = (std::int64_t{64} << 20) / 12;
constexpr std::int64_t kPictureIndex = (std::int64_t{256} << 20) / 12;

BENCHMARK(BM_RecordSort)
    ->ArgsProduct({{kVoiceTable, kPictureIndex}, {0, 1, 2}, {0, 1}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return corvale::bench::run_and_print_ratios(argc, argv); }
