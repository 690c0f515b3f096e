/*
 * Converts between a slider's value and pixels, and paints it in layers: base, filled bar, then
 * knob. value_at turns a pointer place into a value and knob_position turns a value into the
 * knob's corner; on a vertical slider both count up from the bottom. draw skips its work while
 * value equals drawn_value, and set_value breaks that match so the next draw goes through.
 */
#include "corvale/ui/slider.hpp"

#include <algorithm>

#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/ui/pic_blt.hpp"

namespace corvale {

namespace {

std::int32_t clamp32(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

// A half-strength blend of (sx, sy, w, h) of the picture at (dx, dy), the source clamped to the
// picture as the clipped blits clamp it.
void blend_half(Framebuffer& fb, const Picture& picture, bool through_mask, std::int32_t dx, std::int32_t dy,
                std::int64_t sx, std::int64_t sy, std::int64_t w, std::int64_t h) {
    const std::int64_t pw = picture.width;
    const std::int64_t ph = picture.height;
    if (w < 1 || h < 1 || pw == 0 || ph == 0) return;
    // The corner moves into the picture without the size shrinking by the same amount, then the
    // size is cut to what is left. In a picture 100 wide, a source at 90 asking for 30 gets 10.
    sx = std::clamp<std::int64_t>(sx, 0, pw);
    sy = std::clamp<std::int64_t>(sy, 0, ph);
    w = std::min(w, pw - sx);
    h = std::min(h, ph - sy);
    if (w < 1 || h < 1) return;
    const auto isx = static_cast<std::int32_t>(sx), isy = static_cast<std::int32_t>(sy);
    const auto iw = static_cast<std::int32_t>(w), ih = static_cast<std::int32_t>(h);
    // A picture that carries no mask is blended as a full rectangle even when a masked blend was
    // asked for.
    if (through_mask && picture.mask) {
        blitter::blend_masked(fb, dx, dy, isx, isy, iw, ih, blitter::pixels_of(picture), picture.width,
                              blitter::Mask(*picture.mask), 50);
    } else {
        blitter::blend(fb, dx, dy, isx, isy, iw, ih, blitter::pixels_of(picture), picture.width, 50);
    }
}

}  // namespace

// Points beyond either end count as that end. Fractions are dropped, so with a width of 200 and a
// max of 10, 99 pixels in gives 4 and 100 gives 5; the top value needs the far edge itself. A
// negative width or height counts as 0.
std::int32_t Slider::value_at(std::int32_t px, std::int32_t py) const {
    const std::int64_t w = std::max(width, 0);
    const std::int64_t h = std::max(height, 0);
    const std::int64_t e = vertical ? h - std::clamp<std::int64_t>(std::int64_t{py} - y, 0, h)
                                    : std::clamp<std::int64_t>(std::int64_t{px} - x, 0, w);
    // At least 1, so a slider without length yields 0 and does not divide by zero.
    const std::int64_t extent = std::max<std::int64_t>(vertical ? h : w, 1);
    const std::int64_t top = std::max(max, 0);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(e * top / extent, 0, top));
}

std::pair<std::int32_t, std::int32_t> Slider::knob_position(std::int32_t v) const {
    // The range must be above 0 here; an empty one places the knob as a range of 1 would.
    const std::int64_t m = std::max(max, 1);
    // The highest value sits at the top, so the distance down is what is missing from the maximum:
    // height 100, max 10 and value 3 put the knob 70 below the top, plus its offset.
    if (vertical) {
        return {clamp32(std::int64_t{x} + knob_offset_x),
                clamp32(std::int64_t{y} + knob_offset_y + (m - v) * std::int64_t{height} / m)};
    }
    return {clamp32(std::int64_t{x} + knob_offset_x + std::int64_t{v} * width / m), clamp32(std::int64_t{y} + knob_offset_y)};
}

// The stored value is at least 0, so a drawn_value of -1 cannot equal it and the next draw is not
// skipped. A drag in progress is dropped.
void Slider::set_value(std::int32_t v) {
    value = std::clamp(v, 0, std::max(max, 0));
    drawn_value = -1;
    dragging = false;
}

void Slider::draw(Framebuffer& fb, DirtyRects& dirty, const Picture* bar, const Picture* knob, const Picture* base,
                  bool force, bool dimmed) const {
    // draw is const and leaves drawn_value as it was, so until that is set to the value elsewhere,
    // further calls keep painting.
    if (!dirty.is_full() && value == drawn_value && !force) return;
    if (base != nullptr) {
        // The base is read at the same coordinates it is drawn to, so it has to be laid out like
        // the screen, not cropped to the slider.
        pic_blt::blit(fb, *base, x, y, x, y, width, height);
        if (knob_shown) {
            // The knob may stand outside the bar's rectangle, so the base is restored under its
            // old place and its new one. A drawn_value of -1 names no old place and is passed
            // over.
            for (std::int32_t v : {drawn_value, value}) {
                if (v < 0) continue;
                const auto [kx, ky] = knob_position(v);
                pic_blt::blit(fb, *base, kx, ky, kx, ky, knob_width, knob_height);
            }
        }
    }
    if (bar != nullptr) {
        const std::int64_t extent = vertical ? height : width;
        // With one_more, value 0 already fills one part: at max 4 and extent 100, values 0 and 4
        // fill 20 and 100. Without it they fill 0 and 100.
        const std::int64_t filled = one_more ? (std::int64_t{value} + 1) * extent / std::max<std::int64_t>(std::int64_t{max} + 1, 1)
                                             : std::int64_t{value} * extent / std::max(max, 1);
        if (filled >= 1) {
            const std::int32_t dx = x;
            // A vertical bar grows from the bottom. Target and source both start height - filled
            // further down, so the visible part of the picture stays in place as the fill changes:
            // height 100 with 30 filled starts 70 down in each.
            const std::int32_t dy = vertical ? clamp32(std::int64_t{y} + height - filled) : y;
            const std::int64_t sx = bar_source_x;
            const std::int64_t sy = vertical ? std::int64_t{bar_source_y} + height - filled : bar_source_y;
            const std::int64_t w = vertical ? width : filled;
            const std::int64_t h = vertical ? filled : height;
            if (dimmed) {
                blend_half(fb, *bar, transparent, dx, dy, sx, sy, w, h);
            } else if (transparent) {
                pic_blt::blit_transparent(fb, *bar, dx, dy, clamp32(sx), clamp32(sy), clamp32(w), clamp32(h));
            } else {
                pic_blt::blit(fb, *bar, dx, dy, clamp32(sx), clamp32(sy), clamp32(w), clamp32(h));
            }
        }
    }
    if (knob != nullptr && knob_shown) {
        const auto [kx, ky] = knob_position(value);
        pic_blt::blit_transparent(fb, *knob, kx, ky, 0, 0, knob_width, knob_height);
        if (knob_width > 0 && knob_height > 0) dirty.add(kx, ky, knob_width, knob_height);
    }
    // The whole bar is marked, not just the filled part, because a falling value also uncovers
    // base beside the fill.
    if (width > 0 && height > 0) dirty.add(x, y, width, height);
}

}  // namespace corvale
