/*
 * Turns one input snapshot per frame into button results, and builds toggles, radio rows, page
 * buttons and button groups on top of that. Button::update is the core: it moves a button on by
 * one frame and returns state 0 for idle, 1 for pointed at, 2 for a press in progress or 3 for
 * decided, along with a packed code and sounds. The composite types wait for state 3 before they
 * change their own selection or page. An update also advances animations, press counters and
 * locks, so a button should get no more than one per frame.
 */
#include "corvale/ui/button.hpp"

#include <algorithm>

namespace corvale {

namespace {

constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kUp = 30;
constexpr std::uint8_t kDown = 31;

bool pressed(const InputSnapshot& input, std::uint8_t key) {
    return std::find(input.new_keys.begin(), input.new_keys.end(), key) != input.new_keys.end();
}

// The closing step of zero recomputes next and percent for this type and speed; clearing the
// fields alone would leave next at 0.
void restart(AnimeState& anime) {
    anime.count = 0;
    anime.current = 0;
    anime.next = 0;
    anime.percent = 100;
    anime.advance(0);
}

}  // namespace

// Packs class, sound kind, second sound, first sound and number from the top bits down. Class 1,
// kind 1, s2 = 3, s1 = 5 and number 2 give 0x01438582. The 0x80 flags mark the first sound and the
// number as present, which tells number 0 from no number (-1). Values wider than their field are
// cut by the masks, so number 130 reads back as 2.
std::uint32_t ButtonResult::pack_code(std::uint32_t cls, std::int32_t s1, std::int32_t s2, std::int32_t number,
                                      std::int32_t kind) {
    std::uint32_t code = (cls & 0xFF) << 24;
    if (kind >= 1) code |= (static_cast<std::uint32_t>(kind) & 3) << 22;
    if (s2 >= 1) code |= (static_cast<std::uint32_t>(s2) & 0x3F) << 16;
    if (s1 >= 1) code |= (0x80 | (static_cast<std::uint32_t>(s1) & 0x7F)) << 8;
    if (number >= 0) code |= 0x80 | (static_cast<std::uint32_t>(number) & 0x7F);
    return code;
}

// Leaves the number, the active and enabled flags and the shortcut keys as they were; the caller
// sets those. Press frames, patterns and speeds are raised to at least 1.
void ButtonSettings::apply(Button& button) const {
    button.picture = picture;
    button.rect = rect;
    button.offset_x = offset_x;
    button.offset_y = offset_y;
    button.sound1 = sound1;
    button.sound2 = sound2;
    button.sound_kind = sound_kind;
    button.press_frames = std::max(press_frames, 1);
    button.cancel = cancel;
    button.up_key = up_key;
    button.down_key = down_key;
    button.reverse_wheel = reverse_wheel;
    for (std::size_t look = 0; look < 4; ++look) {
        button.anime[look].type = anime_types[look];
        button.anime[look].patterns = std::max(patterns[look], 1);
        button.anime[look].speed = std::max(speeds[look], 1);
    }
}

Button::Button(Rect area) : rect(area) {
    for (AnimeState& a : anime) a.advance(0);
}

Button Button::new_cancel(Rect area) {
    Button button(area);
    button.cancel = true;
    return button;
}

// The right and bottom edges are outside: x = 10 with width 5 accepts 10 to 14, and a width of 0
// accepts nothing. The sums are 64-bit because position plus offset may exceed 32 bits.
bool Button::contains(std::int32_t px, std::int32_t py) const {
    const std::int64_t left = std::int64_t{rect.x} + offset_x;
    const std::int64_t top = std::int64_t{rect.y} + offset_y;
    const std::int64_t right = std::min<std::int64_t>(left + rect.width, INT32_MAX);
    const std::int64_t bottom = std::min<std::int64_t>(top + rect.height, INT32_MAX);
    return left <= px && px < right && top <= py && py < bottom;
}

// Only the left click depends on the pointer position; the right click, wheel and keys trigger the
// button from anywhere. Enabled and active are not looked at here, so update has to check them
// itself.
bool Button::is_triggered(const InputSnapshot& input) const {
    if ((input.buttons_pressed & InputSnapshot::kButtonLeft) != 0 && contains(input.pointer_x, input.pointer_y)) {
        return true;
    }
    // Each flag gates both of its inputs: a button without the up-key rule ignores the wheel too.
    if (cancel && ((input.buttons_pressed & InputSnapshot::kButtonRight) != 0 || pressed(input, kEsc))) return true;
    const bool wheel_up = reverse_wheel ? input.wheel < 0 : input.wheel > 0;
    const bool wheel_down = reverse_wheel ? input.wheel > 0 : input.wheel < 0;
    if (up_key && (pressed(input, kUp) || wheel_up)) return true;
    if (down_key && (pressed(input, kDown) || wheel_down)) return true;
    return std::any_of(shortcut_keys.begin(), shortcut_keys.end(),
                       [&](std::uint8_t key) { return key != kNoKey && pressed(input, key); });
}

// The two flags are separate because some events name the button only in the code and others only
// in the result. A sound counts as present from 1 up, but its raw value is copied either way.
ButtonResult Button::with_sounds(std::int32_t result_state, Event event, std::uint32_t cls, bool number_in_code,
                                 bool number_in_result) const {
    ButtonResult r;
    r.state = result_state;
    const std::int32_t s1 = sound1[event];
    const std::int32_t s2 = sound2[event];
    r.has_sound1 = s1 >= 1;
    r.sound1 = s1;
    r.has_sound2 = s2 >= 1;
    r.sound2 = s2;
    r.sound_kind = sound_kind;
    if (number_in_result) r.number = number;
    r.code = ButtonResult::pack_code(cls, s1, s2, number_in_code ? number : -1, sound_kind);
    return r;
}

// The checks run in order of priority: inactive, locked, disabled, press in progress, new trigger,
// pointer over the button, idle. Each one returns, so a later stage may rely on the earlier ones
// being ruled out.
ButtonResult Button::update(const InputSnapshot& input) {
    if (!active) {
        state = 0;
        return ButtonResult::none();
    }
    // A lock of 3 swallows three updates, and the count stands still while the button is inactive.
    // Setting the look here also drops a press in progress, since that look is what marks one.
    if (input_lock > 0) {
        --input_lock;
        look = enabled ? kNormal : kDisabled;
        state = 0;
        return ButtonResult::none();
    }
    if (!enabled) {
        look = kDisabled;
        anime[kDisabled].advance(1);
        if (!is_triggered(input)) {
            state = 0;
            return ButtonResult::none();
        }
        if (report_press_while_disabled) {
            state = 2;
            ButtonResult r = ButtonResult::none(2);
            r.number = number;
            r.code = ButtonResult::pack_code(ButtonResult::kPressing, 0, 0, -1, sound_kind);
            return r;
        }
        state = 0;
        if (sound1[kPressDisabled] >= 1 || sound2[kPressDisabled] >= 1) {
            return with_sounds(0, kPressDisabled, ButtonResult::kDisabledInput, false, false);
        }
        return ButtonResult::none();
    }
    // Input is not read during a press, so releasing the mouse or moving away does not cancel it.
    // With press_frames = 3 the trigger and the next update return state 2, and the third call
    // returns 3.
    if (look == kPressedLook) {
        ++press_counter;
        anime[kPressedLook].advance(1);
        ButtonResult r;
        r.number = number;
        if (press_counter < press_frames) {
            state = 2;
            r.state = 2;
            r.code = ButtonResult::pack_code(ButtonResult::kPressing, 0, 0, -1, sound_kind);
            return r;
        }
        look = kNormal;
        press_counter = 0;
        state = 3;
        r.state = 3;
        // The sounds are passed as 0 because they already went out with the frame that started the
        // press.
        r.code = ButtonResult::pack_code(ButtonResult::kDecided, 0, 0, number, sound_kind);
        return r;
    }
    if (is_triggered(input)) {
        look = kPressedLook;
        press_counter = 1;
        restart(anime[kPressedLook]);
        // With a single press frame there is no waiting stage, so the press sounds and the
        // decision go out in the same result.
        if (1 < press_frames) {
            state = 2;
            return with_sounds(2, kPress, ButtonResult::kPressed, false, true);
        }
        look = kNormal;
        press_counter = 0;
        state = 3;
        return with_sounds(3, kPress, ButtonResult::kDecided, true, true);
    }
    if (contains(input.pointer_x, input.pointer_y)) {
        look = kPointed;
        anime[kPointed].advance(1);
        state = 1;
        reported_number = number;
        // A press leaves this flag alone, so a button that was already pointed at does not
        // announce a second entry when its press is over. If the pointer moved off meanwhile, the
        // leave event is reported then.
        const bool was_pointed = pointed;
        pointed = true;
        if (was_pointed) {
            ButtonResult r = ButtonResult::none(1);
            r.number = number;
            return r;
        }
        return with_sounds(1, kEnter, ButtonResult::kEntered, true, true);
    }
    look = kNormal;
    anime[kNormal].advance(1);
    state = 0;
    const bool was_pointed = pointed;
    pointed = false;
    // The code names the button it left; the result's number stays unset, as on a disabled click.
    if (was_pointed) return with_sounds(0, kLeave, ButtonResult::kLeft, true, false);
    return ButtonResult::none();
}

void Button::reset() {
    look = enabled ? kNormal : kDisabled;
    press_counter = 0;
    pointed = false;
    state = 0;
    for (AnimeState& a : anime) restart(a);
}

ToggleButton::ToggleButton(Rect area, std::uint8_t initial) : off(area), on(area), state(initial) {}

// Resetting both faces keeps a half-finished press or an old pointer state from showing up under
// the new value.
void ToggleButton::set_state(std::uint8_t value) {
    state = value;
    off.reset();
    on.reset();
}

// Returns the new state, 0 or 1, when the toggle flips, and 2 when nothing changed. Only the face
// for the current state gets input; the hidden one stands still.
std::uint8_t ToggleButton::update(const InputSnapshot& input) {
    Button& current = state == 0 ? off : on;
    if (current.update(input).state != 3) return 2;
    state = state == 0 ? 1 : 0;
    return state;
}

RadioGroup::RadioGroup(const std::vector<Rect>& rects, std::size_t initial) {
    for (std::size_t i = 0; i < rects.size(); ++i) {
        ToggleButton toggle = ToggleButton::new_off(rects[i]);
        toggle.off.number = static_cast<std::int32_t>(std::min<std::size_t>(i, INT32_MAX));
        toggle.on.number = toggle.off.number;
        toggles.push_back(std::move(toggle));
    }
    // An empty row selects nothing.
    if (toggles.empty()) return;
    // An initial index past the end picks the last entry: 7 in a row of 3 selects index 2. The
    // subtraction relies on the empty case having returned above.
    selected = std::min(initial, toggles.size() - 1);
    for (std::size_t i = 0; i < toggles.size(); ++i) toggles[i].set_state(i == selected ? 1 : 0);
}

// Updates the faces directly instead of calling ToggleButton::update, so pressing the selected
// entry cannot switch it off. The loop does not stop at a decision; if two entries decide in one
// frame, the later one wins. When the flag is false, the 0 beside it is a filler, not the
// selection.
std::pair<bool, std::size_t> RadioGroup::update(const InputSnapshot& input) {
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < toggles.size(); ++i) {
        if (i == selected) {
            toggles[i].on.update(input);
        } else if (toggles[i].off.update(input).state == 3) {
            chosen = i;
        }
    }
    if (!chosen) return {false, 0};
    selected = *chosen;
    // States are assigned without set_state, which would reset every button and lose its pointer
    // state and animation.
    for (std::size_t i = 0; i < toggles.size(); ++i) toggles[i].state = i == selected ? 1 : 0;
    return {true, selected};
}

