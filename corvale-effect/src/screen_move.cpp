// The whole-screen kinds that move, repeat and smear the frame's pixels: 23 (wave), 32 (drip),
// 43 (mosaic), 55 (film scratches), 74 (zoom blur), 76 (motion blur) and 81 (shatter).
//
// Where a kind's pixels read only pixels that are still unchanged when they are read, it works
// in place; the rest read from a copy of the frame kept between draws, so a running kind does
// not allocate a frame every frame.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <span>
#include <vector>

#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "kind_math.hpp"
#include "screen.hpp"
#include "shards.hpp"
#include "wipe_compose.hpp"

namespace corvale::fx::screen {

using namespace kinds;

namespace {

std::size_t area(const Framebuffer& fb) { return static_cast<std::size_t>(fb.width) * static_cast<std::size_t>(fb.height); }

// Working buffers of the drawing thread, grown to the largest frame seen and kept.
template <typename T>
T* scratch(std::vector<T>& buffer, std::size_t n) {
    if (buffer.size() < n) buffer.resize(n);
    return buffer.data();
}

std::uint32_t* frame_copy(const Framebuffer& fb) {
    thread_local std::vector<std::uint32_t> copy;
    std::uint32_t* out = scratch(copy, area(fb));
    std::memcpy(out, fb.pixels.data(), area(fb) * sizeof(std::uint32_t));
    return out;
}

}  // namespace

// --- 23: wave

void draw_wave(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const std::int64_t W = fb.width, H = fb.height;
    const double amp = eased(layer, 100 * std::int64_t{p[1]}, 100 * std::int64_t{p[2]}, p[3], p[4]) * 0.01;
    const std::int64_t total = std::max(layer.total, 1);
    const std::int64_t phase = p[2] > p[1] ? 10 * (total - layer.count) : 10 * std::int64_t{layer.count};
    const double turn = 2 * std::numbers::pi * 4 / static_cast<double>(H);
    // Each row reads only itself: it slides sideways, its end pixel repeated into the gap.
    for (std::int64_t y = 0; y < H; ++y) {
        const std::int64_t off = to_int(amp * std::cos(static_cast<double>(phase + y) * turn) + 0.5);
        if (off == 0) continue;
        std::uint32_t* row = row_of(fb, y);
        const auto k = static_cast<std::size_t>(std::min(off < 0 ? -off : off, W));
        const std::size_t rest = static_cast<std::size_t>(W) - k;
        if (off > 0) {
            const std::uint32_t last = row[W - 1];
            std::memmove(row, row + k, rest * sizeof(std::uint32_t));
            std::fill(row + rest, row + W, last);
        } else {
            const std::uint32_t first = row[0];
            std::memmove(row + k, row, rest * sizeof(std::uint32_t));
            std::fill(row, row + k, first);
        }
    }
}

// --- 32: drip

void draw_drip(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const std::int64_t W = fb.width, H = fb.height;
    const std::int64_t D = clamp_to(eased(layer, 0, std::max<std::int64_t>(H - 1, 0), p[1], p[2]), 0, H);
    if (D == 0) return;
    thread_local std::vector<std::int64_t> slides;
    std::int64_t* s = scratch(slides, static_cast<std::size_t>(W));
    for (std::int64_t x = 0; x < W; ++x) s[x] = std::min((((5 * x) ^ (x / 4)) & 31) * D / 32 + D / 2, H - 1);
    // A pixel reads its column higher up (or itself): bottom to top, what it reads is unchanged.
    // Neighbouring columns slide by very different amounts, so a whole row reads from dozens of
    // rows far apart; a strip of 64 columns at a time keeps what it reads in the cache.
    constexpr std::int64_t kStrip = 64;
    std::uint32_t* px = fb.pixels.data();
    thread_local std::vector<std::int64_t> offsets;
    std::int64_t* back = scratch(offsets, static_cast<std::size_t>(W));
    for (std::int64_t x = 0; x < W; ++x) back[x] = s[x] * W;
    for (std::int64_t x0 = 0; x0 < W; x0 += kStrip) {
        const std::int64_t x1 = std::min(x0 + kStrip, W);
        std::int64_t most = 0;
        for (std::int64_t x = x0; x < x1; ++x) most = std::max(most, s[x]);
        std::int64_t y = H - 1;
        // Rows at least the strip's longest slide down read s rows higher in every column.
        for (; y >= most; --y) {
            std::uint32_t* row = px + y * W;
            for (std::int64_t x = x0; x < x1; ++x) row[x] = row[x - back[x]];
        }
        for (; y >= 0; --y) {
            std::uint32_t* row = px + y * W;
            for (std::int64_t x = x0; x < x1; ++x) row[x] = px[(y - std::min(y, s[x])) * W + x];
        }
    }
}

// --- 43: mosaic

void draw_mosaic(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const auto& p = stack.layers[index].params;
    const std::int64_t W = fb.width, H = fb.height;
    const std::int64_t bw = std::max(p[1], 1), bh = std::max(p[2], 1);
    const std::int64_t x0 = clamp_to(p[3], 0, W), x1 = clamp_to(x0 + p[5], x0, W);
    const std::int64_t y0 = clamp_to(p[4], 0, H), y1 = clamp_to(y0 + p[6], y0, H);
    for (std::int64_t y = y0; y < y1; y += bh) {
        const std::int64_t rows = std::min(bh, y1 - y);
        for (std::int64_t x = x0; x < x1; x += bw) {
            const std::int64_t cols = std::min(bw, x1 - x);
            const std::uint32_t c = row_of(fb, y + rows / 2)[x + cols / 2];
            for (std::int64_t j = 0; j < rows; ++j) {
                std::uint32_t* row = row_of(fb, y + j);
                std::fill(row + x, row + x + cols, c);
            }
        }
    }
}

// --- 55: film scratches

void draw_scratches(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    if (index >= stack.states.size()) return;
    const auto& p = stack.layers[index].params;
    auto& list = stack.states[index].list_b;
    const std::int64_t span = std::max(p[3], 1);
    const std::int64_t end = 256 * span;  // 64-bit: a saved span near 2^31 must not wrap
    const std::int64_t life0 = std::max(p[10], 1);
    const std::int32_t lw = static_cast<std::int32_t>(clamp_to(p[6], 1, 4));
    const std::int32_t lh = std::max(p[4], 1);
    const std::int32_t r = p[7] & 0xFF, g = p[8] & 0xFF, b = p[9] & 0xFF;
    const std::int64_t lo = clamp_to(p[13], 0, 100);
    const std::int64_t hi = std::max<std::int64_t>(lo, std::min(p[14], 100));
    const auto next = [&stack] { return static_cast<std::int64_t>(stack.rng.next()); };
    const std::size_t records = std::min<std::size_t>(list.size() / 4, static_cast<std::size_t>(clamp_to(p[5], 1, 10)));
    for (std::size_t i = 0; i < records; ++i) {
        std::uint32_t* w = list.data() + i * 4;
        std::int64_t position = static_cast<std::int32_t>(w[0]), velocity = static_cast<std::int32_t>(w[1]);
        std::int64_t timer = static_cast<std::int32_t>(w[2]), life = static_cast<std::int32_t>(w[3]);
        if (--life <= 0) {
            position = p[3] >= 2 ? next() % span * 256 : 0;
            life = (p[10] >= 2 ? next() % life0 : 0) + life0 / 2;
        }
        if (--timer <= 0) {
            timer = next() % 20 + 10;
            const std::int64_t r2 = next(), r3 = next();
            velocity = 128 + (r2 & 1023);
            if (r3 % 100 < 50) velocity = -velocity;
        }
        std::int64_t moved = position + velocity;
        if (moved < 0 || moved >= end) {
            velocity = -velocity;
            moved = clamp_to(moved, 0, end - 256);
        }
        position = moved;
        if (next() % 100 < p[12]) {
            const std::int64_t range = hi - lo + 1;
            const std::int64_t opacity = lo + (range >= 2 ? next() % range : 0);
            const std::int32_t x = sat32(std::int64_t{p[1]} + (position >> 8));
            if (opacity > 99)
                fb.fill_rect(x, p[2], lw, lh, rgb(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(g), static_cast<std::uint32_t>(b)));
            else
                corvale::geo::blend_rect(fb, x, p[2], lw, lh, r, g, b, static_cast<std::int32_t>(opacity));
        }
        w[0] = static_cast<std::uint32_t>(sat32(position));
        w[1] = static_cast<std::uint32_t>(sat32(velocity));
        w[2] = static_cast<std::uint32_t>(sat32(timer));
        w[3] = static_cast<std::uint32_t>(sat32(life));
    }
}

// --- 74: zoom blur

void draw_zoom_blur(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const std::int64_t W = fb.width, H = fb.height;
    const std::int64_t total = std::max(layer.total, 1);
    // The centre moves linearly; the products are 64-bit so saved far-apart centres cannot wrap.
    const double cx = sat32(std::int64_t{p[11]} + std::int64_t{layer.count} * (std::int64_t{p[1]} - p[11]) / total);
    const double cy = sat32(std::int64_t{p[12]} + std::int64_t{layer.count} * (std::int64_t{p[2]} - p[12]) / total);
    const std::int32_t Z = eased(layer, 100 * std::int64_t{p[4]}, 100 * std::int64_t{p[3]}, p[7], p[8]);
    const std::int32_t O = eased(layer, p[6], p[5], p[9], p[10]);
    if (O <= 0) return;
    const auto w = static_cast<std::uint32_t>(256 * std::int64_t{std::min(O, 100)} / 100);
    const double s = Z >= 101 ? 10000.0 / Z : 100.0;
    // Sources of the columns: truncation is monotonic in x, so the columns that read inside the
    // frame are one run [xa, xb).
    thread_local std::vector<std::int32_t> columns;
    std::int32_t* sx = scratch(columns, static_cast<std::size_t>(W));
    std::int64_t xa = W, xb = W;
    for (std::int64_t x = 0; x < W; ++x) {
        sx[x] = to_int((static_cast<double>(x) - cx) * s + cx);
        const bool inside = sx[x] >= 0 && sx[x] < W;
        if (inside && xa == W) xa = x;
        if (inside) xb = x + 1;
    }
    if (xa >= xb) return;
    thread_local std::vector<std::uint32_t> gathered;
    std::uint32_t* g = scratch(gathered, static_cast<std::size_t>(W));
    // A row gathers what it reads before it is written, so it may read itself. The gather goes a
    // piece at a time, each blended while it is still in the cache.
    constexpr std::int64_t kPiece = 256;
    const auto blur_row = [&](std::int64_t y, const std::uint32_t* source) {
        const std::int64_t sy = to_int((static_cast<double>(y) - cy) * s + cy);
        if (sy < 0 || sy >= H) return;
        const std::uint32_t* from = source + sy * W;
        std::uint32_t* row = row_of(fb, y);
        if (from == row) {
            for (std::int64_t x = xa; x < xb; ++x) g[x] = from[sx[x]];
            wipe::kernels::mix_row(row + xa, row + xa, g + xa, static_cast<std::size_t>(xb - xa), w);
            return;
        }
        for (std::int64_t x0 = xa; x0 < xb; x0 += kPiece) {
            const std::int64_t x1 = std::min(x0 + kPiece, xb);
            for (std::int64_t x = x0; x < x1; ++x) g[x] = from[sx[x]];
            wipe::kernels::mix_row(row + x0, row + x0, g + x0, static_cast<std::size_t>(x1 - x0), w);
        }
    };
    if (s > 1) {
        const std::uint32_t* copy = frame_copy(fb);
        for (std::int64_t y = 0; y < H; ++y) blur_row(y, copy);
        return;
    }
    // Zooming in, a row reads a row between itself and the centre's: the rows above the centre
    // top down, then the rest bottom up, each reads only rows not yet written, and no copy of
    // the frame is needed.
    const auto centre = static_cast<std::int64_t>(cy);
    const std::int64_t split = std::clamp<std::int64_t>(centre, 0, H);
    for (std::int64_t y = 0; y < split; ++y) blur_row(y, fb.pixels.data());
    for (std::int64_t y = H - 1; y >= split; --y) blur_row(y, fb.pixels.data());
}

// --- 76: motion blur

void draw_motion_blur(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const Picture* picture = stack.layer_picture(index);
    if (picture == nullptr) return;
    blitter::copy(fb, layer.rects[1].x, layer.rects[1].y, 0, 0, dimension(picture->width), dimension(picture->height),
                  blitter::pixels_of(*picture), picture->width);
    const std::int64_t pct = std::clamp(eased(layer, 0, 100, p[2], p[3]), 0, 100);
    // The length limit again: a saved layer skips the setup's, and the length sets the reads.
    const std::int64_t L = clamp_to(p[4], 1, kMaxBlur) * pct;
    if (L < 200) return;
    const std::int64_t n = std::max<std::int64_t>(L / 100, 1);
    const std::int64_t W = fb.width, H = fb.height;
    const auto count = static_cast<std::uint32_t>(n);
    thread_local std::vector<std::uint64_t> sums_buffer;
    if (p[1] == 0 || p[1] == 1) {
        std::uint64_t* sums = scratch(sums_buffer, static_cast<std::size_t>(W));
        const bool forward = p[1] == 0;
        for (std::int64_t y = 0; y < H; ++y) {
            std::uint32_t* row = row_of(fb, y);
            // Backward is forward along the row read right to left.
            if (forward)
                kernels::line_sums(row, 1, static_cast<std::size_t>(W), static_cast<std::size_t>(n), sums, 1);
            else
                kernels::line_sums(row + W - 1, -1, static_cast<std::size_t>(W), static_cast<std::size_t>(n), sums + W - 1, -1);
            kernels::means_row(row, sums, static_cast<std::size_t>(W), count);
        }
        return;
    }
    // Down (or up) the columns: one sum per column slides row by row. A row is written only
    // after the slide has read it.
    thread_local std::vector<std::uint32_t> rows_buffer;
    std::uint64_t* sums = scratch(sums_buffer, static_cast<std::size_t>(W));
    std::uint32_t* zero = scratch(rows_buffer, static_cast<std::size_t>(2 * W));
    std::uint32_t* out = zero + W;
    std::fill(zero, zero + W, 0u);
    std::fill(sums, sums + W, std::uint64_t{0});
    const bool down = p[1] == 2;
    const auto row_at = [&](std::int64_t i) {  // the i-th row along the direction, held at the end
        const std::int64_t k = std::min(i, H - 1);
        return row_of(fb, down ? k : H - 1 - k);
    };
    for (std::int64_t i = 0; i < n; ++i) kernels::slide_sums(sums, row_at(i), zero, static_cast<std::size_t>(W));
    for (std::int64_t i = 0; i < H; ++i) {
        kernels::means_row(out, sums, static_cast<std::size_t>(W), count);
        std::uint32_t* row = row_at(i);
        kernels::slide_sums(sums, row_at(i + n), row, static_cast<std::size_t>(W));
        std::memcpy(row, out, static_cast<std::size_t>(W) * sizeof(std::uint32_t));
    }
}

// --- 81: shatter

void draw_shatter(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const std::int64_t W = fb.width, H = fb.height;
    // The layer's picture is only read; without one the frame as it is now shatters.
    const Picture* picture = stack.layer_picture(index);
    Picture snapshot;
    if (picture == nullptr || !intact(picture)) {
        snapshot = stack::grab(fb);
        picture = &snapshot;
    }
    const std::int64_t total = std::max(layer.total, 1);
    const double t = eased(layer, 0, total, p[7], p[8]);
    const std::int64_t percent =
        clamp_to(100 * std::int64_t{eased(layer, 256 * std::int64_t{p[10]}, 256 * std::int64_t{p[9]}, p[11], p[12])} / 25600, 0, 100);
    std::array<wipe::Point, 66> points{};
    const auto place = [&](std::int64_t rx, std::int64_t ry) {
        return wipe::Point{static_cast<std::int32_t>(std::min(W * rx / 640, W - 1)),
                           static_cast<std::int32_t>(std::min(H * ry / 480, H - 1))};
    };
    for (std::size_t i = 0; i < wipe::SHARD_POINTS.size(); ++i) points[i] = place(wipe::SHARD_POINTS[i].x, wipe::SHARD_POINTS[i].y);
    points[64] = place(550, 479);
    points[65] = place(639, 479);
    const double delay = std::max(p[5], 0);
    const double a = std::max(t - delay, 0.0);
    const double b = std::min(delay, t) * p[6] * 0.001;
    const double k = p[1] * 0.01 * 30;
    const double g = p[2] * 0.01 * 0.5 * a * a;
    std::array<wipe::Point, 10> shard{};
    for (const auto& indexes : wipe::SHARDS) {
        std::size_t n = 0;
        std::int64_t sx = 0, sy = 0;
        for (const std::int8_t i : indexes) {
            if (i < 0) break;
            shard[n] = points[static_cast<std::size_t>(i)];
            sx += shard[n].x;
            sy += shard[n].y;
            ++n;
        }
        const auto count = static_cast<std::int64_t>(n);
        const double dx = static_cast<double>(sx / count - p[3]), dy = static_cast<double>(sy / count - p[4]);
        const double F = (std::max(std::sqrt(dx * dx + dy * dy), 1.0) / 200 + 1) * k;
        const double theta = std::atan2(dy, dx);
        const double c = std::cos(theta), s = std::sin(theta);
        const std::int32_t ox = to_int(c * F * a * 0.35 + b * c * F + 0.5);
        const std::int32_t oy = to_int(s * F * a * 0.35 + b * s * F + g + 0.5);
        wipe::polygon_fill(fb, *picture, 0, 0, std::span<const wipe::Point>(shard.data(), n), ox, oy,
                           static_cast<std::int32_t>(percent));
    }
}

}  // namespace corvale::fx::screen
