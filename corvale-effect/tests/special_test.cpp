// The special group: its setup (defaults, limits, totals), and the screen kinds 26 (edge glow),
// 28 (iris), 68 (window bars), 78 (interference tint) and 103 (moving frame).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "corvale/effect/stack.hpp"
#include "kind_stage.hpp"

namespace corvale {
namespace {

using namespace kind_stage;

// The two ends of the 32-bit range. The tests below use them for radii and frame geometry whose
// sums and differences need more than 32 bits.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Makes no bounds check, so x and y must lie inside the frame; a negative coordinate would turn
// into a huge index. The row is widened to size_t before it is multiplied by the width.
std::uint32_t at(const Framebuffer& fb, std::int64_t x, std::int64_t y) {
    return fb.pixels[static_cast<std::size_t>(y) * fb.width + static_cast<std::size_t>(x)];
}

// Gives every pixel one known colour, so that a pixel the effect left alone can be told from one
// it wrote.
Framebuffer flat(std::uint32_t w, std::uint32_t h, std::uint32_t colour) {
    Framebuffer fb(w, h);
    std::fill(fb.pixels.begin(), fb.pixels.end(), colour);
    return fb;
}

TEST(SpecialKindSheets, ScreenKindsMatchTheirSheet) {
    const std::vector<SheetRow> rows = {
        {5, 26, {}},
        {5, 28, {20, 60, 50, 10, 0, 20, 40, 80}},
        {5, 28, {}},
        {5, 68, {20, 30, 50, 10, 20, 30, 0, 0, 200, 100, 0}},
        {5, 78, {20, 0, 120, -60, 200}},  // slot 0 is empty: the computed wave
        {5, 78, {20, 7, 90, 90, 0, 0, 0, 200}},
        {5, 103, {20, 40, 30, 60, 50, 3, 255, 200, 0, 0}},
        {5, 103, {20, 20, 20, 100, 70, 6, 255, 255, 255, 1, 0, 0, 25, 70}},
        {5, 103, {20, 10, 10, 40, 40, 4, 60, 60, 200, 2}},
    };
    expect_sheet("kinds-special-screen", rows);
}

TEST(SpecialKinds, SetupTotalsAndDefaults) {
    // The params field is sparse: it pairs a parameter index with its expected value, and
    // parameters not listed are not checked.
    struct Case {
        std::int32_t kind;
        std::vector<std::int32_t> values;
        std::int32_t total;
        std::vector<std::pair<std::size_t, std::int32_t>> params;
    };
    // Kinds 26, 42, 94 and 97 keep the script's 7 in parameter 0 while the total is fixed; kinds
    // 27, 104, 109 and 111 replace both with 999999. Missing values are filled from the screen,
    // such as the centre (400, 300), or from an earlier value: in kind 68 the 40 at index 3 also
    // fills 4, 5, 8, 9 and 10. Limits can depend on one another: in kind 103 x = -5 becomes 0 and
    // y = 900 becomes 599, so the size 9000 x 9000 shrinks to 800 x 1.
    const std::vector<Case> cases = {
        {26, {7}, 99999, {{0, 7}}},
        {42, {7}, 99999, {{0, 7}, {1, 64}, {4, 800 - 64}, {5, 600 - 64}}},
        {94, {7, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 55, 66, 77, 88}, 9999, {{0, 7}, {12, 0}, {13, 1}, {14, 0}, {15, 0}}},
        {97, {7, 500, 9, 99}, 9999, {{0, 7}, {1, 128}, {2, 1}, {3, 32}, {6, 800}, {7, 600}}},
        {27, {5, 0, 0, 100}, 999999, {{0, 999999}, {3, 16}}},
        {104, {5}, 999999, {{0, 999999}, {12, 400}, {13, 300}}},
        {109, {5}, 999999, {{0, 999999}, {16, 0}, {17, 1}}},
        {111, {5, 99, 8, 8, 0, 0, 0, 0, 0, 0, 0, 4}, 999999, {{0, 999999}, {1, 40}, {11, 4}, {12, 4}}},
        {111, {5}, 999999, {{11, 1}, {12, 3}}},
        {28, {}, 20, {{1, 400}, {2, 300}, {3, 60}, {4, 854}}},
        {28, {9, 1, 2, 3, 4, 50}, 9, {{6, 50}, {7, 50}}},
        {68, {9, 1, 2, 40}, 9, {{4, 40}, {5, 40}, {8, 40}, {9, 40}, {10, 40}}},
        {78, {9, -4, 10, 20, 30, 1, 2, 3, 77}, 9, {{1, 0}, {8, 31}}},
        {78, {9, 40}, 9, {{1, 31}, {3, 128}, {7, 128}, {8, -1}}},
        {103, {9, -5, 900, 9000, 9000, 0}, 9, {{1, 0}, {2, 599}, {3, 800}, {4, 1}, {5, 1}, {13, 50}}},
        {37, {9, 700, 500}, 9, {{1, 700}, {2, 500}, {3, 100}, {4, 100}, {7, 100}}},
        {77, {9, 40, 40, 150, -3, 0, -8}, 9, {{1, 40}, {2, 6}, {3, 100}, {4, 0}, {6, 0}}},
        {126, {9, 0, 1000}, 9, {{1, 1}, {2, 256}, {3, 100}, {4, 100}}},
        {80, {9, 0, 0, 0, 0, 0, 0, 0, 700, 50, 0, 0, 3}, 9, {{8, 600}, {9, 600}, {10, 600}, {11, 600}, {13, 2}}},
        {80, {9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 7}, 9, {{13, 1}}},
        {84, {9, 1000}, 9, {{1, 400}, {2, 13}}},
        {122, {9}, 9, {{9, 400}, {10, 300}, {11, -60}, {14, 400}, {16, -60}, {17, -40}, {25, 100}, {28, 255}}},
        {122, {9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 70}, 9, {{21, 70}, {25, 70}}},
        {122, {9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 4}, 9,
         {{26, 3}, {27, 4}, {31, 3}, {32, 4}}},
        {133, {9, 8, 8, 0, 0, -2}, 9, {{5, 1}}},
        {70, {9, 0}, 9, {{1, 1}, {5, 1}, {18, 1}, {22, 1}}},
        {71, {9, 1000}, 9, {{1, 256}, {2, 800}, {3, 420}, {15, 15}, {16, -1}}},
        {85, {9, 0, 2, 3, 4, 5, 6, 7, 790, 10, 50}, 9, {{1, 1}, {2, 8}, {8, 790}, {9, 10}, {10, 10}, {11, 590}}},
        {138, {9}, 9, {{1, 100}, {8, 400}, {9, 300}, {20, 1}, {21, 15}, {22, -1}, {23, 20}}},
    };
    for (const Case& c : cases) {
        // A new stack for each case, so no parameter carries over from the case before.
        EffectStack stack(8, 800, 600);
        // A failed setup ends the whole test here, because the layer's fields would say nothing
        // about the defaults.
        ASSERT_TRUE(stack.set_effect(5, c.kind, c.values.data(), c.values.size())) << c.kind;
        const EffectLayer& layer = stack.layers[5];
        EXPECT_EQ(layer.total, c.total) << c.kind;
        EXPECT_EQ(layer.kind, c.kind);
        EXPECT_EQ(layer.count, 0);
        EXPECT_TRUE(layer.enabled);
        for (const auto& [i, v] : c.params) EXPECT_EQ(layer.params[i], v) << "kind " << c.kind << " p" << i;
    }
}

// Plants marker values in the layer, then hands setup 40 values. Whatever a kind does not read or
// list must come through both set_effect calls on the same layer.
TEST(SpecialKinds, SetupReadsOnlyTheKindsValuesAndKeepsTheRest) {
    EffectStack stack(8, 800, 600);
    stack.layers[5].params[20] = 1234;
    stack.layers[5].params[40] = 4321;
    std::vector<std::int32_t> values(40, 9);
    // Kind 28 reads 16 values and lists 8 parameters: 8..15 keep what they held.
    stack.layers[5].params[12] = 77;
    stack.set_effect(5, 28, values.data(), values.size());
    EXPECT_EQ(stack.layers[5].params[12], 77);
    EXPECT_EQ(stack.layers[5].params[20], 1234);
    // Kind 122 reads 33 values: parameter 32 is the script's, 33 on are kept.
    values[32] = 5;
    values[33] = 6;
    stack.set_effect(5, 122, values.data(), values.size());
    EXPECT_EQ(stack.layers[5].params[32], 5);
    // The 6 at index 33 is not copied, so the parameter still holds the 0 it had from
    // construction.
    EXPECT_EQ(stack.layers[5].params[33], 0);
    EXPECT_EQ(stack.layers[5].params[40], 4321);
}

TEST(SpecialKinds, IrisOpensFromTheCornersAndCloses) {
    EffectStack stack(8, 800, 600);
    // With no values the iris runs from radius 854 at count 0 to radius 60 at count 20, around
    // (400, 300).
    stack.set_effect(5, 28, nullptr, 0);
    Framebuffer fb = flat(800, 600, 0xFFFFFF);
    stack.draw_range(fb, 5, 5);
    // Radius 854 around (400, 300): the corners lie at 500 and stay.
    for (const auto& [x, y] : {std::pair{0, 0}, {799, 599}, {0, 599}}) EXPECT_EQ(at(fb, x, y), 0xFFFFFFu);
    stack.layers[5].count = 20;
    fb = flat(800, 600, 0xFFFFFF);
    stack.draw_range(fb, 5, 5);
    struct Point {
        std::int32_t x, y;
        std::uint32_t expected;
    };
    // A pixel exactly at the radius stays: (460, 300) is 60 away, (461, 300) is 61. On the
    // diagonal 42² + 42² = 3528 is within 60² = 3600, while 43² + 43² = 3698 is not.
    for (const Point& p : {Point{400, 300, 0xFFFFFF}, {460, 300, 0xFFFFFF}, {461, 300, 0}, {400, 240, 0xFFFFFF},
                           {400, 239, 0}, {442, 342, 0xFFFFFF}, {443, 343, 0}, {0, 0, 0}})
        EXPECT_EQ(at(fb, p.x, p.y), p.expected) << p.x << "," << p.y;

    // Radius 0 at the end: the whole screen takes the colour.
    const std::int32_t shut[] = {10, 400, 300, 0, 100, 10, 20, 30};
    stack.set_effect(5, 28, shut, std::size(shut));
    stack.layers[5].count = 10;
    fb = flat(800, 600, 0xFFFFFF);
    stack.draw_range(fb, 5, 5);
    // The centre pixel lies at distance 0 and must be coloured too. The rule that a pixel exactly
    // at the radius stays therefore does not hold for radius 0.
    for (const std::uint32_t px : fb.pixels) ASSERT_EQ(px, 0x0A141Eu);

    // Far-apart radii from a saved layer: the radius saturates, nothing wraps.
    const std::int32_t wide[] = {1000, 0, 0, kMax, kMin};
    stack.set_effect(5, 28, wide, std::size(wide));
    stack.layers[5].count = 999;
    fb = flat(800, 600, 0xFFFFFF);
    stack.draw_range(fb, 5, 5);
    EXPECT_EQ(at(fb, 799, 599), 0xFFFFFFu);  // radius near 2^31: everything inside
}

TEST(SpecialKinds, WindowBarsEndAtTheirRows) {
    EffectStack stack(8, 200, 600);
    stack.set_effect(5, 68, nullptr, 0);
    stack.layers[5].count = 20;
    Framebuffer fb = flat(200, 600, 0xFFFFFF);
    stack.draw_range(fb, 5, 5);
    // Top bar rows 0..99, bottom bar 400 rows, 200..599; window rows 100..199.
    for (std::int64_t y = 0; y < 600; ++y) {
        const bool bar = y < 100 || y >= 200;
        ASSERT_EQ(at(fb, 17, y), bar ? 0u : 0xFFFFFFu) << y;
    }
    // Half way, linear: 50 rows on top, 200 at the bottom, the colour half way from start to end.
    const std::int32_t values[] = {20, 100, 100, 0, 0, 0, 0, 0, 200, 100, 50};
    // Parameters 1 and 2 put the window at row 100 with 100 rows, so the full bars are 100 and 600
    // - 200 = 400 rows. Half way the bottom bar has 200 rows and begins at row 400. The colour
    // goes from black to (200, 100, 50), which half way is (100, 50, 25), or 0x643219.
    stack.set_effect(5, 68, values, std::size(values));
    stack.layers[5].count = 10;
    fb = flat(200, 600, 0xFFFFFF);
    stack.draw_range(fb, 5, 5);
    EXPECT_EQ(at(fb, 0, 49), 0x643219u);
    EXPECT_EQ(at(fb, 0, 50), 0xFFFFFFu);
    EXPECT_EQ(at(fb, 0, 399), 0xFFFFFFu);
    EXPECT_EQ(at(fb, 0, 400), 0x643219u);
}

TEST(SpecialKinds, TintFollowsThePatternsRedByte) {
    EffectStack stack(8, 6, 2);
    Picture pattern = Picture::blank(3, 1);
    // The first pixel has full green and blue but no red, so its column keeps 0x808080 only if the
    // red byte alone sets the strength.
    pattern.pixels = {0x00FFFF, 0xFF0000, 0x800000};  // red bytes 0, 255, 128
    stack.pictures[2] = pattern;
    const std::int32_t values[] = {20, 2, 60, 40, 255, 60, 40, 255};
    stack.set_effect(5, 78, values, std::size(values));
    Framebuffer fb = flat(6, 2, 0x808080);
    stack.draw_range(fb, 5, 5);
    // v = 255: 128 + 60, 128 + 40, 128 + 255 capped; v = 128: + 30, + 20, + 128 capped.
    const std::vector<std::uint32_t> row = {0x808080, 0xBCA8FF, 0x9E94FF};
    // The 3 x 1 pattern repeats across and down the 6 x 2 frame, so the expected colour depends on
    // x % 3 and is the same in both rows.
    for (std::int64_t y = 0; y < 2; ++y)
        for (std::int64_t x = 0; x < 6; ++x) EXPECT_EQ(at(fb, x, y), row[static_cast<std::size_t>(x % 3)]) << x;

    // A pattern number outside the table (a saved layer's -1 or 99) selects the wave.
    for (const std::int32_t number : {-1, 99, kMin}) {
        // Setup limits the pattern number to 0..31, so a number outside that range can reach the
        // drawing only when it is written into the parameter afterwards, as done here.
        stack.set_effect(5, 78, values, std::size(values));
        stack.layers[5].params[1] = 5;  // slot 5 is empty
        Framebuffer wave = flat(6, 2, 0x808080);
        stack.draw_range(wave, 5, 5);
        stack.layers[5].params[1] = number;
        Framebuffer got = flat(6, 2, 0x808080);
        stack.draw_range(got, 5, 5);
        EXPECT_EQ(got.pixels, wave.pixels) << number;
        // Without this check the comparison above would also pass if neither draw changed a pixel.
        EXPECT_NE(got.pixels, flat(6, 2, 0x808080).pixels);
    }
}

TEST(SpecialKinds, MovingFrameStartsAtTheTargetWithFullStartAndSaturatesWhenAdded) {
    EffectStack stack(8, 100, 80);
    // The target is (10, 20) with size 30 x 40 and the bars are 2 wide. The value 2 at index 9
    // selects adding, and the 100 at index 12 places the frame on its target at count 0.
    const std::int32_t values[] = {20, 10, 20, 30, 40, 2, 255, 255, 255, 2, 0, 0, 100};
    stack.set_effect(5, 103, values, std::size(values));
    Framebuffer fb = flat(100, 80, 0x102030);
    stack.draw_range(fb, 5, 5);
    // Bars 2 pixels wide just inside (10, 20, 30, 40): columns 10, 11 and 38, 39; rows 20, 21 and
    // 58, 59; white where added.
    for (std::int64_t y = 0; y < 80; ++y)
        for (std::int64_t x = 0; x < 100; ++x) {
            const bool inside = x >= 10 && x < 40 && y >= 20 && y < 60;
            const bool bar = inside && (x < 12 || x >= 38 || y < 22 || y >= 58);
            ASSERT_EQ(at(fb, x, y), bar ? 0xFFFFFFu : 0x102030u) << x << "," << y;
        }
    // At t = 0 (p12 = 0) the frame lies on the screen's edge.
    const std::int32_t edge[] = {20, 10, 20, 30, 40, 1, 0, 0, 0};
    stack.set_effect(5, 103, edge, std::size(edge));
    fb = flat(100, 80, 0x102030);
    stack.draw_range(fb, 5, 5);
    EXPECT_EQ(at(fb, 0, 40), 0u);
    EXPECT_EQ(at(fb, 99, 40), 0u);
    EXPECT_EQ(at(fb, 50, 0), 0u);
    EXPECT_EQ(at(fb, 50, 79), 0u);
    EXPECT_EQ(at(fb, 1, 40), 0x102030u);

    // A saved layer's start far past the range and a target at the 32-bit ends: no overflow.
    const std::int32_t wild[] = {20, kMax, kMax, kMax, kMax, kMax, 1, 2, 3, 0, 0, 0, kMax};
    stack.set_effect(5, 103, wild, std::size(wild));
    // Setup limits the position and size to the screen and raises the bar width to at least 1, so
    // the extreme values go in after it. No pixel is compared; the draw only has to cope with the
    // numbers.
    stack.layers[5].params[1] = kMin;
    stack.layers[5].params[3] = kMax;
    stack.layers[5].params[5] = kMax;
    fb = flat(100, 80, 0x102030);
    stack.draw_range(fb, 5, 5);
}

// At count 0 both glows are 20 columns wide and fade inwards. The outermost column gets (255 *
// 255) >> 8 = 254, which is why it shows 0xFE and not full white.
TEST(SpecialKinds, EdgeGlowBreathesOnBothEdges) {
    EffectStack stack(8, 200, 100);
    stack.set_effect(5, 26, nullptr, 0);
    Framebuffer fb = flat(200, 100, 0);
    stack.draw_range(fb, 5, 5);
    // Row 0 at count 0: left = trunc(1.0 * 20) = 20, right = 20. x = 0 gets N = 255.
    EXPECT_EQ(at(fb, 0, 0), 0xFEFEFEu);
    EXPECT_EQ(at(fb, 19, 0), 0x0B0B0Bu);  // N = 255 / 20 = 12, (255 * 12) >> 8 = 11
    EXPECT_EQ(at(fb, 20, 0), 0u);
    EXPECT_EQ(at(fb, 179, 0), 0u);
    // The right edge mirrors the left: column 180 is 19 columns in from 199, so it has the same
    // value as column 19.
    EXPECT_EQ(at(fb, 180, 0), 0x0B0B0Bu);
    EXPECT_EQ(at(fb, 199, 0), 0xFEFEFEu);
    // A frame without pixels must be accepted: the draw has to return without touching a row.
    Framebuffer empty;
    stack.draw_range(empty, 5, 5);
}

}  // namespace
}  // namespace corvale
