// The natural, cel-animation, base, shape, transform, whole-screen and special effect kinds at
// 1920x1080, beside the physical limit (memcpy of the frame) and, for the rotations, pixman's
// nearest-neighbour affine transform of the same picture. After the runs a table prints each case's
// time as a multiple of memcpy (and of its peer where it has one); every kind alone shows where
// the time goes, and a 32-layer scene runs them together.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "corvale/effect/stack.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "effect_frame.hpp"
#include "natural.hpp"
#include "run_table.hpp"

#if defined(CORVALE_HAVE_PIXMAN)
#include <pixman.h>
#endif

namespace {

using namespace corvale;
using namespace bench::effect_frame;

constexpr std::size_t kFrameBytes = std::size_t{kW} * kH * 4;

constexpr std::int32_t kKinds[] = {12, 13, 14, 15, 18, 22, 24, 51, 56, 82, 83, 91, 92, 93, 100, 102, 19, 63, 79, 98,
                                   137, 0, 2, 66, 73, 75, 105, 87, 88, 89, 114, 115, 116, 117, 118, 36, 64, 65, 67, 140,
                                   10, 11, 17, 20, 23, 29, 31, 32, 33, 43, 50, 54, 55, 74, 76, 81, 128, 129,
                                   26, 28, 68, 78, 103, 37, 39, 77, 80, 84, 94, 104, 109, 112, 122, 126, 133,
                                   27, 42, 70, 71, 85, 97, 111, 138};

const Picture& screen_picture() {
    static const Picture* p = new Picture(random_picture(1, kW, kH));
    return *p;
}

// One kind alone on layer 6 over a full-screen picture, at mid-course after a few steps.
struct OneKind {
    EffectStack stack{8, kW, kH};
    Framebuffer fb{kW, kH};

    OneKind(std::int32_t kind, std::vector<std::int32_t> values) {
        stack.pictures[6] = random_picture(6, kW, kH);
        stack.pictures[7] = random_picture(7, 400, 800);
        stack.frame_pictures.push_back(random_picture(8, kW, kH));
        stack.set_layer_picture(6, 6);
        fb.pixels = screen_picture().pixels;
        stack.capture_screen(fb);
        if (values.empty()) values.push_back(kTotal);
        stack.set_effect(6, kind, values.data(), values.size());
        for (int i = 0; i < 3; ++i) {
            stack.advance_counts();
            stack.update();
        }
        if (stack.layers[6].total > 0) stack.layers[6].count = std::min(stack.layers[6].total, kTotal) / 2;
    }
};

// The forms the targets name: the rotations at 30 degrees, sway moving the whole frame.
std::vector<std::int32_t> values_of(std::int32_t kind) {
    switch (kind) {
        case 64:
            return {kTotal, 30, 30};
        case 140:
            return {kTotal, 0, 0, 30, 30};
        case 100:
            return {kTotal, 20, 10, 25, 25, 1};
        default:
            return {kTotal};
    }
}

// A 32-layer scene: an opaque background, three full-screen masked or keyed layers, the kinds in
// turn on 400 x 800 masked pictures, a whole-frame distortion and a whole-screen recolouring on
// top.
struct Scene32 {
    EffectStack stack{32, kW, kH};
    Framebuffer fb{kW, kH};

    Scene32() {
        // Picture-drawing kinds on the character layers; the whole-frame fills and swirl are left to
        // their own cases.
        const std::int32_t kinds[] = {12, 138, 14, 15, 51, 56, 83, 91, 70, 93, 102, 19, 104, 137, 87, 112, 114, 133,
                                      36, 64, 77, 140};
        fill_layers(stack, [&](std::int32_t layer) {
            const std::int32_t kind = kinds[static_cast<std::size_t>(layer - 7) % std::size(kinds)];
            const std::vector<std::int32_t> values = values_of(kind);
            stack.set_effect(layer, kind, values.data(), values.size());
        });
        const std::int32_t haze[] = {kTotal};
        stack.set_effect(29, 22, haze, 1);
        // A whole-screen kind over everything below: greyscale half way.
        const std::int32_t grey[] = {kTotal, 0, 0, 100, 0};
        stack.set_effect(30, 129, grey, std::size(grey));
        for (int f = 0; f < 3; ++f) {
            stack.advance_counts();
            stack.update();
        }
        for (std::size_t i = 7; i < 31; ++i) stack.layers[i].count = kTotal / 2;
    }
};

#if defined(CORVALE_HAVE_PIXMAN)
// The same picture turned 30 degrees about the frame's centre, nearest neighbour, drawn OVER an
// x8r8g8b8 frame (opaque inside the picture, the frame left alone outside), as kind 64 does.
struct PixmanTurn {
    Picture picture = random_picture(6, kW, kH);
    Framebuffer fb{kW, kH};
    pixman_image_t* src;
    pixman_image_t* dst;

