#include <optional>

#include "evaluate_into.hpp"
#include "predecoded.hpp"
#include "steps.hpp"

namespace corvale::vm {

namespace {

using namespace expr::detail;
using Operand = Predecoded::Operand;
using Step = Predecoded::Step;

bool is_variable(const Operand& o) { return o.kind == Operand::kVariable || (o.kind == Operand::kValue && o.number != 0); }

class Builder {
public:
    Builder(const ScriptProgram& program, Predecoded& out) : program_(program), out_(out) {}

    // The expression at p when it lies within [p, end) and the word interpreter would evaluate
    // it without an error; nothing otherwise.
    std::optional<std::uint32_t> expression(std::uint64_t p, std::uint64_t end) {
        const std::uint64_t n = program_.word_count();
        if (p >= n || p >= end) return std::nullopt;
        Predecoded::Expression e;
        e.first = static_cast<std::uint32_t>(out_.steps.size());
        const std::uint32_t first = program_.word(p);
        if (first != kRpnMarker) {
            const std::uint32_t v = first & 0xFFFF;
            Operand o;
            switch (high(first)) {
                case kVariableKind:
                    if (v & kLiteralBit) {
                        o.value = static_cast<std::int32_t>(v & 0x7FFF);
                    } else {
                        o.kind = Operand::kLoneVariable;
                        o.number = static_cast<std::uint16_t>(v);
                    }
                    break;
                case kImmediateKind: o.value = static_cast<std::int16_t>(v); break;
                case kConstantKind: o.value = constant(program_, v); break;
                case kLargeKind:
                    o.kind = Operand::kLarge;
                    o.value = static_cast<std::int32_t>(v & 0xFF);
                    break;
                default: o.value = static_cast<std::int32_t>(first); break;
            }
            e.length = 1;
            e.has_result = true;
            e.result = o;
            return add(e);
        }
        if (p + 1 >= n) return std::nullopt;
        const auto count = static_cast<std::int32_t>(program_.word(p + 1));
        if (count < 0) return std::nullopt;
        e.length = static_cast<std::uint64_t>(count) + 2;
        if (e.length > end - p || p + e.length > n) return std::nullopt;

        std::vector<Operand>& stack = stack_;
        stack.clear();
        // A variable token on the stack: kVariable, or a literal one (kValue with its token in
        // `number`, which a write uses).
        for (std::uint64_t q = p + 2; q < p + e.length; ++q) {
            const std::uint32_t t = program_.word(q);
            if ((t & 0x00FF0000u) != 0) return std::nullopt;
            const char op = static_cast<char>(t & 0xFF);
            const std::size_t j = stack.size();
            const auto slot_of = [&](std::size_t k) {
                Operand o;
                o.kind = Operand::kSlot;
                o.value = static_cast<std::int32_t>(k);
                return o;
            };
            Step s;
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
                        o.kind = Operand::kVariable;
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
            out_.steps.push_back(s);
        }
        if (stack.size() > 1) return std::nullopt;
        e.has_result = stack.size() == 1;
        if (e.has_result) e.result = stack[0];
        e.count = static_cast<std::uint32_t>(out_.steps.size() - e.first);
        fuse(e);
        for (std::uint32_t i = e.first; i < e.first + e.count; ++i) {
            Step& s = out_.steps[i];
            if ((s.kind == Step::kArithmetic || s.kind == Step::kAssignOp || s.kind == Step::kVariableOpValue ||
                 s.kind == Step::kAssignArithmetic) &&
                (s.op == '%' || s.op == '/') && s.b.kind == Operand::kValue) {
                s.divisor = ConstantDivisor::of(s.b.value);
            }
            s.run = steps::pick_step(s);
            if (s.run == nullptr) return std::nullopt;
        }
        return add(e);
    }

private:
    std::uint32_t add(const Predecoded::Expression& e) {
        out_.expressions.push_back(e);
        return static_cast<std::uint32_t>(out_.expressions.size() - 1);
    }

    // `v = v op value` in either spelling (v v x op =, or v x op=) with the variable read and
    // written once, as one step.
    void fuse(Predecoded::Expression& e) {
        Step* s = out_.steps.data() + e.first;
        if (!e.has_result || e.result.kind != Operand::kVariable) return;
        const std::uint16_t v = e.result.number;
        const auto plain_value = [](const Operand& o) { return o.kind == Operand::kValue; };
        if (e.count == 1 && s[0].kind == Step::kAssignOp && s[0].op != '!' &&
            s[0].a.kind == Operand::kVariable && s[0].a.number == v && plain_value(s[0].b)) {
            s[0].kind = Step::kVariableOpValue;
            s[0].slot = Step::kNoSlot;
        } else if (e.count == 2 && s[0].kind == Step::kArithmetic && s[1].kind == Step::kAssign &&
                   s[0].a.kind == Operand::kVariable && s[0].a.number == v && plain_value(s[0].b) &&
                   s[1].target == v && s[1].b.kind == Operand::kSlot && s[1].b.value == 1 &&
                   s[0].slot == 1) {
            // Stack: v v x -> v (v op x) -> v. The step writes slot 1 only as a large value.
            s[0].kind = Step::kVariableOpValue;
            s[0].target = v;
            e.count = 1;
            return;
        }
        // `v = a op b`: the sum goes straight to the variable instead of through its slot, which
        // nothing reads after the assignment (a large sum still lands in the large-value table).
        std::uint32_t kept = 0;
        for (std::uint32_t i = 0; i < e.count; ++i, ++kept) {
            if (i + 1 < e.count && s[i].kind == Step::kArithmetic && s[i + 1].kind == Step::kAssign &&
                s[i + 1].b.kind == Operand::kSlot && s[i + 1].b.value == static_cast<std::int32_t>(s[i].slot)) {
                s[i].kind = Step::kAssignArithmetic;
                s[i].target = s[i + 1].target;
                s[kept] = s[i];
                ++i;
            } else {
                s[kept] = s[i];
            }
        }
        out_.steps.resize(e.first + kept);
        e.count = kept;
    }

