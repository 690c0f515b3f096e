/*
 * Runs a transition between two pictures: start sets its type and length, step moves the progress
 * on and resumes the script at the end, and draw paints the present stage. When frames fall
 * behind, step jumps ahead and takes the time made up out of the pacing.
 */
#include "corvale/engine/modes/core_modes.hpp"

#include <algorithm>

#include "corvale/effect/stack.hpp"
#include "corvale/engine/story_state.hpp"
#include "modes/core_modes/shared.hpp"

namespace corvale {

using namespace core_modes;

// A type outside 0 to 95 becomes 0, and a total of at least 1 leaves a step to finish.
void PrintOverrapMode::start(std::int32_t type, std::int32_t frames) {
    wipe_type = static_cast<std::uint8_t>(type >= 0 && type < 96 ? type : 0);
    total = std::max(frames, 1);
    progress = 0;
}

void PrintOverrapMode::enter(ModeContext& ctx) { load_mode_config(base_, ctx.vfs, "overrap"); }

StepResult PrintOverrapMode::step(ModeContext& ctx) {
    FrameControl& pacing = ctx.pacing;
    const bool skipping = ctx.story.flags[StoryState::kSkipOn] != 0 && ctx.story.flags[StoryState::kSkipping] != 0;
    const bool interrupted = ctx.story.overlap_lock == 0 &&
                             ((ctx.input.buttons_pressed & InputSnapshot::kButtonLeft) != 0 ||
                              has_key(ctx.input.new_keys, kEnterKey) || ctx.story.flags[StoryState::kHostSkip] != 0);
    StepResult resume = StepResult::of(StepCode::ResumeScript);
    resume.system_sound = kNoSystemSound;
    if (skipping || interrupted) {
        // An early end also drops the time owed, so the next mode does not start by catching up.
        pacing.accumulated_ms = 0;
        pacing.skip_count = 0;
        pacing.keep = true;
        progress = total;
        return resume;
    }
    // The skip count includes the frame being run; only the frames beyond it are behind.
    std::int64_t n = std::max<std::int32_t>(pacing.skip_count, 1) - 1;
    const std::int64_t remaining = static_cast<std::int64_t>(total) - progress;
    if (remaining >= 0 && remaining < n) n = remaining;
    if (n > 0) {
        const std::int64_t unit = pacing.frame_unit;
        // With a skip count of 4, n is 3 and progress moves by 4. At 16 ms a frame, 40 ms owed
        // becomes -8; the debt never falls below minus one frame.
        pacing.accumulated_ms = static_cast<std::int32_t>(std::max<std::int64_t>(pacing.accumulated_ms - n * unit, -unit));
        pacing.keep = true;
    }
    progress = static_cast<std::int32_t>(std::min<std::int64_t>(total, progress + std::max<std::int64_t>(n, 0) + 1));
    return progress >= total ? resume : StepResult::stay();
}

void PrintOverrapMode::draw(ModeContext& ctx) {
    ctx.framebuffer.dirty.set_full();
    ctx.effects.draw_transition(ctx.framebuffer, wipe_type, progress, total);
}

}  // namespace corvale
