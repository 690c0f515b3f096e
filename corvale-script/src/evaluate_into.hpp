#pragma once

// The expression evaluator itself, shared by `expr::evaluate` and the interpreter's statement
// loop, which inlines it. Errors are built out of line (expr.cpp) so that the hot path carries
// none of the string work.

#include <algorithm>
#include <cstdint>
#include <optional>

#include "corvale/script/expr.hpp"

namespace corvale::expr::detail {

using vm::ScriptProgram;

// Variable access for one evaluation: storage the host lends, else its calls.
class Variables {
public:
    Variables(vm::ScriptHost& host, const vm::DirectVariables& direct)
        : host_(host),
          values_(direct.values),
          count_(direct.values ? direct.count : 0),
          live_(direct.live ? direct.live : kNoneLive) {}

    [[gnu::always_inline]] std::int32_t get(std::uint16_t n) { return lent(n) ? values_[n] : host_.get_var(n); }
    [[gnu::always_inline]] std::int32_t get_operand(std::uint16_t n) {
        return lent(n) ? values_[n] : host_.get_operand_var(n);
    }
    [[gnu::always_inline]] void set(std::uint16_t n, std::int32_t value) {
        if (lent(n)) {
            values_[n] = value;
        } else {
            host_.set_var(n, value);
        }
    }

    [[gnu::always_inline]] bool lent(std::uint32_t n) const {
        return n < count_ && ((live_[n >> 6] >> (n & 63)) & 1) == 0;
    }
    // Only for a number lent() accepted.
    std::int32_t lent_value(std::uint32_t n) const { return values_[n]; }
    void lent_set(std::uint32_t n, std::int32_t value) { values_[n] = value; }
    // Only for a number lent() refused.
    std::int32_t host_get(std::uint16_t n) { return host_.get_var(n); }
    std::int32_t host_get_operand(std::uint16_t n) { return host_.get_operand_var(n); }
    void host_set(std::uint16_t n, std::int32_t value) { host_.set_var(n, value); }

private:

    // Stands in for a missing live mask: numbers are 16-bit.
    static constexpr std::uint64_t kNoneLive[65536 / 64] = {};

    vm::ScriptHost& host_;
    std::int32_t* values_;
    std::size_t count_;
    const std::uint64_t* live_;
};

bool failed(std::optional<EngineError>& error, std::uint64_t position, const char* message);
bool failed_negative_count(std::optional<EngineError>& error, std::uint64_t position, std::int32_t count);
bool failed_not_reduced(std::optional<EngineError>& error, std::uint64_t position, std::size_t depth);
bool failed_op(std::optional<EngineError>& error, std::uint64_t position, const char* prefix,
               char op, const char* suffix);
// A token that neither pushes nor names a known operator class.
bool failed_token(std::optional<EngineError>& error, std::uint64_t q, std::uint32_t t);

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

inline std::uint32_t high(std::uint32_t token) { return token >> 16; }

inline bool is_variable_token(std::uint32_t token) { return high(token) == kVariableKind; }

inline std::int32_t constant(const ScriptProgram& program, std::uint32_t v) {
    return program.sword(static_cast<std::uint64_t>(program.constant_table()) + v);
}

// Results that do not fit the 16-bit immediate go into the large-value slot of their stack
// position, so the table never grows.
inline std::uint32_t push_value(std::int32_t value, std::size_t k, LargeValues& large) {
    if (value >= -32767 && value <= 32767) {
        return (kImmediateKind << 16) | (static_cast<std::uint32_t>(value) & 0xFFFF);
    }
    large[k] = value;
    return (kLargeKind << 16) | static_cast<std::uint32_t>(k);
}

inline std::uint32_t push_bool(bool value) { return (kImmediateKind << 16) | (value ? 1u : 0u); }

// Division and remainder never trap: a zero divisor leaves A, INT_MIN / -1 stays INT_MIN.
inline std::int32_t divide(std::int32_t a, std::int32_t b) {
    if (b == 0) return a;
    if (b == -1) return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a));
    return a / b;
}

inline std::int32_t remainder(std::int32_t a, std::int32_t b) {
    if (b == 0 || b == -1) return 0;
    return a % b;
}

// Division and remainder by a divisor known at load, as a compiler does them for a literal: a
// multiply by the divisor's 64-bit reciprocal ceil(2^64 / |d|), exact for every 32-bit dividend
// and every |d| from 2 to 2^31, instead of a hardware division on every run. Divisors 0, 1 and
// -1 keep the general rule (their results are not quotients the reciprocal gives).
struct ConstantDivisor {
    std::uint64_t reciprocal = 0;  // 0: not a divisor this form takes
    std::uint32_t magnitude = 0;
    bool negative = false;