// A count of 0 becomes 1, which keeps page_count - 1 from wrapping around elsewhere. The wrap flag
// is not consulted here; it takes effect through apply_ends at the next page change or set_page.
PageButtons::PageButtons(Rect previous_rect, Rect next_rect, std::uint32_t count)
    : previous(previous_rect), next(next_rect), page_count(std::max<std::uint32_t>(count, 1)) {
    previous.number = 0;
    previous.up_key = true;
    previous.enabled = false;
    previous.look = Button::kDisabled;
    next.number = 1;
    next.down_key = true;
    next.enabled = page_count > 1;
    next.look = next.enabled ? Button::kNormal : Button::kDisabled;
}

// Must follow each change of page. Without wrap, page 0 disables previous, and page 2 of 3
// disables next because 2 + 1 is not below 3. A look is replaced only when it disagrees with the
// enabled flag, so a pointed look survives.
void PageButtons::apply_ends() {
    const auto set = [](Button& b, bool on) {
        b.enabled = on;
        if (!on) b.look = Button::kDisabled;
        else if (b.look == Button::kDisabled) b.look = Button::kNormal;
    };
    if (page_count <= 1) {
        set(previous, false);
        set(next, false);
    } else if (wrap) {
        set(previous, true);
        set(next, true);
    } else {
        set(previous, page > 0);
        set(next, std::uint64_t{page} + 1 < page_count);
    }
}

