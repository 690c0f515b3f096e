/*
 * Lists the hint groups the player has unlocked and opens the chosen one. Entering builds the
 * groups from the settings once, and each step past the preamble re-reads their unlock variables,
 * so a group can appear while the list is open. Pointer and arrow keys move one shared cursor, and
 * a click or Enter stores the group's index in the content before changing mode. PrintHintMode
 * reads that index when it is entered.
 */
#include <algorithm>

#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/modes/adventure_modes/hints.hpp"
#include "corvale/engine/vars.hpp"
#include "modes/adventure_modes/settings_index.hpp"
#include "modes/adventure_modes/shared.hpp"

namespace corvale {
namespace {

using namespace adventure_modes;

constexpr std::string_view kSelectHintSettings = "selectHint";

std::string numbered(std::string_view head, std::size_t n, std::string_view tail = {}) {
    return std::string(head) + std::to_string(n) + std::string(tail);
}

// The entry of `e` after (or before) the cursor, wrapping; off the list, the second entry (or
// the only one) going on and the last going back.
std::size_t next_in(const std::vector<std::size_t>& e, std::size_t cursor, bool forward) {
    // The list must not be empty, as each path reads an entry; step returns early when no group is
    // available.
    const auto at = std::find(e.begin(), e.end(), cursor);
    if (forward) {
        if (at == e.end()) return e.size() > 1 ? e[1] : e[0];
        // With entries 0, 2, 3 going on from 3 gives 0, and going back from 0 gives 3.
        return std::next(at) == e.end() ? e.front() : *std::next(at);
    }
    if (at == e.end() || at == e.begin()) return e.back();
    return *std::prev(at);
}

}  // namespace

void SelectHintMode::build(ModeContext& ctx) {
    if (!groups_.empty() || !base_.settings) return;
    const SettingsIndex settings(*base_.settings);
    const std::int32_t count =
        capped_count(ctx, kSelectHintSettings, "groupNumber", settings.get_int("groupNumber", 0), kMaxGroups);
    for (std::int32_t i = 0; i < count; ++i) {
        Group g;
        // The index equals the group's position in groups_, and step relies on this when it looks
        // up a box by index.
        g.index = static_cast<std::size_t>(i);
        const std::size_t n = g.index + 1;
        const std::string* name = settings.find(numbered("groupName", n));
        g.name = name ? *name : numbered("Hint Group ", n);
        // Rows are 44 high on a step of 56, so the third group starts at y 80 + 112 = 192 with a
        // gap of 12 above it.
        g.rect = Rect{80, 80 + 56 * i, 400, 44};
        g.unlock_var = settings.var(numbered("group", n, "Flag"), ctx.vars);
        // The second spelling is tried only when the first names no variable: for group 2,
        // group2Flag and then groupFlagVar2. With neither, the group is available from the start.
        if (!g.unlock_var) g.unlock_var = settings.var(numbered("groupFlagVar", n), ctx.vars);
        groups_.push_back(std::move(g));
    }
}

void SelectHintMode::refresh(const ModeContext& ctx) {
    for (Group& g : groups_) g.available = !g.unlock_var || get_var(ctx.vars, *g.unlock_var) != 0;
}

void SelectHintMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, kSelectHintSettings);
    build(ctx);
    refresh(ctx);
    under_pointer_.reset();
    entry_fade(base_);
}

StepResult SelectHintMode::choose(ModeContext& ctx, std::size_t group) {
    // Stored counting from 0, unlike the numbers in the settings keys, which start at 1.
    ctx.content.selected_hint_group = static_cast<std::int32_t>(group);
    StepResult result = base_.finish_with(StepResult::change_mode(ModeId{35, 0}));
    result.system_sound = kDecideSound;
    return result;
}

StepResult SelectHintMode::step(ModeContext& ctx) {
    if (auto during = step_preamble(base_)) return *during;
    const InputSnapshot& in = ctx.input;
    refresh(ctx);
    if (backs_out(in)) return adventure_modes::leave_with(base_, kCancelSound);
    std::vector<std::size_t> e;
    for (const Group& g : groups_)
        if (g.available) e.push_back(g.index);
    // Backing out has been handled above, so the player can still leave an empty list.
    if (e.empty()) {
        under_pointer_.reset();
        return stay();
    }
    const auto hit = std::find_if(e.begin(), e.end(),
                                  [&](std::size_t i) { return inside(in.pointer_x, in.pointer_y, groups_[i].rect); });
    if (hit != e.end()) {
        under_pointer_ = *hit;
        cursor_ = *hit;
    } else {
        under_pointer_.reset();
    }
    // The pointer is handled first, so a key moves on from the group it rests on. On a following
    // step a pointer still resting there takes the cursor back.
    if (pressed(in, kDownKey)) {
        cursor_ = next_in(e, cursor_, true);
        return stay(kCursorSound);
    }
    if (pressed(in, kUpKey)) {
        cursor_ = next_in(e, cursor_, false);
        return stay(kCursorSound);
    }
    // A click counts only for the group under the pointer, not for the one at the cursor, and it
    // ends the step before Enter is looked at.
    if (left_click(in)) return under_pointer_ ? choose(ctx, *under_pointer_) : stay();
    // The cursor may rest on a group that is not available, which Enter must not open.
    if (pressed(in, kEnterKey) && std::find(e.begin(), e.end(), cursor_) != e.end()) return choose(ctx, cursor_);
    return stay();
}

void SelectHintMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    fill_screen(fb, rgb(24, 30, 36));
    label(ctx, 80, 30, "SELECT HINT", 0, bgr(255, 230, 140));
    for (const Group& g : groups_) {
        if (!g.available) continue;
        // Two rows can be lit at once, when a key has just moved the cursor away from the group
        // under the pointer.
        const bool lit = g.index == cursor_ || under_pointer_ == g.index;
        draw_frame_box(fb, g.rect, lit ? bgr(66, 110, 140) : bgr(36, 54, 70),
                       lit ? bgr(255, 225, 110) : bgr(255, 255, 255));
        label(ctx, g.rect.x + 12, g.rect.y + 12, g.name);
    }
    finish_draw(base_, fb);
}

}  // namespace corvale
