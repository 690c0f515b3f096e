// Screen wipes and the effect stack at 1920x1080, beside the physical limit (memcpy of the frame),
// pixman doing the equivalent composite and a plain loop of the same blend. After the runs a
// table prints each case's time and its ratio to memcpy (and to its peers where it has them).
//
// Equivalents: a soft band ~ OVER through an a8 gradient mask; the cross-fade ~ SRC of the old
// screen then OVER of the new through a constant alpha. Hard edges and runs have no composite
// counterpart; their bound is memcpy.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "blit_kernels.hpp"
#include "chara.hpp"
#include "corvale/effect/simple_wipe.hpp"
#include "corvale/effect/stack.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "effect_frame.hpp"
#include "paired_ratio.hpp"
#include "run_table.hpp"

#if defined(CORVALE_HAVE_PIXMAN)
#include <pixman.h>
#endif

namespace {

using namespace corvale;
using namespace bench::effect_frame;

struct Scene {
    Picture old_screen = random_picture(1, kW, kH);
    Picture new_screen = random_picture(2, kW, kH);
    std::vector<std::uint8_t> gradient;  // a8 band: 64 pixels falling from 255 to 0 at mid-frame
    Framebuffer fb{kW, kH};
    SimpleWipe wipe;

    Scene() {
        gradient.assign(std::size_t{kW} * kH, 0);
        for (std::uint32_t y = 0; y < kH; ++y)
            for (std::uint32_t x = 0; x < kW; ++x) {
                const std::int32_t d = static_cast<std::int32_t>(x) - static_cast<std::int32_t>(kW / 2);
                gradient[std::size_t{y} * kW + x] = static_cast<std::uint8_t>(d < 0 ? 255 : (d >= 64 ? 0 : 255 - d * 4));
            }
        // Warm the random tables so every run measures only the frame.
        wipe.draw(fb, 24, old_screen, new_screen, 1, 2, 0, 0, 0, 0);
    }
    std::size_t bytes() const { return std::size_t{kW} * kH * 4; }
};

Scene& scene() {
    static Scene* s = new Scene();
    return *s;
}

template <typename Body>
void run(benchmark::State& state, Body body) {
    Scene& sc = scene();
    for (auto _ : state) {
        body(sc);
        benchmark::DoNotOptimize(sc.fb.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(sc.bytes()));
}

// The same per-channel blend as the cross-fade, written as the obvious loop.
void plain_cross_fade(Scene& sc, std::uint32_t a) {
    const std::uint32_t ia = 256 - a;
    const std::uint32_t* o = sc.old_screen.pixels.data();
    const std::uint32_t* n = sc.new_screen.pixels.data();
    std::uint32_t* d = sc.fb.pixels.data();
    for (std::size_t i = 0, end = std::size_t{kW} * kH; i < end; ++i) {
        const std::uint32_t p = o[i], q = n[i];
        d[i] = ((((p >> 16) & 0xFF) * ia + ((q >> 16) & 0xFF) * a) >> 8 << 16) |
               ((((p >> 8) & 0xFF) * ia + ((q >> 8) & 0xFF) * a) >> 8 << 8) | (((p & 0xFF) * ia + (q & 0xFF) * a) >> 8);
    }
}

// The soft band as the obvious loop: lead, 64 blended pixels, other.
void plain_band(Scene& sc) {
    for (std::uint32_t y = 0; y < kH; ++y) {
        const std::uint32_t* l = sc.new_screen.pixels.data() + std::size_t{y} * kW;
        const std::uint32_t* o = sc.old_screen.pixels.data() + std::size_t{y} * kW;
        std::uint32_t* d = sc.fb.pixels.data() + std::size_t{y} * kW;
        for (std::uint32_t x = 0; x < kW; ++x) {
            const std::int32_t off = static_cast<std::int32_t>(x) - static_cast<std::int32_t>(kW / 2);
            const std::uint32_t a = off < 0 ? 256u : (off >= 64 ? 0u : static_cast<std::uint32_t>(256 - off * 4));
            const std::uint32_t ia = 256 - a, p = o[x], q = l[x];
            d[x] = ((((p >> 16) & 0xFF) * ia + ((q >> 16) & 0xFF) * a) >> 8 << 16) |
                   ((((p >> 8) & 0xFF) * ia + ((q >> 8) & 0xFF) * a) >> 8 << 8) | (((p & 0xFF) * ia + (q & 0xFF) * a) >> 8);
        }
    }
}

#if defined(CORVALE_HAVE_PIXMAN)
struct PixmanScene {
    pixman_image_t* old_screen;
    pixman_image_t* new_screen;
    pixman_image_t* dst;
    pixman_image_t* gradient;
    pixman_image_t* half_alpha;
    pixman_image_t* solid;
    pixman_image_t* solid_half;  // the same orange at half alpha, premultiplied: pixman's fast solid OVER
    explicit PixmanScene(Scene& sc) {
        const int w = static_cast<int>(kW), h = static_cast<int>(kH);
        old_screen = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, sc.old_screen.pixels.data(), w * 4);
        new_screen = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, sc.new_screen.pixels.data(), w * 4);
        dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, sc.fb.pixels.data(), w * 4);
        gradient = pixman_image_create_bits(PIXMAN_a8, w, h, reinterpret_cast<std::uint32_t*>(sc.gradient.data()), w);
        const pixman_color_t alpha{0, 0, 0, 0x8080};
        half_alpha = pixman_image_create_solid_fill(&alpha);
        const pixman_color_t orange{0xFFFF, 0x8080, 0, 0xFFFF};
        solid = pixman_image_create_solid_fill(&orange);
        const pixman_color_t orange_half{0x8080, 0x4040, 0, 0x8080};
        solid_half = pixman_image_create_solid_fill(&orange_half);
    }
};
PixmanScene& pixman_scene() {
    static PixmanScene* s = new PixmanScene(scene());
    return *s;
}
void composite(pixman_op_t op, pixman_image_t* src, pixman_image_t* mask) {
    pixman_image_composite32(op, src, mask, pixman_scene().dst, 0, 0, 0, 0, 0, 0, static_cast<int>(kW), static_cast<int>(kH));
}
#endif

