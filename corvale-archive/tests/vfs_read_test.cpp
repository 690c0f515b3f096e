#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "corvale/archive/vfs.hpp"
#include "corvale/fixtures/pack_writer.hpp"
#include "corvale/fixtures/read_meter.hpp"
#include "corvale/fixtures/temp_dir.hpp"

namespace corvale {
namespace {

namespace fs = std::filesystem;
using fixtures::TempDir;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string text_of(const Result<Bytes>& bytes) {
    if (!bytes) return std::string("<").append(bytes.error().display()).append(">");
    return std::string(bytes->begin(), bytes->end());
}

// Appending (rather than "m" + to_string) keeps g++ 12's -Wrestrict false positive away.
std::string numbered(int i) { return std::string("m").append(std::to_string(i)); }

Vfs mount(const fs::path& root) {
    auto vfs = Vfs::open(root);
    if (!vfs) throw std::runtime_error(vfs.error().display());
    return std::move(*vfs);
}

TEST(VfsNames, LookupKeyAndDiagnosticForm) {
    EXPECT_EQ(vfs::lookup_key(" \t\\DWQ\\Bg\\BG01.DWQ \xE3\x80\x80"), "dwq/bg/bg01.dwq");
    EXPECT_EQ(vfs::diagnostic_form(" /CG//./ev01.dwq"), "CG/ev01.dwq");
    for (const char* none : {"", "  ", "/", "./.", "a/../b", "c:/x", "a\\b:c", "..\\x"}) {
        EXPECT_EQ(vfs::diagnostic_form(none), std::nullopt) << none;
    }
    EXPECT_EQ(vfs::diagnostic_form(std::string_view("a\0b", 3)), std::nullopt);
    EXPECT_EQ(vfs::split_dir_file("dwq\\sys/t.dwq"), (std::pair<std::string_view, std::string_view>{"dwq\\sys", "t.dwq"}));
    EXPECT_EQ(vfs::split_dir_file("\\t.dwq"), (std::pair<std::string_view, std::string_view>{"", "t.dwq"}));
    EXPECT_EQ(vfs::split_dir_file("t.dwq"), std::nullopt);
}

// A game folder with every kind of source; each name must come from the right one.
class GameFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.write_file("spt/start.spt", "disk start");
        dir_.write_file("Data/Sub/Upper.SPT", "disk upper");
        dir_.write_file("init/game.xtx", "disk game");
        dir_.write_file("patch/init/game.xtx", "patch game");
        dir_.write_file("chs/init/game.xtx", "chs game");
        dir_.write_file("mai/bg/bg01.png", "loose bg01");
        dir_.write_file("mai/chara/ta01.mai", "loose ta01");
        dir_.write_file("patch/dwq/sys/ok.dwq", "patch ok");

        const fixtures::GpkPack bg = fixtures::gpk_pack({{"bg01", bytes_of("pack bg01")}, {"bg02", bytes_of("pack bg02")}});
        dir_.write_file("dwq/bg.gtb", bg.gtb);
        dir_.write_file("dwq/bg.gpk", bg.gpk);
        const fixtures::GpkPack ev = fixtures::gpk_pack({{"bg02", bytes_of("ev bg02")}, {"ev01", bytes_of("pack ev01")}}, true);
        dir_.write_file("dwq/ev01.gtb", ev.gtb);
        dir_.write_file("dwq/ev01.gpk", ev.gpk);

        dir_.write_file("iospack.yub",
                        fixtures::yub_pack({{"spt", {{"packed.spt", bytes_of("yub packed")}, {"start.spt", bytes_of("yub start")}}},
                                            {"dwq\\sys", {{"title.dwq", bytes_of("yub title")}}},
                                            {"", {{"rootfile", bytes_of("yub root")}}},
                                            {"init", {{"game.xtx", bytes_of("yub game")}}}}));
    }

    TempDir dir_;
};

