// The rules behind the voice gallery, the glossary, the achievements and the results screens.

#include <gtest/gtest.h>

#include <random>

#include "corvale/engine/modes/gallery_records.hpp"
#include "corvale/engine/vars.hpp"
#include "corvale/fixtures/save_writer.hpp"

namespace corvale {
namespace {

using fixtures::FixtureVoiceFlag;

// The lookup exactly as the data expects it, without any index: the ordered-table probe, then a
// scan from the first record.
std::optional<std::size_t> plain_find(const VoiceFlagTable& table, std::string_view name) {
    const auto& r = table.records();
    if (r.empty()) return std::nullopt;
    // The match, if the probe finds one, stays within [base, base + size). Each pass drops half of
    // that span, and the larger part survives an odd size, so base + half is never out of range.
    std::size_t base = 0, size = r.size();
    while (size > 1) {
        const std::size_t half = size / 2;
        // Moving on equality too is what leads to the last of equal names. For "b01" in the sorted
        // table below, the probe reads record 3, moves there, moves on to 4, then meets "c" at 5
        // and stays on 4.
        if (compare_names_folded(r[base + half].name, name) <= 0) base += half;
        size -= half;
    }
    // The loop never tests its final base for equality, and record 0 is never compared in it at
    // all, so the landing place still has to be checked.
    if (compare_names_folded(r[base].name, name) == 0) return base;
    for (std::size_t i = 0; i < r.size(); ++i) {
        if (compare_names_folded(r[i].name, name) == 0) return i;
    }
    return std::nullopt;
}

TEST(VoiceFlagTable, ReadsOnlyWhatTheFileHolds) {
    const std::vector<FixtureVoiceFlag> three{{"aa0001", 0, 5}, {"aa0002", 1, 6}, {"TENLETTERS", -3, 0xFFFFFFFF}};
    Bytes cut = fixtures::voice_flag_table(three);
    // Losing one byte leaves the third record incomplete. It must be dropped whole, while the two
    // before it survive.
    cut.resize(cut.size() - 1);
    struct Case {
        const char* what;
        Bytes file;
        std::size_t records;
    };
    // The second argument overrides the count written in the header. The parsed size is the
    // smaller of that count and the number of complete records present, and a negative count gives
    // an empty table.
    const Case cases[] = {
        {"as declared", fixtures::voice_flag_table(three), 3},
        {"count above the records", fixtures::voice_flag_table(three, 1000), 3},
        {"count below the records", fixtures::voice_flag_table(three, 2), 2},
        {"count 0", fixtures::voice_flag_table(three, 0), 0},
        {"negative count", fixtures::voice_flag_table(three, -1), 0},
        {"last record cut", cut, 2},
        {"header only", fixtures::voice_flag_table({}, 5), 0},
        {"shorter than the header", Bytes(31, 0), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VoiceFlagTable::parse(c.file).size(), c.records) << c.what;
    }
    const VoiceFlagTable table = VoiceFlagTable::parse(fixtures::voice_flag_table(three));
    EXPECT_EQ(table.records()[1], (VoiceFlagRecord{"aa0002", 1, 6}));
    // A name filling its whole field has no NUL after it and still ends at the field.
    EXPECT_EQ(table.records()[2], (VoiceFlagRecord{"TENLETTERS", -3, 0xFFFFFFFF}));
}

TEST(VoiceFlagTable, FindMatchesTheUnindexedLookup) {
    const std::vector<FixtureVoiceFlag> sorted{{"a01", 0, 1}, {"A02", 0, 2}, {"b01", 0, 3},
                                               {"b01", 0, 4}, {"b01", 0, 5}, {"c", 0, 6}};
    const std::vector<FixtureVoiceFlag> unsorted{{"zz", 0, 1}, {"b01", 0, 2}, {"a01", 0, 3},
                                                 {"B01", 0, 4}, {"mm", 0, 5}, {"a01", 0, 6}};
    struct Case {
        const std::vector<FixtureVoiceFlag>* records;
        const char* name;
        std::optional<std::size_t> expected;
    };
    // Traced on the unsorted table, "b01" probes record 3 first, where "B01" is equal when case is
    // folded, and "mm" at 4 keeps it there, so the answer is 3 and not 1. "a01" is turned back at
    // 3 and 1, ends on "zz" at 0, and the scan then finds record 2.
    const Case cases[] = {
        // In a sorted table the probe lands on the last of equal names.
        {&sorted, "b01", 4},
        {&sorted, "a02", 1},
        {&sorted, "C", 5},
        {&sorted, "b0", std::nullopt},
        {&sorted, "b011", std::nullopt},
        // In an unsorted one a probe that misses leaves the first equal record to answer, and
        // one that happens to land on the name keeps it, though an earlier record has it too.
        {&unsorted, "a01", 2},
        {&unsorted, "b01", 3},
        {&unsorted, "zz", 0},
        {&unsorted, "nothing", std::nullopt},
    };
    for (const Case& c : cases) {
        const VoiceFlagTable table = VoiceFlagTable::parse(fixtures::voice_flag_table(*c.records));
        EXPECT_EQ(table.find(c.name), c.expected) << c.name;
    }
    // A table that was never parsed has no records, so the lookup must answer before it reads a
    // first one.
    EXPECT_EQ(VoiceFlagTable{}.find("a"), std::nullopt);

    // Random tables with many repeated names: the index never changes an answer.
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<FixtureVoiceFlag> records;
        const int n = 1 + static_cast<int>(random() % 40);
        // Six letters with either case of x fold to just six different names, so up to 40 records
        // give long runs of equals that differ in case.
        for (int i = 0; i < n; ++i) records.push_back({std::string(1, static_cast<char>('a' + random() % 6)) +
                                                           (random() % 2 ? "X" : "x"),
                                                       0, 0});
        // Even rounds are sorted and exercise the probe; odd rounds keep the random order and lean
        // on the fallback scan.
        if (round % 2 == 0) {
            // The sort has to use the lookup's own comparison. A plain byte order would separate
            // "aX" from "ax" and the probe would no longer see an ordered table.
            std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
                return compare_names_folded(a.name, b.name) < 0;
            });
        }
        const VoiceFlagTable table = VoiceFlagTable::parse(fixtures::voice_flag_table(records));
        // The letters g and h occur in no record, and the endings "" and "xx" make names shorter
        // and longer than any stored one, so misses are compared as well as hits.
        for (char first = 'a'; first <= 'h'; ++first) {
            for (const char* rest : {"x", "X", "", "xx"}) {
                const std::string name = std::string(1, first) + rest;
                ASSERT_EQ(table.find(name), plain_find(table, name)) << round << " " << name;
            }
        }
    }
}

