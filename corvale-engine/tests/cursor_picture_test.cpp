// The cursor picture: which sheet the cursor numbers choose, which cell of it the host gets, and
// when the host's image (and its serial) changes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corvale/archive/vfs.hpp"
#include "corvale/engine/cursor_picture.hpp"
#include "corvale/fixtures/picture_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/ui/mouse.hpp"

namespace corvale {
namespace {

// In sheets without a mask, pixels of this colour come out with alpha 0.
constexpr std::uint32_t kKey = 0xFF00FF;

// A keyed sheet whose pixel (x, y) is 0x00XXYY00 + 1 (never the key), with the key in the
// top-left corner.
Bytes sheet_file(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint32_t> pixels(std::size_t{width} * height);
    // Coordinates are kept modulo 256, so sheets wider than that repeat their red values and
    // comparisons must mask with 0xFF as well. The low byte of 1 differs from the key's 0xFF,
    // which keeps a position from matching the key by chance.
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) pixels[y * width + x] = (x & 0xFF) << 16 | (y & 0xFF) << 8 | 1;
    pixels[0] = kKey;
    // Sheets without a mask are written with type '4'; the masked one further down uses '2' and
    // appends its mask after the bitmap.
    return fixtures::dwq_container(
        fixtures::DwqHeader{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), '4'},
        fixtures::dwq_bmp_rgb(width, height, pixels));
}

// Holds what one cursor keeps between frames. The state and the serial survive repeated calls of
// update, which is how the tests tell a change from a repeat.
struct Rig {
    fixtures::TempDir dir;
    std::optional<Vfs> vfs;
    MouseCursor cursor;
    CursorPictureState state;
    std::uint64_t serial = 0;
    std::int32_t script = 0;
    std::int32_t config = 0;

    // Must run before update, which dereferences vfs. A failed ASSERT here leaves only this
    // function, not the test that called it. Files written after mounting are still found.
    void mount() {
        auto opened = Vfs::open(dir.path());
        ASSERT_TRUE(opened);
        vfs.emplace(std::move(*opened));
    }
    void update() { cursor_picture::update(state, cursor, *vfs, script, config, serial); }
    // The red and green bytes of the image's pixel: the sheet's x and y there.
    std::pair<int, int> source_of(std::int32_t x, std::int32_t y) const {
        // Needs an image to be present. Pixels are four bytes each in rows without padding, red
        // first, so p[0] is the sheet's x and p[1] its y.
        const std::uint8_t* p = state.image->rgba.data() + (static_cast<std::size_t>(y) * state.image->width + x) * 4;
        return {p[0], p[1]};
    }
};

// The names form a table with script numbers as rows and config numbers as columns, stored row by
// row.
struct NameCase {
    std::int32_t rows, columns;
    std::vector<std::string> names;
    std::int32_t script, config;
    const char* chosen;
};

TEST(CursorPicture, TheNumbersChooseTheName) {
    // The index is row * columns + column after both numbers are brought into range. With two
    // columns, script 1 and config 1 give 1 * 2 + 1 = 3, the name d; config 9 is cut to column 1
    // and gives the same. A lone "a" has no index 2, so the default name is used.
    const NameCase cases[] = {
        {3, 1, {"r0", "r1", "r2"}, 5, 0, "r2"},                  // past the rows: the last row
        {3, 1, {"r0", "r1", "r2"}, -4, 0, "r0"},                 // negative counts as 0
        {2, 2, {"a", "b", "c", "d"}, 1, 1, "d"},
        {2, 2, {"a", "b", "c", "d"}, 1, 9, "d"},
        {2, 2, {"a", "b", "c", "d"}, 0, 1, "b"},
        {2, 2, {"a"}, 1, 0, "ta_mouse"},                        // the table is shorter
    };
    for (const NameCase& c : cases) {
        Rig r;
        r.mount();
        r.cursor.script_count = c.rows;
        r.cursor.config_count = c.columns;
        r.cursor.picture_names = c.names;
        r.script = c.script;
        r.config = c.config;
        r.update();
        EXPECT_EQ(r.state.name, c.chosen) << c.script << "," << c.config;
        // The cursor keeps the number with only negatives raised to 0, not the row it was cut to:
        // script 5 with three rows selects r2 but is stored as 5.
        EXPECT_EQ(r.cursor.script_number, static_cast<std::uint32_t>(std::max(c.script, 0)));
        EXPECT_EQ(r.cursor.config_number, static_cast<std::uint32_t>(std::max(c.config, 0)));
    }
}