// The character kinds, the costly per-pixel ones spread through the list.
constexpr std::int32_t kCharaKinds[] = {8,   96,  9,  48,  72, 40,  106, 120, 52,  86,  107, 121, 61,
                                        110, 123, 90, 136, 99, 130, 124, 139, 125, 127, 131, 132};

// An effect-heavy frame: 32 layers with an opaque background, three full-screen masked or keyed
// layers, character pictures running the character kinds in turn and a wipe layer, drawn by
// draw_all.
struct Heavy {
    EffectStack stack{32, kW, kH};
    Framebuffer fb{kW, kH};

    Heavy() {
        // The character kinds in turn, each at mid-course with its defaults.
        fill_layers(stack, [this](std::int32_t layer) {
            const std::int32_t kind = kCharaKinds[static_cast<std::size_t>(layer - 7) % std::size(kCharaKinds)];
            const std::int32_t total[] = {kTotal};
            stack.set_effect(layer, kind, total, 1);
            stack.layers[static_cast<std::size_t>(layer)].count = kTotal / 2;
        });
        stack.pictures[29] = random_picture(29, kW, kH);
        stack.pictures[13] = random_picture(13, kW, kH);
        const std::int32_t values[] = {kTotal, 54, 13};
        stack.set_effect(29, 59, values, 3);
        stack.layers[29].count = kTotal / 2;
    }
};

// One 400 x 800 masked character running one character kind at mid-course, for the heavy
// frame's breakdown.
struct OneChara {
    EffectStack stack{8, kW, kH};
    Framebuffer fb{kW, kH};

    explicit OneChara(std::int32_t kind) {
        stack.pictures[6] = masked_character(7);
        stack.pictures[5] = random_picture(5, kW, kH);
        stack.set_layer_picture(6, 6);
        const std::int32_t values[] = {kTotal, 5};
        stack.set_effect(6, kind, values, kind == 40 || kind == 121 || kind == 123 ? 2 : 1);
        stack.layers[6].count = kTotal / 2;
        stack.set_rects(6, 700, 200, 0, 0, 700, 200, 0, 0);
        fb.pixels = scene().old_screen.pixels;
    }
};

