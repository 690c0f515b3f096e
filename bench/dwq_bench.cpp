// Decoding a 1280x720 PNG payload through the picture container against decoding the same
// PNG with libpng alone. The container adds a header check and the split of alpha into the
// mask; it should cost a few percent at most.
#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "corvale/archive/dwq.hpp"
#include "corvale/fixtures/picture_writer.hpp"

namespace {

using namespace corvale;

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;

// A picture with smooth areas, edges and a soft alpha border, compressed like a real one.
const Bytes& png_payload() {
    static const Bytes png = [] {
        std::vector<std::uint8_t> rgba(std::size_t{kWidth} * kHeight * 4);
        std::uint32_t noise = 12345;
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                noise = noise * 1103515245u + 12345u;
                std::uint8_t* p = rgba.data() + (std::size_t{y} * kWidth + x) * 4;
                p[0] = static_cast<std::uint8_t>(x * 255 / kWidth + (noise >> 28));
                p[1] = static_cast<std::uint8_t>(y * 255 / kHeight);
                p[2] = static_cast<std::uint8_t>(((x / 40 + y / 40) % 2) ? 200 : 60);
                const std::uint32_t edge = std::min(std::min(x, kWidth - 1 - x), std::min(y, kHeight - 1 - y));
                p[3] = static_cast<std::uint8_t>(edge >= 32 ? 255 : edge * 8);
            }
        }
        return fixtures::png_file(kWidth, kHeight, rgba);
    }();
    return png;
}

const Bytes& container() {
    static const Bytes bytes = fixtures::dwq_container(
        fixtures::DwqHeader{static_cast<std::int32_t>(kWidth), static_cast<std::int32_t>(kHeight), '8'}, png_payload());
    return bytes;
}

struct Source {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

void read_memory(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (length > source->size - source->pos) png_error(png, "short");
    std::memcpy(out, source->data + source->pos, length);
    source->pos += length;
}

// The plain libpng way to get 8-bit RGBA rows out of a PNG in memory.
bool decode_with_libpng(const Bytes& bytes, std::vector<std::uint8_t>& rgba, std::vector<png_bytep>& rows) {
    Source source{bytes.data(), bytes.size(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, read_memory);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    rgba.resize(std::size_t{width} * height * 4);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = rgba.data() + std::size_t{y} * width * 4;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Like the container, each decode hands back a freshly allocated picture.
void BM_PlainLibpng(benchmark::State& state) {
    const Bytes& png = png_payload();
    for (auto _ : state) {
        std::vector<std::uint8_t> rgba;
        std::vector<png_bytep> rows;
        if (!decode_with_libpng(png, rgba, rows)) state.SkipWithError("libpng failed");
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_PlainLibpng)->Unit(benchmark::kMillisecond);

void BM_DwqPngPayload(benchmark::State& state) {
    const Bytes& bytes = container();
    for (auto _ : state) {
        auto picture = dwq::decode(bytes);
        if (!picture) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(picture);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_DwqPngPayload)->Unit(benchmark::kMillisecond);

}  // namespace
