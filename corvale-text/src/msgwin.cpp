/*
 * Draws one picture cell by cell at a single place on the frame, treating the picture as equal
 * cells stacked downwards. Up to three cells go over each other: an opaque one beneath, the first
 * cell at the given percentage, then an opaque one on top. Later draws cover earlier ones, so
 * their order matters. Each draw also marks its rectangle changed.
 */
#include "corvale/text/msgwin.hpp"

#include <algorithm>

#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/picture.hpp"

namespace corvale::msgwin {
namespace {

void draw_cell_opaque(Framebuffer& frame, const Picture& picture, std::int32_t x, std::int32_t y,
                      std::int32_t row, std::int32_t width, std::int32_t height) {
    if (picture.mask) {
        blitter::copy_masked(frame, x, y, 0, row, width, height, blitter::pixels_of(picture),
                             picture.width, *blitter::mask_of(picture));
    } else {
        blitter::copy_keyed(frame, x, y, 0, row, width, height, blitter::pixels_of(picture),
                            picture.width, picture::colour_key(picture));
    }
    frame.dirty.add(x, y, width, height);
}

}  // namespace

void draw_picture_cells(Framebuffer& frame, const Picture& picture, std::int32_t x, std::int32_t y,
                        std::int32_t width, std::int32_t height, std::uint32_t percent,
                        std::uint8_t cell_flags) {
    const std::int64_t w = std::min<std::int64_t>(width, picture.width);
    const std::int64_t h = std::min<std::int64_t>(height, picture.height);
    // An empty or negative size draws nothing; past here both sizes fit 32 bits, being no larger
    // than the arguments.
    if (w < 1 || h < 1) return;
    const auto cell_w = static_cast<std::int32_t>(w);
    const auto cell_h = static_cast<std::int32_t>(h);
    const std::int64_t rows = picture.height;

    if (cell_flags & 2) {
        // The cell beneath follows the top one when there is one: with h = 40 and flags 3 it
        // starts at row 80 and needs 120 rows; with flags 2, at row 40, needing 80.
        const std::int64_t under = (cell_flags & 1) ? 2 * h : h;
        if (rows >= h + under)
            draw_cell_opaque(frame, picture, x, y, static_cast<std::int32_t>(under), cell_w, cell_h);
    }
    if (percent > 0) {
        // Blending thus only gets 1 to 99.
        if (percent >= 100) {
            draw_cell_opaque(frame, picture, x, y, 0, cell_w, cell_h);
        } else {
            const auto p = static_cast<std::int32_t>(percent);
            if (picture.mask) {
                blitter::blend_masked(frame, x, y, 0, 0, cell_w, cell_h, blitter::pixels_of(picture),
                                      picture.width, *blitter::mask_of(picture), p);
            } else {
                blitter::blend_keyed(frame, x, y, 0, 0, cell_w, cell_h, blitter::pixels_of(picture),
                                     picture.width, p);
            }
            frame.dirty.add(x, y, cell_w, cell_h);
        }
    }
    // Ignores percent, so this cell shows even at 0.
    if ((cell_flags & 1) && rows >= 2 * h)
        draw_cell_opaque(frame, picture, x, y, cell_h, cell_w, cell_h);
}

}  // namespace corvale::msgwin
