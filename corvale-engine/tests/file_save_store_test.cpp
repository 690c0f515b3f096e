#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "corvale/engine/file_save_store.hpp"
#include "corvale/engine/modes/save_config_modes.hpp"
#include "corvale/fixtures/memory_storage.hpp"
#include "corvale/fixtures/read_meter.hpp"
#include "corvale/fixtures/save_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/save/chunk.hpp"
#include "corvale/save/slot.hpp"
#include "corvale/save/sysfile.hpp"

namespace corvale {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Bytes file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(FileSaveStore, WritesThroughATemporaryFileAndReadsBack) {
    fixtures::TempDir dir;
    FileSaveStore store(dir.path() / "saves");
    const Bytes data{1, 2, 3};
    ASSERT_TRUE(store.write("sav\\data1.sav", data).has_value());
    EXPECT_TRUE(store.exists("sav/data1.sav"));
    auto read = store.read("sav//data1.sav");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, data);
    EXPECT_EQ(names_in(dir.path() / "saves" / "sav"), std::vector<std::string>{"data1.sav"});
    ASSERT_TRUE(store.remove("sav/data1.sav").has_value());
    EXPECT_FALSE(store.exists("sav/data1.sav"));
    EXPECT_TRUE(store.remove("sav/data1.sav").has_value());
}

TEST(FileSaveStore, NamesCannotLeaveTheSaveFolder) {
    fixtures::TempDir dir;
    dir.write_file("outside.sav", std::string_view("secret"));
    FileSaveStore store(dir.path() / "saves");
    EXPECT_FALSE(store.exists("../outside.sav"));
    ASSERT_TRUE(store.write("../../escape.sav", Bytes{7}).has_value());
    EXPECT_TRUE(fs::exists(dir.path() / "saves" / "escape.sav"));
    EXPECT_FALSE(fs::exists(dir.path() / "escape.sav"));
    EXPECT_FALSE(store.write("./..", Bytes{1}).has_value());
}

TEST(FileSaveStore, MissingFilesAndFoldersAreTold) {
    fixtures::TempDir dir;
    dir.make_dir("saves/data2.sav");
    FileSaveStore store(dir.path() / "saves");
    auto missing = store.read("data1.sav");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().display(), "file not found: data1.sav");
    EXPECT_FALSE(store.exists("data2.sav"));
    EXPECT_TRUE(store.remove("data2.sav"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "saves" / "data2.sav"));
    auto folder = store.read("data2.sav");
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().kind(), EngineError::Kind::Io);
}