// The whole-screen kinds, each alone on layer 5 over the full frame (its picture, where the kind
// copies one, full-screen too). Kinds that change the frame in place keep working on their own
// output: none of them costs more or less for what the pixels hold.
struct ScreenCase {
    std::int32_t kind;
    std::vector<std::int32_t> values;
    bool at_end;  // the count at the total (the motion blur's full length) instead of mid-course
};
const ScreenCase kScreenCases[] = {
    {10, {kTotal, 255, 128, 0}, false}, {11, {kTotal, 0, 0, 64}, false}, {17, {kTotal, 1, 1, 30, 40, 50}, false},
    {20, {kTotal, 60, -30, 90}, false}, {29, {kTotal, 1, 100, 0}, false}, {31, {kTotal, 0, 0, 100, 0}, false},
    {33, {kTotal, 0, 100, 0}, false},   {50, {kTotal, 0, 0, 0, 200, 80, -120}, false},
    {54, {kTotal, 10, 20, 30}, false},  {128, {kTotal, 0, 0, 100, 0}, false}, {129, {kTotal, 0, 0, 100, 0}, false},
    {23, {kTotal, 0, 64}, false},       {32, {kTotal}, false}, {43, {kTotal, 16, 16}, false},
    {74, {kTotal, 960, 540, 140, 100, 60, 30}, false}, {76, {kTotal, 0, 0, 0, 32}, true},
};

// Paired timing as bench::paired does it, but in the thread's CPU time: on a machine shared by
// many builds the wall time of a call mostly measures how often the thread was put aside.
double cpu_ns(const std::function<void()>& work) {
    timespec t0{}, t1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
    return static_cast<double>(t1.tv_sec - t0.tv_sec) * 1e9 + static_cast<double>(t1.tv_nsec - t0.tv_nsec);
}

// The medians of `ours` and `base` called alternately, one call of each per iteration, after
// `warm` calls of each.
std::pair<double, double> cpu_medians(benchmark::State& state, int warm, const std::function<void()>& ours,
                                      const std::function<void()>& base) {
    for (int i = 0; i < warm; ++i) {
        base();
        ours();
    }
    std::vector<double> ours_ns, base_ns;
    for (auto _ : state) {
        base_ns.push_back(cpu_ns(base));
        ours_ns.push_back(cpu_ns(ours));
    }
    return {bench::median(ours_ns), bench::median(base_ns)};
}

void paired_cpu(benchmark::State& state, const std::string& name, double target, const std::function<void()>& ours,
                const std::function<void()>& base) {
    bench::Ratio r;
    std::tie(r.ours_ns, r.base_ns) = cpu_medians(state, 4, ours, base);
    r.target = target;
    state.counters["ours_cpu_ns"] = r.ours_ns;
    state.counters["baseline_cpu_ns"] = r.base_ns;
    state.counters["ratio"] = r.base_ns > 0 ? r.ours_ns / r.base_ns : 0.0;
    bench::ratios()[name] = r;
}

struct OneScreen {
    EffectStack stack{8, kW, kH};
    Framebuffer fb{kW, kH};

    explicit OneScreen(const ScreenCase& c) {
        stack.pictures[5] = scene().new_screen;
        stack.set_effect(5, c.kind, c.values.data(), c.values.size());
        stack.layers[5].count = c.at_end ? kTotal : kTotal / 2;
        fb.pixels = scene().old_screen.pixels;
    }
};

// Each vector row kernel against the scalar rule it replaces, on the heavy frame's character
// picture (400 x 800, an opaque ellipse in a clear mask) drawn onto the old screen: one call of
// each per iteration, so both see the same load.
struct KernelScene {
    Picture chara = random_picture(7, 400, 800);
    Picture second = random_picture(8, 400, 800);
    Framebuffer fb{kW, kH};

    KernelScene() {
        chara.mask = std::vector<std::uint8_t>(chara.pixels.size());
        for (std::size_t j = 0; j < chara.pixels.size(); ++j) {
            const std::int64_t x = static_cast<std::int64_t>(j % 400) - 200, y = static_cast<std::int64_t>(j / 400) - 400;
            // A soft rim of partial coverage around the opaque body, as drawn characters have.
            const std::int64_t r = x * x * 16 + y * y * 4;
            (*chara.mask)[j] = r < 190 * 190 * 16 ? 255 : (r < 200 * 200 * 16 ? static_cast<std::uint8_t>(j * 37 % 254 + 1) : 0);
        }
        for (std::size_t j = 0; j < chara.pixels.size(); j += 7) chara.pixels[j] = chara.pixels[0];
        fb.pixels = scene().old_screen.pixels;
    }
    // A row kernel over every row of the character at (700, 200).
    template <typename Row>
    void rows(Row row) {
        for (std::uint32_t r = 0; r < chara.height; ++r)
            row(fb.pixels.data() + std::size_t{200 + r} * kW + 700, std::size_t{r} * chara.width, std::size_t{chara.width});
    }
};

