/*
 * Loads the screen's settings, fades in, and ends the screen once no transition is left to run.
 */
#include "corvale/engine/modes/plain_screen.hpp"

namespace corvale {

void PlainScreen::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, settings_name_);
    base_.begin_fade_in();
}

StepResult PlainScreen::step(ModeContext&) {
    if (auto during = base_.step_transition()) return *during;
    return base_.end_screen();
}

}  // namespace corvale
