// Character-picture kinds 8, 9, 52, 125 and 132, driven through the stack.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "chara.hpp"
#include "corvale/effect/stack.hpp"
#include "corvale/fixtures/golden.hpp"
#include "wipe_pictures.hpp"

namespace corvale {
namespace {

constexpr std::uint32_t kW = 160, kH = 120;

// Layer 6 (drawn transparent) with a 60 x 80 masked character at (50, 20) over the old screen.
EffectStack stage() {
    EffectStack stack(16, kW, kH);
    Picture chara = test_pictures::new_screen(60, 80);
    chara.mask = std::vector<std::uint8_t>(chara.pixels.size());
    for (std::size_t i = 0; i < chara.pixels.size(); ++i) {
        const std::int64_t x = static_cast<std::int64_t>(i % 60) - 30, y = static_cast<std::int64_t>(i / 60) - 40;
        (*chara.mask)[i] = x * x * 16 + y * y * 9 < 30 * 30 * 16 ? 255 : (x * x * 16 + y * y * 9 < 34 * 34 * 16 ? 128 : 0);
    }
    stack.pictures[6] = std::move(chara);
    stack.set_layer_picture(6, 6);
    stack.set_rects(6, 50, 20, 0, 0, 50, 20, 0, 0);  // still; a size of 0 is the picture's
    return stack;
}

Framebuffer draw_at(EffectStack& stack, std::int32_t count) {
    stack.layers[6].count = count;
    Framebuffer fb(kW, kH);
    const Picture back = test_pictures::old_screen(kW, kH);
    fb.pixels = back.pixels;
    stack.draw_range(fb, 6, 6);
    return fb;
}

TEST(CharaKindSheets, EachKindMatchesItsSheet) {
    struct Row {
        std::int32_t kind;
        std::vector<std::int32_t> values;
    };
    const Row rows[] = {
        {8, {}},
        {9, {20, 100, 0, 0, 0, 1, 40, 10, 80, 100, 70, 60, 10, 10, 1, 80, 0, -60}},
        {52, {20}},
        {125, {20, 12, 12, 100, 0}},
        {132, {20, 6, 3, 2}},
    };
    Framebuffer sheet(kW * 3, kH * static_cast<std::uint32_t>(std::size(rows)));
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        EffectStack stack = stage();
        ASSERT_TRUE(stack.set_effect(6, rows[r].kind, rows[r].values.data(), rows[r].values.size()));
        for (std::uint32_t c = 0; c < 3; ++c) {
            // Steps run every frame up to the shown count (kind 132 draws its random moves).
            while (stack.layers[6].count < static_cast<std::int32_t>(c * 10) && stack.layers[6].count < stack.layers[6].total) {
                stack.advance_counts();
                stack.update();
            }
            test_pictures::place(sheet, draw_at(stack, static_cast<std::int32_t>(c * 10)), c, static_cast<std::uint32_t>(r));
        }
    }
    golden::expect_matches("kinds-chara", sheet);
}

TEST(CharaKindSheets, BlitKindsMatchTheirSheet) {
    struct Row {
        std::int32_t kind;
        std::vector<std::int32_t> values;
    };
    const Row rows[] = {
        {40, {20, 12}},
        {61, {20, 0, 1, 1, 20, 0, 0, -40, 30, 40, -10, 100, 20, 0, 20, 0, 0, 0, 0, 0, 20, 0, 0, 150, 60, 40, 100, 0, 20, 0, 0, 90, 0, -90}},
        {90, {20, 255, 255, 255, 3, 2}},
        {99, {20, -120, 60, 0, 0, 0, 0}},
        {124, {20, 0, 0, 100, 0}},
        {127, {20}},
        {131, {20, 200, -100}},
    };
    Framebuffer sheet(kW * 3, kH * static_cast<std::uint32_t>(std::size(rows)));
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        EffectStack stack = stage();
        stack.pictures[12] = test_pictures::old_screen(80, 100);
        ASSERT_TRUE(stack.set_effect(6, rows[r].kind, rows[r].values.data(), rows[r].values.size()));
        for (std::uint32_t c = 0; c < 3; ++c)
            test_pictures::place(sheet, draw_at(stack, static_cast<std::int32_t>(c * 10 + (c == 1 ? 3 : 0))), c,
                                 static_cast<std::uint32_t>(r));
    }
    golden::expect_matches("kinds-blit", sheet);
}

