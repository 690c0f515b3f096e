#include "corvale/script/vm.hpp"

#include <algorithm>
#include <iterator>

#include "corvale/core/encoding.hpp"
#include "evaluate_into.hpp"
#include "predecoded.hpp"
#include "steps.hpp"
#include "sysfn_shapes.hpp"

namespace corvale::vm {

namespace {

EngineError at(std::uint64_t position, std::string message) {
    return EngineError::script(position, std::move(message));
}

VmYield yield(VmYield::Value value) { return VmYield{std::move(value)}; }

using Step = Predecoded::Step;
using expr::detail::Variables;

// The value an expression leaves: its one operand or the slot its last step wrote.
[[gnu::always_inline]] inline std::int32_t read(const Predecoded::Expression& e, Variables& vars,
                                                const expr::RpnStack& slots,
                                                const expr::LargeValues& large) {
    switch (e.result_kind) {
        case Predecoded::kValue: return e.result;
        case Predecoded::kVariable: {
            const auto v = static_cast<std::uint16_t>(e.result);
            if (vars.lent(v)) return vars.lent_value(v);
            return v < 100 ? vars.get_operand(v) : vars.get(v);
        }
        case Predecoded::kLoneVariable: return vars.get_operand(static_cast<std::uint16_t>(e.result));
        case Predecoded::kSlot: return static_cast<std::int32_t>(slots[static_cast<std::uint32_t>(e.result)]);
        default: return large[static_cast<std::uint32_t>(e.result)];
    }
}

// A pre-decoded expression: the builder only accepts ones that cannot fail, so its steps do the
// reads, writes and arithmetic of the word interpreter in its order and nothing else.
[[gnu::always_inline]] inline std::int32_t run_expression(const Step* steps, const Predecoded::Expression& e,
                                                          Predecoded::Frame& frame) {
    const Step* s = steps + e.first;
    const Step* const end = s + e.count;
    for (; s != end; ++s) steps::kRuns[s->run](*s, frame);
    return e.has_result ? read(e, frame.vars, frame.slots, frame.large) : 0;
}

}  // namespace

ScriptVm::ScriptVm(ScriptProgramRef program) : program_(std::move(program)) {}

void ScriptVm::push_trace(std::uint64_t position) {
    static_assert((kTraceCapacity & (kTraceCapacity - 1)) == 0, "the ring index is masked");
    // Only positions inside the program are recorded, and a loaded program holds at most 16M
    // words.
    trace_[trace_count_++ & (kTraceCapacity - 1)] = static_cast<std::uint32_t>(position);
}

std::vector<TraceEntry> ScriptVm::trace() const {
    std::vector<TraceEntry> entries;
    const std::size_t length = trace_length();
    const std::size_t start = trace_start();
    entries.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint64_t position = trace_[(start + i) % kTraceCapacity];
        TraceEntry entry{position, 0, 0};
        if (program_) {
            entry.kind = program_->word(position + 1);
            entry.code = program_->word(position + 2);
        }
        entries.push_back(entry);
    }
    return entries;
}

EngineError ScriptVm::step_limit_error() const {
    return at(pc_, "step limit (" + std::to_string(step_limit_.value_or(0)) + ") exceeded (infinite loop?)");
}

EngineError ScriptVm::work_limit_error() const {
    return at(pc_, "expression and argument work limit (" + std::to_string(work_limit_) + ") exceeded");
}

Status ScriptVm::charge(std::uint64_t units) {
    work_ += units;
    if (work_ > work_limit_) [[unlikely]] return fail(work_limit_error());
    return {};
}

bool ScriptVm::evaluate_into(std::uint64_t position, ScriptHost& host, std::int32_t& value,
                             std::optional<EngineError>& error) {
    expr::detail::Variables vars(host, direct_);
    expr::Evaluated evaluated;
    if (!expr::detail::evaluate(*program_, position, rpn_stack_, large_values_, vars, evaluated,
                                error)) {
        return false;
    }
    work_ += evaluated.length;
    if (work_ > work_limit_) [[unlikely]] {
        error.emplace(work_limit_error());
        return false;
    }
    value = evaluated.value;
    return true;
}

