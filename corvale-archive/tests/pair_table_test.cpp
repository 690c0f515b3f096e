// The settings key table at sizes where it grows: every key is found at its first pair, in any
// letter case, and filling it reads a stored key's text only for a key that is really there
// again, not once a probe past other keys.
#include <gtest/gtest.h>

#include <charconv>
#include <cstddef>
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
