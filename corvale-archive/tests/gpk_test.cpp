#include <gtest/gtest.h>

#include "corvale/archive/gpk.hpp"
#include "corvale/fixtures/le_bytes.hpp"
#include "corvale/fixtures/pack_writer.hpp"

namespace corvale {
namespace {

using fixtures::GtbLayout;

void expect_gtb_error(ByteView bytes, const std::string& message) {
    const auto index = GtbIndex::parse(bytes);
    ASSERT_FALSE(index);
    EXPECT_EQ(index.error().kind(), EngineError::Kind::InvalidFormat);
    EXPECT_EQ(index.error().format_kind(), "gtb");
    EXPECT_EQ(index.error().text(), message);
}

TEST(GtbIndex, RejectsShortAndNegativeHeaders) {
    expect_gtb_error(Bytes{1, 0, 0}, "file too small");
    expect_gtb_error(Bytes{0xFF, 0xFF, 0xFF, 0xFF}, "negative file count: -1");
    // Two entries need 4 + 8 * 2 = 20 bytes.
    Bytes nineteen(19, 0);
    nineteen[0] = 2;
    expect_gtb_error(nineteen, "truncated index table");
    // A huge count is caught by the size check, not by an allocation.
    expect_gtb_error(Bytes{0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}, "truncated index table");
}

TEST(GtbIndex, EmptyIndexAndMinimalTwoEntries) {
    const auto empty = GtbIndex::parse(Bytes{0, 0, 0, 0});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 0u);
    EXPECT_FALSE(empty->find("bg01"));

    Bytes twenty(20, 0);
    twenty[0] = 2;
    const auto two = GtbIndex::parse(twenty);
    ASSERT_TRUE(two);
    // Both names start at or past the end of the file, so they are empty.
    EXPECT_EQ(two->names(), (std::vector<std::string>{"", ""}));
}

TEST(GtbIndex, NamesOffsetsAndSizes) {
    GtbLayout layout;
    layout.names = {"bg01", "bg02", "ev01"};
    layout.offsets = {0x80000010u, 100, 40};  // bit 31 is not part of the offset
    const auto index = GtbIndex::parse(fixtures::gtb_index(layout));
    ASSERT_TRUE(index);
    EXPECT_EQ(index->names(), layout.names);
    EXPECT_EQ(index->data_offset(0), 16u);
    EXPECT_EQ(index->entry_size(0), 84);
    EXPECT_EQ(index->entry_size(1), -60);  // the next entry lies before this one
    EXPECT_EQ(index->entry_size(2), std::nullopt);
    EXPECT_FALSE(index->offsets64);
}

TEST(GtbIndex, BadNameOffsetsGiveEmptyNames) {
    GtbLayout layout;
    layout.names = {"a", "b", "c"};
    layout.offsets = {0, 1, 2};
    layout.name_offsets = std::vector<std::int32_t>{-5, 1000, 2};
    const auto index = GtbIndex::parse(fixtures::gtb_index(layout));
    ASSERT_TRUE(index);
    EXPECT_EQ(index->names(), (std::vector<std::string>{"", "", "b"}));
}

TEST(GtbIndex, NameRunsToEndOfFileWithoutNul) {
    Bytes bytes = fixtures::gtb_index(GtbLayout{{"abc"}, {0}, {}, {}, 0});
    bytes.pop_back();  // drop the NUL
    const auto index = GtbIndex::parse(bytes);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->name(0), "abc");
}

// Entries may share a name or point into another's (tail-merged names); every entry still has
// its name and is found, and a small file whose every entry points into one long unterminated
// run is not copied once per entry.
TEST(GtbIndex, SharedNamesFindEveryPicture) {
    GtbLayout shared;
    shared.names = {"ta_bg01", "bg01", "bg01", "EV01"};
    shared.offsets = {0, 1, 2, 3};
    shared.name_offsets = std::vector<std::int32_t>{0, 3, 3, 18};  // "ta_bg01\0bg01\0bg01\0EV01"
    const auto merged = GtbIndex::parse(fixtures::gtb_index(shared));
    ASSERT_TRUE(merged) << merged.error().display();
    EXPECT_EQ(merged->names(), (std::vector<std::string>{"ta_bg01", "bg01", "bg01", "EV01"}));
    EXPECT_EQ(merged->find("ta_bg01"), 0u);
    EXPECT_EQ(merged->find("BG01"), 1u);  // the scan's first, as the sorted search misses
    EXPECT_EQ(merged->find("ev01"), 3u);

    const std::uint32_t count = 20000;
    const std::size_t run = 200000;
    Bytes bytes(4 + 8 * std::size_t{count} + run, 'x');
    bytes[0] = count & 0xFF;
    bytes[1] = (count >> 8) & 0xFF;
    bytes[2] = bytes[3] = 0;
    std::fill(bytes.begin() + 4, bytes.begin() + 4 + 8 * count, 0);  // every name offset is 0
    const auto one_run = GtbIndex::parse(bytes);
    ASSERT_TRUE(one_run) << one_run.error().display();
    EXPECT_EQ(one_run->name(count - 1), std::string(run, 'x'));
    EXPECT_EQ(one_run->find(std::string(run, 'X')), count - 1);  // the sorted search ends on the last

    // Every entry starting one byte further into the run: nested names of every length.
    for (std::uint32_t i = 0; i < count; ++i) fixtures::set_u32(bytes, 4 + 4 * i, i);
    const auto nested = GtbIndex::parse(bytes);
    ASSERT_TRUE(nested) << nested.error().display();
    EXPECT_EQ(nested->name(count - 1).size(), run - (count - 1));
    EXPECT_EQ(nested->find(std::string(run - (count - 1), 'x')), count - 1);
    EXPECT_EQ(nested->find("xy"), std::nullopt);
}

