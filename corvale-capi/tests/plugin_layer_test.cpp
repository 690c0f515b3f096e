// The plug-in layer's tick over a scripted engine: host events, pointer adoption and the one
// exit report.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvale/fixtures/temp_dir.hpp"
#include "fake_engine.hpp"
#include "plugin_instance.hpp"

namespace corvale::capi {
namespace {

// Drives the plug-in function table over a runtime whose engine is scripted, and checks the host
// events, return codes and system-file writes that come out. The fixture places the fake runtime
// in a plug-in instance and starts it; each event the instance raises is appended to one shared
// list as "name payload", which the tests drain between steps. Ticks answer 1 while running, 0
// after the game ends itself and -1 after a stop request. The launch test goes through the table's
// own create instead and swaps the engine factory before start.
class PluginLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        instance = new PvPluginInstance();
        instance->runtime = f.rt;
        PvHostCallbacks cb{};
        cb.user_data = &events;
        // The callback is a plain function pointer, so the lambda can capture nothing and reaches
        // the event list through user_data.
        cb.event = [](void* self, const char* name, const char* payload) {
            static_cast<std::vector<std::string>*>(self)->push_back(std::string(name) + " " + payload);
        };
        instance->callbacks = std::make_unique<PvHostCallbacks>(cb);
        ASSERT_EQ(table->start(instance), 0);
    }
    void TearDown() override {
        // Clearing this first keeps the fake from releasing a runtime that destroy is about to
        // release.
        f.rt = nullptr;  // the instance owns the runtime now
        table->destroy(instance);
    }
    // Hands over the collected events and leaves the list empty, so each check sees just what was
    // raised since the previous take.
    std::vector<std::string> take() { return std::exchange(events, {}); }

    const PvPluginTable* table = pv_android_engine_plugin_v1();
    fixtures::TempDir game;
    // Built from game.path(), so it must stay declared after game. A rate of 0 keeps audio out,
    // and a 16 ms frame matches the 0.016 s ticks.
    testing::FakeRuntime f{game.path().string(), 0, 16, 640, 480};
    PvPluginInstance* instance = nullptr;
    std::vector<std::string> events;
};

TEST_F(PluginLayerTest, PointerWarpsAndCursorChanges) {
    EXPECT_EQ(table->tick(instance, 0.016), 1);
    EXPECT_EQ(take(), std::vector<std::string>{R"(cursor_appearance {"visible":true,"clearImage":true})"});
    EXPECT_TRUE(instance->pointer_known);
    // Half of the 640 pixel width: 640 / 2 = 320.
    EXPECT_EQ(instance->pointer_x, 320.0f) << "centred once the frame size is known";

    // A warp: one event, and the warp target becomes the plug-in layer's pointer.
    pvcorvale_pointer(f.rt, 0, 10, 20, 0);
    // A changed sequence number announces the warp. The later tick sees the same 1 again and
    // raises nothing.
    f.engine->warp_sequence = 1;
    EXPECT_EQ(table->tick(instance, 0.016), 1);
    EXPECT_EQ(take(), std::vector<std::string>{R"(pointer_warp {"x":10,"y":20})"});
    EXPECT_EQ(instance->pointer_x, 10.0f);
    EXPECT_EQ(table->tick(instance, 0.016), 1);
    EXPECT_TRUE(take().empty());

    f.engine->cursor_shown = false;
    EXPECT_EQ(table->tick(instance, 0.016), 1);
    EXPECT_EQ(take(), std::vector<std::string>{R"(cursor_appearance {"visible":false})"});
}

TEST_F(PluginLayerTest, TheExitIsReportedOnce) {
    // The first tick raises the initial cursor event; it is drained here so that the exit
    // comparison below holds one entry.
    table->tick(instance, 0.016);
    take();
    f.engine->script = {testing::Outcome::Quit};
    EXPECT_EQ(table->tick(instance, 0.016), 0);
    EXPECT_EQ(take(), std::vector<std::string>{R"(request_exit {"reason":"clean_exit"})"});
    EXPECT_EQ(table->tick(instance, 0.016), 0);
    EXPECT_TRUE(take().empty());
    // Destroy does not shut down again: the system file was not written by the quit itself.
    EXPECT_EQ(f.engine->system_writes, 0);
}

