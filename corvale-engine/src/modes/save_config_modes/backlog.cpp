/*
 * Shows the log of past lines, scrolls through it, replays a line's voices and jumps back to a
 * line's scene. The scroll position lives in the shared log and counts lines back from the newest;
 * both stepping and drawing derive the visible range from it. Key and wheel moves change that
 * position and then realign the scroll bar, while bar moves are converted the other way. A jump
 * may first open a question that takes the input until it is answered. Entering must come first,
 * because it fits the bar and buttons to the screen size and returns the log to its newest page.
 */
#include "corvale/engine/modes/save_config_modes.hpp"

#include "corvale/audio/mixer.hpp"
#include "corvale/effect/stack.hpp"
#include "corvale/engine/backlog.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/text/font.hpp"
#include "modes/save_config_modes/shared.hpp"

namespace corvale {

using namespace save_config_modes;

namespace {

// A half-open range of log indices: first is shown, end is not, and equal values mean nothing is
// visible.
struct Window {
    std::size_t first = 0;
    std::size_t end = 0;
};

// The visible entries: the newest `lines` up to `back` lines before the newest.
Window visible_window(const Backlog& log) {
    // With 100 entries, 6 lines a page and a scroll of 10, end is 90 and first is 84. A scroll at
    // or past the size gives an empty range instead of wrapping below zero.
    const std::size_t n = log.size() > log.scroll ? log.size() - log.scroll : 0;
    const std::size_t first = n > log.lines_per_page ? n - log.lines_per_page : 0;
    return Window{first, n};
}

// The furthest scroll that still fills a page: 94 for 100 entries at 6 lines. A log that fits on
// one page can't scroll.
std::size_t scroll_range(const Backlog& log) {
    return log.size() > log.lines_per_page ? log.size() - log.lines_per_page : 0;
}

// Element i describes the i-th row on the screen, not log entry i; replay_voice takes the same row
// number.
std::vector<BacklogMode::VisibleLine> backlog_visible_lines(const Backlog& log) {
    std::vector<BacklogMode::VisibleLine> lines;
    const Window w = visible_window(log);
    for (std::size_t i = w.first; i < w.end; ++i) {
        const BacklogEntry& e = log.entries()[i];
        BacklogMode::VisibleLine line;
        line.has_voice = std::any_of(e.voice_names.begin(), e.voice_names.end(), [](const std::string& v) { return !v.empty(); });
        // The slot must be 0 or more as well, because a jump converts it to an unsigned number.
        line.can_jump = e.jump && e.scene_slot >= 0;
        line.scene_slot = e.scene_slot;
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

// Sets up a usable bar before settings are read. Without a configured bar, entering replaces the
// track's place and size but keeps the box size and the steps given here.
BacklogMode::BacklogMode() : confirm_(Rect{}, Rect{}) {
    base_.return_target = ModeId{3, 0};
    bar_.track_x = 756;
    bar_.track_y = 48;
    bar_.track_width = 20;
    bar_.track_height = 496;
    bar_.box_width = 20;
    bar_.box_height = 40;
    bar_.page_step = 6;
    bar_.wheel_step = 1;
    bar_.vertical = true;
}

// Leaves 56 pixels at the right for the scroll bar: width 800 with text at 100 gives 644. With
// less than 121 pixels after the text's left edge, a fixed 64 is used. The test is done in 64 bits
// so that a large text position can't overflow it.
std::int32_t BacklogMode::text_width(std::int32_t w) const {
    return std::int64_t{w} - text_x_ >= 121 ? w - text_x_ - 56 : 64;
}

void BacklogMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "backlog");
    bool bar_from_settings = false;
    if (base_.settings) {
        const KeyValueList& s = *base_.settings;
        text_x_ = std::max(s.get_int("printX", text_x_), 24);
        first_y_ = std::max(s.get_int("printY", first_y_), 48);
        line_step_ = std::max(s.get_int("nextY", line_step_), 16);
        jump_question_ = s.get_int("jumpWarningFlag", jump_question_ ? 1 : 0) != 0;
        // printGyo counts only when printLines is absent. A result of 0 or less keeps the log's
        // present page size.
        const std::int32_t lines = s.get_int("printLines", s.get_int("printGyo", 0));
        if (lines > 0) ctx.backlog.lines_per_page = static_cast<std::size_t>(lines);
        if (s.get_int("scrollBarUse", 0) != 0) {
            bar_ = ScrollBar::from_config("backlog", s);
            bar_from_settings = true;
        }
    }
    const std::int32_t w = static_cast<std::int32_t>(ctx.width);
    const std::int32_t h = static_cast<std::int32_t>(ctx.height);
    if (!bar_from_settings) {
        bar_.track_x = std::max(w - 44, 64);
        bar_.track_y = first_y_;
        bar_.track_width = 20;
        // At height 600 with the first line at 48 this gives 496; low screens still get 120.
        bar_.track_height = static_cast<std::int32_t>(std::max<std::int64_t>(std::int64_t{h} - first_y_ - 56, 120));
    }
    // Centres a 440 by 160 panel; on an 800 by 600 screen its corner is at 180, 220 and the OK
    // button at 250, 320.
    const std::int32_t cx = (w - 440) / 2;
    const std::int32_t cy = (h - 160) / 2;
    confirm_ = ConfirmButtons(Rect{cx + 70, cy + 100, 120, 36}, Rect{cx + 250, cy + 100, 120, 36});
    confirm_.reset();
    ctx.backlog.scroll = 0;
    highlight_shown_ = false;
    question_open_ = false;
    // Must follow the page size and the scroll reset, since the bar's range and position come from
    // both.
    sync_scroll_bar(ctx.backlog);
    base_.begin_fade_in();
}

// The bar counts from the oldest page and the scroll from the newest, so one is the range less the
// other: range 94 and scroll 10 put the bar at 84.
void BacklogMode::sync_scroll_bar(const Backlog& backlog) {
    const std::size_t u = scroll_range(backlog);
    const std::int32_t range = static_cast<std::int32_t>(std::min<std::size_t>(u, INT32_MAX));
    const std::size_t position = u > backlog.scroll ? u - backlog.scroll : 0;
    bar_.set_range(range, static_cast<std::int32_t>(std::min<std::size_t>(position, INT32_MAX)));
    // A key or wheel move ends a drag in progress.
    bar_.dragging = false;
}

// Takes a row of the visible page and returns false, leaving the playing voices alone, when the
// row is out of range or has no voice name. Otherwise it stops what is playing and starts the
// named voices together, each on the channel of its own index.
bool BacklogMode::replay_voice(std::size_t line, ModeContext& ctx) {
    const Window w = visible_window(ctx.backlog);
    if (line >= w.end - w.first) return false;
    const BacklogEntry& e = ctx.backlog.entries()[w.first + line];
    if (std::all_of(e.voice_names.begin(), e.voice_names.end(), [](const std::string& v) { return v.empty(); })) return false;
    VoicePlayer& voice = ctx.mixer.voice;
    voice.stop_all();
    for (std::int32_t k = 0; k < 4; ++k) {
        const std::string& name = e.voice_names[static_cast<std::size_t>(k)];
        if (name.empty()) continue;
        // A voice that cannot be found or installed is passed over.
        if (voice.load_file(k, ctx.vfs, name)) voice.start(k, false, 0);
    }
    return true;
}

StepResult BacklogMode::go_back(ModeContext& ctx) {
    ctx.mixer.voice.stop_all();
    return back_result(base_);
}

StepResult BacklogMode::jump(std::int32_t slot) {
    question_open_ = false;
    return with_sound(base_.finish_with(StepResult::slot_action(StepCode::Load, static_cast<std::uint64_t>(slot))),
                      kDecideSound);
}

StepResult BacklogMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    const InputSnapshot& in = ctx.input;
    Backlog& log = ctx.backlog;