void register_kernels() {
    namespace k = blitter::kernels;
    using RowFn = std::function<void(KernelScene&, bool vector)>;
    const k::Shift shift{40, -25, 10};
    const k::Grey grey{180, false};
    const k::Grey tinted{180, true, 107, 74, 43};
    const std::vector<std::pair<std::string, RowFn>> cases = {
        {"blur 8x8 (kind 125)",
         [](KernelScene& ks, bool v) {
             (v ? fx::chara::draw_blurred : fx::chara::draw_blurred_scalar)(ks.fb, ks.chara, 700, 200, 0, 0, 400, 800, 8, 8, true);
         }},
        {"mix_two (kind 40)",
         [](KernelScene& ks, bool v) {
             ks.rows([&](std::uint32_t* d, std::size_t s, std::size_t n) {
                 (v ? k::sse2::mix_two_row : k::scalar::mix_two_row)(d, ks.chara.pixels.data() + s, ks.second.pixels.data() + s,
                                                                     ks.chara.mask->data() + s, nullptr, n, 128, 100);
             });
         }},
        {"copy_shifted, masked",
         [shift](KernelScene& ks, bool v) {
             ks.rows([&](std::uint32_t* d, std::size_t s, std::size_t n) {
                 (v ? k::sse2::shifted_masked_row : k::scalar::shifted_masked_row)(d, ks.chara.pixels.data() + s,
                                                                                   ks.chara.mask->data() + s, n, shift, 180, false);
             });
         }},
        {"copy_shifted, keyed",
         [shift](KernelScene& ks, bool v) {
             ks.rows([&](std::uint32_t* d, std::size_t s, std::size_t n) {
                 (v ? k::sse2::shifted_keyed_row : k::scalar::shifted_keyed_row)(d, ks.chara.pixels.data() + s, n, shift, true,
                                                                                 ks.chara.pixels[0], 256, true);
             });
         }},
        {"copy_grey, masked",
         [grey](KernelScene& ks, bool v) {
             ks.rows([&](std::uint32_t* d, std::size_t s, std::size_t n) {
                 (v ? k::sse2::grey_masked_row : k::scalar::grey_masked_row)(d, ks.chara.pixels.data() + s,
                                                                             ks.chara.mask->data() + s, n, grey);
             });
         }},
        {"copy_tinted_grey, masked",
         [tinted](KernelScene& ks, bool v) {
             ks.rows([&](std::uint32_t* d, std::size_t s, std::size_t n) {
                 (v ? k::sse2::grey_masked_row : k::scalar::grey_masked_row)(d, ks.chara.pixels.data() + s,
                                                                             ks.chara.mask->data() + s, n, tinted);
             });
         }},
        {"stretch row, masked",
         [](KernelScene& ks, bool v) {
             ks.rows([&](std::uint32_t* d, std::size_t s, std::size_t n) {
                 (v ? k::sse2::stretch_row : k::scalar::stretch_row)(d, ks.chara.pixels.data() + s, ks.chara.mask->data() + s,
                                                                     n, 256, true);
             });
         }},
    };
    for (const auto& [what, fn] : cases) {
        benchmark::RegisterBenchmark(("kernel/" + what).c_str(), [what = what, fn = fn](benchmark::State& st) {
            static KernelScene* ks = new KernelScene();
            paired_cpu(st, "kernel/" + what, 0.0, [&] { fn(*ks, true); }, [&] { fn(*ks, false); });
        })->Unit(benchmark::kMicrosecond);
    }
}

