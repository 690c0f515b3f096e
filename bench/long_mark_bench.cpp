// A message typed out over one emphasis as long as half its text, among 300 one-glyph rubies
// (more marks than a drawing draws), state.range(0) MiB of text, the size of a script; drawn as
// the message window draws it (wrapped, drawing stops below the frame or at the reveal's end):
//   first_frame_ns_per_byte   the first frame (the reveal short of the emphasis), per byte of text
//   first_frame_peak_bytes_per_byte  the heap's peak over it (the layout not counted)
//   reach_frame_ms            the frame the reveal first reaches the emphasis
//   whole_frame_ms            the frame that shows the whole text
//   *_walked                  the glyphs each of those frames walked past what it draws
#include <benchmark/benchmark.h>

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

// 200 rubies, the emphasis's glyphs and then its marks (an emphasis marks the glyphs before it),
// 100 rubies.
std::string emphasis_among_rubies(std::size_t bytes) {
    const std::string ruby = "a#[1b#]";
    const std::size_t half = (bytes - 300 * ruby.size()) / 2 - 2;
    std::string s;
    s.reserve(bytes);
    for (int k = 0; k < 200; ++k) s += ruby;
    s.append(half, 'a');
    s.append("#.");
    s.append(half, 'b');
    for (int k = 0; k < 100; ++k) s += ruby;
    return s;
}

void BM_LongMarkReveal(benchmark::State& state) {
    const std::string text = emphasis_among_rubies(static_cast<std::size_t>(state.range(0)) << 20);
    const markup::CompactLayout layout = markup::layout_compact(text, Rgb{255, 255, 255}, {});
    const TextStyle style = bench::shadowed_style(24, 30, 1200, Rgb{255, 255, 255});
    double first_ms = 0, reach_ms = 0, whole_ms = 0;
    std::size_t peak = 0;
    std::uint64_t first_walked = 0, reach_walked = 0, whole_walked = 0;
    for (auto _ : state) {
        TextRenderer renderer(24);
        Framebuffer frame(1280, 720);
        const auto draw = [&](std::uint32_t window, double& ms, std::uint64_t& walked) {
            const auto t0 = Timer::now();
            renderer.render_compact(frame, 40, 20, layout, style, 0, window);
            ms = milliseconds(Timer::now() - t0);
            walked = renderer.glyphs_walked();
        };
        {
            fixtures::HeapMeter meter;
            draw(150, first_ms, first_walked);
            peak = meter.peak_bytes();
        }
        draw(201, reach_ms, reach_walked);
        draw(std::numeric_limits<std::uint32_t>::max(), whole_ms, whole_walked);
    }
    const double bytes = static_cast<double>(text.size());
    state.counters["first_frame_ns_per_byte"] = first_ms * 1e6 / bytes;
    state.counters["first_frame_peak_bytes_per_byte"] = static_cast<double>(peak) / bytes;
    state.counters["reach_frame_ms"] = reach_ms;
    state.counters["whole_frame_ms"] = whole_ms;
    state.counters["first_walked"] = static_cast<double>(first_walked);
    state.counters["reach_walked"] = static_cast<double>(reach_walked);
    state.counters["whole_walked"] = static_cast<double>(whole_walked);
}
BENCHMARK(BM_LongMarkReveal)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
