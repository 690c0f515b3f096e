#include "corvale/archive/vfs.hpp"
#include "corvale/audio/mixer.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/save/lists.hpp"
#include "corvale/text/font.hpp"
#include "modes/gallery_modes/shared.hpp"

namespace corvale {

using namespace gallery_modes;

namespace {
// A film id's or scene number's absolute value, taken wide: the smallest 32-bit value has none.
std::uint64_t magnitude(std::int32_t v) { return v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(std::int64_t{v}) : static_cast<std::uint64_t>(v); }
}  // namespace

SelectSceneMode::SelectSceneMode() : nav_(default_nav_buttons()) {}

void SelectSceneMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "SelectScene");
    if (const auto& s = base_.settings) {
        if (const std::string* bg = s->find("filenamebg")) background_name_ = *bg;
        read_grid(grid_, *s, true);
        pic_x_ = s->get_int("picPrintX", pic_x_);
        pic_y_ = s->get_int("picPrintY", pic_y_);
        cursor_x_ = s->get_int("cursorPrintX", cursor_x_);
        cursor_y_ = s->get_int("cursorPrintY", cursor_y_);
        page_text_x_ = s->get_int("pagePrintX", page_text_x_);
        page_text_y_ = s->get_int("pagePrintY", page_text_y_);
        percent_x_ = s->get_int("totalPercentPrintX", percent_x_);
        percent_y_ = s->get_int("totalPercentPrintY", percent_y_);
        total_percent_flag_ = s->get_int("totalPercentPrintFlag", total_percent_flag_ ? 1 : 0) != 0;
        voice_wait_ = std::max(s->get_int("voiceStartWait", voice_wait_), 0);
        if (const std::string* cover = s->find("filenamefuta")) cover_ = load_picture(ctx.vfs, *cover);
        if (const std::string* cursor = s->find("filenamecursor")) cursor_picture_ = load_picture(ctx.vfs, *cursor);
        back_button_ = load_picture_button(*s, "Back", ctx.vfs);
        up_button_ = load_picture_button(*s, "Up", ctx.vfs);
        down_button_ = load_picture_button(*s, "Down", ctx.vfs);
        const auto take = [](Button& b, const std::optional<PictureButton>& p) {
            if (p) b.rect = Rect{p->x, p->y, p->width, p->height};
        };
        take(nav_.back, back_button_);
        take(nav_.pages.previous, up_button_);
        take(nav_.pages.next, down_button_);
    }
    background_ = load_picture(ctx.vfs, background_name_);
    hover_ = previous_hover_ = preview_pending_ = false;
    preview_wait_ = 0;
    chara_ = ctx.content.scene_chara;
    if (voices_.groups.empty()) {
        if (auto bytes = ctx.vfs.read("yub\\sceneVoice.xtx", kMaxListFileBytes)) {
            voices_ = SceneVoiceList::parse(chunk::tokenize_list(*bytes, false));
        }
    }
    films_.clear();
    const SceneList& scenes = ctx.content.scenes;
    if (chara_ < scenes.characters.size()) {
        const auto& films = scenes.characters[chara_];
        const std::vector<SceneVoiceEntry>* group = chara_ < voices_.groups.size() ? &voices_.groups[chara_] : nullptr;
        for (std::size_t f = 0; f < films.size(); ++f) {
            SceneFilmRecord r;
            r.film_index = f;
            r.film_id = magnitude(films[f].id);
            r.scene_count = films[f].films.size();
            r.seen = SceneList::scene_complete(films[f], ctx.system_data);
            const SceneVoiceEntry* record = group && f < group->size() ? &(*group)[f] : nullptr;
            r.label = record && !record->further.empty() ? record->further.front() : "SCENE " + padded(f + 1, 2);
            if (record) r.voice = record->first;
            if (record && r.seen) r.thumbnail = load_picture(ctx.vfs, record->label);
            films_.push_back(std::move(r));
        }
    }
    percent_ = static_cast<std::int32_t>(SceneList::chara_percent(scenes, ctx.system_data, chara_));
    reset_pages(grid_, films_.size(), page_, page_count_, nav_);
    base_.begin_fade_in();
}

void SelectSceneMode::follow_cursor() { show_cursor_page(grid_, cursor_, page_, page_count_, nav_); }

StepResult SelectSceneMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    const InputSnapshot& in = ctx.input;
    if (nav_.back.update(in).state == 3) {
        stop_voice(ctx.mixer.voice);
        ModeId target = base_.return_target;
        if (target.mode == 17) target.mode = 18;
        return change_to(base_, target, kCancelSound);
    }
    if (auto turned = turn_page(nav_, in, page_)) return *turned;
    if (films_.empty()) return stay(false);
    previous_hover_ = hover_;
    previous_hover_index_ = hover_index_;
    hover_ = false;
    if (const auto pointed = pointed_entry(grid_, page_, films_.size(), in)) {
        hover_ = true;
        hover_index_ = *pointed;
        if (left_press(in)) return start_replay(hover_index_, ctx);
    }
    if (hover_ && films_[hover_index_].seen && (!previous_hover_ || previous_hover_index_ != hover_index_)) {
        preview_pending_ = true;
        preview_film_ = hover_index_;
        preview_wait_ = voice_wait_;
    } else if (!hover_ && previous_hover_) {
        stop_voice(ctx.mixer.voice);
        preview_pending_ = false;
    }
    if (preview_pending_) {
        if (preview_wait_ < 1) {
            if (preview_film_ < films_.size() && films_[preview_film_].voice) {
                play_voice(ctx.mixer.voice, ctx.vfs, *films_[preview_film_].voice);
            }
            preview_pending_ = false;
        } else {
            --preview_wait_;
        }
    }
    if (step_cursor(in, cursor_, films_.size())) {
        follow_cursor();
        return stay(true);
    }
    if (has_key(in, kEnterKey)) return start_replay(cursor_, ctx);
    return stay(false);
}

