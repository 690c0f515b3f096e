#include <optional>

#include "evaluate_into.hpp"
#include "predecoded.hpp"
#include "steps.hpp"

namespace corvale::vm {

namespace {

using namespace expr::detail;
using OperandKind = Predecoded::OperandKind;
using Step = Predecoded::Step;

// An operand while the expression is read: its kind and both what a read and what a write use
// (a literal variable token is a value whose token a write names).
struct Operand {
    OperandKind kind = Predecoded::kValue;
    std::uint16_t number = 0;  // variable number (kVariable, kLoneVariable; literal: its token)
    std::int32_t value = 0;    // kValue: the value; kSlot, kLarge: the slot
    friend bool operator==(const Operand&, const Operand&) = default;

    // What the step keeps of it.
    std::int32_t payload() const {
        return kind == Predecoded::kVariable || kind == Predecoded::kLoneVariable ? number : value;
    }
};

bool is_variable(const Operand& o) {
    return o.kind == Predecoded::kVariable || (o.kind == Predecoded::kValue && o.number != 0);
}

// A step before it is packed: the fusions look at its operands' kinds.
struct Draft {
    Step::Kind kind = Step::kArithmetic;
    char op = 0;
    bool no_slot = false;
    std::uint16_t target = 0;
    std::uint32_t slot = 0;
    std::uint32_t count = 1;  // the '!' runs
    Operand a;
    Operand b;
};

// Steps a statement's expression can make at most: one per operator word, a run of '!' counted
// at most twice (the builder folds it into one step, after one on a value). An upper bound the step array is reserved from, so
// that it never grows by doubling.
std::uint64_t step_bound(const ScriptProgram& program, std::uint64_t p, std::uint64_t end) {
    if (p + 1 >= end || program.word(p) != kRpnMarker) return 0;
    const auto count = static_cast<std::int32_t>(program.word(p + 1));
    if (count < 0 || static_cast<std::uint64_t>(count) + 2 > end - p) return 0;
    const std::uint32_t* words = program.words().data();
    std::uint64_t steps = 0;
    std::uint64_t not_run = 0;
    for (std::uint64_t q = p + 2; q < p + 2 + static_cast<std::uint64_t>(count); ++q) {
        const std::uint32_t t = words[q];
        not_run = t == (0xA0000000u | '!') ? not_run + 1 : 0;
        if (t >= 0xA0000000u && not_run <= 2) ++steps;
    }
    return steps;
}

class Builder {
public:
    Builder(const ScriptProgram& program, Predecoded& out) : program_(program), out_(out) {}

    // The expression at p when it lies within [p, end) and the word interpreter would evaluate
    // it without an error; nothing otherwise (and no step of it is kept).
    std::optional<std::uint32_t> expression(std::uint64_t p, std::uint64_t end) {
        const auto first = static_cast<std::uint32_t>(out_.steps.size());
        single_.reset();
        const std::optional<std::uint32_t> e = read_expression(p, end, first);
        if (!e) out_.steps.resize(first);
        return e;
    }

