#include "corvale/engine/content_lists.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/save/lists.hpp"
#include "modes/gallery_modes/shared.hpp"

namespace corvale {

using namespace gallery_modes;

SelectCgCharaMode::SelectCgCharaMode() : nav_(default_nav_buttons()) {}

void SelectCgCharaMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "selectcgchara");
    if (const auto& s = base_.settings) {
        if (const std::string* bg = s->find("filenamebg")) background_name_ = *bg;
        read_grid(grid_, *s, true);
        percent_flag_ = s->get_int("percentPrintFlag", percent_flag_ ? 1 : 0) != 0;
        total_percent_flag_ = s->get_int("totalPercentPrintFlag", total_percent_flag_ ? 1 : 0) != 0;
    }
    background_ = load_picture(ctx.vfs, background_name_);
    records_.clear();
    const ListTable& table = ctx.content.cg_lists;
    std::uint64_t seen_sum = 0, total_sum = 0;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        CgCharaRecord record{r, 0, table.rows[r].size(), 0};
        for (std::uint64_t c = 0; c < record.total; ++c) record.seen += cg_seen(ctx.system_data, r, c) ? 1 : 0;
        record.percent = completion_percent(record.seen, record.total);
        seen_sum += record.seen;
        total_sum += record.total;
        records_.push_back(record);
    }
    total_percent_ = completion_percent(seen_sum, total_sum);
    reset_pages(grid_, records_.size(), page_, page_count_, nav_);
    hover_ = false;
    base_.begin_fade_in();
}

void SelectCgCharaMode::follow_cursor() { show_cursor_page(grid_, cursor_, page_, page_count_, nav_); }

StepResult SelectCgCharaMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    const InputSnapshot& in = ctx.input;
    if (nav_.back.update(in).state == 3) {
        if (base_.called_from_script) return with_sound(base_.finish_with(StepResult::of(StepCode::ResumeScript)), kCancelSound);
        return change_to(base_, ModeId{mode_numbers::kExtras, 0}, kCancelSound);
    }
    if (auto turned = turn_page(nav_, in, page_)) return *turned;
    if (records_.empty()) return stay(false);
    hover_ = false;
    if (const auto pointed = pointed_entry(grid_, page_, records_.size(), in)) {
        hover_ = true;
        hover_index_ = *pointed;
        if (left_press(in)) return select_chara(hover_index_, ctx.content);
    }
    if (step_cursor(in, cursor_, records_.size())) {
        follow_cursor();
        return stay(true);
    }
    if (has_key(in, kEnterKey)) return select_chara(cursor_, ctx.content);
    return stay(false);
}

StepResult SelectCgCharaMode::select_chara(std::uint64_t index, ContentLists& content) {
    if (index >= records_.size()) return stay(false);
    cursor_ = index;
    content.cg_lists.current_row = static_cast<std::uint32_t>(index);
    content.cg_lists.current_cell = 0;
    return change_to(base_, ModeId{16, 0}, kDecideSound);
}

void SelectCgCharaMode::draw(ModeContext& ctx) {
    static constexpr CharaPageLook kLook{rgb(20, 26, 46), "CG GALLERY - SELECT CHARACTER", Rgb{235, 240, 255},
                                         Rgb{90, 128, 195}, Rgb{44, 54, 84}, 16, Rgb{200, 225, 255},
                                         Rgb{255, 220, 120}};
    Framebuffer& fb = ctx.framebuffer;
    draw_chara_title(fb, ctx.text, kLook, background_ ? &*background_ : nullptr, total_percent_flag_, total_percent_);
    const std::uint64_t pp = per_page(grid_);
    for (std::uint64_t i = 0; i < pp && page_ * pp + i < records_.size(); ++i) {
        const std::uint64_t index = page_ * pp + i;
        const CgCharaRecord& r = records_[index];
        const bool lit = index == cursor_ || (hover_ && index == hover_index_);
        draw_chara_cell(fb, ctx.text, kLook, grid_, i, lit, r.index, percent_flag_,
                        std::to_string(r.seen) + "/" + std::to_string(r.total), r.percent);
    }
    draw_page_buttons(fb, ctx.text, nav_, page_, page_count_);
    finish_frame(base_, fb);
}

}  // namespace corvale
