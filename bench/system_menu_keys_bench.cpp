// The system menu's settings at their cap: a settings file of millions of distinct button keys
// parsed into its key table, and the misses of millions of picture names that no source holds,
// searched path by path or found out at once under a listing scope. Prints ns per byte of the
// file (or per name) and the peak heap per byte.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "corvale/archive/namelist.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "parse_per_byte.hpp"

namespace corvale {
namespace {

constexpr std::size_t kCapBytes = kMaxListFileBytes;

// "Menu1Button{n}{field},{value}," for n = 1, 2, ... up to the size: 2.4 million distinct keys at
// the cap; `own_value` gives each its own number as its value.
Bytes button_keys(std::size_t size, const char* field, bool own_value) {
    std::string text;
    text.reserve(size);
    for (std::size_t n = 1;; ++n) {
        const std::string number = std::to_string(n);
        std::string line = "Menu1Button";
        line += number;
        line += field;
        line += ',';
        line += own_value ? number : std::string("5");
        line += ',';
        if (text.size() + line.size() > size) break;
        text += line;
    }
    return Bytes(text.begin(), text.end());
}

void BM_DistinctKeysAtCap(benchmark::State& state) {
    const Bytes file = button_keys(kCapBytes, "PrintX", false);
    bench::parse_per_byte(state, file, [](Bytes&& read) {
        KeyValueList list = KeyValueList::parse(std::move(read), false);
        benchmark::DoNotOptimize(list.get_int("Menu1Button1000000PrintX", 0));
        benchmark::DoNotOptimize(list.find("filenameMenuBase"));
        return list;
    });
}

// The paths a picture name without folders is tried under.
std::vector<std::string> picture_paths(const std::string& name) {
    return {"dwq\\sys\\" + name + ".dwq", "dwq\\" + name + ".dwq",   "dwq\\" + name.substr(0, 2) + "\\" + name + ".dwq",
            "dwq\\ta\\" + name + ".dwq",  "dwq\\bg\\" + name + ".dwq", "dwq\\ev\\" + name + ".dwq", name + ".dwq"};
}

// Names missed path by path (range(0) == 0: each path read, a look at the disk each) or found
// out at once (1: the listing scope's answer, the misses recorded in one go).
void BM_MissingPictureNames(benchmark::State& state) {
    const bool at_once = state.range(0) != 0;
    const std::size_t names = at_once ? 1'000'000 : 20'000;
    fixtures::TempDir dir;
    dir.write_file("dwq/sys/button.dwq", "x");
    dir.write_file("dwq/bg/field.dwq", "x");
    auto vfs = Vfs::open(dir.path());
    if (!vfs) std::abort();
    for (auto _ : state) {
        const vfs::ListingScope scope(*vfs);
        std::size_t missed = 0;
        for (std::size_t i = 0; i < names; ++i) {
            const std::string name = "gone" + std::to_string(i);
            if (at_once) {
                missed += vfs->may_hold_picture(name) ? 0 : 1;
            } else {
                for (const std::string& path : picture_paths(name)) missed += vfs->read(path) ? 0 : 1;
            }
        }
        if (at_once) {
            vfs->record_missed_reads(names, [](std::size_t k) { return picture_paths("gone" + std::to_string(k)); });
        }
        benchmark::DoNotOptimize(missed);
    }
    state.counters["ns_per_name"] =
        benchmark::Counter(static_cast<double>(names), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_DistinctKeysAtCap)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MissingPictureNames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace corvale
