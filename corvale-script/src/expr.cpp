/*
 * Evaluates script expressions and decodes single operand tokens, returning either the value or a
 * script error. The full evaluation is done by detail::evaluate, which signals failure by
 * returning false with an error left in an optional; evaluate turns that pair into a Result. The
 * failed helpers fill such an optional and return false in one call, so a failing path can return
 * their result directly.
 */
#include "corvale/script/expr.hpp"

#include <cstdio>
#include <optional>
#include <string>

#include "evaluate_into.hpp"

namespace corvale::expr {

namespace detail {

namespace {

std::string hex(std::uint32_t value) {
    // A 32-bit value takes at most eight hex digits plus the terminator, so 16 bytes cannot
    // overflow.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", value);
    return buffer;
}

EngineError at(std::uint64_t position, std::string message) {
    return EngineError::script(position, std::move(message));
}

}  // namespace

// The cold attribute tells the compiler these calls are unlikely, keeping message building out of
// the hot path.
[[gnu::cold]] bool failed(std::optional<EngineError>& error, std::uint64_t position,
                          std::string message) {
    error.emplace(at(position, std::move(message)));
    return false;
}

[[gnu::cold]] bool failed(std::optional<EngineError>& error, std::uint64_t position,
                          const char* message) {
    return failed(error, position, std::string(message));
}

[[gnu::cold]] bool failed_negative_count(std::optional<EngineError>& error, std::uint64_t position,
                                         std::int32_t count) {
    return failed(error, position, "negative RPN token count " + std::to_string(count));
}

[[gnu::cold]] bool failed_not_reduced(std::optional<EngineError>& error, std::uint64_t position,
                                      std::size_t depth) {
    return failed(error, position,
                  "RPN stack did not reduce to 1 element (sp=" + std::to_string(depth) + ")");
}

[[gnu::cold]] bool failed_op(std::optional<EngineError>& error, std::uint64_t position,
                             const char* prefix, char op, const char* suffix) {
    return failed(error, position, std::string(prefix) + " '" + op + suffix);
}

[[gnu::cold]] bool failed_token(std::optional<EngineError>& error, std::uint64_t q, std::uint32_t t) {
    if ((t >> 28) != 0xA) {
        return failed(error, q, "unexpected token 0x" + hex(t) + " inside RPN expression");
    }
    // The low half is masked off, so 0xAF000021 is reported as 0xAF000000.
    return failed(error, q, "unknown CALCU sub-kind 0x" + hex(t & 0xFFFF0000));
}

}  // namespace detail

Result<std::int32_t> operand(std::uint32_t token, const vm::ScriptProgram& program,
                             const LargeValues& large, vm::ScriptHost& host) {
    using namespace detail;
    const std::uint32_t v = token & 0xFFFF;
    switch (high(token)) {
        case kVariableKind:
            // A literal carries its value in the low 15 bits (0 to 32767) and never reaches the
            // host.
            if (v & kLiteralBit) return static_cast<std::int32_t>(v & 0x7FFF);
            return v < 100 ? host.get_operand_var(static_cast<std::uint16_t>(v))
                           : host.get_var(static_cast<std::uint16_t>(v));
        // Sign-extends the low half: 0xFFFF gives -1.
        case kImmediateKind: return static_cast<std::int32_t>(static_cast<std::int16_t>(v));
        case kConstantKind: return constant(program, v);
        case kLargeKind: return large[v & 0xFF];
        default:
            // Only the token is known here, not its place in the program, so the position is given
            // as 0.
            return fail(EngineError::script(0, "invalid operand token 0x" + hex(token) + " in ScriptToData"));
    }
}

Result<Evaluated> evaluate(const vm::ScriptProgram& program, std::uint64_t p, RpnStack& stack,
                           LargeValues& large, vm::ScriptHost& host) {
    detail::Variables vars(host, host.direct_variables());
    Evaluated out;
    std::optional<EngineError> error;
    // The dereference relies on every false return having filled error first.
    if (!detail::evaluate(program, p, stack, large, vars, out, error)) return fail(std::move(*error));
    return out;
}

}  // namespace corvale::expr
