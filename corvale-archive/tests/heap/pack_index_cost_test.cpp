// What the pack indexes cost at the shapes that cost the most per byte of file: the heap they
// take while they are built, the index file's own bytes included, stays a small multiple of the
// file, and every entry is still found by its name.
#include <gtest/gtest.h>

#include <string>

#include "corvale/archive/gpk.hpp"
#include "corvale/archive/yub.hpp"
#include "corvale/core/ascii.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/pack_shapes.hpp"

namespace corvale {
namespace {

using fixtures::GtbShape;
using fixtures::HeapMeter;
using fixtures::YubShape;

// The ratio holds at any size; a few MiB keep the test quick under the sanitizers.
constexpr std::size_t kFileBytes = std::size_t{2} << 20;

TEST(PackIndexCost, PictureIndexTakesAFewTimesItsFile) {
    struct Case {
        GtbShape shape;
        double most;  // peak heap over file bytes, the file's bytes included
    };
    const Case cases[] = {
        {GtbShape::TinyNames, 2.5},  {GtbShape::LegacyNames, 2.5}, {GtbShape::NoNames, 2.5},
        {GtbShape::OneStart, 2.5},   {GtbShape::NestedRun, 2.5},   {GtbShape::OneName, 1.5},
        {GtbShape::WideTrailer, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(fixtures::gtb_shape_name(c.shape)));
        const Bytes file = fixtures::gtb_shape(c.shape, kFileBytes);
        std::uint64_t peak = 0;
        Result<GtbIndex> index = fail(EngineError::io("not parsed"));
        {
            const HeapMeter meter;
            Bytes read(file.begin(), file.end());  // the mount's read buffer, handed over
            index = GtbIndex::parse(std::move(read));
            peak = meter.peak_bytes();
        }
        ASSERT_TRUE(index) << index.error().display();
        EXPECT_LE(static_cast<double>(peak), c.most * static_cast<double>(file.size()));

        // Each probed entry's name is found (unique names find their own entry).
        const std::size_t n = index->size();
        ASSERT_GT(n, 0u);
        for (std::size_t i = 0; i < n; i += n / 13 + 1) {
            const std::string name = index->name(i);
            const auto found = index->find(name);
            ASSERT_TRUE(found) << i;
            EXPECT_TRUE(ascii::iequals(index->name(*found), name));
            if (c.shape == GtbShape::TinyNames || c.shape == GtbShape::LegacyNames) {
                EXPECT_EQ(*found, i);
            }
        }
    }
}

TEST(PackIndexCost, PlatformPackIndexTakesAFewTimesItsTables) {
    for (const YubShape shape : {YubShape::TinyFiles, YubShape::SharedName, YubShape::RepeatedChunk, YubShape::ManyFolders}) {
        SCOPED_TRACE(std::string(fixtures::yub_shape_name(shape)));
        const Bytes pack = fixtures::yub_shape(shape, kFileBytes);
        std::uint64_t peak = 0;
        Result<YubIndex> index = fail(EngineError::io("not read"));
        {
            const HeapMeter meter;
            yub::Reader reader = yub::Reader::from_memory(pack);
            index = YubIndex::read(reader);
            peak = meter.peak_bytes();
        }
        ASSERT_TRUE(index) << index.error().display();
        EXPECT_LE(static_cast<double>(peak), 2.0 * static_cast<double>(pack.size()));

        // Probed files of the last folder are found by their names, unique names as themselves.
        const std::size_t last = index->folder_count() - 1;
        const YubDir& dir = index->folder(last);
        const std::size_t n = dir.files.size();
        ASSERT_GT(n, 0u);
        for (std::size_t i = 0; i < n; i += n / 13 + 1) {
            const std::string name = dir.file_name(dir.files[i]);
            const YubFile* found = dir.find_file(name);
            ASSERT_NE(found, nullptr) << i;
            EXPECT_TRUE(ascii::iequals(dir.file_name(*found), name));
            if (shape == YubShape::TinyFiles) {
                EXPECT_EQ(found, &dir.files[i]);
            }
            EXPECT_TRUE(index->find(dir.name, name));
        }
        EXPECT_EQ(dir.find_file("not-there"), nullptr);
    }
}

}  // namespace
}  // namespace corvale
