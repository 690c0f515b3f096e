/*
 * Decodes PNG through libpng, JPEG through the libjpeg interface and BMP by hand into an Image of
 * 32-bit pixels, with alpha split off into a separate mask. Each decoder reads the dimensions
 * first and tests them with `fits` before it allocates pixels. PNG and JPEG rows pass through
 * RowPlacer, which cuts or pads the image to the requested frame. Both libraries report errors by
 * longjmp, so decode_png and decode_jpeg own the buffers, and the inner functions return false
 * with either a message or the oversized flag set.
 */
#include "image_codecs.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>

#include <jpeglib.h>
#include <png.h>

#include "corvale/core/le.hpp"
#include "corvale/core/large_pages.hpp"
#include "picture_rows.hpp"

namespace corvale::codecs {


namespace {

// Carries the dimensions instead of a message, so the caller can word the error itself.
Failure too_large(std::int64_t width, std::int64_t height) {
    Failure failure;
    failure.too_large = true;
    failure.width = width;
    failure.height = height;
    return failure;
}

Failure failed(std::string message) {
    Failure failure;
    failure.message = std::move(message);
    return failure;
}

// ---- PNG -------------------------------------------------------------------------------------

struct PngSource {
    // Borrowed from the caller's view, which has to outlive the decode. The same struct serves
    // libpng as both its read source and its error target.
    const std::uint8_t* data;
    std::size_t size;
    // Stays at or below `size`, because png_read_memory checks the remainder before it advances.
    std::size_t pos;
    char message[256];
};

// libpng requires that an error handler does not return. The text is copied into the caller's
// PngSource, cut to fit, and control jumps to the setjmp in png_decode_into.
void png_fail(png_structp png, png_const_charp message) {
    auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(source->message, sizeof source->message, "%s", message ? message : "PNG decoding failed");
    png_longjmp(png, 1);
}

// Without a handler of its own the library would print warnings to stderr.
void png_ignore_warning(png_structp, png_const_charp) {}

void png_read_memory(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // Comparing with the remainder avoids the overflow that adding length to pos could cause. At
    // size 100 and position 90, a request for 20 bytes exceeds the 10 left, and png_error does not
    // return.
    if (length > source->size - source->pos) png_error(png, "unexpected end of PNG data");
    std::memcpy(out, source->data + source->pos, length);
    source->pos += length;
}

// Where a decoder's rows go: straight into the picture's own pixels where they fit, through a
// scratch row where the image is wider than the picture (its first columns copied over) or runs
// below it (decoded, so that a damaged row fails as it would, and dropped).
class RowPlacer {
public:
    // A frame side of 0 means the image's own size on that side. The constructor already sets the
    // image's width and height to those of the picture, and it keeps references, so the image and
    // the scratch vector must outlive the placer.
    RowPlacer(std::uint32_t image_width, std::uint32_t image_height, Frame frame, Image& image,
              std::vector<std::uint32_t>& scratch)
        : image_width_(image_width),
          image_height_(image_height),
          width_(frame.width == 0 ? image_width : frame.width),
          height_(frame.height == 0 ? image_height : frame.height),
          image_(image),
          scratch_(scratch) {
        image.width = width_;
        image.height = height_;
        // The scratch row is as wide as the image, not the picture, since the decoders write whole
        // image rows.
        if (image_width_ > width_ || image_height_ > height_) scratch_.assign(image_width_, 0u);
    }

    std::uint32_t image_width() const { return image_width_; }
    std::uint32_t image_height() const { return image_height_; }
    // The overlap of image and picture. An image of 100 by 50 in a frame of 80 by 60 gives 80
    // columns and 50 rows: each row passes through the scratch row, and the picture's last ten
    // rows stay black.
    std::uint32_t cols() const { return std::min(image_width_, width_); }
    std::uint32_t rows() const { return std::min(image_height_, height_); }
    bool kept(std::uint32_t y) const { return y < height_; }
    // Depends on width alone: an image no wider than the picture can be written in place, and the
    // columns to its right keep their zeros.
    bool direct() const { return image_width_ <= width_; }
    std::uint32_t* scratch() { return scratch_.data(); }
    std::uint32_t* picture_row(std::uint32_t y) { return image_.pixels.data() + std::size_t{y} * width_; }

