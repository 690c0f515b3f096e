/*
 * Shows the items the player holds, filtered by tab and split into pages, and lets one be used,
 * equipped or discarded. Counts live in script variables, so visible_items rebuilds the list from
 * them on every call instead of caching it. Within a step, the cursor moves and act all work on
 * the one list built there. A position in that list is rows_per_page_ * page_ + cursor_, and its
 * entry leads back to the item in the shared content.
 */
#include <string>

#include "corvale/archive/namelist.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/vars.hpp"
#include "modes/rpg_game_modes/shared.hpp"

namespace corvale {

using namespace rpg_game_modes;

namespace {

constexpr RowList kItemRows{40, 88, 360, 38, 44};

constexpr Rect kUse{440, 410, 96, 34};
constexpr Rect kEquip{548, 410, 96, 34};
constexpr Rect kDiscard{656, 410, 104, 34};

// Tab i doubles as filter value i. Draw paints the tabs from the same numbers, so a change here
// has to be made there too.
std::vector<Rect> tab_rects() {
    std::vector<Rect> rects;
    for (std::int32_t i = 0; i < 4; ++i) rects.push_back(Rect{40 + 100 * i, 46, 92, 26});
    return rects;
}

// Entry max(1, count) of a per-count list.
std::size_t count_slot(std::int32_t count) { return static_cast<std::size_t>(std::max(count, 1)); }

}  // namespace

// Names are stored per count: three pieces use entry 3, and a count below 1 uses entry 1. A count
// past the end of the list gives the error text. The reference points into the item or to the
// static string, so it must not outlive the item.
const std::string& PrintItemMode::display_name(const ItemEntry& item, std::int32_t count) {
    static const std::string kError = "エラー";
    const std::size_t slot = count_slot(count);
    return slot < item.display_names.size() ? item.display_names[slot] : kError;
}

PrintItemMode::PrintItemMode() : tabs_(tab_rects(), 0) {}

// Reads the settings, ties items to their count variables and goes back to the first row of the
// first page. The chosen tab is not reset here.
void PrintItemMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "printitem");
    if (base_.settings) {
        const KeyValueList& s = *base_.settings;
        bind_variable(s, "useResultVarName", ctx.vars, use_result_variable_);
        bind_variable(s, "equipVarName", ctx.vars, equip_variable_);
        // Both factors come from the game's file; their product is taken wide and kept in range.
        const std::int64_t x = std::max(1, s.get_int("itemBlockX", 1));
        const std::int64_t y = std::max(1, s.get_int("itemBlockY", 8));
        // Both factors are at least 1, so a page has at least one row and page_count can divide by
        // it. The defaults give 1 * 8 = 8 rows.
        rows_per_page_ = std::min<std::int64_t>(x * y, INT32_MAX);
    }
    for (ItemEntry& item : ctx.content.items) {
        // Numbers found here stay in the shared content, so a later entry skips the lookup. An
        // item whose name is unknown stays negative and is looked up by name again in
        // visible_items and act.
        if (item.count_variable >= 0) continue;
        if (auto n = ctx.vars.number_by_name(item.name); n && *n <= static_cast<std::uint32_t>(INT32_MAX)) {
            item.count_variable = static_cast<std::int32_t>(*n);
        }
    }
    page_ = 0;
    cursor_ = 0;
    base_.begin_fade_in();
}

std::vector<PrintItemMode::Visible> PrintItemMode::visible_items(const ModeContext& ctx) const {
    std::vector<Visible> out;
    const auto& items = ctx.content.items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ItemEntry& item = items[i];
        // Filter 0 is the tab for all types; the others show items whose type equals the tab's
        // index.
        if (filter_ != 0 && item.type != filter_) continue;
        const auto variable = entry_variable(ctx.vars, item.count_variable, item.name);
        if (!variable) continue;
        const std::int32_t count = ctx.vars.get(*variable);
        // Items without a variable or with a count below 1 are left out, so act can take one away
        // without going below zero.
        if (count >= 1) out.push_back(Visible{i, count});
    }
    return out;
}

// Applies the action to the item under the cursor and returns whether it was done, which chooses
// the sound in step.
bool PrintItemMode::act(Action action, const std::vector<Visible>& items, ModeContext& ctx) {
    const std::int64_t selected = rows_per_page_ * page_ + cursor_;
    // Using up an item shortens the list, so the cursor can be left past its end. With 8 rows a
    // page, page 2 and row 3 mean position 19, which needs at least 20 items.
    if (selected < 0 || selected >= static_cast<std::int64_t>(items.size())) return false;
    const Visible& v = items[static_cast<std::size_t>(selected)];
    const ItemEntry& item = ctx.content.items[v.index];
    if (action == Action::Equip) {
        // Equipping only reports the item's value to the script; the count stays as it was.
        write_variable(ctx.vars, equip_variable_, item.value);
        return true;
    }
    const auto count_variable = entry_variable(ctx.vars, item.count_variable, item.name);
    if (!count_variable) return false;
    // Use and discard both take one piece, but only use reports the item's value. v.count is still
    // current because the list was built in this same step.
    ctx.vars.set(*count_variable, v.count - 1);
    if (action == Action::Use) write_variable(ctx.vars, use_result_variable_, item.value);
    return true;
}

