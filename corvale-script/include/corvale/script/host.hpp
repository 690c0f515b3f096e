#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "corvale/core/bytes.hpp"
#include "corvale/core/result.hpp"

namespace corvale::vm {

// What a SYSFN statement hands to the host: its code, integer arguments by the statement's
// shape and, for the shapes that carry one, the raw legacy-encoded bytes of a string or
// message (decoded by the host where a function needs the text). The bytes are the program's
// own, valid for the call: a name may be as long as the script, and most of it is never used.
struct SystemCall {
    std::uint32_t code = 0;
    std::vector<std::int32_t> arguments;
    std::optional<ByteView> text;
};

// Plain variable storage a host may lend the interpreter so that ordinary variables are read
// and written without a virtual call each. Every number below `count` whose bit in `live` is
// clear (all of them when `live` is null) is read and written as values[number], and the host
// promises that for those numbers get_var, get_operand_var and set_var would do exactly that and
// nothing else. All other numbers still go through the calls.
struct DirectVariables {
    std::int32_t* values = nullptr;
    std::size_t count = 0;
    // Bit (n % 64) of word n / 64 set: variable n has a live value or a watched write. Covers
    // every number below count; numbers are 16-bit, so no more than 1024 words are read.
    const std::uint64_t* live = nullptr;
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
    // Optional. Asked when a run starts and again after every system or user function call;
    // the storage must stay valid and keep its meaning until then. Variable calls must not
    // change it. The default lends nothing.
    virtual DirectVariables direct_variables() { return {}; }
};

}  // namespace corvale::vm
