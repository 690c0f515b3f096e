// A picture name as long as a whole settings value or list line: every candidate path of it is
// past the Vfs's name limit, so none is found, and each is still reported missing as before. The
// candidates are built one at a time, so the name is copied once however many there are.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvale/archive/vfs.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "picture_searches.hpp"

namespace corvale {
namespace {

TEST(PictureNameHeap, LongNameIsCopiedOnceAndItsCandidatesReportedAsBefore) {
    const std::size_t length = std::size_t{4} << 20;
    const std::string names[] = {std::string(length, 'b'), "ev\\" + std::string(length, 'c'), " " + std::string(length, 'd') + ".dwq"};
    fixtures::TempDir game;
    for (const testing::PictureSearch& s : testing::picture_searches()) {
        for (const std::string& name : names) {
            const auto vfs = Vfs::open(game.path());
            ASSERT_TRUE(vfs);
            {
                fixtures::HeapMeter meter;
                EXPECT_FALSE(s.load(*vfs, name)) << s.what;
                // One path of the name at a time, a few bytes longer than it.
                EXPECT_LE(meter.peak_bytes(), name.size() + name.size() / 2) << s.what;
            }
            // The same missing names as reading each candidate in turn records.
            const auto reference = Vfs::open(game.path());
            ASSERT_TRUE(reference);
            const std::vector<std::string> paths = s.paths(name);
            ASSERT_GE(paths.size(), 4u) << s.what;
            for (const std::string& path : paths) EXPECT_FALSE(reference->read(path)) << s.what;
            const std::vector<std::string> expected = reference->take_missing();
            EXPECT_GE(expected.size(), 3u) << s.what;  // paths that are the same are reported once
            EXPECT_EQ(vfs->take_missing(), expected) << s.what;
        }
    }
}

}  // namespace
}  // namespace corvale