void register_all() {
    register_kernels();
    auto reg = [](const std::string& name, auto body) {
        benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State& st) { run(st, body); })->Unit(benchmark::kMicrosecond);
    };
    reg("memcpy", [](Scene& sc) { std::memcpy(sc.fb.pixels.data(), sc.old_screen.pixels.data(), sc.bytes()); });
    reg("row_split", [](Scene& sc) { sc.wipe.draw(sc.fb, 24, sc.old_screen, sc.new_screen, kTotal / 2, kTotal, 0, 0, 0, 0); });
    reg("row_runs", [](Scene& sc) { sc.wipe.draw(sc.fb, 6, sc.old_screen, sc.new_screen, kTotal / 2, kTotal, 0, 0, 0, 0); });
    reg("row_band", [](Scene& sc) { sc.wipe.draw(sc.fb, 48, sc.old_screen, sc.new_screen, kTotal / 2, kTotal, 0, 0, 0, 0); });
    reg("cross_fade", [](Scene& sc) { sc.wipe.draw(sc.fb, 0, sc.old_screen, sc.new_screen, kTotal / 2, kTotal, 0, 0, 0, 0); });
    reg("plain_band", [](Scene& sc) { plain_band(sc); });
    reg("plain_cross_fade", [](Scene& sc) { plain_cross_fade(sc, 128); });
#if defined(CORVALE_HAVE_PIXMAN)
    reg("pixman_band", [](Scene&) {
        composite(PIXMAN_OP_SRC, pixman_scene().old_screen, nullptr);
        composite(PIXMAN_OP_OVER, pixman_scene().new_screen, pixman_scene().gradient);
    });
    reg("pixman_cross_fade", [](Scene&) {
        composite(PIXMAN_OP_SRC, pixman_scene().old_screen, nullptr);
        composite(PIXMAN_OP_OVER, pixman_scene().new_screen, pixman_scene().half_alpha);
    });
#endif
    for (int type = 0; type < SimpleWipe::kTypeCount; ++type) {
        reg("wipe_" + std::to_string(type), [type](Scene& sc) {
            sc.wipe.draw(sc.fb, static_cast<std::uint8_t>(type), sc.old_screen, sc.new_screen, kTotal / 2, kTotal, 0, 0, 0, 0);
        });
    }
    for (std::int32_t kind : kCharaKinds) {
        benchmark::RegisterBenchmark(("chara_" + std::to_string(kind)).c_str(), [kind](benchmark::State& st) {
            OneChara one(kind);
            for (auto _ : st) {
                one.stack.draw_range(one.fb, 6, 6);
                benchmark::DoNotOptimize(one.fb.pixels.data());
                benchmark::ClobberMemory();
            }
        })->Unit(benchmark::kMicrosecond);
    }
    // Each whole-screen kind paired with a memcpy of the frame (the fades also with pixman's OVER of
    // a premultiplied half-alpha solid colour, its fast path), one call of each per iteration, so that both see
    // the same load on a shared machine.
    for (const ScreenCase& c : kScreenCases) {
        const std::string name = "screen_" + std::to_string(c.kind);
        benchmark::RegisterBenchmark(name.c_str(), [&c, name](benchmark::State& st) {
            OneScreen one(c);
            Framebuffer copy(kW, kH);
            const bool moves = c.kind == 23 || c.kind == 32 || c.kind == 43 || c.kind == 74 || c.kind == 76;
            paired_cpu(st, name + " / memcpy", c.kind == 29 ? 0.0 : (moves ? 4.0 : 3.0),
                          [&] { one.stack.draw_range(one.fb, 5, 5); },
                          [&] { std::memcpy(copy.pixels.data(), scene().old_screen.pixels.data(), scene().bytes()); });
        })->Unit(benchmark::kMicrosecond);
#if defined(CORVALE_HAVE_PIXMAN)
        if (c.kind != 10 && c.kind != 11) continue;
        benchmark::RegisterBenchmark((name + "_vs_pixman").c_str(), [&c, name](benchmark::State& st) {
            OneScreen one(c);
            paired_cpu(st, name + " / pixman premultiplied solid OVER", 1.0,
                       [&] { one.stack.draw_range(one.fb, 5, 5); },
                       [&] { composite(PIXMAN_OP_OVER, pixman_scene().solid_half, nullptr); });
        })->Unit(benchmark::kMicrosecond);
#endif
    }
    benchmark::RegisterBenchmark("heavy_frame", [](benchmark::State& st) {
        static Heavy* heavy = new Heavy();
        for (auto _ : st) {
            heavy->stack.draw_all(heavy->fb);
            benchmark::DoNotOptimize(heavy->fb.pixels.data());
            benchmark::ClobberMemory();
        }
        st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * static_cast<std::int64_t>(scene().bytes()));
    })->Unit(benchmark::kMicrosecond);
    // The same frame paired call by call with a memcpy of the frame: 60 fps on one core leaves
    // it 24 memcpys.
    benchmark::RegisterBenchmark("heavy_frame_paired", [](benchmark::State& st) {
        static Heavy* heavy = new Heavy();
        Framebuffer copy(kW, kH);
        paired_cpu(st, "frame/heavy / memcpy", 24.0, [&] { heavy->stack.draw_all(heavy->fb); },
                   [&] { std::memcpy(copy.pixels.data(), scene().old_screen.pixels.data(), scene().bytes()); });
    })->Unit(benchmark::kMicrosecond);
}