TEST(CursorPicture, TheSheetIsSoughtUnderItsCandidatesInOrder) {
    Rig r;
    r.mount();
    r.cursor.picture_names = {"ta_mouse"};
    r.update();
    EXPECT_FALSE(r.state.picture);
    // Taking the list also empties it, so the check after the second update sees only what that
    // update looked up.
    EXPECT_EQ(r.vfs->take_missing(),
              (std::vector<std::string>{"dwq/sys/ta_mouse.dwq", "dwq/ta/ta_mouse.dwq", "dwq/ta_mouse.dwq",
                                        "sys/ta_mouse.dwq", "ta_mouse.dwq"}))
        << "a path two candidates share is read once";
    r.update();
    EXPECT_TRUE(r.vfs->take_missing().empty()) << "a name that failed is not tried again";

    // A later candidate is found when the earlier ones are missing or do not decode.
    r.dir.write_file("dwq/sys/hand.dwq", "not a picture");
    r.dir.write_file("sys/hand.dwq", sheet_file(4, 4));
    // The spaces are trimmed for the file lookup, while the state keeps the name as it was given,
    // so comparing it with the cursor's entry still works.
    r.cursor.picture_names = {" hand "};
    r.update();
    ASSERT_TRUE(r.state.picture);
    EXPECT_EQ(r.state.picture->width, 4u);
    EXPECT_EQ(r.state.name, " hand ");
}

// The pattern picks the column and the held button the row; both are limited to the cells that the
// sheet has.
struct CellCase {
    std::uint32_t sheet_w, sheet_h;
    std::int32_t cell_w, cell_h;
    std::int32_t pattern, held;
    std::int32_t width, height;  // of the image
    std::int32_t x0, y0;         // the sheet position of its top-left pixel
};

TEST(CursorPicture, TheCellFollowsThePatternAndTheButton) {
    // A 96 pixel wide sheet with 32 pixel cells has columns 0 to 2, so pattern 1 starts at x = 32.
    // When the cell is cut to the sheet's own size there is one cell, and pattern 3 with the
    // button held still starts at 0, 0.
    const CellCase cases[] = {
        {96, 64, 32, 32, 0, 0, 32, 32, 0, 0},
        {96, 64, 32, 32, 1, 0, 32, 32, 32, 0},
        {96, 64, 32, 32, 7, 0, 32, 32, 64, 0},    // three columns: pattern 7 shows the last
        {96, 64, 32, 32, 1, 1, 32, 32, 32, 32},   // held: the second row
        {96, 32, 32, 32, 1, 1, 32, 32, 32, 0},    // one row only
        {20, 10, 64, 64, 3, 1, 20, 10, 0, 0},     // a cell larger than the sheet is the sheet
        {300, 10, 300, 10, 0, 0, 256, 10, 0, 0},  // cut to 256
    };
    for (const CellCase& c : cases) {
        Rig r;
        r.dir.write_file("dwq/sys/sheet.dwq", sheet_file(c.sheet_w, c.sheet_h));
        r.mount();
        r.cursor.picture_names = {"sheet"};
        r.cursor.cell_width = c.cell_w;
        r.cursor.cell_height = c.cell_h;
        r.cursor.anime.current = c.pattern;
        r.cursor.button_held = c.held;
        r.update();
        ASSERT_TRUE(r.state.image) << c.sheet_w << "x" << c.sheet_h << " pattern " << c.pattern;
        EXPECT_EQ(r.state.image->width, c.width);
        EXPECT_EQ(r.state.image->height, c.height);
        EXPECT_EQ(r.state.image->rgba.size(), static_cast<std::size_t>(c.width * c.height * 4));
        // Pixel (1, 1) is read because the sheet's (0, 0) holds the key colour instead of its
        // coordinates. The opposite corner then shows that the cell has its full extent.
        EXPECT_EQ(r.source_of(1, 1), std::make_pair((c.x0 + 1) & 0xFF, (c.y0 + 1) & 0xFF));
        EXPECT_EQ(r.source_of(c.width - 1, c.height - 1),
                  std::make_pair((c.x0 + c.width - 1) & 0xFF, (c.y0 + c.height - 1) & 0xFF));
    }
}

