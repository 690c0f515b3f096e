// The picture gallery: entering the thumbnail pages of a row of 120 seen 1280 x 720 pictures in a
// picture pack and drawing the first page, beside decoding the 12 pictures that page shows; and
// a frame of the viewer's variation cross-fade at 1920 x 1080, beside a blend of a picture of
// that size. Each pair runs in the same program and the closing lines print the ratio; the
// thumbnail pages also print the memory they keep against cells times cell size.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "corvale/archive/dwq.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/engine.hpp"
#include "corvale/engine/modes/gallery_modes.hpp"
#include "corvale/fixtures/pack_writer.hpp"
#include "corvale/fixtures/picture_writer.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/save/sysfile.hpp"
#include "bench_support.hpp"
#include "paired_ratio.hpp"
#include "null_platform.hpp"

namespace {

using namespace corvale;

using bench::NullPlatform;

// A PNG of w x h with a gradient, so decoding does real work.
Bytes gradient_png(std::uint32_t w, std::uint32_t h, std::uint8_t tag) {
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &rgba[(std::size_t{y} * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>(x ^ y ^ tag);
            p[3] = 255;
        }
    return fixtures::png_file(w, h, rgba, false);
}

std::string cg_name(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "cg%03d", i);
    return name;
}

void set_all_seen(SystemData& data, std::size_t row, std::size_t cells) {
    for (std::size_t c = 0; c < cells; ++c) {
        const std::size_t k = row * 512 + c;
        data.cg_flag[k / 32] |= static_cast<std::int32_t>(1u << (k % 32));
    }
}

// 120 seen pictures of 1280 x 720 in one pack, listed as one character's row.
struct PagesWorld {
    fixtures::TempDir game;
    fixtures::TempDir saves;
    NullPlatform platform;
    std::unique_ptr<Engine> engine;
    std::vector<Bytes> first_page;

    PagesWorld() {
        std::vector<fixtures::GtbEntry> entries;
        std::vector<std::string> cells;
        for (int i = 0; i < 120; ++i) {
            entries.push_back({cg_name(i), gradient_png(1280, 720, static_cast<std::uint8_t>(i))});
            cells.push_back(cg_name(i));
        }
        for (int i = 0; i < 12; ++i) first_page.push_back(entries[static_cast<std::size_t>(i)].data);
        const fixtures::GpkPack pack = fixtures::gpk_pack(entries);
        game.write_file("dwq/ev.gtb", pack.gtb);
        game.write_file("dwq/ev.gpk", pack.gpk);
        game.write_file("spt/cglist1.xtx", fixtures::list_file(cells));
        engine = bench::open_engine(game, saves, bench::sized_config(1280, 720));
        set_all_seen(engine->system_data(), 0, 120);
    }
};

void BM_ThumbnailPagesEntryAndFirstDraw(benchmark::State& state) {
    static PagesWorld w;
    SelectCgMode& pages = w.engine->modes().galleries.select_cg;
    ModeContext ctx = w.engine->context(w.platform, 16);
    bench::paired(
        state, "thumbnail pages: entry + first page / decode 12 pictures", 1.5,
        [&] {
            pages.enter(ctx);
            pages.draw(ctx);
            benchmark::DoNotOptimize(w.engine->framebuffer().pixels.data());
        },
        [&] {
            for (const Bytes& bytes : w.first_page) {
                auto picture = dwq::decode(bytes);
                benchmark::DoNotOptimize(picture);
            }
        });
    state.counters["kept_bytes"] = static_cast<double>(pages.thumbnail_bytes());
    state.counters["cells_x_cell_bytes"] = 12.0 * 160 * 120 * 4;
    std::printf("thumbnail pages keep %zu bytes of thumbnails; 12 cells of 160 x 120 hold %d\n", pages.thumbnail_bytes(),
                12 * 160 * 120 * 4);
}
BENCHMARK(BM_ThumbnailPagesEntryAndFirstDraw)->Unit(benchmark::kMillisecond)->Iterations(20);

// Two variations of one entry at 1920 x 1080, the viewer stopped in the middle of the fade.
struct FadeWorld {
    fixtures::TempDir game;
    fixtures::TempDir saves;
    NullPlatform platform;
    std::unique_ptr<Engine> engine;
    Picture blend_source = Picture::blank(1920, 1080);

    FadeWorld() {
        game.write_file("dwq/ev/va.dwq", gradient_png(1920, 1080, 1));
        game.write_file("dwq/ev/vb.dwq", gradient_png(1920, 1080, 2));
        game.write_file("spt/cglist1.xtx", fixtures::list_file({"va", "@vb"}));
        engine = bench::open_engine(game, saves, bench::sized_config(1920, 1080));
        set_all_seen(engine->system_data(), 0, 2);
        for (std::size_t i = 0; i < blend_source.pixels.size(); ++i) blend_source.pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
    }
};

void BM_ViewerCrossFade(benchmark::State& state) {
    static FadeWorld w;
    PrintCgMode& viewer = w.engine->modes().galleries.print_cg;
    ModeContext ctx = w.engine->context(w.platform, 16);
    viewer.enter(ctx);
    ctx.input.new_keys = {29};
    viewer.step(ctx);
    ctx.input = {};
    for (int i = 0; i < 7; ++i) viewer.step(ctx);
    if (!viewer.fading()) std::abort();
    Framebuffer& fb = w.engine->framebuffer();
    bench::paired(
        state, "viewer cross-fade 1920x1080 / blitter::blend", 1.5,
        [&] {
            viewer.draw(ctx);
            benchmark::DoNotOptimize(fb.pixels.data());
        },
        [&] {
            blitter::blend(fb, 0, 0, 0, 0, 1920, 1080, blitter::pixels_of(w.blend_source), 1920, 46);
            benchmark::DoNotOptimize(fb.pixels.data());
        });
}
BENCHMARK(BM_ViewerCrossFade)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return corvale::bench::run_and_print_ratios(argc, argv); }