class RatioReporter : public bench::FigureReporter {
public:
    RatioReporter() : FigureReporter(Repetitions::Fastest) {}

    void print_ratios() const {
        print_screen_kinds();
        print_kernels();
        const double base = figure("memcpy");
        if (base <= 0) return;
        struct Row {
            const char* ours;
            const char* pixman;
            const char* plain;
        };
        const Row rows[] = {{"row_split", nullptr, nullptr},
                            {"row_runs", nullptr, nullptr},
                            {"row_band", "pixman_band", "plain_band"},
                            {"cross_fade", "pixman_cross_fade", "plain_cross_fade"},
                            {"heavy_frame", nullptr, nullptr}};
        std::printf("\n%-14s %10s %12s %12s %12s\n", "case", "us", "x memcpy", "pixman/ours", "plain/ours");
        for (const Row& row : rows) {
            const double ours = figure(row.ours);
            if (ours <= 0) continue;
            char pix[32] = "-", plain[32] = "-";
            if (row.pixman && figure(row.pixman) > 0) std::snprintf(pix, sizeof pix, "%.2f", figure(row.pixman) / ours);
            if (row.plain && figure(row.plain) > 0) std::snprintf(plain, sizeof plain, "%.2f", figure(row.plain) / ours);
            std::printf("%-14s %10.0f %12.2f %12s %12s\n", row.ours, ours, ours / base, pix, plain);
        }
        std::printf("\ncharacter kinds, one 400x800 masked picture at mid-course, time as a multiple of memcpy:\n");
        int shown = 0;
        for (std::int32_t kind : kCharaKinds) {
            const double t = figure("chara_" + std::to_string(kind));
            if (t <= 0) continue;
            std::printf("%3d:%6.2f%s", kind, t / base, ++shown % 8 == 0 ? "\n" : "  ");
        }
        std::printf("\n\nwipe types at mid-course, time as a multiple of memcpy:\n");
        for (int type = 0; type < SimpleWipe::kTypeCount; ++type) {
            const double t = figure("wipe_" + std::to_string(type));
            std::printf("%3d:%6.2f%s", type, t / base, type % 8 == 7 ? "\n" : "  ");
        }
    }

private:
    // Colour kinds within 3x memcpy (noise, a generator step per pixel, only reported), the
    // displacement kinds within 4x, and the fades at least as fast as pixman's solid OVER; each
    // the median of paired calls.
    static void print_screen_kinds() {
        std::printf("\n\nwhole-screen kinds, medians of paired calls in thread CPU time:\n");
        std::printf("%-40s %10s %12s %8s %7s\n", "ours / baseline", "ours us", "baseline us", "ratio", "target");
        for (const auto& [name, r] : bench::ratios()) {
            if (name.rfind("screen_", 0) != 0 || r.base_ns <= 0) continue;
            const double ratio = r.ours_ns / r.base_ns;
            std::printf("%-40s %10.0f %12.0f %8.2f %7s%s\n", name.c_str(), r.ours_ns / 1000, r.base_ns / 1000, ratio,
                        r.target > 0 ? std::to_string(r.target).substr(0, 4).c_str() : "-",
                        r.target > 0 && ratio > r.target ? "  (over)" : "");
        }
    }

