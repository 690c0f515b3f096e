// The effect row kernels: each vector path must equal its scalar rule on every width class.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "wipe_compose.hpp"

namespace corvale::wipe::kernels {
namespace {

// Feeds the same pixel rows and weights to a scalar and an SSE2 version of each kernel and
// requires identical output, pixel for pixel. The rows come from generators with fixed seeds, so a
// failing case repeats on the next run. Equality alone would also pass if both versions were wrong
// in the same way, so the last test pins the band rule to literal values, and it sits outside the
// SSE2 guard to run on builds without those kernels.
std::vector<std::uint32_t> random_row(std::mt19937& gen, std::size_t n) {
    std::vector<std::uint32_t> row(n);
    for (auto& p : row) p = gen();  // top bytes set on purpose: computed pixels must clear them
    return row;
}

#if defined(__SSE2__)

TEST(EffectKernels, BandBlendVectorEqualsScalar) {
    std::mt19937 gen(15);
    struct Weights {
        std::int32_t first, step;
    };
    // The weight drops by step per pixel, so {256, 4} reaches 0 at pixel 64 and a wide row runs
    // far past it. Other pairs start outside 0..256, rise through a negative step, or leave the
    // 32-bit range: the lowest value minus 4 does so at the second pixel.
    const Weights weights[] = {{256, 4}, {256, 1}, {128, 2}, {-40, 4}, {300, 4}, {256, 0},
                               {256, -3}, {2147483647, 1000000}, {-2147483647 - 1, 4}, {256, 2147483647}};
    // An SSE2 register holds four pixels: 1 and 3 never fill one, and 799 is 199 full groups plus
    // 3 left over.
    for (std::size_t n : {std::size_t{1}, std::size_t{3}, std::size_t{799}}) {
        for (const Weights& w : weights) {
            const auto lead = random_row(gen, n), other = random_row(gen, n);
            std::vector<std::uint32_t> a(n, 7), b(n, 7);
            band_row_scalar(a.data(), lead.data(), other.data(), n, w.first, w.step);
            band_row_sse2(b.data(), lead.data(), other.data(), n, w.first, w.step);
            ASSERT_EQ(a, b) << "width " << n << " first " << w.first << " step " << w.step;
        }
    }
}

TEST(EffectKernels, ConstantAndPerPixelWeightsVectorEqualScalar) {
    std::mt19937 gen(16);
    for (std::size_t n : {std::size_t{1}, std::size_t{3}, std::size_t{799}}) {
        const auto o = random_row(gen, n), b = random_row(gen, n);
        for (std::uint32_t a : {0u, 1u, 127u, 128u, 255u, 256u}) {
            std::vector<std::uint32_t> x(n), y(n);
            mix_row_scalar(x.data(), o.data(), b.data(), n, a);
            mix_row_sse2(y.data(), o.data(), b.data(), n, a);
            ASSERT_EQ(x, y) << "width " << n << " weight " << a;
        }
        std::vector<std::uint16_t> z(n);
        // Modulo 257 gives 0..256 inclusive; 256 does not fit in a byte, hence the 16-bit weights.
        for (auto& v : z) v = static_cast<std::uint16_t>(gen() % 257);
        z[0] = 256;
        // At width 1 this overwrites the 256 set just above, so that row is tested with weight 0
        // only.
        z[n - 1] = 0;
        std::vector<std::uint32_t> x(n), y(n);
        weighted_row_scalar(x.data(), o.data(), b.data(), z.data(), n);
        weighted_row_sse2(y.data(), o.data(), b.data(), z.data(), n);
        ASSERT_EQ(x, y) << "width " << n;
    }
}

TEST(EffectKernels, TwoWeightMixVectorEqualsScalar) {
    std::mt19937 gen(17);
    struct Weights {
        std::uint32_t old_weight, new_weight;
    };
    // Pairs from percents (171 + 84 = 255), whole ones (128 + 128) and the ends.
    const Weights weights[] = {{171, 84}, {128, 128}, {256, 0}, {0, 256}, {0, 0}, {87, 168}, {2, 253}};
    for (std::size_t n : {std::size_t{1}, std::size_t{3}, std::size_t{799}}) {
        const auto o = random_row(gen, n), b = random_row(gen, n);
        for (const Weights& w : weights) {
            std::vector<std::uint32_t> x(n), y(n);
            cross_mix_row_scalar(x.data(), o.data(), b.data(), n, w.old_weight, w.new_weight);
            cross_mix_row_sse2(y.data(), o.data(), b.data(), n, w.old_weight, w.new_weight);
            ASSERT_EQ(x, y) << "width " << n << " weights " << w.old_weight << " " << w.new_weight;
        }
    }
}

TEST(EffectKernels, AdditiveAndMultiplyVectorEqualScalar) {
    std::mt19937 gen(40);
    for (std::size_t n : {std::size_t{1}, std::size_t{3}, std::size_t{799}}) {
        auto p = random_row(gen, n), q = random_row(gen, n);
        // White on white gives the largest channel values, 255 + 255 = 510 and 255 * 255 = 65025,
        // which random rows may not contain. At width 1 it is the only pixel tested.
        p[0] = 0x00FFFFFF;
        q[0] = 0x00FFFFFF;
        for (std::uint32_t w : {0u, 1u, 128u, 255u, 256u}) {
            std::vector<std::uint32_t> x(n), y(n);
            add_scaled_row_scalar(x.data(), p.data(), q.data(), n, w);
            add_scaled_row_sse2(y.data(), p.data(), q.data(), n, w);
            ASSERT_EQ(x, y) << "add, width " << n << " weight " << w;
            multiply_row_scalar(x.data(), p.data(), q.data(), n, w);
            multiply_row_sse2(y.data(), p.data(), q.data(), n, w);
            ASSERT_EQ(x, y) << "multiply, width " << n << " weight " << w;
        }
    }
}

#endif

TEST(EffectKernels, ScalarRulesAtTheirEnds) {
    const std::uint32_t lead[] = {0xFF204060, 0x00FFFFFF, 0x00FFFFFF};
    const std::uint32_t other[] = {0x00000000, 0x00000000, 0x00102030};
    std::uint32_t out[3];
    // The weights are 256, 128 and 0. In the middle pixel each channel is 255 * 128 / 256 = 127.5,
    // cut to 127 (0x7F), so rounding up would fail here.
    band_row_scalar(out, lead, other, 3, 256, 128);
    EXPECT_EQ(out[0], 0x204060u);  // weight 256: the leading pixel, top byte cleared
    EXPECT_EQ(out[1], 0x7F7F7Fu);  // 128
    EXPECT_EQ(out[2], 0x102030u);  // 0: the other pixel
}

}  // namespace
}  // namespace corvale::wipe::kernels
