// Decoding 1280x720 PNG and JPEG payloads through the picture container against decoding the
// same bytes with libpng or libjpeg-turbo alone into 32-bit pixels. The container adds its
// header, the split of alpha into the mask and the mask's visible rectangle; the target is at
// most 1.03x the plain library. Each pair is timed alternately in one run and the medians'
// ratio is printed after the run.
//
// Then the costliest shapes, 4096 x 4096 pictures that compress to almost nothing (every pixel
// transparent black, or black), plain and in containers that cut them or hold a 1 x 1 PNG:
// paired with the library alone on the same payload (target 1.3x; the 1 x 1 PNG with taking and
// clearing the picture's pixels and mask alone), and with the peak heap of one load over the
// bytes of the picture it makes (target under 1.25) and the time a byte of the file and of the
// picture.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "corvale/archive/dwq.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/picture_writer.hpp"
#include "bench_support.hpp"
#include "paired_ratio.hpp"

namespace {

using namespace corvale;

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;
constexpr double kTarget = 1.03;

const std::vector<std::uint8_t>& rgba_picture() {
    static const std::vector<std::uint8_t> rgba = bench::soft_border_rgba(kWidth, kHeight);
    return rgba;
}

const Bytes& png_payload() {
    static const Bytes png = fixtures::png_file(kWidth, kHeight, rgba_picture());
    return png;
}

// The same picture's colours as an opaque PNG: no mask to make or scan.
const Bytes& opaque_png_payload() {
    static const Bytes png = fixtures::png_file(kWidth, kHeight, rgba_picture(), false);
    return png;
}

const Bytes& jpeg_payload() {
    static const Bytes jpeg = [] {
        std::vector<std::uint8_t> rgb;
        rgb.reserve(std::size_t{kWidth} * kHeight * 3);
        const auto& rgba = rgba_picture();
        for (std::size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
        return fixtures::jpeg_file(kWidth, kHeight, rgb, 90);
    }();
    return jpeg;
}

Bytes container(const Bytes& payload, char type) {
    fixtures::DwqHeader header{static_cast<std::int32_t>(kWidth), static_cast<std::int32_t>(kHeight), type};
    if (type == '5') header.jpeg_length = static_cast<std::int32_t>(payload.size());
    return fixtures::dwq_container(header, payload);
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

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpeg_fail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1); }

// The plain libjpeg-turbo way to get 32-bit pixels out of a JPEG in memory.
bool decode_with_libjpeg(const Bytes& bytes, std::vector<std::uint8_t>& pixels) {
    JpegErrors errors{};
    jpeg_decompress_struct cinfo{};
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpeg_fail;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = std::size_t{cinfo.output_width} * 4;
    pixels.resize(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Like the container, each decode hands back freshly allocated pixels.
void plain_png(benchmark::State& state, const Bytes& png) {
    std::vector<std::uint8_t> rgba;
    std::vector<png_bytep> rows;
    if (!decode_with_libpng(png, rgba, rows)) state.SkipWithError("libpng failed");
    benchmark::DoNotOptimize(rgba.data());
}

void plain_jpeg(benchmark::State& state, const Bytes& jpeg) {
    std::vector<std::uint8_t> pixels;
    if (!decode_with_libjpeg(jpeg, pixels)) state.SkipWithError("libjpeg failed");
    benchmark::DoNotOptimize(pixels.data());
}

void ours(benchmark::State& state, const Bytes& bytes) {
    auto picture = dwq::decode(bytes);
    if (!picture) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(picture);
}

void BM_DwqPngPayload_VsLibpng(benchmark::State& state) {
    const Bytes bytes = container(png_payload(), '8');
    bench::paired(state, "container PNG with alpha / libpng", kTarget, [&] { ours(state, bytes); },
                  [&] { plain_png(state, png_payload()); });
}
BENCHMARK(BM_DwqPngPayload_VsLibpng)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DwqOpaquePngPayload_VsLibpng(benchmark::State& state) {
    const Bytes bytes = container(opaque_png_payload(), '8');
    bench::paired(state, "container PNG opaque / libpng", kTarget, [&] { ours(state, bytes); },
                  [&] { plain_png(state, opaque_png_payload()); });
}
BENCHMARK(BM_DwqOpaquePngPayload_VsLibpng)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PlainPng_VsLibpng(benchmark::State& state) {
    bench::paired(state, "plain PNG file with alpha / libpng", kTarget, [&] { ours(state, png_payload()); },
                  [&] { plain_png(state, png_payload()); });
}
BENCHMARK(BM_PlainPng_VsLibpng)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DwqJpegPayload_VsLibjpeg(benchmark::State& state) {
    const Bytes bytes = container(jpeg_payload(), '5');
    bench::paired(state, "container JPEG / libjpeg-turbo", kTarget, [&] { ours(state, bytes); },
                  [&] { plain_jpeg(state, jpeg_payload()); });
}
BENCHMARK(BM_DwqJpegPayload_VsLibjpeg)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- The costliest shapes ----------------------------------------------------------------------

constexpr std::uint32_t kLargeSide = 4096;
constexpr double kLargeTarget = 1.3;

const Bytes& zero_png() {
    static const Bytes png = fixtures::png_file(
        kLargeSide, kLargeSide, std::vector<std::uint8_t>(std::size_t{kLargeSide} * kLargeSide * 4, 0));
    return png;
}

const Bytes& black_jpeg(bool progressive) {
    static const Bytes baseline = fixtures::jpeg_file(
        kLargeSide, kLargeSide, std::vector<std::uint8_t>(std::size_t{kLargeSide} * kLargeSide * 3, 0), 100, false);
    static const Bytes scans = fixtures::jpeg_file(
        kLargeSide, kLargeSide, std::vector<std::uint8_t>(std::size_t{kLargeSide} * kLargeSide * 3, 0), 100, true);
    return progressive ? scans : baseline;
}

Bytes large_container(std::uint32_t width, std::uint32_t height, char type, const Bytes& payload) {
    fixtures::DwqHeader header{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), type};
    if (type == '5') header.jpeg_length = static_cast<std::int32_t>(payload.size());
    return fixtures::dwq_container(header, payload);
}

// One more load, under the heap meter: its peak over the picture's pixels and mask, and the time a
// byte of the file and of the picture.
void load_figures(benchmark::State& state, const Bytes& file) {
    std::uint64_t peak = 0;
    std::uint64_t kept = 0;
    double seconds = 0;
    {
        fixtures::HeapMeter meter;
        const auto start = std::chrono::steady_clock::now();
        auto picture = dwq::decode(file);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = meter.peak_bytes();
        if (!picture) {
            state.SkipWithError("decode failed");
            return;
        }
        kept = picture->pixels.size() * 4 + (picture->mask ? picture->mask->size() : 0);
    }
    state.counters["peak_heap_per_picture_byte"] = static_cast<double>(peak) / static_cast<double>(kept);
    state.counters["ns_per_file_byte"] = seconds * 1e9 / static_cast<double>(file.size());
    state.counters["ns_per_picture_byte"] = seconds * 1e9 / static_cast<double>(kept);
}

void large_png(benchmark::State& state, const char* name, const Bytes& file) {
    bench::paired(state, name, kLargeTarget, [&] { ours(state, file); }, [&] { plain_png(state, zero_png()); });
    load_figures(state, file);
}

void large_jpeg(benchmark::State& state, const char* name, const Bytes& file, bool progressive) {
    bench::paired(state, name, kLargeTarget, [&] { ours(state, file); },
                  [&] { plain_jpeg(state, black_jpeg(progressive)); });
    load_figures(state, file);
}

void BM_ZeroPng_VsLibpng(benchmark::State& state) {
    large_png(state, "4096^2 transparent PNG / libpng", zero_png());
}
BENCHMARK(BM_ZeroPng_VsLibpng)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_ZeroPngCutByContainer_VsLibpng(benchmark::State& state) {
    static const Bytes file = large_container(kLargeSide - 1, kLargeSide - 1, '8', zero_png());
    large_png(state, "4096^2 transparent PNG cut by a row and column / libpng", file);
}
BENCHMARK(BM_ZeroPngCutByContainer_VsLibpng)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_ZeroPngShortOfContainer_VsLibpng(benchmark::State& state) {
    static const Bytes file = large_container(kLargeSide + 1, kLargeSide + 1, '8', zero_png());
    large_png(state, "4096^2 transparent PNG in a larger container / libpng", file);
}
BENCHMARK(BM_ZeroPngShortOfContainer_VsLibpng)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_BlackJpegCutByContainer_VsLibjpeg(benchmark::State& state) {
    static const Bytes file = large_container(kLargeSide - 1, kLargeSide - 1, '5', black_jpeg(false));
    large_jpeg(state, "4096^2 black JPEG cut by a row and column / libjpeg-turbo", file, false);
}
BENCHMARK(BM_BlackJpegCutByContainer_VsLibjpeg)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_BlackProgressiveJpeg_VsLibjpeg(benchmark::State& state) {
    large_jpeg(state, "4096^2 black progressive JPEG / libjpeg-turbo", black_jpeg(true), true);
}
BENCHMARK(BM_BlackProgressiveJpeg_VsLibjpeg)->Unit(benchmark::kMillisecond)->Iterations(8);

// A container of 4096 x 4096 around a 1 x 1 translucent PNG: no library work to speak of, so the
// floor is taking and clearing the picture's pixels and mask.
void BM_TinyPngInLargeContainer_VsClearedPicture(benchmark::State& state) {
    static const Bytes file = large_container(kLargeSide, kLargeSide, '8', fixtures::png_file(1, 1, {0, 0, 0, 0}));
    const std::size_t n = std::size_t{kLargeSide} * kLargeSide;
    bench::paired(state, "1x1 PNG in a 4096^2 container / cleared pixels and mask", kLargeTarget,
                  [&] { ours(state, file); },
                  [&] {
                      std::vector<std::uint32_t> pixels(n, 0u);
                      std::vector<std::uint8_t> mask(n, 0);
                      benchmark::DoNotOptimize(pixels.data());
                      benchmark::DoNotOptimize(mask.data());
                  });
    load_figures(state, file);
}
BENCHMARK(BM_TinyPngInLargeContainer_VsClearedPicture)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

int main(int argc, char** argv) { return corvale::bench::run_and_print_ratios(argc, argv); }