TEST_F(GameFolder, EveryNameFromItsSource) {
    const Vfs vfs = mount(dir_.path());
    EXPECT_EQ(vfs.source_names(), (std::vector<std::string>{"iospack.yub", "ev01.gpk", "bg.gpk", "loose"}));
    const std::pair<const char*, const char*> cases[] = {
        {"spt\\start.spt", "disk start"},       // disk before the platform pack
        {"DATA\\sub\\UPPER.spt", "disk upper"},  // case ignored on a case-sensitive disk
        {"/spt/start.spt", "disk start"},       // a leading separator is relative to the root
        {"init\\game.xtx", "chs game"},         // overlays: chs before patch, before disk and pack
        {"spt\\packed.spt", "yub packed"},      // only in the platform pack
        {"SPT\\PACKED.SPT", "yub packed"},
        {"dwq\\sys\\title.dwq", "yub title"},   // pack folder written as stored
        {"\\rootfile", "yub root"},             // empty folder part
        {"dwq\\bg\\BG01.dwq", "loose bg01"},    // loose picture of another extension
        {"dwq\\chara\\ta01.dwq", "loose ta01"},
        {"dwq\\other\\ta01.dwq", "loose ta01"},  // by stem when the folder does not match
        {"dwq\\sys\\ok.dwq", "patch ok"},
        {"dwq\\ev01.dwq", "pack ev01"},
        {"  DWQ\\EV01.DWQ \t", "pack ev01"},    // blanks, capitals and backslashes
        {"dwq/bg02.dwq", "pack bg02"},          // prefix group "bg" before the higher-priority pack
        {"dwq\\ev\\bg02.dwq", "ev bg02"},       // the parent folder names the group
        {"dwq\\ev01\\bg02.dwq", "pack bg02"},   // no group "ev01": the prefix rule decides
        {"dwq/x/bg02.dwq", "pack bg02"},
    };
    for (auto [name, content] : cases) {
        EXPECT_EQ(text_of(vfs.read(name)), content) << name;
        EXPECT_TRUE(vfs.exists(name)) << name;
    }
    EXPECT_TRUE(vfs.take_missing().empty());

    const char* missing[] = {
        "rootfile",             // no separator: never asked of the platform pack
        "dwq/sys/title.dwq",    // '/' does not match the stored '\'
        "dwq\\bg03.dwq",
        "spt\\bg01.spt",        // picture packs answer ".dwq" names only
        "dwq\\bg01.dwq.png",
    };
    for (const char* name : missing) {
        const auto result = vfs.read(name);
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error().kind(), EngineError::Kind::NotFound);
        EXPECT_EQ(result.error().display(), std::string("file not found: ") + name);
        EXPECT_FALSE(vfs.exists(name)) << name;
    }
    EXPECT_EQ(vfs.take_missing().size(), std::size(missing));
}

// A loose file's version follows its size and modification time; pack entries keep theirs; a
// file that is gone has none, and one in its place answers with the pack entry it now falls
// back to.
TEST_F(GameFolder, VersionsChangeWhenALooseFileIsWrittenAgain) {
    const Vfs vfs = mount(dir_.path());
    const fs::path start = dir_.path() / "spt/start.spt";
    const auto first = vfs.version("spt\\start.spt");
    ASSERT_TRUE(first);
    EXPECT_EQ(vfs.version("SPT/START.SPT"), first) << "the same file under another spelling";
    EXPECT_NE(vfs.version("spt\\start.spt"), vfs.locate("spt\\start.spt")) << "a loose file's version says more";

    const auto stamp = fs::last_write_time(start);
    dir_.write_file("spt/start.spt", "DISK START");  // same size
    fs::last_write_time(start, stamp);
    EXPECT_EQ(vfs.version("spt\\start.spt"), first) << "same size and time: taken as unchanged";
    fs::last_write_time(start, stamp + std::chrono::seconds(1));
    const auto touched = vfs.version("spt\\start.spt");
    EXPECT_NE(touched, first);
    dir_.write_file("spt/start.spt", "disk start, longer");
    fs::last_write_time(start, stamp + std::chrono::seconds(1));
    EXPECT_NE(vfs.version("spt\\start.spt"), touched) << "a new size with the same time";

    EXPECT_EQ(vfs.version("spt\\packed.spt"), vfs.locate("spt\\packed.spt"));
    EXPECT_EQ(vfs.version("dwq\\ev01.dwq"), vfs.locate("dwq\\ev01.dwq"));
    EXPECT_EQ(vfs.version("spt\\nothing.spt"), std::nullopt);
    fs::remove(start);
    EXPECT_EQ(vfs.version("spt\\start.spt"), vfs.locate("spt\\start.spt")) << "now the platform pack's entry";
}

