#pragma once

// The extra-content screens: the extras menu, the picture, scene, movie, music and voice
// galleries, the glossary, achievements, results and the codec notice. Screens still in their
// least form are declared with CORVALE_PLAIN_SCREEN.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvale/core/picture.hpp"
#include "corvale/engine/modes/gallery_records.hpp"
#include "corvale/engine/modes/plain_screen.hpp"
#include "corvale/save/lists.hpp"
#include "corvale/text/markup.hpp"
#include "corvale/ui/button.hpp"
#include "corvale/ui/slider.hpp"
#include "corvale/ui/status.hpp"

namespace corvale {

class Vfs;
struct ContentLists;
struct Framebuffer;
struct Rgb;
class TextRenderer;

namespace gallery_modes {

// One picture button described by settings keys ("{prefix}fileName", "{prefix}PrintX" ...).
// Its picture holds the normal look at (0, 0) and the pointed look at the hover offset.
struct PictureButton {
    std::optional<Picture> picture;
    // A second look a screen may install; none as built.
    std::optional<Picture> alternate;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::int32_t hover_x = 0;
    std::int32_t hover_y = 0;

    // Left and top edges inside, far edges outside; the sums do not overflow.
    bool contains(std::int32_t px, std::int32_t py) const;
};

}  // namespace gallery_modes

// A page grid of cells: columns, rows per page, first cell, steps and cell size.
struct GalleryGrid {
    std::uint64_t columns = 4;
    std::uint64_t rows = 2;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t step_x = 0;
    std::int32_t step_y = 0;
    std::int32_t width = 16;
    std::int32_t height = 16;
};

namespace gallery_modes {
struct CharaPageLook;
struct EntryCellLook;
struct CellOrigin;
}  // namespace gallery_modes

// A screen of the group: its internal number, fixed when it is made, and a background picture by
// name.
class BackdropScreen : public Mode {
public:
    ModeId number() const final { return id_; }

protected:
    BackdropScreen(ModeId id, std::string background_name);

    std::string background_name_;
    std::optional<Picture> background_;

private:
    ModeId id_;
};

// A gallery screen: a backdrop with the navigation buttons, at the gallery's places unless the
// screen moves them.
class GalleryScreen : public BackdropScreen {
public:
    const NavButtons& nav() const { return nav_; }

protected:
    GalleryScreen(ModeId id, std::string background_name);

    NavButtons nav_;
};

// What the paged grid screens share: the grid, the paging, the cursor and the pointed cell.
class GalleryGridScreen : public GalleryScreen {
public:
    std::uint64_t page() const { return page_; }
    std::uint64_t page_count() const { return page_count_; }
    std::uint64_t cursor() const { return cursor_; }
    const GalleryGrid& grid() const { return grid_; }

protected:
    GalleryGridScreen(ModeId id, std::string background_name, GalleryGrid grid);
    // The page count over `entries` with the page kept inside it, nothing pointed at, and the
    // fade-in begun.
    void open_pages(std::uint64_t entries);
    void follow_cursor();
    // What follows the back button: PREV and NEXT, then the pointer over the `entries` (a left
    // press chooses), then Left and Right move the cursor and Enter chooses it. `pointed` hears,
    // after the pointing and unless it chose, what was pointed at before it.
    StepResult step_grid(const InputSnapshot& in, std::uint64_t entries,
                         const std::function<StepResult(std::uint64_t)>& choose,
                         const std::function<void(bool was_hover, std::uint64_t was_index)>& pointed = {});

    bool hover_ = false;
    std::uint64_t hover_index_ = 0;
    GalleryGrid grid_;
    std::uint64_t page_ = 0;
    std::uint64_t page_count_ = 1;
    std::uint64_t cursor_ = 0;
};

// One character's cell as a character page draws it.
struct CharaCell {
    std::uint64_t chara = 0;
    std::string count_line;
    std::int32_t percent = 0;
};

// The picture gallery's and the scene replay's first screens: one cell per character, page by
// page, with the seen shares. `Record` is the screen's tally of one character, rebuilt on every
// entry (the scene replay's only for the page shown).
template <class Record>
class CharaPageScreen : public GalleryGridScreen {
public:
    std::int32_t total_percent() const { return total_percent_; }
    const std::vector<Record>& records() const { return records_; }

protected:
    CharaPageScreen(ModeId id, std::string background_name);
    // The screen's settings (the grid's places only with `placement`) and its background.
    void read_settings(ModeContext& ctx, std::string_view config, bool placement);
    // The whole page: background, title, the cells of the `entries` and the page buttons.
    void draw_page(ModeContext& ctx, const gallery_modes::CharaPageLook& look, std::uint64_t entries,
                   const std::function<CharaCell(std::uint64_t)>& cell);