// The disk is case-sensitive here; names are matched ignoring ASCII case all the same.
TEST(FileSaveStore, LetterCaseOnDiskIsIgnored) {
    fixtures::TempDir dir;
    dir.write_file("saves/sav/DATA3.SAV", std::string_view("old"));
    dir.make_dir("saves/chart1");
    FileSaveStore store(dir.path() / "saves");
    EXPECT_TRUE(store.exists("sav/data3.sav"));
    EXPECT_EQ(store.read("SAV\\data3.sav").value(), (Bytes{'o', 'l', 'd'}));
    ASSERT_TRUE(store.write("sav/data3.sav", Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(names_in(dir.path() / "saves" / "sav"), std::vector<std::string>{"DATA3.SAV"})
        << "replaced in place, not beside";
    EXPECT_EQ(file_bytes(dir.path() / "saves" / "sav" / "DATA3.SAV"), (Bytes{'n', 'e', 'w'}));

    ASSERT_TRUE(store.write("CHART1/Slot2.dat", Bytes{1}));
    EXPECT_EQ(names_in(dir.path() / "saves" / "chart1"), std::vector<std::string>{"Slot2.dat"});
    EXPECT_FALSE(fs::exists(dir.path() / "saves" / "CHART1"));

    ASSERT_TRUE(store.remove("sav/Data3.Sav"));
    EXPECT_TRUE(names_in(dir.path() / "saves" / "sav").empty());

    // A write into folders that do not exist yet makes them.
    ASSERT_TRUE(store.write("a/b/c.sav", Bytes{2}));
    EXPECT_EQ(file_bytes(dir.path() / "saves" / "a" / "b" / "c.sav"), Bytes{2});
}

// Reads follow the folder as it is now: a name spelled differently on disk is found, an exact
// spelling wins once it appears, and files gone since the last read are missing again.
TEST(FileSaveStore, ReadsSeeTheFolderAsItChanges) {
    fixtures::TempDir dir;
    FileSaveStore store(dir.path() / "saves");
    const fs::path sav = dir.path() / "saves" / "sav";
    dir.write_file("saves/sav/Data7.SAV", std::string_view("one"));
    EXPECT_EQ(store.read("sav/data7.sav").value(), (Bytes{'o', 'n', 'e'}));
    dir.write_file("saves/sav/data7.sav", std::string_view("two"));
    EXPECT_EQ(store.read("sav/data7.sav").value(), (Bytes{'t', 'w', 'o'}));
    fs::remove(sav / "data7.sav");
    EXPECT_EQ(store.read("sav/data7.sav").value(), (Bytes{'o', 'n', 'e'}));
    fs::rename(sav / "Data7.SAV", sav / "DATA7.sav");
    EXPECT_EQ(store.read("SAV/data7.SAV").value(), (Bytes{'o', 'n', 'e'}));
    fs::remove(sav / "DATA7.sav");
    auto gone = store.read("sav/data7.sav");
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error().display(), "file not found: sav/data7.sav");

    // A pipe where a slot should be is no file: refused at once, never waited on.
    ASSERT_EQ(::mkfifo((sav / "data8.sav").c_str(), 0600), 0);
    auto pipe = store.read("sav/data8.sav");
    ASSERT_FALSE(pipe.has_value());
    EXPECT_EQ(pipe.error().kind(), EngineError::Kind::Io);
    EXPECT_NE(pipe.error().display().find("not a file"), std::string::npos) << pipe.error().display();
}

TEST(FileSaveStore, TheOriginalBesideTheSaveFolder) {
    fixtures::TempDir dir;
    dir.write_file("saves/sysfile3.org", std::string_view("top"));
    FileSaveStore store(dir.path() / "saves");
    EXPECT_EQ(store.read("sav/sysfile3.org").value(), (Bytes{'t', 'o', 'p'}));
    dir.write_file("saves/sav/sysfile3.org", std::string_view("in"));
    EXPECT_EQ(store.read("sav/sysfile3.org").value(), (Bytes{'i', 'n'}));
}

// A save card or a downloaded folder can hold a file of any size: each read states the most it
// takes and refuses more before reading any of it (the sparse files here hold nothing on disk).
TEST(FileSaveStore, FilesPastTheirLimitAreRefusedUnread) {
    fixtures::TempDir dir;
    FileSaveStore store(dir.path() / "saves");
    struct Case {
        const char* name;
        std::uint64_t size;
        std::uint64_t limit;
        bool read;
    };
    const Case cases[] = {
        {"sav/at.sav", 1000, 1000, true},
        {"sav/over.sav", 1001, 1000, false},
        {"sav/empty.sav", 0, 0, true},
        {"sav/data1.sav", GameSave::kMaxFileBytes, GameSave::kMaxFileBytes, true},
        {"sav/data2.sav", std::uint64_t{3} << 30, GameSave::kMaxFileBytes, false},
        {"sav/sysfile3.sav", std::uint64_t{4} << 30, SystemData::kMaxFileBytes, false},
        {"sav/other.sav", std::uint64_t{5} << 30, kMaxSaveFileBytes, false},
    };
    for (const Case& c : cases) {
        dir.write_sparse_file(std::string("saves/") + c.name, c.size, as_bytes(std::string_view("head")));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = c.limit == kMaxSaveFileBytes ? store.read(c.name) : store.read(c.name, c.limit);
        if (c.read) {
            ASSERT_TRUE(bytes) << bytes.error().display();
            EXPECT_EQ(bytes->size(), c.size);
        } else {
            ASSERT_FALSE(bytes);
            EXPECT_EQ(bytes.error().kind(), EngineError::Kind::Io);
            EXPECT_NE(bytes.error().display().find("file too large: " + std::string(c.name)), std::string::npos)
                << bytes.error().display();
        }
    }
    // A slot of 3 GiB neither loads nor lists; the system file past its limit is an error, not a
    // fall-back to the defaults that the next write would put over it.
    auto slot = GameSave::load_slot(SavePathPrefix{}, store, 2);
    ASSERT_FALSE(slot);
    EXPECT_NE(slot.error().display().find("file too large"), std::string::npos) << slot.error().display();
    EXPECT_FALSE(SystemData::load(store, SavePathPrefix{}, 1, true));
}

HeadLength fixed(std::uint64_t length) {
    return [length](ByteView) { return length; };
}

// A head read gives the file's first bytes, as many as its caller asks for after each read, or
// the whole file when it asks for more; the store reads no further, and the storage interface's
// own read (whole, then cut) gives the same heads.
TEST(FileSaveStore, HeadReadsTakeWhatTheCallerAsksFor) {
    fixtures::TempDir dir;
    Bytes hundred(100);
    for (std::size_t i = 0; i < hundred.size(); ++i) hundred[i] = static_cast<std::uint8_t>(i);
    // A chunk, then one that declares a mebibyte of which the file holds 36 bytes.
    const Bytes chunks = fixtures::chunk_file({fixtures::FixtureChunk{0, "A", Bytes(4, 1), false, 0},
                                               fixtures::FixtureChunk{1, "B", Bytes(4, 2), false, 1 << 20}});
    dir.write_file("saves/sav/hundred.bin", hundred);
    dir.write_file("saves/sav/chunks.bin", chunks);
    fixtures::MemoryStorage memory;
    memory.files["sav/hundred.bin"] = hundred;
    memory.files["sav/chunks.bin"] = chunks;
    const FileSaveStore store(dir.path() / "saves");

    const struct {
        const char* what;
        const char* name;
        HeadLength length;
        std::size_t expected;
    } cases[] = {
        {"nothing", "sav/hundred.bin", fixed(0), 0},
        {"a few bytes", "sav/hundred.bin", fixed(10), 10},
        {"the file exactly", "sav/hundred.bin", fixed(100), 100},
        {"more than the file holds", "sav/hundred.bin", fixed(1000), 100},
        {"step by step", "sav/hundred.bin", [](ByteView held) -> std::uint64_t { return held.size() < 50 ? held.size() + 7 : 50; },
         50},
        {"the first chunk", "sav/chunks.bin", [](ByteView held) { return chunk::walk_length(held, 1); }, 36},
        {"a chunk past the end", "sav/chunks.bin", [](ByteView held) { return chunk::walk_length(held, 4); }, 72},
    };
    for (const SaveStorage* storage : {static_cast<const SaveStorage*>(&store), static_cast<const SaveStorage*>(&memory)}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (storage == &store ? " on disk" : " in memory"));
            const Bytes file = storage->read(c.name).value();
            bool prefixes = true;
            auto head = storage->read_head(c.name, kMaxSaveFileBytes, [&](ByteView held) {
                prefixes = prefixes && held.size() <= file.size() && std::equal(held.begin(), held.end(), file.begin());
                return c.length(held);
            });
            ASSERT_TRUE(head) << head.error().display();
            EXPECT_TRUE(prefixes) << "the caller is shown the file's first bytes";
            EXPECT_EQ(*head, Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(c.expected)));
        }
    }

    // A head of a file of a gigabyte reads that head.
    dir.write_sparse_file("saves/sav/large.bin", std::uint64_t{1} << 30, hundred);
    const fixtures::ReadMeter meter;
    auto head = store.read_head("sav/large.bin", std::uint64_t{2} << 30, fixed(4096));
    const std::uint64_t read = meter.bytes();
    ASSERT_TRUE(head) << head.error().display();
    EXPECT_EQ(head->size(), 4096u);
    EXPECT_TRUE(std::equal(hundred.begin(), hundred.end(), head->begin()));
    EXPECT_LT(read, std::uint64_t{1} << 20);
}

