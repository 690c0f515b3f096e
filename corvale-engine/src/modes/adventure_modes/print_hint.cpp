/*
 * Shows the hints of one group as pages of boxes, with locked hints kept blank. Entering reads the
 * grid size, builds all groups from the settings once and takes the group to show from the
 * content's selected hint group, which SelectHintMode sets. Steps past the preamble then update
 * the locks of that group and turn pages. Hint texts are stored raw and made readable only when
 * draw first needs their page, so unseen pages cost no decoding there.
 */
#include <algorithm>
#include <cstdio>

#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/modes/adventure_modes/hints.hpp"
#include "corvale/engine/vars.hpp"
#include "modes/adventure_modes/settings_index.hpp"
#include "modes/adventure_modes/shared.hpp"
#include "modes/shown_text.hpp"

namespace corvale {
namespace {

using namespace adventure_modes;

constexpr std::string_view kPrintHintSettings = "printHint";

// Builds the spellings of a hint's keys: for group 2 and hint 3 they are hint2filename3,
// hint2_3Filename and hint2flag3.
std::string hint_key(std::size_t group, std::string_view middle, std::size_t hint, std::string_view tail = {}) {
    return "hint" + std::to_string(group) + std::string(middle) + std::to_string(hint) + std::string(tail);
}

}  // namespace

PrintHintMode::Text::Text(std::string_view raw, bool plain, std::optional<TextEncoding> encoding)
    : raw_(raw), plain_(plain), encoding_(encoding) {}

// As the settings list decodes a value: with the file's encoding once it is decided.
std::string PrintHintMode::Text::decoded() const {
    if (plain_) return raw_;
    return encoding_ ? encoding::decode_with(*encoding_, as_bytes(raw_)) : encoding::decode_auto(as_bytes(raw_));
}

bool PrintHintMode::Text::empty() const { return plain_ ? raw_.empty() : decoded().empty(); }

std::string PrintHintMode::Text::shown() const {
    std::string scratch;
    // The result is copied into a string of its own because scratch ends with this function.
    return std::string(modes::shown_start(raw_, plain_, encoding_, modes::kShownValueBytes, scratch));
}

PrintHintMode::PrintHintMode() { base_.return_target = ModeId{33, 0}; }

void PrintHintMode::call_with_args(std::span<const std::int32_t> args, ModeContext&) {
    args_.assign(args.begin(), args.end());
    // A group given here lasts only until enter, which sets group_ again from the content.
    if (!args.empty() && args[0] >= 0) group_ = args[0];
}

void PrintHintMode::build(ModeContext& ctx) {
    // Groups are built once. Without settings the list stays empty, so a later enter can still
    // fill it.
    if (!groups_.empty() || !base_.settings) return;
    const SettingsIndex settings(*base_.settings);
    const std::int32_t count =
        capped_count(ctx, kPrintHintSettings, "hintAllNumber", settings.get_int("hintAllNumber", 0), kMaxGroups);
    std::int32_t budget = kMaxHints;
    bool budget_told = false;
    for (std::int32_t g = 1; g <= count; ++g) {
        const std::string key = "hint" + std::to_string(g) + "Number";
        std::int32_t n = capped_count(ctx, kPrintHintSettings, key, settings.get_int(key, 1), kMaxHintsPerGroup);
        if (n > budget) {
            // All groups together hold at most kMaxHints; say so once, where it bites.
            if (!budget_told) capped_count(ctx, kPrintHintSettings, key, n, budget);
            budget_told = true;
            // With 5 hints left, a group asking for 8 gets 5 and the following ones get 0. Those
            // groups are still added empty, so a group's index keeps matching its number in the
            // settings.
            n = budget;
        }
        budget -= n;
        std::vector<Hint> hints;
        hints.reserve(static_cast<std::size_t>(n));
        for (std::int32_t m = 1; m <= n; ++m) {
            const auto gs = static_cast<std::size_t>(g);
            const auto ms = static_cast<std::size_t>(m);
            Hint h;
            h.label = "Hint " + std::to_string(g) + "-" + std::to_string(m);
            // The numbered filename key is tried first and the underscore form only if that is
            // missing. A hint with neither keeps an empty text but still takes its place on the
            // page.
            auto text = settings.find_raw(hint_key(gs, "filename", ms));
            if (!text) text = settings.find_raw(hint_key(gs, "_", ms, "Filename"));
            if (text) h.text = Text(text->bytes, text->plain, settings.encoding());
            h.unlock_var = settings.var(hint_key(gs, "flag", ms), ctx.vars);
            hints.push_back(std::move(h));
        }
        groups_.push_back(std::move(hints));
    }
}

const std::vector<PrintHintMode::Hint>* PrintHintMode::current() const {
    // group_ counts from 0 and may exceed the groups in the settings. Callers then get null, which
    // page_count takes as no hints and draw as a title alone.
    if (group_ < 0 || static_cast<std::size_t>(group_) >= groups_.size()) return nullptr;
    return &groups_[static_cast<std::size_t>(group_)];
}

void PrintHintMode::refresh(const ModeContext& ctx) {
    if (groups_.empty() || group_ < 0 || static_cast<std::size_t>(group_) >= groups_.size()) return;
    // Only the current group is updated. A hint without an unlock variable is open from the start.
    for (Hint& h : groups_[static_cast<std::size_t>(group_)])
        h.open = !h.unlock_var || get_var(ctx.vars, *h.unlock_var) != 0;
}

std::int64_t PrintHintMode::per_page() const {
    // Multiplied in 64 bits because both sizes come from the settings. A product of 0 becomes 1,
    // since page_count divides by this.
    const std::int64_t n = std::int64_t{columns_} * rows_;
    return n == 0 ? 1 : n;
}

std::int32_t PrintHintMode::page_count() const {
    const std::vector<Hint>* hints = current();
    const auto n = hints ? static_cast<std::int64_t>(hints->size()) : 0;
    // Rounds up: 7 hints at 3 to a page give (7 + 2) / 3 = 3 pages. No hints still give 1 page.
    return static_cast<std::int32_t>(std::max<std::int64_t>((n + per_page() - 1) / per_page(), 1));
}

void PrintHintMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, kPrintHintSettings);
    if (base_.settings) {
        const std::int32_t x = base_.get_int("picNumX", columns_);
        const std::int32_t y = base_.get_int("picNumY", rows_);
        // Both sizes are kept at 1 or more; draw divides by columns_ to place the boxes.
        columns_ = x < 2 ? 1 : x;
        rows_ = y < 2 ? 1 : y;
    }
    build(ctx);
    // The group has to be set before refresh, which updates only the group it points to.
    group_ = std::max(ctx.content.selected_hint_group, 0);
    page_ = 0;
    refresh(ctx);
    entry_fade(base_);
}

