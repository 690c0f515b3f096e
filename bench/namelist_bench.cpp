// Settings and list files at their cap in the shapes that cost the most per byte: the time to
// parse one and answer a screen's lookups, and the peak heap over the file's size (the file's own
// buffer, which the parse takes over, included).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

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

}  // namespace
}  // namespace corvale
