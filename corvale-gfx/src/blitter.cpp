/*
 * Draws pictures into a Framebuffer: copied, keyed, masked, blended, added, colour-shifted,
 * greyed, softened, mixed or scaled. The rectangle blits share one path: the arguments fill an
 * Area, clip_area trims it and notes it as drawn, read_first swaps a source that overlaps the
 * screen for a copy, and a loop then works row by row, mostly through a kernel. The clip has to
 * come first, because read_first takes the range it copies from the clipped Area. mix_two,
 * cross_mix and the scaled draws work out their own bounds but still use read_first. The state
 * shared between calls is the frame buffer and the per-thread scratch lists inside read_first.
 */
#include "corvale/gfx/blitter.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "blit_kernels.hpp"
#include "corvale/gfx/framebuffer.hpp"

namespace corvale::blitter {

namespace {

using kernels::blue;
using kernels::green;
using kernels::red;
using kernels::rgb;

// Takes a signed 64-bit value so that sums below 0 or above 255 arrive intact and saturate,
// instead of wrapping into a neighbouring channel once packed.
std::uint32_t clamp_channel(std::int64_t v) {
    return static_cast<std::uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// A frame buffer whose pixel list disagrees with its size is drawn into as if it were empty
// rather than written past its end.
bool usable(const Framebuffer& fb) {
    // The sizes are tested before the product, and the product is taken in 64 bits, so a large
    // width and height cannot wrap to a small number and pass the length test.
    return fb.height > 0 && fb.width > 0 &&
           fb.pixels.size() >= static_cast<std::uint64_t>(fb.width) * static_cast<std::uint64_t>(fb.height);
}

std::int32_t screen_w(const Framebuffer& fb) { return static_cast<std::int32_t>(fb.width); }

// The clipped rectangle of a rectangle blit, ready for row loops.
struct Area {
    // dx, dy is the top-left corner on the screen and sx, sy the one in the source; w and h are
    // common to both, since these blits do not scale. The row methods below rely on the values
    // left by a successful clip: raw arguments may be negative, and casting those to size_t would
    // give huge offsets.
    std::int32_t dx, dy, sx, sy, w, h;
    // Source pixels per row, which may be more than w when only part of a picture is drawn.
    std::uint32_t stride;

    // Row r counts from the top of the clipped rectangle, not of the screen. With dy = 4, dx = 7
    // and a width of 100, row 2 starts at pixel 607.
    std::uint32_t* dst_row(Framebuffer& fb, std::int32_t r) const {
        return fb.pixels.data() + static_cast<std::size_t>(dy + r) * fb.width + static_cast<std::size_t>(dx);
    }
    // Returned as an index, not a pointer, because the masked blits use the same number for the
    // pixel list and the mask.
    std::size_t src_index(std::int32_t r) const {
        return static_cast<std::size_t>(sy + r) * stride + static_cast<std::size_t>(sx);
    }
};

// Every blit that clips through here writes inside the clipped area, so it is noted as drawn.
bool clip_area(Framebuffer& fb, Area& a, std::size_t len) {
    // This must come before clip and mark_drawn: nothing is trimmed or noted for a buffer that
    // cannot be drawn into.
    if (!usable(fb)) return false;
    // clip rewrites the fields of the caller's Area in place, so after a true result the Area
    // holds the trimmed rectangle. len is the number of source entries that may be read, which for
    // a masked blit is the shorter of the two lists.
    if (!clip(screen_w(fb), fb.height, a.dx, a.dy, a.sx, a.sy, a.w, a.h, a.stride, len)) return false;
    fb.mark_drawn(a.dx, a.dy, a.w, a.h);
    return true;
}

// One index addresses both lists, so a shorter mask also limits how many pixels count as source.
// Without a mask the pixel count stands alone.
std::size_t masked_len(std::size_t pixels, const OptionalMask& mask) {
    return mask ? std::min(pixels, mask->size()) : pixels;
}

// A source that shares memory with the screen (the screen-copy effects draw a region of the
// screen onto itself) would otherwise read pixels this blit has already written, and what it read
// would depend on the row order and on how many pixels a kernel handles at a time. Such a source
// is drawn from a copy of the indices [lo, hi) it reads, so every blit behaves as if it read its
// whole source before writing. The copy lives in a per-thread scratch list of the source's
// length (two of them for the blits with two sources), kept for the next such blit; the returned
// span has the source's length and indices, and only [lo, hi) of it is ever read.
Pixels read_first(const Framebuffer& fb, Pixels pixels, std::size_t lo, std::size_t hi, int slot = 0) {
    // Addresses are compared as integers because ordering pointers into unrelated arrays has no
    // specified result in C++.
    const auto address = [](const std::uint32_t* p) { return reinterpret_cast<std::uintptr_t>(p); };
    const std::uintptr_t fb_begin = address(fb.pixels.data());
    const std::uintptr_t fb_end = address(fb.pixels.data() + fb.pixels.size());
    // The whole source span is tested against the whole pixel list, not just the parts this blit
    // touches, so any source within the screen's memory is copied even if the two rectangles are
    // apart. Spans that merely touch end to end do not overlap and are returned as they are.
    if (pixels.empty() || address(pixels.data() + pixels.size()) <= fb_begin || address(pixels.data()) >= fb_end) {
        return pixels;
    }
    // Two lists, so that preparing the second source of a two-source blit cannot overwrite the
    // first. The returned span points into the list and holds only until the same thread next
    // calls with the same slot.
    thread_local std::vector<std::uint32_t> scratch[2];
    std::vector<std::uint32_t>& copy = scratch[slot];
    // The list only grows, so repeated screen copies of one size allocate once. It may therefore
    // be longer than the current source, which is why the returned span is given the source's own
    // length.
    if (copy.size() < pixels.size()) copy.resize(pixels.size());
    // Callers may pass an end beyond the list, as soften does for its extra row of samples; it is
    // cut here so the copy stays inside the source.
    hi = std::min(hi, pixels.size());
    if (lo < hi) std::memcpy(copy.data() + lo, pixels.data() + lo, (hi - lo) * sizeof(std::uint32_t));
    return Pixels(copy.data(), pixels.size());
}

// The source indices a clipped rectangle blit reads.
Pixels read_first(const Framebuffer& fb, Pixels pixels, const Area& a) {
    // Runs from the first pixel of the first row to one past the last pixel of the last row,
    // including the gaps between rows. With stride 10, sx = 2, sy = 1, w = 3 and h = 2 it is [12,
    // 25). It needs a clipped Area with at least one row.
    return read_first(fb, pixels, a.src_index(0), a.src_index(a.h - 1) + static_cast<std::size_t>(a.w));
}

// Shared by the two scaled draws; `shift` tells whether the colour shift applies.
void stretch_impl(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t dw, std::int32_t dh,
                  std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh, Pixels pixels,
                  std::uint32_t stride, const OptionalMask& mask, bool use_key, std::int32_t percent, bool shift,
                  std::int32_t dr, std::int32_t dg, std::int32_t db);

}  // namespace

// Trims a destination rectangle and its source rectangle together, so that every remaining pixel
// lies on the screen and in a whole source row. Returns false when nothing is left. The arguments
// are written back only on success, so a failed call leaves them unchanged.
bool clip(std::int32_t W, std::int32_t H, std::int32_t& dx, std::int32_t& dy, std::int32_t& sx,
          std::int32_t& sy, std::int32_t& w, std::int32_t& h, std::uint32_t stride, std::size_t len) {
    // The source must hold at least one full row; the zero test also protects the division by
    // stride below.
    if (stride == 0 || stride > len) return false;
    // 64-bit throughout: callers pass script-controlled coordinates, and moving one rectangle by
    // what was cut off the other must not wrap.
    const std::int64_t SW = W, SH_screen = H;
    const std::int64_t src_w = stride;
    // The division drops an incomplete last row, so the rectangle never reaches into it.
    const std::int64_t src_h = static_cast<std::int64_t>(len / stride);
    std::int64_t X = dx, Y = dy, SX = sx, SY = sy, CW = w, CH = h;

    // Cuts the rectangle to the screen. What is cut from the left or top is also skipped in the
    // source, so the picture stays in place: dx = -3, sx = 0, w = 10 becomes dx = 0, sx = 3, w =
    // 7. Cutting the right or bottom only shortens it.
    auto clip_destination = [&]() {
        if (CW <= 0 || CH <= 0) return false;
        // A rectangle that ends exactly at 0 passes this test, but is rejected after the trim
        // below, when its width or height becomes 0.
        if (X >= SW || Y >= SH_screen || X + CW < 0 || Y + CH < 0) return false;
        if (X < 0) {
            SX -= X;
            CW += X;
            X = 0;
            if (CW <= 0) return false;
        }
        if (X + CW > SW) {
            CW = SW - X;
            if (CW < 1) return false;
        }
        if (Y < 0) {
            SY -= Y;
            CH += Y;
            Y = 0;
            if (CH <= 0) return false;
        }
        if (Y + CH > SH_screen) {
            CH = SH_screen - Y;
            if (CH < 1) return false;
        }
        return true;
    };

    if (!clip_destination()) return false;
    // The mirror case: a source start left of the picture moves the destination right by the
    // missing columns. With sx = -2, dx = 5 and w = 10 the result is sx = 0, dx = 7, w = 8, and
    // the right edge on the screen stays at 15.
    if (SX < 0) {
        X -= SX;
        CW += SX;
        SX = 0;
    }
    if (SY < 0) {
        Y -= SY;
        CH += SY;
        SY = 0;
    }
    // Tested before the source trim, since a start beyond the picture leaves no columns or rows to
    // keep.
    if (SY >= src_h || SX >= src_w || CW <= 0 || CH <= 0) return false;
    if (SX + CW > src_w) CW = src_w - SX;
    if (SY + CH > src_h) CH = src_h - SY;
    if (CW <= 0 || CH <= 0) return false;
    if (!clip_destination()) return false;

    dx = static_cast<std::int32_t>(X);
    dy = static_cast<std::int32_t>(Y);
    sx = static_cast<std::int32_t>(SX);
    sy = static_cast<std::int32_t>(SY);
    w = static_cast<std::int32_t>(CW);
    h = static_cast<std::int32_t>(CH);
    return true;
}

void copy(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy, std::int32_t w,
          std::int32_t h, Pixels pixels, std::uint32_t stride) {
    // The Area is filled in field order from the raw arguments; only after clip_area may its row
    // methods be used.
    Area a{dx, dy, sx, sy, w, h, stride};
    if (!clip_area(fb, a, pixels.size())) return;
    pixels = read_first(fb, pixels, a);
    const std::size_t bytes = static_cast<std::size_t>(a.w) * sizeof(std::uint32_t);
    // memcpy requires ranges that do not overlap. That holds even for a screen-to-screen copy,
    // because read_first has already moved such a source to the scratch list.
    for (std::int32_t r = 0; r < a.h; ++r) std::memcpy(a.dst_row(fb, r), pixels.data() + a.src_index(r), bytes);
}

// Here the caller names the key colour, and it goes to the row kernel unchanged.
void copy_keyed(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy,
                std::int32_t w, std::int32_t h, Pixels pixels, std::uint32_t stride, std::uint32_t key) {
    Area a{dx, dy, sx, sy, w, h, stride};
    if (!clip_area(fb, a, pixels.size())) return;
    pixels = read_first(fb, pixels, a);
    for (std::int32_t r = 0; r < a.h; ++r)
        kernels::active::keyed_row(a.dst_row(fb, r), pixels.data() + a.src_index(r), a.w, key);
}

void copy_masked(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy,
                 std::int32_t w, std::int32_t h, Pixels pixels, std::uint32_t stride, Mask mask) {
    Area a{dx, dy, sx, sy, w, h, stride};
    // Clipping to the shorter list lets the loop use one index for both without a length test per
    // pixel.
    if (!clip_area(fb, a, std::min(pixels.size(), mask.size()))) return;
    pixels = read_first(fb, pixels, a);
    for (std::int32_t r = 0; r < a.h; ++r) {
        const std::size_t s = a.src_index(r);
        kernels::active::masked_row(a.dst_row(fb, r), pixels.data() + s, mask.data() + s, a.w);
    }
}

// There is no pixel source: sx, sy and stride address the mask itself, and one colour is used for
// the whole area. With no pixels to read from the screen, read_first is not needed.
void fill_masked(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy,
                 std::int32_t w, std::int32_t h, Mask mask, std::uint32_t stride, std::int32_t red_value,
                 std::int32_t green_value, std::int32_t blue_value) {
    Area a{dx, dy, sx, sy, w, h, stride};
    if (!clip_area(fb, a, mask.size())) return;
    // Only the low byte of each value is kept, so values wrap instead of saturating: 256 becomes 0
    // and -1 becomes 255.
    const std::uint32_t colour = rgb(static_cast<std::uint32_t>(red_value) & 0xFFu,
                                     static_cast<std::uint32_t>(green_value) & 0xFFu,
                                     static_cast<std::uint32_t>(blue_value) & 0xFFu);
    for (std::int32_t r = 0; r < a.h; ++r)
        kernels::active::fill_masked_row(a.dst_row(fb, r), mask.data() + a.src_index(r), a.w, colour);
}

void blend(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy, std::int32_t w,
           std::int32_t h, Pixels pixels, std::uint32_t stride, std::int32_t percent) {
    // Returns before clip_area, so a blit that would add nothing does not note an area as drawn.
    if (percent <= 0) return;
    Area a{dx, dy, sx, sy, w, h, stride};
    if (!clip_area(fb, a, pixels.size())) return;
    pixels = read_first(fb, pixels, a);
    const auto weight = static_cast<std::uint32_t>(percent_weight(percent));
    for (std::int32_t r = 0; r < a.h; ++r)
        kernels::active::blend_row(a.dst_row(fb, r), pixels.data() + a.src_index(r), a.w, weight);
}

void blend_keyed(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy,
                 std::int32_t w, std::int32_t h, Pixels pixels, std::uint32_t stride, std::int32_t percent) {
    if (percent <= 0) return;
    Area a{dx, dy, sx, sy, w, h, stride};
    if (!clip_area(fb, a, pixels.size())) return;
    pixels = read_first(fb, pixels, a);
    const auto weight = static_cast<std::uint32_t>(percent_weight(percent));
    const std::uint32_t key = pixels.empty() ? 0u : pixels[0];
    for (std::int32_t r = 0; r < a.h; ++r)
        kernels::active::blend_keyed_row(a.dst_row(fb, r), pixels.data() + a.src_index(r), a.w, weight, key);
}

void blend_masked(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy,
                  std::int32_t w, std::int32_t h, Pixels pixels, std::uint32_t stride, Mask mask,
                  std::int32_t percent) {
    if (percent <= 0) return;
    Area a{dx, dy, sx, sy, w, h, stride};
    if (!clip_area(fb, a, std::min(pixels.size(), mask.size()))) return;
    pixels = read_first(fb, pixels, a);
    const auto weight = static_cast<std::uint32_t>(percent_weight(percent));
    for (std::int32_t r = 0; r < a.h; ++r) {
        const std::size_t s = a.src_index(r);
        kernels::active::blend_masked_row(a.dst_row(fb, r), pixels.data() + s, mask.data() + s, a.w, weight);
    }
}

void add(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy, std::int32_t w,
         std::int32_t h, Pixels pixels, std::uint32_t stride) {
    Area a{dx, dy, sx, sy, w, h, stride};
    if (!clip_area(fb, a, pixels.size())) return;
    pixels = read_first(fb, pixels, a);
    for (std::int32_t r = 0; r < a.h; ++r)
        kernels::active::add_row(a.dst_row(fb, r), pixels.data() + a.src_index(r), a.w);
}

void add_masked(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy,
                std::int32_t w, std::int32_t h, Pixels pixels, std::uint32_t stride, Mask mask,
                std::int32_t percent) {
    // Only zero is a no-op. A negative percent goes on and takes the source colour away from the
    // screen.
    if (percent == 0) return;
    Area a{dx, dy, sx, sy, w, h, stride};
    if (!clip_area(fb, a, std::min(pixels.size(), mask.size()))) return;
    pixels = read_first(fb, pixels, a);
    // Beyond +-65536 every non-zero channel saturates either way, so the clamp changes no result
    // and keeps (b * s) inside 32 bits.
    std::int64_t b = std::int64_t{percent} * 256 / 100;
    // The weight is in 256ths, so 50 percent gives 128 and -50 gives -128. At the limit, 65536 *
    // 255 is 16711680, well within a signed 32-bit product.
    b = std::clamp<std::int64_t>(b, -65536, 65536);
    const auto weight = static_cast<std::int32_t>(b);
    for (std::int32_t r = 0; r < a.h; ++r) {
        std::uint32_t* dst = a.dst_row(fb, r);
        const std::size_t base = a.src_index(r);
        for (std::int32_t i = 0; i < a.w; ++i) {
            const std::uint32_t m = mask[base + i];
            if (m == 0) continue;
            const std::uint32_t s = pixels[base + i];
            const std::uint32_t d = dst[i];
            // Works in two steps: the weighted sum is saturated first, then mixed with the old
            // screen value by the mask. With weight 128, source 200 and screen 100 the sum is 200;
            // a mask of 128 then gives (200 * 128 + 100 * 127) / 255 = 150. Saturating first keeps
            // the unsigned arithmetic of the second step free of negative values.
            auto channel = [&](std::uint32_t sc, std::uint32_t dc) -> std::uint32_t {
                const std::int32_t c = static_cast<std::int32_t>(
                    clamp_channel(static_cast<std::int32_t>(dc) + weight * static_cast<std::int32_t>(sc) / 256));
                // At full coverage the mix below would give c again, so the division is skipped.
                if (m == 255) return static_cast<std::uint32_t>(c);
                const std::uint32_t v = (static_cast<std::uint32_t>(c) * m + dc * (255 - m)) / 255;
                return v > 255 ? 255 : v;
            };
            dst[i] = rgb(channel(red(s), red(d)), channel(green(s), green(d)), channel(blue(s), blue(d)));
        }
    }
}

void copy_shifted(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy,
                  std::int32_t w, std::int32_t h, Pixels pixels, std::uint32_t stride, OptionalMask mask,
                  bool use_key, std::int32_t dr, std::int32_t dg, std::int32_t db, std::int32_t percent) {
    Area a{dx, dy, sx, sy, w, h, stride};
    if (!clip_area(fb, a, masked_len(pixels.size(), mask))) return;
    pixels = read_first(fb, pixels, a);
    if (percent <= 0) return;
    const auto weight = static_cast<std::uint32_t>(percent_weight(percent));
    const bool keyed = use_key && !pixels.empty();
    const std::uint32_t key = keyed ? pixels[0] : 0u;
    // One Shift and one weight serve the whole blit; the kernels receive them with every row.
    const kernels::Shift shift{dr, dg, db};
    const bool full = percent >= 100;
    for (std::int32_t r = 0; r < a.h; ++r) {
        std::uint32_t* dst = a.dst_row(fb, r);
        const std::size_t base = a.src_index(r);
        // A mask takes precedence over the key: the masked kernel is given no key, so use_key
        // matters only when there is no mask.
        if (mask) {
            kernels::active::shifted_masked_row(dst, pixels.data() + base, mask->data() + base, a.w, shift, weight, full);
        } else {
            kernels::active::shifted_keyed_row(dst, pixels.data() + base, a.w, shift, keyed, key, weight, full);
        }
    }
}

namespace {

// Shared body of copy_grey and copy_tinted_grey, which differ only in the Grey settings they
// prepare. As in copy_shifted, a mask rules out the key.
void grey_impl(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy, std::int32_t w,
               std::int32_t h, Pixels pixels, std::uint32_t stride, const OptionalMask& mask, bool use_key,
               const kernels::Grey& grey) {
    Area a{dx, dy, sx, sy, w, h, stride};
    if (!clip_area(fb, a, masked_len(pixels.size(), mask))) return;
    pixels = read_first(fb, pixels, a);
    const bool keyed = use_key && !pixels.empty();
    const std::uint32_t key = keyed ? pixels[0] : 0u;
    for (std::int32_t r = 0; r < a.h; ++r) {
        std::uint32_t* dst = a.dst_row(fb, r);
        const std::size_t base = a.src_index(r);
        if (mask) {
            kernels::active::grey_masked_row(dst, pixels.data() + base, mask->data() + base, a.w, grey);
        } else {
            kernels::active::grey_keyed_row(dst, pixels.data() + base, a.w, keyed, key, grey);
        }
    }
}

}  // namespace

void copy_grey(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy,
               std::int32_t w, std::int32_t h, Pixels pixels, std::uint32_t stride, OptionalMask mask,
               std::int32_t amount, bool use_key) {
    kernels::Grey grey;
    // The amount saturates to 0..256, so a caller passing 300 gets the same result as 256.
    grey.amount = static_cast<std::uint32_t>(std::clamp(amount, 0, 256));
    grey_impl(fb, dx, dy, sx, sy, w, h, pixels, stride, mask, use_key, grey);
}

void copy_tinted_grey(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy,
                      std::int32_t w, std::int32_t h, Pixels pixels, std::uint32_t stride, OptionalMask mask,
                      std::int32_t amount, std::int32_t tint_red, std::int32_t tint_green, std::int32_t tint_blue,
                      bool use_key) {
    kernels::Grey grey;
    grey.amount = static_cast<std::uint32_t>(std::clamp(amount, 0, 256));
    grey.tinted = true;
    // The tint keeps only the low byte of each value, unlike the amount above, which is clamped: a
    // tint of 300 becomes 44.
    grey.r = static_cast<std::uint32_t>(tint_red) & 0xFFu;
    grey.g = static_cast<std::uint32_t>(tint_green) & 0xFFu;
    grey.b = static_cast<std::uint32_t>(tint_blue) & 0xFFu;
    grey_impl(fb, dx, dy, sx, sy, w, h, pixels, stride, mask, use_key, grey);
}

// Replaces each pixel by the average of a two-by-two group of source pixels: its own, the next
// one, and the two a row further on. The divisions drop the fraction.
void soften(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t sx, std::int32_t sy, std::int32_t w,
            std::int32_t h, Pixels pixels, std::uint32_t stride) {
    Area a{dx, dy, sx, sy, w, h, stride};
    if (!clip_area(fb, a, pixels.size())) return;
    // The last pixel also samples stride + 1 entries further on, so the copied range has to be
    // that much longer than for a plain blit. If the last pixel is index 24 and the stride 10, the
    // furthest sample is 35 and the range ends at 36.
    pixels = read_first(fb, pixels, a.src_index(0), a.src_index(a.h - 1) + static_cast<std::size_t>(a.w) + stride + 1);
    const std::size_t len = pixels.size();
    for (std::int32_t r = 0; r < a.h; ++r) {
        std::uint32_t* dst = a.dst_row(fb, r);
        const std::size_t base = a.src_index(r);
        for (std::int32_t i = 0; i < a.w; ++i) {
            const std::size_t k = base + static_cast<std::size_t>(i);
            const std::size_t samples[4] = {k, k + 1, k + stride, k + stride + 1};
            std::uint32_t sr = 0, sg = 0, sb = 0, count = 0;
            for (std::size_t idx : samples) {
                // Samples beyond the list are left out and the average is taken over the rest.
                // With stride 4 and 8 pixels, index 5 asks for 5, 6, 9 and 10, and the mean of the
                // first two is used, so the bottom row does not darken.
                if (idx >= len) continue;
                const std::uint32_t p = pixels[idx];
                sr += red(p);
                sg += green(p);
                sb += blue(p);
                ++count;
            }
            if (count == 0) continue;
            dst[i] = rgb(sr / count, sg / count, sb / count);
        }
    }
}

void mix_two(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t w, std::int32_t h, Pixels pixels1,
             std::uint32_t stride1, Pixels pixels2, std::uint32_t stride2, OptionalMask mask1, OptionalMask mask2,
             std::int32_t percent1, std::int32_t percent2) {
    if (!usable(fb) || w <= 0 || h <= 0 || stride1 == 0 || stride2 == 0) return;
    // Both sources are read from their top-left corners; the rectangle is cut to what the screen
    // and both sources (with their masks) cover, so no read leaves either picture.
    const std::size_t len1 = masked_len(pixels1.size(), mask1);
    // Each source is measured with its own mask, so a short mask on one picture shortens the
    // rectangle for both.
    const std::size_t len2 = masked_len(pixels2.size(), mask2);
    // off_x and off_y count what is cut at the left and top of the screen. Both sources skip the
    // same amount, which keeps them aligned with each other.
    std::int64_t X = dx, Y = dy, CW = w, CH = h, off_x = 0, off_y = 0;
    if (X < 0) {
        off_x = -X;
        CW += X;
        X = 0;
    }
    if (Y < 0) {
        off_y = -Y;
        CH += Y;
        Y = 0;
    }
    CW = std::min<std::int64_t>(CW, std::int64_t{fb.width} - X);
    CH = std::min<std::int64_t>(CH, std::int64_t{fb.height} - Y);
    // The skipped columns also use up source width. With dx = -3, w = 10 and strides 8 and 6, the
    // screen cut leaves 7 columns, and the sources allow 5 and 3, so 3 are drawn.
    CW = std::min<std::int64_t>({CW, std::int64_t{stride1} - off_x, std::int64_t{stride2} - off_x});
    CH = std::min<std::int64_t>({CH, static_cast<std::int64_t>(len1 / stride1) - off_y,
                                 static_cast<std::int64_t>(len2 / stride2) - off_y});
    if (CW <= 0 || CH <= 0) return;
    pixels1 = read_first(fb, pixels1, 0, pixels1.size(), 0);
    // Slot 1 keeps this copy apart from the first source's, as both are read in the same loop.
    pixels2 = read_first(fb, pixels2, 0, pixels2.size(), 1);
    fb.mark_drawn(X, Y, CW, CH);
    const auto a1 = static_cast<std::uint32_t>(percent_weight(percent1));
    const auto a2 = static_cast<std::uint32_t>(percent_weight(percent2));
    for (std::int64_t r = 0; r < CH; ++r) {
        std::uint32_t* dst = fb.pixels.data() + static_cast<std::size_t>(Y + r) * fb.width + static_cast<std::size_t>(X);
        // The offset into each mask equals the offset into its picture, so a base serves for both;
        // a missing mask is passed to the kernel as a null pointer.
        const std::size_t base1 = static_cast<std::size_t>(off_y + r) * stride1 + static_cast<std::size_t>(off_x);
        const std::size_t base2 = static_cast<std::size_t>(off_y + r) * stride2 + static_cast<std::size_t>(off_x);
        kernels::active::mix_two_row(dst, pixels1.data() + base1, pixels2.data() + base2,
                                     mask1 ? mask1->data() + base1 : nullptr, mask2 ? mask2->data() + base2 : nullptr,
                                     static_cast<std::size_t>(CW), a1, a2);
    }
}

// Writes every pixel of the screen from two pictures, each placed with its top-left corner at its
// own x, y. The old screen content counts only if the screen is itself one of the sources, and
// read_first has then saved it.
void cross_mix(Framebuffer& fb, std::int32_t x1, std::int32_t y1, Pixels pixels1, std::uint32_t width1,
               std::int32_t x2, std::int32_t y2, Pixels pixels2, std::uint32_t width2, std::int32_t percent1,
               std::int32_t percent2) {
    if (!usable(fb)) return;
    pixels1 = read_first(fb, pixels1, 0, pixels1.size(), 0);
    pixels2 = read_first(fb, pixels2, 0, pixels2.size(), 1);
    const auto a1 = static_cast<std::uint32_t>(percent_weight(percent1));
    const auto a2 = static_cast<std::uint32_t>(percent_weight(percent2));
    // Where a picture covers position (col, row): inside its width and its pixel list.
    auto sample = [](Pixels p, std::uint32_t width, std::int64_t px, std::int64_t py) -> std::uint32_t {
        // The column test is needed apart from the length test: without it, a position right of
        // the picture would read the start of its next row. Outside the picture the sample is 0,
        // so that picture adds nothing there.
        if (width == 0 || px < 0 || py < 0 || px >= std::int64_t{width}) return 0u;
        const std::uint64_t idx = static_cast<std::uint64_t>(py) * width + static_cast<std::uint64_t>(px);
        // An incomplete last row is still drawn as far as its pixels go, whereas mix_two drops it.
        return idx < p.size() ? p[idx] : 0u;
    };
    fb.mark_drawn(0, 0, fb.width, fb.height);
    for (std::int64_t row = 0; row < fb.height; ++row) {
        std::uint32_t* dst = fb.pixels.data() + static_cast<std::size_t>(row) * fb.width;
        for (std::int64_t col = 0; col < std::int64_t{fb.width}; ++col) {
            const std::uint32_t s1 = sample(pixels1, width1, col - x1, row - y1);
            const std::uint32_t s2 = sample(pixels2, width2, col - x2, row - y2);
            // The shift by 8 means the weights are in 256ths. With both at 128, 200 and 100 give
            // (25600 + 12800) >> 8 = 150. The weights need not add up to 256, so the sum is held
            // at 255.
            auto ch = [&](std::uint32_t c1, std::uint32_t c2) {
                const std::uint32_t v = (c1 * a1 + c2 * a2) >> 8;
                return v > 255 ? 255u : v;
            };
            dst[col] = rgb(ch(red(s1), red(s2)), ch(green(s1), green(s2)), ch(blue(s1), blue(s2)));
        }
    }
}

void stretch(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t dw, std::int32_t dh, std::int32_t sx,
             std::int32_t sy, std::int32_t sw, std::int32_t sh, Pixels pixels, std::uint32_t stride,
             OptionalMask mask, bool use_key, std::int32_t percent) {
    stretch_impl(fb, dx, dy, dw, dh, sx, sy, sw, sh, pixels, stride, mask, use_key, percent, false, 0, 0, 0);
}

// Differs from stretch only in turning the shift on. Even with all three shifts at 0 it takes the
// per-pixel path of stretch_impl, never the plain copy.
void stretch_shifted(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t dw, std::int32_t dh,
                     std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh, Pixels pixels,
                     std::uint32_t stride, OptionalMask mask, bool use_key, std::int32_t percent, std::int32_t dr,
                     std::int32_t dg, std::int32_t db) {
    stretch_impl(fb, dx, dy, dw, dh, sx, sy, sw, sh, pixels, stride, mask, use_key, percent, true, dr, dg, db);
}

namespace {

// 16.16 step of a scaled draw, computed in double and saturated to 64 bits.
std::int64_t fixed_step(std::int32_t source, std::int32_t dest) {
    // floor rounds towards minus infinity, so a negative source size gives a negative step and a
    // mirrored draw. 100 source pixels over 200 give 32768, half a pixel per step. dest must not
    // be 0, and stretch_impl has tested that.
    const double v = std::floor(static_cast<double>(source) / static_cast<double>(dest) * 65536.0);
    // Written as a negation so that NaN is caught too; converting NaN or an out-of-range double to
    // an integer is undefined.
    if (!(v < 9.2e18)) return std::numeric_limits<std::int64_t>::max();
    if (!(v > -9.2e18)) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

// Source offset (n * step) >> 16 without overflow: huge steps only ever land outside any
// source, and 128-bit products keep even those exact.
inline std::int64_t scaled_offset(std::int64_t n, std::int64_t step) {
    const __int128 v = static_cast<__int128>(n) * step;
    // The shift rounds down for negative products as well. With step 32768, outputs 0 to 3 map to
    // 0, 0, 1, 1; with -32768, output 1 maps to -1.
    const __int128 shifted_v = v >> 16;
    // Stopping at a quarter of the 64-bit range leaves room for the caller to add sx or sy without
    // overflow.
    if (shifted_v > std::numeric_limits<std::int64_t>::max() / 4) return std::numeric_limits<std::int64_t>::max() / 4;
    if (shifted_v < std::numeric_limits<std::int64_t>::min() / 4) return std::numeric_limits<std::int64_t>::min() / 4;
    return static_cast<std::int64_t>(shifted_v);
}

void stretch_impl(Framebuffer& fb, std::int32_t dx, std::int32_t dy, std::int32_t dw, std::int32_t dh,
                  std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh, Pixels pixels,
                  std::uint32_t stride, const OptionalMask& mask, bool use_key, std::int32_t percent, bool shift,
                  std::int32_t dr, std::int32_t dg, std::int32_t db) {
    // The output size must be positive, while the source size need only be non-zero: a negative sw
    // or sh walks left or up from sx, sy and mirrors the picture.
    if (!usable(fb) || dw <= 0 || dh <= 0 || sw == 0 || sh == 0 || stride == 0) return;
    const std::int64_t xs = fixed_step(sw, dw);
    const std::int64_t ys = fixed_step(sh, dh);
    const auto weight = static_cast<std::uint32_t>(percent_weight(percent));
    const std::size_t len = pixels.size();
    const bool keyed = use_key && len > 0;
    // The key is the source's first pixel, fetched before anything is written, so it holds even
    // when the source is the screen.
    const std::uint32_t key = keyed ? pixels[0] : 0u;
    const std::int64_t W = fb.width, H = fb.height;
    const std::int64_t source_rows = static_cast<std::int64_t>(len / stride);
    // True only when each output pixel is just a copy of its source pixel, which allows rows to be
    // written straight to the screen.
    const bool plain = !shift && !keyed && !mask && percent >= 100;
    // Drawing never changes what is read, so an output row can stand for its source row.
    pixels = read_first(fb, pixels, 0, len);

    // Only output rows and columns that land on the screen are visited.
    const std::int64_t i_begin = std::max<std::int64_t>(0, -std::int64_t{dy});
    // With dy = -5, dh = 20 and a screen 10 rows high, rows 5 to 14 are visited. The offsets are
    // still counted from the unclipped start, so cutting the edge does not change the scaling.
    const std::int64_t i_end = std::min<std::int64_t>(dh, H - dy);
    const std::int64_t j_begin = std::max<std::int64_t>(0, -std::int64_t{dx});
    const std::int64_t j_end = std::min<std::int64_t>(dw, W - dx);
    if (i_begin < i_end && j_begin < j_end)
        fb.mark_drawn(std::int64_t{dx} + j_begin, std::int64_t{dy} + i_begin, j_end - j_begin, i_end - i_begin);

    // The source column of an output column is the same on every row, so it is worked out once
    // per block of columns (on the stack: no allocation); -1 marks a column that reads nothing.
    constexpr std::int64_t kBlock = 2048;
    // Together these three arrays take 26 KB of stack, so a larger block size costs stack in
    // proportion. A draw 5000 columns wide runs as blocks of 2048, 2048 and 904.
    std::int64_t columns[kBlock];
    std::uint32_t gathered[kBlock];
    std::uint8_t coverage[kBlock];
    // Each block goes through all its rows before the next block starts, so one column table
    // serves the block from top to bottom.
    for (std::int64_t jb = j_begin; jb < j_end; jb += kBlock) {
        const std::int64_t n = std::min(kBlock, j_end - jb);
        for (std::int64_t k = 0; k < n; ++k) {
            const std::int64_t src_col = sx + scaled_offset(jb + k, xs);
            columns[k] = (src_col < 0 || src_col >= std::int64_t{stride}) ? -1 : src_col;
        }
        // The mapping is monotonic, so the columns that read something form one run.
        std::int64_t first_valid = 0, last_valid = n;
        while (first_valid < n && columns[first_valid] < 0) ++first_valid;
        while (last_valid > first_valid && columns[last_valid - 1] < 0) --last_valid;
        // In a plain copy an output row that reads the same source row as the one above it is
        // that row again (enlarging repeats rows), so it is copied instead of gathered.
        const std::uint32_t* previous_row = nullptr;
        // Reset for every block, because the remembered row pointer refers to that block's
        // columns. The -1 matches no row that gets past the test below.
        std::int64_t previous_src_row = -1;
        for (std::int64_t i = i_begin; i < i_end; ++i) {
            const std::int64_t src_row = sy + scaled_offset(i, ys);
            if (src_row < 0 || src_row > source_rows) continue;  // beyond: every index would be >= len
            std::uint32_t* dst = fb.pixels.data() + static_cast<std::size_t>(dy + i) * fb.width +
                                 static_cast<std::size_t>(dx + jb);
            // Widened to 64 bits before the product, since a row number times a stride can exceed
            // 32 bits.
            const std::uint64_t row_base = static_cast<std::uint64_t>(src_row) * stride;
            // Rows wholly inside the pixel list need no per-pixel length test.
            const bool whole_row = src_row < source_rows;
            // src_row may equal source_rows, which is the incomplete last row; it needs the length
            // test further down and so cannot be copied here.
            if (plain && whole_row) {
                if (previous_row && src_row == previous_src_row) {
                    std::memcpy(dst + first_valid, previous_row + first_valid,
                                static_cast<std::size_t>(last_valid - first_valid) * sizeof(std::uint32_t));
                } else {
                    const std::uint32_t* src = pixels.data() + row_base;
                    for (std::int64_t k = first_valid; k < last_valid; ++k) dst[k] = src[columns[k]];
                }
                // Updated after a repeat as well as after a gather, so a row enlarged many times
                // is copied from the one just above it. At double height, rows 0, 0, 1, 1 need two
                // gathers and two copies.
                previous_row = dst;
                previous_src_row = src_row;
                continue;
            }
            // The other draws gather the row's pixels and their coverage (0 where nothing is
            // read, the key is hit or the mask is 0), then blend the row at once.
            const bool mask_covers_row = mask && row_base + stride <= mask->size();
            // Shifted draws, the incomplete last row and rows the mask covers only in part all go
            // to the slower loop below.
            if (whole_row && !shift && (!mask || mask_covers_row)) {
                // The common case: every column reads inside the row and the mask, so only the key
                // is left to test per pixel.
                const std::uint32_t* src = pixels.data() + row_base;
                const std::uint8_t* coverage_row = mask ? mask->data() + row_base : nullptr;
                for (std::int64_t k = first_valid; k < last_valid; ++k) {
                    const std::uint32_t c = src[columns[k]];
                    const std::uint8_t m = coverage_row ? coverage_row[columns[k]] : std::uint8_t{255};
                    gathered[k] = c;
                    // A key hit becomes coverage 0, so the kernel needs no key of its own and one
                    // call handles key, mask and weight.
                    coverage[k] = keyed && c == key ? std::uint8_t{0} : m;
                }
                kernels::active::stretch_row(dst + first_valid, gathered + first_valid, coverage + first_valid,
                                             static_cast<std::size_t>(last_valid - first_valid), weight, percent >= 100);
                continue;
            }
            for (std::int64_t k = first_valid; k < last_valid; ++k) {
                const std::uint64_t idx = row_base + static_cast<std::uint64_t>(columns[k]);
                std::uint32_t m = 0, c = 0;
                // Columns are already known to be valid, but in the incomplete last row the index
                // can still pass the end; those pixels keep coverage 0.
                if (idx < len) {
                    c = pixels[idx];
                    // The key is compared with the colour as stored, before any shift, and it wins
                    // over the mask. An index past the end of a short mask counts as fully
                    // covered.
                    m = (keyed && c == key) ? 0u : ((mask && idx < mask->size()) ? (*mask)[idx] : 255u);
                    // Skipped where the coverage is 0, since that colour is not drawn.
                    if (shift && m != 0) c = kernels::shifted_pixel(c, kernels::Shift{dr, dg, db});
                }
                gathered[k] = c;
                coverage[k] = static_cast<std::uint8_t>(m);
            }
            // No column may fall inside the source, in which case there is nothing to hand to the
            // kernel.
            if (first_valid < last_valid)
                kernels::active::stretch_row(dst + first_valid, gathered + first_valid, coverage + first_valid,
                                             static_cast<std::size_t>(last_valid - first_valid), weight, percent >= 100);
        }
    }
}

}  // namespace

}  // namespace corvale::blitter
