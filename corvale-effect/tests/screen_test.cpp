// The whole-screen kinds: colour (10, 11, 17, 20, 29, 31, 33, 50, 54, 128, 129) and displacement
// (23, 32, 43, 55, 74, 76, 81), their row kernels' vector paths and hostile saved layers.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "corvale/effect/stack.hpp"
#include "kind_stage.hpp"
#include "screen.hpp"

namespace corvale {
namespace {

using namespace kind_stage;
namespace k = fx::screen::kernels;

// The two ends of the 32-bit range stand in the tests for values that saved layers or scripts
// could hold, where a plain 32-bit sum, difference or product would overflow.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Arguments are not masked, so one above 255 spills into the channel to its left. Callers pass
// bytes, and the top byte of the result is then 0, as in a finished frame.
std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return (r << 16) | (g << 8) | b; }

// Rows follow one another without padding, so the index is y * width + x. Nothing is checked: a
// negative coordinate would turn into a huge index, which is why callers clamp before they call.
std::uint32_t at(const Framebuffer& fb, std::int64_t x, std::int64_t y) {
    return fb.pixels[static_cast<std::size_t>(y) * fb.width + static_cast<std::size_t>(x)];
}

// A frame whose every pixel differs from its neighbours.
Framebuffer varied(std::uint32_t w, std::uint32_t h) {
    Framebuffer fb(w, h);
    // One step right changes red by 37 and one step down by 11, both modulo 256, so a picture
    // moved by a single pixel either way fails a comparison.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) fb.pixels[y * w + x] = rgb((x * 37 + y * 11) & 0xFF, (x * 5 + y * 29) & 0xFF, (x * 13 ^ y * 7) & 0xFF);
    return fb;
}

// One colour everywhere makes the expected result a plain number, and any pixel that a kind treats
// differently stands out.
Framebuffer flat(std::uint32_t w, std::uint32_t h, std::uint32_t colour) {
    Framebuffer fb(w, h);
    std::fill(fb.pixels.begin(), fb.pixels.end(), colour);
    return fb;
}

// Starts `kind` on layer 5 (no picture) of a stack the frame's size, sets the count and draws it.
Framebuffer drawn(const Framebuffer& start, std::int32_t kind, std::vector<std::int32_t> values, std::int32_t count,
                  EffectStack* keep = nullptr) {
    // The local stack serves tests that look only at pixels. Tests that also read totals,
    // generator state or saved parameters pass `keep` and inspect that stack after the draw.
    EffectStack local(8, start.width, static_cast<std::uint32_t>(start.height));
    EffectStack& stack = keep ? *keep : local;
    EXPECT_TRUE(stack.set_effect(5, kind, values.data(), values.size())) << kind;
    // The count is written straight into the layer with no update in between, so a test can draw
    // any moment of an effect at once. It has to follow set_effect, which starts the layer.
    stack.layers[5].count = count;
    // Drawing works on a copy, so callers can compare the result with an untouched `start`.
    Framebuffer fb = start;
    stack.draw_range(fb, 5, 5);
    return fb;
}

// ---------------------------------------------------------------- row kernels

std::vector<std::uint32_t> random_row(std::mt19937& gen, std::size_t n) {
    std::vector<std::uint32_t> row(n);
    for (auto& p : row) p = gen();  // top bytes set on purpose: results must clear them
    return row;
}

#if defined(__SSE2__)

// Four pixels fill a 128-bit register. Widths 1 and 3 are too short for one, and 799 = 4 * 199 + 3
// runs the vector loop and leaves a remainder for the tail.
const std::size_t kWidths[] = {1, 3, 799};

TEST(ScreenKernels, ColourRowsVectorEqualsScalar) {
    // The fixed seed gives the same rows on each run, so a mismatch can be reproduced.
    std::mt19937 gen(22);
    // Weights count in 256ths: 0 and 256 are the two ends, 128 is one half, and 1, 127 and 255 are
    // the values beside them, where rounding differences would show.
    const std::uint32_t weights[] = {0, 1, 127, 128, 255, 256};
    for (const std::size_t n : kWidths) {
        const auto src = random_row(gen, n);
        const auto next = random_row(gen, n);
        // Both destinations start out filled with 7, so a pixel that only one of the two kernels
        // writes shows up as a difference too. The ASSERT leaves only this lambda, so the checks
        // after it still run.
        const auto check = [&](const char* what, auto scalar, auto vector) {
            std::vector<std::uint32_t> a(n, 7), b(n, 7);
            scalar(a.data());
            vector(b.data());
            ASSERT_EQ(a, b) << what << " width " << n;
        };
        for (const std::uint32_t w : weights) {
            // 65280 is channel 255 at full weight. The others lie on both sides of the 16-bit
            // limit or, with 1 << 40, beyond 32 bits, so a vector path that narrows the tint
            // without saturating it would differ from the scalar one.
            const std::int64_t tints[][3] = {{0, 0, 0}, {255 * 256, 0, 65280}, {65535, 65536, 1}, {1ll << 40, 300, 12345}};
            for (const auto& t : tints)
                check("tint", [&](std::uint32_t* d) { k::tint_row_scalar(d, src.data(), n, w, t); },
                      [&](std::uint32_t* d) { k::tint_row_sse2(d, src.data(), n, w, t); });
            check("grey", [&](std::uint32_t* d) { k::grey_row_scalar(d, src.data(), n, w); },
                  [&](std::uint32_t* d) { k::grey_row_sse2(d, src.data(), n, w); });
            // The first tint is the one kind 128 uses by default; the others put channels at 0, 1,
            // 254 and 255.
            const std::uint32_t tints8[][3] = {{107, 74, 43}, {255, 255, 255}, {0, 1, 254}};
            for (const auto& t : tints8)
                check("tinted grey", [&](std::uint32_t* d) { k::tinted_grey_row_scalar(d, src.data(), n, w, t); },
                      [&](std::uint32_t* d) { k::tinted_grey_row_sse2(d, src.data(), n, w, t); });
            // Emboss reads two rows, the current one and the one below it. Two unrelated random
            // rows give differences of either sign.
            check("emboss", [&](std::uint32_t* d) { k::emboss_row_scalar(d, src.data(), next.data(), n, w); },
                  [&](std::uint32_t* d) { k::emboss_row_sse2(d, src.data(), next.data(), n, w); });
        }
        // Offsets of 300 or more push any channel past its end, and kMin and kMax would overflow
        // if they were added to a channel in 32 bits without a clamp first.
        const std::int32_t offsets[][3] = {{0, 0, 0}, {-300, 300, 1}, {255, -255, -1}, {kMin, kMax, 128}, {-128, 17, -64}};
        for (const auto& o : offsets)
            check("offset", [&](std::uint32_t* d) { k::offset_row_scalar(d, src.data(), n, o); },
                  [&](std::uint32_t* d) { k::offset_row_sse2(d, src.data(), n, o); });
        // The contrast amount runs from -100 to 100, and the whole range is tried because each
        // amount scales, and so rounds, differently.
        for (std::int32_t kk = -100; kk <= 100; ++kk)
            check("contrast", [&](std::uint32_t* d) { k::contrast_row_scalar(d, src.data(), n, kk); },
                  [&](std::uint32_t* d) { k::contrast_row_sse2(d, src.data(), n, kk); });
    }
    // Every channel value against every contrast, in place as the kind runs.
    std::vector<std::uint32_t> all(256);
    // Each channel takes all 256 values over the row: red rises, green falls, and blue steps by 7,
    // which is odd and therefore hits each byte once.
    for (std::uint32_t i = 0; i < 256; ++i) all[i] = rgb(i, 255 - i, (i * 7) & 0xFF);
    for (std::int32_t kk = -100; kk <= 100; ++kk) {
        // Two separate copies are needed because source and destination are the same row; a shared
        // one would feed the second kernel the first one's output.
        std::vector<std::uint32_t> a = all, b = all;
        k::contrast_row_scalar(a.data(), a.data(), a.size(), kk);
        k::contrast_row_sse2(b.data(), b.data(), b.size(), kk);
        ASSERT_EQ(a, b) << kk;
    }
}

TEST(ScreenKernels, MeansAndSlidingSumsVectorEqualScalar) {
    std::mt19937 gen(76);
    // Every sum a count can reach, divided by every count: the vector division is exact.
    for (std::uint32_t count = 1; count <= 255; ++count) {
        std::vector<std::uint64_t> sums;
        // Three sums are packed in 16-bit lanes: s in the low two and 255 * count - s in the
        // third, so the lanes differ. With count 2 and s = 1 they hold 1, 1 and 509. The largest
        // sum, 255 * 255 = 65025, still fits 16 bits, which is why count stops at 255.
        for (std::uint64_t s = 0; s <= 255ull * count; ++s) sums.push_back(s | (s << 16) | ((255ull * count - s) << 32));
        std::vector<std::uint32_t> a(sums.size()), b(sums.size());
        k::means_row_scalar(a.data(), sums.data(), sums.size(), count);
        k::means_row_sse2(b.data(), sums.data(), sums.size(), count);
        ASSERT_EQ(a, b) << "count " << count;
    }
    for (const std::size_t n : kWidths) {
        // Sums of five rows; sliding one out and another in.
        std::vector<std::vector<std::uint32_t>> rows;
        // Rows 0 to 4 make up the first window of five, and row 5 is the one that slides in.
        for (int i = 0; i < 6; ++i) rows.push_back(random_row(gen, n));
        std::vector<std::uint64_t> sums(n, 0);
        for (int i = 0; i < 5; ++i)
            for (std::size_t x = 0; x < n; ++x) sums[x] += k::spread(rows[static_cast<std::size_t>(i)][x]);
        std::vector<std::uint64_t> a = sums, b = sums;
        // Row 5 is added and row 0 taken out, so the sums then cover rows 1 to 5. The row taken
        // out must already be in the sums, or a lane would drop below zero and borrow from its
        // neighbour.
        k::slide_sums_scalar(a.data(), rows[5].data(), rows[0].data(), n);
        k::slide_sums_sse2(b.data(), rows[5].data(), rows[0].data(), n);
        ASSERT_EQ(a, b) << "width " << n;
        // Running sums along a row, forward and backward, every length against the same row.
        for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{32}, std::size_t{255}}) {
            // Lengths 2, 32 and 255 exceed some or all of the widths, so the sums also run past
            // the end of the row, where the end pixel has to repeat.
            std::vector<std::uint64_t> fa(n), fb(n), ba(n), bb(n);
            k::line_sums_scalar(rows[0].data(), 1, n, count, fa.data(), 1);
            k::line_sums_sse2(rows[0].data(), 1, n, count, fb.data(), 1);
            // Backward runs start at the last pixel with a step of -1. The output pointer starts
            // at its last element and steps the same way, so a sum lands at the index of the pixel
            // it belongs to.
            k::line_sums_scalar(rows[0].data() + n - 1, -1, n, count, ba.data() + n - 1, -1);
            k::line_sums_sse2(rows[0].data() + n - 1, -1, n, count, bb.data() + n - 1, -1);
            ASSERT_EQ(fa, fb) << "width " << n << " length " << count;
            ASSERT_EQ(ba, bb) << "width " << n << " length " << count;
        }
        std::vector<std::uint32_t> ma(n), mb(n);
        // The slid sums still cover five rows, hence the divisor 5. Here the lanes hold real sums
        // of random pixels, not the regular pattern used above.
        k::means_row_scalar(ma.data(), a.data(), n, 5);
        k::means_row_sse2(mb.data(), b.data(), n, 5);
        ASSERT_EQ(ma, mb) << "width " << n;
    }
}

