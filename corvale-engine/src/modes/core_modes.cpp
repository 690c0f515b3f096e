#include "corvale/engine/modes/core_modes.hpp"

#include <algorithm>

#include "corvale/engine/backlog.hpp"
#include "corvale/engine/story_state.hpp"

namespace corvale {

namespace {
constexpr std::uint8_t kEnterKey = 13;
}

bool input_decides(const InputSnapshot& input) {
    return (input.buttons_pressed & InputSnapshot::kButtonLeft) != 0 ||
           std::find(input.new_keys.begin(), input.new_keys.end(), kEnterKey) != input.new_keys.end();
}

StepResult TitleMode::step(ModeContext&) {
    if (auto during = base_.step_transition()) return *during;
    // The first entry of the default menu: a new game.
    StepResult result = StepResult::of(StepCode::Restart);
    result.system_sound = 0;
    return base_.finish_with(result);
}

ModeId PrintMessageMode::number() const {
    return ModeId{draw_kind_ ? mode_numbers::kDraw : mode_numbers::kPrintMessage, 0};
}

void PrintMessageMode::start_message(std::uint8_t kind, const std::string& text, std::int32_t message_id,
                                     ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, settings_name_);
    draw_kind_ = false;
    message_id_ = message_id;
    if (kind == 2) {
        text_ += text;
        ctx.backlog.add_continued(text, kMessageColour, ctx.story.voice_names);
    } else {
        text_ = text;
        ctx.backlog.add_message(text, kMessageColour, ctx.story.voice_names);
    }
    ctx.story.flags[StoryState::kMessageWindow] = kind == 1 ? 0 : 1;
    text_complete_ = true;
}

void PrintMessageMode::start_draw(std::int32_t frames) {
    draw_kind_ = true;
    draw_counter_ = std::max(frames, 0);
    draw_length_ = draw_counter_;
}

StepResult PrintMessageMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    if (draw_kind_) {
        if (draw_counter_ > 0) --draw_counter_;
        if (draw_counter_ > 0) return StepResult::stay();
        draw_kind_ = false;
        return StepResult::of(StepCode::ResumeScript);
    }
    if (input_decides(ctx.input)) return StepResult::of(StepCode::ResumeScript);
    return StepResult::stay();
}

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
    if (!input_decides(ctx.input)) return StepResult::stay();
    ctx.backlog.add_message(choices_.front(), kChoiceColour, {});
    return StepResult::jump_to_case(0);
}

StepResult PrintOverrapMode::step(ModeContext&) {
    if (auto during = base_.step_transition()) return *during;
    return StepResult::of(StepCode::ResumeScript);
}

}  // namespace corvale