// A head read refuses what a whole read refuses, with the same error.
TEST(FileSaveStore, HeadReadsRefuseWhatReadsRefuse) {
    fixtures::TempDir dir;
    dir.write_file("outside/secret.sav", std::string_view("outside"));
    dir.write_sparse_file("saves/sav/data2.sav", std::uint64_t{3} << 30, as_bytes(std::string_view("head")));
    dir.write_sparse_file("saves/sav/data3.sav", GameSave::kMaxFileBytes + 1);
    dir.make_link("saves/sav/data4.sav", dir.path() / "outside" / "secret.sav");
    dir.make_link("saves/sav/Data5.SAV", dir.path() / "nowhere.sav");
    dir.make_dir("saves/sav/data6.sav");
    ASSERT_EQ(::mkfifo((dir.path() / "saves" / "sav" / "data7.sav").c_str(), 0600), 0);
    dir.make_link("saves/sav/chart", dir.path() / "outside");
    const FileSaveStore store(dir.path() / "saves");
    for (const char* name : {"sav/data1.sav", "sav/data2.sav", "sav/data3.sav", "sav/data4.sav", "sav/data5.sav",
                             "sav/data6.sav", "sav/data7.sav", "sav/chart/secret.sav", "", "/"}) {
        SCOPED_TRACE(name);
        auto whole = store.read(name, GameSave::kMaxFileBytes);
        ASSERT_FALSE(whole);
        auto head = store.read_head(name, GameSave::kMaxFileBytes, fixed(32));
        ASSERT_FALSE(head);
        EXPECT_EQ(head.error().kind(), whole.error().kind());
        EXPECT_EQ(head.error().display(), whole.error().display());
    }
}

