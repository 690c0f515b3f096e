// Widget costs beside the work they cannot avoid, measured in the same run:
// - reading a large status layout (64 characters, 32 items of each kind, 2,000 pairs) beside
//   parsing the same settings bytes; the layout reader should stay within 3x of the parse;
// - the clipped picture blit and the card bar drawing a 256 x 256 picture part beside the
//   blitter's keyed and masked copies of the same part; within 1.05x.
// Each benchmark times its own call and the baseline alternately, one call each per round, and
// reports the medians and their ratio, so that other work on the machine moves both alike. A
// table of the ratios is printed after the runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "corvale/archive/namelist.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/ui/card.hpp"
#include "corvale/ui/pic_blt.hpp"
#include "corvale/ui/status.hpp"
#include "paired_ratio.hpp"

namespace {

using namespace corvale;
using bench::paired;


// 64 characters, two plate types, 32 text, number, bar and extra-number items, every item key
// set, and the rest of the 2,000 pairs keys the layout never asks for (other widgets of the
// same screen).
Bytes status_settings() {
    fixtures::SettingsPairs pairs;
    auto add = [&](std::string key, std::int32_t value) { pairs.emplace_back(std::move(key), std::to_string(value)); };
    add("charaNumber", 64);
    add("plateTypeNumber", 2);
    add("plateSizeX", 150);
    add("plateSizeY", 70);
    for (int n = 1; n <= 2; ++n) {
        const std::string p = "plate" + std::to_string(n);
        add(p + "NumX", 4);
        add(p + "NumY", 16);
        add(p + "NextX", 160);
        add(p + "NextY", 80);
        add(p + "PrintX", 10);
        add(p + "PrintY", 20);
    }
    add("textNumber", 32);
    add("suujiNumber", 32);
    add("barNumber", 32);
    add("etcNumber", 32);
    for (int n = 1; n <= 32; ++n) {
        const std::string k = std::to_string(n);
        add("text" + k + "PrintX", n);
        add("text" + k + "PrintY", n * 2);
        add("text" + k + "FontSize", 18);
        add("text" + k + "ColorR", 200);
        add("text" + k + "ColorG", 180);
        add("text" + k + "ColorB", 160);
        add("suuji" + k + "PrintX", n * 3);
        add("suuji" + k + "PrintY", n * 4);
        add("suuji" + k + "FontSizeX", 12);
        add("suuji" + k + "Keta", 4);
        pairs.emplace_back("filenamesuuji" + k, "num_font");
        add("bar" + k + "PrintX", n);
        add("bar" + k + "PrintY", n);
        add("bar" + k + "SizeX", 90);
        add("bar" + k + "SizeY", 8);
        pairs.emplace_back("filenameBar" + k, "gauge");
        pairs.emplace_back("filenameBar" + k + "Base", "gauge_base");
        add("etc" + k + "FontSizeX", 10);
        add("etc" + k + "NextX", 11);
        pairs.emplace_back("filenameetc" + k, "small_font");
    }
    for (int n = 1; n <= 64; ++n) {
        const std::string k = std::to_string(n);
        pairs.emplace_back("filenameface" + k, "face_" + k);
        add("face" + k + "SizeX", 96);
        add("face" + k + "SizeY", 96);
        add("face" + k + "Pattern", 4);
        add("face" + k + "Speed", 6);
    }
    for (int n = 1; pairs.size() < 2000; ++n) add("itemWindow" + std::to_string(n) + "Value", n);
    return fixtures::settings_file(pairs);
}

void BM_StatusLayoutFromConfig(benchmark::State& state) {
    const Bytes bytes = status_settings();
    const KeyValueList list = KeyValueList::parse(bytes, false);
    if (list.pairs.size() != 2000 || StatusLayout::from_config(list).bars.size() != 32) {
        state.SkipWithError("settings file is not the intended layout");
        return;
    }
    paired(
        state, "StatusLayout::from_config / KeyValueList::parse", 3.0,
        [&] { benchmark::DoNotOptimize(StatusLayout::from_config(list)); },
        [&] { benchmark::DoNotOptimize(KeyValueList::parse(bytes, false)); });
}
BENCHMARK(BM_StatusLayoutFromConfig)->Unit(benchmark::kMicrosecond);

// A 256 x 256 picture of random colours (some equal to the key), with or without a mask shaped
// like a gauge with soft ends.
Picture gauge_picture(bool masked) {
    Picture p = Picture::blank(256, 256);
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::uint32_t> any(0, 0x00FFFFFF);
    for (std::size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = (i % 61 == 0) ? 0x00FF00FF : any(rng);
    p.pixels[0] = 0x00FF00FF;
    if (masked) {
        p.mask = std::vector<std::uint8_t>(p.pixels.size());
        for (std::uint32_t y = 0; y < 256; ++y)
            for (std::uint32_t x = 0; x < 256; ++x)
                (*p.mask)[y * 256 + x] = static_cast<std::uint8_t>(x < 8 ? x * 32 : (x > 247 ? (255 - x) * 32 : 255));
    }
    return p;
}

void blit_case(benchmark::State& state, bool masked, bool card) {
    static Framebuffer fb(1280, 720);
    const Picture picture = gauge_picture(masked);
    const CardBar bar = CardBar::from_config(KeyValueList::parse(
        fixtures::settings_file({{"cardBarSizeX", "256"}, {"cardBarSizeY", "256"}, {"cardBarPrintX", "300"},
                                 {"cardBarPrintY", "200"}}),
        false));
    DirtyRects dirty(1280, 720);
    const std::string name = std::string(card ? "CardBar::draw" : "pic_blt::blit_transparent") + " / " +
                             (masked ? "blitter::copy_masked" : "blitter::copy_keyed");
    std::function<void()> ours;
    if (card) {
        ours = [&] { bar.draw(fb, dirty, &picture, 0, 100, 100, 0, 0); };
    } else {
        ours = [&] { pic_blt::blit_transparent(fb, picture, 300, 200, 0, 0, 256, 256); };
    }
    const std::function<void()> base = masked ? std::function<void()>([&] {
        blitter::copy_masked(fb, 300, 200, 0, 0, 256, 256, blitter::pixels_of(picture), 256,
                             blitter::Mask(*picture.mask));
    })
                                              : std::function<void()>([&] {
                                                    blitter::copy_keyed(fb, 300, 200, 0, 0, 256, 256,
                                                                        blitter::pixels_of(picture), 256,
                                                                        picture.pixels[0]);
                                                });
    paired(state, name.c_str(), 1.05, ours, base);
    benchmark::DoNotOptimize(fb.pixels.data());
}

void BM_PicBltKeyed(benchmark::State& state) { blit_case(state, false, false); }
void BM_PicBltMasked(benchmark::State& state) { blit_case(state, true, false); }
void BM_CardBarKeyed(benchmark::State& state) { blit_case(state, false, true); }
void BM_CardBarMasked(benchmark::State& state) { blit_case(state, true, true); }
BENCHMARK(BM_PicBltKeyed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PicBltMasked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CardBarKeyed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CardBarMasked)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return corvale::bench::run_and_print_ratios(argc, argv); }
