#pragma once

// The clickable widget of the system, gallery and game-system screens, and the small sets of
// buttons that work together (toggles, radio rows, page buttons, OK and cancel, a group in which
// one press runs to its end, and a list built from per-button settings). A button draws nothing:
// once a frame its screen updates it with the frame's input and acts on the result, drawing the
// look and pattern it reports and playing the sounds it names.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvale/core/input.hpp"
#include "corvale/core/picture.hpp"
#include "corvale/ui/anime_parts.hpp"

namespace corvale {

struct ButtonResult {
    // Result-code classes, in the top byte.
    static constexpr std::uint32_t kDecided = 0xF0;
    static constexpr std::uint32_t kPressed = 0xF8;
    static constexpr std::uint32_t kPressing = 0xF9;
    static constexpr std::uint32_t kEntered = 0xFB;
    static constexpr std::uint32_t kLeft = 0xFC;
    static constexpr std::uint32_t kDisabledInput = 0xFD;
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;

    bool has_sound1 = false;
    std::int32_t sound1 = 0;
    bool has_sound2 = false;
    std::int32_t sound2 = 0;
    std::int32_t state = 0;  // 0 idle, 1 pointed, 2 pressing, 3 decided
    std::int32_t number = 0;
    std::uint32_t code = kNone;
    std::int32_t sound_kind = 0;

    // class in bits 24-31; kind & 3 in 22-23; s2 & 0x3F in 16-21; 0x80 | s1 & 0x7F in 8-15;
    // 0x80 | number & 0x7F in 0-7; each part 0 when its value is out of use (kind, s1, s2 below
    // 1, number below 0).
    static std::uint32_t pack_code(std::uint32_t cls, std::int32_t s1, std::int32_t s2, std::int32_t number,
                                   std::int32_t kind);
    static ButtonResult none(std::int32_t state = 0) {
        ButtonResult r;
        r.state = state;
        return r;
    }
};

// What a screen configures a button from.
struct ButtonSettings {
    std::optional<std::string> picture;
    Rect rect;
    std::int32_t offset_x = 0;
    std::int32_t offset_y = 0;
    // Per look (normal, pointed, pressed, disabled).
    std::array<std::int32_t, 4> patterns{1, 1, 1, 1};
    std::array<std::int32_t, 4> speeds{1, 1, 1, 1};
    std::array<std::int32_t, 4> anime_types{1, 1, 1, 1};
    // Per event (press, press while disabled, pointer enters, pointer leaves).
    std::array<std::int32_t, 4> sound1{};
    std::array<std::int32_t, 4> sound2{};
    std::int32_t sound_kind = 0;
    std::int32_t press_frames = 1;
    bool cancel = false;
    bool up_key = false;
    bool down_key = false;
    bool reverse_wheel = false;

    void apply(struct Button& button) const;
};

struct Button {
    static constexpr std::uint8_t kNoKey = 12;
    enum Look : std::int32_t { kNormal = 0, kPointed = 1, kPressedLook = 2, kDisabled = 3 };
    enum Event : std::size_t { kPress = 0, kPressDisabled = 1, kEnter = 2, kLeave = 3 };

    std::optional<std::string> picture;
    std::int32_t state = 0;
    std::int32_t reported_number = 0;
    Rect rect;
    std::int32_t offset_x = 0;
    std::int32_t offset_y = 0;
    std::int32_t look = kNormal;
    std::array<AnimeState, 4> anime{};
    std::int32_t number = 0;
    std::array<std::int32_t, 4> sound1{};
    std::array<std::int32_t, 4> sound2{};
    std::int32_t sound_kind = 0;
    std::int32_t press_frames = 1;
    std::int32_t press_counter = 0;
    std::int32_t input_lock = 0;
    bool enabled = true;
    bool active = true;
    bool report_press_while_disabled = false;
    bool cancel = false;
    bool up_key = false;
    bool down_key = false;
    bool reverse_wheel = false;
    bool pointed = false;
    std::array<std::uint8_t, 3> shortcut_keys{kNoKey, kNoKey, kNoKey};

    explicit Button(Rect area = {});
    static Button new_cancel(Rect area);

    // The pointer inside the rect moved by the offset (right and bottom edges excluded).
    bool contains(std::int32_t px, std::int32_t py) const;
    bool is_triggered(const InputSnapshot& input) const;
    ButtonResult update(const InputSnapshot& input);
    // Back to its first look: normal (disabled when not enabled), no press, not pointed, every
    // animation restarted.
    void reset();

private:
    ButtonResult with_sounds(std::int32_t result_state, Event event, std::uint32_t cls, bool number_in_code,
                             bool number_in_result) const;
};

// An on/off switch: one button per state at the same place.
struct ToggleButton {
    Button off;
    Button on;
    std::uint8_t state = 0;

    ToggleButton(Rect area, std::uint8_t initial);
    static ToggleButton new_off(Rect area) { return ToggleButton(area, 0); }
    void set_state(std::uint8_t value);
    // The new state when the current state's button is decided, else 2.
    std::uint8_t update(const InputSnapshot& input);
};

// A row of toggles of which exactly one is on (none in an empty row).
struct RadioGroup {
    std::vector<ToggleButton> toggles;
    std::size_t selected = 0;

    RadioGroup(const std::vector<Rect>& rects, std::size_t initial);
    // (true, index) when another toggle was chosen; (false, 0) otherwise.
    std::pair<bool, std::size_t> update(const InputSnapshot& input);
};

// Previous and next page buttons.
struct PageButtons {
    Button previous;
    Button next;
    std::uint32_t page = 0;
    std::uint32_t page_count = 1;
    bool wrap = false;

    PageButtons(Rect previous_rect, Rect next_rect, std::uint32_t count);
    std::pair<bool, std::uint32_t> update(const InputSnapshot& input);
    void set_page(std::uint32_t value);

private:
    void apply_ends();
};

struct NavButtons {
    PageButtons pages;
    Button back;

    NavButtons(Rect previous_rect, Rect next_rect, Rect back_rect, std::uint32_t count);
};

struct ConfirmButtons {
    Button ok;
    Button cancel;

    ConfirmButtons(Rect ok_rect, Rect cancel_rect);
    void reset();
};

// Buttons of which one press at a time runs to its decision.
struct ButtonGroup {
    std::vector<Button> buttons;
    bool pressing = false;
    std::size_t pressing_index = 0;

    void reset();
    ButtonResult update(const InputSnapshot& input);
};

// Buttons built from per-button settings and shown a page at a time.
struct ButtonList {
    std::vector<ButtonSettings> settings;
    std::vector<bool> visible;
    std::vector<bool> enabled;
    std::array<std::int32_t, 2> per_page{0, 0};
    std::vector<Button> buttons;
    std::size_t page = 0;

    // Flag lists shorter than the settings count their missing entries as visible and enabled.
    static ButtonList from_settings(std::vector<ButtonSettings> settings, std::vector<bool> visible,
                                    std::vector<bool> enabled, std::array<std::int32_t, 2> per_page);
    void reset_page();

private:
    std::size_t per_page_total() const;
};

}  // namespace corvale