// A slot file as the engine writes it, with a comment and a thumbnail of one colour, whose fifth
// chunk makes it `size` bytes; the file holds nothing on disk past its header chunks.
void write_large_slot(const fixtures::TempDir& dir, std::string_view path, std::uint64_t size, const std::string& comment,
                      std::uint32_t colour, std::uint32_t width, std::uint32_t height) {
    GameSave save;
    save.status.text32 = comment;
    save.thumbnail = SlotThumbnail{std::vector<std::uint32_t>(std::size_t{width} * height, colour), {}, width, height};
    const Bytes bytes = GameSave::write(save);
    const std::vector<Chunk> chunks = chunk::read_all(bytes).value();
    std::size_t head_size = 0;
    for (std::size_t i = 0; i < 4; ++i) head_size += static_cast<std::size_t>(chunks[i].size);
    Bytes head(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head_size));
    chunk::write_header(head, static_cast<std::int32_t>(size - head_size), 4, chunk::slot_name("GAMEVAR"));
    dir.write_sparse_file(path, size, head);
}

// A page of slot files of tens of megabytes lists by reading their headers only, and lists what
// reading each file whole gives, damaged files and one over the limit included.
TEST(FileSaveStore, APageOfLargeSlotsReadsOnlyTheirHeaders) {
    fixtures::TempDir dir;
    constexpr std::uint64_t kLarge = std::uint64_t{30} << 20;
    write_large_slot(dir, "saves/sav/data0.sav", kLarge, "first", 0x102030, 132, 100);
    write_large_slot(dir, "saves/sav/data1.sav", kLarge, "second", 0x405060, 8, 8);
    write_large_slot(dir, "saves/sav/data3.sav", kLarge, "third", 0x708090, 8, 8);
    write_large_slot(dir, "saves/sav/data7.sav", GameSave::kMaxFileBytes, "at the limit", 0xA0B0C0, 8, 8);
    write_large_slot(dir, "saves/sav/data8.sav", kLarge, "fourth", 0xD0E0F0, 8, 8);
    write_large_slot(dir, "saves/sav/data6.sav", GameSave::kMaxFileBytes + 1, "over the limit", 1, 8, 8);
    // Cut inside GAMESTATUS; and a thumbnail chunk that declares a mebibyte more than the file holds.
    const Bytes written = GameSave::write(GameSave{});
    dir.write_file("saves/sav/data4.sav", ByteView(written).first(1000));
    Bytes past_end(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(
                                                           32 + 64 + chunk::kHeaderSize + GameStatus::kSize + 64));
    fixtures::set_i32(past_end, 32 + 64 + chunk::kHeaderSize + GameStatus::kSize, 1 << 20);
    dir.write_file("saves/sav/data5.sav", past_end);
    dir.write_file("saves/sav/data9.sav", std::string_view("not a save"));
    const FileSaveStore store(dir.path() / "saves");

    const fixtures::ReadMeter meter;
    const auto entries = save_config_modes::list_slots(SlotScreenConfig{}, SlotPage{}, store, SaveNaming{});
    const std::uint64_t read = meter.bytes();
    EXPECT_LT(read, std::uint64_t{1} << 20);

    ASSERT_EQ(entries.size(), 10u);
    const bool present[10] = {true, true, false, true, false, false, false, true, true, false};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE("slot " + std::to_string(i));
        const SlotEntry& e = entries[i];
        EXPECT_EQ(e.present, present[i]);
        auto bytes = store.read(GameSave::path(SaveNaming{}, i), GameSave::kMaxFileBytes);
        auto whole = bytes ? GameSave::read_header(*bytes) : Result<SlotSummary>(fail(bytes.error()));
        ASSERT_EQ(e.present, whole.has_value());
        if (!whole) continue;
        EXPECT_EQ(e.comment, save_config_modes::slot_comment(whole->status));
        ASSERT_TRUE(e.thumbnail);
        EXPECT_EQ(e.thumbnail->width, whole->thumbnail.width);
        EXPECT_EQ(e.thumbnail->pixels, whole->thumbnail.pixels);
    }
    EXPECT_EQ(entries[0].comment, "first");
    EXPECT_EQ(entries[0].thumbnail->pixels.size(), 132u * 100u);
    EXPECT_EQ(entries[8].thumbnail->pixels.front(), 0xD0E0F0u);
}

