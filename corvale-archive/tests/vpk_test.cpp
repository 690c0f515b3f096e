#include <gtest/gtest.h>

#include "corvale/archive/vpk.hpp"
#include "corvale/fixtures/pack_writer.hpp"

namespace corvale {
namespace {

TEST(VpkIndex, RecordCountIgnoresTrailingBytes) {
    EXPECT_TRUE(VpkIndex::parse(Bytes(11, 0)).records.empty());
    EXPECT_EQ(VpkIndex::parse(Bytes(25, 0)).records.size(), 2u);
    Bytes table = fixtures::vtb_table({{"ab001", 16}, {"ab002", -4}});
    const VpkIndex index = VpkIndex::parse(table);
    ASSERT_EQ(index.records.size(), 2u);
    EXPECT_EQ(index.records[0].offset, 16);
    EXPECT_EQ(index.records[1].offset, -4);
}

TEST(VpkIndex, FindIgnoresAsciiCaseAndLooksAtEightBytes) {
    const VpkIndex index = VpkIndex::parse(fixtures::vtb_table({{"ab001", 0}, {"ab00123x", 5}, {"zz", 9}}));
    EXPECT_EQ(index.find("AB001"), 0u);
    EXPECT_EQ(index.find("ab00123x99"), 1u);  // longer names match by their first 8 bytes
    EXPECT_EQ(index.find("ZZ"), 2u);
    EXPECT_EQ(index.find("ab00"), std::nullopt);
    EXPECT_EQ(index.find("ab0012"), std::nullopt);
}

TEST(VpkIndex, FindsShiftJisNames) {
    // "あい" in Shift_JIS is 82 A0 82 A2.
    const VpkIndex index = VpkIndex::parse(fixtures::vtb_table({{"x", 0}, {"\x82\xA0\x82\xA2", 4}}));
    EXPECT_EQ(index.find("\xE3\x81\x82\xE3\x81\x84"), 1u);
}

}  // namespace
}  // namespace corvale
