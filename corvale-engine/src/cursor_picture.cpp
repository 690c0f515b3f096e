/*
 * Turns the mouse cursor's state into the small RGBA image to show. An update picks a picture name
 * from the script and configuration numbers, loads that sheet when the name changes, and cuts one
 * cell out of it: the animation step gives the column and the held button the row. The state
 * remembers the loaded sheet and the last cell cut, so an unchanged cursor needs no new decoding
 * or cutting. The serial moves when the image is replaced or removed.
 */
#include "corvale/engine/cursor_picture.hpp"

#include <algorithm>

#include "corvale/archive/dwq.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/core/utf8.hpp"
#include "corvale/engine/picture_path.hpp"
#include "corvale/ui/mouse.hpp"

namespace corvale::cursor_picture {

namespace {

constexpr std::string_view kDefaultName = "ta_mouse";

// Wraps to 1 rather than 0, so a raised serial is never 0.
void raise(std::uint64_t& serial) { serial = serial == UINT64_MAX ? 1 : serial + 1; }

void remove_image(CursorPictureState& state, std::uint64_t& serial) {
    if (!state.image) return;
    state.image.reset();
    raise(serial);
}

// The first candidate that both reads and decodes wins, so a file that does not decode does not
// end the search. A blank name gives no sheet.
std::optional<Picture> load_sheet(const Vfs& vfs, std::string_view name) {
    const std::string_view trimmed = utf8::trim_space(name);
    if (trimmed.empty()) return std::nullopt;
    const std::vector<std::string> paths = candidates(trimmed);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        // A name of the "ta" folder makes the same path twice; the second read could only fail again.
        if (std::find(paths.begin(), paths.begin() + static_cast<std::ptrdiff_t>(i), path) != paths.begin() + static_cast<std::ptrdiff_t>(i)) continue;
        auto bytes = vfs.read(path, dwq::kMaxFileBytes);
        if (!bytes) continue;
        auto picture = dwq::decode(*bytes);
        if (picture) return std::move(*picture);
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> candidates(std::string_view name) {
    const std::string t(name);
    return {"dwq\\sys\\" + t + ".dwq", "dwq\\ta\\" + t + ".dwq", resolve_picture_path(t),
            "dwq\\" + t + ".dwq",      "sys\\" + t + ".dwq",     t + ".dwq"};
}

// Returns whether some pixel of the cell ends up with an alpha above 0. The output is resized and
// overwritten even when the answer is false.
bool cut_cell(const Picture& sheet, std::int32_t column, std::int32_t row, std::int32_t cell_width,
              std::int32_t cell_height, std::int32_t percent, CursorImage& out) {
    const auto w = static_cast<std::size_t>(std::max(cell_width, 0));
    const auto h = static_cast<std::size_t>(std::max(cell_height, 0));
    const auto p = static_cast<std::uint32_t>(std::clamp(percent, 0, 100));
    const std::size_t stride = sheet.width;
    const std::size_t x0 = static_cast<std::size_t>(std::max(column, 0)) * w;
    const std::size_t y0 = static_cast<std::size_t>(std::max(row, 0)) * h;
    out.width = static_cast<std::int32_t>(w);
    out.height = static_cast<std::int32_t>(h);
    out.rgba.resize(w * h * 4);
    // The caller keeps the cell inside the sheet; a sheet whose buffers are shorter than its
    // size says shows nothing rather than reading past them.
    if (x0 + w > stride || y0 + h > sheet.height || sheet.pixels.size() < stride * sheet.height ||
        (sheet.mask && sheet.mask->size() < stride * sheet.height)) {
        std::fill(out.rgba.begin(), out.rgba.end(), std::uint8_t{0});
        return false;
    }
    // Without a mask, transparency comes from a colour key: the top-left pixel of the whole sheet,
    // not of the cell, so every cell shares one key.
    const std::uint32_t key = sheet.pixels.empty() ? 0 : sheet.pixels.front();
    const auto opaque = static_cast<std::uint8_t>(p * 255 / 100);
    bool visible = false;
    std::uint8_t* o = out.rgba.data();
    for (std::size_t y = 0; y < h; ++y) {
        const std::size_t at = (y0 + y) * stride + x0;
        const std::uint32_t* src = sheet.pixels.data() + at;
        const std::uint8_t* mask = sheet.mask ? sheet.mask->data() + at : nullptr;
        for (std::size_t x = 0; x < w; ++x, o += 4) {
            const std::uint32_t pixel = src[x];
            o[0] = static_cast<std::uint8_t>(pixel >> 16);
            o[1] = static_cast<std::uint8_t>(pixel >> 8);
            o[2] = static_cast<std::uint8_t>(pixel);
            if (mask != nullptr) {
                // Mask 128 at 50 percent gives 6400 / 100 = 64. A product under 100 divides down
                // to alpha 0 and does not count as visible: mask 1 at 50 percent is only 50.
                const std::uint32_t m = mask[x] * p;
                o[3] = static_cast<std::uint8_t>(std::min<std::uint32_t>(m / 100, 255));
                visible = visible || m >= 100;
            } else if (pixel == key) {
                o[3] = 0;
            } else {
                o[3] = opaque;
                visible = visible || p > 0;
            }
        }
    }
    return visible;
}

void update(CursorPictureState& state, MouseCursor& cursor, const Vfs& vfs, std::int32_t script_number,
            std::int32_t config_number, std::uint64_t& serial) {
    const std::int32_t script = std::max(script_number, 0);
    const std::int32_t config = std::max(config_number, 0);
    cursor.script_number = static_cast<std::uint32_t>(script);
    cursor.config_number = static_cast<std::uint32_t>(config);

    const std::int32_t rows = std::max(cursor.script_count, 1);
    const std::int32_t columns = std::max(cursor.config_count, 1);
    // Names lie row by row, one row per script number. With 2 rows of 3 columns, script 1 and
    // config 2 give 1 * 3 + 2 = 5. Numbers past the counts use the last row or column.
    const auto index = static_cast<std::size_t>(std::min(script, rows - 1)) * static_cast<std::size_t>(columns) +
                       static_cast<std::size_t>(std::min(config, columns - 1));
    const std::string_view name =
        index < cursor.picture_names.size() ? std::string_view(cursor.picture_names[index]) : kDefaultName;

    // The name is stored even when loading fails, so a missing picture is not looked up again
    // until the name changes. Column and row -1 match no clamped cell, which forces a new cut.
    if (name != state.name) {
        state.picture = load_sheet(vfs, name);
        state.name = std::string(name);
        state.exported_name.clear();
        state.exported_column = state.exported_row = -1;
    }

    if (!state.picture) {
        remove_image(state, serial);
        return;
    }
    const Picture& sheet = *state.picture;
    // Capping the cell at the sheet's size leaves at least one column and one row, which the
    // clamps below need. A sheet 100 wide with cells 32 wide has 3 columns, so steps past 2 stay
    // on column 2.
    std::int32_t cell_w = static_cast<std::int32_t>(std::min<std::int64_t>(std::max(cursor.cell_width, 1), sheet.width));
    std::int32_t cell_h = static_cast<std::int32_t>(std::min<std::int64_t>(std::max(cursor.cell_height, 1), sheet.height));
    if (cell_w == 0 || cell_h == 0) return;
    cell_w = std::min(cell_w, kMaxCell);
    cell_h = std::min(cell_h, kMaxCell);
    const auto sheet_columns = static_cast<std::int32_t>(sheet.width / static_cast<std::uint32_t>(cell_w));
    const auto sheet_rows = static_cast<std::int32_t>(sheet.height / static_cast<std::uint32_t>(cell_h));
    const std::int32_t column = std::clamp(cursor.anime.current, 0, sheet_columns - 1);
    const std::int32_t row = std::clamp(cursor.button_held, 0, sheet_rows - 1);
    if (state.exported_column == column && state.exported_row == row && state.exported_name == state.name) return;
    state.exported_name = state.name;
    state.exported_column = column;
    state.exported_row = row;

    // The old image's storage is reused for the new cell.
    const bool had_image = state.image.has_value();
    CursorImage cell = had_image ? std::move(*state.image) : CursorImage{};
    if (!cut_cell(sheet, column, row, cell_w, cell_h, cursor.percent, cell)) {
        // The optional still holds the moved-from image here, so it has to be emptied.
        state.image.reset();
        if (had_image) raise(serial);
        return;
    }
    cell.hot_x = std::clamp(cursor.hot_point_x, 0, cell_w - 1);
    cell.hot_y = std::clamp(cursor.hot_point_y, 0, cell_h - 1);
    state.image = std::move(cell);
    raise(serial);
}

}  // namespace corvale::cursor_picture
