/*
 * Turns the bytes of a picture file into a Picture: pixels, an optional mask and the visible
 * rectangle. The leading bytes decide the path: PNG, JPEG and BMP files go through decode_plain to
 * the shared codecs, and other input of at least 64 bytes is read as a container whose type
 * character selects the payload decoder. A mask block may follow the payload, so the payload
 * decoder has to report where it ended. check_head applies similar signature tests to the start of
 * a file alone, so that a picture over the size limits can be refused before the rest is read.
 */
#include "corvale/archive/dwq.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "image_codecs.hpp"
#include "picture_rows.hpp"
#include "corvale/core/le.hpp"
#include "corvale/core/large_pages.hpp"

namespace corvale::dwq {


namespace {

constexpr std::size_t kHeaderSize = 64;

EngineError container_error(std::string message) { return EngineError::invalid_format("dwq", std::move(message)); }

std::string dims_text(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Reads `height` rows of the run-length, row-delta coded index stream that type-'3' pictures
// and every mask use, handing each finished row to `emit`. Returns the position after the last
// byte consumed. A short stream is not an error: what it does not reach stays 0.
template <typename Emit>
std::size_t unpack_rows(ByteView stream, std::size_t pos, std::uint32_t width, std::uint32_t height, Emit&& emit) {
    // Holds the row above, already decoded. It starts as zeros, so the first row's literals are
    // their own values.
    std::vector<std::uint8_t> previous(width, 0);
    std::vector<std::uint8_t> row(width, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        // After the swap below this buffer still holds the row from two lines up. Without the
        // clearing, a stream that ends early would leave those old indices in place of 0.
        std::fill(row.begin(), row.end(), 0);
        std::uint32_t x = 0;
        while (x < width && pos < stream.size()) {
            const std::uint8_t value = stream[pos++];
            if (value != 0) {
                // A non-zero byte is the XOR with the index above. An index equal to the one above
                // would give 0, so it is coded as a run instead. With 7, 7, 9 above, the bytes 0,
                // 2, 4 give 7, 7, 13.
                row[x] = value ^ previous[x];
                ++x;
                continue;
            }
            if (pos >= stream.size()) break;
            // The run is cut at the row's end, so it never carries over into the next row. A run
            // of 0 consumes its two bytes and leaves x where it was.
            const std::uint32_t run = std::min<std::uint32_t>(stream[pos++], width - x);
            for (std::uint32_t i = 0; i < run; ++i, ++x) row[x] = previous[x];
        }
        emit(y, row.data());
        std::swap(previous, row);
    }
    return pos;
}

// Palette entries used, as the headers of the payload and of the mask give it (0 means 256).
std::uint64_t palette_entries(ByteView block) {
    // Reads bytes 46 to 49, so callers check for the 54 header bytes first.
    const std::uint32_t entries = le::load_u32(block.data() + 46);
    return entries == 0 ? 256 : entries;
}

struct BmpPayload {
    std::size_t end = 0;  // where the mask starts
};

// Fills picture.pixels from a BMP-like payload and returns the offset just past the pixel data,
// where a mask block may begin. With `packed` the rows are the coded index stream, otherwise they
// are plain rows padded to four bytes. Width and height come from the container, not from the
// payload's own header.
Result<BmpPayload> decode_bmp(ByteView payload, std::uint32_t width, std::uint32_t height, bool packed,
                              Picture& picture) {
    auto error = [](std::string message) { return EngineError::invalid_format("dwq/bmp", std::move(message)); };
    if (payload.size() < 54) return fail(error("BMP header too small"));
    const std::uint16_t bits = le::load_u16(payload.data() + 28);
    const std::uint64_t entries = palette_entries(payload);
    // Computed in 64 bits, so a huge entry count cannot wrap past the size check below. A count of
    // 0 becomes 256 and puts the data at 54 + 1024 = 1078.
    const std::uint64_t data_start = bits < 9 ? 54 + 4 * entries : 54;
    if (payload.size() < data_start) return fail(error("truncated BMP palette"));

    std::uint32_t palette[256] = {};
    if (bits < 9) {
        // Indices are single bytes, so no more than 256 entries can be used; a larger count still
        // moves data_start. Indices beyond a shorter palette find 0, which is black.
        for (std::uint64_t i = 0; i < std::min<std::uint64_t>(entries, 256); ++i) {
            const std::uint8_t* e = payload.data() + 54 + 4 * i;
            palette[i] = static_cast<std::uint32_t>(e[2]) << 16 | static_cast<std::uint32_t>(e[1]) << 8 | e[0];
        }
    }

    if (packed) {
        large_pages::assign(picture.pixels, std::size_t{width} * height, 0u);
        std::uint32_t* pixels = picture.pixels.data();
        const std::size_t end = unpack_rows(payload, data_start, width, height,
                                            [&](std::uint32_t y, const std::uint8_t* row) {
                                                std::uint32_t* out = pixels + std::size_t{y} * width;
                                                for (std::uint32_t x = 0; x < width; ++x) out[x] = palette[row[x]];
                                            });
        return BmpPayload{end};
    }

    // Rows are padded to a multiple of four bytes: at width 5 an indexed row takes 8 bytes and a
    // true-colour row takes 16.
    const std::uint64_t stride = bits < 9 ? (std::uint64_t{width} + 3) & ~std::uint64_t{3}
                                          : (std::uint64_t{width} * 3 + 3) & ~std::uint64_t{3};
    const std::uint64_t need = stride * height;
    const std::uint64_t have = payload.size() - data_start;
    if (have < need) {
        return fail(error("pixel data too short: need " + std::to_string(need) + ", have " + std::to_string(have)));
    }
    // Checked first, so a header that promises more rows than the file holds costs nothing.
    large_pages::assign(picture.pixels, std::size_t{width} * height, 0u);
    std::uint32_t* pixels = picture.pixels.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        // Rows are taken top to bottom as stored. The container's height sign has already been
        // dropped by the caller and flips nothing.
        const std::uint8_t* in = payload.data() + data_start + stride * y;
        std::uint32_t* out = pixels + std::size_t{y} * width;
        if (bits < 9) {
            for (std::uint32_t x = 0; x < width; ++x) out[x] = palette[in[x]];
        } else {
            // Unlike the palette, true-colour rows are stored red first.
            for (std::uint32_t x = 0; x < width; ++x, in += 3) {
                out[x] = static_cast<std::uint32_t>(in[0]) << 16 | static_cast<std::uint32_t>(in[1]) << 8 | in[2];
            }
        }
    }
    return BmpPayload{static_cast<std::size_t>(data_start + need)};
}

// Decodes a mask block: a 54-byte header, a palette and an index stream in the coded row form,
// whatever the payload's type was. The third byte of each palette entry is the mask value for that
// index. picture.mask is set only at the end, so a failure leaves it as it was.
Status decode_mask(ByteView block, std::uint32_t width, std::uint32_t height, Picture& picture) {
    auto error = [](std::string message) { return EngineError::invalid_format("dwq/mask", std::move(message)); };
    if (block.size() < 54) return fail(error("mask BMP header too small"));
    const std::uint64_t entries = palette_entries(block);
    const std::uint64_t data_start = 54 + 4 * entries;
    if (block.size() < data_start) return fail(error("truncated mask palette"));
    std::uint8_t values[256] = {};
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(entries, 256); ++i) values[i] = block[54 + 4 * i + 2];

