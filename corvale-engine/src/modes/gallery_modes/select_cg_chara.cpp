/*
 * Lists the rows of the CG table as characters, each with its seen count and percentage, and lets
 * the player pick one. The records are computed once on entry and then serve paging, input and
 * drawing unchanged. A choice travels to the entry grid through the CG list's shared current_row,
 * which that screen reads when it is entered.
 */
#include "corvale/engine/content_lists.hpp"
#include "corvale/save/lists.hpp"
#include "modes/gallery_modes/shared.hpp"

namespace corvale {

using namespace gallery_modes;

SelectCgCharaMode::SelectCgCharaMode() : CharaPageScreen(ModeId{15, 0}, "selectcgchara_bg") {}

void SelectCgCharaMode::enter(ModeContext& ctx) {
    read_settings(ctx, "selectcgchara", true);
    records_.clear();
    const ListTable& table = ctx.content.cg_lists;
    std::uint64_t seen_sum = 0, total_sum = 0;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        CgCharaRecord record{r, 0, table.rows[r].size(), 0};
        // Cells past the seen matrix's width are never seen: a row of millions is not walked.
        const std::uint64_t seeable = std::min<std::uint64_t>(record.total, ListTable::kSeenWidth);
        for (std::uint64_t c = 0; c < seeable; ++c) record.seen += cg_seen(ctx.system_data, r, c) ? 1 : 0;
        record.percent = completion_percent(record.seen, record.total);
        seen_sum += record.seen;
        total_sum += record.total;
        records_.push_back(record);
    }
    // The total is taken from the summed counts, not from the average of the percentages: rows
    // with 4 of 4 and 0 of 12 seen give 4 of 16.
    total_percent_ = completion_percent(seen_sum, total_sum);
    open_pages(records_.size());
}

StepResult SelectCgCharaMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    if (nav_.back.update(ctx.input).state == 3) {
        // When a script opened the gallery, going back resumes that script; otherwise it leads to
        // the extras menu.
        if (base_.called_from_script) return with_sound(base_.finish_with(StepResult::of(StepCode::ResumeScript)), kCancelSound);
        return change_to(base_, ModeId{mode_numbers::kExtras, 0}, kCancelSound);
    }
    return step_grid(ctx.input, records_.size(), [&](std::uint64_t index) { return select_chara(index, ctx.content); });
}

StepResult SelectCgCharaMode::select_chara(std::uint64_t index, ContentLists& content) {
    if (index >= records_.size()) return stay(false);
    cursor_ = index;
    // The row must be stored before the mode change, because SelectCgMode::enter takes its
    // character from it. The cell is reset so that no position from another row remains.
    content.cg_lists.current_row = static_cast<std::uint32_t>(index);
    content.cg_lists.current_cell = 0;
    return change_to(base_, ModeId{16, 0}, kDecideSound);
}

void SelectCgCharaMode::draw(ModeContext& ctx) {
    static constexpr CharaPageLook kLook{rgb(20, 26, 46), "CG GALLERY - SELECT CHARACTER", Rgb{235, 240, 255},
                                         Rgb{90, 128, 195}, Rgb{44, 54, 84}, 16, Rgb{200, 225, 255},
                                         Rgb{255, 220, 120}};
    draw_page(ctx, kLook, records_.size(), [&](std::uint64_t index) {
        const CgCharaRecord& r = records_[index];
        return CharaCell{r.index, std::to_string(r.seen) + "/" + std::to_string(r.total), r.percent};
    });
}

}  // namespace corvale
