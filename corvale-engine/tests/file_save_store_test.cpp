#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "corvale/engine/file_save_store.hpp"
#include "corvale/fixtures/temp_dir.hpp"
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

// Records every call and fails the one whose number is `fail_at` (counted from 0).
class FaultyCalls final : public SaveFileCalls {
public:
    int fail_at = -1;
    std::vector<std::string> log;
    std::vector<std::string> temporaries;

    int make_folder(const std::string& path) override { return step("make_folder", [&] { return SaveFileCalls::make_folder(path); }); }
    int create_exclusive(const std::string& path) override {
        temporaries.push_back(path);
        return step("create", [&] { return SaveFileCalls::create_exclusive(path); });
    }
    int write_all(int fd, const std::uint8_t* data, std::size_t size) override {
        return step("write", [&] { return SaveFileCalls::write_all(fd, data, size); });
    }
    int sync(int fd) override { return step("sync", [&] { return SaveFileCalls::sync(fd); }); }
    int close_file(int fd) override { return step("close", [&] { return SaveFileCalls::close_file(fd); }); }
    int rename_file(const std::string& from, const std::string& to) override {
        return step("rename", [&] { return SaveFileCalls::rename_file(from, to); });
    }
    int sync_folder(const std::string& path) override { return step("sync_folder", [&] { return SaveFileCalls::sync_folder(path); }); }
    int remove_file(const std::string& path) override {
        log.push_back("remove");
        return SaveFileCalls::remove_file(path);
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
