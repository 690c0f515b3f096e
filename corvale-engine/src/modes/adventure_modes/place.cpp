/*
 * Shows a map of places, optionally split over tabs, and lets the player choose one by pointer or
 * keyboard. The settings supply the boxes, the tabs and the variables that decide which places
 * appear, can be selected or hold a character. Each step past the preamble refreshes that state
 * first, then handles backing out, tabs, hovering, cursor keys and finally the choice, and the
 * first of these to act ends the step. The chosen place goes out as a number counted from 1, with
 * 0 for backing out, and may need a second press to confirm.
 */
#include "corvale/engine/modes/adventure_modes/place.hpp"

#include <algorithm>
#include <string>

#include "corvale/engine/vars.hpp"
#include "modes/adventure_modes/shared.hpp"

namespace corvale {

using namespace adventure_modes;

namespace {

// The click test in step and the drawing share these numbers. A tab is 120 wide on a step of 130,
// so 10 pixels between two tabs belong to neither.
constexpr std::int32_t kTabLeft = 20;
constexpr std::int32_t kTabStep = 130;
constexpr std::int32_t kTabTop = 12;
constexpr std::int32_t kTabWidth = 120;
constexpr std::int32_t kTabHeight = 32;

// Key `first` when the settings hold it in any letter case, else `second`.
const char* either_key(const KeyValueList& s, const char* first, const char* second) {
    return s.find(first) != nullptr ? first : second;
}

std::string numbered(std::string_view key, std::int32_t n) { return std::string(key) + std::to_string(n); }

// Positions and sizes far off any screen are kept off it, but within a range where a box's far
// edge and its label offsets cannot overflow.
std::int32_t coordinate(std::int32_t v) { return std::clamp(v, -(1 << 29), 1 << 29); }

// The first of the keys that resolves to a variable.
std::optional<std::uint64_t> first_var(const KeyValueList& s, std::initializer_list<const char*> keys, const Vars& vars) {
    for (const char* key : keys) {
        if (auto v = var_from_config(s, key, vars)) return v;
    }
    return std::nullopt;
}

}  // namespace

SelectPlaceMode::SelectPlaceMode(std::int32_t internal)
    : internal_(internal),
      tabbed_(internal == 32),
      tab_names_(internal == 32 ? std::vector<std::string>{"Map 1", "Map 2"} : std::vector<std::string>{"Map"}),
      tab_count_(internal == 32 ? 2 : 1) {}

void SelectPlaceMode::call_with_args(std::span<const std::int32_t> args, ModeContext&) {
    args_.assign(args.begin(), args.end());
    // The argument counts tabs from 0 and is capped to the last one known at this moment. Before
    // any settings are read there are 2 tabs, so an argument of 5 gives tab 1.
    if (!args.empty() && args[0] >= 0 && tabbed_) current_tab_ = std::min(args[0], std::max(tab_count_ - 1, 0));
}

void SelectPlaceMode::read_settings(ModeContext& ctx) {
    const KeyValueList& s = *base_.settings;
    const Vars& vars = ctx.vars;
    const std::int32_t count = capped_count(ctx, settings_name(), "placeNumber", s.get_int("placeNumber", 0));
    appear_check_ = s.get_int("placeAppearFlag", 0) != 0;
    chara_check_ = s.get_int("charaFlag", 0) != 0;
    select_check_ = s.get_int(either_key(s, "selectFlag", "selectOkFlag"), 0) != 0;
    // On by default: once characters are checked, a place without one cannot be selected unless
    // the settings turn this off.
    chara_only_ = s.get_int(either_key(s, "charaOnlyFlag", "selectCharaOnlyFlag"), 1) != 0;
    return_chara_ = chara_check_ && s.get_int("returnCharaNumberFlag", 0) != 0;
    confirm_ = s.get_int("confirmFlag", 0) != 0;
    if (tabbed_) {
        const std::int32_t tabs = s.get_int("tabNumber", tab_count_);
        // Anything below 2 becomes a single tab, for which step and draw leave out the tab bar.
        tab_count_ = tabs < 2 ? 1 : tabs;
    }
    if (auto v = first_var(s, {"selectedPlaceVarName", "selectPlaceResultVarName", "answerVarName"}, vars)) place_var_ = v;
    if (chara_check_ && return_chara_) {
        if (auto v = first_var(s, {"selectedCharaVarName", "selectCharaResultVarName", "answerCharaVarName"}, vars)) {
            chara_var_ = v;
        }
    }
    // Places are built once. Entering again refreshes the flags and variables above but keeps the
    // list.
    if (!places_.empty() || count <= 0) return;
    places_.reserve(static_cast<std::size_t>(count));
    for (std::int32_t n = 1; n <= count; ++n) {
        Place p;
        const std::string* name = s.find(numbered("placeName", n));
        p.name = name != nullptr ? *name : "Place " + std::to_string(n);
        // Without a position of its own a place falls into a grid of four columns. Place 6 gets
        // column 1 and row 1, so x is 60 + 160 = 220 and y is 100 + 100 = 200.
        p.box.x = coordinate(s.get_int(numbered("placeX", n), 60 + 160 * ((n - 1) % 4)));
        p.box.y = coordinate(s.get_int(numbered("placeY", n), 100 + 100 * ((n - 1) / 4)));
        p.box.width = coordinate(s.get_int(numbered("placeSizeX", n), 140));
        p.box.height = coordinate(s.get_int(numbered("placeSizeY", n), 60));
        p.tab = std::max(s.get_int(numbered("placeTab", n), 0), 0);
        // The strings made by numbered live until the end of this whole statement, so the pointers
        // stay valid during the call. Keeping those pointers in a list for later use would leave
        // them dangling.
        p.appear_var = first_var(s, {numbered("placeAppearVarName", n).c_str(), numbered("placeExistVarName", n).c_str()}, vars);
        p.select_var = var_from_config(s, numbered("placeSelectOkVarName", n), vars);
        p.chara_var = var_from_config(s, numbered("placeCharaVarName", n), vars);
        places_.push_back(std::move(p));
    }
}

void SelectPlaceMode::refresh(const Vars& vars) {
    for (Place& p : places_) {
        // The variable is read only when the check is on and the place has one; otherwise the
        // place is shown.
        p.shown = !(appear_check_ && p.appear_var) || get_var(vars, *p.appear_var) != 0;
        p.chara = chara_check_ && p.chara_var ? get_var(vars, *p.chara_var) : 0;
        // With both character flags set, a place whose character value is 0 is still shown but
        // cannot be selected. When characters are not checked, the last condition has no effect.
        p.selectable = p.shown && (!select_check_ || !p.select_var || get_var(vars, *p.select_var) != 0) &&
                       !(p.chara < 1 && chara_check_ && chara_only_);
    }
}

std::vector<std::size_t> SelectPlaceMode::visible_places() const {
    std::vector<std::size_t> list;
    for (std::size_t i = 0; i < places_.size(); ++i) {
        if (visible(places_[i])) list.push_back(i);
    }
    return list;
}

void SelectPlaceMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, settings_name());
    if (base_.settings) read_settings(ctx);
    refresh(ctx.vars);
    const std::vector<std::size_t> list = visible_places();
    if (!list.empty()) {
        // The cursor starts on the first place that can be selected, or on the first visible one
        // if none can. With nothing visible it keeps its old value, which is why later uses test
        // the range.
        const auto selectable = std::find_if(list.begin(), list.end(), [&](std::size_t i) { return places_[i].selectable; });
        cursor_ = selectable != list.end() ? *selectable : list.front();
    }
    hovering_ = false;
    // A question left open on an earlier visit must not let the first press of this one count as
    // its confirmation.
    confirm_open_ = false;
    entry_fade(base_);
}

