// Screen-size and start-script probes over game folders built with the fixture kit.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corvale/archive/vfs.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "fake_engine.hpp"
#include "runtime.hpp"

namespace corvale::capi {
namespace {

using fixtures::Form;
using fixtures::settings_file;
using fixtures::TempDir;

// Builds a 64-byte header that is zero apart from the two size fields, width at offset 36 and
// height at 40, both little-endian. No picture data follows, so a row that expects the picture's
// size shows that the probe needs only the header.
Bytes dwq_header(std::uint32_t width, std::int32_t height) {
    Bytes b(64, 0);
    for (int i = 0; i < 4; ++i) {
        b[36 + i] = static_cast<std::uint8_t>(width >> (8 * i));
        // The cast to unsigned comes before the shift, so a negative height is stored as its two's
        // complement bytes: -768 is 0xFFFFFD00 and goes out as 00 FD FF FF.
        b[40 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(height) >> (8 * i));
    }
    return b;
}

// Runs each row on a folder of its own. 800x600 is the size expected when no file gives a usable
// one, so rows that test a refusal expect exactly that or the next file's size.
TEST(StartProbesTest, ScreenSize) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> build;
        std::uint32_t width, height;
    };
    const Case cases[] = {
        {"nothing", [](const TempDir&) {}, 800, 600},
        {"exesetup", [](const TempDir& d) {
             d.write_file("spt/exesetup.xtx", settings_file({{"screenSizeX", "1024"}, {"screenSizeY", "768"}}));
         }, 1024, 768},
        {"larger of the two keys, inverted form", [](const TempDir& d) {
             // Width has two keys and the larger wins, here 1280 over 640; height comes from
             // screenSizeY alone.
             d.write_file("init2/game.fxf", settings_file({{"screenSizeX", "640"}, {"mainScreenWindowSizeX1", "1280"},
                                                           {"screenSizeY", "720"}}, Form::Fxf));
         }, 1280, 720},
        {"a bad height drops the whole file", [](const TempDir& d) {
             // Height 100 is under the accepted minimum of 240. The good width of 1280 must go
             // with it, so both numbers come from the next file and the result is never a mix such
             // as 1280x480.
             d.write_file("spt/exesetup.xtx", settings_file({{"screenSizeX", "1280"}, {"screenSizeY", "100"}}));
             d.write_file("init/game.xtx", settings_file({{"screenSizeX", "640"}, {"screenSizeY", "480"}}));
         }, 640, 480},
        {"case-folded maincontrol", [](const TempDir& d) {
             // Both the file name and the keys differ in case from the other rows' spelling, so
             // lookup has to fold case at both levels.
             d.write_file("init/MainControl.xtx", settings_file({{"screensizex", "960"}, {"SCREENSIZEY", "540"}}));
         }, 960, 540},
        {"largest accepted size", [](const TempDir& d) {
             // With the 3841 and 2161 rows below, this pins the upper limits as inclusive.
             d.write_file("spt/exesetup.xtx", settings_file({{"screenSizeX", "3840"}, {"screenSizeY", "2160"}}));
         }, 3840, 2160},
        {"smallest accepted size", [](const TempDir& d) {
             d.write_file("spt/exesetup.xtx", settings_file({{"screenSizeX", "320"}, {"screenSizeY", "240"}}));
         }, 320, 240},
        {"one pixel too wide, next file decides", [](const TempDir& d) {
             d.write_file("spt/exesetup.xtx", settings_file({{"screenSizeX", "3841"}, {"screenSizeY", "2160"}}));
             d.write_file("init/game.xtx", settings_file({{"screenSizeX", "1024"}, {"screenSizeY", "768"}}));
         }, 1024, 768},
        {"one pixel too tall", [](const TempDir& d) {
             // No second file is present, so the refusal shows as the 800x600 fallback.
             d.write_file("spt/exesetup.xtx", settings_file({{"screenSizeX", "3840"}, {"screenSizeY", "2161"}}));
         }, 800, 600},
        {"values that are not plain decimals", [](const TempDir& d) {
             // A number with trailing text must not be read by its leading digits; the valid
             // height of 720 is dropped along with it.
             d.write_file("spt/exesetup.xtx", settings_file({{"screenSizeX", "1280px"}, {"screenSizeY", "720"}}));
         }, 800, 600},
        {"background picture header", [](const TempDir& d) {
             // The text file must be passed over, the upper-case extension accepted and the
             // negative height taken by its magnitude, 768.
             d.write_file("dwq/bg/notes.txt", "x");
             d.write_file("dwq/bg/bg01.DWQ", dwq_header(1024, -768));
         }, 1024, 768},
        {"background of an odd size", [](const TempDir& d) {
             // 1000x700 would lie inside the limits the settings rows show, yet it is refused: a
             // background has to pass a narrower test of its size.
             d.write_file("dwq/bg/bg01.dwq", dwq_header(1000, 700));
         }, 800, 600},
        {"short background header", [](const TempDir& d) {
             Bytes h = dwq_header(640, 480);
             // Cutting at 50 bytes keeps both size fields, which end at offset 43, and the
             // fallback is still expected although they could be read.
             h.resize(50);
             d.write_file("dwq/bg/bg01.dwq", h);
         }, 800, 600},
    };
    for (const Case& c : cases) {
        TempDir dir;
        c.build(dir);
        auto vfs = Vfs::open(dir.path());
        // Stops the test here, because the next line dereferences the result.
        ASSERT_TRUE(vfs) << c.name;
        const auto [w, h] = probe_screen_size(*vfs);
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, c.height) << c.name;
    }
}