// A size and a part come from the file or entry a whole read takes, whatever its source, and a
// part is judged against that file or entry, not against a pack around it.
TEST_F(GameFolder, SizesAndPartsComeFromTheSourceAReadTakes) {
    const Vfs vfs = mount(dir_.path());
    struct Case {
        const char* name;
        std::uint64_t offset;
        std::uint64_t length;
        const char* part;
    };
    const Case cases[] = {
        {"spt\\start.spt", 5, 5, "start"},  // disk, before the platform pack's "yub start"
        {"DATA\\sub\\UPPER.spt", 0, 4, "disk"},
        {"init\\game.xtx", 4, 4, "game"},  // overlay
        {"spt\\packed.spt", 4, 6, "packed"},
        {"dwq\\ev01.dwq", 5, 4, "ev01"},  // picture pack
        {"dwq\\bg\\BG01.dwq", 6, 4, "bg01"},  // loose picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto whole = vfs.read(c.name);
        ASSERT_TRUE(whole);
        const std::uint64_t size = whole->size();
        EXPECT_EQ(vfs.size_of(c.name), size);
        EXPECT_EQ(text_of(vfs.read_part(c.name, c.offset, c.length, c.length)), c.part);
        EXPECT_EQ(text_of(vfs.read_part(c.name, 0, size, size)), text_of(whole));
        EXPECT_EQ(text_of(vfs.read_part(c.name, size, 0, 0)), "");
        const std::string size_text = std::to_string(size);
        EXPECT_EQ(text_of(vfs.read_part(c.name, size - 1, 2, 2)),
                  "<I/O error: part " + std::to_string(size - 1) + "+2 outside " + size_text + " bytes>");
        EXPECT_EQ(text_of(vfs.read_part(c.name, 1, ~std::uint64_t{0}, ~std::uint64_t{0})),
                  "<I/O error: part 1+18446744073709551615 outside " + size_text + " bytes>");
        EXPECT_EQ(text_of(vfs.read_part(c.name, c.offset, c.length, c.length - 1)),
                  "<I/O error: file too large: " + std::to_string(c.length) + " bytes, at most " +
                      std::to_string(c.length - 1) + ">");
    }
    EXPECT_TRUE(vfs.take_missing().empty());

    // A name no source holds fails as a read does, and is recorded once.
    const auto size = vfs.size_of("spt\\none.spt");
    ASSERT_FALSE(size);
    EXPECT_EQ(size.error(), vfs.read("spt\\none.spt").error());
    EXPECT_EQ(text_of(vfs.read_part("spt\\none.spt", 0, 0, 0)), text_of(vfs.read("spt\\none.spt")));
    EXPECT_EQ(vfs.take_missing(), std::vector<std::string>{"spt/none.spt"});
}

TEST_F(GameFolder, LoosePathThatBecameAFolderFallsThrough) {
    const Vfs vfs = mount(dir_.path());
    fs::remove(dir_.path() / "mai/bg/bg01.png");
    fs::create_directory(dir_.path() / "mai/bg/bg01.png");
    EXPECT_EQ(text_of(vfs.read("dwq\\bg01.dwq")), "pack bg01");
}

TEST_F(GameFolder, VanishedPlatformPackIsAnIoErrorForNamesWithAFolder) {
    const Vfs vfs = mount(dir_.path());
    fs::remove(dir_.path() / "iospack.yub");
    const auto result = vfs.read("spt\\packed.spt");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), EngineError::Kind::Io);
    EXPECT_TRUE(vfs.exists("spt\\packed.spt"));  // answered from the index alone
    const auto size = vfs.size_of("spt\\packed.spt");
    ASSERT_FALSE(size);
    EXPECT_EQ(size.error().kind(), EngineError::Kind::Io);
    EXPECT_EQ(text_of(vfs.read("dwq\\ev01.dwq")), "<I/O error: No such file or directory (os error 2)>");
    EXPECT_FALSE(vfs.read("nofolder"));  // never reaches the platform pack
    EXPECT_EQ(vfs.take_missing(), std::vector<std::string>{"nofolder"});
}

TEST_F(GameFolder, UnreadableLooseFileIsAnIoError) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    const Vfs vfs = mount(dir_.path());
    fs::permissions(dir_.path() / "mai/bg/bg01.png", fs::perms::none);
    const auto result = vfs.read("dwq\\bg01.dwq");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), EngineError::Kind::Io);  // the pack is not consulted
}

// Folder entries are matched as text: a byte that is not UTF-8 reads as U+FFFD (three bytes),
// and only ASCII letters ignore case.
TEST(VfsDisk, PiecesMatchAsTextIgnoringAsciiCase) {
    TempDir dir;
    dir.write_file("Data/\xFF/One.txt", "invalid byte");
    dir.write_file("Data/\xC3\x89t\xC3\xA9.txt", "accented");
    const Vfs vfs = mount(dir.path());
    const std::pair<const char*, const char*> cases[] = {
        {"data\\\xEF\xBF\xBD\\one.TXT", "invalid byte"},
        {"DATA/\xC3\x89T\xC3\xA9.txt", "accented"},
        {"data/x/one.txt", "<file not found: data/x/one.txt>"},
        {"data/\xC3\xA9t\xC3\xA9.txt", "<file not found: data/\xC3\xA9t\xC3\xA9.txt>"},
    };
    for (auto [name, content] : cases) EXPECT_EQ(text_of(vfs.read(name)), content) << name;
}

