#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "corvale/archive/record_table.hpp"
#include "corvale/core/table_hash.hpp"

namespace corvale {
namespace {

// A table filled one key at a time, regrown whenever full (as a table sized by an estimate that
// fell short is), and with some keys given a later entry in place: every key must still answer
// with its entry, and the free slots must still end every probe for a key it lacks. Shapes: keys
// fewer than the first room, many times the room (several regrows, the tags kept across them),
// and keys repeated so that most inserts find their key.
TEST(RecordTable, AnswersEveryKeyAcrossRegrowsAndReplacements) {
    // Entries, and the distinct keys among them.
    constexpr std::pair<std::size_t, std::size_t> kShapes[] = {{40, 40}, {20000, 20000}, {20000, 300}};
    for (const auto& [entries, distinct] : kShapes) {
        SCOPED_TRACE(std::to_string(entries) + " entries of " + std::to_string(distinct) + " keys");
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < entries; ++i) {
            std::string key = "k";
            key += std::to_string(i * 7919 % distinct);
            keys.push_back(std::move(key));
        }
        const auto hash = [&](std::uint32_t entry) { return table_hash(keys[entry]); };

        RecordTable table(64, entries, 80);
        std::map<std::string, std::uint32_t> expected;
        std::size_t regrows = 0;
        for (std::uint32_t e = 0; e < entries; ++e) {
            const std::uint64_t h = hash(e);
            const auto same = [&](std::uint32_t other, std::size_t) { return keys[other] == keys[e]; };
            RecordTable::Probe found = table.probe(h, same);
            if (found.entry) {
                // Every third repeat takes the key over, as a list that keeps its last entry does.
                if (e % 3 == 0) {
                    table.replace(found.at, e);
                    expected[keys[e]] = e;
                }
                continue;
            }
            if (table.full()) {
                const std::size_t slots = 2 * table.slot_count();
                table.regrow(slots / 10 * 9, slots, hash);
                ++regrows;
                found = table.probe(h, same);
                ASSERT_FALSE(found.entry);
            }
            table.put(found, h, e);
            expected[keys[e]] = e;
        }
        EXPECT_EQ(table.size(), expected.size());
        EXPECT_EQ(regrows > 0, distinct > 64);
        for (const auto& kept : expected) {
            const std::string& key = kept.first;
            const auto hit = table.find(table_hash(key), [&](std::uint32_t other) { return keys[other] == key; });
            ASSERT_TRUE(hit.has_value()) << key;
            EXPECT_EQ(*hit, kept.second) << key;
        }
        for (const char* missing : {"k", "missing", "K1"}) {
            EXPECT_FALSE(table.find(table_hash(std::string_view(missing)), [&](std::uint32_t other) { return keys[other] == missing; }))
                << missing;
        }
        std::size_t listed = 0;
        table.for_each_entry([&](std::uint32_t entry) { listed += expected.at(keys[entry]) == entry ? 1 : 0; });
        EXPECT_EQ(listed, expected.size());
    }
}

}  // namespace
}  // namespace corvale