    // Each row kernel's speed-up over its scalar rule, medians of paired calls.
    static void print_kernels() {
        if (const auto it = bench::ratios().find("frame/heavy / memcpy"); it != bench::ratios().end() && it->second.base_ns > 0) {
            const bench::Ratio& r = it->second;
            std::printf("\nheavy frame, paired with memcpy in thread CPU time: %.0f us, memcpy %.0f us, %.2f x memcpy "
                        "(target %.0f)%s\n",
                        r.ours_ns / 1000, r.base_ns / 1000, r.ours_ns / r.base_ns, r.target,
                        r.ours_ns / r.base_ns > r.target ? "  (over)" : "");
        }
        std::printf("\nrow kernels against their scalar rules, medians of paired calls in thread CPU time:\n");
        std::printf("%-40s %10s %12s %8s\n", "kernel", "vector us", "scalar us", "speed-up");
        for (const auto& [name, r] : bench::ratios()) {
            if (name.rfind("kernel/", 0) != 0 || r.ours_ns <= 0) continue;
            std::printf("%-40s %10.0f %12.0f %8.2f\n", name.c_str() + 7, r.ours_ns / 1000, r.base_ns / 1000, r.base_ns / r.ours_ns);
        }
    }
};

}  // namespace

int main(int argc, char** argv) { return corvale::bench::run_and_print_table<RatioReporter>(argc, argv, register_all); }

// --- The character kinds' row kernels against their scalar rules ---------------------------
//
// Each per-pixel character kind drawn whole by its row kernels and by the pixel-by-pixel
// reference walk, on the heavy frame's 400 x 800 masked character; then each kernel alone over
// the character's rows against its scalar row loop. Calls alternate and are timed in thread
// CPU time; the speed-ups print after the run.

#include "chara.hpp"
#include "chara_kernels.hpp"

namespace {

struct KernelSpeedups {
    std::map<std::string, std::pair<double, double>> times;  // name -> (vector ns, scalar ns)

    ~KernelSpeedups() {
        if (times.empty()) return;
        std::printf("\ncharacter kinds, row kernels (%s) against the scalar rule, medians of paired calls in CPU time:\n",
                    fx::chara::kernels::has_avx2() ? "AVX2 where a kernel has it, else SSE2" : "SSE2");
        std::printf("%-24s %12s %12s %9s\n", "case", "kernels us", "scalar us", "speed-up");
        for (const auto& [name, t] : times)
            std::printf("%-24s %12.1f %12.1f %8.2fx\n", name.c_str(), t.first / 1000, t.second / 1000,
                        t.first > 0 ? t.second / t.first : 0.0);
    }
};
KernelSpeedups kernel_speedups;

void paired_speedup(benchmark::State& state, const std::string& name, const std::function<void()>& vector,
                    const std::function<void()>& scalar) {
    const auto [v, s] = cpu_medians(state, 3, vector, scalar);
    state.counters["speedup"] = v > 0 ? s / v : 0.0;
    kernel_speedups.times[name] = {v, s};
}

// The character's rows: its pixels, its mask and a frame-sized background under it.
struct CharaRows {
    OneChara one{96};
    const Picture& picture = one.stack.pictures[6];
    const Picture& screen = one.stack.pictures[5];
    std::vector<std::uint32_t> dst = std::vector<std::uint32_t>(picture.pixels.size());

