#pragma once

#include <cstdint>
#include <string>

#include "corvale/core/error.hpp"
#include "corvale/engine/mode_id.hpp"

namespace corvale {

// What a screen's step asks the engine to do.
enum class StepCode : std::uint32_t {
    Stay = 0,
    ChangeMode = 1,
    Return = 2,
    Restart = 3,
    NewGame = 4,
    Load = 5,
    Save = 6,
    ResumeScript = 7,
    JumpToCase = 8,
    Quit = 9,
};

inline constexpr std::uint8_t kNoSystemSound = 255;

struct StepResult {
    StepCode code = StepCode::Stay;
    // ChangeMode: the target; JumpToCase: the case value in the first word.
    ModeId target{};
    // Load and Save: the slot number.
    std::uint64_t slot = 0;
    bool redraw = false;
    std::uint8_t system_sound = kNoSystemSound;

    static StepResult stay(bool redraw = false) { return StepResult{StepCode::Stay, {}, 0, redraw, kNoSystemSound}; }
    static StepResult change_mode(ModeId target) { return StepResult{StepCode::ChangeMode, target, 0, true, kNoSystemSound}; }
    static StepResult of(StepCode code) { return StepResult{code, {}, 0, true, kNoSystemSound}; }
    static StepResult slot_action(StepCode code, std::uint64_t slot) { return StepResult{code, {}, slot, true, kNoSystemSound}; }
    static StepResult jump_to_case(std::int32_t value) {
        return StepResult{StepCode::JumpToCase, ModeId{value, 0}, 0, true, kNoSystemSound};
    }

    friend bool operator==(const StepResult&, const StepResult&) = default;
};

// A failed save or load step result, or a failed system-file write of a screen: the frame kept
// going and reports it afterwards.
struct FrameWarning {
    StepCode code = StepCode::Save;
    std::uint64_t slot = 0;
    EngineError error;
    bool system_file = false;
    bool results_file = false;

    // "Failed to save slot {}: {}" or "Failed to load slot {}: {}", as the runtime commands say
    // it; "Failed to write the system file: {}" for a system-file write and "Failed to write
    // the results file: {}" for the results screen's.
    std::string message() const;
};

// The engine's frame-pacing record, lent to every screen call. Screens that advance by whole
// frames read the skip count to catch up when frames come late, take the time they consumed
// off the accumulated time and set the keep flag.
struct FrameControl {
    std::int32_t frame_unit = 1;
    std::int32_t skip_limit = 3;
    std::int32_t unit_multiplier = 10;
    std::int32_t accumulated_ms = 0;
    std::int32_t skip_count = 0;
    bool keep = true;

    // Start of a frame: the unit, keep flag cleared, the frame's time added, skip count moved
    // by at most one toward the number of units accumulated plus one, never above the limit.
    void begin_frame(std::int32_t unit, std::uint32_t frame_ms);
    // End of a frame: without a screen keeping them, both counters return to 0.
    void end_frame();
};

}  // namespace corvale
