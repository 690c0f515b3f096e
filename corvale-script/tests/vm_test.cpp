/*
 * Runs small script programs and checks their yields, errors, interpreter state and the calls a
 * recording host received. A test builds its program with the assembler, whose code starts at word
 * 32, or from literal words behind the four-word header {4, 0, 0, 0}, whose code starts at word 4.
 * Runner keeps interpreter and host together, so successive runs resume where the last yield
 * stopped. The background tests call run_background on the same interpreter and move the frame
 * counter themselves between calls. The last test feeds malformed programs through Runner just to
 * compare its two execution paths.
 */
#include "corvale/script/vm.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "script_test_util.hpp"

namespace corvale::vm {
namespace {

using fixtures::RecordingScriptHost;
using fixtures::ScriptAssembler;
using namespace fixtures::spt;
using namespace corvale::test;

constexpr std::uint32_t kCtrl = kind::kCtrl;
constexpr std::uint32_t kSysCmd = kind::kSysCmd;

// Every run goes twice: through the pre-decoded statements and, on copies of the interpreter and
// the host taken just before, through the word interpreter alone. Both must agree on the
// result, the interpreter's state and everything the host saw, so every test here checks the
// two paths against each other as well as against its own expectations.
struct Runner {
    ScriptVm vm;
    // Tests preset variables and failure codes here before a run and read variables and recorded
    // calls afterwards. The contents stay across runs, so calls from earlier runs are still
    // listed.
    RecordingScriptHost host;
    explicit Runner(ScriptProgramRef program) : vm(std::move(program)) {}
    Result<VmYield> run_both() {
        ScriptVm words = vm;
        // The copy keeps the position, open calls and limits of vm, so this switch is the one
        // intended difference between the two runs. A test must therefore set limits and restored
        // state on vm before it runs.
        words.set_use_predecoded(false);
        RecordingScriptHost words_host = host;
        // If vm were on the word path too, both runs would agree trivially and the comparison
        // would prove nothing.
        EXPECT_TRUE(vm.uses_predecoded());
        auto result = vm.run(host);
        auto expected = words.run(words_host);
        EXPECT_EQ(result.has_value(), expected.has_value());
        // Values are compared only when both runs succeeded, and errors only when both failed. A
        // mixed outcome has already been reported by the check above, and reading the absent side
        // would be invalid.
        if (result && expected) {
            EXPECT_EQ(*result, *expected);
        }
        if (!result && !expected) {
            EXPECT_EQ(result.error(), expected.error());
            EXPECT_EQ(result.error().display(), expected.error().display());
        }
        EXPECT_EQ(vm.pc(), words.pc());
        EXPECT_EQ(vm.depth(), words.depth());
        EXPECT_EQ(vm.step_count(), words.step_count());
        // The return positions and call ids are part of the state a later RETURN depends on, so a
        // difference here matters even if this run's result is the same.
        EXPECT_TRUE(std::ranges::equal(vm.return_positions(), words.return_positions()));
        EXPECT_TRUE(std::ranges::equal(vm.call_ids(), words.call_ids()));
        const auto trace = vm.trace();
        const auto words_trace = words.trace();
        EXPECT_EQ(trace.size(), words_trace.size());
        // A size mismatch does not stop the function, so the shorter length bounds the index in
        // this loop and in the ones below.
        for (std::size_t i = 0; i < std::min(trace.size(), words_trace.size()); ++i) {
            EXPECT_EQ(trace[i].position, words_trace[i].position) << i;
            EXPECT_EQ(trace[i].kind, words_trace[i].kind) << i;
            EXPECT_EQ(trace[i].code, words_trace[i].code) << i;
        }
        EXPECT_TRUE(host.values == words_host.values);
        EXPECT_EQ(host.events.size(), words_host.events.size());
        for (std::size_t i = 0; i < std::min(host.events.size(), words_host.events.size()); ++i) {
            EXPECT_EQ(host.events[i].op, words_host.events[i].op) << i;
            EXPECT_EQ(host.events[i].number, words_host.events[i].number) << i;
            EXPECT_EQ(host.events[i].value, words_host.events[i].value) << i;
        }
        EXPECT_EQ(host.system_calls.size(), words_host.system_calls.size());
        for (std::size_t i = 0; i < std::min(host.system_calls.size(), words_host.system_calls.size()); ++i) {
            EXPECT_EQ(host.system_calls[i].code, words_host.system_calls[i].code) << i;
            EXPECT_EQ(host.system_calls[i].arguments, words_host.system_calls[i].arguments) << i;
        }
        EXPECT_EQ(host.user_calls.size(), words_host.user_calls.size());
        for (std::size_t i = 0; i < std::min(host.user_calls.size(), words_host.user_calls.size()); ++i) {
            EXPECT_EQ(host.user_calls[i].arguments, words_host.user_calls[i].arguments) << i;
        }
        // The pre-decoded run's result is handed back. The word interpreter and its host are
        // dropped, and the next call makes new copies from the state vm and host have reached by
        // then.
        return result;
    }
    // For runs that should succeed. A failure is recorded and End stands in for the missing yield,
    // so the test can go on. A later check for End may then pass, but the test as a whole still
    // fails.
    VmYield run() {
        auto result = run_both();
        EXPECT_TRUE(result) << (result ? "" : result.error().display());
        return result ? std::move(*result) : VmYield{VmYield::End{}};
    }
    // The counterpart for runs that should fail. An unexpected success is recorded and a
    // placeholder error is returned, so that callers can still read a text from it.
    EngineError run_error() {
        auto result = run_both();
        EXPECT_FALSE(result);
        return result ? EngineError::message("no error") : result.error();
    }
};

TEST(ScriptVm, YieldsEveryEngineStatementInOrder) {
    ScriptAssembler a;
    const auto hello = a.message("hello");
    const auto next_script = a.string("chapter2");
    const auto yes = a.string("yes");
    const auto no = a.string("no");
    a.print(hello, 70);
    // The arguments come out in another order than they go in: 71, 9, 1 yields Print{1, hello, 71,
    // 9}, with the last argument first and the optional value last.
    a.print(hello, 71, 9, 1);
    a.print(hello, 72, std::nullopt, 2);
    a.draw(0);  // does not yield
    a.draw(5);
    a.overrap({5, 20});
    a.select({yes, no}, {}, 30, 1, 4, 12);
    // Arguments are evaluated before the yield: the lone 3 stays 3 and the expression 2 3 *
    // becomes 6, while 99 arrives as the separate last word.
    a.usercmd(7, {lone(imm(3)), rpn({imm(2), imm(3), op('*')})}, 99);
    a.script(next_script, 11);
    a.subscript(next_script, 12);
    a.scriptjump(next_script);
    a.exit();
    a.ctrl(code::kEndFilm);
    a.ctrl(code::kEndKoma);
    a.ctrl(code::kEndIf);
    // The position is kept to prove that NEXT does not move on.
    const auto next = a.next();
    auto program = load_program(a);
    ASSERT_TRUE(program);

    // One entry for each run. The draw of 0 has no entry because the run passes over it and stops
    // at the draw of 5.
    const std::vector<VmYield> expected{
        {VmYield::Print{0, hello, 70, std::nullopt}},
        {VmYield::Print{1, hello, 71, 9}},
        {VmYield::Print{2, hello, 72, std::nullopt}},
        {VmYield::Draw{5}},
        {VmYield::Overrap{{5, 20}}},
        {VmYield::Select{{yes, no}, {}, 30, 1, 4, 12}},
        {VmYield::UserCommand{7, {3, 6}, 99}},
        {VmYield::Script{"chapter2", 11}},
        {VmYield::SubScript{"chapter2", 12}},
        {VmYield::ScriptJump{"chapter2"}},
        {VmYield::Exit{}},
        {VmYield::EndFilm{}},
        {VmYield::EndKoma{}},
        {VmYield::EndIf{}},
        {VmYield::Next{}},
        {VmYield::Next{}},  // NEXT holds its position
    };
    Runner r(program);
    // Each run continues behind the previous yield, so a statement that yielded twice or not at
    // all would shift every later comparison. The index in the message shows where the order first
    // broke.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.run(), expected[i]) << "yield " << i;
    }
    // After two yields the interpreter still stands on NEXT, whereas a DRAW leaves the position
    // behind itself.
    EXPECT_EQ(r.vm.pc(), next);
    EXPECT_EQ(program->message(hello), "hello");
}

TEST(ScriptVm, EndHoldsAndRunningOffTheCodeEnds) {
    ScriptAssembler a;
    a.calcu(assign(1, 1));
    const auto end = a.end();
    auto program = load_program(a);
    Runner r(program);
    EXPECT_TRUE(r.run().is<VmYield::End>());
    EXPECT_EQ(r.vm.pc(), end);
    // END leaves the position on itself, so running again ends again instead of reading on past
    // the statement.
    EXPECT_TRUE(r.run().is<VmYield::End>());
    EXPECT_EQ(r.vm.pc(), end);

    // A statement running past the end of the stream is the last one.
    auto tail = program_from_words({4, 0, 0, 0, 50, kCtrl, code::kNop});
    // The NOP starts at word 4 and claims 50 words in a stream of 7. The position moves to 4 + 50
    // = 54, which lies outside the code, and the run ends without an error.
    Runner t(tail);
    EXPECT_TRUE(t.run().is<VmYield::End>());
    EXPECT_EQ(t.vm.pc(), 54u);

    // An interpreter without a program ends at once and successfully. It is run directly because
    // Runner is built around a program and expects the pre-decoded path.
    ScriptVm empty;
    RecordingScriptHost host;
    auto none = empty.run(host);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->is<VmYield::End>());
}

