/*
 * Shows one character's scenes as a paged grid, plays a voice sample after the pointer has rested
 * on a seen one, and starts its replay when chosen. What a cell shows comes from two lists: the
 * scene list gives number and seen state, the voice list gives label, sample and thumbnail. Both
 * are gathered per page by show_page into films_ and looks_, which share one offset, and lookups
 * outside that page go back to the lists. Starting a replay stores the choice in the content and
 * story state and then leaves with a restart result.
 */
#include "corvale/archive/vfs.hpp"
#include "corvale/audio/mixer.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/save/lists.hpp"
#include "corvale/text/font.hpp"
#include "modes/gallery_modes/shared.hpp"

namespace corvale {

using namespace gallery_modes;

namespace {
// A film id's or scene number's absolute value, taken wide: the smallest 32-bit value has none.
std::uint64_t magnitude(std::int32_t v) { return v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(std::int64_t{v}) : static_cast<std::uint64_t>(v); }

// A seen film without a thumbnail in the picture look: its label, kept 4 pixels inside the cell.
void draw_clipped_label(Framebuffer& fb, TextRenderer& text, CellOrigin cell, const GalleryGrid& grid,
                        const std::string& label) {
    const std::int32_t x = cell.x, y = cell.y;
    const Rect clip{x + 4, y + 4, grid.width - 8, grid.height - 8};
    // Cells 8 pixels wide or high, or smaller, have no room inside the margin, so no label is
    // drawn.
    if (clip.width <= 0 || clip.height <= 0) return;
    const Rect previous = fb.clip;
    // The label area is cut to the clip already in force, so drawing stays inside both. The old
    // clip is put back afterwards; otherwise later drawing would be confined to this cell.
    const std::optional<Rect> inner = overlap(clip, previous);
    if (!inner) return;
    fb.clip = *inner;
    // The text line is centred as 14 pixels high: a cell of height 100 puts it 43 pixels down, and
    // a very low cell still gets 1.
    draw_plain(fb, text, x + 8, y + std::max(grid.height - 14, 2) / 2, label, 14, Rgb{255, 255, 255});
    fb.clip = previous;
}
}  // namespace

SelectSceneMode::SelectSceneMode() : EntryPageScreen(ModeId{17, 0}, "selectscene_bg") {}

void SelectSceneMode::enter(ModeContext& ctx) {
    read_settings(ctx, "SelectScene");
    // The wait is counted in calls of track_preview, and a negative setting becomes no wait.
    if (const auto& s = base_.settings) voice_wait_ = std::max(s->get_int("voiceStartWait", voice_wait_), 0);
    preview_pending_ = false;
    preview_wait_ = 0;
    chara_ = ctx.content.scene_chara;
    // The voice list is parsed once and kept for later visits. If reading fails the groups stay
    // empty, so the next visit tries again and the cells fall back to numbered labels.
    if (voices_.groups.empty()) {
        if (auto bytes = ctx.vfs.read("yub\\sceneVoice.xtx", kMaxListFileBytes)) {
            voices_ = SceneVoiceList::parse(chunk::tokenize_list(*bytes, false));
        }
    }
    const SceneList& scenes = ctx.content.scenes;
    // An unknown character gets no films. The page loop relies on this, because record_of indexes
    // the character without a check.
    film_count_ = chara_ < scenes.characters.size() ? scenes.characters[chara_].size() : 0;
    percent_ = static_cast<std::int32_t>(SceneList::chara_percent(scenes, ctx.system_data, chara_));
    open_pages(film_count_);
    films_page_ = page_ + 1;  // no page built yet
    show_page(ctx);
}

SceneFilmRecord SelectSceneMode::record_of(const ModeContext& ctx, std::uint64_t film) const {
    const std::uint64_t first = films_page_ * per_page(grid_);
    if (film >= first && film - first < films_.size()) return films_[film - first];
    // Outside the built page the record comes straight from the scene list. Nothing is checked
    // here, so film must be below film_count_.
    const SceneList::Scene scene = ctx.content.scenes.characters[chara_][film];
    SceneFilmRecord r;
    r.film_index = film;
    // The sign is dropped, so an id of -7 is kept as 7.
    r.film_id = magnitude(scene.id);
    r.scene_count = scene.films.size();
    r.seen = SceneList::scene_complete(scene, ctx.system_data);
    return r;
}

// The voice list can be shorter than the scene list, in characters or in films; a film it does not
// cover has no look. The thumbnail is left empty here, which keeps lookups outside the page free
// of picture loading.
std::optional<SceneFilmLook> SelectSceneMode::look_of(std::uint64_t film) const {
    if (film >= film_count_ || chara_ >= voices_.groups.size()) return std::nullopt;
    const SceneVoiceGroups::Group group = voices_.groups[chara_];
    if (film >= group.size()) return std::nullopt;
    const SceneVoiceRecord record = group[film];
    SceneFilmLook look;
    // A record without further fields is labelled by its position, counted from one: film 4
    // becomes "SCENE 05".
    look.label = !record.further.empty() ? record.further.front() : "SCENE " + padded(film + 1, 2);
    look.voice = record.first;
    return look;
}

void SelectSceneMode::show_page(const ModeContext& ctx) {
    if (films_page_ == page_) return;
    films_page_ = page_;
    // Clearing has to come before the loop. films_page_ already names the new page, so record_of
    // would otherwise hand back the old page's records; with an empty list, each film lies just
    // past the end and is worked out afresh.
    films_.clear();
    looks_.clear();
    const std::uint64_t pp = per_page(grid_);
    for (std::uint64_t i = 0; i < pp && page_ * pp + i < film_count_; ++i) {
        const std::uint64_t film = page_ * pp + i;
        SceneFilmRecord r = record_of(ctx, film);
        std::optional<SceneFilmLook> look = look_of(film);
        // Pictures are loaded for seen films alone, so an unseen one has no thumbnail to give
        // away.
        if (look && r.seen) {
            const SceneVoiceRecord record = voices_.groups[chara_][film];
            look->thumbnail = load_picture(ctx.vfs, record.label);
        }
        films_.push_back(r);
        // Both vectors grow together, with an empty slot for a film without a look, so one offset
        // fits both.
        looks_.push_back(std::move(look));
    }
}

std::string SelectSceneMode::label(std::uint64_t film) const {
    const std::uint64_t first = films_page_ * per_page(grid_);
    if (film >= first && film - first < looks_.size()) {
        if (const auto& look = looks_[film - first]) return look->label;
        return "SCENE " + padded(film + 1, 2);
    }
    if (const auto look = look_of(film)) return look->label;
    return "SCENE " + padded(film + 1, 2);
}

std::optional<std::string> SelectSceneMode::voice(std::uint64_t film) const {
    const std::uint64_t first = films_page_ * per_page(grid_);
    if (film >= first && film - first < looks_.size()) {
        if (const auto& look = looks_[film - first]) return look->voice;
        return std::nullopt;
    }
    if (const auto look = look_of(film)) return look->voice;
    return std::nullopt;
}

// The pointer leads into looks_ and holds until show_page builds another page. Films outside the
// built page give null, even if they have a picture.
const Picture* SelectSceneMode::thumbnail(std::uint64_t film) const {
    const std::uint64_t first = films_page_ * per_page(grid_);
    if (film < first || film - first >= looks_.size()) return nullptr;
    const auto& look = looks_[film - first];
    return look && look->thumbnail ? &*look->thumbnail : nullptr;
}

StepResult SelectSceneMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    if (nav_.back.update(ctx.input).state == 3) {
        // A sample may still be playing, and it would carry on into the next screen if it were not
        // stopped here.
        stop_voice(ctx.mixer.voice);
        ModeId target = base_.return_target;
        // A return target naming this screen would lead straight back here, so mode 18 is used
        // instead.
        if (target.mode == 17) target.mode = 18;
        return change_to(base_, target, kCancelSound);
    }
    const StepResult result = step_grid(
        ctx.input, film_count_, [&](std::uint64_t film) { return start_replay(film, ctx); },
        [&](bool was_hover, std::uint64_t was_index) { track_preview(was_hover, was_index, ctx); });
    // The grid step may have turned the page, so films and looks are rebuilt before drawing.
    // Lookups made during that step still work, as they test against films_page_.
    show_page(ctx);
    return result;
}