Result<std::int32_t> ScriptVm::evaluate_at(std::uint64_t position, ScriptHost& host) {
    std::int32_t value = 0;
    std::optional<EngineError> error;
    if (!evaluate_into(position, host, value, error)) return fail(std::move(*error));
    return value;
}

ScriptVm::Decoded ScriptVm::run_decoded(const Predecoded& code, std::uint32_t current, ScriptHost& host,
                                        std::uint64_t& steps_so_far, std::uint64_t step_limit,
                                        std::optional<EngineError>& error) {
    using Instruction = Predecoded::Instruction;
    // The arrays stay where they are while the loop runs; held here, they are not read again
    // from `code` after every call to the host.
    const Instruction* const instructions = code.instructions.data();
    const std::size_t instruction_count = code.instructions.size();
    const Step* const steps_of = code.steps.data();
    const Predecoded::Expression* const expressions = code.expressions.data();
    // The interpreter's counters live in registers here and go back to the members on the way
    // out; nothing else reads them while the loop runs (the host only sees variable calls).
    Variables vars(host, direct_);
    Predecoded::Frame frame{vars, rpn_stack_, large_values_};
    std::uint64_t steps = steps_so_far;
    std::uint64_t work = work_;
    std::uint64_t traced = trace_count_;
    std::uint64_t depth = depth_;
    const std::uint64_t work_limit = work_limit_;
    // The statement being run. Most statements are followed by the next instruction in the
    // array, and going there is then an add rather than a load the next statement waits for.
    const Instruction* in = instructions + current;
    // A WHILE's condition, from either of its kinds.
    std::int32_t condition = 0;
    const auto leave = [&](Decoded how, std::uint64_t pc) {
        step_count_ += steps - steps_so_far;
        steps_so_far = steps;
        work_ = work;
        trace_count_ = traced;
        depth_ = depth;
        pc_ = pc;
        return how;
    };
    const auto failed = [&](EngineError (ScriptVm::*make)() const) {
        pc_ = in->position;
        error.emplace((this->*make)());
        return leave(Decoded::kFailed, in->position);
    };
    // Where the statement after an instruction starts (it may lie past the end); kept in the
    // words rather than in every instruction.
    const std::uint32_t* const words = program_->words().data();
    const auto next_of = [words](const Instruction* at) {
        return at->position + static_cast<std::uint64_t>(static_cast<std::int32_t>(words[at->position]));
    };
    // To the instruction `index`; false where there is none (the caller then leaves).
    const auto go = [&](std::uint32_t index) {
        if (index == Predecoded::kNone) return false;
        in = instructions + index;
        return true;
    };
    // Threaded dispatch: each statement's code ends with its own jump to the next statement's
    // code, so the branch predictor sees one indirect jump per statement kind instead of one
    // for all of them. The table follows Instruction::Kind.
    static void* const kCode[] = {&&calcu, &&while_, &&goto_, &&sub, &&return_, &&next,
                                  &&calcu_variable_op_value, &&while_compare};
    static_assert(std::size(kCode) == Instruction::kWhileCompare + 1);
    // The step limit counts every statement before it runs.
#define CORVALE_DISPATCH()                                                               \
    do {                                                                                 \
        ++steps;                                                                         \
        if (steps > step_limit) [[unlikely]] return failed(&ScriptVm::step_limit_error); \
        goto* kCode[in->kind];                                                           \
    } while (0)
    // On to the statement that follows, in the array where it is next.
#define CORVALE_FOLLOW()                                                              \
    do {                                                                              \
        if (in->falls_through()) [[likely]] {                                         \
            ++in;                                                                     \
        } else {                                                                      \
            const std::uint64_t following = next_of(in);                              \
            if (!go(in->next_index)) return leave(Decoded::kWords, following);        \
        }                                                                             \
        CORVALE_DISPATCH();                                                           \
    } while (0)

    CORVALE_DISPATCH();

calcu_variable_op_value: {
    trace_[traced++ & (kTraceCapacity - 1)] = in->position;
    const std::uint16_t v = in->small;
    const auto b = static_cast<std::int32_t>(in->operand);
    const auto op = static_cast<char>(in->jump_index);
    const bool lent = vars.lent(v);
    const std::int32_t a = lent ? vars.lent_value(v) : (v < 100 ? vars.host_get_operand(v) : vars.host_get(v));
    std::int32_t r;
    if (!(in->flags & Instruction::kReciprocal)) {
        r = expr::detail::arithmetic(op, a, b);
    } else {
        const expr::detail::ConstantDivisor d =
            steps::small_divisor(in->operand, (in->flags & Instruction::kNegativeDivisor) != 0);
        r = op == '%' ? expr::detail::remainder_by(a, d) : expr::detail::divide_by(a, d);
    }
    // The word interpreter leaves v op x in slot 1 (the stack is v, v op x).
    if (!(in->flags & Instruction::kNoSlot) && (r < -32767 || r > 32767)) large_values_[1] = r;
    if (lent) {
        vars.lent_set(v, r);
    } else {
        vars.host_set(v, r);
        // The expression's value is the variable, read once more; a lent read has no effect to
        // keep.
        (void)(v < 100 ? vars.host_get_operand(v) : vars.host_get(v));
    }
    work += in->extra;
    if (work > work_limit) [[unlikely]] return failed(&ScriptVm::work_limit_error);
    CORVALE_FOLLOW();
}
while_compare: {
    trace_[traced++ & (kTraceCapacity - 1)] = in->position;
    // The step's reads in its order, the left operand first; a variable below 100 is read as an
    // operand variable.
    const auto operand = [&vars](bool variable, std::uint32_t payload) {
        if (!variable) return static_cast<std::int32_t>(payload);
        const auto v = static_cast<std::uint16_t>(payload);
        if (vars.lent(v)) return vars.lent_value(v);
        return v < 100 ? vars.host_get_operand(v) : vars.host_get(v);
    };
    const std::int32_t a = operand((in->flags & Instruction::kLeftVariable) != 0, in->operand);
    const std::int32_t b = operand((in->flags & Instruction::kRightVariable) != 0, in->extra);
    const bool truth = steps::compare(static_cast<char>(in->small), a, b);
    // Slot 0 holds the comparison, as the word interpreter leaves it.
    rpn_stack_[0] = truth ? 1u : 0u;
    condition = truth ? 1 : 0;
    work += Instruction::kCompareWords;
    goto while_end;
}
while_:
    trace_[traced++ & (kTraceCapacity - 1)] = in->position;
    condition = run_expression(steps_of, expressions[in->operand], frame);
    work += in->extra;
while_end:
    if (work > work_limit) [[unlikely]] return failed(&ScriptVm::work_limit_error);
    if (condition > 0) CORVALE_FOLLOW();
    if (in->skip_resolved()) {
        if (!go(in->jump_index)) {
            return leave(Decoded::kWords, *Predecoded::while_skip(*program_, next_of(in)));
        }
        CORVALE_DISPATCH();
    }
    // The skip fails here; the word interpreter's routine reports it.
    pc_ = next_of(in);
    if (Status skipped = skip_next(); !skipped) {
        error.emplace(std::move(skipped.error()));
        return leave(Decoded::kFailed, pc_);
    }
    if (!go(code.lookup(pc_))) return leave(Decoded::kWords, pc_);
    CORVALE_DISPATCH();
calcu:
    trace_[traced++ & (kTraceCapacity - 1)] = in->position;
    (void)run_expression(steps_of, expressions[in->operand], frame);
    work += in->extra;
    if (work > work_limit) [[unlikely]] return failed(&ScriptVm::work_limit_error);
    CORVALE_FOLLOW();
sub: {
    // The word interpreter reports a call too deep.
    if (depth >= kMaxOpenCalls) [[unlikely]] return leave(Decoded::kWordsCounted, in->position);
    trace_[traced++ & (kTraceCapacity - 1)] = in->position;
    return_positions_[depth] = next_of(in);
    return_instructions_[depth] = in->next_index;
    call_ids_[depth] = static_cast<std::int32_t>(in->extra);
    ++depth;
    const std::uint64_t target = in->operand;
    if (!go(in->jump_index)) return leave(Decoded::kWords, target);
    CORVALE_DISPATCH();
}
return_: {
    if (depth == 0) [[unlikely]] return leave(Decoded::kWordsCounted, in->position);
    trace_[traced++ & (kTraceCapacity - 1)] = in->position;
    --depth;
    const std::uint64_t back = return_positions_[depth];
    // The call's own record of where it returns to spares the position map's walk; a word
    // interpreter's call or restored save data leaves one that does not match.
    const std::uint32_t hint = return_instructions_[depth];
    if (hint < instruction_count && instructions[hint].position == back) {
        in = instructions + hint;
    } else if (!go(code.lookup(back))) {
        return leave(Decoded::kWords, back);
    }
    CORVALE_DISPATCH();
}
goto_: {
    trace_[traced++ & (kTraceCapacity - 1)] = in->position;
    const std::uint64_t target = in->operand;
    if (!go(in->jump_index)) return leave(Decoded::kWords, target);
    CORVALE_DISPATCH();
}
next:
    trace_[traced++ & (kTraceCapacity - 1)] = in->position;
    CORVALE_FOLLOW();
#undef CORVALE_FOLLOW
#undef CORVALE_DISPATCH
}

