#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "corvale/core/bytes.hpp"
#include "corvale/core/result.hpp"

namespace corvale::vm {

// What a SYSFN statement hands to the host: its code, integer arguments by the statement's
// shape and, for the shapes that carry one, the raw legacy-encoded bytes of a string or
// message (decoded by the host where a function needs the text).
struct SystemCall {
    std::uint32_t code = 0;
    std::vector<std::int32_t> arguments;
    std::optional<Bytes> text;
};

// The engine side of a script run. Variables are answered at once; calls may fail, which ends
// the run with that error unchanged. Borrowed for one run only.
class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    // Variables 100 and above inside RPN expressions.
    virtual std::int32_t get_var(std::uint16_t number) = 0;
    // Every assignment of the expression evaluator.
    virtual void set_var(std::uint16_t number, std::int32_t value) = 0;
    // Variables below 100 inside RPN expressions, and any variable given as a lone operand.
    virtual std::int32_t get_operand_var(std::uint16_t number) = 0;
    virtual Status call_system_function(SystemCall call) = 0;
    // The arguments are only valid for the length of the call.
    virtual Status call_user_function(std::uint32_t code, std::span<const std::int32_t> arguments) = 0;
};

}  // namespace corvale::vm