TEST(CharaKinds, BlitKindRules) {
    const Picture back = test_pictures::old_screen(kW, kH);
    // Cross-fade: no usable second picture draws nothing, not even the first.
    for (std::int32_t second : {-1, 13, 99}) {
        EffectStack stack = stage();
        const std::int32_t values[] = {20, second};
        stack.set_effect(6, 40, values, 2);
        EXPECT_EQ(draw_at(stack, 5).pixels, back.pixels) << second;
    }
    // At count 0 the cross-fade shows the layer's picture alone.
    {
        EffectStack fade = stage();
        const EffectStack plain = stage();
        fade.pictures[12] = test_pictures::old_screen(80, 100);
        const std::int32_t values[] = {20, 12};
        fade.set_effect(6, 40, values, 2);
        // mix_two at 100 and 0 percent: inside its mask the layer's picture alone.
        const Framebuffer a = draw_at(fade, 0);
        EXPECT_EQ(a.pixels[static_cast<std::size_t>(60) * kW + 80], plain.pictures[6].pixels[40 * 60 + 30]);
    }
    // Four stages: the move stage of 5 frames holds its end after them.
    {
        EffectStack stack = stage();
        std::vector<std::int32_t> values(12, 0);  // the stages not given default to the move stage
        values[0] = 20;
        values[2] = 1;
        values[4] = 5;
        values[9] = 7;
        values[11] = 100;
        stack.set_effect(6, 61, values.data(), values.size());
        EXPECT_EQ(stack.layers[6].params[14], 5);
        EXPECT_EQ(draw_at(stack, 5).pixels, draw_at(stack, 17).pixels);
        EXPECT_NE(draw_at(stack, 2).pixels, draw_at(stack, 5).pixels);
    }
    // Flash: 2 plain frames, then 3 flash frames, until the total.
    {
        EffectStack stack = stage();
        const std::int32_t values[] = {20, 0, 255, 0, 2, 3};
        stack.set_effect(6, 90, values, std::size(values));
        const std::uint32_t centre = 60 * kW + 80;
        const bool expected[] = {false, false, true, true, true, false, false, true, true, true};
        for (std::int32_t count = 0; count < 10; ++count)
            EXPECT_EQ(draw_at(stack, count).pixels[centre] == 0x00FF00u, expected[count]) << count;
        EXPECT_NE(draw_at(stack, 22).pixels[centre], 0x00FF00u);
    }
    // Greyscale 50 to 50: the same half-grey picture at every count.
    {
        EffectStack stack = stage();
        const std::int32_t values[] = {20, 0, 0, 50, 50};
        stack.set_effect(6, 124, values, std::size(values));
        EXPECT_EQ(draw_at(stack, 0).pixels, draw_at(stack, 13).pixels);
        EXPECT_NE(draw_at(stack, 0).pixels, back.pixels);
    }
    // Additive without a mask ignores the percent.
    {
        EffectStack a = stage(), b = stage();
        a.pictures[6].mask.reset();
        b.pictures[6].mask.reset();
        const std::int32_t low[] = {20, 10, 10}, high[] = {20, 9999, 9999};
        a.set_effect(6, 131, low, 3);
        b.set_effect(6, 131, high, 3);
        EXPECT_EQ(draw_at(a, 4).pixels, draw_at(b, 4).pixels);
        // Saved percents far outside the limits are limited again when drawn.
        b.pictures[6] = a.pictures[6];
        b.layers[6].params[1] = b.layers[6].params[2] = 2147483647;
        draw_at(b, 4);
    }
}

TEST(CharaKinds, SetupDefaultsAndLimits) {
    EffectStack stack(16, kW, kH);
    struct Case {
        std::int32_t kind;
        std::vector<std::int32_t> values;
        std::vector<std::pair<std::size_t, std::int32_t>> expected;
        std::int32_t total;
    };
    const Case cases[] = {
        {8, {7}, {{0, 7}, {1, 50}}, 1},
        {9, {30, 40, 60, 0, 0, 1, 5, 6, 7, 8}, {{10, 5}, {11, 6}, {12, 7}, {13, 8}, {16, 0}}, 30},
        {9, {30, 40, 60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 9}, {{16, 9}, {17, 9}, {18, 9}, {20, 9}}, 30},
        {9, {30}, {{8, static_cast<std::int32_t>(kW)}, {9, static_cast<std::int32_t>(kH)}, {12, static_cast<std::int32_t>(kW)}, {10, 0}}, 30},
        {125, {20, 300, 9}, {{1, 256}, {2, 1}}, 20},
        {125, {20, 3, 300, 150, -4}, {{1, 3}, {2, 85}, {3, 100}, {4, 0}}, 20},
        {132, {20, -5, 3, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 99, 99}, {{1, 0}, {20, 0}, {21, 1}}, 20},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(stack.set_effect(6, c.kind, c.values.data(), c.values.size()));
        for (const auto& [i, v] : c.expected) EXPECT_EQ(stack.layers[6].params[i], v) << "kind " << c.kind << " p[" << i << "]";
        EXPECT_EQ(stack.layers[6].total, c.total);
    }
}

TEST(CharaKinds, ShakeDrawsItsMovesFromTheGenerator) {
    // Ranges of 0 keep the picture still; the generator is left alone.
    EffectStack still = stage();
    const std::int32_t none[] = {20, 0, 0, 1};
    still.set_effect(6, 132, none, 4);
    const std::uint64_t state = still.rng.state;
    const Framebuffer first = draw_at(still, 0);
    for (int f = 0; f < 5; ++f) still.update();
    EXPECT_EQ(draw_at(still, 0).pixels, first.pixels);
    EXPECT_EQ(still.rng.state, state);

    // Interval 1: a new move every other step, dx then dy drawn in that order.
    EffectStack shaken = stage();
    const std::int32_t values[] = {20, 5, 2, 1};
    shaken.set_effect(6, 132, values, 4);
    EffectRng expected = shaken.rng;
    shaken.update();  // p[20] = 1, not above p[21] = 1
    EXPECT_EQ(shaken.rng.state, expected.state);
    shaken.update();
    const std::int32_t dx = static_cast<std::int32_t>(expected.next() % 11) - 5;
    const std::int32_t dy = static_cast<std::int32_t>(expected.next() % 5) - 2;
    EXPECT_EQ(shaken.layers[6].params[24], dx);
    EXPECT_EQ(shaken.layers[6].params[25], dy);
    EXPECT_EQ(shaken.rng.state, expected.state);

    // Ranges at the 32-bit limit, as a saved layer could hold them: no overflow.
    shaken.layers[6].params[1] = 2147483647;
    shaken.layers[6].params[2] = 2147483647;
    shaken.layers[6].params[3] = 2147483647;
    for (int f = 0; f < 4; ++f) shaken.update();
    draw_at(shaken, 3);
}

