// One run of a story script through the engine's script bridge: a loop of assignments over
// ordinary variables with a live system variable read among them, once with the bridge lending
// the variable array to the interpreter and once with every variable going through the calls.
// Beside it, in the same run: the same loop of system functions that only store values (the
// store family, SETVAR, FRAMECONTROL) against the loop of assignments, with the heap allocations
// the bridge makes per call; and LOADDWQ of a 1280x720 masked picture against decoding the same
// bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "corvale/archive/dwq.hpp"
#include "corvale/engine/engine.hpp"
#include "corvale/fixtures/bridge_world.hpp"
#include "corvale/fixtures/picture_writer.hpp"
#include "corvale/fixtures/script_assembler.hpp"
#include "corvale/script/program.hpp"
#include "allocation_counter.hpp"
#include "bench_support.hpp"
#include "paired_ratio.hpp"

namespace {

using namespace corvale;
using bench::g_allocations;
using fixtures::CallsOnly;
using fixtures::ScriptAssembler;
using namespace fixtures::spt;

// The parts a bridge borrows, with "mousex" bound as a game names it in its variable list.
struct Parts : fixtures::BridgeWorld {
    Parts() : fixtures::BridgeWorld(4096) {
        vars.register_name(10, "mousex");
        input.pointer_x = 40;
    }
};

// 2,000 passes of five assignments, about 12,000 statements in one run.
std::shared_ptr<const vm::ScriptProgram> loop_program() {
    ScriptAssembler a;
    const auto top = a.new_label();
    a.calcu(assign(1, 0));
    a.bind(top);
    a.calcu(rpn({var(2), var(2), var(1), op('+'), op('=')}));
    a.calcu(rpn({var(300), var(2), imm(7), op('%'), var(300), op('+'), op('=')}));
    a.calcu(rpn({var(3), var(10), var(1), op('*'), op('=')}));
    a.calcu(rpn({var(4), var(3), var(300), op('^'), op('=')}));
    a.calcu(rpn({var(1), imm(1), op_eq('+')}));
    a.if_(rpn({var(1), imm(2000), cmp('<')}));
    a.goto_(top);
    a.end();
    return fixtures::load_program(a);
}

template <bool kLend>
void BM_StoryScriptRun(benchmark::State& state) {
    const auto program = loop_program();
    Parts parts;
    for (auto _ : state) {
        ScriptBridge bridge(parts.parts());
        vm::ScriptVm vm(program);
        CallsOnly calls(bridge);
        vm::ScriptHost& host = kLend ? static_cast<vm::ScriptHost&>(bridge) : calls;
        if (!vm.run(host)) std::abort();
        benchmark::DoNotOptimize(parts.vars.values().data());
    }
    if (parts.vars.get(1) != 2000 || parts.vars.get(3) != 40 * 1999) std::abort();
}
BENCHMARK(BM_StoryScriptRun<true>)->Name("StoryScriptRun/lent");
BENCHMARK(BM_StoryScriptRun<false>)->Name("StoryScriptRun/calls");

constexpr std::uint32_t kWindowNumber = 0x33330054;
constexpr std::uint32_t kCutIn = 0x3333005B;
constexpr std::uint32_t kFrameControl = 0x33330028;
constexpr std::uint32_t kSetVar = 0x33330062;
constexpr std::uint32_t kMustFace = 0x33330065;
constexpr std::uint32_t kLoadDwq = 0x33330015;

// 2,000 passes of five statements and the loop's own two: 10,000 timed statements either as
// assignments or as system functions that store a value.
std::shared_ptr<const vm::ScriptProgram> five_statement_loop(bool functions) {
    ScriptAssembler a;
    const auto top = a.new_label();
    a.calcu(assign(1, 0));
    a.bind(top);
    if (functions) {
        a.sysfn(kWindowNumber, {0, 3});
        a.sysfn(kSetVar, {2, 20, 7});
        a.sysfn(kFrameControl, {0, 33});
        a.sysfn(kCutIn, {0, 2});
        a.sysfn(kMustFace, {1, 4});
    } else {
        a.calcu(assign(20, 7));
        a.calcu(assign(21, 3));
        a.calcu(assign(22, 33));
        a.calcu(assign(23, 2));
        a.calcu(assign(24, 4));
    }
    a.calcu(rpn({var(1), imm(1), op_eq('+')}));
    a.if_(rpn({var(1), imm(2000), cmp('<')}));
    a.goto_(top);
    a.end();
    return fixtures::load_program(a);
}

void BM_StoreFunctions(benchmark::State& state) {
    const auto functions = five_statement_loop(true);
    const auto assignments = five_statement_loop(false);
    Parts parts;
    const auto run = [&parts](const std::shared_ptr<const vm::ScriptProgram>& program) {
        ScriptBridge bridge(parts.parts());
        vm::ScriptVm vm(program);
        if (!vm.run(bridge)) std::abort();
    };
    bench::paired(
        state, "10,000 store/SETVAR/FRAMECONTROL calls vs assignments", 3.0, [&] { run(functions); },
        [&] { run(assignments); }, &g_allocations);
    if (parts.story.frame_times[1] != 33 || parts.story.must_face != 4 || parts.vars.get(20) != 7) std::abort();
}
BENCHMARK(BM_StoreFunctions)->Unit(benchmark::kMicrosecond);

// The bridge alone over calls built beforehand: what it allocates per call of the store family,
// SETVAR and FRAMECONTROL (the interpreter's argument lists are not counted).
void BM_StoreFunctionsBridgeAllocations(benchmark::State& state) {
    Parts parts;
    constexpr std::size_t kCalls = 10000;
    const std::uint32_t codes[] = {kWindowNumber, kSetVar, kFrameControl, kCutIn, kMustFace};
    std::uint64_t allocations = 0;
    std::uint64_t calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<vm::SystemCall> prepared(kCalls);
        for (std::size_t i = 0; i < kCalls; ++i) {
            prepared[i].code = codes[i % 5];
            prepared[i].arguments = prepared[i].code == kSetVar ? std::vector<std::int32_t>{20, 7}
                                                                : std::vector<std::int32_t>{33};
        }
        ScriptBridge bridge(parts.parts());
        state.ResumeTiming();
        const std::uint64_t before = g_allocations.load(std::memory_order_relaxed);
        for (vm::SystemCall& call : prepared) {
            if (!bridge.call_system_function(std::move(call))) std::abort();
        }
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        calls += kCalls;
        state.PauseTiming();
        prepared.clear();
        state.ResumeTiming();
    }
    state.counters["bridge_allocs_per_call"] = calls ? static_cast<double>(allocations) / static_cast<double>(calls) : 0.0;
}
BENCHMARK(BM_StoreFunctionsBridgeAllocations)->Unit(benchmark::kMicrosecond);

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;

