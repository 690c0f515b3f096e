/*
 * Builds picture files in memory with the fixture writers, passes them to dwq::decode and compares
 * the pixels, mask, visible rectangle or error that comes back. Most inputs are a container header
 * followed by a payload, where the header's type byte selects the payload format and whether a
 * mask follows it; others are bare BMP, PNG or JPEG files. Pixels are compared as 0x00RRGGBB
 * values, top row first, with transparency kept apart in an optional mask of one byte per pixel.
 * dwq::check_head and dwq::mask_rect are also called directly, and the last two tests read
 * pictures installed on the system, skipping when there are none.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "corvale/archive/dwq.hpp"
#include "corvale/fixtures/picture_writer.hpp"

namespace corvale {
namespace {

using fixtures::DwqHeader;

// Pins the error's kind, its format tag and its exact text, so a reworded message fails these
// tests. The format tag tells which stage refused the input, for instance "dwq" for the container
// header and "dwq/mask" for the mask block.
void expect_error(const Result<Picture>& result, std::string_view kind, const std::string& message) {
    // A fatal assertion returns from this helper only, which avoids reading an error that does not
    // exist; the calling test carries on with its next line.
    ASSERT_FALSE(result) << "decoded unexpectedly";
    EXPECT_EQ(result.error().kind(), EngineError::Kind::InvalidFormat);
    EXPECT_EQ(result.error().format_kind(), kind);
    EXPECT_EQ(result.error().text(), message);
}

// The visible rectangle expected when nothing crops the picture: origin 0, 0 and the whole size.
Rect full(std::int32_t w, std::int32_t h) { return Rect{0, 0, w, h}; }

// A gradient with a few distinct colours, so that row and column mix-ups show.
std::vector<std::uint32_t> gradient(std::uint32_t w, std::uint32_t h) {
    // Widening w first makes the multiplication happen in size_t rather than in 32 bits.
    std::vector<std::uint32_t> pixels(std::size_t{w} * h);
    for (std::uint32_t y = 0; y < h; ++y) {
        // Red depends on the column and green on the row, each wrapped to a byte: x = 7 gives 280
        // & 0xFF = 24. The top byte stays 0, as in decoded pixels, so results compare directly.
        // Red repeats every 32 columns, since 32 * 40 is a multiple of 256.
        for (std::uint32_t x = 0; x < w; ++x) pixels[std::size_t{y} * w + x] = (x * 40 & 0xFF) << 16 | (y * 50 & 0xFF) << 8 | 0x80;
    }
    return pixels;
}

// Writes four bytes per pixel in R, G, B, A order. An empty alpha means opaque throughout;
// otherwise it must hold at least one entry per pixel, as it is indexed without a check.
std::vector<std::uint8_t> to_rgba(const std::vector<std::uint32_t>& pixels, const std::vector<std::uint8_t>& alpha) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        out.push_back(static_cast<std::uint8_t>(pixels[i] >> 16));
        out.push_back(static_cast<std::uint8_t>(pixels[i] >> 8));
        out.push_back(static_cast<std::uint8_t>(pixels[i]));
        out.push_back(alpha.empty() ? 255 : alpha[i]);
    }
    return out;
}

std::vector<std::uint8_t> to_rgb(const std::vector<std::uint32_t>& pixels) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t px : pixels) {
        out.push_back(static_cast<std::uint8_t>(px >> 16));
        out.push_back(static_cast<std::uint8_t>(px >> 8));
        out.push_back(static_cast<std::uint8_t>(px));
    }
    return out;
}

// Gives nullopt when the file cannot be opened, which lets the tests on system files skip instead
// of fail.
std::optional<Bytes> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Dwq, SizeAndDimensionErrors) {
    expect_error(dwq::decode(Bytes{1, 2}), "dwq", "file too small: 2 bytes");
    expect_error(dwq::decode(Bytes(63, 7)), "dwq", "file too small: 63 bytes");

    // The limits show in the values just past them. 16385 is refused on either side, while
    // 8192x8193 has two acceptable sides and fails on its area, one row more than 8192 * 8192 =
    // 67108864. A negative width is invalid, but a negative height is judged by its magnitude; for
    // INT32_MIN that is 2147483648, which does not fit in a signed 32-bit value.
    struct Case {
        std::int32_t width, height;
        std::string message;
    };
    const Case cases[] = {
        {0, 10, "invalid dimensions: 0x10"},
        {-5, 10, "invalid dimensions: -5x10"},
        {10, 0, "invalid dimensions: 10x0"},
        {16385, 1, "dimensions out of bounds: 16385x1"},
        {1, -16385, "dimensions out of bounds: 1x16385"},
        {8192, 8193, "dimensions out of bounds: 8192x8193"},
        {1, INT32_MIN, "dimensions out of bounds: 1x2147483648"},
    };
    for (const Case& c : cases) {
        // The payload is far too short for such a picture: the header check must come first.
        expect_error(dwq::decode(fixtures::dwq_container(DwqHeader{c.width, c.height, '4'}, Bytes(10, 0))), "dwq",
                     c.message);
    }
}

TEST(Dwq, TrueColourRowsAreRedFirstTopRowFirst) {
    const std::vector<std::uint32_t> pixels = {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x010203};
    const Bytes payload = fixtures::dwq_bmp_rgb(3, 2, pixels);
    // Negative heights only flip the sign: rows stay top first.
    for (std::int32_t height : {2, -2}) {
        // The same payload serves both signs, so the expected pixels and the reported height of 2
        // must not change with the sign.
        const auto picture = dwq::decode(fixtures::dwq_container(DwqHeader{3, height, '4'}, payload));
        ASSERT_TRUE(picture) << picture.error().display();
        EXPECT_EQ(picture->width, 3u);
        EXPECT_EQ(picture->height, 2u);
        EXPECT_EQ(picture->pixels, pixels);
        EXPECT_FALSE(picture->mask);
        EXPECT_EQ(picture->visible, full(3, 2));
    }
}

TEST(Dwq, OtherTypeBytesAreMasklessPlainBmp) {
    const std::vector<std::uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    const std::vector<std::uint8_t> indexes = {1, 2, 3, 3, 2, 1};  // width 3: rows padded to 4 bytes
    const Bytes payload = fixtures::dwq_bmp_indexed(3, 2, palette, indexes, false);
    // These types, including a letter and a zero byte, share one fallback: the payload is read as
    // a BMP with unpacked rows, and no mask is looked for.
    for (char type : {'4', '6', '9', 'x', '\0'}) {
        const auto picture = dwq::decode(fixtures::dwq_container(DwqHeader{3, 2, type}, payload));
        ASSERT_TRUE(picture) << type;
        EXPECT_EQ(picture->pixels,
                  (std::vector<std::uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0x0000FF, 0x00FF00, 0xFF0000}));
        EXPECT_FALSE(picture->mask);
    }
}

// The palette holds one colour but the second pixel uses index 200. Such an index must read as
// black rather than fail or read beyond the stored entries.
TEST(Dwq, PaletteEntriesPastTheFilePaletteAreBlack) {
    const auto picture = dwq::decode(
        fixtures::dwq_container(DwqHeader{2, 1, '4'}, fixtures::dwq_bmp_indexed(2, 1, {0x123456}, {0, 200}, false)));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixels, (std::vector<std::uint32_t>{0x123456, 0}));
}

// In a packed row a non-zero byte stands for itself and a zero is followed by a run count, so 5,
// 0, 3, 7 unpacks to the indexes 5, 0, 0, 0, 7. Each later row is XOR-ed with the row above it.
// Indexes 5 and 7 get their own colours so that a slip in either step changes the picture.
TEST(Dwq, PackedRowsRunLengthAndRowDelta) {
    std::vector<std::uint32_t> palette(8, 0);
    palette[5] = 0x050505;
    palette[7] = 0x070707;
    // The BMP is built one row high while the container header says two. Ten pixels are expected
    // below, so the container's height decides how many rows are unpacked.
    Bytes payload = fixtures::dwq_bmp_indexed(5, 1, palette, {0, 0, 0, 0, 0}, true);
    // The five placeholder zeros pack into a single pair, a zero and its count, which is why two
    // bytes are removed.
    payload.erase(payload.end() - 2, payload.end());  // drop the packed rows written for the placeholder
    const Bytes rows = {5, 0, 3, 7, 5, 0, 3, 7};
    payload.insert(payload.end(), rows.begin(), rows.end());
    const auto picture = dwq::decode(fixtures::dwq_container(DwqHeader{5, 2, '3'}, payload));
    // Type '3' wants a mask after the rows; without one the header is too small.
    expect_error(picture, "dwq/mask", "mask BMP header too small");

    const Bytes mask = fixtures::dwq_mask(5, 2, std::vector<std::uint8_t>(10, 255));
    Bytes with_mask = payload;
    // Packed rows carry no stored length, so the mask has to start at the byte where unpacking of
    // the second row stopped.
    with_mask.insert(with_mask.end(), mask.begin(), mask.end());
    const auto decoded = dwq::decode(fixtures::dwq_container(DwqHeader{5, 2, '3'}, with_mask));
    ASSERT_TRUE(decoded) << decoded.error().display();
    // Second row: the same bytes XOR-ed with the first row give all zeros.
    EXPECT_EQ(decoded->pixels, (std::vector<std::uint32_t>{0x050505, 0, 0, 0, 0x070707, 0, 0, 0, 0, 0}));
}

// The colour rows here are plain and complete; it is the mask, whose rows are packed, that ends
// early. A short stream is not an error: what was unpacked is kept and the rest reads as 0.
TEST(Dwq, ShortPackedStreamLeavesZeros) {
    Bytes payload = fixtures::dwq_bmp_indexed(4, 2, {0x111111, 0x222222}, std::vector<std::uint8_t>(8, 1), false);
    const Bytes mask = fixtures::dwq_mask(4, 2, std::vector<std::uint8_t>(8, 255));
    // 54 bytes are the two BMP headers and 1024 are 256 palette entries of four bytes, so the copy
    // stops just before the packed mask rows.
    payload.insert(payload.end(), mask.begin(), mask.begin() + 54 + 1024);  // headers and palette only
    payload.push_back(7);
    payload.push_back(0);  // a zero whose count is missing: the stream ends here
    const auto picture = dwq::decode(fixtures::dwq_container(DwqHeader{4, 2, '2'}, payload));
    ASSERT_TRUE(picture) << picture.error().display();
    EXPECT_EQ(picture->pixels, std::vector<std::uint32_t>(8, 0x222222));
    ASSERT_TRUE(picture->mask);
    // The second row stays 0 as well. Had the row delta still been applied to the absent row, its
    // first byte would be 0 ^ 7 = 7.
    EXPECT_EQ(*picture->mask, (std::vector<std::uint8_t>{7, 0, 0, 0, 0, 0, 0, 0}));
}

// Covers the two sources of the visible rectangle: without the flag it is derived from the mask,
// and with 'A' in the header it comes from the four stored margins, even though the mask is still
// there.
TEST(Dwq, MaskedBmpAndVisibleRectangle) {
    const std::uint32_t w = 100, h = 100;
    std::vector<std::uint8_t> mask(w * h, 0);
    // A single visible pixel at x = 10, y = 20. The rectangle starts one pixel to the left and one
    // above it, at 9, 19, is 3 wide, and runs down to the bottom edge: 100 - 19 = 81.
    mask[20 * w + 10] = 255;
    Bytes payload = fixtures::dwq_bmp_rgb(w, h, gradient(w, h));
    const Bytes mask_block = fixtures::dwq_mask(w, h, mask);
    payload.insert(payload.end(), mask_block.begin(), mask_block.end());

    const auto picture = dwq::decode(fixtures::dwq_container(DwqHeader{100, 100, '2'}, payload));
    ASSERT_TRUE(picture) << picture.error().display();
    ASSERT_TRUE(picture->mask);
    EXPECT_EQ(*picture->mask, mask);
    EXPECT_EQ(picture->pixels, gradient(w, h));
    EXPECT_EQ(picture->visible, (Rect{9, 19, 3, 81}));

    // The margins are given in the order top, left, right, bottom: 5, 6, 7, 8. The result is x =
    // 6, y = 5 and a size of 87 by 87.
    DwqHeader flagged{100, 100, '2', 'A', 5, 6, 7, 8};
    const auto margins = dwq::decode(fixtures::dwq_container(flagged, payload));
    ASSERT_TRUE(margins);
    EXPECT_EQ(margins->visible, (Rect{6, 5, 100 - 6 - 7, 100 - 5 - 8}));

    // Hostile margins never produce a rectangle outside the picture or with a negative size.
    DwqHeader hostile{100, 100, '2', 'A', INT32_MIN, -3, INT32_MAX, 200};
    // With a top margin of INT32_MIN, 100 minus the margin is outside the 32-bit range, so plain
    // int arithmetic on these values would overflow. Only bounds are checked here, not an exact
    // rectangle.
    const auto clipped = dwq::decode(fixtures::dwq_container(hostile, payload));
    ASSERT_TRUE(clipped);
    EXPECT_GE(clipped->visible.x, 0);
    EXPECT_GE(clipped->visible.width, 0);
    EXPECT_GE(clipped->visible.height, 0);
    EXPECT_LE(clipped->visible.x + clipped->visible.width, 100);
    EXPECT_LE(clipped->visible.y + clipped->visible.height, 100);
}

TEST(Dwq, MaskRectRules) {
    // The expected values fit one rule. Left and top are the smallest x and y less one, held at 0.
    // Right is the largest x plus one; the width is right - left, plus one more when right < w -
    // 1. The height is h - top, whatever the lowest visible row is. For x = 10 in a width of 100,
    // left is 9 and right is 11, so the width is 2 + 1 = 3.
    struct Case {
        std::uint32_t w, h;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> on;  // (x, y)
        Rect expected;
    };
    const Case cases[] = {
        {100, 100, {{10, 20}}, {9, 19, 3, 81}},
        {4, 3, {{0, 0}}, {0, 0, 2, 3}},
        {4, 3, {{3, 2}}, {2, 1, 2, 2}},         // at the right edge: no extra column
        {4, 3, {{2, 1}}, {1, 0, 2, 3}},         // right = 3 = width - 1: no extra column
        {4, 3, {{1, 1}, {2, 2}}, {0, 0, 3, 3}},
        {4, 3, {}, {0, 0, 0, 0}},               // nothing visible: empty, never negative
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> mask(c.w * c.h, 0);
        // The value 1, rather than 255, shows that a barely visible pixel already counts.
        for (auto [x, y] : c.on) mask[y * c.w + x] = 1;
        EXPECT_EQ(dwq::mask_rect(mask.data(), c.w, c.h), c.expected);
    }
}

TEST(Dwq, BmpPayloadErrors) {
    // Each case below cuts or alters this payload so that a different size check fails: first the
    // 54 header bytes, then the palette, then the rows. 60 bytes leave only 6 for two palette
    // entries of four bytes each.
    const Bytes good = fixtures::dwq_bmp_indexed(3, 2, {0x111111, 0x222222}, {0, 1, 0, 1, 0, 1}, false);
    expect_error(dwq::decode(fixtures::dwq_container(DwqHeader{3, 2, '4'}, Bytes(good.begin(), good.begin() + 53))),
                 "dwq/bmp", "BMP header too small");
    expect_error(dwq::decode(fixtures::dwq_container(DwqHeader{3, 2, '4'}, Bytes(good.begin(), good.begin() + 60))),
                 "dwq/bmp", "truncated BMP palette");
    // Stride 4, two rows: 8 bytes needed after the palette.
    expect_error(dwq::decode(fixtures::dwq_container(DwqHeader{3, 2, '4'}, Bytes(good.begin(), good.end() - 1))),
                 "dwq/bmp", "pixel data too short: need 8, have 7");
    // A huge palette count is a size check, not an allocation.
    Bytes huge = good;
    // In a BMP, offsets 46 to 49 hold the number of palette colours, here set to the largest
    // 32-bit value.
    huge[46] = huge[47] = huge[48] = huge[49] = 0xFF;
    expect_error(dwq::decode(fixtures::dwq_container(DwqHeader{3, 2, '4'}, huge)), "dwq/bmp", "truncated BMP palette");

    Bytes no_mask_palette = good;
    const Bytes mask = fixtures::dwq_mask(3, 2, std::vector<std::uint8_t>(6, 9));
    // 100 bytes hold the mask's 54 header bytes and only 46 of its palette, so the colour part
    // decodes and the failure carries the mask's tag.
    no_mask_palette.insert(no_mask_palette.end(), mask.begin(), mask.begin() + 100);
    expect_error(dwq::decode(fixtures::dwq_container(DwqHeader{3, 2, '2'}, no_mask_palette)), "dwq/mask",
                 "truncated mask palette");
}

TEST(Dwq, JpegPayloadsWithAndWithoutMask) {
    const std::uint32_t w = 16, h = 8;
    // JPEG is lossy, so a single flat colour at quality 100 is used and each channel is allowed to
    // be off by 3. A gradient would drift further and prove less.
    std::vector<std::uint32_t> flat(w * h, 0x3366CC);
    const Bytes jpeg = fixtures::jpeg_file(w, h, to_rgb(flat), 100);
    std::vector<std::uint8_t> alpha(w * h, 255);
    alpha[0] = 0;
    const Bytes mask = fixtures::dwq_mask(w, h, alpha);

    DwqHeader plain{16, 8, '5'};
    // The header stores the JPEG's length, because for a masked type the mask block begins right
    // after that many bytes.
    plain.jpeg_length = static_cast<std::int32_t>(jpeg.size());
    const auto picture = dwq::decode(fixtures::dwq_container(plain, jpeg));
    ASSERT_TRUE(picture) << picture.error().display();
    EXPECT_FALSE(picture->mask);
    for (std::uint32_t px : picture->pixels) {
        EXPECT_NEAR(static_cast<int>(px >> 16), 0x33, 3);
        EXPECT_NEAR(static_cast<int>(px >> 8 & 0xFF), 0x66, 3);
        EXPECT_NEAR(static_cast<int>(px & 0xFF), 0xCC, 3);
        EXPECT_EQ(px >> 24, 0u);
    }

    Bytes jpeg_and_mask = jpeg;
    jpeg_and_mask.insert(jpeg_and_mask.end(), mask.begin(), mask.end());
    DwqHeader masked{16, 8, '7'};
    masked.jpeg_length = static_cast<std::int32_t>(jpeg.size());
    const auto with_mask = dwq::decode(fixtures::dwq_container(masked, jpeg_and_mask));
    ASSERT_TRUE(with_mask) << with_mask.error().display();
    ASSERT_TRUE(with_mask->mask);
    EXPECT_EQ(*with_mask->mask, alpha);

    // A length beyond the payload, or negative, takes the whole payload and leaves no mask.
    for (std::int32_t length : {static_cast<std::int32_t>(jpeg.size() + 1000), -1}) {
        DwqHeader h5{16, 8, '5'};
        h5.jpeg_length = length;
        EXPECT_TRUE(dwq::decode(fixtures::dwq_container(h5, jpeg)));
        // Type '7' with the same length: the JPEG takes up the whole payload, nothing is left for
        // the mask, and the mask's header check reports it.
        DwqHeader h7 = h5;
        h7.type = '7';
        expect_error(dwq::decode(fixtures::dwq_container(h7, jpeg)), "dwq/mask", "mask BMP header too small");
    }

    DwqHeader broken{16, 8, '5'};
    broken.jpeg_length = 20;
    const auto failed = dwq::decode(fixtures::dwq_container(broken, Bytes(jpeg.begin(), jpeg.begin() + 20)));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().format_kind(), "dwq/jpeg");
    // The wording comes from the failed JPEG decode, so only its presence is checked, not its
    // text.
    EXPECT_FALSE(failed.error().text().empty());
}

TEST(Dwq, PngPayloadPlacedTopLeftWithAlphaAsMask) {
    const std::vector<std::uint32_t> pixels = gradient(4, 3);
    std::vector<std::uint8_t> alpha(12, 255);
    // Index 5 is column 1 of row 1 in a picture 4 wide. The larger container below must show it at
    // 5 + 1, and the 2x1 container cuts it away.
    alpha[5] = 128;
    const Bytes png = fixtures::png_file(4, 3, to_rgba(pixels, alpha));

    const auto same = dwq::decode(fixtures::dwq_container(DwqHeader{4, 3, '8'}, png));
    ASSERT_TRUE(same) << same.error().display();
    EXPECT_EQ(same->pixels, pixels);
    ASSERT_TRUE(same->mask);
    EXPECT_EQ(*same->mask, alpha);

    // A container larger than its PNG: black and transparent where nothing was copied.
    const auto larger = dwq::decode(fixtures::dwq_container(DwqHeader{5, 4, '8'}, png));
    ASSERT_TRUE(larger);
    // The two pictures have different row lengths, 5 and 4, so the same pixel has different
    // indexes: column 3 of row 1 is 5 + 3 here and 4 + 3 in the PNG. Index 4 lies to the right of
    // the PNG and 5 * 3 + 1 lies below it.
    EXPECT_EQ(larger->pixels[0], pixels[0]);
    EXPECT_EQ(larger->pixels[4], 0u);
    EXPECT_EQ(larger->pixels[5 * 3 + 1], 0u);
    EXPECT_EQ(larger->pixels[5 + 3], pixels[4 + 3]);
    ASSERT_TRUE(larger->mask);
    EXPECT_EQ((*larger->mask)[4], 0);
    EXPECT_EQ((*larger->mask)[5 + 1], 128);

    // A smaller container cuts the PNG; the cut part is opaque, so there is no mask.
    const auto smaller = dwq::decode(fixtures::dwq_container(DwqHeader{2, 1, '8'}, png));
    ASSERT_TRUE(smaller);
    EXPECT_EQ(smaller->pixels, (std::vector<std::uint32_t>{pixels[0], pixels[1]}));
    EXPECT_FALSE(smaller->mask);

    const auto opaque = dwq::decode(fixtures::dwq_container(DwqHeader{4, 3, '8'},
                                                            fixtures::png_file(4, 3, to_rgba(pixels, {}), false)));
    ASSERT_TRUE(opaque);
    EXPECT_FALSE(opaque->mask);
    EXPECT_EQ(opaque->visible, full(4, 3));

    // 40 bytes cover the signature and the header chunk, 8 + 25 = 33, and end inside the next
    // chunk, so the size is readable but the image data is not.
    const auto broken = dwq::decode(fixtures::dwq_container(DwqHeader{4, 3, '8'}, Bytes(png.begin(), png.begin() + 40)));
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().format_kind(), "dwq/png");
}

// The same decoder accepts bare image files without a container. There the picture's size comes
// from the image itself, and a failure is tagged "dwq/image" rather than with a payload's tag.
TEST(Dwq, PlainFiles) {
    const std::vector<std::uint32_t> pixels = gradient(5, 4);

    const auto bmp = dwq::decode(fixtures::bmp_file(5, 4, pixels));
    ASSERT_TRUE(bmp) << bmp.error().display();
    EXPECT_EQ(bmp->pixels, pixels);  // bottom-up rows come out top first
    EXPECT_FALSE(bmp->mask);

    const auto interlaced = dwq::decode(fixtures::png_file(5, 4, to_rgba(pixels, {}), true, true));
    ASSERT_TRUE(interlaced) << interlaced.error().display();
    EXPECT_EQ(interlaced->pixels, pixels);
    EXPECT_FALSE(interlaced->mask);
    EXPECT_EQ(interlaced->visible, full(5, 4));

    std::vector<std::uint8_t> alpha(20, 0);
    alpha[7] = 255;  // (2, 1)
    const auto masked = dwq::decode(fixtures::png_file(5, 4, to_rgba(pixels, alpha)));
    ASSERT_TRUE(masked);
    ASSERT_TRUE(masked->mask);
    EXPECT_EQ(*masked->mask, alpha);
    EXPECT_EQ(masked->pixels, pixels);  // the alpha is moved out, not left in the top byte
    // The mask rule applied to the one visible pixel at (2, 1): left is 1, right is 3, which is
    // below 4, so the width is 2 + 1 = 3. The top is 0 and the height is all 4 rows.
    EXPECT_EQ(masked->visible, (Rect{1, 0, 3, 4}));

    const auto jpeg = dwq::decode(fixtures::jpeg_file(5, 4, to_rgb(pixels), 100, true));
    ASSERT_TRUE(jpeg) << jpeg.error().display();
    EXPECT_EQ(jpeg->width, 5u);
    EXPECT_FALSE(jpeg->mask);

    const Bytes png = fixtures::png_file(5, 4, to_rgba(pixels, {}));
    // 30 bytes end within the checksum of the PNG's header chunk.
    const auto broken = dwq::decode(Bytes(png.begin(), png.begin() + 30));
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().format_kind(), "dwq/image");
}

// The alpha is split off row by row as the PNG decodes (after the last pass when interlaced);
// the mask starts at the first row that is not opaque, so the rows before it must read opaque.
TEST(Dwq, PngAlphaSplitKeepsEveryPixelAndMaskByte) {
    const std::uint32_t w = 37, h = 6;  // more than two 16-pixel blocks and a tail
    const std::vector<std::uint32_t> pixels = gradient(w, h);
    struct Case {
        const char* name;
        std::int64_t translucent_at;  // first pixel that is not opaque, -1 for none
    };
    // With w = 37 the second case starts at pixel 147, the last column of row 3. Rows 0 to 2 and
    // the rest of row 3 must then come back as 255, although the mask is only begun at that row.
    for (const Case c : {Case{"first pixel", 0}, Case{"later row, last column", 4 * w - 1},
                         Case{"last pixel", w * h - 1}, Case{"opaque", -1}}) {
        std::vector<std::uint8_t> alpha(std::size_t{w} * h, 255);
        if (c.translucent_at >= 0) {
            // A step of 5 shares no factor with 16, so translucent pixels fall at changing places
            // within the 16-pixel blocks and in the tail. The value i * 7, cut to a byte, varies
            // from one to the next, which exposes shifted mask bytes.
            for (std::size_t i = static_cast<std::size_t>(c.translucent_at); i < alpha.size(); i += 5) {
                alpha[i] = static_cast<std::uint8_t>(i * 7);
            }
        }
        for (bool interlaced : {false, true}) {
            const auto picture = dwq::decode(fixtures::png_file(w, h, to_rgba(pixels, alpha), true, interlaced));
            ASSERT_TRUE(picture) << picture.error().display();
            EXPECT_EQ(picture->pixels, pixels) << c.name << (interlaced ? ", interlaced" : "");
            if (c.translucent_at < 0) {
                EXPECT_FALSE(picture->mask) << c.name;
            } else {
                ASSERT_TRUE(picture->mask) << c.name;
                EXPECT_EQ(*picture->mask, alpha) << c.name << (interlaced ? ", interlaced" : "");
            }
        }
    }
}

TEST(Dwq, PlainFilesOverTheLimitsFailBeforeDecoding) {
    // A BMP header claiming 20000 x 10 pixels with no pixel data.
    Bytes bmp = fixtures::bmp_file(1, 1, {0});
    bmp[18] = 0x20, bmp[19] = 0x4E, bmp[20] = 0, bmp[21] = 0;  // width 20000
    expect_error(dwq::decode(bmp), "dwq/image", "dimensions out of bounds: 20000x1");

    // A PNG whose header says 9000 x 9000: refused after the header, before any pixel buffer.
    Bytes png = fixtures::png_file(1, 1, {1, 2, 3, 255});
    // PNG stores these fields with the high byte first, unlike the BMP width above: 0x2328 is
    // 9000. Both sides are acceptable alone, but 81000000 pixels exceed the area limit of
    // 67108864.
    png[16] = 0, png[17] = 0, png[18] = 0x23, png[19] = 0x28;  // width 9000
    png[20] = 0, png[21] = 0, png[22] = 0x23, png[23] = 0x28;
    const auto result = dwq::decode(png);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().format_kind(), "dwq/image");  // CRC or size: either way no decode
}

// The head check refuses what the decoder would refuse for its size, from the first bytes alone,
// with the decoder's own error; what it cannot size from the head passes to the decoder.
TEST(Dwq, HeadCheckRefusesSizesPastTheLimitsLikeTheDecoder) {
    const std::vector<std::uint32_t> pixels = gradient(5, 4);
    Bytes bmp = fixtures::bmp_file(1, 1, {0});
    bmp[18] = 0x20, bmp[19] = 0x4E;  // width 20000
    Bytes png = fixtures::png_file(1, 1, {1, 2, 3, 255});
    png[18] = 0x23, png[19] = 0x28, png[22] = 0x23, png[23] = 0x28;  // 9000 x 9000
    Bytes jpeg = fixtures::jpeg_file(5, 4, to_rgb(pixels), 90, false);
    // Looks for the frame header, marker 0xC0 for baseline or 0xC2 for progressive, starting after
    // the two-byte start marker.
    std::size_t sof = 2;
    while (sof + 1 < jpeg.size() && !(jpeg[sof] == 0xFF && (jpeg[sof + 1] == 0xC0 || jpeg[sof + 1] == 0xC2))) ++sof;
    // Also catches a search that found nothing: it would stop at the last byte, where sof + 9 is
    // past the end.
    ASSERT_LT(sof + 9, jpeg.size());
    Bytes wide_jpeg = jpeg;
    // After the marker come a two-byte length, one precision byte, two bytes of height and two of
    // width, high byte first. The height stays 4, hence the expected 20000x4.
    wide_jpeg[sof + 7] = 0x4E, wide_jpeg[sof + 8] = 0x20;  // width 20000
    // A JPEG whose frame header lies past the head: an application block fills the first 64 KiB.
    Bytes late_jpeg{0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF};
    // The block's length of 0xFFFF counts its own two bytes, which leaves 0xFFFD to fill. The
    // frame header then comes after byte 6 + 65533 = 65539, past the 65536 bytes of the head.
    late_jpeg.resize(late_jpeg.size() + 0xFFFD, 0);
    // Skips the start marker of the copied file, since one has already been written. The copy
    // still claims a width of 20000, so passing the head check does not mean that the decoder will
    // accept the file.
    late_jpeg.insert(late_jpeg.end(), wide_jpeg.begin() + 2, wide_jpeg.end());

    struct Case {
        const char* name;
        Bytes bytes;
        const char* kind;  // null: passes the head check
        const char* message;
    };
    const Case cases[] = {
        {"small bmp", fixtures::bmp_file(5, 4, pixels), nullptr, ""},
        {"small png", fixtures::png_file(5, 4, to_rgba(pixels, {})), nullptr, ""},
        {"small jpeg", jpeg, nullptr, ""},
        {"small container", fixtures::dwq_container(DwqHeader{3, 2, '4'}, Bytes(100, 0)), nullptr, ""},
        {"wide bmp", bmp, "dwq/image", "dimensions out of bounds: 20000x1"},
        {"large png", png, "dwq/image", "dimensions out of bounds: 9000x9000"},
        {"wide jpeg", wide_jpeg, "dwq/image", "dimensions out of bounds: 20000x4"},
        {"wide container", fixtures::dwq_container(DwqHeader{20000, 10, '4'}, Bytes(10, 0)), "dwq",
         "dimensions out of bounds: 20000x10"},
        {"flat container", fixtures::dwq_container(DwqHeader{5, 0, '4'}, Bytes(10, 0)), "dwq",
         "invalid dimensions: 5x0"},
        {"late jpeg frame", late_jpeg, nullptr, ""},
        {"unknown bytes", Bytes(10, 7), nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Inputs such as the ten-byte one are shorter than the head, so the length is capped to
        // what the buffer holds.
        const ByteView head = ByteView(c.bytes).first(std::min(c.bytes.size(), dwq::kHeadBytes));
        const Status checked = dwq::check_head(head);
        if (c.kind == nullptr) {
            EXPECT_TRUE(checked) << checked.error().display();
            // A passing check has no error to read, so the comparisons below must be skipped.
            continue;
        }
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().format_kind(), c.kind);
        EXPECT_EQ(checked.error().text(), c.message);
        // The decoder, given the whole file, refuses it too.
        EXPECT_FALSE(dwq::decode(c.bytes));
    }
}

// A progressive file may repeat scans without end, each a full pass over the picture; the decoder
// stops at 256. Repeating the last refinement scan is only a warning to libjpeg, so below the cap
// the picture still decodes.
TEST(Dwq, ProgressiveJpegScanCap) {
    const std::uint32_t w = 16, h = 16;
    const Bytes jpeg = fixtures::jpeg_file(w, h, to_rgb(gradient(w, h)), 90, true);
    // Keeps the position of the last start-of-scan marker. In compressed scan data a 0xFF byte is
    // followed by a stuffed zero or a restart marker, so this pair does not occur there.
    std::size_t last_scan = 0;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) last_scan = i;
    }
    ASSERT_GT(last_scan, 0u);
    ASSERT_EQ(jpeg[jpeg.size() - 2], 0xFF);
    ASSERT_EQ(jpeg[jpeg.size() - 1], 0xD9);
    // Takes the scan from its marker up to the end-of-image marker. Huffman tables stay in force
    // until they are redefined, so the copies can be appended without repeating them.
    const Bytes scan(jpeg.begin() + static_cast<std::ptrdiff_t>(last_scan), jpeg.end() - 2);
    // Puts the copies before the end marker and writes that marker again; scans placed after it
    // would not be part of the image.
    auto with_repeats = [&](int repeats) {
        Bytes out(jpeg.begin(), jpeg.end() - 2);
        for (int i = 0; i < repeats; ++i) out.insert(out.end(), scan.begin(), scan.end());
        out.push_back(0xFF);
        out.push_back(0xD9);
        return out;
    };

    // The file's own scans count too, so the number of repeats has to stay well below 256 here,
    // while 300 repeats exceed the cap on their own.
    const auto some = dwq::decode(with_repeats(100));
    ASSERT_TRUE(some) << some.error().display();
    EXPECT_EQ(some->width, w);
    expect_error(dwq::decode(with_repeats(300)), "dwq/image", "too many progressive scans");
    DwqHeader header{static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), '5'};
    const Bytes repeated = with_repeats(300);
    // The length must cover the repeated scans, or the container would cut the JPEG before the cap
    // is reached. The limit holds on both routes, and only the format tag differs.
    header.jpeg_length = static_cast<std::int32_t>(repeated.size());
    expect_error(dwq::decode(fixtures::dwq_container(header, repeated)), "dwq/jpeg", "too many progressive scans");
}

// Files that nobody here wrote: an interlaced RGBA PNG from libpng's examples and progressive
// JPEGs from Node's documentation. Skipped where the system does not ship them.
TEST(Dwq, RealPngFromTheSystem) {
    const auto png = read_file("/usr/share/doc/libpng-dev/examples/pngtest.png");
    if (!png) GTEST_SKIP() << "pngtest.png is not installed";
    const auto plain = dwq::decode(*png);
    ASSERT_TRUE(plain) << plain.error().display();
    EXPECT_EQ(plain->width, 91u);
    EXPECT_EQ(plain->height, 69u);
    const auto wrapped = dwq::decode(fixtures::dwq_container(DwqHeader{91, 69, '8'}, *png));
    ASSERT_TRUE(wrapped) << wrapped.error().display();
    EXPECT_EQ(wrapped->pixels, plain->pixels);
    // The container has the PNG's own size, so nothing is cut or padded, and both routes must
    // agree on the mask, including on whether there is one.
    EXPECT_EQ(wrapped->mask, plain->mask);
}

TEST(Dwq, RealProgressiveJpegsFromTheSystem) {
    int found = 0;
    for (const char* path : {"/usr/share/doc/nodejs/full-white-stripe.jpg", "/usr/share/doc/nodejs/thin-white-stripe.jpg"}) {
        const auto jpeg = read_file(path);
        // One missing file does not skip the test; it is skipped only when neither is found.
        if (!jpeg) continue;
        ++found;
        const auto plain = dwq::decode(*jpeg);
        ASSERT_TRUE(plain) << plain.error().display();
        EXPECT_FALSE(plain->mask);
        DwqHeader header{static_cast<std::int32_t>(plain->width), static_cast<std::int32_t>(plain->height), '5'};
        header.jpeg_length = static_cast<std::int32_t>(jpeg->size());
        const auto wrapped = dwq::decode(fixtures::dwq_container(header, *jpeg));
        ASSERT_TRUE(wrapped) << wrapped.error().display();
        // An exact comparison works despite the lossy format, because both pictures are decoded
        // from the same bytes instead of being compared with source colours.
        EXPECT_EQ(wrapped->pixels, plain->pixels);
    }
    if (found == 0) GTEST_SKIP() << "no progressive JPEGs installed";
}

}  // namespace
}  // namespace corvale
