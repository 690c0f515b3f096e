#pragma once

#include <cstdint>

#include "corvale/core/picture.hpp"

namespace corvale {

struct Framebuffer;

// Picture blits for callers that take their source rectangles straight from game settings. The
// source rectangle is first clamped to the picture: an origin before the picture starts at its
// edge without shortening the rectangle, an origin past it draws nothing, and the size is cut to
// what the picture holds. The blitter then clips against the screen. Neither marks a dirty
// rectangle.
namespace pic_blt {

// Opaque copy of (sx, sy, w, h) of the picture to (dx, dy).
void blit(Framebuffer& fb, const Picture& picture, std::int32_t dx, std::int32_t dy, std::int32_t sx,
          std::int32_t sy, std::int32_t w, std::int32_t h);

// As blit, through the picture's mask; a picture without a mask is keyed on its first pixel.
void blit_transparent(Framebuffer& fb, const Picture& picture, std::int32_t dx, std::int32_t dy,
                      std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h);

}  // namespace pic_blt
}  // namespace corvale
