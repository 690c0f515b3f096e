// The host's plain text of one message as large as a script can hold, made of `shape` repeated
// to state.range(0) MiB: the refresh that converts it (as the runtime does when a new message
// shows) and one copy of both texts into the host's buffers.
//   refresh_ns_per_byte  the conversion, per byte of the message
//   copy_ns_per_byte     one copy of the speaker and the body, per byte of the message
//   peak_bytes_per_byte  the heap's peak over the refresh and the copy (the host's buffers left
//                        out: they are the host's), per byte of the message
//   shown_per_byte       the bytes of the texts per byte of the message
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../corvale-capi/src/message_text.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/text/markup.hpp"
#include "bench_support.hpp"

namespace {

using namespace corvale;
using bench::Timer;
using bench::seconds;

constexpr bench::UnitShape kShapes[] = {
    {"plain text", "abcdefgh"},
    {"user-string escapes", "#1"},
    {"system-string escapes", "#S01"},
    {"speaker of escapes", "#1"},  // the same units between "【" and "】", a short body after
    {"line breaks", "#N"},
    {"lines of a control character", "\x01#N"},
};

void BM_HostMessage(benchmark::State& state) {
    const bench::UnitShape& shape = kShapes[state.range(1)];
    const std::size_t target = static_cast<std::size_t>(state.range(0)) << 20;
    const bool speaker = state.range(1) == 3;
    std::string text = speaker ? "\xE3\x80\x90" : "";
    const std::string unit(shape.unit);
    text.reserve(target + unit.size());
    while (text.size() + unit.size() + 16 <= target) text += unit;
    if (speaker) text += "\xE3\x80\x91 body";
    const auto message = std::make_shared<const std::string>(std::move(text));
    const ReplaceStrings strings;
    const double bytes = static_cast<double>(message->size());

    double refresh_s = 0;
    double copy_s = 0;
    std::uint64_t peak = 0;
    std::size_t shown = 0;
    for (auto _ : state) {
        std::vector<char> speaker_out;
        std::vector<char> body_out;
        std::unique_ptr<fixtures::HeapMeter> meter = std::make_unique<fixtures::HeapMeter>();
        const auto start = Timer::now();
        const capi::HostMessageTexts texts = capi::convert_message_for_host(message, &strings);
        const auto converted = Timer::now();
        const std::uint64_t refresh_peak = meter->peak_bytes();
        const std::uint64_t kept = meter->live_bytes();
        meter.reset();
        // The host's buffers are the host's: made between the two meters.
        speaker_out.resize(texts.speaker.size() + 1);
        body_out.resize(texts.body.size() + 1);
        const fixtures::HeapMeter copy_meter;
        const auto copy_start = Timer::now();
        texts.speaker.copy_to(speaker_out.data());
        texts.body.copy_to(body_out.data());
        const auto copied = Timer::now();
        refresh_s = seconds(converted - start);
        copy_s = seconds(copied - copy_start);
        peak = std::max<std::uint64_t>(refresh_peak, kept + copy_meter.peak_bytes());
        shown = texts.speaker.size() + texts.body.size();
        benchmark::DoNotOptimize(body_out.data());
    }
    state.SetLabel(shape.label);
    state.counters["refresh_ns_per_byte"] = refresh_s * 1e9 / bytes;
    state.counters["copy_ns_per_byte"] = copy_s * 1e9 / bytes;
    state.counters["peak_bytes_per_byte"] = static_cast<double>(peak) / bytes;
    state.counters["shown_per_byte"] = static_cast<double>(shown) / bytes;
}

BENCHMARK(BM_HostMessage)
    ->ArgsProduct({{64}, {0, 1, 2, 3, 4, 5}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
