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
    page_count_ = gallery_modes::page_count(grid_, records_.size());
    page_ = std::min(page_, page_count_ - 1);
    set_page(nav_, page_, page_count_);
    hover_ = false;
    base_.begin_fade_in();
}

void SelectSceneCharaMode::follow_cursor() {
    page_ = cursor_ / std::max<std::uint64_t>(per_page(grid_), 1);
    set_page(nav_, page_, page_count_);
}

StepResult SelectSceneCharaMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    const InputSnapshot& in = ctx.input;
    // Also when the script opened it: this screen always goes back to the extras menu.
    if (nav_.back.update(in).state == 3) return change_to(base_, ModeId{mode_numbers::kExtras, 0}, kCancelSound);
    if (const auto [changed, page] = nav_.pages.update(in); changed) {
        page_ = page;
        return stay(true, kPageSound);
    }
    if (records_.empty()) return stay(false);
    hover_ = false;
    const std::uint64_t pp = per_page(grid_);
    for (std::uint64_t i = 0; i < pp && page_ * pp + i < records_.size(); ++i) {
        if (!cell_contains(grid_, i, in.pointer_x, in.pointer_y)) continue;
        hover_ = true;
        hover_index_ = page_ * pp + i;
        if (left_press(in)) return select_chara(hover_index_, ctx.content);
    }
    if (has_key(in, kLeftKey) && cursor_ > 0) {
        --cursor_;
        follow_cursor();
        return stay(true);
    }
    if (has_key(in, kRightKey) && cursor_ + 1 < records_.size()) {
        ++cursor_;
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
    Framebuffer& fb = ctx.framebuffer;
    if (background_) {
        draw_whole(fb, *background_, 0, 0);
    } else {
        std::fill(fb.pixels.begin(), fb.pixels.end(), rgb(28, 20, 42));
    }
    draw_label(fb, ctx.text, 48, 36,
               total_percent_flag_ ? "SCENE REPLAY - CHARACTERS  (TOTAL: " + std::to_string(total_percent_) + "%)"
                                   : std::string("SCENE REPLAY - CHARACTERS"),
               20, Rgb{255, 224, 240});
    const std::uint64_t pp = per_page(grid_);
    for (std::uint64_t i = 0; i < pp && page_ * pp + i < records_.size(); ++i) {
        const std::uint64_t index = page_ * pp + i;
        const SceneCharaRecord& r = records_[index];
        const auto x = static_cast<std::int32_t>(std::clamp<std::int64_t>(cell_x(grid_, i), INT32_MIN / 2, INT32_MAX / 2));
        const auto y = static_cast<std::int32_t>(std::clamp<std::int64_t>(cell_y(grid_, i), INT32_MIN / 2, INT32_MAX / 2));
        const bool lit = index == cursor_ || (hover_ && index == hover_index_);
        if (lit) geo::blend_rect(fb, x, y, grid_.width, grid_.height, 150, 88, 165, 88);
        else geo::blend_rect(fb, x, y, grid_.width, grid_.height, 68, 46, 86, 88);
        draw_label(fb, ctx.text, x + 12, y + 18, "CHARA " + padded(r.index + 1, 2), 18, Rgb{255, 255, 255});
        if (percent_flag_) {
            draw_label(fb, ctx.text, x + 12, y + 62, std::to_string(r.seen) + "/" + std::to_string(r.films) + " SCENES", 14,
                       Rgb{240, 210, 255});
            draw_label(fb, ctx.text, x + 12, y + 92, std::to_string(r.percent) + "%", 18, Rgb{255, 215, 130});
        }
    }
    draw_page_buttons(fb, ctx.text, nav_, page_, page_count_);
    finish_frame(base_, fb);
}

}  // namespace corvale
