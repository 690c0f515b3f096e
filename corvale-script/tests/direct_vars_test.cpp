/*
 * Runs scripts through two hosts, one that answers variable accesses by calls and one that hands
 * the virtual machine a pointer to its storage, and checks that nothing else tells the runs apart.
 * The lending host keeps its own event log, so the calls that still arrive can be compared with a
 * filtered copy of the other host's log. A second test swaps the storage during a function call,
 * which makes a pointer kept across that call visible as a wrong value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "corvale/script/expr.hpp"
#include "script_test_util.hpp"

namespace corvale::vm {
namespace {

using fixtures::RecordingScriptHost;
using fixtures::ScriptAssembler;
using namespace fixtures::spt;
using namespace corvale::test;
using Op = RecordingScriptHost::Op;

// Lends variables below `count` except the live ones and records the variable calls that
// still reach it, in the recording host's event form.
class LendingHost final : public ScriptHost {
public:
    static constexpr std::size_t kCount = 1000;

    // The store has 65536 entries, so a 16-bit variable number can index it without a bounds
    // check. Live numbers must stay below 1024, the bits that the 16 words of the mask hold; 150,
    // for example, sets bit 22 of word 2. The list is moved only after the loop has read it.
    explicit LendingHost(std::vector<std::uint32_t> live_numbers) : values(65536, 0) {
        for (std::uint32_t n : live_numbers) live[n / 64] |= std::uint64_t{1} << (n % 64);
        live_numbers_ = std::move(live_numbers);
    }

    bool asked(std::uint32_t n) const {
        return n >= kCount ||
               std::find(live_numbers_.begin(), live_numbers_.end(), n) != live_numbers_.end();
    }

    std::int32_t get_var(std::uint16_t n) override {
        events.push_back({Op::GetVar, n, values[n]});
        return values[n];
    }
    void set_var(std::uint16_t n, std::int32_t v) override {
        values[n] = v;
        events.push_back({Op::SetVar, n, v});
    }
    std::int32_t get_operand_var(std::uint16_t n) override {
        events.push_back({Op::GetOperandVar, n, values[n]});
        return values[n];
    }
    Status call_system_function(SystemCall call) override {
        events.push_back({Op::SystemCall, call.code, 0});
        return {};
    }
    Status call_user_function(std::uint32_t code, std::span<const std::int32_t>) override {
        events.push_back({Op::UserCall, code, 0});
        // A function may replace the whole store (a loaded save, say).
        if (code == kReplaceStore) {
            // The copy goes to the other vector first and the swap then exchanges buffers, so the
            // pointer lent earlier now addresses the storage of replaced. A write through that old
            // pointer would change replaced and leave values untouched.
            replaced = values;
            std::swap(replaced, values);
        }
        return {};
    }
    // The pointer is taken from the current buffer at each call, so an earlier result goes stale
    // once the store is swapped.
    DirectVariables direct_variables() override { return {values.data(), kCount, live}; }

    static constexpr std::uint32_t kReplaceStore = 77;
    std::vector<std::int32_t> values;
    std::vector<std::int32_t> replaced;
    std::uint64_t live[kCount / 64 + 1] = {};
    std::vector<RecordingScriptHost::Event> events;

private:
    std::vector<std::uint32_t> live_numbers_;
};

void expect_same_events(const std::vector<RecordingScriptHost::Event>& got,
                        const std::vector<RecordingScriptHost::Event>& want) {
    // A size mismatch ends this helper before the loop can index past the shorter list; the
    // calling test carries on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].op, want[i].op) << "event " << i;
        EXPECT_EQ(got[i].number, want[i].number) << "event " << i;
        EXPECT_EQ(got[i].value, want[i].value) << "event " << i;
    }
}

// Lent variables must behave exactly as the calls would: same values everywhere, and the
// calls that remain (live numbers, numbers past the lent range, functions) in the same order.
TEST(DirectVariables, LentStorageMatchesTheCalls) {
    ScriptAssembler a;
    const auto top = a.new_label();
    a.bind(top);
    a.while_(rpn({var(1), var(2), cmp('<')}));
    a.block_open();
    // Computes v3 = v3 + (v1 * 3) % 7. Variables 1 and 3 are both lent and not live, which lets
    // the end of the test evaluate this statement again and expect no host event at all.
    const auto first = a.calcu(rpn({var(3), var(3), var(1), imm(3), op('*'), imm(7), op('%'), op('+'), op('=')}));
    a.calcu(rpn({var(150), var(3), var(1), op('^'), op('=')}));   // live, 100 and above
    a.calcu(rpn({var(120), var(150), imm(1), op('+'), op('=')}));  // lent, 100 and above
    a.calcu(rpn({var(6), var(2000), op_eq('+')}));                 // live target, unlent source
    a.calcu(rpn({var(2000), var(6), op('!'), op('=')}));
    a.calcu(rpn({var(9), op('!')}));
    a.sub(0, 1);
    a.userfn(4, {lone(var(3)), lone(var(6)), rpn({var(120), var(2000), op('-')})});
    a.calcu(rpn({var(1), imm(1), op_eq('+')}));
    a.goto_(top);
    a.block_close();
    a.end();
    a.sub_entry(0);
    a.calcu(rpn({var(5), var(5), var(6), op('+'), op('=')}));
    a.return_();
    const auto program = load_program(a);
    ASSERT_TRUE(program);

    RecordingScriptHost calls;
    LendingHost lending({2, 6, 150});
    for (auto* values : {&calls.values, &lending.values}) {
        (*values)[2] = 12;
        (*values)[2000] = -3;
    }
    ScriptVm by_calls(program);
    ScriptVm by_lending(program);
    auto a_result = by_calls.run(calls);
    auto b_result = by_lending.run(lending);
    ASSERT_TRUE(a_result) << a_result.error().display();
    ASSERT_TRUE(b_result) << b_result.error().display();
    EXPECT_EQ(*a_result, *b_result);
    EXPECT_EQ(by_calls.step_count(), by_lending.step_count());
    EXPECT_EQ(calls.values, lending.values);
    EXPECT_EQ(lending.values[1], 12);

    // The expected log is the calling host's log without the variable events that lending makes
    // unnecessary. System and user calls stay in place, so their order relative to the remaining
    // variable accesses is checked too.
    std::vector<RecordingScriptHost::Event> expected;
    for (const auto& e : calls.events) {
        const bool variable = e.op == Op::GetVar || e.op == Op::SetVar || e.op == Op::GetOperandVar;
        if (!variable || lending.asked(e.number)) expected.push_back(e);
    }
    EXPECT_LT(expected.size(), calls.events.size());
    expect_same_events(lending.events, expected);

    // The same through a single expression evaluation.
    expr::RpnStack stack{};
    expr::LargeValues large{};
    calls.events.clear();
    lending.events.clear();
    // The expression starts three words into its statement, after the length, kind and code. Both
    // stores are equal at this point, so the two evaluations start from the same state.
    auto x = expr::evaluate(*program, first + 3, stack, large, calls);
    auto y = expr::evaluate(*program, first + 3, stack, large, lending);
    ASSERT_TRUE(x && y);
    EXPECT_EQ(x->value, y->value);
    EXPECT_EQ(calls.values, lending.values);
    EXPECT_TRUE(lending.events.empty());
}

TEST(DirectVariables, StorageIsAskedForAgainAfterAFunctionCall) {
    ScriptAssembler a;
    a.calcu(assign(3, 5));
    a.userfn(LendingHost::kReplaceStore, {});
    a.calcu(rpn({var(3), imm(1), op_eq('+')}));
    a.end();
    // With no live numbers, variable 3 is reached through the lent pointer. A stale pointer would
    // leave 5 in values and put 6 in replaced, the reverse of what is expected below.
    LendingHost host({});
    ScriptVm vm(load_program(a));
    auto result = vm.run(host);
    ASSERT_TRUE(result) << result.error().display();
    // The store swapped in by the call was a copy taken after the first assignment.
    EXPECT_EQ(host.values[3], 6);
    EXPECT_EQ(host.replaced[3], 5);
}

}  // namespace
}  // namespace corvale::vm
