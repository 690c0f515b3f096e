// The vectorised row kernels against the scalar rules that define them, on random rows whose
// widths leave every tail length and whose start is not 16-byte aligned.

#include "blit_kernels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/framebuffer.hpp"

namespace corvale::blitter::kernels {
namespace {

// The widths cover every remainder modulo 4 and reach both sides of 4, 8, 16 and 32. For example
// 799 = 49 * 16 + 15 leaves a long tail after sixteen-wide steps, 800 leaves none, and 1283 = 320
// * 4 + 3 ends in three single pixels.
constexpr std::size_t kWidths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 799, 800, 1283};

// One test row of source pixels, screen pixels and mask bytes, all three of the same length.
// Element 0 is a lead-in: callers work from element 1 on, which shifts the row off the alignment
// of the vector's storage, and element 0 stays behind as a guard in front of it.
struct Rows {
    std::vector<std::uint32_t> src, dst;
    std::vector<std::uint8_t> mask;
};

// Random pixels with random top bytes, a sprinkling of key colours, and masks that mix runs of 0
// and 255 (the fast paths) with arbitrary values.
Rows random_rows(std::mt19937& rng, std::size_t n, std::uint32_t key) {
    Rows rows;
    // One element more than the row needs, so that data() + 1 still has n valid elements after it.
    // A resize to n would put the last pixel of the shifted row past the end.
    rows.src.resize(n + 1);
    rows.dst.resize(n + 1);
    rows.mask.resize(n + 1);
    std::uniform_int_distribution<std::uint32_t> any;
    std::uniform_int_distribution<int> pick(0, 9);
    for (std::size_t i = 0; i < n + 1; ++i) {
        // About one pixel in ten is the key itself. A random 32-bit value would almost never hit
        // it, and the keyed rows would then go without a skipped pixel.
        rows.src[i] = pick(rng) == 0 ? key : any(rng);
        rows.dst[i] = any(rng);
        const int kind = pick(rng);
        // Three values of kind in ten give 0, three give 255 and four give an arbitrary byte, so
        // neighbouring pixels often need different treatment inside one block of four.
        rows.mask[i] = kind < 3 ? 0 : (kind < 6 ? 255 : static_cast<std::uint8_t>(any(rng)));
    }
    // Channel extremes on both sides (every product of the 16-bit lanes at its largest) and the
    // top byte set or clear.
    const std::uint32_t extremes[] = {0x00000000u, 0xFFFFFFFFu, 0x00FFFFFFu, 0xFF000000u, 0x00FF00FFu, 0x0000FF00u};
    // This pass runs after the random fill and may overwrite a key pixel, so the share of keys
    // ends a little below one in ten. Source and screen are drawn separately, so an extreme on one
    // side can meet either an extreme or a plain value on the other.
    for (std::size_t i = 0; i < n + 1; ++i) {
        if (pick(rng) < 2) rows.src[i] = extremes[any(rng) % std::size(extremes)];
        if (pick(rng) < 2) rows.dst[i] = extremes[any(rng) % std::size(extremes)];
    }
    // Runs of four equal mask bytes exercise the whole-block shortcuts.
    for (std::size_t i = 0; i + 4 <= n; i += 12) std::fill_n(rows.mask.begin() + 1 + i, 4, (i / 12) % 2 ? 255 : 0);
    // Runs of sixteen and more, starting anywhere, exercise the sixteen-byte shortcuts and the
    // return to four-byte blocks after them.
    for (std::size_t i = 5; i + 21 <= n; i += 45) std::fill_n(rows.mask.begin() + 1 + i, 16 + (i % 6), (i / 45) % 2 ? 255 : 0);
    return rows;
}

#if defined(CORVALE_GFX_HAVE_SSE2)

// Runs each scalar row and its SSE2 counterpart on the same input and asks for identical 32-bit
// results, top byte included. The loops cross each width with four fresh sets of rows, and the
// weighted kernels also with each weight. It is compiled only where the SSE2 kernels exist.
TEST(BlitKernels, VectorRowsMatchTheScalarRules) {
    // The fixed seed repeats the same rows on each run with the same standard library, so the
    // width and round printed by a failure are enough to reproduce it.
    std::mt19937 rng(20261216);
    // Weights run from 0 to 256, where 256 is the full share. The list holds both ends with their
    // neighbours, the values around the midpoint 128, and 253, which is what 99 percent becomes.
    const std::uint32_t weights[] = {0, 1, 2, 127, 128, 129, 253, 255, 256};
    for (std::size_t n : kWidths) {
        for (int round = 0; round < 4; ++round) {
            // The key differs by round: 0x00FF00FF, then 0x00FF0100 after the carry out of the low
            // byte, then 0x00FF0101 and 0x00FF0102. In round 0 it equals one of the channel
            // extremes that random_rows sprinkles in, so skipped pixels are more frequent there.
            const std::uint32_t key = 0x00FF00FFu + static_cast<std::uint32_t>(round);
            const Rows rows = random_rows(rng, n, key);
            // Offset 1 makes the rows misaligned for the vector loads.
            const std::uint32_t* src = rows.src.data() + 1;
            const std::uint8_t* mask = rows.mask.data() + 1;
            // Both functions start from their own copy of the same screen row, because a kernel
            // reads the pixels it overwrites. The whole vectors are compared, so a write to the
            // lead-in element before the row fails too. ASSERT_EQ leaves only this lambda, and the
            // checks after it still run.
            auto check = [&](const char* what, auto scalar_fn, auto vector_fn) {
                std::vector<std::uint32_t> a = rows.dst, b = rows.dst;
                scalar_fn(a.data() + 1);
                vector_fn(b.data() + 1);
                ASSERT_EQ(a, b) << what << " width " << n << " round " << round;
            };
            check("keyed", [&](std::uint32_t* d) { scalar::keyed_row(d, src, n, key); },
                  [&](std::uint32_t* d) { sse2::keyed_row(d, src, n, key); });
            check("masked", [&](std::uint32_t* d) { scalar::masked_row(d, src, mask, n); },
                  [&](std::uint32_t* d) { sse2::masked_row(d, src, mask, n); });
            // A masked fill has no source row, so the colour is a constant: 200, 100, 50 with the
            // top byte clear.
            check("fill_masked", [&](std::uint32_t* d) { scalar::fill_masked_row(d, mask, n, 0x00C86432u); },
                  [&](std::uint32_t* d) { sse2::fill_masked_row(d, mask, n, 0x00C86432u); });
            check("add", [&](std::uint32_t* d) { scalar::add_row(d, src, n); },
                  [&](std::uint32_t* d) { sse2::add_row(d, src, n); });
            // Only the kernels that take a weight sit in this inner loop. Weights 0 and 256 are
            // passed on as they are, so the vector rows have to match the scalar rule at both ends
            // without a caller filtering them out.
            for (std::uint32_t a : weights) {
                check("blend", [&](std::uint32_t* d) { scalar::blend_row(d, src, n, a); },
                      [&](std::uint32_t* d) { sse2::blend_row(d, src, n, a); });
                // The colour is the first pixel of the shifted row, so it changes with each set of
                // rows and may carry a nonzero top byte, which both versions have to treat alike.
                check("fill_blend", [&](std::uint32_t* d) { scalar::fill_blend_row(d, n, src[0], a); },
                      [&](std::uint32_t* d) { sse2::fill_blend_row(d, n, src[0], a); });
                check("blend_keyed", [&](std::uint32_t* d) { scalar::blend_keyed_row(d, src, n, a, key); },
                      [&](std::uint32_t* d) { sse2::blend_keyed_row(d, src, n, a, key); });
                check("blend_masked", [&](std::uint32_t* d) { scalar::blend_masked_row(d, src, mask, n, a); },
                      [&](std::uint32_t* d) { sse2::blend_masked_row(d, src, mask, n, a); });
            }
        }
    }
}

// The colour kernels of the effect blits (shift, grey, two-picture mix, scaled rows) against
// their scalar rules, over the same random rows plus a full frame row, across their parameters.
TEST(BlitKernels, ColourKernelsMatchTheScalarRules) {
    std::mt19937 rng(35);
    // The minimum is built by subtraction because the literal 2147483648 does not fit a 32-bit
    // int.
    constexpr std::int32_t kMax = 2147483647, kMin = -2147483647 - 1;
    // The shifts go from none, through ordinary ones, to amounts that push any channel past its
    // range: -255 takes even 255 down to 0 and 256 takes even 0 above 255. With kMax and kMin the
    // plain sum leaves 32 bits (255 + 2147483647), so both versions have to agree there as well.
    const Shift shifts[] = {{0, 0, 0}, {30, -40, 255}, {-255, 256, -1}, {kMax, kMin, 1}, {-300, 7, 254}};
    const std::uint32_t weights[] = {0, 1, 128, 255, 256};
    // The amounts cover none (0), full (256) and values between. The tinted entries mix tint
    // channels of 0, 1 and 255 with ordinary ones, so a tint that wipes out a channel and one that
    // nearly keeps it are both compared.
    Grey greys[] = {{0, false}, {256, false}, {97, false}, {256, true, 255, 255, 255}, {200, true, 107, 74, 43},
                    {1, true, 0, 255, 1}};
    // The shared width list is copied into a vector so that one full frame row of 1920 pixels can
    // be added for this test alone.
    std::vector<std::size_t> widths(std::begin(kWidths), std::end(kWidths));
    widths.push_back(1920);
    for (std::size_t n : widths) {
        const std::uint32_t key = 0x00123456u;
        const Rows rows = random_rows(rng, n, key);
        // The second picture comes from the same generator after the first, so its pixels and
        // masks differ. mix_two needs that: with equal sources, swapping the two weights could go
        // unnoticed. Its dst row is not used.
        const Rows other = random_rows(rng, n, key);
        const std::uint32_t* src = rows.src.data() + 1;
        const std::uint32_t* src2 = other.src.data() + 1;
        const std::uint8_t* mask = rows.mask.data() + 1;
        const std::uint8_t* mask2 = other.mask.data() + 1;
        // Works like the check of the previous test, but takes a std::string because the labels
        // are put together from the parameters of each loop.
        auto check = [&](const std::string& what, auto scalar_fn, auto vector_fn) {
            std::vector<std::uint32_t> a = rows.dst, b = rows.dst;
            scalar_fn(a.data() + 1);
            vector_fn(b.data() + 1);
            ASSERT_EQ(a, b) << what << " width " << n;
        };
        for (const Shift& sh : shifts) {
            const std::string at = " shift " + std::to_string(sh.r) + "," + std::to_string(sh.g) + "," + std::to_string(sh.b);
            for (std::uint32_t a : weights) {
                // The full flag is crossed with every weight, so combinations such as weight 0
                // with full set have to match too, not just full together with 256.
                for (bool full : {false, true}) {
                    const std::string how = at + " weight " + std::to_string(a) + (full ? " full" : "");
                    check("shifted_masked" + how,
                          [&](std::uint32_t* d) { scalar::shifted_masked_row(d, src, mask, n, sh, a, full); },
                          [&](std::uint32_t* d) { sse2::shifted_masked_row(d, src, mask, n, sh, a, full); });
                    // With keyed off the key is still handed over, and the row still contains
                    // pixels of that colour, so both versions have to draw them instead of
                    // skipping them.
                    for (bool keyed : {false, true}) {
                        check("shifted_keyed" + how + (keyed ? " keyed" : ""),
                              [&](std::uint32_t* d) { scalar::shifted_keyed_row(d, src, n, sh, keyed, key, a, full); },
                              [&](std::uint32_t* d) { sse2::shifted_keyed_row(d, src, n, sh, keyed, key, a, full); });
                    }
                }
            }
        }
        for (const Grey& g : greys) {
            const std::string how = " amount " + std::to_string(g.amount) + (g.tinted ? " tinted" : "");
            check("grey_masked" + how, [&](std::uint32_t* d) { scalar::grey_masked_row(d, src, mask, n, g); },
                  [&](std::uint32_t* d) { sse2::grey_masked_row(d, src, mask, n, g); });
            // Both settings of keyed share one label here, so a failure names the amount and the
            // tint but not whether the key was on.
            for (bool keyed : {false, true}) {
                check("grey_keyed" + how, [&](std::uint32_t* d) { scalar::grey_keyed_row(d, src, n, keyed, key, g); },
                      [&](std::uint32_t* d) { sse2::grey_keyed_row(d, src, n, keyed, key, g); });
            }
        }
        // Weight pairs that leave the screen a share, use it all, or overrun it (the sum
        // saturates).
        const std::pair<std::uint32_t, std::uint32_t> pairs[] = {{0, 0}, {128, 76}, {256, 0}, {0, 256}, {256, 256}, {200, 190}};
        for (const auto& pair : pairs) {
            const std::uint32_t a1 = pair.first, a2 = pair.second;
            // The two low bits of the counter choose the masks: 0 passes none, 1 only the first, 2
            // only the second and 3 both. A null pointer stands for a missing mask, so each of the
            // four combinations runs for each weight pair.
            for (int masks = 0; masks < 4; ++masks) {
                const std::uint8_t* m1 = masks & 1 ? mask : nullptr;
                const std::uint8_t* m2 = masks & 2 ? mask2 : nullptr;
                check("mix_two " + std::to_string(a1) + "+" + std::to_string(a2) + " masks " + std::to_string(masks),
                      [&](std::uint32_t* d) { scalar::mix_two_row(d, src, src2, m1, m2, n, a1, a2); },
                      [&](std::uint32_t* d) { sse2::mix_two_row(d, src, src2, m1, m2, n, a1, a2); });
            }
        }
        // The scaled rows take a mask in each call here. The loops vary the weight and the full
        // flag around it, with 0 and 256 as the ends of the weight range.
        for (std::uint32_t a : weights) {
            for (bool full : {false, true}) {
                check("stretch_row weight " + std::to_string(a) + (full ? " full" : ""),
                      [&](std::uint32_t* d) { scalar::stretch_row(d, src, mask, n, a, full); },
                      [&](std::uint32_t* d) { sse2::stretch_row(d, src, mask, n, a, full); });
            }
        }
    }
}

// Every source channel against every destination channel, at every weight and every mask byte:
// the 16-bit lane arithmetic has no input on which it parts from the scalar rule. Each row holds
// all 256 source values (the channels run in different directions, the top byte varies).
TEST(BlitKernels, VectorRowsMatchTheScalarRulesForEveryChannelValue) {
    // One pixel for each value a source channel can take. 256 is also a multiple of 4 and 16, so
    // the row leaves no tail for those block sizes; the random tests cover the tails.
    constexpr std::size_t n = 256;
    // The two output rows live outside the loops. They have the size of base, so each later
    // assignment reuses their storage, which matters with this many comparisons.
    std::vector<std::uint32_t> src(n), base(n), a_out(n), b_out(n);
    std::vector<std::uint8_t> mask(n);
    // Red holds v, green 255 - v and blue v ^ 0x5A, so each channel passes through all 256 values
    // once. The top byte is the low byte of v * 37, the rest being shifted out: v = 7 gives 259,
    // hence 0x03, and the pixel 0x0307F85D.
    for (std::uint32_t v = 0; v < n; ++v) src[v] = ((v * 37u) << 24) | (v << 16) | ((255 - v) << 8) | (v ^ 0x5Au);
    // Returns a bool instead of asserting, so that ASSERT_TRUE stands in the test body and ends
    // the whole test at the first mismatch, with the values of d, a or m in the message. Both
    // sides restart from base on each call.
    auto same = [&](auto scalar_fn, auto vector_fn) {
        a_out = base;
        b_out = base;
        scalar_fn(a_out.data());
        vector_fn(b_out.data());
        return a_out == b_out;
    };
    // The screen row is a single colour with d in red and green and 255 - d in blue and the top
    // byte; d = 0 gives 0xFF0000FF. Since the source row holds every channel value, the loop over
    // d brings together all 65536 pairs in each colour channel.
    for (std::uint32_t d = 0; d < 256; ++d) {
        std::fill(base.begin(), base.end(), ((255 - d) << 24) | (d << 16) | (d << 8) | (255 - d));
        // The bound is inclusive because 256 is the full weight, which makes 257 weights for each
        // screen value.
        for (std::uint32_t a = 0; a <= 256; ++a) {
            ASSERT_TRUE(same([&](std::uint32_t* o) { scalar::blend_row(o, src.data(), n, a); },
                             [&](std::uint32_t* o) { sse2::blend_row(o, src.data(), n, a); }))
                << "blend d=" << d << " a=" << a;
            // A fill has one colour per row, so its values are sampled: both extremes and the
            // screen's own value d. Blue is s ^ d, which gives d for s = 0, 255 - d for s = 255
            // and 0 for s = d.
            for (std::uint32_t s : {0u, 0xFFu, d}) {
                const std::uint32_t colour = ((s ^ 0xA5u) << 24) | (s << 16) | ((255 - s) << 8) | (s ^ d);
                ASSERT_TRUE(same([&](std::uint32_t* o) { scalar::fill_blend_row(o, n, colour, a); },
                                 [&](std::uint32_t* o) { sse2::fill_blend_row(o, n, colour, a); }))
                    << "fill_blend d=" << d << " a=" << a << " s=" << s;
            }
            // The key is the eighth source pixel. Red holds the index, so no other pixel equals
            // it: exactly one is skipped, and it is the last one in the block of indices 4 to 7,
            // whose other three pixels must still be drawn.
            ASSERT_TRUE(same([&](std::uint32_t* o) { scalar::blend_keyed_row(o, src.data(), n, a, src[7]); },
                             [&](std::uint32_t* o) { sse2::blend_keyed_row(o, src.data(), n, a, src[7]); }))
                << "blend_keyed d=" << d << " a=" << a;
        }
        // The mask is uniform along the row, so the bytes 0 and 255 fill whole blocks and each
        // value between them meets every source value. Rows with mixed masks are left to the
        // random tests.
        for (std::uint32_t m = 0; m < 256; ++m) {
            std::fill(mask.begin(), mask.end(), static_cast<std::uint8_t>(m));
            ASSERT_TRUE(same([&](std::uint32_t* o) { scalar::masked_row(o, src.data(), mask.data(), n); },
                             [&](std::uint32_t* o) { sse2::masked_row(o, src.data(), mask.data(), n); }))
                << "masked d=" << d << " m=" << m;
            // The fill colour walks through the source table as m and d change: m = 1 with d = 2
            // takes src[3]. Over one pass of m each table entry is used once, with its top byte
            // cleared.
            const std::uint32_t colour = src[(m + d) % n] & 0x00FFFFFFu;
            ASSERT_TRUE(same([&](std::uint32_t* o) { scalar::fill_masked_row(o, mask.data(), n, colour); },
                             [&](std::uint32_t* o) { sse2::fill_masked_row(o, mask.data(), n, colour); }))
                << "fill_masked d=" << d << " m=" << m;
        }
        // Adding takes neither weight nor mask, so one comparison for each screen value already
        // meets all source values.
        ASSERT_TRUE(same([&](std::uint32_t* o) { scalar::add_row(o, src.data(), n); },
                         [&](std::uint32_t* o) { sse2::add_row(o, src.data(), n); }))
            << "add d=" << d;
    }
    // blend_masked: the coverage (m * a) >> 8 over every mask byte and weight, on the two
    // destination extremes and one value between.
    for (std::uint32_t d : {0u, 0x80u, 0xFFu}) {
        // Here the three colour channels are equal and the top byte is set, as in 0xFF808080 for d
        // = 0x80, so a difference in how the top byte is handled shows up as well.
        std::fill(base.begin(), base.end(), 0xFF000000u | (d << 16) | (d << 8) | d);
        for (std::uint32_t a = 0; a <= 256; ++a) {
            for (std::uint32_t m = 0; m < 256; ++m) {
                // Small products vanish in the shift: m = 1 with a = 255 gives 255 >> 8 = 0, while
                // m = 1 with a = 256 gives 1. Both versions have to treat a coverage of 0 from a
                // nonzero mask in the same way.
                std::fill(mask.begin(), mask.end(), static_cast<std::uint8_t>(m));
                ASSERT_TRUE(same([&](std::uint32_t* o) { scalar::blend_masked_row(o, src.data(), mask.data(), n, a); },
                                 [&](std::uint32_t* o) { sse2::blend_masked_row(o, src.data(), mask.data(), n, a); }))
                    << "blend_masked d=" << d << " a=" << a << " m=" << m;
            }
        }
    }
}

#endif

// End to end at odd widths: the public blits over a whole picture give, row by row, what the
// scalar rules give.
TEST(BlitKernels, PublicBlitsAtOddWidthsFollowTheScalarRules) {
    // This test stands outside the SSE2 condition, so it also runs where only the scalar rows
    // exist.
    std::mt19937 rng(7);
    for (std::uint32_t w : {1u, 3u, 799u}) {
        const std::uint32_t h = 3;
        // All three rows of the picture are cut from one random run of w * h pixels. The key
        // argument 0 makes some source pixels 0x00000000.
        const Rows rows = random_rows(rng, w * h, 0);
        // Drops the lead-in element, so the list holds exactly w * h pixels: with a stride of w
        // that is three whole rows.
        const std::vector<std::uint32_t> src(rows.src.begin() + 1, rows.src.end());
        const std::vector<std::uint8_t> mask(rows.mask.begin() + 1, rows.mask.end());
        // blend_keyed takes no key of its own and uses the picture's first pixel. With the same
        // colour given to copy_keyed, one key serves both expectations.
        const std::uint32_t key = src[0];
        Framebuffer base(w, h);
        std::copy(rows.dst.begin() + 1, rows.dst.end(), base.pixels.begin());

        // Draws the whole picture once through the public blit and builds the expected screen from
        // the same base, one row at a time. row_rule receives the start of the screen row and the
        // source offset r * w: for w = 799 the third row starts at 1598.
        auto expect_rows = [&](const char* what, auto draw, auto row_rule) {
            Framebuffer fb = base;
            draw(fb);
            std::vector<std::uint32_t> expected = base.pixels;
            for (std::uint32_t r = 0; r < h; ++r) row_rule(expected.data() + r * w, r * w);
            EXPECT_EQ(fb.pixels, expected) << what << " width " << w;
        };
        const auto iw = static_cast<std::int32_t>(w), ih = static_cast<std::int32_t>(h);
        expect_rows("copy_keyed", [&](Framebuffer& fb) { blitter::copy_keyed(fb, 0, 0, 0, 0, iw, ih, src, w, key); },
                    [&](std::uint32_t* d, std::size_t s) { scalar::keyed_row(d, src.data() + s, w, key); });
        expect_rows("copy_masked", [&](Framebuffer& fb) { blitter::copy_masked(fb, 0, 0, 0, 0, iw, ih, src, w, mask); },
                    [&](std::uint32_t* d, std::size_t s) { scalar::masked_row(d, src.data() + s, mask.data() + s, w); });
        // The public call takes a percentage and the scalar row a weight out of 256: 37 * 256 /
        // 100 = 94.72, cut to 94. In the same way 63 percent becomes 161.
        expect_rows("blend 37", [&](Framebuffer& fb) { blitter::blend(fb, 0, 0, 0, 0, iw, ih, src, w, 37); },
                    [&](std::uint32_t* d, std::size_t s) { scalar::blend_row(d, src.data() + s, w, 94); });
        expect_rows("blend_keyed 63", [&](Framebuffer& fb) { blitter::blend_keyed(fb, 0, 0, 0, 0, iw, ih, src, w, 63); },
                    [&](std::uint32_t* d, std::size_t s) { scalar::blend_keyed_row(d, src.data() + s, w, 161, key); });
        expect_rows("blend_masked 80",
                    [&](Framebuffer& fb) { blitter::blend_masked(fb, 0, 0, 0, 0, iw, ih, src, w, mask, 80); },
                    [&](std::uint32_t* d, std::size_t s) {
                        // 80 percent is 204.8 out of 256, cut to 204. The mask pointer advances by
                        // the same offset as the source, because both lists share the stride.
                        scalar::blend_masked_row(d, src.data() + s, mask.data() + s, w, 204);
                    });
        expect_rows("add", [&](Framebuffer& fb) { blitter::add(fb, 0, 0, 0, 0, iw, ih, src, w); },
                    [&](std::uint32_t* d, std::size_t s) { scalar::add_row(d, src.data() + s, w); });
    }
}

// The scaled draws, whose rows are gathered and then blended four pixels at a time, against the
// per-pixel rule: each output pixel reads source (sx + (j * step_x >> 16), sy + (i * step_y >> 16)),
// skips what lies outside the source, the key and mask 0, and puts or blends the (shifted) pixel.
TEST(BlitKernels, ScaledDrawsAtVectorWidthsFollowThePerPixelRule) {
    std::mt19937 rng(61);
    // The source has 13 * 9 = 117 pixels, with an odd stride that is not a multiple of the vector
    // width.
    constexpr std::uint32_t SW = 13, SH = 9;
    const Rows rows = random_rows(rng, SW * SH, 0);
    // The pixel list stops short of the last row: its missing pixels are skipped.
    const std::vector<std::uint32_t> src(rows.src.begin() + 1, rows.src.end() - 5);
    // The mask is shorter still: 108 bytes against 112 pixels. Indices 108 to 111 therefore have a
    // pixel but no mask byte, and the rule below counts them as 255.
    const std::vector<std::uint8_t> mask(rows.mask.begin() + 1, rows.mask.end() - 9);
    struct Case {
        std::int32_t dx, dy, dw, dh, sx, sy, sw, sh;
    };
    // The rectangles stretch and shrink, hang over the screen's edges and start left of or above
    // the source. In the last case the source rows run from -1 to 9, so the first and last output
    // rows read outside the nine-row source and leave the screen as it was.
    const Case cases[] = {{0, 0, 17, 9, 0, 0, 13, 9},  {-3, 2, 9, 5, 2, 1, 5, 7},  {4, -1, 8, 16, 0, 0, 13, 9},
                          {1, 1, 5, 4, -2, 0, 7, 9},   {0, 0, 16, 3, 3, 0, 4, 9},  {2, 0, 31, 11, 0, -1, 13, 11}};
    for (const Case& c : cases) {
        for (int variant = 0; variant < 8; ++variant) {
            // The three bits of variant switch the mask, the key and the colour shift
            // independently, which gives all eight combinations for each rectangle.
            const bool use_mask = variant & 1, keyed = variant & 2, shift = variant & 4;
            for (std::int32_t percent : {100, 61, 0}) {
                Framebuffer base(29, 13);
                for (auto& p : base.pixels) p = static_cast<std::uint32_t>(rng());
                Framebuffer fb = base;
                const blitter::OptionalMask m = use_mask ? blitter::OptionalMask(blitter::Mask(mask)) : std::nullopt;
                if (shift) {
                    blitter::stretch_shifted(fb, c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh, src, SW, m, keyed, percent,
                                             70, -300, 9);
                } else {
                    blitter::stretch(fb, c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh, src, SW, m, keyed, percent);
                }
                std::vector<std::uint32_t> expected = base.pixels;
                // The step is a 16.16 fixed-point number cut downwards. For 13 source columns over
                // 17 screen columns it is floor(50115.76) = 50115, so the last output column reads
                // 16 * 50115 >> 16 = 12, the last source column.
                const auto step_x = static_cast<std::int64_t>(std::floor(double(c.sw) / c.dw * 65536.0));
                const auto step_y = static_cast<std::int64_t>(std::floor(double(c.sh) / c.dh * 65536.0));
                const std::uint32_t weight = static_cast<std::uint32_t>(blitter::percent_weight(percent));
                for (std::int64_t i = 0; i < c.dh; ++i) {
                    for (std::int64_t j = 0; j < c.dw; ++j) {
                        const std::int64_t X = c.dx + j, Y = c.dy + i;
                        const std::int64_t col = c.sx + ((j * step_x) >> 16), row = c.sy + ((i * step_y) >> 16);
                        // There is no upper check for the row here. A row past the source gives an
                        // index beyond the pixel list, and the size check two lines further on
                        // catches it. The column does need its upper bound, because col = 13 would
                        // wrap into the next row.
                        if (X < 0 || Y < 0 || X >= 29 || Y >= 13 || col < 0 || col >= SW || row < 0) continue;
                        const std::uint64_t idx = static_cast<std::uint64_t>(row * SW + col);
                        if (idx >= src.size()) continue;
                        const std::uint32_t s = src[idx];
                        if (keyed && s == src[0]) continue;
                        // A missing mask and a mask that ends too early both count as fully
                        // covered.
                        const std::uint32_t k = use_mask ? (idx < mask.size() ? mask[idx] : 255u) : 255u;
                        if (k == 0) continue;
                        const std::uint32_t colour = shift ? shifted_pixel(s, Shift{70, -300, 9}) : s;
                        std::uint32_t& d = expected[static_cast<std::size_t>(Y * 29 + X)];
                        // Only full percentage with full coverage stores the colour itself.
                        // Everything else is blended, so 61 percent, whose weight is 156, turns
                        // coverage 255 into 255 * 156 >> 8 = 155. Percent 0 is not skipped either
                        // and goes through blend_pixel with coverage 0.
                        d = percent >= 100 && k == 255 ? colour : blend_pixel(colour, d, (k * weight) >> 8);
                    }
                }
                ASSERT_EQ(fb.pixels, expected) << "case " << (&c - cases) << " variant " << variant << " percent " << percent;
            }
        }
    }
}

// A blit whose source is the screen itself (the screen-copy effects) draws what the same blit
// draws from a copy of the screen taken before it: the scalar rules over the source as it was,
// whatever the row order or the number of pixels a kernel handles at a time. Every shift of up to
// five pixels sideways and two rows up or down, so the source and destination overlap by every
// amount below a vector's width in both directions.
TEST(BlitKernels, BlitsFromTheScreenOntoItselfReadTheSourceFirst) {
    constexpr std::uint32_t W = 23, H = 7;
    std::mt19937 rng(11);
    const Rows rows = random_rows(rng, W * H, 0);
    Framebuffer base(W, H);
    std::copy(rows.src.begin() + 1, rows.src.end(), base.pixels.begin());
    base.pixels[0] = base.pixels[W + 7];  // the key of the keyed blits also occurs in the drawn area
    const std::vector<std::uint8_t> mask(rows.mask.begin() + 1, rows.mask.end());
    const blitter::Mask m(mask);

    using Draw = std::function<void(Framebuffer&, blitter::Pixels, std::int32_t dx, std::int32_t dy)>;
    // The source rectangle starts at (6, 2), which leaves room for the offsets: the destinations
    // run from (1, 0) to (11, 4), and an 11 x 3 rectangle stays on the 23 x 7 screen at each of
    // them. The stretch draws 13 x 4 and is clipped at the far right and bottom.
    constexpr std::int32_t sx = 6, sy = 2, w = 11, h = 3;
    // std::function gives the lambdas one common type so that a table can hold them. They capture
    // the rectangle and the mask by reference, so those must outlive the loop below. mix_two has
    // no source offset and receives the same pixels as both of its sources.
    const std::vector<std::pair<const char*, Draw>> blits = {
        {"copy", [&](Framebuffer& fb, blitter::Pixels p, std::int32_t dx, std::int32_t dy) { blitter::copy(fb, dx, dy, sx, sy, w, h, p, W); }},
        {"copy_keyed", [&](Framebuffer& fb, blitter::Pixels p, std::int32_t dx, std::int32_t dy) { blitter::copy_keyed(fb, dx, dy, sx, sy, w, h, p, W, p[0]); }},
        {"copy_masked", [&](Framebuffer& fb, blitter::Pixels p, std::int32_t dx, std::int32_t dy) { blitter::copy_masked(fb, dx, dy, sx, sy, w, h, p, W, m); }},
        {"blend", [&](Framebuffer& fb, blitter::Pixels p, std::int32_t dx, std::int32_t dy) { blitter::blend(fb, dx, dy, sx, sy, w, h, p, W, 37); }},
        {"blend_keyed", [&](Framebuffer& fb, blitter::Pixels p, std::int32_t dx, std::int32_t dy) { blitter::blend_keyed(fb, dx, dy, sx, sy, w, h, p, W, 63); }},
        {"blend_masked", [&](Framebuffer& fb, blitter::Pixels p, std::int32_t dx, std::int32_t dy) { blitter::blend_masked(fb, dx, dy, sx, sy, w, h, p, W, m, 80); }},
        {"add", [&](Framebuffer& fb, blitter::Pixels p, std::int32_t dx, std::int32_t dy) { blitter::add(fb, dx, dy, sx, sy, w, h, p, W); }},
        {"add_masked", [&](Framebuffer& fb, blitter::Pixels p, std::int32_t dx, std::int32_t dy) { blitter::add_masked(fb, dx, dy, sx, sy, w, h, p, W, m, -70); }},
        {"copy_shifted", [&](Framebuffer& fb, blitter::Pixels p, std::int32_t dx, std::int32_t dy) { blitter::copy_shifted(fb, dx, dy, sx, sy, w, h, p, W, std::nullopt, true, 9, -9, 3, 60); }},
        {"copy_grey", [&](Framebuffer& fb, blitter::Pixels p, std::int32_t dx, std::int32_t dy) { blitter::copy_grey(fb, dx, dy, sx, sy, w, h, p, W, m, 200, false); }},
        {"soften", [&](Framebuffer& fb, blitter::Pixels p, std::int32_t dx, std::int32_t dy) { blitter::soften(fb, dx, dy, sx, sy, w, h, p, W); }},
        {"stretch", [&](Framebuffer& fb, blitter::Pixels p, std::int32_t dx, std::int32_t dy) { blitter::stretch(fb, dx, dy, w + 2, h + 1, sx, sy, w, h, p, W, std::nullopt, false, 100); }},
        {"mix_two", [&](Framebuffer& fb, blitter::Pixels p, std::int32_t dx, std::int32_t dy) { blitter::mix_two(fb, dx, dy, w, h, p, W, p, W, m, std::nullopt, 40, 30); }},
    };
    for (const auto& [what, draw] : blits) {
        // Five vertical and eleven horizontal offsets make 55 placements for each blit, among them
        // (0, 0), where source and destination coincide.
        for (std::int32_t oy = -2; oy <= 2; ++oy) {
            for (std::int32_t ox = -5; ox <= 5; ++ox) {
                // This copy has storage of its own, so drawing into expected cannot change the
                // pixels being read. It provides the reference for the overlapping draw.
                const std::vector<std::uint32_t> before = base.pixels;
                Framebuffer expected = base;
                draw(expected, before, sx + ox, sy + oy);
                Framebuffer fb = base;
                // Here the source refers to the very pixels being written. A blit that read a
                // pixel after overwriting it would differ from expected at some offset.
                draw(fb, fb.pixels, sx + ox, sy + oy);
                EXPECT_EQ(fb.pixels, expected.pixels) << what << " shifted by (" << ox << ", " << oy << ")";
            }
        }
    }
}

}  // namespace
}  // namespace corvale::blitter::kernels