// The blur's rule written out directly: every output pixel averages its clamped windows.
Framebuffer blur_by_rule(const Picture& pic, std::int32_t x, std::int32_t y, std::int32_t sx, std::int32_t sy,
                         std::int32_t w, std::int32_t h, std::int32_t bw, std::int32_t bh, bool transparent,
                         const Framebuffer& under) {
    Framebuffer fb = under;
    const std::int32_t rx = bw / 2, ry = bh / 2;
    const auto at = [&](std::int64_t c, std::int64_t r) {
        c = std::clamp<std::int64_t>(c, 0, pic.width - 1);
        r = std::clamp<std::int64_t>(r, 0, pic.height - 1);
        return static_cast<std::size_t>(r * pic.width + c);
    };
    for (std::int32_t Y = std::max(y, 0); Y < std::min(fb.height, y + h); ++Y)
        for (std::int32_t X = std::max(x, 0); X < std::min<std::int32_t>(fb.signed_width(), x + w); ++X) {
            std::uint64_t v[4] = {};
            for (std::int32_t j = -ry; j <= ry; ++j) {
                std::uint64_t hsum[4] = {};
                for (std::int32_t i = -rx; i <= rx; ++i) {
                    const std::size_t k = at(sx + (X - x) + i, sy + (Y - y) + j);
                    const std::uint32_t p = pic.pixels[k];
                    const std::uint32_t a = !transparent ? 255 : (pic.mask ? (*pic.mask)[k] : (p == pic.pixels[0] ? 0 : 255));
                    hsum[0] += (p >> 16) & 0xFF;
                    hsum[1] += (p >> 8) & 0xFF;
                    hsum[2] += p & 0xFF;
                    hsum[3] += a;
                }
                for (int c = 0; c < 4; ++c) v[c] += hsum[c] / static_cast<std::uint64_t>(2 * rx + 1);
            }
            const std::uint64_t n = 2 * static_cast<std::uint64_t>(ry) + 1;
            const std::uint32_t r = static_cast<std::uint32_t>(v[0] / n), g = static_cast<std::uint32_t>(v[1] / n),
                                b = static_cast<std::uint32_t>(v[2] / n), a = static_cast<std::uint32_t>(v[3] / n);
            std::uint32_t& d = fb.pixels[static_cast<std::size_t>(Y) * fb.width + static_cast<std::size_t>(X)];
            if (!transparent || a >= 255) {
                if (transparent && v[3] <= static_cast<std::uint64_t>(2 * ry)) continue;
                d = (r << 16) | (g << 8) | b;
            } else if (v[3] > static_cast<std::uint64_t>(2 * ry)) {
                const auto mix = [&](std::uint32_t o, std::uint32_t f) { return (o * (256 - a) + f * a) >> 8; };
                d = (mix((d >> 16) & 0xFF, r) << 16) | (mix((d >> 8) & 0xFF, g) << 8) | mix(d & 0xFF, b);
            }
        }
    return fb;
}

TEST(CharaKinds, BlurEqualsItsRule) {
    std::mt19937 gen(125);
    Picture pic = Picture::blank(23, 17);
    for (auto& p : pic.pixels) p = gen() & 0x00FFFFFF;
    pic.pixels[5] = pic.pixels[0];
    Picture masked = pic;
    masked.mask = std::vector<std::uint8_t>(pic.pixels.size());
    for (auto& m : *masked.mask) m = static_cast<std::uint8_t>(gen() % 3 == 0 ? 0 : gen());
    Framebuffer under(30, 20);
    for (auto& p : under.pixels) p = gen() & 0x00FFFFFF;
    struct Case {
        std::int32_t x, y, sx, sy, w, h, bw, bh;
    };
    const Case cases[] = {{0, 0, 0, 0, 23, 17, 5, 5},    {-4, 3, 2, 1, 30, 30, 2, 1},   {5, -2, -6, 12, 20, 14, 8, 3},
                          {10, 10, 0, 0, 40, 40, 1, 9},  {0, 0, 100, -100, 8, 8, 4, 4}, {29, 19, 0, 0, 1, 1, 256, 1}};
    for (const Case& c : cases) {
        for (const Picture* p : {&pic, &masked}) {
            for (bool transparent : {false, true}) {
                Framebuffer fb = under;
                fx::chara::draw_blurred(fb, *p, c.x, c.y, c.sx, c.sy, c.w, c.h, c.bw, c.bh, transparent);
                EXPECT_EQ(fb.pixels, blur_by_rule(*p, c.x, c.y, c.sx, c.sy, c.w, c.h, c.bw, c.bh, transparent, under).pixels)
                    << c.x << "," << c.y << " from " << c.sx << "," << c.sy << " " << c.w << "x" << c.h << " blur " << c.bw
                    << "x" << c.bh << (p->mask ? " masked" : " keyed") << (transparent ? " transparent" : "");
            }
        }
    }
}

#if defined(__SSE2__)

// The lane division of the vector blur against integer division, for every window size it takes
// and every sum a window of bytes can reach.
TEST(CharaKinds, BlurLaneDivisionIsExactForEveryWindowSum) {
    for (std::uint32_t d = 1; d <= fx::chara::kMaxBlurWindow; ++d) {
        const fx::chara::BlurDivisor by(d);
        for (std::uint32_t sum = 0; sum <= 255 * d; sum += 8) {
            alignas(16) std::uint16_t in[8], q[8];
            for (std::uint32_t k = 0; k < 8; ++k) in[k] = static_cast<std::uint16_t>(std::min(sum + k, 255 * d));
            _mm_store_si128(reinterpret_cast<__m128i*>(q),
                            fx::chara::blur_quotient(_mm_load_si128(reinterpret_cast<const __m128i*>(in)), by));
            for (std::uint32_t k = 0; k < 8; ++k) ASSERT_EQ(q[k], in[k] / d) << "sum " << in[k] << " over " << d;
        }
    }
}

#endif