    template <class Row>
    void each_row(Row&& row) {
        const std::size_t w = picture.width;
        for (std::size_t y = 0; y < picture.height; ++y) {
            const corvale::fx::chara::kernels::AlphaRow alpha{corvale::fx::chara::kernels::Alpha::Mask,
                                                              picture.mask->data() + y * w, 0};
            row(dst.data() + y * w, picture.pixels.data() + y * w, alpha, w, screen.pixels.data() + y * kW);
        }
    }
};

const struct RegisterCharaKernels {
    RegisterCharaKernels() {
        for (std::int32_t kind : {72, 86, 96, 120, 121, 123, 130, 136}) {
            const std::string name = "chara_rows_" + std::to_string(kind);
            benchmark::RegisterBenchmark(name.c_str(), [kind, name](benchmark::State& st) {
                OneChara one(kind);
                paired_speedup(st, "kind " + std::to_string(kind) + " draw", [&] { fx::chara::draw_pixels(one.stack, one.fb, 6); },
                               [&] { fx::chara::draw_pixels_reference(one.stack, one.fb, 6); });
            })->Unit(benchmark::kMicrosecond);
        }
#if defined(__SSE2__)
        namespace k = fx::chara::kernels;
        using Row = std::function<void(std::uint32_t*, const std::uint32_t*, const k::AlphaRow&, std::size_t,
                                       const std::uint32_t*)>;
        struct Case {
            const char* name;
            Row best, sse2, scalar;
        };
        static const k::Tone tone{{40.0f, -25.5f, 12.0f}, {1, 2, 3}};
        static const k::Levels levels{{300, 256, 200}, {10, -20, 0}};
        static const k::Rainbow rainbow{200, {255, 96, 0}};
        static const k::Lit lit{200, true, {30, -30, 60}};
        static const k::Rule rule = k::rule_of(13, -1500, false);
        static const k::Weighted weighted{200, true};
        static const Case cases[] = {
            {"tone_row", [](auto d, auto s, auto& a, auto n, auto) { k::tone_row(d, s, a, n, tone); },
             [](auto d, auto s, auto& a, auto n, auto) { k::tone_row_sse2(d, s, a, n, tone); },
             [](auto d, auto s, auto& a, auto n, auto) { k::tone_row_scalar(d, s, a, n, tone); }},
            {"levels_row", [](auto d, auto s, auto& a, auto n, auto) { k::levels_row(d, s, a, n, levels); },
             [](auto d, auto s, auto& a, auto n, auto) { k::levels_row_sse2(d, s, a, n, levels); },
             [](auto d, auto s, auto& a, auto n, auto) { k::levels_row_scalar(d, s, a, n, levels); }},
            {"rainbow_row", [](auto d, auto s, auto& a, auto n, auto) { k::rainbow_row(d, s, a, n, rainbow); },
             [](auto d, auto s, auto& a, auto n, auto) { k::rainbow_row_sse2(d, s, a, n, rainbow); },
             [](auto d, auto s, auto& a, auto n, auto) { k::rainbow_row_scalar(d, s, a, n, rainbow); }},
            {"lit_row", [](auto d, auto s, auto& a, auto n, auto screen) { k::lit_row(d, s, a, k::LightRow{nullptr, screen}, n, lit); },
             [](auto d, auto s, auto& a, auto n, auto screen) { k::lit_row_sse2(d, s, a, k::LightRow{nullptr, screen}, n, lit); },
             [](auto d, auto s, auto& a, auto n, auto screen) { k::lit_row_scalar(d, s, a, k::LightRow{nullptr, screen}, n, lit); }},
            {"rule_row", [](auto d, auto s, auto& a, auto n, auto screen) { k::rule_row(d, s, a, screen, n, rule); },
             [](auto d, auto s, auto& a, auto n, auto screen) { k::rule_row_sse2(d, s, a, screen, n, rule); },
             [](auto d, auto s, auto& a, auto n, auto screen) { k::rule_row_scalar(d, s, a, screen, n, rule); }},
            {"weighted_row", [](auto d, auto s, auto& a, auto n, auto) { k::weighted_row(d, s, a, n, weighted); },
             [](auto d, auto s, auto& a, auto n, auto) { k::weighted_row_sse2(d, s, a, n, weighted); },
             [](auto d, auto s, auto& a, auto n, auto) { k::weighted_row_scalar(d, s, a, n, weighted); }},
            {"shade_row", [](auto d, auto s, auto& a, auto n, auto screen) { k::shade_row(d, s, screen, a, n); },
             [](auto d, auto s, auto& a, auto n, auto screen) { k::shade_row_sse2(d, s, screen, a, n); },
             [](auto d, auto s, auto& a, auto n, auto screen) { k::shade_row_scalar(d, s, screen, a, n); }},
        };
        for (const Case& c : cases) {
            benchmark::RegisterBenchmark((std::string("chara_") + c.name).c_str(), [&c](benchmark::State& st) {
                CharaRows rows;
                paired_speedup(st, c.name, [&] { rows.each_row(c.best); }, [&] { rows.each_row(c.scalar); });
            })->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((std::string("chara_") + c.name + "_sse2").c_str(), [&c](benchmark::State& st) {
                CharaRows rows;
                paired_speedup(st, std::string(c.name) + " (SSE2)", [&] { rows.each_row(c.sse2); },
                               [&] { rows.each_row(c.scalar); });
            })->Unit(benchmark::kMicrosecond);
        }
#endif
    }
} register_chara_kernels;

}  // namespace
