// The hot pixel paths at screen sizes, beside the physical limit (memcpy of the same bytes) and
// pixman doing the equivalent composite. After the runs a table prints each mode's throughput and
// its ratio to memcpy and to pixman.
//
// Equivalents: opaque copy ~ pixman SRC; percent blend ~ OVER through a constant-alpha mask;
// keyed percent blend ~ OVER of a source whose key pixels carry alpha 0, through a constant-alpha
// mask (pixman has no colour key, so the key becomes the alpha it stands for; the plain blend's
// peer is printed beside it); dim rectangle ~ OVER of a solid fill (no source image to read);
// masked blit ~ OVER through an a8 mask; additive ~ ADD (judged by memcpy speed:
// both are bound by memory); stretch ~ SRC with a nearest-neighbour
// scaling transform. Keyed copies have no pixman counterpart.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "run_table.hpp"

#if defined(CORVALE_HAVE_PIXMAN)
#include <pixman.h>
#endif

namespace {

using namespace corvale;

std::string join(const char* head, const std::string& tail) {
    std::string out(head);
    out.append(tail);
    return out;
}

struct Size {
    std::uint32_t w, h;
    std::string name() const { return std::to_string(w) + "x" + std::to_string(h); }
};
constexpr Size kSizes[] = {{1280, 720}, {1920, 1080}};

// One full-screen source: random colours (a few equal to the key), and a mask shaped like a
// character sprite (opaque body, transparent surroundings, soft edges), or all partial values.
struct Scene {
    Size size;
    std::vector<std::uint32_t> src;
    std::vector<std::uint8_t> sprite_mask;
    std::vector<std::uint8_t> soft_mask;
    std::vector<std::uint32_t> half;  // half-size source for the stretch
    Framebuffer fb;

    explicit Scene(Size s) : size(s), fb(s.w, s.h) {
        std::mt19937 rng(42);
        std::uniform_int_distribution<std::uint32_t> any(0, 0x00FFFFFF);
        const std::size_t n = std::size_t{s.w} * s.h;
        src.resize(n);
        sprite_mask.resize(n);
        soft_mask.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            src[i] = (i % 97 == 0) ? 0x00FF00FF : any(rng);
            soft_mask[i] = static_cast<std::uint8_t>(1 + any(rng) % 254);
        }
        for (std::uint32_t y = 0; y < s.h; ++y) {
            for (std::uint32_t x = 0; x < s.w; ++x) {
                const double dx = (static_cast<double>(x) - s.w / 2.0) / (s.w * 0.3);
                const double dy = (static_cast<double>(y) - s.h / 2.0) / (s.h * 0.45);
                const double edge = (1.0 - (dx * dx + dy * dy)) * 40.0;
                sprite_mask[std::size_t{y} * s.w + x] = static_cast<std::uint8_t>(edge <= 0 ? 0 : (edge >= 1 ? 255 : edge * 255));
            }
        }
        half.resize(n / 4);
        for (auto& p : half) p = any(rng);
        for (auto& p : fb.pixels) p = any(rng);
    }
    std::size_t bytes() const { return std::size_t{size.w} * size.h * 4; }
};

Scene& scene(Size s) {
    static std::map<std::uint32_t, Scene*> scenes;
    Scene*& slot = scenes[s.w];
    if (!slot) slot = new Scene(s);
    return *slot;
}

