#include "corvale/script/expr.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "evaluate_into.hpp"

namespace corvale::expr {

namespace {

using vm::ScriptHost;
using vm::ScriptProgram;

constexpr std::uint32_t kVariableKind = 0x8000;
constexpr std::uint32_t kImmediateKind = 0x9000;
constexpr std::uint32_t kConstantKind = 0x9100;
constexpr std::uint32_t kLargeKind = 0x9200;
constexpr std::uint32_t kLiteralBit = 0x8000;

enum OperatorClass : std::uint32_t {
    kEnzan = 0,
    kCalcuEqual = 2,
    kDouble = 3,
    kCompare = 4,
    kCompareEqual = 5,
};

std::string hex(std::uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", value);
    return buffer;
}

std::uint32_t high(std::uint32_t token) { return token >> 16; }

bool is_variable_token(std::uint32_t token) { return high(token) == kVariableKind; }

std::int32_t constant(const ScriptProgram& program, std::uint32_t v) {
    return program.sword(static_cast<std::uint64_t>(program.constant_table()) + v);
}

// Results that do not fit the 16-bit immediate go into the large-value slot of their stack
// position, so the table never grows.
std::uint32_t push_value(std::int32_t value, std::size_t k, LargeValues& large) {
    if (value >= -32767 && value <= 32767) {
        return (kImmediateKind << 16) | (static_cast<std::uint32_t>(value) & 0xFFFF);
    }
    large[k] = value;
    return (kLargeKind << 16) | static_cast<std::uint32_t>(k);
}

std::uint32_t push_bool(bool value) { return (kImmediateKind << 16) | (value ? 1u : 0u); }

// Division and remainder never trap: a zero divisor leaves A, INT_MIN / -1 stays INT_MIN.
std::int32_t divide(std::int32_t a, std::int32_t b) {
    if (b == 0) return a;
    if (b == -1) return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a));
    return a / b;
}

std::int32_t remainder(std::int32_t a, std::int32_t b) {
    if (b == 0 || b == -1) return 0;
    return a % b;
}

bool is_arithmetic(char op) {
    switch (op) {
        case '%': case '&': case '*': case '+': case '-': case '/': case '^': case '|': return true;
        default: return false;
    }
}

// The two-operand arithmetic shared by ENZAN and CALCUEQUAL, for an operator that passed
// is_arithmetic. A plain value rather than an optional: this sits on every expression's path.
inline std::int32_t arithmetic(char op, std::int32_t a, std::int32_t b) {
    const auto ua = static_cast<std::uint32_t>(a);
    const auto ub = static_cast<std::uint32_t>(b);
    switch (op) {
        case '%': return remainder(a, b);
        case '&': return a & b;
        case '*': return static_cast<std::int32_t>(ua * ub);
        case '+': return static_cast<std::int32_t>(ua + ub);
        case '-': return static_cast<std::int32_t>(ua - ub);
        case '/': return divide(a, b);
        case '^': return a ^ b;
        default: return a | b;  // '|'
    }
}

// The stack only ever holds variable, immediate, constant and large-value tokens, so reading
// one cannot fail; this is the hot path of every expression.
inline std::int32_t stack_value(std::uint32_t token, const ScriptProgram& program,
                                const LargeValues& large, ScriptHost& host) {
    const std::uint32_t v = token & 0xFFFF;
    switch (high(token)) {
        case kVariableKind:
            if (v & kLiteralBit) return static_cast<std::int32_t>(v & 0x7FFF);
            return v < 100 ? host.get_operand_var(static_cast<std::uint16_t>(v))
                           : host.get_var(static_cast<std::uint16_t>(v));
        case kImmediateKind: return static_cast<std::int32_t>(static_cast<std::int16_t>(v));
        case kConstantKind: return constant(program, v);
        default: return large[v & 0xFF];
    }
}

EngineError at(std::uint64_t position, std::string message) {
    return EngineError::script(position, std::move(message));
}

std::string quoted(const char* prefix, char op, const char* suffix) {
    return std::string(prefix) + " '" + op + suffix;
}

// The error paths build their messages out of line, keeping the string work off the hot path.
[[gnu::cold, gnu::noinline]] bool failed(std::optional<EngineError>& error, std::uint64_t position,
                                         std::string message) {
    error.emplace(at(position, std::move(message)));
    return false;
}

[[gnu::cold, gnu::noinline]] bool failed_op(std::optional<EngineError>& error, std::uint64_t position,
                                            const char* prefix, char op, const char* suffix) {
    return failed(error, position, quoted(prefix, op, suffix));
}

