/*
 * Turns pointer, button and wheel input into the position of a scroll bar read from settings. The
 * position and the box's offset are kept side by side: place_box derives the offset from the
 * position, while a drag in update derives the position from the offset. Paging and the wheel both
 * go through step_to, which limits the target to the range and reports whether anything changed. A
 * new range should come in through set_range, since it also corrects the position and moves the
 * box.
 */
#include "corvale/ui/scrollbar.hpp"

#include <algorithm>

#include "corvale/archive/namelist.hpp"
#include "corvale/core/input.hpp"
#include "settings_index.hpp"

namespace corvale {

using ui_detail::clamp_i32;

namespace {

// Half-open containment; the far edges are computed in 64 bits so a box at the 32-bit limit
// cannot wrap.
bool inside(const Rect& r, std::int32_t px, std::int32_t py) {
    return px >= r.x && py >= r.y && std::int64_t{px} < std::int64_t{r.x} + r.width &&
           std::int64_t{py} < std::int64_t{r.y} + r.height;
}

}  // namespace

ScrollBar ScrollBar::from_config(std::string_view prefix, const KeyValueList& settings) {
    const std::string p(prefix);
    ScrollBar bar;
    if (const std::string* name = settings.find(p + "BaseFileName")) bar.base_picture_name = *name;
    if (const std::string* name = settings.find(p + "BoxFileName")) bar.box_picture_name = *name;
    bar.track_x = settings.get_int(p + "PrintX", 0);
    bar.track_y = settings.get_int(p + "PrintY", 0);
    bar.track_width = std::max(settings.get_int(p + "SizeX", 16), 1);
    bar.track_height = std::max(settings.get_int(p + "SizeY", 200), 1);
    // The default is the track width after its own limit, so the track has to be read first.
    // Without a BoxSizeX key, a vertical bar gets a box that fills its track from side to side.
    bar.box_width = std::max(settings.get_int(p + "BoxSizeX", bar.track_width), 1);
    bar.box_height = std::max(settings.get_int(p + "BoxSizeY", 32), 1);
    bar.vertical = settings.get_int(p + "Tate", 1) != 0;
    bar.page_step = std::max(settings.get_int(p + "ScrollPage", 10), 1);
    bar.wheel_step = std::max(settings.get_int(p + "WheelPage", 1), 1);
    return bar;
}

// The distance the box can move along the bar's axis: a track of 200 with a box of 32 leaves 168.
// A box longer than its track gives 0, so it stays at the start.
std::int32_t ScrollBar::travel() const {
    const std::int64_t t = vertical ? std::int64_t{track_height} - box_height : std::int64_t{track_width} - box_width;
    return clamp_i32(std::max<std::int64_t>(t, 0));
}

Rect ScrollBar::track_rect() const { return Rect{track_x, track_y, track_width, track_height}; }

Rect ScrollBar::box_rect() const {
    return Rect{clamp_i32(std::int64_t{track_x} + box_offset_x), clamp_i32(std::int64_t{track_y} + box_offset_y),
                box_width, box_height};
}

// The minimum lands on offset 0 and the maximum on travel(), with fractions dropped: position 5 in
// 0 to 10 with a travel of 168 gives 84. The offset across the axis stays 0.
void ScrollBar::place_box() {
    const std::int64_t range = std::int64_t{maximum} - minimum;
    box_offset_x = 0;
    box_offset_y = 0;
    // With nothing to scroll the box rests at the track's start, and the division below never sees
    // a zero range.
    if (range < 1) return;
    const std::int64_t offset = (std::int64_t{position} - minimum) * travel() / range;
    (vertical ? box_offset_y : box_offset_x) = clamp_i32(offset);
}

// A negative maximum becomes 0, which also keeps the bounds in the order std::clamp needs. Any
// drag ends here, and a changed position is not reported to the caller.
void ScrollBar::set_range(std::int32_t new_maximum, std::int32_t new_position) {
    minimum = 0;
    maximum = std::max(new_maximum, 0);
    position = std::clamp(new_position, minimum, maximum);
    dragging = false;
    place_box();
}

// The target comes in 64 bits so that adding a step to a position near the 32-bit limit cannot
// wrap before it is clamped. At either end of the range the position stays put and the update
// reports no change.
ScrollBar::Update ScrollBar::step_to(std::int64_t target) {
    const std::int32_t before = position;
    position = clamp_i32(std::clamp<std::int64_t>(target, minimum, maximum));
    place_box();
    return Update{position != before, position};
}

// A running drag takes the whole frame; otherwise a press is tried first and the wheel last. The
// first of these to act returns, so paging and the wheel never add up in one frame.
ScrollBar::Update ScrollBar::update(const InputSnapshot& input) {
    if (!enabled || !shown) return Update{false, position};
    const std::int32_t px = input.pointer_x;
    const std::int32_t py = input.pointer_y;
    const std::int64_t range = std::int64_t{maximum} - minimum;

    if (dragging) {
        const std::int32_t before = position;
        const std::int64_t pointer = vertical ? py : px;
        const std::int64_t grab = vertical ? grab_offset_y : grab_offset_x;
        const std::int64_t track = vertical ? track_y : track_x;
        // Taking off the grab offset keeps the point that was grabbed under the pointer. With the
        // track at 100 and a grab 10 into the box, a pointer at 194 gives offset 84.
        const std::int64_t offset = std::clamp<std::int64_t>(pointer - grab - track, 0, travel());
        // The box follows the pointer freely instead of snapping to the position's own place. It
        // keeps this offset after release until step_to or set_range calls place_box.
        box_offset_x = vertical ? 0 : clamp_i32(offset);
        box_offset_y = vertical ? clamp_i32(offset) : 0;
        if (range >= 1) {
            // The divisor is the travel, raised to 1 so that a box filling the track does not
            // divide by zero. With a range of 10 and a travel of 168, offset 75 gives 4 and offset
            // 76 gives 5.
            const std::int64_t d = std::max<std::int64_t>(
                vertical ? std::int64_t{track_height} - box_height : std::int64_t{track_width} - box_width, 1);
            // The nearest step, a half going up.
            const std::int64_t nearest = minimum + (offset * range + d / 2) / d;
            position = clamp_i32(std::clamp<std::int64_t>(nearest, minimum, maximum));
        } else {
            position = minimum;
        }
        // Checked after the move, so the pointer's place in the frame of release still counts.
        if ((input.buttons_down & InputSnapshot::kButtonLeft) == 0) dragging = false;
        return Update{position != before, position};
    }

    if ((input.buttons_pressed & InputSnapshot::kButtonLeft) != 0) {
        const Rect box = box_rect();
        // The box is tested before the track because it lies over it.
        if (grab_allowed && inside(box, px, py)) {
            dragging = true;
            grab_offset_x = clamp_i32(std::int64_t{px} - box.x);
            grab_offset_y = clamp_i32(std::int64_t{py} - box.y);
            return Update{false, position};
        }
        // With grabbing off, a press on the box gets here too, matches neither page test and falls
        // through to the wheel.
        if (inside(track_rect(), px, py)) {
            const std::int64_t pointer = vertical ? py : px;
            const std::int64_t start = vertical ? box.y : box.x;
            const std::int64_t size = vertical ? box_height : box_width;
            if (pointer < start) return step_to(std::int64_t{position} - page_step);
            if (pointer >= start + size) return step_to(std::int64_t{position} + page_step);
            // Beside a box narrower than the track: neither a page nor a grab; the wheel may act.
        }
    }

    if (input.wheel == 0) return Update{false, position};
    // One step per frame however far the wheel turned; up moves back.
    return step_to(std::int64_t{position} + (input.wheel > 0 ? -std::int64_t{wheel_step} : wheel_step));
}

}  // namespace corvale
