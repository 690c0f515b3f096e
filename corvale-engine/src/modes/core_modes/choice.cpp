/*
 * Shows a list of choices, lets keys, the pointer, a time limit or an automatic sequence settle on
 * one, and answers with a jump to the script case for it. set_selection supplies the texts and
 * enter the settings; both recompute grid_, so the layout is current whichever ran last. step and
 * draw take their rectangles from box, so hit testing and painting work from the same positions.
 * Rectangles are computed from an index, and later rows never lie higher, which lets both find the
 * relevant range by binary search.
 */
#include "corvale/engine/modes/core_modes.hpp"

#include <algorithm>
#include <cmath>

#include "corvale/engine/backlog.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/debug_messages.hpp"
#include "corvale/engine/story_state.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/save/sysfile.hpp"
#include "corvale/script/program.hpp"
#include "corvale/text/font.hpp"
#include "modes/core_modes/shared.hpp"

namespace corvale {

using namespace core_modes;

namespace {

// The sum is made in 64 bits and clamped, so a far-off index sticks at the limit and does not
// wrap. That keeps positions in index order, which the binary searches need. With base 160 and
// step 52, index 3 gives 316.
std::int32_t saturating_mul_add(std::int32_t base, std::int32_t step, std::size_t i) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t{base} + std::int64_t{step} * static_cast<std::int64_t>(i), INT32_MIN, INT32_MAX));
}


// The first index in [0, n) at which `holds` turns false, for a condition that holds on a
// prefix of the indices.
template <typename Condition>
std::size_t prefix_end(std::size_t n, Condition holds) {
    // Indices below lo are known to hold and those from hi upward are known not to. The result is
    // 0 when nothing holds or n is 0, and n when the condition holds throughout.
    std::size_t lo = 0;
    std::size_t hi = n;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (holds(mid)) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

}  // namespace

// Texts come either from the script program, read afresh at the stored number and cut at
// kMaxScriptTextBytes, or from the list held here. The index is not checked, so callers keep it
// below size().
std::string ChoiceTexts::text(std::size_t i) const {
    if (program_) return program_->string_start(numbers_[i], kMaxScriptTextBytes);
    return texts_[i];
}

void SelectMessageMode::set_selection(ChoiceTexts choices, ChoiceTexts extras, std::array<std::int32_t, 4> values,
                                      std::int32_t selection, std::uint32_t screen_width) {
    choices_ = std::move(choices);
    extras_ = std::move(extras);
    // Cached texts are looked up by key alone, so those of the previous selection must go before
    // new choices are shown.
    shown_.clear();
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
    if (!custom_layout_) {
        // The plain layout centres a column three fifths of the screen wide, but at least 200. A
        // width of 800 gives boxes 480 wide starting at x 160; rows 52 apart and 40 tall leave
        // gaps of 12.
        const std::int64_t w = std::max<std::int64_t>(200, width * 3 / 5);
        grid_ = Grid{static_cast<std::int32_t>((width - w) / 2), 160, 0, 52, static_cast<std::int32_t>(w), 40};
        return;
    }
    // A cursor size of 0 means unset: the width then falls back to the window's less 32, and the
    // height to the row distance or the font size plus 4, whichever is larger.
    grid_.width = s.cursor_size_x != 0 ? s.cursor_size_x : std::max(200, s.window.width - 32);
    grid_.height = s.cursor_size_y != 0 ? s.cursor_size_y : std::max(s.message_next_y, s.font_size + 4);
    grid_.x = s.message_print_x;
    grid_.y = s.message_print_y;
    grid_.step_x = s.message_next_x;
    // The minimum of 24 keeps rows moving downward even if the settings give 0 or a negative
    // distance; the searches in step and draw depend on that order.
    grid_.step_y = std::max(s.message_next_y, 24);
}

Rect SelectMessageMode::box(std::size_t index) const {
    return Rect{saturating_mul_add(grid_.x, grid_.step_x, index), saturating_mul_add(grid_.y, grid_.step_y, index),
                grid_.width, grid_.height};
}