bool SelectPlaceMode::cursor_keys(const InputSnapshot& in) {
    const bool forward = pressed(in, kRightKey) || pressed(in, kDownKey);
    const bool back = pressed(in, kLeftKey) || pressed(in, kUpKey);
    // False means the keys did nothing and step goes on to clicks and Enter. If keys of both
    // directions are pressed, forward wins.
    if (!forward && !back) return false;
    std::vector<std::size_t> list = visible_places();
    if (list.empty()) return false;
    std::vector<std::size_t> selectable;
    std::copy_if(list.begin(), list.end(), std::back_inserter(selectable), [&](std::size_t i) { return places_[i].selectable; });
    // Places that cannot be selected are skipped, unless there are no others to move through.
    if (!selectable.empty()) list = std::move(selectable);
    const auto at = std::find(list.begin(), list.end(), cursor_);
    if (forward) {
        // Going past the end wraps: in the list 0, 2, 5 with the cursor on 5, (2 + 1) % 3 gives
        // entry 0. A cursor that is not in the list moves to the second entry, or to the only one.
        cursor_ = at == list.end() ? list[list.size() > 1 ? 1 : 0] : list[(static_cast<std::size_t>(at - list.begin()) + 1) % list.size()];
    } else {
        // Adding the size before subtracting 1 keeps the unsigned index from wrapping below zero
        // at the first entry.
        cursor_ = at == list.end() ? list.back()
                                   : list[(static_cast<std::size_t>(at - list.begin()) + list.size() - 1) % list.size()];
    }
    return true;
}