TEST(VfsSafety, NamesNeverLeaveTheGameFolder) {
    TempDir dir;
    dir.write_file("secret.txt", "outside");
    dir.write_file("game/spt/start.spt", "inside");
    dir.write_file("game/c/secret.txt", "drive-like");
    dir.write_file("game/a:b.txt", "colon");
    const fixtures::GpkPack pack = fixtures::gpk_pack({{"ev01", bytes_of("pack ev01")}});
    dir.write_file("game/dwq/ev.gtb", pack.gtb);
    dir.write_file("game/dwq/ev.gpk", pack.gpk);
    const fs::path root = dir.path() / "game";
    const Vfs vfs = mount(root);

    const std::string absolute = (dir.path() / "secret.txt").string();
    const std::string nul_inside("spt\\start.spt\0..\\secret.txt", sizeof("spt\\start.spt\0..\\secret.txt") - 1);
    const std::string nul_end("spt\\start.spt\0", sizeof("spt\\start.spt\0") - 1);
    struct Case {
        std::string name;
        const char* content;  // null: not found
    };
    const Case cases[] = {
        {"..\\secret.txt", nullptr},
        {"../secret.txt", nullptr},
        {"a\\..\\..\\secret.txt", nullptr},
        {"spt\\..\\..\\secret.txt", nullptr},
        {"spt\\..\\..\\game\\spt\\start.spt", nullptr},  // climbs out and back in
        {absolute, nullptr},                              // taken relative to the root, where nothing is
        {"c:\\secret.txt", nullptr},                      // ':' is an ordinary character
        {nul_inside, nullptr},
        {nul_end, nullptr},
        {"spt\\..\\spt\\start.spt", "inside"},
        {"x/./../SPT//start.spt", "inside"},
        {"\\\\spt\\start.spt", "inside"},
        {"A:B.txt", "colon"},
        {"..\\dwq\\ev01.dwq", "pack ev01"},  // the picture packs answer by their own keys
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = vfs.read(c.name);
        EXPECT_EQ(vfs.exists(c.name), c.content != nullptr);
        if (c.content) {
            EXPECT_EQ(text_of(result), c.content);
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind(), EngineError::Kind::NotFound);
        EXPECT_EQ(result.error().text(), c.name);
        EXPECT_FALSE(vfs.read_voice(c.name, "ab", "ab001"));
    }
    EXPECT_EQ(vfs.resolve_case_insensitive("..\\secret.txt"), std::nullopt);
    // Names with ".." or ':' or a NUL are not recorded; only the absolute path is.
    EXPECT_EQ(vfs.take_missing(), std::vector<std::string>{absolute.substr(1)});
}

// Files past a read's cap fail before anything is allocated. Sparse files keep them small on disk.
TEST(VfsReadCaps, FilesPastTheCapFailWithoutAllocating) {
    TempDir dir;
    const auto sparse = [&](const char* name, std::uint64_t size) {
        fs::resize_file(dir.write_file(name, ""), size);
    };
    sparse("spt/huge.spt", std::uint64_t{2} << 30);
    dir.write_file("init/game.xtx", "screenSizeX 800");
    const fixtures::GpkPack pictures = fixtures::gpk_pack({{"ev01", Bytes(100, 1)}, {"ev02", Bytes(10, 2)}});
    dir.write_file("dwq/ev.gtb", pictures.gtb);
    dir.write_file("dwq/ev.gpk", pictures.gpk);
    dir.write_file("iospack.yub", fixtures::yub_pack({{"yub", {{"big.bin", Bytes(100, 3)}}}}));
    // A picture index past its cap is dropped at mount, like one that cannot be read.
    const fixtures::GpkPack huge = fixtures::gpk_pack({{"bg01", Bytes(4, 4)}});
    dir.write_file("dwq/bg.gtb", huge.gtb);
    dir.write_file("dwq/bg.gpk", huge.gpk);
    fs::resize_file(dir.path() / "dwq/bg.gtb", GtbIndex::kMaxFileBytes + 1);
    const Vfs vfs = mount(dir.path());
    EXPECT_EQ(vfs.source_names(), (std::vector<std::string>{"iospack.yub", "ev.gpk", "loose"}));

    struct Case {
        const char* name;
        std::uint64_t cap;
        const char* result;
    };
    const Case cases[] = {
        {"spt\\huge.spt", vfs::kMaxFileBytes, "<I/O error: file too large: 2147483648 bytes, at most 1073741824>"},
        {"init\\game.xtx", 15, "screenSizeX 800"},
        {"init\\game.xtx", 14, "<I/O error: file too large: 15 bytes, at most 14>"},
        {"yub\\big.bin", 99, "<I/O error: file too large: 100 bytes, at most 99>"},
        {"dwq\\ev01.dwq", 99, "<I/O error: file too large: 100 bytes, at most 99>"},
        {"dwq\\ev02.dwq", 10, "\x02\x02\x02\x02\x02\x02\x02\x02\x02\x02"},
    };
    for (const Case& c : cases) EXPECT_EQ(text_of(vfs.read(c.name, c.cap)), c.result) << c.name;
    // Into the caller's storage, from each kind of source: the room is asked for once the size
    // is known to be within the cap, and only then.
    for (const Case& c : cases) {
        std::vector<std::uint64_t> asked;
        std::string room;
        const auto size = vfs.read_into(c.name, c.cap, [&](std::uint64_t n) {
            asked.push_back(n);
            room.assign(static_cast<std::size_t>(n) + 3, '?');
            return std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(room.data()), room.size());
        });
        const std::string expected = c.result;
        if (expected.starts_with("<")) {
            ASSERT_FALSE(size) << c.name;
            EXPECT_EQ(std::string("<").append(size.error().display()).append(">"), expected) << c.name;
            EXPECT_TRUE(asked.empty()) << c.name;
        } else {
            ASSERT_TRUE(size) << c.name;
            EXPECT_EQ(asked, std::vector<std::uint64_t>{expected.size()}) << c.name;
            EXPECT_EQ(*size, expected.size()) << c.name;
            EXPECT_EQ(room, expected + "???") << c.name;
        }
    }
    EXPECT_EQ(text_of(vfs.read("spt\\huge.spt")), text_of(vfs.read("spt\\huge.spt", vfs::kMaxFileBytes)));
    EXPECT_TRUE(vfs.take_missing().empty());  // too large is not missing
}

