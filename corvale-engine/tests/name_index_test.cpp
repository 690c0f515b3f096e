/*
 * Checks NameIndex lookups in two ways. The first test builds the index under each pairing of
 * match rule and keep rule and compares its answers with a plain linear walk over the same names.
 * The second wraps the text callback in a counter, so it can tell when an undecoded long token is
 * read. Build and find must be given callbacks over the same list, since the index answers with
 * entry numbers.
 */
#include "corvale/engine/name_index.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "corvale/core/ascii.hpp"

namespace corvale {
namespace {

using Keep = NameIndex::Keep;
using Match = NameIndex::Match;

// What a lookup must answer: the first or last entry whose name compares equal, by a walk.
std::optional<std::uint32_t> by_walk(const std::vector<std::string>& names, std::string_view name, Match match,
                                     Keep keep) {
    std::optional<std::uint32_t> found;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool same = match == Match::IgnoreAsciiCase ? ascii::iequals(names[i], name) : names[i] == name;
        if (!same) continue;
        // Keep::Last lets later matches overwrite this, so the loop runs to the end; no match
        // leaves it empty.
        found = static_cast<std::uint32_t>(i);
        if (keep == Keep::First) break;
    }
    return found;
}

TEST(NameIndex, AnswersAsAWalkOverTheList) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::string> probes;
    };
    std::vector<std::string> many;  // past the first try's room: the counted, sized table
    for (int i = 0; i < 200000; ++i) {
        // Built by appending: g++ 12 wrongly warns about "n" + std::to_string(i).
        std::string name = "n";
        // The modulo makes n0 to n49999 occur twice: n77 is at 77 and 150077, so the keep rules
        // give different answers, while n150000 never occurs.
        name += std::to_string(i % 150000);
        many.push_back(std::move(name));
    }
    std::vector<std::string> runs(300000, "");  // one name repeated: a run
    // Splits the run of empty names. With case ignored, "mid" is first at 150000 and last at
    // 300000; an exact match finds only 150000.
    runs[150000] = "mid";
    runs.push_back("Mid");
    // In "small", "Hp" has no exact match but gives 2 or 5 with case ignored.
    const Case cases[] = {
        {"small", {"Flag_A", "", "hp", "HP", "x", "hp"}, {"flag_a", "FLAG_A", "hp", "Hp", "", "mp", "x", "X "}},
        {"many", many, {"n0", "N149999", "n150000", "n77", ""}},
        {"runs", runs, {"", "mid", "MID", "none"}},
        {"empty", {}, {"", "a"}},
    };
    for (const Case& c : cases) {
        const TokenList list(c.names);
        for (const Match match : {Match::Exact, Match::IgnoreAsciiCase}) {
            for (const Keep keep : {Keep::First, Keep::Last}) {
                NameIndex index;
                index.build(list.size(), token_text(list), match, keep);
                for (const std::string& probe : c.probes) {
                    EXPECT_EQ(index.find(probe, token_text(list)), by_walk(c.names, probe, match, keep))
                        << c.what << " '" << probe << "' " << static_cast<int>(match) << static_cast<int>(keep);
                }
                // A list of few names repeated keeps a table of its names, not of its entries.
                if (std::string(c.what) == "runs") {
                    EXPECT_LT(index.slot_count(), c.names.size() / 3);
                }
            }
        }
    }
}

TEST(NameIndex, LongTokensStillToBeDecodedAreFoundWithoutBeingReadAtBuild) {
    // Half-width katakana in Shift_JIS: one byte each, three once decoded.
    Bytes bytes;
    for (int twice = 0; twice < 2; ++twice) {
        for (const char c : std::string_view("short\n")) bytes.push_back(static_cast<std::uint8_t>(c));
        // Entries 1 and 3 become identical long tokens, between the "short" entries 0 and 2.
        bytes.insert(bytes.end(), 3 * kDeferBytes, std::uint8_t{0xB1});
        bytes.push_back('\n');
    }
    const TokenList list = TokenList::parse(std::move(bytes), false);
    ASSERT_EQ(list.size(), 4u);
    const std::string decoded = list[1];
    std::size_t reads = 0;
    const auto counting = [&](std::size_t i, std::string& scratch, std::size_t* defer) {
        // A null defer means the caller wants the text itself, so only those reads of non-plain
        // tokens count.
        if (defer == nullptr && !list.plain(i)) ++reads;
        return token_text(list)(i, scratch, defer);
    };
    for (const Keep keep : {Keep::First, Keep::Last}) {
        NameIndex index;
        reads = 0;
        index.build(list.size(), counting, Match::IgnoreAsciiCase, keep);
        EXPECT_EQ(reads, 0u) << "no long token decoded while building";
        EXPECT_EQ(index.find(decoded, counting), std::optional<std::uint32_t>(keep == Keep::First ? 1 : 3));
        EXPECT_EQ(index.find("short", counting), std::optional<std::uint32_t>(keep == Keep::First ? 0 : 2));
        // Finding the long name above may have read long tokens, so the count restarts here.
        reads = 0;
        // This is the UTF-8 form of a single 0xB1, a prefix of the long names but equal to none.
        EXPECT_EQ(index.find("\xEF\xBD\xB1", counting), std::nullopt);
        EXPECT_EQ(reads, 0u) << "a short name never reads a long token";
    }
}

}  // namespace
}  // namespace corvale