    std::vector<std::uint8_t> mask;
    large_pages::resize(mask, std::size_t{width} * height);
    // unpack_rows emits every row even when the stream is short, so each byte of the mask gets
    // written. Positions the stream does not reach take the value of index 0.
    unpack_rows(block, data_start, width, height, [&](std::uint32_t y, const std::uint8_t* row) {
        std::uint8_t* out = mask.data() + std::size_t{y} * width;
        for (std::uint32_t x = 0; x < width; ++x) out[x] = values[row[x]];
    });
    picture.mask = std::move(mask);
    return {};
}

// Turns the codec's empty vector into nullopt, because the code that chooses the visible rectangle
// asks whether a mask exists, not whether it has bytes.
std::optional<std::vector<std::uint8_t>> take_mask(codecs::Image& image) {
    if (image.mask.empty()) return std::nullopt;
    return std::move(image.mask);
}

// Decodes a file that is an ordinary picture. No frame is passed, so the picture takes the image's
// own size, and the visible rectangle comes from the mask if there is one.
Result<Picture> decode_plain(ByteView bytes, codecs::Format format) {
    auto decoded = codecs::decode(bytes, format, kMaxSide, kMaxPixels);
    if (!decoded) {
        const codecs::Failure& failure = decoded.error();
        // A size failure carries the dimensions and no message, so its text is built here.
        if (failure.too_large) {
            return fail(EngineError::invalid_format("dwq/image", "dimensions out of bounds: " +
                                                                     dims_text(failure.width, failure.height)));
        }
        return fail(EngineError::invalid_format("dwq/image", failure.message));
    }
    codecs::Image& image = *decoded;
    Picture picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.pixels = std::move(image.pixels);
    picture.mask = take_mask(image);
    picture.visible = picture.mask ? mask_rect(picture.mask->data(), picture.width, picture.height)
                                   : Rect{0, 0, static_cast<std::int32_t>(picture.width),
                                          static_cast<std::int32_t>(picture.height)};
    return picture;
}

// The payload is decoded into the container's own size (cut, or placed top-left), so the
// picture's buffers are the only pixel memory the load takes.
Status decode_payload_image(ByteView bytes, codecs::Format format, Picture& picture) {
    const char* kind = format == codecs::Format::Png ? "dwq/png" : "dwq/jpeg";
    // The picture's width and height serve as the frame and must therefore be set before this
    // call.
    auto decoded = codecs::decode(bytes, format, kMaxSide, kMaxPixels, codecs::Frame{picture.width, picture.height});
    if (!decoded) {
        const codecs::Failure& failure = decoded.error();
        if (failure.too_large) {
            return fail(EngineError::invalid_format(kind, "dimensions out of bounds: " +
                                                              dims_text(failure.width, failure.height)));
        }
        return fail(EngineError::invalid_format(kind, failure.message));
    }
    codecs::Image& image = *decoded;
    picture.pixels = std::move(image.pixels);
    // A mask found here comes from the image's own alpha. For type '7' the mask block decoded
    // afterwards replaces whatever is stored.
    picture.mask = take_mask(image);
    return {};
}

// Hostile margins must not hand the drawing code a rectangle outside the picture or with a
// negative size, so the margin rectangle is clipped to the picture.
Rect margin_rect(std::int64_t top, std::int64_t left, std::int64_t right, std::int64_t bottom, std::int64_t width,
                 std::int64_t height) {
    // At width 100, margins of 10 left and 20 right give x0 = 10, x1 = 80 and a width of 70.
    // Margins of 90 and 30 cross: x1 would be 70 but is raised to x0 = 90, which leaves a width of
    // 0.
    const std::int64_t x0 = std::clamp<std::int64_t>(left, 0, width);
    const std::int64_t y0 = std::clamp<std::int64_t>(top, 0, height);
    const std::int64_t x1 = std::clamp<std::int64_t>(width - right, x0, width);
    const std::int64_t y1 = std::clamp<std::int64_t>(height - bottom, y0, height);
    return Rect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x1 - x0),
                static_cast<std::int32_t>(y1 - y0)};
}