std::vector<std::string> SelectMessageMode::choices() const {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < choices_.size(); ++i) texts.push_back(choices_.text(i));
    return texts;
}

std::vector<Rect> SelectMessageMode::boxes() const {
    std::vector<Rect> all;
    for (std::size_t i = 0; i < choices_.size(); ++i) all.push_back(box(i));
    return all;
}

void SelectMessageMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "selectmessage");
    // The time limit starts over on each entry, even when there are no settings to read.
    timer_ = 0;
    if (!base_.settings) return;
    const KeyValueList& l = *base_.settings;
    Settings& s = settings_;
    s.window_print = l.get_int("windowPrintFlag", s.window_print ? 1 : 0) != 0;
    s.window.x = l.get_int("windowPrintX", s.window.x);
    s.window.y = l.get_int("windowPrintY", s.window.y);
    s.window.width = std::max(l.get_int("windowSizeX", s.window.width), 1);
    s.window.height = std::max(l.get_int("windowSizeY", s.window.height), 1);
    // A picture already held is kept on re-entry; one that is still empty is tried again.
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
    // Either coordinate is enough to switch to the custom layout, and the row and column distances
    // are read only in that case. A missing partner keeps its current value.
    if (l.find("messagePrintX") != nullptr || l.find("messagePrintY") != nullptr) {
        custom_layout_ = true;
        s.message_print_x = l.get_int("messagePrintX", s.message_print_x);
        s.message_print_y = l.get_int("messagePrintY", s.message_print_y);
        s.message_next_x = l.get_int("messageNextX", s.message_next_x);
        s.message_next_y = l.get_int("messageNextY", s.message_next_y);
    }
    s.font_size = std::clamp(l.get_int("fontSize", s.font_size), 10, 64);
    // Clamping before the narrowing cast turns 300 into 255, where the cast alone would give 44.
    s.colour[0] = static_cast<std::uint8_t>(std::clamp(l.get_int("messageColorR", s.colour[0]), 0, 255));
    s.colour[1] = static_cast<std::uint8_t>(std::clamp(l.get_int("messageColorG", s.colour[1]), 0, 255));
    s.colour[2] = static_cast<std::uint8_t>(std::clamp(l.get_int("messageColorB", s.colour[2]), 0, 255));
    // The grid depends on the settings just read, so a layout made earlier by set_selection has to
    // be redone here.
    layout_choices(ctx.width);
}

StepResult SelectMessageMode::pick_choice(std::size_t index, ModeContext& ctx) {
    // An index past the end picks the last choice: with three choices, index 7 becomes 2 and the
    // script gets case 3. The list must not be empty, or size() - 1 would wrap; step returns early
    // in that case.
    const std::size_t k = std::min(index, choices_.size() - 1);
    std::vector<std::int32_t>& words = ctx.system_data.select_message;
    if (selection_number_ >= 0 && static_cast<std::size_t>(selection_number_) < words.size()) {
        std::int32_t& word = words[static_cast<std::size_t>(selection_number_)];
        // Each selection number has one word of flags, and picking a choice adds its bit while
        // keeping earlier ones: picking index 2 when the word is 1 makes it 5. The shift is
        // unsigned because bit 31 is the sign bit of the stored type.
        word = static_cast<std::int32_t>(static_cast<std::uint32_t>(word) | std::uint32_t{1} << (k % 32));
    }
    ctx.backlog.add_message(choices_.text(k), kChoiceColour, {});
    // Script cases count from 1, and the cap leaves room for that addition.
    return with_sound(StepResult::jump_to_case(static_cast<std::int32_t>(std::min<std::size_t>(k, INT32_MAX - 1)) + 1), 0);
}

bool SelectMessageMode::seen(std::size_t index, const ModeContext& ctx) const {
    const std::vector<std::int32_t>& words = ctx.system_data.select_message;
    // The tests come before the word is read, since the selection number may be negative or beyond
    // the table, and a shift by 32 or more is undefined.
    if (!show_selected_choices(ctx.system_data) || selection_number_ < 0 ||
        static_cast<std::size_t>(selection_number_) >= words.size() || index >= 32) {
        return false;
    }
    return (static_cast<std::uint32_t>(words[static_cast<std::size_t>(selection_number_)]) >> index & 1) != 0;
}

