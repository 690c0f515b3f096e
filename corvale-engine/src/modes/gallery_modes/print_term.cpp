// The glossary: its term list, categories and order, and the screen.

#include <algorithm>

#include "corvale/engine/modes/gallery_records.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/audio/mixer.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/modes/gallery_modes.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/save/sysfile.hpp"
#include "corvale/text/font.hpp"
#include "modes/gallery_modes/shared.hpp"
#include "modes/shown_text.hpp"

namespace corvale {

namespace glossary {

namespace {

// The admitted entries in name order, equal names in list order. An index sort with the entry
// number as the tie-break gives the stable order without the merge buffer a stable sort takes,
// and a list already in order (every name equal, say) is left as read.
template <class TypeOf, class NameOf>
std::vector<std::uint32_t> order_entries(std::size_t count, std::span<const std::int32_t> category, TypeOf type_of,
                                         NameOf name_of) {
    // Counted first: a growing list would hold its old and new storage at once at its largest.
    std::size_t admitted = 0;
    for (std::size_t i = 0; i < count; ++i) admitted += admits(category, type_of(i)) ? 1 : 0;
    std::vector<std::uint32_t> order;
    order.reserve(admitted);
    for (std::size_t i = 0; i < count; ++i) {
        if (admits(category, type_of(i))) order.push_back(static_cast<std::uint32_t>(i));
    }
    std::string scratch_a, scratch_b;
    const auto before = [&](std::uint32_t a, std::uint32_t b) {
        const int c = compare_names_folded(name_of(a, scratch_a), name_of(b, scratch_b));
        return c != 0 ? c < 0 : a < b;
    };
    if (!std::is_sorted(order.begin(), order.end(), before)) std::sort(order.begin(), order.end(), before);
    return order;
}

}  // namespace

std::int32_t TermList::type(std::size_t i) const {
    std::string scratch;
    return decimal_or_zero(tokens_.text(4 * i + 1, scratch));
}

TermEntry TermList::entry(std::size_t i) const {
    TermEntry term;
    term.name = tokens_[4 * i];
    term.type = decimal_or_zero(tokens_[4 * i + 1]);
    term.second = decimal_or_zero(tokens_[4 * i + 2]);
    term.text_name = tokens_[4 * i + 3];
    term.position = i;
    return term;
}

bool admits(std::span<const std::int32_t> category, std::int32_t type) {
    bool all_zero = true;
    for (std::int32_t number : category) {
        if (number == 0) continue;
        all_zero = false;
        if (number == type) return true;
    }
    return all_zero;
}

std::vector<std::uint32_t> visible_order(const TermList& terms, std::span<const std::int32_t> category) {
    return order_entries(
        terms.size(), category, [&](std::size_t i) { return terms.type(i); },
        [&](std::size_t i, std::string& scratch) { return terms.name(i, scratch); });
}

}  // namespace glossary

namespace {

constexpr std::int32_t kRowX = 48, kRowY = 112, kRowStep = 38, kRowWidth = 300, kRowHeight = 34;
constexpr gallery_modes::ListRows kRows{kRowX, kRowY, kRowStep, kRowWidth, kRowHeight};

}  // namespace

PrintTermMode::PrintTermMode() : TabbedListScreen(ModeId{39, 0}, "printterm_bg") {}

void PrintTermMode::enter(ModeContext& ctx) {
    using namespace gallery_modes;
    if (const KeyValueList* settings = read_list_settings(ctx, "PrintTerm", "printterm_bg", "termPerPage")) {
        const KeyValueList& s = *settings;
        new_marks_ = s.get_int("createNewMark", 1) != 0;
        const std::int32_t count = settings_count(s.get_int("termTypeNumber", 1), gallery_limits::kMaxTabs);
        categories_.clear();
        for (std::int32_t c = 1; c <= count; ++c) {
            const std::string n = std::to_string(c);
            const std::int32_t numbers =
                settings_count(s.get_int("termTypeDataNumber" + n, 1), gallery_limits::kMaxCount);
            std::vector<std::int32_t> category;
            for (std::int32_t k = 1; k <= numbers; ++k) {
                category.push_back(s.get_int("termTypeData" + n + "_" + std::to_string(k), count > 1 ? c : 0));
            }
            categories_.push_back(std::move(category));
        }
        tabs_ = RadioGroup(tab_rects(categories_.size()), 0);
    }
    if (auto tokens = load_text_list(ctx.vfs, "spt\\termList")) terms_ = glossary::TermList(std::move(*tokens));
    background_ = load_picture(ctx.vfs, background_name_);
    category_ = 0;
    close_term();
    sort_terms();
    base_.begin_fade_in();
}

void PrintTermMode::sort_terms() {
    static const std::vector<std::int32_t> kAll{0};
    const std::vector<std::int32_t>& category = category_ < categories_.size() ? categories_[category_] : kAll;
    visible_ = glossary::visible_order(terms_, category);
    page_ = 0;
    paginate(visible_.size(), static_cast<std::size_t>(per_page_));
}

bool PrintTermMode::load_term_text(std::size_t visible_index, ModeContext& ctx) {
    if (visible_index >= visible_.size()) return false;
    const TermEntry term = terms_.entry(visible_[visible_index]);
    std::vector<std::int32_t>& flags = ctx.system_data.terms;
    if (term.position >= flags.size() || (flags[term.position] & 1) == 0) return false;
    open_ = term.position;
    flags[term.position] |= 2;
    lines_ = TokenList();
    if (auto tokens = gallery_modes::load_text_list(ctx.vfs, "yub\\term\\" + term.text_name)) lines_ = std::move(*tokens);
    return true;
}

StepResult PrintTermMode::step(ModeContext& ctx) {
    using namespace gallery_modes;
    if (auto during = base_.step_transition()) return *during;
    const InputSnapshot& in = ctx.input;
    if (auto [changed, index] = tabs_.update(in); changed) {
        category_ = index;
        close_term();
        sort_terms();
        return stay(true, kDecideSound);
    }
    if (nav_.back.update(in).state == 3) {
        if (open_) {
            close_term();
            return stay(true, kCancelSound);
        }
        return with_sound(base_.end_screen(), kCancelSound);
    }
    if (auto [changed, page] = nav_.pages.update(in); changed) {
        page_ = page;
        close_term();
        return stay(true, kPageSound);
    }
    const auto per = static_cast<std::size_t>(per_page_);
    hovered_ = pointed_row(kRows, in, page_, per, visible_.size());
    if (hovered_ && left_press(in)) {
        return load_term_text(std::size_t{page_} * per + *hovered_, ctx) ? stay(true, kDecideSound)
                                                                         : stay(false, kCancelSound);
    }
    return stay(false);
}

void PrintTermMode::draw(ModeContext& ctx) {
    using namespace gallery_modes;
    Framebuffer& fb = ctx.framebuffer;
    draw_head(fb, ctx.text, 0x141822u, "TERM GLOSSARY", Rgb{210, 240, 255}, "CAT ");
    const std::vector<std::int32_t>& flags = ctx.system_data.terms;
    auto term_flags = [&](std::uint64_t position) -> std::int32_t {
        return position < flags.size() ? flags[position] : 0;
    };
    const auto per = static_cast<std::size_t>(per_page_);
    for (std::size_t i = 0; i < per && std::size_t{page_} * per + i < visible_.size(); ++i) {
        const TermEntry term = terms_.entry(visible_[std::size_t{page_} * per + i]);
        const std::int32_t y = kRowY + static_cast<std::int32_t>(i) * kRowStep;
        const std::int32_t f = term_flags(term.position);
        const bool introduced = (f & 1) != 0;
        if (open_ == term.position) {
            geo::blend_rect(fb, kRowX, y, kRowWidth, kRowHeight, 90, 140, 196, 86);
        } else if (hovered_ == i && introduced) {
            geo::blend_rect(fb, kRowX, y, kRowWidth, kRowHeight, 64, 96, 138, 86);
        } else {
            geo::blend_rect(fb, kRowX, y, kRowWidth, kRowHeight, 34, 42, 58, 86);
        }
        if (introduced) {
            const bool fresh = new_marks_ && (f & 2) == 0;
            draw_label(fb, ctx.text, kRowX + 10, y + 8, fresh ? "[NEW] " + term.name : term.name, 16, Rgb{255, 255, 255});
        } else {
            draw_label(fb, ctx.text, kRowX + 10, y + 8, "\xEF\xBC\x9F\xEF\xBC\x9F\xEF\xBC\x9F", 16, Rgb{130, 130, 145});
        }
    }
    geo::blend_rect(fb, 376, 112, 384, 380, 26, 32, 48, 88);
    if (open_) {
        if (*open_ < terms_.size()) draw_label(fb, ctx.text, 392, 128, terms_.entry(*open_).name, 20, Rgb{255, 232, 140});
        for (std::size_t k = 0; k < lines_.size(); ++k) {
            const std::int64_t y = 166 + 26 * static_cast<std::int64_t>(k);
            if (y > fb.height) break;
            std::string scratch;
            const std::string_view shown =
                modes::shown_start(lines_.raw(k), lines_.plain(k), lines_.verdict(), modes::kShownValueBytes, scratch);
            draw_label(fb, ctx.text, 392, static_cast<std::int32_t>(y), shown, 16, Rgb{235, 240, 250});
        }
    }
    draw_page_buttons(fb, ctx.text, nav_, page_, page_count_);
    finish_frame(base_, fb);
}

}  // namespace corvale
