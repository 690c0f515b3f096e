#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "corvale/core/radix_sort.hpp"

namespace corvale {
namespace {

// The shapes the sort meets: uniform words, keys of a narrow range (most levels one bucket),
// one key many times over, sorted and reversed input, and runs short enough for the insertion
// sort alone.
TEST(RadixSort, OrdersWordsAsAComparisonSortDoes) {
    std::mt19937_64 random(7);
    struct Case {
        const char* shape;
        std::vector<std::uint64_t> words;
    };
    std::vector<Case> cases;
    {
        std::vector<std::uint64_t> w(20000);
        for (auto& x : w) x = random();
        cases.push_back({"uniform", w});
    }
    {
        std::vector<std::uint64_t> w(20000);
        for (auto& x : w) x = (std::uint64_t{0x80000000u} << 32) | (random() % 5000);
        cases.push_back({"narrow", w});
    }
    cases.push_back({"one key", std::vector<std::uint64_t>(5000, 0x1234567812345678ull)});
    {
        std::vector<std::uint64_t> w(3000);
        for (std::size_t i = 0; i < w.size(); ++i) w[i] = (std::uint64_t{3000 - i} << 32) | i;
        cases.push_back({"reversed", w});
        std::sort(w.begin(), w.end());
        cases.push_back({"sorted", w});
    }
    {
        std::vector<std::uint64_t> w(40);
        for (auto& x : w) x = random() % 7;
        cases.push_back({"short", w});
    }
    cases.push_back({"empty", {}});
    for (Case& c : cases) {
        SCOPED_TRACE(c.shape);
        std::vector<std::uint64_t> expected = c.words;
        std::sort(expected.begin(), expected.end());
        radix_sort(c.words.data(), c.words.size(), 56);
        EXPECT_EQ(c.words, expected);
    }
}

// Sorting from a lower byte orders words whose higher bytes are equal: the caller's part.
TEST(RadixSort, FromALowerByteSortsAPartThatSharesItsHighBits) {
    std::mt19937_64 random(11);
    std::vector<std::uint64_t> words(10000);
    for (auto& x : words) x = 0xABCD000000000000ull | (random() & 0x0000FFFFFFFFFFFFull);
    std::vector<std::uint64_t> expected = words;
    std::sort(expected.begin(), expected.end());
    radix_sort(words.data(), words.size(), 40);
    EXPECT_EQ(words, expected);
}

}  // namespace
}  // namespace corvale