// Needs at least kHeaderSize bytes, which decode checks, since the header fields are read here
// without further tests. Dimensions are validated before any payload decoder runs, because those
// allocate by width times height.
Result<Picture> decode_container(ByteView b) {
    const std::int32_t width = le::load_i32(b.data() + 36);
    const std::int32_t height = le::load_i32(b.data() + 40);
    if (width <= 0 || height == 0) {
        return fail(container_error("invalid dimensions: " + dims_text(width, height)));
    }
    // Widened before negating, since the lowest 32-bit value has no positive counterpart in 32
    // bits.
    const std::int64_t h = height < 0 ? -static_cast<std::int64_t>(height) : height;
    if (!codecs::fits(width, h, kMaxSide, kMaxPixels)) {
        return fail(container_error("dimensions out of bounds: " + dims_text(width, h)));
    }

    Picture picture;
    picture.width = static_cast<std::uint32_t>(width);
    picture.height = static_cast<std::uint32_t>(h);
    const ByteView payload = b.subspan(kHeaderSize);
    const char type = static_cast<char>(b[57]);

    bool has_mask_block = false;
    std::size_t mask_start = 0;
    if (type == '5' || type == '7') {
        // A negative length reads as a huge one, which the payload size then limits.
        const auto length = static_cast<std::uint64_t>(static_cast<std::int64_t>(le::load_i32(b.data() + 32)));
        // A length of -1 becomes the largest 64-bit value, so the JPEG then takes the whole
        // payload.
        const std::size_t jpeg_len = static_cast<std::size_t>(std::min<std::uint64_t>(length, payload.size()));
        CORVALE_TRY_VOID(decode_payload_image(payload.first(jpeg_len), codecs::Format::Jpeg, picture));
        has_mask_block = type == '7';
        mask_start = jpeg_len;
    } else if (type == '8') {
        CORVALE_TRY_VOID(decode_payload_image(payload, codecs::Format::Png, picture));
    } else {
        // Every type character not handled above lands here. Only '3' has packed rows, and only
        // '2' and '3' are followed by a mask block.
        const BmpPayload bmp = CORVALE_TRY(decode_bmp(payload, picture.width, picture.height, type == '3', picture));
        has_mask_block = type == '2' || type == '3';
        mask_start = bmp.end;
    }
    if (has_mask_block) {
        // When the pixel data uses up the payload, the block is empty and decode_mask reports a
        // header that is too small.
        CORVALE_TRY_VOID(decode_mask(payload.subspan(std::min(mask_start, payload.size())), picture.width,
                                     picture.height, picture));
    }

    // The margins in the header count only when there is a mask and byte 58 is 'A'. Otherwise the
    // rectangle is the whole picture or is measured from the mask.
    if (!picture.mask) {
        picture.visible = Rect{0, 0, width, static_cast<std::int32_t>(h)};
    } else if (b[58] == 'A') {
        picture.visible = margin_rect(le::load_i32(b.data() + 16), le::load_i32(b.data() + 20), le::load_i32(b.data() + 24),
                                      le::load_i32(b.data() + 28), width, h);
    } else {
        picture.visible = mask_rect(picture.mask->data(), picture.width, picture.height);
    }
    return picture;
}

}  // namespace