StepResult SelectSceneMode::start_replay(std::uint64_t film, ModeContext& ctx) {
    if (film >= films_.size()) return stay(false);
    if (!films_[film].seen) return stay(false, kCancelSound);
    stop_voice(ctx.mixer.voice);
    ContentLists& content = ctx.content;
    content.scene_chara = chara_;
    content.scene_film = film;
    const bool known = chara_ < content.scenes.characters.size() && film < content.scenes.characters[chara_].size();
    content.replay_position = known ? 0 : -1;
    ctx.story.scene_replay = true;
    // The story's film-flag row: entry 0 of its per-depth script numbers, which the scene-flag
    // functions read.
    ctx.story.script_numbers[0] = films_[film].film_id;
    last_replay_.started = true;
    last_replay_.chara = chara_;
    last_replay_.film = film;
    last_replay_.scene = 0;
    if (known) {
        const std::vector<std::int32_t>& numbers = content.scenes.characters[chara_][film].films;
        if (!numbers.empty() && numbers.front() != 0) last_replay_.scene = magnitude(numbers.front()) - 1;
    }
    cursor_ = film;
    return with_sound(base_.finish_with(StepResult::of(StepCode::Restart)), kDecideSound);
}

void SelectSceneMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    TextRenderer& text = ctx.text;
    draw_background(fb, ctx.effects, background_ ? &*background_ : nullptr, 0x26121A);
    const bool pictures = picture_look();
    draw_entry_page_head(fb, text, pictures, page_text_x_, page_text_y_, page_, page_count_, total_percent_flag_,
                         percent_x_, percent_y_, percent_,
                         "SCENE REPLAY - CHARA " + padded(chara_ + 1, 2) + "  (" + std::to_string(percent_) + "%)",
                         Rgb{255, 224, 240});
    const std::uint64_t lit = hover_ ? hover_index_ : cursor_;
    const std::uint64_t pp = per_page(grid_);
    for (std::uint64_t i = 0; i < pp && page_ * pp + i < films_.size(); ++i) {
        const std::uint64_t index = page_ * pp + i;
        const SceneFilmRecord& r = films_[index];
        const CellOrigin cell = cell_origin(grid_, i);
        const std::int32_t x = cell.x, y = cell.y;
        const bool highlighted = index == lit;
        if (r.seen && r.thumbnail) {
            draw_part(fb, *r.thumbnail, x + pic_x_, y + pic_y_, 0, 0, grid_.width, grid_.height);
        } else if (r.seen) {
            if (highlighted) geo::blend_rect(fb, x, y, grid_.width, grid_.height, 156, 94, 178, 88);
            else geo::blend_rect(fb, x, y, grid_.width, grid_.height, 78, 48, 96, 88);
        } else if (cover_) {
            draw_whole(fb, *cover_, x, y);
        } else {
            geo::blend_rect(fb, x, y, grid_.width, grid_.height, 36, 30, 42, 88);
        }
        if (highlighted) draw_cell_cursor(fb, cursor_picture_, cell, cursor_x_, cursor_y_, grid_);
        if (!pictures) {
            if (r.seen) {
                draw_label(fb, text, x + 8, y + grid_.height - 24, r.label + " (" + std::to_string(r.scene_count) + "f)", 14,
                           Rgb{255, 255, 255});
            } else {
                draw_label(fb, text, x + 8, y + grid_.height - 24, "LOCKED", 14, Rgb{140, 130, 150});
            }
        } else if (r.seen && !r.thumbnail) {
            const Rect clip{x + 4, y + 4, grid_.width - 8, grid_.height - 8};
            if (clip.width > 0 && clip.height > 0) {
                const Rect previous = fb.clip;
                const std::int64_t left = std::max<std::int64_t>(clip.x, previous.x);
                const std::int64_t top = std::max<std::int64_t>(clip.y, previous.y);
                const std::int64_t right = std::min<std::int64_t>(std::int64_t{clip.x} + clip.width, std::int64_t{previous.x} + previous.width);
                const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{clip.y} + clip.height, std::int64_t{previous.y} + previous.height);
                if (right > left && bottom > top) {
                    fb.clip = Rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                                   static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)};
                    draw_plain(fb, text, x + 8, y + std::max(grid_.height - 14, 2) / 2, r.label, 14, Rgb{255, 255, 255});
                    fb.clip = previous;
                }
            }
        }
    }
    draw_entry_page_nav(fb, text, pictures, ctx.input, up_button_, down_button_, back_button_, nav_, page_, page_count_);
    finish_frame(base_, fb);
}

}  // namespace corvale
