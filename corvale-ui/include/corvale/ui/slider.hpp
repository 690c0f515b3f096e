#pragma once

// The value bar of the configuration screen and the music room: maps a pointer position to a
// value, places the knob for a value and draws itself from up to three pictures (a screen-sized
// base picture that restores its area, a bar picture whose filled part shows the value, a knob).
// The owning screen handles the dragging and reads and sets the value.

#include <cstdint>
#include <utility>

#include "corvale/core/picture.hpp"

namespace corvale {

struct Framebuffer;
class DirtyRects;

struct Slider {
    std::int32_t knob_offset_x = 0;
    std::int32_t knob_offset_y = 0;
    std::int32_t max = 0;  // the value range is 0..max
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bar_source_x = 0;
    std::int32_t bar_source_y = 0;
    std::int32_t knob_width = 0;
    std::int32_t knob_height = 0;
    std::int32_t value = 0;
    std::int32_t drawn_value = -1;  // the value the owner last drew; -1 forces the next draw
    bool transparent = false;       // the bar picture through its mask or colour key
    bool vertical = false;          // the value grows upwards from the bottom
    bool one_more = false;          // the filled part shows value + 1 of max + 1 steps
    bool knob_shown = true;
    bool dragging = false;

    // The value under a pointer position, 0..max.
    std::int32_t value_at(std::int32_t px, std::int32_t py) const;
    // The knob's top-left corner for a value.
    std::pair<std::int32_t, std::int32_t> knob_position(std::int32_t v) const;
    // Clamps to 0..max, forces the next draw and ends a drag.
    void set_value(std::int32_t v);
    // Draws what changed (everything with `force` or a full dirty list) and marks it in `dirty`;
    // `dimmed` draws the filled part at half strength.
    void draw(Framebuffer& fb, DirtyRects& dirty, const Picture* bar, const Picture* knob, const Picture* base,
              bool force, bool dimmed) const;
};

}  // namespace corvale
