// One run of a story script through the engine's script bridge: a loop of assignments over
// ordinary variables with a live system variable read among them, once with the bridge lending
// the variable array to the interpreter and once with every variable going through the calls.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "corvale/engine/engine.hpp"
#include "corvale/fixtures/bridge_world.hpp"
#include "corvale/fixtures/script_assembler.hpp"
#include "corvale/script/program.hpp"

namespace {

using namespace corvale;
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

}  // namespace
