#pragma once

// The load, save, backlog and configuration screens. They are drawn from code (filled boxes and
// upper-case labels) unless the game's settings name pictures for the header buttons.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvale/core/picture.hpp"
#include "corvale/engine/mode.hpp"
#include "corvale/text/input_box.hpp"
#include "corvale/ui/button.hpp"
#include "corvale/ui/scrollbar.hpp"
#include "corvale/ui/slider.hpp"

namespace corvale {

class SaveStorage;
struct GameStatus;

// A header button read from "{}"-prefixed settings keys. Absent without its file-name key;
// configured without a picture when the picture could not be loaded.
struct PictureButton {
    bool configured = false;
    std::optional<Picture> picture;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t hover_x = 0;
    std::int32_t hover_y = 0;

    bool has_picture() const { return configured && picture.has_value(); }
    bool hit(std::int32_t px, std::int32_t py) const;
};

// One listed save slot.
struct SlotEntry {
    std::string date;
    std::optional<std::string> pair;
    std::string comment;
    std::string second;
    std::optional<Picture> thumbnail;
    std::uint64_t slot = 0;
    bool present = false;
};

struct SlotScreenConfig {
    // Columns and rows come from the game's settings; a page never lists more than this many
    // slots in either direction, so a hostile setting cannot make one listing read millions of files.
    static constexpr std::int32_t kMaxGrid = 32;

    std::optional<Picture> cursor;
    PictureButton back;
    PictureButton up;
    PictureButton down;
    std::int32_t columns = 2;
    std::int32_t rows = 5;
    std::int32_t print_x = 40;
    std::int32_t print_y = 84;
    std::int32_t next_x = 370;
    std::int32_t next_y = 94;
    std::int32_t block_width = 350;
    std::int32_t block_height = 84;
    std::int32_t thumb_x = 6;
    std::int32_t thumb_y = 6;
    std::int32_t thumb_width = 112;
    std::int32_t thumb_height = 72;
    std::int32_t quick_slot = 100;
    std::int32_t first_auto_slot = 101;
    std::int32_t auto_count = 10;
    std::int32_t page_text_x = 91;
    std::int32_t page_text_y = 45;
    bool area = false;
    bool warning = false;
    bool comment_input = false;