// Counts the folder listings the case-insensitive lookups make.
class CountingCalls final : public SaveFileCalls {
public:
    int listings = 0;
    int list_folder(int folder, std::vector<std::string>& names) override {
        ++listings;
        return SaveFileCalls::list_folder(folder, names);
    }
};

// A page of slots that are all missing looks for each one ignoring case; with thousands of
// files in the folder a listing per slot made a page take most of a minute.
TEST(FileSaveStore, APageOfMissingSlotsListsTheFolderOnce) {
    fixtures::TempDir dir;
    for (int i = 0; i < 300; ++i) dir.write_file("saves/sav/junk" + std::to_string(i) + ".bin", std::string_view("x"));
    dir.write_file("saves/sav/DATA7.SAV", std::string_view("not a save"));
    // A slot of nearly 2 GiB lists as absent without being read.
    dir.write_sparse_file("saves/sav/data5.sav", (std::uint64_t{19} << 30) / 10);
    CountingCalls calls;
    FileSaveStore store(dir.path() / "saves", calls);
    SlotScreenConfig config;
    config.columns = 32;
    config.rows = 32;
    SlotPage page;
    page.per_page = 32 * 32;
    const auto entries = save_config_modes::list_slots(config, page, store, SaveNaming{});
    ASSERT_EQ(entries.size(), 1024u);
    EXPECT_FALSE(entries[7].present);
    EXPECT_FALSE(entries[5].present);
    // The save folder and the folder above it (where "sav/x" is also looked for), once each.
    EXPECT_LE(calls.listings, 2);

    // Outside such an operation every lookup sees the folder as it is now.
    calls.listings = 0;
    EXPECT_TRUE(store.exists("sav/data7.sav"));
    dir.write_file("saves/sav/Data9.sav", std::string_view("x"));
    EXPECT_TRUE(store.exists("sav/data9.sav"));
    EXPECT_EQ(calls.listings, 2);

    // Held, a listing still gives way to the store's own writes.
    const SaveListingScope held(store);
    EXPECT_FALSE(store.exists("sav/data10.sav"));
    ASSERT_TRUE(store.write("sav/DATA10.SAV", Bytes{1}));
    EXPECT_TRUE(store.exists("sav/data10.sav"));
}