Result<VmYield> ScriptVm::run(ScriptHost& host) {
    if (!program_ || pc_ >= program_->word_count()) return yield(VmYield::End{});
    const ScriptProgram& program = *program_;
    const std::uint32_t* const words = program.words().data();
    const std::uint64_t n = program.word_count();
    if (depth_ == 0) step_count_ = 0;
    work_ = 0;
    direct_ = host.direct_variables();
    // Without a limit no run can count up to this one.
    const std::uint64_t step_limit = step_limit_.value_or(UINT64_MAX);

    VmYield out{VmYield::End{}};
    std::optional<EngineError> error;
    std::uint64_t steps = 0;
    const Predecoded* const decoded = use_predecoded_ ? program.predecoded() : nullptr;
    // The instruction at pc_, or kNone where the word interpreter runs the statement.
    std::uint32_t current = decoded ? decoded->lookup(pc_) : Predecoded::kNone;
    // Runs of pre-decoded statements go through run_decoded; all others are read from their
    // words here and in step().
    for (;;) {
        bool counted = false;
        if (current != Predecoded::kNone) {
            switch (run_decoded(*decoded, current, host, steps, step_limit, error)) {
                case Decoded::kFailed: return fail(std::move(*error));
                case Decoded::kWords:
                    if (pc_ >= n) return yield(VmYield::End{});
                    break;
                case Decoded::kWordsCounted: counted = true; break;
            }
        }
        if (!counted) {
            ++step_count_;
            ++steps;
            if (steps > step_limit) [[unlikely]] return fail(step_limit_error());
        }
        const std::uint64_t pc = pc_;
        const std::int64_t length = static_cast<std::int32_t>(words[pc]);
        if (length <= 0) return yield(VmYield::End{});
        const std::uint32_t kind = pc + 1 < n ? words[pc + 1] : 0;
        const std::uint32_t code = pc + 2 < n ? words[pc + 2] : 0;
        push_trace(pc);
        const auto next = pc + static_cast<std::uint64_t>(length);

        if (kind == kind::kCalcu) {
            std::int32_t value;
            if (!evaluate_into(pc + 3, host, value, error)) return fail(std::move(*error));
            pc_ = next;
        } else if (kind == kind::kCtrl && code == code::kWhile) {
            std::int32_t value;
            if (!evaluate_into(pc + 3, host, value, error)) return fail(std::move(*error));
            pc_ = next;
            if (value <= 0) CORVALE_TRY_VOID(skip_next());
        } else if (kind == kind::kCtrl && code == code::kSub) {
            const std::int32_t index = program.sword(pc + 3);
            const std::int32_t call_id = program.sword(pc + 4);
            if (depth_ >= kMaxOpenCalls) {
                return fail(at(pc, "subroutine call depth exceeded 250"));
            }
            const std::uint64_t entry_index =
                static_cast<std::uint64_t>(program.sub_table()) + static_cast<std::uint32_t>(index);
            if (index < 0 || entry_index >= n || static_cast<std::int32_t>(words[entry_index]) < 0) {
                return fail(at(pc, "invalid SUB target index " + std::to_string(index)));
            }
            return_positions_[depth_] = next;
            call_ids_[depth_] = call_id;
            ++depth_;
            pc_ = words[entry_index];
        } else if (kind == kind::kCtrl && code == code::kReturn) {
            if (depth_ == 0) return fail(at(pc, "RETURN without matching SUB"));
            --depth_;
            pc_ = return_positions_[depth_];
        } else if (kind == kind::kCtrl && code == code::kGoto) {
            if (pc + 3 >= n) return fail(at(pc, "GOTO target -1 out of bounds"));
            const std::int64_t target = static_cast<std::int32_t>(words[pc + 3]);
            if (target < 0 || static_cast<std::uint64_t>(target) > n) {
                return fail(at(pc, "GOTO target " + std::to_string(target) + " out of bounds"));
            }
            pc_ = static_cast<std::uint64_t>(target);
        } else if (kind == kind::kCtrl && (code == code::kBlockOpen || code == code::kBlockClose ||
                                           code == code::kNop)) {
            pc_ = next;
        } else {
            const bool yielded = CORVALE_TRY(step(host, static_cast<std::uint64_t>(length), out));
            if (yielded) return out;
        }
        if (pc_ >= n) return yield(VmYield::End{});
        if (decoded) current = decoded->lookup(pc_);
    }
}

