// Settings and list files at their cap in the shapes that cost the most per byte: the time to
// parse one and answer a screen's lookups, and the peak heap over the file's size (the file's own
// buffer, which the parse takes over, included).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "corvale/archive/namelist.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/list_shapes.hpp"
#include "parse_per_byte.hpp"

namespace corvale {
namespace {

constexpr std::size_t kCapBytes = kMaxListFileBytes;

void BM_SettingsAtCap(benchmark::State& state) {
    const auto shape = static_cast<fixtures::ListShape>(state.range(0));
    const auto form = state.range(1) != 0 ? fixtures::Form::Fxf : fixtures::Form::Xtx;
    state.SetLabel(std::string(fixtures::list_shape_name(shape)) + (form == fixtures::Form::Fxf ? " fxf" : " xtx"));
    const Bytes file = fixtures::list_shape_file(shape, kCapBytes, form);
    bench::parse_per_byte(state, file, [form](Bytes&& read) {
        KeyValueList list = KeyValueList::parse(std::move(read), form == fixtures::Form::Fxf);
        benchmark::DoNotOptimize(list.get_int("frameTime", 0));
        benchmark::DoNotOptimize(list.get_int("key", 0));
        benchmark::DoNotOptimize(list.find("filenameBase"));
        return list;
    });
}

void BM_TokensAtCap(benchmark::State& state) {
    // The tokenizing alone, without the settings' key table: what every list file pays.
    const auto shape = static_cast<fixtures::ListShape>(state.range(0));
    state.SetLabel(std::string(fixtures::list_shape_name(shape)));
    const Bytes file = fixtures::list_shape_file(shape, kCapBytes);
    bench::parse_per_byte(state, file, [](Bytes&& read) {
        TokenList tokens = TokenList::parse(std::move(read), false);
        benchmark::DoNotOptimize(tokens.size());
        return tokens;
    });
}

void BM_LongValueFound(benchmark::State& state) {
    // A value as long as the file, asked for once: parsed, its reading chosen, decoded.
    const auto shape = static_cast<fixtures::ListShape>(state.range(0));
    state.SetLabel(std::string(fixtures::list_shape_name(shape)));
    const Bytes file = fixtures::list_shape_file(shape, kCapBytes);
    bench::parse_per_byte(state, file, [](Bytes&& read) {
        KeyValueList list = KeyValueList::parse(std::move(read), false);
        benchmark::DoNotOptimize(list.find("key"));
        return list;
    });
}

void BM_LookupsOnParsedList(benchmark::State& state) {
    // What a screen pays per lookup once the list is parsed, in a file of millions of pairs.
    const Bytes file = fixtures::list_shape_file(fixtures::ListShape::ShortKeysEmpty, kCapBytes);
    const KeyValueList list = KeyValueList::parse(Bytes(file), false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.get_int("abc", 0));
        benchmark::DoNotOptimize(list.find("missingKey"));
    }
}

// The flow chart's shapes: `head`, then `unit` to the cap (the head's first token is the chart's
// leading number).
struct ChartShape {
    const char* name;
    std::string_view head;
    std::string_view unit;
};
constexpr ChartShape kChartShapes[] = {
    {"default nodes", "1,", "@,"},
    {"nodes of bits, place and a link", "1,", "@1,2,3,4,"},
    {"nodes of three empty texts", "1,", "@,,,,,,,"},
    {"one node of links", "1,@,,,,", "1,"},
    {"one node of one katakana text", "1,@,,,,", "\xB1"},
};

Bytes chart_file(const ChartShape& shape) {
    Bytes bytes(kCapBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i < shape.head.size() ? shape.head[i]
                                                                  : shape.unit[(i - shape.head.size()) % shape.unit.size()]);
    }
    return bytes;
}

void BM_ChartAtCap(benchmark::State& state) {
    const ChartShape& shape = kChartShapes[state.range(0)];
    state.SetLabel(shape.name);
    const Bytes file = chart_file(shape);
    bench::parse_per_byte(state, file, [](Bytes&& read) {
        auto chart = ChartList::from_file(std::move(read), 0, false, 1000);
        benchmark::DoNotOptimize(chart->records.size());
        return chart;
    });
}

