/*
 * A paged grid of entries that are either seen or unseen, used as a picker when a script opened it
 * and otherwise as a catalogue with a detail panel. The seen state lives as bits in game
 * variables: enter finds those variables through the settings, and refresh copies the bits into
 * the entries on entry and again in each step that handles input. Hit testing and drawing share
 * the same page and box arithmetic, so a click lands on what is shown. Entry numbers given to or
 * taken from scripts count from 1, while the indices inside count from 0.
 */
#include "corvale/engine/modes/adventure_modes/zukan.hpp"

#include <algorithm>
#include <string>

#include "corvale/engine/vars.hpp"
#include "modes/adventure_modes/shared.hpp"

namespace corvale {

using namespace adventure_modes;

namespace {

// Bits used per variable, 0 to 29; entry 31 is therefore bit 0 of the second variable.
constexpr std::size_t kEntriesPerVar = 30;
constexpr const char* kSettings = "selectZukan";

std::int32_t at_least_one(std::int32_t v) { return v < 2 ? 1 : v; }
// Keeps a box large enough to see and click when the settings give zero or a negative size.
std::int32_t at_least_16(std::int32_t v) { return v < 17 ? 16 : v; }

}  // namespace

std::int64_t SelectZukanMode::per_page() const {
    // The product is 64-bit because both factors come from settings: 100000 by 100000 does not fit
    // 32 bits. The lower bound of 1 protects the divisions by the page size.
    return std::max<std::int64_t>(1, std::int64_t{columns_} * rows_);
}

std::size_t SelectZukanMode::pages() const {
    const auto p = static_cast<std::size_t>(per_page());
    // Rounds up: 65 entries at 20 per page give 84 / 20 = 4 pages. An empty list still counts as
    // one page, which the modulo in step relies on.
    return std::max<std::size_t>(1, (entries_.size() + p - 1) / p);
}

Rect SelectZukanMode::box(std::size_t slot) const {
    const auto columns = static_cast<std::size_t>(std::max(1, columns_));
    // The slot counts within the page, left to right and then down: with 5 columns, slot 7 is
    // column 2 of row 1.
    const auto c = static_cast<std::int64_t>(slot % columns);
    const auto r = static_cast<std::int64_t>(slot / columns);
    // Far boxes are pinned just past the coordinate range, where nothing draws or hits them.
    auto coordinate = [](std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -(1 << 30), 1 << 30)); };
    return Rect{coordinate(print_x_ + next_x_ * c), coordinate(print_y_ + next_y_ * r), size_x_, size_y_};
}

// Returns an index into the whole list, not a slot on the page; a pointer in the gaps between
// boxes gives none.
std::optional<std::size_t> SelectZukanMode::hit_test(std::int32_t x, std::int32_t y) const {
    const auto p = static_cast<std::size_t>(per_page());
    const std::size_t start = p * page_;
    // Dividing back shows whether p * page_ wrapped around; a wrapped start would point at entries
    // of another page.
    if (page_ != 0 && start / page_ != p) return std::nullopt;  // no such page
    if (start >= entries_.size()) return std::nullopt;
    // The last page may be partly filled: with 65 entries at 20 per page, page index 3 starts at
    // 60 and shows 5.
    const std::size_t shown = std::min(entries_.size() - start, p);
    for (std::size_t i = 0; i < shown; ++i) {
        if (inside(x, y, box(i))) return start + i;
    }
    return std::nullopt;
}

