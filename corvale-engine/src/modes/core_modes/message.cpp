#include "corvale/engine/modes/core_modes.hpp"

#include <algorithm>

#include "corvale/effect/stack.hpp"
#include "corvale/engine/backlog.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/story_state.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/text/font.hpp"
#include "modes/core_modes/shared.hpp"

namespace corvale {

using namespace core_modes;

ModeId PrintMessageMode::number() const {
    return ModeId{draw_kind_ ? mode_numbers::kDraw : mode_numbers::kPrintMessage, 0};
}

void PrintMessageMode::start_message(std::uint8_t kind, const std::string& text, std::int32_t message_id,
                                     ModeContext& ctx) {
    // The game's files do not change while it runs: read the settings once, not per message.
    if (!base_.settings) load_mode_config(base_, ctx.vfs, settings_name_);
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

void PrintMessageMode::draw(ModeContext& ctx) {
    ctx.effects.draw_all(ctx.framebuffer);
    if (draw_kind_ || text_.empty()) return;
    // The default box of a game without a message-window file.
    constexpr std::int32_t kBoxX = 40, kBoxY = 420, kBoxW = 720, kBoxH = 150;
    const ModeBase& b = base_;
    const std::int32_t size = std::clamp(b.get_int("fontSize", 24), 10, 64);
    const std::int32_t x = b.get_int("printX", 56);
    const std::int32_t y = b.get_int("printY", 436);
    auto channel = [&](std::string_view key, std::int32_t fallback) {
        return static_cast<std::uint8_t>(std::clamp(b.get_int(key, fallback), 0, 255));
    };
    if (ctx.story.flags[StoryState::kMessageWindow] != 0) {
        geo::blend_rect(ctx.framebuffer, kBoxX, kBoxY, kBoxW, kBoxH, 12, 18, 36, 100);
    }
    const std::int32_t right = std::min(static_cast<std::int32_t>(ctx.width), kBoxX + kBoxW);
    const std::int32_t bottom = std::min(static_cast<std::int32_t>(ctx.height), kBoxY + kBoxH);
    TextStyle style;
    style.shadow = true;
    style.shadow_colour = Rgb{channel("shadeColorR", 0), channel("shadeColorG", 0), channel("shadeColorB", 0)};
    style.size = size;
    style.spacing = std::clamp(b.get_int("space", 1), 0, 16);
    style.line_height = std::max(b.settings ? b.get_int("nextY", size + 6) : 28, 12);
    // 64-bit: the print position comes from the game's file and may be near the 32-bit limits.
    style.wrap_width = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{right} - x - 16, 64, INT32_MAX));
    style.fit_height = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{bottom} - y - 8, 32, INT32_MAX));
    style.colour = Rgb{channel("colorR", 255), channel("colorG", 255), channel("colorB", 255)};
    ctx.text.set_layout_block("dialogue-0", TextRole::Dialogue);
    ctx.text.draw_styled_text(ctx.framebuffer, x, y, text_, style, ctx.content.replace_strings, 0, UINT32_MAX);
    ctx.text.clear_layout_block();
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

}  // namespace corvale