// The vector blur against the scalar rule it replaces: visible widths around the vector width
// (and a full frame row), odd source offsets, edges past every side of the picture, windows from
// 2 to the widest, opaque, keyed and masked pictures.
TEST(CharaKinds, BlurMatchesTheScalarRule) {
    std::mt19937 gen(1250);
    constexpr std::uint32_t PW = 37, PH = 29;
    Picture pic = Picture::blank(PW, PH);
    for (auto& p : pic.pixels) p = gen();  // top bytes set: the blur must not carry them
    for (std::size_t i = 0; i < pic.pixels.size(); i += 5) pic.pixels[i] = pic.pixels[0];
    Picture masked = pic;
    masked.mask = std::vector<std::uint8_t>(pic.pixels.size());
    for (auto& m : *masked.mask) {
        const std::uint32_t v = gen() % 4;
        m = static_cast<std::uint8_t>(v == 0 ? 0 : (v == 1 ? 255 : gen()));
    }
    Picture short_mask = pic;  // a mask shorter than the picture reads as 0 past its end
    short_mask.mask = std::vector<std::uint8_t>(masked.mask->begin(), masked.mask->begin() + pic.pixels.size() / 2);
    Framebuffer under(1930, 40);
    for (auto& p : under.pixels) p = gen();
    struct Window {
        std::int32_t bw, bh;
    };
    const Window windows[] = {{2, 2}, {3, 1}, {1, 5}, {8, 8}, {16, 16}, {256, 1}, {1, 256}, {9, 4}};
    for (std::int32_t w : {1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 1920}) {
        for (const Window& win : windows) {
            const std::int32_t x = static_cast<std::int32_t>(gen() % 9) - 4 + (w == 1920 ? 0 : 3);
            const std::int32_t y = static_cast<std::int32_t>(gen() % 9) - 2;
            const std::int32_t sx = static_cast<std::int32_t>(gen() % 41) - 7, sy = static_cast<std::int32_t>(gen() % 33) - 5;
            const std::int32_t h = static_cast<std::int32_t>(gen() % 30) + 1;
            for (const Picture* p : {&pic, &masked, &short_mask}) {
                for (bool transparent : {false, true}) {
                    Framebuffer a = under, b = under;
                    fx::chara::draw_blurred(a, *p, x, y, sx, sy, w, h, win.bw, win.bh, transparent);
                    fx::chara::draw_blurred_scalar(b, *p, x, y, sx, sy, w, h, win.bw, win.bh, transparent);
                    ASSERT_EQ(a.pixels, b.pixels) << "at " << x << "," << y << " from " << sx << "," << sy << " " << w
                                                  << "x" << h << " blur " << win.bw << "x" << win.bh
                                                  << (p->mask ? " masked" : " keyed") << (transparent ? " transparent" : "");
                }
            }
        }
    }
}

TEST(CharaKinds, SavedBlurSizesAreLimitedWhenDrawn) {
    EffectStack stack = stage();
    const std::int32_t values[] = {20};
    stack.set_effect(6, 125, values, 1);
    stack.layers[6].params[1] = 2147483647;  // as a saved layer could bring it back
    stack.layers[6].params[2] = 2147483647;
    const Framebuffer hostile = draw_at(stack, 20);
    stack.layers[6].params[1] = 256;
    stack.layers[6].params[2] = 1;
    EXPECT_EQ(draw_at(stack, 20).pixels, hostile.pixels);
}

TEST(CharaKinds, ClipOutsideTheDrawRectangleDrawsNothing) {
    EffectStack stack = stage();
    const std::int32_t values[] = {20, 100, 100, 0, 0, 1, 0, 0, 10, 10};
    stack.set_effect(6, 9, values, std::size(values));
    const Picture back = test_pictures::old_screen(kW, kH);
    EXPECT_EQ(draw_at(stack, 5).pixels, back.pixels);
}

// A light or rule picture: blue rising to the right and down, no mask.
Picture ramp(std::uint32_t w, std::uint32_t h) {
    Picture p = Picture::blank(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) p.pixels[y * w + x] = 0x303000u | ((x + y) * 255 / (w + h - 2));
    return p;
}

// The stage's character with its mask replaced by the first-pixel key (its corners are transparent).
void keyed(EffectStack& stack) {
    Picture& p = stack.pictures[6];
    for (std::size_t i = 0; i < p.pixels.size(); ++i)
        if ((*p.mask)[i] == 0) p.pixels[i] = p.pixels[0];
    p.mask.reset();
}

// The stage's frame with the layer drawn once, without touching its count.
Framebuffer draw_now(EffectStack& stack) {
    Framebuffer fb(kW, kH);
    fb.pixels = test_pictures::old_screen(kW, kH).pixels;
    stack.draw_range(fb, 6, 6);
    return fb;
}

Framebuffer background() {
    Framebuffer fb(kW, kH);
    fb.pixels = test_pictures::old_screen(kW, kH).pixels;
    return fb;
}

// The picture put plainly (transparent, 100 percent) where the stage puts it.
Framebuffer plain(const EffectStack& stack, std::int32_t x = 50, std::int32_t y = 20) {
    Framebuffer fb(kW, kH);
    fb.pixels = test_pictures::old_screen(kW, kH).pixels;
    const Picture& p = stack.pictures[6];
    stack::draw_picture_percent(fb, p, x, y, 0, 0, 60, 80, true, 100);
    return fb;
}

// Generator values drawn between two states (bounded by `limit`).
std::size_t draws_between(EffectRng from, const EffectRng& to, std::size_t limit = std::size_t{1} << 20) {
    for (std::size_t n = 0; n <= limit; ++n) {
        if (from.state == to.state) return n;
        from.next();
    }
    return limit + 1;
}

struct KindRow {
    std::int32_t kind;
    std::vector<std::int32_t> values;
};