    // The one step of the expression just read, when it made exactly one.
    const std::optional<Draft>& single() const { return single_; }
    // The words of the expression just read, charged to the work limit.
    std::uint64_t length() const { return length_; }

private:
    std::optional<std::uint32_t> read_expression(std::uint64_t p, std::uint64_t end, std::uint32_t first_step) {
        const std::uint64_t n = program_.word_count();
        if (p >= n || p >= end) return std::nullopt;
        Predecoded::Expression e;
        e.first = first_step;
        const std::uint32_t first = program_.word(p);
        if (first != kRpnMarker) {
            const std::uint32_t v = first & 0xFFFF;
            Operand o;
            switch (high(first)) {
                case kVariableKind:
                    if (v & kLiteralBit) {
                        o.value = static_cast<std::int32_t>(v & 0x7FFF);
                    } else {
                        o.kind = Predecoded::kLoneVariable;
                        o.number = static_cast<std::uint16_t>(v);
                    }
                    break;
                case kImmediateKind: o.value = static_cast<std::int16_t>(v); break;
                case kConstantKind: o.value = constant(program_, v); break;
                case kLargeKind:
                    o.kind = Predecoded::kLarge;
                    o.value = static_cast<std::int32_t>(v & 0xFF);
                    break;
                default: o.value = static_cast<std::int32_t>(first); break;
            }
            length_ = 1;
            e.has_result = true;
            return add(e, o);
        }
        if (p + 1 >= n) return std::nullopt;
        const auto count = static_cast<std::int32_t>(program_.word(p + 1));
        if (count < 0) return std::nullopt;
        const std::uint64_t length = static_cast<std::uint64_t>(count) + 2;
        if (length > end - p || p + length > n) return std::nullopt;
        length_ = length;

        std::vector<Operand>& stack = stack_;
        stack.clear();
        made_ = 0;
        pending_.clear();
        last_.reset();
        const auto slot_of = [](std::size_t k) {
            Operand o;
            o.kind = Predecoded::kSlot;
            o.value = static_cast<std::int32_t>(k);
            return o;
        };
        // A variable token on the stack: kVariable, or a literal one (kValue with its token in
        // `number`, which a write uses).
        for (std::uint64_t q = p + 2; q < p + length; ++q) {
            const std::uint32_t t = program_.word(q);
            if ((t & 0x00FF0000u) != 0) return std::nullopt;
            const char op = static_cast<char>(t & 0xFF);
            const std::size_t j = stack.size();
            Draft s;
            s.op = op;
            switch (t >> 24) {
                case kVariableKind >> 8: {
                    if (j > 255) return std::nullopt;
                    const std::uint32_t v = t & 0xFFFF;
                    Operand o;
                    o.number = static_cast<std::uint16_t>(v);
                    if (v & kLiteralBit) {
                        o.value = static_cast<std::int32_t>(v & 0x7FFF);
                    } else {
                        o.kind = Predecoded::kVariable;
                    }
                    stack.push_back(o);
                    continue;
                }
                case kImmediateKind >> 8:
                case kConstantKind >> 8: {
                    if (j > 255) return std::nullopt;
                    Operand o;
                    o.value = (t >> 24) == (kImmediateKind >> 8)
                                  ? static_cast<std::int16_t>(t & 0xFFFF)
                                  : constant(program_, t & 0xFFFF);
                    stack.push_back(o);
                    continue;
                }
                case 0xA0 + kEnzan:
                    if (op == '!') {
                        if (j < 1) return std::nullopt;
                        s.a = stack[j - 1];
                        if (is_variable(s.a)) {
                            s.kind = Step::kNotVariable;
                            s.target = s.a.number;
                        } else {
                            s.kind = Step::kNotValue;
                            s.slot = static_cast<std::uint32_t>(j - 1);
                            stack[j - 1] = slot_of(j - 1);
                        }
                    } else if (op == '=') {
                        if (j < 2 || !is_variable(stack[j - 2])) return std::nullopt;
                        s.kind = Step::kAssign;
                        s.target = stack[j - 2].number;
                        s.b = stack[j - 1];
                        stack.pop_back();
                    } else if (is_arithmetic(op)) {
                        if (j < 2) return std::nullopt;
                        s.kind = Step::kArithmetic;
                        s.a = stack[j - 2];
                        s.b = stack[j - 1];
                        s.slot = static_cast<std::uint32_t>(j - 2);
                        stack.pop_back();
                        stack[j - 2] = slot_of(j - 2);
                    } else {
                        return std::nullopt;
                    }
                    break;
                case 0xA0 + kCalcuEqual:
                    if (j < 2) return std::nullopt;
                    s.a = stack[j - 2];
                    s.b = stack[j - 1];
                    if (op == '=') {
                        s.kind = Step::kEqualValue;
                        s.slot = static_cast<std::uint32_t>(j - 2);
                        stack.pop_back();
                        stack[j - 2] = slot_of(j - 2);
                    } else {
                        if (!is_variable(s.a) || (op != '!' && !is_arithmetic(op))) return std::nullopt;
                        s.kind = Step::kAssignOp;
                        s.target = s.a.number;
                        stack.pop_back();
                    }
                    break;
                case 0xA0 + kDouble:
                case 0xA0 + kCompare:
                case 0xA0 + kCompareEqual: {
                    if (j < 2) return std::nullopt;
                    const std::uint32_t group = (t >> 24) - 0xA0;
                    char c = 0;
                    if (group == kDouble) {
                        c = op == '&' ? Step::kBoth : op == '=' ? Step::kEq : op == '^' ? Step::kOneOf
                            : op == '|' ? Step::kEither : 0;
                    } else if (group == kCompare) {
                        c = op == '<' ? Step::kLt : op == '>' ? Step::kGt : 0;
                    } else {
                        c = op == '!' ? Step::kNe : op == '<' ? Step::kLe : op == '=' ? Step::kEq
                            : op == '>' ? Step::kGe : 0;
                    }
                    if (c == 0) return std::nullopt;
                    s.kind = Step::kLogical;
                    s.op = c;
                    s.a = stack[j - 2];
                    s.b = stack[j - 1];
                    s.slot = static_cast<std::uint32_t>(j - 2);
                    stack.pop_back();
                    stack[j - 2] = slot_of(j - 2);
                    break;
                }
                default:
                    return std::nullopt;
            }
            if (!made(s)) return std::nullopt;
        }
        if (stack.size() > 1) return std::nullopt;
        const Operand result = stack.empty() ? Operand{} : stack[0];
        e.has_result = stack.size() == 1;
        // Up to two steps wait for the end, where the shapes of fuse() need all of them.
        if (made_ <= 2) {
            fuse(e.has_result, result);
            for (const Draft& d : pending_) {
                if (!absorb(d)) return std::nullopt;
            }
            if (pending_.size() == 1) single_ = pending_[0];
        }
        if (last_ && !emit(*last_)) return std::nullopt;
        e.count = static_cast<std::uint32_t>(out_.steps.size() - e.first);
        return add(e, result);
    }

