#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvale/core/picture.hpp"

namespace corvale {

struct Framebuffer;

// The message window and the speaker's name window drawn under the text: their pictures and
// rectangles. The message screen fills it from the game's settings on every entry.
//
// A window picture holds its cells one under the other, each as high as the drawn rectangle:
// cell 0 is the translucent body, cell 1 an opaque frame laid over it, cell 2 an opaque cell
// laid under it.
struct MessageWindowConfig {
    std::vector<std::string> window_picture_names{"ta_meswin"};
    std::vector<std::string> name_window_picture_names{"ta_namewin"};
    std::optional<Picture> window_picture;
    std::optional<Picture> name_window_picture;
    Rect window_rect{0, 440, 800, 160};
    Rect name_window_rect{20, 400, 200, 40};
    std::uint32_t window_percent = 100;
    std::uint32_t window_cell_flags = 0;
    std::uint32_t name_window_cell_flags = 0;
    bool name_window_shown = true;
};

namespace msgwin {

// Cell flags: bit 0 lays cell 1 opaque over the body; bit 1 lays an opaque cell under it (cell
// 2 when bit 0 is also set, else cell 1). The body is blended at `percent` (opaque from 100 on,
// left out at 0). Cells are drawn through the picture's mask, or skipping its first pixel's
// colour when it has none; each drawn cell's rectangle is marked dirty.
void draw_picture_cells(Framebuffer& frame, const Picture& picture, std::int32_t x, std::int32_t y,
                        std::int32_t width, std::int32_t height, std::uint32_t percent,
                        std::uint8_t cell_flags);

}  // namespace msgwin
}  // namespace corvale
