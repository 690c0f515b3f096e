/*
 * Builds small game folders in temporary directories, mounts them with Vfs::open and checks what
 * the mount holds: the loose picture and overlay maps, the ordered list of picture packs, the
 * platform pack, or the error of a refused mount. Each mount test lays out its files first, opens
 * the folder, then compares keys with the paths that won them, so it is precedence that is tested
 * rather than file contents. The name helpers are checked directly, without a disk. No state is
 * shared between tests, as each makes its own folder. The disk must tell "MAI/BG" from "MAI/bg"
 * and must allow links and a FIFO.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "corvale/archive/vfs.hpp"
#include "corvale/fixtures/pack_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"

namespace corvale {
namespace {

namespace fs = std::filesystem;
using fixtures::TempDir;

// The file a key leads to, relative to the game folder ("" when the key is absent).
std::string entry(const TempDir& dir, const LooseIndex::Map& map, const std::string& key) {
    const auto it = map.find(key);
    if (it == map.end()) return "";
    // Works on the path's text and follows no links, so a picture indexed through a linked folder
    // shows the link's name, not that of its target.
    return it->second.lexically_relative(dir.path()).generic_string();
}

TEST(VfsNames, PictureExtensionFilter) {
    struct Case {
        const char* name;
        bool allow_none;
        bool accepted;
    };
    // A name that only starts with a dot has no extension to std::filesystem, so ".png" passes
    // just where none is allowed. "a." does have one, the lone dot, and fails even there. An
    // extension that is not valid text ("\xFF") is treated as none: its two rows differ only by
    // allow_none.
    const Case cases[] = {
        {"a.png", false, true},  {"a.PNG", false, true},   {"a.JpEg", false, true}, {"a.mai", false, true},
        {"a.bmp", false, true},  {"a.dwq", false, true},   {"a.jpg", false, true},  {"a.gif", false, false},
        {"a", false, false},     {"a", true, true},        {"a.", true, false},     {".png", true, true},
        {".png", false, false},  {"a.b.png", false, true}, {"a.\xFF", true, true},  {"a.\xFF", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vfs::accept_extension(fs::path("dir") / c.name, c.allow_none), c.accepted) << c.name;
    }
}

TEST(VfsNames, StripPictureExtension) {
    // One extension at most comes off: "a.png.dwq" keeps its ".png". An unlisted one such as
    // ".gif" stays, as does a name that would be left empty.
    const std::pair<const char*, const char*> cases[] = {
        {"bg/bg01.png", "bg/bg01"}, {"a.png.dwq", "a.png"}, {"A.JPEG", "A"}, {".png", ".png"},
        {"a.gif", "a.gif"},         {"png", "png"},         {"\xE3\x81\x82.mai", "\xE3\x81\x82"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(vfs::strip_picture_extension(in), out) << in;
}

TEST(VfsMount, RootMustBeAFolder) {
    TempDir dir;
    const fs::path file = dir.write_file("game", "not a folder");
    // A root that exists but is a file must fail just as one that does not exist, with the same
    // kind and the path as it was given.
    for (const fs::path& root : {file, dir.path() / "missing"}) {
        const auto vfs = Vfs::open(root);
        ASSERT_FALSE(vfs);
        EXPECT_EQ(vfs.error().kind(), EngineError::Kind::InvalidGameRoot);
        EXPECT_EQ(vfs.error().display(), "invalid game root: " + root.string());
    }
}

TEST(VfsMount, EmptyGameFolder) {
    TempDir dir;
    const auto vfs = Vfs::open(dir.path());
    ASSERT_TRUE(vfs);
    EXPECT_TRUE(vfs->loose().picture_keys.empty());
    EXPECT_TRUE(vfs->loose().overlay_files.empty());
    EXPECT_TRUE(vfs->packs().empty());
    EXPECT_FALSE(vfs->platform_pack());
    // "loose" is listed even when the index behind it is empty, so the list of sources is never
    // empty here.
    EXPECT_EQ(vfs->source_names(), std::vector<std::string>{"loose"});
}

TEST(VfsMount, LooseIndexPrecedence) {
    TempDir dir;
    // Holds clashes on purpose: "x" exists under "MAI", "Png" and "dwq", "spt/start.spt" under
    // "cn" and "patch", and "sys/a" under "MAI" and "patch/dwq". "BG" and "bg" must stay two
    // folders, which takes a case-sensitive disk.
    for (const char* path : {
             "MAI/BG/Bg01.png", "MAI/bg/bg01.dwq", "MAI/a/x.mai", "MAI/b/x.mai", "MAI/x.mai", "MAI/logo",
             "MAI/file.", "MAI/.png", "MAI/sys/a.mai", "MAI/notes.txt",
             "Png/x.png", "Png/only.png", "Png/p.dwq", "Png/plainname",
             "#Project/DWQ/proj.dwq", "#Project/dwq/proj2.bmp",
             "dwq/top.dwq", "dwq/top.png", "dwq/x.jpg",
             "cn/spt/start.spt", "patch/spt/start.spt", "patch/spt/other.spt", "chs/Spt/Extra.SPT",
             "patch/dwq/sys/a.dwq", "patch/dwq/sys/a.png", "patch/dwq/ov/new.png",
         }) {
        dir.write_file(path, path);
    }
    const auto vfs = Vfs::open(dir.path());
    ASSERT_TRUE(vfs);
    const LooseIndex& loose = vfs->loose();

    struct Case {
        const LooseIndex::Map* map;
        const char* key;
        // An empty string here means the key must be absent, as that is what entry() returns then.
        const char* file;
    };
    // Picture keys drop the source folder and the extension, overlay keys only the overlay folder:
    // "patch/dwq/ov/new.png" is the picture "ov/new", while "patch/dwq/sys/a.dwq" is the overlay
    // file "dwq/sys/a.dwq". What is accepted depends on the folder: a bare name counts in "MAI"
    // ("logo") but not in "Png" ("plainname"). A ".dwq" counts in "MAI" and "#Project/DWQ" but not
    // in "Png" ("p"), and in "dwq" the key "top" goes to the .png although "top.dwq" sorts first.
    const Case cases[] = {
        // "BG/Bg01.png" has the same key; sub-folders are walked in descending byte order, so
        // "bg" (0x62) comes before "BG" (0x42).
        {&loose.picture_keys, "bg/bg01", "MAI/bg/bg01.dwq"},
        {&loose.picture_keys, "a/x", "MAI/a/x.mai"},
        {&loose.picture_keys, "b/x", "MAI/b/x.mai"},
        {&loose.picture_stems, "x", "MAI/x.mai"},  // files of a folder come before its sub-folders
        {&loose.picture_keys, "x", "MAI/x.mai"},
        {&loose.picture_keys, "logo", "MAI/logo"},
        {&loose.picture_keys, "file.", ""},
        {&loose.picture_keys, "file", ""},
        {&loose.picture_keys, ".png", "MAI/.png"},
        {&loose.picture_keys, "notes.txt", ""},
        {&loose.picture_keys, "only", "Png/only.png"},
        {&loose.picture_keys, "p", ""},
        {&loose.picture_keys, "plainname", ""},
        {&loose.picture_keys, "proj", "#Project/DWQ/proj.dwq"},
        {&loose.picture_keys, "proj2", "#Project/dwq/proj2.bmp"},
        {&loose.picture_keys, "top", "dwq/top.png"},
        {&loose.overlay_files, "spt/start.spt", "cn/spt/start.spt"},
        {&loose.overlay_files, "spt/other.spt", "patch/spt/other.spt"},
        {&loose.overlay_files, "spt/extra.spt", "chs/Spt/Extra.SPT"},
        {&loose.overlay_files, "dwq/sys/a.dwq", "patch/dwq/sys/a.dwq"},
        {&loose.picture_keys, "sys/a", "MAI/sys/a.mai"},
        {&loose.picture_keys, "ov/new", "patch/dwq/ov/new.png"},
        {&loose.picture_stems, "new", "patch/dwq/ov/new.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(entry(dir, *c.map, c.key), c.file) << c.key;
    // Normalising a stored key once more must change nothing; a key with a capital or a backslash
    // left in it would fail here.
    for (const auto& [key, path] : loose.picture_keys) {
        EXPECT_EQ(key, vfs::lookup_key(key)) << "keys are lower case with '/'";
    }
}

TEST(VfsMount, SameKeyInOneFolderPrefersTheNameSortedFirst) {
    TempDir dir;
    // The .png is written first, so the .dwq can't win by order of creation; it wins because
    // "bg01.dwq" sorts before "bg01.png".
    dir.write_file("mai/bg/bg01.png", "png");
    dir.write_file("mai/bg/bg01.dwq", "dwq");
    dir.write_file("mai/a/y.mai", "a");
    dir.write_file("mai/b/y.mai", "b");
    const auto vfs = Vfs::open(dir.path());
    ASSERT_TRUE(vfs);
    EXPECT_EQ(entry(dir, vfs->loose().picture_keys, "bg/bg01"), "mai/bg/bg01.dwq");
    // The full keys "a/y" and "b/y" do not clash; only the shared stem "y" has to choose between
    // the two files.
    EXPECT_EQ(entry(dir, vfs->loose().picture_stems, "y"), "mai/b/y.mai");  // "b" is walked before "a"
}

TEST(VfsMount, SymlinkLoopsEnd) {
    TempDir dir;
    dir.write_file("mai/a/pic.png", "x");
    // "mai/a/loop" leads back to "mai", so a walk without a bound would go on through
    // mai/a/loop/a/loop and so forth. The first thing tested is that the open returns at all.
    fs::create_directory_symlink(dir.path() / "mai", dir.path() / "mai/a/loop");
    dir.write_file("cn/spt/a.spt", "x");
    fs::create_directory_symlink(dir.path() / "cn", dir.path() / "cn/self");
    const auto vfs = Vfs::open(dir.path());
    ASSERT_TRUE(vfs);
    EXPECT_EQ(entry(dir, vfs->loose().picture_keys, "a/pic"), "mai/a/pic.png");
    EXPECT_EQ(entry(dir, vfs->loose().overlay_files, "spt/a.spt"), "cn/spt/a.spt");
}

// An entry's kind comes from the folder listing where it can; links are followed as a lookup by
// path would follow them, and what is neither a file nor a folder is passed over.
TEST(VfsMount, LinksCountAsWhatTheyPointAt) {
    TempDir dir;
    dir.write_file("elsewhere/pictures/linked.png", "x");
    dir.write_file("elsewhere/single.png", "x");
    dir.write_file("mai/plain.png", "x");
    fs::create_directory_symlink(dir.path() / "elsewhere/pictures", dir.path() / "mai/via_folder_link");
    fs::create_symlink(dir.path() / "elsewhere/single.png", dir.path() / "mai/file_link.png");
    fs::create_symlink(dir.path() / "nowhere.png", dir.path() / "mai/dangling.png");
    // A FIFO with an accepted extension: its name alone would get it indexed, so only the check of
    // its kind keeps it out. Opening one to read would normally block until a writer came.
    ASSERT_EQ(::mkfifo((dir.path() / "mai/fifo.png").c_str(), 0600), 0);
    const auto vfs = Vfs::open(dir.path());
    ASSERT_TRUE(vfs);
    const LooseIndex& loose = vfs->loose();
    EXPECT_EQ(entry(dir, loose.picture_keys, "plain"), "mai/plain.png");
    EXPECT_EQ(entry(dir, loose.picture_keys, "file_link"), "mai/file_link.png");
    // The key is made from the link's name, as is the path; "elsewhere" itself is not a picture
    // folder.
    EXPECT_EQ(entry(dir, loose.picture_keys, "via_folder_link/linked"), "mai/via_folder_link/linked.png");
    EXPECT_FALSE(loose.picture_keys.contains("dangling"));
    EXPECT_FALSE(loose.picture_keys.contains("fifo"));
    // A bare name is accepted for a file in this folder, so this shows that a link to a folder is
    // not taken for such a file.
    EXPECT_FALSE(loose.picture_keys.contains("via_folder_link"));
}

TEST(VfsMount, LooseScanStopsAtItsLimits) {
    {
        // A chain of folders deeper than any game: what lies above the limit is indexed.
        TempDir dir;
        std::string deep = "mai";
        // Runs once more than the limit, so the last folder lies one level too deep. With a limit
        // of 3, "reachable.png" would go into mai/d/d/d and "too_deep.png" into mai/d/d/d/d.
        for (std::size_t i = 0; i <= vfs::kLooseScanMaxDepth; ++i) {
            deep += "/d";
            if (i == vfs::kLooseScanMaxDepth - 1) dir.write_file(deep + "/reachable.png", "x");
        }
        dir.write_file(deep + "/too_deep.png", "x");
        dir.write_file("mai/top.png", "x");
        const auto vfs = Vfs::open(dir.path());
        ASSERT_TRUE(vfs);
        // The flag says that something was left out, not that the index is unusable: the names
        // above the limit are still there.
        EXPECT_TRUE(vfs->loose().scan_stopped);
        EXPECT_TRUE(vfs->loose().picture_stems.contains("top"));
        EXPECT_TRUE(vfs->loose().picture_stems.contains("reachable"));
        EXPECT_FALSE(vfs->loose().picture_stems.contains("too_deep"));
    }
    {
        // A picture folder that links to the top of the file system, with a small limit.
        TempDir dir;
        dir.write_file("mai/a.png", "x");
        fs::create_directory_symlink("/", dir.path() / "mai/root");
        dir.write_file("png/b.png", "x");
        // Calls the scan directly to pass a small entry limit. The machine's own file system has
        // to offer enough entries below "/" to use it up, or the count and the flag would differ.
        const LooseIndex index = vfs::scan_loose_files(dir.path(), 2000);
        EXPECT_TRUE(index.scan_stopped);
        EXPECT_EQ(index.scanned_entries, 2000u);
        EXPECT_TRUE(index.picture_keys.contains("a"));  // a folder's files come before its sub-folders
        EXPECT_FALSE(index.picture_keys.contains("b"));  // the scan stopped before "png"
    }
    {
        TempDir dir;
        dir.write_file("mai/a/b/c.png", "x");
        const auto vfs = Vfs::open(dir.path());
        ASSERT_TRUE(vfs);
        EXPECT_FALSE(vfs->loose().scan_stopped);
        // Folders count as entries too: "a", "b" and "c.png" make 3, while the starting folder
        // "mai" is not counted.
        EXPECT_EQ(vfs->loose().scanned_entries, 3u);
    }
}

TEST(VfsMount, PlatformPackOnlyUnderItsExactName) {
    const Bytes pack = fixtures::yub_pack({{"spt", {{"a.spt", Bytes{1}}}}});
    {
        TempDir dir;
        dir.write_file("IOSPACK.YUB", pack);
        // The exact name is taken by a folder and the right bytes lie under another case; neither
        // may serve as the platform pack.
        dir.make_dir("iospack.yub");
        const auto vfs = Vfs::open(dir.path());
        ASSERT_TRUE(vfs);
        EXPECT_FALSE(vfs->platform_pack());
    }
    {
        TempDir dir;
        dir.write_file("iospack.yub", pack);
        const auto vfs = Vfs::open(dir.path());
        ASSERT_TRUE(vfs);
        ASSERT_TRUE(vfs->platform_pack());
        EXPECT_EQ(vfs->source_names(), (std::vector<std::string>{"iospack.yub", "loose"}));
    }
    {
        // A present but broken platform pack fails the mount.
        TempDir dir;
        // Cut after 100 bytes, the pack ends too early and gives an I/O error; the complete pack
        // below, with a bad header size, gives a format error instead. Either one refuses the
        // whole mount, unlike a damaged picture pack, which is merely left out.
        dir.write_file("iospack.yub", Bytes(pack.begin(), pack.begin() + 100));
        const auto vfs = Vfs::open(dir.path());
        ASSERT_FALSE(vfs);
        EXPECT_EQ(vfs.error().kind(), EngineError::Kind::Io);
        dir.write_file("iospack.yub", fixtures::yub_pack({}, 10));
        const auto bad = Vfs::open(dir.path());
        ASSERT_FALSE(bad);
        EXPECT_EQ(bad.error().display(), "invalid binary format (iospack.yub): header size too small: 10");
    }
}

TEST(VfsMount, PlatformPackWithRepeatedAndSameNamedFolders) {
    // Both make a valid pack: the chunk of "spt" listed twice, and a second folder "SPT".
    const std::vector<fixtures::YubFolderEntry> folders = {
        {"spt", {{"start.spt", Bytes{1, 2}}}},
        {"SPT", {{"other.spt", Bytes{3}}}},
    };
    TempDir dir;
    dir.write_file("iospack.yub", fixtures::yub_pack_listing(folders, {0, 1, 0}));
    const auto vfs = Vfs::open(dir.path());
    ASSERT_TRUE(vfs) << vfs.error().display();
    // Counts the listed entries, not the distinct folders: the listing {0, 1, 0} gives 3 from two
    // chunks.
    EXPECT_EQ(vfs->platform_pack()->index.folder_count(), 3u);
    EXPECT_EQ(vfs->read("spt\\start.spt").value(), (Bytes{1, 2}));
    EXPECT_FALSE(vfs->exists("spt\\other.spt"));  // only the first folder of a name is searched
}

TEST(VfsPacks, StripLanguageSuffix) {
    // The second value is what the suffix adds to a pack's priority. Digits before the suffix stay
    // in the name, as "ev01" shows, and a suffix counts only at the very end and with something
    // before it.
    EXPECT_EQ(vfs::strip_language_suffix("bg_cn"), (std::pair<std::string, std::uint32_t>{"bg", 1000}));
    EXPECT_EQ(vfs::strip_language_suffix("ev01-patch"), (std::pair<std::string, std::uint32_t>{"ev01", 1000}));
    EXPECT_EQ(vfs::strip_language_suffix("_cn"), std::nullopt);
    EXPECT_EQ(vfs::strip_language_suffix("ev_cn01"), std::nullopt);
}

TEST(VfsPacks, DiscoveryGroupsAndPriorities) {
    TempDir dir;
    const fixtures::GpkPack pack = fixtures::gpk_pack({{"x", Bytes{1, 2, 3}}});
    for (const char* stem : {"bg", "bg01", "bg2", "BG_CN", "bg01-cn", "ev01_patch", "ev_cn01", "sys-zh", "_cn", "2024",
                             "pack99999999999"}) {
        dir.write_file(std::string("DWQ/") + stem + ".gtb", pack.gtb);
        dir.write_file(std::string("DWQ/") + stem + ".gpk", pack.gpk);
    }
    const auto vfs = Vfs::open(dir.path());
    ASSERT_TRUE(vfs);
    std::vector<std::tuple<std::string, std::string, std::uint32_t>> got;
    for (const PackEntry& entry : vfs->packs()) got.emplace_back(entry.name, entry.group, entry.priority);
    // Highest priority first, equal ones by name. The priority is the number at the end of the
    // stem plus 1000 for a language suffix: "bg01-cn" loses "-cn" (1000), then "01" (1), giving
    // group "bg" and 1001. "ev_cn01" does not end in its suffix, so only the number counts: group
    // "ev_cn", priority 1. The number of "pack99999999999" does not fit 32 bits and counts as 0,
    // though its digits still leave the group name. Groups are in lower case, while names keep the
    // case on disk.
    const std::vector<std::tuple<std::string, std::string, std::uint32_t>> expected = {
        {"2024.gpk", "", 2024},
        {"bg01-cn.gpk", "bg", 1001},
        {"ev01_patch.gpk", "ev", 1001},
        {"BG_CN.gpk", "bg", 1000},
        {"sys-zh.gpk", "sys", 1000},
        {"bg2.gpk", "bg", 2},
        {"bg01.gpk", "bg", 1},
        {"ev_cn01.gpk", "ev_cn", 1},
        {"_cn.gpk", "_cn", 0},
        {"bg.gpk", "bg", 0},
        {"pack99999999999.gpk", "pack", 0},
    };
    EXPECT_EQ(got, expected);
    // The size is that of the data file, here the three bytes of its single entry, and not that of
    // the index.
    EXPECT_EQ(vfs->packs()[0].size, 3u);
    EXPECT_EQ(vfs->packs()[0].path, dir.path() / "DWQ/2024.gpk");
}

TEST(VfsPacks, PairingAndDamagedIndexes) {
    TempDir dir;
    const fixtures::GpkPack pack = fixtures::gpk_pack({{"x", Bytes{1}}});
    dir.write_file("dwq/BG01.GTB", pack.gtb);
    dir.write_file("dwq/bg01.gpk", pack.gpk);
    dir.write_file("dwq/lonely.gtb", pack.gtb);    // no data file
    dir.write_file("dwq/orphan.gpk", pack.gpk);    // no index file
    dir.write_file("dwq/broken.gtb", Bytes{1, 2});  // too short
    dir.write_file("dwq/broken.gpk", pack.gpk);
    dir.write_file("dwq/sub/deep.gtb", pack.gtb);  // packs in sub-folders are not found
    dir.write_file("dwq/sub/deep.gpk", pack.gpk);
    dir.write_file("dwq/BG.gtb", pack.gtb);  // two indexes beside one data file
    dir.write_file("dwq/bg.gtb", pack.gtb);
    dir.write_file("dwq/bg.gpk", pack.gpk);
    const auto vfs = Vfs::open(dir.path());
    ASSERT_TRUE(vfs);
    std::vector<std::string> names;
    for (const PackEntry& entry : vfs->packs()) names.push_back(entry.name);
    // Names come from the data file, so "BG01.GTB" shows up as "bg01.gpk". "bg.gpk" appears twice
    // because each of its two indexes makes an entry of its own; both have priority 0 and follow
    // "bg01", which has 1.
    EXPECT_EQ(names, (std::vector<std::string>{"bg01.gpk", "bg.gpk", "bg.gpk"}));
}

}  // namespace
}  // namespace corvale
