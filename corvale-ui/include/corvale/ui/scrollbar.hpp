#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "corvale/core/picture.hpp"

namespace corvale {

struct KeyValueList;
struct InputSnapshot;

// The bar with which a list screen moves through more rows than fit: a track with a box that can
// be dragged, clicked beside to move a page, or moved by the wheel. It keeps only geometry and
// scroll state; the owning screen loads the pictures and draws.
struct ScrollBar {
    struct Update {
        bool changed = false;
        std::int32_t position = 0;  // meaningful when changed
    };

    std::string base_picture_name = "ta_scrollBarBase";
    std::string box_picture_name = "ta_scrollBarBox";
    std::int32_t track_x = 0;
    std::int32_t track_y = 0;
    std::int32_t track_width = 16;   // at least 1
    std::int32_t track_height = 200;  // at least 1
    std::int32_t box_width = 16;      // at least 1
    std::int32_t box_height = 32;     // at least 1
    // Position of the box inside the track; only the coordinate along the axis is ever non-zero.
    std::int32_t box_offset_x = 0;
    std::int32_t box_offset_y = 0;
    // Pointer minus the box's corner when the box was grabbed.
    std::int32_t grab_offset_x = 0;
    std::int32_t grab_offset_y = 0;
    std::int32_t minimum = 0;  // minimum <= maximum always
    std::int32_t maximum = 100;
    std::int32_t position = 0;  // within [minimum, maximum]
    std::int32_t page_step = 10;  // at least 1
    std::int32_t wheel_step = 1;  // at least 1
    bool enabled = true;
    bool shown = true;
    bool vertical = true;
    bool grab_allowed = true;
    bool dragging = false;

    // Reads "{}BaseFileName", "{}BoxFileName", "{}PrintX/Y", "{}SizeX/Y", "{}BoxSizeX/Y", "{}Tate",
    // "{}ScrollPage" and "{}WheelPage" with the prefix in place of the braces.
    static ScrollBar from_config(std::string_view prefix, const KeyValueList& settings);

    // The list changed: range 0..max(maximum, 0), position clamped into it, the box placed from it.
    void set_range(std::int32_t maximum, std::int32_t position);

    // Once per frame of the owning screen.
    Update update(const InputSnapshot& input);

    // How far the box can move along the axis.
    std::int32_t travel() const;
    // Screen rectangles for drawing; coordinate plus size saturates at the 32-bit limit.
    Rect track_rect() const;
    Rect box_rect() const;

private:
    void place_box();
    Update step_to(std::int64_t target);
};

}  // namespace corvale
