/*
 * Evaluates hand-built expressions against a recording host and checks the value, the number of
 * words consumed, the host calls and the error text. An expression is either one lone word or a
 * block made of a marker, a token count and that many tokens in postfix order. Operands go onto a
 * fixed stack, with results too wide for an immediate kept in a parallel table, and variables are
 * reached through the host. The tests inspect those buffers and the event log because reading
 * order and storage place are part of the behaviour they pin.
 */
#include "corvale/script/expr.hpp"

#include <gtest/gtest.h>

#include <climits>

#include "script_test_util.hpp"

namespace corvale::expr {
namespace {

using fixtures::RecordingScriptHost;
using fixtures::ScriptAssembler;
using namespace fixtures::spt;
using Op = RecordingScriptHost::Op;

// Each instance has its own zeroed buffers and event log, so cases cannot influence one another.
// The buffers stay readable after a run, which the test of large results relies on.
struct Evaluator {
    RecordingScriptHost host;
    RpnStack stack{};
    LargeValues large{};

    // The expression sits at word 1 behind an empty header word.
    Result<Evaluated> run(const std::vector<std::uint32_t>& expression) {
        // With the header at word 0, a block has its marker at word 1, its count at word 2 and its
        // first token at word 3. The error positions expected further down follow from this
        // layout.
        std::vector<std::uint32_t> words{0};
        words.insert(words.end(), expression.begin(), expression.end());
        auto program = vm::ScriptProgram::parse(words);
        EXPECT_TRUE(program);
        return evaluate(*program, 1, stack, large, host);
    }
    Result<Evaluated> run(const Expr& e) { return run(e.words); }
};

TEST(Expr, ValuesOfLoneOperandsAndBlocks) {
    struct Case {
        const char* what;
        Expr expression;
        std::int32_t value;
        std::uint64_t length;
    };
    // The length counts the marker and the count word, so an empty block is 2 long and two
    // operands with one operator make 5. Division by zero keeps the dividend, while the remainder
    // by zero is 0; signed division truncates towards zero. In the last case the sum 2147352578
    // still fits in 32 bits, the first doubling wraps to -262140 and the second gives -524280.
    const std::vector<Case> cases{
        {"empty block", rpn({}), 0, 2},
        {"plain word", lone(12345), 12345, 1},
        {"immediate -1", lone(0x9000FFFF), -1, 1},
        {"literal 32767", lone(0x8000FFFF), 32767, 1},
        {"7 / 2", rpn({imm(7), imm(2), op('/')}), 3, 5},
        {"7 / 0", rpn({imm(7), imm(0), op('/')}), 7, 5},
        {"7 % 0", rpn({imm(7), imm(0), op('%')}), 0, 5},
        {"-7 / 2", rpn({imm(-7), imm(2), op('/')}), -3, 5},
        {"-7 % 2", rpn({imm(-7), imm(2), op('%')}), -1, 5},
        {"20000 * 3", rpn({imm(20000), imm(3), op('*')}), 60000, 5},
        {"-32767 - 1", rpn({imm(-32767), imm(1), op('-')}), -32768, 5},
        {"6 & 3, ^, |", rpn({imm(6), imm(3), op('&'), imm(8), op('|'), imm(1), op('^')}), 11, 9},
        {"! 0 on a value", rpn({imm(0), op('!')}), 1, 4},
        {"&& true", rpn({imm(2), imm(-1), dbl('&')}), 1, 5},
        {"&& false", rpn({imm(2), imm(0), dbl('&')}), 0, 5},
        {"^^ one set", rpn({imm(0), imm(5), dbl('^')}), 1, 5},
        {"^^ both set", rpn({imm(3), imm(5), dbl('^')}), 0, 5},
        {"|| none", rpn({imm(0), imm(0), dbl('|')}), 0, 5},
        {"== equal", rpn({imm(4), imm(4), dbl('=')}), 1, 5},
        {"<", rpn({imm(-2), imm(1), cmp('<')}), 1, 5},
        {">", rpn({imm(-2), imm(1), cmp('>')}), 0, 5},
        {"<= equal", rpn({imm(3), imm(3), cmp_eq('<')}), 1, 5},
        {">= less", rpn({imm(2), imm(3), cmp_eq('>')}), 0, 5},
        {"!= ", rpn({imm(2), imm(3), cmp_eq('!')}), 1, 5},
        {"== via compare class", rpn({imm(2), imm(3), cmp_eq('=')}), 0, 5},
        {"large times large", rpn({imm(30000), imm(30000), op('*'), imm(2), op('/')}), 450000000, 7},
        {"wrapping add", rpn({imm(32767), imm(32767), op('*'), imm(32767), imm(32767), op('*'), op('+'),
                              imm(2), op('*'), imm(2), op('*')}),
         -524280, 13},
    };
    for (const auto& c : cases) {
        Evaluator e;
        auto result = e.run(c.expression);
        ASSERT_TRUE(result) << c.what << ": " << result.error().display();
        EXPECT_EQ(result->value, c.value) << c.what;
        EXPECT_EQ(result->length, c.length) << c.what;
    }
}

TEST(Expr, LargeResultsUseTheLargeValueTableAtTheirStackPosition) {
    Evaluator e;
    // The operands occupy positions 0, 1 and 2. The product replaces its two operands at position
    // 1, and the sum then replaces 1 and 60000 at position 0.
    auto result = e.run(rpn({imm(1), imm(20000), imm(3), op('*'), op('+')}));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->value, 60001);
    // 20000*3 landed at stack position 1; the sum at position 0.
    EXPECT_EQ(e.large[1], 60000);
    EXPECT_EQ(e.large[0], 60001);
    // The slot itself holds a tagged word instead of the number, which has to be looked up in the
    // large table.
    EXPECT_EQ(e.stack[0], 0x92000000u);