Status ScriptVm::skip_next() {
    const ScriptProgram& program = *program_;
    if (program.word(pc_ + 1) == kind::kCtrl && program.word(pc_ + 2) == code::kBlockOpen) {
        const std::int32_t jump = program.sword(pc_ + 3);
        if (jump <= 0) {
            return fail(at(pc_, "invalid '{' block jump offset " + std::to_string(jump)));
        }
        pc_ += static_cast<std::uint64_t>(jump);
        return {};
    }
    const std::int32_t length = program.sword(pc_);
    if (length <= 0) return fail(at(pc_, "unexpected zero skip while skipping statement"));
    pc_ += static_cast<std::uint64_t>(length);
    return {};
}

Status ScriptVm::run_if(ScriptHost& host) {
    const ScriptProgram& program = *program_;
    std::uint64_t p = pc_;
    for (;;) {
        const std::int64_t length = program.sword(p);
        const std::int32_t value = CORVALE_TRY(evaluate_at(p + 3, host));
        pc_ = p + static_cast<std::uint64_t>(length);
        if (value > 0) return {};
        const bool skips_block =
            program.word(pc_ + 1) == kind::kCtrl && program.word(pc_ + 2) == code::kBlockOpen;
        CORVALE_TRY_VOID(skip_next());
        // A skipped block leaves pc on its closing brace; the ELSE or ELSIF that belongs to
        // this IF comes right after that brace, so look past it. After a single skipped
        // statement a brace there closes an enclosing block, and what follows it is not ours.
        std::uint64_t branch = pc_;
        if (skips_block && program.word(branch + 1) == kind::kCtrl &&
            program.word(branch + 2) == code::kBlockClose && program.sword(branch) >= 1) {
            branch += static_cast<std::uint64_t>(program.sword(branch));
            const std::uint32_t after = program.word(branch + 2);
            if (program.word(branch + 1) != kind::kCtrl || (after != code::kElse && after != code::kElsif)) {
                return {};
            }
            pc_ = branch;
        }
        if (program.word(pc_ + 1) != kind::kCtrl) return {};
        // A branch statement without a positive length is left where it is: the next
        // statement fetch ends the run there instead of looping on it here.
        const std::int64_t next_length = program.sword(pc_);
        if (next_length < 1) return {};
        const std::uint32_t next_code = program.word(pc_ + 2);
        if (next_code == code::kElse) {
            pc_ += static_cast<std::uint64_t>(next_length);
            return {};
        }
        if (next_code != code::kElsif) return {};
        p = pc_;
    }
}