StepResult SelectMessageMode::step(ModeContext& ctx) {
    // With nothing to choose, the script goes to case 1 without a flag or backlog entry. The code
    // below relies on count being at least 1 for its remainders and clamps.
    if (choices_.empty()) return StepResult::jump_to_case(1);
    const std::size_t count = choices_.size();
    if (automatic && !ctx.choice_sequencer.done) {
        const auto n = static_cast<std::int32_t>(std::min<std::size_t>(count, INT32_MAX));
        return pick_choice(static_cast<std::size_t>(std::clamp(ctx.choice_sequencer.next(n), 0, n - 1)), ctx);
    }
    // The limit counts steps, and one below 1 turns it off. It is tested before input, so when
    // time runs out the default wins over a click in the same step.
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
        // Adding count first avoids wrapping below zero: with three choices, moving up from 0
        // gives 4 % 3, hence 2. Returning at once keeps the pointer test below from replacing the
        // new highlight in this step.
        cursor_ = (cursor_ + count - 1) % count;
        return with_sound(StepResult::stay(), 2);
    }
    if (has_key(in.new_keys, kDownKey)) {
        cursor_ = (cursor_ + 1) % count;
        return with_sound(StepResult::stay(), 2);
    }
    if (has_key(in.new_keys, kEnterKey)) return pick_choice(cursor_, ctx);
    // The boxes under the pointer: the boxes step down, and across in one direction, so those
    // whose left edge is not past the pointer, and those whose right edge is, each make a run
    // of indices from one end, and likewise for the rows. The first box under the pointer takes
    // a click and the last one the highlight, as if every box were tried in order.
    const std::int32_t px = in.pointer_x;
    const std::int32_t py = in.pointer_y;
    // Right and bottom edges are exclusive. They are summed in 64 bits, then capped to the range a
    // pointer coordinate can have.
    const auto right_of = [&](std::size_t i) {
        const Rect b = box(i);
        return px < std::min<std::int64_t>(std::int64_t{b.x} + b.width, INT32_MAX);
    };
    const auto below = [&](std::size_t i) {
        const Rect b = box(i);
        return py < std::min<std::int64_t>(std::int64_t{b.y} + b.height, INT32_MAX);
    };
    const auto left_edge_within = [&](std::size_t i) { return box(i).x <= px; };
    // In the plain layout the first two rows cover y 160 to 199 and 212 to 251. A pointer at y 215
    // gives first 1 and end 2, so index 1 is hit; at 205 both are 1, an empty range, because it
    // lies in the gap.
    std::size_t first = prefix_end(count, [&](std::size_t i) { return !below(i); });
    std::size_t end = prefix_end(count, [&](std::size_t i) { return box(i).y <= py; });
    if (grid_.step_x >= 0) {
        first = std::max(first, prefix_end(count, [&](std::size_t i) { return !right_of(i); }));
        end = std::min(end, prefix_end(count, left_edge_within));
    } else {
        // With a negative step_x the boxes run leftward, so the two edge tests swap roles: the
        // left edge now excludes early boxes and the right edge late ones.
        first = std::max(first, prefix_end(count, [&](std::size_t i) { return !left_edge_within(i); }));
        end = std::min(end, prefix_end(count, right_of));
    }
    if (first >= end) return StepResult::stay();
    if ((in.buttons_pressed & InputSnapshot::kButtonLeft) != 0) {
        cursor_ = first;
        return pick_choice(first, ctx);
    }
    // This happens on every step with the pointer over a box, moved or not, so a resting pointer
    // takes the highlight back after a key press.
    cursor_ = end - 1;
    return StepResult::stay();
}

