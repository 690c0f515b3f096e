#pragma once

// The program decoded once at load: every statement the linear walk from word 0 meets that is
// an assignment, a loop head, a jump, a call, a return or a brace, and whose words are known to
// run without an error, as an instruction with its operands classified. Word positions stay the
// program's coordinates; the interpreter maps pc to an instruction and runs anything else (and
// every statement that could fail) through the word interpreter, so both give the same results.
//
// A hostile script may be nothing but such statements (a NOP is three words, an operator one),
// so every record here is small and fixed: an instruction is 24 bytes, an expression 16, a step
// 16, and the map from positions to instructions a bit per word. What a record does not hold
// (where the statement ends, where a false WHILE goes when that is not an instruction) is read
// again from the words on the rare path that needs it.

#include <cstdint>
#include <optional>
#include <vector>

#include "corvale/script/program.hpp"
#include "evaluate_into.hpp"

namespace corvale::vm {

struct Predecoded {
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // Where a step or an expression takes a value from. Reads happen when the step runs, as the
    // word interpreter reads a variable only when an operator takes it.
    enum OperandKind : std::uint8_t {
        kValue,         // immediate, constant or literal variable token: the value
        kVariable,      // a variable on the stack, below 100 read as an operand variable: its number
        kSlot,          // a result computed earlier in the expression: its stack position
        kLoneVariable,  // a variable given as the whole expression, always an operand read
        kLarge,         // a large-value token given as the whole expression: its slot
    };

    struct Step;
    // What a step works on: the run's variables, the expression's stack slots, the large values.
    struct Frame {
        expr::detail::Variables& vars;
        expr::RpnStack& slots;
        expr::LargeValues& large;
    };

    // One operator of an expression. Its function (`run`, an index into steps::kRuns) is made
    // for its kind, operator and operand kinds at load, so that running it decides nothing.
    struct Step {
        using Run = void (*)(const Step&, Frame&);

        enum Kind : std::uint8_t {
            kArithmetic,   // slot = a op b
            kNotValue,     // slot = a == 0
            kNotVariable,  // variable = a == 0, `b` times over (a run of '!' on one variable)
            kAssign,       // variable = b
            kEqualValue,   // slot = a == b (after both reads)
            kAssignOp,     // variable = a op b, or b == 0 for '!'
            kLogical,      // slot = the comparison `op` of a and b
            // Fused shapes: variable = variable op value, the variable lent or not.
            kVariableOpValue,
            // variable = a op b, where the word interpreter computes into `slot` and assigns.
            kAssignArithmetic,
            // A run of `b` '!' on the slot a step before wrote: its truth, or its negation.
            kNotSlotRun,
            kKindCount,
        };
        // The comparisons of kLogical.
        enum Compare : char { kBoth = 'a', kEither = 'o', kOneOf = 'x', kEq = '=', kNe = '!',
                              kLt = '<', kGt = '>', kLe = 'l', kGe = 'g' };
        enum Flags : std::uint8_t {
            // kVariableOpValue of the compound form writes no large value.
            kNoSlot = 1,
            // `/` and `%` by a value whose reciprocal the small-divisor table holds: `b` is the
            // divisor's magnitude, negative with kNegativeDivisor.
            kReciprocal = 2,
            kNegativeDivisor = 4,
        };

        std::uint16_t run = 0;
        std::uint16_t target = 0;  // the variable written
        std::uint8_t slot = 0;     // the stack position written
        std::uint8_t flags = 0;
        char op = 0;
        std::uint8_t spare = 0;
        std::int32_t a = 0;  // by the operand kind: the value, the variable number or the slot
        std::int32_t b = 0;  // the same; the count of a run of '!'; a divisor's magnitude
    };
    static_assert(sizeof(Step) == 16);

    struct Expression {
        std::uint32_t first = 0;  // into steps
        std::uint32_t count = 0;
        std::int32_t result = 0;  // the value left, by its kind (as a step's operand)
        OperandKind result_kind = kValue;
        bool has_result = false;  // one value left: `result` is read at the end
    };
    static_assert(sizeof(Expression) == 16);