#endif

// ---------------------------------------------------------------- colour kinds

TEST(ScreenColourKinds, FadesAtTheirEnds) {
    const Framebuffer start = varied(16, 8);
    // The pixel is (133, 73, 41): red 3 * 37 + 2 * 11 = 133, green 3 * 5 + 2 * 29 = 73, blue 39 ^
    // 14 = 41. None of its channels equals a fade colour, so a fade that did nothing is noticed.
    const std::uint32_t p = at(start, 3, 2);
    const auto ch = [](std::uint32_t px, int shift) { return (px >> shift) & 0xFF; };
    // At a = 50 both weights are 128.
    const auto half = [&](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        // The products are added before the shift, so only one rounding takes place: red 133 with
        // 10 gives (17024 + 1280) >> 8 = 71.
        return rgb((ch(p, 16) * 128 + r * 128) >> 8, (ch(p, 8) * 128 + g * 128) >> 8, (ch(p, 0) * 128 + b * 128) >> 8);
    };
    struct Case {
        std::int32_t kind;
        std::vector<std::int32_t> values;
        std::int32_t count;
        std::uint32_t expected;
    };
    // Values are the duration, then red, green and blue. In the last case red is mixed first and
    // capped afterwards: (133 * 128 + 300 * 128) >> 8 = 216, where capping 300 to 255 before the
    // mix would give 194.
    const Case cases[] = {
        {10, {20, 10, 20, 30}, 0, rgb(10, 20, 30)},  // the colour covers the screen at the start
        {10, {20, 10, 20, 30}, 20, p},              // and has gone at the end
        {11, {20, 10, 20, 30}, 0, p},
        {11, {20, 10, 20, 30}, 20, rgb(10, 20, 30)},
        {10, {20, 10, 20, 30}, 10, half(10, 20, 30)},
        {11, {20, 40}, 20, rgb(40, 40, 40)},           // green and blue default to red
        {11, {20}, 20, 0},                             // one value: black
        {11, {20, 90, -1, -1}, 20, rgb(90, 90, 90)},   // -1: the channel before
        {11, {20, 90, 7, -1}, 20, rgb(90, 7, 7)},
        {11, {20, -40, -1, 5}, 20, rgb(0, 0, 5)},       // below 0 counts as 0
        {11, {20, 300, kMax, -1}, 20, rgb(255, 255, 255)},  // above 255: the channel caps
        {11, {20, 300, 0, 0}, 10, rgb(std::min<std::uint32_t>((ch(p, 16) * 128 + 300 * 128) >> 8, 255), (ch(p, 8) * 128) >> 8,
                                      (ch(p, 0) * 128) >> 8)},
    };
    for (const Case& c : cases) {
        const Framebuffer fb = drawn(start, c.kind, c.values, c.count);
        EXPECT_EQ(at(fb, 3, 2), c.expected) << c.kind << " at " << c.count << " with " << c.values.size() << " values";
    }
}