TEST(ScriptVm, PrintExtraWordOnlyWithLengthSix) {
    // The first word of a statement is its length, counting itself. Length 5 stops after the 4, so
    // the extra value stays empty, and length 6 takes in the 77.
    auto program = program_from_words({4, 0, 0, 0,
                                        5, kSysCmd, code::kPrint, 3, 4,
                                        6, kSysCmd, code::kPrint, 3, 4, 77});
    Runner r(program);
    EXPECT_EQ(r.run(), (VmYield{VmYield::Print{0, 3, 4, std::nullopt}}));
    EXPECT_EQ(r.run(), (VmYield{VmYield::Print{0, 3, 4, 77}}));
}

// Branches record which one ran in variable 1 (and 2 for code after them).
TEST(ScriptVm, IfElsifElseRunOneBranch) {
    struct Case {
        const char* what;
        std::int32_t if_value;
        // Empty leaves the ELSIF out of the program, while 0 writes one whose condition is false.
        std::optional<std::int32_t> elsif_value;
        bool with_else;
        // The final value of variable 1, where 0 means that no branch ran.
        std::int32_t expected;
    };
    // The row with -5 tells "greater than zero" apart from "not zero": a negative condition has to
    // take the else branch.
    const std::vector<Case> cases{
        {"if true", 1, std::nullopt, true, 10},
        {"if false, else", 0, std::nullopt, true, 30},
        {"negative is false", -5, std::nullopt, true, 30},
        {"if false, no else", 0, std::nullopt, false, 0},
        {"elsif taken, else skipped", 0, 1, true, 20},
        {"if taken, elsif and else skipped", 1, 1, true, 10},
        {"nothing taken", 0, 0, true, 30},
    };
    for (const auto& c : cases) {
        ScriptAssembler a;
        a.if_(lone(imm(c.if_value)));
        a.block_open();
        a.calcu(assign(1, 10));
        a.block_close();
        // This asks whether a value is present, not whether it is true, so the row with 0 still
        // gets its ELSIF.
        if (c.elsif_value) {
            a.elsif(lone(imm(*c.elsif_value)));
            a.block_open();
            a.calcu(assign(1, 20));
            a.block_close();
        }
        if (c.with_else) {
            a.else_();
            a.block_open();
            a.calcu(assign(1, 30));
            a.block_close();
        }
        // This statement follows the whole chain and must run in every row. A skip that went too
        // far would leave variable 2 at 0.
        a.calcu(assign(2, 1));
        a.end();
        Runner r(load_program(a));
        EXPECT_TRUE(r.run().is<VmYield::End>()) << c.what;
        EXPECT_EQ(r.host.values[1], c.expected) << c.what;
        EXPECT_EQ(r.host.values[2], 1) << c.what;
    }
}

TEST(ScriptVm, NestedIfWithoutBlockLeavesTheOuterElseAlone) {
    // if (1) { if (0) x1 = 1; } else { x1 = 2; }  x2 = 1
    ScriptAssembler a;
    a.if_(lone(imm(1)));
    a.block_open();
    a.if_(lone(imm(0)));
    a.calcu(assign(1, 1));
    // The inner IF has no block, so its failed condition skips the single assignment and lands on
    // this brace, which closes the outer block. The ELSE beyond it belongs to the outer IF, which
    // was taken. Giving it to the inner one would set variable 1 to 2.
    a.block_close();
    a.else_();
    a.block_open();
    a.calcu(assign(1, 2));
    a.block_close();
    a.calcu(assign(2, 1));
    a.end();
    Runner r(load_program(a));
    EXPECT_TRUE(r.run().is<VmYield::End>());
    EXPECT_EQ(r.host.values[1], 0);
    EXPECT_EQ(r.host.values[2], 1);
}

TEST(ScriptVm, IfWithoutBlocksSkipsOneStatement) {
    ScriptAssembler a;
    a.if_(rpn({var(5), imm(3), cmp('>')}));
    a.calcu(assign(1, 1));
    a.else_();
    a.calcu(assign(1, 2));
    a.end();
    auto program = load_program(a);
    // The two values sit on either side of the comparison: 4 > 3 runs the first assignment and
    // skips the one after ELSE, and 3 > 3 does the reverse. Both runners share one program, since
    // running does not change it.
    for (std::int32_t v : {4, 3}) {
        Runner r(program);
        r.host.values[5] = v;
        r.run();
        EXPECT_EQ(r.host.values[1], v > 3 ? 1 : 2);
    }
}

TEST(ScriptVm, WhileLoopsWithGoto) {
    ScriptAssembler a;
    const auto top = a.new_label();
    a.bind(top);
    a.while_(rpn({var(1), imm(10), cmp('<')}));
    a.block_open();
    a.calcu(rpn({var(1), imm(1), op_eq('+')}));
    // This jump closes the loop by going back to the WHILE, which tests again. Once variable 1 is
    // 10 the test 10 < 10 fails and the whole block is skipped, this GOTO included.
    a.goto_(top);
    a.block_close();
    a.end();
    Runner r(load_program(a));
    EXPECT_TRUE(r.run().is<VmYield::End>());
    EXPECT_EQ(r.host.values[1], 10);
}

