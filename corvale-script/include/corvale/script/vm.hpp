#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "corvale/core/result.hpp"
#include "corvale/script/expr.hpp"
#include "corvale/script/host.hpp"
#include "corvale/script/program.hpp"

namespace corvale::vm {

// What a run returns when a statement needs the engine.
struct VmYield {
    // The file system's lookup limit (vfs::kMaxNameBytes, which the engine checks this against):
    // a script name longer than this is never found.
    static constexpr std::size_t kLookupLimit = 1024;
    struct Print {
        std::uint8_t kind = 0;  // 0 PRINT, 1 LPRINT, 2 APPEND
        std::int32_t message_index = 0;
        std::int32_t message_id = 0;
        std::optional<std::int32_t> extra;
        friend bool operator==(const Print&, const Print&) = default;
    };
    struct Draw {
        std::int32_t frames = 0;  // never 0
        friend bool operator==(const Draw&, const Draw&) = default;
    };
    struct Overrap {
        std::vector<std::int32_t> words;
        friend bool operator==(const Overrap&, const Overrap&) = default;
    };
    struct Select {
        std::vector<std::int32_t> choices;  // string indices
        std::vector<std::int32_t> extras;   // string indices
        std::int32_t time_limit = 0;
        std::int32_t default_choice = 0;
        std::int32_t extra_value = 0;
        std::int32_t selection_number = 0;
        friend bool operator==(const Select&, const Select&) = default;
    };
    struct UserCommand {
        std::uint32_t code = 0;
        std::vector<std::int32_t> arguments;
        std::int32_t last_word = 0;
        friend bool operator==(const UserCommand&, const UserCommand&) = default;
    };
    struct Script {
        std::string name;
        std::int32_t call_id = 0;
        std::uint64_t long_name = 0;  // see ScriptJump
        friend bool operator==(const Script&, const Script&) = default;
    };
    struct SubScript {
        std::string name;
        std::int32_t call_id = 0;
        std::uint64_t long_name = 0;  // see ScriptJump
        friend bool operator==(const SubScript&, const SubScript&) = default;
    };
    struct ScriptJump {
        // A name past the lookup limit is never found: `name` is then only its start, a few bytes
        // past the limit, and `long_name` the whole name's length (as ScriptProgram holds it).
        std::string name;
        std::uint64_t long_name = 0;
        friend bool operator==(const ScriptJump&, const ScriptJump&) = default;
    };
    struct End { friend bool operator==(const End&, const End&) = default; };
    struct Exit { friend bool operator==(const Exit&, const Exit&) = default; };
    struct Next { friend bool operator==(const Next&, const Next&) = default; };
    struct EndFilm { friend bool operator==(const EndFilm&, const EndFilm&) = default; };
    struct EndKoma { friend bool operator==(const EndKoma&, const EndKoma&) = default; };
    struct EndIf { friend bool operator==(const EndIf&, const EndIf&) = default; };

    using Value = std::variant<Print, Draw, Overrap, Select, UserCommand, Script, SubScript,
                               ScriptJump, End, Exit, Next, EndFilm, EndKoma, EndIf>;
    Value value;

    template <typename T>
    bool is() const { return std::holds_alternative<T>(value); }
    template <typename T>
    const T* get() const { return std::get_if<T>(&value); }
    friend bool operator==(const VmYield&, const VmYield&) = default;
};

// The frame wait of the background script, kept beside its interpreter by the engine.
struct BackgroundWait {
    std::uint32_t kind = 0;  // 0 count-down after DRAW, 1 count-up after OVERRAP
    std::int32_t counter = 0;
    std::int32_t overlap_word = 0;
    std::int32_t target = 0;
    std::int32_t last_overlap_frames = 1;
};

struct TraceEntry {
    std::uint64_t position = 0;
    std::uint32_t kind = 0;
    std::uint32_t code = 0;
};

// The statement interpreter. Copyable: the engine keeps whole copies of suspended interpreters
// on its script stack; the program itself is shared.
class ScriptVm {
public:
    static constexpr std::uint64_t kDefaultStepLimit = 1'000'000;
    static constexpr std::size_t kTraceCapacity = 64;
    static constexpr std::size_t kReturnSlots = 256;
    // A SUB with this many calls open fails.
    static constexpr std::uint64_t kMaxOpenCalls = 249;
    // Expression tokens, call arguments and text words handled in one run. A statement's cost
    // grows with its own size, so the statement limit alone does not bound a run of a hostile
    // script. Long valid runs (a million statements of a few hundred tokens each) must pass, so
    // this sits far above them; it still ends a hostile run after a few seconds of work.
    static constexpr std::uint64_t kDefaultWorkLimit = 1ull << 31;

    ScriptVm() = default;
    explicit ScriptVm(ScriptProgramRef program);

    // Runs from pc until a statement yields, the code ends or a statement fails.
    Result<VmYield> run(ScriptHost& host);
    // One frame of a background script; true when it finished.
    Result<bool> run_background(BackgroundWait& wait, bool force, bool loop_allowed, ScriptHost& host);

