// Glyph drawing with warm caches against FreeType alone.
//
// One frame of a message window: three lines of 30 Japanese characters at size 24, each drawn
// with its shadow. The cached path looks every glyph up in the renderer's cache and blends the
// stored coverage; the uncached path loads, renders and blends every glyph through FreeType as
// a renderer without a cache would, blending as fast as the renderer does. Both draw into an
// 800 x 600 frame buffer. The counter "allocs" reports heap allocations per frame (the cached
// path should make none); the paired run prints the ratio against its 1/8 target.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <ft2build.h>
#include FT_FREETYPE_H

#include "corvale/core/utf8.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/text/font.hpp"
#include "allocation_counter.hpp"
#include "bench_support.hpp"
#include "paired_ratio.hpp"

namespace {

using corvale::bench::g_allocations;

constexpr std::uint32_t kSize = 24;

corvale::Bytes read_font() { return corvale::bench::read_file(corvale::bench::kIpaGothicPath); }

// Whether the font loaded; where it did not (IPA Gothic is not installed), the benchmark is skipped.
bool font_loaded(bool loaded, benchmark::State& state) {
    if (!loaded) state.SkipWithError("IPA Gothic not installed");
    return loaded;
}

// 90 characters of ordinary Japanese text.
const std::u32string& message() {
    static const std::u32string text =
        U"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめ"
        U"した所でニャーニャー泣いていた事だけは記憶している。吾輩はここで始めて人間というものを"
        U"見た。しかもあとで聞くとそれは書生という人間中で一番獰悪な種族であったそうだ。この書生";
    return text;
}

// The message as the window gets it: three lines of 30 characters.
std::string message_markup() {
    std::string text;
    const std::u32string& chars = message();
    for (std::size_t i = 0; i < 90; ++i) {
        if (i > 0 && i % 30 == 0) text += '\n';
        corvale::utf8::append(text, chars[i]);
    }
    return text;
}

corvale::TextStyle message_style() {
    corvale::TextStyle style;
    style.shadow = true;
    style.size = kSize;
    style.line_height = kSize + 4;
    style.colour = corvale::Rgb{255, 255, 255};
    return style;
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
    if (!font_loaded(renderer.add_system_font(read_font()).has_value(), state)) return;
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
    if (!font_loaded(renderer.add_system_font(read_font()).has_value(), state)) return;
    corvale::Framebuffer frame(800, 600);
    const std::string text = message_markup();
    const corvale::ReplaceStrings strings;
    const corvale::TextStyle style = message_style();
    const auto draw_frame = [&] {
        renderer.draw_styled_text(frame, 40, 460, text, style, strings, 0, 0xFFFFFFFFu);
        frame.dirty.clear();
    };
    time_frames(state, frame, draw_frame);
}
BENCHMARK(BM_MessageWindow);

// One row of coverage: (colour * u + old * (255 - u)) / 255 per channel, four pixels at a time
// with SSE2, groups of empty cells skipped and groups of full cells filled, as fast as the
// renderer's own span blend, so the comparison measures FreeType's loading and rendering against
// the glyph cache and layout, not two blends. It is the baseline's own copy: calling the
// renderer's would run the code under test on both sides, and the plain per-channel loop would
// nearly double the baseline's frame and so flatter the ratio.
void blend_row(std::uint32_t* pixels, const std::uint8_t* coverage, std::size_t count, std::uint32_t colour) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i by255 = _mm_set1_epi16(static_cast<short>(0x8081));  // (v * 0x8081) >> 23 = v / 255
    const __m128i colour16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), zero);
    const __m128i solid = _mm_set1_epi32(static_cast<int>(colour));
    const auto four = [&](std::uint32_t* at, std::uint32_t cells) {
        if (cells == 0) return;
        if (cells == 0xFFFFFFFFu) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), solid);
            return;
        }
        __m128i u = _mm_cvtsi32_si128(static_cast<int>(cells));
        u = _mm_unpacklo_epi16(_mm_unpacklo_epi8(u, u), _mm_unpacklo_epi8(u, u));
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const auto mix = [&](__m128i u16, __m128i old16) {
            const __m128i v = _mm_add_epi16(_mm_mullo_epi16(colour16, u16), _mm_mullo_epi16(old16, _mm_sub_epi16(full, u16)));
            return _mm_srli_epi16(_mm_mulhi_epu16(v, by255), 7);
        };
        const __m128i low = mix(_mm_unpacklo_epi8(u, zero), _mm_unpacklo_epi8(old, zero));
        const __m128i high = mix(_mm_unpackhi_epi8(u, zero), _mm_unpackhi_epi8(old, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_packus_epi16(low, high));
    };
    for (; i + 8 <= count; i += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, coverage + i, 8);
        if (eight == 0) continue;
        four(pixels + i, static_cast<std::uint32_t>(eight));
        four(pixels + i + 4, static_cast<std::uint32_t>(eight >> 32));
    }
    if (i + 4 <= count) {
        std::uint32_t cells;
        std::memcpy(&cells, coverage + i, 4);
        four(pixels + i, cells);
        i += 4;
    }
