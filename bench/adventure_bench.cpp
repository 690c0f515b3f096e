// Adventure screens beside the work they cannot avoid, measured in the same run:
// - a story-chart frame of a 2,000-node chart (three links each, about 30 nodes on screen,
//   drawn from node sheets over a background picture) beside the same frame of a chart holding
//   only the nodes on screen; within 1.5x: finding nodes by number and the open test must not
//   walk the chart per link per frame;
// - entering a menu chart whose file is at the list cap in its costliest shapes (millions of
//   places a pixel apart, nodes alternating between two places, nodes on one place; on the
//   largest screen, places a pixel apart in file orders by rows, scattered and by columns, and
//   across the whole screen), as ns and peak heap bytes per byte of the file, with the times of
//   the first frame after it and of the next, and the nodes they drew;
// - the screens' fade overlay over a 1280 x 720 screen beside geo::blend_rect over the same
//   screen; within 1.1x.
// Each benchmark times its own call and the baseline alternately, one call each per round, and
// reports the medians and their ratio. A table of the ratios is printed after the runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvale/archive/vfs.hpp"
#include "corvale/core/platform.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/engine.hpp"
#include "corvale/engine/modes/adventure_modes.hpp"
#include "corvale/fixtures/content_list_shapes.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/picture_writer.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "modes/adventure_modes/shared.hpp"
#include "bench_support.hpp"
#include "null_platform.hpp"
#include "paired_ratio.hpp"

namespace {

using namespace corvale;
using bench::paired;

using bench::NullPlatform;

Bytes noise_picture(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    std::vector<std::uint32_t> pixels(std::size_t{w} * h);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint32_t>((i + seed) * 2654435761u) & 0xFFFFFF;
    return fixtures::dwq_container(fixtures::DwqHeader{static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), '4'},
                                   fixtures::dwq_bmp_rgb(w, h, pixels));
}

constexpr std::uint32_t kWidth = 1280, kHeight = 720;

// A 1280 x 720 story-chart game whose chart 1 holds `nodes` nodes numbered from 1000, three to a
// row and rows 72 pixels apart (ten rows, about 30 nodes, on screen), each linking to the next
// node, the one below and the one two rows down; every node seen.
struct ChartScene {
    fixtures::TempDir dir;
    fixtures::TempDir saves;
    std::unique_ptr<Engine> engine;
    NullPlatform platform;

    explicit ChartScene(std::int32_t nodes) {
        dir.write_file("init/chart.xtx", fixtures::settings_file({{"chartListNumber", "1"}}));
        std::vector<std::string> tokens{std::to_string(72 * (nodes / 3 + 2))};
        for (std::int32_t i = 0; i < nodes; ++i) {
            const std::int32_t n = 1000 + i;
            // Built by appending: g++ 12 wrongly warns (-Wrestrict) about "@" + std::to_string(n).
            tokens.push_back(std::string("@").append(std::to_string(n)));
            for (std::int32_t v : {1, 200 + 400 * (i % 3), 40 + 72 * (i / 3), n + 1, n + 3, n + 6}) {
                tokens.push_back(std::to_string(v));
            }
            tokens.push_back(std::string("Scene_").append(std::to_string(n)));
        }
        dir.write_file("chart/chart1.xtx", fixtures::list_file(tokens));
        dir.write_file("dwq/chart_back1_1.dwq", noise_picture(kWidth, kHeight, 1));
        for (std::uint32_t s = 1; s <= 3; ++s) {
            dir.write_file("dwq/ta_chart_button1_" + std::to_string(s) + ".dwq", noise_picture(1400, 480, s));
        }
        engine = bench::open_engine(dir, saves, bench::story_config(kWidth, kHeight));
        ModeContext c = ctx();
        chart().enter(c);
        for (std::int32_t i = 0; i < nodes; ++i) ProgressFlags::set_seen(c.content.progress, 1000 + i, 1, 1);
        for (int i = 0; i < 5; ++i) chart().step(c);  // past any entry fade
        if (!chart().story_chart() || chart().charts().size() != 1 ||
            chart().charts()[0].records.size() != static_cast<std::size_t>(nodes)) {
            std::fprintf(stderr, "chart scene not as intended\n");
            std::abort();
        }
    }
    ModeContext ctx() { return engine->context(platform, 16); }
    SelectChartMode& chart() { return engine->modes().adventure.select_chart; }
};

void BM_StoryChartFrame(benchmark::State& state) {
    ChartScene full(2000);
    ChartScene visible(30);
    ModeContext a = full.ctx();
    ModeContext b = visible.ctx();
    paired(
        state, "story chart frame, 2,000 nodes / only the 30 on screen", 1.5, [&] { full.chart().draw(a); },
        [&] { visible.chart().draw(b); });
    benchmark::DoNotOptimize(a.framebuffer.pixels.data());
    benchmark::DoNotOptimize(b.framebuffer.pixels.data());
}
BENCHMARK(BM_StoryChartFrame)->Unit(benchmark::kMicrosecond);