    std::uint32_t add(Predecoded::Expression& e, const Operand& result) {
        if (e.has_result) {
            e.result_kind = result.kind;
            e.result = result.payload();
        }
        out_.expressions.push_back(e);
        return static_cast<std::uint32_t>(out_.expressions.size() - 1);
    }

    // A step of the expression being read: the first two wait for its end, later ones go on at
    // once (with the two before them).
    bool made(const Draft& s) {
        ++made_;
        if (made_ <= 2) {
            pending_.push_back(s);
            return true;
        }
        if (made_ == 3) {
            for (const Draft& d : pending_) {
                if (!absorb(d)) return false;
            }
            pending_.clear();
        }
        return absorb(s);
    }

    // `v = v op value` in either spelling (v v x op =, or v x op=) with the variable read and
    // written once, as one step: for an expression of one or two steps whose value is v.
    void fuse(bool has_result, const Operand& result) {
        if (!has_result || result.kind != Predecoded::kVariable) return;
        const std::uint16_t v = result.number;
        const auto plain_value = [](const Operand& o) { return o.kind == Predecoded::kValue; };
        std::vector<Draft>& s = pending_;
        if (s.size() == 1 && s[0].kind == Step::kAssignOp && s[0].op != '!' &&
            s[0].a.kind == Predecoded::kVariable && s[0].a.number == v && plain_value(s[0].b)) {
            s[0].kind = Step::kVariableOpValue;
            s[0].no_slot = true;
        } else if (s.size() == 2 && s[0].kind == Step::kArithmetic && s[1].kind == Step::kAssign &&
                   s[0].a.kind == Predecoded::kVariable && s[0].a.number == v && plain_value(s[0].b) &&
                   s[1].target == v && s[1].b.kind == Predecoded::kSlot && s[1].b.value == 1 && s[0].slot == 1) {
            // Stack: v v x -> v (v op x) -> v. The step writes slot 1 only as a large value.
            s[0].kind = Step::kVariableOpValue;
            s[0].target = v;
            s.pop_back();
        }
    }

    // The steps in order, each joined to the one before where one step does the work of both:
    // `v = a op b` computes straight into the variable instead of through its slot, which
    // nothing reads after the assignment (a large sum still lands in the large-value table); a
    // run of '!' on one slot or one variable is one step.
    bool absorb(Draft d) {
        if (last_) {
            Draft& l = *last_;
            if (l.kind == Step::kArithmetic && d.kind == Step::kAssign && d.b.kind == Predecoded::kSlot &&
                d.b.value == static_cast<std::int32_t>(l.slot)) {
                l.kind = Step::kAssignArithmetic;
                l.target = d.target;
                return true;
            }
            if (l.kind == Step::kNotSlotRun && d.kind == Step::kNotValue && d.a.kind == Predecoded::kSlot &&
                d.slot == l.slot) {
                ++l.count;
                return true;
            }
            if (l.kind == Step::kNotVariable && d.kind == Step::kNotVariable && d.a == l.a &&
                d.target == l.target) {
                ++l.count;
                return true;
            }
            if (!emit(l)) return false;
        }
        if (d.kind == Step::kNotValue && d.a.kind == Predecoded::kSlot) d.kind = Step::kNotSlotRun;
        last_ = d;
        return true;
    }

