// One run of a story script through the engine's script bridge: a loop of assignments over
// ordinary variables with a live system variable read among them, once with the bridge lending
// the variable array to the interpreter and once with every variable going through the calls.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "corvale/archive/vfs.hpp"
#include "corvale/engine/engine.hpp"
#include "corvale/fixtures/script_assembler.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/script/program.hpp"

namespace {

using namespace corvale;
using fixtures::ScriptAssembler;
using namespace fixtures::spt;

class NoSaves final : public SaveStorage {
public:
    Result<Bytes> read(std::string_view name) const override { return fail(EngineError::not_found(std::string(name))); }
    Status write(std::string_view, ByteView) const override { return {}; }
    bool exists(std::string_view) const override { return false; }
    Status remove(std::string_view) const override { return {}; }
};

class NoAchievements final : public AchievementSink {
public:
    void set_progress(std::int32_t, std::int32_t) override {}
    void flush() override {}
};

Vfs mount(const fixtures::TempDir& dir) {
    auto opened = Vfs::open(dir.path());
    if (!opened) std::abort();
    return std::move(*opened);
}

// The parts a bridge borrows, with "mousex" bound as a game names it in its variable list.
struct Parts {
    Parts() : vfs(mount(dir)) {
        vars.register_name(10, "mousex");
        input.pointer_x = 40;
    }
    BridgeParts borrow() {
        SystemSnapshot snapshot;
        snapshot.input = &input;
        snapshot.random_state = &random_state;
        return BridgeParts{vfs,     saves,        naming, system_data, effects,   framebuffer, mixer,
                           content, achievements, vars,   story,       debug,     functions,   events,
                           snapshot};
    }

    fixtures::TempDir dir;
    Vfs vfs;
    NoSaves saves;
    SaveNaming naming;
    SystemData system_data;
    EffectStack effects;
    Framebuffer framebuffer;
    Mixer mixer{44100};
    ContentLists content;
    NoAchievements achievements;
    Vars vars{4096};
    StoryState story{16};
    DebugMessages debug;
    CommandTable functions;
    std::vector<PlatformEvent> events;
    InputSnapshot input;
    std::uint64_t random_state = 1;
};

// Passes every call on to a bridge but lends nothing.
class CallsOnly final : public vm::ScriptHost {
public:
    explicit CallsOnly(ScriptBridge& bridge) : bridge_(bridge) {}
    std::int32_t get_var(std::uint16_t n) override { return bridge_.get_var(n); }
    void set_var(std::uint16_t n, std::int32_t v) override { bridge_.set_var(n, v); }
    std::int32_t get_operand_var(std::uint16_t n) override { return bridge_.get_operand_var(n); }
    Status call_system_function(vm::SystemCall call) override { return bridge_.call_system_function(std::move(call)); }
    Status call_user_function(std::uint32_t code, std::span<const std::int32_t> args) override {
        return bridge_.call_user_function(code, args);
    }

private:
    ScriptBridge& bridge_;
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
    const vm::ScriptKeys keys = vm::script_keys();
    auto program = vm::ScriptProgram::load(a.assemble(keys.a, keys.b, keys.c), keys.a, keys.b, keys.c);
    if (!program) std::abort();
    return std::make_shared<const vm::ScriptProgram>(std::move(*program));
}

template <bool kLend>
void BM_StoryScriptRun(benchmark::State& state) {
    const auto program = loop_program();
    Parts parts;
    for (auto _ : state) {
        ScriptBridge bridge(parts.borrow());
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
