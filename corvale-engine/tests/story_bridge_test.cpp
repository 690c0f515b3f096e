// The script bridge lends the variable array to the interpreter; a run must come out exactly as
// it does when every variable goes through the calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "corvale/fixtures/bridge_world.hpp"

namespace corvale {
namespace {

using fixtures::CallsOnly;
using fixtures::ScriptAssembler;
using namespace fixtures::spt;

// The parts with the variables named so that some system variables are bound.
struct BridgeWorld : fixtures::BridgeWorld {
    BridgeWorld() : fixtures::BridgeWorld(1024) {
        const char* names[] = {"rnd", "mousex", "mode", "year", "date", "week"};
        for (std::uint32_t i = 0; i < 6; ++i) vars.register_name(10 + i, names[i]);
        input.pointer_x = 40;
        mode = 1;
        random_state = 99;
    }
};

TEST(ScriptBridgeLending, ARunMatchesTheRunThroughTheCalls) {
    ScriptAssembler a;
    const auto top = a.new_label();
    a.calcu(assign(3, 5));
    a.bind(top);
    a.calcu(rpn({var(200), var(3), imm(7), op('*'), op('=')}));  // 100 and above
    a.calcu(rpn({var(4), var(10), op('=')}));                     // rnd advances the random state
    a.calcu(rpn({var(5), var(10), var(4), op('+'), op('=')}));
    a.calcu(assign(11, 99));                                      // written, yet mousex reads live
    a.calcu(rpn({var(6), var(11), op('=')}));
    a.calcu(rpn({var(7), var(12), op('=')}));                     // mode
    a.calcu(assign(13, 2024));                                    // year and date are plain values
    a.calcu(assign(14, 1232));                                    // 32 December
    a.userfn(0, {lone(var(11)), lone(var(3))});                   // adjustdate writes year and date
    a.calcu(rpn({var(8), var(15), op('=')}));                     // week of the adjusted date
    a.calcu(rpn({var(9), var(13), imm(10000), op('*'), var(14), op('+'), op('=')}));
    a.calcu(assign(2000, 7));                                     // past the array: dropped
    a.calcu(rpn({var(16), var(2000), op('=')}));
    a.calcu(rpn({var(3), imm(1), op_eq('+')}));
    a.if_(rpn({var(3), imm(8), cmp('<')}));
    a.goto_(top);
    a.end();
    const auto program = fixtures::load_program(a);

    BridgeWorld lent;
    BridgeWorld called;
    ScriptBridge lending(lent.parts());
    ScriptBridge bridge(called.parts());
    CallsOnly calls(bridge);

    const vm::DirectVariables direct = lending.direct_variables();
    EXPECT_EQ(direct.values, lent.vars.values().data());
    EXPECT_EQ(direct.count, 1024u);
    ASSERT_NE(direct.live, nullptr);
    for (std::uint32_t n : {10u, 11u, 12u, 15u}) EXPECT_TRUE(direct.live[n / 64] >> (n % 64) & 1) << n;
    for (std::uint32_t n : {3u, 13u, 14u, 200u}) EXPECT_FALSE(direct.live[n / 64] >> (n % 64) & 1) << n;

    vm::ScriptVm by_lending(program);
    vm::ScriptVm by_calls(program);
    auto a_result = by_lending.run(lending);
    auto b_result = by_calls.run(calls);
    ASSERT_TRUE(a_result) << a_result.error().display();
    ASSERT_TRUE(b_result) << b_result.error().display();
    EXPECT_EQ(*a_result, *b_result);
    EXPECT_EQ(by_lending.step_count(), by_calls.step_count());
    EXPECT_TRUE(std::equal(lent.vars.values().begin(), lent.vars.values().end(), called.vars.values().begin()));
    EXPECT_EQ(lent.random_state, called.random_state);

    const auto values = lent.vars.values();
    EXPECT_EQ(values[3], 8);
    EXPECT_EQ(values[200], 49);
    EXPECT_EQ(values[11], 99);
    EXPECT_EQ(values[6], 40);
    EXPECT_EQ(values[7], 2);
    EXPECT_EQ(values[9], 2025 * 10000 + 101);
    EXPECT_EQ(values[8], vars::script_week(2025, 101));
    EXPECT_EQ(values[16], 0);
    EXPECT_NE(lent.random_state, 99u);
}

}  // namespace
}  // namespace corvale