// A PNG picture with a soft alpha border (so it decodes with a mask) in the container.
Bytes masked_picture() {
    return fixtures::dwq_container(
        fixtures::DwqHeader{static_cast<std::int32_t>(kWidth), static_cast<std::int32_t>(kHeight), '8'},
        fixtures::png_file(kWidth, kHeight, bench::soft_border_rgba(kWidth, kHeight)));
}

void BM_LoadDwq(benchmark::State& state) {
    Parts parts;
    parts.effects = EffectStack(16, kWidth, kHeight);
    const Bytes bytes = masked_picture();
    parts.dir.write_file("dwq/bg/bgbench.dwq", bytes);
    const auto name = std::string("bgbench");
    const Bytes text(name.begin(), name.end());
    bench::paired(
        state, "LOADDWQ 1280x720 masked vs dwq::decode", 1.1,
        [&] {
            ScriptBridge bridge(parts.parts());
            vm::SystemCall call{kLoadDwq, {4}, text};
            if (!bridge.call_system_function(std::move(call))) std::abort();
        },
        [&] {
            auto picture = dwq::decode(bytes);
            if (!picture) std::abort();
            benchmark::DoNotOptimize(picture->pixels.data());
        });
    const Picture& loaded = parts.effects.pictures[4];
    if (loaded.width != kWidth || loaded.height != kHeight || !loaded.mask) std::abort();
}
BENCHMARK(BM_LoadDwq)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return corvale::bench::run_and_print_ratios(argc, argv, true); }
