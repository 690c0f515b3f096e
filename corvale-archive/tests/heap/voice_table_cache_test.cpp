#include <gtest/gtest.h>

#include <string>

#include "corvale/archive/vfs.hpp"
#include "corvale/archive/voice_table.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/fixtures/voice_table_writer.hpp"
#include "corvale/fixtures/pack_writer.hpp"

namespace corvale {
namespace {

std::shared_ptr<const VtbTable> small_table() {
    return std::make_shared<const VtbTable>(VtbTable::parse(fixtures::vtb_table({{"ab", 0}, {"", 4}})));
}

// Tables are kept by their file's version, at most kMaxTables of them and within the byte bound;
// the least recently used goes first.
TEST(VoiceTableCache, KeepsBoundedRecentTablesByVersion) {
    VoiceTableCache cache;
    std::vector<std::shared_ptr<const VtbTable>> tables;
    for (std::size_t i = 0; i < VoiceTableCache::kMaxTables + 2; ++i) {
        tables.push_back(small_table());
        std::string version = "v";
        version += std::to_string(i);
        cache.insert(version, tables.back());
        if (i + 1 == VoiceTableCache::kMaxTables) {
            EXPECT_EQ(cache.find("v0"), tables[0]);  // used again: outlives v1 and v2
        }
    }
    EXPECT_EQ(cache.size(), VoiceTableCache::kMaxTables);
    EXPECT_EQ(cache.find("v0"), tables[0]);
    EXPECT_EQ(cache.find("v1"), nullptr);
    EXPECT_EQ(cache.find("v2"), nullptr);
    EXPECT_EQ(cache.find("v9"), tables[9]);
    EXPECT_EQ(cache.find("other"), nullptr);

    // Room for a table as large as the whole bound leaves none of the others.
    cache.make_room(VoiceTableCache::kMaxBytes / 2);
    EXPECT_EQ(cache.size(), 0u);
}

// A voice played from a pack whose table lacks it: what the first play costs in heap above the
// table's own size, through both readings of the table the voice lookup takes (the file
// system's pack and the lookup's own), counting everything alive at the peak: the read buffer,
// both search arrays, their temporaries. Two megabytes of table: a string or a record copy per
// entry shows as several times the file, and a sanitizer build stays quick.
TEST(VoiceTableCost, FirstPlayOfAMissingClipCostsAboutTheTable) {
    using fixtures::VtbShape;
    struct Case {
        VtbShape shape;
        const char* what;
    };
    const Case cases[] = {
        {VtbShape::Distinct, "distinct names"}, {VtbShape::Tiny, "one-byte names"},
        {VtbShape::Skipped, "every record skipped"}, {VtbShape::SameName, "one name throughout"},
        {VtbShape::HighBytes, "names to decode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fixtures::TempDir dir;
        const Bytes table = fixtures::vtb_shape(c.shape, (std::size_t{2} << 20) / 12);
        dir.write_file("cdvaw/zz.vtb", table);
        dir.write_file("cdvaw/zz.vpk", Bytes(16, 0));
        auto vfs = Vfs::open(dir.path());
        ASSERT_TRUE(vfs);
        const fixtures::HeapMeter meter;
        const auto clip = vfs->read_voice("cdvaw", "zz", "zzmissing");
        ASSERT_FALSE(clip);
        EXPECT_EQ(clip.error().text(), "vpk entry 'zzmissing'");
        const auto own = vfs->voice_table("cdvaw/zz.vtb");
        ASSERT_TRUE(own);
        EXPECT_FALSE((*own)->find("zzmissing"));
        EXPECT_LE(meter.peak_bytes(), 3 * table.size());
        // Later lookups take nothing new.
        const fixtures::HeapMeter later;
        EXPECT_FALSE(vfs->read_voice("cdvaw", "zz", "zzmissing"));
        EXPECT_EQ(vfs->voice_table("cdvaw/zz.vtb").value(), *own);
        EXPECT_LT(later.peak_bytes(), std::uint64_t{64} << 10);
    }
}

}  // namespace
}  // namespace corvale