    std::vector<Record> records_;
    std::int32_t total_percent_ = 0;
    bool percent_flag_ = true;
    bool total_percent_flag_ = true;
};

// One character of the picture gallery: its row of the picture list and how much of it is seen.
struct CgCharaRecord {
    std::uint64_t index = 0;
    std::uint64_t seen = 0;
    std::uint64_t total = 0;
    std::int32_t percent = 0;
};

// One character of the scene replay: how many of its films are seen.
struct SceneCharaRecord {
    std::uint64_t index = 0;
    std::uint64_t seen = 0;
    std::uint64_t films = 0;
    std::int32_t percent = 0;
};

extern template class CharaPageScreen<CgCharaRecord>;
extern template class CharaPageScreen<SceneCharaRecord>;

// The picture gallery's first screen: one cell per character, page by page.
class SelectCgCharaMode final : public CharaPageScreen<CgCharaRecord> {
public:
    SelectCgCharaMode();
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    // Choosing a character: it becomes the gallery's character with its first cell.
    StepResult select_chara(std::uint64_t index, ContentLists& content);
};

// The picture and film pages of the gallery's character: the entry cells with the thumbnail's and
// the cursor picture's offsets, the page head's places, the cover and cursor pictures, and the
// Up, Down and Back picture buttons that take over the navigation buttons' places.
class EntryPageScreen : public GalleryGridScreen {
public:
    bool picture_look() const { return cover_.has_value() || back_button_.has_value(); }

protected:
    EntryPageScreen(ModeId id, std::string background_name);
    // The settings both pages read, then the background.
    void read_settings(ModeContext& ctx, std::string_view config);
    // The whole page: background, head, the cells of the `entries` (`cell` draws one: its
    // index, place and whether it is lit) and the navigation.
    void draw_page(ModeContext& ctx, std::uint32_t fill_bgr, std::int32_t percent, std::string_view title,
                   Rgb title_colour, std::uint64_t entries,
                   const std::function<void(std::uint64_t, gallery_modes::CellOrigin, bool)>& cell);
    // A cell's box: the thumbnail when given, else a seen entry's box, the cover or the locked
    // box; then the cursor when lit.
    void draw_cell_box(Framebuffer& fb, gallery_modes::CellOrigin cell, const Picture* thumbnail, bool seen,
                       bool lit, const gallery_modes::EntryCellLook& look) const;

    std::optional<Picture> cover_;
    std::optional<Picture> cursor_picture_;
    std::optional<gallery_modes::PictureButton> back_button_;
    std::optional<gallery_modes::PictureButton> up_button_;
    std::optional<gallery_modes::PictureButton> down_button_;
    std::uint64_t chara_ = 0;
    std::int32_t pic_x_ = 0, pic_y_ = 0;
    std::int32_t cursor_x_ = 0, cursor_y_ = 0;
    std::int32_t page_text_x_ = 116, page_text_y_ = 63;
    std::int32_t percent_x_ = 683, percent_y_ = 63;
    bool total_percent_flag_ = true;
};

// One picture entry (a picture with its variations) of the thumbnail pages.
struct CgEntryRecord {
    bool seen = false;
    std::uint64_t thumbnail_cell = 0;
    std::uint64_t index = 0;
    std::uint64_t first_cell = 0;
    std::uint64_t seen_count = 0;
    std::uint64_t cell_count = 0;
    bool all_filtered = false;
};

// The thumbnail pages of the gallery's character: seen entries show their first seen picture,
// the others a cover or a locked box; a seen entry opens the viewer. Only the page shown has
// records: a row of millions of entries costs its page, not a record each.
class SelectCgMode final : public EntryPageScreen {
public:
    SelectCgMode();
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    StepResult select_entry(std::uint64_t index, ModeContext& ctx);