TEST(CursorPicture, OpacityComesFromTheMaskOrTheKey) {
    // A 2x1 masked sheet and a 3x1 keyed one, each one cell.
    struct Case {
        bool masked;
        std::int32_t percent;
        std::vector<std::uint8_t> alphas;  // empty: no image
    };
    // A keyed pixel starts from alpha 255 or 0, so 40 percent gives 255 * 40 / 100 = 102. At 0
    // percent no pixel is visible and the image is dropped altogether, although the sheet stays
    // loaded.
    const Case cases[] = {
        {true, 100, {255, 1}},
        {true, 50, {127, 0}},   // 255 * 50 / 100; 1 * 50 < 100
        {true, 0, {}},
        {false, 100, {0, 255, 255}},
        {false, 40, {0, 102, 102}},
        {false, 0, {}},
    };
    for (const Case& c : cases) {
        Rig r;
        if (c.masked) {
            std::vector<std::uint32_t> pixels{0x102030, 0x405060};
            Bytes payload = fixtures::dwq_bmp_rgb(2, 1, pixels);
            const Bytes mask = fixtures::dwq_mask(2, 1, {255, 1});
            payload.insert(payload.end(), mask.begin(), mask.end());
            r.dir.write_file("dwq/sys/sheet.dwq", fixtures::dwq_container(fixtures::DwqHeader{2, 1, '2'}, payload));
        } else {
            r.dir.write_file("dwq/sys/sheet.dwq",
                             fixtures::dwq_container(fixtures::DwqHeader{3, 1, '4'},
                                                     fixtures::dwq_bmp_rgb(3, 1, {kKey, 0x405060, 0x708090})));
        }
        r.mount();
        r.cursor.picture_names = {"sheet"};
        r.cursor.percent = c.percent;
        r.update();
        ASSERT_TRUE(r.state.picture) << "masked " << c.masked;
        ASSERT_EQ(r.state.picture->mask.has_value(), c.masked);
        if (c.alphas.empty()) {
            EXPECT_FALSE(r.state.image) << "masked " << c.masked << " percent " << c.percent;
            EXPECT_EQ(r.serial, 0u) << "there never was an image to remove";
            continue;
        }
        ASSERT_TRUE(r.state.image);
        for (std::size_t i = 0; i < c.alphas.size(); ++i)
            EXPECT_EQ(r.state.image->rgba[i * 4 + 3], c.alphas[i]) << "masked " << c.masked << " pixel " << i;
        // Bytes 4 to 6 are the second pixel, 0x405060 in both sheets. Its colour is not scaled by
        // alpha: it stays the same in the masked case at 50 percent, where its alpha is 0.
        EXPECT_EQ(r.state.image->rgba[4], 0x40);
        EXPECT_EQ(r.state.image->rgba[5], 0x50);
        EXPECT_EQ(r.state.image->rgba[6], 0x60);
    }
}

