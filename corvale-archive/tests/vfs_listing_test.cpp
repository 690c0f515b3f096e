// The game folder's search on disk under a listing scope: the same answers as the walk, each
// folder listed once however many names are missed in it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "corvale/archive/vfs.hpp"
#include "corvale/fixtures/temp_dir.hpp"

namespace corvale {
namespace {

using fixtures::TempDir;

// What a read, a look-up and the case-ignoring search make of a name.
struct Answer {
    std::string read;  // the bytes, or "missing"
    bool exists = false;
    bool located = false;
    std::string resolved;  // resolve_case_insensitive's path below the game folder

    bool operator==(const Answer&) const = default;
};

Answer answer(const Vfs& vfs, std::string_view name) {
    Answer a;
    const auto bytes = vfs.read(name);
    a.read = bytes ? std::string(bytes->begin(), bytes->end()) : "missing";
    a.exists = vfs.exists(name);
    a.located = vfs.locate(name).has_value();
    if (const auto path = vfs.resolve_case_insensitive(name)) a.resolved = path->lexically_relative(vfs.root()).string();
    return a;
}

class VfsListing : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.write_file("Pict/Sys/Button.Bin", "button");
        dir_.write_file("pict/other.bin", "other");
        dir_.write_file("notes.txt", "notes");
        dir_.make_link("pict/gone.bin", dir_.path() / "nowhere");
        dir_.make_link("pict/linked.bin", dir_.path() / "notes.txt");
    }
    TempDir dir_;
};

TEST_F(VfsListing, SameAnswersAsTheWalk) {
    const auto vfs = Vfs::open(dir_.path());
    ASSERT_TRUE(vfs);
    const std::string_view names[] = {
        "Pict/Sys/Button.Bin",   // as on disk
        "pict\\sys\\button.bin", // other case, other separator
        "PICT/SYS/BUTTON.BIN",
        "pict/OTHER.bin",        // "pict" is there as listed: no case folding needed for it
        "pict/missing.bin",      // a miss in a folder that lists
        "nofolder/x.bin",        // a miss in a folder that is not there
        "notes.txt/x",           // a file taken for a folder
        "pict/gone.bin",         // a link to nothing
        "PICT/LINKED.BIN",       // a link to a file
        "/pict/other.bin",       // a leading separator
        "pict/../notes.txt",
        "../notes.txt",          // above the game folder
        "",
    };
    for (std::string_view name : names) {
        SCOPED_TRACE(std::string(name));
        const Answer walked = answer(*vfs, name);
        const vfs::ListingScope scope(*vfs);
        EXPECT_EQ(answer(*vfs, name), walked);
    }
    // Found through the scope (so the equal answers above are not all misses): "Pict" and
    // "pict" are two folders, and a piece named exactly is taken before a folded one.
    const vfs::ListingScope scope(*vfs);
    EXPECT_EQ(answer(*vfs, "Pict/sys/button.bin").read, "button");
    EXPECT_EQ(answer(*vfs, "pict/sys/button.bin").read, "missing");
    EXPECT_EQ(answer(*vfs, "pict\\OTHER.BIN").read, "other");
    EXPECT_EQ(answer(*vfs, "pict/LINKED.bin").read, "notes");
}

TEST_F(VfsListing, MissesListEachFolderOnce) {
    const auto vfs = Vfs::open(dir_.path());
    ASSERT_TRUE(vfs);
    constexpr int kNames = 200;
    const auto miss_all = [&] {
        for (int i = 0; i < kNames; ++i) {
            const std::string name = "PICT/Sys/b" + std::to_string(i) + ".bin";
            EXPECT_FALSE(vfs->read(name));
            EXPECT_FALSE(vfs->locate(name));
        }
    };
    const std::size_t before = vfs::folder_listings();
    miss_all();
    // Without a scope every miss walks the folders again.
    EXPECT_GE(vfs::folder_listings() - before, std::size_t{kNames});

    const std::size_t scoped_before = vfs::folder_listings();
    {
        const vfs::ListingScope scope(*vfs);
        miss_all();
    }
    // The game folder, "Pict" and "Pict/Sys": once each.
    EXPECT_LE(vfs::folder_listings() - scoped_before, std::size_t{3});
}

TEST_F(VfsListing, ScopeOfAnotherVfsLeavesThisOneLive) {
    const auto vfs = Vfs::open(dir_.path());
    const auto other = Vfs::open(dir_.path());
    ASSERT_TRUE(vfs && other);
    const vfs::ListingScope scope(*other);
    // A file written after the other's scope began is seen by this Vfs's walk...
    dir_.write_file("pict/new.bin", "new");
    EXPECT_EQ(answer(*vfs, "PICT/NEW.BIN").read, "new");
    // ...and by the other's scope too when its folder was not listed before.
    EXPECT_EQ(answer(*other, "PICT/NEW.BIN").read, "new");
}

}  // namespace
}  // namespace corvale