    // While the question is open the list neither scrolls nor reacts to clicks, so the slot it
    // asks about stays the one that was clicked.
    if (question_open_) {
        if (has_key(in, kEscKey)) {
            question_open_ = false;
            return stay(true, kCancelSound);
        }
        if (has_key(in, kEnterKey)) return jump(question_slot_);
        if (confirm_.cancel.update(in).state == 3) {
            question_open_ = false;
            return stay(true, kCancelSound);
        }
        if (confirm_.ok.update(in).state == 3) return jump(question_slot_);
        return stay(false);
    }

    if (right_click(in) || has_key(in, kEscKey)) return go_back(ctx);
    const std::size_t u = scroll_range(log);
    if (const ScrollBar::Update moved = bar_.update(in); moved.changed) {
        // Turns the bar's position back into lines from the newest. The bar is not synchronised
        // here, as that would clear its dragging state and break off the drag.
        const std::int64_t back = static_cast<std::int64_t>(u) - moved.position;
        log.scroll = static_cast<std::size_t>(std::clamp<std::int64_t>(back, 0, static_cast<std::int64_t>(u)));
        return stay(true);
    }
    // A page size of 0 still moves by one line.
    const std::size_t page = std::max<std::size_t>(log.lines_per_page, 1);
    if (has_key(in, kLeftKey)) {
        // Left goes towards older lines and stops at the oldest full page.
        log.scroll = std::min(u, log.scroll + page);
        sync_scroll_bar(log);
        return stay(true, kPageSound);
    }
    if (has_key(in, kRightKey)) {
        // Compared before subtracting, because the unsigned scroll would wrap: from 4 with a page
        // of 6 it goes to 0.
        log.scroll = log.scroll > page ? log.scroll - page : 0;
        sync_scroll_bar(log);
        return stay(true, kPageSound);
    }
    if (in.wheel > 0 || has_key(in, kUpKey)) {
        log.scroll = std::min(u, log.scroll + 1);
        sync_scroll_bar(log);
        return stay(true);
    }
    if (in.wheel < 0 || has_key(in, kDownKey)) {
        // Wheeling down past the newest line closes the log without a system sound. The Down key
        // stays on the screen there.
        if (log.scroll == 0 && in.wheel < 0) {
            ctx.mixer.voice.stop_all();
            StepResult back = base_.end_screen();
            back.system_sound = kNoSystemSound;
            return back;
        }
        log.scroll = log.scroll > 0 ? log.scroll - 1 : 0;
        sync_scroll_bar(log);
        return stay(true);
    }

