// Glyph drawing with warm caches against FreeType alone.
//
// One frame of a message window: three lines of 30 Japanese characters at size 24, each drawn
// with its shadow. The cached path looks every glyph up in the renderer's cache and blends the
// stored coverage; the uncached path loads, renders and blends every glyph through FreeType as
// a renderer without a cache would. Both draw into an 800 x 600 frame buffer. The counter
// "allocs" reports heap allocations per frame (the cached path should make none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "corvale/core/utf8.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/text/font.hpp"

namespace {

std::atomic<std::uint64_t> g_allocations{0};

}  // namespace

// Counting replacements of the global allocation functions; GCC cannot see that the pair
// matches and would warn about free() on memory from operator new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr const char* kFontPath = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr std::uint32_t kSize = 24;

corvale::Bytes read_font() {
    std::ifstream in(kFontPath, std::ios::binary);
    return corvale::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// 90 characters of ordinary Japanese text.
const std::u32string& message() {
    static const std::u32string text =
        U"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめ"
        U"した所でニャーニャー泣いていた事だけは記憶している。吾輩はここで始めて人間というものを"
        U"見た。しかもあとで聞くとそれは書生という人間中で一番獰悪な種族であったそうだ。この書生";
    return text;
}

// One warm-up frame (it fills the glyph cache), then one frame per iteration; the heap
// allocations of the timed frames are counted.
template <typename DrawFrame>
void time_frames(benchmark::State& state, const corvale::Framebuffer& frame, const DrawFrame& draw_frame) {
    draw_frame();
    const std::uint64_t before = g_allocations.load();
    for (auto _ : state) {
        draw_frame();
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    state.counters["allocs"] = benchmark::Counter(
        static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * 90);
}

void BM_CachedGlyphs(benchmark::State& state) {
    corvale::TextRenderer renderer(kSize);
    if (!renderer.add_system_font(read_font())) {
        state.SkipWithError("IPA Gothic not installed");
        return;
    }
    corvale::Framebuffer frame(800, 600);
    const std::u32string& text = message();
    const auto draw_frame = [&] {
        for (std::size_t i = 0; i < 90; ++i) {
            const std::int32_t x = 40 + static_cast<std::int32_t>(i % 30) * kSize;
            const std::int32_t y = 460 + static_cast<std::int32_t>(i / 30) * (kSize + 4);
            const auto glyph = renderer.rasterize_glyph(text[i], kSize);
            corvale::font::draw_glyph_with_edge(0, frame, x, y, *glyph, 0xFFFFFF, 1, std::nullopt);
        }
        frame.dirty.clear();
    };
    time_frames(state, frame, draw_frame);
}
BENCHMARK(BM_CachedGlyphs);

// The whole message window through the text renderer: markup parsed and laid out, then three
// lines of 30 characters drawn with shadows, every frame.
void BM_MessageWindow(benchmark::State& state) {
    corvale::TextRenderer renderer(kSize);
    if (!renderer.add_system_font(read_font())) {
        state.SkipWithError("IPA Gothic not installed");
        return;
    }
    corvale::Framebuffer frame(800, 600);
    std::string text;
    const std::u32string& chars = message();
    for (std::size_t i = 0; i < 90; ++i) {
        if (i > 0 && i % 30 == 0) text += '\n';
        corvale::utf8::append(text, chars[i]);
    }
    const corvale::ReplaceStrings strings;
    corvale::TextStyle style;
    style.shadow = true;
    style.size = kSize;
    style.line_height = kSize + 4;
    style.colour = corvale::Rgb{255, 255, 255};
    const auto draw_frame = [&] {
        renderer.draw_styled_text(frame, 40, 460, text, style, strings, 0, 0xFFFFFFFFu);
        frame.dirty.clear();
    };
    time_frames(state, frame, draw_frame);
}
BENCHMARK(BM_MessageWindow);

void blend(corvale::Framebuffer& frame, std::int32_t x, std::int32_t y, const FT_Bitmap& bitmap,
           std::uint32_t pixel) {
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const std::int64_t py = std::int64_t{y} + row;
        if (py < 0 || py >= frame.height) continue;
        for (unsigned col = 0; col < bitmap.width; ++col) {
            const std::int64_t px = std::int64_t{x} + col;
            if (px < 0 || px >= frame.signed_width()) continue;
            const std::uint32_t u = bitmap.buffer[row * bitmap.pitch + col];
            if (u == 0) continue;
            std::uint32_t& target = frame.pixels[static_cast<std::size_t>(py) * frame.width + px];
            std::uint32_t out = 0;
            for (int shift : {16, 8, 0}) {
                const std::uint32_t c = (pixel >> shift) & 0xFF, old = (target >> shift) & 0xFF;
                out |= ((c * u + old * (255 - u)) / 255) << shift;
            }
            target = out;
        }
    }
}

void BM_FreeTypeAlone(benchmark::State& state) {
    const corvale::Bytes bytes = read_font();
    FT_Library library;
    FT_Face face;
    if (bytes.empty() || FT_Init_FreeType(&library) != 0 ||
        FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0) {
        state.SkipWithError("IPA Gothic not installed");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, kSize);
    corvale::Framebuffer frame(800, 600);
    const std::u32string& text = message();
    const std::uint64_t before = g_allocations.load();
    for (auto _ : state) {
        for (std::size_t i = 0; i < 90; ++i) {
            const std::int32_t x = 40 + static_cast<std::int32_t>(i % 30) * kSize;
            const std::int32_t y = 460 + static_cast<std::int32_t>(i / 30) * (kSize + 4);
            if (FT_Load_Char(face, text[i], FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) continue;
            const FT_GlyphSlot slot = face->glyph;
            const std::int32_t gx = x + slot->bitmap_left;
            const std::int32_t gy = y + 20 - slot->bitmap_top;
            blend(frame, gx + 1, gy + 1, slot->bitmap, 0);
            blend(frame, gx, gy, slot->bitmap, 0xFFFFFF);
        }
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    state.counters["allocs"] = benchmark::Counter(
        static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * 90);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeAlone);

// Measuring a line of Latin text: every letter consults the face's outline bounds.
void BM_MeasureLatin(benchmark::State& state) {
    corvale::TextRenderer renderer(kSize);
    if (!renderer.add_system_font(read_font())) {
        state.SkipWithError("IPA Gothic not installed");
        return;
    }
    const std::string line = "The quick brown fox jumps over the lazy dog, 1234567890 times.";
    for (auto _ : state) benchmark::DoNotOptimize(renderer.measure_text(line, kSize, 1));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}
BENCHMARK(BM_MeasureLatin);

}  // namespace