StepResult SelectPlaceMode::step(ModeContext& ctx) {
    if (auto during = step_preamble(base_)) return *during;
    const InputSnapshot& in = ctx.input;
    refresh(ctx.vars);

    if (backs_out(in)) {
        // With a question open, backing out only closes it. It takes another press to leave the
        // mode.
        if (confirm_open_) {
            confirm_open_ = false;
            return stay(kCancelSound);
        }
        set_var(ctx.vars, place_var_, 0);
        return leave_with(base_, kCancelSound);
    }

    if (tabbed_ && tab_count_ > 1) {
        std::optional<std::int32_t> picked;
        if (pressed(in, kTabKey)) {
            // The sums are made in 64 bits because the settings may give a tab count near the
            // 32-bit limit.
            picked = static_cast<std::int32_t>((std::int64_t{current_tab_} + 1) % tab_count_);
        } else if (pressed(in, kShiftKey)) {
            // Adding tab_count_ - 1 steps back without going negative: from tab 0 of 3 it gives 2.
            picked = static_cast<std::int32_t>((std::int64_t{current_tab_} + tab_count_ - 1) % tab_count_);
        } else if (left_click(in) && in.pointer_x >= kTabLeft && in.pointer_y >= kTabTop && in.pointer_y < kTabTop + kTabHeight) {
            // The tab under the pointer found by division: a game may declare any number of tabs.
            const std::int64_t t = (std::int64_t{in.pointer_x} - kTabLeft) / kTabStep;
            // At pointer x 155 the distance is 135, so t is 1 with 5 left over, inside tab 1. At x
            // 145 the distance is 125, so t is 0 but 125 is past the width of 120, and the gap
            // picks nothing.
            if (t < tab_count_ && in.pointer_x - kTabLeft - t * kTabStep < kTabWidth) picked = static_cast<std::int32_t>(t);
        }
        // Clicking the current tab counts as a pick too. The cursor is left where it was, and
        // cursor_keys copes with one that is not among the visible places.
        if (picked) {
            confirm_open_ = false;
            current_tab_ = *picked;
            return stay(kCursorSound);
        }
    }

    // Hovering is worked out afresh each time, and a pointer resting on a place pulls the cursor
    // there before the keys are looked at.
    hovering_ = false;
    for (std::size_t i = 0; i < places_.size(); ++i) {
        if (visible(places_[i]) && inside(in.pointer_x, in.pointer_y, places_[i].box)) {
            hovering_ = true;
            hovered_ = i;
            cursor_ = i;
            break;
        }
    }

    if (cursor_keys(in)) return stay(kCursorSound);

    std::optional<std::size_t> chosen;
    // A click is judged by the pointer alone: on empty ground it chooses nothing, even if Enter is
    // pressed in the same step.
    if (left_click(in)) {
        if (hovering_) chosen = hovered_;
    } else if (pressed(in, kEnterKey) && cursor_ < places_.size() && visible(places_[cursor_])) {
        chosen = cursor_;
    }
    if (!chosen) return stay();
    const std::size_t k = *chosen;
    if (!places_[k].selectable) return stay(kCancelSound);
    // The first press on a place opens the question and the second on the same place goes through.
    // Pressing on another place meanwhile moves the question there.
    if (confirm_ && !(confirm_open_ && confirm_place_ == k)) {
        confirm_open_ = true;
        confirm_place_ = k;
        return stay(kDecideSound);
    }
    cursor_ = k;
    confirm_open_ = false;
    set_var(ctx.vars, place_var_, static_cast<std::int32_t>(k + 1));
    // This is the value refresh read earlier in the same step, so it matches the state that made
    // the place selectable.
    if (chara_check_ && return_chara_) set_var(ctx.vars, chara_var_, places_[k].chara);
    return leave_with(base_, kDecideSound);
}

void SelectPlaceMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    const auto w = static_cast<std::int32_t>(ctx.width);
    const auto h = static_cast<std::int32_t>(ctx.height);
    fill_screen(fb, rgb(18, 30, 46));

    if (tabbed_ && tab_count_ > 1) {
        // Tabs past the screen's right edge can be neither seen nor clicked.
        for (std::int32_t t = 0; t < tab_count_ && std::int64_t{kTabLeft} + std::int64_t{kTabStep} * t < w; ++t) {
            // This fits in 32 bits because the loop condition has already checked the same sum in
            // 64 bits against the screen width.
            const std::int32_t x = kTabLeft + kTabStep * t;
            draw_frame_box(fb, Rect{x, kTabTop, kTabWidth, kTabHeight},
                           t == current_tab_ ? bgr(60, 110, 180) : bgr(30, 48, 74), bgr(255, 255, 255));
            label(ctx, x + 8, 20, static_cast<std::size_t>(t) < tab_names_.size() ? tab_names_[static_cast<std::size_t>(t)] : "Tab");
        }
    }

    for (std::size_t i = 0; i < places_.size(); ++i) {
        const Place& p = places_[i];
        if (!visible(p)) continue;
        const bool highlighted = cursor_ == i || (hovering_ && hovered_ == i);
        // The first matching case wins, so an unselectable place stays grey under the cursor and
        // shows the highlight in its border only.
        const std::uint32_t fill = !p.selectable                        ? bgr(45, 45, 52)
                                   : confirm_open_ && confirm_place_ == i ? bgr(160, 100, 30)
                                   : highlighted                           ? bgr(64, 128, 200)
                                                                           : bgr(32, 64, 104);
        draw_frame_box(fb, p.box, fill, highlighted ? bgr(255, 230, 120) : bgr(160, 190, 220));
        label(ctx, p.box.x + 8, p.box.y + 8, p.name);
        if (chara_check_ && p.chara > 0) {
            // The badge is 22 wide and ends 6 pixels inside the box: for a box at x 60 with width
            // 140 it runs from 172 to 194.
            const std::int32_t bx = p.box.x + p.box.width - 28;
            draw_frame_box(fb, Rect{bx, p.box.y + 6, 22, 22}, bgr(220, 80, 140), bgr(255, 255, 255));
            label(ctx, bx + 4, p.box.y + 9, std::to_string(p.chara));
        }
    }

    // The bar at the bottom names the place under the pointer, or the one at the cursor when there
    // is none. The range test covers an empty list.
    const std::size_t below = hovering_ ? hovered_ : cursor_;
    if (below < places_.size() && places_[below].shown) {
        const Place& p = places_[below];
        draw_frame_box(fb, Rect{20, h - 56, w - 40, 40}, bgr(12, 20, 34), bgr(180, 210, 255));
        label(ctx, 32, h - 46, confirm_open_ && confirm_place_ == below ? "Move to " + p.name + "? (Confirm)" : p.name);
    }
    finish_draw(base_, fb);
}

}  // namespace corvale