    static ConstantDivisor of(std::int32_t d) {
        ConstantDivisor c;
        const std::uint32_t m = d < 0 ? 0u - static_cast<std::uint32_t>(d) : static_cast<std::uint32_t>(d);
        if (m < 2) return c;
        c.reciprocal = UINT64_MAX / m + 1;
        c.magnitude = m;
        c.negative = d < 0;
        return c;
    }
};

[[gnu::always_inline]] inline std::uint32_t magnitude_of(std::int32_t a) {
    return a < 0 ? 0u - static_cast<std::uint32_t>(a) : static_cast<std::uint32_t>(a);
}

// a / d truncated toward zero, as `divide` gives for this divisor.
[[gnu::always_inline]] inline std::int32_t divide_by(std::int32_t a, const ConstantDivisor& d) {
    const auto q = static_cast<std::uint32_t>(
        (static_cast<unsigned __int128>(d.reciprocal) * magnitude_of(a)) >> 64);
    return static_cast<std::int32_t>((a < 0) != d.negative ? 0u - q : q);
}

// a % d with the sign of a, as `remainder` gives for this divisor.
[[gnu::always_inline]] inline std::int32_t remainder_by(std::int32_t a, const ConstantDivisor& d) {
    const std::uint64_t fraction = d.reciprocal * magnitude_of(a);
    const auto r = static_cast<std::uint32_t>((static_cast<unsigned __int128>(fraction) * d.magnitude) >> 64);
    return static_cast<std::int32_t>(a < 0 ? 0u - r : r);
}

inline bool is_arithmetic(char op) {
    switch (op) {
        case '%': case '&': case '*': case '+': case '-': case '/': case '^': case '|': return true;
        default: return false;
    }
}

// The two-operand arithmetic shared by ENZAN and CALCUEQUAL, for an operator that passed
// is_arithmetic. A plain value rather than an optional: this sits on every expression's path.
[[gnu::always_inline]] inline std::int32_t arithmetic(char op, std::int32_t a, std::int32_t b) {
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
[[gnu::always_inline]] inline std::int32_t stack_value(std::uint32_t token, const ScriptProgram& program,
                                const LargeValues& large, Variables& vars) {
    const std::uint32_t v = token & 0xFFFF;
    switch (high(token)) {
        case kVariableKind:
            if (v & kLiteralBit) return static_cast<std::int32_t>(v & 0x7FFF);
            if (vars.lent(v)) return vars.lent_value(v);
            return v < 100 ? vars.get_operand(static_cast<std::uint16_t>(v))
                           : vars.get(static_cast<std::uint16_t>(v));
        case kImmediateKind: return static_cast<std::int32_t>(static_cast<std::int16_t>(v));
        case kConstantKind: return constant(program, v);
        default: return large[v & 0xFF];
    }
}

[[gnu::always_inline]] inline bool evaluate(const ScriptProgram& program, std::uint64_t p, RpnStack& stack,
                     LargeValues& large, Variables& vars, Evaluated& out,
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
                                          : vars.get_operand(static_cast<std::uint16_t>(v));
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
    if (count < 0) return failed_negative_count(error, p, count);
    const std::uint64_t length = static_cast<std::uint64_t>(count) + 2;
    if (count == 0) {
        out = Evaluated{0, length};
        return true;
    }

    std::size_t j = 0;
    const auto value_of = [&](std::size_t k) __attribute__((always_inline)) {
        return stack_value(stack[k], program, large, vars);
    };
    const auto binary_arithmetic = [&](char op) __attribute__((always_inline)) {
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
                            vars.set(static_cast<std::uint16_t>(stack[j - 1] & 0xFFFF), v == 0 ? 1 : 0);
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
                        vars.set(static_cast<std::uint16_t>(stack[j - 2] & 0xFFFF), b);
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
                // Both values are read before any operator check: a read can have effects.
                const std::uint32_t target = stack[j - 2];
                const std::int32_t a = value_of(j - 2);
                const std::int32_t b = value_of(j - 1);
                if (op == '=') {
                    stack[j - 2] = push_bool(a == b);
                } else if (!is_variable_token(target)) {
                    // Any operator but "=" needs a variable to write, known operator or not.
                    return failed_op(error, q, "CALCUEQUAL", op, "=' target is not a variable");
                } else if (op != '!' && !is_arithmetic(op)) {
                    return failed_op(error, q, "unknown SCRIPT_CALCU_CALCUEQUAL op", op, "'");
                } else {
                    const std::int32_t r = op == '!' ? (b == 0 ? 1 : 0) : arithmetic(op, a, b);
                    vars.set(static_cast<std::uint16_t>(target & 0xFFFF), r);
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
        return failed_not_reduced(error, p, j);
    }
    out = Evaluated{value_of(0), length};
    return true;
}

}  // namespace corvale::expr::detail