// Only the first eight entries of the background folder are looked at, in listing order.
TEST(StartProbesTest, BackgroundScanStopsAfterEightEntries) {
    TempDir dir;
    // All nine start with a refused size, so the answer can leave 800x600 only when a rewritten
    // file is examined.
    for (int i = 0; i < 9; ++i) dir.write_file("dwq/bg/bg" + std::to_string(i) + ".dwq", dwq_header(1000, 700));
    std::vector<std::filesystem::path> order;
    // Directory order is unspecified and need not follow the names, so the positions are taken
    // from the disk.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "dwq" / "bg")) order.push_back(entry.path());
    ASSERT_EQ(order.size(), 9u);
    // Opens the folder afresh on each call, so nothing kept from before a rewrite can affect the
    // answer. A lambda that returns a value cannot use ASSERT_TRUE; a failed open gives 0x0, which
    // matches neither expectation.
    auto probe = [&] {
        auto vfs = Vfs::open(dir.path());
        EXPECT_TRUE(vfs);
        return vfs ? probe_screen_size(*vfs) : std::pair<std::uint32_t, std::uint32_t>{};
    };
    // Rewriting a file in place keeps its position in the listing.
    dir.write_file(std::filesystem::relative(order[8], dir.path()).string(), dwq_header(1280, 720));
    EXPECT_EQ(probe(), (std::pair<std::uint32_t, std::uint32_t>{800, 600})) << "the ninth entry is never examined";
    // The ninth file still holds 1280x720, but the check above showed it has no effect, so a
    // changed answer comes from this one.
    dir.write_file(std::filesystem::relative(order[7], dir.path()).string(), dwq_header(1280, 720));
    EXPECT_EQ(probe(), (std::pair<std::uint32_t, std::uint32_t>{1280, 720})) << "the eighth entry is";
}