// Previous is asked first, and if it decides, next gets no update in that frame. With wrap and 3
// pages, previous goes from page 0 to 2 and next from 2 to 0.
std::pair<bool, std::uint32_t> PageButtons::update(const InputSnapshot& input) {
    if (previous.update(input).state == 3) {
        if (page > 0) --page;
        else if (wrap) page = page_count - 1;
        apply_ends();
        return {true, page};
    }
    if (next.update(input).state == 3) {
        if (std::uint64_t{page} + 1 < page_count) ++page;
        else if (wrap) page = 0;
        apply_ends();
        return {true, page};
    }
    return {false, page};
}

void PageButtons::set_page(std::uint32_t value) {
    page = std::min(value, page_count - 1);
    apply_ends();
}

NavButtons::NavButtons(Rect previous_rect, Rect next_rect, Rect back_rect, std::uint32_t count)
    : pages(previous_rect, next_rect, count), back(Button::new_cancel(back_rect)) {}

ConfirmButtons::ConfirmButtons(Rect ok_rect, Rect cancel_rect) : ok(ok_rect), cancel(Button::new_cancel(cancel_rect)) {
    ok.number = 0;
    cancel.number = 1;
}

void ConfirmButtons::reset() {
    ok.reset();
    cancel.reset();
}

void ButtonGroup::reset() {
    pressing = false;
    for (Button& b : buttons) b.reset();
}