// Measures the visible part of a mask and widens it by a pixel at the left, top and right where
// there is room; the bottom always reaches the picture's end. In a 10 by 20 mask with bounds left
// 3, right 6 and top 4, the result is x 2, y 3, width 5, height 17.
Rect mask_rect(const std::uint8_t* mask, std::uint32_t width, std::uint32_t height) {
    picture_rows::MaskBounds bounds(width);
    for (std::uint32_t y = 0; y < height; ++y) bounds.add_row(mask + std::size_t{y} * width, y);
    const std::uint32_t top = bounds.top();
    const auto left = static_cast<std::uint32_t>(bounds.left());
    auto right = static_cast<std::uint32_t>(bounds.right());  // one past the last visible column
    // Nothing visible: an empty rectangle, never a negative width.
    if (right == 0) return Rect{0, 0, 0, 0};
    if (right < width - 1) right += 1;
    const std::uint32_t x = left == 0 ? 0 : left - 1;
    const std::uint32_t y = top == 0 ? 0 : top - 1;
    return Rect{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), static_cast<std::int32_t>(right - x),
                static_cast<std::int32_t>(height - y)};
}

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// PNG stores its integers big-endian, so the little-endian loaders do not fit. Each byte is
// widened before shifting to keep the top one out of a signed int's sign bit.
std::uint32_t load_be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The frame size of a JPEG from its first start-of-frame marker inside the head; none when the
// head ends first or the stream is not a plain marker sequence.
std::optional<std::pair<std::int64_t, std::int64_t>> jpeg_frame_size(ByteView head) {
    // Skips the two-byte start-of-image marker, which check_head has already matched.
    std::size_t pos = 2;
    while (pos + 4 <= head.size()) {
        if (head[pos] != 0xFF) return std::nullopt;
        const std::uint8_t marker = head[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        const std::size_t length = (std::size_t{head[pos + 2]} << 8) | head[pos + 3];
        // 0xC0 to 0xCF are frame headers except 0xC4 (Huffman tables), 0xC8 (reserved) and 0xCC
        // (arithmetic conditioning).
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Two marker bytes, two of length, one of sample precision, then height and width at
            // two bytes each make nine.
            if (pos + 9 > head.size()) return std::nullopt;
            const std::int64_t height = (std::int64_t{head[pos + 5]} << 8) | head[pos + 6];
            const std::int64_t width = (std::int64_t{head[pos + 7]} << 8) | head[pos + 8];
            return std::pair{width, height};
        }
        // After a start of scan comes entropy-coded data, which cannot be walked by segment
        // lengths. A length below 2 would not even cover its own two bytes.
        if (marker == 0xD9 || marker == 0xDA || length < 2) return std::nullopt;
        // The length includes its own two bytes but not the marker: a segment of length 16 at
        // position 2 puts the next marker at 20.
        pos += 2 + length;
    }
    return std::nullopt;
}