void SelectSceneMode::track_preview(bool was_hover, std::uint64_t was_index, ModeContext& ctx) {
    // The countdown starts when the pointer comes onto a seen film, not while it rests there, so
    // the sample is played once per visit to the cell.
    if (hover_ && record_of(ctx, hover_index_).seen && (!was_hover || was_index != hover_index_)) {
        preview_pending_ = true;
        preview_film_ = hover_index_;
        preview_wait_ = voice_wait_;
    } else if (!hover_ && was_hover) {
        stop_voice(ctx.mixer.voice);
        preview_pending_ = false;
    }
    if (preview_pending_) {
        // The test also runs in the call that starts the countdown. A wait of 2 goes to 1 in that
        // call and to 0 in the next, and the third plays the sample; a wait of 0 plays it at once.
        if (preview_wait_ < 1) {
            if (preview_film_ < film_count_) {
                if (const std::optional<std::string> name = voice(preview_film_)) play_voice(ctx.mixer.voice, ctx.vfs, *name);
            }
            preview_pending_ = false;
        } else {
            --preview_wait_;
        }
    }
}

StepResult SelectSceneMode::start_replay(std::uint64_t film, ModeContext& ctx) {
    if (film >= film_count_) return stay(false);
    const SceneFilmRecord record = record_of(ctx, film);
    // A locked film answers with the cancel sound before any replay state is touched.
    if (!record.seen) return stay(false, kCancelSound);
    stop_voice(ctx.mixer.voice);
    ContentLists& content = ctx.content;
    content.scene_chara = chara_;
    content.scene_film = film;
    // The scene list is tested again because film_count_ dates from the last enter. A film no
    // longer found there gets replay position -1 in place of 0.
    const bool known = chara_ < content.scenes.characters.size() && film < content.scenes.characters[chara_].size();
    content.replay_position = known ? 0 : -1;
    ctx.story.scene_replay = true;
    // The story's film-flag row: entry 0 of its per-depth script numbers, which the scene-flag
    // functions read.
    ctx.story.script_numbers[0] = record.film_id;
    last_replay_.started = true;
    last_replay_.chara = chara_;
    last_replay_.film = film;
    last_replay_.scene = 0;
    if (known) {
        const SceneList::Films numbers = content.scenes.characters[chara_][film].films;
        // Scene numbers count from one and may be negative: a first number of 5 or -5 gives scene
        // 4. A missing or zero number leaves 0, which also keeps the subtraction from wrapping.
        if (!numbers.empty() && numbers.front() != 0) last_replay_.scene = magnitude(numbers.front()) - 1;
    }
    cursor_ = film;
    return with_sound(base_.finish_with(StepResult::of(StepCode::Restart)), kDecideSound);
}

