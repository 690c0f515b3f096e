#pragma once

// PNG, JPEG and BMP decoding into 0x00RRGGBB words and an alpha mask. libpng and libjpeg-turbo
// do the work for PNG and JPEG; BMP is read here. Each row's alpha is split off as soon as the
// decoder has written the row, while it is in cache. Internal to the component: dwq turns
// failures into its errors.

#include <cstdint>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "corvale/core/bytes.hpp"

namespace corvale::codecs {

enum class Format { Png, Jpeg, Bmp };

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
    std::vector<std::uint8_t> mask;     // the alpha of each pixel; empty when every pixel is opaque
};

// The size of the picture the rows are decoded into, the file's own when zero. A file larger
// than it is cut at the right and the bottom; a smaller one fills its top-left corner and leaves
// the rest black and, when the part filled is not opaque, transparent. The mask is kept only in
// that case: a cut that is opaque has none. Rows go straight into the picture's pixels, so its
// one buffer is all the pixel memory a decode takes (a row of scratch aside).
struct Frame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct Failure {
    std::string message;  // the decoder's own text
    bool too_large = false;  // the header's size broke the limits; nothing was allocated
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// Whether a picture of width x height stays within the limits (at least 1x1).
inline bool fits(std::int64_t width, std::int64_t height, std::int64_t max_side, std::int64_t max_pixels) {
    return width >= 1 && height >= 1 && width <= max_side && height <= max_side && width * height <= max_pixels;
}

// Sizes are checked against the limits right after the header, before pixel memory is taken.
// `frame` applies to PNG and JPEG; a BMP is always decoded at its own size.
tl::expected<Image, Failure> decode(ByteView bytes, Format format, std::int64_t max_side, std::int64_t max_pixels,
                                    Frame frame = {});

}  // namespace corvale::codecs