// A token that neither pushes nor names a known operator class.
[[gnu::cold, gnu::noinline]] bool failed_token(std::optional<EngineError>& error, std::uint64_t q,
                                               std::uint32_t t) {
    if ((t >> 28) != 0xA) {
        return failed(error, q, "unexpected token 0x" + hex(t) + " inside RPN expression");
    }
    return failed(error, q, "unknown CALCU sub-kind 0x" + hex(t & 0xFFFF0000));
}

}  // namespace

Result<std::int32_t> operand(std::uint32_t token, const ScriptProgram& program,
                             const LargeValues& large, ScriptHost& host) {
    const std::uint32_t v = token & 0xFFFF;
    switch (high(token)) {
        case kVariableKind:
            if (v & kLiteralBit) return static_cast<std::int32_t>(v & 0x7FFF);
            return v < 100 ? host.get_operand_var(static_cast<std::uint16_t>(v))
                           : host.get_var(static_cast<std::uint16_t>(v));
        case kImmediateKind: return static_cast<std::int32_t>(static_cast<std::int16_t>(v));
        case kConstantKind: return constant(program, v);
        case kLargeKind: return large[v & 0xFF];
        default:
            return fail(at(0, "invalid operand token 0x" + hex(token) + " in ScriptToData"));
    }
}