// Keeps texts between frames so that drawing need not fetch them again. The returned view points
// into shown_, so it must be used before the next call, which may clear or reallocate the list.
std::string_view SelectMessageMode::shown_text(std::size_t index) {
    const std::int64_t key = choices_.key(index);
    for (const ShownText& shown : shown_) {
        if (shown.key == key) return shown.text;
    }
    // A frame shows a few dozen choices at most; past that the cursor has been walking through
    // choices off the frame, whose texts are not worth keeping.
    if (shown_.size() >= 64) shown_.clear();
    shown_.push_back(ShownText{key, choices_.text(index)});
    return shown_.back().text;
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

    // Only the choices that can reach the frame are drawn, in order, and the cursor's wherever
    // it is. A choice paints its box (a plain layout's) and its text; a text's first line and
    // its marks stay within `reach` of the text's top, however the text is scaled.
    const std::size_t count = choices_.size();
    // A scale below 1 is treated as 1, so the estimate errs on the large side. Size 20 at scale
    // 1.5 gives 30, which adds 64 to the cell size in reach.
    const auto size = static_cast<std::int64_t>(std::ceil(s.font_size * std::max(ctx.text.text_scale(), 1.0f)));
    const std::int64_t reach = std::int64_t{font::kMaxCellSize} + 2 * size + 4;
    const std::int64_t text_dy = custom_layout_ ? 0 : 8;
    const auto top = [&](std::size_t i) {
        const Rect b = box(i);
        return std::min<std::int64_t>(b.y, std::int64_t{b.y} + text_dy - reach);
    };
    const auto bottom = [&](std::size_t i) {
        const Rect b = box(i);
        const std::int64_t text_bottom = std::int64_t{b.y} + text_dy + reach;
        return custom_layout_ ? text_bottom : std::max<std::int64_t>(std::int64_t{b.y} + b.height, text_bottom);
    };
    const std::size_t first = prefix_end(count, [&](std::size_t i) { return bottom(i) <= 0; });
    // Keeping end at or above first splits the indices into three separate ranges, so the cursor's
    // choice is drawn once, in index order, whichever range it falls in.
    const std::size_t end =
        std::max(first, prefix_end(count, [&](std::size_t i) { return top(i) < std::int64_t{fb.height}; }));
    // A cursor picture can be shifted by its deltas, which reach does not cover, so it may show in
    // the frame even when its choice lies outside.
    if (cursor_ < first && cursor_ < count) draw_choice(cursor_, ctx, style);
    for (std::size_t i = first; i < end; ++i) draw_choice(i, ctx, style);
    if (cursor_ >= end && cursor_ < count) draw_choice(cursor_, ctx, style);
}

void SelectMessageMode::draw_choice(std::size_t i, ModeContext& ctx, const TextStyle& style) {
    Framebuffer& fb = ctx.framebuffer;
    const Settings& s = settings_;
    const Rect b = box(i);
    std::string_view text = shown_text(i);
    std::int32_t x = b.x;
    std::int32_t y = b.y;
    if (!custom_layout_) {
        // The highlight takes precedence over the tint for choices picked before.
        if (i == cursor_) geo::blend_rect(fb, b.x, b.y, b.width, b.height, 200, 140, 40, 80);
        else if (seen(i, ctx)) geo::blend_rect(fb, b.x, b.y, b.width, b.height, 70, 90, 130, 80);
        else geo::blend_rect(fb, b.x, b.y, b.width, b.height, 40, 50, 80, 80);
        x = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{b.x} + 12, INT32_MAX));
        // The inset of 8 must match text_dy in draw, which decides from it what can reach the
        // frame.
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
        // Only the view is shortened, by one character at most; the cached text keeps its marker.
        if (text.starts_with('%')) text.remove_prefix(1);
    }
    // The block is named after the index, such as choice-0, and is cleared straight after drawing
    // so that later text is not put under this choice.
    ctx.text.set_layout_block("choice-" + std::to_string(i), TextRole::Choice);
    ctx.text.draw_styled_text(fb, x, y, text, style, ctx.content.replace_strings, 0, UINT32_MAX);
    ctx.text.clear_layout_block();
}

}  // namespace corvale