// A pipe named like a picture is passed over instead of holding the probe until a writer comes.
TEST(StartProbesTest, BackgroundPipeIsPassedOver) {
    TempDir dir;
    dir.make_dir("dwq/bg");
    const std::filesystem::path pipe = dir.path() / "dwq" / "bg" / "bg00.dwq";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto vfs = Vfs::open(dir.path());
    ASSERT_TRUE(vfs);

    // Should the probe block on the pipe, a writer releases it after a while so the test fails
    // rather than hangs.
    std::mutex lock;
    std::condition_variable done_cv;
    bool done = false;
    bool had_to_release = false;
    // Started after the last ASSERT: an early return with the thread still joinable would
    // terminate the process.
    std::thread guard([&] {
        std::unique_lock held(lock);
        // The predicate covers spurious wakeups and a probe that finishes before this wait begins.
        if (done_cv.wait_for(held, std::chrono::seconds(3), [&] { return done; })) return;
        // A non-blocking open for writing fails while nobody has the pipe open for reading, so
        // success means a reader is there to release; closing then gives it end of file.
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            had_to_release = true;
            ::close(fd);
        }
    });
    const auto size = probe_screen_size(*vfs);
    {
        // Setting the flag under the mutex keeps the wakeup from falling between the guard's check
        // and its sleep.
        std::lock_guard held(lock);
        done = true;
    }
    done_cv.notify_one();
    // The join must come before had_to_release is read, since the guard writes it.
    guard.join();
    EXPECT_FALSE(had_to_release);
    EXPECT_EQ(size, (std::pair<std::uint32_t, std::uint32_t>{800, 600}));
}

// The expected names carry no folder or extension. "start" is both the first choice and the
// fallback for an empty folder.
TEST(StartProbesTest, StartScript) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> build;
        const char* script;
    };
    const Case cases[] = {
        {"nothing", [](const TempDir&) {}, "start"},
        {"start wins", [](const TempDir& d) {
             // The sys row shows that sys.spt alone would be chosen, so its presence here proves
             // start.spt ranks above it.
             d.write_file("spt/start.spt", "x");
             d.write_file("spt/sys.spt", "x");
         }, "start"},
        {"sys", [](const TempDir& d) { d.write_file("spt/sys.spt", "x"); }, "sys"},
        {"script list, inverted", [](const TempDir& d) {
             // The inverted list is preferred and its first entry taken, although no script file
             // of that name exists in the folder.
             d.write_file("spt/sptlist.fxf", fixtures::list_file({"prologue2", "other"}, Form::Fxf));
             d.write_file("spt/sptlist.xtx", fixtures::list_file({"ignored"}));
         }, "prologue2"},
        {"script list, plain", [](const TempDir& d) {
             d.write_file("spt/sptlist.xtx", fixtures::list_file({"first"}));
         }, "first"},
        {"unusable inverted list skips the plain one", [](const TempDir& d) {
             // This list yields no name, yet the plain one is not tried: the search moves on to
             // the known script names and finds op.
             d.write_file("spt/sptlist.fxf", fixtures::text_file("\xE3\x80\x80,\n", Form::Fxf));
             d.write_file("spt/sptlist.xtx", fixtures::list_file({"ignored"}));
             d.write_file("spt/op.spt", "x");
         }, "op"},
        {"known names in order", [](const TempDir& d) {
             // Written in the reverse of the expected preference, so creation order cannot explain
             // the result.
             d.write_file("spt/pro.spt", "x");
             d.write_file("spt/main.spt", "x");
         }, "main"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        c.build(dir);
        auto vfs = Vfs::open(dir.path());
        ASSERT_TRUE(vfs) << c.name;
        EXPECT_EQ(find_start_script(*vfs), c.script) << c.name;
    }
}

// Only a height of 600 is given at launch. It replaces the game's 768 while the width stays at the
// file's 1024, so the two are settled separately.
TEST(StartProbesTest, LaunchSizeWinsOverTheGamesOwn) {
    TempDir dir;
    dir.write_file("init/game.xtx", settings_file({{"screenSizeX", "1024"}, {"screenSizeY", "768"}}));
    testing::FakeRuntime f(dir.path().string(), 0, 16, 0, 600);
    ASSERT_EQ(pvcorvale_start(f.rt), 0);
    EXPECT_EQ(f.rt->width, 1024u);
    EXPECT_EQ(f.rt->height, 600u);
}

}  // namespace
}  // namespace corvale::capi