    bool built_in_header() const { return !back.has_picture() && !up.has_picture(); }
};

// The slot page both slot screens show, and what survives between visits.
struct SlotPage {
    std::uint32_t page = 0;
    std::uint32_t page_count = 10;
    std::uint32_t per_page = 10;
    std::int32_t tab = 0;  // 0 NORMAL, 1 QUICK, 2 AUTO
    bool cursor_shown = false;
    std::size_t cursor = 0;
    bool question_open = false;
    std::uint64_t question_slot = 0;
    std::vector<SlotEntry> entries;
};

namespace save_config_modes {

// Settings of a slot screen: the shared "datafile" settings, then the screen's own (already in
// `base`). Missing keys keep what the previous read left.
void load_slot_config(SlotScreenConfig& config, SlotPage& page, const ModeBase& base, const Vfs& vfs, bool is_save);
PictureButton load_button_set(const KeyValueList& settings, std::string_view prefix, const Vfs& vfs);
std::optional<Picture> load_save_picture(const Vfs& vfs, std::string_view name);
std::vector<SlotEntry> list_slots(const SlotScreenConfig& config, const SlotPage& page, const SaveStorage& storage,
                                  const SaveNaming& naming);
// The same listing into `entries`, which it replaces; the thumbnails already there lend it their
// pixel memory, so a screen re-listing the page it shows allocates no new thumbnails.
void list_slots_into(std::vector<SlotEntry>& entries, const SlotScreenConfig& config, const SlotPage& page,
                     const SaveStorage& storage, const SaveNaming& naming);
// The comment the listing shows for a slot: the first non-blank of the short status text and the
// first four long ones; the long text 5 is the message text the engine saves beside it.
std::string slot_comment(const GameStatus& status);
void draw_picture_part(Framebuffer& fb, const Picture& picture, std::int32_t x, std::int32_t y, std::int32_t src_x,
                       std::int32_t src_y, std::int32_t w, std::int32_t h);

}  // namespace save_config_modes

class LoadMode : public Mode {
public:
    LoadMode();
    ModeId number() const override { return ModeId{4, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;

    const SlotPage& page() const { return page_; }
    const SlotScreenConfig& config() const { return config_; }

protected:
    LoadMode(bool is_save);
    void refresh_slots(ModeContext& ctx);
    void select_tab(std::int32_t tab, ModeContext& ctx);
    StepResult go_back();
    StepResult turn_page(bool forward, ModeContext& ctx);
    // The header and page hits shared by both slot screens; none when the click hit none of them.
    std::optional<StepResult> header_click(const InputSnapshot& in, ModeContext& ctx);
    void draw_page(ModeContext& ctx, const char* title, std::uint32_t background, const std::string* question,
                   const InputBox* input);

    bool is_save_;
    SlotScreenConfig config_;
    SlotPage page_;
    ConfirmButtons confirm_;

private:
    StepResult load(std::uint64_t slot);
};

class SaveMode final : public LoadMode {
public:
    SaveMode();
    ModeId number() const override { return ModeId{5, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;

    // The comment the player confirmed for the save just asked for (result 6), once.
    std::optional<std::string> take_confirmed_comment() { return std::exchange(pending_comment_, std::nullopt); }
    const std::string& last_comment() const { return comment_; }
    bool comment_open() const { return input_.has_value(); }

private:
    StepResult open_comment_input(std::uint64_t slot, const std::string& text);
    StepResult choose(const SlotEntry* entry, std::uint64_t slot);
    void close_input();

    std::optional<InputBox> input_;
    std::uint64_t input_slot_ = 0;
    std::string comment_;
    std::optional<std::string> pending_comment_;
};

class BacklogMode final : public Mode {
public:
    static constexpr std::int32_t kVoiceX = 24;
    static constexpr std::int32_t kJumpX = 68;
    static constexpr std::int32_t kButtonWidth = 38;
    static constexpr std::int32_t kButtonHeight = 24;

    struct VisibleLine {
        bool has_voice = false;
        bool can_jump = false;
        std::int32_t scene_slot = -1;
    };

    BacklogMode();
    ModeId number() const override { return ModeId{6, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;

    bool replay_voice(std::size_t line, ModeContext& ctx);
    void sync_scroll_bar(const Backlog& backlog);
    const ScrollBar& scroll_bar() const { return bar_; }
    bool question_open() const { return question_open_; }

private:
    StepResult go_back(ModeContext& ctx);
    StepResult jump(std::int32_t slot);
    std::int32_t text_width(std::int32_t screen_width) const;

    std::int32_t text_x_ = 112;
    std::int32_t first_y_ = 48;
    std::int32_t line_step_ = 42;
    bool jump_question_ = true;
    ScrollBar bar_;
    ConfirmButtons confirm_;
    bool highlight_shown_ = false;
    std::size_t highlight_ = 0;
    bool question_open_ = false;
    std::int32_t question_slot_ = 0;
};

// One slider of the configuration screen.
struct ConfigSliderRow {
    std::string label;
    std::int32_t page = 0;
    Slider slider;
    std::int32_t id = 0;
    std::int32_t offset = 0;
};

struct ConfigToggleRow {
    std::int32_t kind = 0;  // 0 a setting, 1 a character's voice
    std::size_t chara = 0;
    std::string label;
    ToggleButton toggle{Rect{}, 0};
    bool has_id = false;
    std::int32_t id = 0;
    std::int32_t page = 0;
};

struct ConfigRadioRow {
    std::string label;
    std::vector<std::string> options;
    RadioGroup group{{}, 0};
    std::int32_t id = 0;
    std::int32_t page = 0;
};

class ConfigMode final : public Mode {
public:
    ConfigMode();
    ModeId number() const override { return ModeId{11, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;

    // The rows, tabs and buttons for a screen size and the current character count.
    void build_layout(std::int32_t width, std::int32_t height);
    static std::int32_t get_setting(std::int32_t id, const ModeContext& ctx);
    void set_setting(std::int32_t id, std::int32_t value, ModeContext& ctx);
    void build_sliders(const ModeContext& ctx);
    std::vector<Rect> page_tab_rects() const;
    void write_page_variable(ModeContext& ctx) const;
    // Writes the system file when something changed; a failure is reported and keeps the mark.
    void flush_system_file(ModeContext& ctx);
    void reset_defaults(ModeContext& ctx);

    const std::vector<ConfigSliderRow>& sliders() const { return sliders_; }
    const std::vector<ConfigToggleRow>& toggles() const { return toggles_; }
    const std::vector<ConfigRadioRow>& radios() const { return radios_; }
    std::int32_t origin_x() const { return ox_; }
    std::int32_t origin_y() const { return oy_; }
    std::uint32_t page() const { return page_; }
    std::uint32_t page_count() const { return page_count_; }
    std::int32_t chara_count() const { return chara_count_; }
    bool changed() const { return changed_; }
    bool question_open() const { return question_open_; }

private:
    StepResult leave_screen(ModeContext& ctx);

    std::vector<ConfigSliderRow> sliders_;
    std::vector<ConfigToggleRow> toggles_;
    std::vector<ConfigRadioRow> radios_;
    std::int32_t ox_ = 20;
    std::int32_t oy_ = 22;
    std::int32_t width_ = 800;
    std::int32_t height_ = 600;
    Rect reset_rect_{};
    ConfirmButtons confirm_{Rect{}, Rect{}};
    std::uint32_t page_ = 0;
    std::uint32_t page_count_ = 2;
    std::int32_t chara_count_ = 6;
    PictureButton back_;
    std::optional<std::uint32_t> page_variable_;
    bool changed_ = false;
    bool question_open_ = false;
    std::optional<std::size_t> dragging_;
};

struct SaveConfigModes {
    LoadMode load;
    SaveMode save;
    BacklogMode backlog;
    ConfigMode config;
};

}  // namespace corvale