    const std::vector<VisibleLine> lines = backlog_visible_lines(log);
    const std::int32_t tw = text_width(static_cast<std::int32_t>(ctx.width));
    const bool click = left_click(in);
    std::optional<std::size_t> pointed;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Rows are placed exactly as draw places them; change both together, or the clickable
        // areas leave their pictures.
        const std::int64_t y = std::int64_t{first_y_} + std::int64_t{line_step_} * static_cast<std::int64_t>(i);
        if (y > INT32_MAX) break;
        const auto yi = static_cast<std::int32_t>(y);
        // The buttons are tested before the text area, so a click where they overlap goes to the
        // button.
        if (click && lines[i].has_voice && inside(in.pointer_x, in.pointer_y, kVoiceX, yi, kButtonWidth, kButtonHeight)) {
            replay_voice(i, ctx);
            return stay(true, kCursorSound);
        }
        if (click && lines[i].can_jump && inside(in.pointer_x, in.pointer_y, kJumpX, yi, kButtonWidth, kButtonHeight)) {
            if (jump_question_) {
                question_open_ = true;
                question_slot_ = lines[i].scene_slot;
                confirm_.reset();
                return stay(true, kCursorSound);
            }
            return jump(lines[i].scene_slot);
        }
        // The text area ends 4 pixels above the next row, and the highlight has the same height.
        if (inside(in.pointer_x, in.pointer_y, text_x_, yi, tw, line_step_ - 4)) {
            if (click && lines[i].has_voice) {
                replay_voice(i, ctx);
                return stay(true, kCursorSound);
            }
            pointed = i;
        }
    }
    if (pointed) {
        // Asks for a redraw only when the highlight appears or moves to another row, not while the
        // pointer rests on one.
        const bool changed = !highlight_shown_ || highlight_ != *pointed;
        highlight_shown_ = true;
        highlight_ = *pointed;
        return stay(changed);
    }
    // The pointer has left the rows, so one more redraw removes the old highlight.
    if (highlight_shown_) {
        highlight_shown_ = false;
        return stay(true);
    }
    return stay(false);
}

void BacklogMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    const std::int32_t w = static_cast<std::int32_t>(ctx.width);
    const std::int32_t h = static_cast<std::int32_t>(ctx.height);
    // The effect layers go down first and are then darkened, which keeps the scene visible behind
    // the log.
    ctx.effects.draw_range(fb, 0, static_cast<std::int32_t>(ctx.effects.layer_count()));
    geo::blend_rect(fb, 0, 0, w, h, 8, 10, 24, 82);
    text(ctx, 24, 14, "BACKLOG", 18, 0xFFFFFF);

    const Backlog& log = ctx.backlog;
    const Window win = visible_window(log);
    const std::int32_t tw = text_width(w);
    for (std::size_t i = 0; i + win.first < win.end; ++i) {
        const BacklogEntry& e = log.entries()[win.first + i];
        const std::int64_t y = std::int64_t{first_y_} + std::int64_t{line_step_} * static_cast<std::int64_t>(i);
        // Later rows lie further down, so the first one below the screen ends the loop.
        if (y > h) break;
        const auto yi = static_cast<std::int32_t>(y);
        if (highlight_shown_ && highlight_ == i) geo::blend_rect(fb, text_x_, yi, tw, line_step_ - 4, 60, 80, 120, 45);
        const bool voice = std::any_of(e.voice_names.begin(), e.voice_names.end(), [](const std::string& v) { return !v.empty(); });
        if (voice) {
            const Rect button{kVoiceX, yi, kButtonWidth, kButtonHeight};
            fill(fb, button, rgb(48, 110, 160));
            text_clipped(ctx, 36, yi + 5, "V", 14, 0xFFFFFF, button);
        }
        if (e.jump && e.scene_slot >= 0) {
            const Rect button{kJumpX, yi, kButtonWidth, kButtonHeight};
            fill(fb, button, rgb(150, 96, 42));
            text_clipped(ctx, 80, yi + 5, "J", 14, 0xFFFFFF, button);
        }
        // Clipped to the row's own rectangle, so long text reaches neither the scroll bar nor the
        // next row.
        text_clipped(ctx, text_x_ + 4, yi + 6, e.text, 16, e.colour & 0xFFFFFF, Rect{text_x_, yi, tw, line_step_});
    }

    fill(fb, bar_.track_rect(), rgb(32, 40, 60));
    fill(fb, bar_.box_rect(), rgb(120, 150, 210));

    if (question_open_) {
        // Slots are stored from 0 but shown from 1, so slot 0 is asked about as number 1.
        const std::string question = "JUMP TO SCENE SLOT " + padded(static_cast<std::uint64_t>(question_slot_) + 1, 3) + "?";
        draw_question_panel(ctx, confirm_, question, 30, static_cast<std::int32_t>(ctx.text.default_size()), 36, 22);
    }
    finish_frame(base_, fb);
}

}  // namespace corvale