#endif
    for (; i < count; ++i) {
        const std::uint32_t u = coverage[i];
        if (u == 0) continue;
        std::uint32_t out = 0;
        for (int shift : {16, 8, 0}) {
            const std::uint32_t c = (colour >> shift) & 0xFF, old = (pixels[i] >> shift) & 0xFF;
            out |= ((c * u + old * (255 - u)) / 255) << shift;
        }
        pixels[i] = out;
    }
}

// The bitmap is clipped to the frame once; the rows then blend without per-pixel checks.
void blend(corvale::Framebuffer& frame, std::int32_t x, std::int32_t y, const FT_Bitmap& bitmap,
           std::uint32_t pixel) {
    const std::int64_t row_begin = std::max<std::int64_t>(-std::int64_t{y}, 0);
    const std::int64_t row_end = std::min<std::int64_t>(std::int64_t{frame.height} - y, bitmap.rows);
    const std::int64_t col_begin = std::max<std::int64_t>(-std::int64_t{x}, 0);
    const std::int64_t col_end = std::min<std::int64_t>(std::int64_t{frame.width} - x, bitmap.width);
    if (col_begin >= col_end) return;
    for (std::int64_t row = row_begin; row < row_end; ++row) {
        blend_row(frame.pixels.data() + static_cast<std::size_t>(y + row) * frame.width + (x + col_begin),
                  bitmap.buffer + row * bitmap.pitch + col_begin, static_cast<std::size_t>(col_end - col_begin), pixel);
    }
}

// One message frame as a renderer without a glyph cache draws it: every glyph loaded and
// rendered by FreeType, then blended with its shadow.
struct FreeTypeAlone {
    corvale::Bytes bytes = read_font();
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool ready = false;

    FreeTypeAlone() {
        ready = !bytes.empty() && FT_Init_FreeType(&library) == 0 &&
                FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) == 0;
        if (ready) FT_Set_Pixel_Sizes(face, 0, kSize);
    }
    ~FreeTypeAlone() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    void draw_frame(corvale::Framebuffer& frame) {
        const std::u32string& text = message();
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
    }
};

void BM_FreeTypeAlone(benchmark::State& state) {
    FreeTypeAlone freetype;
    if (!font_loaded(freetype.ready, state)) return;
    corvale::Framebuffer frame(800, 600);
    const std::uint64_t before = g_allocations.load();
    for (auto _ : state) {
        freetype.draw_frame(frame);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    state.counters["allocs"] = benchmark::Counter(
        static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * 90);
}
BENCHMARK(BM_FreeTypeAlone);

// The warm message window and FreeType alone, alternately in one run: the ratio should be at most
// 1/8, with no allocation in our frame.
void BM_MessageWindow_VsFreeTypeAlone(benchmark::State& state) {
    corvale::TextRenderer renderer(kSize);
    FreeTypeAlone freetype;
    if (!font_loaded(renderer.add_system_font(read_font()).has_value() && freetype.ready, state)) return;
    corvale::Framebuffer ours_frame(800, 600);
    corvale::Framebuffer base_frame(800, 600);
    const std::string text = message_markup();
    const corvale::ReplaceStrings strings;
    const corvale::TextStyle style = message_style();
    corvale::bench::paired(
        state, "warm message window / FreeType alone (SSE2 blend)", 1.0 / 8,
        [&] {
            renderer.draw_styled_text(ours_frame, 40, 460, text, style, strings, 0, 0xFFFFFFFFu);
            ours_frame.dirty.clear();
        },
        [&] { freetype.draw_frame(base_frame); }, &g_allocations);
}
BENCHMARK(BM_MessageWindow_VsFreeTypeAlone)->MinTime(1.0);

// Measuring a line of Latin text: every letter consults the face's outline bounds.
void BM_MeasureLatin(benchmark::State& state) {
    corvale::TextRenderer renderer(kSize);
    if (!font_loaded(renderer.add_system_font(read_font()).has_value(), state)) return;
    const std::string line = "The quick brown fox jumps over the lazy dog, 1234567890 times.";
    for (auto _ : state) benchmark::DoNotOptimize(renderer.measure_text(line, kSize, 1));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}
BENCHMARK(BM_MeasureLatin);

}  // namespace

int main(int argc, char** argv) { return corvale::bench::run_and_print_ratios(argc, argv, true); }