    const ScriptProgramRef& program() const { return program_; }
    bool has_program() const { return program_ && program_->word_count() > 0; }

    std::uint64_t pc() const { return pc_; }
    void set_pc(std::uint64_t pc) { pc_ = pc; }
    std::uint64_t depth() const { return depth_; }
    // Save data restores the depth; it is kept within the return arrays.
    void set_depth(std::uint64_t depth) { depth_ = depth < kReturnSlots ? depth : kReturnSlots; }
    std::span<std::uint64_t, kReturnSlots> return_positions() { return return_positions_; }
    std::span<const std::uint64_t, kReturnSlots> return_positions() const { return return_positions_; }
    std::span<std::int32_t, kReturnSlots> call_ids() { return call_ids_; }
    std::span<const std::int32_t, kReturnSlots> call_ids() const { return call_ids_; }

    std::uint64_t step_count() const { return step_count_; }
    void set_step_count(std::uint64_t count) { step_count_ = count; }
    std::optional<std::uint64_t> step_limit() const { return step_limit_; }
    void set_step_limit(std::optional<std::uint64_t> limit) { step_limit_ = limit; }
    std::uint64_t work_limit() const { return work_limit_; }
    void set_work_limit(std::uint64_t limit) { work_limit_ = limit; }

    // Whether run() takes the program's pre-decoded statements (the default) or reads every
    // statement from its words; both give the same results, yields, errors and step counts.
    bool uses_predecoded() const { return use_predecoded_; }
    void set_use_predecoded(bool use) { use_predecoded_ = use; }

    // The most recent statements started, oldest first.
    std::vector<TraceEntry> trace() const;
    std::size_t trace_start() const {
        return trace_count_ >= kTraceCapacity ? static_cast<std::size_t>(trace_count_ % kTraceCapacity) : 0;
    }
    std::size_t trace_length() const {
        return trace_count_ >= kTraceCapacity ? kTraceCapacity : static_cast<std::size_t>(trace_count_);
    }
    void clear_trace() { trace_count_ = 0; }

    // Back to the first statement with no open calls (restart and background loop).
    void restart() {
        pc_ = 0;
        depth_ = 0;
        step_count_ = 0;
        clear_trace();
    }

private:
    // Executes the statement at pc; true when it yields (the yield is stored in `out`). CALCU,
    // WHILE, SUB, RETURN, GOTO, NOP and braces never come here: run() executes them itself.
    Result<bool> step(ScriptHost& host, std::uint64_t length, VmYield& out);
    Status skip_next();
    Status run_if(ScriptHost& host);
    Status evaluate_arguments(std::uint64_t first, std::size_t count, ScriptHost& host);
    Status call_system(std::uint32_t code, std::uint64_t length, ScriptHost& host);
    // How run_decoded stopped: at a statement it has no instruction for (not yet counted), at
    // one the word interpreter must run after all (counted: a call too deep, a RETURN without a
    // SUB, so that it reports the error), or failed with `error` set.
    enum class Decoded { kWords, kWordsCounted, kFailed };
    Decoded run_decoded(const Predecoded& code, std::uint32_t current, ScriptHost& host,
                        std::uint64_t& steps_so_far, std::uint64_t step_limit,
                        std::optional<EngineError>& error);
    void push_trace(std::uint64_t position);
    Status charge(std::uint64_t units);
    EngineError work_limit_error() const;
    EngineError step_limit_error() const;
    Result<std::int32_t> evaluate_at(std::uint64_t position, ScriptHost& host);
    // evaluate_at for the statement loop: no Result on the way out; false with `error` set.
    bool evaluate_into(std::uint64_t position, ScriptHost& host, std::int32_t& value,
                       std::optional<EngineError>& error);

    std::optional<std::uint64_t> step_limit_ = kDefaultStepLimit;
    ScriptProgramRef program_;
    // Positions of the statements started, entry i at [i % kTraceCapacity]: the kind and code
    // are the statement's own words, read back only when the trace is asked for, so a statement
    // costs one store here.
    std::array<std::uint32_t, kTraceCapacity> trace_{};
    std::uint64_t trace_count_ = 0;
    std::uint64_t pc_ = 0;
    std::array<std::uint64_t, kReturnSlots> return_positions_{};
    std::array<std::int32_t, kReturnSlots> call_ids_{};
    // The pre-decoded instruction each open call returns to, as the call found it: a hint that
    // RETURN checks against return_positions_, which stays the record (save data sets only it).
    std::array<std::uint32_t, kReturnSlots> return_instructions_{};
    std::uint64_t depth_ = 0;
    expr::RpnStack rpn_stack_{};
    expr::LargeValues large_values_{};
    std::uint64_t step_count_ = 0;
    std::uint64_t work_ = 0;
    std::uint64_t work_limit_ = kDefaultWorkLimit;
    bool use_predecoded_ = true;
    // The variable storage the host lent for the current run; only read during run().
    DirectVariables direct_{};
    // Reused for user-command and user-function arguments (at most 256 of them).
    std::vector<std::int32_t> arguments_;
};

}  // namespace corvale::vm
