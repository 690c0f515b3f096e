#include "corvale/engine/modes/core_modes.hpp"

#include <algorithm>

#include "corvale/engine/backlog.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/debug_messages.hpp"
#include "corvale/engine/story_state.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/save/sysfile.hpp"
#include "corvale/text/font.hpp"
#include "modes/core_modes/shared.hpp"

namespace corvale {

using namespace core_modes;

namespace {

std::int32_t saturating_mul_add(std::int32_t base, std::int32_t step, std::size_t i) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t{base} + std::int64_t{step} * static_cast<std::int64_t>(i), INT32_MIN, INT32_MAX));
}

}  // namespace

void SelectMessageMode::set_choices(std::vector<std::string> choices, std::vector<std::string> extras,
                                    std::array<std::int32_t, 4> values, std::int32_t selection,
                                    std::uint32_t screen_width) {
    choices_ = std::move(choices);
    extras_ = std::move(extras);
    time_limit_ = values[0];
    default_choice_ = values[1];
    extra_value_ = values[2];
    selection_number_ = selection;
    timer_ = 0;
    cursor_ = 0;
    layout_choices(screen_width);
}

void SelectMessageMode::layout_choices(std::uint32_t screen_width) {
    const Settings& s = settings_;
    const std::int64_t width = screen_width;
    boxes_.clear();
    boxes_.reserve(choices_.size());
    for (std::size_t i = 0; i < choices_.size(); ++i) {
        Rect box;
        if (!custom_layout_) {
            const std::int64_t w = std::max<std::int64_t>(200, width * 3 / 5);
            box = Rect{static_cast<std::int32_t>((width - w) / 2), saturating_mul_add(160, 52, i),
                       static_cast<std::int32_t>(w), 40};
        } else {
            box.width = s.cursor_size_x != 0 ? s.cursor_size_x : std::max(200, s.window.width - 32);
            box.height = s.cursor_size_y != 0 ? s.cursor_size_y : std::max(s.message_next_y, s.font_size + 4);
            box.x = saturating_mul_add(s.message_print_x, s.message_next_x, i);
            box.y = saturating_mul_add(s.message_print_y, std::max(s.message_next_y, 24), i);
        }
        boxes_.push_back(box);
    }
}

void SelectMessageMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "selectmessage");
    timer_ = 0;
    if (!base_.settings) return;
    const KeyValueList& l = *base_.settings;
    Settings& s = settings_;
    s.window_print = l.get_int("windowPrintFlag", s.window_print ? 1 : 0) != 0;
    s.window.x = l.get_int("windowPrintX", s.window.x);
    s.window.y = l.get_int("windowPrintY", s.window.y);
    s.window.width = std::max(l.get_int("windowSizeX", s.window.width), 1);
    s.window.height = std::max(l.get_int("windowSizeY", s.window.height), 1);
    if (!window_picture_) {
        if (const std::string* name = l.find("windowFilename")) window_picture_ = load_picture(ctx.vfs, *name);
    }
    if (!cursor_picture_) {
        if (const std::string* name = l.find("cursorFilename")) cursor_picture_ = load_picture(ctx.vfs, *name);
    }
    s.cursor_delta_x = l.get_int("cursorDeltaX", s.cursor_delta_x);
    s.cursor_delta_y = l.get_int("cursorDeltaY", s.cursor_delta_y);
    s.cursor_size_x = std::max(l.get_int("cursorSizeX", s.cursor_size_x), 0);
    s.cursor_size_y = std::max(l.get_int("cursorSizeY", s.cursor_size_y), 0);
    if (l.find("messagePrintX") != nullptr || l.find("messagePrintY") != nullptr) {
        custom_layout_ = true;
        s.message_print_x = l.get_int("messagePrintX", s.message_print_x);
        s.message_print_y = l.get_int("messagePrintY", s.message_print_y);
        s.message_next_x = l.get_int("messageNextX", s.message_next_x);
        s.message_next_y = l.get_int("messageNextY", s.message_next_y);
    }
    s.font_size = std::clamp(l.get_int("fontSize", s.font_size), 10, 64);
    s.colour[0] = static_cast<std::uint8_t>(std::clamp(l.get_int("messageColorR", s.colour[0]), 0, 255));
    s.colour[1] = static_cast<std::uint8_t>(std::clamp(l.get_int("messageColorG", s.colour[1]), 0, 255));
    s.colour[2] = static_cast<std::uint8_t>(std::clamp(l.get_int("messageColorB", s.colour[2]), 0, 255));
    layout_choices(ctx.width);
}

StepResult SelectMessageMode::pick_choice(std::size_t index, ModeContext& ctx) {
    const std::size_t k = std::min(index, choices_.size() - 1);
    std::vector<std::int32_t>& words = ctx.system_data.select_message;
    if (selection_number_ >= 0 && static_cast<std::size_t>(selection_number_) < words.size()) {
        std::int32_t& word = words[static_cast<std::size_t>(selection_number_)];
        word = static_cast<std::int32_t>(static_cast<std::uint32_t>(word) | std::uint32_t{1} << (k % 32));
    }
    ctx.backlog.add_message(choices_[k], kChoiceColour, {});
    return with_sound(StepResult::jump_to_case(static_cast<std::int32_t>(std::min<std::size_t>(k, INT32_MAX - 1)) + 1), 0);
}