// While a press is running, only the pressed button is updated and the others stand still.
// Otherwise the first button to report state 2 or 3 ends the pass, so earlier buttons take
// precedence and later ones miss that frame.
ButtonResult ButtonGroup::update(const InputSnapshot& input) {
    if (pressing) {
        // The list may have become shorter since the press began; a stale index drops the press
        // and falls through to a normal pass.
        if (pressing_index < buttons.size()) {
            ButtonResult r = buttons[pressing_index].update(input);
            if (r.state == 3) pressing = false;
            return r;
        }
        pressing = false;
    }
    std::optional<ButtonResult> pointed;
    std::optional<ButtonResult> reported;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        ButtonResult r = buttons[i].update(input);
        if (r.state == 2) {
            pressing = true;
            pressing_index = i;
            return r;
        }
        if (r.state == 3) {
            pressing = false;
            return r;
        }
        // Among pointed buttons the last one wins, and any of them outranks a leave or
        // disabled-click report. Moving straight from one button to another therefore returns the
        // entry and drops the leave.
        if (r.state == 1) pointed = r;
        else if (r.code != ButtonResult::kNone) reported = r;
    }
    if (pointed) return *pointed;
    if (reported) return *reported;
    return ButtonResult::none();
}

// The result is at least 1 because callers divide by it: {4, -1} gives 3 and {0, 0} gives 1.
std::size_t ButtonList::per_page_total() const {
    const std::int64_t n = std::int64_t{per_page[0]} + per_page[1];
    return n <= 0 ? 1 : static_cast<std::size_t>(n);
}

ButtonList ButtonList::from_settings(std::vector<ButtonSettings> settings, std::vector<bool> visible,
                                     std::vector<bool> enabled, std::array<std::int32_t, 2> per_page) {
    ButtonList list;
    list.settings = std::move(settings);
    list.visible = std::move(visible);
    list.enabled = std::move(enabled);
    list.per_page = per_page;
    const std::size_t n = list.per_page_total();
    for (std::size_t i = 0; i < list.settings.size(); ++i) {
        Button button;
        list.settings[i].apply(button);
        // Numbers start again on each page: with 6 per page, the button at index 7 gets number 1.
        button.number = static_cast<std::int32_t>(i % n);
        // A flag list shorter than the buttons is not read past its end: a missing entry is
        // visible and enabled, as a new button is.
        button.active = i < list.visible.size() ? list.visible[i] : true;
        button.enabled = i < list.enabled.size() ? list.enabled[i] : true;
        button.look = button.enabled ? Button::kNormal : Button::kDisabled;
        list.buttons.push_back(std::move(button));
    }
    return list;
}

void ButtonList::reset_page() {
    const std::size_t n = per_page_total();
    // Stops pages beyond the list and keeps page * n from overflowing. With 10 buttons and 4 per
    // page, page 2 resets indexes 8 and 9, and page 3 returns here.
    if (page > buttons.size() / n) return;
    const std::size_t first = page * n;
    const std::size_t last = std::min(buttons.size(), first + n);
    for (std::size_t i = first; i < last; ++i) buttons[i].reset();
}

}  // namespace corvale