    const ScriptProgram& program_;
    Predecoded& out_;
    std::vector<Operand> stack_;
};

// Where a WHILE with a false condition continues when the statement after it is at `p`: past
// that statement's block when it opens one, else past the statement. Nothing where that skip
// fails (the interpreter then reports it) or lands beyond 32-bit positions.
std::optional<std::uint64_t> skip_from(const ScriptProgram& program, std::uint64_t p) {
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

// Statements of one common shape get an instruction kind of their own, which the interpreter
// runs without the step loop.
void specialise(const Predecoded& out, Predecoded::Instruction& in) {
    using Instruction = Predecoded::Instruction;
    const Predecoded::Expression& e = out.expressions[in.expression];
    if (e.count != 1) return;
    const Step& s = out.steps[e.first];
    const auto plain = [](const Operand& o) { return o.kind == Operand::kValue || o.kind == Operand::kVariable; };
    if (in.kind == Instruction::kCalcu && s.kind == Step::kVariableOpValue) {
        // fuse() left the variable itself as the expression's value.
        in.kind = Instruction::kCalcuVariableOpValue;
        in.step = s;
    } else if (in.kind == Instruction::kWhile && s.kind == Step::kLogical && plain(s.a) && plain(s.b) &&
               s.slot == 0 && e.has_result && e.result.kind == Operand::kSlot && e.result.value == 0) {
        in.kind = Instruction::kWhileCompare;
        in.step = s;
    }
}

}  // namespace

Predecoded Predecoded::build(const ScriptProgram& program) {
    Predecoded out;
    const std::uint64_t n = program.word_count();
    // Positions must fit 32 bits (a loaded stream is at most 16M words); a larger stream built
    // by hand runs on the word interpreter alone.
    if (n >= kNone) return out;
    out.index_at.assign(n, kNone);
    Builder builder(program, out);
    std::vector<std::uint64_t> positions;
    std::uint64_t p = 0;
    while (p < n) {
        const std::int64_t length = program.sword(p);
        if (length <= 0) break;
        const std::uint64_t next = p + static_cast<std::uint64_t>(length);
        const std::uint32_t kind = program.word(p + 1);
        const std::uint32_t code = program.word(p + 2);
        Instruction in;
        in.position = static_cast<std::uint32_t>(p);
        in.next = next;
        bool made = true;
        if (kind == kind::kCalcu || (kind == kind::kCtrl && code == code::kWhile)) {
            const auto e = builder.expression(p + 3, next);
            made = e.has_value();
            if (made) {
                in.kind = kind == kind::kCalcu ? Instruction::kCalcu : Instruction::kWhile;
                in.expression = *e;
                in.work = static_cast<std::uint32_t>(out.expressions[*e].length);
                if (in.kind == Instruction::kWhile) {
                    if (const auto skip = skip_from(program, next)) {
                        in.skip_resolved = true;
                        in.skip = *skip;
                    }
                }
                specialise(out, in);
            }
        } else if (kind == kind::kCtrl && code == code::kSub) {
            const std::int32_t index = program.sword(p + 3);
            const std::uint64_t entry =
                static_cast<std::uint64_t>(program.sub_table()) + static_cast<std::uint32_t>(index);
            made = index >= 0 && entry < n && program.sword(entry) >= 0;
            in.kind = Instruction::kSub;
            in.call_id = program.sword(p + 4);
            in.target = program.word(entry);  // a non-negative int32: fits
        } else if (kind == kind::kCtrl && code == code::kReturn) {
            in.kind = Instruction::kReturn;
        } else if (kind == kind::kCtrl && code == code::kGoto) {
            const std::int64_t target = program.sword(p + 3);
            made = p + 3 < n && target >= 0 && static_cast<std::uint64_t>(target) <= n;
            in.kind = Instruction::kGoto;
            in.target = static_cast<std::uint32_t>(target);
        } else if (kind == kind::kCtrl &&
                   (code == code::kBlockOpen || code == code::kBlockClose || code == code::kNop)) {
            in.kind = Instruction::kNext;
        } else {
            made = false;
        }
        if (made) {
            out.index_at[p] = static_cast<std::uint32_t>(out.instructions.size());
            out.instructions.push_back(in);
        }
        p = next;
    }
    // Jumps and fall-throughs resolved to instructions once every position is known.
    for (std::size_t i = 0; i < out.instructions.size(); ++i) {
        Instruction& in = out.instructions[i];
        in.next_index = out.lookup(in.next);
        in.falls_through = in.next_index == i + 1;
        if (in.kind == Instruction::kGoto || in.kind == Instruction::kSub) in.target_index = out.lookup(in.target);
        if (in.skip_resolved) in.skip_index = out.lookup(in.skip);
    }
    return out;
}

}  // namespace corvale::vm
