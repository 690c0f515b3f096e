#pragma once

// The core story screens: boot, logo, opening and the overlap transition, with the picture
// search and part drawing the group shares. Least forms until the story screens are built: the
// title starts a new game as its first menu entry would, the message window holds the current
// message (for the backlog, saves and the host's copy) and resumes the script when the player
// clicks or presses Enter, and the choice screen takes a choice the same way (the first one,
// or the sequencer's pick when it runs automatically). Until the screen wipes exist the overlap
// transition shows the new screen without a wipe.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/core/picture.hpp"
#include "corvale/engine/modes/plain_screen.hpp"

namespace corvale {

class Vfs;
struct Framebuffer;

namespace core_modes {
// A core screen's picture by name: the candidate paths in their order, the first that reads and
// decodes; none when none does.
std::optional<Picture> load_picture(const Vfs& vfs, std::string_view name);
// The candidate paths load_picture tries, in order; empty for an empty name.
std::vector<std::string> picture_candidates(std::string_view name);
// The candidates load_picture reads: those that lead to a file or pack entry that no earlier
// candidate leads to, and those that lead nowhere (read to be recorded as missing).
std::vector<std::string> picture_reads(const Vfs& vfs, std::string_view name);
// The part (src_x, src_y, w, h) of a picture at (x, y), clamped to the picture; through its mask,
// or keyed on its first pixel.
void draw_picture_part(Framebuffer& fb, const Picture& picture, std::int32_t x, std::int32_t y, std::int32_t src_x,
                       std::int32_t src_y, std::int32_t w, std::int32_t h);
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

CORVALE_PLAIN_SCREEN(SystemMenuMode, 12, "systemmenu");
// True when the frame's input holds a new primary click or a new Enter key.
bool input_decides(const InputSnapshot& input);

class TitleMode final : public PlainScreen {
public:
    TitleMode() : PlainScreen(ModeId{mode_numbers::kTitle, 0}, "title") {}
    StepResult step(ModeContext& ctx) override;
};

class PrintMessageMode final : public PlainScreen {
public:
    static constexpr std::uint32_t kMessageColour = 0xFFFFFF;

    PrintMessageMode() : PlainScreen(ModeId{mode_numbers::kPrintMessage, 0}, "printmessage") {}

    // 9, or 10 while it waits out a DRAW.
    ModeId number() const override;
    StepResult step(ModeContext& ctx) override;
    // Least form: the plain box and the whole message in the default window area, recorded as
    // the dialogue block of the text layout. No window pictures, name plate or typing yet.
    void draw(ModeContext& ctx) override;

    // Kind 0 a new message, 1 a new message after LPRINT, 2 text appended to the current one.
    void start_message(std::uint8_t kind, const std::string& text, std::int32_t message_id, ModeContext& ctx);
    // A DRAW of `frames` frames (at least 0).
    void start_draw(std::int32_t frames);

    const std::string& message_text() const { return text_; }
    void set_message_text(std::string text) { text_ = std::move(text); }
    bool text_complete() const { return text_complete_; }
    bool draw_kind() const { return draw_kind_; }
    std::int32_t draw_counter() const { return draw_counter_; }
    std::int32_t draw_length() const { return draw_length_; }

private:
    std::string text_;
    std::int32_t message_id_ = 0;
    bool text_complete_ = false;
    bool draw_kind_ = false;
    std::int32_t draw_counter_ = 0;
    std::int32_t draw_length_ = 0;
};

class SelectMessageMode final : public PlainScreen {
public:
    static constexpr std::uint32_t kChoiceColour = 0xFFC040;

    SelectMessageMode() : PlainScreen(ModeId{mode_numbers::kSelectMessage, 0}, "selectmessage") {}
    StepResult step(ModeContext& ctx) override;

    void set_choices(std::vector<std::string> choices, std::vector<std::string> extras,
                     std::array<std::int32_t, 4> values, std::int32_t selection, std::uint32_t screen_width);
    const std::vector<std::string>& choices() const { return choices_; }
    bool automatic = false;

private:
    std::vector<std::string> choices_;
    std::vector<std::string> extras_;
    std::array<std::int32_t, 4> values_{};
    std::int32_t selection_ = -1;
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