Status check_size(const char* kind, std::int64_t width, std::int64_t height) {
    // A zero height stays for the decoder's own message; only a size it would refuse for its
    // limits stops the read here.
    if (width <= 0 || height <= 0) return {};
    if (codecs::fits(width, height, kMaxSide, kMaxPixels)) return {};
    return fail(EngineError::invalid_format(kind, "dimensions out of bounds: " + dims_text(width, height)));
}

}  // namespace

// Success means only that nothing in the head rules the picture out. A head too short to show a
// size also succeeds, and decode gives the real verdict later.
Status check_head(ByteView head) {
    const std::size_t n = head.size();
    // The signature, the chunk length and the chunk type fill 16 bytes; width and height follow,
    // hence 24 bytes.
    if (n >= 24 && std::memcmp(head.data(), kPngSignature, 8) == 0) {
        return check_size("dwq/image", load_be32(head.data() + 16), load_be32(head.data() + 20));
    }
    if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
        if (const auto size = jpeg_frame_size(head)) return check_size("dwq/image", size->first, size->second);
        // A JPEG whose size is not in the head must stop here, or its bytes would be read below as
        // a container header.
        return {};
    }
    if (n >= 54 && head[0] == 'B' && head[1] == 'M') {
        const std::int64_t height = le::load_i32(head.data() + 22);
        return check_size("dwq/image", le::load_i32(head.data() + 18), height < 0 ? -height : height);
    }
    if (n >= kHeaderSize) {
        const std::int32_t width = le::load_i32(head.data() + 36);
        const std::int32_t height = le::load_i32(head.data() + 40);
        if (width <= 0 || height == 0) return fail(container_error("invalid dimensions: " + dims_text(width, height)));
        return check_size("dwq", width, height < 0 ? -std::int64_t{height} : height);
    }
    return {};
}

// The order of the tests matters: the length test for 2 bytes or fewer makes the three-byte JPEG
// comparison possible, and the container comes last because it has no signature test. Input
// starting with 'BM' but shorter than 54 bytes ends as too small.
Result<Picture> decode(ByteView bytes) {
    const std::size_t n = bytes.size();
    if (n >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0) return decode_plain(bytes, codecs::Format::Png);
    if (n <= 2) return fail(container_error("file too small: " + std::to_string(n) + " bytes"));
    if (bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return decode_plain(bytes, codecs::Format::Jpeg);
    if (n >= 54 && bytes[0] == 'B' && bytes[1] == 'M') return decode_plain(bytes, codecs::Format::Bmp);
    if (n < kHeaderSize) return fail(container_error("file too small: " + std::to_string(n) + " bytes"));
    return decode_container(bytes);
}

}  // namespace corvale::dwq