    struct Instruction {
        enum Kind : std::uint8_t {
            kCalcu,
            kWhile,
            kGoto,
            kSub,
            kReturn,
            kNext,
            // Common shapes run without the step loop, their one step held in the instruction
            // itself (no expression or step record of theirs is kept):
            kCalcuVariableOpValue,  // CALCU of one fused `v = v op value` step
            kWhileCompare,          // WHILE of one comparison of values and variables
        };
        enum Flags : std::uint8_t {
            // WHILE: a false condition goes to a known place (`jump_index`, or the words when
            // that is kNone); otherwise the skip is worked out when it runs.
            kSkipResolved = 1,
            // The following statement is the next instruction in the array.
            kFallsThrough = 2,
            // kCalcuVariableOpValue: Step::kNoSlot, Step::kReciprocal and Step::kNegativeDivisor
            // of its step (`operand` is its `b`).
            kNoSlot = 4,
            kReciprocal = 8,
            kNegativeDivisor = 64,
            // kWhileCompare: which of its operands are variables (the others are values).
            kLeftVariable = 16,
            kRightVariable = 32,
        };
        // The words of a kWhileCompare expression (marker, count, two operands, the operator),
        // charged to the work limit.
        static constexpr std::uint32_t kCompareWords = 5;

        Kind kind = kNext;
        std::uint8_t flags = 0;
        // kCalcuVariableOpValue: the variable; kWhileCompare: the comparison (Step::Compare).
        std::uint16_t small = 0;
        std::uint32_t position = 0;    // of the statement itself (the trace, errors)
        std::uint32_t next_index = kNone;  // the following statement's instruction
        // CALCU, WHILE: the expression; GOTO, SUB: the target position; kCalcuVariableOpValue:
        // the value; kWhileCompare: the left operand (a value or a variable number).
        std::uint32_t operand = 0;
        // GOTO, SUB: the target's instruction; WHILE (both kinds): where a false condition goes;
        // kCalcuVariableOpValue: the operator.
        std::uint32_t jump_index = kNone;
        // CALCU, WHILE: the expression's length, charged to the work limit; SUB: the call id;
        // kWhileCompare: the right operand.
        std::uint32_t extra = 0;

        bool falls_through() const { return (flags & kFallsThrough) != 0; }
        bool skip_resolved() const { return (flags & kSkipResolved) != 0; }
    };
    static_assert(sizeof(Instruction) == 24);

    // Which word positions start an instruction, a bit each, with the count of instructions
    // before each block of 64 words: an instruction's index is that count plus the set bits
    // below its own. Positions and indices are 32-bit: a loaded stream is at most 16M words.
    struct IndexBlock {
        std::uint64_t starts = 0;
        std::uint32_t before = 0;
        std::uint32_t spare = 0;
    };

    std::vector<IndexBlock> index;
    std::vector<Instruction> instructions;
    std::vector<Expression> expressions;
    std::vector<Step> steps;

    // The instruction at a position; kNone where the word interpreter runs.
    std::uint32_t lookup(std::uint64_t position) const {
        const std::uint64_t block = position >> 6;
        if (block >= index.size()) return kNone;
        const IndexBlock& b = index[block];
        const std::uint64_t bit = std::uint64_t{1} << (position & 63);
        if ((b.starts & bit) == 0) return kNone;
        return b.before + static_cast<std::uint32_t>(__builtin_popcountll(b.starts & (bit - 1)));
    }

    static Predecoded build(const ScriptProgram& program);

    // Where a WHILE with a false condition continues when the statement after it is at `next`:
    // past that statement's block when it opens one, else past the statement. Nothing where that
    // skip fails (the interpreter then reports it) or lands beyond 32-bit positions.
    static std::optional<std::uint64_t> while_skip(const ScriptProgram& program, std::uint64_t next);
};

}  // namespace corvale::vm