void SelectSceneMode::draw(ModeContext& ctx) {
    static constexpr EntryCellLook kLook{Rgb{156, 94, 178}, Rgb{78, 48, 96}, Rgb{36, 30, 42}};
    Framebuffer& fb = ctx.framebuffer;
    TextRenderer& text = ctx.text;
    const bool pictures = picture_look();
    // The page must be built before the cells are drawn, since they index films_ by their distance
    // from the page's first film.
    show_page(ctx);
    const std::uint64_t first = page_ * per_page(grid_);
    draw_page(ctx, 0x26121A, percent_,
              "SCENE REPLAY - CHARA " + padded(chara_ + 1, 2) + "  (" + std::to_string(percent_) + "%)",
              Rgb{255, 224, 240}, film_count_, [&](std::uint64_t index, CellOrigin cell, bool lit) {
                  const SceneFilmRecord& r = films_[index - first];
                  const std::int32_t x = cell.x, y = cell.y;
                  const Picture* thumb = thumbnail(index);
                  draw_cell_box(fb, cell, thumb, r.seen, lit, kLook);
                  if (!pictures) {
                      if (r.seen) {
                          // The number in brackets is the count of the scene's films, as in "SCENE
                          // 05 (3f)".
                          draw_label(fb, text, x + 8, y + grid_.height - 24,
                                     label(index) + " (" + std::to_string(r.scene_count) + "f)", 14, Rgb{255, 255, 255});
                      } else {
                          draw_label(fb, text, x + 8, y + grid_.height - 24, "LOCKED", 14, Rgb{140, 130, 150});
                      }
                  } else if (r.seen && !thumb) {
                      draw_clipped_label(fb, text, cell, grid_, label(index));
                  }
              });
}

}  // namespace corvale