    Evaluator f;
    ASSERT_TRUE(f.run(rpn({imm(-32767), imm(0), op('+')})));
    EXPECT_EQ(f.stack[0], 0x90000000u | 0x8001u);  // -32767 stays an immediate
}

TEST(Expr, DivisionOfTheSmallestValueByMinusOneStays) {
    Evaluator g;
    ScriptAssembler b;
    // An immediate carries 16 bits, so the smallest 32-bit value has to come from the constant
    // table. Dividing it by -1 has no representable result and is undefined in C++; the evaluator
    // must yield the same value for the quotient and 0 for the remainder.
    const auto k = b.constant(INT_MIN);
    b.calcu(rpn({var(5), cst(static_cast<std::uint32_t>(k)), imm(-1), op('/'), op('=')}));
    b.calcu(rpn({var(6), cst(static_cast<std::uint32_t>(k)), imm(-1), op('%'), op('=')}));
    b.end();
    auto pb = test::load_program(b);
    ASSERT_TRUE(pb);
    // Word 35 is the 32-word header plus the three leading words of the first statement. The
    // second expression is found by adding the consumed length and another three words.
    auto first = evaluate(*pb, 35, g.stack, g.large, g.host);
    ASSERT_TRUE(first) << first.error().display();
    EXPECT_EQ(g.host.values[5], INT_MIN);
    ASSERT_TRUE(evaluate(*pb, 35 + first->length + 3, g.stack, g.large, g.host));
    EXPECT_EQ(g.host.values[6], 0);
}

TEST(Expr, VariablesAreReadThroughTheRightHostOperation) {
    Evaluator e;
    e.host.values[99] = 4;
    e.host.values[100] = 6;
    // Inside a block the host operation depends on the variable number: 99 goes through the
    // operand read and 100 through the general one. The events also show that reads happen from
    // left to right.
    auto block = e.run(rpn({var(99), var(100), op('+')}));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->value, 10);
    ASSERT_EQ(e.host.events.size(), 2u);
    EXPECT_EQ(e.host.events[0].op, Op::GetOperandVar);
    EXPECT_EQ(e.host.events[0].number, 99u);
    EXPECT_EQ(e.host.events[1].op, Op::GetVar);
    EXPECT_EQ(e.host.events[1].number, 100u);

    Evaluator lone_var;
    lone_var.host.values[100] = 8;
    // Outside a block the number makes no difference: 100 uses the operand read here, although it
    // used the general read above.
    auto single = lone_var.run(lone(var(100)));
    ASSERT_TRUE(single);
    EXPECT_EQ(single->value, 8);
    ASSERT_EQ(lone_var.host.events.size(), 1u);
    EXPECT_EQ(lone_var.host.events[0].op, Op::GetOperandVar);
}