// Division and remainder by a value written in the script run by the divisor's reciprocal in
// the pre-decoded form; every dividend class (signs, zero, the extremes) against every divisor
// class must give what the word interpreter's division gives, in the plain, the compound and
// the fused `v = v op d` shapes.
TEST(ScriptVm, DivisionByConstantsMatchesTheGeneralRule) {
    // Covers zero, one and minus one, powers of two, odd divisors, values at the edges of the
    // 16-bit range and the 32-bit extremes, in both signs where that makes a difference.
    const std::vector<std::int32_t> divisors{0,     1,      -1,     2,          -2,        3,         7,
                                             -7,    10,     1000,   32767,      -32768,    65537,     1 << 30,
                                             -(1 << 30), INT32_MAX, INT32_MIN, INT32_MIN + 1};
    const std::vector<std::int32_t> dividends{0,     1,     -1,         6,         -6,        7,        -7,
                                              12345, -12345, 1 << 30,   INT32_MAX, INT32_MIN, INT32_MIN + 1,
                                              -(1 << 30)};
    // The expected results are computed in 64 bits, so INT32_MIN / -1 has the value 2147483648
    // before the casts wrap it back to INT32_MIN. Division truncates toward zero, giving -7 / 2 =
    // -3 and -7 % 2 = -1. Division by zero gives the dividend, and remainder by zero gives 0.
    const auto reference = [](char op, std::int64_t a, std::int64_t d) -> std::int32_t {
        if (op == '/') {
            if (d == 0) return static_cast<std::int32_t>(a);
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(a / d));  // INT32_MIN / -1 wraps
        }
        return d == 0 ? 0 : static_cast<std::int32_t>(a % d);
    };
    for (const std::int32_t d : divisors) {
        ScriptAssembler a;
        // Divisors from -32767 to 32767 are written into the token as 16 bits, so -7 becomes
        // 0xFFF9. The others, -32768 among them, go through the program's constants, and both ways
        // of writing a divisor get tested.
        const std::uint32_t divisor =
            d >= -32767 && d <= 32767 ? imm(static_cast<std::uint32_t>(d) & 0xFFFF)
                                      : cst(static_cast<std::uint32_t>(a.constant(d)));
        // The target comes first and the '=' last, so this reads v10 = v1 % d. The next line is
        // the same plain shape for division.
        a.calcu(rpn({var(10), var(1), divisor, op('%'), op('=')}));
        a.calcu(rpn({var(11), var(1), divisor, op('/'), op('=')}));
        // The compound form overwrites its left operand, so the dividend is copied to variable 12
        // first and variable 1 stays intact for the statements after it.
        a.calcu(rpn({var(12), var(1), op('=')}));
        a.calcu(rpn({var(12), divisor, op_eq('%')}));
        a.calcu(rpn({var(13), var(1), op('=')}));
        // Target and left operand are the same variable here, which is the fused shape. Variable
        // 13 therefore has to hold the dividend beforehand.
        a.calcu(rpn({var(13), var(13), divisor, op('/'), op('=')}));
        a.end();
        const auto program = load_program(a);
        // The program depends on the divisor alone. A new Runner for each dividend keeps results
        // of the previous one out of the variables.
        for (const std::int32_t n : dividends) {
            SCOPED_TRACE(std::to_string(n) + " by " + std::to_string(d));
            Runner r(program);
            r.host.values[1] = n;
            EXPECT_TRUE(r.run().is<VmYield::End>());
            EXPECT_EQ(r.host.values[10], reference('%', n, d));
            EXPECT_EQ(r.host.values[11], reference('/', n, d));
            EXPECT_EQ(r.host.values[12], reference('%', n, d));
            EXPECT_EQ(r.host.values[13], reference('/', n, d));
        }
    }
}

TEST(ScriptVm, CaseReachedInNormalFlowSkipsTheNextCases) {
    ScriptAssembler a;
    a.block_open();
    a.case_(1);
    a.calcu(assign(1, 1));
    a.case_(2);
    a.calcu(assign(1, 2));
    a.block_close();
    a.end();
    auto program = load_program(a);
    Runner r(program);
    // Continue at the chosen case, as the engine does after a choice.
    r.vm.set_pc(*program->find_case(32, 1));
    r.run();
    // Starting at case 1 sets variable 1 to 1. The run then meets case 2 in normal flow and skips
    // it, where falling into it would have left 2.
    EXPECT_EQ(r.host.values[1], 1);
}

TEST(ScriptVm, SkipFailures) {
    // IF false over a "{" whose distance is 0.
    auto bad_block = program_from_words({4, 0, 0, 0,
                                         4, kCtrl, code::kIf, imm(0),
                                         4, kCtrl, code::kBlockOpen, 0});
    Runner r(bad_block);
    auto error = r.run_error();
    EXPECT_EQ(error.text(), "invalid '{' block jump offset 0");
    // The IF takes words 4 to 7, so word 8 is the "{". The error names the statement that could
    // not be skipped, not the IF that wanted to skip it.
    EXPECT_EQ(error.position(), 8u);

    // A statement of length 0 would leave the skip on the same word forever, so it has to be an
    // error.
    auto zero = program_from_words({4, 0, 0, 0,
                                    4, kCtrl, code::kIf, imm(0),
                                    0, kCtrl, code::kNop});
    Runner z(zero);
    error = z.run_error();
    EXPECT_EQ(error.text(), "unexpected zero skip while skipping statement");
    EXPECT_EQ(error.position(), 8u);
}

TEST(ScriptVm, ElsifWithoutLengthEndsTheRunInsteadOfLooping) {
    for (std::uint32_t branch : {code::kElsif, code::kElse}) {
        // Zero would not advance at all, and 0xFFFFFFFF is -1 as a signed number and would step
        // backwards.
        for (std::uint32_t length : {0u, 0xFFFFFFFFu}) {
            auto program = program_from_words({4, 0, 0, 0,
                                               4, kCtrl, code::kIf, imm(0),
                                               3, kCtrl, code::kNop,
                                               length, kCtrl, branch, imm(0)});
            Runner r(program);
            EXPECT_TRUE(r.run().is<VmYield::End>());
            // The false IF skips the NOP at word 8 and finds the branch at 8 + 3 = 11. The run
            // ends there without an error, unlike the zero length in SkipFailures, which is
            // reported.
            EXPECT_EQ(r.vm.pc(), 11u);
        }
    }
}

TEST(ScriptVm, SubroutinesReturnAfterTheirCall) {
    ScriptAssembler a;
    // The second argument is the call id, which can be read back while the call is open. The END
    // two statements further on keeps the main part from running into the first subroutine.
    a.sub(0, 41);
    a.calcu(assign(2, 7));
    a.end();
    a.sub_entry(0);
    a.calcu(assign(1, 5));
    a.sub(1, 42);
    a.return_();
    a.sub_entry(1);
    const auto inner = a.draw(3);
    a.return_();
    Runner r(load_program(a));
    EXPECT_EQ(r.run(), (VmYield{VmYield::Draw{3}}));
    // The draw is reached through both calls, and a yield does not close them: the outer id 41 is
    // in slot 0 and the inner 42 in slot 1.
    EXPECT_EQ(r.vm.depth(), 2u);
    EXPECT_EQ(r.vm.call_ids()[0], 41);
    EXPECT_EQ(r.vm.call_ids()[1], 42);
    // A DRAW takes five words, and the position is already behind it when the yield arrives.
    EXPECT_EQ(r.vm.pc(), inner + 5);
    // This run passes the inner RETURN, the outer RETURN and then the assignment behind the first
    // call, which is why variable 2 is 7 only now.
    EXPECT_TRUE(r.run().is<VmYield::End>());
    EXPECT_EQ(r.vm.depth(), 0u);
    EXPECT_EQ(r.host.values[1], 5);
    EXPECT_EQ(r.host.values[2], 7);
}

TEST(ScriptVm, CallDepthLimit) {
    // Sub-routine 0 counts its entries in variable 1 and calls itself.
    ScriptAssembler a;
    a.sub(0);
    a.end();
    a.sub_entry(0);
    a.calcu(rpn({var(1), imm(1), op_eq('+')}));
    const auto recursive = a.sub(0);
    a.return_();
    Runner r(load_program(a));
    auto error = r.run_error();
    EXPECT_EQ(error.text(), "subroutine call depth exceeded 250");
    EXPECT_EQ(error.position(), recursive);
    // The 250th call is the one refused. The 249 before it are open and each raised variable 1
    // once, and the refused call changes neither the depth nor the variable.
    EXPECT_EQ(r.vm.depth(), 249u);
    EXPECT_EQ(r.host.values[1], 249);
}