// Columns: counts 0, T/2 and T with the masked character, then the same with the keyed one. The
// counts advance frame by frame, so kinds with a per-frame step run it.
void expect_sheet(const char* name, const std::vector<KindRow>& rows) {
    Framebuffer sheet(kW * 6, kH * static_cast<std::uint32_t>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::uint32_t variant = 0; variant < 2; ++variant) {
            EffectStack stack = stage();
            if (variant == 1) keyed(stack);
            stack.pictures[13] = ramp(kW, kH / 2);
            ASSERT_TRUE(stack.set_effect(6, rows[r].kind, rows[r].values.data(), rows[r].values.size()));
            const std::int32_t total = stack.layers[6].total;
            for (std::uint32_t c = 0; c < 3; ++c) {
                const std::int32_t target = static_cast<std::int32_t>(c) * total / 2;
                while (stack.layers[6].count < target) {
                    stack.advance_counts();
                    stack.update();
                }
                test_pictures::place(sheet, draw_now(stack), variant * 3 + c, static_cast<std::uint32_t>(r));
            }
        }
    }
    golden::expect_matches(name, sheet);
}

TEST(CharaKindSheets, RowKindsMatchTheirSheet) {
    expect_sheet("kinds-rows", {
                                   {48, {20, 4, 6, 2, 0, 0, 1, 60, 100}},
                                   {48, {20}},
                                   {106, {20, 3, 40, 2, 30, 50, 8, 2, 1}},
                                   {107, {20, 12, 10, 40}},
                                   {110, {20}},
                               });
}

