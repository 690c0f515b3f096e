/*
 * Paints the screen one colour and hands control on. The settings read in enter decide what step
 * returns: a restart result comes first if startup_jump is set, otherwise a single codec check may
 * divert to mode 29 before the configured next mode is taken.
 */
#include "corvale/engine/modes/core_modes.hpp"

#include "corvale/engine/story_state.hpp"
#include "modes/core_modes/shared.hpp"

namespace corvale {

using namespace core_modes;

void NothingMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "nothing");
    if (!base_.settings) return;
    // Masking keeps the low byte, so a configured 300 becomes 44 and not 255.
    fill[0] = static_cast<std::uint8_t>(base_.get_int("fillColorR", fill[0]) & 0xFF);
    fill[1] = static_cast<std::uint8_t>(base_.get_int("fillColorG", fill[1]) & 0xFF);
    fill[2] = static_cast<std::uint8_t>(base_.get_int("fillColorB", fill[2]) & 0xFF);
    read_next_mode(base_, next);
    codec_check = base_.get_int("codecCheckFlag", codec_check ? 1 : 0) != 0;
    codec_limit = base_.get_int("codecLimit", codec_limit);
    startup_jump = base_.get_int("startupJumpScriptFlag", startup_jump ? 1 : 0) != 0;
}

StepResult NothingMode::step(ModeContext& ctx) {
    if (startup_jump) {
        ctx.story.scene_replay = false;
        StepResult result = StepResult::of(StepCode::Restart);
        result.system_sound = kNoSystemSound;
        return result;
    }
    if (has_key(ctx.input.keys, kShiftKey) && has_key(ctx.input.keys, kCtrlKey)) ctx.codec_error_level = 3;
    // Setting check_done before the change of mode makes a later step go straight on to next.
    if (codec_check && !check_done) {
        check_done = true;
        level_seen = ctx.codec_error_level;
        if (level_seen < codec_limit) return change_to(ModeId{29, 0});
    }
    return change_to(next);
}

void NothingMode::draw(ModeContext& ctx) {
    fill_screen(ctx.framebuffer, (std::uint32_t{fill[0]} << 16) | (std::uint32_t{fill[1]} << 8) | fill[2]);
    ctx.framebuffer.dirty.set_full();
}
}  // namespace corvale