    picture_rows::AlphaSplitter splitter(picture_rows::AlphaSplitter::Order order) const {
        return picture_rows::AlphaSplitter(width_, height_, order, cols(), rows());
    }

    // For decoders that write each row once, top to bottom: the pixels grow a row at a time,
    // just before the decoder writes it, so the row's zeroing, the decoder's write and the
    // alpha's split all meet it in cache.
    void reserve() {
        // Emptied first because next_row appends, and its positions are right only when counting
        // starts at zero. Reserving the whole picture keeps that growth from moving the rows
        // already written.
        image_.pixels.clear();
        large_pages::reserve(image_.pixels, std::size_t{width_} * height_);
    }
    // Where row y of the image is to be written. Rows are asked for in order after `reserve`.
    std::uint32_t* next_row(std::uint32_t y) {
        // A dropped row must not grow the pixels, or they would end up larger than the picture.
        if (!kept(y)) return scratch();
        // Each call adds exactly one row, so picture_row(y) is inside the vector only if every
        // earlier kept row was asked for once and in order.
        image_.pixels.resize(image_.pixels.size() + width_);
        return direct() ? picture_row(y) : scratch();
    }
    // Row y was written where `next_row` said: its kept part moves into the picture, which is
    // returned (null when the row is dropped).
    std::uint32_t* finish_row(std::uint32_t y) {
        if (!kept(y)) return nullptr;
        std::uint32_t* row = picture_row(y);
        // The scratch row is used here only when the image is wider than the picture, so it holds
        // at least width_ pixels to copy.
        if (!direct()) std::copy_n(scratch(), width_, row);
        return row;
    }
    // The picture's rows never written stay black.
    void complete() { image_.pixels.resize(std::size_t{width_} * height_); }