// Everything below the save folder is opened without following links: a link there could take a
// write or a read anywhere on the device. The save folder itself may be a link.
TEST(FileSaveStore, LinksBelowTheSaveFolderAreRefused) {
    struct Case {
        const char* what;
        std::function<void(const fixtures::TempDir&)> arrange;
        const char* name;
    };
    const std::vector<Case> cases = {
        {"the save folder's sav", [](const fixtures::TempDir& d) { d.make_link("saves/sav", d.path() / "outside"); },
         "sav/data0.sav"},
        {"sav in another case", [](const fixtures::TempDir& d) { d.make_link("saves/SAV", d.path() / "outside"); },
         "sav/data0.sav"},
        {"a slot file",
         [](const fixtures::TempDir& d) { d.make_link("saves/sav/data0.sav", d.path() / "outside" / "secret.sav"); },
         "sav/data0.sav"},
        {"a slot file in another case",
         [](const fixtures::TempDir& d) { d.make_link("saves/sav/Data0.SAV", d.path() / "outside" / "secret.sav"); },
         "sav/data0.sav"},
        {"a folder deeper down",
         [](const fixtures::TempDir& d) {
             d.make_dir("saves/sav");
             d.make_link("saves/sav/chart3", d.path() / "outside");
         },
         "sav/chart3/secret.sav"},
        {"a dangling link", [](const fixtures::TempDir& d) { d.make_link("saves/sav/data0.sav", d.path() / "nowhere.sav"); },
         "sav/data0.sav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::TempDir dir;
        dir.write_file("outside/secret.sav", std::string_view("outside"));
        dir.make_dir("saves");
        c.arrange(dir);
        FileSaveStore store(dir.path() / "saves");
        auto read = store.read(c.name);
        ASSERT_FALSE(read);
        EXPECT_NE(read.error().display().find("symbolic link refused"), std::string::npos) << read.error().display();
        EXPECT_FALSE(store.exists(c.name));
        auto written = store.write(c.name, Bytes{'n', 'e', 'w'});
        ASSERT_FALSE(written);
        EXPECT_NE(written.error().display().find("symbolic link refused"), std::string::npos) << written.error().display();
        EXPECT_FALSE(store.remove(c.name));
        EXPECT_FALSE(store.rename(c.name, "kept.sav"));
        // Nothing outside was created, changed or removed.
        EXPECT_EQ(names_in(dir.path() / "outside"), std::vector<std::string>{"secret.sav"});
        EXPECT_EQ(file_bytes(dir.path() / "outside" / "secret.sav"), (Bytes{'o', 'u', 't', 's', 'i', 'd', 'e'}));
        EXPECT_FALSE(fs::exists(dir.path() / "nowhere.sav"));
    }

    // The save folder the host names is opened through its link.
    fixtures::TempDir dir;
    dir.make_dir("real");
    dir.make_link("saves", dir.path() / "real");
    FileSaveStore store(dir.path() / "saves");
    ASSERT_TRUE(store.write("sav/data1.sav", Bytes{1, 2}));
    EXPECT_EQ(file_bytes(dir.path() / "real" / "sav" / "data1.sav"), (Bytes{1, 2}));
    EXPECT_EQ(store.read("sav/data1.sav").value(), (Bytes{1, 2}));
}

// A damaged system file is kept by a rename: the same file under a new name, whatever its size.
TEST(FileSaveStore, RenameKeepsTheFileItself) {
    fixtures::TempDir dir;
    const fs::path big = dir.write_sparse_file("saves/sav/SYSFILE3.SAV", std::uint64_t{4} << 30);
    struct stat before {};
    ASSERT_EQ(::stat(big.c_str(), &before), 0);
    FileSaveStore store(dir.path() / "saves");
    auto kept = SystemData::keep_damaged(store, "sav/sysfile3.sav");
    ASSERT_TRUE(kept) << kept.error().display();
    EXPECT_EQ(*kept, "sav/sysfile3.sav.damaged");
    struct stat after {};
    ASSERT_EQ(::stat((dir.path() / "saves" / "sav" / "sysfile3.sav.damaged").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(names_in(dir.path() / "saves" / "sav"), std::vector<std::string>{"sysfile3.sav.damaged"});
    // The next one takes the next free name; a taken name is never replaced.
    dir.write_file("saves/sav/sysfile3.sav", std::string_view("again"));
    EXPECT_EQ(SystemData::keep_damaged(store, "sav/sysfile3.sav").value(), "sav/sysfile3.sav.damaged.2");
    dir.write_file("saves/sav/a.sav", std::string_view("a"));
    dir.write_file("saves/sav/b.sav", std::string_view("b"));
    EXPECT_FALSE(store.rename("sav/a.sav", "b.sav"));
    EXPECT_FALSE(store.rename("sav/a.sav", "../b.sav"));
    EXPECT_EQ(file_bytes(dir.path() / "saves" / "sav" / "b.sav"), (Bytes{'b'}));
}

// Records every call and fails the one whose number is `fail_at` (counted from 0).
class FaultyCalls final : public SaveFileCalls {
public:
    int fail_at = -1;
    std::vector<std::string> log;
    std::vector<std::string> temporaries;

    int make_folder(int folder, const std::string& name) override {
        return step("make_folder", [&] { return SaveFileCalls::make_folder(folder, name); });
    }
    int create_exclusive(int folder, const std::string& name) override {
        temporaries.push_back(name);
        return step("create", [&] { return SaveFileCalls::create_exclusive(folder, name); });
    }
    int write_all(int fd, const std::uint8_t* data, std::size_t size) override {
        return step("write", [&] { return SaveFileCalls::write_all(fd, data, size); });
    }
    int sync(int fd) override { return step("sync", [&] { return SaveFileCalls::sync(fd); }); }
    int close_file(int fd) override { return step("close", [&] { return SaveFileCalls::close_file(fd); }); }
    int rename_file(int folder, const std::string& from, const std::string& to) override {
        return step("rename", [&] { return SaveFileCalls::rename_file(folder, from, to); });
    }
    int sync_folder(int folder) override { return step("sync_folder", [&] { return SaveFileCalls::sync_folder(folder); }); }
    int remove_file(int folder, const std::string& name) override {
        log.push_back("remove");
        return SaveFileCalls::remove_file(folder, name);
    }

private:
    template <typename F>
    int step(const char* name, F&& real) {
        const bool failing = static_cast<int>(log.size()) == fail_at;
        log.push_back(name);
        if (!failing) return real();
        // A failed close still releases the descriptor, as close does.
        if (std::string_view(name) == "close") real();
        return -EIO;
    }
};

TEST(FileSaveStore, EveryFailingStepKeepsTheTargetAndLeavesNoTemporary) {
    fixtures::TempDir dir;
    dir.write_file("saves/sav/data1.sav", std::string_view("old"));
    {
        FaultyCalls calls;
        FileSaveStore store(dir.path() / "saves", calls);
        ASSERT_TRUE(store.write("sav/data1.sav", Bytes{'n', 'e', 'w'}));
        EXPECT_EQ(calls.log, (std::vector<std::string>{"create", "write", "sync", "close", "rename", "sync_folder"}));
        ASSERT_TRUE(store.write("sav/data1.sav", Bytes{'o', 'l', 'd'}));
        EXPECT_NE(calls.temporaries[0], calls.temporaries[1]) << "each write has its own temporary";
    }
    const std::vector<std::string> steps{"create", "write", "sync", "close", "rename", "sync_folder"};
    for (int k = 0; k < static_cast<int>(steps.size()); ++k) {
        FaultyCalls calls;
        calls.fail_at = k;
        FileSaveStore store(dir.path() / "saves", calls);
        auto written = store.write("sav/data1.sav", Bytes{'n', 'e', 'w'});
        ASSERT_FALSE(written) << steps[static_cast<std::size_t>(k)];
        EXPECT_EQ(written.error().kind(), EngineError::Kind::Io);
        EXPECT_EQ(names_in(dir.path() / "saves" / "sav"), std::vector<std::string>{"data1.sav"})
            << "no temporary left after " << steps[static_cast<std::size_t>(k)];
        if (steps[static_cast<std::size_t>(k)] != "sync_folder") {
            EXPECT_EQ(file_bytes(dir.path() / "saves" / "sav" / "data1.sav"), (Bytes{'o', 'l', 'd'}))
                << steps[static_cast<std::size_t>(k)];
        } else {
            // The rename has happened; only its durability is unknown, which the error says.
            ASSERT_TRUE(store.write("sav/data1.sav", Bytes{'o', 'l', 'd'}));
        }
    }

    // Folders made for a write are synced into their parents, outermost first.
    FaultyCalls calls;
    FileSaveStore store(dir.path() / "saves", calls);
    ASSERT_TRUE(store.write("x/y/z.sav", Bytes{1}));
    EXPECT_EQ(calls.log, (std::vector<std::string>{"make_folder", "sync_folder", "make_folder", "sync_folder", "create",
                                                   "write", "sync", "close", "rename", "sync_folder"}));
    calls.log.clear();
    calls.fail_at = 0;
    EXPECT_FALSE(store.write("q/z.sav", Bytes{1}));
    EXPECT_FALSE(fs::exists(dir.path() / "saves" / "q"));
}

TEST(FileSaveStore, TwoStoresInOneProcessNeverShareATemporary) {
    fixtures::TempDir dir;
    FaultyCalls a_calls;
    FaultyCalls b_calls;
    FileSaveStore a(dir.path(), a_calls);
    FileSaveStore b(dir.path(), b_calls);
    ASSERT_TRUE(a.write("f.sav", Bytes{1}));
    ASSERT_TRUE(b.write("f.sav", Bytes{2}));
    EXPECT_NE(a_calls.temporaries[0], b_calls.temporaries[0]);
    EXPECT_EQ(fs::path(a_calls.temporaries[0]).filename().string().rfind(".f.sav.tmp." + std::to_string(::getpid()) + ".", 0),
              0u);
}

// A child rewrites slot 1 and the system file over and over, each with a rising generation;
// it is killed at seeded random moments. Whatever the moment, both files must decode whole, with
// the generation they had before the child started or a later one.
TEST(FileSaveStore, KilledWritersLeaveWholeFiles) {
    fixtures::TempDir dir;
    const SavePathPrefix prefix;
    FileSaveStore store(dir.path() / "saves");
    auto write_generation = [&](std::int32_t generation) {
        GameSave save;
        save.variables[0] = generation;
        save.variables[2223] = generation;
        SystemData data;
        data.system_vars[0] = generation;
        data.select_message[1023] = generation;
        const TimeBlock when{};
        return GameSave::save_slot(prefix, store, 1, save, when) &&
               SystemData::save(data, store, prefix, when, true);
    };
    ASSERT_TRUE(write_generation(0));

    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> pause_us(0, 25000);
    std::int32_t known_slot = 0;
    std::int32_t known_system = 0;
    std::int32_t advanced = 0;
    for (int kill = 0; kill < 300; ++kill) {
        // The child reports each finished generation on a pipe. Every fourth kill waits for one
        // first, so some kills surely land after a completed write however slow the machine is
        // (a sanitizer build on a busy machine may not finish a write within the random pause).
        int finished[2];
        ASSERT_EQ(::pipe(finished), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(finished[0]);
            for (std::int32_t g = std::max(known_slot, known_system) + 1;; ++g) {
                if (!write_generation(g)) ::_exit(3);
                const char done = 1;
                (void)!::write(finished[1], &done, 1);
            }
        }
        ::close(finished[1]);
        bool waited = true;
        if (kill % 4 == 3) {
            char done = 0;
            waited = ::read(finished[0], &done, 1) == 1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(finished[0]);
        ASSERT_TRUE(waited) << "the writer stopped before finishing a generation at kill " << kill;
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own at kill " << kill;

        auto slot = GameSave::load_slot(prefix, store, 1);
        ASSERT_TRUE(slot) << "kill " << kill << ": " << slot.error().display();
        EXPECT_EQ(slot->variables[0], slot->variables[2223]);
        auto system = SystemData::load(store, prefix, 1, true);
        ASSERT_TRUE(system && system->loaded) << "kill " << kill;
        EXPECT_EQ(system->data.system_vars[0], system->data.select_message[1023]);
        ASSERT_GE(slot->variables[0], known_slot) << "kill " << kill;
        ASSERT_GE(system->data.system_vars[0], known_system) << "kill " << kill;
        if (slot->variables[0] > known_slot) ++advanced;
        known_slot = slot->variables[0];
        known_system = system->data.system_vars[0];
    }
    EXPECT_GT(advanced, 0) << "the writer never got a file written before it was killed";
    std::printf("%d of 300 kills came after a new slot was written\n", advanced);
}

}  // namespace
}  // namespace corvale