TEST(VoiceGallery, ConditionsAndGroups) {
    // Records 5..9 form one group (positions 0, 1, 2, 3, 4) and record 10 starts the next.
    std::vector<FixtureVoiceFlag> records;
    // Each of these has position 0 and so is a group of its own, although all five share flag 100.
    for (int i = 0; i < 5; ++i) records.push_back({"lone" + std::to_string(i), 0, 100});
    // The position counts up from 0 within the group, and the flags run from 200 to 204 in step
    // with it.
    for (int i = 0; i < 5; ++i) records.push_back({"grp" + std::to_string(i), static_cast<std::int16_t>(i), 200u + i});
    records.push_back({"next", 0, 300});
    // 524288 is 16384 * 32, the first bit past the flag words built below, so reading it must be
    // refused and not run off the array.
    records.push_back({"huge", 0, 524288});
    const VoiceFlagTable table = VoiceFlagTable::parse(fixtures::voice_flag_table(records));

    Vars vars(1024);
    const std::vector<std::string> names{"unused", "met_her"};
    vars.load_names(names);

    struct Case {
        const char* what;
        std::vector<std::string> line;
        std::vector<std::uint32_t> set_bits;
        std::int32_t met_her;
        bool heard;
    };
    // The first token picks the condition: 0 needs nothing, another number asks the flags of the
    // voice named by the second token, and other text names a variable. A flag of any record in
    // the voice's group is enough, so grp2, whose own flag is 202, is heard through 200 or 204.
    const Case cases[] = {
        {"number 0 is always heard", {"0", "absent", "t"}, {}, 0, true},
        {"digits then letters read as 0", {"12ab", "absent", "t"}, {}, 0, true},
        {"a name missing from the table", {"3", "absent", "t"}, {100, 200, 300}, 0, false},
        {"its own flag", {"1", "lone2", "t"}, {100}, 0, true},
        {"no flag set", {"1", "lone2", "t"}, {}, 0, false},
        {"middle of a group sees the group's start", {"1", "grp2", "t"}, {200}, 0, true},
        {"and the group's end", {"1", "grp2", "t"}, {204}, 0, true},
        {"but not the next group", {"1", "grp2", "t"}, {300}, 0, false},
        {"nor the record before the group", {"1", "grp2", "t"}, {100}, 0, false},
        {"a flag beyond the voice flags", {"1", "huge", "t"}, {}, 0, false},
        {"an unknown variable", {"nobody", "v", "t"}, {}, 1, false},
        {"a variable at 0", {"MET_HER", "v", "t"}, {}, 0, false},
        {"a variable set", {"met_her", "v", "t"}, {}, 5, true},
    };
    for (const Case& c : cases) {
        // Fresh flags for each case keep a bit set by one from unlocking the next.
        std::vector<std::int32_t> flags(16384, 0);
        // Bit 100 lands in word 3 as bit 4. The shift is done unsigned because bit 31 would not
        // fit a signed 1.
        for (std::uint32_t bit : c.set_bits) flags[bit / 32] |= static_cast<std::int32_t>(1u << (bit % 32));
        // The variables are shared by all cases, so this one is written each time, even to 0.
        // Index 1 is the place of "met_her" in the loaded names.
        vars.set(1, c.met_her);
        const CharaVoiceLines lines = voice_gallery::read_lines(c.line, table, flags, vars);
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_EQ(lines.heard(0), c.heard) << c.what;
        EXPECT_EQ(lines[0].voice, c.line[1]) << c.what;
    }

    // grp2 (record 7) is two records into its group, which ends at record 9.
    const std::optional<std::size_t> grp2 = table.find("grp2");
    // Five lone records come first, so grp2 is 5 + 2 = 7. The assertion also guards the
    // dereferences that follow.
    ASSERT_EQ(grp2, 7u);
    EXPECT_EQ(table.group_position(*grp2), 2);
    EXPECT_EQ(table.group_last(*grp2), 9u);
    // Five tokens make one line; the last two are ignored.
    EXPECT_EQ(voice_gallery::read_lines({"0", "v", "t", "0", "w"}, table, {}, vars).size(), 1u);
}