    // For decoders that write every row again on each pass: the whole picture at once.
    void assign() { large_pages::assign(image_.pixels, std::size_t{width_} * height_, 0u); }

private:
    std::uint32_t image_width_;
    std::uint32_t image_height_;
    std::uint32_t width_;
    std::uint32_t height_;
    Image& image_;
    std::vector<std::uint32_t>& scratch_;
};

// Everything with a destructor lives in the caller, so the error longjmp skips none.
bool png_decode_into(PngSource& source, std::int64_t max_side, std::int64_t max_pixels, Frame frame, Image& image,
                     std::vector<std::uint32_t>& scratch, std::optional<picture_rows::AlphaSplitter>& splitter,
                     bool& oversized) {
    // The source is passed as the error pointer, which is how png_fail finds it.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, png_fail, png_ignore_warning);
    if (!png) {
        std::snprintf(source.message, sizeof source.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Library errors from here on come back as a non-zero setjmp, with the message already stored.
    // Neither png nor info is assigned between the setjmp and a later jump, so both still hold
    // valid values for the cleanup.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, png_read_memory);
    png_read_info(png, info);
    const std::int64_t width = png_get_image_width(png, info);
    const std::int64_t height = png_get_image_height(png, info);
    if (!fits(width, height, max_side, max_pixels)) {
        // The image's width and height merely carry the refused size back to decode_png here; no
        // pixels exist yet.
        oversized = true;
        image.width = static_cast<std::uint32_t>(width);
        image.height = static_cast<std::uint32_t>(height);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    const int color = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // These requests bring every colour type to 8 bits per channel and four bytes per pixel:
    // palettes and grey become RGB, transparency entries become alpha, 16-bit samples lose their
    // low byte, and the filler below stands in where there is no alpha.
    if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // R, G, B, A in memory: the split below turns the words into 0x00RRGGBB, cheaper than the
    // library's own byte swap as a pass of its own.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    // Must follow all the transformation requests, since it fixes the row layout that the next
    // check asks for.
    png_read_update_info(png, info);
    // The rows are written into 32-bit words, so any other row size would overrun or misplace
    // them. A width of 10 has to give 40 bytes.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) {
        png_error(png, "unexpected row size after conversion");
    }
    // Holds only numbers and references, so an error jump past it skips no cleanup. The splitter,
    // by contrast, is built inside the caller's optional.
    RowPlacer place(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), frame, image, scratch);
    picture_rows::AlphaSplitter& alpha = splitter.emplace(place.splitter(picture_rows::AlphaSplitter::Order::Rgba));
    if (passes == 1) {
        // Row by row, so the alpha is split off while the row is in cache.
        place.reserve();
        for (std::uint32_t y = 0; y < place.image_height(); ++y) {
            png_read_row(png, reinterpret_cast<png_bytep>(place.next_row(y)), nullptr);
            // Rows below the picture return null and never reach the splitter, but they have been
            // decoded all the same.
            if (std::uint32_t* row = place.finish_row(y)) alpha.row(row, y);
        }
        place.complete();
    } else {
        // Each pass adds its pixels to the rows, so they are only final after the last one: a
        // row decoded through the scratch row takes what the picture holds of it there first.
        place.assign();
        for (int pass = 0; pass < passes; ++pass) {
            for (std::uint32_t y = 0; y < place.image_height(); ++y) {
                if (!place.kept(y)) {
                    png_read_row(png, reinterpret_cast<png_bytep>(place.scratch()), nullptr);
                } else if (place.direct()) {
                    png_read_row(png, reinterpret_cast<png_bytep>(place.picture_row(y)), nullptr);
                } else {
                    // The library merges a pass into what the row already holds, so the kept
                    // columns are put back first. Columns beyond them may hold leftovers of other
                    // rows, which finish_row does not copy.
                    std::copy_n(place.picture_row(y), place.cols(), place.scratch());
                    png_read_row(png, reinterpret_cast<png_bytep>(place.scratch()), nullptr);
                    place.finish_row(y);
                }
            }
        }
        // Splitting changes the pixel words, so doing it between passes would make the next pass
        // merge into converted pixels.
        for (std::uint32_t y = 0; y < place.rows(); ++y) alpha.row(place.picture_row(y), y);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

tl::expected<Image, Failure> decode_png(ByteView bytes, std::int64_t max_side, std::int64_t max_pixels, Frame frame) {
    PngSource source{bytes.data(), bytes.size(), 0, {}};
    Image image;
    std::vector<std::uint32_t> scratch;
    std::optional<picture_rows::AlphaSplitter> splitter;
    bool oversized = false;
    if (!png_decode_into(source, max_side, max_pixels, frame, image, scratch, splitter, oversized)) {
        // Tested first, because the size refusal leaves no message behind.
        if (oversized) return tl::unexpected(too_large(image.width, image.height));
        return tl::unexpected(failed(source.message));
    }
    // The optional is filled here: png_decode_into returns true only after it has built the
    // splitter.
    image.mask = splitter->take();
    return image;
}

// ---- JPEG ------------------------------------------------------------------------------------

// Progressive files may hold any number of scans, each a full pass over the coefficients;
// real encoders write about ten.
constexpr int kMaxJpegScans = 256;

struct JpegErrors {
    // Has to stay the first member. The library hands back only a pointer to the manager, and the
    // handlers cast it to the whole struct.
    jpeg_error_mgr manager;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    // The library's formatter needs room for JMSG_LENGTH_MAX characters.
    char message[JMSG_LENGTH_MAX + 32];
};

// Like its PNG counterpart this must not return: it formats the library's message and jumps to the
// setjmp in jpeg_decode_into.
void jpeg_fail(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

// Also swallows warnings about damaged data, so the library carries on with what it can recover
// instead of stopping.
void jpeg_ignore_message(j_common_ptr, int) {}

// The library calls this repeatedly while it works, including while it reads the scans of a
// progressive file, so the limit takes effect in the middle of a call. Scan 257 ends the decode.
void jpeg_limit_scans(j_common_ptr cinfo) {
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (cinfo->is_decompressor && dinfo->input_scan_number > kMaxJpegScans) {
        auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
        std::snprintf(errors->message, sizeof errors->message, "too many progressive scans");
        std::longjmp(errors->jump, 1);
    }
}

bool jpeg_decode_into(ByteView bytes, std::int64_t max_side, std::int64_t max_pixels, Frame frame, JpegErrors& errors,
                      jpeg_decompress_struct& cinfo, Image& image, std::vector<std::uint32_t>& scratch,
                      std::vector<std::uint8_t>& cmyk_row, bool& oversized) {
    // jpeg_std_error fills in the whole manager, so the two handlers can only be replaced after
    // it.
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpeg_fail;
    errors.manager.emit_message = jpeg_ignore_message;
    // Set before the decompressor is created, because creating it can already fail. The destroy
    // call copes with that case since decode_jpeg starts cinfo as zeros.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // Attached after creation, which clears the struct apart from its error manager and client
    // data.
    errors.progress.progress_monitor = jpeg_limit_scans;
    cinfo.progress = &errors.progress;
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    // TRUE makes a stream that holds only tables an error, so an image is present once this
    // returns.
    jpeg_read_header(&cinfo, TRUE);
    const std::int64_t width = cinfo.image_width;
    const std::int64_t height = cinfo.image_height;
    if (!fits(width, height, max_side, max_pixels)) {
        oversized = true;
        image.width = static_cast<std::uint32_t>(width);
        image.height = static_cast<std::uint32_t>(height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // The library does not convert CMYK to RGB, so those files are fetched as four channels and
    // converted below. For the rest, B, G, R, X in memory reads as a word with red above green
    // above blue on a little-endian machine.
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    // The output dimensions are valid only once decompression has started.
    RowPlacer place(cinfo.output_width, cinfo.output_height, frame, image, scratch);
    place.reserve();
    // Sized for the full image row, because the library writes all of it even when the picture
    // keeps fewer columns.
    if (cmyk) cmyk_row.resize(static_cast<std::size_t>(place.image_width()) * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        const std::uint32_t y = cinfo.output_scanline;
        std::uint32_t* out = place.next_row(y);
        if (cmyk) {
            JSAMPROW row = cmyk_row.data();
            if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
            // Adobe writes CMYK inverted: each channel is already 255 minus the ink. Only the
            // columns the picture keeps are worth the arithmetic.
            const std::uint32_t n = place.kept(y) ? place.cols() : 0;
            for (std::uint32_t x = 0; x < n; ++x) {
                const std::uint8_t* p = cmyk_row.data() + 4 * x;
                const std::uint32_t k = p[3];
                // Each inverted ink scales the inverted black. Channels 200, 100, 0 with k = 128
                // give 100, 50, 0, which is the pixel 0x643200.
                out[x] = (p[0] * k / 255) << 16 | (p[1] * k / 255) << 8 | (p[2] * k / 255);
            }
            place.finish_row(y);
            continue;
        }
        // One row at a time, so the row is still in the first-level cache when the fourth byte,
        // which the library sets to 0xFF, is cleared.
        JSAMPROW row = reinterpret_cast<JSAMPROW>(out);
        // `out` has room for a full image row: next_row gives the scratch row whenever the image
        // is wider than the picture.
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
        if (std::uint32_t* kept = place.finish_row(y)) picture_rows::clear_alpha(kept, place.cols());
    }
    // If the loop stopped early, this also supplies the rows that were never asked for, as black.
    place.complete();
    // Aborting is allowed at any point, whereas finishing raises an error when rows are still
    // unread.
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Owns every buffer that the error jump must not skip. The image's mask is left untouched, as JPEG
// has no alpha.
tl::expected<Image, Failure> decode_jpeg(ByteView bytes, std::int64_t max_side, std::int64_t max_pixels, Frame frame) {
    JpegErrors errors{};
    jpeg_decompress_struct cinfo{};
    Image image;
    std::vector<std::uint32_t> scratch;
    std::vector<std::uint8_t> cmyk_row;
    bool oversized = false;
    if (!jpeg_decode_into(bytes, max_side, max_pixels, frame, errors, cinfo, image, scratch, cmyk_row, oversized)) {
        if (oversized) return tl::unexpected(too_large(image.width, image.height));
        return tl::unexpected(failed(errors.message));
    }
    return image;
}

// ---- BMP -------------------------------------------------------------------------------------

// The channel of a bit-field mask, scaled to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    // Position of the mask's lowest set bit, and below it the number of set bits that follow
    // without a gap. The mask 0x03E0 gives shift 5 and 5 bits.
    int shift = 0;
    int bits = 0;

    explicit Channel(std::uint32_t m = 0) : mask(m) {
        // A zero mask has no set bit, so the search below would run past the word. Such a channel
        // extracts as 0.
        if (!m) return;
        while (!((m >> shift) & 1)) ++shift;
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
    }
    std::uint32_t extract(std::uint32_t value) const {
        if (!mask) return 0;
        const std::uint32_t v = (value & mask) >> shift;
        // Wide channels keep their top eight bits: the 10-bit value 1023 becomes 255.
        if (bits >= 8) return v >> (bits - 8);
        const std::uint32_t max = (1u << bits) - 1;
        // Narrow channels are scaled with rounding so that full intensity reaches 255. With 5
        // bits, 31 gives 7920 / 31 = 255 and 16 gives 4095 / 31 = 132.
        return (v * 255 + max / 2) / max;
    }
};

// Decodes the 12-byte core header and headers of 40 bytes or more, with 1, 4, 8, 16, 24 or 32 bits
// per pixel and no run-length compression. Every table and the pixel data are checked against the
// file size before they are read.
tl::expected<Image, Failure> decode_bmp(ByteView b, std::int64_t max_side, std::int64_t max_pixels) {
    const std::uint64_t size = b.size();
    // The file header's 14 bytes plus the smallest information header's 12.
    if (size < 26) return tl::unexpected(failed("BMP header too small"));
    const std::uint64_t data_offset = le::load_u32(b.data() + 10);
    const std::uint64_t header = le::load_u32(b.data() + 14);
    const bool core = header == 12;
    if (!core && header < 40) return tl::unexpected(failed("unsupported BMP header size " + std::to_string(header)));
    if (14 + header > size) return tl::unexpected(failed("BMP header truncated"));

    std::int64_t width;
    std::int64_t height;
    std::uint32_t bits;
    std::uint32_t compression = 0;
    std::uint64_t colors_used = 0;
    if (core) {
        // Core headers store unsigned 16-bit sides, so such a picture is never top-down.
        width = le::load_u16(b.data() + 18);
        height = le::load_u16(b.data() + 20);
        bits = le::load_u16(b.data() + 24);
    } else {
        width = le::load_i32(b.data() + 18);
        height = le::load_i32(b.data() + 22);
        bits = le::load_u16(b.data() + 28);
        compression = le::load_u32(b.data() + 30);
        colors_used = le::load_u32(b.data() + 46);
    }
    const bool top_down = height < 0;
    // Held in 64 bits, so even the lowest 32-bit height can be negated.
    if (top_down) height = -height;
    if (!fits(width, height, max_side, max_pixels)) return tl::unexpected(too_large(width, height));

    Channel red, green, blue, alpha;
    std::uint64_t palette_start = 14 + header;
    if (compression == 3 || compression == 6) {
        if (bits != 16 && bits != 32) return tl::unexpected(failed("BMP bit fields need 16 or 32 bits per pixel"));
        // The masks sit at byte 54 in either layout: directly behind a 40-byte header, or inside a
        // longer one.
        const std::uint64_t masks_at = 14 + 40;
        // Compression 6 always brings an alpha mask; compression 3 has one only if the header is
        // long enough to contain it.
        const std::uint64_t mask_count = compression == 6 || header >= 56 ? 4 : 3;
        if (masks_at + 4 * mask_count > size) return tl::unexpected(failed("BMP bit fields truncated"));
        red = Channel(le::load_u32(b.data() + masks_at));
        green = Channel(le::load_u32(b.data() + masks_at + 4));
        blue = Channel(le::load_u32(b.data() + masks_at + 8));
        if (mask_count == 4) alpha = Channel(le::load_u32(b.data() + masks_at + 12));
        if (header == 40) palette_start += 4 * mask_count;
    } else if (compression != 0) {
        return tl::unexpected(failed("unsupported BMP compression " + std::to_string(compression)));
    } else if (bits == 16) {
        // Uncompressed 16-bit pixels are 5-5-5. The alpha mask stays zero, which the pixel loop
        // treats as opaque.
        red = Channel(0x7C00), green = Channel(0x03E0), blue = Channel(0x001F);
    }

    std::uint32_t palette[256];
    // Entries the file does not supply stay opaque black, so every index has a defined colour.
    std::fill(std::begin(palette), std::end(palette), 0xFF000000u);
    if (bits == 1 || bits == 4 || bits == 8) {
        const std::uint64_t entry_size = core ? 3 : 4;
        // A colour count of 0 means the full table for the depth, for example 16 entries at 4
        // bits.
        std::uint64_t count = colors_used == 0 ? (1u << bits) : colors_used;
        count = std::min<std::uint64_t>(count, 256);
        if (palette_start + entry_size * count > size) return tl::unexpected(failed("BMP palette truncated"));
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint8_t* e = b.data() + palette_start + entry_size * i;
            palette[i] = 0xFF000000u | static_cast<std::uint32_t>(e[2]) << 16 | static_cast<std::uint32_t>(e[1]) << 8 | e[0];
        }
    } else if (bits != 16 && bits != 24 && bits != 32) {
        return tl::unexpected(failed("unsupported BMP bit depth " + std::to_string(bits)));
    }

    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits and take 16 bytes.
    const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4;
    // The offset is compared first so that the subtraction cannot wrap. Both tests come before the
    // pixel buffer is allocated.
    if (data_offset > size || size - data_offset < stride * static_cast<std::uint64_t>(height)) {
        return tl::unexpected(failed("BMP pixel data too short"));
    }

    Image image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    large_pages::resize(image.pixels, static_cast<std::size_t>(width * height));
    // The loop below builds every pixel with alpha in the top byte, which is the order named here.
    picture_rows::AlphaSplitter split(image.width, image.height, picture_rows::AlphaSplitter::Order::Argb);
    for (std::int64_t y = 0; y < height; ++y) {
        const std::uint8_t* in = b.data() + data_offset + stride * static_cast<std::uint64_t>(y);
        // A positive height means the rows are stored bottom up: with three rows, the first stored
        // one becomes row 2.
        const std::int64_t out_row = top_down ? y : height - 1 - y;
        std::uint32_t* out = image.pixels.data() + out_row * width;
        for (std::int64_t x = 0; x < width; ++x) {
            std::uint32_t px;
            switch (bits) {
                // The highest bit is the leftmost pixel. Pixel 10 is in byte 1, shifted down by 5.
                case 1: px = palette[(in[x >> 3] >> (7 - (x & 7))) & 1]; break;
                // The high half of the byte holds the even pixel, the low half the odd one.
                case 4: px = palette[(in[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F]; break;
                case 8: px = palette[in[x]]; break;
                case 24: {
                    const std::uint8_t* p = in + 3 * x;
                    px = 0xFF000000u | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
                    break;
                }
                default: {
                    const std::uint32_t value = bits == 16 ? le::load_u16(in + 2 * x) : le::load_u32(in + 4 * x);
                    if (bits == 32 && compression == 0) {
                        px = 0xFF000000u | (value & 0x00FFFFFFu);  // the fourth byte is padding here
                    } else {
                        const std::uint32_t a = alpha.mask ? alpha.extract(value) : 255;
                        px = a << 24 | red.extract(value) << 16 | green.extract(value) << 8 | blue.extract(value);
                    }
                    break;
                }
            }
            out[x] = px;
        }
        // Takes the row's place in the picture, not its place in the file, since bottom-up files
        // deliver rows in reverse.
        split.row(out, static_cast<std::uint32_t>(out_row));
    }
    image.mask = split.take();
    return image;
}

}  // namespace

// The frame applies to PNG and JPEG only; a BMP is returned at its own size.
tl::expected<Image, Failure> decode(ByteView bytes, Format format, std::int64_t max_side, std::int64_t max_pixels,
                                    Frame frame) {
    switch (format) {
        case Format::Png: return decode_png(bytes, max_side, max_pixels, frame);
        case Format::Jpeg: return decode_jpeg(bytes, max_side, max_pixels, frame);
        case Format::Bmp: return decode_bmp(bytes, max_side, max_pixels);
    }
    // Reached only when the format holds a value other than the three cases above.
    return tl::unexpected(failed("unknown picture format"));
}

}  // namespace corvale::codecs
