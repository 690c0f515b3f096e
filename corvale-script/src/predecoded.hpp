#pragma once

// The program decoded once at load: every statement the linear walk from word 0 meets that is
// an assignment, a loop head, a jump, a call, a return or a brace, and whose words are known to
// run without an error, as an instruction with its operands classified. Word positions stay the
// program's coordinates; the interpreter maps pc to an instruction and runs anything else (and
// every statement that could fail) through the word interpreter, so both give the same results.

#include <cstdint>
#include <vector>

#include "corvale/script/program.hpp"
#include "evaluate_into.hpp"

namespace corvale::vm {

struct Predecoded {
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // Where an expression step takes a value from. Reads happen when the step runs, as the word
    // interpreter reads a variable only when an operator takes it.
    struct Operand {
        enum Kind : std::uint8_t {
            kValue,        // immediate, constant or literal variable token
            kVariable,     // a variable on the stack: below 100 read as an operand variable
            kLoneVariable, // a variable given as the whole expression: always an operand read
            kSlot,         // a result computed earlier in the expression
            kLarge,        // a large-value token given as the whole expression
        };
        Kind kind = kValue;
        std::uint16_t number = 0;  // variable number (kVariable, kLoneVariable; literal: its token)
        std::int32_t value = 0;    // kValue: the value; kSlot, kLarge: the slot
    };

    struct Step;
    // What a step works on: the run's variables, the expression's stack slots, the large values.
    struct Frame {
        expr::detail::Variables& vars;
        expr::RpnStack& slots;
        expr::LargeValues& large;
    };

    struct Step {
        // The step itself, made for its kind, operator and operand kinds at load, so that
        // running it decides nothing.
        using Run = void (*)(const Step&, Frame&);

        enum Kind : std::uint8_t {
            kArithmetic,   // slot = a op b
            kNotValue,     // slot = a == 0
            kNotVariable,  // variable = a == 0
            kAssign,       // variable = b
            kEqualValue,   // slot = a == b (after both reads)
            kAssignOp,     // variable = a op b, or b == 0 for '!'
            kLogical,      // slot = the comparison `op` of a and b
            // Fused shapes: variable = variable op value, the variable lent or not.
            kVariableOpValue,
            // variable = a op b, where the word interpreter computes into `slot` and assigns.
            kAssignArithmetic,
        };
        // The comparisons of kLogical.
        enum Compare : char { kBoth = 'a', kEither = 'o', kOneOf = 'x', kEq = '=', kNe = '!',
                              kLt = '<', kGt = '>', kLe = 'l', kGe = 'g' };
        // kVariableOpValue of the compound form writes no large value.
        static constexpr std::uint32_t kNoSlot = UINT32_MAX;
        Kind kind = kArithmetic;
        char op = 0;
        std::uint16_t target = 0;  // the variable written
        std::uint32_t slot = 0;    // the stack position written
        Operand a;
        Operand b;
        // `/` and `%` by a value: its reciprocal, where it has one.
        expr::detail::ConstantDivisor divisor;
        Run run = nullptr;
    };

    struct Expression {
        std::uint32_t first = 0;  // into steps
        std::uint32_t count = 0;
        std::uint64_t length = 0;  // words, charged to the work limit
        bool has_result = false;   // one value left: `result` is read at the end
        Operand result;
    };

    struct Instruction {
        enum Kind : std::uint8_t {
            kCalcu,
            kWhile,
            kGoto,
            kSub,
            kReturn,
            kNext,
            // Common shapes run without the step loop:
            kCalcuVariableOpValue,  // CALCU of one fused `v = v op value` step
            kWhileCompare,          // WHILE of one comparison of values and variables
        };
        Kind kind = kNext;
        // WHILE: `skip`/`skip_index` hold where a false condition goes (the statement after
        // the one that follows, or past its block); otherwise the skip is worked out when run.
        bool skip_resolved = false;
        // The following statement is the next instruction in the array.
        bool falls_through = false;
        std::uint32_t position = 0;  // of the statement itself (the trace, errors)
        std::uint32_t expression = 0;
        std::uint32_t work = 0;      // the expression's length, charged to the work limit
        std::int32_t call_id = 0;
        std::uint32_t next_index = kNone;
        std::uint32_t target_index = kNone;
        std::uint32_t target = 0;  // GOTO target, SUB entry
        std::uint32_t skip_index = kNone;
        std::uint64_t next = 0;    // the following statement (may lie past the end)
        std::uint64_t skip = 0;
        Step step;                 // the one step of kCalcuVariableOpValue and kWhileCompare
    };

    // Instruction index of each word position; kNone where the word interpreter runs. Positions
    // and indices are 32-bit: a loaded stream is at most 16M words.
    std::vector<std::uint32_t> index_at;
    std::vector<Instruction> instructions;
    std::vector<Expression> expressions;
    std::vector<Step> steps;

    std::uint32_t lookup(std::uint64_t position) const {
        return position < index_at.size() ? index_at[position] : kNone;
    }

    static Predecoded build(const ScriptProgram& program);
};

}  // namespace corvale::vm
