// A picture container whose PNG or JPEG payload is not the container's size: the payload's rows
// are decoded into the container's one buffer, cut or placed top-left, so the load takes that
// buffer and its mask once, never a picture of the payload's size beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "corvale/archive/dwq.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/picture_writer.hpp"

namespace corvale {
namespace {

constexpr std::uint32_t kSide = 1024;

// Colours that differ along both axes, and an alpha that is translucent only on the diagonal
// band given (none when `translucent` is false), so a cut can be opaque where the file is not.
std::vector<std::uint8_t> rgba(std::uint32_t w, std::uint32_t h, bool translucent) {
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const bool band = translucent && x + y > w + h - 40;
            out.insert(out.end(), {static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 3),
                                   static_cast<std::uint8_t>(x ^ y), static_cast<std::uint8_t>(band ? x & 0x7F : 255)});
        }
    }
    return out;
}

std::vector<std::uint8_t> rgb(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            out.insert(out.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0x40});
        }
    }
    return out;
}

// What a container of w x h makes of `plain` (the payload decoded at its own size): its top-left
// part, black and (when that part is not opaque) transparent where the payload does not reach.
Picture framed(const Picture& plain, std::uint32_t w, std::uint32_t h) {
    Picture out = Picture::blank(w, h);
    std::vector<std::uint8_t> mask(std::size_t{w} * h, 0);
    bool translucent = false;
    for (std::uint32_t y = 0; y < std::min(h, plain.height); ++y) {
        for (std::uint32_t x = 0; x < std::min(w, plain.width); ++x) {
            const std::size_t from = std::size_t{y} * plain.width + x;
            const std::size_t to = std::size_t{y} * w + x;
            out.pixels[to] = plain.pixels[from];
            mask[to] = plain.mask ? (*plain.mask)[from] : 255;
            translucent = translucent || mask[to] != 255;
        }
    }
    if (translucent) out.mask = std::move(mask);
    return out;
}

TEST(PictureMemory, PayloadOfAnotherSizeDecodesIntoTheContainerOnce) {
    if (!fixtures::HeapMeter::counting()) GTEST_SKIP() << "no heap meter in this build";
    const Bytes png = fixtures::png_file(kSide, kSide, rgba(kSide, kSide, true));
    const Bytes png_opaque = fixtures::png_file(kSide, kSide, rgba(kSide, kSide, false));
    const Bytes interlaced = fixtures::png_file(kSide, kSide, rgba(kSide, kSide, true), true, true);
    const Bytes jpeg = fixtures::jpeg_file(kSide, kSide, rgb(kSide, kSide), 90);
    const Bytes progressive = fixtures::jpeg_file(kSide, kSide, rgb(kSide, kSide), 90, true);
    const Bytes tiny = fixtures::png_file(1, 1, {1, 2, 3, 4});
    struct Case {
        const char* what;
        const Bytes* payload;
        char type;
        std::uint32_t width;  // the container's size
        std::uint32_t height;
    };
    const Case cases[] = {
        {"PNG, a row and a column cut", &png, '8', kSide - 1, kSide - 1},
        {"PNG, cut to its opaque part", &png, '8', kSide - 64, kSide},
        {"PNG, opaque, cut", &png_opaque, '8', kSide - 3, kSide / 2},
        {"PNG in a taller, wider container", &png, '8', kSide + 5, kSide + 1},
        {"PNG in a taller, narrower container", &png, '8', kSide - 5, kSide + 1},
        {"interlaced PNG, cut", &interlaced, '8', kSide - 7, kSide - 2},
        {"interlaced PNG in a larger container", &interlaced, '8', kSide + 3, kSide + 3},
        {"1 x 1 PNG in a large container", &tiny, '8', kSide, kSide},
        {"JPEG, cut", &jpeg, '5', kSide - 9, kSide - 1},
        {"JPEG in a larger container", &jpeg, '5', kSide + 16, kSide + 16},
        {"progressive JPEG, cut", &progressive, '5', kSide / 2, kSide - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::DwqHeader header{static_cast<std::int32_t>(c.width), static_cast<std::int32_t>(c.height), c.type};
        if (c.type == '5') header.jpeg_length = static_cast<std::int32_t>(c.payload->size());
        const Bytes file = fixtures::dwq_container(header, *c.payload);
        const auto reference = dwq::decode(*c.payload);
        ASSERT_TRUE(reference) << reference.error().display();
        const Picture expected = framed(*reference, c.width, c.height);

        std::uint64_t peak = 0;
        {
            fixtures::HeapMeter meter;
            const auto picture = dwq::decode(file);
            peak = meter.peak_bytes();
            ASSERT_TRUE(picture) << picture.error().display();
            EXPECT_EQ(picture->width, c.width);
            EXPECT_EQ(picture->height, c.height);
            EXPECT_TRUE(picture->pixels == expected.pixels);
            ASSERT_EQ(picture->mask.has_value(), expected.mask.has_value());
            if (expected.mask) {
                EXPECT_TRUE(*picture->mask == *expected.mask);
            }
        }
        const std::uint64_t kept = std::uint64_t{c.width} * c.height * (expected.mask ? 5 : 4);
        EXPECT_LE(peak, kept + kept / 4) << "kept " << kept;
    }
}

}  // namespace
}  // namespace corvale
