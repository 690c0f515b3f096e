// The gallery's text lists (terms, a character's voices, results, achievements) at the shapes that
// cost a tokenizer the most a byte: a list is the file's bytes and a compact index, not a string
// a token.

#include <gtest/gtest.h>

#include <string>

#include "corvale/archive/vfs.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/list_shapes.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "modes/gallery_modes/shared.hpp"

namespace corvale {
namespace {

constexpr std::size_t kFileBytes = std::size_t{1} << 20;

TEST(GalleryTextListHeap, AListCostsAFewTimesItsFile) {
    const fixtures::ListShape shapes[] = {fixtures::ListShape::Commas, fixtures::ListShape::OneLetterLines,
                                          fixtures::ListShape::ShortKeysEmpty, fixtures::ListShape::OneAsciiValue};
    const fixtures::Form forms[] = {fixtures::Form::Xtx, fixtures::Form::Fxf};
    for (const fixtures::ListShape shape : shapes) {
        for (const fixtures::Form form : forms) {
            fixtures::TempDir game;
            const Bytes file = fixtures::list_shape_file(shape, kFileBytes, form);
            game.write_file(form == fixtures::Form::Fxf ? "yub/achievementDesc.fxf" : "yub/achievementDesc.xtx",
                            ByteView(file));
            const auto vfs = Vfs::open(game.path());
            ASSERT_TRUE(vfs);
            fixtures::HeapMeter meter;
            const auto list = gallery_modes::load_text_list(*vfs, "yub\\achievementDesc");
            ASSERT_TRUE(list);
            EXPECT_GT(list->size(), 0u);
            EXPECT_LE(meter.peak_bytes(), 3 * file.size()) << fixtures::list_shape_name(shape);
        }
    }
}

}  // namespace
}  // namespace corvale
