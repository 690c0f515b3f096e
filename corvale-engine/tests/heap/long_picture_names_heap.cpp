// Picture names longer than the Vfs's name limit: no path of one can be found, so a search for it
// builds none of them (each would be a copy of the name) and only reports each path missing by its
// start and length, as reading it would. A screen whose settings name such a background holds the
// name at most once beside the settings, also while it is entered again.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../gallery_rig.hpp"
#include "../screen_rig.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/list_shapes.hpp"
#include "corvale/fixtures/repeated_text.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "picture_searches.hpp"

namespace corvale {
namespace {

constexpr std::size_t kLength = std::size_t{1} << 20;

TEST(LongPictureNameHeap, ASearchBuildsNoPathAndReportsEachAsReadingItWould) {
    struct Name {
        const char* what;
        std::string text;
    };
    const Name names[] = {
        {"one letter", std::string(kLength, 'b')},
        // The separator decides the paths' shape although no record shows it.
        {"separator far inside", std::string(300, 'c') + "\\" + std::string(kLength, 'c')},
        {"separator near the end", std::string(kLength, 'c') + "/x"},
        // Three-byte characters: the kept start and end cut through them.
        {"katakana", fixtures::repeated_text("\xE3\x82\xA2", kLength)},
        {"full-width spaces around", "\xE3\x80\x80" + fixtures::repeated_text("\xE3\x82\xA2", kLength) + "\xE3\x80\x80 "},
        // Spaces left before a dropped ending, which the resolved path trims again.
        {"spaces before .dwq", std::string(kLength, 'e') + "   .dwq"},
        {"mixed-case ending", "sys\\" + std::string(kLength, 'f') + ".Dwq"},
        {"leading dots", "../" + std::string(kLength, 'g')},
    };
    fixtures::TempDir game;
    for (const testing::PictureSearch& s : testing::picture_searches()) {
        for (const Name& name : names) {
            const auto vfs = Vfs::open(game.path());
            ASSERT_TRUE(vfs);
            {
                fixtures::HeapMeter meter;
                EXPECT_FALSE(s.load(*vfs, name.text)) << s.what << ", " << name.what;
                EXPECT_LE(meter.peak_bytes(), name.text.size() / 16) << s.what << ", " << name.what;
            }
            // The records reading each whole path leaves.
            const auto reference = Vfs::open(game.path());
            ASSERT_TRUE(reference);
            for (const std::string& path : s.paths(name.text)) EXPECT_FALSE(reference->read(path));
            EXPECT_EQ(vfs->take_missing(), reference->take_missing()) << s.what << ", " << name.what;
        }
    }
}

TEST(LongPictureNameHeap, AScreenHoldsALongBackgroundNameAtMostOnce) {
    struct Screen {
        const char* file;
        const char* key;
        std::function<void(testing::ScreenRig&)> enter;
        // What the screen keeps of the name beyond the settings: the gallery keeps its name.
        std::uint64_t copies;
    };
    const Screen screens[] = {
        {"init/title.xtx", "filenamebg", [](testing::ScreenRig& r) { testing::enter(r.core().title, r); }, 0},
        {"init/messageWindow.xtx", "filenameWindow",
         [](testing::ScreenRig& r) { testing::enter(r.core().print_message, r); }, 0},
        {"init/omake.xtx", "filenamebg", [](testing::ScreenRig& r) { testing::enter(testing::galleries(r).omake, r); }, 1},
    };
    for (const Screen& screen : screens) {
        testing::ScreenRig rig;
        const Bytes file = fixtures::list_shape_file(fixtures::ListShape::OneAsciiValue, kLength, fixtures::Form::Xtx,
                                                     screen.key);
        rig.game.write(screen.file, ByteView(file));
        rig.build();
        fixtures::HeapMeter meter;
        // Entered again, the screen lets its last settings go before it reads the file anew.
        screen.enter(rig);
        screen.enter(rig);
        // The settings: the file's bytes and a small index.
        EXPECT_LE(meter.peak_bytes(), (screen.copies + 1) * file.size() + file.size() / 4) << screen.file;
    }
}

}  // namespace
}  // namespace corvale