// A chart file of 64 MiB: "1," then nodes until the next would pass the size. Shapes: 0 places a
// pixel apart, 1024 to a row; 1 nodes alternating between two places; 2 nodes on one place; 3 the
// places of 0 in a scattered order; 4 the same by columns; 5 places a pixel apart, 3840 to a row;
// 6 a chain of nodes each linking to the next; 7 the same numbered at random.
Bytes chart_at_cap(std::int64_t shape) {
    constexpr std::size_t kCap = std::size_t{64} << 20;
    if (shape == 6 || shape == 7) return fixtures::chart_chain(kCap, shape == 7);
    if (shape == 1 || shape == 2) {
        std::string text = "1,";
        while (true) {
            const char* unit = shape == 1 ? (text.size() % 2 == 0 ? "@," : "@,,1,") : "@,";
            if (text.size() + std::strlen(unit) > kCap) break;
            text += unit;
        }
        return Bytes(text.begin(), text.end());
    }
    using fixtures::PlaceOrder;
    return fixtures::chart_places(kCap, shape == 5 ? 3840 : 1024, shape == 3 ? PlaceOrder::scattered : shape == 4 ? PlaceOrder::columns : PlaceOrder::rows);
}

void BM_MenuChartEntryAtCap(benchmark::State& state) {
    fixtures::TempDir dir;
    fixtures::TempDir saves;
    const Bytes file = chart_at_cap(state.range(0));
    const auto width = static_cast<std::uint32_t>(state.range(1)), height = width == 3840 ? 2160u : kHeight;
    dir.write_file("init/chartMenu.xtx", fixtures::settings_file({{"chartListNumber", "1"}}));
    dir.write_file("chart/chart1.xtx", file);
    NullPlatform platform;
    double enter_seconds = 0, first_frame_seconds = 0, frame_seconds = 0;
    std::uint64_t peak = 0;
    std::size_t drawn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = bench::open_engine(dir, saves, bench::sized_config(width, height));
        SelectChartMode& chart = engine->modes().adventure.select_chart;
        ModeContext c = engine->context(platform, 16);
        std::optional<fixtures::HeapMeter> meter(std::in_place);
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        chart.enter(c);
        enter_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = std::max(peak, meter->peak_bytes());
        start = std::chrono::steady_clock::now();
        chart.draw(c);
        first_frame_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A later frame finds its scratch made.
        start = std::chrono::steady_clock::now();
        chart.draw(c);
        frame_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        drawn = chart.nodes_drawn();
        state.PauseTiming();
        meter.reset();
        engine.reset();
        state.ResumeTiming();
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["ns_per_byte"] = enter_seconds * 1e9 / runs / static_cast<double>(file.size());
    state.counters["peak_heap_per_byte"] = static_cast<double>(peak) / static_cast<double>(file.size());
    state.counters["first_frame_ms"] = first_frame_seconds * 1e3 / runs;
    state.counters["frame_ms"] = frame_seconds * 1e3 / runs;
    state.counters["nodes_drawn"] = static_cast<double>(drawn);
    static constexpr const char* kShapes[] = {"places a pixel apart", "alternating places", "one place",
                                              "places scattered",     "places by columns",  "places a pixel apart, 3840 to a row",
                                              "a chain of links",     "a chain of links numbered at random"};
    state.SetLabel(std::string(kShapes[state.range(0)]).append(width == 3840 ? ", 3840 x 2160" : ", 1280 x 720"));
}
// The frame is the first of a screen that later scrolls; on the largest screen it must stay well
// inside a tick (100 ms) for every shape.
BENCHMARK(BM_MenuChartEntryAtCap)
    ->ArgsProduct({{0, 1, 2, 6, 7}, {1280}})
    ->ArgsProduct({{0, 3, 4, 5}, {3840}})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

void BM_FadeOverlay(benchmark::State& state) {
    Framebuffer fb(kWidth, kHeight);
    for (std::size_t i = 0; i < fb.pixels.size(); ++i) fb.pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
    ModeBase base;
    base.fade_colour = {240, 230, 200};
    base.transition = ModeBase::FadingIn{63, 100};  // p = 37
    paired(
        state, "adventure fade overlay / geo::blend_rect, 1280x720", 1.1,
        [&] { adventure_modes::finish_draw(base, fb); },
        [&] { geo::blend_rect(fb, 0, 0, static_cast<std::int32_t>(kWidth), static_cast<std::int32_t>(kHeight), 240, 230, 200, 37); });
    benchmark::DoNotOptimize(fb.pixels.data());
}
BENCHMARK(BM_FadeOverlay)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return corvale::bench::run_and_print_ratios(argc, argv); }
