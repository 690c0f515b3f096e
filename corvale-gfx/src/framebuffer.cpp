#include "corvale/gfx/framebuffer.hpp"

#include <algorithm>
#include <limits>

#include "corvale/core/large_pages.hpp"

namespace corvale {

namespace {

// Clips (x, y, w, h) against a W x H screen. Works in 64 bits so that hostile coordinates near
// the 32-bit limits cannot wrap; returns false when nothing is left.
bool clip_to_screen(std::int64_t W, std::int64_t H, std::int64_t& x, std::int64_t& y, std::int64_t& w,
                    std::int64_t& h) {
    if (x + w <= 0 || y + h <= 0 || x >= W || y >= H) return false;
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (x + w > W) w = W - x;
    if (y + h > H) h = H - y;
    return w > 0 && h > 0;
}

// A pixel list cut below the frame buffer's size (it is a public member) counts as no screen:
// nothing is written into it or read from it.
bool whole(const Framebuffer& fb) {
    return fb.pixels.size() >= static_cast<std::uint64_t>(fb.width) * static_cast<std::uint64_t>(std::max(fb.height, 0));
}

}  // namespace

DirtyRects::DirtyRects(std::int32_t width, std::int32_t height) : width_(width), height_(height) {
    rects_.reserve(kInitialCapacity);
}

void DirtyRects::add(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    if (full_) return;
    std::int64_t cx = x, cy = y, cw = w, ch = h;
    if (!clip_to_screen(width_, height_, cx, cy, cw, ch)) return;
    if (rects_.size() >= kMaxRects) {
        full_ = true;
        return;
    }
    for (const Rect& r : rects_) {
        if (r.x <= cx && r.y <= cy && cx + cw <= std::int64_t{r.x} + r.width &&
            cy + ch <= std::int64_t{r.y} + r.height)
            return;
    }
    area_ += static_cast<std::uint64_t>(cw) * static_cast<std::uint64_t>(ch);
    rects_.push_back(Rect{static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy),
                          static_cast<std::int32_t>(cw), static_cast<std::int32_t>(ch)});
    // Both sides are non-negative here; a list made for a 0 x 0 screen never gets this far.
    if (area_ >= static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_)) full_ = true;
}

void DirtyRects::set_full() {
    // The stored rectangles stay until clear(); once full, add() ignores everything anyway.
    full_ = true;
}

void DirtyRects::clear() {
    rects_.clear();
    area_ = 0;
    full_ = false;
}

Framebuffer::Framebuffer(std::uint32_t w, std::uint32_t h) {
    constexpr std::uint32_t kMax = std::numeric_limits<std::int32_t>::max();
    width = std::min(w, kMax);
    height = static_cast<std::int32_t>(std::min(h, kMax));
    large_pages::assign(pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
    dirty = DirtyRects(static_cast<std::int32_t>(width), height);
    drawn = DirtyRects(static_cast<std::int32_t>(width), height);
    over_layers = DirtyRects(static_cast<std::int32_t>(width), height);
    // A new surface is nothing the host has seen, and holds no drawing of the layers.
    mark_all_drawn();
    clip = Rect{0, 0, static_cast<std::int32_t>(width), height};
}

void Framebuffer::mark_drawn(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
    if (!recording || (drawn.is_full() && over_layers.is_full())) return;
    if (!clip_to_screen(width, height, x, y, w, h)) return;
    const auto X = static_cast<std::int32_t>(x), Y = static_cast<std::int32_t>(y);
    const auto W = static_cast<std::int32_t>(w), H = static_cast<std::int32_t>(h);
    drawn.add(X, Y, W, H);
    over_layers.add(X, Y, W, H);
}

void Framebuffer::presented() {
    if (dirty.is_full()) {
        over_layers.set_full();
    } else {
        for (const Rect& r : dirty.rects()) over_layers.add(r.x, r.y, r.width, r.height);
    }
    dirty.clear();
    drawn.clear();
}

void Framebuffer::fill_rect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                            std::uint32_t colour) {
    if (w < 1 || h < 1 || !whole(*this)) return;
    std::int64_t cx = x, cy = y, cw = w, ch = h;
    if (!clip_to_screen(width, height, cx, cy, cw, ch)) return;
    mark_drawn(cx, cy, cw, ch);
    for (std::int64_t row = cy; row < cy + ch; ++row) {
        std::uint32_t* p = pixels.data() + static_cast<std::size_t>(row) * width + static_cast<std::size_t>(cx);
        std::fill(p, p + cw, colour);
    }
}

std::vector<std::uint32_t> Framebuffer::scaled_pixels(std::uint32_t nw, std::uint32_t nh) const {
    std::vector<std::uint32_t> out;
    if (nw == 0 || nh == 0) return out;
    out.assign(static_cast<std::size_t>(nw) * nh, 0u);
    if (width == 0 || height <= 0 || !whole(*this)) return out;
    const std::uint64_t W = width, H = static_cast<std::uint64_t>(height);
    for (std::uint64_t y = 0; y < nh; ++y) {
        const std::uint64_t sy = y * H / nh;
        const std::uint32_t* src = pixels.data() + sy * W;
        std::uint32_t* dst = out.data() + y * nw;
        for (std::uint64_t x = 0; x < nw; ++x) dst[x] = src[x * W / nw];
    }
    return out;
}

}  // namespace corvale
