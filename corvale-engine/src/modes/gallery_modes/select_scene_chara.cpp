#include "corvale/engine/content_lists.hpp"
#include "corvale/save/lists.hpp"
#include "modes/gallery_modes/shared.hpp"

namespace corvale {

using namespace gallery_modes;

SelectSceneCharaMode::SelectSceneCharaMode() : CharaPageScreen(ModeId{18, 0}, "selectscenechara_bg") {}

void SelectSceneCharaMode::enter(ModeContext& ctx) {
    read_settings(ctx, "selectscenechara", false);
    records_.clear();
    const SceneList& scenes = ctx.content.scenes;
    records_.reserve(scenes.characters.size());
    for (std::size_t c = 0; c < scenes.characters.size(); ++c) {
        SceneCharaRecord record{c, 0, scenes.characters[c].size(), 0};
        for (const SceneList::Scene& film : scenes.characters[c]) {
            record.seen += SceneList::scene_complete(film, ctx.system_data) ? 1 : 0;
        }
        record.percent = static_cast<std::int32_t>(SceneList::chara_percent(scenes, ctx.system_data, c));
        records_.push_back(record);
    }
    total_percent_ = static_cast<std::int32_t>(progression::total_scene_percent(scenes, ctx.system_data));
    open_pages(records_.size());
}

StepResult SelectSceneCharaMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    // Also when the script opened it: this screen always goes back to the extras menu.
    if (nav_.back.update(ctx.input).state == 3) return change_to(base_, ModeId{mode_numbers::kExtras, 0}, kCancelSound);
    return step_grid(ctx.input, records_.size(), [&](std::uint64_t index) { return select_chara(index, ctx.content); });
}

StepResult SelectSceneCharaMode::select_chara(std::uint64_t index, ContentLists& content) {
    if (index >= records_.size()) return stay(false);
    cursor_ = index;
    content.scene_chara = index;
    content.scene_film = 0;
    return change_to(base_, ModeId{17, 0}, kDecideSound);
}

void SelectSceneCharaMode::draw(ModeContext& ctx) {
    static constexpr CharaPageLook kLook{rgb(28, 20, 42), "SCENE REPLAY - CHARACTERS", Rgb{255, 224, 240},
                                         Rgb{150, 88, 165}, Rgb{68, 46, 86}, 14, Rgb{240, 210, 255},
                                         Rgb{255, 215, 130}};
    draw_page(ctx, kLook, records_.size(), [&](std::uint64_t index) {
        const SceneCharaRecord& r = records_[index];
        return CharaCell{r.index, std::to_string(r.seen) + "/" + std::to_string(r.films) + " SCENES", r.percent};
    });
}

}  // namespace corvale
