#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <utility>

#include "corvale/gfx/framebuffer.hpp"
#include "corvale/text/font.hpp"

namespace corvale::font {
namespace {

// Text colours arrive red-low (R, G, B bytes of a style); the frame buffer is 0x00RRGGBB.
std::uint32_t to_pixel(std::uint32_t colour) {
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

using Offset = std::pair<std::int32_t, std::int32_t>;

std::int32_t shifted(std::int32_t v, std::int32_t by) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{v} + by,
                                                             std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void blit_glyph(Framebuffer& frame, std::int32_t x, std::int32_t y, const GlyphBitmap& glyph,
                std::uint32_t colour, std::optional<RevealFade> fade) {
    // The clip rectangle may have been set wider than the screen; pixels are written only where
    // both allow.
    const std::int64_t clip_left = std::max<std::int64_t>(frame.clip.x, 0);
    const std::int64_t clip_top = std::max<std::int64_t>(frame.clip.y, 0);
    const std::int64_t clip_right =
        std::min<std::int64_t>(std::int64_t{frame.clip.x} + frame.clip.width, frame.width);
    const std::int64_t clip_bottom =
        std::min<std::int64_t>(std::int64_t{frame.clip.y} + frame.clip.height, frame.height);
    const std::uint32_t pixel = to_pixel(colour);
    const std::uint32_t cr = (pixel >> 16) & 0xFF, cg = (pixel >> 8) & 0xFF, cb = pixel & 0xFF;
    const std::size_t stride = frame.width;

    if (glyph.coverage.size() >= std::size_t{glyph.width} * glyph.height) {
        for (std::uint32_t row = 0; row < glyph.height; ++row) {
            const std::int64_t py = std::int64_t{y} + row;
            if (py < clip_top || py >= clip_bottom) continue;
            const std::uint8_t* cells = glyph.coverage.data() + std::size_t{row} * glyph.width;
            std::uint32_t* line = frame.pixels.data() + static_cast<std::size_t>(py) * stride;
            for (std::uint32_t col = 0; col < glyph.width; ++col) {
                std::uint32_t u = cells[col];
                if (u == 0) continue;
                const std::int64_t px = std::int64_t{x} + col;
                if (px < clip_left || px >= clip_right) continue;
                if (fade) {
                    if (px <= fade->start_x) continue;
                    if (px < fade->end_x) {
                        u = static_cast<std::uint32_t>(u * (px - fade->start_x) /
                                                       (std::int64_t{fade->end_x} - fade->start_x));
                        if (u == 0) continue;
                    }
                }
                std::uint32_t& target = line[px];
                if (u == 255) {
                    target = pixel;
                    continue;
                }
                const std::uint32_t keep = 255 - u;
                const std::uint32_t r = (cr * u + ((target >> 16) & 0xFF) * keep) / 255;
                const std::uint32_t g = (cg * u + ((target >> 8) & 0xFF) * keep) / 255;
                const std::uint32_t b = (cb * u + (target & 0xFF) * keep) / 255;
                target = (r << 16) | (g << 8) | b;
            }
        }
    }
    frame.dirty.add(x, y, static_cast<std::int32_t>(glyph.width), static_cast<std::int32_t>(glyph.height));
}

void draw_glyph_with_edge(std::uint8_t edge_style, Framebuffer& frame, std::int32_t x,
                          std::int32_t y, const GlyphBitmap& glyph, std::uint32_t colour,
                          std::uint32_t edge, std::optional<RevealFade> fade) {
    if (edge & 1) {
        static constexpr std::array<Offset, 1> kShadow{{{1, 1}}};
        static constexpr std::array<Offset, 4> kCross{{{0, -1}, {-1, 0}, {1, 0}, {0, 1}}};
        static constexpr std::array<Offset, 8> kRing{
            {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};
        static constexpr std::array<Offset, 3> kLowerRight{{{1, 0}, {0, 1}, {1, 1}}};
        static constexpr std::array<Offset, 1> kUpperLeft{{{-1, -1}}};
        static constexpr std::array<Offset, 3> kUpperLeftThree{{{-1, -1}, {0, -1}, {-1, 0}}};
        static constexpr std::array<Offset, 2> kVertical{{{0, -1}, {0, 1}}};
        static constexpr std::array<Offset, 2> kHorizontal{{{-1, 0}, {1, 0}}};
        std::span<const Offset> offsets;
        switch (edge_style) {
            case 1: offsets = kCross; break;
            case 2: offsets = kRing; break;
            case 3: offsets = kLowerRight; break;
            case 4: offsets = kUpperLeft; break;
            case 5: offsets = kUpperLeftThree; break;
            case 6: offsets = kVertical; break;
            case 7: offsets = kHorizontal; break;
            default: offsets = kShadow; break;
        }
        const std::uint32_t edge_colour = edge >> 8;
        for (const auto& [dx, dy] : offsets)
            blit_glyph(frame, shifted(x, dx), shifted(y, dy), glyph, edge_colour, fade);
    }
    blit_glyph(frame, x, y, glyph, colour, fade);
}

}  // namespace corvale::font
