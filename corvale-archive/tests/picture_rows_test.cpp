/*
 * Holds the row scans, the alpha splits and the mask rectangle to plain reference rules. The row
 * functions are compared with their rows::scalar counterparts, and dwq::mask_rect with a
 * pixel-by-pixel walk written below. Inputs come from generators with fixed seeds, so a failing
 * case comes back on the next run. The split functions rewrite the pixel row they are given, so
 * each side gets its own copy, and the pixels left behind are compared along with the alpha bytes
 * and the returned value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "corvale/archive/dwq.hpp"
#include "picture_rows.hpp"

namespace corvale {
namespace {

namespace rows = picture_rows;

// Widths around the 16-byte blocks and a screen row.
constexpr std::size_t kWidths[] = {0, 1, 3, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 1279, 1280};

TEST(PictureRows, ScansFindTheSameBytesAsTheScalarRule) {
    std::mt19937 random(7);
    for (std::size_t n : kWidths) {
        // Every single non-zero position, so block edges and the scalar tails are all met.
        for (std::size_t at = 0; at < n; ++at) {
            std::vector<std::uint8_t> row(n, 0);
            // 1 + random() % 255 stays within 1 to 255; a zero here would leave the row with
            // nothing to find.
            row[at] = static_cast<std::uint8_t>(1 + random() % 255);
            EXPECT_EQ(rows::first_nonzero(row.data(), n), at) << "n=" << n;
            EXPECT_EQ(rows::last_nonzero_end(row.data(), n), at + 1) << "n=" << n;
        }
        // With nothing to find, the first scan answers n and the last answers 0. Width 0 reaches
        // the scans only from here on, since the loop above has no position to try.
        std::vector<std::uint8_t> zeros(n, 0);
        EXPECT_EQ(rows::first_nonzero(zeros.data(), n), n);
        EXPECT_EQ(rows::last_nonzero_end(zeros.data(), n), 0u);
        for (int round = 0; round < 20; ++round) {
            std::vector<std::uint8_t> row(n);
            // About one byte in eight may be non-zero, so the first and last hits usually lie
            // apart, unlike in the single-byte rows above.
            for (auto& b : row) b = random() % 8 == 0 ? static_cast<std::uint8_t>(random()) : 0;
            EXPECT_EQ(rows::first_nonzero(row.data(), n), rows::scalar::first_nonzero(row.data(), n));
            EXPECT_EQ(rows::last_nonzero_end(row.data(), n), rows::scalar::last_nonzero_end(row.data(), n));
        }
    }
}

TEST(PictureRows, AlphaSplitMatchesTheScalarRule) {
    std::mt19937 random(11);
    for (std::size_t n : kWidths) {
        // Opaque rows with at most one translucent pixel (at each position in turn), then
        // random rows: the split pixels, the alpha bytes and the opaque answer must all agree.
        for (std::size_t at = 0; at <= n; ++at) {
            std::vector<std::uint32_t> px(n);
            for (auto& p : px) p = 0xFF000000u | (random() & 0x00FFFFFFu);
            // The new alpha is 0 to 254, never 255, so the changed pixel is sure to break the
            // row's opacity. At at == n no pixel changes.
            if (at < n) px[at] = (px[at] & 0x00FFFFFFu) | (static_cast<std::uint32_t>(random() % 255) << 24);
            std::vector<std::uint32_t> expected_px = px;
            // The different fills, 1 and 2, make an alpha byte that either side fails to write
            // show up as a mismatch.
            std::vector<std::uint8_t> alpha(n, 1), expected_alpha(n, 2);
            const std::uint8_t all = rows::split_alpha(px.data(), alpha.data(), n);
            EXPECT_EQ(all, rows::scalar::split_alpha(expected_px.data(), expected_alpha.data(), n)) << n << " " << at;
            // 0xFF means every pixel is opaque. Width 0 runs once with at == n, so an empty row
            // must count as opaque too.
            EXPECT_EQ(all == 0xFF, at == n);
            EXPECT_EQ(px, expected_px);
            EXPECT_EQ(alpha, expected_alpha);
        }
        for (int round = 0; round < 20; ++round) {
            std::vector<std::uint32_t> px(n);
            for (auto& p : px) p = static_cast<std::uint32_t>(random());
            std::vector<std::uint32_t> argb = px, argb_expected = px, rgba = px, rgba_expected = px, cleared = px;
            std::vector<std::uint8_t> alpha(n), alpha_expected(n), rgba_alpha(n), rgba_alpha_expected(n);
            EXPECT_EQ(rows::split_alpha(argb.data(), alpha.data(), n),
                      rows::scalar::split_alpha(argb_expected.data(), alpha_expected.data(), n));
            EXPECT_EQ(argb, argb_expected);
            EXPECT_EQ(alpha, alpha_expected);
            // Stored R, G, B, A: the same alpha, and red and blue trade places.
            EXPECT_EQ(rows::split_alpha_rgba(rgba.data(), rgba_alpha.data(), n),
                      rows::scalar::split_alpha_rgba(rgba_expected.data(), rgba_alpha_expected.data(), n));
            EXPECT_EQ(rgba, rgba_expected);
            EXPECT_EQ(rgba_alpha, alpha_expected);
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint32_t p = px[i];
                // For example, 0x11223344 becomes 0x00443322: the low and third bytes swap, green
                // stays, and the top byte ends as zero.
                ASSERT_EQ(rgba[i], (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu)) << n << " " << i;
            }
            // Clearing alone must leave the same pixels as splitting does.
            rows::clear_alpha(cleared.data(), n);
            EXPECT_EQ(cleared, argb_expected);
        }
    }
}

// The visible rectangle's rule written out plainly, pixel by pixel.
Rect reference_mask_rect(const std::vector<std::uint8_t>& mask, std::uint32_t width, std::uint32_t height) {
    // A top of -1 means no visible pixel yet; signed 64-bit values hold that as well as any width.
    std::int64_t top = -1, left = width, right = -1;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            if (mask[std::size_t{y} * width + x] == 0) continue;
            if (top < 0) top = y;
            left = std::min<std::int64_t>(left, x);
            right = std::max<std::int64_t>(right, x + 1);
        }
    }
    if (top < 0) return Rect{0, 0, 0, 0};
    // The right edge is exclusive and gains one column only below width - 1. At width 17 and
    // height 9, a lone pixel at (5, 3) gives left 5 and right 6, widened to 7, and so the
    // rectangle {4, 2, 3, 7}; a pixel at x 15 keeps right at 16.
    if (right < std::int64_t{width} - 1) right += 1;
    const std::int64_t x = std::max<std::int64_t>(left - 1, 0);
    const std::int64_t y = std::max<std::int64_t>(top - 1, 0);
    // The height runs to the mask's bottom row, however high the last visible pixel lies.
    return Rect{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), static_cast<std::int32_t>(right - x),
                static_cast<std::int32_t>(height - y)};
}

TEST(PictureRows, MaskRectMatchesThePlainRuleAtOddWidthsAndEdges) {
    std::mt19937 random(3);
    for (std::uint32_t width : {1u, 2u, 15u, 17u, 33u, 70u, 131u}) {
        for (std::uint32_t height : {1u, 2u, 9u}) {
            // Small blobs of visible pixels anywhere, edges included; later rows reaching further
            // left or right than earlier ones are what the narrowing scan must not miss.
            for (int round = 0; round < 40; ++round) {
                std::vector<std::uint8_t> mask(std::size_t{width} * height, 0);
                // Zero to three dots, so some masks stay empty and must give the all-zero
                // rectangle.
                const int dots = static_cast<int>(random() % 4);
                for (int d = 0; d < dots; ++d) {
                    // A third of the dots go to the first or last column, where the one-pixel
                    // margin has to be clamped.
                    const std::uint32_t x = random() % 3 == 0 ? (random() % 2 ? 0 : width - 1) : random() % width;
                    mask[std::size_t{random() % height} * width + x] = static_cast<std::uint8_t>(1 + random() % 255);
                }
                EXPECT_EQ(dwq::mask_rect(mask.data(), width, height), reference_mask_rect(mask, width, height))
                    << width << "x" << height << " round " << round;
            }
        }
    }
}

}  // namespace
}  // namespace corvale
