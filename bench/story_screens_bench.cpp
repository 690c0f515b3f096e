// Story screens beside the work they cannot avoid, measured in the same run:
// - a message frame (a background layer, the window cells at 90 percent, the name plate and the
//   speaker's name, three lines of 30 Japanese characters at size 24 with shadows, IPA Gothic)
//   drawn by the message screen, beside the same layer, cells and texts drawn directly with the
//   same pictures and styles, the texts laid out before the run; within 1.1x, and the screen's
//   frame allocates nothing ("allocs": heap allocations per frame; a decoded picture, a parsed
//   markup or a rebuilt string would show here);
// - the title's fade overlay over a 1280 x 720 screen beside geo::blend_rect over the same
//   screen; within 1.1x.
// Each benchmark times its own call and the baseline alternately, one call each per round, and
// reports the medians and their ratio, so that other work on the machine moves both alike. A
// table of the ratios is printed after the runs.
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
#include "corvale/core/platform.hpp"
#include "corvale/effect/stack.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/engine.hpp"
#include "corvale/engine/modes/core_modes.hpp"
#include "corvale/engine/story_state.hpp"
#include "corvale/fixtures/picture_writer.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/save/sysfile.hpp"
#include "corvale/text/font.hpp"
#include "corvale/text/markup.hpp"
#include "corvale/text/msgwin.hpp"
#include "allocation_counter.hpp"
#include "bench_support.hpp"
#include "null_platform.hpp"
#include "paired_ratio.hpp"

namespace {

using namespace corvale;
using bench::g_allocations;
using bench::paired;

using bench::kIpaGothicPath;
using bench::NullPlatform;
using bench::read_file;

// A picture of w x h in `cells` cells stacked one under the other, keyed on its first pixel.
Bytes cell_picture(std::uint32_t w, std::uint32_t h, std::uint32_t cells, std::uint32_t seed) {
    std::vector<std::uint32_t> pixels(std::size_t{w} * h * cells);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const auto x = static_cast<std::uint32_t>(i % w), y = static_cast<std::uint32_t>(i / w);
        const bool frame = y % h < 3 || y % h >= h - 3 || x < 3 || x >= w - 3;
        pixels[i] = y / h == 1 && !frame ? 0xFF00FFu : (seed * 0x10203u + x * 0x10001u + y * 0x100u) & 0xFFFFFFu;
    }
    pixels[0] = 0xFF00FF;
    return fixtures::dwq_container(fixtures::DwqHeader{static_cast<std::int32_t>(w), static_cast<std::int32_t>(h * cells), '4'},
                                   fixtures::dwq_bmp_rgb(w, h * cells, pixels));
}

// Three lines of 30 characters of ordinary Japanese text.
const std::string& body_text() {
    static const std::string text =
        "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。\n"
        "何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶して\n"
        "いる。吾輩はここで始めて人間というものを見た。しかもあとで聞くとそ";
    return text;
}

// An 800 x 600 game whose message window has its window and plate pictures and a speaker list,
// with a finished message on the screen.
struct MessageScene {
    fixtures::TempDir dir;
    fixtures::TempDir saves;
    std::unique_ptr<Engine> engine;
    NullPlatform platform;

