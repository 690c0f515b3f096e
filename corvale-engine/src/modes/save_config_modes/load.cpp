/*
 * Runs the slot screen for loading: it lists save slots by tab and page, follows pointer and keys,
 * and ends by returning a Load action with the chosen slot number. The state lives in page_, and
 * its entries describe just the current tab and page, so refresh_slots has to follow each change
 * of either. When config_.warning is set, choosing a filled slot opens a question first, and only
 * its confirmation returns the action.
 */
#include "corvale/engine/modes/save_config_modes.hpp"

#include "corvale/archive/vfs.hpp"
#include "corvale/save/slot.hpp"
#include "modes/save_config_modes/shared.hpp"

namespace corvale {

using namespace save_config_modes;

LoadMode::LoadMode() : LoadMode(false) {}

// Save mode starts with the warning on and load mode with it off. The button rectangles are fixed
// and equal those that the settings screen computes for 800 by 600.
LoadMode::LoadMode(bool is_save)
    : is_save_(is_save), confirm_(Rect{250, 320, 120, 36}, Rect{430, 320, 120, 36}) {
    config_.warning = is_save;
    base_.return_target = ModeId{3, 0};
}

// Reads tab and page from page_ and replaces its entries to match, so both have to be final before
// the call.
void LoadMode::refresh_slots(ModeContext& ctx) {
    list_slots_into(page_.entries, config_, page_, ctx.save_storage, ctx.save_naming);
}

// Hides the cursor and closes the question, since both refer to the slots of the tab being left.
void LoadMode::select_tab(std::int32_t tab, ModeContext& ctx) {
    page_.tab = tab;
    page_.cursor_shown = false;
    page_.question_open = false;
    refresh_slots(ctx);
}

// The slot configuration is loaded before the page is clamped, because it supplies the page count,
// and the list comes last because it depends on the page.
void LoadMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "load");
    load_slot_config(config_, page_, base_, ctx.vfs, false);
    page_.page = std::min(page_.page, page_.page_count - 1);
    page_.cursor_shown = false;
    page_.question_open = false;
    confirm_.reset();
    refresh_slots(ctx);
    base_.begin_fade_in();
}

StepResult LoadMode::go_back() { return back_result(base_); }

// Restores nothing itself: the slot number travels in the returned result, and the caller acts on
// it.
StepResult LoadMode::load(std::uint64_t slot) {
    return with_sound(base_.finish_with(StepResult::slot_action(StepCode::Load, slot)), kDecideSound);
}

StepResult LoadMode::turn_page(bool forward, ModeContext& ctx) {
    // Treating a count of 0 as 1 avoids a modulo by zero. Paging wraps both ways: with 10 pages,
    // back from page 0 gives 9 and forward from 9 gives 0.
    const std::uint32_t count = std::max<std::uint32_t>(page_.page_count, 1);
    page_.page = forward ? (page_.page + 1) % count : (page_.page + count - 1) % count;
    refresh_slots(ctx);
    return stay(true, kPageSound);
}

// An empty result means the click hit nothing in the header, and step goes on to test the slot
// blocks with it.
std::optional<StepResult> LoadMode::header_click(const InputSnapshot& in, ModeContext& ctx) {
    const std::int32_t px = in.pointer_x;
    const std::int32_t py = in.pointer_y;
    // Both ends of these ranges count as inside. A click in a gap, such as x 130 between the first
    // two tabs, falls through to the configured buttons.
    if (config_.built_in_header() && py >= 44 && py <= 71) {
        static constexpr std::int32_t kTabs[3][2] = {{40, 127}, {134, 215}, {222, 299}};
        for (std::int32_t t = 0; t < 3; ++t) {
            if (px >= kTabs[t][0] && px <= kTabs[t][1]) {
                select_tab(t, ctx);
                return stay(true, kPageSound);
            }
        }
        if (page_.tab == 0 && px >= 350 && px <= 417) return turn_page(false, ctx);
        if (page_.tab == 0 && px >= 542 && px <= 609) return turn_page(true, ctx);
    }
    if (config_.back.hit(px, py)) return go_back();
    if (config_.up.hit(px, py)) return turn_page(false, ctx);
    if (config_.down.hit(px, py)) return turn_page(true, ctx);
    return std::nullopt;
}