// A file past every read's cap still gives its size and its parts, and only those are read.
TEST(VfsReadCaps, PartsOfAFilePastTheCap) {
    TempDir dir;
    constexpr std::uint64_t kHuge = std::uint64_t{3} << 30;
    static_assert(kHuge > vfs::kMaxFileBytes);
    dir.write_sparse_file("voice/huge.vpk", kHuge, bytes_of("head"));
    const Vfs vfs = mount(dir.path());
    const fixtures::ReadMeter meter;
    EXPECT_EQ(vfs.size_of("VOICE\\huge.vpk"), kHuge);
    EXPECT_EQ(text_of(vfs.read_part("voice/huge.vpk", 0, 4, 4)), "head");
    EXPECT_EQ(text_of(vfs.read_part("voice/huge.vpk", kHuge - 3, 3, 3)), std::string(3, '\0'));
    EXPECT_LT(meter.bytes(), std::uint64_t{1} << 20);
    EXPECT_EQ(text_of(vfs.read("voice/huge.vpk")), "<I/O error: file too large: 3221225472 bytes, at most 1073741824>");
}

TEST(VfsPicturePacks, OffsetsBeyondTheDataFile) {
    TempDir dir;
    fixtures::GtbLayout layout;
    layout.names = {"a", "b", "c", "d"};
    layout.offsets = {0, 0x80000004u, 100, 6};  // b at 4 (bit 31 dropped), c past the end
    dir.write_file("dwq/p.gtb", fixtures::gtb_index(layout));
    dir.write_file("dwq/p.gpk", "0123456789");
    const Vfs vfs = mount(dir.path());
    EXPECT_EQ(text_of(vfs.read("a.dwq")), "0123");
    // b's next entry lies past the end: cut at the end of the data file.
    EXPECT_EQ(text_of(vfs.read("b.dwq")), "456789");
    EXPECT_FALSE(vfs.read("c.dwq"));
    EXPECT_TRUE(vfs.exists("c.dwq"));
    EXPECT_EQ(text_of(vfs.read("d.dwq")), "6789");  // the last entry runs to the end
    EXPECT_EQ(vfs.take_missing(), std::vector<std::string>{"c.dwq"});

    // Entry size negative: the rest of the data file.
    fixtures::GtbLayout back;
    back.names = {"e", "f"};
    back.offsets = {8, 2};
    dir.write_file("dwq/q.gtb", fixtures::gtb_index(back));
    dir.write_file("dwq/q.gpk", "0123456789");
    const Vfs second = mount(dir.path());
    EXPECT_EQ(text_of(second.read("e.dwq")), "89");
    EXPECT_EQ(text_of(second.read("f.dwq")), "23456789");

    // A wide offset past the end, and one that is negative as a signed number.
    fixtures::GtbLayout wide;
    wide.names = {"g", "h"};
    wide.offsets = {0, 0};
    wide.wide_offsets = std::vector<std::uint64_t>{1ull << 40, ~0ull};
    dir.write_file("dwq/w.gtb", fixtures::gtb_index(wide));
    dir.write_file("dwq/w.gpk", "xy");
    const Vfs third = mount(dir.path());
    EXPECT_FALSE(third.read("g.dwq"));
    EXPECT_FALSE(third.read("h.dwq"));
}