TEST(Glossary, AdmissionAndOrder) {
    // Four tokens make a term: its name, its category, a second number and its text name. "+1"
    // reads as 1 and a bare "-" as 0.
    const glossary::TermList terms({"beta", "3", "0", "tb", "Alpha", "5", "+1", "ta", "alpha", "7", "-", "tc"});
    ASSERT_EQ(terms.size(), 3u);
    EXPECT_EQ(terms.entry(1).second, 1);
    EXPECT_EQ(terms.entry(2).second, 0);
    EXPECT_EQ(terms.entry(2).position, 2u);
    EXPECT_EQ(terms.entry(2).text_name, "tc");
    // Nine tokens hold two full terms; the ninth starts a third that is left out.
    EXPECT_EQ(glossary::TermList({"a", "1", "2", "t", "b", "1", "2", "t", "c"}).size(), 2u);

    struct Case {
        std::vector<std::int32_t> category;
        std::vector<std::string> shown;
    };
    // A lone 0 selects every term. Beside another category it is no wildcard: {0, 3} shows just
    // the term of category 3. The order goes by name and not by list position, since "beta" is
    // first in the list and shown last.
    const Case cases[] = {
        {{0}, {"Alpha", "alpha", "beta"}},
        {{3, 5}, {"Alpha", "beta"}},
        {{0, 3}, {"beta"}},
        {{9}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint32_t> order = glossary::visible_order(terms, c.category);
        // The view is indexed by place on screen and reaches the terms through the order, so both
        // must come from the same list.
        const glossary::VisibleTerms visible(terms, order);
        std::vector<std::string> shown;
        for (std::size_t k = 0; k < visible.size(); ++k) shown.push_back(visible[k].name);
        EXPECT_EQ(shown, c.shown) << c.category.size();
    }
}

TEST(Achievements, Percents) {
    std::vector<std::int32_t> values(1024, 0);
    values[3] = 50;
    values[7] = 100;
    values[8] = 1;
    values[9] = 250;
    values[10] = -5;
    values[1020] = 100;
    values[1023] = 100;
    // Adding even two of these overflows a signed 32-bit sum, while the average is still far above
    // 100 and must be capped to it.
    std::vector<std::int32_t> big(1024, 0x7FFFFFFF);

    struct Case {
        const char* what;
        std::int32_t type;
        std::vector<std::int32_t> params;
        std::uint64_t number;
        const std::vector<std::int32_t>* values;
        std::int32_t percent;
    };
    // Type 0 caps one value to 0..100, type 1 averages the listed indexes and type 2 an inclusive
    // range. Range 3 to 7 is (50 + 0 + 0 + 0 + 100) / 5 = 30. Indexes past the values add 0 but
    // still count in the divisor: 1020 to 1027 is 200 / 8 = 25. A positive average below 1 becomes
    // 1, so slight progress shows, while a sum of 0 stays 0.
    const Case cases[] = {
        {"one value", 0, {}, 3, &values, 50},
        {"one value above 100", 0, {}, 9, &values, 100},
        {"one negative value", 0, {}, 10, &values, 0},
        {"number outside the values", 0, {}, 5000, &values, 0},
        {"average of listed", 1, {3, 7}, 0, &values, 75},
        {"a small average rounds up to 1", 1, {8, 0}, 0, &values, 1},
        {"negative parameter reads index 0", 1, {-4}, 0, &values, 0},
        {"listed beyond the values", 1, {3, 5000}, 0, &values, 25},
        {"no parameters", 1, {}, 0, &values, 0},
        {"listed sum past 32 bits", 1, {0, 1, 2, 3}, 0, &big, 100},
        {"range", 2, {3, 7}, 0, &values, 30},
        {"reversed range", 2, {7, 3}, 0, &values, 0},
        {"one parameter", 2, {3}, 0, &values, 0},
        {"range past the values divides by its full length", 2, {1020, 1027}, 0, &values, 25},
        {"range sum past 32 bits", 2, {0, 1023}, 0, &big, 100},
        {"range of 2^31 indexes", 2, {0, 0x7FFFFFFF}, 0, &values, 1},
        {"range wholly beyond", 2, {2000, 0x7FFFFFFF}, 0, &values, 0},
        {"unknown type reads one value", 7, {}, 7, &values, 100},
    };
    for (const Case& c : cases) {
        AchievementEntry entry;
        entry.type = c.type;
        entry.params = c.params;
        entry.number = c.number;
        EXPECT_EQ(achievements::percent(entry, *c.values), c.percent) << c.what;
    }

    // Names are accepted whatever their case, as "ending" shows, and "01" is not taken for type 1.
    EXPECT_EQ(achievements::type_from_text("EndingRange"), 2);
    EXPECT_EQ(achievements::type_from_text("ending"), 1);
    EXPECT_EQ(achievements::type_from_text("01"), 0);
    EXPECT_EQ(achievements::date_text(LocalTime{2026, 3, 7, 0, 0, 0, 0, 0}), "2026/03/07");
    // The index counts from 0 and the label from 1.
    EXPECT_EQ(achievements::default_name(11), "ACHIEVEMENT 12");
}

TEST(Results, EntriesAndRanking) {
    std::vector<std::int32_t> values(64, 0);
    values[1] = 5;
    values[2] = 1;
    values[3] = 5;
    values[4] = 9;
    values[6] = -3;
    // Row 0 is never read; row 1 names its result and voice, row 2 hides both behind '@'.
    std::vector<std::string> tokens(8, "skip");
    for (const char* t : {"First", "v01", "A", "@x", "B", "C", "D", "E"}) tokens.push_back(t);
    for (const char* t : {"@hidden", "@v02", "p", "q"}) tokens.push_back(t);

    // Seven entries with up to four description pieces each. Entry i takes its value and its row
    // of eight tokens from index i + 1, as index 0 is skipped.
    const auto entries = results::build_entries(values, &tokens, 7, 4);
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[0].name, "First");
    EXPECT_EQ(entries[0].voice, std::optional<std::string>("v01"));
    // The four pieces are "A", "@x", "B" and "C". The one starting with '@' is left out but still
    // uses up a piece, so "D" is not reached.
    EXPECT_EQ(entries[0].description, "ABC");
    EXPECT_EQ(entries[1].name, "RESULT 2");
    EXPECT_EQ(entries[1].voice, std::nullopt);
    EXPECT_EQ(entries[1].description, "pq");
    // The tokens end within row 2, so this entry has no row and falls back to its numbered name.
    EXPECT_EQ(entries[2].name, "RESULT 3");
    EXPECT_EQ(entries[3].value, 9);

    // Pieces run into the next row, never past the list's end.
    const auto long_pieces = results::build_entries(values, &tokens, 2, 1000000);
    EXPECT_EQ(long_pieces[0].description, "ABCDEpq");

    // Highest value first; equal values keep list order; locked ones are not ranked.
    EXPECT_EQ(results::ranking(entries), (std::vector<std::size_t>{3, 0, 2, 1}));

    // Rows the table does not have are locked; counts are capped.
    EXPECT_EQ(results::build_entries(values, nullptr, 100, 1)[80].value, 0);
    // The values hold just 64 numbers, so entries beyond them must read as 0 up to the cap of
    // 1024.
    EXPECT_EQ(results::build_entries(values, nullptr, 0x7FFFFFFF, 1).size(), 1024u);
    // A negative count is raised to one entry, so the list is not empty.
    EXPECT_EQ(results::build_entries(values, nullptr, -5, 1).size(), 1u);
}

}  // namespace
}  // namespace corvale
