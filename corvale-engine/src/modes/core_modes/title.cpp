#include "corvale/engine/modes/core_modes.hpp"

#include "modes/core_modes/shared.hpp"

namespace corvale {

using namespace core_modes;

StepResult TitleMode::step(ModeContext&) {
    if (auto during = base_.step_transition()) return *during;
    // The first entry of the default menu: a new game.
    StepResult result = StepResult::of(StepCode::Restart);
    result.system_sound = 0;
    return base_.finish_with(result);
}

}  // namespace corvale