Status ScriptVm::evaluate_arguments(std::uint64_t first, std::size_t count, ScriptHost& host) {
    arguments_.clear();
    std::uint64_t position = first;
    std::optional<EngineError> error;
    expr::detail::Variables vars(host, direct_);
    for (std::size_t i = 0; i < count; ++i) {
        expr::Evaluated evaluated;
        if (!expr::detail::evaluate(*program_, position, rpn_stack_, large_values_, vars, evaluated,
                                    error)) {
            return fail(std::move(*error));
        }
        CORVALE_TRY_VOID(charge(evaluated.length));
        arguments_.push_back(evaluated.value);
        position += evaluated.length;
    }
    return {};
}

Status ScriptVm::call_system(std::uint32_t code, std::uint64_t length, ScriptHost& host) {
    const ScriptProgram& program = *program_;
    const std::uint64_t n = program.word_count();
    const std::uint64_t pc = pc_;
    SystemCall call;
    call.code = code;

    // A count never takes more words than the statement holds, nor more than any system function
    // reads (none reads past its twelfth argument): a script may count millions of them and call
    // the function every frame.
    constexpr std::uint64_t kMostArguments = 64;
    const auto counted_words = [&](std::uint64_t c) {
        const std::uint64_t end = std::min({n, pc + 4 + std::min(c, kMostArguments), pc + length});
        for (std::uint64_t i = pc + 4; i < end; ++i) call.arguments.push_back(program.sword(i));
    };
    switch (sysfn_shape(code)) {
        case SysFnShape::Counted:
            counted_words(static_cast<std::uint64_t>(std::max(program.sword(pc + 3), 0)));
            break;
        case SysFnShape::None:
            break;
        case SysFnShape::Single:
            call.arguments.push_back(program.sword(pc + 4));
            break;
        case SysFnShape::Picture:
            call.arguments.push_back(program.sword(pc + 3));
            call.text = program.string_bytes(program.sword(pc + 4));
            break;
        case SysFnShape::Name:
            call.arguments.push_back(program.sword(pc + 4));
            call.text = program.string_bytes(program.sword(pc + 4));
            break;
        case SysFnShape::Debug:
            call.arguments.push_back(program.sword(pc + 3));
            call.text = program.message_bytes(program.sword(pc + 3));
            break;
        case SysFnShape::Voice: {
            const auto c = static_cast<std::uint64_t>(std::max(program.sword(pc + 3), 0));
            if (pc + 4 < n && program.sword(pc + 4) != -1) {
                call.text = program.string_bytes(program.sword(pc + 4));
            }
            counted_words(c);
            if (c + 4 < length) call.arguments.push_back(program.sword(pc + 4 + c));
            break;
        }
    }
    CORVALE_TRY_VOID(charge(call.arguments.size() + (call.text ? call.text->size() / 4 : 0)));
    Status status = host.call_system_function(std::move(call));
    direct_ = host.direct_variables();
    return status;
}