    PixmanTurn() {
        const int w = static_cast<int>(kW), h = static_cast<int>(kH);
        src = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, picture.pixels.data(), w * 4);
        dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, fb.pixels.data(), w * 4);
        pixman_f_transform_t f;
        pixman_f_transform_init_translate(&f, -w / 2.0, -h / 2.0);
        pixman_f_transform_rotate(&f, nullptr, std::cos(30 * M_PI / 180), -std::sin(30 * M_PI / 180));
        pixman_f_transform_translate(&f, nullptr, w / 2.0, h / 2.0);
        pixman_transform_t t;
        pixman_transform_from_pixman_f_transform(&t, &f);
        pixman_image_set_transform(src, &t);
        pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
        pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
    }
    void draw() {
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, static_cast<int>(kW),
                                 static_cast<int>(kH));
    }
};
#endif

template <typename Body>
void reg(const std::string& name, Body body) {
    benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State& st) {
        body(st);
        st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * static_cast<std::int64_t>(kFrameBytes));
    })->Unit(benchmark::kMicrosecond);
}

void register_all() {
    reg("memcpy", [](benchmark::State& st) {
        Framebuffer fb(kW, kH);
        for (auto _ : st) {
            std::memcpy(fb.pixels.data(), screen_picture().pixels.data(), kFrameBytes);
            benchmark::DoNotOptimize(fb.pixels.data());
            benchmark::ClobberMemory();
        }
    });
    reg("row_offsets", [](benchmark::State& st) {
        Framebuffer fb(kW, kH);
        for (auto _ : st) {
            fx::natural::blit_row_offsets(fb, screen_picture(), 0, 0, 0, 0, kW, kH, false, {});
            benchmark::DoNotOptimize(fb.pixels.data());
            benchmark::ClobberMemory();
        }
    });
#if defined(CORVALE_HAVE_PIXMAN)
    reg("pixman_turn", [](benchmark::State& st) {
        PixmanTurn turn;
        for (auto _ : st) {
            turn.draw();
            benchmark::DoNotOptimize(turn.fb.pixels.data());
            benchmark::ClobberMemory();
        }
    });
#endif
    for (const std::int32_t kind : kKinds) {
        reg("kind_" + std::to_string(kind), [kind](benchmark::State& st) {
            OneKind one(kind, values_of(kind));
            for (auto _ : st) {
                one.stack.draw_range(one.fb, 6, 6);
                benchmark::DoNotOptimize(one.fb.pixels.data());
                benchmark::ClobberMemory();
            }
        });
    }
    reg("scene_32", [](benchmark::State& st) {
        static Scene32* scene = new Scene32();
        for (auto _ : st) {
            scene->stack.draw_all(scene->fb);
            benchmark::DoNotOptimize(scene->fb.pixels.data());
            benchmark::ClobberMemory();
        }
    });
}

class RatioReporter : public bench::FigureReporter {
public:
    RatioReporter() : FigureReporter(Repetitions::Fastest) {}

    void print_ratios() const {
        const double base = figure("memcpy");
        if (base <= 0) return;
        struct Target {
            const char* name;
            const char* peer;  // nullptr: memcpy
            double limit;      // time / peer at most this
            const char* what;
        };
        const Target targets[] = {
            {"kind_64", "pixman_turn", 2.0, "rotation 64 vs pixman nearest affine"},
            {"kind_140", "pixman_turn", 2.0, "rotation 140 vs pixman nearest affine"},
            {"row_offsets", nullptr, 1.25, "row-offset draw, opaque (>= 0.8x memcpy speed)"},
            {"kind_18", nullptr, 3.0, "shake"},
            {"kind_22", nullptr, 3.0, "heat haze"},
            {"kind_24", nullptr, 3.0, "reflection"},
            {"kind_100", nullptr, 3.0, "sway, whole frame"},
            {"scene_32", nullptr, 30.0, "32-layer scene"},
        };
        std::printf("\n%-12s %10s %10s %8s %7s  %s\n", "case", "us", "peer us", "ratio", "target", "");
        for (const Target& t : targets) {
            const double ours = figure(t.name);
            const double peer = t.peer ? figure(t.peer) : base;
            if (ours <= 0 || peer <= 0) continue;
            const double ratio = ours / peer;
            std::printf("%-12s %10.0f %10.0f %8.2f %7.2f  %s%s\n", t.name, ours, peer, ratio, t.limit, t.what,
                        ratio <= t.limit ? "" : "  (over)");
        }
        std::printf("\neach kind alone on the frame, time as a multiple of memcpy:\n");
        int shown = 0;
        for (const std::int32_t kind : kKinds) {
            const double t = figure("kind_" + std::to_string(kind));
            if (t <= 0) continue;
            std::printf("%3d:%7.2f%s", kind, t / base, ++shown % 8 == 0 ? "\n" : "  ");
        }
        std::printf("\n");
    }
};

}  // namespace

int main(int argc, char** argv) { return corvale::bench::run_and_print_table<RatioReporter>(argc, argv, register_all); }
