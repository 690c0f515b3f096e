// The CG viewer without its picture, its label naming a cell whose name fills its list file of
// state.range(0) MiB (the list cap is 64 MiB), and the label drawn by the text renderer alone.
//   enter_ns_per_byte    entering the viewer and its first frame, per byte of the list file
//   peak_bytes_per_byte  the heap's peak over that, per byte of the list file (the file's own
//                        bytes, kept by the picture list table since the start, not counted)
//   later_frame_ms       a later step and frame, the same label shown
// and for draw_styled_text of a text of that size in one line, a window of 1,024 glyphs (what a
// label shows) or all of them (a backlog line):
//   first_ns_per_byte, peak_bytes_per_byte, later_draw_ms
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_support.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/engine.hpp"
#include "corvale/engine/modes/gallery_modes.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/save/sysfile.hpp"
#include "corvale/text/font.hpp"
#include "null_platform.hpp"

namespace {

using namespace corvale;
using bench::Timer;
using bench::seconds;

// The units are repeated; a list cell ends at a space or comma.
constexpr bench::UnitShape kShapes[] = {
    {"letters", "a"},
    {"marks", "ab#.cd#]#[2ef#]"},
};

void BM_ViewerLongName(benchmark::State& state) {
    const bench::UnitShape& shape = kShapes[state.range(1)];
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
    fixtures::TempDir game;
    fixtures::TempDir saves;
    const std::string list = bench::repeated_unit(shape.unit, bytes);
    game.write_file("spt/cglist1.xtx", Bytes(list.begin(), list.end()));
    auto engine = bench::open_engine(game, saves, bench::sized_config(1280, 720));
    engine->system_data().cg_flag[0] |= 1;
    bench::NullPlatform platform;
    PrintCgMode& viewer = engine->modes().galleries.print_cg;
    double enter_s = 0, later_s = 0;
    std::size_t peak = 0;
    for (auto _ : state) {
        ModeContext ctx = engine->context(platform, 16);
        ctx.content.cg_lists.current_row = 0;
        ctx.content.cg_lists.current_cell = 0;
        {
            fixtures::HeapMeter meter;
            const auto t0 = Timer::now();
            viewer.enter(ctx);
            viewer.draw(ctx);
            enter_s += seconds(Timer::now() - t0);
            peak = std::max(peak, meter.peak_bytes());
        }
        if (viewer.has_picture()) std::abort();
        const auto t1 = Timer::now();
        for (int i = 0; i < 10; ++i) {
            viewer.step(ctx);
            viewer.draw(ctx);
        }
        later_s += seconds(Timer::now() - t1) / 10;
        viewer.leave(ctx);
    }
    const double n = static_cast<double>(state.iterations());
    state.SetLabel(shape.label);
    state.counters["enter_ns_per_byte"] = enter_s / n * 1e9 / static_cast<double>(bytes);
    state.counters["peak_bytes_per_byte"] = static_cast<double>(peak) / static_cast<double>(bytes);
    state.counters["later_frame_ms"] = later_s / n * 1e3;
}
BENCHMARK(BM_ViewerLongName)->Args({60, 0})->Args({60, 1})->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_DrawLongLabel(benchmark::State& state) {
    const bench::UnitShape& shape = kShapes[state.range(1)];
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
    const std::string text = bench::repeated_unit(shape.unit, bytes);
    const std::uint32_t window = state.range(2) != 0 ? UINT32_MAX : 1024;
    Framebuffer frame(1280, 720);
    TextStyle style = bench::shadowed_style(18, 20, 0, Rgb{220, 235, 255});
    style.spacing = 1;
    const ReplaceStrings strings;
    double first_s = 0, later_s = 0;
    std::size_t peak = 0;
    for (auto _ : state) {
        TextRenderer renderer(18);
        {
            fixtures::HeapMeter meter;
            const auto t0 = Timer::now();
            renderer.draw_styled_text(frame, 40, 40, text, style, strings, 0, window);
            first_s += seconds(Timer::now() - t0);
            peak = std::max(peak, meter.peak_bytes());
        }
        const auto t1 = Timer::now();
        for (int i = 0; i < 10; ++i) renderer.draw_styled_text(frame, 40, 40, text, style, strings, 0, window);
        later_s += seconds(Timer::now() - t1) / 10;
    }
    const double n = static_cast<double>(state.iterations());
    state.SetLabel(std::string(shape.label) + (state.range(2) != 0 ? ", whole" : ", a label's window"));
    state.counters["first_ns_per_byte"] = first_s / n * 1e9 / static_cast<double>(bytes);
    state.counters["peak_bytes_per_byte"] = static_cast<double>(peak) / static_cast<double>(bytes);
    state.counters["later_draw_ms"] = later_s / n * 1e3;
}
BENCHMARK(BM_DrawLongLabel)->Args({60, 0, 0})->Args({60, 1, 0})->Args({60, 0, 1})->Args({60, 1, 1})->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
