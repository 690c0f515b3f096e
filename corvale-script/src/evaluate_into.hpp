#pragma once

#include <optional>

#include "corvale/script/expr.hpp"

namespace corvale::expr {

// The evaluator behind `evaluate`, without a Result on the way out: the interpreter calls it
// for nearly every statement, and the error, built only when one happens, goes to `error`.
// True on success with `out` set; false with `error` set.
bool evaluate_into(const vm::ScriptProgram& program, std::uint64_t position, RpnStack& stack,
                   LargeValues& large, vm::ScriptHost& host, Evaluated& out,
                   std::optional<EngineError>& error);

}  // namespace corvale::expr