bool evaluate_into(const ScriptProgram& program, std::uint64_t p, RpnStack& stack,
                   LargeValues& large, ScriptHost& host, Evaluated& out,
                   std::optional<EngineError>& error) {
    const std::uint32_t* const words = program.words().data();
    const std::uint64_t n = program.word_count();
    if (p >= n) return failed(error, p, "Enzan PC out of bounds");

    const std::uint32_t first = words[p];
    if (first != vm::kRpnMarker) {
        const std::uint32_t v = first & 0xFFFF;
        std::int32_t value;
        switch (high(first)) {
            case kVariableKind:
                value = (v & kLiteralBit) ? static_cast<std::int32_t>(v & 0x7FFF)
                                          : host.get_operand_var(static_cast<std::uint16_t>(v));
                break;
            case kImmediateKind: value = static_cast<std::int16_t>(v); break;
            case kConstantKind: value = constant(program, v); break;
            case kLargeKind: value = large[v & 0xFF]; break;
            default: value = static_cast<std::int32_t>(first); break;
        }
        out = Evaluated{value, 1};
        return true;
    }

    if (p + 1 >= n) return failed(error, p, "truncated RPN length");
    const auto count = static_cast<std::int32_t>(words[p + 1]);
    if (count < 0) return failed(error, p, "negative RPN token count " + std::to_string(count));
    const std::uint64_t length = static_cast<std::uint64_t>(count) + 2;
    if (count == 0) {
        out = Evaluated{0, length};
        return true;
    }

    std::size_t j = 0;
    const auto value_of = [&](std::size_t k) { return stack_value(stack[k], program, large, host); };
    const auto binary_arithmetic = [&](char op) {
        const std::int32_t a = value_of(j - 2);
        const std::int32_t b = value_of(j - 1);
        stack[j - 2] = push_value(arithmetic(op, a, b), j - 2, large);
        --j;
    };

    // The tokens inside the stream are checked once here; a block running past the end fails
    // only when the walk reaches the end, after the tokens before it have had their effects.
    const std::uint64_t end = std::min(p + length, n);
    for (std::uint64_t q = p + 2; q < end; ++q) {
        const std::uint32_t t = words[q];
        // Every valid token has a zero second byte: variable 0x8000, immediate 0x9000,
        // constant 0x9100 and the operator classes 0xA000..0xA500.
        if ((t & 0x00FF0000u) != 0) [[unlikely]] return failed_token(error, q, t);
        const char op = static_cast<char>(t & 0xFF);
        switch (t >> 24) {
            case kVariableKind >> 8:
            case kImmediateKind >> 8:
            case kConstantKind >> 8:
                if (j > 255) [[unlikely]] return failed(error, q, "RPN poland stack overflow (>= 256)");
                stack[j++] = t;
                break;

            case 0xA0 + kEnzan:
                switch (op) {
                    case '!': {
                        if (j < 1) return failed(error, q, "ENZAN '!' stack underflow");
                        const std::int32_t v = value_of(j - 1);
                        if (is_variable_token(stack[j - 1])) {
                            host.set_var(static_cast<std::uint16_t>(stack[j - 1] & 0xFFFF), v == 0 ? 1 : 0);
                        } else {
                            stack[j - 1] = push_bool(v == 0);
                        }
                        break;
                    }
                    case '=': {
                        if (j < 2) return failed(error, q, "ENZAN '=' stack underflow");
                        if (!is_variable_token(stack[j - 2])) {
                            return failed(error, q, "assignment target is not a variable");
                        }
                        const std::int32_t b = value_of(j - 1);
                        host.set_var(static_cast<std::uint16_t>(stack[j - 2] & 0xFFFF), b);
                        --j;
                        break;
                    }
                    case '%': case '&': case '*': case '+': case '-': case '/': case '^': case '|':
                        if (j < 2) [[unlikely]] return failed_op(error, q, "ENZAN", op, "' stack underflow");
                        binary_arithmetic(op);
                        break;
                    default:
                        return failed_op(error, q, "unknown SCRIPT_CALCU_ENZAN op", op, "'");
                }
                break;

            case 0xA0 + kCalcuEqual: {
                if (j < 2) return failed_op(error, q, "CALCUEQUAL", op, "' stack underflow");
                if (op != '=' && op != '!' && !is_arithmetic(op)) {
                    return failed_op(error, q, "unknown SCRIPT_CALCU_CALCUEQUAL op", op, "'");
                }
                const std::uint32_t target = stack[j - 2];
                const std::int32_t a = value_of(j - 2);
                const std::int32_t b = value_of(j - 1);
                if (op == '=') {
                    stack[j - 2] = push_bool(a == b);
                } else if (!is_variable_token(target)) {
                    return failed_op(error, q, "CALCUEQUAL", op, "=' target is not a variable");
                } else {
                    const std::int32_t r = op == '!' ? (b == 0 ? 1 : 0) : arithmetic(op, a, b);
                    host.set_var(static_cast<std::uint16_t>(target & 0xFFFF), r);
                }
                --j;
                break;
            }

            case 0xA0 + kDouble: {
                if (j < 2) return failed_op(error, q, "DOUBLE", op, "' stack underflow");
                if (op != '&' && op != '=' && op != '^' && op != '|') {
                    return failed_op(error, q, "unknown SCRIPT_CALCU_DOUBLE op", op, "'");
                }
                const std::int32_t a = value_of(j - 2);
                const std::int32_t b = value_of(j - 1);
                bool r = false;
                switch (op) {
                    case '&': r = a != 0 && b != 0; break;
                    case '=': r = a == b; break;
                    case '^': r = (a != 0) != (b != 0); break;
                    case '|': r = (a | b) != 0; break;
                }
                stack[j - 2] = push_bool(r);
                --j;
                break;
            }

            case 0xA0 + kCompare: {
                if (j < 2) return failed_op(error, q, "COMPARE", op, "' stack underflow");
                if (op != '<' && op != '>') {
                    return failed_op(error, q, "unknown SCRIPT_CALCU_COMPARE op", op, "'");
                }
                const std::int32_t a = value_of(j - 2);
                const std::int32_t b = value_of(j - 1);
                stack[j - 2] = push_bool(op == '<' ? a < b : a > b);
                --j;
                break;
            }

            case 0xA0 + kCompareEqual: {
                if (j < 2) return failed_op(error, q, "COMPAREEQUAL", op, "' stack underflow");
                if (op != '!' && op != '<' && op != '=' && op != '>') {
                    return failed_op(error, q, "unknown SCRIPT_CALCU_COMPAREEQUAL op", op, "'");
                }
                const std::int32_t a = value_of(j - 2);
                const std::int32_t b = value_of(j - 1);
                bool r = false;
                switch (op) {
                    case '!': r = a != b; break;
                    case '<': r = a <= b; break;
                    case '=': r = a == b; break;
                    case '>': r = a >= b; break;
                }
                stack[j - 2] = push_bool(r);
                --j;
                break;
            }

            default:
                return failed_token(error, q, t);
        }
    }
    if (p + length > n) return failed(error, n, "RPN token out of bounds");

    if (j == 0) {
        out = Evaluated{0, length};
        return true;
    }
    if (j > 1) {
        return failed(error, p, "RPN stack did not reduce to 1 element (sp=" + std::to_string(j) + ")");
    }
    out = Evaluated{value_of(0), length};
    return true;
}

Result<Evaluated> evaluate(const ScriptProgram& program, std::uint64_t p, RpnStack& stack,
                           LargeValues& large, ScriptHost& host) {
    Evaluated out;
    std::optional<EngineError> error;
    if (!evaluate_into(program, p, stack, large, host, out, error)) return fail(std::move(*error));
    return out;
}

}  // namespace corvale::expr