StepResult PrintHintMode::step(ModeContext& ctx) {
    if (auto during = step_preamble(base_)) return *during;
    const InputSnapshot& in = ctx.input;
    refresh(ctx);
    if (backs_out(in)) return adventure_modes::leave_with(base_, kCancelSound);
    const std::int32_t pages = page_count();
    if (in.new_keys.empty() || pages == 1) return stay();
    if (pressed(in, kTabKey) || pressed(in, kRightKey)) {
        page_ = (page_ + 1) % pages;
        return stay(kCursorSound);
    }
    if (pressed(in, kShiftKey) || pressed(in, kLeftKey)) {
        // Adding pages first keeps the remainder from going negative: page 0 of 3 goes back to
        // page 2.
        page_ = (page_ + pages - 1) % pages;
        return stay(kCursorSound);
    }
    return stay();
}

void PrintHintMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    fill_screen(fb, rgb(20, 26, 38));
    char title[96];
    std::snprintf(title, sizeof title, "HINT GROUP %lld  (%d/%d)", static_cast<long long>(group_) + 1, page_ + 1,
                  page_count());
    label(ctx, 40, 20, title, 0, bgr(255, 230, 140));
    if (const std::vector<Hint>* hints = current()) {
        // The last page may be short: page 1 with 4 to a page and 6 hints covers indices 4 and 5.
        const std::int64_t first = std::int64_t{page_} * per_page();
        const std::int64_t last = std::min<std::int64_t>(first + per_page(), static_cast<std::int64_t>(hints->size()));
        // Draw runs repeatedly, so texts are prepared again only when the group or page changes.
        // Locked hints get an entry too, which keeps shown_ in line with the position on the page
        // when one unlocks while visible.
        if (shown_page_ != std::pair{group_, page_}) {
            shown_.clear();
            for (std::int64_t k = first; k < last; ++k) shown_.push_back((*hints)[static_cast<std::size_t>(k)].text.shown());
            shown_page_ = std::pair{group_, page_};
        }
        for (std::int64_t k = first; k < last; ++k) {
            const Hint& h = (*hints)[static_cast<std::size_t>(k)];
            const std::int64_t i = k - first;
            // The position counts from the page's first hint: with 2 columns, i = 3 lands at x 400
            // and y 284. The sums are 64-bit and clamped because the column count has no upper
            // limit here.
            const std::int32_t x = clamp32(40 + 360 * (i % columns_));
            const std::int32_t y = clamp32(64 + 220 * (i / columns_));
            if (h.open) {
                draw_frame_box(fb, Rect{x, y, 340, 200}, bgr(34, 52, 78), bgr(160, 190, 225));
                label(ctx, x + 12, y + 12, h.label, 0, bgr(255, 235, 150));
                label(ctx, x + 12, y + 44, shown_[static_cast<std::size_t>(i)]);
            } else {
                draw_frame_box(fb, Rect{x, y, 340, 200}, bgr(36, 36, 44), bgr(160, 190, 225));
                label(ctx, x + 12, y + 84, "LOCKED", 0, bgr(140, 140, 150));
            }
        }
    }
    finish_draw(base_, fb);
}

}  // namespace corvale