TEST(GtbIndex, WideOffsetTrailer) {
    GtbLayout layout;
    layout.names = {"a", "b"};
    layout.offsets = {0, 0};
    layout.wide_offsets = std::vector<std::uint64_t>{0x100000000ull, 0x100000100ull};
    for (std::uint8_t last : {std::uint8_t{0}, std::uint8_t{'!'}, std::uint8_t{0xFF}}) {
        layout.trailer_last_byte = last;
        const auto index = GtbIndex::parse(fixtures::gtb_index(layout));
        ASSERT_TRUE(index);
        ASSERT_TRUE(index->offsets64);
        EXPECT_EQ(index->data_offset(0), 0x100000000ull);
        EXPECT_EQ(index->entry_size(0), 0x100);
    }

    // A non-zero byte among the eight before the marker: no wide table.
    Bytes damaged = fixtures::gtb_index(layout);
    damaged[damaged.size() - 12] = 1;
    auto index = GtbIndex::parse(damaged);
    ASSERT_TRUE(index);
    EXPECT_FALSE(index->offsets64);

    // A well-formed trailer in a file shorter than 16 N + 20 bytes: ignored.
    GtbLayout big;
    big.names = std::vector<std::string>(4, "");
    big.offsets = std::vector<std::uint32_t>(4, 0);
    big.name_offsets = std::vector<std::int32_t>(4, -1);
    Bytes short_file = fixtures::gtb_index(big);  // 36 bytes
    const char tail[] = "\0\0\0\0\0\0\0\0over2G!x";
    short_file.insert(short_file.end(), tail, tail + 16);  // 52 < 16 * 4 + 20
    index = GtbIndex::parse(short_file);
    ASSERT_TRUE(index);
    EXPECT_FALSE(index->offsets64);
}

TEST(GtbIndex, FindBySortedSearchAndByScan) {
    GtbLayout sorted;
    sorted.names = {"bg01", "bg02", "ev01", "sys_a", "ta10"};
    sorted.offsets = {0, 1, 2, 3, 4};
    const auto index = GtbIndex::parse(fixtures::gtb_index(sorted));
    ASSERT_TRUE(index);
    for (std::size_t i = 0; i < sorted.names.size(); ++i) EXPECT_EQ(index->find(sorted.names[i]), i);
    EXPECT_EQ(index->find("EV01"), 2u);
    EXPECT_EQ(index->find("ev0"), std::nullopt);
    EXPECT_EQ(index->find("zz"), std::nullopt);

    GtbLayout unsorted;
    unsorted.names = {"Zeta", "alpha", "MID"};
    unsorted.offsets = {0, 1, 2};
    const auto scanned = GtbIndex::parse(fixtures::gtb_index(unsorted));
    ASSERT_TRUE(scanned);
    EXPECT_EQ(scanned->find("zeta"), 0u);
    EXPECT_EQ(scanned->find("ALPHA"), 1u);
    EXPECT_EQ(scanned->find("mid"), 2u);
}

TEST(GtbIndex, FindLowersFullUnicode) {
    GtbLayout layout;
    // Fullwidth "ａｂα" in Shift_JIS, stored lower case as the game's tools write it.
    layout.names = {"\x82\x81\x82\x82\x83\xBF"};
    layout.offsets = {0};
    const auto index = GtbIndex::parse(fixtures::gtb_index(layout));
    ASSERT_TRUE(index);
    EXPECT_EQ(index->name(0), "\xEF\xBD\x81\xEF\xBD\x82\xCE\xB1");
    EXPECT_EQ(index->find("\xEF\xBC\xA1\xEF\xBC\xA2\xCE\x91"), 0u);  // "ＡＢΑ"
}

}  // namespace
}  // namespace corvale