TEST(CursorPicture, ACellOfOnlyTheKeyColourGivesNoImage) {
    Rig r;
    // With 2x2 cells the left cell is key colour throughout, while the right one holds 1, 2 and 3
    // beside a single key pixel. Moving to pattern 1 therefore brings the first image and raises
    // the serial to 1.
    r.dir.write_file("dwq/sys/sheet.dwq", fixtures::dwq_container(fixtures::DwqHeader{4, 2, '4'},
                                                                  fixtures::dwq_bmp_rgb(4, 2, {kKey, kKey, kKey, 1,
                                                                                               kKey, kKey, 2, 3})));
    r.mount();
    r.cursor.picture_names = {"sheet"};
    r.cursor.cell_width = 2;
    r.cursor.cell_height = 2;
    r.update();
    EXPECT_FALSE(r.state.image);
    r.cursor.anime.current = 1;
    r.update();
    EXPECT_TRUE(r.state.image);
    EXPECT_EQ(r.serial, 1u);
}

TEST(CursorPicture, TheHotSpotStaysInsideTheCell) {
    // Each coordinate is held between 0 and the image's size less one: on a 16x8 image, x = 40
    // becomes 15, y = 7 is still inside, and negatives become 0.
    const std::array<std::int32_t, 4> cases[] = {{-5, -1, 0, 0}, {40, 7, 15, 7}, {3, 4, 3, 4}};
    for (const auto& [hx, hy, ex, ey] : cases) {
        Rig r;
        r.dir.write_file("dwq/sys/sheet.dwq", sheet_file(16, 8));
        r.mount();
        r.cursor.picture_names = {"sheet"};
        r.cursor.hot_point_x = hx;
        r.cursor.hot_point_y = hy;
        r.update();
        ASSERT_TRUE(r.state.image);
        EXPECT_EQ(r.state.image->hot_x, ex) << hx;
        EXPECT_EQ(r.state.image->hot_y, ey) << hy;
    }
}

TEST(CursorPicture, TheSerialRisesOnlyWhenTheImageChanges) {
    Rig r;
    r.dir.write_file("dwq/sys/sheet.dwq", sheet_file(64, 32));
    r.mount();
    // Three rows of names: a sheet that exists, a name without a file, and one of nothing but
    // spaces.
    r.cursor.picture_names = {"sheet", "blank", "   "};
    r.cursor.script_count = 3;
    r.cursor.cell_width = 32;
    r.cursor.cell_height = 32;

    r.update();
    r.update();
    EXPECT_EQ(r.serial, 1u) << "two frames on one cell raise it once";
    // Kept to compare addresses later; the pointer is used only for that and is not read through.
    const std::uint8_t* storage = r.state.image->rgba.data();
    r.cursor.anime.current = 1;
    r.update();
    r.update();
    EXPECT_EQ(r.serial, 2u);
    EXPECT_EQ(r.source_of(0, 0).first, 32);
    EXPECT_EQ(r.state.image->rgba.data(), storage) << "a new cell of the same size reuses the image's storage";
    r.cursor.button_held = 1;  // one row only: the same cell
    r.update();
    EXPECT_EQ(r.serial, 2u);

    // Losing the image is a change too, but it counts once: the second update finds it already
    // gone and leaves the serial at 3.
    r.script = 1;  // "blank" does not exist: the image goes
    r.update();
    r.update();
    EXPECT_FALSE(r.state.image);
    EXPECT_EQ(r.serial, 3u);
    r.script = 0;  // back: reloaded and shown again
    r.update();
    EXPECT_TRUE(r.state.image);
    EXPECT_EQ(r.serial, 4u);
    r.script = 2;  // only spaces: no picture
    r.update();
    EXPECT_FALSE(r.state.picture);
    EXPECT_FALSE(r.state.image);
    EXPECT_EQ(r.serial, 5u);

    r.script = 0;
    // No image is shown at this point, so bringing the sheet back must raise the serial, here from
    // its largest value. Skipping 0 keeps that value for a cursor that never had an image.
    r.serial = UINT64_MAX;
    r.update();
    EXPECT_EQ(r.serial, 1u) << "past the largest value comes 1, never 0";
}

}  // namespace
}  // namespace corvale
