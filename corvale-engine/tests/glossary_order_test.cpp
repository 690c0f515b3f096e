// The glossary's order over the compact term list: the same as a stable sort of the decoded
// names by folded comparison, over lists long enough that the order is made in parts, and made
// with a few readings of each name however many entries there are.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "corvale/engine/modes/gallery_records.hpp"

namespace corvale {
namespace {

// The numbers of the admitted entries, stably sorted by their decoded names.
std::vector<std::uint32_t> reference_order(const glossary::TermList& terms, std::span<const std::int32_t> category) {
    std::vector<std::uint32_t> order;
    std::vector<std::string> names(terms.size());
    for (std::size_t i = 0; i < terms.size(); ++i) {
        std::string scratch;
        names[i] = std::string(terms.name(i, scratch));
        if (glossary::admits(category, terms.type(i))) order.push_back(static_cast<std::uint32_t>(i));
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return compare_names_folded(names[a], names[b]) < 0; });
    return order;
}

// A term list file of `count` entries, names drawn from `pieces` (one to `max_pieces` of them
// joined), types 1 to 3.
std::string list_file(const std::vector<std::string>& pieces, std::size_t count, std::size_t max_pieces,
                      std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t n = random() % max_pieces + 1;
        for (std::size_t k = 0; k < n; ++k) text += pieces[random() % pieces.size()];
        text += ',';
        text += std::to_string(random() % 3 + 1);
        text += ",0,t,";
    }
    return text;
}

std::string joined(std::string_view start, std::string_view tail) {
    std::string text;
    text.reserve(start.size() + tail.size());
    text.append(start).append(tail);
    return text;
}

glossary::TermList parsed(const std::string& text) {
    return glossary::TermList(TokenList::parse(Bytes(text.begin(), text.end()), false));
}

TEST(GlossaryOrder, SameAsAStableSortOfTheDecodedNames) {
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        std::size_t max_pieces;
    };
    const std::string long_start(40, 'x');
    const std::string kana_start(20, '\xB1');
    const Case cases[] = {
        // Names that are prefixes of others, and letters equal but for case.
        {"folded ASCII", {"a", "A", "b", "B", "ab", "", "Z", "_"}, 3},
        // Few distinct names: long runs of equal names, each in list order.
        {"few names", {"b", "a", "B"}, 1},
        // A shared start far past the depth where decoded names are sorted by comparison.
        {"long shared start", {joined(long_start, "b"), joined(long_start, "a"), joined(long_start, "B")}, 2},
        // Shift_JIS kana, half-width kana and ASCII: decoded, then compared.
        {"Shift_JIS", {"\x82\xA0", "\x82\xA2", "\xB1", "\xB2", "a", "A", "\x88\x9F"}, 3},
        // Each name a start of the longer ones: a level for every character, past the depth where
        // decoded names are sorted by comparison.
        {"Shift_JIS names within names", {"\xB1"}, 40},
        {"long Shift_JIS start", {joined(kana_start, "\x82\xA0"), joined(kana_start, "\x82\xA2"), "\xB1"}, 2},
    };
    const std::vector<std::int32_t> categories[] = {{0}, {2}, {1, 3}};
    for (const Case& c : cases) {
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            const glossary::TermList terms = parsed(list_file(c.pieces, 3000, c.max_pieces, seed));
            ASSERT_EQ(terms.size(), 3000u) << c.what;
            for (const auto& category : categories) {
                EXPECT_EQ(glossary::visible_order(terms, category), reference_order(terms, category))
                    << c.what << ", seed " << seed << ", first type " << category[0];
            }
        }
    }
}

TEST(GlossaryOrder, BytesThatUtf8NeverHolds) {
    // Tokens given by code are kept as they are, so a name may hold NUL, FE or FF bytes.
    const std::string pieces[] = {std::string(1, '\0'), "\xFE", "\xFF", "\xFF\xFE", "a", ""};
    std::mt19937 random(7);
    std::vector<std::string> tokens;
    for (int i = 0; i < 500; ++i) {
        tokens.insert(tokens.end(), {pieces[random() % 6] + pieces[random() % 6], "0", "0", "t"});
    }
    const glossary::TermList terms{TokenList(tokens)};
    const std::vector<std::int32_t> all{0};
    EXPECT_EQ(glossary::visible_order(terms, all), reference_order(terms, all));
}

TEST(GlossaryOrder, ReadsEachNameAFewTimes) {
    // Names out of order, shown whole: ordering them by comparison reads about 2 log2(n) names
    // an entry, and decodes each with high bytes.
    struct Case {
        const char* what;
        std::string unit;
    };
    const Case cases[] = {
        {"letters", "b,,,,a,,,,"},
        {"empty names between", "b,,,,,,,,"},
        {"kana", "\x82\xA2,,,,\x82\xA0,,,,"},
        {"long names", "Term-of-the-glossary-b,,,,term-of-the-glossary-a,,,,"},
    };
    for (const Case& c : cases) {
        std::string text;
        while (text.size() < (std::size_t{1} << 20)) text += c.unit;
        const glossary::TermList terms = parsed(text);
        const std::size_t before = terms.name_reads();
        const std::vector<std::int32_t> all{0};
        const std::vector<std::uint32_t> order = glossary::visible_order(terms, all);
        ASSERT_EQ(order.size(), terms.size()) << c.what;
        const double per_entry = static_cast<double>(terms.name_reads() - before) / static_cast<double>(order.size());
        EXPECT_LE(per_entry, 4.0) << c.what << ": " << per_entry << " names read an entry";
    }
}

}  // namespace
}  // namespace corvale