    // The records of the page shown: entry page() * the cells a page holds + i at i.
    const std::vector<CgEntryRecord>& records() const { return records_; }
    // The entries of the character's row, on every page.
    std::uint64_t entry_count() const { return entry_count_; }
    std::int32_t total_percent() const { return total_percent_; }
    // The thumbnails decoded so far (a page's are decoded when it is first drawn).
    std::size_t thumbnails_kept() const;
    // Bytes held by the kept thumbnail parts.
    std::size_t thumbnail_bytes() const;

private:
    // The records of the current page, built again when the page has changed.
    void show_page(const ModeContext& ctx);
    // Entry `index`'s record: the page's when it is shown, else worked out from the row.
    CgEntryRecord record_of(const ModeContext& ctx, std::uint64_t index) const;
    // Decodes the thumbnails of the current page that are not decoded yet.
    void load_page_thumbnails(const ModeContext& ctx);

    std::uint64_t entry_count_ = 0;
    std::vector<CgEntryRecord> records_;
    std::uint64_t records_page_ = 0;
    // Per entry whose page has been shown: the thumbnail's drawn part (at most a cell), none when
    // the picture was looked up and not found. Entries never shown take nothing.
    std::map<std::uint64_t, std::optional<Picture>> thumbnails_;
    std::int32_t total_percent_ = 0;
    bool variation_flag_ = true;
};

// The scene replay's first screen: one cell per character of the scene data, page by page. Only
// the counts per row and page come from its settings; the places are fixed. Only the page shown
// has records (records(): character page() * the cells a page holds + i at i): scene data of
// millions of characters costs a page of them, and its entry one walk of the scenes for the
// total.
class SelectSceneCharaMode final : public CharaPageScreen<SceneCharaRecord> {
public:
    SelectSceneCharaMode();
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    StepResult select_chara(std::uint64_t index, ContentLists& content);
    // The characters of the scene data, on every page.
    std::uint64_t chara_count() const { return chara_count_; }

private:
    // The records of the current page, built again when the page has changed.
    void show_page(const ModeContext& ctx);

    std::uint64_t chara_count_ = 0;
    std::uint64_t records_page_ = 0;
};

// What the scene voice list gives a film of the scene list screen.
struct SceneFilmLook {
    std::string label;
    std::optional<std::string> voice;
    std::optional<Picture> thumbnail;
};

// One film of the scene list.
struct SceneFilmRecord {
    std::uint64_t film_index = 0;
    // The film id's absolute value.
    std::uint64_t film_id = 0;
    std::uint64_t scene_count = 0;
    bool seen = false;
};

// The films of the scene replay's character: seen films show their thumbnail or label and play a
// preview voice after a short rest of the pointer; choosing one starts its replay (a restart of
// the story with the replay flag and the film's row set). Only the page shown has records and
// looks: a character of millions of films costs a page of them, and its entry one walk of its
// scenes for the percent.
class SelectSceneMode final : public EntryPageScreen {
public:
    struct LastReplay {
        bool started = false;
        std::uint64_t chara = 0;
        std::uint64_t film = 0;
        // The film's first scene number's absolute value - 1 (0 without one).
        std::uint64_t scene = 0;
    };

    SelectSceneMode();
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    StepResult start_replay(std::uint64_t film, ModeContext& ctx);

    // The records of the page shown: film page() * the cells a page holds + i at i.
    const std::vector<SceneFilmRecord>& films() const { return films_; }
    // The character's films, on every page.
    std::uint64_t film_count() const { return film_count_; }
    // The film's label: the voice list's text, else "SCENE {}" with its number.
    std::string label(std::uint64_t film) const;
    std::optional<std::string> voice(std::uint64_t film) const;
    // The thumbnail of a film of the page shown, when it has one.
    const Picture* thumbnail(std::uint64_t film) const;
    std::int32_t percent() const { return percent_; }
    const LastReplay& last_replay() const { return last_replay_; }
    bool preview_pending() const { return preview_pending_; }

private:
    // The preview voice: armed when the pointer comes to rest on another seen film, stopped when
    // it leaves the films.
    void track_preview(bool was_hover, std::uint64_t was_index, ModeContext& ctx);
    // The records and looks of the current page, built again when the page has changed.
    void show_page(const ModeContext& ctx);
    // Film `film`'s record: the page's when it is shown, else worked out from the scene data.
    SceneFilmRecord record_of(const ModeContext& ctx, std::uint64_t film) const;
    // What the voice list's record for the film gives, without its thumbnail; none for a film
    // it does not name.
    std::optional<SceneFilmLook> look_of(std::uint64_t film) const;

