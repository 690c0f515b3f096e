#pragma once

// The core story screens: boot, logo, opening, title, message window, choices, system menu and
// the overlap transition, with the picture search and part drawing the group shares. Until the
// screen wipes exist the overlap transition shows the new screen without a wipe.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/core/picture.hpp"
#include "corvale/text/markup.hpp"
#include "corvale/text/msgwin.hpp"
#include "corvale/engine/character_names.hpp"
#include "corvale/engine/modes/plain_screen.hpp"

namespace corvale {

class Vfs;
struct Framebuffer;
struct TextStyle;
namespace vm {
class ScriptProgram;
}
struct SystemData;
struct StoryState;

namespace core_modes {
// A core screen's picture by name: the candidate paths in their order, the first that reads and
// decodes; none when none does.
std::optional<Picture> load_picture(const Vfs& vfs, std::string_view name);
// The same search into `target`, which is released as soon as a file is found for the name, before
// that file is decoded: a picture replaced by another never lives beside it. False, with
// `target` as it was, when no candidate leads to a file; false and `target` empty when files were
// found but none decoded.
bool load_picture_into(const Vfs& vfs, std::string_view name, Picture& target);
// The candidate paths load_picture tries, in order; empty for an empty name.
std::vector<std::string> picture_candidates(std::string_view name);
// The candidates load_picture reads: those that lead to a file or pack entry that no earlier
// candidate leads to, and those that lead nowhere (read to be recorded as missing).
std::vector<std::string> picture_reads(const Vfs& vfs, std::string_view name);
// The part (src_x, src_y, w, h) of a picture at (x, y), clamped to the picture; through its mask,
// or keyed on its first pixel.
void draw_picture_part(Framebuffer& fb, const Picture& picture, std::int32_t x, std::int32_t y, std::int32_t src_x,
                       std::int32_t src_y, std::int32_t w, std::int32_t h);
// A full-screen fade toward a colour by a percent (clamped to 0..100; nothing at 0): each channel
// becomes min(255, (colour * floor(p * 256 / 100) + pixel * floor((100 - p) * 256 / 100)) >> 8).
void draw_fade_overlay(Framebuffer& fb, std::array<std::uint8_t, 3> colour, std::int64_t percent);
}  // namespace core_modes

// The boot screen: one colour, the codec notice when asked, then the next screen or, with the
// startup jump, straight into the game's script.
class NothingMode final : public Mode {
public:
    ModeId number() const override { return ModeId{mode_numbers::kNothing, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;

    std::array<std::uint8_t, 3> fill{255, 255, 255};
    ModeId next{mode_numbers::kLogo, 0};
    bool codec_check = false;
    std::int32_t codec_limit = 4;
    bool startup_jump = false;
    bool check_done = false;
    std::int32_t level_seen = 0;
};

// The logo sequence: each logo fades in from black, holds and fades out, then the next screen.
class LogoMode final : public Mode {
public:
    struct Logo {
        std::string picture;
        std::int32_t fade_in = 10;
        std::int32_t keep = 20;
        std::int32_t fade_out = 10;
        bool skippable = true;
    };

    LogoMode() { logos.push_back(Logo{"logo1"}); }
    ModeId number() const override { return ModeId{mode_numbers::kLogo, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;

    std::vector<Logo> logos;
    std::size_t index = 0;
    std::uint8_t phase = 0;
    std::int32_t counter = 0;
    std::optional<Picture> picture;
    ModeId next{mode_numbers::kOpening, 0};

private:
    StepResult next_logo(ModeContext& ctx);
};

// The opening: shows the effect layers while the story marks an opening as playing.
class OpeningMode final : public Mode {
public:
    ModeId number() const override { return ModeId{mode_numbers::kOpening, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    void leave(ModeContext& ctx) override;

    ModeId next{mode_numbers::kTitle, 0};
    std::int32_t frame_limit = 1;
    std::int32_t frame_counter = 0;
};

// The in-game menu the message and choice screens open: save, load, configuration, backlog,
// automatic advance, skip, title, quit and return, as the game's picture buttons or as plain
// labelled boxes over the dimmed story screen.
class SystemMenuMode final : public Mode {
public:
    enum Kind : std::uint8_t {
        kSave = 0, kLoad = 1, kConfig = 2, kBacklog = 3, kAuto = 4, kSkip = 5, kTitle = 6, kExit = 7, kReturn = 8
    };
    struct Button {
        std::uint8_t kind = kReturn;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t width = 240;
        std::int32_t height = 36;
    };

    SystemMenuMode();
    ModeId number() const override { return ModeId{mode_numbers::kSystemMenu, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;

    // The action of a decided button; the auto and skip buttons flip their mode.
    static StepResult button_result(std::uint8_t kind, SystemData& data, StoryState& story);
    // The label of a kind in the plain look.
    static std::string_view label(std::uint8_t kind, const SystemData& data, const StoryState& story);

    const std::vector<Button>& buttons() const { return buttons_; }
    std::size_t cursor() const { return cursor_; }
    // The game's picture buttons are shown (at least one of their pictures loaded).
    bool picture_look() const { return !button_pictures_.empty(); }

private:
    std::vector<Button> buttons_;
    // Per button, the index of its picture in pictures_; a name several buttons share is read once.
    std::vector<std::optional<std::uint32_t>> button_pictures_;
    std::vector<Picture> pictures_;
    std::vector<std::array<std::int32_t, 2>> highlight_sources_;
    std::optional<Picture> base_picture_;
    std::array<std::int32_t, 2> base_position_{0, 0};
    std::size_t cursor_ = 0;
};
// True when the frame's input holds a new primary click or a new Enter key.
bool input_decides(const InputSnapshot& input);

// The title: the game's title picture and a menu of up to eight buttons (new game, load,
// continue, extras, configuration, the address button, quit), with its fades and the idle
// return to the logos.
class TitleMode final : public Mode {
public:
    enum Kind : std::uint8_t { kNewGame = 0, kLoadGame = 1, kContinue = 2, kExtras = 3, kConfigure = 4, kAddress = 5, kQuit = 6 };
    struct Button {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::uint8_t kind = kNewGame;
        bool enabled = true;
    };

    TitleMode();
    ModeId number() const override { return ModeId{mode_numbers::kTitle, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;

    // The action of a decided button, held back by the exit fade when there is one.
    StepResult button_result(std::uint8_t kind, ModeContext& ctx);

    const std::vector<Button>& buttons() const { return buttons_; }
    std::size_t cursor() const { return cursor_; }
    const std::optional<std::string>& address() const { return address_; }

private:
    void draw_fade(Framebuffer& fb) const;

    std::vector<Button> buttons_;
    std::vector<std::optional<Picture>> pictures_;
    std::vector<std::array<std::int32_t, 2>> normal_sources_;
    std::vector<std::array<std::int32_t, 2>> highlight_sources_;
    std::optional<Picture> background_;
    std::optional<std::string> address_;
    std::size_t cursor_ = 0;
    ModeId restart_target_{mode_numbers::kLogo, 0};
    std::int32_t restart_frames_ = 0;
    std::int32_t idle_frames_ = 0;
};

// The message window: the window picture (or a plain box), the speaker's name on its plate and
// the message typed out, with skip, automatic advance and the system keys. One object serves
// the message (9) and the DRAW wait (10).
class PrintMessageMode final : public Mode {
public:
    static constexpr std::uint32_t kMessageColour = 0xFFFFFF;

    // The message and name texts' look, from "printmessage".
    struct TextSettings {
        std::int32_t font_size = 24;
        std::int32_t space = 1;
        std::int32_t print_x = 56;
        std::int32_t print_y = 436;
        std::int32_t next_y = 28;
        std::int32_t lprint_x = 80;
        std::int32_t lprint_y = 60;
        std::int32_t lnext_y = 32;
        bool name_flag = false;
        std::int32_t name_x = 80;
        std::int32_t name_y = 396;
        std::int32_t name_font_size = 24;
        std::int32_t name_space = 1;
        bool name_center = false;
        std::int32_t name_length_max = 6;
        std::array<std::uint8_t, 3> colour{255, 255, 255};
        std::array<std::uint8_t, 3> shade{0, 0, 0};
        std::array<std::uint8_t, 3> name_colour{255, 255, 255};
        std::array<std::uint8_t, 3> name_shade{0, 0, 0};
    };

    // 9, or 10 while it waits out a DRAW.
    ModeId number() const override;
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    // A message waiting for a click draws the same picture frame after frame.
    bool note_picture(const ModeContext& ctx) override;
    bool same_picture(const ModeContext& ctx) const override;

    // Kind 0 a new message in the window, 1 a free-placed message without it, 2 text appended to
    // the current one.
    void start_message(std::uint8_t kind, std::string text, std::int32_t message_number, ModeContext& ctx);
    // A DRAW of `frames` frames (at least 0).
    void start_draw(std::int32_t frames);
    // Marks the message read, stops the voices and resumes the script.
    StepResult finish_message(std::int32_t message_number, ModeContext& ctx);
    // Reads "printmessage", "messageWindow" and the speaker names; once in the object's life.
    void load_window_config(ModeContext& ctx);

    const std::string& message_text() const { return *text_; }
    // The text itself, shared rather than copied: a message may be as long as a script. The
    // display never changes a text it shares; it makes a new one instead.
    std::shared_ptr<const std::string> shared_message_text() const { return text_; }
    void set_message_text(std::string text);
    bool text_complete() const { return complete_; }
    bool hidden() const { return hidden_; }
    std::uint8_t kind() const { return kind_; }
    std::size_t total_chars() const { return total_chars_; }
    std::size_t revealed_chars() const { return revealed_chars_; }
    bool draw_kind() const { return draw_flag_ != 0; }
    std::int32_t draw_counter() const { return draw_frames_; }
    std::int32_t draw_length() const { return draw_length_; }
    const TextSettings& text_settings() const { return settings_; }
    const MessageWindowConfig& window() const { return window_; }
    const Rect& box() const { return box_; }

    // The speaker's name and the body of a message whose first line names the speaker; none
    // when the first line is not a name by the character list or the quoting rule.
    // Both parts are views into the text split.
    struct NameSplit {
        std::string_view name;
        std::string_view body;
    };
    std::optional<NameSplit> split_name(std::string_view text) const;

    CharacterNames character_names;

private:
    // A text laid out once and kept while its text, colour and replacement strings stay the same,
    // so that a frame of an unchanged message parses no markup and allocates nothing.
    struct LayoutCache {
        bool valid = false;
        std::string text;
        Rgb colour;
        ReplaceStrings strings;
        markup::LaidOutText laid;
    };
    static const markup::LaidOutText& laid_out(LayoutCache& cache, std::string_view text, Rgb colour,
                                               const ReplaceStrings& strings);
    // The message body, laid out compactly once per message: a message may be as long as a
    // script. Keyed by the text's revision and where the body sits in it, not by a copy.
    struct BodyLayout {
        bool valid = false;
        std::uint64_t text_revision = 0;
        std::size_t offset = 0;
        std::size_t length = 0;
        Rgb colour;
        ReplaceStrings strings;
        markup::CompactLayout laid;
    };
    const markup::CompactLayout& laid_out_body(std::string_view body, Rgb colour, const ReplaceStrings& strings);

    bool message_read(const ModeContext& ctx) const;
    void mark_read(std::int32_t message_number, ModeContext& ctx) const;
    void reveal_all();
    // split_name with the first line break already found (npos for none).
    std::optional<NameSplit> split_name_at(std::string_view text, std::size_t line_feed) const;
    // The text's first line break, found once per text: a message may be as long as a script.
    std::uint64_t line_feed_revision_ = UINT64_MAX;
    std::size_t line_feed_ = 0;

    std::shared_ptr<std::string> text_ = std::make_shared<std::string>();
    std::uint64_t text_revision_ = 0;  // advances with every change of the text
    std::uint8_t kind_ = 0;
    std::int32_t message_number_ = -1;
    std::size_t total_chars_ = 0;
    std::size_t revealed_chars_ = 0;
    bool complete_ = false;
    bool hidden_ = false;
    std::uint8_t draw_flag_ = 0;
    std::int32_t draw_frames_ = 0;
    std::int32_t draw_length_ = 0;
    std::int32_t auto_counter_ = 0;
    bool settings_loaded_ = false;
    TextSettings settings_;
    MessageWindowConfig window_;
    Rect box_{40, 420, 720, 150};
    LayoutCache name_layout_;
    BodyLayout body_layout_;

    // What the noted drawing depended on besides the effect layers. The window's settings,
    // pictures and box change only when they are first loaded.
    struct NotedPicture {
        bool valid = false;
        std::uint64_t text_revision = 0;
        CharacterNames names;
        std::size_t revealed = 0;
        std::uint64_t strings = 0;
        std::uint64_t appearance = 0;
        std::int32_t percent = 0;
        std::uint8_t kind = 0;
        std::uint8_t draw_flag = 0;
        std::uint8_t window_shown = 0;
        bool complete = false;
        bool hidden = false;
        bool settings_loaded = false;
    };
    NotedPicture noted_;
};

// The texts of one selection. A script's are kept as its string numbers over the shared
// program: a choice costs four bytes however long its text or however often it repeats, and a
// text is read only when a frame shows it or the player picks it. Texts given whole are kept as
// given.
class ChoiceTexts {
public:
    // A script's choice text is read up to this many bytes: a choice is one line in its box, and
    // no frame shows more than a few hundred characters of it.
    static constexpr std::size_t kMaxScriptTextBytes = 4 * 1024;

    ChoiceTexts() = default;
    explicit ChoiceTexts(std::vector<std::string> texts) : texts_(std::move(texts)) {}
    ChoiceTexts(std::shared_ptr<const vm::ScriptProgram> program, std::vector<std::int32_t> numbers)
        : program_(std::move(program)), numbers_(std::move(numbers)) {}

    std::size_t size() const { return program_ ? numbers_.size() : texts_.size(); }
    bool empty() const { return size() == 0; }
    // Choices of one key have one text.
    std::int64_t key(std::size_t i) const { return program_ ? numbers_[i] : static_cast<std::int64_t>(i); }
    std::string text(std::size_t i) const;

private:
    std::shared_ptr<const vm::ScriptProgram> program_;
    std::vector<std::int32_t> numbers_;
    std::vector<std::string> texts_;
};

// The choice screen: the SELECT statement's choices as a column of boxes, picked with the keys
// or the mouse, by the time limit's default, or by the choice sequencer when it runs by itself;
// the script goes on at the case numbered by the pick's index + 1. The boxes stand at equal
// steps, so a box is worked out from its index, a frame draws only the choices that can reach
// it and the pointer finds its box by search: none of it grows with the number of choices.
class SelectMessageMode final : public Mode {
public:
    static constexpr std::uint32_t kChoiceColour = 0xFFC040;

    // The window, cursor and text layout, from "selectmessage".
    struct Settings {
        bool window_print = false;
        Rect window{40, 420, 720, 150};
        std::int32_t cursor_delta_x = 0;
        std::int32_t cursor_delta_y = 0;
        std::int32_t cursor_size_x = 0;
        std::int32_t cursor_size_y = 0;
        std::int32_t message_print_x = 88;
        std::int32_t message_print_y = 438;
        std::int32_t message_next_x = 0;
        std::int32_t message_next_y = 30;
        std::int32_t font_size = 24;
        std::array<std::uint8_t, 3> colour{255, 255, 255};
    };

    ModeId number() const override { return ModeId{mode_numbers::kSelectMessage, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;

    // `values` are the time limit (below 1: none), the default choice, a word the screen keeps
    // unread and the selection number (the word of the seen-choice bits; below 0: none).
    void set_selection(ChoiceTexts choices, ChoiceTexts extras, std::array<std::int32_t, 4> values,
                       std::int32_t selection, std::uint32_t screen_width);
    void set_choices(std::vector<std::string> choices, std::vector<std::string> extras,
                     std::array<std::int32_t, 4> values, std::int32_t selection, std::uint32_t screen_width) {
        set_selection(ChoiceTexts(std::move(choices)), ChoiceTexts(std::move(extras)), values, selection, screen_width);
    }
    void layout_choices(std::uint32_t screen_width);
    // Records the choice `index` (clamped to the last) and asks for its case.
    StepResult pick_choice(std::size_t index, ModeContext& ctx);

    std::size_t choice_count() const { return choices_.size(); }
    Rect box(std::size_t index) const;
    // Every text and every box, made for the asking.
    std::vector<std::string> choices() const;
    std::vector<Rect> boxes() const;
    std::size_t cursor() const { return cursor_; }
    bool custom_layout() const { return custom_layout_; }
    const Settings& settings() const { return settings_; }
    bool automatic = false;

private:
    // Box i is (x + step_x * i, y + step_y * i, width, height), each sum saturated.
    struct Grid {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t step_x = 0;
        std::int32_t step_y = 1;
        std::int32_t width = 0;
        std::int32_t height = 0;
    };
    bool seen(std::size_t index, const ModeContext& ctx) const;
    void draw_choice(std::size_t index, ModeContext& ctx, const TextStyle& style);
    // Choice i's text, read once while it is shown.
    std::string_view shown_text(std::size_t index);

    ChoiceTexts choices_;
    ChoiceTexts extras_;
    Grid grid_;
    struct ShownText {
        std::int64_t key = 0;
        std::string text;
    };
    std::vector<ShownText> shown_;
    std::size_t cursor_ = 0;
    std::int32_t time_limit_ = 0;
    std::int32_t timer_ = 0;
    std::int32_t default_choice_ = 0;
    std::int32_t extra_value_ = 0;
    std::int32_t selection_number_ = 0;
    std::optional<Picture> window_picture_;
    std::optional<Picture> cursor_picture_;
    Settings settings_;
    bool custom_layout_ = false;
};

// The transition the script's OVERRAP starts: a wipe of the given type between the two saved
// screens over a number of frames, then the script resumes.
class PrintOverrapMode final : public Mode {
public:
    ModeId number() const override { return ModeId{mode_numbers::kPrintOverrap, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;

    // Wipe types 96 and above become 0; fewer than two operands give 20 frames, else at least 1.
    void start(std::int32_t wipe_type, std::int32_t frames);

    std::uint8_t wipe_type = 0;
    std::int32_t progress = 0;
    std::int32_t total = 20;
};

struct CoreModes {
    NothingMode nothing;
    LogoMode logo;
    OpeningMode opening;
    TitleMode title;
    SelectMessageMode select_message;
    PrintMessageMode print_message;
    SystemMenuMode system_menu;
    PrintOverrapMode print_overrap;
};

}  // namespace corvale