TEST(ScreenColourKinds, BlinkFillsOnItsFrames) {
    const Framebuffer start = varied(8, 4);
    std::vector<std::int32_t> filled;
    // The cycle is 2 frames on and 3 off, 5 in all, so counts 0 to 12 cover two full cycles and
    // the start of a third.
    for (std::int32_t count = 0; count <= 12; ++count) {
        const Framebuffer fb = drawn(start, 17, {20, 2, 3, 10, 20, 30}, count);
        // The whole frame is compared, all 8 * 4 = 32 pixels. A partly filled frame matches
        // neither the colour nor the start and fails in the else branch.
        if (fb.pixels == std::vector<std::uint32_t>(32, rgb(10, 20, 30))) filled.push_back(count);
        else EXPECT_EQ(fb.pixels, start.pixels) << count;
    }
    EXPECT_EQ(filled, (std::vector<std::int32_t>{0, 1, 5, 6, 10, 11}));
    // Defaults: white on every other frame; colours by their low bytes, -1 taking the one before.
    EXPECT_EQ(at(drawn(start, 17, {20}, 0), 1, 1), 0xFFFFFFu);
    // Count 0 was filled and count 1 is not: the default cycle is one frame on and one off.
    EXPECT_EQ(at(drawn(start, 17, {20}, 1), 1, 1), at(start, 1, 1));
    // With no off frames the cycle has length 1, so count 7 is filled as well. 0x1AB keeps AB, -1
    // repeats it and 0x305 keeps 05.
    EXPECT_EQ(at(drawn(start, 17, {20, 1, 0, 0x1AB, -1, 0x305}, 7), 1, 1), rgb(0xAB, 0xAB, 0x05));
    // A hostile cycle neither overflows nor divides by zero.
    EXPECT_EQ(at(drawn(start, 17, {20, kMax, kMax, 1, 2, 3}, 7), 1, 1), rgb(1, 2, 3));
    // Negative lengths and a negative count still have to give a filled frame.
    EXPECT_EQ(at(drawn(start, 17, {20, kMin, kMin, 1, 2, 3}, -7), 1, 1), rgb(1, 2, 3));
}

TEST(ScreenColourKinds, OffsetsAndSolidFill) {
    // Green 250 is close to the top and blue 3 close to the bottom, so modest offsets already
    // reach both clamps.
    const Framebuffer start = flat(6, 4, rgb(100, 250, 3));
    // Half way: red 20, green the red offset, blue 5.
    EXPECT_EQ(at(drawn(start, 20, {20, 40, -9999, 10}, 10), 0, 0), rgb(120, 255, 8));
    // -9999 takes the offset of the channel before, and it chains: green takes 40 from red, then
    // blue takes it from green, so blue is 3 + 40 = 43.
    EXPECT_EQ(at(drawn(start, 20, {20, 40, -9999, -9999}, 20), 0, 0), rgb(140, 255, 43));
    EXPECT_EQ(at(drawn(start, 20, {20, -200, 0, -9}, 20), 0, 0), rgb(0, 250, 0));
    EXPECT_EQ(at(drawn(start, 20, {20}, 20), 0, 0), rgb(164, 255, 67));  // 64 each by default
    // Red and blue fall to 0 and green rises to 255, with no wrap when the extreme offsets are
    // scaled by the count and added.
    EXPECT_EQ(at(drawn(start, 20, {20, kMin, kMax, kMin}, 20), 0, 0), rgb(0, 255, 0));

    EffectStack stack(8, 6, 4);
    // Only low bytes count: 0x1FF gives FF, 0x102 gives 02, and -253 is 0xFFFFFF03 in two's
    // complement, so it gives 03.
    const Framebuffer fb = drawn(start, 54, {20, 0x1FF, 0x102, -253}, 0, &stack);
    EXPECT_EQ(fb.pixels, std::vector<std::uint32_t>(24, rgb(0xFF, 0x02, 0x03)));
    // The first value, 20, does not become the total here: the solid fill sets its own long one.
    EXPECT_EQ(stack.layers[5].total, 9999);
    EXPECT_EQ(drawn(start, 54, {20, 7}, 0).pixels, std::vector<std::uint32_t>(24, rgb(7, 7, 7)));
}

TEST(ScreenColourKinds, NoiseCoversItsRoundedAreaWithTheGeneratorsValues) {
    const Framebuffer start = varied(40, 8);
    EffectStack stack(8, 40, 8);
    // The generator is copied before the draw, so the test can replay the same values. After the
    // draw the stack's own state has moved on.
    EffectRng expected = stack.rng;
    // x 13 and width 20 round down to 8 and 16: columns 8..23; y 3 and height 3 to 2 and 2.
    const Framebuffer fb = drawn(start, 29, {10, 0, 100, 100, 0, 0, 13, 3, 20, 3}, 0, &stack);
    for (std::int64_t y = 0; y < 8; ++y)
        for (std::int64_t x = 0; x < 40; ++x) {
            if (x >= 8 && x < 24 && y >= 2 && y < 4) {
                // next() is called only inside the area and row by row from the left, the order
                // the kind must follow. One value serves all three channels, so the noise is grey.
                const std::uint32_t v = expected.next() & 0xFF;
                ASSERT_EQ(at(fb, x, y), rgb(v, v, v)) << x << "," << y;
            } else {
                ASSERT_EQ(at(fb, x, y), at(start, x, y)) << x << "," << y;
            }
        }
    // Equal states show that the kind drew no extra values, not even for pixels outside the area;
    // any later effect on this stack would otherwise see another sequence.
    EXPECT_EQ(stack.rng.state, expected.state);  // one value per pixel, 32 in all

    // Blended at 50 percent from the start value.
    EffectStack blended(8, 40, 8);
    EffectRng values = blended.rng;
    const Framebuffer half = drawn(start, 29, {10, 1, 50, 50, 0, 0, 0, 0, 8, 2}, 0, &blended);
    const std::uint32_t v = values.next() & 0xFF;
    // The weights at 50 percent are 128 for the noise and 128 for the frame. The same v goes into
    // all channels while c differs.
    const auto mix = [&](std::uint32_t c) { return (v * 128 + c * 128) >> 8; };
    const std::uint32_t p = at(start, 0, 0);
    EXPECT_EQ(at(half, 0, 0), rgb(mix((p >> 16) & 0xFF), mix((p >> 8) & 0xFF), mix(p & 0xFF)));
}

