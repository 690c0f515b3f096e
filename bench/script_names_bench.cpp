// A name of the script's whole size handed to the functions that look a file up by name: what one
// call costs, in ns and peak heap bytes per byte of the name. A name past the lookup limit is
// never found, so a call should cost a look at the name's start and its length, not a copy or a
// decoding of it; a script may make the call on every frame.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "corvale/engine/script_bridge.hpp"
#include "corvale/fixtures/bridge_world.hpp"
#include "corvale/fixtures/heap_meter.hpp"

namespace {

using namespace corvale;

constexpr std::size_t kName = std::size_t{64} << 20;
constexpr std::uint32_t kVoice = 0x33330008;
constexpr std::uint32_t kLoadDwq = 0x33330015;
constexpr std::uint32_t kPreloadDwq = 0x3333001F;
constexpr std::uint32_t kFilmName = 0x33330050;

const Bytes& name_of(std::int64_t shape) {
    static const Bytes ascii(kName, 'a');
    static const Bytes half_width = [] {
        Bytes out(kName);
        for (std::size_t i = 0; i < kName; ++i) out[i] = static_cast<std::uint8_t>(0xB1 + i % 5);
        return out;
    }();
    return shape == 0 ? ascii : half_width;
}

void BM_ScriptName(benchmark::State& state) {
    static const std::uint32_t kCodes[] = {kLoadDwq, kPreloadDwq, kVoice, kFilmName};
    static const std::vector<std::int32_t> kArguments[] = {{2}, {2}, {0, 1, 0, 0}, {0}};
    const auto function = static_cast<std::size_t>(state.range(0));
    const Bytes& name = name_of(state.range(1));
    fixtures::BridgeWorld world(1024);
    world.effects = EffectStack(32, 64, 48);
    double seconds = 0;
    std::uint64_t peak = 0;
    for (auto _ : state) {
        fixtures::HeapMeter meter;
        const auto start = std::chrono::steady_clock::now();
        ScriptBridge bridge(world.parts());
        if (!bridge.call_system_function(vm::SystemCall{kCodes[function], kArguments[function], ByteView(name)})) {
            state.SkipWithError("call failed");
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = std::max(peak, meter.peak_bytes());
    }
    state.counters["ns_per_byte"] = seconds * 1e9 / static_cast<double>(state.iterations()) / kName;
    state.counters["peak_heap_per_byte"] = static_cast<double>(peak) / kName;
}
// Functions: LOADDWQ, PRELOADDWQ, VOICE, FILMNAME; names: ASCII, half-width katakana.
BENCHMARK(BM_ScriptName)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