    MessageScene() {
        dir.write_file("init/printmessage.xtx",
                       fixtures::settings_file({{"fontSize", "24"}, {"printX", "24"}, {"printY", "436"},
                                                {"nextY", "30"}, {"nameFlag", "1"}, {"nameX", "40"},
                                                {"nameY", "394"}}));
        dir.write_file("init/messageWindow.xtx",
                       fixtures::settings_file({{"printX", "8"}, {"printY", "420"}, {"sizeX", "784"},
                                                {"sizeY", "170"}, {"filenameWindow", "win"},
                                                {"notTransWindowUse", "1"}, {"namePrintX", "24"},
                                                {"namePrintY", "384"}, {"nameSizeX", "200"}, {"nameSizeY", "40"},
                                                {"filenameNameWindow", "plate"}}));
        dir.write_file("spt/charaname.xtx", fixtures::list_file({"ミラ"}));
        dir.write_file("dwq/sys/win.dwq", cell_picture(784, 170, 2, 1));
        dir.write_file("dwq/sys/plate.dwq", cell_picture(200, 40, 1, 2));
        engine = bench::open_engine(dir, saves, bench::story_config(800, 600));

        if (!engine->text().add_system_font(read_file(kIpaGothicPath))) {
            std::fprintf(stderr, "%s is not installed\n", kIpaGothicPath);
            std::abort();
        }
        Picture back = Picture::blank(800, 600);
        for (std::size_t i = 0; i < back.pixels.size(); ++i) back.pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
        engine->effects().pictures[0] = std::move(back);
        engine->effects().set_layer_picture(0, 0);
        engine->system_data().settings.window_alpha = 90;
        engine->system_data().settings.message_speed = -1;  // the whole text in the first step

        ModeContext c = ctx();
        message().start_message(0, "ミラ\n" + body_text(), 0, c);
        message().step(c);
        if (!message().text_complete() || !message().window().window_picture ||
            !message().window().name_window_picture || !message().split_name(message().message_text())) {
            std::fprintf(stderr, "message scene not as intended: complete %d, window %d, plate %d, name %d\n",
                         message().text_complete(), message().window().window_picture.has_value(),
                         message().window().name_window_picture.has_value(),
                         message().split_name(message().message_text()).has_value());
            std::abort();
        }
    }
    ModeContext ctx() { return engine->context(platform, 16); }
    PrintMessageMode& message() { return engine->modes().core.print_message; }
};

void BM_MessageFrame(benchmark::State& state) {
    MessageScene scene;
    ModeContext c = scene.ctx();
    PrintMessageMode& message = scene.message();
    const auto& t = message.text_settings();
    const MessageWindowConfig& w = message.window();
    TextStyle name_style;
    name_style.shadow = true;
    name_style.size = t.name_font_size;
    name_style.spacing = t.name_space;
    name_style.line_height = t.name_font_size + 4;
    name_style.colour = Rgb{255, 255, 255};
    TextStyle body_style = name_style;
    body_style.size = t.font_size;
    body_style.spacing = t.space;
    body_style.line_height = t.next_y;
    body_style.wrap_width = w.window_rect.x + w.window_rect.width - t.print_x - 16;
    body_style.fit_height = w.window_rect.y + w.window_rect.height - t.print_y - 8;
    // The baseline's texts are laid out before the run: it only draws.
    const markup::LaidOutText name = markup::layout_runs(markup::parse_runs("ミラ"), name_style.colour,
                                                         c.content.replace_strings);
    const markup::LaidOutText body = markup::layout_runs(markup::parse_runs(body_text()), body_style.colour,
                                                         c.content.replace_strings);

    paired(
        state, "message frame / its layer, cells and texts drawn directly", 1.1, [&] { message.draw(c); },
        [&] {
            Framebuffer& fb = c.framebuffer;
            c.effects.draw_all(fb);
            msgwin::draw_picture_cells(fb, *w.window_picture, w.window_rect.x, w.window_rect.y, w.window_rect.width,
                                       w.window_rect.height, 90, 1);
            msgwin::draw_picture_cells(fb, *w.name_window_picture, w.name_window_rect.x, w.name_window_rect.y,
                                       w.name_window_rect.width, w.name_window_rect.height, 90, 0);
            c.text.render_lines(fb, t.name_x, t.name_y, name.lines, name_style, 0, UINT32_MAX);
            c.text.render_lines(fb, t.print_x, t.print_y, body.lines, body_style, 0, UINT32_MAX);
            fb.dirty.set_full();
        },
        &g_allocations);
    benchmark::DoNotOptimize(c.framebuffer.pixels.data());
}
BENCHMARK(BM_MessageFrame)->Unit(benchmark::kMicrosecond);

void BM_TitleFadeOverlay(benchmark::State& state) {
    Framebuffer fb(1280, 720);
    for (std::size_t i = 0; i < fb.pixels.size(); ++i) fb.pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
    paired(
        state, "title fade overlay / geo::blend_rect, 1280x720", 1.1,
        [&] { core_modes::draw_fade_overlay(fb, {240, 230, 200}, 37); },
        [&] { geo::blend_rect(fb, 0, 0, 1280, 720, 240, 230, 200, 37); }, &g_allocations);
    benchmark::DoNotOptimize(fb.pixels.data());
}
BENCHMARK(BM_TitleFadeOverlay)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return corvale::bench::run_and_print_ratios(argc, argv, true); }