TEST(ScreenColourKinds, NegativeAndGreyValues) {
    Framebuffer start(4, 1);
    // The pixels cover channel values 0, 128 and 255, white, a pure primary and an ordinary
    // colour, which tells weighted grey from a plain mean.
    start.pixels = {rgb(0, 255, 128), rgb(255, 255, 255), rgb(255, 0, 0), rgb(10, 200, 60)};
    struct Case {
        const char* name;
        std::int32_t kind;
        std::vector<std::int32_t> values;
        std::vector<std::uint32_t> expected;
    };
    const std::uint32_t grey = rgb(128, 128, 128);
    // At 100, kind 31 turns v into 256 - v with a cap at 255: 255 becomes 1, 128 stays, 10 becomes
    // 246, and 0 would be 256 and becomes 255. In the clamped tint 1000 gives the same red as 255
    // does, and -5 gives 0.
    const Case cases[] = {
        {"31 at 0 leaves the screen", 31, {20, 0, 0, 0, 0}, start.pixels},
        {"31 at 50 is flat grey", 31, {20, 0, 0, 50, 50}, {grey, grey, grey, grey}},
        {"31 at 100 is the negative", 31, {20, 0, 0, 100, 100},
         {rgb(255, 1, 128), rgb(1, 1, 1), rgb(1, 255, 255), rgb(246, 56, 196)}},
        {"129 keeps white white", 129, {20, 0, 0, 100, 100}, {rgb(163, 163, 163), rgb(255, 255, 255), rgb(76, 76, 76), rgb(126, 126, 126)}},
        {"128 tints white to 253", 128, {20, 0, 0, 100, 100, 255, 255, 255},
         {rgb(162, 162, 162), rgb(253, 253, 253), rgb(74, 74, 74), rgb(125, 125, 125)}},
        {"128 default tint", 128, {20, 0, 0, 100, 100}, {rgb(68, 47, 27), rgb(106, 73, 42), rgb(31, 21, 12), rgb(52, 36, 21)}},
        {"128 tints clamped", 128, {20, 0, 0, 100, 100, 1000, -5, 255}, {rgb(162, 0, 162), rgb(253, 0, 253), rgb(74, 0, 74), rgb(125, 0, 125)}},
    };
    for (const Case& c : cases) EXPECT_EQ(drawn(start, c.kind, c.values, 0).pixels, c.expected) << c.name;
    // Grey amounts from -99 to 99 give 0 (the eased value over 100, truncated).
    EXPECT_EQ(drawn(start, 129, {20, 0, 0, 0, 0}, 0).pixels, start.pixels);
}

TEST(ScreenColourKinds, EmbossComparesWithTheNeighbourBelowRight) {
    // A flat area is grey 128 at full strength, edges included.
    EXPECT_EQ(drawn(flat(9, 5, rgb(30, 200, 90)), 33, {20, 0, 100, 100}, 0).pixels,
              std::vector<std::uint32_t>(45, rgb(128, 128, 128)));
    const Framebuffer start = varied(9, 5);
    const Framebuffer fb = drawn(start, 33, {20, 0, 100, 100}, 0);
    for (std::int64_t y = 0; y < 5; ++y)
        for (std::int64_t x = 0; x < 9; ++x) {
            // The neighbour is clamped to the last column and row, so the bottom right pixel is
            // compared with itself and comes out as 128.
            const std::uint32_t c = at(start, x, y), n = at(start, std::min<std::int64_t>(x + 1, 8), std::min<std::int64_t>(y + 1, 4));
            // The subtraction needs signed values, since the neighbour can be brighter: red 0
            // beside 48 gives 0 - 48 + 128 = 80. Unsigned, it would wrap to a huge number and
            // clamp to 255.
            const auto d = [&](int s) { return std::clamp<std::int32_t>(static_cast<std::int32_t>((c >> s) & 0xFF) - static_cast<std::int32_t>((n >> s) & 0xFF) + 128, 0, 255); };
            ASSERT_EQ(at(fb, x, y), rgb(static_cast<std::uint32_t>(d(16)), static_cast<std::uint32_t>(d(8)), static_cast<std::uint32_t>(d(0))))
                << x << "," << y;
        }
    // At strength 0 nothing changes; one-pixel frames compare with themselves.
    EXPECT_EQ(drawn(start, 33, {20}, 0).pixels, start.pixels);
    // On a single pixel both clamps lead back to the pixel itself, so the row below and the column
    // to the right are never read.
    EXPECT_EQ(drawn(flat(1, 1, rgb(1, 2, 3)), 33, {20, 0, 100, 100}, 0).pixels, std::vector<std::uint32_t>{rgb(128, 128, 128)});
}

TEST(ScreenColourKinds, GradientOverABandOfRows) {
    const Framebuffer start = flat(3, 10, rgb(100, 100, 100));
    // Height 1: the single row gets the top offsets only.
    const Framebuffer one = drawn(start, 50, {20, 10, 20, 30, 50, 60, 70, 0, 0, 10, 20, 30, 50, 60, 70, 5, 1}, 0);
    for (std::int64_t y = 0; y < 10; ++y) EXPECT_EQ(at(one, 1, y), y == 5 ? rgb(110, 120, 130) : rgb(100, 100, 100)) << y;
    // Four rows from -39 to +40 (the eased -40 moves toward zero): -39 + trunc(j 79 / 4) gives
    // -39, -20, 0, 20.
    const Framebuffer band = drawn(start, 50, {20, -40, 0, 0, 40, 0, 0, 0, 0, -40, 0, 0, 40, 0, 0, 2, 4}, 0);
    // The band covers rows 2 to 5. Offsets -39, -20, 0 and 20 on a base of 100 give 61, 80, 100
    // and 120, and the rows outside it keep 100.
    const std::uint32_t reds[] = {100, 100, 61, 80, 100, 120, 100, 100, 100, 100};
    for (std::int64_t y = 0; y < 10; ++y) EXPECT_EQ(at(band, 0, y) >> 16, reds[y]) << y;
    // The band is cut at the frame's bottom; a negative height draws nothing.
    const Framebuffer cut = drawn(start, 50, {20, 5, 5, 5, 5, 5, 5, 0, 0, 5, 5, 5, 5, 5, 5, 8, 100}, 0);
    EXPECT_EQ(at(cut, 0, 9), rgb(105, 105, 105));
    EXPECT_EQ(at(cut, 0, 7), rgb(100, 100, 100));
    EffectStack stack(8, 3, 10);
    // This draw uses the default height and does change the frame. The comparison further down
    // therefore shows that the height of -1, and not the setup, stops the second draw.
    const Framebuffer none = drawn(start, 50, {20, 5, 5, 5, 5, 5, 5}, 20, &stack);
    stack.layers[5].params[16] = -1;
    Framebuffer again = start;
    stack.draw_range(again, 5, 5);
    EXPECT_EQ(again.pixels, start.pixels);
    EXPECT_NE(none.pixels, start.pixels);
    // Saved offsets at the 32-bit ends: j (b - t) is taken wide and the channels saturate.
    stack.layers[5].params[9] = kMin;
    stack.layers[5].params[1] = kMin;
    stack.layers[5].params[12] = kMax;
    stack.layers[5].params[4] = kMax;
    stack.layers[5].params[15] = 0;
    stack.layers[5].params[16] = 10;
    stack.draw_range(again, 5, 5);
    // Row 0 gets about -2^31 and goes to 0. Row 9 gets kMin + 9 * (2^32 - 1) / 10, about 1.7
    // billion, and goes to 255.
    EXPECT_EQ(at(again, 0, 0) >> 16, 0u);
    EXPECT_EQ(at(again, 0, 9) >> 16, 255u);
}