TEST(Expr, AssignmentsWriteThroughTheHost) {
    Evaluator e;
    // Two events in total show that the old value of the target is not read before the write.
    auto assigned = e.run(rpn({var(7), imm(5), op('=')}));
    ASSERT_TRUE(assigned);
    EXPECT_EQ(assigned->value, 5);
    ASSERT_EQ(e.host.events.size(), 2u);
    EXPECT_EQ(e.host.events[0].op, Op::SetVar);
    EXPECT_EQ(e.host.events[0].value, 5);
    EXPECT_EQ(e.host.events[1].op, Op::GetOperandVar);  // the result is read back

    Evaluator big;
    // The read-back follows the same split at 100, so variable 300 is read through the general
    // operation.
    auto high = big.run(rpn({var(300), imm(1), op('=')}));
    ASSERT_TRUE(high);
    EXPECT_EQ(big.host.events.back().op, Op::GetVar);

    struct NotCase {
        std::int32_t before;
        std::int32_t after;
    };
    // Negation of a variable stores its result in that variable: zero becomes 1 and any other
    // value, negative ones included, becomes 0.
    for (const NotCase c : {NotCase{0, 1}, NotCase{9, 0}, NotCase{-1, 0}}) {
        Evaluator n;
        n.host.values[3] = c.before;
        auto result = n.run(rpn({var(3), op('!')}));
        ASSERT_TRUE(result);
        EXPECT_EQ(n.host.values[3], c.after);
        EXPECT_EQ(result->value, c.after);
    }

    Evaluator plus;
    plus.host.values[4] = 10;
    ASSERT_TRUE(plus.run(rpn({var(4), imm(3), op_eq('+')})));
    EXPECT_EQ(plus.host.values[4], 13);

    Evaluator compare;
    compare.host.values[4] = 3;
    // Despite its operator class, the = form compares: 3 equals 3 gives 1, and the target must not
    // be written.
    auto equal = compare.run(rpn({var(4), imm(3), op_eq('=')}));
    ASSERT_TRUE(equal);
    EXPECT_EQ(equal->value, 1);
    for (const auto& event : compare.host.events) EXPECT_NE(event.op, Op::SetVar);

    Evaluator not_equal;
    not_equal.host.values[4] = 0;
    // The ! form does write. With both sides 0 it stores 1, whereas an inequality test would have
    // given 0.
    ASSERT_TRUE(not_equal.run(rpn({var(4), imm(0), op_eq('!')})));
    EXPECT_EQ(not_equal.host.values[4], 1);

    Evaluator non_variable;
    // Since the comparison stores nothing, its left side may be a plain value; the same class with
    // + refuses one.
    auto value_compare = non_variable.run(rpn({imm(2), imm(2), op_eq('=')}));
    ASSERT_TRUE(value_compare);
    EXPECT_EQ(value_compare->value, 1);
}