namespace {

// The block of entry i, in 64 bits so that no setting can overflow it.
bool in_block(const SlotScreenConfig& c, std::size_t i, std::int32_t px, std::int32_t py) {
    // Entries fill row by row: with 2 columns, entry 3 is in column 1 of row 1. The column count
    // must not be 0, since it divides here.
    const std::int64_t column = static_cast<std::int64_t>(i % static_cast<std::size_t>(c.columns));
    const std::int64_t row = static_cast<std::int64_t>(i / static_cast<std::size_t>(c.columns));
    const std::int64_t x = std::int64_t{c.print_x} + column * c.next_x;
    const std::int64_t y = std::int64_t{c.print_y} + row * c.next_y;
    return px >= x && py >= y && px < x + c.block_width && py < y + c.block_height;
}

}  // namespace

// Which block the pointer is in: the first (load) or the last (save) that contains it.
std::optional<std::size_t> slot_block_at(const SlotScreenConfig& c, const SlotPage& page, std::int32_t px,
                                         std::int32_t py, bool last) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < page.entries.size(); ++i) {
        if (!in_block(c, i, px, py)) continue;
        found = i;
        // Blocks overlap when the step between them is smaller than their size, and then several
        // can contain the pointer. Stopping here picks the lowest index; running on picks the
        // highest.
        if (!last) break;
    }
    return found;
}

StepResult LoadMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    const InputSnapshot& in = ctx.input;

    if (page_.question_open) {
        // The slot was fixed when the question opened, so the answer does not depend on where the
        // cursor is now.
        const std::uint64_t s = page_.question_slot;
        if (has_key(in, kEscKey)) {
            page_.question_open = false;
            return stay(true, kCancelSound);
        }
        if (has_key(in, kEnterKey)) {
            page_.question_open = false;
            return load(s);
        }
        if (confirm_.cancel.update(in).state == 3) {
            page_.question_open = false;
            return stay(true, kCancelSound);
        }
        if (confirm_.ok.update(in).state == 3) {
            page_.question_open = false;
            return load(s);
        }
        return stay(false);
    }

    if (right_click(in) || has_key(in, kEscKey)) return go_back();
    // Paging by key or wheel works on the first tab only; turning the wheel up goes back a page.
    if (page_.tab == 0) {
        if (has_key(in, kLeftKey) || in.wheel > 0) return turn_page(false, ctx);
        if (has_key(in, kRightKey) || in.wheel < 0) return turn_page(true, ctx);
    }
    if (move_slot_cursor(page_, in)) return stay(true, kCursorSound);
    if (left_click(in)) {
        if (auto header = header_click(in, ctx)) return *header;
        if (auto i = slot_block_at(config_, page_, in.pointer_x, in.pointer_y, false)) {
            page_.cursor = *i;
            page_.cursor_shown = true;
            const SlotEntry& e = page_.entries[*i];
            // The cursor has already moved to the empty slot, but nothing is loaded and the cancel
            // sound answers.
            if (!e.present) return stay(true, kCancelSound);
            if (config_.warning) {
                page_.question_open = true;
                page_.question_slot = e.slot;
                confirm_.reset();
                return stay(true, kCursorSound);
            }
            return load(e.slot);
        }
    } else if (auto i = slot_block_at(config_, page_, in.pointer_x, in.pointer_y, true)) {
        // Only entering another block counts as a change. A pointer resting in the same block
        // falls through, so Enter still works there.
        if (!page_.cursor_shown || page_.cursor != *i) {
            page_.cursor = *i;
            page_.cursor_shown = true;
            return stay(true);
        }
    }
    if (has_key(in, kEnterKey)) {
        // Without a visible cursor, Enter acts on the first slot of the page.
        const std::size_t index = page_.cursor_shown ? page_.cursor : 0;
        std::uint64_t slot = 0;
        bool present = false;
        if (index < page_.entries.size()) {
            slot = page_.entries[index].slot;
            present = page_.entries[index].present;
        } else {
            // With no listed entry at this index, the slot number is worked out from the page and
            // storage is asked directly: index 3 on page 2 with 10 slots per page is slot 23.
            slot = index + std::uint64_t{page_.per_page} * page_.page;
            present = ctx.save_storage.exists(GameSave::path(ctx.save_naming, slot));
        }
        if (!present) return stay(true, kCancelSound);
        if (config_.warning) {
            page_.question_open = true;
            page_.question_slot = slot;
            confirm_.reset();
            return stay(true, kCursorSound);
        }
        return load(slot);
    }
    return stay(false);
}

void LoadMode::draw(ModeContext& ctx) {
    std::string question;
    // Slots count from 0 but are shown from 1, so slot 6 is asked about as number 7.
    if (page_.question_open) question = "LOAD DATA NO." + padded(page_.question_slot + 1, 3) + "?";
    draw_page(ctx, "LOAD", rgb(20, 26, 44), page_.question_open ? &question : nullptr, nullptr);
}

}  // namespace corvale
