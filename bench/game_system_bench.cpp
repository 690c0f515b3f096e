// The status screen's frame at 1280 x 720 once its graph has grown in: a five-sector pie and a
// six-segment radar, each beside the same frame drawn from span tables built beforehand (the
// background fill plus one ShapeSpans::draw per shape). The screen keeps its tables and rebuilds
// one only when its inputs change, so the pair should cost about the same.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "corvale/archive/vfs.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/engine.hpp"
#include "corvale/engine/modes/rpg_game_modes.hpp"
#include "corvale/engine/vars.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "bench_support.hpp"
#include "paired_ratio.hpp"
#include "null_platform.hpp"

namespace {

using namespace corvale;

using bench::NullPlatform;

struct World {
    fixtures::TempDir game;
    fixtures::TempDir saves;
    NullPlatform platform;
    std::unique_ptr<Engine> engine;

    World() { engine = bench::open_engine(game, saves, bench::sized_config(1280, 720)); }
};

// A graph of `count` entries on variables 0.. with distinct values and colours, grown in fully.
void prepare(World& w, std::int32_t type, std::int32_t count) {
    GraphDisplay& graph = w.engine->content().play_status_graph;
    graph.type = type;
    graph.graphs.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        GraphEntry e;
        e.variable_number = i;
        e.maximum = 100;
        e.red = static_cast<std::uint8_t>(40 * i);
        e.green = static_cast<std::uint8_t>(255 - 30 * i);
        e.blue = 128;
        graph.graphs.push_back(e);
        w.engine->vars().set(static_cast<std::uint32_t>(i), 30 + 11 * i);
    }
    PrintStatusMode& status = w.engine->modes().game_system.print_status;
    ModeContext ctx = w.engine->context(w.platform, 16);
    status.enter(ctx);
    for (int i = 0; i < 20; ++i) status.step(ctx);
    status.draw(ctx);
}

// The tables the frame shows, built once as the screen would build them.
std::vector<ShapeSpans> prebuilt(const GraphDisplay& graph) {
    std::vector<ShapeSpans> tables;
    const auto& e = graph.graphs;
    const auto n = static_cast<std::int32_t>(e.size());
    std::int32_t total = 0;
    for (const GraphEntry& g : e) total += std::max(g.value, 0);
    std::int32_t running = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        ShapeSpans t(PrintStatusMode::kGraphSize, PrintStatusMode::kGraphSize);
        const GraphEntry& a = e[static_cast<std::size_t>(i)];
        if (graph.type == 3) {
            t.build_pie_sector(running + a.value, running, total);
            running += a.value;
        } else {
            const GraphEntry& b = e[static_cast<std::size_t>((i + 1) % n)];
            t.build_radar_segment(n, i, a.value, b.value, std::max({a.maximum, b.maximum, 1}));
        }
        tables.push_back(std::move(t));
    }
    return tables;
}

void status_frame(benchmark::State& state, const char* name, std::int32_t type, std::int32_t count) {
    static World w;
    prepare(w, type, count);
    const GraphDisplay& graph = w.engine->content().play_status_graph;
    const std::vector<ShapeSpans> tables = prebuilt(graph);
    PrintStatusMode& status = w.engine->modes().game_system.print_status;
    ModeContext ctx = w.engine->context(w.platform, 16);
    Framebuffer& fb = w.engine->framebuffer();
    const std::int32_t alpha = type == 3 ? 255 : 200;
    bench::paired(
        state, name, 1.2,
        [&] {
            status.draw(ctx);
            benchmark::DoNotOptimize(fb.pixels.data());
        },
        [&] {
            fb.fill_rect(0, 0, fb.signed_width(), fb.height, 0x141C26);
            for (std::size_t i = 0; i < tables.size(); ++i) {
                const GraphEntry& g = graph.graphs[i];
                tables[i].draw(fb, g.red, g.green, g.blue, alpha, PrintStatusMode::kGraphX, PrintStatusMode::kGraphY);
            }
            benchmark::DoNotOptimize(fb.pixels.data());
        });
}

void BM_StatusFramePie(benchmark::State& state) { status_frame(state, "status frame, 5-sector pie / prebuilt", 3, 5); }
BENCHMARK(BM_StatusFramePie)->Unit(benchmark::kMicrosecond);

void BM_StatusFrameRadar(benchmark::State& state) { status_frame(state, "status frame, 6-segment radar / prebuilt", 5, 6); }
BENCHMARK(BM_StatusFrameRadar)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return corvale::bench::run_and_print_ratios(argc, argv); }