Result<bool> ScriptVm::step(ScriptHost& host, std::uint64_t length, VmYield& out) {
    const ScriptProgram& program = *program_;
    const std::uint64_t n = program.word_count();
    const std::uint64_t pc = pc_;
    const std::uint32_t kind = program.word(pc + 1);
    const std::uint32_t code = program.word(pc + 2);
    // A script's name is looked up as a file: only the start of one too long to be found is
    // decoded, with its length beside it.
    std::uint64_t long_name = 0;
    const auto name_at = [&](std::uint64_t index) {
        encoding::DecodedStart start = encoding::decode_auto_start(program.string_bytes(program.sword(index)),
                                                                   VmYield::kLookupLimit, VmYield::kLookupLimit + 16);
        if (start.longer) long_name = std::max<std::uint64_t>(start.length, VmYield::kLookupLimit + 1);
        return std::move(start.text);
    };
    const auto word_list = [&](std::uint64_t first, std::uint64_t count) {
        std::vector<std::int32_t> out;
        out.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) out.push_back(program.sword(first + i));
        return out;
    };

    switch (kind) {
        case kind::kCtrl:
            switch (code) {
                case code::kIf:
                    CORVALE_TRY_VOID(run_if(host));
                    return false;
                case code::kElsif:
                case code::kElse:
                case code::kCase:
                    pc_ += length;
                    CORVALE_TRY_VOID(skip_next());
                    return false;
                case code::kEnd:
                    out.value = VmYield::End{};
                    return true;
                case code::kNext:
                    out.value = VmYield::Next{};
                    return true;
                case code::kScript:
                case code::kSubScript: {
                    std::string name = name_at(pc + 3);
                    const std::int32_t call_id = program.sword(pc + 4);
                    pc_ += length;
                    if (code == code::kScript) {
                        out.value = VmYield::Script{std::move(name), call_id, long_name};
                        return true;
                    }
                    out.value = VmYield::SubScript{std::move(name), call_id, long_name};
                    return true;
                }
                case code::kScriptJump: {
                    std::string name = name_at(pc + 3);
                    pc_ += length;
                    out.value = VmYield::ScriptJump{std::move(name), long_name};
                    return true;
                }
                case code::kExit:
                    pc_ += length;
                    out.value = VmYield::Exit{};
                    return true;
                case code::kEndFilm:
                    pc_ += length;
                    out.value = VmYield::EndFilm{};
                    return true;
                case code::kEndKoma:
                    pc_ += length;
                    out.value = VmYield::EndKoma{};
                    return true;
                case code::kEndIf:
                    pc_ += length;
                    out.value = VmYield::EndIf{};
                    return true;
                default:  // NOP, STARTMESSAGE, braces, unknown codes
                    pc_ += length;
                    return false;
            }

        case kind::kUserCmd:
        case kind::kUserFn: {
            const std::int32_t count = program.sword(pc + 3);
            const auto argc = static_cast<std::size_t>(std::clamp(count, 0, 256));
            CORVALE_TRY_VOID(evaluate_arguments(pc + 4, argc, host));
            if (kind == kind::kUserFn) {
                Status status = host.call_user_function(code, arguments_);
                direct_ = host.direct_variables();
                CORVALE_TRY_VOID(status);
                pc_ += length;
                return false;
            }
            const std::int32_t last = program.sword(pc + length - 1);
            pc_ += length;
            out.value = VmYield::UserCommand{code, arguments_, last};
            return true;
        }

        case kind::kSysCmd:
            switch (code) {
                case code::kPrint:
                case code::kLPrint:
                case code::kAppend: {
                    VmYield::Print print;
                    print.kind = static_cast<std::uint8_t>(code - code::kPrint);
                    print.message_index = program.sword(pc + 3);
                    print.message_id = program.sword(pc + 4);
                    if (length >= 6) print.extra = program.sword(pc + 5);
                    pc_ += length;
                    out.value = std::move(print);
                    return true;
                }
                case code::kDraw: {
                    if (pc + 4 >= n) {
                        pc_ += length;
                        return false;
                    }
                    const std::int32_t frames = program.sword(pc + 4);
                    pc_ += length;
                    if (frames == 0) return false;
                    out.value = VmYield::Draw{frames};
                    return true;
                }
                case code::kOverrap: {
                    const auto c = static_cast<std::uint64_t>(std::max(program.sword(pc + 3), 0));
                    // As for the other counted lists: no more words than the statement holds.
                    // Only the wipe type and the frame count are ever read: an overlap of
                    // millions of words, run again and again, hands on just those.
                    const std::uint64_t end = std::min({n, pc + 4 + std::min<std::uint64_t>(c, 2), pc + length});
                    VmYield::Overrap overrap;
                    if (end > pc + 4) overrap.words = word_list(pc + 4, end - (pc + 4));
                    pc_ += length;
                    out.value = std::move(overrap);
                    return true;
                }
                case code::kSelect: {
                    const auto count = static_cast<std::uint64_t>(std::max(program.sword(pc + 3), 0));
                    const std::uint64_t last = pc + length - 1;
                    const std::uint64_t extra_count =
                        count + 5 == length ? 0
                                            : static_cast<std::uint64_t>(std::max(program.sword(last), 0));
                    VmYield::Select select;
                    const std::uint64_t used = count + extra_count;
                    if (used + 5 < length) {
                        select.time_limit = program.sword(pc + length - 2);
                        select.default_choice = program.sword(pc + length - 3);
                    }
                    if (used + 6 < length) select.extra_value = program.sword(pc + length - 4);
                    if (used + 7 < length) select.selection_number = program.sword(pc + length - 5);
                    // The lists never hold more words than the statement or the whole stream,
                    // whatever the counts claim.
                    const std::uint64_t cap = std::min(length, n);
                    CORVALE_TRY_VOID(charge(std::min(count, cap) + std::min(extra_count, cap)));
                    select.choices = word_list(pc + 4, std::min(count, cap));
                    select.extras = word_list(pc + 4 + count, std::min(extra_count, cap));
                    pc_ += length;
                    out.value = std::move(select);
                    return true;
                }
                default:
                    pc_ += length;
                    return false;
            }

        case kind::kSysFn:
            CORVALE_TRY_VOID(call_system(code, length, host));
            pc_ += length;
            return false;

        default:  // DATA and unknown kinds
            pc_ += length;
            return false;
    }
}