bool SelectMessageMode::seen(std::size_t index, const ModeContext& ctx) const {
    const std::vector<std::int32_t>& words = ctx.system_data.select_message;
    if (!show_selected_choices(ctx.system_data) || selection_number_ < 0 ||
        static_cast<std::size_t>(selection_number_) >= words.size() || index >= 32) {
        return false;
    }
    return (static_cast<std::uint32_t>(words[static_cast<std::size_t>(selection_number_)]) >> index & 1) != 0;
}

StepResult SelectMessageMode::step(ModeContext& ctx) {
    if (choices_.empty()) return StepResult::jump_to_case(1);
    const std::size_t count = choices_.size();
    if (automatic && !ctx.choice_sequencer.done) {
        const auto n = static_cast<std::int32_t>(std::min<std::size_t>(count, INT32_MAX));
        return pick_choice(static_cast<std::size_t>(std::clamp(ctx.choice_sequencer.next(n), 0, n - 1)), ctx);
    }
    if (time_limit_ >= 1) {
        ++timer_;
        if (timer_ >= time_limit_) return pick_choice(static_cast<std::size_t>(std::max(default_choice_, 0)), ctx);
    }
    const InputSnapshot& in = ctx.input;
    if (ctx.story.option_off == 0 &&
        ((in.buttons_pressed & InputSnapshot::kButtonRight) != 0 || has_key(in.new_keys, 'M'))) {
        return StepResult::change_mode(ModeId{mode_numbers::kSystemMenu, 0});
    }
    if (has_key(in.new_keys, kUpKey)) {
        cursor_ = (cursor_ + count - 1) % count;
        return with_sound(StepResult::stay(), 2);
    }
    if (has_key(in.new_keys, kDownKey)) {
        cursor_ = (cursor_ + 1) % count;
        return with_sound(StepResult::stay(), 2);
    }
    if (has_key(in.new_keys, kEnterKey)) return pick_choice(cursor_, ctx);
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        const Rect& b = boxes_[i];
        if (!inside(in.pointer_x, in.pointer_y, b.x, b.y, b.width, b.height)) continue;
        cursor_ = i;
        if ((in.buttons_pressed & InputSnapshot::kButtonLeft) != 0) return pick_choice(i, ctx);
    }
    return StepResult::stay();
}

void SelectMessageMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    draw_story_layers(ctx);
    const Settings& s = settings_;
    if (s.window_print) {
        if (window_picture_) {
            draw_picture_part(fb, *window_picture_, s.window.x, s.window.y, 0, 0,
                              std::min(static_cast<std::int32_t>(window_picture_->width), s.window.width),
                              std::min(static_cast<std::int32_t>(window_picture_->height), s.window.height));
        } else {
            geo::blend_rect(fb, s.window.x, s.window.y, s.window.width, s.window.height, 12, 18, 36, 80);
        }
    }
    TextStyle style;
    style.shadow = true;
    style.size = s.font_size;
    style.spacing = 1;
    style.line_height = std::max(s.message_next_y, s.font_size + 4);
    style.colour = Rgb{s.colour[0], s.colour[1], s.colour[2]};
    for (std::size_t i = 0; i < choices_.size() && i < boxes_.size(); ++i) {
        const Rect& b = boxes_[i];
        std::string_view text = choices_[i];
        std::int32_t x = b.x;
        std::int32_t y = b.y;
        if (!custom_layout_) {
            if (i == cursor_) geo::blend_rect(fb, b.x, b.y, b.width, b.height, 200, 140, 40, 80);
            else if (seen(i, ctx)) geo::blend_rect(fb, b.x, b.y, b.width, b.height, 70, 90, 130, 80);
            else geo::blend_rect(fb, b.x, b.y, b.width, b.height, 40, 50, 80, 80);
            x = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{b.x} + 12, INT32_MAX));
            y = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{b.y} + 8, INT32_MAX));
        } else {
            if (i == cursor_) {
                if (cursor_picture_) {
                    const std::int32_t w = s.cursor_size_x != 0 ? s.cursor_size_x : static_cast<std::int32_t>(cursor_picture_->width);
                    const std::int32_t h = s.cursor_size_y != 0 ? s.cursor_size_y : static_cast<std::int32_t>(cursor_picture_->height);
                    draw_picture_part(fb, *cursor_picture_,
                                      static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{b.x} + s.cursor_delta_x, INT32_MIN, INT32_MAX)),
                                      static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{b.y} + s.cursor_delta_y, INT32_MIN, INT32_MAX)),
                                      0, 0, w, h);
                } else {
                    geo::blend_rect(fb, b.x, b.y, b.width, b.height, 200, 140, 40, 65);
                }
            }
            if (text.starts_with('%')) text.remove_prefix(1);
        }
        ctx.text.set_layout_block("choice-" + std::to_string(i), TextRole::Choice);
        ctx.text.draw_styled_text(fb, x, y, text, style, ctx.content.replace_strings, 0, UINT32_MAX);
        ctx.text.clear_layout_block();
    }
}

}  // namespace corvale
