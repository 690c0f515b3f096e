// The runtime over the real engine object, and what it does with the failures an engine frame
// keeps going after.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "corvale/fixtures/script_assembler.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/script/program.hpp"
#include "fake_engine.hpp"
#include "forwarding_engine.hpp"
#include "runtime.hpp"

namespace corvale::capi {
namespace {

// Collects what the runtime logs. The object's address is the callback's self pointer, so it must
// outlive the runtime; the tests declare it before creating the runtime and destroy the runtime
// before it goes out of scope.
struct Lines {
    std::vector<testing::LogLine> lines;
    static void sink(void* self, std::int32_t level, const char* text) {
        static_cast<Lines*>(self)->lines.push_back({level, text});
    }
};

RuntimeContext* create(const fixtures::TempDir& game, Lines& lines) {
    CreateConfig cfg{};
    // Named rather than used as a temporary, because cfg holds a bare pointer into it that must
    // stay valid through the create call.
    const std::string root = game.path().string();
    cfg.game_root = root.c_str();
    cfg.frame_ms = 16;
    cfg.sample_rate = 0;
    return pvcorvale_create(&cfg, &Lines::sink, &lines);
}

// Goes through the real engine from start to first message: settings, logo, title, a click and one
// script, each checked through the state the runtime holds.
TEST(EngineWiring, StartRunsTheGameOnTheEngineObject) {
    fixtures::TempDir game;
    game.write_file("init/game.xtx",
                    fixtures::settings_file({{"screenSizeX", "320"}, {"screenSizeY", "240"}, {"frameTime", "20"}}));
    game.write_file("init/logo.xtx",
                    fixtures::settings_file({{"fadeInTime", "1"}, {"keepTime", "1"}, {"fadeOutTime", "1"}}));
    // The button starts at 0,0 and is as large as the 320x240 screen, so a click anywhere on the
    // picture hits it.
    game.write_file("init/title.xtx", fixtures::settings_file({{"menu1Button1PrintX", "0"}, {"menu1Button1PrintY", "0"},
                                                              {"menu1Button1SizeX", "320"}, {"menu1Button1SizeY", "240"}}));
    fixtures::ScriptAssembler script;
    script.print(script.message("Hello from the engine"), 0);
    script.exit();
    // The script is assembled with the keys the vm module itself reports, so the test holds no
    // copy of them that could fall out of step.
    const vm::ScriptKeys keys = vm::script_keys();
    game.write_file("spt/start.spt", script.assemble(keys.a, keys.b, keys.c));

    Lines lines;
    RuntimeContext* rt = create(game, lines);
    ASSERT_NE(rt, nullptr);
    ASSERT_EQ(pvcorvale_start(rt), 0);
    // The create call asked for 16 ms and init/game.xtx says 20, so 20 shows that start took the
    // engine's value over the configured one. The quarter second ticked next is then worth twelve
    // frames, more than the logo and opening need.
    EXPECT_EQ(rt->frame_time_ms, 20u);  // the game's settings reached the runtime
    // A logo of one frame a phase (start ran the first), the opening's single frame, then the
    // title, whose one button starts the game, which prints its message.
    EXPECT_EQ(pvcorvale_tick(rt, 0.25), 1);
    {
        // The engine is looked at under the runtime's lock, in a block of its own so that the lock
        // is released before the next entry is called.
        std::lock_guard guard(rt->lock);
        ASSERT_NE(rt->engine, nullptr);
        EXPECT_EQ(rt->engine->mode_name(), "title");
    }
    pvcorvale_pointer(rt, 1, 10, 10, 1);
    // 0.02 s is one frame of 20 ms, enough for the click to be taken, the script to start and its
    // message to be up.
    EXPECT_EQ(pvcorvale_tick(rt, 0.02), 1);
    {
        std::lock_guard guard(rt->lock);
        ASSERT_NE(rt->engine, nullptr);
        EXPECT_EQ(rt->engine->mode_name(), "printmessage");
        EXPECT_EQ(rt->engine->mode_number(), 10);
        EXPECT_EQ(rt->engine->script_name(), "start");
        EXPECT_EQ(rt->engine->message_text(), "Hello from the engine");
        // create left width and height at 0, so these numbers can come only from the game's
        // settings.
        EXPECT_EQ(rt->platform.width, 320u);
        EXPECT_EQ(rt->platform.height, 240u);
    }
    pvcorvale_destroy(rt);
}

// Forwards to a scripted engine and adds the frame warnings a test queues.
class WarningEngine final : public testing::ForwardingEngine {
public:
    // The queue is shared with the test, which can therefore add warnings after the engine has
    // been built and handed to the runtime.
    WarningEngine(std::unique_ptr<RuntimeEngine> inner, std::shared_ptr<std::vector<std::string>> queued)
        : ForwardingEngine(std::move(inner)), queued_(std::move(queued)) {}
    // Swaps in an empty list, so a warning is handed out once and the next frame doesn't report it
    // again.
    std::vector<std::string> take_frame_warnings() override { return std::exchange(*queued_, {}); }

private:
    std::shared_ptr<std::vector<std::string>> queued_;
};

TEST(EngineWiring, FailedSaveInAFrameIsAWarningAndTheLastErrorButNoFault) {
    fixtures::TempDir game;
    Lines lines;
    RuntimeContext* rt = create(game, lines);
    ASSERT_NE(rt, nullptr);
    auto queued = std::make_shared<std::vector<std::string>>();
    auto log = std::make_shared<testing::EngineLog>();
    // Has to be set between create and start, since start is what builds the engine. The lambda
    // owns its shares of the queue and the log, so both stay alive as long as the runtime may call
    // it.
    rt->engine_factory = [queued, log](GameMount, std::string, const EngineConfig& config) {
        return std::make_unique<WarningEngine>(std::make_unique<testing::FakeEngine>(log, config), queued);
    };
    ASSERT_EQ(pvcorvale_start(rt), 0);
    // Start writes a log line of its own and runs a frame. Clearing here and queuing the warning
    // afterwards ties the single line expected below to the tick.
    lines.lines.clear();
    *queued = {"Failed to save slot 3: save data error: disk full"};
    // 20 ms covers one frame of 16 ms. The result 1 means the game keeps running despite the
    // warning.
    EXPECT_EQ(pvcorvale_tick(rt, 0.02), 1);
    ASSERT_EQ(lines.lines.size(), 1u);
    EXPECT_EQ(lines.lines[0].level, 1);
    EXPECT_EQ(lines.lines[0].text, "Failed to save slot 3: save data error: disk full");
    EXPECT_STREQ(pvcorvale_last_error(rt), "Failed to save slot 3: save data error: disk full");
    {
        std::lock_guard guard(rt->lock);
        // The failure is visible in three places, the log, the last error and this count, while
        // faulted stays false; that flag is for errors that end the run.
        EXPECT_EQ(rt->warning_count, 1u);
        EXPECT_FALSE(rt->faulted);
    }
    // The game goes on.
    EXPECT_EQ(pvcorvale_tick(rt, 0.02), 1);
    pvcorvale_destroy(rt);
}


// A script that writes the system file where the save folder's "sav" is a plain file: the write
// fails, the run ends with the write's error, the host's last error says so, and the file in the
// way is left as it was.
TEST(EngineWiring, AFailedSystemFileWriteFromTheScriptEndsTheRunAndIsTheLastError) {
    fixtures::TempDir game;
    game.write_file("init/game.xtx", fixtures::settings_file({{"screenSizeX", "320"}, {"screenSizeY", "240"}}));
    game.write_file("init/logo.xtx",
                    fixtures::settings_file({{"fadeInTime", "1"}, {"keepTime", "1"}, {"fadeOutTime", "1"}}));
    game.write_file("init/title.xtx", fixtures::settings_file({{"menu1Button1PrintX", "0"}, {"menu1Button1PrintY", "0"},
                                                              {"menu1Button1SizeX", "320"}, {"menu1Button1SizeY", "240"}}));
    fixtures::ScriptAssembler script;
    // Comes before the message in the script, so a run that carried on past the failed write would
    // show "not reached".
    script.userfn(2, {});  // "savesystemfile"
    script.print(script.message("not reached"), 0);
    script.exit();
    const vm::ScriptKeys keys = vm::script_keys();
    game.write_file("spt/start.spt", script.assemble(keys.a, keys.b, keys.c));
    fixtures::TempDir saves;
    // A plain file under the name the save code needs as a folder makes the write fail without
    // relying on permissions, which a test run as root would not be held by.
    saves.write_file("sav", Bytes{'o', 'l', 'd'});

    Lines lines;
    // Filled by hand because the create helper above sets no save_root. The sample rate stays 0
    // through the value initialisation.
    CreateConfig cfg{};
    const std::string root = game.path().string();
    const std::string save_root = saves.path().string();
    cfg.game_root = root.c_str();
    cfg.save_root = save_root.c_str();
    cfg.frame_ms = 16;
    RuntimeContext* rt = pvcorvale_create(&cfg, &Lines::sink, &lines);
    ASSERT_NE(rt, nullptr);
    ASSERT_EQ(pvcorvale_start(rt), 0);
    EXPECT_EQ(pvcorvale_tick(rt, 0.25), 1);  // to the title
    EXPECT_EQ(std::string(pvcorvale_last_error(rt)), "");
    pvcorvale_pointer(rt, 1, 10, 10, 1);
    // Checked as "not 1" because the point is that the run ended, not which other code reports it.
    EXPECT_NE(pvcorvale_tick(rt, 0.02), 1);
    // Copied into a string at once, so the checks don't depend on the runtime leaving its error
    // text in place.
    const std::string error = pvcorvale_last_error(rt);
    EXPECT_NE(error.find("sysfile3.sav"), std::string::npos) << error;
    {
        std::lock_guard guard(rt->lock);
        EXPECT_TRUE(rt->faulted);
    }
    {
        std::lock_guard guard(rt->lock);
        // The engine may or may not still be held after a fault, and the test accepts both; if it
        // is there, the script must not have got as far as its message.
        if (rt->engine) {
            EXPECT_NE(rt->engine->message_text(), "not reached");
        }
    }
    std::ifstream kept(saves.path() / "sav", std::ios::binary);
    // Stream buffer iterators read the raw bytes without skipping white space. If the file had
    // been removed or turned into a folder, the string would be empty and the comparison would
    // fail.
    const std::string bytes((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "old");
    pvcorvale_destroy(rt);
}

}  // namespace
}  // namespace corvale::capi
