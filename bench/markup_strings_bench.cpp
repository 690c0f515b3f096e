// The compact layout of a message made of replacement-string codes (each a name or string of
// several glyphs for two to four bytes of text), state.range(0) MiB of text, the size of a script:
//   ns_per_byte          layout_compact, per byte of text
//   peak_bytes_per_byte  the heap's peak over it (the text itself not counted), per byte of text
//   kept_bytes_per_byte  what the layout keeps
// and one drawn frame of it, as the message window draws it (wrapped, every glyph in the reveal
// window; drawing stops below the frame) and as a backlog line (one line, passed over from the
// frame's right edge on), the first and a later one:
//   wrapped_frame_ms, line_frame_ms
// and the heap's peak over the first of each (the layout, drawn from, not counted), per byte of text:
//   wrapped_frame_peak_bytes_per_byte, line_frame_peak_bytes_per_byte
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/text/font.hpp"
#include "corvale/text/markup.hpp"
#include "bench_support.hpp"

namespace {

using namespace corvale;
using bench::Timer;
using bench::milliseconds;

// The units are UTF-8, repeated.
constexpr bench::UnitShape kShapes[] = {
    {"user string codes", "#1"},
    {"every kind of code", "#1#S01#F#L#\u540D#\u59D3#\u82B1#\u30B7\uFF10\uFF11#\uFF11"},
    {"codes in changing colours", "#R#1#K#2"},
    // A ruby's or an emphasis's text is taken as it is (codes in it are dropped, not replaced):
    // one ruby over a glyph, its text all the rest; half the text glyphs and one emphasis over
    // them all, a mark a glyph.
    {"one ruby", "a#[1b"},
    {"one ruby of kana", "a#[1\u3042"},
    {"one emphasis", "a#.b"},
    {"line breaks", "#N"},
    {"lines of a control character", "\x01#N"},
};

// The unit repeated; a unit that opens a ruby opens it once, and the rest of the text repeats
// its last character; one that opens an emphasis is its glyph, then the emphasis of as many of
// its mark.
std::string repeated(std::string_view unit, std::size_t bytes) {
    std::string s;
    s.reserve(bytes + unit.size());
    if (const std::size_t at = unit.find("#."); at != std::string_view::npos) {
        const std::size_t half = bytes / 2 - 2;
        s.append(half, unit[0]);
        s.append("#.");
        s.append(half, unit[at + 2]);
        return s;
    }
    const std::size_t group = unit.find("#[");
    if (group != std::string_view::npos) {
        s.append(unit.substr(0, group + 2));
        unit = unit.substr(group + 2);
        if (unit.size() > 2 && unit[0] != '#') {
            s.push_back(unit[0]);  // a ruby's glyph count
            unit = unit.substr(1);
        }
    }
    while (s.size() + unit.size() <= bytes) s.append(unit);
    return s;
}

double frame_ms(TextRenderer& renderer, const markup::CompactLayout& layout, const TextStyle& style,
                std::size_t* peak = nullptr) {
    Framebuffer frame(1280, 720);
    fixtures::HeapMeter meter;
    const auto t0 = Timer::now();
    renderer.render_compact(frame, 40, 500, layout, style, 0, std::numeric_limits<std::uint32_t>::max());
    const double ms = milliseconds(Timer::now() - t0);
    if (peak != nullptr) *peak = meter.peak_bytes();
    return ms;
}

void BM_LayoutStrings(benchmark::State& state) {
    const bench::UnitShape& shape = kShapes[state.range(1)];
    const std::string text = repeated(shape.unit, static_cast<std::size_t>(state.range(0)) << 20);
    const ReplaceStrings strings;
    double ms = 0;
    std::size_t peak = 0;
    markup::CompactLayout layout;
    for (auto _ : state) {
        layout = markup::CompactLayout{};
        fixtures::HeapMeter meter;
        const auto t0 = Timer::now();
        layout = markup::layout_compact(text, Rgb{255, 255, 255}, strings);
        ms = milliseconds(Timer::now() - t0);
        peak = meter.peak_bytes();
    }
    const double bytes = static_cast<double>(text.size());
    state.counters["ns_per_byte"] = ms * 1e6 / bytes;
    state.counters["peak_bytes_per_byte"] = static_cast<double>(peak) / bytes;
    std::size_t kept = layout.stream.capacity();
    for (const std::string& s : layout.strings) kept += s.capacity();
    state.counters["kept_bytes_per_byte"] = static_cast<double>(kept) / bytes;
    state.counters["glyphs_per_byte"] = static_cast<double>(layout.glyph_count) / bytes;

    TextRenderer renderer(24);
    const TextStyle wrapped = bench::shadowed_style(24, 30, 1200, Rgb{255, 255, 255});
    TextStyle line = wrapped;
    line.wrap_width = 0;
    std::size_t wrapped_peak = 0, line_peak = 0;
    state.counters["wrapped_first_frame_ms"] = frame_ms(renderer, layout, wrapped, &wrapped_peak);
    state.counters["wrapped_frame_ms"] = frame_ms(renderer, layout, wrapped);
    state.counters["line_first_frame_ms"] = frame_ms(renderer, layout, line, &line_peak);
    state.counters["line_frame_ms"] = frame_ms(renderer, layout, line);
    state.counters["wrapped_frame_peak_bytes_per_byte"] = static_cast<double>(wrapped_peak) / bytes;
    state.counters["line_frame_peak_bytes_per_byte"] = static_cast<double>(line_peak) / bytes;
    state.SetLabel(shape.label);
}
BENCHMARK(BM_LayoutStrings)
    ->ArgsProduct({{4, 64}, {0, 1, 2, 3, 4, 5, 6, 7}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