TEST(ScreenKinds, SetupDefaultsAndLimits) {
    // The frame is 100 by 60, which is where the 100, 60, 50 and 30 among the default areas and
    // centres below come from.
    EffectStack stack(8, 100, 60);
    struct Case {
        std::int32_t kind;
        std::vector<std::int32_t> values;
        std::vector<std::int32_t> params;  // parameters 0.. as written
        std::int32_t total;
    };
    // Limits depend on the frame. For kind 29, x 150 becomes 99, which leaves a width of 1, and
    // height 200 becomes 60. For kind 23, 500 becomes 100 / 2 - 1 = 49. For kind 55, an area at
    // 99, 70 moves to 96, 56 so that 4 by 4 pixels still fit. For kind 81, 300 is cut to the
    // duration of 10.
    const Case cases[] = {
        {10, {}, {20, 0, 0, 0, 0, 0}, 20},
        {10, {30, 5}, {30, 5, 5, 5, 0, 0}, 30},
        {17, {9, 4}, {9, 4, 4, 255, 255, 255}, 9},
        {20, {9, 5, -9999}, {9, 5, -9999, -9999, 0, 0}, 9},
        {29, {}, {0, 0, 100, 100, 0, 0, 0, 0, 100, 60}, 0},
        {29, {5, 1, 40, 10, 0, 0, 150, -4, 30, 200}, {5, 1, 40, 10, 0, 0, 99, 0, 1, 60}, 5},
        {128, {8}, {8, 0, 0, 100, 0, 107, 74, 43, 0}, 8},
        {33, {}, {20, 0, 100, 0, 0, 0}, 20},
        {50, {7, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 50, 30}, {7, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 50, 10, 0}, 7},
        {50, {}, {20, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 60, 0}, 20},
        {54, {5, 9}, {5, 9, 9, 9}, 9999},
        {23, {10, 500, -5}, {10, 49, -5, 0, 0}, 10},
        {23, {}, {60, 0, 49, 0, 0}, 60},
        {32, {}, {20, 0, 0}, 20},
        {43, {5, 8, 4, 7, 7, 7, 7}, {5, 8, 4, 0, 0, 100, 60, 0, 0}, 5},  // area always the whole screen
        {43, {5, 8, 4, 7, 7, 7, 7, 3, 9}, {5, 8, 4, 0, 0, 100, 60, 3, 9, 0}, 5},
        {55, {1, 99, 70, 50, 30, 0, 9}, {1, 96, 56, 4, 4, 1, 4, 128, 128, 128, 200, 80, 30, 100, 100, 0}, 9999},
        {55, {}, {9999, 0, 0, 100, 60, 3, 1, 128, 128, 128, 200, 80, 30, 100, 100, 0}, 9999},
        {74, {}, {20, 50, 30, 105, 105, 20, 20, 0, 0, 0, 0, 50, 30, 0}, 20},
        {74, {20, 0, 500, 110}, {20, 1, 58, 110, 110, 20, 20, 0, 0, 0, 0, 1, 58, 0}, 20},
        {76, {}, {20, 0, 0, 0, 32, 36, 0}, 20},
        {76, {20, 1, 0, 0, 900, 3}, {20, 1, 0, 0, 255, 259, 0}, 20},
        {81, {50}, {50, 100, 100, 50, 30, 0, 50, 0, 0, 100, 100, 0, 0, 0}, 50},
        {81, {10, 1, 1, 1, 1, 1, 300}, {10, 1, 1, 1, 1, 1, 10, 0, 0, 100, 100, 0, 0, 0}, 10},
    };
    for (const Case& c : cases) {
        // One stack serves all cases, so the parameters are first filled with -77. A default that
        // the setup failed to write then shows as -77 and not as a fitting leftover.
        stack.layers[5].params.fill(-77);
        ASSERT_TRUE(stack.set_effect(5, c.kind, c.values.data(), c.values.size())) << c.kind;
        const EffectLayer& l = stack.layers[5];
        // Only the listed prefix is compared; parameters past the end of a case's list are left
        // unchecked.
        for (std::size_t i = 0; i < c.params.size(); ++i) EXPECT_EQ(l.params[i], c.params[i]) << c.kind << " p" << i;
        EXPECT_EQ(l.total, c.total) << c.kind;
        EXPECT_EQ(l.kind, c.kind);
        EXPECT_TRUE(l.enabled);
    }
    // Parameters outside a kind's list keep their contents.
    stack.layers[5].params.fill(-77);
    const std::int32_t three[] = {1, 2, 3};
    stack.set_effect(5, 32, three, 3);
    // Kind 32 writes parameters 0 to 2, so parameter 3 must still hold the fill value.
    EXPECT_EQ(stack.layers[5].params[3], -77);
}

// ---------------------------------------------------------------- displacement kinds

TEST(ScreenMoveKinds, DripSlidesColumnsByTheirPattern) {
    // With 129 rows and a total of 128, count * 128 / 128 is the count itself, which keeps the
    // expected slides easy to work out by hand.
    const Framebuffer start = varied(40, 129);
    // Total 128 on 129 rows: D = count.
    EXPECT_EQ(drawn(start, 32, {128}, 1).pixels, start.pixels);  // every column slides 0 rows
    const Framebuffer fb = drawn(start, 32, {128}, 64);
    // Column 0 slides by 0 + 32 rows, column 1 by 5 * 64 / 32 + 32 = 42; the rows above repeat the
    // column's top pixel.
    for (std::int64_t y = 0; y < 129; ++y) {
        // The clamp to row 0 is the repeated top pixel: rows 0 to 31 of column 0 all show the
        // start's row 0, and row 32 is the first one past it, still reading row 0.
        ASSERT_EQ(at(fb, 0, y), at(start, 0, std::max<std::int64_t>(y - 32, 0))) << y;
        ASSERT_EQ(at(fb, 1, y), at(start, 1, std::max<std::int64_t>(y - 42, 0))) << y;
    }
}

