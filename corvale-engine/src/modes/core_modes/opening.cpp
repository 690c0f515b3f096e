/*
 * Draws the effect layers as the opening until a click, Enter or the frame limit ends it, then
 * changes to the next mode, which the settings may name.
 */
#include "corvale/engine/modes/core_modes.hpp"

#include "corvale/effect/stack.hpp"
#include "corvale/engine/story_state.hpp"
#include "corvale/engine/vars.hpp"
#include "modes/core_modes/shared.hpp"

namespace corvale {

using namespace core_modes;

void OpeningMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "opening");
    read_next_mode(base_, next);
    ctx.vars.set_layer_off_mask(0);
    ctx.story.frame_times[1] = ctx.story.frame_times[0];
    ctx.story.opening_playing = true;
    frame_counter = 0;
}

StepResult OpeningMode::step(ModeContext& ctx) {
    ++frame_counter;
    // The counter is raised first, so a limit of 300 ends on the 300th step.
    if (clicked_or_enter(ctx.input) || frame_counter >= frame_limit) {
        ctx.story.opening_playing = false;
        return change_to(next);
    }
    return StepResult::stay();
}

void OpeningMode::draw(ModeContext& ctx) {
    ctx.effects.draw_all(ctx.framebuffer);
    ctx.framebuffer.dirty.set_full();
}

// Covers exits that do not come through step.
void OpeningMode::leave(ModeContext& ctx) { ctx.story.opening_playing = false; }

}  // namespace corvale