void BM_ChartSearchAndWalk(benchmark::State& state) {
    // What the script's chart functions pay a call on a chart at its cap: a search for a number no
    // node has, and a walk over every node's numbers (a completion percent).
    const ChartShape& shape = kChartShapes[state.range(0)];
    state.SetLabel(shape.name);
    const auto chart = ChartList::from_file(chart_file(shape), 0, false, 1000);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(chart->records.find(12345));
        std::int64_t bits = 0;
        chart->records.for_each_fields([&](std::size_t, const ChartNodes::Fields& f) { bits += f.flag_bits; });
        benchmark::DoNotOptimize(bits);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const auto nodes = static_cast<double>(std::max<std::size_t>(chart->records.size(), 1));
    state.counters["ns_per_node"] = seconds * 1e9 / static_cast<double>(state.iterations()) / nodes;
    state.counters["ms_a_call"] = seconds * 1e3 / static_cast<double>(state.iterations());
}

// A chart of distinct numbers, "@1,@2,..." to the cap: the number table's costliest shape, a key
// for every node. The first search builds the table; then a search for every 16th number and for
// numbers no node has. Reports the build per node, a search, and the table's bytes per number.
void BM_ChartNumberTable(benchmark::State& state) {
    std::string text = "1,";
    std::int32_t numbers = 0;
    while (true) {
        const std::string digits = std::to_string(numbers + 1);
        if (text.size() + digits.size() + 2 > kCapBytes) break;
        text += '@';
        text += digits;
        text += ',';
        ++numbers;
    }
    const auto parsed = ChartList::from_file(Bytes(text.begin(), text.end()), 0, false, 1000);
    double build_seconds = 0;
    double search_seconds = 0;
    std::uint64_t searches = 0;
    std::uint64_t table_bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const ChartNodes records = parsed->records;
        fixtures::HeapMeter meter;
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(records.find(1));
        auto now = std::chrono::steady_clock::now();
        build_seconds += std::chrono::duration<double>(now - start).count();
        table_bytes = meter.live_bytes();
        start = now;
        std::size_t found = 0;
        for (std::int32_t n = 1; n <= numbers; n += 16) found += records.find(n).has_value() ? 1 : 0;
        for (std::int32_t n = -1; n >= -numbers / 16; --n) found += records.find(n).has_value() ? 1 : 0;
        benchmark::DoNotOptimize(found);
        search_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        searches += static_cast<std::uint64_t>(numbers / 16) * 2;
    }
    const auto count = static_cast<double>(std::max(numbers, 1));
    state.counters["build_ns_per_node"] = build_seconds * 1e9 / static_cast<double>(state.iterations()) / count;
    state.counters["ns_a_search"] = search_seconds * 1e9 / static_cast<double>(std::max<std::uint64_t>(searches, 1));
    state.counters["table_bytes_per_number"] = static_cast<double>(table_bytes) / count;
}

void shapes(benchmark::internal::Benchmark* b) {
    for (int shape = 0; shape <= static_cast<int>(fixtures::ListShape::OneInvalidValue); ++shape) {
        for (int fxf : {0, 1}) b->Args({shape, fxf});
    }
}

BENCHMARK(BM_SettingsAtCap)->Apply(shapes)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TokensAtCap)->DenseRange(0, static_cast<int>(fixtures::ListShape::OneInvalidValue))
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LongValueFound)
    ->DenseRange(static_cast<int>(fixtures::ListShape::OneAsciiValue), static_cast<int>(fixtures::ListShape::OneInvalidValue))
    ->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LookupsOnParsedList);
BENCHMARK(BM_ChartAtCap)->DenseRange(0, std::size(kChartShapes) - 1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ChartSearchAndWalk)->DenseRange(0, std::size(kChartShapes) - 1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ChartNumberTable)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace corvale