StepResult PrintItemMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    const InputSnapshot& in = ctx.input;
    if (cancel_input(in)) return leave_screen(base_, kCancelSound);

    // A tab change ends the step before the list is built, since the old page and row mean nothing
    // under the new filter.
    if (auto [changed, index] = tabs_.update(in); changed) {
        filter_ = static_cast<std::int32_t>(index);
        page_ = 0;
        cursor_ = 0;
        return stay(true, kPageSound);
    }

    const std::vector<Visible> items = visible_items(ctx);
    const auto count = static_cast<std::int64_t>(items.size());
    // This call also pulls page_ back into range when the list has shrunk, even if it returns
    // None. The row test and act below rely on that.
    if (const ListMove move = move_in_list(in, count, rows_per_page_, page_, cursor_); move != ListMove::None) {
        return stay(true, move == ListMove::Page ? kPageSound : kCursorSound);
    }
    if (left_click(in)) {
        // A click on a row only selects it. A click outside the rows falls through to the buttons.
        if (const std::int64_t r = row_at(kItemRows, in, rows_on_page(count, rows_per_page_, page_)); r >= 0) {
            cursor_ = r;
            return stay(true, kCursorSound);
        }
    }

    std::optional<Action> action;
    if (left_click(in) && hit(in, kUse)) action = Action::Use;
    else if (left_click(in) && hit(in, kEquip)) action = Action::Equip;
    else if (left_click(in) && hit(in, kDiscard)) action = Action::Discard;
    else if (has_key(in, kEnterKey)) action = Action::Use;
    if (action) return stay(true, act(*action, items, ctx) ? kDecideSound : kCancelSound);
    return stay(false);
}

void PrintItemMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    fill_screen(fb, 0x181E1A);
    label(ctx, 40, 14, "ITEMS");
    static constexpr const char* kTabLabels[4] = {"ALL", "TYPE 1", "TYPE 2", "TYPE 3"};
    for (std::int32_t i = 0; i < 4; ++i) {
        const std::int32_t x = 40 + 100 * i;
        fb.fill_rect(x, 46, 92, 26, i == filter_ ? 0x468260u : 0x28342Eu);
        label(ctx, x + 12, 51, kTabLabels[i]);
    }

    const std::vector<Visible> items = visible_items(ctx);
    const auto count = static_cast<std::int64_t>(items.size());
    const std::int64_t first = rows_per_page_ * page_;
    // With 20 items and 8 rows a page, page 2 starts at 16 and has 4 rows, so first + r stays
    // inside the list. A page past the end has none.
    const std::int64_t rows = rows_on_page(count, rows_per_page_, page_);
    for (std::int64_t r = 0; r < rows; ++r) {
        const Visible& v = items[static_cast<std::size_t>(first + r)];
        const ItemEntry& item = ctx.content.items[v.index];
        // The settings can ask for a very large page, so the row's position is computed in 64 bits
        // and clamped.
        const auto y = clamp_i32(kItemRows.y + kItemRows.step * r);
        fb.fill_rect(kItemRows.x, y, kItemRows.width, kItemRows.height, r == cursor_ ? 0x406C54u : 0x26302Cu);
        label(ctx, 52, clamp_i32(std::int64_t{y} + 10), display_name(item, v.count) + "  x" + std::to_string(v.count));
    }

    fb.fill_rect(430, 88, 330, 300, 0x202824);
    // The row may be gone since the last step, in which case the detail panel stays empty.
    if (cursor_ >= 0 && cursor_ < rows) {
        const Visible& v = items[static_cast<std::size_t>(first + cursor_)];
        const ItemEntry& item = ctx.content.items[v.index];
        label(ctx, 446, 104, display_name(item, v.count) + " (x" + std::to_string(v.count) + ")", text_rgb(255, 235, 160));
        const std::size_t slot = count_slot(v.count);
        if (slot < item.descriptions.size()) {
            const auto& lines = item.descriptions[slot];
            for (std::size_t i = 0; i < lines.size(); ++i) {
                // An absent line draws nothing but still takes its 26 pixels, so the lines after
                // it keep their places.
                if (lines[i]) label(ctx, 446, clamp_i32(144 + 26 * static_cast<std::int64_t>(i)), *lines[i]);
            }
        }
    }

    const std::pair<Rect, const char*> buttons[3] = {{kUse, "USE"}, {kEquip, "EQUIP"}, {kDiscard, "DISCARD"}};
    static constexpr std::uint32_t kColours[3] = {0x3A8056, 0x3A6094, 0x8E3C3C};
    for (std::size_t i = 0; i < 3; ++i) {
        const Rect& r = buttons[i].first;
        fb.fill_rect(r.x, r.y, r.width, r.height, kColours[i]);
        label(ctx, r.x + 14, r.y + 9, buttons[i].second);
    }
    finish_frame(base_, fb);
}

}  // namespace corvale