TEST(VfsPlatformPack, WrappedSizesMissWithoutAllocating) {
    TempDir dir;
    Bytes pack = fixtures::yub_pack({{"spt", {{"a.spt", bytes_of("aaaa")}, {"b.spt", bytes_of("bb")}}}});
    // The data starts S[0..2] lie just before the 6 data bytes. With S[0] = 3 and S[1] = 0 the
    // first file's size wraps to nearly 2^64.
    const std::size_t starts = pack.size() - 6 - 24;
    pack[starts] = 3;
    pack[starts + 8] = 0;
    dir.write_file("iospack.yub", pack);
    const Vfs vfs = mount(dir.path());
    const auto entry = vfs.platform_pack()->index.find("spt", "a.spt");
    ASSERT_TRUE(entry);
    EXPECT_GT(entry->second, 1ull << 60);
    EXPECT_TRUE(vfs.exists("spt\\a.spt"));
    const auto result = vfs.read("spt\\a.spt");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), EngineError::Kind::NotFound);
    const auto size = vfs.size_of("spt\\a.spt");
    ASSERT_FALSE(size);
    EXPECT_EQ(size.error().kind(), EngineError::Kind::NotFound);
}

TEST(VfsMissing, RecordsOnceWithLimits) {
    TempDir dir;
    const Vfs vfs = mount(dir.path());
    EXPECT_FALSE(vfs.read(" /CG//./ev01.dwq"));
    EXPECT_FALSE(vfs.read("cg/EV01.DWQ"));
    EXPECT_EQ(vfs.take_missing(), std::vector<std::string>{"CG/ev01.dwq"});
    EXPECT_TRUE(vfs.take_missing().empty());

    for (int i = 0; i < 40; ++i) EXPECT_FALSE(vfs.read(numbered(i)));
    const auto recent = vfs.recent_missing();
    ASSERT_EQ(recent.size(), 32u);
    EXPECT_EQ(recent.front(), "m8");
    EXPECT_EQ(recent.back(), "m39");
    EXPECT_EQ(vfs.take_missing(), recent);
    EXPECT_TRUE(vfs.take_missing().empty());
    EXPECT_EQ(vfs.recent_missing().size(), 32u);

    // 41 names reported so far; fill the set to 256, then a new name is queued on every miss.
    for (int i = 40; i < 255; ++i) EXPECT_FALSE(vfs.read(numbered(i)));
    vfs.take_missing();
    EXPECT_FALSE(vfs.read("overflow"));
    EXPECT_FALSE(vfs.read("overflow"));
    EXPECT_FALSE(vfs.read("m3"));  // reported earlier: still deduplicated
    EXPECT_EQ(vfs.take_missing(), (std::vector<std::string>{"overflow", "overflow"}));
}

// A list line can be megabytes long; its name must cost the records, the log and the error a
// bounded copy, and repeats of it must be reported once.
TEST(VfsMissing, OverLongNamesAreNotLookedUpAndRecordedCut) {
    TempDir dir;
    dir.write_file("spt/start.spt", "disk start");
    const fixtures::VoicePack pack = fixtures::voice_pack({{"v001", bytes_of("one")}});
    dir.write_file("voice/v.vtb", pack.vtb);
    dir.write_file("voice/v.vpk", pack.vpk);
    const Vfs vfs = mount(dir.path());

    // Within the limit a name is looked up and recorded whole, whatever its length.
    std::string padded = "spt";
    while (padded.size() + 2 + 10 <= vfs::kMaxNameBytes) padded += "/.";
    const std::string at_limit = padded + "/start.spt";
    ASSERT_LE(at_limit.size(), vfs::kMaxNameBytes);
    EXPECT_EQ(text_of(vfs.read(at_limit)), "disk start");
    const std::string missing_at_limit = std::string("x/") + std::string(vfs::kMaxNameBytes - 2, 'm');
    EXPECT_FALSE(vfs.read(missing_at_limit));
    EXPECT_EQ(vfs.take_missing(), std::vector<std::string>{missing_at_limit});

    // Past it the same file is not looked up, nor answered by exists or locate.
    const std::string past_limit = padded + "/./start.spt";
    EXPECT_FALSE(vfs.exists(past_limit));
    EXPECT_EQ(vfs.locate(past_limit), std::nullopt);
    EXPECT_EQ(vfs.read(past_limit).error().kind(), EngineError::Kind::NotFound);
    vfs.take_missing();

    struct Case {
        std::string name;
        std::string recorded;  // in the records; the error names vfs::cut_name of the name
    };
    const std::string kana = "\xE3\x81\x82";  // three bytes: the 64-byte cut falls inside the 22nd
    std::string kanas;
    for (int i = 0; i < 400; ++i) kanas += kana;
    const Case cases[] = {
        {"\\cg\\" + std::string(6'000'000, 'e') + ".dwq", "cg/" + std::string(60, 'e') + "... (6000008 bytes)"},
        {kanas, kanas.substr(0, 63) + "... (1200 bytes)"},
        {std::string(2000, 'n'), std::string(64, 'n') + "... (2000 bytes)"},
    };
    for (const Case& c : cases) {
        for (int repeat = 0; repeat < 3; ++repeat) {
            const auto result = vfs.read(c.name);
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().kind(), EngineError::Kind::NotFound);
            EXPECT_EQ(result.error().display(), "file not found: " + vfs::cut_name(c.name));
        }
        EXPECT_EQ(vfs.take_missing(), std::vector<std::string>{c.recorded}) << c.recorded;
        EXPECT_EQ(vfs.recent_missing().back(), c.recorded);
    }
    // The text that stands for a name, as the error shows it.
    EXPECT_EQ(vfs::cut_name(std::string(1025, 'z')), std::string(64, 'z') + "... (1025 bytes)");
    EXPECT_EQ(vfs::cut_name(std::string(1024, 'z')), std::string(1024, 'z'));

    const auto voice = vfs.read_voice("voice", "v", std::string(5000, 'c'));
    ASSERT_FALSE(voice);
    EXPECT_EQ(voice.error().display(), "file not found: vpk entry '" + std::string(64, 'c') + "... (5000 bytes)'");
}

