// The system screens: listing a page of ten present slots beside reading the same files raw; a
// configuration frame (page 0) and a backlog frame with 256 entries at 1280 x 720, each beside a
// full-frame fill. Text is drawn with a box font from the fixture kit (one box per printable
// ASCII character), so every label costs what a real font's glyphs cost. Each pair runs in the
// same program and the closing lines print the ratio.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "corvale/archive/vfs.hpp"
#include "corvale/engine/backlog.hpp"
#include "corvale/engine/engine.hpp"
#include "corvale/engine/file_save_store.hpp"
#include "corvale/engine/modes/save_config_modes.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/fixtures/ttf_writer.hpp"
#include "corvale/save/slot.hpp"
#include "corvale/text/font.hpp"
#include "bench_support.hpp"
#include "null_platform.hpp"
#include "run_table.hpp"

namespace {

namespace fs = std::filesystem;
using namespace corvale;

using bench::NullPlatform;

Bytes box_font() {
    fixtures::TtfDescription font;
    for (char32_t c = 0x21; c < 0x7F; ++c) {
        font.glyphs.push_back(fixtures::TtfGlyph{c, 600, {fixtures::ttf_box(50, 0, 550, 700)}});
    }
    font.glyphs.push_back(fixtures::TtfGlyph{U' ', 300, {}});
    return fixtures::ttf_file(font);
}

// Built once: an empty game, a save folder with ten slots, an engine at 1280 x 720.
struct World {
    fixtures::TempDir game;
    fixtures::TempDir saves;
    NullPlatform platform;
    std::unique_ptr<Engine> engine;

    World() {
        FileSaveStore store(saves.path());
        GameSave save;
        for (std::uint64_t slot = 0; slot < 10; ++slot) {
            save.status.texts256[0] = "A comment for slot " + std::to_string(slot);
            if (!GameSave::save_slot(SavePathPrefix{}, store, slot, save, TimeBlock{})) std::abort();
        }
        engine = bench::open_engine(game, saves, bench::sized_config(1280, 720));
        if (!engine->text().add_system_font(box_font())) std::abort();
        for (int i = 0; i < 256; ++i) {
            engine->backlog().push(BacklogEntry{"Backlog line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog",
                                                {i % 3 == 0 ? "v001" : "", "", "", ""}, true, 0xFFFFFF, i % 5 == 0, i});
        }
    }
};

World& world() {
    static World instance;
    return instance;
}

// The plain way to read a whole file: its size, then one read.
Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    Bytes bytes(static_cast<std::size_t>(fs::file_size(path)));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// As the slot screens list: into the page they hold, whose entries the next listing replaces.
void BM_ListSlotPage(benchmark::State& state) {
    World& w = world();
    const SlotScreenConfig config;
    SlotPage page;
    for (auto _ : state) {
        save_config_modes::list_slots_into(page.entries, config, page, w.engine->save_storage(), w.engine->save_naming());
        benchmark::DoNotOptimize(page.entries.data());
    }
}
BENCHMARK(BM_ListSlotPage)->Unit(benchmark::kMicrosecond);

void BM_ReadSlotFilesRaw(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        for (std::uint64_t slot = 0; slot < 10; ++slot) {
            benchmark::DoNotOptimize(read_bytes(w.saves.path() / GameSave::path(SavePathPrefix{}, slot)));
        }
    }
}
BENCHMARK(BM_ReadSlotFilesRaw)->Unit(benchmark::kMicrosecond);

// A screen entered once, then drawn once per iteration.
template <typename Screen>
void draw_frames(benchmark::State& state, Screen& screen) {
    World& w = world();
    ModeContext ctx = w.engine->context(w.platform, 16);
    screen.enter(ctx);
    for (auto _ : state) {
        screen.draw(ctx);
        benchmark::DoNotOptimize(w.engine->framebuffer().pixels.data());
    }
}

void BM_ConfigFrame(benchmark::State& state) { draw_frames(state, world().engine->modes().save_config.config); }
BENCHMARK(BM_ConfigFrame)->Unit(benchmark::kMicrosecond);

void BM_BacklogFrame(benchmark::State& state) { draw_frames(state, world().engine->modes().save_config.backlog); }
BENCHMARK(BM_BacklogFrame)->Unit(benchmark::kMicrosecond);

void BM_FullFrameFill(benchmark::State& state) {
    Framebuffer& fb = world().engine->framebuffer();
    std::uint32_t colour = 0;
    for (auto _ : state) {
        fb.fill_rect(0, 0, fb.signed_width(), fb.height, colour++);
        benchmark::DoNotOptimize(fb.pixels.data());
    }
}
BENCHMARK(BM_FullFrameFill)->Unit(benchmark::kMicrosecond);

class RatioReporter : public bench::FigureReporter {
public:
    RatioReporter() : FigureReporter(Repetitions::Median) {}

    void print_ratios() const {
        const struct {
            const char* ours;
            const char* base;
            double target;
        } pairs[] = {{"BM_ListSlotPage", "BM_ReadSlotFilesRaw", 1.3},
                     {"BM_ConfigFrame", "BM_FullFrameFill", 10.0},
                     {"BM_BacklogFrame", "BM_FullFrameFill", 10.0}};
        for (const auto& p : pairs) {
            const double ours = figure(p.ours);
            const double base = figure(p.base);
            if (ours > 0 && base > 0) {
                std::printf("%-16s %.2fx %s (target at most %.1fx)\n", p.ours, ours / base, p.base, p.target);
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv) { return corvale::bench::run_and_print_table<RatioReporter>(argc, argv); }