TEST(CharaKindSheets, PixelKindsMatchTheirSheet) {
    expect_sheet("kinds-pixels", {
                                     {96, {20, 100, 30}},
                                     {120, {20, 120, -60, 40, 0, 0, 0, 1, 0, 0, 1, 2, 3, 0}},
                                     {120, {20, 0, 90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
                                     {121, {20, 13, 100, 40, 0, 0, 1}},
                                     {130, {20, 0, 0, 200, 100, 50, 100, 100, 100, 0, 60, 300}},
                                 });
}

TEST(CharaKindSheets, ShapeKindsMatchTheirSheet) {
    expect_sheet("kinds-shapes", {
                                     {72, {20, 12, -8, 0, 0}},
                                     {86, {20, 30, 40, 80, 60, 2, 3, 0, 0, 100, 100}},
                                     {86, {20, 0, 30, 80, 60, 2, 1, 0, 0, 100, 0}},
                                     {123, {20, 13, 4}},
                                     {123, {20, -1, 1, 0, 0, 1}},
                                     {136, {20, 90, 60, 30, 25, 0, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 255, 200, 0,
                                            0, 0, 0, 0, 0, 255, 0, 0, 50, 40, 10, 10}},
                                     {136, {20, 80, 60, 20, 30, 1, 60}},
                                     {139, {20, 6, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 100}},
                                     {139, {20, 4, 4, 1, -20, -20, 40, 40, 0, 0, 0, 0, 0, 1, 0, 60}},
                                 });
}

TEST(CharaKinds, NewKindsSetupDefaultsAndLimits) {
    EffectStack stack(16, kW, kH);
    struct Case {
        std::int32_t kind;
        std::vector<std::int32_t> values;
        std::vector<std::pair<std::size_t, std::int32_t>> expected;
        std::int32_t total;
    };
    const std::int32_t W = kW, H = kH;
    const Case cases[] = {
        {48, {20, 30}, {{1, 19}, {2, 8}, {3, 8}, {7, 50}, {8, 50}}, 20},  // a delay at or past the total
        {48, {1, 5, 3}, {{1, 0}, {3, 3}}, 1},
        {106, {20, 40}, {{1, 16}, {2, 32}, {6, 50}, {10, 100}}, 20},
        {106, {20, -3}, {{1, 1}}, 20},
        {107, {30, 5, 0, 0, 0, 0, 70}, {{6, 70}, {7, 70}}, 30},
        {110, {}, {{1, 200}, {2, 0}, {3, 100}, {4, -100}}, 20},
        {96, {20, 40}, {{1, 40}, {2, 40}, {6, 1}, {7, 1}}, 20},
        {120, {20, 7}, {{2, 7}, {3, 7}, {4, 7}, {6, 7}, {7, 1}}, 20},
        {121, {}, {{1, 13}, {3, 100}, {9, 255}, {11, 255}}, 20},
        {130, {20, 3, 4, 150}, {{6, 150}, {7, 200}, {15, 3}, {16, 4}}, 20},
        {72, {20, 4}, {{2, 5}, {3, 4}, {4, 5}}, 20},
        {86, {}, {{2, 100}, {3, W / 2}, {4, H / 2}, {6, 1}, {9, 100}, {10, 0}}, 20},
        {123, {}, {{1, 13}, {2, 1}, {6, 100}, {7, 0}}, 20},
        {136, {20, 10, 20, 30}, {{4, -40}, {7, 100}, {17, 100}, {21, 100}, {24, 255}, {29, 10}, {30, 20}, {31, 30}, {32, -40}}, 20},
        {139, {}, {{1, 8}, {11, W}, {12, H}, {13, 1}, {15, 100}}, 20},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(stack.set_effect(6, c.kind, c.values.data(), c.values.size())) << c.kind;
        for (const auto& [i, v] : c.expected) EXPECT_EQ(stack.layers[6].params[i], v) << "kind " << c.kind << " p[" << i << "]";
        EXPECT_EQ(stack.layers[6].total, c.total) << c.kind;
    }
}

TEST(CharaRowKinds, RowRules) {
    // Sinking: a delay of 30 in 20 frames waits 19 frames, then the picture is gone in one.
    {
        EffectStack stack = stage();
        const std::int32_t values[] = {20, 30, 0, 0};
        stack.set_effect(6, 48, values, std::size(values));
        const std::uint64_t state = stack.rng.state;
        EXPECT_EQ(draw_at(stack, 19).pixels, plain(stack).pixels);  // amp 0: unshaken rows
        EXPECT_EQ(stack.rng.state, state);                          // and no random numbers
        EXPECT_EQ(draw_at(stack, 20).pixels, test_pictures::old_screen(kW, kH).pixels);
    }
    // Amplitude 1: one random number per row, every row at -1 or 0.
    {
        EffectStack stack = stage();
        const std::int32_t values[] = {20, 0, 1, 1};
        stack.set_effect(6, 48, values, std::size(values));
        EffectRng expected = stack.rng;
        const Framebuffer fb = draw_at(stack, 0);
        for (std::int32_t j = 0; j < 80; ++j) {
            const std::int32_t shift = static_cast<std::int32_t>(expected.next() % 2) - 1;
            Framebuffer row(kW, kH);
            row.pixels = test_pictures::old_screen(kW, kH).pixels;
            stack::draw_picture_percent(row, stack.pictures[6], 50 + shift, 20 + j, 0, j, 60, 1, true, 100);
            const std::size_t at = static_cast<std::size_t>(20 + j) * kW;
            ASSERT_TRUE(std::equal(fb.pixels.begin() + at, fb.pixels.begin() + at + kW, row.pixels.begin() + at)) << j;
        }
        EXPECT_EQ(stack.rng.state, expected.state);
    }
    // Sine at count 0 and an even 100 percent gradient draw the picture unbent and whole.
    for (const KindRow& row : {KindRow{107, {20}}, KindRow{110, {20, 100, 100, 100, 100}}}) {
        EffectStack stack = stage();
        stack.set_effect(6, row.kind, row.values.data(), row.values.size());
        EXPECT_EQ(draw_at(stack, 0).pixels, plain(stack).pixels) << row.kind;
    }
}

TEST(CharaRowKinds, WaveBandsWanderWithinTheirLimits) {
    EffectStack stack = stage();
    const std::int32_t values[] = {20, 16, 32, 2, 40, 50, 1, -3};
    stack.set_effect(6, 106, values, std::size(values));
    // A life base of 1 counts as 4: the first band lives rand(4) + 1 frames, one of them spent in
    // the step that builds it.
    EffectRng expected = stack.rng;
    stack.update();
    const auto& list = stack.states[6].list_b;
    ASSERT_EQ(list.size(), 16u * 4);
    const std::int32_t first_life = static_cast<std::int32_t>(expected.next() % 4);
    if (first_life >= 1) {
        EXPECT_EQ(static_cast<std::int32_t>(list[0]), first_life);
    }
    bool wrapped = false, longest = false;
    for (int frame = 0; frame < 400; ++frame) {
        std::vector<std::int32_t> tops;
        for (std::size_t b = 0; b < 16; ++b) tops.push_back(static_cast<std::int32_t>(list[b * 4 + 1]));
        stack.update();
        for (std::size_t b = 0; b < 16; ++b) {
            const auto life = static_cast<std::int32_t>(list[b * 4]);
            const auto top = static_cast<std::int32_t>(list[b * 4 + 1]);
            const auto strength = static_cast<std::int32_t>(list[b * 4 + 3]);
            ASSERT_GE(life, 1);
            ASSERT_LE(life, 5);  // later lives 2..5
            longest = longest || life == 5;
            ASSERT_GE(top, 0);
            ASSERT_LT(top, static_cast<std::int32_t>(kH));
            ASSERT_GE(strength, 0);
            ASSERT_LE(strength, 200);
            if (top > tops[b]) wrapped = true;  // only a wrap or a new place moves a band down
        }
    }
    EXPECT_TRUE(wrapped);
    EXPECT_TRUE(longest);
}

// Rectangles of any height: one random number per row up to a cap far above any screen, the
// sinking and the gradient over the whole height.
TEST(CharaRowKinds, TallRectanglesKeepTheirRowsUpToTheCap) {
    constexpr std::int32_t kCap = 1 << 16;
    // A legitimate rectangle taller than the picture and the screen draws one number per row.
    for (std::int32_t kind : {48, 106}) {
        EffectStack stack = stage();
        const std::int32_t shake[] = {20, 0, 3, 3}, jitter[] = {20, 1, 32, 2, 40, 50, 50, 0, 2};
        stack.set_effect(6, kind, kind == 48 ? shake : jitter, kind == 48 ? std::size(shake) : std::size(jitter));
        stack.update();
        stack.set_rects(6, 50, -200, 60, 5000, 50, -200, 60, 5000);
        EffectRng before = stack.rng;
        draw_at(stack, 0);
        EXPECT_EQ(draws_between(before, stack.rng), 5000u) << kind;
        // A hostile height stops at the cap.
        stack.set_rects(6, 50, 20, 60, 2147483647, 50, 20, 60, 2147483647);
        before = stack.rng;
        draw_at(stack, 0);
        EXPECT_EQ(draws_between(before, stack.rng), static_cast<std::size_t>(kCap)) << kind;
    }
    // Sinking halfway through a rectangle 2^20 rows high brings the picture's top to row 10.
    {
        EffectStack stack = stage();
        const std::int32_t values[] = {20, 0, 2, 2};
        stack.set_effect(6, 48, values, std::size(values));
        stack.set_rects(6, 50, 10 - (1 << 19), 60, 1 << 20, 50, 10 - (1 << 19), 60, 1 << 20);
        const Framebuffer fb = draw_at(stack, 10);
        const Framebuffer back = background();
        EXPECT_EQ(std::vector<std::uint32_t>(fb.pixels.begin(), fb.pixels.begin() + 9 * kW),
                  std::vector<std::uint32_t>(back.pixels.begin(), back.pixels.begin() + 9 * kW));
        EXPECT_NE(std::vector<std::uint32_t>(fb.pixels.begin() + 10 * kW, fb.pixels.begin() + 90 * kW),
                  std::vector<std::uint32_t>(back.pixels.begin() + 10 * kW, back.pixels.begin() + 90 * kW));
    }
    // The gradient runs over the whole height: the first rows of a very tall rectangle stay at
    // the top row's 100 percent, those of a short one fade.
    {
        EffectStack stack = stage();
        const std::int32_t values[] = {20, 100, 100, 0, 0};
        stack.set_effect(6, 110, values, std::size(values));
        stack.set_rects(6, 50, 20, 60, 2147483647, 50, 20, 60, 2147483647);
        EXPECT_EQ(draw_at(stack, 0).pixels, plain(stack).pixels);
        stack.set_rects(6, 50, 20, 60, 80, 50, 20, 60, 80);
        EXPECT_NE(draw_at(stack, 0).pixels, plain(stack).pixels);
    }
}

TEST(CharaPixelKinds, ColourRules) {
    const Framebuffer back = background();
    struct Case {
        const char* what;
        KindRow row;
        bool unchanged_screen;  // else: the plain keyed put
    };
    const Case cases[] = {
        {"rainbow at strength 0", {96, {20, 0}}, true},
        {"tone offsets 0", {120, {20, 0}}, false},
        {"levels at 100 percent, offsets 0", {130, {20, 0, 0, 100, 100, 100}}, false},
        {"refraction without shift", {72, {20, 0, 0}}, true},
        {"split without sliding at 100 percent", {86, {20, 45, 100, 80, 60, 2, 0, 0, 0, 100, 100}}, false},
    };
    for (const Case& c : cases) {
        EffectStack stack = stage();
        keyed(stack);
        ASSERT_TRUE(stack.set_effect(6, c.row.kind, c.row.values.data(), c.row.values.size()));
        EXPECT_EQ(draw_at(stack, 10).pixels, c.unchanged_screen ? back.pixels : plain(stack).pixels) << c.what;
    }
    // Levels wrap: an offset of 300 on a channel of 0 gives 44; a scale of 200 percent on 200
    // gives 400 & 255 = 144.
    {
        EffectStack stack = stage();
        keyed(stack);
        Picture& p = stack.pictures[6];
        p.pixels[40 * 60 + 30] = 0x00C800u;
        const std::int32_t values[] = {20, 0, 0, 100, 200, 100, 100, 200, 100, 300, 0, 0};
        stack.set_effect(6, 130, values, std::size(values));
        EXPECT_EQ(draw_at(stack, 10).pixels[60 * kW + 80], 0x2C9000u);
    }
    // Rainbow: 1/256 of the old pixel stays at full strength; the bands repeat every 256 frames.
    {
        EffectStack stack = stage();
        keyed(stack);
        const std::int32_t values[] = {20, 100};
        stack.set_effect(6, 96, values, std::size(values));
        const Framebuffer fb = draw_at(stack, 0);
        const std::uint32_t old = back.pixels[60 * kW + 80], src = stack.pictures[6].pixels[40 * 60 + 30];
        // Row 40 at count 0: hue 240, sector 0, tint (255, 240, 0).
        const auto expect = [&](int shift, std::uint32_t tint) {
            const std::uint32_t v = ((old >> shift) & 0xFF) * 1 + (((src >> shift) & 0xFF) * tint / 256) * 255;
            return (v < 65280 ? v / 256 : 255) << shift;
        };
        EXPECT_EQ(fb.pixels[60 * kW + 80], expect(16, 255) | expect(8, 240) | expect(0, 0));
        stack.layers[6].total = 300;
        EXPECT_EQ(draw_at(stack, 3).pixels, draw_at(stack, 259).pixels);
    }
    // Tone: with p[7] = 0 the keyed pixels are drawn too.
    {
        EffectStack stack = stage();
        keyed(stack);
        const std::int32_t values[] = {20, 0, 0, 0, 0, 0, 0, 0};
        stack.set_effect(6, 120, values, std::size(values));
        EXPECT_EQ(draw_at(stack, 5).pixels[20 * kW + 50], stack.pictures[6].pixels[0]);
    }
    // Light: values whose product stays at 255 or less cut the picture out; without a light
    // picture the picture shows.
    {
        EffectStack stack = stage();
        keyed(stack);
        stack.pictures[13] = Picture::blank(4, 4);
        std::fill(stack.pictures[13].pixels.begin(), stack.pictures[13].pixels.end(), 0x000001u);
        const std::int32_t values[] = {20, 13, 100};
        stack.set_effect(6, 121, values, std::size(values));
        EXPECT_EQ(draw_at(stack, 5).pixels, back.pixels);
        stack.layers[6].params[1] = -1;
        EXPECT_NE(draw_at(stack, 5).pixels, back.pixels);
    }
}

TEST(CharaPixelKinds, ShapeRules) {
    const Framebuffer back = background();
    // Split along the vertical line x = 80: the left half slides down, the right half up.
    {
        EffectStack stack = stage();
        keyed(stack);
        const std::int32_t values[] = {20, 0, 10, 80, 60, 2, 3, 0, 0, 100, 100};
        stack.set_effect(6, 86, values, std::size(values));
        const Framebuffer fb = draw_at(stack, 20);
        const Picture& p = stack.pictures[6];
        EXPECT_EQ(fb.pixels[(60 + 10) * kW + 70], p.pixels[40 * 60 + 20]);  // left: (70, 60) -> (70, 70)
        EXPECT_EQ(fb.pixels[(60 - 10) * kW + 90], p.pixels[40 * 60 + 40]);  // right: (90, 60) -> (90, 50)
    }
    // Mosaic of 1 x 1 blocks at 100 percent: every pixel of the picture's area, transparent or
    // not, is its picture pixel; no random numbers are drawn.
    {
        EffectStack stack = stage();
        keyed(stack);
        const std::int32_t values[] = {20, 1, 1};
        stack.set_effect(6, 139, values, std::size(values));
        const std::uint64_t state = stack.rng.state;
        const Framebuffer fb = draw_at(stack, 5);
        Framebuffer expected = back;
        stack::draw_picture_percent(expected, stack.pictures[6], 50, 20, 0, 0, 60, 80, false, 100);
        EXPECT_EQ(fb.pixels, expected.pixels);
        EXPECT_EQ(stack.rng.state, state);
    }
    // Window: a radius of 0 counts as 1, so the centre shows; equal start and end keep it still.
    {
        EffectStack stack = stage();
        keyed(stack);
        const std::int32_t values[] = {20, 80, 60, 0, 0, 0, 100};
        stack.set_effect(6, 136, values, std::size(values));
        const Framebuffer fb = draw_at(stack, 0);
        EXPECT_NE(fb.pixels[60 * kW + 80], back.pixels[60 * kW + 80]);
        EXPECT_EQ(fb.pixels[60 * kW + 83], back.pixels[60 * kW + 83]);
        EXPECT_EQ(draw_at(stack, 20).pixels, fb.pixels);
    }
    // Rule reveal without a rule picture: nothing at 0 percent, every pixel at weight a at 100,
    // also with a softness at the 32-bit limit.
    for (std::int32_t softness : {1, 2147483647}) {
        EffectStack stack = stage();
        keyed(stack);
        const std::int32_t values[] = {20, -1, softness};
        stack.set_effect(6, 123, values, std::size(values));
        EXPECT_EQ(draw_at(stack, 0).pixels, back.pixels) << softness;
        const Framebuffer fb = draw_at(stack, 20);
        const std::uint32_t old = back.pixels[60 * kW + 80], src = stack.pictures[6].pixels[40 * 60 + 30];
        std::uint32_t expected = 0;
        for (int shift : {16, 8, 0}) expected |= (((old >> shift) & 0xFF) * 1 + ((src >> shift) & 0xFF) * 255) >> 8 << shift;
        EXPECT_EQ(fb.pixels[60 * kW + 80], expected) << softness;
    }
}

// Numbers as a saved layer or SETEFFECTRECT could give them: the per-pixel kinds visit only
// positions on the frame, and nothing overflows.
TEST(CharaPixelKinds, HostileRectanglesAndParametersStayBounded) {
    for (std::int32_t kind : {72, 86, 96, 120, 121, 123, 130, 136, 139, 48, 106, 107, 110}) {
        EffectStack stack = stage();
        stack.pictures[13] = ramp(kW, kH);
        const std::int32_t values[] = {20};
        ASSERT_TRUE(stack.set_effect(6, kind, values, 1));
        stack.set_rects(6, -1073741824, -1073741824, 2147483647, 2147483647, 0, 0, 0, 0);
        stack.layers[6].picture = 6;
        stack.layers[6].rects[1] = Rect{-1073741824, -1073741824, 2147483647, 2147483647};
        stack.layers[6].rects[0] = Rect{-2147483647 - 1, 2147483647, 0, 0};
        draw_at(stack, 10);
        for (std::size_t i = 1; i < 40; ++i) stack.layers[6].params[i] = i % 2 ? 2147483647 : -2147483647 - 1;
        stack.layers[6].count = 2147483647;
        stack.update();
        draw_at(stack, 2147483647);
        draw_at(stack, -2147483647 - 1);
    }
    // The rainbow's hue takes only the low 8 bits of the row and frame terms.
    EffectStack a = stage(), b = stage();
    const std::int32_t values[] = {20, 100};
    a.set_effect(6, 96, values, std::size(values));
    b.set_effect(6, 96, values, std::size(values));
    a.layers[6].params[6] = 2147483647;  // count * speed = (2^31 - 1)^2, 1 modulo 256
    EXPECT_EQ(draw_at(a, 2147483647).pixels, draw_at(b, 1).pixels);
}

}  // namespace
}  // namespace corvale