// Lifecycle event 2 pauses and flushes, 1 resumes. The write count goes 1 for the doubled pause, 2
// after a resume with a tick, then 3 from the explicit flush, which the pause after it does not
// repeat.
TEST_F(PluginLayerTest, PauseWithFlushWritesOncePerPause) {
    table->lifecycle_event(instance, 2);
    table->lifecycle_event(instance, 2);
    EXPECT_EQ(f.engine->system_writes, 1);
    EXPECT_EQ(table->tick(instance, 0.016), 1) << "paused ticks still report running";
    table->lifecycle_event(instance, 1);
    EXPECT_EQ(table->tick(instance, 0.016), 1);
    table->lifecycle_event(instance, 2);
    EXPECT_EQ(f.engine->system_writes, 2) << "a new pause after an unpaused tick flushes again";
    table->lifecycle_event(instance, 1);
    EXPECT_EQ(table->flush(instance), 0);
    table->lifecycle_event(instance, 2);
    EXPECT_EQ(f.engine->system_writes, 3) << "an explicit flush counts as the pause's flush";

    f.engine->fail_system_write = true;
    EXPECT_EQ(table->flush(instance), -1);
    EXPECT_STREQ(table->last_error(instance), "Failed to flush Corvale system file: I/O error: disk full");
}

TEST_F(PluginLayerTest, StopRequestShutsDownOnTheNextTick) {
    // The request itself leaves the engine alone; the shutdown, with its one write, happens inside
    // the next tick.
    table->request_stop(instance);
    EXPECT_EQ(table->tick(instance, 0.016), -1);
    EXPECT_EQ(f.engine->system_writes, 1);
    EXPECT_TRUE(f.engine->destroyed);
    EXPECT_EQ(table->tick(instance, 0.016), -1);
    table->lifecycle_event(instance, 1);  // resume cannot undo a stop
    EXPECT_EQ(table->tick(instance, 0.016), -1);
    EXPECT_TRUE(take().empty()) << "no exit report after a stop request";
}

TEST(PluginLaunchTest, LaunchOptionsAreAppliedAfterStartInOrder) {
    const PvPluginTable* table = pv_android_engine_plugin_v1();
    fixtures::TempDir game;
    struct Case {
        const char* json;
        std::int32_t fps_limit;
        std::vector<std::pair<std::int32_t, std::int32_t>> commands;
        std::int32_t mouse_mode;
        std::uint32_t applied_fps_limit;
    };
    // Commands are expected in ascending code order, not in the order of the JSON keys. Fractional
    // volumes become percentages (0.5 gives 50, "1.0" gives 100), while the whole number 7 passes
    // unchanged. A negative frame limit becomes 0.
    const Case cases[] = {
        {R"({"mouse_mode":"off","skip_unread":"yes","voice_volume":7,"bgm_volume":0.5})", 30,
         {{14, 50}, {16, 7}, {20, 1}}, -1, 30},
        {R"({"virtual_mouse":true,"se_volume":"1.0"})", 0, {{15, 100}, {21, 1}}, 1, 0},
        {R"({})", -5, {}, -1, 0},
    };
    for (const Case& c : cases) {
        const std::string root = game.path().string();
        PvLaunchConfig launch{};
        launch.game_root = root.c_str();
        launch.launch_json = c.json;
        launch.display_fps_limit = c.fps_limit;
        PvPluginInstance* instance = table->create(&launch, nullptr);
        ASSERT_NE(instance, nullptr);
        auto log = std::make_shared<testing::EngineLog>();
        // The factory has to be replaced between create and start, because start builds the
        // engine. The shared log is captured by value, so the engine and the checks below use the
        // same record.
        instance->runtime->engine_factory = [log](GameMount, std::string, const EngineConfig& config) {
            return std::make_unique<testing::FakeEngine>(log, config);
        };
        ASSERT_EQ(table->start(instance), 0);
        EXPECT_EQ(log->commands, c.commands) << c.json;
        EXPECT_EQ(instance->runtime->mouse_mode, c.mouse_mode) << c.json;
        EXPECT_EQ(instance->runtime->display_fps_limit, c.applied_fps_limit) << c.json;
        EXPECT_EQ(instance->runtime->sample_rate, 48000) << "a launch rate below 1 means 48 kHz";
        table->destroy(instance);
    }
}

}  // namespace
}  // namespace corvale::capi