TEST(ScreenMoveKinds, MosaicBlocksSampleTheirMiddles) {
    const Framebuffer start = varied(20, 20);
    // The default block is 16 by 16, so a 20 by 20 frame has full blocks and 4-pixel remainders. A
    // full block samples 0 + 16 / 2 = 8, a cut one 16 + 4 / 2 = 18.
    const Framebuffer fb = drawn(start, 43, {20}, 0);
    for (std::int64_t y = 0; y < 20; ++y)
        for (std::int64_t x = 0; x < 20; ++x)
            ASSERT_EQ(at(fb, x, y), at(start, x < 16 ? 8 : 18, y < 16 ? 8 : 18)) << x << "," << y;
    // Blocks of 1 leave the frame; a saved area off the frame draws nothing.
    EXPECT_EQ(drawn(start, 43, {20, 1, -5}, 0).pixels, start.pixels);
    EffectStack stack(8, 20, 20);
    // The returned frame is not needed; the call only sets up the layer in `stack` so that its
    // parameters can be changed.
    drawn(start, 43, {20}, 0, &stack);
    // Left edge and width are both at the maximum, so their sum does not fit 32 bits. A wrapped
    // right edge could look like a place on the frame.
    stack.layers[5].params[3] = kMax;
    stack.layers[5].params[5] = kMax;
    Framebuffer again = start;
    stack.draw_range(again, 5, 5);
    EXPECT_EQ(again.pixels, start.pixels);
}

TEST(ScreenMoveKinds, WaveRowsSlideSideways) {
    const Framebuffer start = varied(30, 32);
    // Amplitude 10 throughout (p2 not above p1: phase 10 count = 0), row y moves by
    // trunc(10 cos(y pi / 4) + 0.5): row 0 by 10, row 1 by 7, row 2 by 0, row 4 by -9.
    const Framebuffer fb = drawn(start, 23, {20, 10, 10}, 0);
    // Truncation goes toward zero, so the added 0.5 rounds only positive moves to nearest: 10
    // cos(pi) + 0.5 = -9.5 gives -9 and not -10. The clamps repeat the end pixel on the side the
    // row moved away from.
    for (std::int64_t x = 0; x < 30; ++x) {
        EXPECT_EQ(at(fb, x, 0), at(start, std::min<std::int64_t>(x + 10, 29), 0)) << x;
        EXPECT_EQ(at(fb, x, 1), at(start, std::min<std::int64_t>(x + 7, 29), 1)) << x;
        EXPECT_EQ(at(fb, x, 2), at(start, x, 2)) << x;
        EXPECT_EQ(at(fb, x, 4), at(start, std::max<std::int64_t>(x - 9, 0), 4)) << x;
    }
    // A saved amplitude past the frame repeats the end pixels; empty frames draw nothing.
    EffectStack stack(8, 30, 32);
    drawn(start, 23, {20, 10, 10}, 0, &stack);
    // Both amplitudes are raised, so the wave has this size at any count. Row 0 has cosine 1 and
    // moves furthest, and its first pixel must read column 29.
    stack.layers[5].params[1] = stack.layers[5].params[2] = kMax;
    Framebuffer wide = start;
    stack.draw_range(wide, 5, 5);
    EXPECT_EQ(at(wide, 0, 0), at(start, 29, 0));
    // The stack still thinks in 30 by 32 while the frame has no pixels, so the kind must go by the
    // frame it is given.
    Framebuffer empty(0, 0);
    stack.draw_range(empty, 5, 5);
    EXPECT_TRUE(empty.pixels.empty());
}

TEST(ScreenMoveKinds, ScratchesBounceAndDrawByChance) {
    const Framebuffer start = flat(40, 30, 0);
    EffectStack stack(8, 40, 30);
    // Chance 0: never drawn, however long it runs.
    const std::int32_t never[] = {9999, 0, 0, 40, 30, 10, 1, 255, 255, 255, 200, 80, 0};
    stack.set_effect(5, 55, never, std::size(never));
    for (int f = 0; f < 50; ++f) {
        run_frames(stack, 1);
        Framebuffer fb = start;
        stack.draw_range(fb, 5, 5);
        ASSERT_EQ(fb.pixels, start.pixels) << f;
    }
    // Ten scratches with four words each. The list exists although nothing was drawn, so the
    // chance acts on drawing and not on building the list.
    EXPECT_EQ(stack.states[5].list_b.size(), 40u);

    // One scratch at the area's right end moving right: it turns back and stays inside.
    const std::int32_t always[] = {9999, 5, 2, 20, 10, 1, 2, 10, 20, 30, 200, 80, 100, 100, 100};
    stack.set_effect(5, 55, always, std::size(always));
    stack.update();
    auto& list = stack.states[5].list_b;
    // The update has replaced the earlier 40 words with a list for one scratch. An ASSERT is
    // needed, since the lines below write to four entries.
    ASSERT_EQ(list.size(), 4u);
    // Word 0 is the position inside the area in 256ths of a pixel and word 1 the speed. 19 * 256 +
    // 100 plus 200 passes the last position of a 20-pixel area, 19 * 256, so the draw stores that
    // limit and turns the speed round.
    list[0] = 19 * 256 + 100;
    list[1] = 200;
    list[2] = 50;
    list[3] = 50;
    Framebuffer fb = start;
    stack.draw_range(fb, 5, 5);
    // The words are stored unsigned, so they are cast before comparing; otherwise -200 would read
    // as a number above four billion.
    EXPECT_EQ(static_cast<std::int32_t>(list[0]), 19 * 256);
    EXPECT_EQ(static_cast<std::int32_t>(list[1]), -200);
    // A solid 2-pixel line at x = 5 + 19, rows 2..11.
    for (std::int64_t y = 0; y < 30; ++y)
        for (std::int64_t x = 0; x < 40; ++x) {
            // The area spans columns 5 to 24, but the line is 2 pixels thick, so at the right end
            // its second column, 25, lies just outside the area.
            const bool line = (x == 24 || x == 25) && y >= 2 && y < 12;
            ASSERT_EQ(at(fb, x, y), line ? rgb(10, 20, 30) : 0u) << x << "," << y;
        }
    // Blended below 100 percent.
    stack.layers[5].params[13] = stack.layers[5].params[14] = 50;
    Framebuffer soft = start;
    stack.draw_range(soft, 5, 5);
    // The draw moves the scratch before painting it, so the column is read from the list after the
    // draw. Over black, half weight gives 10 * 128 >> 8 = 5, and likewise 10 and 15.
    EXPECT_EQ(at(soft, static_cast<std::int64_t>(5 + (static_cast<std::int32_t>(list[0]) >> 8)), 5), rgb(5, 10, 15));
}