// Stops at the end of the list instead of wrapping, so the detail panel stays put when no later
// entry has been seen.
std::optional<std::size_t> SelectZukanMode::next_seen(std::size_t from) const {
    for (std::size_t i = from + 1; i < entries_.size(); ++i) {
        if (entries_[i].seen) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> SelectZukanMode::prev_seen(std::size_t from) const {
    // The test comes before the decrement, so the unsigned index cannot run below zero; starting
    // from entry 0 finds nothing.
    for (std::size_t i = std::min(from, entries_.size()); i-- > 0;) {
        if (entries_[i].seen) return i;
    }
    return std::nullopt;
}

void SelectZukanMode::apply_command(std::int32_t, std::span<const std::int32_t> args, ModeContext& ctx) {
    // Entry numbers start at 1; a zero or negative one would turn into a huge index after the
    // subtraction.
    if (args.empty() || args[0] < 1) return;
    const auto i = static_cast<std::size_t>(args[0] - 1);
    if (i < entries_.size()) entries_[i].seen = true;
    // The bit is stored as well as the flag because refresh rebuilds the flag from the variable.
    // Entry number 45 is index 44, so it sets bit 14 of the second variable. A number past the
    // list still sets its bit if a variable covers it.
    const std::size_t var = i / kEntriesPerVar;
    if (var < appear_vars_.size()) {
        const std::int32_t value = get_var(ctx.vars, appear_vars_[var]);
        set_var(ctx.vars, appear_vars_[var],
                static_cast<std::int32_t>(static_cast<std::uint32_t>(value) | (1u << (i % kEntriesPerVar))));
    }
}

// Needs loaded settings, which enter checks before calling. For the layout, the "zukan" key wins,
// then the shorter key, then the value already held.
void SelectZukanMode::read_settings(ModeContext& ctx) {
    const KeyValueList& s = *base_.settings;
    columns_ = at_least_one(s.get_int("zukanNumberX", s.get_int("kosuuX", columns_)));
    rows_ = at_least_one(s.get_int("zukanNumberY", s.get_int("kosuuY", rows_)));
    print_x_ = s.get_int("zukanPrintX", s.get_int("printX", print_x_));
    print_y_ = s.get_int("zukanPrintY", s.get_int("printY", print_y_));
    size_x_ = at_least_16(s.get_int("zukanSizeX", s.get_int("sizeX", size_x_)));
    size_y_ = at_least_16(s.get_int("zukanSizeY", s.get_int("sizeY", size_y_)));
    next_x_ = s.get_int("zukanNextX", s.get_int("nextX", next_x_));
    next_y_ = s.get_int("zukanNextY", s.get_int("nextY", next_y_));
    const auto count = static_cast<std::size_t>(capped_count(ctx, kSettings, "zukanNumber", s.get_int("zukanNumber", 0)));

    if (entries_.empty() && count > 0) {
        entries_.reserve(count);
        for (std::size_t n = 1; n <= count; ++n) {
            entries_.push_back(CatalogEntry{"Entry " + std::to_string(n), {}, std::nullopt,
                                            static_cast<std::uint32_t>(n - 1), false});
        }
    }

    const std::size_t total = std::max(count, entries_.size());
    if (total > 0) {
        // Rounds up so that the last few entries get a variable too: 65 entries need 94 / 30 = 3.
        const std::size_t vars_needed = (total + kEntriesPerVar - 1) / kEntriesPerVar;
        std::vector<std::uint64_t> list;
        bool resolved = false;
        for (std::size_t k = 1; k <= vars_needed; ++k) {
            std::optional<std::uint64_t> v = var_from_config(s, "appearVarName" + std::to_string(k), ctx.vars);
            // The first variable may also be given under the key without a number.
            if (!v && k == 1) v = var_from_config(s, "appearVarName", ctx.vars);
            if (v) {
                resolved = true;
                list.push_back(*v);
            } else if (appear_vars_.size() >= k) {
                list.push_back(appear_vars_[k - 1]);
            }
        }
        // The held list is replaced only when at least one key resolved; settings without such
        // keys leave it alone.
        if (resolved) appear_vars_ = std::move(list);
    }
    if (auto v = var_from_config(s, "returnVarName", ctx.vars)) return_var_ = v;
}

void SelectZukanMode::refresh(const Vars& vars) {
    // Entries past the last variable keep their flags: two variables cover 60 entries, so the last
    // five of 65 are not touched.
    const std::size_t covered = std::min(entries_.size(), appear_vars_.size() * kEntriesPerVar);
    for (std::size_t i = 0; i < covered; ++i) {
        entries_[i].seen = ((static_cast<std::uint32_t>(get_var(vars, appear_vars_[i / kEntriesPerVar])) >>
                             (i % kEntriesPerVar)) & 1u) != 0;
    }
}

void SelectZukanMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, kSettings);
    if (base_.settings) read_settings(ctx);
    // Has to follow the settings, which may have replaced both the entries and the variables it
    // reads. The page and the cursor are not reset, so a second visit opens where the last one
    // ended.
    refresh(ctx.vars);
    hovering_ = false;
    detail_open_ = false;
    entry_fade(base_);
}

