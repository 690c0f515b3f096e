#pragma once

#include <cstdint>

#include "corvale/core/picture.hpp"

namespace corvale {

struct Framebuffer;

// Operations on the shared `Picture` record; the record itself lives in core so that the picture
// decoder can fill it without depending on the graphics component.
namespace picture {

// w x h black pixels, no mask, visible (0, 0, w, h).
Picture blank(std::uint32_t w, std::uint32_t h);

// A deep copy: own pixels, own mask (or none), same size and visible rectangle.
Picture clone(const Picture& source);

// Copies the frame-buffer rectangle (x, y, w, h) into the top-left corner of `target`. A w or h
// below 1 stands for the picture's width or height. Nothing is clipped: a rectangle that does not
// fit the frame buffer or the picture copies nothing and returns false. Mask and visible
// rectangle are left alone.
bool grab(Picture& target, const Framebuffer& fb, std::int32_t x, std::int32_t y, std::int32_t w,
          std::int32_t h);

// The colour key of keyed draws: the first pixel, 0 for a picture without pixels.
inline std::uint32_t colour_key(const Picture& picture) {
    return picture.pixels.empty() ? 0u : picture.pixels.front();
}

}  // namespace picture
}  // namespace corvale
