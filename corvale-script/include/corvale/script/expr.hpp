#pragma once

#include <array>
#include <cstdint>

#include "corvale/core/result.hpp"
#include "corvale/script/host.hpp"
#include "corvale/script/program.hpp"

// Expressions of conditions, assignments and call arguments: a lone operand word, or an RPN
// block (0xA0000000, token count n, n postfix tokens). Evaluation works on the interpreter's
// fixed stack and large-value table and keeps no state between expressions.
namespace corvale::expr {

inline constexpr std::size_t kStackSize = 256;
using RpnStack = std::array<std::uint32_t, kStackSize>;
using LargeValues = std::array<std::int32_t, kStackSize>;

struct Evaluated {
    std::int32_t value = 0;
    std::uint64_t length = 0;  // words the expression occupies
};

Result<Evaluated> evaluate(const vm::ScriptProgram& program, std::uint64_t position,
                           RpnStack& stack, LargeValues& large, vm::ScriptHost& host);

// The value of an operand token inside an RPN block.
Result<std::int32_t> operand(std::uint32_t token, const vm::ScriptProgram& program,
                             const LargeValues& large, vm::ScriptHost& host);

}  // namespace corvale::expr
