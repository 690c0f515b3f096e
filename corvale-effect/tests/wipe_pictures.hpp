#pragma once

// Two recognisable test screens for the wipe and layer-kind tests: an old screen of blue bands
// with a white grid and a new screen of orange diagonals with a dark square, so every tile of a
// contact sheet shows which picture each pixel came from.

#include <cstdint>

#include "corvale/core/picture.hpp"
#include "corvale/gfx/framebuffer.hpp"

namespace corvale::test_pictures {

inline Picture old_screen(std::uint32_t w, std::uint32_t h) {
    Picture p = Picture::blank(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const bool grid = x % 20 == 0 || y % 20 == 0;
            const std::uint32_t b = 96 + (y * 159) / (h > 1 ? h - 1 : 1);
            p.pixels[y * w + x] = grid ? 0xFFFFFFu : ((x * 60 / (w > 0 ? w : 1)) << 16) | (40u << 8) | b;
        }
    return p;
}

inline Picture new_screen(std::uint32_t w, std::uint32_t h) {
    Picture p = Picture::blank(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const bool stripe = ((x + y) / 8) % 2 == 0;
            const bool square = x >= w / 4 && x < w / 2 && y >= h / 4 && y < h / 2;
            const std::uint32_t g = 80 + (x * 120) / (w > 1 ? w - 1 : 1);
            p.pixels[y * w + x] = square ? 0x202020u : (stripe ? (0xF0u << 16) | (g << 8) | 0x20u : 0xFFD080u);
        }
    return p;
}

// Copies a tile into a contact sheet at tile (column, row).
inline void place(Framebuffer& sheet, const Framebuffer& tile, std::uint32_t column, std::uint32_t row) {
    for (std::int32_t y = 0; y < tile.height; ++y)
        for (std::uint32_t x = 0; x < tile.width; ++x)
            sheet.pixels[(row * static_cast<std::uint32_t>(tile.height) + static_cast<std::uint32_t>(y)) * sheet.width +
                         column * tile.width + x] = tile.pixels[static_cast<std::size_t>(y) * tile.width + x];
}

}  // namespace corvale::test_pictures
