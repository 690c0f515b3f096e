#include "corvale/engine/modes/core_modes.hpp"

#include <algorithm>

#include "corvale/engine/backlog.hpp"
#include "corvale/engine/debug_messages.hpp"
#include "modes/core_modes/shared.hpp"

namespace corvale {

using namespace core_modes;

void SelectMessageMode::set_choices(std::vector<std::string> choices, std::vector<std::string> extras,
                                    std::array<std::int32_t, 4> values, std::int32_t selection, std::uint32_t) {
    choices_ = std::move(choices);
    extras_ = std::move(extras);
    values_ = values;
    selection_ = selection;
}

StepResult SelectMessageMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    if (choices_.empty()) return StepResult::of(StepCode::ResumeScript);
    std::size_t pick = 0;
    if (automatic && !ctx.choice_sequencer.done) {
        const auto count = static_cast<std::int32_t>(std::min<std::size_t>(choices_.size(), INT32_MAX));
        pick = static_cast<std::size_t>(std::clamp(ctx.choice_sequencer.next(count), 0, count - 1));
    } else if (!input_decides(ctx.input)) {
        return StepResult::stay();
    }
    ctx.backlog.add_message(choices_[pick], kChoiceColour, {});
    return StepResult::jump_to_case(static_cast<std::int32_t>(pick));
}

}  // namespace corvale
