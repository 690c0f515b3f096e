// The per-pixel character kinds' row kernels against their scalar rules: each vector kernel on
// every width class and alpha source, then whole draws against the pixel-by-pixel reference walk
// (clamped columns, partly visible rectangles, short masks, light and rule pictures).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "chara.hpp"
#include "chara_kernels.hpp"
#include "corvale/effect/stack.hpp"

namespace corvale::fx::chara {
namespace {

using kernels::Alpha;
using kernels::AlphaRow;

// Pixels with their top bytes set (computed pixels must clear them, copied ones keep them), a
// third of them equal to the key in runs long enough to cover whole vector steps.
std::vector<std::uint32_t> random_pixels(std::mt19937& gen, std::size_t n, std::uint32_t key) {
    std::vector<std::uint32_t> row(n);
    for (std::size_t i = 0; i < n;) {
        const std::size_t run = 1 + gen() % 9;
        const bool keyed = gen() % 3 == 0;
        for (std::size_t j = 0; j < run && i < n; ++j, ++i) row[i] = keyed ? key : gen();
    }
    return row;
}

// Runs of 0, of 255 and of anything (0 and 255 included), so steps see all three shortcuts.
std::vector<std::uint8_t> random_mask(std::mt19937& gen, std::size_t n) {
    std::vector<std::uint8_t> mask(n);
    for (std::size_t i = 0; i < n;) {
        const std::size_t run = 1 + gen() % 11;
        const std::uint32_t kind = gen() % 3;
        for (std::size_t j = 0; j < run && i < n; ++j, ++i)
            mask[i] = static_cast<std::uint8_t>(kind == 0 ? 0 : kind == 1 ? 255 : gen() % 256);
    }
    return mask;
}

using RowKernel = std::function<void(std::uint32_t* dst, const std::uint32_t* src, const AlphaRow& alpha, std::size_t n)>;

struct Vector {
    const char* label;
    RowKernel kernel;
};

// Vector kernels against their scalar rule on every width class, at unaligned starts, with each
// alpha source. The rows sit inside guard pixels so a write past the span shows.
void expect_rows_equal(const std::string& name, std::mt19937& gen, const RowKernel& scalar,
                       const std::vector<Vector>& vectors) {
    for (std::size_t n : {1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 63, 1920}) {
        for (std::size_t offset : {0, 1, 3}) {
            for (Alpha mode : {Alpha::Opaque, Alpha::Mask, Alpha::Key}) {
                const std::uint32_t key = gen();
                const auto src = random_pixels(gen, n + 8, key);
                const auto mask = random_mask(gen, n + 8);
                const auto back = random_pixels(gen, n + 8, key);
                const AlphaRow alpha{mode, mask.data() + offset, key};
                auto expected = back;
                scalar(expected.data() + offset, src.data() + offset, alpha, n);
                for (const Vector& v : vectors) {
                    auto out = back;
                    v.kernel(out.data() + offset, src.data() + offset, alpha, n);
                    const auto diff = std::mismatch(expected.begin(), expected.end(), out.begin()).first - expected.begin();
                    ASSERT_EQ(diff, static_cast<std::ptrdiff_t>(expected.size()))
                        << name << " " << v.label << ", width " << n << " at " << offset << ", alpha "
                        << static_cast<int>(mode) << ": pixel " << diff - static_cast<std::ptrdiff_t>(offset) << " differs";
                }
            }
        }
    }
}

#if defined(__x86_64__)

// The SSE2 kernel, and the AVX2 one where the processor runs it.
std::vector<Vector> vectors(RowKernel sse2, RowKernel avx2 = nullptr) {
    std::vector<Vector> v{{"sse2", std::move(sse2)}};
    if (avx2 && kernels::has_avx2()) v.push_back({"avx2", std::move(avx2)});
    return v;
}

TEST(CharaRowKernels, ColourKindsEqualTheirRules) {
    namespace k = kernels;
    std::mt19937 gen(120);
    // Tone: offsets whole (as eased) and fractional (after the grey correction), past both ends.
    const float offsets[] = {0.0f, 37.0f, -120.0f, 300.0f, -300.0f, 12.7283f, -0.4999f, 254.9f};
    for (int round = 0; round < 24; ++round) {
        k::Tone t;
        for (int c = 0; c < 3; ++c) {
            t.offsets[c] = offsets[gen() % std::size(offsets)];
            t.tones[c] = static_cast<std::int32_t>(gen() % 5);
        }
        expect_rows_equal("tone", gen, [&](auto... a) { k::tone_row_scalar(a..., t); },
                          vectors([&](auto... a) { k::tone_row_sse2(a..., t); }, [&](auto... a) { k::tone_row_avx2(a..., t); }));
    }
    // Levels: scales and offsets far outside a byte wrap the same way.
    const std::int64_t scales[] = {0, 1, 256, 400, -256, 65535, 65536 + 77, 21474836, -21474836};
    const std::int64_t shifts[] = {0, 5, -5, 255, 256, 1000, -2147483647 - 1, 2147483647};
    for (int round = 0; round < 24; ++round) {
        k::Levels l;
        for (int c = 0; c < 3; ++c) {
            l.scale[c] = scales[gen() % std::size(scales)];
            l.offset[c] = shifts[gen() % std::size(shifts)];
        }
        expect_rows_equal("levels", gen, [&](auto... a) { k::levels_row_scalar(a..., l); },
                          vectors([&](auto... a) { k::levels_row_sse2(a..., l); }));
    }
    for (std::uint32_t amount : {0u, 1u, 128u, 255u, 256u}) {
        const k::Rainbow r{amount, {static_cast<std::uint32_t>(gen() % 256), 255, static_cast<std::uint32_t>(gen() % 256)}};
        expect_rows_equal("rainbow", gen, [&](auto... a) { k::rainbow_row_scalar(a..., r); },
                          vectors([&](auto... a) { k::rainbow_row_sse2(a..., r); }, [&](auto... a) { k::rainbow_row_avx2(a..., r); }));
    }
}

TEST(CharaRowKernels, LightRuleAndBlendKindsEqualTheirRules) {
    namespace k = kernels;
    std::mt19937 gen(121);
    const auto light_bytes = random_mask(gen, 2000);
    const auto light_pixels = random_pixels(gen, 2000, 0);
    // Lit: no light picture, light from a mask, light from the blue channel; flashes either way
    // and far past a channel's range.
    const std::int64_t flashes[] = {0, 40, -40, 255, -255, 1000, -1000, 1LL << 40};
    for (int round = 0; round < 24; ++round) {
        k::Lit l;
        l.weight = round < 3 ? std::uint32_t{128} * static_cast<std::uint32_t>(round) : gen() % 257;
        l.flashing = round % 2 == 1;
        for (auto& f : l.flash) f = flashes[gen() % std::size(flashes)];
        k::LightRow light;
        if (round % 3 == 1) light.bytes = light_bytes.data() + gen() % 40;
        if (round % 3 == 2) light.pixels = light_pixels.data() + gen() % 40;
        expect_rows_equal("lit", gen, [&](auto d, auto s, auto& al, auto n) { k::lit_row_scalar(d, s, al, light, n, l); },
                          vectors([&](auto d, auto s, auto& al, auto n) { k::lit_row_sse2(d, s, al, light, n, l); },
                                  [&](auto d, auto s, auto& al, auto n) { k::lit_row_avx2(d, s, al, light, n, l); }));
    }
    // Rule: softness up to the 32-bit limit (the steep rules take the short form), every progress.
    for (std::int64_t softness : {1LL, 2LL, 13LL, 255LL, 256LL, 257LL, 1000LL, 2147483647LL}) {
        for (std::int64_t progress : {0LL, 1LL, 37LL, 50LL, 99LL, 100LL}) {
            const std::int64_t range = (softness + 1) * 256;
            const k::Rule r = k::rule_of(softness, progress * range / 100 - softness * 256, progress % 2 == 1);
            const std::uint32_t* values = progress == 50 ? nullptr : light_pixels.data() + gen() % 40;
            expect_rows_equal("rule", gen, [&](auto d, auto s, auto& al, auto n) { k::rule_row_scalar(d, s, al, values, n, r); },
                              vectors([&](auto d, auto s, auto& al, auto n) { k::rule_row_sse2(d, s, al, values, n, r); },
                                      [&](auto d, auto s, auto& al, auto n) { k::rule_row_avx2(d, s, al, values, n, r); }));
        }
    }
    for (std::uint32_t weight : {0u, 1u, 100u, 255u, 256u}) {
        for (bool replaces : {false, true}) {
            const k::Weighted w{weight, replaces};
            expect_rows_equal("weighted", gen, [&](auto... a) { k::weighted_row_scalar(a..., w); },
                              vectors([&](auto... a) { k::weighted_row_sse2(a..., w); }, [&](auto... a) { k::weighted_row_avx2(a..., w); }));
        }
    }
    const auto colours = random_pixels(gen, 2000, 1);
    expect_rows_equal("shade", gen, [&](auto d, auto s, auto& al, auto n) { k::shade_row_scalar(d, s, colours.data() + 3, al, n); },
                      vectors([&](auto d, auto s, auto& al, auto n) { k::shade_row_sse2(d, s, colours.data() + 3, al, n); }));
}

#endif

// The short form of a rule gives every rule value the weight the full one does.
TEST(CharaRowKernels, ShortRuleFormKeepsEveryWeight) {
    for (std::int64_t softness : {1LL, 256LL, 257LL, 258LL, 511LL, 70000LL, 2147483647LL}) {
        const std::int64_t range = (softness + 1) * 256;
        for (std::int64_t progress = 0; progress <= 100; ++progress) {
            const std::int64_t threshold = progress * range / 100 - softness * 256;
            const kernels::Rule r = kernels::rule_of(softness, threshold, false);
            ASSERT_LE(r.short_softness, 257);
            for (std::int64_t v = 0; v < 256; ++v) {
                const std::int64_t full = std::clamp<std::int64_t>(v * softness + threshold, 0, 256);
                const std::int64_t short_form = std::clamp<std::int64_t>(v * r.short_softness + r.short_threshold, 0, 256);
                ASSERT_EQ(full, short_form) << "softness " << softness << " progress " << progress << " value " << v;
            }
        }
    }
}

// Whole draws: the kinds with row kernels against the reference walk on random layers.
TEST(CharaRowKernels, DrawsEqualTheReferenceWalk) {
    constexpr std::uint32_t kW = 160, kH = 72;
    std::mt19937 gen(86);
    const std::uint32_t widths[] = {1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 61, kW};
    enum class Shape { Mask, ShortMask, Key };
    for (std::int32_t kind : {72, 86, 96, 120, 121, 123, 130, 136}) {
        int changed = 0;
        for (int round = 0; round < 36; ++round) {
            const std::uint32_t w = widths[static_cast<std::size_t>(round) % std::size(widths)];
            const std::uint32_t h = 1 + gen() % 40;
            const auto shape = static_cast<Shape>(round % 3);
            EffectStack stack(16, kW, kH);
            Picture picture = Picture::blank(w, h);
            picture.pixels = random_pixels(gen, std::size_t{w} * h, gen());
            if (shape != Shape::Key) {
                picture.mask = random_mask(gen, picture.pixels.size());
                if (shape == Shape::ShortMask) picture.mask->resize(picture.pixels.size() / 2);
            }
            stack.pictures[6] = std::move(picture);
            // The light and rule picture: smaller or larger than the frame, masked or not.
            Picture screen = Picture::blank(40 + gen() % 200, 20 + gen() % 100);
            screen.pixels = random_pixels(gen, screen.pixels.size(), 0);
            if (round % 2 == 0) screen.mask = random_mask(gen, screen.pixels.size());
            stack.pictures[13] = std::move(screen);
            std::vector<std::int32_t> values = {20};
            for (int i = 1; i < 36; ++i) values.push_back(static_cast<std::int32_t>(gen() % 401) - 200);
            values[1] = kind == 121 || kind == 123 ? (round % 4 == 3 ? -1 : 13) : values[1];
            if (kind == 121) {  // weights from 0 to 100 percent
                values[2] = static_cast<std::int32_t>(gen() % 101);
                values[3] = static_cast<std::int32_t>(gen() % 101);
            }
            if (kind == 123) {  // progress between a third and all of the way
                values[2] = round % 5 == 0 ? 2147483647 : 1 + static_cast<std::int32_t>(gen() % 300);
                values[6] = 33 + static_cast<std::int32_t>(gen() % 68);
                values[7] = 33 + static_cast<std::int32_t>(gen() % 68);
                values[3] = values[4] = 0;  // a plain course
            }
            if (kind == 136) {  // a window somewhere over the picture, elliptic or not
                values[1] = static_cast<std::int32_t>(gen() % kW);
                values[2] = static_cast<std::int32_t>(gen() % kH);
                values[5] = round % 2;
            }
            if (kind == 86) {  // the line through the picture, both halves moving
                values[3] = static_cast<std::int32_t>(gen() % kW);
                values[4] = static_cast<std::int32_t>(gen() % kH);
                values[6] = 1 + static_cast<std::int32_t>(gen() % 3);
                values[9] = values[10] = round % 2 == 0 ? 100 : 37;
            }
            if (kind == 120) values[7] = round % 4 == 0 ? 0 : 1;  // 0 draws opaque
            ASSERT_TRUE(stack.set_effect(6, kind, values.data(), values.size()));
            stack.layers[6].count = static_cast<std::int32_t>(gen() % 21);
            stack.set_layer_picture(6, 6);
            // Partly off the frame on any side, the source origin sometimes outside the picture
            // so that columns and rows clamp.
            const auto x = static_cast<std::int32_t>(gen() % (kW - 20)) - static_cast<std::int32_t>(w / 2);
            const auto y = static_cast<std::int32_t>(gen() % (kH - 10)) - static_cast<std::int32_t>(h / 2);
            const auto sx = round % 4 == 1 ? static_cast<std::int32_t>(gen() % 9) - 4 : 0;
            const auto sy = round % 4 == 1 ? static_cast<std::int32_t>(gen() % 9) - 4 : 0;
            const std::int32_t rw = round % 3 == 2 ? static_cast<std::int32_t>(w + 6) : 0;
            stack.layers[6].rects[1] = Rect{x, y, rw, 0};
            stack.layers[6].rects[0] = Rect{sx, sy, 0, 0};
            Framebuffer ours(kW, kH);
            ours.pixels = random_pixels(gen, ours.pixels.size(), 0);
            Framebuffer reference = ours;
            const Framebuffer before = ours;
            draw_pixels(stack, ours, 6);
            draw_pixels_reference(stack, reference, 6);
            const auto diff = std::mismatch(ours.pixels.begin(), ours.pixels.end(), reference.pixels.begin()).first - ours.pixels.begin();
            ASSERT_EQ(diff, static_cast<std::ptrdiff_t>(ours.pixels.size()))
                << "kind " << kind << " round " << round << " width " << w << ": pixel (" << diff % kW << ", " << diff / kW
                << ") differs";
            changed += ours.pixels != before.pixels ? 1 : 0;
        }
        // The random layers must mostly draw something, or the comparison shows nothing.
        EXPECT_GE(changed, 18) << "kind " << kind;
    }
}

}  // namespace
}  // namespace corvale::fx::chara