TEST(VfsMissing, ConcurrentMissesAndVoiceReads) {
    TempDir dir;
    const fixtures::VoicePack pack = fixtures::voice_pack({{"ab001", bytes_of("one")}, {"ab002", bytes_of("two")}});
    dir.write_file("voice/ab.vtb", pack.vtb);
    dir.write_file("voice/ab.vpk", pack.vpk);
    const Vfs vfs = mount(dir.path());
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&vfs, t] {
            for (int i = 0; i < 200; ++i) {
                (void)vfs.read("missing/" + std::to_string((t * 200 + i) % 300));
                if (text_of(vfs.read_voice("voice", "ab", i % 2 ? "ab001" : "ab002")) != (i % 2 ? "one" : "two")) {
                    ADD_FAILURE() << "wrong clip";
                }
                if (i % 50 == 0) (void)vfs.take_missing();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_LE(vfs.recent_missing().size(), 32u);
}

TEST(VfsVoice, ClipsAndErrors) {
    TempDir dir;
    fixtures::VoicePack pack = fixtures::voice_pack({{"ab001", bytes_of("first")}, {"ab002", bytes_of("second")}});
    pack.vtb.insert(pack.vtb.end(), {'x', 'x'});  // trailing bytes are ignored
    dir.write_file("Voice/CD/ab.vtb", pack.vtb);
    dir.write_file("Voice/CD/ab.vpk", pack.vpk);
    dir.write_file("voice/bad.vtb", fixtures::vtb_table({{"neg", -4}, {"far", 1000}, {"end", 3}}));
    dir.write_file("voice/bad.vpk", "abc");
    dir.write_file("voice/notable.vpk", "abc");
    // One record: its clip runs to the end of a data file larger than any read takes.
    dir.write_file("voice/big.vtb", fixtures::vtb_table({{"all", 0}}));
    dir.write_sparse_file("voice/big.vpk", (std::uint64_t{1} << 30) + 10);
    const Vfs vfs = mount(dir.path());

    {
        const fixtures::ReadMeter meter;
        EXPECT_EQ(vfs.read_voice("voice", "big", "all").error().display(),
                  "I/O error: file too large: 1073741834 bytes, at most 1073741824");
        EXPECT_EQ(vfs.read_voice("Voice/CD", "ab", "ab002", 5).error().display(),
                  "I/O error: file too large: 6 bytes, at most 5");
        EXPECT_LT(meter.bytes(), std::uint64_t{1} << 20);
        EXPECT_EQ(text_of(vfs.read_voice("Voice/CD", "ab", "ab002", 6)), "second");
    }

    EXPECT_EQ(text_of(vfs.read_voice("Voice\\CD", "ab", "AB001")), "first");
    EXPECT_EQ(text_of(vfs.read_voice("voice/cd/", "AB", "ab002")), "second");  // same cache entry
    EXPECT_EQ(vfs.read_voice("Voice\\CD", "ab", "zz").error().display(), "file not found: vpk entry 'zz'");

    EXPECT_EQ(vfs.read_voice("voice", "bad", "neg").error().display(),
              "invalid binary format (VPK): invalid offset -4 for 'neg'");
    EXPECT_EQ(vfs.read_voice("voice", "bad", "far").error().display(),
              "invalid binary format (VPK): invalid offset 1000 for 'far'");
    EXPECT_EQ(text_of(vfs.read_voice("voice", "bad", "end")), "");  // offset equal to the size

    // Data file without table: the table is recorded missing once, the pack stays absent.
    EXPECT_EQ(vfs.read_voice("voice", "notable", "x").error().display(), "file not found: voice/notable.vpk");
    EXPECT_EQ(vfs.take_missing(), std::vector<std::string>{"voice/notable.vtb"});
    dir.write_file("voice/notable.vtb", fixtures::vtb_table({{"x", 0}}));
    EXPECT_EQ(vfs.read_voice("voice", "notable", "x").error().display(), "file not found: voice/notable.vpk");
    EXPECT_TRUE(vfs.take_missing().empty());

    // No data file: absent at once, and it stays absent after the files appear.
    EXPECT_FALSE(vfs.read_voice("voice", "late", "x"));
    EXPECT_TRUE(vfs.take_missing().empty());  // the table was never read
    dir.write_file("voice/late.vtb", fixtures::vtb_table({{"x", 0}}));
    dir.write_file("voice/late.vpk", "late");
    EXPECT_EQ(vfs.read_voice("voice", "late", "x").error().display(), "file not found: voice/late.vpk");
}

TEST(VfsVoice, EmptyTableAndClipBoundaries) {
    TempDir dir;
    dir.write_file("v/e.vtb", Bytes(11, 0));
    dir.write_file("v/e.vpk", "data");
    // Offsets 0, 6, 2: the middle clip's next record lies before it, so it runs to the end.
    dir.write_file("v/o.vtb", fixtures::vtb_table({{"a", 0}, {"b", 6}, {"c", 2}}));
    dir.write_file("v/o.vpk", "0123456789");
    const Vfs vfs = mount(dir.path());
    EXPECT_EQ(vfs.read_voice("v", "e", "x").error().display(), "file not found: vpk entry 'x'");
    EXPECT_EQ(text_of(vfs.read_voice("v", "o", "a")), "012345");
    EXPECT_EQ(text_of(vfs.read_voice("v", "o", "b")), "6789");
    EXPECT_EQ(text_of(vfs.read_voice("v", "o", "c")), "23456789");
}


// A gated read shows its check only the head, from every source, and a refusal is the read's error.
std::size_t g_head_seen = 0;

TEST(VfsReadGate, CheckSeesTheHeadBeforeTheRestIsRead) {
    TempDir dir;
    dir.write_file("dwq/loose.dwq", "R0123456789");
    const fixtures::GpkPack pictures = fixtures::gpk_pack({{"ev01", Bytes{'R', 1, 2, 3, 4, 5}}, {"ev02", Bytes{'A', 9}}});
    dir.write_file("dwq/ev.gtb", pictures.gtb);
    dir.write_file("dwq/ev.gpk", pictures.gpk);
    dir.write_file("iospack.yub", fixtures::yub_pack({{"yub", {{"big.bin", Bytes{'R', 7, 7, 7}}}}}));
    const Vfs vfs = mount(dir.path());

    // Refuses heads that start with 'R'; records how much it was shown.
    const ReadGate gate{4, [](ByteView head) -> Status {
                            g_head_seen = head.size();
                            if (!head.empty() && head[0] == 'R') return fail(EngineError::invalid_format("test", "refused"));
                            return {};
                        }};
    for (const char* name : {"dwq\\loose.dwq", "dwq\\ev01.dwq", "yub\\big.bin"}) {
        SCOPED_TRACE(name);
        g_head_seen = 0;
        const auto refused = vfs.read(name, vfs::kMaxFileBytes, gate);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind(), EngineError::Kind::InvalidFormat);
        EXPECT_EQ(g_head_seen, 4u);
        // Without the gate the same file reads whole.
        EXPECT_TRUE(vfs.read(name));
    }
    // A head shorter than the gate's is the whole file; a passing check returns every byte.
    g_head_seen = 0;
    const auto passed = vfs.read("dwq\\ev02.dwq", vfs::kMaxFileBytes, gate);
    EXPECT_EQ(g_head_seen, 2u);
    EXPECT_EQ(text_of(passed), "A\x09");
    // The cap still comes first.
    EXPECT_EQ(text_of(vfs.read("dwq\\loose.dwq", 5, gate)), "<I/O error: file too large: 11 bytes, at most 5>");
    EXPECT_TRUE(vfs.take_missing().empty());
}

}  // namespace
}  // namespace corvale
