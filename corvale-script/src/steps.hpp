#pragma once

// The expression steps of the pre-decoded form, one function for each kind, operator and pair of
// operand kinds, in one table (`kRuns`) that a step names by its index (`run_index`, chosen once
// at load). Each does what the word interpreter does for its operator: the reads in its order,
// the arithmetic, the write.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "predecoded.hpp"

namespace corvale::vm::steps {

using OperandKind = Predecoded::OperandKind;
using Step = Predecoded::Step;
using Frame = Predecoded::Frame;

// Division and remainder by a literal take a multiply by the divisor's reciprocal (see
// expr::detail::ConstantDivisor). A step has no room for the 64-bit reciprocal, so those of every
// divisor an immediate or literal token can give (magnitudes up to 32768) are one table made at
// compile time; a larger divisor (only a constant can give one) divides.
inline constexpr std::uint32_t kMaxSmallDivisor = 32768;
inline constexpr auto kSmallReciprocals = [] {
    std::array<std::uint64_t, kMaxSmallDivisor + 1> r{};
    for (std::uint32_t m = 2; m <= kMaxSmallDivisor; ++m) r[m] = UINT64_MAX / m + 1;
    return r;
}();

// Such a divisor is kept as its magnitude and its sign (Step::kNegativeDivisor), which the
// multiply takes as they are.
[[gnu::always_inline]] inline expr::detail::ConstantDivisor small_divisor(std::uint32_t magnitude, bool negative) {
    return expr::detail::ConstantDivisor{kSmallReciprocals[magnitude], magnitude, negative};
}

// A step operand by its kind: a value, a variable on the stack or a slot computed earlier.
template <OperandKind K>
[[gnu::always_inline]] inline std::int32_t get(std::int32_t o, Frame& f) {
    if constexpr (K == Predecoded::kValue) {
        return o;
    } else if constexpr (K == Predecoded::kSlot) {
        return static_cast<std::int32_t>(f.slots[static_cast<std::uint32_t>(o)]);
    } else {
        const auto v = static_cast<std::uint16_t>(o);
        if (f.vars.lent(v)) return f.vars.lent_value(v);
        return v < 100 ? f.vars.host_get_operand(v) : f.vars.host_get(v);
    }
}

// A computed value as the word interpreter leaves it: one that does not fit an immediate token
// also lands in the large-value table, which a later lone large-value operand reads.
[[gnu::always_inline]] inline void store(std::uint32_t slot, std::int32_t value, Frame& f) {
    f.slots[slot] = static_cast<std::uint32_t>(value);
    if (value < -32767 || value > 32767) f.large[slot] = value;
}

[[gnu::always_inline]] inline bool compare(char op, std::int32_t a, std::int32_t b) {
    switch (op) {
        case Step::kBoth: return a != 0 && b != 0;
        case Step::kEither: return (a | b) != 0;
        case Step::kOneOf: return (a != 0) != (b != 0);
        case Step::kEq: return a == b;
        case Step::kNe: return a != b;
        case Step::kLt: return a < b;
        case Step::kGt: return a > b;
        case Step::kLe: return a <= b;
        default: return a >= b;  // kGe
    }
}

// a op b where b is the step's value: a division or remainder by its reciprocal where it has
// one in the table.
template <char Op>
[[gnu::always_inline]] inline std::int32_t by_value(std::int32_t a, const Step& s) {
    if constexpr (Op == '%' || Op == '/') {
        if (s.flags & Step::kReciprocal) {
            const expr::detail::ConstantDivisor d =
                small_divisor(static_cast<std::uint32_t>(s.b), (s.flags & Step::kNegativeDivisor) != 0);
            return Op == '%' ? expr::detail::remainder_by(a, d) : expr::detail::divide_by(a, d);
        }
    }
    return expr::detail::arithmetic(Op, a, s.b);
}

template <char Op, OperandKind A, OperandKind B>
[[gnu::always_inline]] inline std::int32_t apply(const Step& s, std::int32_t a, std::int32_t b) {
    if constexpr (B == Predecoded::kValue) {
        return by_value<Op>(a, s);
    } else {
        return expr::detail::arithmetic(Op, a, b);
    }
}

template <char Op, OperandKind A, OperandKind B>
struct Arithmetic {
    static void run(const Step& s, Frame& f) {
        const std::int32_t a = get<A>(s.a, f);
        const std::int32_t b = get<B>(s.b, f);
        store(s.slot, apply<Op, A, B>(s, a, b), f);
    }
};

// `v = a op b` as one step: the reads, the sum (a large one kept in its slot's large value, as
// the word interpreter leaves it), the write.
template <char Op, OperandKind A, OperandKind B>
struct AssignArithmetic {
    static void run(const Step& s, Frame& f) {
        const std::int32_t a = get<A>(s.a, f);
        const std::int32_t b = get<B>(s.b, f);
        const std::int32_t r = apply<Op, A, B>(s, a, b);
        if (r < -32767 || r > 32767) f.large[s.slot] = r;
        f.vars.set(s.target, r);
    }
};

template <char Op, OperandKind A, OperandKind B>
struct Logical {
    static void run(const Step& s, Frame& f) {
        const std::int32_t a = get<A>(s.a, f);
        const std::int32_t b = get<B>(s.b, f);
        f.slots[s.slot] = compare(Op, a, b) ? 1u : 0u;
    }
};

// `a op= b`, or `a != b` written as b == 0: both values are read first.
template <char Op, OperandKind A, OperandKind B>
struct AssignOp {
    static void run(const Step& s, Frame& f) {
        const std::int32_t a = get<A>(s.a, f);
        const std::int32_t b = get<B>(s.b, f);
        if constexpr (Op == '!') {
            f.vars.set(s.target, b == 0 ? 1 : 0);
        } else {
            f.vars.set(s.target, apply<Op, A, B>(s, a, b));
        }
    }
};

// The fused `v = v op value`: the variable read and written once.
template <char Op, OperandKind, OperandKind>
struct VariableOpValue {
    static void run(const Step& s, Frame& f) {
        const std::uint16_t v = s.target;
        const std::int32_t a = get<Predecoded::kVariable>(v, f);
        const std::int32_t r = by_value<Op>(a, s);
        if (!(s.flags & Step::kNoSlot) && (r < -32767 || r > 32767)) f.large[s.slot] = r;
        f.vars.set(v, r);
    }
};

template <OperandKind A, OperandKind B>
void equal_value(const Step& s, Frame& f) {
    const std::int32_t a = get<A>(s.a, f);
    const std::int32_t b = get<B>(s.b, f);
    f.slots[s.slot] = a == b ? 1u : 0u;
}

template <OperandKind B>
void assign(const Step& s, Frame& f) {
    f.vars.set(s.target, get<B>(s.b, f));
}

template <OperandKind A>
void not_value(const Step& s, Frame& f) {
    f.slots[s.slot] = get<A>(s.a, f) == 0 ? 1u : 0u;
}

// Every '!' of the run reads and writes the variable again, as the word interpreter does.
template <OperandKind A>
void not_variable(const Step& s, Frame& f) {
    const auto times = static_cast<std::uint32_t>(s.b);
    for (std::uint32_t i = 0; i < times; ++i) f.vars.set(s.target, get<A>(s.a, f) == 0 ? 1 : 0);
}

// The slot holds 0 or 1 after one '!', so an even run leaves its truth and an odd one its
// negation; slot reads have no effect to repeat.
inline void not_slot_run(const Step& s, Frame& f) {
    const bool truth = f.slots[s.slot] != 0;
    f.slots[s.slot] = (static_cast<std::uint32_t>(s.b) & 1) != 0 ? !truth : truth;
}

// F<op, A, B>::run for the operator among Ops that `op` is; null for any other.
template <template <char, OperandKind, OperandKind> class F, OperandKind A, OperandKind B, char... Ops>
constexpr Step::Run by_operator(char op) {
    Step::Run run = nullptr;
    (void)((op == Ops && (run = &F<Ops, A, B>::run, true)) || ...);
    return run;
}

template <OperandKind A, OperandKind B>
constexpr Step::Run pick_shaped(Step::Kind kind, char op) {
    switch (kind) {
        case Step::kArithmetic:
            return by_operator<Arithmetic, A, B, '%', '&', '*', '+', '-', '/', '^', '|'>(op);
        case Step::kAssignArithmetic:
            return by_operator<AssignArithmetic, A, B, '%', '&', '*', '+', '-', '/', '^', '|'>(op);
        case Step::kAssignOp:
            return by_operator<AssignOp, A, B, '%', '&', '*', '+', '-', '/', '^', '|', '!'>(op);
        case Step::kLogical:
            return by_operator<Logical, A, B, Step::kBoth, Step::kEither, Step::kOneOf, Step::kEq,
                               Step::kNe, Step::kLt, Step::kGt, Step::kLe, Step::kGe>(op);
        case Step::kVariableOpValue:
            if constexpr (A == Predecoded::kVariable && B == Predecoded::kValue) {
                return by_operator<VariableOpValue, A, B, '%', '&', '*', '+', '-', '/', '^', '|'>(op);
            }
            break;
        case Step::kEqualValue: return &equal_value<A, B>;
        case Step::kAssign: return &assign<B>;
        case Step::kNotValue: return &not_value<A>;
        case Step::kNotVariable: return &not_variable<A>;
        case Step::kNotSlotRun: return &not_slot_run;
        case Step::kKindCount: break;
    }
    return nullptr;
}

template <OperandKind A>
constexpr Step::Run pick_b(Step::Kind kind, char op, OperandKind b) {
    switch (b) {
        case Predecoded::kValue: return pick_shaped<A, Predecoded::kValue>(kind, op);
        case Predecoded::kVariable: return pick_shaped<A, Predecoded::kVariable>(kind, op);
        case Predecoded::kSlot: return pick_shaped<A, Predecoded::kSlot>(kind, op);
        default: return nullptr;
    }
}

constexpr Step::Run pick(Step::Kind kind, char op, OperandKind a, OperandKind b) {
    switch (a) {
        case Predecoded::kValue: return pick_b<Predecoded::kValue>(kind, op, b);
        case Predecoded::kVariable: return pick_b<Predecoded::kVariable>(kind, op, b);
        case Predecoded::kSlot: return pick_b<Predecoded::kSlot>(kind, op, b);
        default: return nullptr;
    }
}

// Every operator character any step kind takes.
inline constexpr char kOperators[] = {'%', '&', '*', '+', '-', '/', '^', '|', '!',
                                      'a', 'o', 'x', '=', '<', '>', 'l', 'g'};
inline constexpr std::size_t kOperatorCount = std::size(kOperators);
inline constexpr std::size_t kRunCount = std::size_t{Step::kKindCount} * kOperatorCount * 9;

constexpr std::size_t run_slot(std::size_t kind, std::size_t op, std::size_t a, std::size_t b) {
    return ((kind * kOperatorCount + op) * 3 + a) * 3 + b;
}

inline constexpr auto kRuns = [] {
    std::array<Step::Run, kRunCount> runs{};
    for (std::size_t k = 0; k < Step::kKindCount; ++k) {
        for (std::size_t o = 0; o < kOperatorCount; ++o) {
            for (std::size_t a = 0; a < 3; ++a) {
                for (std::size_t b = 0; b < 3; ++b) {
                    runs[run_slot(k, o, a, b)] = pick(static_cast<Step::Kind>(k), kOperators[o],
                                                      static_cast<OperandKind>(a), static_cast<OperandKind>(b));
                }
            }
        }
    }
    return runs;
}();

// The index in kRuns of the function for a step the builder made; none for a shape it never
// makes (operands are values, stack variables or slots, operators the ones it accepted).
inline std::optional<std::uint16_t> run_index(Step::Kind kind, char op, OperandKind a, OperandKind b) {
    // Each character's place in kOperators; kOperatorCount for one that is none.
    static constexpr auto kPlace = [] {
        std::array<std::uint8_t, 256> place{};
        place.fill(static_cast<std::uint8_t>(kOperatorCount));
        for (std::size_t o = 0; o < kOperatorCount; ++o) place[static_cast<std::uint8_t>(kOperators[o])] = static_cast<std::uint8_t>(o);
        return place;
    }();
    if (a > Predecoded::kSlot || b > Predecoded::kSlot) return std::nullopt;
    const std::size_t o = kPlace[static_cast<std::uint8_t>(op)];
    if (o == kOperatorCount) return std::nullopt;
    const std::size_t slot = run_slot(kind, o, a, b);
    if (kRuns[slot] == nullptr) return std::nullopt;
    return static_cast<std::uint16_t>(slot);
}

}  // namespace corvale::vm::steps
