// The flow charts' data: completion percents, loading the chart files once, and the node lookups
// that the chart screen and the script's chart functions share.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "corvale/archive/vfs.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/modes/adventure_modes/chart_data.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"

namespace corvale {
namespace {

namespace am = adventure_modes;

// Sets only the number and the bit count, which are all that the percent and lookup tests below
// give a node.
ChartNode node(std::int32_t number, std::int32_t bits) {
    ChartNode r;
    r.number = number;
    r.flag_bits = bits;
    return r;
}

// Seen bytes are packed four to a 32-bit word, lowest byte first: number 5 lands in word 5 / 4 =
// 1, at bits 8 to 15. The old byte is cleared before the new one goes in, so a second call
// replaces the value rather than adding bits to it.
void set_seen_byte(ProgressFlags& flags, std::uint32_t n, std::uint8_t byte) {
    // Grows just far enough to hold word n / 4 and never shrinks, so bytes set earlier survive
    // whatever order the numbers come in.
    if (flags.seen.size() <= n / 4) flags.seen.resize(n / 4 + 1, 0);
    flags.seen[n / 4] &= ~(0xFFu << (n % 4 * 8));
    flags.seen[n / 4] |= std::uint32_t{byte} << (n % 4 * 8);
}

TEST(ChartPercent, WeightsAndDoneBitsFollowEachNodesBitCount) {
    // The percent is done bits over total weight, rounded down: 2 of 3 gives 66, and 8 of 12 also
    // gives 66. A node of 0 bits still weighs 1, so in the third case one done bit out of 1 + 1
    // gives 50.
    const struct {
        const char* what;
        std::vector<std::pair<std::int32_t, std::int32_t>> nodes;  // number, bits
        std::vector<std::pair<std::uint32_t, std::uint8_t>> seen;  // number, seen byte
        std::uint32_t percent;
    } cases[] = {
        {"two of three bits", {{1, 3}}, {{1, 0b011}}, 66},
        {"one of three bits", {{1, 3}}, {{1, 0b001}}, 33},
        {"bits 0 count bit 0 only", {{1, 0}, {2, 1}}, {{1, 0b10}, {2, 0b01}}, 50},
        {"twelve bits count eight and weigh twelve", {{1, 12}}, {{1, 0xFF}}, 66},
        {"a negative number weighs but is never done", {{-1, 1}, {2, 1}}, {{2, 1}}, 50},
        {"a byte beyond the seen words is not done", {{400, 1}}, {}, 0},
        {"every node done", {{1, 2}, {5, 1}}, {{1, 0b11}, {5, 1}}, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChartList chart;
        for (auto [number, bits] : c.nodes) chart.records.push_back(node(number, bits));
        ProgressFlags flags;
        for (auto [number, byte] : c.seen) set_seen_byte(flags, number, byte);
        EXPECT_EQ(am::completion_percent(flags, std::span(&chart, 1)), c.percent);
    }
}

// Rounding down alone would turn 1 of 1000 into 0, so any progress at all has to show as at least
// 1, while 100 is kept for a chart with every bit done.
TEST(ChartPercent, SmallAndNearlyCompleteProgressIsNeverRoundedAway) {
    ChartList chart;  // 125 nodes of 8 bits: a weight of 1000
    for (std::int32_t n = 0; n < 125; ++n) chart.records.push_back(node(n, 8));
    ProgressFlags flags;
    set_seen_byte(flags, 0, 1);
    EXPECT_EQ(am::completion_percent(flags, std::span(&chart, 1)), 1u);  // 1 of 1000: 1, not 0
    for (std::uint32_t n = 0; n < 125; ++n) set_seen_byte(flags, n, 0xFF);
    // Replaces 0xFF with 0x7F, which drops only bit 7 of the last node: 124 * 8 + 7 = 999 bits
    // remain.
    set_seen_byte(flags, 124, 0x7F);
    EXPECT_EQ(am::completion_percent(flags, std::span(&chart, 1)), 99u);  // 999 of 1000: 99, not 100
}

TEST(ChartPercent, ByChartAndOverTheFirstCharts) {
    ContentLists content;
    content.charts.resize(3);
    content.charts[0].records = {node(1, 1)};
    content.charts[2].records = {node(2001, 1), node(2002, 1)};
    set_seen_byte(content.progress, 1, 1);
    set_seen_byte(content.progress, 2001, 1);
    EXPECT_EQ(am::chart_percent(content, 0), 100u);
    EXPECT_EQ(am::chart_percent(content, 1), 0u);  // no nodes
    EXPECT_EQ(am::chart_percent(content, 2), 50u);
    EXPECT_EQ(am::chart_percent(content, 3), 0u);  // beyond the table
    EXPECT_EQ(am::all_charts_percent(content, 0), 0u);
    EXPECT_EQ(am::all_charts_percent(content, 2), 100u);
    // The charts are pooled by weight, not averaged: 2 bits done of 3 gives 66, where the mean of
    // 100, 0 and 50 would be 50. A count past the table, as in the next check, takes in just the
    // charts there are.
    EXPECT_EQ(am::all_charts_percent(content, 3), 66u);
    EXPECT_EQ(am::all_charts_percent(content, 99), 66u);
}

TEST(ChartNodes, SeenUsedAndCompleteReadTheFlagBytes) {
    ProgressFlags flags;
    // The last argument of set_seen counts from 1, so 1 and 2 make 0b11, while that of set_used
    // counts from 0, so 5 makes 0x20.
    ProgressFlags::set_seen(flags, 6, 3, 1);
    ProgressFlags::set_seen(flags, 6, 3, 2);
    ProgressFlags::set_used(flags, 6, 5);
    EXPECT_EQ(am::seen_byte(flags, 6), 0b11);
    EXPECT_EQ(am::seen_byte(flags, 7), 0);
    EXPECT_EQ(am::seen_byte(flags, 400), 0);
    EXPECT_EQ(am::seen_byte(flags, -6), 0);
    EXPECT_EQ(am::used_byte(flags, 6), 0x20);
    EXPECT_EQ(am::used_byte(flags, 7), 0);
    EXPECT_EQ(am::used_byte(flags, -1), 0);
    EXPECT_TRUE(am::node_complete(flags, 6, 2));
    // Three bits need 0b111, and the byte holds 0b011.
    EXPECT_FALSE(am::node_complete(flags, 6, 3));
    EXPECT_TRUE(am::node_complete(flags, 6, 0));  // below 2 bits: bit 0 alone
    EXPECT_FALSE(am::node_complete(flags, -6, 1));

    std::vector<ChartList> charts(2);
    charts[0].records = {node(4, 1), node(9, 2)};
    charts[1].records = {node(9, 5), node(12, 1)};
    ASSERT_NE(am::find_node(charts, 9), nullptr);
    EXPECT_EQ(am::find_node(charts, 9)->flag_bits, 2);  // first in table order
    // Compares addresses: the lookup returns a pointer into the caller's table, not a copy, so it
    // is good only while that table stays unchanged.
    EXPECT_EQ(am::find_node(charts, 12), &charts[1].records[1]);
    EXPECT_EQ(am::find_node(charts, 13), nullptr);
}

class ChartLoading : public ::testing::Test {
protected:
    // Writes chart n with a single node, whose number tells the tests which file was loaded. The
    // form picks both the extension and the encoding, so one chart can exist in both forms side by
    // side.
    void chart(std::uint32_t n, std::int32_t first_node, fixtures::Form form = fixtures::Form::Xtx) {
        // Built by appending: g++ 12 wrongly warns (-Wrestrict) about "@" + std::to_string(n).
        std::string path = "chart/chart";
        path += std::to_string(n);
        path += form == fixtures::Form::Fxf ? ".fxf" : ".xtx";
        std::string record = "@";
        record += std::to_string(first_node);
        dir.write_file(path, fixtures::list_file({"2400", record, "1", "10", "20"}, form));
    }
    Vfs vfs() {
        auto v = Vfs::open(dir.path());
        // An ASSERT macro cannot be used in a function that returns a value, so a failed open
        // throws, and the test framework reports it as a failure of the test.
        if (!v) throw std::runtime_error(v.error().display());
        return std::move(*v);
    }
    // Gives the first node number of each loaded chart in table order, with -1 for a chart that
    // has no nodes.
    std::vector<std::int32_t> first_nodes() const {
        std::vector<std::int32_t> out;
        for (const ChartList& c : content.charts) out.push_back(c.records.empty() ? -1 : c.records[0].number);
        return out;
    }
    fixtures::TempDir dir;
    ContentLists content;
};

TEST_F(ChartLoading, AMissingFirstChartIsSkippedAndALaterGapEndsTheTable) {
    chart(2, 2000);
    chart(3, 3000);
    am::load_charts(content, vfs(), 3, 1000);
    EXPECT_EQ(first_nodes(), (std::vector<std::int32_t>{2000, 3000}));
    // The index comes from the file's number less one, not from the position in the table: chart 2
    // stands at position 0 here but keeps index 1.
    EXPECT_EQ(content.charts[0].chart_index, 1);
    EXPECT_EQ(content.charts[0].block_size, 1000);
    EXPECT_EQ(content.charts[0].leading_number, 2400);

    // A fresh list is needed, because content already holds charts and loading would leave it as
    // it is.
    ContentLists gap;
    chart(1, 1);
    std::filesystem::remove(dir.path() / "chart/chart2.xtx");
    auto v = vfs();
    am::load_charts(gap, v, 3, 1000);
    ASSERT_EQ(gap.charts.size(), 1u);  // chart 3 is not reached
}

TEST_F(ChartLoading, InvertedFormFirstAndAFilledTableIsLeftAlone) {
    chart(1, 11, fixtures::Form::Fxf);
    chart(1, 12, fixtures::Form::Xtx);
    chart(2, 21);
    Vfs v = vfs();
    am::load_charts(content, v, 1, 1000);  // count 1: chart 2 is not read
    EXPECT_EQ(first_nodes(), (std::vector<std::int32_t>{11}));
    // The larger count would now take in chart 2, whose file exists, but the table already has an
    // entry and stays at one chart.
    am::load_charts(content, v, 2, 1000);
    EXPECT_EQ(first_nodes(), (std::vector<std::int32_t>{11}));
}

TEST_F(ChartLoading, AHostileCountReadsNoMoreThanTheCap) {
    // Writes two files more than the cap, numbered without a gap, so that only the cap can end the
    // loading.
    for (std::uint32_t n = 1; n <= am::kMaxCharts + 2; ++n) chart(n, static_cast<std::int32_t>(n));
    am::load_charts(content, vfs(), 2'000'000'000u, 1000);
    EXPECT_EQ(content.charts.size(), am::kMaxCharts);
}

}  // namespace
}  // namespace corvale