template <typename Body>
void run(benchmark::State& state, Size s, Body body) {
    Scene& sc = scene(s);
    for (auto _ : state) {
        body(sc);
        benchmark::DoNotOptimize(sc.fb.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(sc.bytes()));
}

#if defined(CORVALE_HAVE_PIXMAN)
struct PixmanScene {
    pixman_image_t* src;
    pixman_image_t* dst;
    pixman_image_t* sprite_mask;
    pixman_image_t* soft_mask;
    pixman_image_t* half_alpha;
    pixman_image_t* half_src;
    pixman_image_t* keyed_src;
    pixman_image_t* dim;
    std::vector<std::uint32_t> keyed;

    explicit PixmanScene(Scene& sc) {
        const int w = static_cast<int>(sc.size.w), h = static_cast<int>(sc.size.h);
        src = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, sc.src.data(), w * 4);
        dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, sc.fb.pixels.data(), w * 4);
        sprite_mask = pixman_image_create_bits(PIXMAN_a8, w, h, reinterpret_cast<std::uint32_t*>(sc.sprite_mask.data()), w);
        soft_mask = pixman_image_create_bits(PIXMAN_a8, w, h, reinterpret_cast<std::uint32_t*>(sc.soft_mask.data()), w);
        const pixman_color_t alpha{0, 0, 0, 0x8080};
        half_alpha = pixman_image_create_solid_fill(&alpha);
        // The keyed blend's key is the picture's first pixel.
        keyed.resize(sc.src.size());
        for (std::size_t i = 0; i < sc.src.size(); ++i)
            keyed[i] = sc.src[i] == sc.src[0] ? 0u : (sc.src[i] | 0xFF000000u);
        keyed_src = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, keyed.data(), w * 4);
        // The dim rectangle: black at 50%, premultiplied.
        const pixman_color_t black_half{0, 0, 0, 0x8080};
        dim = pixman_image_create_solid_fill(&black_half);
        half_src = pixman_image_create_bits(PIXMAN_x8r8g8b8, w / 2, h / 2, sc.half.data(), (w / 2) * 4);
        pixman_transform_t scale;
        pixman_transform_init_scale(&scale, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
        pixman_image_set_transform(half_src, &scale);
        pixman_image_set_filter(half_src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    }
};

PixmanScene& pixman_scene(Size s) {
    static std::map<std::uint32_t, PixmanScene*> scenes;
    PixmanScene*& slot = scenes[s.w];
    if (!slot) slot = new PixmanScene(scene(s));
    return *slot;
}

void composite(Size s, pixman_op_t op, pixman_image_t* src, pixman_image_t* mask) {
    pixman_image_composite32(op, src, mask, pixman_scene(s).dst, 0, 0, 0, 0, 0, 0, static_cast<int>(s.w),
                             static_cast<int>(s.h));
}
#endif

void register_all() {
    for (const Size s : kSizes) {
        const std::string tail = join("/", s.name());
        const auto W = static_cast<std::int32_t>(s.w), H = static_cast<std::int32_t>(s.h);
        auto reg = [&](const std::string& name, auto body) {
            benchmark::RegisterBenchmark(join(name.c_str(), tail).c_str(), [s, body](benchmark::State& st) { run(st, s, body); })
                ->Unit(benchmark::kMicrosecond);
        };
        reg("memcpy", [](Scene& sc) { std::memcpy(sc.fb.pixels.data(), sc.src.data(), sc.bytes()); });

        reg("ours_copy", [=](Scene& sc) { blitter::copy(sc.fb, 0, 0, 0, 0, W, H, sc.src, s.w); });
        reg("ours_keyed", [=](Scene& sc) { blitter::copy_keyed(sc.fb, 0, 0, 0, 0, W, H, sc.src, s.w, 0x00FF00FF); });
        reg("ours_blend", [=](Scene& sc) { blitter::blend(sc.fb, 0, 0, 0, 0, W, H, sc.src, s.w, 50); });
        reg("ours_blend_keyed", [=](Scene& sc) { blitter::blend_keyed(sc.fb, 0, 0, 0, 0, W, H, sc.src, s.w, 50); });
        reg("ours_masked", [=](Scene& sc) { blitter::copy_masked(sc.fb, 0, 0, 0, 0, W, H, sc.src, s.w, sc.sprite_mask); });
        reg("ours_masked_soft", [=](Scene& sc) { blitter::copy_masked(sc.fb, 0, 0, 0, 0, W, H, sc.src, s.w, sc.soft_mask); });
        reg("ours_blend_masked", [=](Scene& sc) { blitter::blend_masked(sc.fb, 0, 0, 0, 0, W, H, sc.src, s.w, sc.sprite_mask, 70); });
        reg("ours_add", [=](Scene& sc) { blitter::add(sc.fb, 0, 0, 0, 0, W, H, sc.src, s.w); });
        reg("ours_stretch", [=](Scene& sc) {
            blitter::stretch(sc.fb, 0, 0, W, H, 0, 0, W / 2, H / 2, sc.half, s.w / 2, std::nullopt, false, 100);
        });
        reg("ours_dim_rect", [=](Scene& sc) { geo::blend_rect(sc.fb, 0, 0, W, H, 0, 0, 0, 50); });

#if defined(CORVALE_HAVE_PIXMAN)
        reg("pixman_src", [s](Scene&) { composite(s, PIXMAN_OP_SRC, pixman_scene(s).src, nullptr); });
        reg("pixman_over_const", [s](Scene&) { composite(s, PIXMAN_OP_OVER, pixman_scene(s).src, pixman_scene(s).half_alpha); });
        reg("pixman_over_keyed", [s](Scene&) { composite(s, PIXMAN_OP_OVER, pixman_scene(s).keyed_src, pixman_scene(s).half_alpha); });
        reg("pixman_over_solid", [s](Scene&) { composite(s, PIXMAN_OP_OVER, pixman_scene(s).dim, nullptr); });
        reg("pixman_over_a8", [s](Scene&) { composite(s, PIXMAN_OP_OVER, pixman_scene(s).src, pixman_scene(s).sprite_mask); });
        reg("pixman_over_a8_soft", [s](Scene&) { composite(s, PIXMAN_OP_OVER, pixman_scene(s).src, pixman_scene(s).soft_mask); });
        reg("pixman_add", [s](Scene&) { composite(s, PIXMAN_OP_ADD, pixman_scene(s).src, nullptr); });
        reg("pixman_stretch", [s](Scene&) { composite(s, PIXMAN_OP_SRC, pixman_scene(s).half_src, nullptr); });
#endif
    }
}