namespace corvale {
namespace {

// Replays: two stacks given the same calls draw the same frames, random kinds included.
TEST(EffectStackReplay, TwoStacksGivenTheSameCallsDrawTheSameFrames) {
    const auto run = [] {
        EffectStack stack = stage();
        stack.pictures[5] = test_pictures::old_screen(kW, kH);
        stack.pictures[12] = test_pictures::new_screen(kW, kH);
        const std::int32_t shake[] = {30, 9, 7, 1};
        const std::int32_t mosaic[] = {30, 38, 12};
        stack.set_effect(6, 132, shake, std::size(shake));
        stack.set_effect(5, 59, mosaic, std::size(mosaic));
        // Kinds that draw random numbers in their steps and draws: wave bands with row jitter,
        // the mosaic's block samples and the sparkles.
        stack.pictures[7] = stack.pictures[6];
        stack.pictures[8] = stack.pictures[6];
        stack.set_layer_picture(7, 7);
        stack.set_layer_picture(8, 8);
        const std::int32_t bands[] = {30, 3, 40, 2, 30, 50, 8, 2, 2};
        const std::int32_t blocks[] = {30, 5, 7};
        const std::int32_t sparkles[] = {0, 8, 8, 6, 0, 1, 1, 1, 6, 2, 3};
        stack.set_effect(7, 106, bands, std::size(bands));
        stack.set_effect(8, 139, blocks, std::size(blocks));
        stack.set_effect(9, 108, sparkles, std::size(sparkles));
        std::vector<std::vector<std::uint32_t>> frames;
        for (int f = 0; f < 12; ++f) {
            stack.advance_counts();
            stack.update();
            Framebuffer fb(kW, kH);
            stack.draw_all(fb);
            frames.push_back(fb.pixels);
        }
        return frames;
    };
    const auto a = run(), b = run();
    EXPECT_EQ(a, b);
    EXPECT_NE(a[3], a[4]);
}

}  // namespace
}  // namespace corvale
