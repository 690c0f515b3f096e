// The settings key table at sizes where it grows: every key is found at its first pair, in any
// letter case, and filling it reads a stored key's text only for a key that is really there
// again, not once a probe past other keys.
#include <gtest/gtest.h>

#include <charconv>
#include <cstddef>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "corvale/archive/namelist.hpp"

namespace corvale {
namespace {

struct Shape {
    const char* name;
    std::size_t distinct;      // keys "k0", "k1", ... each first given the value of its number
    std::size_t repeat_every;  // after every this many pairs, an earlier key again in upper case; 0 for none
    std::size_t leading_empty; // pairs with the empty key before the others
};

// "k12" and the like (std::to_chars: g++ 12 warns wrongly on a literal plus std::to_string).
std::string name(char head, std::size_t i) {
    char buffer[24] = {head};
    const auto end = std::to_chars(buffer + 1, buffer + sizeof buffer, i).ptr;
    return std::string(buffer, end);
}

// The file's text and, per key number, the index of its first pair.
std::string settings_text(const Shape& shape, std::vector<std::size_t>& first_pair, std::size_t& pairs) {
    std::string text;
    pairs = 0;
    for (std::size_t i = 0; i < shape.leading_empty; ++i, ++pairs) text += ",,";
    first_pair.assign(shape.distinct, 0);
    for (std::size_t i = 0; i < shape.distinct; ++i) {
        first_pair[i] = pairs++;
        text += name('k', i);
        text += ',';
        text += std::to_string(i);
        text += '\n';
        if (shape.repeat_every != 0 && i % shape.repeat_every == shape.repeat_every - 1) {
            text += name('K', i / 2);
            text += ",-1\n";
            ++pairs;
        }
    }
    return text;
}

TEST(PairTable, FirstPairOfEveryKeyWhereTheTableGrows) {
    const Shape shapes[] = {
        {"few keys", 10, 0, 0},
        {"distinct keys", 100000, 0, 0},
        {"distinct keys, repeats in other case", 60000, 3, 0},
        // New keys only after many pairs of one key: the table's first guess is small.
        {"one key repeated, then distinct keys", 50000, 0, 200000},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        std::vector<std::size_t> first_pair;
        std::size_t pairs = 0;
        const std::string text = settings_text(shape, first_pair, pairs);
        const KeyValueList list = KeyValueList::parse(Bytes(text.begin(), text.end()), false);
        ASSERT_EQ(list.pairs.size(), pairs);
        const std::size_t repeats = pairs - shape.distinct;
        // A repeated key is compared with its first pair once (both texts read); a new key's hash
        // tag turns away the few others it meets in the table.
        EXPECT_LE(list.pairs.stored_key_reads(), 2 * repeats + shape.distinct / 16 + 16);

        const std::size_t before = list.pairs.stored_key_reads();
        for (std::size_t i = 0; i < shape.distinct; ++i) {
            const std::string key = name('k', i);
            ASSERT_EQ(list.pairs.index_of(key), first_pair[i]) << key;
            ASSERT_EQ(list.pairs.index_of(name('K', i)), first_pair[i]) << key;
            ASSERT_EQ(list.get_int(key, -2), static_cast<std::int32_t>(i)) << key;
        }
        EXPECT_EQ(list.pairs.index_of(name('k', shape.distinct)), std::nullopt);
        EXPECT_EQ(list.pairs.index_of("k"), std::nullopt);
        EXPECT_EQ(list.pairs.index_of(""), shape.leading_empty != 0 ? std::optional<std::size_t>(0) : std::nullopt);
        // Each found key reads its own text once; a missing one reads next to none.
        EXPECT_LE(list.pairs.stored_key_reads() - before, 3 * shape.distinct + shape.distinct / 16 + 16);
    }
}

TEST(PairTable, AppendedPairsGrowTheTable) {
    // Pairs added by code after the file's: the table makes room for their numbers and keys.
    KeyValueList list = KeyValueList::parse(as_bytes("a 1 b 2"), false);
    for (int i = 0; i < 5000; ++i) list.pairs.emplace_back(name('n', static_cast<std::size_t>(i)), std::to_string(i));
    list.pairs.emplace_back("A", "9");  // a later pair of a key is never the answer
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(list.get_int(name('N', static_cast<std::size_t>(i)), -1), i);
    EXPECT_EQ(list.get_int("a", -1), 1);
    EXPECT_EQ(list.get_int("b", -1), 2);
    EXPECT_EQ(list.pairs.index_of("n5000"), std::nullopt);

    // A copy answers alone, and the list copied from goes on growing.
    const KeyValueList copy = list;
    list.pairs.emplace_back("late", "7");
    EXPECT_EQ(copy.get_int("late", -1), -1);
    EXPECT_EQ(list.get_int("late", -1), 7);
    EXPECT_EQ(copy.get_int("n4999", -1), 4999);
}

}  // namespace
}  // namespace corvale

namespace corvale {
namespace {

// Runs of one key, as a file of nothing but commas is: a pair whose key has the bytes of the
// pair before's goes in with no hash, probe or compare, and each key is still found at its
// first pair, in any case.
TEST(PairTable, ARunOfOneKeyIsNotComparedPairByPair) {
    struct Run {
        std::string key;
        std::size_t pairs;
    };
    struct Case {
        const char* what;
        std::vector<Run> runs;
        std::vector<std::pair<std::string, std::optional<std::size_t>>> found;
    };
    const Case cases[] = {
        {"only commas", {{"", 100000}}, {{"", 0}, {"x", std::nullopt}}},
        {"runs of two keys, then the first again",
         {{"x", 30000}, {"y", 30000}, {"X", 30000}, {"x", 1}},
         {{"x", 0}, {"X", 0}, {"y", 30000}, {"Y", 30000}, {"z", std::nullopt}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        std::size_t pairs = 0;
        std::size_t runs = 0;
        for (const Run& run : c.runs) {
            for (std::size_t i = 0; i < run.pairs; ++i) text += run.key + ",v,";
            pairs += run.pairs;
            ++runs;
        }
        const KeyValueList list = KeyValueList::parse(Bytes(text.begin(), text.end()), false);
        ASSERT_EQ(list.pairs.size(), pairs);
        // A run that starts with a key seen before compares it once, whatever the run's length.
        EXPECT_LE(list.pairs.stored_key_reads(), 2 * runs + 16);
        for (const auto& [key, first] : c.found) EXPECT_EQ(list.pairs.index_of(key), first) << key;
    }
}

}  // namespace
}  // namespace corvale

namespace corvale {
namespace {

// A few keys over and over in turn: a pair meets its key's first pair in the table with the
// same bytes, so neither text is read, and keys in another case still compare by their text.
TEST(PairTable, KeysMetAgainWithTheSameBytesReadNoText) {
    constexpr std::size_t kKeys = 100;
    constexpr std::size_t kRounds = 1000;
    std::string text;
    for (std::size_t round = 0; round < kRounds; ++round) {
        for (std::size_t k = 0; k < kKeys; ++k) text += "key" + std::to_string(k) + ",v,";
    }
    text += "KEY7,w,";
    const KeyValueList list = KeyValueList::parse(Bytes(text.begin(), text.end()), false);
    ASSERT_EQ(list.pairs.size(), kKeys * kRounds + 1);
    EXPECT_LE(list.pairs.stored_key_reads(), 2 * kKeys + 16);
    EXPECT_EQ(list.pairs.index_of("key7"), 7u);
    EXPECT_EQ(list.pairs.index_of("Key99"), 99u);
}

}  // namespace
}  // namespace corvale