TEST(ScreenMoveKinds, ZoomBlurAtOneHundredPercentChangesNothing) {
    const Framebuffer start = varied(50, 40);
    // The opacity is 60 percent, yet nothing may change: each pixel is blended with itself, which
    // holds only while the two weights add up to 256.
    EXPECT_EQ(drawn(start, 74, {20, 25, 20, 100, 100, 60, 60}, 10).pixels, start.pixels);
    // At 200 percent, full opacity: pixel (x, y) takes the copy at the centre plus half the way.
    const Framebuffer fb = drawn(start, 74, {20, 25, 20, 200, 200, 100, 100}, 10);
    // (45 - 25) / 2 + 25 = 35 and (30 - 20) / 2 + 20 = 25.
    EXPECT_EQ(at(fb, 45, 30), at(start, 35, 25));
    EXPECT_EQ(at(fb, 4, 1), at(start, 14, 10));  // (4 - 25) / 2 + 25 = 14.5 -> 14; (1 - 20) / 2 + 20 = 10.5
    // Opacity 0 draws nothing.
    EXPECT_EQ(drawn(start, 74, {20, 25, 20, 200, 200, 0, 0}, 10).pixels, start.pixels);
}

// The rule's mean, read straight from the frame.
Framebuffer brute_means(const Framebuffer& start, std::int64_t n, std::int32_t direction) {
    Framebuffer fb = start;
    const std::int64_t W = start.width, H = start.height;
    for (std::int64_t y = 0; y < H; ++y)
        for (std::int64_t x = 0; x < W; ++x) {
            std::uint64_t r = 0, g = 0, b = 0;
            for (std::int64_t i = 0; i < n; ++i) {
                // Directions 0 and 2 read ahead and 1 and 3 read back; those below 2 run along the
                // row, the others along the column. Sample 0 is the pixel itself.
                const std::int64_t d = direction == 0 || direction == 2 ? i : -i;
                // Samples past an edge repeat the edge pixel and still count, so the divisor stays
                // n near the borders and edges do not darken.
                const std::int64_t sx = direction < 2 ? std::clamp<std::int64_t>(x + d, 0, W - 1) : x;
                const std::int64_t sy = direction < 2 ? y : std::clamp<std::int64_t>(y + d, 0, H - 1);
                const std::uint32_t p = at(start, sx, sy);
                r += (p >> 16) & 0xFF;
                g += (p >> 8) & 0xFF;
                b += p & 0xFF;
            }
            // Writing to `fb` while reading `start` matters: blurred pixels would otherwise feed
            // into later means. The integer division drops the fraction, and the kernels have to
            // match that exactly.
            fb.pixels[static_cast<std::size_t>(y * W + x)] =
                rgb(static_cast<std::uint32_t>(r / static_cast<std::uint64_t>(n)), static_cast<std::uint32_t>(g / static_cast<std::uint64_t>(n)),
                    static_cast<std::uint32_t>(b / static_cast<std::uint64_t>(n)));
        }
    return fb;
}

TEST(ScreenMoveKinds, MotionBlurMeansInEveryDirection) {
    std::mt19937 gen(5);
    // The sides are odd and unequal, so swapped width and height or a mishandled row tail would
    // show.
    EffectStack stack(8, 37, 23);
    Picture picture = Picture::blank(37, 23);
    for (auto& p : picture.pixels) p = gen() & 0xFFFFFF;
    // The kind blurs the layer's picture and not the frame. `start` holds the same pixels only so
    // that brute_means can read them.
    stack.pictures[5] = picture;
    Framebuffer start(37, 23);
    start.pixels = picture.pixels;
    // -8 stands for any negative direction and is expected to act as 3.
    for (const std::int32_t direction : {0, 1, 2, 3, -8}) {
        // Length 7 fits inside the picture, while 40 and 255 exceed both sides, so there each mean
        // includes repeated edge pixels.
        for (const std::int32_t length : {2, 7, 40, 255}) {
            const std::int32_t values[] = {10, direction, 0, 0, length};
            stack.set_effect(5, 76, values, std::size(values));
            stack.layers[5].count = 10;
            Framebuffer fb(37, 23);
            stack.draw_range(fb, 5, 5);
            ASSERT_EQ(fb.pixels, brute_means(start, length, direction < 0 ? 3 : direction).pixels)
                << "direction " << direction << " length " << length;
        }
    }
    // Below a length of 2 only the picture is copied, to rect 1's corner.
    const std::int32_t short_blur[] = {10, 0, 0, 0, 1};
    stack.set_effect(5, 76, short_blur, std::size(short_blur));
    stack.layers[5].count = 10;
    // The corner is moved off the origin to show where the copy lands: picture pixel 0 arrives at
    // (3, 2), and (2, 2) keeps the blank frame's 0.
    stack.layers[5].rects[1] = Rect{3, 2, 0, 0};
    Framebuffer fb(37, 23);
    stack.draw_range(fb, 5, 5);
    EXPECT_EQ(at(fb, 3, 2), picture.pixels[0]);
    EXPECT_EQ(at(fb, 2, 2), 0u);
    // A saved length far past the limit blurs as the longest one does.
    const std::int32_t longest[] = {10, 0, 0, 0, 255};
    stack.set_effect(5, 76, longest, std::size(longest));
    stack.layers[5].count = 10;
    Framebuffer limit(37, 23);
    stack.draw_range(limit, 5, 5);
    // Only the length changes between the two draws, so a difference could come from nothing else.
    stack.layers[5].params[4] = kMax;
    Framebuffer saved(37, 23);
    stack.draw_range(saved, 5, 5);
    EXPECT_EQ(saved.pixels, limit.pixels);
    // Without a picture nothing is drawn.
    stack.pictures[5] = Picture{};
    Framebuffer none = start;
    stack.draw_range(none, 5, 5);
    EXPECT_EQ(none.pixels, start.pixels);
}

TEST(ScreenMoveKinds, ShatterStartsInPlace) {
    const Framebuffer start = varied(64, 48);
    // No picture: the frame shatters from its own snapshot; at t = 0 every shard is in place.
    EXPECT_EQ(drawn(start, 81, {20, 100, 100, 32, 24, 0, 0}, 0).pixels, start.pixels);
    // With a picture, the shards fill the frame with it at the start opacity.
    EffectStack stack(8, 64, 48);
    Picture picture = Picture::blank(64, 48);
    std::fill(picture.pixels.begin(), picture.pixels.end(), rgb(200, 100, 0));
    stack.pictures[5] = picture;
    // Two points well apart are checked, the centre and a place near the lower left corner, so the
    // shards have to cover more than the middle.
    const Framebuffer full = drawn(start, 81, {20, 100, 100, 32, 24, 0, 0}, 0, &stack);
    EXPECT_EQ(at(full, 32, 24), rgb(200, 100, 0));
    EXPECT_EQ(at(full, 5, 40), rgb(200, 100, 0));
    // Values 9 and 10 are opacities, and at count 0 the second one, 50, applies. That is why the
    // mix below uses 128 for both picture and frame.
    const Framebuffer half = drawn(start, 81, {20, 100, 100, 32, 24, 0, 0, 0, 0, 100, 50}, 0, &stack);
    const std::uint32_t p = at(start, 32, 24);
    const auto mix = [&](std::uint32_t s, int shift) { return (s * 128 + ((p >> shift) & 0xFF) * 128) >> 8; };
    EXPECT_EQ(at(half, 32, 24), rgb(mix(200, 16), mix(100, 8), mix(0, 0)));
    // A frame later the slow shards have moved a pixel or so: the frame changes.
    EXPECT_NE(drawn(start, 81, {20, 10, 100, 32, 24, 0, 0}, 1).pixels, start.pixels);
}

