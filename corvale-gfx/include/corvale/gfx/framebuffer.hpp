#pragma once

#include <cstdint>
#include <vector>

#include "corvale/core/picture.hpp"

namespace corvale {

// The list of screen areas changed since the last presentation. Rectangles are clipped to the
// screen on the way in; duplicates and rectangles inside a stored one are dropped. Past 255
// entries, or once the stored area covers the screen, the list degrades to "whole screen".
class DirtyRects {
public:
    static constexpr std::size_t kMaxRects = 255;
    static constexpr std::size_t kInitialCapacity = 64;

    DirtyRects() = default;
    DirtyRects(std::int32_t width, std::int32_t height);

    void add(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
    void set_full();
    void clear();
    bool is_full() const { return full_; }

    const std::vector<Rect>& rects() const { return rects_; }
    std::uint64_t area() const { return area_; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }

private:
    std::vector<Rect> rects_;
    std::uint64_t area_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    bool full_ = false;
};

// The engine's one drawing surface. Pixels are 0x00RRGGBB, row by row, stride = width; the size
// is fixed at construction. `clip` narrows text drawing only; blits, shapes and fills always clip
// to the whole screen.
//
// `dirty` holds what drawing code records for itself. `drawn` is kept by the drawing routines of
// this library (blits, shapes, fills) on every write, whatever the caller records, and starts out
// as "whole screen"; the presentation hands the host the union of both, so code that writes
// `pixels` directly must record the area in `dirty`.
//
// `over_layers` holds what was written since the effect layers were last drawn, across
// presentations, and `layers_token` names that drawing: a redraw of unchanged layers then has to
// hand the host only what was drawn over them (see EffectStack::draw_all).
struct Framebuffer {
    std::vector<std::uint32_t> pixels;
    DirtyRects dirty;
    DirtyRects drawn;
    DirtyRects over_layers;
    std::uint64_t layers_token = 0;
    // Off while a redraw of unchanged layers writes what the pixels held before.
    bool recording = true;
    std::uint32_t width = 0;
    std::int32_t height = 0;
    Rect clip;

    Framebuffer() = default;
    Framebuffer(std::uint32_t w, std::uint32_t h);

    // Sets every on-screen pixel of the rectangle to `colour`, all 32 bits as given. Records no
    // dirty rectangle; the caller knows what it meant to change.
    void fill_rect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t colour);

    // Notes an area the drawing routines wrote (cut to the screen; 64-bit so that hostile
    // coordinates cannot wrap).
    void mark_drawn(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h);
    // The whole screen written by code that does not track its areas.
    void mark_all_drawn() {
        drawn.set_full();
        over_layers.set_full();
    }

    // Both change lists emptied: the host has been handed everything. What drawing code recorded
    // is kept in `over_layers`, whose areas stay news to the next redraw of the layers.
    void presented();

    // Nearest-neighbour copy of the whole screen at nw x nh (save thumbnails).
    std::vector<std::uint32_t> scaled_pixels(std::uint32_t nw, std::uint32_t nh) const;

    std::int32_t signed_width() const { return static_cast<std::int32_t>(width); }
};

}  // namespace corvale
