#include "corvale/engine/content_lists.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/save/lists.hpp"
#include "modes/gallery_modes/shared.hpp"

namespace corvale {

using namespace gallery_modes;

SelectSceneCharaMode::SelectSceneCharaMode() : nav_(default_nav_buttons()) {}

void SelectSceneCharaMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "selectscenechara");
    if (const auto& s = base_.settings) {
        if (const std::string* bg = s->find("filenamebg")) background_name_ = *bg;
        read_grid(grid_, *s, false);
        percent_flag_ = s->get_int("percentPrintFlag", percent_flag_ ? 1 : 0) != 0;
        total_percent_flag_ = s->get_int("totalPercentPrintFlag", total_percent_flag_ ? 1 : 0) != 0;
    }
    background_ = load_picture(ctx.vfs, background_name_);
    records_.clear();
    const SceneList& scenes = ctx.content.scenes;
    for (std::size_t c = 0; c < scenes.characters.size(); ++c) {
        SceneCharaRecord record{c, 0, scenes.characters[c].size(), 0};
        for (const SceneList::Scene& film : scenes.characters[c]) {
            record.seen += SceneList::scene_complete(film, ctx.system_data) ? 1 : 0;
        }
        record.percent = static_cast<std::int32_t>(SceneList::chara_percent(scenes, ctx.system_data, c));
        records_.push_back(record);
    }
    total_percent_ = static_cast<std::int32_t>(progression::total_scene_percent(scenes, ctx.system_data));
    reset_pages(grid_, records_.size(), page_, page_count_, nav_);
    hover_ = false;
    base_.begin_fade_in();
}

void SelectSceneCharaMode::follow_cursor() { show_cursor_page(grid_, cursor_, page_, page_count_, nav_); }

StepResult SelectSceneCharaMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    const InputSnapshot& in = ctx.input;
    // Also when the script opened it: this screen always goes back to the extras menu.
    if (nav_.back.update(in).state == 3) return change_to(base_, ModeId{mode_numbers::kExtras, 0}, kCancelSound);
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
    Framebuffer& fb = ctx.framebuffer;
    draw_chara_title(fb, ctx.text, kLook, background_ ? &*background_ : nullptr, total_percent_flag_, total_percent_);
    const std::uint64_t pp = per_page(grid_);
    for (std::uint64_t i = 0; i < pp && page_ * pp + i < records_.size(); ++i) {
        const std::uint64_t index = page_ * pp + i;
        const SceneCharaRecord& r = records_[index];
        const bool lit = index == cursor_ || (hover_ && index == hover_index_);
        draw_chara_cell(fb, ctx.text, kLook, grid_, i, lit, r.index, percent_flag_,
                        std::to_string(r.seen) + "/" + std::to_string(r.films) + " SCENES", r.percent);
    }
    draw_page_buttons(fb, ctx.text, nav_, page_, page_count_);
    finish_frame(base_, fb);
}

}  // namespace corvale
