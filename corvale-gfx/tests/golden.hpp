/*
 * Turns frames into 8-bit RGB PNG files and back, and holds a drawn frame against its stored
 * reference. The comparison copies the framebuffer into an image, loads the reference, and checks
 * readability, then size, then pixels, so the pixel loop only runs over equal dimensions. The
 * first problem found becomes the failure text. The top byte of a pixel is not stored in the file
 * and reads back as zero, yet whole 32-bit values are compared, so a frame must keep that byte
 * zero to match.
 */
#pragma once

// Golden images: a drawn frame is compared pixel for pixel with a reference PNG under the test
// data folder. On a mismatch (or a missing reference) the frame is written beside it as
// <name>-ACTUAL.png and the test fails. With CORVALE_UPDATE_GOLDENS=1 in the environment the
// reference itself is (re)written instead; see tests/data/README.md.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvale/gfx/framebuffer.hpp"

namespace corvale::golden {

// Rows are stored without padding, so pixel (x, y) is pixels[y * width + x]; write_png relies on
// the vector holding width * height entries.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
};

inline bool write_png(const std::string& path, const Image& image) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_byte> row(static_cast<std::size_t>(image.width) * 3);
    // libpng reports an error by jumping back here with a nonzero value. The row buffer and the
    // file handle are created before this point, so the jump skips no destructor and both are
    // released by the return.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.pixels[static_cast<std::size_t>(y) * image.width + x];
            // PNG wants the bytes in the order red, green, blue: 0x00C86432 becomes C8, 64, 32.
            row[x * 3 + 0] = static_cast<png_byte>(p >> 16);
            row[x * 3 + 1] = static_cast<png_byte>(p >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

inline std::optional<Image> read_png(const std::string& path) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return std::nullopt;
    // Set after the header is read, since that step fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which works out the buffer size from it. Three bytes per pixel is what the
    // loop below counts on.
    img.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, bytes.data(), 0, nullptr)) {
        png_image_free(&img);
        return std::nullopt;
    }
    Image out;
    out.width = img.width;
    out.height = img.height;
    out.pixels.resize(static_cast<std::size_t>(img.width) * img.height);
    for (std::size_t i = 0; i < out.pixels.size(); ++i)
        out.pixels[i] = (std::uint32_t{bytes[i * 3]} << 16) | (std::uint32_t{bytes[i * 3 + 1]} << 8) | bytes[i * 3 + 2];
    return out;
}

inline std::string data_path(const std::string& file, const std::string& dir = CORVALE_TEST_DATA_DIR) {
    return dir + "/" + file;
}

// Compares the frame with <dir>/<name>.png, tests/data by default.
inline void expect_matches(const std::string& name, const Framebuffer& fb,
                           const std::string& dir = CORVALE_TEST_DATA_DIR) {
    const Image actual{fb.width, static_cast<std::uint32_t>(fb.height), fb.pixels};
    const std::string reference = data_path(name + ".png", dir);
    const std::string actual_path = data_path(name + "-ACTUAL.png", dir);
    const char* update = std::getenv("CORVALE_UPDATE_GOLDENS");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(write_png(reference, actual)) << "cannot write " << reference;
        // Drops the picture left by an earlier failure, which no longer belongs to the new
        // reference.
        std::remove(actual_path.c_str());
        std::printf("golden image %s rewritten: look at it before committing\n", reference.c_str());
        return;
    }
    const std::optional<Image> expected = read_png(reference);
    std::string problem;
    if (!expected) {
        problem = "no readable reference";
    } else if (expected->width != actual.width || expected->height != actual.height) {
        problem = "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + " differs from " +
                  std::to_string(expected->width) + "x" + std::to_string(expected->height);
    } else {
        std::size_t wrong = 0, first = 0;
        for (std::size_t i = 0; i < actual.pixels.size(); ++i) {
            // The counter is only touched when the pixels differ, so `first` keeps the index of
            // the earliest mismatch while `wrong` goes on counting.
            if (actual.pixels[i] != expected->pixels[i] && wrong++ == 0) first = i;
        }
        if (wrong > 0) {
            char where[160];
            // Index back to coordinates: index 7 in a frame 6 wide is column 1, row 1.
            std::snprintf(where, sizeof where, "%zu pixels differ, first at (%zu, %zu): 0x%08X, expected 0x%08X", wrong,
                          first % actual.width, first / actual.width, actual.pixels[first], expected->pixels[first]);
            problem = where;
        }
    }
    if (problem.empty()) {
        std::remove(actual_path.c_str());
        return;
    }
    write_png(actual_path, actual);
    // A non-fatal failure, so the calling test carries on and can report further images.
    ADD_FAILURE() << "golden image " << name << ": " << problem << "; actual frame written to " << actual_path;
}

}  // namespace corvale::golden
