/*
 * Runs a screen on which the player picks one of the available heroines, with the answer written
 * to a script variable. Entering reads the settings and works out who is available; each step then
 * refreshes that from the variables before it looks at cancel, pointer, arrow keys, click and
 * Enter, in that order. The cursor and the pointer memory both hold indexes into the heroine list,
 * and a choice or a cancel writes the result before leaving.
 */
#include "corvale/engine/modes/adventure_modes/heroine.hpp"

#include <algorithm>

#include "corvale/engine/vars.hpp"
#include "modes/adventure_modes/shared.hpp"

namespace corvale {
namespace {

using namespace adventure_modes;

std::string numbered(std::string_view head, std::size_t n, std::string_view tail = {}) {
    return std::string(head) + std::to_string(n) + std::string(tail);
}

}  // namespace

// Current values serve as the defaults, so a key absent from the settings keeps what was there
// before.
void SelectHeroinMode::read_settings(ModeContext& ctx) {
    if (!base_.settings) return;
    const KeyValueList& s = *base_.settings;
    const std::int32_t max = base_.get_int("heroinPrintMax", print_max_);
    print_max_ = max < 2 ? 1 : std::min(max, kMaxHeroines);
    if (auto v = var_from_config(s, "returnVarName", ctx.vars)) result_var_ = v;
    const std::int32_t turn = base_.get_int("turnFrame", turn_frames_);
    turn_frames_ = turn < 2 ? 1 : turn;

    // The list is built once, and only if the settings mention heroines at all; later entries just
    // rebind variables.
    if (heroines_.empty()) {
        if (s.find("heroinPrintMax") == nullptr && s.find("heroinVarName1") == nullptr) return;
        for (std::int32_t i = 0; i < print_max_; ++i) {
            Heroine h;
            h.index = static_cast<std::size_t>(i);
            h.name = numbered("Heroine ", h.index + 1);
            // Four boxes to a row: i = 5 is column 1 of row 1, at x 220, y 300.
            h.rect = Rect{40 + 180 * (i % 4), 100 + 200 * (i / 4), 160, 180};
            h.var = var_from_config(s, numbered("heroinVarName", h.index + 1), ctx.vars);
            heroines_.push_back(std::move(h));
        }
        return;
    }
    // A later, smaller print maximum does not shorten the list; it only limits how many variables
    // are looked up again.
    const std::size_t n = std::min(heroines_.size(), static_cast<std::size_t>(print_max_));
    for (std::size_t i = 0; i < n; ++i)
        if (auto v = var_from_config(s, numbered("heroinVarName", i + 1), ctx.vars)) heroines_[i].var = v;
}

void SelectHeroinMode::refresh(const ModeContext& ctx) {
    for (Heroine& h : heroines_) {
        // A heroine without a variable is always available; otherwise a value of 0 hides her.
        h.available = !h.var || get_var(ctx.vars, *h.var) != 0;
        h.level = h.level_var ? get_var(ctx.vars, *h.level_var) : 0;
    }
}

std::vector<std::size_t> SelectHeroinMode::available() const {
    std::vector<std::size_t> e;
    for (const Heroine& h : heroines_)
        if (h.available) e.push_back(h.index);
    return e;
}

void SelectHeroinMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "selectHeroin");
    read_settings(ctx);
    refresh(ctx);
    // With nobody available the cursor stays where it was.
    if (const auto e = available(); !e.empty()) cursor_ = e.front();
    under_pointer_.reset();
    turn_counter_ = 0;
    entry_fade(base_);
}

StepResult SelectHeroinMode::choose(ModeContext& ctx, std::size_t heroine) {
    // Stored counting from 1, so that heroine 0 cannot be confused with the 0 that cancel writes.
    set_var(ctx.vars, result_var_, static_cast<std::int32_t>(heroine + 1));
    return adventure_modes::leave_with(base_, kDecideSound);
}

StepResult SelectHeroinMode::cancel(ModeContext& ctx) {
    set_var(ctx.vars, result_var_, 0);
    return adventure_modes::leave_with(base_, kCancelSound);
}

StepResult SelectHeroinMode::step(ModeContext& ctx) {
    if (auto during = step_preamble(base_)) return *during;
    const InputSnapshot& in = ctx.input;
    refresh(ctx);
    // After an arrow key, input is ignored while this runs down: a turnFrame of 3 swallows the
    // next three steps, cancel included.
    if (turn_counter_ >= 1) {
        --turn_counter_;
        return stay();
    }
    if (backs_out(in)) return cancel(ctx);
    const std::vector<std::size_t> e = available();
    if (e.empty()) return stay();

    bool already_under = false;
    const auto hit = std::find_if(e.begin(), e.end(),
                                  [&](std::size_t i) { return inside(in.pointer_x, in.pointer_y, heroines_[i].rect); });
    if (hit != e.end()) {
        // Moving onto a new box uses up the step, so a click made in that same step is not taken;
        // the pointer must already have been there.
        if (under_pointer_ != *hit) {
            under_pointer_ = *hit;
            cursor_ = *hit;
            return stay(kCursorSound);
        }
        already_under = true;
    } else {
        under_pointer_.reset();
    }

    // This is end() when the heroine under the cursor has become unavailable since.
    const auto at = std::find(e.begin(), e.end(), cursor_);
    if (pressed(in, kRightKey)) {
        // Both ends wrap: among 0, 2 and 3, Right from 3 goes to 0. From a lost cursor, Right
        // takes the second available one and Left the last.
        if (at == e.end()) cursor_ = e.size() > 1 ? e[1] : e[0];
        else cursor_ = std::next(at) == e.end() ? e.front() : *std::next(at);
        turn_counter_ = turn_frames_;
        return stay(kCursorSound);
    }
    if (pressed(in, kLeftKey)) {
        if (at == e.end() || at == e.begin()) cursor_ = e.back();
        else cursor_ = *std::prev(at);
        turn_counter_ = turn_frames_;
        return stay(kCursorSound);
    }
    if (left_click(in)) {
        if (already_under) return choose(ctx, *under_pointer_);
        return stay();
    }
    // The cursor may point at someone no longer available, whom Enter must not choose.
    if (pressed(in, kEnterKey) && at != e.end()) return choose(ctx, cursor_);
    return stay();
}

void SelectHeroinMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    fill_screen(fb, rgb(34, 20, 42));
    for (const Heroine& h : heroines_) {
        // Boxes keep their fixed places, so a hidden heroine leaves a gap.
        if (!h.available) continue;
        const bool at_cursor = h.index == cursor_;
        draw_frame_box(fb, h.rect, at_cursor ? bgr(130, 60, 140) : bgr(62, 34, 72),
                       at_cursor ? bgr(255, 220, 150) : bgr(170, 130, 190));
        label(ctx, h.rect.x + 10, h.rect.y + 10, h.name);
        label(ctx, h.rect.x + 10, h.rect.y + 38, "LV " + std::to_string(h.level), 0, bgr(255, 190, 210));
    }
    finish_draw(base_, fb);
}

}  // namespace corvale
