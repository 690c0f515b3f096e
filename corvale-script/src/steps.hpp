#pragma once

// The expression steps of the pre-decoded form, one function for each kind, operator and pair of
// operand kinds, chosen once at load (`pick_step`). Each does what the word interpreter does for
// its operator: the reads in its order, the arithmetic, the write.

#include "predecoded.hpp"

namespace corvale::vm::steps {

using Operand = Predecoded::Operand;
using Step = Predecoded::Step;
using Frame = Predecoded::Frame;

// A step operand: a value, a variable on the stack or a slot computed earlier.
template <Operand::Kind K>
[[gnu::always_inline]] inline std::int32_t get(const Operand& o, Frame& f) {
    if constexpr (K == Operand::kValue) {
        return o.value;
    } else if constexpr (K == Operand::kSlot) {
        return static_cast<std::int32_t>(f.slots[static_cast<std::uint32_t>(o.value)]);
    } else {
        const std::uint16_t v = o.number;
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

// a op b where b is the step's value: a division or remainder by its reciprocal where the
// builder found one.
template <char Op>
[[gnu::always_inline]] inline std::int32_t by_value(std::int32_t a, const Step& s) {
    if constexpr (Op == '%' || Op == '/') {
        if (s.divisor.reciprocal != 0) {
            return Op == '%' ? expr::detail::remainder_by(a, s.divisor) : expr::detail::divide_by(a, s.divisor);
        }
    }
    return expr::detail::arithmetic(Op, a, s.b.value);
}

template <char Op, Operand::Kind A, Operand::Kind B>
[[gnu::always_inline]] inline std::int32_t apply(const Step& s, std::int32_t a, std::int32_t b) {
    if constexpr (B == Operand::kValue) {
        return by_value<Op>(a, s);
    } else {
        return expr::detail::arithmetic(Op, a, b);
    }
}

template <char Op, Operand::Kind A, Operand::Kind B>
struct Arithmetic {
    static void run(const Step& s, Frame& f) {
        const std::int32_t a = get<A>(s.a, f);
        const std::int32_t b = get<B>(s.b, f);
        store(s.slot, apply<Op, A, B>(s, a, b), f);
    }
};

// `v = a op b` as one step: the reads, the sum (a large one kept in its slot's large value, as
// the word interpreter leaves it), the write.
template <char Op, Operand::Kind A, Operand::Kind B>
struct AssignArithmetic {
    static void run(const Step& s, Frame& f) {
        const std::int32_t a = get<A>(s.a, f);
        const std::int32_t b = get<B>(s.b, f);
        const std::int32_t r = apply<Op, A, B>(s, a, b);
        if (r < -32767 || r > 32767) f.large[s.slot] = r;
        f.vars.set(s.target, r);
    }
};

template <char Op, Operand::Kind A, Operand::Kind B>
struct Logical {
    static void run(const Step& s, Frame& f) {
        const std::int32_t a = get<A>(s.a, f);
        const std::int32_t b = get<B>(s.b, f);
        f.slots[s.slot] = compare(Op, a, b) ? 1u : 0u;
    }
};

// `a op= b`, or `a != b` written as b == 0: both values are read first.
template <char Op, Operand::Kind A, Operand::Kind B>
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
template <char Op, Operand::Kind, Operand::Kind>
struct VariableOpValue {
    static void run(const Step& s, Frame& f) {
        const std::uint16_t v = s.target;
        const std::int32_t a = get<Operand::kVariable>(Operand{Operand::kVariable, v, 0}, f);
        const std::int32_t r = by_value<Op>(a, s);
        if (s.slot != Step::kNoSlot && (r < -32767 || r > 32767)) f.large[s.slot] = r;
        f.vars.set(v, r);
    }
};

template <Operand::Kind A, Operand::Kind B>
void equal_value(const Step& s, Frame& f) {
    const std::int32_t a = get<A>(s.a, f);
    const std::int32_t b = get<B>(s.b, f);
    f.slots[s.slot] = a == b ? 1u : 0u;
}

template <Operand::Kind B>
void assign(const Step& s, Frame& f) {
    f.vars.set(s.target, get<B>(s.b, f));
}

template <Operand::Kind A>
void not_value(const Step& s, Frame& f) {
    f.slots[s.slot] = get<A>(s.a, f) == 0 ? 1u : 0u;
}

template <Operand::Kind A>
void not_variable(const Step& s, Frame& f) {
    f.vars.set(s.target, get<A>(s.a, f) == 0 ? 1 : 0);
}

// F<op, A, B>::run for the operator among Ops that `op` is; null for any other.
template <template <char, Operand::Kind, Operand::Kind> class F, Operand::Kind A, Operand::Kind B, char... Ops>
Step::Run by_operator(char op) {
    Step::Run run = nullptr;
    (void)((op == Ops && (run = &F<Ops, A, B>::run, true)) || ...);
    return run;
}

template <Operand::Kind A, Operand::Kind B>
Step::Run pick_shaped(const Step& s) {
    switch (s.kind) {
        case Step::kArithmetic:
            return by_operator<Arithmetic, A, B, '%', '&', '*', '+', '-', '/', '^', '|'>(s.op);
        case Step::kAssignArithmetic:
            return by_operator<AssignArithmetic, A, B, '%', '&', '*', '+', '-', '/', '^', '|'>(s.op);
        case Step::kAssignOp:
            return by_operator<AssignOp, A, B, '%', '&', '*', '+', '-', '/', '^', '|', '!'>(s.op);
        case Step::kLogical:
            return by_operator<Logical, A, B, Step::kBoth, Step::kEither, Step::kOneOf, Step::kEq,
                               Step::kNe, Step::kLt, Step::kGt, Step::kLe, Step::kGe>(s.op);
        case Step::kVariableOpValue: break;  // pick_step
        case Step::kEqualValue: return &equal_value<A, B>;
        case Step::kAssign: return &assign<B>;
        case Step::kNotValue: return &not_value<A>;
        case Step::kNotVariable: return &not_variable<A>;
    }
    return nullptr;
}

template <Operand::Kind A>
Step::Run pick_b(const Step& s) {
    switch (s.b.kind) {
        case Operand::kValue: return pick_shaped<A, Operand::kValue>(s);
        case Operand::kVariable: return pick_shaped<A, Operand::kVariable>(s);
        case Operand::kSlot: return pick_shaped<A, Operand::kSlot>(s);
        default: return nullptr;
    }
}

// The function for a step the builder made; null for a shape it never makes (operands are
// values, stack variables or slots, operators the ones it accepted).
inline Step::Run pick_step(const Step& s) {
    if (s.kind == Step::kVariableOpValue) {
        return by_operator<VariableOpValue, Operand::kVariable, Operand::kValue, '%', '&', '*', '+', '-', '/',
                           '^', '|'>(s.op);
    }
    switch (s.a.kind) {
        case Operand::kValue: return pick_b<Operand::kValue>(s);
        case Operand::kVariable: return pick_b<Operand::kVariable>(s);
        case Operand::kSlot: return pick_b<Operand::kSlot>(s);
        default: return nullptr;
    }
}

}  // namespace corvale::vm::steps
