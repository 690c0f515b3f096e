#pragma once

// The extra-content screens: the extras menu, the picture, scene, movie, music and voice
// galleries, the glossary, achievements, results and the codec notice. Screens still in their
// least form are declared with CORVALE_PLAIN_SCREEN.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvale/core/picture.hpp"
#include "corvale/engine/modes/plain_screen.hpp"
#include "corvale/save/lists.hpp"
#include "corvale/ui/button.hpp"

namespace corvale {

class Vfs;
struct ContentLists;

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

// One character of the picture gallery: its row of the picture list and how much of it is seen.
struct CgCharaRecord {
    std::uint64_t index = 0;
    std::uint64_t seen = 0;
    std::uint64_t total = 0;
    std::int32_t percent = 0;
};

// The picture gallery's first screen: one cell per character, page by page.
class SelectCgCharaMode final : public Mode {
public:
    SelectCgCharaMode();
    ModeId number() const override { return ModeId{15, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    // Choosing a character: it becomes the gallery's character with its first cell.
    StepResult select_chara(std::uint64_t index, ContentLists& content);

    const std::vector<CgCharaRecord>& records() const { return records_; }
    std::int32_t total_percent() const { return total_percent_; }
    std::uint64_t page() const { return page_; }
    std::uint64_t page_count() const { return page_count_; }
    std::uint64_t cursor() const { return cursor_; }
    const NavButtons& nav() const { return nav_; }
    const GalleryGrid& grid() const { return grid_; }

private:
    void follow_cursor();

    bool hover_ = false;
    std::uint64_t hover_index_ = 0;
    std::string background_name_ = "selectcgchara_bg";
    std::vector<CgCharaRecord> records_;
    std::optional<Picture> background_;
    NavButtons nav_;
    GalleryGrid grid_{4, 2, 64, 110, 172, 190, 152, 168};
    std::uint64_t page_ = 0;
    std::uint64_t page_count_ = 1;
    std::uint64_t cursor_ = 0;
    std::int32_t total_percent_ = 0;
    bool percent_flag_ = true;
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
// the others a cover or a locked box; a seen entry opens the viewer.
class SelectCgMode final : public Mode {
public:
    SelectCgMode();
    ModeId number() const override { return ModeId{16, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    StepResult select_entry(std::uint64_t index, ContentLists& content);

    const std::vector<CgEntryRecord>& records() const { return records_; }
    std::int32_t total_percent() const { return total_percent_; }
    std::uint64_t page() const { return page_; }
    std::uint64_t page_count() const { return page_count_; }
    std::uint64_t cursor() const { return cursor_; }
    bool picture_look() const { return cover_.has_value() || back_button_.has_value(); }
    // The thumbnails decoded so far (a page's are decoded when it is first drawn).
    std::size_t thumbnails_kept() const;
    // Bytes held by the kept thumbnail parts.
    std::size_t thumbnail_bytes() const;

private:
    void follow_cursor();
    // Decodes the thumbnails of the current page that are not decoded yet.
    void load_page_thumbnails(const Vfs& vfs);

    bool hover_ = false;
    std::uint64_t hover_index_ = 0;
    std::string background_name_ = "selectcg_bg";
    std::vector<CgEntryRecord> records_;
    // Per record: the thumbnail's drawn part (at most a cell), once its page has been shown; the
    // flag says the picture was looked up (found or not).
    std::vector<std::optional<Picture>> thumbnails_;
    std::vector<bool> thumbnail_looked_up_;
    std::vector<std::string> thumbnail_names_;
    std::optional<Picture> background_;
    NavButtons nav_;
    std::optional<Picture> cover_;
    std::optional<Picture> cursor_picture_;
    std::optional<gallery_modes::PictureButton> back_button_;
    std::optional<gallery_modes::PictureButton> up_button_;
    std::optional<gallery_modes::PictureButton> down_button_;
    GalleryGrid grid_{4, 3, 56, 92, 178, 134, 160, 120};
    std::uint64_t chara_ = 0;
    std::uint64_t page_ = 0;
    std::uint64_t page_count_ = 1;
    std::uint64_t cursor_ = 0;
    std::int32_t pic_x_ = 0, pic_y_ = 0;
    std::int32_t cursor_x_ = 0, cursor_y_ = 0;
    std::int32_t page_text_x_ = 116, page_text_y_ = 63;
    std::int32_t percent_x_ = 683, percent_y_ = 63;
    std::int32_t total_percent_ = 0;
    bool variation_flag_ = true;
    bool total_percent_flag_ = true;
};

// One character of the scene replay: how many of its films are seen.
struct SceneCharaRecord {
    std::uint64_t index = 0;
    std::uint64_t seen = 0;
    std::uint64_t films = 0;
    std::int32_t percent = 0;
};

// The scene replay's first screen: one cell per character of the scene data, page by page.
class SelectSceneCharaMode final : public Mode {
public:
    SelectSceneCharaMode();
    ModeId number() const override { return ModeId{18, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    StepResult select_chara(std::uint64_t index, ContentLists& content);

    const std::vector<SceneCharaRecord>& records() const { return records_; }
    std::int32_t total_percent() const { return total_percent_; }
    std::uint64_t page() const { return page_; }
    std::uint64_t page_count() const { return page_count_; }
    std::uint64_t cursor() const { return cursor_; }

private:
    void follow_cursor();

    bool hover_ = false;
    std::uint64_t hover_index_ = 0;
    std::string background_name_ = "selectscenechara_bg";
    std::vector<SceneCharaRecord> records_;
    std::optional<Picture> background_;
    NavButtons nav_;
    // Only the counts per row and page come from the settings; the places are fixed.
    GalleryGrid grid_{4, 2, 64, 110, 172, 190, 152, 168};
    std::uint64_t page_ = 0;
    std::uint64_t page_count_ = 1;
    std::uint64_t cursor_ = 0;
    std::int32_t total_percent_ = 0;
    bool percent_flag_ = true;
    bool total_percent_flag_ = true;
};

// One film of the scene list.
struct SceneFilmRecord {
    std::string label;
    std::optional<std::string> voice;
    std::optional<Picture> thumbnail;
    std::uint64_t film_index = 0;
    // The film id's absolute value.
    std::uint64_t film_id = 0;
    std::uint64_t scene_count = 0;
    bool seen = false;
};

// The films of the scene replay's character: seen films show their thumbnail or label and play a
// preview voice after a short rest of the pointer; choosing one starts its replay (a restart of
// the story with the replay flag and the film's row set).
class SelectSceneMode final : public Mode {
public:
    struct LastReplay {
        bool started = false;
        std::uint64_t chara = 0;
        std::uint64_t film = 0;
        // The film's first scene number's absolute value - 1 (0 without one).
        std::uint64_t scene = 0;
    };

    SelectSceneMode();
    ModeId number() const override { return ModeId{17, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    StepResult start_replay(std::uint64_t film, ModeContext& ctx);

    const std::vector<SceneFilmRecord>& films() const { return films_; }
    std::int32_t percent() const { return percent_; }
    std::uint64_t page() const { return page_; }
    std::uint64_t page_count() const { return page_count_; }
    std::uint64_t cursor() const { return cursor_; }
    const LastReplay& last_replay() const { return last_replay_; }
    bool preview_pending() const { return preview_pending_; }
    bool picture_look() const { return cover_.has_value() || back_button_.has_value(); }

private:
    void follow_cursor();

    bool hover_ = false;
    std::uint64_t hover_index_ = 0;
    bool previous_hover_ = false;
    std::uint64_t previous_hover_index_ = 0;
    bool preview_pending_ = false;
    std::uint64_t preview_film_ = 0;
    std::int32_t preview_wait_ = 0;
    LastReplay last_replay_;
    std::string background_name_ = "selectscene_bg";
    std::vector<SceneFilmRecord> films_;
    SceneVoiceList voices_;
    std::optional<Picture> background_;
    std::optional<Picture> cover_;
    std::optional<Picture> cursor_picture_;
    std::optional<gallery_modes::PictureButton> back_button_;
    std::optional<gallery_modes::PictureButton> up_button_;
    std::optional<gallery_modes::PictureButton> down_button_;
    NavButtons nav_;
    GalleryGrid grid_{4, 3, 56, 92, 178, 134, 160, 120};
    std::uint64_t chara_ = 0;
    std::uint64_t page_ = 0;
    std::uint64_t page_count_ = 1;
    std::uint64_t cursor_ = 0;
    std::int32_t pic_x_ = 0, pic_y_ = 0;
    std::int32_t cursor_x_ = 0, cursor_y_ = 0;
    std::int32_t page_text_x_ = 116, page_text_y_ = 63;
    std::int32_t percent_x_ = 683, percent_y_ = 63;
    std::int32_t voice_wait_ = 16;
    std::int32_t percent_ = 0;
    bool total_percent_flag_ = true;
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

    const std::string& current_name() const { return current_name_; }
    bool has_picture() const { return current_.has_value(); }
    bool fading() const { return fade_running_; }
    std::int32_t fade_counter() const { return fade_counter_; }
    const std::optional<std::string>& last_voice() const { return last_voice_; }
    std::pair<std::int64_t, std::int64_t> content_size() const { return {content_width_, content_height_}; }

private:
    std::vector<CgVoiceEntry> voices_;
    std::string current_name_;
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
class OmakeMode final : public Mode {
public:
    static constexpr std::size_t kEntries = 10;

    OmakeMode();
    ModeId number() const override { return ModeId{14, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;

    const std::vector<OmakeEntry>& entries() const { return entries_; }
    std::size_t cursor() const { return cursor_; }
    bool question_open() const { return question_open_; }
    bool picture_mode() const { return picture_mode_; }
    const Button& all_unlock_button() const { return all_unlock_; }
    const std::vector<Button>& entry_buttons() const { return buttons_; }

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
    std::string background_name_ = "omake_bg";
    std::optional<Picture> background_;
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
};

// The start-up notice shown when movies may not play on this device: skip movies and start, try
// them anyway, or leave. The choice stays in the engine's codec run mode and skip-movies flag.
class CodecErrorMode final : public Mode {
public:
    static constexpr std::size_t kSkip = 0;
    static constexpr std::size_t kTry = 1;
    static constexpr std::size_t kExit = 2;

    CodecErrorMode();
    ModeId number() const override { return ModeId{29, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;

    std::size_t cursor() const { return cursor_; }
    ModeId next_mode() const { return next_; }
    const ButtonGroup& buttons() const { return buttons_; }

private:
    void refresh_try(const ModeContext& ctx);

    ButtonGroup buttons_;
    std::string background_name_ = "CodecError";
    std::string dialog_name_ = "ta_dialog5";
    std::optional<Picture> background_;
    std::optional<Picture> dialog_;
    ModeId next_{1, 0};
    std::int32_t dialog_x_ = 180;
    std::int32_t dialog_y_ = 160;
    std::size_t cursor_ = 0;
    bool dialog_flag_ = true;
};

CORVALE_PLAIN_SCREEN(ListenBgmMode, 7, "ListenBGM");
CORVALE_PLAIN_SCREEN(SelectMovieCharaMode, 23, "selectMovieChara");
CORVALE_PLAIN_SCREEN(SelectMovieMode, 24, "selectMovie");
CORVALE_PLAIN_SCREEN(PrintMovieMode, 25, "printmovie");
CORVALE_PLAIN_SCREEN(PrintResultMode, 30, "printResult");
CORVALE_PLAIN_SCREEN(PrintAchievementMode, 38, "PrintAchievement");
CORVALE_PLAIN_SCREEN(PrintTermMode, 39, "PrintTerm");
CORVALE_PLAIN_SCREEN(ListenVoiceMode, 40, "ListenVoice");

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
