#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "corvale/archive/vfs.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/temp_dir.hpp"

namespace corvale {
namespace {

namespace fs = std::filesystem;
using fixtures::TempDir;

// A name of `length` bytes that starts with the number, so that names differ early.
std::string long_name(std::size_t number, std::size_t length, std::string_view extension) {
    std::string name = std::to_string(number) + "_";
    name.resize(length - extension.size(), 'n');
    name += extension;
    return name;
}

// The loose index of a game folder of many files with long names costs a small multiple of the
// bytes of the paths it lists, in the shapes that give an entry the most keys (a picture in an
// overlay has three) and that keep the most folders waiting to be walked.
TEST(VfsLooseMemory, IndexCostsInProportionToTheListedPaths) {
    struct Shape {
        const char* label;
        const char* folder;  // where the files lie, below the game folder
        bool folder_each;    // every file in a folder of its own, all waiting at once
        // A name the seventh file is asked for by: these around its stem.
        const char* before;
        const char* after;
    };
    const Shape shapes[] = {
        {"pictures", "Mai/Bg", false, "BG\\", ".DWQ"},
        {"overlay pictures", "patch/DWQ/ev", false, "dwq/EV/", ".png"},
        {"a folder a file", "mai", true, "other/", ".dwq"},
    };
    constexpr std::size_t kFiles = 1500;
    constexpr std::size_t kNameBytes = 240;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.label);
        TempDir dir;
        std::size_t listed = 0;
        std::string wanted;
        for (std::size_t i = 0; i < kFiles; ++i) {
            std::string path = shape.folder;
            if (shape.folder_each) {
                path += '/';
                path += long_name(i, kNameBytes, "");
                listed += path.size();
            }
            path += '/';
            path += long_name(i, kNameBytes, ".png");
            listed += path.size();
            dir.write_file(path, "");
            if (i == 7) wanted = path;
        }

        fixtures::HeapMeter meter;
        const LooseIndex index = vfs::scan_loose_files(dir.path());
        const std::uint64_t peak = meter.peak_bytes();
        EXPECT_LE(peak, 3 * listed) << "peak " << peak << " for " << listed << " listed bytes";

        std::string stem = long_name(7, kNameBytes, ".png");
        stem.resize(stem.size() - 4);
        const auto found = index.resolve(shape.before + stem + shape.after);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->lexically_relative(dir.path()).generic_string(), wanted);
    }
}

}  // namespace
}  // namespace corvale
