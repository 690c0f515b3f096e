/*
 * Copies part of a picture to the framebuffer, either as it is or with transparent pixels left
 * out. Both entry points first cut the source rectangle to the picture, since the blitter is
 * handed raw pixels and a row width, and do nothing if no source is left.
 */
#include "corvale/ui/pic_blt.hpp"

#include <algorithm>

#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/picture.hpp"

namespace corvale::pic_blt {

namespace {

// Clamps one axis of the source rectangle to a picture extent; false when nothing is left. The
// extent is at most 2^32 - 1, so the arithmetic is 64-bit.
bool clamp_axis(std::int32_t& start, std::int32_t& size, std::uint32_t extent) {
    // Only the source is adjusted; the destination does not shift. With extent 10, start 8 and
    // size 5 become 8 and 2, while start -5 and size 20 become 0 and 10.
    const std::int64_t e = extent;
    const std::int64_t s = std::clamp<std::int64_t>(start, 0, e);
    const std::int64_t n = std::min<std::int64_t>(size, e - s);
    if (n < 1) return false;
    // Both casts fit: s cannot exceed a non-negative start, and n cannot exceed the given size.
    start = static_cast<std::int32_t>(s);
    size = static_cast<std::int32_t>(n);
    return true;
}

bool clamp_source(const Picture& picture, std::int32_t& sx, std::int32_t& sy, std::int32_t& w, std::int32_t& h) {
    if (w < 1 || h < 1 || picture.width == 0 || picture.height == 0) return false;
    return clamp_axis(sx, w, picture.width) && clamp_axis(sy, h, picture.height);
}

}  // namespace

void blit(Framebuffer& fb, const Picture& picture, std::int32_t dx, std::int32_t dy, std::int32_t sx,
          std::int32_t sy, std::int32_t w, std::int32_t h) {
    if (!clamp_source(picture, sx, sy, w, h)) return;
    blitter::copy(fb, dx, dy, sx, sy, w, h, blitter::pixels_of(picture), picture.width);
}

void blit_transparent(Framebuffer& fb, const Picture& picture, std::int32_t dx, std::int32_t dy,
                      std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h) {
    if (!clamp_source(picture, sx, sy, w, h)) return;
    // A picture's own mask takes precedence; the colour key is used only without one.
    if (picture.mask) {
        blitter::copy_masked(fb, dx, dy, sx, sy, w, h, blitter::pixels_of(picture), picture.width,
                             blitter::Mask(*picture.mask));
    } else {
        blitter::copy_keyed(fb, dx, dy, sx, sy, w, h, blitter::pixels_of(picture), picture.width,
                            picture::colour_key(picture));
    }
}

}  // namespace corvale::pic_blt
