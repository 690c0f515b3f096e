#include <gtest/gtest.h>

#include "corvale/effect/stack.hpp"

namespace corvale {
namespace {

TEST(Ease, ExactValues) {
    struct Case {
        std::int32_t count, total, from, to, period, mode, exponent, expected;
    };
    const Case cases[] = {
        {5, 10, 0, 100, 0, 0, 0, 50},
        {7, 10, 0, 100, 0, 0, 0, 70},
        {15, 10, 0, 100, 0, 0, 0, 100},
        {-3, 10, 0, 100, 0, 0, 0, 0},
        {5, 10, 0, -100, 0, 0, 0, -49},  // + 0.5 then truncation: negatives move toward zero
        {1, 1, 0, 100, 0, 0, 0, 100},
        {1, 0, 0, 100, 0, 0, 0, 100},
        {1, -7, 0, 100, 0, 0, 0, 100},
        {5, 10, 0, 100, 0, 100, 0, 50},  // reversed
        {0, 10, 0, 100, 0, 100, 0, 100},
        {5, 10, 0, 100, 0, 30, 0, 25},   // square
        {5, 10, 0, 100, 0, 75, 0, 50},   // cosine
        {5, 10, 0, 100, 0, 60, 0, 71},   // square root
        {5, 10, 0, 100, 0, 45, 50, 71},  // power 0.5
        {5, 10, 0, 100, 0, 45, 200, 25},
        {5, 10, 0, 100, 0, 45, -9, 99},  // exponent below 1 counts as 1: t to the power 0.01
        {0, 10, 0, 100, 4, 1, 0, 0},     // delayed
        {3, 10, 0, 100, 4, 1, 0, 0},
        {6, 10, 0, 100, 4, 1, 0, 33},
        {2, 10, 0, 100, 4, 3, 0, 50},    // rise then fall
        {8, 10, 0, 100, 4, 3, 0, 33},
        {2, 10, 0, 100, 4, 4, 0, 50},    // rise, hold, fall
        {5, 10, 0, 100, 4, 4, 0, 100},
        {8, 10, 0, 100, 4, 4, 0, 50},
        {1, 20, 0, 100, 4, 5, 0, 25},    // triangle
        {4, 20, 0, 100, 4, 5, 0, 100},
        {6, 20, 0, 100, 4, 5, 0, 50},
        {0, 20, 0, 100, 4, 6, 0, 100},   // inverted triangle
        {1, 20, 0, 100, 4, 6, 0, 75},
        {5, 20, 0, 100, 4, 7, 0, 25},    // sawtooth
        {5, 20, 0, 100, 4, 8, 0, 75},
        {18, 40, 0, 100, 4, 9, 0, 17},   // two waves, then one rise and fall
        {28, 40, 0, 100, 4, 9, 0, 100},
        {36, 40, 0, 100, 4, 9, 0, 33},
        {12, 20, 0, 100, 4, 10, 0, 33},  // two teeth, then a rise
        {5, 10, 0, 100, 0, 200, 0, 30},  // random scale without a generator: v = 5909
        {5, 10, 0, 100, 0, -5, 0, 50},   // negative remainders: plain linear
        {5, 10, 0, 100, 0, -20, 0, 50},
        {3, 10, 0, 100, 0, 2, 0, 100},   // rise then hold with period 0: held from the start
        // The ends far apart: the difference does not overflow, the result saturates.
        {10, 10, -2147483647 - 1, 2147483647, 0, 0, 0, 2147483647},
        {5, 10, -2147483647 - 1, 2147483647, 0, 0, 0, 0},
        {0, 10, 2147483647, -2147483647 - 1, 0, 0, 0, 2147483647},
        {7, 10, 0, 100, 2147483647, 9, 0, 0},  // a huge period is no overflow either
        {7, 10, 0, 100, 2147483647, 10, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stack::ease(c.count, c.total, c.from, c.to, c.period, c.mode, c.exponent), c.expected)
            << "count " << c.count << " of " << c.total << ", mode " << c.mode << ", period " << c.period
            << ", exponent " << c.exponent;
    }
}

TEST(Ease, RandomScaleAdvancesOnlyTheGivenGenerator) {
    EffectRng rng{EffectStack::kSeed};
    EffectRng copy = rng;
    const std::uint32_t v = copy.next();
    EXPECT_EQ(stack::ease(5, 10, 0, 10000, 0, 200, 0, &rng), static_cast<std::int32_t>(5000.0 * (v % 10000) * 0.0001 + 0.5));
    EXPECT_EQ(rng.state, copy.state);
    // Without the random scale the generator is left alone.
    stack::ease(5, 10, 0, 100, 0, 0, 0, &rng);
    EXPECT_EQ(rng.state, copy.state);
}

TEST(EffectRng, FirstValuesOfBothGenerators) {
    EffectStack stack(4, 64, 48);
    EXPECT_EQ(stack.rng.next(), 1163u);
    EXPECT_EQ(stack.rng.next(), 5158u);
    EXPECT_EQ(stack.rng.next(), 30145u);
    EXPECT_EQ(stack.wipe.rng.next(), 6756u);
    EXPECT_EQ(stack.wipe.rng.next(), 2255u);
    EXPECT_EQ(stack.wipe.rng.next(), 19448u);
    // A reset keeps the generators where they are.
    const std::uint64_t state = stack.rng.state;
    stack.reset_all();
    EXPECT_EQ(stack.rng.state, state);
}

TEST(EffectRng, TenBitValuesAreTheLowBitsOfTheSameProduct) {
    EffectRng a{EffectStack::kSeed}, b{EffectStack::kSeed};
    for (int i = 0; i < 100; ++i) EXPECT_EQ(a.next() & 0x3FFu, b.next10());
}

}  // namespace
}  // namespace corvale