    bool preview_pending_ = false;
    std::uint64_t preview_film_ = 0;
    std::int32_t preview_wait_ = 0;
    LastReplay last_replay_;
    std::uint64_t film_count_ = 0;
    std::uint64_t films_page_ = 0;
    std::vector<SceneFilmRecord> films_;
    std::vector<std::optional<SceneFilmLook>> looks_;  // of the page's films, none where the list names none
    SceneVoiceList voices_;
    std::int32_t voice_wait_ = 16;
    std::int32_t percent_ = 0;
};

// The picture gallery's viewer: one picture of the gallery's character at a time, stepping over
// the seen ones; variations can cross-fade, large pictures scroll, a picture can start a voice.
class PrintCgMode final : public Mode {
public:
    ModeId number() const override { return ModeId{21, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    void leave(ModeContext& ctx) override;
    // Loads the gallery's current cell: picture, scroll parameters and voice.
    void load_current(ModeContext& ctx);
    // The view's offset into the picture on a width x height screen.
    std::pair<std::int64_t, std::int64_t> scroll_offset(std::uint32_t width, std::uint32_t height) const;

    std::string_view current_name() const { return std::string_view(label_).substr(name_at_, name_size_); }
    bool has_picture() const { return current_.has_value(); }
    bool fading() const { return fade_running_; }
    std::int32_t fade_counter() const { return fade_counter_; }
    const std::optional<std::string>& last_voice() const { return last_voice_; }
    std::pair<std::int64_t, std::int64_t> content_size() const { return {content_width_, content_height_}; }

private:
    void play_record_voice(ModeContext& ctx, std::size_t record);
    // The label shown when the picture is missing: its head, the cell's name, then the offset.
    // It holds the only copy of the name, and is laid out once per cell and offset, not per
    // frame: a name may be as long as the list file it comes from.
    void compose_label(std::string_view name, std::uint64_t row, std::uint64_t cell);
    const markup::CompactLayout& label_layout(std::pair<std::int64_t, std::int64_t> offset);
    void drop_label();

    CgVoices voices_;
    std::string label_;
    std::size_t name_at_ = 0;
    std::size_t name_size_ = 0;
    std::uint64_t label_row_ = 0;   // the cell the label's head names
    std::uint64_t label_cell_ = 0;
    std::uint64_t loaded_row_ = 0;  // the cell whose name it shows
    std::uint64_t loaded_cell_ = 0;
    std::optional<std::pair<std::int64_t, std::int64_t>> label_offset_;  // none: not laid out
    markup::CompactLayout label_layout_;
    std::optional<Picture> current_;
    std::optional<Picture> previous_;
    std::optional<std::string> last_voice_;
    std::int32_t fade_duration_ = 15;
    std::int32_t fade_counter_ = 15;
    std::int32_t duration_x_ = 60, duration_y_ = 60;
    std::int32_t counter_x_ = 0, counter_y_ = 0;
    std::int32_t direction_x_ = 0, direction_y_ = 0;
    // The content size and the manual offset are 64-bit: a missing picture's size comes from the
    // game's screen counts times the screen size.
    std::int64_t manual_x_ = 0, manual_y_ = 0;
    std::int64_t content_width_ = 0, content_height_ = 0;
    std::int32_t anchor_x_ = 0, anchor_y_ = 0;
    bool return_one_ = false;
    bool fade_enabled_ = true;
    bool fade_running_ = false;
    bool scroll_x_ = false;
    bool scroll_y_ = false;
    bool dragging_ = false;
    bool manual_ = false;
};

// One entry of the extras menu.
struct OmakeEntry {
    std::string label;
    std::int32_t mode = 0;
    std::int32_t argument = 0;
    // The negative entry number (-1 for the first entry).
    std::int32_t value = 0;
    bool exists = true;
    bool enabled = true;
};

// The extras menu: ten entries that open the galleries and further extra screens, the
// collection percentages, and an optional ALL UNLOCK that marks everything as seen in memory.
class OmakeMode final : public BackdropScreen {
public:
    static constexpr std::size_t kEntries = 10;

    OmakeMode();
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;

    const std::vector<OmakeEntry>& entries() const { return entries_; }
    std::size_t cursor() const { return cursor_; }
    bool question_open() const { return question_open_; }
    bool picture_mode() const { return picture_mode_; }
    const Button& all_unlock_button() const { return all_unlock_; }
    const std::vector<Button>& entry_buttons() const { return buttons_; }
    const progression::ScenePercentCache& scene_percent() const { return scene_percent_; }

    // The built-in look's percentages: CG and BGM by their own rule, SCENE over the scene data.
    static std::int32_t cg_percent(const ModeContext& ctx);
    static std::int32_t bgm_percent(const ModeContext& ctx);
    // Marks what "allOnType" names as seen (bit 1 pictures, 2 scenes, 4 movies, 8 music; 0 all).
    static void unlock_all(ModeContext& ctx, std::int32_t type);

private:
    StepResult choose(ModeContext& ctx, std::size_t index);
    StepResult do_unlock(ModeContext& ctx);

    std::optional<std::uint32_t> ext_check_var_;
    std::optional<std::uint32_t> ext_return_var_;
    std::optional<std::uint32_t> all_on_check_var_;
    std::vector<OmakeEntry> entries_;
    std::vector<Button> buttons_;
    struct EntryPicture {
        std::optional<Picture> picture;
        std::int32_t hover_x = 0;
        std::int32_t hover_y = 0;
    };
    std::vector<EntryPicture> pictures_;
    Button all_unlock_{Rect{620, 520, 140, 36}};
    ConfirmButtons question_{Rect{260, 320, 120, 36}, Rect{420, 320, 120, 36}};
    std::size_t cursor_ = 0;
    bool auto_cg_ = false;
    bool auto_scene_ = false;
    bool all_on_use_ = false;
    bool all_on_warning_ = false;
    bool question_open_ = false;
    bool picture_mode_ = false;
    std::int32_t all_on_type_ = 0;
    // The SCENE value, walked again only when the seen-film flags change.
    progression::ScenePercentCache scene_percent_;
};

// The start-up notice shown when movies may not play on this device: skip movies and start, try
// them anyway, or leave. The choice stays in the engine's codec run mode and skip-movies flag.
class CodecErrorMode final : public BackdropScreen {
public:
    static constexpr std::size_t kSkip = 0;
    static constexpr std::size_t kTry = 1;
    static constexpr std::size_t kExit = 2;

    CodecErrorMode();
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;

    std::size_t cursor() const { return cursor_; }
    ModeId next_mode() const { return next_; }
    const ButtonGroup& buttons() const { return buttons_; }

private:
    void refresh_try(const ModeContext& ctx);

    ButtonGroup buttons_;
    std::string dialog_name_ = "ta_dialog5";
    std::optional<Picture> dialog_;
    ModeId next_{1, 0};
    std::int32_t dialog_x_ = 180;
    std::int32_t dialog_y_ = 160;
    std::size_t cursor_ = 0;
    bool dialog_flag_ = true;
};

// What the list screens share: their entries paged by the navigation buttons.
class PagedListScreen : public GalleryScreen {
public:
    std::uint32_t page() const { return page_; }
    std::uint32_t page_count() const { return page_count_; }

protected:
    PagedListScreen(ModeId id, std::string background_name);
    // The page count over `entries` at `per_page` a page (at least 1), the page kept inside it and
    // shown by the navigation buttons.
    void paginate(std::size_t entries, std::size_t per_page);

    std::uint32_t page_ = 0;
    std::uint32_t page_count_ = 1;
};

// What the movie gallery's two lists share: the paging by the navigation buttons, the cursor and
// the pointed cell.
class MovieListScreen : public PagedListScreen {
public:
    std::uint64_t cursor() const { return cursor_; }

protected:
    MovieListScreen(ModeId id, std::string background_name);
    // Back and Esc leave the list, PREV and NEXT turn its page.
    std::optional<StepResult> step_nav(const InputSnapshot& in);
    virtual StepResult leave_screen() = 0;

    std::uint64_t cursor_ = 0;
    std::optional<std::size_t> hovered_;
};

// The movie gallery's first screen: the categories of the movie list with their seen shares.
class SelectMovieCharaMode final : public MovieListScreen {
public:
    SelectMovieCharaMode();
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    // Hands the category to the movie list through the request queue.
    StepResult select_category(std::size_t index, ModeContext& ctx);

    const std::vector<std::int32_t>& percents() const { return percents_; }
    std::int32_t total_percent() const { return total_percent_; }

private:
    StepResult leave_screen() override;

    std::vector<std::int32_t> percents_;
    std::int32_t total_percent_ = 0;
};

// The movie list of one category: seen movies can be played, the others are locked.
class SelectMovieMode final : public MovieListScreen {
public:
    struct Entry {
        std::string file_name;
        std::string label;
        std::uint64_t movie = 0;
        bool seen = false;
    };

    SelectMovieMode();
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    void apply_command(std::int32_t kind, std::span<const std::int32_t> args, ModeContext& ctx) override;
    StepResult select_movie(std::size_t index, ModeContext& ctx);

    std::uint64_t category() const { return category_; }
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::uint32_t per_page() const { return static_cast<std::uint32_t>(columns_ * rows_); }
    StepResult leave_screen() override;

    std::uint64_t category_ = 0;
    std::int32_t columns_ = 3;
    std::int32_t rows_ = 3;
    bool unlock_all_ = false;
    std::vector<Entry> entries_;
};

// Plays one movie through the host's movie player; the engine decodes none itself.
class PrintMovieMode final : public Mode {
public:
    PrintMovieMode();
    ModeId number() const override { return ModeId{25, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    void leave(ModeContext& ctx) override;
    void call_with_args(std::span<const std::int32_t> args, ModeContext& ctx) override;
    void apply_command(std::int32_t kind, std::span<const std::int32_t> args, ModeContext& ctx) override;

    const std::string& movie_file_name() const { return file_name_; }
    std::optional<std::uint64_t> movie_index() const { return movie_index_; }
    std::uint64_t category() const { return category_; }
    bool playing() const { return playing_; }
    bool from_gallery() const { return from_gallery_; }

private:
    StepResult finish() const;

    std::optional<std::uint32_t> variable_;
    std::optional<std::uint64_t> movie_index_;
    // Set by call_with_args: the entry that follows keeps the index the call chose.
    bool index_from_call_ = false;
    std::string file_name_;
    std::string default_file_name_ = "op";
    ModeId next_{mode_numbers::kTitle, 0};
    std::uint64_t category_ = 0;
    std::int32_t select_by_variable_ = 0;
    std::int32_t last_wait_ = 0;
    std::int32_t wait_counter_ = 0;
    bool skip_allowed_ = true;
    bool playing_ = false;
    bool no_play_ = false;
    bool from_gallery_ = false;
    bool fill_exit_screen_ = true;
    std::array<std::uint8_t, 3> exit_colour_{0, 0, 0};
};

// The music room: tracks and their locks, transport, loop and shuffle, volume and band display.
class ListenBgmMode final : public GalleryScreen {
public:
    enum class MusicRoomState : std::int32_t { Stopped = 0, Playing = 1, Paused = 2 };
    // The transport toggles in their order on screen.
    enum Toggle : std::size_t { kPrevious, kPlay, kNext, kPause, kStop, kLoop, kShuffle, kToggleCount };

    ListenBgmMode();
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    void leave(ModeContext& ctx) override;

    bool play_track(std::size_t index, ModeContext& ctx);
    void play_next(ModeContext& ctx);
    void play_previous(ModeContext& ctx);
    void stop_track(ModeContext& ctx);
    void toggle_pause(ModeContext& ctx);
    std::optional<std::size_t> row_at(std::int32_t x, std::int32_t y) const;
    void scroll_to_cursor();

    MusicRoomState state() const { return state_; }
    std::size_t track_count() const { return playable_.size(); }
    bool playable(std::size_t track) const { return playable_.at(track); }
    std::size_t cursor() const { return cursor_; }
    std::size_t top() const { return top_; }
    std::optional<std::size_t> current() const { return current_; }
    bool loop() const { return loop_; }
    bool shuffle() const { return shuffle_; }
    std::int32_t volume() const { return slider_.value; }
    std::uint32_t elapsed_ms() const { return elapsed_ms_; }
    const std::array<ToggleButton, kToggleCount>& toggles() const { return toggles_; }

private:
    struct Layout {
        std::int32_t rows = 8;
        bool check_listen = false;
        bool use_cannot_by_list = false;
        std::string cannot_name = "\xEF\xBC\x9F\xEF\xBC\x9F\xEF\xBC\x9F\xEF\xBC\x9F\xEF\xBC\x9F";
        std::int32_t volume_min = 0;
        std::int32_t volume_max = 100;
        std::int32_t fade_in = 0;
        std::int32_t fade_out = 0;
        bool loop = true;
        bool spectrum_on = true;
        std::int32_t bands = 16;
        std::int32_t cursor_x = 66, cursor_y = 110, next_x = 0, next_y = 38, size_x = 420, size_y = 34;
        std::int32_t name_x = 10, name_y = 8, font_size = 16;
        std::array<std::uint8_t, 3> colour{240, 244, 255};
        std::array<std::uint8_t, 3> cannot_colour{130, 130, 150};
        std::string cursor_name;
        std::string volume_name;
        std::int32_t volume_x = 66, volume_y = 538, volume_w = 220, volume_h = 18;
    };

    void read_settings(ModeContext& ctx);
    void follow_cursor();
    void publish(ModeContext& ctx) const;
    void set_toggles();
    void set_volume(std::int32_t value, ModeContext& ctx);
    StepResult leave_screen(ModeContext& ctx);
    std::string row_name(std::size_t track, const ModeContext& ctx) const;
    bool picture_look() const;

    Layout layout_;
    std::optional<Picture> cursor_picture_;
    std::optional<Picture> volume_picture_;
    std::vector<bool> playable_;
    std::vector<std::int32_t> length_;
    std::size_t cursor_ = 0;
    std::size_t top_ = 0;
    std::optional<std::size_t> current_;
    std::size_t playing_index_ = 0;
    MusicRoomState state_ = MusicRoomState::Stopped;
    std::uint32_t elapsed_ms_ = 0;
    std::optional<std::size_t> hovered_;
    bool loop_ = true;
    bool shuffle_ = false;
    Slider slider_;
    std::array<ToggleButton, kToggleCount> toggles_;
    // The transport buttons' pictures ("rew1" .. "stop1", their second looks from "rew2" ..),
    // then "Back", "Up" and "Down".
    std::array<std::optional<gallery_modes::PictureButton>, 5> transport_pictures_;
    std::optional<gallery_modes::PictureButton> back_picture_, up_picture_, down_picture_;
    SpectrumDisplay spectrum_ = SpectrumDisplay::from_config(16, KeyValueList{});
};

// What the voice gallery and the glossary share: tabs along the top over a list of rows paged by
// the navigation buttons, and the pointed row.
class TabbedListScreen : public PagedListScreen {
protected:
    TabbedListScreen(ModeId id, std::string background_name);
    // Loads the settings `config`; with them, the background is "filenamebg" (else
    // `default_background`) and the rows per page `per_page_key` (10 without the key). The
    // settings, for the screen's own keys; none when there are none.
    const KeyValueList* read_list_settings(ModeContext& ctx, std::string_view config,
                                           std::string_view default_background, std::string_view per_page_key);
    // The background picture (else `fill`), the title and the tabs, labelled `tab_prefix` and
    // their number.
    void draw_head(Framebuffer& fb, TextRenderer& text, std::uint32_t fill, std::string_view title, Rgb colour,
                   std::string_view tab_prefix) const;

    std::optional<std::size_t> hovered_;
    RadioGroup tabs_;
    std::int32_t per_page_ = 10;
};

// The voice gallery: one tab per character, each listing its voice lines.
class ListenVoiceMode final : public TabbedListScreen {
public:
    ListenVoiceMode();
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    void leave(ModeContext& ctx) override;
    bool play_entry(std::size_t row, ModeContext& ctx);

    const VoiceFlagTable& table() const { return table_; }
    const std::vector<CharaVoiceLines>& characters() const { return characters_; }
    std::size_t character() const { return character_; }

private:
    void count_pages();
    // The shown page's lines, taken from the character's list.
    void show_page();

    std::string unknown_text_ = "\xEF\xBC\x9F\xEF\xBC\x9F\xEF\xBC\x9F";
    VoiceFlagTable table_;
    std::vector<CharaVoiceLines> characters_;
    std::vector<CharaVoiceLines::Line> page_lines_;
    std::size_t character_ = 0;
};

// The glossary: the game's terms by category, a term's text opened beside the list.
class PrintTermMode final : public TabbedListScreen {
public:
    PrintTermMode();
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    void sort_terms();
    bool load_term_text(std::size_t visible_index, ModeContext& ctx);

    glossary::VisibleTerms visible() const { return {terms_, visible_}; }
    std::optional<std::uint64_t> open_term() const { return open_; }
    const TokenList& text_lines() const { return lines_; }

private:
    void close_term() {
        open_.reset();
        lines_ = TokenList();
    }

    std::optional<std::uint64_t> open_;
    std::vector<std::vector<std::int32_t>> categories_{{0}};
    glossary::TermList terms_;
    std::vector<std::uint32_t> visible_;
    TokenList lines_;
    std::size_t category_ = 0;
    bool new_marks_ = true;
};

// The achievements, six to a page, with their percents, dates and the overall share.
class PrintAchievementMode final : public PagedListScreen {
public:
    PrintAchievementMode();
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    void apply_command(std::int32_t kind, std::span<const std::int32_t> args, ModeContext& ctx) override;
    // Updates every entry's percent (stamping the date of a newly complete one) and, when asked,
    // reports the non-zero ones to the host; gives floor(complete * 100 / entries).
    std::int32_t evaluate(ModeContext& ctx, bool report);

    const std::vector<AchievementEntry>& entries() const { return entries_; }
    std::int32_t overall_percent() const { return overall_; }

private:
    std::vector<AchievementEntry> entries_;
    std::int32_t percent_x_ = 620;
    std::int32_t percent_y_ = 32;
    std::int32_t overall_ = 0;
    bool percent_shown_ = true;
};

// The results and rankings, with the dialog that announces each new result once.
class PrintResultMode final : public PagedListScreen {
public:
    PrintResultMode();
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;

    const std::vector<ResultEntry>& entries() const { return entries_; }
    const std::vector<std::size_t>& ranking() const { return ranking_; }
    std::optional<std::size_t> dialog() const { return dialog_; }

private:
    struct Layout {
        std::int32_t results_max = 20;
        std::int32_t columns = 5, rows = 2;
        std::int32_t x = 25, y = 70, width = 140, height = 186, next_x = 150, next_y = 200;
        std::int32_t message_x = 56, message_y = 484, font_size = 20;
        std::array<std::uint8_t, 3> colour{255, 247, 153};
        std::int32_t pieces = 4;
        bool dialog = true;
        bool voice = false;
        std::int32_t voice_wait = 25;
        std::int32_t scroll_wait = 150;
        std::int32_t scroll_speed = 3;
    };

    std::size_t per_page() const { return static_cast<std::size_t>(layout_.columns) * layout_.rows; }
    std::optional<std::size_t> next_new() const;
    void acknowledge(ModeContext& ctx);
    StepResult leave_screen();

    Layout layout_;
    ModeId next_{mode_numbers::kExtras, 0};
    std::string description_name_ = "yub\\resultDesc.xtx";
    std::vector<ResultEntry> entries_;
    std::vector<std::size_t> ranking_;
    std::optional<std::size_t> dialog_;
    std::optional<std::size_t> hovered_;
    std::optional<std::size_t> previous_hovered_;
    Button ok_;
    std::int32_t scroll_ = 0;
    std::int32_t voice_wait_ = 0;
};


struct GalleryModes {
    ListenBgmMode listen_bgm;
    OmakeMode omake;
    SelectCgCharaMode select_cg_chara;
    SelectCgMode select_cg;
    SelectSceneMode select_scene;
    SelectSceneCharaMode select_scene_chara;
    SelectMovieCharaMode select_movie_chara;
    SelectMovieMode select_movie;
    PrintMovieMode print_movie;
    CodecErrorMode codec_error;
    PrintResultMode print_result;
    PrintTermMode print_term;
    ListenVoiceMode listen_voice;
    PrintCgMode print_cg;
    PrintAchievementMode print_achievement;
};

}  // namespace corvale
