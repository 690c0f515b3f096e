// The cursor picture's per-frame cost beside the work it avoids: the engine's cursor update on a
// frame where neither the cursor numbers, the animation pattern nor the button changed, beside
// rebuilding the 64 x 64 cell that such a frame would otherwise cut out again. Target: at most
// 0.02x. Each benchmark times both alternately, one call each per round, and reports the medians
// and their ratio, so that other work on the machine moves both alike; a table of the ratios is
// printed after the runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corvale/archive/vfs.hpp"
#include "corvale/engine/cursor_picture.hpp"
#include "corvale/engine/engine.hpp"
#include "corvale/fixtures/picture_writer.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "bench_support.hpp"
#include "paired_ratio.hpp"

namespace {

using namespace corvale;
using bench::paired;


// A game whose mouse settings cut a 256 x 128 keyed sheet into 64 x 64 cells.
struct CursorGame {
    fixtures::TempDir dir;
    fixtures::TempDir saves;
    std::unique_ptr<Engine> engine;

    CursorGame() {
        dir.write_file("init/mouse.xtx",
                       fixtures::settings_file({{"filenameMouse", "arrow"}, {"sizeX", "64"}, {"sizeY", "64"}}));
        std::vector<std::uint32_t> pixels(256 * 128);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
        pixels[0] = 0xFF00FF;
        dir.write_file("dwq/sys/arrow.dwq", fixtures::dwq_container(fixtures::DwqHeader{256, 128, '4'},
                                                                   fixtures::dwq_bmp_rgb(256, 128, pixels)));
        EngineConfig config = bench::sized_config(320, 240);
        config.frame_ms = 16;
        engine = bench::open_engine(dir, saves, std::move(config));
        // Construction chose and cut the first cell.
        if (!engine->cursor_picture().image || engine->cursor_picture().image->width != 64) std::abort();
    }
};

void BM_CursorUpdateUnchanged(benchmark::State& state) {
    CursorGame game;
    const Picture& sheet = *game.engine->cursor_picture().picture;
    const std::uint64_t serial = game.engine->counters().cursor_image_serial;
    CursorImage cell;
    paired(
        state, "cursor update, nothing changed / cut a 64x64 cell", 0.02,
        [&] { game.engine->update_cursor_picture(); },
        [&] {
            benchmark::DoNotOptimize(cursor_picture::cut_cell(sheet, 1, 1, 64, 64, 100, cell));
            benchmark::ClobberMemory();
        });
    if (game.engine->counters().cursor_image_serial != serial) std::abort();
}
BENCHMARK(BM_CursorUpdateUnchanged)->Iterations(20000);

}  // namespace

int main(int argc, char** argv) { return corvale::bench::run_and_print_ratios(argc, argv); }