StepResult SelectZukanMode::step(ModeContext& ctx) {
    if (auto during = step_preamble(base_)) return *during;
    const InputSnapshot& in = ctx.input;
    refresh(ctx.vars);

    // Backing out closes one level at a time: the detail panel first, and the screen on the next
    // press.
    if (backs_out(in)) {
        if (detail_open_) {
            detail_open_ = false;
            return stay(kCancelSound);
        }
        // Zero tells the reader of the variable that nothing was chosen, since a choice is stored
        // from 1 up.
        set_var(ctx.vars, return_var_, 0);
        return leave_with(base_, kCancelSound);
    }

    if (detail_open_) {
        if (left_click(in) || pressed(in, kEnterKey)) {
            detail_open_ = false;
            return stay(kDecideSound);
        }
        // With the panel open, the arrows walk through seen entries only, and the grid's own input
        // is not reached.
        std::optional<std::size_t> moved;
        if (pressed(in, kRightKey)) moved = next_seen(selected_);
        else if (pressed(in, kLeftKey)) moved = prev_seen(selected_);
        if (!moved) return stay();
        selected_ = *moved;
        return stay(kCursorSound);
    }

    const std::size_t pages = this->pages();
    const bool shift = pressed(in, kShiftKey);
    if (pressed(in, kTabKey) || in.wheel < 0) {
        page_ = (page_ + 1) % pages;
        return stay(kCursorSound);
    }
    if (shift || in.wheel > 0) {
        // Adding `pages` before subtracting keeps the unsigned value from wrapping: page 0 of 4
        // goes to (0 + 3) % 4 = 3.
        page_ = (page_ + pages - 1) % pages;
        return stay(kCursorSound);
    }

    const std::optional<std::size_t> hit = hit_test(in.pointer_x, in.pointer_y);
    hovering_ = hit.has_value();
    if (hit) {
        hovered_ = *hit;
        // The keyboard cursor follows the pointer, so Enter picks the entry last pointed at until
        // an arrow key moves on.
        cursor_ = *hit;
    }
    const std::size_t count = entries_.size();
    if (count > 0 && (pressed(in, kRightKey) || pressed(in, kLeftKey))) {
        cursor_ = pressed(in, kRightKey) ? (cursor_ + 1) % count : (cursor_ + count - 1) % count;
        // Brings the cursor's page into view: entry index 44 at 20 per page is on page index 2.
        page_ = cursor_ / static_cast<std::size_t>(per_page());
        return stay(kCursorSound);
    }

    std::optional<std::size_t> chosen;
    if (left_click(in)) {
        // A click outside the boxes leaves this empty and chooses nothing, even though the cursor
        // still rests on an entry.
        chosen = hit;
    } else if (pressed(in, kEnterKey) && cursor_ < count) {
        chosen = cursor_;
    }
    if (!chosen) return stay();
    // An unseen entry is refused before the return variable is written.
    if (!entries_[*chosen].seen) return stay(kCancelSound);
    set_var(ctx.vars, return_var_, static_cast<std::int32_t>(*chosen + 1));
    // A script only wants the number, so the screen closes; without one the choice opens the
    // detail panel.
    if (base_.called_from_script) return leave_with(base_, kDecideSound);
    detail_open_ = true;
    selected_ = *chosen;
    return stay(kDecideSound);
}

void SelectZukanMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    const auto w = static_cast<std::int32_t>(ctx.width);
    const auto h = static_cast<std::int32_t>(ctx.height);
    fill_screen(fb, rgb(20, 26, 40));
    const auto seen = static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const CatalogEntry& e) { return e.seen; }));
    label(ctx, 40, 20,
          "ZUKAN  " + std::to_string(seen) + "/" + std::to_string(entries_.size()) + "  Page " +
              std::to_string(page_ + 1) + "/" + std::to_string(pages()));

    const auto p = static_cast<std::size_t>(per_page());
    const std::size_t start = p * page_;
    // Guards against a wrapped or outdated page in the same way as hit_test.
    if ((page_ == 0 || start / page_ == p) && start < entries_.size()) {
        const std::size_t shown = std::min(entries_.size() - start, p);
        for (std::size_t i = 0; i < shown; ++i) {
            const std::size_t index = start + i;
            const CatalogEntry& e = entries_[index];
            const Rect b = box(i);
            const bool lit = index == cursor_ || (hovering_ && index == hovered_);
            // An unseen entry keeps its dark fill even under the cursor; only its frame shows the
            // highlight.
            const std::uint32_t fill = !e.seen ? bgr(34, 34, 42) : lit ? bgr(72, 110, 170) : bgr(40, 62, 98);
            draw_frame_box(fb, b, fill, lit ? bgr(255, 220, 100) : bgr(140, 160, 190));
            label(ctx, b.x + 8, b.y + 12, e.seen ? e.label : "???");
        }
    }

    if (detail_open_ && selected_ < entries_.size()) {
        // Leaves a margin of 60 on each side, so an 800 by 600 screen gets a panel of 680 by 480.
        // It comes after the grid in order to cover it.
        draw_frame_box(fb, Rect{60, 60, std::max(100, w - 120), std::max(100, h - 120)}, bgr(14, 22, 38),
                       bgr(240, 220, 140));
        label(ctx, 76, 76, entries_[selected_].label, 0, 0x96EBFF);
        label(ctx, 76, 112, entries_[selected_].second);
    }
    finish_draw(base_, fb);
}

}  // namespace corvale
