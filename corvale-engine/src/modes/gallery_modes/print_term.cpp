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

std::vector<TermEntry> parse_terms(const TokenList& tokens) {
    std::vector<TermEntry> terms;
    terms.reserve(tokens.size() / 4);
    for (std::size_t i = 0; i + 4 <= tokens.size(); i += 4) {
        TermEntry term;
        term.name = tokens[i];
        term.type = decimal_or_zero(tokens[i + 1]);
        term.second = decimal_or_zero(tokens[i + 2]);
        term.text_name = tokens[i + 3];
        term.position = terms.size();
        terms.push_back(std::move(term));
    }
    return terms;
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

std::vector<TermEntry> visible_terms(const std::vector<TermEntry>& terms, std::span<const std::int32_t> category) {
    std::vector<TermEntry> visible;
    for (const TermEntry& term : terms) {
        if (admits(category, term.type)) visible.push_back(term);
    }
    std::stable_sort(visible.begin(), visible.end(), [](const TermEntry& a, const TermEntry& b) {
        return compare_names_folded(a.name, b.name) < 0;
    });
    return visible;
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
    if (auto tokens = load_text_list(ctx.vfs, "spt\\termList")) terms_ = glossary::parse_terms(*tokens);
    background_ = load_picture(ctx.vfs, background_name_);
    category_ = 0;
    close_term();
    sort_terms();
    base_.begin_fade_in();
}

void PrintTermMode::sort_terms() {
    static const std::vector<std::int32_t> kAll{0};
    const std::vector<std::int32_t>& category = category_ < categories_.size() ? categories_[category_] : kAll;
    visible_ = glossary::visible_terms(terms_, category);
    page_ = 0;
    paginate(visible_.size(), static_cast<std::size_t>(per_page_));
}

bool PrintTermMode::load_term_text(std::size_t visible_index, ModeContext& ctx) {
    if (visible_index >= visible_.size()) return false;
    const TermEntry& term = visible_[visible_index];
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
        const TermEntry& term = visible_[std::size_t{page_} * per + i];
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
        const auto it = std::find_if(terms_.begin(), terms_.end(), [&](const TermEntry& t) { return t.position == *open_; });
        if (it != terms_.end()) draw_label(fb, ctx.text, 392, 128, it->name, 20, Rgb{255, 232, 140});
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