Result<bool> ScriptVm::run_background(BackgroundWait& wait, bool force, bool loop_allowed,
                                      ScriptHost& host) {
    if (!force) {
        if (wait.kind == 1 && wait.counter < wait.target) return false;
        if (wait.kind == 0 && wait.counter > 0) return false;
    }
    const auto hold = [&wait](const VmYield& y) {
        if (const auto* draw = y.get<VmYield::Draw>()) {
            wait.kind = 0;
            wait.counter = draw->frames;
        } else if (const auto* overrap = y.get<VmYield::Overrap>()) {
            wait.overlap_word = overrap->words.empty() ? 0 : overrap->words[0];
            wait.target = overrap->words.size() >= 2 ? std::max(overrap->words[1], 1)
                                                     : std::max(wait.last_overlap_frames, 1);
            wait.last_overlap_frames = wait.target;
            wait.kind = 1;
            wait.counter = 0;
        }
    };

    VmYield result = CORVALE_TRY(run(host));
    if (result.is<VmYield::Next>()) {
        if (!loop_allowed) return true;
        restart();
        wait.counter = wait.kind == 1 ? wait.target : 0;
        VmYield again = CORVALE_TRY(run(host));
        hold(again);
        return false;
    }
    hold(result);
    return false;
}

}  // namespace corvale::vm