TEST(ScriptVm, SubAndReturnFailures) {
    struct Case {
        // The statement's raw words, length first, written as they stand so that operands out of
        // range can be tested.
        std::vector<std::uint32_t> statement;
        std::string message;
    };
    // The index -1 lies below the table and 100000 far above it, while 0 lies inside but has no
    // entry. All three give the same message with the index as a signed number.
    const std::vector<Case> cases{
        {{3, kCtrl, code::kReturn}, "RETURN without matching SUB"},
        {{5, kCtrl, code::kSub, 0xFFFFFFFF, 0}, "invalid SUB target index -1"},
        {{5, kCtrl, code::kSub, 0, 0}, "invalid SUB target index 0"},
        {{5, kCtrl, code::kSub, 100000, 0}, "invalid SUB target index 100000"},
    };
    for (const auto& c : cases) {
        ScriptAssembler s;
        s.sub_entry(1);  // entry 0 stays -1
        const auto at = s.raw(c.statement);
        s.end();
        Runner r(load_program(s));
        auto error = r.run_error();
        EXPECT_EQ(error.kind(), EngineError::Kind::Script);
        EXPECT_EQ(error.text(), c.message);
        // The error points at the statement itself, so the position returned by raw is the
        // expected one.
        EXPECT_EQ(error.position(), at);
    }
}

TEST(ScriptVm, RestoredDepthStaysWithinTheReturnArrays) {
    // Words: header (4), RETURN (3), END (3), SUB (5).
    auto program = program_from_words({4, 0, 0, 0, 3, kCtrl, code::kReturn, 3, kCtrl, code::kEnd,
                                       5, kCtrl, code::kSub, 0, 0});
    Runner r(program);
    // A depth far beyond the arrays is cut to the number of slots. Without that, the next RETURN
    // would read a return position outside them.
    r.vm.set_depth(100000);
    EXPECT_EQ(r.vm.depth(), ScriptVm::kReturnSlots);
    // RETURN takes the topmost open slot, here the last one, and 7 is the position of END.
    // Execution starts by hand at word 4, the RETURN.
    r.vm.return_positions()[ScriptVm::kReturnSlots - 1] = 7;
    r.vm.set_pc(4);
    EXPECT_TRUE(r.run().is<VmYield::End>());
    EXPECT_EQ(r.vm.depth(), ScriptVm::kReturnSlots - 1);
    EXPECT_EQ(r.vm.pc(), 7u);

    Runner calling(program);
    // With every slot in use there is no room to record another return position, so the SUB at
    // word 10 must fail instead of writing past the end.
    calling.vm.set_depth(ScriptVm::kReturnSlots);
    calling.vm.set_pc(10);
    EXPECT_EQ(calling.run_error().text(), "subroutine call depth exceeded 250");
}

// Save data may set where an open call returns to while the call is open; a RETURN must go
// there, whatever the call itself recorded when it was made.
TEST(ScriptVm, ReturnGoesWhereTheRestoredPositionSays) {
    ScriptAssembler a;
    a.sub(0);
    a.calcu(assign(1, 1));
    a.end();
    // The END above it means that normal flow does not get here. Only the changed return position
    // leads to this assignment.
    const std::uint32_t elsewhere = a.calcu(assign(1, 2));
    a.end();
    a.sub_entry(0);
    a.print(a.message("inside the call"), 0);
    a.return_();
    Runner r(load_program(a));
    EXPECT_TRUE(r.run().is<VmYield::Print>());
    ASSERT_EQ(r.vm.depth(), 1u);
    // With one call open, slot 0 holds its return position. Had the RETURN used the position
    // recorded by the SUB, variable 1 would be 1 instead of 2.
    r.vm.return_positions()[0] = elsewhere;
    EXPECT_TRUE(r.run().is<VmYield::End>());
    EXPECT_EQ(r.host.values[1], 2);
}

TEST(ScriptVm, GotoBounds) {
    // Words: header (4), GOTO (4), END (3) = 11 words.
    const auto with_target = [](std::uint32_t target) {
        return program_from_words({4, 0, 0, 0, 4, kCtrl, code::kGoto, target, 3, kCtrl, code::kEnd});
    };
    {
        // The target 11 equals the number of words and is still allowed. It means the end of the
        // code, so the run ends there normally.
        Runner r(with_target(11));
        EXPECT_TRUE(r.run().is<VmYield::End>());
        EXPECT_EQ(r.vm.pc(), 11u);
    }
    // 12 is the first target out of bounds, and 0xFFFFFFFF appears in the message as -1 because
    // targets are shown as signed numbers.
    for (std::uint32_t target : {12u, 0xFFFFFFFFu}) {
        Runner r(with_target(target));
        auto error = r.run_error();
        EXPECT_EQ(error.text(), "GOTO target " + std::to_string(static_cast<std::int32_t>(target)) +
                                    " out of bounds");
        EXPECT_EQ(error.position(), 4u);
    }
    // The GOTO claims four words but the stream stops after three, so its target word does not
    // exist. It counts as -1 and fails like any target out of bounds.
    Runner truncated(program_from_words({4, 0, 0, 0, 4, kCtrl, code::kGoto}));
    auto error = truncated.run_error();
    EXPECT_EQ(error.text(), "GOTO target -1 out of bounds");
}

TEST(ScriptVm, StepLimit) {
    ScriptAssembler a;
    for (int i = 0; i < 8; ++i) a.nop();
    const auto end = a.end();
    auto program = load_program(a);
    {
        // Header + 8 NOPs + END = 10 statements: exactly the limit.
        Runner r(program);
        r.vm.set_step_limit(10);
        EXPECT_TRUE(r.run().is<VmYield::End>());
        EXPECT_EQ(r.vm.step_count(), 10u);
    }
    {
        Runner r(program);
        r.vm.set_step_limit(9);
        auto error = r.run_error();
        EXPECT_EQ(error.text(), "step limit (9) exceeded (infinite loop?)");
        // The header and the eight NOPs use up the nine steps. END would be the tenth, so it is
        // the statement the error names.
        EXPECT_EQ(error.position(), end);
    }
    ScriptAssembler loop;
    const auto self = loop.new_label();
    loop.bind(self);
    const auto at = loop.goto_(self);
    Runner r(load_program(loop));
    // This runner keeps the default limit, and the GOTO onto itself can end in no other way than
    // by reaching it.
    EXPECT_EQ(r.vm.step_limit(), std::optional<std::uint64_t>(1'000'000));
    auto error = r.run_error();
    EXPECT_EQ(error.text(), "step limit (1000000) exceeded (infinite loop?)");
    EXPECT_EQ(error.position(), at);
}

TEST(ScriptVm, HugeStatementsInALoopHitTheWorkLimit) {
    // Each pass evaluates an expression of 100,001 tokens; the statement limit alone would
    // allow half a million passes. A smaller limit than the default keeps the test quick.
    std::vector<std::uint32_t> tokens{imm(1)};
    // Each round pushes a 1 and adds it at once, so the stack holds at most two values. The
    // expression is long without being deep, and its length is the cost under test.
    for (int i = 0; i < 50000; ++i) {
        tokens.push_back(imm(1));
        tokens.push_back(op('+'));
    }
    ScriptAssembler a;
    const auto top = a.new_label();
    a.bind(top);
    const auto heavy = a.calcu(rpn(tokens));
    a.goto_(top);
    Runner r(load_program(a));
    r.vm.set_work_limit(1'000'000);
    auto error = r.run_error();
    EXPECT_EQ(error.text(), "expression and argument work limit (1000000) exceeded");
    // Nine passes evaluate 900,009 tokens. The tenth would bring the total to 1,000,010, over the
    // limit, so the error falls on the CALCU and not on the GOTO.
    EXPECT_EQ(error.position(), heavy);
    EXPECT_EQ(r.vm.step_count(), 20u);  // the header, nine passes and the failing CALCU
}

