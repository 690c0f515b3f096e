#pragma once

#include <cstdint>
#include <vector>

namespace corvale {

struct Framebuffer;

// Shapes drawn without a picture: percent-tinted rectangles, ellipses and rings, a blended line
// and a row-span table for pie and radar charts. All clip to the whole screen, hold no state and
// record no dirty rectangle. Percents become the weight a = floor(clamp(p, 0, 100) * 256 / 100).
namespace geo {

// Each channel becomes clamp(d + (c * a) / 256, 0, 255); colours are signed, negative darkens.
void add_rect(Framebuffer& fb, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t red,
              std::int32_t green, std::int32_t blue, std::int32_t percent);
// Each channel becomes min(255, (c * a + d * (256 - a)) >> 8).
void blend_rect(Framebuffer& fb, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                std::int32_t red, std::int32_t green, std::int32_t blue, std::int32_t percent);

// Filled ellipse: rows cy - ry .. cy + ry, half width trunc(sqrt(1 - (dy / ry)^2) * rx).
void add_ellipse(Framebuffer& fb, std::int32_t cx, std::int32_t cy, std::int32_t rx, std::int32_t ry,
                 std::int32_t red, std::int32_t green, std::int32_t blue, std::int32_t percent);
void blend_ellipse(Framebuffer& fb, std::int32_t cx, std::int32_t cy, std::int32_t rx, std::int32_t ry,
                   std::int32_t red, std::int32_t green, std::int32_t blue, std::int32_t percent);

// Pixels inside the ellipse (cx, cy, rx, ry) and outside (cx2, cy2, rx2, ry2): a ring, or a
// crescent when the centres differ.
void add_ring(Framebuffer& fb, std::int32_t cx, std::int32_t cy, std::int32_t rx, std::int32_t ry,
              std::int32_t cx2, std::int32_t cy2, std::int32_t rx2, std::int32_t ry2, std::int32_t red,
              std::int32_t green, std::int32_t blue, std::int32_t percent);
void blend_ring(Framebuffer& fb, std::int32_t cx, std::int32_t cy, std::int32_t rx, std::int32_t ry,
                std::int32_t cx2, std::int32_t cy2, std::int32_t rx2, std::int32_t ry2, std::int32_t red,
                std::int32_t green, std::int32_t blue, std::int32_t percent);

// Bresenham line, both ends included; off-screen points are skipped. At 100 percent or more each
// point is set to the colour.
void blend_line(Framebuffer& fb, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                std::int32_t red, std::int32_t green, std::int32_t blue, std::int32_t percent);

}  // namespace geo

// Up to two horizontal runs per row, in table coordinates; a chart screen builds a pie sector or
// one radar triangle into it and paints it with draw().
class ShapeSpans {
public:
    static constexpr std::int32_t kKindNone = -1;
    static constexpr std::int32_t kKindPie = 1;
    static constexpr std::int32_t kKindRadar = 2;

    // One boundary of a filled triangle: on row y its column is
    // xa + ((y - ya) * (xb - xa)) / max(yb - ya, 1), truncated toward zero.
    struct Edge {
        std::int32_t xa = 0, ya = 0, xb = 0, yb = 0;
        std::int64_t column(std::int64_t y) const;
    };

    ShapeSpans() = default;
    ShapeSpans(std::int32_t width, std::int32_t height);

    void build_pie_sector(std::int32_t end, std::int32_t start, std::int32_t total);
    void build_radar_segment(std::int32_t n, std::int32_t i, std::int32_t value_i, std::int32_t value_next,
                             std::int32_t max);
    // Stores, for rows first_row .. first_row + row_count - 1, the span between the two edges.
    void trace_edge(std::int32_t first_row, std::int32_t row_count, const Edge& left, const Edge& right);
    // Paints every span at (ox, oy). Alpha 255 writes the colour; otherwise each channel becomes
    // (c * alpha) / 256 + (d * (256 - alpha)) / 256, clamped to 0..255.
    void draw(Framebuffer& fb, std::int32_t red, std::int32_t green, std::int32_t blue, std::int32_t alpha,
              std::int32_t ox, std::int32_t oy) const;

    // Slot s (0 or 1) of row r as (start, length); length 0 means empty.
    std::int32_t span_start(std::int32_t row, int slot) const { return spans_[row * 4 + slot * 2]; }
    std::int32_t span_length(std::int32_t row, int slot) const { return spans_[row * 4 + slot * 2 + 1]; }

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    std::int32_t kind() const { return kind_; }
    const std::vector<std::int32_t>& spans() const { return spans_; }

private:
    void clear_spans();
    void store(std::int32_t row, std::int32_t start, std::int32_t length);

    std::vector<std::int32_t> spans_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t kind_ = kKindNone;
};

}  // namespace corvale