// Collects bytes per second by benchmark name while printing the usual console output.
class RatioReporter : public bench::FigureReporter {
public:
    RatioReporter() : FigureReporter(Repetitions::Median, "bytes_per_second") {}

    void print_ratios() const {
        struct Row {
            const char* ours;
            const char* peer;
        };
        const Row rows[] = {
            {"ours_copy", "pixman_src"},         {"ours_keyed", nullptr},
            {"ours_blend", "pixman_over_const"}, {"ours_blend_keyed", "pixman_over_keyed"},
            {"ours_blend_keyed", "pixman_over_const"},
            {"ours_masked", "pixman_over_a8"},   {"ours_masked_soft", "pixman_over_a8_soft"},
            {"ours_blend_masked", "pixman_over_a8"}, {"ours_add", nullptr},
            {"ours_stretch", "pixman_stretch"},  {"ours_dim_rect", "pixman_over_solid"},
        };
        std::printf("\n%-20s %-10s %10s %10s %-20s %12s %10s\n", "mode", "size", "GB/s", "x memcpy", "pixman peer",
                    "pixman GB/s", "x pixman");
        for (const Size s : kSizes) {
            const std::string tail = join("/", s.name());
            const double memcpy_rate = figure(join("memcpy", tail));
            for (const Row& row : rows) {
                const double ours = figure(join(row.ours, tail));
                if (ours <= 0) continue;
                const double peer = row.peer ? figure(join(row.peer, tail)) : 0.0;
                char peer_rate[32] = "-", peer_ratio[32] = "-";
                if (peer > 0) {
                    std::snprintf(peer_rate, sizeof peer_rate, "%.2f", peer / 1e9);
                    std::snprintf(peer_ratio, sizeof peer_ratio, "%.2f", ours / peer);
                }
                std::printf("%-20s %-10s %10.2f %10.2f %-20s %12s %10s\n", row.ours, s.name().c_str(), ours / 1e9,
                            memcpy_rate > 0 ? ours / memcpy_rate : 0.0, row.peer ? row.peer : "-", peer_rate,
                            peer_ratio);
            }
        }
        // The additive blend reads two frames and writes one, as pixman's ADD does: both are bound by
        // memory, so it is judged by its speed beside memcpy's in the same run.
        for (const Size s : kSizes) {
            const std::string tail = join("/", s.name());
            const double ours = figure(join("ours_add", tail)), memcpy_rate = figure(join("memcpy", tail));
            if (ours <= 0 || memcpy_rate <= 0) continue;
            std::printf("additive blend %-10s %.2f x memcpy speed (target >= 0.95)%s\n", s.name().c_str(),
                        ours / memcpy_rate, ours / memcpy_rate < 0.95 ? "  (under)" : "");
        }
    }
};

}  // namespace

int main(int argc, char** argv) { return corvale::bench::run_and_print_table<RatioReporter>(argc, argv, register_all); }
