#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace corvale {

// A rectangle as origin and size (not corners).
struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// A decoded image. The picture decoder (corvale-archive) fills it and the graphics component
// draws it; it lives here, at the bottom, so that neither has to include the other.
// Pixels are 0x00RRGGBB row by row with stride = width; the mask, when present, has one byte a
// pixel (0 transparent, 255 opaque).
struct Picture {
    std::vector<std::uint32_t> pixels;
    std::optional<std::vector<std::uint8_t>> mask;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Rect visible;

    // w x h black pixels, no mask, visible (0, 0, w, h).
    static Picture blank(std::uint32_t w, std::uint32_t h) {
        Picture picture;
        picture.pixels.assign(static_cast<std::size_t>(w) * h, 0u);
        picture.width = w;
        picture.height = h;
        picture.visible = Rect{0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
        return picture;
    }
};

}  // namespace corvale