TEST(Expr, FailuresCarryTheirMessageAndPosition) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> words;  // starting at word 1
        std::string message;
        std::uint64_t position;
    };
    // One operand more than the stack holds. Tokens start at word 3, so the 257th is at word 259,
    // the position the error must name.
    std::vector<std::uint32_t> overflow{0xA0000000, 257};
    for (int i = 0; i < 257; ++i) overflow.push_back(imm(1));
    // Errors about the block as a whole, such as a bad count or a stack left with two elements,
    // point at the marker in word 1. Errors about a token point at that token: with two operands
    // in words 3 and 4, the operator is at 5. A compound operator checks its target before its own
    // symbol, so an unknown one applied to a value is reported as a bad target.
    const std::vector<Case> cases{
        {"truncated length", {0xA0000000}, "truncated RPN length", 1},
        {"negative count", {0xA0000000, 0xFFFFFFFE}, "negative RPN token count -2", 1},
        {"count past the end", {0xA0000000, 5, imm(1)}, "RPN token out of bounds", 4},
        {"overflow", overflow, "RPN poland stack overflow (>= 256)", 259},
        {"unexpected token", rpn({imm(1), 0x12345678}).words,
         "unexpected token 0x12345678 inside RPN expression", 4},
        {"large token in the stream", rpn({0x92000001}).words,
         "unexpected token 0x92000001 inside RPN expression", 3},
        {"unknown class", rpn({imm(1), imm(1), 0xA1000000 | '+'}).words, "unknown CALCU sub-kind 0xA1000000", 5},
        {"second byte set", rpn({imm(1), imm(1), 0xA0010000 | '+'}).words, "unknown CALCU sub-kind 0xA0010000", 5},
        {"not reduced", rpn({imm(1), imm(2)}).words, "RPN stack did not reduce to 1 element (sp=2)", 1},
        {"assign to value", rpn({imm(5), var(3), op('=')}).words, "assignment target is not a variable", 5},
        {"! underflow", rpn({op('!')}).words, "ENZAN '!' stack underflow", 3},
        {"= underflow", rpn({var(1), op('=')}).words, "ENZAN '=' stack underflow", 4},
        {"+ underflow", rpn({imm(1), op('+')}).words, "ENZAN '+' stack underflow", 4},
        {"unknown enzan", rpn({imm(1), imm(1), op('<')}).words, "unknown SCRIPT_CALCU_ENZAN op '<'", 5},
        {"calcuequal underflow", rpn({var(1), op_eq('+')}).words, "CALCUEQUAL '+' stack underflow", 4},
        {"calcuequal on value", rpn({imm(1), imm(2), op_eq('+')}).words,
         "CALCUEQUAL '+=' target is not a variable", 5},
        {"unknown calcuequal", rpn({var(1), imm(2), op_eq('<')}).words,
         "unknown SCRIPT_CALCU_CALCUEQUAL op '<'", 5},
        {"unknown calcuequal on a value", rpn({imm(1), imm(2), op_eq('<')}).words,
         "CALCUEQUAL '<=' target is not a variable", 5},
        {"double underflow", rpn({imm(1), dbl('&')}).words, "DOUBLE '&' stack underflow", 4},
        {"unknown double", rpn({imm(1), imm(1), dbl('+')}).words, "unknown SCRIPT_CALCU_DOUBLE op '+'", 5},
        {"compare underflow", rpn({cmp('<')}).words, "COMPARE '<' stack underflow", 3},
        {"unknown compare", rpn({imm(1), imm(1), cmp('=')}).words, "unknown SCRIPT_CALCU_COMPARE op '='", 5},
        {"compareequal underflow", rpn({imm(1), cmp_eq('=')}).words, "COMPAREEQUAL '=' stack underflow", 4},
        {"unknown compareequal", rpn({imm(1), imm(1), cmp_eq('+')}).words,
         "unknown SCRIPT_CALCU_COMPAREEQUAL op '+'", 5},
    };
    for (const auto& c : cases) {
        Evaluator e;
        auto result = e.run(c.words);
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error().kind(), EngineError::Kind::Script) << c.what;
        EXPECT_EQ(result.error().text(), c.message) << c.what;
        EXPECT_EQ(result.error().position(), c.position) << c.what;
    }

    Evaluator past_end;
    // The program has a single word, so position 1 is the first one past its end.
    auto program = vm::ScriptProgram::parse({0});
    ASSERT_TRUE(program);
    auto outside = evaluate(*program, 1, past_end.stack, past_end.large, past_end.host);
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().text(), "Enzan PC out of bounds");
    EXPECT_EQ(outside.error().position(), 1u);
}

TEST(Expr, TwoHundredFiftySixOperandsFit) {
    std::vector<std::uint32_t> tokens;
    for (int i = 0; i < 256; ++i) tokens.push_back(imm(1));
    // The operands fill the stack to exactly 256 entries, and 255 additions reduce them to one.
    // Together with the overflow case this fixes the limit from both sides.
    for (int i = 0; i < 255; ++i) tokens.push_back(op('+'));
    Evaluator e;
    auto result = e.run(rpn(tokens));
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(result->value, 256);
}

TEST(Expr, CompoundAssignmentReadsBothValuesBeforeRefusingAnOperator) {
    Evaluator e;
    // The operator is invalid, yet both variables are read first, the target before the source.
    // The host sees those reads, so refusing the operator earlier would change the event log.
    auto result = e.run(rpn({var(1), var(120), op_eq('<')}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "unknown SCRIPT_CALCU_CALCUEQUAL op '<'");
    ASSERT_EQ(e.host.events.size(), 2u);
    EXPECT_EQ(e.host.events[0].op, Op::GetOperandVar);
    EXPECT_EQ(e.host.events[0].number, 1u);
    EXPECT_EQ(e.host.events[1].op, Op::GetVar);
    EXPECT_EQ(e.host.events[1].number, 120u);
}

TEST(Expr, WritesBeforeAFailureStay) {
    Evaluator e;
    // The assignment leaves its result on the stack and the extra 1 makes two elements, so the
    // block fails at its end. By then the write has reached the host, and it is not undone.
    auto result = e.run(rpn({var(2), imm(9), op('='), imm(1)}));
    ASSERT_FALSE(result);
    EXPECT_EQ(e.host.values[2], 9);
}

}  // namespace
}  // namespace corvale::expr
