/*
 * Shows a paged grid of characters, each cell with the number of that character's scenes already
 * seen and the percentage this makes. On entry the settings are read before the pages are opened;
 * after that only the records of the current page are held. Both the step and the draw refresh
 * them, so a page turn is followed at once. Choosing a cell stores the character's index in the
 * content lists and leaves for mode 17.
 */
#include "corvale/engine/content_lists.hpp"
#include "corvale/save/lists.hpp"
#include "modes/gallery_modes/shared.hpp"

namespace corvale {

using namespace gallery_modes;

namespace {

SceneCharaRecord chara_record(const SceneList& scenes, const SystemData& data, std::uint64_t c) {
    const std::uint64_t seen = SceneList::complete_scenes(scenes, data, c);
    const std::uint64_t films = scenes.characters[c].size();
    // The character's percent by the scene list's rule, from the count just made.
    return SceneCharaRecord{c, seen, films, completion_percent(seen, films)};
}

}  // namespace

SelectSceneCharaMode::SelectSceneCharaMode() : CharaPageScreen(ModeId{18, 0}, "selectscenechara_bg") {}

void SelectSceneCharaMode::enter(ModeContext& ctx) {
    read_settings(ctx, "selectscenechara", false);
    const SceneList& scenes = ctx.content.scenes;
    chara_count_ = scenes.characters.size();
    total_percent_ = static_cast<std::int32_t>(progression::total_scene_percent(scenes, ctx.system_data));
    open_pages(chara_count_);
    // Any value other than page_ makes the show_page call below build the records, so counts from
    // an earlier visit are not shown again.
    records_page_ = page_ + 1;  // no page built yet
    show_page(ctx);
}

void SelectSceneCharaMode::show_page(const ModeContext& ctx) {
    if (records_page_ == page_) return;
    records_page_ = page_;
    records_.clear();
    const std::uint64_t pp = per_page(grid_);
    for (std::uint64_t i = 0; i < pp && page_ * pp + i < chara_count_; ++i) {
        records_.push_back(chara_record(ctx.content.scenes, ctx.system_data, page_ * pp + i));
    }
}

StepResult SelectSceneCharaMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    // Also when the script opened it: this screen always goes back to the extras menu.
    if (nav_.back.update(ctx.input).state == 3) return change_to(base_, ModeId{mode_numbers::kExtras, 0}, kCancelSound);
    const StepResult result =
        step_grid(ctx.input, chara_count_, [&](std::uint64_t index) { return select_chara(index, ctx.content); });
    show_page(ctx);
    return result;
}

StepResult SelectSceneCharaMode::select_chara(std::uint64_t index, ContentLists& content) {
    // enter does not bring cursor_ into range, so the Enter key can hand over an index past the
    // list; nothing happens then.
    if (index >= chara_count_) return stay(false);
    cursor_ = index;
    content.scene_chara = index;
    content.scene_film = 0;
    return change_to(base_, ModeId{17, 0}, kDecideSound);
}

void SelectSceneCharaMode::draw(ModeContext& ctx) {
    static constexpr CharaPageLook kLook{rgb(28, 20, 42), "SCENE REPLAY - CHARACTERS", Rgb{255, 224, 240},
                                         Rgb{150, 88, 165}, Rgb{68, 46, 86}, 14, Rgb{240, 210, 255},
                                         Rgb{255, 215, 130}};
    show_page(ctx);
    // records_ starts at the page's first character: with 8 cells a page, index 9 on page 1 is
    // record 1.
    const std::uint64_t first = page_ * per_page(grid_);
    draw_page(ctx, kLook, chara_count_, [&](std::uint64_t index) {
        const SceneCharaRecord& r = records_[index - first];
        return CharaCell{r.index, std::to_string(r.seen) + "/" + std::to_string(r.films) + " SCENES", r.percent};
    });
}

}  // namespace corvale
