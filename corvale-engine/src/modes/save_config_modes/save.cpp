/*
 * Runs the screen on which a slot is picked for saving, reusing the load screen's pages, tabs and
 * drawing. Each step goes to whatever is on top: first the fade, then the comment box, then the
 * overwrite question, then the slot page. A picked slot passes through choose, which may open the
 * question, and open_comment_input, which may open the box. The last stage needed returns a Save
 * action with the slot number for the caller to carry out, and a typed comment waits in
 * pending_comment_.
 */
#include "corvale/engine/modes/save_config_modes.hpp"

#include "corvale/archive/vfs.hpp"
#include "corvale/core/encoding.hpp"
#include "modes/save_config_modes/shared.hpp"

namespace corvale {

using namespace save_config_modes;

std::optional<std::size_t> slot_block_at(const SlotScreenConfig& c, const SlotPage& page, std::int32_t px,
                                         std::int32_t py, bool last);

SaveMode::SaveMode() : LoadMode(true) {}

void SaveMode::close_input() { input_.reset(); }

void SaveMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "save");
    load_slot_config(config_, page_, base_, ctx.vfs, true);
    // A page number left from before may lie past the end of the settings just read: page 9 of 5
    // pages becomes 4. This has to come before refresh_slots, which lists that page.
    page_.page = std::min(page_.page, page_.page_count - 1);
    page_.cursor_shown = false;
    page_.question_open = false;
    close_input();
    pending_comment_.reset();
    confirm_.reset();
    refresh_slots(ctx);
    base_.begin_fade_in();
}

StepResult SaveMode::open_comment_input(std::uint64_t slot, const std::string& text) {
    if (!config_.comment_input) {
        return with_sound(StepResult::slot_action(StepCode::Save, slot), kDecideSound);
    }
    InputBox box(1, 1);
    InputBoxEntry& entry = box.entries[0];
    entry.x = 164;
    entry.y = 276;
    entry.byte_limit = 64;
    entry.size = 20;
    box.active = true;
    box.set_text(text);
    input_ = std::move(box);
    // The question and the cursor may refer to other slots by the time Enter is pressed, so the
    // box's slot is kept separately.
    input_slot_ = slot;
    return stay(true, kCursorSound);
}

// Asks first only if the slot is filled and warnings are on. A null entry counts as an empty slot
// and starts with a blank comment.
StepResult SaveMode::choose(const SlotEntry* entry, std::uint64_t slot) {
    if (entry != nullptr && entry->present && config_.warning) {
        page_.question_open = true;
        page_.question_slot = slot;
        confirm_.reset();
        return stay(true, kCursorSound);
    }
    return open_comment_input(slot, entry != nullptr ? entry->comment : std::string());
}

StepResult SaveMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    const InputSnapshot& in = ctx.input;

    if (input_) {
        if (has_key(in, kEscKey) || right_click(in)) {
            close_input();
            return stay(true, kCancelSound);
        }
        // Text is added before Enter is looked at, so characters arriving in the same step as
        // Enter still reach the comment. Esc is tested earlier and drops them.
        if (in.text) input_->type_text(*in.text);
        if (has_key(in, kEnterKey)) {
            comment_ = encoding::decode_auto(input_->text);
            pending_comment_ = comment_;
            const std::uint64_t slot = input_slot_;
            close_input();
            return with_sound(StepResult::slot_action(StepCode::Save, slot), kDecideSound);
        }
        const InputBoxEntry& entry = input_->entries[std::min(input_->current_entry, input_->entries.size() - 1)];
        // At least 1, so the remainder below never divides by zero. With 20 on and 10 off the
        // counter runs from 0 to 29.
        const std::int64_t period = std::max<std::int64_t>(std::int64_t{entry.blink_on} + entry.blink_off, 1);
        input_->blink_counter = static_cast<std::int32_t>((std::int64_t{input_->blink_counter} + 1) % period);
        return stay(true);
    }

    auto comment_of = [&](std::uint64_t slot) -> const SlotEntry* {
        for (const SlotEntry& e : page_.entries) {
            if (e.slot == slot) return &e;
        }
        return nullptr;
    };
    if (page_.question_open) {
        const std::uint64_t s = page_.question_slot;
        auto confirm = [&] {
            page_.question_open = false;
            // The question keeps just the slot number, so the old comment is looked up again to
            // prefill the box.
            const SlotEntry* e = comment_of(s);
            return open_comment_input(s, e != nullptr ? e->comment : std::string());
        };
        if (has_key(in, kEscKey)) {
            page_.question_open = false;
            return stay(true, kCancelSound);
        }
        if (has_key(in, kEnterKey)) return confirm();
        if (confirm_.cancel.update(in).state == 3) {
            page_.question_open = false;
            return stay(true, kCancelSound);
        }
        if (confirm_.ok.update(in).state == 3) return confirm();
        return stay(false);
    }

    if (right_click(in) || has_key(in, kEscKey)) return go_back();
    if (page_.tab == 0) {
        if (has_key(in, kLeftKey) || in.wheel > 0) return turn_page(false, ctx);
        if (has_key(in, kRightKey) || in.wheel < 0) return turn_page(true, ctx);
    }
    if (move_slot_cursor(page_, in)) return stay(true, kCursorSound);
    if (left_click(in)) {
        if (auto header = header_click(in, ctx)) return *header;
        if (auto i = slot_block_at(config_, page_, in.pointer_x, in.pointer_y, true)) {
            page_.cursor = *i;
            page_.cursor_shown = true;
            // Slots on tab 2 can be selected but not saved to by hand; Enter refuses them in the
            // same way below.
            if (page_.tab == 2) return stay(true, kCancelSound);
            const SlotEntry& e = page_.entries[*i];
            return choose(&e, e.slot);
        }
    } else if (auto i = slot_block_at(config_, page_, in.pointer_x, in.pointer_y, true)) {
        if (!page_.cursor_shown || page_.cursor != *i) {
            page_.cursor = *i;
            page_.cursor_shown = true;
            return stay(true);
        }
    }
    if (has_key(in, kEnterKey)) {
        if (page_.tab == 2) return stay(true, kCancelSound);
        const std::size_t index = page_.cursor_shown ? page_.cursor : 0;
        if (index < page_.entries.size()) return choose(&page_.entries[index], page_.entries[index].slot);
        // With no entry to take the number from, it is worked out from the page: index 3 on page 2
        // with 10 per page is slot 23.
        return open_comment_input(index + std::uint64_t{page_.per_page} * page_.page, std::string());
    }
    return stay(false);
}

void SaveMode::draw(ModeContext& ctx) {
    std::string question;
    // Slots count from 0 but are shown from 1, so slot 4 asks about NO.005.
    if (page_.question_open) question = "OVERWRITE DATA NO." + padded(page_.question_slot + 1, 3) + "?";
    draw_page(ctx, "SAVE", rgb(26, 20, 44), page_.question_open ? &question : nullptr, input_ ? &*input_ : nullptr);
}

}  // namespace corvale
