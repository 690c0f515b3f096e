#pragma once

// The core story screens. Least forms until the story screens are built: the title starts a new
// game as its first menu entry would, the message window holds the current message (for the
// backlog, saves and the host's copy) and resumes the script when the player clicks or presses
// Enter, the choice screen takes the first choice the same way, and the overlap transition
// resumes the script once its entry fade is over. None of them draws yet.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "corvale/engine/modes/plain_screen.hpp"

namespace corvale {

CORVALE_PLAIN_SCREEN(NothingMode, 0, "nothing");
CORVALE_PLAIN_SCREEN(LogoMode, 1, "logo");
CORVALE_PLAIN_SCREEN(OpeningMode, 2, "opening");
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

// The transition record the script runner sets for an OVERRAP.
struct TransitionRecord {
    std::int32_t counter = 0;
    std::int32_t length = 20;
    std::int32_t second_counter = 0;
    std::int32_t wipe_type = 0;
};

class PrintOverrapMode final : public PlainScreen {
public:
    PrintOverrapMode() : PlainScreen(ModeId{mode_numbers::kPrintOverrap, 0}, "overrap") {}
    StepResult step(ModeContext& ctx) override;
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
    TransitionRecord transition;
};

}  // namespace corvale
