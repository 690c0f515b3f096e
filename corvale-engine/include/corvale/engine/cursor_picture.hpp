#pragma once

// The cursor picture: the sheet that the cursor numbers choose from the mouse settings' table,
// and the one cell of it (animation pattern by button state) that the host may show as its own
// pointer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/core/picture.hpp"

namespace corvale {

class Vfs;
struct MouseCursor;

// One cell of the cursor picture as the host takes it.
struct CursorImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t hot_x = 0;
    std::int32_t hot_y = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

// The cursor picture chosen for the current cursor numbers and the cell the host was given.
struct CursorPictureState {
    // The name last chosen (as the table has it), and its sheet: none when the name is blank or
    // no candidate reads and decodes.
    std::string name;
    std::optional<Picture> picture;
    // The cell that `image` shows; -1 for none.
    std::string exported_name;
    std::int32_t exported_column = -1;
    std::int32_t exported_row = -1;
    std::optional<CursorImage> image;
};

namespace cursor_picture {

inline constexpr std::int32_t kMaxCell = 256;

// The files tried for a cursor picture name, in order.
std::vector<std::string> candidates(std::string_view name);

// Builds the cell at (column, row) of cells `cell_width` x `cell_height` at `percent` opacity:
// a mask scales the opacity, a sheet without one takes its first pixel as the transparent key.
// False when no pixel of the cell shows.
bool cut_cell(const Picture& sheet, std::int32_t column, std::int32_t row, std::int32_t cell_width,
              std::int32_t cell_height, std::int32_t percent, CursorImage& out);

// One frame's update: stores the two numbers (negative as 0) into the cursor, reloads the sheet
// when the chosen name changed, and rebuilds the host image when the name, the animation
// pattern or the button state moved to another cell. The serial rises by one (skipping 0) for
// every change of the host image. Never fails: bad data leaves no cursor image.
void update(CursorPictureState& state, MouseCursor& cursor, const Vfs& vfs, std::int32_t script_number,
            std::int32_t config_number, std::uint64_t& serial);

}  // namespace cursor_picture

}  // namespace corvale