TEST(ScriptVm, LongValidRunsStayBelowTheWorkLimit) {
    // 140,000 passes of a 511-token assignment: about 72 million tokens in 700,000 statements,
    // within the statement limit of one run, so the work guard must let it through.
    std::vector<std::uint32_t> tokens{var(2), imm(1)};
    for (int i = 0; i < 254; ++i) {
        tokens.push_back(imm(1));
        tokens.push_back(op('+'));
    }
    tokens.push_back(op('='));
    // Two tokens in front, 254 pairs and the closing '=' make 2 + 508 + 1 = 511. The figures in
    // the comment above rest on this count.
    ASSERT_EQ(tokens.size(), 511u);
    ScriptAssembler a;
    // 140,000 does not fit the 16 bits of a literal token, so it has to come from the program's
    // constants.
    const auto passes = a.constant(140'000);
    const auto done = a.message("done");
    const auto top = a.new_label();
    a.bind(top);
    a.while_(rpn({var(1), cst(static_cast<std::uint32_t>(passes)), cmp('<')}));
    a.block_open();
    a.calcu(rpn(tokens));
    a.calcu(rpn({var(1), imm(1), op_eq('+')}));
    a.goto_(top);
    a.block_close();
    a.print(done, 1);
    Runner r(load_program(a));
    // The default limit is checked as well, so lowering it below 2^31 fails here plainly, even
    // where this particular run would still fit.
    EXPECT_GE(r.vm.work_limit(), 1ull << 31);
    EXPECT_EQ(r.run(), (VmYield{VmYield::Print{0, done, 1, std::nullopt}}));
    EXPECT_EQ(r.host.values[1], 140'000);
    // The assignment starts from 1 and adds 1 for each of the 254 pairs, and every pass writes the
    // same 255.
    EXPECT_EQ(r.host.values[2], 255);
}

TEST(ScriptVm, SelectTailWords) {
    struct Case {
        const char* what;
        // The first word counts the choices behind it and the last word counts the extras that
        // follow the choices. The four tail values are read backwards from the word before the
        // last: 34, 33, 32, 31 in the second row. The third row is one word shorter, so the fourth
        // step back lands on the extra 20. In the first row nothing lies between the lists and the
        // last word, and all four are 0.
        std::vector<std::uint32_t> operands;  // words 3 .. L-1
        VmYield::Select expected;
    };
    const std::vector<Case> cases{
        {"no tail", {2, 10, 11, 0}, {{10, 11}, {}, 0, 0, 0, 0}},
        {"one extra and four tail values", {2, 10, 11, 20, 31, 32, 33, 34, 1}, {{10, 11}, {20}, 34, 33, 32, 31}},
        {"selection read from the extra", {2, 10, 11, 20, 32, 33, 34, 1}, {{10, 11}, {20}, 34, 33, 32, 20}},
    };
    for (const auto& c : cases) {
        // The length covers itself, the kind and the code as well as the operands, hence the 3.
        std::vector<std::uint32_t> words{4, 0, 0, 0, static_cast<std::uint32_t>(3 + c.operands.size()),
                                         kSysCmd, code::kSelect};
        words.insert(words.end(), c.operands.begin(), c.operands.end());
        Runner r(program_from_words(words));
        EXPECT_EQ(r.run(), VmYield{c.expected}) << c.what;
    }
}

TEST(ScriptVm, AnOverlapHandsOnTheTwoWordsItIsReadBy) {
    // The wipe type and the frame count; any words after them are never read.
    struct Case {
        std::vector<std::int32_t> words;
        // The words expected in the yield: fewer than two stay as they are, and a longer list is
        // cut to its first two.
        std::vector<std::int32_t> handed;
    };
    const Case cases[] = {
        {{}, {}},
        {{6}, {6}},
        {{6, 40}, {6, 40}},
        {std::vector<std::int32_t>(1000, 3), {3, 3}},
    };
    for (const Case& c : cases) {
        ScriptAssembler a;
        a.overrap(c.words);
        a.end();
        Runner r(load_program(a));
        // The result is taken from run_both rather than run, so the assertion can stop the test
        // before get is used on a yield of another type.
        const auto result = r.run_both();
        ASSERT_TRUE(result && result->is<VmYield::Overrap>()) << c.words.size();
        EXPECT_EQ(result->get<VmYield::Overrap>()->words, c.handed) << c.words.size();
    }
}

TEST(ScriptVm, ASelectsListsCountAsWork) {
    // Each string number the lists hand over is a unit of the run's work, as a call's arguments are.
    struct Case {
        std::size_t choices;
        std::size_t extras;
        bool within;
    };
    // 400 + 600 = 1000 just meets the limit and passes. 401 + 600 and 1 + 1000 are both 1001 and
    // fail, which shows that the two lists are added up and that neither is free.
    for (const Case& c : {Case{400, 600, true}, Case{401, 600, false}, Case{1, 1000, false}}) {
        ScriptAssembler a;
        // A single string is enough, because the cost is counted for each number in the lists and
        // not for each different string.
        const std::int32_t text = a.string("a");
        a.select(std::vector<std::int32_t>(c.choices, text), std::vector<std::int32_t>(c.extras, text));
        a.end();
        Runner r(load_program(a));
        r.vm.set_work_limit(1000);
        const auto result = r.run_both();
        EXPECT_EQ(result.has_value(), c.within) << c.choices << " + " << c.extras;
        if (result) {
            EXPECT_EQ(result->get<VmYield::Select>()->choices.size(), c.choices);
        } else {
            EXPECT_EQ(result.error().text(), "expression and argument work limit (1000) exceeded");
        }
    }
}

TEST(ScriptVm, HugeCountsAreCappedNotAllocated) {
    // A SELECT claiming 2^31-1 choices and an OVERRAP claiming as many words.
    Runner r(program_from_words({4, 0, 0, 0, 6, kSysCmd, code::kSelect, 0x7FFFFFFF, 1, 0x7FFFFFFF,
                                 5, kSysCmd, code::kOverrap, 0x7FFFFFFF, 8,
                                 5, kind::kSysFn, 0x33330007, 0x7FFFFFFF, 9,
                                 3, kCtrl, code::kEnd}));
    auto select = r.run();
    ASSERT_TRUE(select.is<VmYield::Select>());
    // Six is the whole length of the SELECT, a loose upper bound. The point is that the lists
    // follow the words present and not the claimed count.
    EXPECT_LE(select.get<VmYield::Select>()->choices.size(), 6u);
    EXPECT_LE(select.get<VmYield::Select>()->extras.size(), 6u);
    auto overrap = r.run();
    ASSERT_TRUE(overrap.is<VmYield::Overrap>());
    EXPECT_EQ(overrap.get<VmYield::Overrap>()->words, std::vector<std::int32_t>{8});
    EXPECT_TRUE(r.run().is<VmYield::End>());
    ASSERT_EQ(r.host.system_calls.size(), 1u);
    EXPECT_EQ(r.host.system_calls[0].arguments, std::vector<std::int32_t>{9});
}

TEST(ScriptVm, UserCommandEvaluatesAtMost256Arguments) {
    std::vector<std::uint32_t> words{4, 0, 0, 0, 0, kind::kUserCmd, 3, 300};
    for (int i = 0; i < 300; ++i) words.push_back(imm(i));
    words.push_back(1234);  // last word
    // The length can only be filled in once all words are there: 309 words in total less the 4 of
    // the header give 305.
    words[4] = static_cast<std::uint32_t>(words.size() - 4);
    Runner r(program_from_words(words));
    auto y = r.run();
    ASSERT_TRUE(y.is<VmYield::UserCommand>());
    const auto* command = y.get<VmYield::UserCommand>();
    EXPECT_EQ(command->code, 3u);
    ASSERT_EQ(command->arguments.size(), 256u);
    EXPECT_EQ(command->arguments[255], 255);
    // The last word is taken from the end of the statement. The 44 arguments that are not
    // evaluated lie between it and the last one used, so reading it directly behind argument 255
    // would give a wrong value.
    EXPECT_EQ(command->last_word, 1234);
}

TEST(ScriptVm, UserFunctionsAndTheirFailures) {
    ScriptAssembler a;
    a.userfn(4, {lone(imm(1)), rpn({var(9), imm(2), op('+')})});
    const auto failing = a.userfn(5, {});
    a.end();
    auto program = load_program(a);
    Runner r(program);
    // The second argument adds 2 to variable 9, so the host should see 42: arguments arrive
    // evaluated, not as tokens.
    r.host.values[9] = 40;
    r.host.fail_user_code = 5;
    auto error = r.run_error();
    EXPECT_EQ(error, EngineError::save_data("user call failed"));  // passed through unchanged
    // The position stays on the call that failed and does not move behind it.
    EXPECT_EQ(r.vm.pc(), failing);
    // The host records a call before failing it, so the refused one is the second entry here.
    ASSERT_EQ(r.host.user_calls.size(), 2u);
    EXPECT_EQ(r.host.user_calls[0].code, 4u);
    EXPECT_EQ(r.host.user_calls[0].arguments, (std::vector<std::int32_t>{1, 42}));
    EXPECT_TRUE(r.host.user_calls[1].arguments.empty());
}

TEST(ScriptVm, SystemCallShapes) {
    ScriptAssembler a;
    const auto picture = a.string("bg01");
    const auto voice = a.string("v001");
    const auto debug = a.message("debug text");
    a.sysfn(0x33330007, {2, 11, 12});                 // MUSIC, counted
    a.sysfn(0x33330012, {99});                        // CLEARALLEFFECT, none
    a.sysfn(0x33330057, {0, 5});                      // AUTOMESSAGE, single (word 4)
    a.sysfn(0x33330015, {3, picture});                // LOADDWQ, picture
    a.sysfn(0x33330050, {0, picture});                // FILMNAME, name
    a.sysfn(0x33330042, {debug});                     // DEBUG
    a.sysfn(0x33330008, {2, -1, 7});                  // VOICE without a name
    a.sysfn(0x33330008, {2, voice, 7, 8});            // VOICE with a name and one more word
    a.sysfn(0x33339999, {-4, 1});                     // unnamed: counted, negative count
    a.sysfn(0x33330015, {3, 5000});                   // LOADDWQ with an unlocatable name
    a.end();
    Runner r(load_program(a));
    EXPECT_TRUE(r.run().is<VmYield::End>());
    // The code of a call decides which of its words become arguments and whether one of them is
    // looked up as text. The host receives the result of that choice, so arguments and text are
    // checked for each shape.
    const auto& calls = r.host.system_calls;
    ASSERT_EQ(calls.size(), 10u);
    const auto text = [](const char* s) { return std::optional<Bytes>(Bytes(s, s + std::strlen(s))); };
    using Args = std::vector<std::int32_t>;
    EXPECT_EQ(calls[0].arguments, (Args{11, 12}));
    EXPECT_EQ(calls[0].text, std::nullopt);
    // The 99 is dropped, because this call takes no arguments whatever its statement holds.
    EXPECT_EQ(calls[1].arguments, Args{});
    EXPECT_EQ(calls[2].arguments, Args{5});
    // The number of the string is not among the arguments here, only its text is passed. The next
    // call hands over both.
    EXPECT_EQ(calls[3].arguments, Args{3});
    EXPECT_EQ(calls[3].text, text("bg01"));
    EXPECT_EQ(calls[4].arguments, Args{picture});
    EXPECT_EQ(calls[4].text, text("bg01"));
    EXPECT_EQ(calls[5].arguments, Args{debug});
    EXPECT_EQ(calls[5].text, text("debug text"));
    EXPECT_EQ(calls[6].arguments, (Args{-1, 7}));
    // A name number of -1 means no name, so there is no text at all, though the -1 itself remains
    // an argument.
    EXPECT_EQ(calls[6].text, std::nullopt);
    // The count of 2 covers the voice and the 7. The 8 behind them is handed over as well, which
    // the counted call at the top of the list has no case for.
    EXPECT_EQ(calls[7].arguments, (Args{voice, 7, 8}));
    EXPECT_EQ(calls[7].text, text("v001"));
    // A code without a shape of its own still reaches the host. It is read as counted, and the
    // count of -4 gives an empty list.
    EXPECT_EQ(calls[8].code, 0x33339999u);
    EXPECT_EQ(calls[8].arguments, Args{});
    // A name that cannot be located gives an empty text, which is different from the missing text
    // of a call without a name.
    EXPECT_EQ(calls[9].text, std::optional<Bytes>(Bytes{}));
}

TEST(ScriptVm, ACountedCallHandsOnNoMoreArgumentsThanAFunctionReads) {
    // A count of a hundred thousand words, called in a loop: each call hands on the first 64
    // (no function reads past its twelfth), and a VOICE its word after the count as well.
    constexpr std::int32_t kWords = 100000;
    // The list starts with its own count, since the assembler writes these words as they are.
    std::vector<std::int32_t> counted{kWords};
    for (std::int32_t i = 0; i < kWords; ++i) counted.push_back(i);
    std::vector<std::int32_t> voice = counted;
    // The -7 is behind all hundred thousand counted words, so it can only be found by using the
    // full count and not the shortened one.
    voice.push_back(-7);
    ScriptAssembler a;
    a.sysfn(0x33330007, counted);  // MUSIC, counted
    a.sysfn(0x33330008, voice);    // VOICE, counted with one more word
    a.end();
    Runner r(load_program(a));
    EXPECT_TRUE(r.run().is<VmYield::End>());
    const auto& calls = r.host.system_calls;
    ASSERT_EQ(calls.size(), 2u);
    std::vector<std::int32_t> first(64);
    for (std::int32_t i = 0; i < 64; ++i) first[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(calls[0].arguments, first);
    // For the VOICE the extra word follows directly after the 64 kept arguments, which makes 65 in
    // all.
    first.push_back(-7);
    EXPECT_EQ(calls[1].arguments, first);
}

TEST(ScriptVm, SystemCallFailureEndsTheRun) {
    ScriptAssembler a;
    const auto at = a.sysfn(0x33330009, {0});
    a.end();
    Runner r(load_program(a));
    r.host.fail_system_code = 0x33330009;
    EXPECT_EQ(r.run_error(), EngineError::save_data("system call failed"));
    // As with user functions, the position stays on the failing call.
    EXPECT_EQ(r.vm.pc(), at);
}

TEST(ScriptVm, ExpressionFailuresEndTheRunAtTheirPosition) {
    ScriptAssembler a;
    const auto at = a.calcu(rpn({imm(1), imm(2)}));
    a.end();
    Runner r(load_program(a));
    auto error = r.run_error();
    EXPECT_EQ(error.text(), "RPN stack did not reduce to 1 element (sp=2)");
    // Two values with no operator leave two results on the stack. The error names word 3 of the
    // CALCU, the marker where its expression begins, while the interpreter's own position stays at
    // the start of the statement.
    EXPECT_EQ(error.position(), at + 3);
    EXPECT_EQ(r.vm.pc(), at);
}

TEST(ScriptVm, ScriptNamesAreDecodedAndMissingOnesEmpty) {
    ScriptAssembler a;
    const auto name = a.string("第二章");
    a.script(name, 3);
    // No string has this number. The yield carries an empty name and the run does not fail.
    a.scriptjump(4000);
    auto program = load_program(a);
    Runner r(program);
    EXPECT_EQ(r.run(), (VmYield{VmYield::Script{"第二章", 3}}));
    EXPECT_EQ(r.run(), (VmYield{VmYield::ScriptJump{""}}));
}

// A script name past the lookup limit can never be found: the yield carries its start, a few
// bytes past the limit, and its length, not a decoding of the whole. Each of the three calls,
// for a name that stays as it is and one that decodes to three bytes a byte.
TEST(ScriptVm, AScriptNamePastTheLookupLimitYieldsItsStartAndLength) {
    constexpr std::size_t kLength = std::size_t{1} << 20;
    for (const char unit : {'a', '\xB1'}) {
        ScriptAssembler a;
        // The bytes are stored raw, so the stored length is exactly 1,048,576 whichever unit is
        // used.
        const auto name = a.string_raw(Bytes(kLength, static_cast<std::uint8_t>(unit)));
        a.script(name, 3);
        a.subscript(name, 4);
        a.scriptjump(name);
        auto program = load_program(a);
        Runner r(program);
        // The decoding's start, cut where a character ends.
        std::string start = encoding::decode_auto(Bytes(std::size_t{32} << 10, static_cast<std::uint8_t>(unit)));
        // The cut must not fall on a continuation byte, 10xxxxxx in UTF-8, or it would split a
        // character. The loop below steps back until it is at the start of one: not at all for
        // 'a', at most two bytes for the three-byte character.
        std::size_t end = VmYield::kLookupLimit + 16;
        while ((static_cast<unsigned char>(start[end]) & 0xC0) == 0x80) --end;
        start.resize(end);
        // The length reported is that of the stored bytes and not of the decoded text, so it is
        // the same for both units.
        EXPECT_EQ(r.run(), (VmYield{VmYield::Script{start, 3, kLength}}));
        EXPECT_EQ(r.run(), (VmYield{VmYield::SubScript{start, 4, kLength}}));
        EXPECT_EQ(r.run(), (VmYield{VmYield::ScriptJump{start, kLength}}));
    }
}

TEST(ScriptVm, StepCountAndTrace) {
    ScriptAssembler a;
    for (int i = 0; i < 70; ++i) a.nop();
    a.draw(1);
    const auto last = a.draw(1);
    auto program = load_program(a);
    Runner r(program);
    r.run();
    EXPECT_EQ(r.vm.step_count(), 72u);  // header, 70 NOPs, DRAW
    auto trace = r.vm.trace();
    // The trace keeps the latest 64 statements. Of the 72 that ran, the header and the first seven
    // NOPs have dropped out, so it begins with the eighth NOP.
    ASSERT_EQ(trace.size(), 64u);
    // The two draws are neighbours and a DRAW takes five words, so this is the position of the
    // first one, where the run stopped.
    EXPECT_EQ(trace.back().position, last - 5);
    EXPECT_EQ(trace.back().kind, kSysCmd);
    EXPECT_EQ(trace.back().code, code::kDraw);
    EXPECT_EQ(trace.front().position, 32u + 3 * 7);  // the 8th NOP
    r.run();
    EXPECT_EQ(r.vm.step_count(), 1u);  // reset by a run outside any call
    // A restart goes back to the header at word 0 and clears the trace, so nothing of the earlier
    // runs remains in it.
    r.vm.restart();
    EXPECT_EQ(r.vm.pc(), 0u);
    EXPECT_TRUE(r.vm.trace().empty());
}

TEST(ScriptVm, StepCountSurvivesRunsInsideASubroutine) {
    ScriptAssembler a;
    a.sub(0);
    a.end();
    a.sub_entry(0);
    a.draw(1);
    a.draw(1);
    a.return_();
    Runner r(load_program(a));
    r.run();
    // The header, the SUB and the first DRAW.
    EXPECT_EQ(r.vm.step_count(), 3u);
    r.run();
    // This run starts with a call still open, so the count goes on from 3. In StepCountAndTrace,
    // where no call is open, it starts again.
    EXPECT_EQ(r.vm.step_count(), 4u);
}

TEST(ScriptVmBackground, DrawWaitsCountDown) {
    ScriptAssembler a;
    a.draw(3);
    a.calcu(assign(1, 1));
    a.next();
    Runner r(load_program(a));
    BackgroundWait wait;
    // The first flag is true for the first call of a script and false afterwards. The second one
    // tells whether NEXT starts the script again. A result of false means it is still waiting,
    // true that it has finished.
    auto first = r.vm.run_background(wait, true, false, r.host);
    ASSERT_TRUE(first);
    EXPECT_FALSE(*first);
    EXPECT_EQ(wait.kind, 0u);
    EXPECT_EQ(wait.counter, 3);
    // The engine counts down once per frame before each call.
    for (std::int32_t expected : {2, 1}) {
        wait.counter = std::max(wait.counter - 1, 0);
        EXPECT_EQ(wait.counter, expected);
        // With 2 and then 1 left the draw still holds, and variable 1 shows that the assignment
        // behind it has not run.
        ASSERT_FALSE(*r.vm.run_background(wait, false, false, r.host));
        EXPECT_EQ(r.host.values[1], 0);
    }
    wait.counter = std::max(wait.counter - 1, 0);
    // At 0 the wait is over. The assignment runs and NEXT finishes the script, because looping is
    // off.
    auto finished = r.vm.run_background(wait, false, false, r.host);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(*finished);
    EXPECT_EQ(r.host.values[1], 1);
}

TEST(ScriptVmBackground, OverrapWaitsAndNextLoops) {
    ScriptAssembler a;
    a.calcu(rpn({var(1), imm(1), op_eq('+')}));
    a.overrap({5});     // no frame count: the previous one (1 at start)
    a.overrap({6, 3});  // three frames
    a.next();
    Runner r(load_program(a));
    BackgroundWait wait;
    ASSERT_FALSE(*r.vm.run_background(wait, true, true, r.host));
    // An overlap counts the other way from a draw: the counter starts at 0 and rises to the
    // target, where kind 0 falls from its start to 0.
    EXPECT_EQ(wait.kind, 1u);
    EXPECT_EQ(wait.overlap_word, 5);
    EXPECT_EQ(wait.target, 1);
    EXPECT_EQ(wait.counter, 0);
    // Next frame: the counter reaches the target and the script runs on.
    wait.counter = std::min(wait.counter + 1, wait.target);
    ASSERT_FALSE(*r.vm.run_background(wait, false, true, r.host));
    EXPECT_EQ(wait.overlap_word, 6);
    EXPECT_EQ(wait.target, 3);
    // The frame count is remembered, because an overlap without one of its own takes it over
    // later.
    EXPECT_EQ(wait.last_overlap_frames, 3);
    wait.counter = std::min(wait.counter + 1, wait.target);
    ASSERT_FALSE(*r.vm.run_background(wait, false, true, r.host));  // held
    EXPECT_EQ(r.host.values[1], 1);
    // Jumps to the target instead of passing through the remaining frame.
    wait.counter = 3;
    // NEXT with looping: restart at 0 and run again at once, up to the first OVERRAP.
    ASSERT_FALSE(*r.vm.run_background(wait, false, true, r.host));
    // The 2 proves that the script really went through its first statement again, and in the same
    // call that reached NEXT.
    EXPECT_EQ(r.host.values[1], 2);
    EXPECT_EQ(wait.overlap_word, 5);
    EXPECT_EQ(wait.target, 3);  // the previous overlap's frame count
}

TEST(ScriptVmBackground, FailuresPassThrough) {
    Runner r(program_from_words({4, 0, 0, 0, 3, kCtrl, code::kReturn}));
    BackgroundWait wait;
    auto result = r.vm.run_background(wait, true, true, r.host);
    ASSERT_FALSE(result);
    // The error comes back from run_background with the text an ordinary run gives, not as a
    // finished script.
    EXPECT_EQ(result.error().text(), "RETURN without matching SUB");
}

TEST(ScriptVm, CopiesRunIndependently) {
    ScriptAssembler a;
    a.draw(1);
    a.draw(2);
    Runner r(load_program(a));
    r.run();
    // The copy is made while the interpreter stands before the second draw. Running the original
    // past it must leave the copy there, so both yield Draw 2. Runner's own comparison relies on
    // this independence.
    ScriptVm saved = r.vm;
    EXPECT_EQ(r.run(), (VmYield{VmYield::Draw{2}}));
    EXPECT_EQ(saved.run(r.host).value(), (VmYield{VmYield::Draw{2}}));
    // The copies refer to the same program object, so copying an interpreter does not copy its
    // code.
    EXPECT_EQ(saved.program(), r.vm.program());
}

using Words = std::vector<std::uint32_t>;

// A well-formed CALCU statement.
Words calcu_words(const Words& tokens) {
    // The five extra words are the length, the kind, a zero, the marker and the token count, so
    // three tokens make a statement of eight words.
    Words w{static_cast<std::uint32_t>(tokens.size() + 5), kind::kCalcu, 0, kRpnMarker,
            static_cast<std::uint32_t>(tokens.size())};
    w.insert(w.end(), tokens.begin(), tokens.end());
    return w;
}

template <typename... Parts>
Words joined(const Parts&... parts) {
    // The fold below appends the parts from left to right, so word positions can be worked out by
    // adding the lengths of the parts in order.
    Words w;
    (w.insert(w.end(), parts.begin(), parts.end()), ...);
    return w;
}

// Programs built to trip a decoder that trusts its words: jumps into the middle of statements,
// lengths and counts past the end, self-jumps, failing expressions and values carried between
// expressions. Each runs (a few times, as the engine resumes) through Runner, which checks the
// pre-decoded statements against the word interpreter.
TEST(ScriptVm, HostileProgramsRunTheSameBothWays) {
    constexpr std::uint32_t kCalcu = kind::kCalcu;
    constexpr std::uint32_t kUserFn = kind::kUserFn;
    struct Case {
        std::string what;
        Words code;  // after the four header words
        // A case that has to end through the work guard sets a smaller value. The others keep the
        // default and end by an error, an END or the step limit.
        std::uint64_t work_limit = ScriptVm::kDefaultWorkLimit;
    };
    std::vector<Case> cases;
    const auto add = [&](std::string what, Words code, std::uint64_t work_limit = ScriptVm::kDefaultWorkLimit) {
        cases.push_back({std::move(what), std::move(code), work_limit});
    };
    // Word 4 is the first after the header. Used alone this GOTO jumps onto itself, and placed
    // behind other statements it makes a loop over them.
    const Words goto_start{4, kCtrl, code::kGoto, 4};
    add("self-jump", goto_start);
    add("CALCU loop onto itself", joined(calcu_words({var(1), var(1), op_eq('^')}), goto_start));
    add("RPN count past the end", {6, kCalcu, 0, kRpnMarker, 100, var(1)});
    add("negative RPN count", {6, kCalcu, 0, kRpnMarker, 0xFFFFFFFF, var(1)});
    // The length of 4 ends the CALCU at its marker, so the word that counts the tokens is also the
    // word where the next statement would begin.
    add("RPN count past the statement, inside the stream",
        {4, kCalcu, 0, kRpnMarker, 3, var(1), imm(5), op('='), 3, kCtrl, code::kEnd});
    add("statement length past the end", {1000, kCalcu, 0, kRpnMarker, 3, var(1), imm(5), op('=')});
    add("statement cut after its kind", {3, kCalcu});
    add("WHILE false over a brace without a distance",
        {4, kCtrl, code::kWhile, imm(0), 4, kCtrl, code::kBlockOpen, 0});
    add("WHILE false over a brace past the end",
        {4, kCtrl, code::kWhile, imm(0), 4, kCtrl, code::kBlockOpen, 1000});
    add("WHILE false over a statement of length 0", {4, kCtrl, code::kWhile, var(2), 0, kCalcu, 0});
    // The assignment is complete before the '+' finds too few values. Both paths have to leave the
    // 7 in variable 1 although the statement fails.
    add("stack underflow after a write", calcu_words({var(1), imm(7), op('='), op('+')}));
    add("unknown operator", calcu_words({var(1), imm(7), op('?')}));
    add("assignment to a value", calcu_words({imm(1), imm(7), op('=')}));
    add("compound assignment to a value", calcu_words({imm(1), var(150), op_eq('+')}));
    add("not reduced", calcu_words({var(120), var(3)}));
    add("large-value token inside a block", calcu_words({0x92000000}));
    add("unknown token", calcu_words({0x12345678}));
    add("literal variables written",
        joined(calcu_words({lit(5), imm(9), op('=')}), calcu_words({lit(3), op('!')}),
               calcu_words({lit(3), imm(2), op_eq('+')})));
    // v1 = 30000 * 2 leaves 60000 in the large-value slot of stack position 1, the sums of
    // v2 = v2 + 30000 move it on, v3 += 30000 leaves it; lone large-value operands read it.
    const Words sum = calcu_words({var(2), var(2), imm(30000), op('+'), op('=')});
    const Words compound = calcu_words({var(3), imm(30000), op_eq('+')});
    add("large values read by a later lone operand",
        joined(calcu_words({var(1), imm(30000), imm(2), op('*'), op('=')}), Words{5, kUserFn, 7, 1, 0x92000001},
               sum, sum, sum, compound, compound, Words{6, kUserFn, 7, 2, 0x92000001, 0x92000000}));
    add("variables read and written through the host",
        joined(calcu_words({var(200), var(7), var(300), op('+'), op('='), var(7), op('!')}),
               Words{4, kCtrl, code::kWhile, var(200)}, calcu_words({var(7), var(250), cmp_eq('>')}),
               calcu_words({var(99), var(99), imm(-3), op('%'), op('=')}),
               calcu_words({var(150), var(98), op_eq('!')})));
    // With three tokens a pass, the 17th pass brings the total to 51, before the 60 statements
    // allowed below are used up. The work limit is therefore what stops this loop.
    add("the work limit inside a decoded loop", joined(calcu_words({var(1), imm(1), op_eq('+')}), goto_start), 50);
    // A GOTO to every word of the statements after it, and past them.
    const Words body = joined(calcu_words({var(1), var(1), imm(5), op('+'), op('=')}),
                              calcu_words({var(2), imm(1), op_eq('+')}), Words{4, kCtrl, code::kGoto, 8});
    // The leading GOTO fills words 4 to 7, the two assignments 8 to 17 and 18 to 25, and the
    // closing GOTO starts at 26. Target 4 is the GOTO itself, 8, 18 and 26 are proper statement
    // starts, and the rest land inside a statement.
    for (std::uint32_t target = 4; target <= 27; ++target) {
        add("GOTO into word " + std::to_string(target), joined(Words{4, kCtrl, code::kGoto, target}, body));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Runner r(program_from_words(joined(Words{4, 0, 0, 0}, c.code)));
        // Many of these programs would loop forever. A small limit ends them quickly, and the
        // error it causes must also be the same on both paths.
        r.vm.set_step_limit(60);
        r.vm.set_work_limit(c.work_limit);
        for (int run = 0; run < 3; ++run) {
            // No particular outcome is expected, because the checks are inside run_both. The
            // result only tells whether another run makes sense: after an error or an END there is
            // nothing to resume.
            const auto result = r.run_both();
            if (!result || result->is<VmYield::End>()) break;
        }
    }

    // SUB entries into every word of the statements after the call.
    for (std::uint32_t entry = 15; entry <= 27; ++entry) {
        SCOPED_TRACE("SUB entry " + std::to_string(entry));
        // A header of 10 words with the sub table at word 26.
        const Words words = joined(Words{10, 0, 0, 0, 0, 0, 0, 0, 1, 26, 5, kCtrl, code::kSub, 0, 9},
                                   calcu_words({var(1), imm(5), op_eq('+')}),
                                   Words{3, kCtrl, code::kReturn, entry});
        Runner r(program_from_words(words));
        r.vm.set_step_limit(400);
        for (int run = 0; run < 3; ++run) {
            const auto result = r.run_both();
            if (!result || result->is<VmYield::End>()) break;
        }
    }
}

}  // namespace
}  // namespace corvale::vm
