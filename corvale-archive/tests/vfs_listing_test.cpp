// The game folder's search on disk under a listing scope: the same answers as the walk, each
// folder listed once however many names are missed in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/archive/vfs.hpp"
#include "corvale/fixtures/pack_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"

namespace corvale {
namespace {

using fixtures::TempDir;

// "m12" and the like (std::to_chars: g++ 12 warns wrongly on a literal plus std::to_string).
std::string numbered(std::string_view head, std::size_t i) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
    std::string text(head);
    text.append(digits, end);
    return text;
}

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
            const std::string name = numbered("PICT/Sys/b", static_cast<std::size_t>(i)) + ".bin";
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

// The paths a picture name without folders is tried under.
std::vector<std::string> picture_paths(const std::string& name) {
    const std::string two = name.size() > 1 ? name.substr(0, 2) : "";
    return {"dwq\\sys\\" + name + ".dwq", "dwq\\" + name + ".dwq", two.empty() ? "dwq\\" + name + ".dwq" : "dwq\\" + two + "\\" + name + ".dwq",
            "dwq\\ta\\" + name + ".dwq", "dwq\\bg\\" + name + ".dwq", "dwq\\ev\\" + name + ".dwq", name + ".dwq"};
}

TEST(VfsPictureStems, FalseOnlyWhenEveryPathMisses) {
    TempDir dir;
    dir.write_file("dwq/sys/Button.dwq", "disk");
    dir.write_file("Far/Away/DEEP.DWQ", "deep");  // no candidate reaches it: a stem is enough
    dir.write_file("mai/bg/loose01.png", "loose");
    dir.write_file("patch/dwq/over.dwq", "overlay");
    dir.write_file("dwq/sys/notes.txt", "not a picture");
    const fixtures::GpkPack bg = fixtures::gpk_pack({{"packed", Bytes{1, 2}}});
    dir.write_file("dwq/bg.gtb", bg.gtb);
    dir.write_file("dwq/bg.gpk", bg.gpk);
    dir.write_file("iospack.yub", fixtures::yub_pack({{"dwq\\sys", {{"Yubbed.DWQ", Bytes{3}}}}}));
    const auto vfs = Vfs::open(dir.path());
    ASSERT_TRUE(vfs);

    struct Case {
        const char* stem;
        bool may_hold;
    };
    const Case cases[] = {
        {"button", true}, {"deep", true},   {"loose01", true}, {"over", true},  {"packed", true},
        {"yubbed", true}, {"notes", false}, {"missing", false}, {"loose", false}, {"", false},
    };
    EXPECT_TRUE(vfs->may_hold_picture("missing")) << "no scope: no answer but true";
    const vfs::ListingScope scope(*vfs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        EXPECT_EQ(vfs->may_hold_picture(c.stem), c.may_hold);
        if (c.may_hold) continue;
        for (const std::string& path : picture_paths(c.stem)) EXPECT_FALSE(vfs->exists(path)) << path;
    }
    // The ones that can be found are.
    EXPECT_EQ(answer(*vfs, "dwq\\sys\\BUTTON.dwq").read, "disk");
    EXPECT_EQ(answer(*vfs, "dwq\\sys\\yubbed.dwq").read, "\x03");
    EXPECT_TRUE(vfs->exists("dwq\\bg\\packed.dwq"));
    EXPECT_TRUE(vfs->exists("dwq\\bg\\loose01.dwq"));
    EXPECT_TRUE(vfs->exists("dwq\\over.dwq"));
}

TEST(VfsPictureStems, OfAPathNameWhatEverySourceFindsForIt) {
    // Paths of every form a picture name with folders gives: whatever a source finds for one is
    // held under one of its stems, though for some forms that is not the last piece's.
    TempDir dir;
    dir.write_file("Sub/Deep/BTN.DWQ", "disk");
    dir.write_file("ends/.dwq", "a file named as the extension alone");
    dir.write_file("mai/bg/loose01.png", "loose");
    dir.write_file("patch/x/over.dwq", "overlay");
    const fixtures::GpkPack bg = fixtures::gpk_pack({{"packed", Bytes{1, 2}}});
    dir.write_file("dwq/bg.gtb", bg.gtb);
    dir.write_file("dwq/bg.gpk", bg.gpk);
    dir.write_file("iospack.yub", fixtures::yub_pack({{"dwq\\sys", {{"Yubbed.DWQ", Bytes{3}}}}}));
    const auto vfs = Vfs::open(dir.path());
    ASSERT_TRUE(vfs);

    struct Case {
        std::string path;
        bool named;
        std::vector<std::string> stems;  // in any order
        bool found;
        bool may_hold;  // under one of the stems: always when found
    };
    const Case cases[] = {
        {"sub\\deep\\BTN.dwq", true, {"btn"}, true, true},
        {"sub/x/../deep/btn.DWQ", true, {"btn"}, true, true},
        {"x\\over.dwq", true, {"over"}, true, true},
        {"dwq\\sys\\yubbed.dwq", true, {"yubbed"}, true, true},
        // A last piece of nothing or "." before the extension: the disk takes it as it is, the
        // loose index and the packs the piece before it.
        {"x\\packed\\.dwq", true, {"", "packed"}, true, true},
        {"x\\packed\\..dwq", true, {".", "packed"}, true, true},
        {"dwq\\bg\\loose01/.DWQ", true, {"", "loose01"}, true, true},
        {"ends\\.dwq", true, {"", "ends"}, true, true},
        // A stem says what may be found, not where: "ends/.dwq" holds the empty one.
        {"dwq/.dwq", true, {"", "dwq"}, false, true},
        {"dwq/x/..dwq", true, {".", "x"}, false, false},
        // Without a separator, the keys drop the white space the disk keeps.
        {"  Lead.dwq", true, {"  lead", "lead"}, false, false},
        {"notes.txt", false, {}, false, false},
        {std::string(vfs::kMaxNameBytes, 'a') + ".dwq", true, {}, false, false},
    };
    const vfs::ListingScope scope(*vfs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 40));
        std::vector<std::string> stems;
        EXPECT_EQ(vfs::picture_stems_of(c.path, stems), c.named);
        if (!c.named) continue;
        std::vector<std::string> expected = c.stems;
        std::sort(stems.begin(), stems.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(stems, expected);
        const bool may_hold = std::any_of(stems.begin(), stems.end(), [&](const std::string& stem) { return vfs->may_hold_picture(stem); });
        EXPECT_EQ(vfs->exists(c.path), c.found);
        EXPECT_EQ(may_hold, c.may_hold);
    }
}

