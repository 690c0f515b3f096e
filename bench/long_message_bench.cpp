// One PRINT of a message as large as a script can be, through the runtime as a host drives it.
//
// The game: 1280 x 720, 16 ms frames, a short logo and a one-button title, "spt/start.spt" prints one message made
// of `shape` repeated to about state.range(0) MiB of script (BM_LongMessageShapes: of one of the fixture
// kit's shapes of plain text), then ends. The message typing speed
// is the default, so the first ticks type it out; a click shows it whole.
//   first_tick_ns_per_byte  the ticks from the title's click to the first one that shows the
//                           message (the tick that reads the script), per byte of the script
//   peak_bytes_per_byte     the heap's peak over that and the later ticks, above the same route
//                           with a one-line message, per byte of the script file
//   typing_tick_ms          a later tick while the message types out
//   shown_tick_ms           a later tick with the whole message shown (after a click)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../corvale-capi/src/runtime.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/message_shapes.hpp"
#include "corvale/fixtures/script_assembler.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/script/program.hpp"
#include "bench_support.hpp"

namespace {

using namespace corvale;
using bench::Timer;
using bench::seconds;

[[noreturn]] void give_up(const std::string& why) {
    std::fprintf(stderr, "long_message_bench: %s\n", why.c_str());
    std::abort();
}

// The units are UTF-8, repeated.
constexpr bench::UnitShape kShapes[] = {
    {"ascii one line", "abcdefgh"},
    {"ascii many lines", "abcdefg\n"},
    {"full-width one line", "\u3042\u3044\u3046\u3048"},
    {"markup heavy", "#R\u6F22#[2\u304B\u306A#]#K"},
    {"spaces", " "},
    {"user string codes", "#1"},
    {"line breaks", "#N"},
    {"lines of a control character", "\x01#N"},
};

struct Game {
    fixtures::TempDir dir;
    fixtures::TempDir saves;
    std::uint64_t script_bytes = 0;
    // A message of the fixture kit's shapes of plain text, as the script holds it (Shift_JIS).
    Game(const fixtures::MessageShape& shape, bool lines, std::size_t target_bytes) {
        bench::write_one_button_game(dir);
        fixtures::ScriptAssembler script;
        script.print(script.message_raw(fixtures::message_of_shape(shape.unit, lines ? 2 : 0, target_bytes)), 0);
        script.end();
        write_script(script);
    }
    Game(const bench::UnitShape& shape, std::size_t target_bytes) {
        bench::write_one_button_game(dir);
        fixtures::ScriptAssembler script;
        std::string text;
        const std::string unit(shape.unit);
        // Shift_JIS takes 2 bytes for what UTF-8 writes in 3; aim at the script's size.
        const bool wide = static_cast<unsigned char>(unit[0]) >= 0x80 || unit.find('\xE3') != std::string::npos;
        const std::size_t utf8_target = wide ? target_bytes / 2 * 3 : target_bytes;
        text.reserve(utf8_target + unit.size());
        while (text.size() + unit.size() <= utf8_target) text += unit;
        if (text.empty()) text = "Hello";
        script.print(script.message(text), 0);
        script.end();
        write_script(script);
    }

private:
    void write_script(const fixtures::ScriptAssembler& script) {
        const vm::ScriptKeys keys = vm::script_keys();
        const Bytes file = script.assemble(keys.a, keys.b, keys.c);
        script_bytes = file.size();
        dir.write_file("spt/start.spt", file);
    }
};

RuntimeContext* make_runtime(const Game& game) {
    const std::string root = game.dir.path().string();
    const std::string save_root = game.saves.path().string();
    CreateConfig config{};
    config.game_root = root.c_str();
    config.save_root = save_root.c_str();
    config.sample_rate = 48000;
    RuntimeContext* rt = pvcorvale_create(&config, nullptr, nullptr);
    if (rt == nullptr) give_up(std::string("pvcorvale_create: ") + pvcorvale_last_error(nullptr));
    return rt;
}

struct RouteResult {
    double first_seconds = 0;
    double typing_ms = 0;
    double shown_ms = 0;
    std::uint64_t peak = 0;
    std::uint64_t message_sequence = 0;
};

constexpr double kTick = 1.0 / 60.0;

RouteResult run_route(const Game& game) {
    RouteResult out;
    fixtures::HeapMeter meter;
    RuntimeContext* rt = make_runtime(game);
    if (pvcorvale_start(rt) != 0) give_up(std::string("start: ") + pvcorvale_last_error(rt));
    // Past the logo to the title, whose one button starts the story.
    for (int i = 0; i < 60; ++i) pvcorvale_tick(rt, kTick);
    pvcorvale_pointer(rt, 1, 10, 10, 1);
    pvcorvale_pointer(rt, 2, 10, 10, 0);
    const auto t0 = Timer::now();
    int ticks = 0;
    while (rt->engine == nullptr || rt->engine->message_text().empty()) {
        if (pvcorvale_tick(rt, kTick) != 1) give_up(std::string("tick: ") + pvcorvale_last_error(rt));
        if (++ticks > 600) give_up("the message never showed");
    }
    out.first_seconds = seconds(Timer::now() - t0);
    constexpr int kLater = 5;
    auto t1 = Timer::now();
    for (int i = 0; i < kLater; ++i) pvcorvale_tick(rt, kTick);
    out.typing_ms = seconds(Timer::now() - t1) * 1000.0 / kLater;
    pvcorvale_pointer(rt, 1, 10, 10, 1);
    pvcorvale_pointer(rt, 2, 10, 10, 0);
    pvcorvale_tick(rt, kTick);
    t1 = Timer::now();
    for (int i = 0; i < kLater; ++i) pvcorvale_tick(rt, kTick);
    out.shown_ms = seconds(Timer::now() - t1) * 1000.0 / kLater;
    out.peak = meter.peak_bytes();
    out.message_sequence = rt->message_sequence;
    pvcorvale_destroy(rt);
    return out;
}

// The route over `game`, its figures beside those of a game whose message is a word.
void run_and_report(benchmark::State& state, const Game& game) {
    static const Game* normal = new Game(bench::UnitShape{"normal", "Hello"}, 0);
    const std::uint64_t normal_peak = run_route(*normal).peak;
    RouteResult r;
    for (auto _ : state) r = run_route(game);
    const double bytes = static_cast<double>(game.script_bytes);
    const double above = r.peak > normal_peak ? static_cast<double>(r.peak - normal_peak) : 0.0;
    state.counters["first_tick_ns_per_byte"] = r.first_seconds * 1e9 / bytes;
    state.counters["peak_bytes_per_byte"] = above / bytes;
    state.counters["typing_tick_ms"] = r.typing_ms;
    state.counters["shown_tick_ms"] = r.shown_ms;
    state.counters["script_MiB"] = bytes / (1 << 20);
}

void BM_LongMessage(benchmark::State& state) {
    const bench::UnitShape& shape = kShapes[state.range(1)];
    // Just under the size cap of a script file.
    const Game game(shape, (static_cast<std::size_t>(state.range(0)) << 20) - 65536);
    run_and_report(state, game);
    state.SetLabel(shape.label);
}
BENCHMARK(BM_LongMessage)
    ->ArgsProduct({{1, 4, 64}, {0, 1, 2, 3, 4, 5, 6, 7}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The fixture kit's shapes of plain text (range(1) the shape, range(2) 1 for a line break every
// two units), the same counters.
void BM_LongMessageShapes(benchmark::State& state) {
    const fixtures::MessageShape& shape = fixtures::message_shapes()[static_cast<std::size_t>(state.range(1))];
    const bool lines = state.range(2) != 0;
    const Game game(shape, lines, (static_cast<std::size_t>(state.range(0)) << 20) - 65536);
    run_and_report(state, game);
    state.SetLabel(std::string(shape.name) + (lines ? " lines" : " one line"));
}
BENCHMARK(BM_LongMessageShapes)
    ->ArgsProduct({{4, 64}, {0, 1, 2, 3, 4, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
