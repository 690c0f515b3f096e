#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "corvale/archive/hashed_records.hpp"

namespace corvale {
namespace {

// The search array's order is what every lookup's binary search rests on: by the hash bits it
// keeps, then by record. Shapes that walk every path of the sort: sizes on both sides of the
// insertion-sort cut, words that share all their hash bits (one name many times over, so the
// sort runs down into the record bits), a few hashes, and hashes that differ only in their
// lowest kept bit; each filled both ways (added in record order, or counted first, whose parts
// are sorted through a buffer or in place by their size).
TEST(HashedRecords, SortsByKeptHashBitsThenRecord) {
    enum class Hashes { Random, One, Few, LowestKeptBit, Hundreds };
    struct Case {
        const char* what;
        Hashes hashes;
        std::size_t records;
    };
    const Case cases[] = {
        {"empty", Hashes::Random, 0},
        {"one", Hashes::Random, 1},
        {"just under the cut", Hashes::Random, 47},
        {"just over the cut", Hashes::Random, 49},
        {"many", Hashes::Random, 200000},
        {"one hash, few", Hashes::One, 60},
        {"one hash, many", Hashes::One, 200000},
        {"four hashes", Hashes::Few, 100000},
        {"lowest kept bit", Hashes::LowestKeptBit, 5000},
        {"lowest kept bit, few", Hashes::LowestKeptBit, 3000},
        // Enough words that an uncounted fill is spread into parts, whose words of one hash
        // (a hundred or so each) must come out by record again.
        {"two thousand hashes, many", Hashes::Hundreds, 200000},
    };
    constexpr unsigned kRecordBits = 23;  // what a table of fewer than 2^23 records keeps below
    for (const Case& c : cases) {
        for (const bool counted : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (counted ? ", counted fill" : ", added"));
            std::mt19937_64 random(static_cast<std::uint64_t>(c.records) * 7 + 1);
            std::vector<std::uint64_t> hashes(c.records);
            for (std::size_t i = 0; i < c.records; ++i) {
                const std::uint64_t r = random();
                switch (c.hashes) {
                    case Hashes::Random: hashes[i] = r; break;
                    case Hashes::One: hashes[i] = 0x9E3779B97F4A7C15ull; break;
                    case Hashes::Few: hashes[i] = (r & 3) * 0x4000000000000001ull; break;
                    case Hashes::LowestKeptBit: hashes[i] = (0xABCull << 52) | ((r & 1) << kRecordBits) | (r & 0x7FFFFF); break;
                    case Hashes::Hundreds: hashes[i] = (r % 2000) * 0x0083126E978D4FDFull; break;
                }
            }
            HashedRecords records(c.records);
            if (counted) {
                for (const std::uint64_t h : hashes) records.count(h);
                records.start_adding();
            } else {
                records.reserve(c.records);
            }
            for (std::size_t i = 0; i < c.records; ++i) records.add(hashes[i], static_cast<std::uint32_t>(i));
            records.sort();

            std::vector<std::pair<std::uint64_t, std::uint32_t>> expected;
            for (std::size_t i = 0; i < c.records; ++i) expected.emplace_back(hashes[i] >> kRecordBits, static_cast<std::uint32_t>(i));
            std::sort(expected.begin(), expected.end());
            ASSERT_EQ(records.size(), expected.size());
            for (std::size_t k = 0; k < expected.size(); ++k) {
                ASSERT_EQ(records.record(k), expected[k].second) << "at " << k;
            }
            // The first record of a hash is the lowest one that has it.
            for (std::size_t i = 0; i < std::min<std::size_t>(c.records, 64); ++i) {
                const auto first = records.first(hashes[i], [](std::uint32_t) { return true; });
                ASSERT_TRUE(first.has_value());
                EXPECT_EQ(hashes[*first] >> kRecordBits, hashes[i] >> kRecordBits);
                EXPECT_LE(*first, i);
            }
        }
    }
}

}  // namespace
}  // namespace corvale