TEST(VfsPictureStems, GatheredForSeveralPathsAsEachGivesThem) {
    // The paths of one name end alike; where the end does not decide the stems alone (the start
    // of a key is dropped, or a leading "dwq" folder is), each path still counts.
    const std::vector<std::vector<std::string>> groups = {
        {"dwq\\x\\n1\\.dwq", "x\\n1\\.dwq", "dwq\\sys\\x\\n1\\.dwq", "x\\n1\\.dwq"},
        {"dwq\\dwq\\.dwq", "dwq\\.dwq", "dwq\\sys\\dwq\\.dwq"},
        {"dwq\\ \\..dwq", " \\..dwq", "dwq\\sys\\ \\..dwq"},
        {"dwq\\a\\.\\.dwq", "a\\.\\.dwq", "\\a\\.\\.dwq", "dwq\\sys\\a\\.\\.dwq"},
        {"dwq\\Btn.dwq", "Btn.dwq", "  btn.DWQ", "dwq\\sys\\BTN.dwq"},
        {"x\\dwq\\.dwq", " \\dwq\\.dwq", "\\\\dwq\\.dwq", "x\\dwq\\..dwq", " \\dwq\\..dwq"},
    };
    for (const auto& paths : groups) {
        SCOPED_TRACE(paths.front());
        vfs::PictureStems gathered;
        std::vector<std::string> each;
        for (const std::string& path : paths) {
            ASSERT_TRUE(gathered.add(path));
            ASSERT_TRUE(vfs::picture_stems_of(path, each));
        }
        std::vector<std::string> all = gathered.stems();
        std::sort(all.begin(), all.end());
        std::sort(each.begin(), each.end());
        EXPECT_EQ(all, each);
    }
}

TEST(VfsMissedReads, SameRecordsAsTheReads) {
    // Runs of missed names recorded at once leave the records as reading each name would: the
    // names reported once (at most 256) and the last 32 queued, in order.
    struct Case {
        const char* what;
        std::size_t runs;
        std::size_t read_before;  // names read (and missed) one by one before the runs
        bool repeat;              // runs that name what earlier ones did
    };
    const Case cases[] = {
        {"a few runs while names may still be reported", 5, 0, false},
        {"runs across the end of the reported names", 60, 20, false},
        {"long runs after it", 400, 300, false},
        {"runs of names reported already, among new ones", 300, 0, true},
    };
    TempDir dir;
    dir.write_file("dwq/sys/real.dwq", "real");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto by_reads = Vfs::open(dir.path());
        const auto at_once = Vfs::open(dir.path());
        ASSERT_TRUE(by_reads && at_once);
        const auto names_of = [&](std::size_t k) {
            std::vector<std::string> names = picture_paths(numbered("m", c.repeat ? k % 40 : k));
            names.push_back(numbered("../climbs/", k));     // never recorded
            names.push_back(numbered(std::string(2000, 'x'), k));  // recorded cut
            return names;
        };
        for (std::size_t i = 0; i < c.read_before; ++i) {
            for (const Vfs* vfs : {&*by_reads, &*at_once}) EXPECT_FALSE(vfs->read(numbered("before/", i)));
        }
        for (std::size_t k = 0; k < c.runs; ++k) {
            for (const std::string& name : names_of(k)) EXPECT_FALSE(by_reads->read(name));
        }
        std::size_t asked = 0;
        at_once->record_missed_reads(c.runs, [&](std::size_t k) {
            ++asked;
            return names_of(k);
        });
        EXPECT_EQ(at_once->recent_missing(), by_reads->recent_missing());
        EXPECT_EQ(at_once->take_missing(), by_reads->take_missing());
        // A name reported already is not queued again, alike.
        for (const Vfs* vfs : {&*by_reads, &*at_once}) EXPECT_FALSE(vfs->read("dwq\\sys\\m1.dwq"));
        EXPECT_EQ(at_once->take_missing(), by_reads->take_missing());
        // Long runs after the reported names are full are mostly never asked for.
        if (c.runs >= 300 && !c.repeat) {
            EXPECT_LT(asked, c.runs / 4);
        }
    }
}

}  // namespace
}  // namespace corvale