    // The step packed and kept; false for a shape no step function takes.
    bool emit(const Draft& d) {
        const auto run = steps::run_index(d.kind, d.op, d.a.kind, d.b.kind);
        if (!run) return false;
        Step s;
        s.run = *run;
        s.target = d.target;
        s.slot = static_cast<std::uint8_t>(d.slot);
        s.op = d.op;
        s.a = d.a.payload();
        s.b = d.kind == Step::kNotVariable || d.kind == Step::kNotSlotRun ? static_cast<std::int32_t>(d.count)
                                                                           : d.b.payload();
        if (d.no_slot) s.flags |= Step::kNoSlot;
        const bool by_value = d.kind == Step::kArithmetic || d.kind == Step::kAssignOp ||
                              d.kind == Step::kVariableOpValue || d.kind == Step::kAssignArithmetic;
        if (by_value && (d.op == '%' || d.op == '/') && d.b.kind == Predecoded::kValue) {
            const std::uint32_t m = magnitude_of(d.b.value);
            if (m >= 2 && m <= steps::kMaxSmallDivisor) {
                s.flags |= Step::kReciprocal;
                if (d.b.value < 0) s.flags |= Step::kNegativeDivisor;
                s.b = static_cast<std::int32_t>(m);
            }
        }
        out_.steps.push_back(s);
        return true;
    }

