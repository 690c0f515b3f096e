/*
 * Checks the MFT bitmap font reader: parsing the 64-byte header, and turning a two-byte character
 * code into one cell of 8-bit coverage. Most tests build a file in memory, parse it with parse_ok
 * and ask the font for glyphs, and some change raw bytes after the header first, so that packing
 * and bounds are checked apart from the fixture writer. Parsing rejects bad sizes and depths but
 * accepts missing cells. Whether a cell is present is therefore decided in glyph(), which answers
 * with no value when the pair or the data does not allow one.
 */
#include "corvale/archive/mft.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvale/fixtures/mft_writer.hpp"

namespace corvale {
namespace {

using fixtures::MftDescription;
using fixtures::MftGlyph;

// Coverage rows as text for readable failures: '.' empty, '#' full, else the value in hex.
std::vector<std::string> render(const Bytes& coverage, std::uint32_t size) {
    std::vector<std::string> rows;
    for (std::uint32_t y = 0; y < size; ++y) {
        std::string row;
        for (std::uint32_t x = 0; x < size; ++x) {
            const std::uint8_t v = coverage[y * size + x];
            if (v == 0) {
                row += '.';
            } else if (v == 255) {
                row += '#';
            } else {
                // Two hex digits and the terminating zero need three bytes.
                char buf[4];
                std::snprintf(buf, sizeof buf, "%02x", v);
                row += std::string("(") + buf + ")";
            }
        }
        rows.push_back(row);
    }
    return rows;
}

// A fatal ASSERT cannot be used in a function that returns a value, so a failed parse is recorded
// and an empty font returned. That font has no glyphs, so a caller that asserts on a glyph stops
// there.
MftFont parse_ok(const Bytes& bytes) {
    auto font = MftFont::parse(bytes);
    EXPECT_TRUE(font.has_value()) << (font ? "" : font.error().display());
    return font ? *font : MftFont{};
}

TEST(MftParse, HeaderFields) {
    struct Case {
        std::uint32_t size, bits, pitch;
    };
    for (const Case c : {Case{16, 8, 16}, Case{18, 4, 24}, Case{1, 2, 8}, Case{24, 2, 24}, Case{256, 8, 256}}) {
        SCOPED_TRACE(c.size);
        // The last field asks for two cells even though nothing is drawn. The pitch is the size
        // rounded up to a multiple of 8, so 18 gives 24 and 1 gives 8.
        const MftFont font = parse_ok(fixtures::mft_file({c.size, c.bits, {}, 2}));
        EXPECT_EQ(font.size, c.size);
        EXPECT_EQ(font.bits_per_pixel, c.bits);
        EXPECT_EQ(font.pitch, c.pitch);
        EXPECT_EQ(font.glyph_data.size(), 2 * font.bytes_per_glyph());
    }
}

TEST(MftParse, Errors) {
    auto with = [](std::string_view digits, char bits) { return fixtures::mft_header(digits, bits); };
    // The header alone is exactly 64 bytes, so one byte less is the longest input that is still
    // too small.
    Bytes short_file = with("016", '8');
    short_file.pop_back();
    struct Case {
        Bytes bytes;
        std::string message;
    };
    // Digits are read by subtracting 0x30 without checking that they are digits, so 'A' (0x41)
    // gives 17 bits and a space gives 240. The size " 16" is 240 * 100 + 10 + 6 = 24016.
    const std::vector<Case> cases = {
        {{}, "file too small: 0 bytes"},
        {short_file, "file too small: 63 bytes"},
        {with("000", '8'), "invalid font size: 0"},
        {with("257", '8'), "invalid font size: 257"},
        // A space in the hundreds place counts as (0x20 - 0x30) mod 256 = 240 hundreds.
        {with(" 16", '8'), "invalid font size: 24016"},
        {with("016", '1'), "invalid bpp: 1"},
        {with("016", '3'), "invalid bpp: 3"},
        {with("016", '6'), "invalid bpp: 6"},
        {with("016", 'A'), "invalid bpp: 17"},
        {with("016", ' '), "invalid bpp: 240"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto font = MftFont::parse(c.bytes);
        ASSERT_FALSE(font.has_value());
        EXPECT_EQ(font.error().kind(), EngineError::Kind::InvalidFormat);
        EXPECT_EQ(font.error().format_kind(), "mft");
        EXPECT_EQ(font.error().text(), c.message);
    }
    // text() is the bare message, while display() puts the error's kind and format in front of it.
    EXPECT_EQ(MftFont::parse(with("000", '8')).error().display(),
              "invalid binary format (mft): invalid font size: 0");
}

TEST(MftGlyph, HeaderOnlyFontHasNoGlyphs) {
    const MftFont font = parse_ok(fixtures::mft_header("016", '4'));
    EXPECT_TRUE(font.glyph_data.empty());
    for (int lead : {0x81, 0x82, 0x9F, 0xE0, 0xEF}) {
        for (int trail : {0x3F, 0x40, 0xA0, 0xFF}) {
            EXPECT_FALSE(font.glyph(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)));
        }
    }
}

TEST(MftGlyph, DrawnGlyphsComeBackAtEveryDepth) {
    // Rows 0..8 cover more than one band at 2 and 4 bits and end mid-band.
    const std::vector<std::string> drawing = {
        "#..............#",
        ".#............#.",
        "..#..........#..",
        "...##########...",
        "...#........#...",
        "...#...##...#...",
        "...#........#...",
        "...##########...",
        "################",
    };
    for (std::uint32_t bits : {2u, 4u, 8u}) {
        SCOPED_TRACE(bits);
        // With a cell count of 0 the file ends after the last drawn glyph. This one is number 7 *
        // 192 + (0x9F - 0x3F) = 1440, so 1441 cells are written.
        const MftFont font = parse_ok(fixtures::mft_file({16, bits, {{0x88, 0x9F, drawing}}, 0}));
        const auto glyph = font.glyph(0x88, 0x9F);
        ASSERT_TRUE(glyph.has_value());
        ASSERT_EQ(glyph->size(), 256u);
        std::vector<std::string> expected = drawing;
        // The drawing has nine rows, and the rest of the 16-row cell must come back empty.
        expected.resize(16, std::string(16, '.'));
        EXPECT_EQ(render(*glyph, 16), expected);
        // Its neighbours are empty cells, not copies.
        const auto before = font.glyph(0x88, 0x9E);
        ASSERT_TRUE(before.has_value());
        EXPECT_EQ(*before, Bytes(256, 0));
        EXPECT_FALSE(font.glyph(0x88, 0xA0));  // past the end of the data
    }
}

TEST(MftGlyph, PackedLayoutByHand) {
    // 2 bits: byte 0 of the first band holds column 0 of rows 0-3, top row lowest.
    Bytes two = fixtures::mft_header("008", '2');
    // 16 bytes: two bands of four rows, one byte for each column of a band.
    Bytes cell(8 * 8 * 2 / 8, 0);
    // 0xE4 is 11 10 01 00 in binary, so from the lowest pair up rows 0 to 3 hold levels 0, 1, 2
    // and 3. Each level is scaled by 85, which takes 3 to 255.
    cell[0] = 0xE4;
    cell[8 + 7] = 0x40;  // second band, column 7: row 4+3 = 7 gets level 1
    two.insert(two.end(), cell.begin(), cell.end());
    const auto g2 = parse_ok(two).glyph(0x81, 0x3F);
    ASSERT_TRUE(g2.has_value());
    EXPECT_EQ((*g2)[0 * 8], 0);
    EXPECT_EQ((*g2)[1 * 8], 85);
    EXPECT_EQ((*g2)[2 * 8], 170);
    EXPECT_EQ((*g2)[3 * 8], 255);
    EXPECT_EQ((*g2)[7 * 8 + 7], 85);
    // Four pixels are lit, because row 0 of column 0 was given level 0.
    EXPECT_EQ(std::count(g2->begin(), g2->end(), 0), 64 - 4);

    // 4 bits: low nibble the upper row, times 17.
    Bytes four = fixtures::mft_header("008", '4');
    // 32 bytes: four bands of two rows, eight columns each.
    Bytes cell4(8 * 8 * 4 / 8, 0);
    cell4[3] = 0xF1;          // band 0, column 3: row 0 = 1, row 1 = 15
    cell4[3 * 8 + 5] = 0x80;  // band 3, column 5: row 7 = 8
    four.insert(four.end(), cell4.begin(), cell4.end());
    const auto g4 = parse_ok(four).glyph(0x81, 0x3F);
    ASSERT_TRUE(g4.has_value());
    EXPECT_EQ((*g4)[0 * 8 + 3], 17);
    EXPECT_EQ((*g4)[1 * 8 + 3], 255);
    EXPECT_EQ((*g4)[7 * 8 + 5], 136);
    EXPECT_EQ(std::count(g4->begin(), g4->end(), 0), 64 - 3);

    // 8 bits: plain rows of bytes.
    Bytes eight = fixtures::mft_header("008", '8');
    Bytes cell8(64, 0);
    cell8[2 * 8 + 6] = 0x42;
    eight.insert(eight.end(), cell8.begin(), cell8.end());
    const auto g8 = parse_ok(eight).glyph(0x81, 0x3F);
    ASSERT_TRUE(g8.has_value());
    EXPECT_EQ(*g8, cell8);
}

TEST(MftGlyph, SizeBelowPitchCutsTheTopLeftCorner) {
    // Size 18 at 4 bits: pitch 24, 288 bytes per cell.
    std::vector<std::string> rows(18, std::string(18, '.'));
    rows[0][0] = '#';
    rows[17][17] = '#';
    // Trail 0x40 is glyph number 1, so the file holds an empty cell 0 and then this one.
    MftDescription desc{18, 4, {{0x81, 0x40, rows}}, 0};
    Bytes file = fixtures::mft_file(desc);
    const MftFont font = parse_ok(file);
    EXPECT_EQ(font.pitch, 24u);
    EXPECT_EQ(font.bytes_per_glyph(), 288u);
    ASSERT_EQ(font.glyph_data.size(), 2 * 288u);

    // Paint the cell's margin (rows 18-23 and columns 18-23) by hand: it must not show.
    std::uint8_t* cell = file.data() + 64 + 288;
    // A band is two rows at 4 bits, so the 24 rows make 12 bands and band 9 is the first one
    // wholly below row 17.
    for (int band = 0; band < 12; ++band) {
        for (int x = 0; x < 24; ++x) {
            if (band >= 9 || x >= 18) cell[band * 24 + x] = 0xFF;
        }
    }
    // The file is parsed again because the margin was painted into its bytes after the first font
    // was made.
    const auto glyph = parse_ok(file).glyph(0x81, 0x40);
    ASSERT_TRUE(glyph.has_value());
    ASSERT_EQ(glyph->size(), 18u * 18u);
    EXPECT_EQ((*glyph)[0], 255);
    EXPECT_EQ((*glyph)[17 * 18 + 17], 255);
    EXPECT_EQ(std::count(glyph->begin(), glyph->end(), 0), 18 * 18 - 2);
}

TEST(MftGlyph, WhichPairsHaveGlyphs) {
    // Enough data for every glyph number, so only the pair rules decide.
    const std::uint32_t all = 47 * 192 + 1;
    // Leads 0x81-0x9F and 0xE0-0xEF make 31 + 16 = 47 rows of 192 numbers. The extra cell is for
    // trail 0xFF of the last row, which lands on number 47 * 192.
    Bytes file = fixtures::mft_file({8, 8, {}, all});
    // Mark each cell with its glyph number's low byte in its first pixel.
    for (std::uint32_t n = 0; n < all; ++n) file[64 + n * 64] = static_cast<std::uint8_t>(n % 251 + 1);
    const MftFont font = parse_ok(file);
    // Marks run from 1 to 251, so -1 for no glyph cannot be mistaken for a pixel, nor can an
    // unmarked zero pass for a mark.
    auto first_pixel = [&](int lead, int trail) -> int {
        const auto g = font.glyph(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail));
        return g ? (*g)[0] : -1;
    };
    struct Case {
        int lead, trail;
        int number;  // -1: no glyph
    };
    // A glyph's number is its lead's row times 192 plus trail - 0x3F. Lead 0xE0 follows 0x9F
    // directly as row 31, with no numbers spent on the leads between them.
    const std::vector<Case> cases = {
        {0x81, 0x3F, 0},          {0x81, 0x40, 1},
        {0x81, 0x3E, -1},         {0x81, 0x00, -1},
        {0x81, 0xFF, 192},        {0x82, 0x3F, 192},  // trail 0xFF is column 0 of the next row
        {0x9F, 0x3F, 30 * 192},   {0xE0, 0x3F, 31 * 192},
        {0xEF, 0xFF, 47 * 192},   {0x80, 0x40, -1},
        {0xA0, 0x40, -1},         {0xDF, 0x40, -1},
        {0xF0, 0x40, -1},         {0xFC, 0x40, -1},
        {0x40, 0x40, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.lead << " " << c.trail);
        // Number 192 expects 193, and 31 * 192 = 5952 expects 5952 % 251 + 1 = 180.
        EXPECT_EQ(first_pixel(c.lead, c.trail), c.number < 0 ? -1 : c.number % 251 + 1);
    }
}

TEST(MftGlyph, TruncatedDataEndsAtTheLastWholeCell) {
    Bytes file = fixtures::mft_file({16, 2, {{0x81, 0x41, {"#"}}}, 0});
    ASSERT_EQ(file.size(), 64u + 3 * 64);
    EXPECT_TRUE(parse_ok(file).glyph(0x81, 0x41));
    // The third cell now has 63 of its 64 bytes. The file still parses, and only the glyph in the
    // cut cell is lost.
    file.pop_back();
    const MftFont font = parse_ok(file);
    EXPECT_FALSE(font.glyph(0x81, 0x41));
    EXPECT_TRUE(font.glyph(0x81, 0x40));
}

TEST(MftGlyph, LargestCellFarAwayNeedsNoAllocation) {
    // Size 256 at 8 bits is 64 KiB a cell; the last glyph would start near 590 MB.
    const MftFont font = parse_ok(fixtures::mft_file({256, 8, {}, 1}));
    // Only cell 0 is in the file, so the first pair is found and the last, number 9024, is refused
    // by its offset.
    EXPECT_TRUE(font.glyph(0x81, 0x3F));
    EXPECT_FALSE(font.glyph(0xEF, 0xFF));
}

TEST(MftGlyph, FontNotMadeByParseAnswersNoGlyph) {
    MftFont font;
    EXPECT_FALSE(font.glyph(0x81, 0x3F));
    font.size = 16;
    font.bits_per_pixel = 8;
    font.pitch = 8;  // smaller than the size: would read outside the cell
    // 4096 bytes are ample for the first cell, so the refusal comes from the pitch and not from a
    // lack of data.
    font.glyph_data.assign(4096, 1);
    EXPECT_FALSE(font.glyph(0x81, 0x3F));
}

}  // namespace
}  // namespace corvale