// Saved layers bring parameters back without the setup's limits. Every product that could pass
// 32 bits is taken wide (the sanitizer build checks), and the work stays that of one frame.
TEST(ScreenKinds, HostileSavedLayersStayBoundedAndDefined) {
    const Framebuffer start = varied(24, 16);
    struct Poke {
        std::size_t param;
        std::int32_t value;
    };
    struct Case {
        std::int32_t kind;
        std::vector<Poke> pokes;
        std::int32_t count;
        std::int32_t total;
    };
    // In the first case p1 - p11 is 2^32 - 1, which already passes 32 bits before it is multiplied
    // by the count of 7. Other cases set count or total to 0 or to an end of the range, so
    // progress itself is computed from values no setup would give.
    const Case cases[] = {
        {74, {{1, kMax}, {11, kMin}, {2, kMin}, {12, kMax}}, 7, 13},  // count (p1 - p11)
        {74, {{3, kMax}, {4, kMin}, {5, kMax}, {6, kMin}}, 5, 10},
        {55, {{3, kMax}, {10, kMax}, {12, 100}, {4, kMax}, {1, kMin}, {2, kMax}}, 1, 9999},  // 256 span
        {55, {{5, kMax}, {6, kMin}, {13, kMin}, {14, kMax}}, 1, 9999},
        {50, {{15, kMin}, {16, kMax}, {1, kMax}, {4, kMin}}, 3, 4},
        {29, {{6, kMin}, {7, kMin}, {8, kMax}, {9, kMax}, {1, 1}, {2, kMax}, {3, kMin}}, 2, 4},
        {43, {{1, kMax}, {2, kMax}, {3, kMin}, {4, kMin}, {5, kMax}, {6, kMax}}, 0, 4},
        {23, {{1, kMin}, {2, kMax}}, kMin, kMax},
        {32, {{1, kMax}}, kMax, kMin},
        {81, {{1, kMax}, {2, kMax}, {3, kMin}, {4, kMax}, {5, kMin}, {6, kMax}, {9, kMax}, {10, kMin}}, 3, 5},
        {81, {{5, kMax}, {6, kMax}}, kMax, kMax},
        {20, {{1, kMax}, {2, kMin}, {3, kMax}}, 1, 1},
        {10, {{1, kMax}, {2, kMax}, {3, kMin}}, kMin, 0},
        {129, {{3, kMax}, {4, kMin}}, 1, 2},
        {33, {{2, kMax}, {3, kMin}}, 1, 2},
    };
    for (const Case& c : cases) {
        // A fresh stack per case keeps one case's lists and parameters out of the next.
        EffectStack stack(8, 24, 16);
        const std::int32_t first[] = {20};
        ASSERT_TRUE(stack.set_effect(5, c.kind, first, 1));
        Framebuffer fb = start;
        // The order matters: setup first, with harmless values, then a draw so that per-layer
        // lists exist, then the extreme values. Passed through set_effect, they would be cut to
        // the kind's limits and the test would miss its point.
        stack.draw_range(fb, 5, 5);  // builds a list where the kind keeps one
        EffectLayer& layer = stack.layers[5];
        for (const Poke& poke : c.pokes) layer.params[poke.param] = poke.value;
        layer.count = c.count;
        layer.total = c.total;
        // Three frames are run because some kinds carry state over: a position spoiled in one
        // frame would only be used in the next.
        for (int f = 0; f < 3; ++f) {
            stack.update();
            stack.draw_range(fb, 5, 5);
        }
        ASSERT_EQ(fb.pixels.size(), start.pixels.size()) << c.kind;
        // A channel that leaves its byte would carry into the top byte of the pixel, so a zero
        // there is a cheap check on all the clamping.
        for (const std::uint32_t p : fb.pixels) ASSERT_EQ(p >> 24, 0u) << c.kind;
        // Scratch positions stay inside their area (here up to 256 (2^31 - 1) - 256, stored
        // saturated).
        if (c.kind == 55) {
            // Scratches take four words each, and the first is the position. A position that
            // wrapped would read as negative after the cast.
            for (std::size_t i = 0; i < stack.states[5].list_b.size(); i += 4)
                EXPECT_GE(static_cast<std::int32_t>(stack.states[5].list_b[i]), 0) << i;
        }
    }
}

TEST(ScreenKindSheets, EachKindMatchesItsSheet) {
    // Each row gives a kind and its start values. Kind 76 appears along a row (direction 0) and
    // down a column (direction 2), and kind 81 appears with two sets of values.
    const std::vector<SheetRow> rows = {
        {5, 10, {20, 255, 128, 0}},
        {5, 11, {20, 0, 0, 64, 30}},
        {5, 17, {20, 3, 5, 255, 255, 255}},
        {5, 20, {20, 90, -9999, -60}},
        {5, 29, {20, 1, 100, 0, 0, 0, 40, 40, 24, 12}},
        {5, 31, {20, 0, 0, 100, 0}},
        {6, 33, {20, 0, 100, 0}},
        {5, 50, {20, 0, 0, 0, 200, 80, -120, 0, 0, 0, 0, 0, 0, 0, 0, 30, 60}},
        {6, 128, {20, 0, 0, 100, 0}},
        {6, 129, {20, 0, 0, 100, 0}},
        {5, 23, {20, 0, 20}},
        {5, 32, {20}},
        {5, 43, {20, 12, 8}},
        {5, 55, {9999, 10, 0, 140, 120, 8, 3, 255, 240, 200, 200, 80, 60, 40, 90}},
        {5, 74, {20, 60, 50, 140, 100, 60, 30, 0, 0, 0, 0, 100, 70}},
        {6, 76, {20, 0, 0, 0, 24}},
        {6, 76, {20, 2, 0, 0, 40}},
        {5, 81, {20, 100, 100, 80, 60, 4, 20}},
        {6, 81, {20, 60, 200, 40, 100, 0, 0, 0, 0, 30, 100}},
    };
    expect_sheet("kinds-screen", rows);
}

}  // namespace
}  // namespace corvale