    const ScriptProgram& program_;
    Predecoded& out_;
    std::vector<Operand> stack_;
    std::uint64_t length_ = 0;
    std::uint64_t made_ = 0;
    std::vector<Draft> pending_;
    std::optional<Draft> last_;
    std::optional<Draft> single_;
};

// Statements of one common shape get an instruction kind of their own, which the interpreter
// runs without the step loop: the step's fields go into the instruction, and the expression and
// step records just made for it are dropped again.
void specialise(Predecoded& out, const std::optional<Draft>& single, std::uint64_t length,
                Predecoded::Instruction& in) {
    using Instruction = Predecoded::Instruction;
    const Predecoded::Expression& e = out.expressions[in.operand];
    if (e.count != 1 || !single) return;
    const Draft& s = *single;
    const Step& packed = out.steps[e.first];
    const auto plain = [](const Operand& o) {
        return o.kind == Predecoded::kValue || o.kind == Predecoded::kVariable;
    };
    // fuse() leaves the variable itself as the expression's value, and a step that keeps a large
    // value keeps it in slot 1 (the stack is v, v op x).
    if (in.kind == Instruction::kCalcu && s.kind == Step::kVariableOpValue && (s.no_slot || s.slot == 1)) {
        in.kind = Instruction::kCalcuVariableOpValue;
        in.small = s.target;
        in.operand = static_cast<std::uint32_t>(packed.b);
        in.jump_index = static_cast<std::uint8_t>(s.op);
        if (packed.flags & Step::kNoSlot) in.flags |= Instruction::kNoSlot;
        if (packed.flags & Step::kReciprocal) in.flags |= Instruction::kReciprocal;
        if (packed.flags & Step::kNegativeDivisor) in.flags |= Instruction::kNegativeDivisor;
    } else if (in.kind == Instruction::kWhile && s.kind == Step::kLogical && plain(s.a) && plain(s.b) &&
               s.slot == 0 && e.has_result && e.result_kind == Predecoded::kSlot && e.result == 0 &&
               length == Instruction::kCompareWords) {
        in.kind = Instruction::kWhileCompare;
        in.small = static_cast<std::uint8_t>(s.op);
        in.operand = static_cast<std::uint32_t>(s.a.payload());
        in.extra = static_cast<std::uint32_t>(s.b.payload());
        if (s.a.kind == Predecoded::kVariable) in.flags |= Instruction::kLeftVariable;
        if (s.b.kind == Predecoded::kVariable) in.flags |= Instruction::kRightVariable;
    } else {
        return;
    }
    out.steps.pop_back();
    out.expressions.pop_back();
}

}  // namespace

std::optional<std::uint64_t> Predecoded::while_skip(const ScriptProgram& program, std::uint64_t p) {
    std::int32_t step = 0;
    if (program.word(p + 1) == kind::kCtrl && program.word(p + 2) == code::kBlockOpen) {
        step = program.sword(p + 3);
    } else {
        step = program.sword(p);
    }
    if (step <= 0) return std::nullopt;
    const std::uint64_t to = p + static_cast<std::uint64_t>(step);
    if (to >= Predecoded::kNone) return std::nullopt;
    return to;
}

Predecoded Predecoded::build(const ScriptProgram& program) {
    Predecoded out;
    const std::uint64_t n = program.word_count();
    // Positions must fit 32 bits (a loaded stream is at most 16M words); a larger stream built
    // by hand runs on the word interpreter alone.
    if (n >= kNone) return out;

    // A first walk counts what the second makes, so that every array is reserved once at its
    // size (or a little above) instead of growing to twice it.
    const auto is_candidate = [](std::uint32_t kind, std::uint32_t code) {
        if (kind == kind::kCalcu) return true;
        if (kind != kind::kCtrl) return false;
        return code == code::kWhile || code == code::kSub || code == code::kReturn || code == code::kGoto ||
               code == code::kBlockOpen || code == code::kBlockClose || code == code::kNop;
    };
    std::uint64_t instruction_count = 0;
    std::uint64_t expression_count = 0;
    std::uint64_t step_count = 0;
    for (std::uint64_t p = 0; p < n;) {
        const std::int64_t length = program.sword(p);
        if (length <= 0) break;
        const std::uint64_t next = p + static_cast<std::uint64_t>(length);
        const std::uint32_t kind = program.word(p + 1);
        const std::uint32_t code = program.word(p + 2);
        if (is_candidate(kind, code)) {
            ++instruction_count;
            if (kind == kind::kCalcu || code == code::kWhile) {
                ++expression_count;
                step_count += step_bound(program, p + 3, std::min(next, n));
            }
        }
        p = next;
    }
    out.index.resize((n + 63) / 64);
    out.instructions.reserve(instruction_count);
    out.expressions.reserve(expression_count);
    out.steps.reserve(step_count);

    Builder builder(program, out);
    std::uint64_t p = 0;
    while (p < n) {
        const std::int64_t length = program.sword(p);
        if (length <= 0) break;
        const std::uint64_t next = p + static_cast<std::uint64_t>(length);
        const std::uint32_t kind = program.word(p + 1);
        const std::uint32_t code = program.word(p + 2);
        Instruction in;
        in.position = static_cast<std::uint32_t>(p);
        bool made = true;
        if (kind == kind::kCalcu || (kind == kind::kCtrl && code == code::kWhile)) {
            const auto e = builder.expression(p + 3, next);
            made = e.has_value();
            if (made) {
                in.kind = kind == kind::kCalcu ? Instruction::kCalcu : Instruction::kWhile;
                in.operand = *e;
                in.extra = static_cast<std::uint32_t>(builder.length());
                if (in.kind == Instruction::kWhile) {
                    if (const auto skip = while_skip(program, next)) {
                        in.flags |= Instruction::kSkipResolved;
                        in.jump_index = static_cast<std::uint32_t>(*skip);  // a position until resolved
                    }
                }
                specialise(out, builder.single(), builder.length(), in);
            }
        } else if (kind == kind::kCtrl && code == code::kSub) {
            const std::int32_t index = program.sword(p + 3);
            const std::uint64_t entry =
                static_cast<std::uint64_t>(program.sub_table()) + static_cast<std::uint32_t>(index);
            made = index >= 0 && entry < n && program.sword(entry) >= 0;
            in.kind = Instruction::kSub;
            in.extra = program.word(p + 4);
            in.operand = program.word(entry);  // a non-negative int32: fits
        } else if (kind == kind::kCtrl && code == code::kReturn) {
            in.kind = Instruction::kReturn;
        } else if (kind == kind::kCtrl && code == code::kGoto) {
            const std::int64_t target = program.sword(p + 3);
            made = p + 3 < n && target >= 0 && static_cast<std::uint64_t>(target) <= n;
            in.kind = Instruction::kGoto;
            in.operand = static_cast<std::uint32_t>(target);
        } else if (kind == kind::kCtrl &&
                   (code == code::kBlockOpen || code == code::kBlockClose || code == code::kNop)) {
            in.kind = Instruction::kNext;
        } else {
            made = false;
        }
        if (made) {
            out.index[p >> 6].starts |= std::uint64_t{1} << (p & 63);
            out.instructions.push_back(in);
        }
        p = next;
    }
    std::uint32_t before = 0;
    for (IndexBlock& block : out.index) {
        block.before = before;
        before += static_cast<std::uint32_t>(__builtin_popcountll(block.starts));
    }
    // Jumps and fall-throughs resolved to instructions once every position is known.
    for (std::size_t i = 0; i < out.instructions.size(); ++i) {
        Instruction& in = out.instructions[i];
        const std::uint64_t next = in.position + static_cast<std::uint64_t>(program.sword(in.position));
        in.next_index = out.lookup(next);
        if (in.next_index == i + 1) in.flags |= Instruction::kFallsThrough;
        if (in.kind == Instruction::kGoto || in.kind == Instruction::kSub) in.jump_index = out.lookup(in.operand);
        if (in.skip_resolved()) in.jump_index = out.lookup(in.jump_index);
    }
    return out;
}

}  // namespace corvale::vm
