#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvale/archive/vpk.hpp"
#include "corvale/core/encoding.hpp"
#include "corvale/fixtures/pack_writer.hpp"
#include "text_util.hpp"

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

// The first record whose decoded name, lower-cased, is the clip's lower-cased: what the search
// gives when the clip's first eight bytes find no record ignoring ASCII case.
std::optional<std::size_t> by_decoding_every_name(const VpkIndex& index, std::string_view clip) {
    const std::string wanted = archive_detail::unicode_lower(clip);
    for (std::size_t i = 0; i < index.records.size(); ++i) {
        const ByteView name(index.records.name(i), 8);
        if (archive_detail::unicode_lower(encoding::decode_auto(name)) == wanted) return i;
    }
    return std::nullopt;
}

// A table of thousands of names of high bytes, with a few that read as ASCII only once decoded
// (a Kelvin sign in UTF-8 or GB18030, a byte-order mark): an ASCII clip is looked for among those
// few without the rest being decoded, and a clip of other characters decodes them all once.
TEST(VpkIndex, AsciiClipsDecodeOnlyNamesThatMayReadAsAscii) {
    std::vector<std::pair<std::string, std::int64_t>> names;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 4000; ++i) {
        std::string name;
        for (int k = 0; k < 8; ++k) {
            seed = seed * 1664525u + 1013904223u;
            name.push_back(static_cast<char>(0x80 | (seed >> 24)));
        }
        names.emplace_back(name, i);
    }
    const std::string readable[] = {"\xE2\x84\xAAzz01", "\x81\x36\xBF\x32zz", "\xEF\xBB\xBFzz02", "\xFF\xFE\x2A\x21",
                                    "zz\0\x82\xA0", "\x82\xA0\x82\xA2"};
    for (const std::string& name : readable) names.emplace_back(name, 0);
    const VpkIndex index = VpkIndex::parse(fixtures::vtb_table(names));
    const std::size_t before = index.index_bytes();
    for (const std::string_view clip : {"kzz01", "KZZ", "zz02", "k", "zz", "zz0", "zzmissing"}) {
        EXPECT_EQ(index.find(clip), by_decoding_every_name(index, clip)) << clip;
    }
    // The ASCII searches decoded no more names: the search arrays are as they were.
    EXPECT_EQ(index.index_bytes(), before);
    const std::string other = encoding::decode_auto(ByteView(index.records.name(17), 8));
    for (const std::string_view clip : {std::string_view(other), std::string_view("\xE3\x81\x82\xE3\x81\x84")}) {
        EXPECT_EQ(index.find(clip), by_decoding_every_name(index, clip)) << clip;
    }
    EXPECT_EQ(index.find(other), 17u);
    EXPECT_GT(index.index_bytes(), before);
}

}  // namespace
}  // namespace corvale
