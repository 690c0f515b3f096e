// The plug-in as a host sees it: loaded with dlopen, driven only through the exported entry
// table. Nothing here links the engine's code.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvale/capi/plugin_abi.h"
#include "corvale/fixtures/script_assembler.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "host_moves.hpp"
#include "loaded_plugin.hpp"

namespace {

// What the host callbacks received.
struct HostRecord {
    // Guards the three lists below. The callbacks and take_events take it themselves, while a test
    // that reads logs or tags directly must hold it first and let go before calling take_events,
    // because a std::mutex must not be locked twice by one thread.
    std::mutex lock;
    // Each entry pairs the level with the message. Logs and tags are filled together under one
    // lock, so entries at the same index, and the two back() elements, belong to the same
    // callback.
    std::vector<std::pair<int, std::string>> logs;
    std::vector<std::string> tags;
    std::vector<std::pair<std::string, std::string>> events;

    // Static so that it fits a plain C function pointer; the record comes back through self, which
    // callbacks() sets as user_data. The texts are copied into strings, so the plug-in's pointers
    // need to live only for the duration of the call.
    static void on_log(void* self, int32_t level, const char* tag, const char* message) {
        auto* r = static_cast<HostRecord*>(self);
        std::lock_guard guard(r->lock);
        r->logs.emplace_back(level, message);
        r->tags.emplace_back(tag);
    }
    static void on_event(void* self, const char* name, const char* payload) {
        auto* r = static_cast<HostRecord*>(self);
        std::lock_guard guard(r->lock);
        r->events.emplace_back(name, payload);
    }
    // The returned struct holds the address of this record, so the record has to outlive every
    // instance that was given it. The braces zero the fields not set here.
    PvHostCallbacks callbacks() {
        PvHostCallbacks cb{};
        cb.user_data = this;
        cb.log = on_log;
        cb.event = on_event;
        return cb;
    }
    // Moves the list out and leaves an empty one, so each call returns just the events since the
    // call before. That is how a test can show that a later tick sent nothing.
    std::vector<std::pair<std::string, std::string>> take_events() {
        std::lock_guard guard(lock);
        return std::exchange(events, {});
    }
};

// Shared ground for the tests: the plug-in's table and a temporary game folder per test. Instances
// are not managed here; each test creates its own and destroys it at the end.
class EntryTableTest : public ::testing::Test {
public:
    // Leaves a known text as this thread's last error, to see that a call stored none.
    static constexpr const char* kMarker = "pvcorvale_inspect_game received NULL or empty game_root.";
    // A null game root makes inspect_game fail and store kMarker for the calling thread, so call
    // this on the same thread that later reads last_error(nullptr). The result is ignored because
    // just the stored text matters.
    void set_thread_marker() {
        char out[8];
        t->inspect_game(nullptr, nullptr, out, sizeof out);
    }

protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use t without
    // checking it for null.
    void SetUp() override {
        ASSERT_NE(loaded_plugin().handle, nullptr) << dlerror();
        ASSERT_NE(loaded_plugin().table, nullptr);
        t = loaded_plugin().table;
    }

    // The config stores the raw pointers, so the strings behind root and json must still be alive
    // when create reads them; tests keep computed paths in named locals for this reason. The other
    // fields stay zero, and with sample_rate at zero the start log reports 48000Hz.
    PvLaunchConfig launch(const char* root, const char* json = nullptr) {
        PvLaunchConfig cfg{};
        cfg.game_root = root;
        cfg.launch_json = json;
        return cfg;
    }

    // A game folder the runtime accepts; the file system layer reads what is inside.
    corvale::fixtures::TempDir game;
    const PvPluginTable* t = nullptr;
};

// Pins the binary layout a host relies on: the header values, which slots are null, and one stable
// table address. A change that moves or fills a slot has to be reflected here.
TEST_F(EntryTableTest, TableHeaderAndSlotsAreFixed) {
    EXPECT_EQ(t->abi_version, 2u);
    EXPECT_EQ(t->reserved, 0u);
    EXPECT_STREQ(t->engine_id, "corvale");
    EXPECT_STREQ(t->display_name, "Plumvane Corvale 0.1.0");
    EXPECT_EQ(t->field24, 1u);
    EXPECT_EQ(t->field28, 1u);
    EXPECT_EQ(loaded_plugin().get_table(), t) << "the same static table on every call";

    void* slots[PV_PLUGIN_SLOT_COUNT];
    // The slots begin after a 32-byte header: two 4-byte numbers, two 8-byte string pointers, then
    // field24 and field28 at the offsets in their names. Copying the bytes lets the function
    // pointers be examined by index, whatever their signatures.
    std::memcpy(slots, reinterpret_cast<const char*>(t) + 32, sizeof(slots));
    int filled = 0;
    for (int i = 0; i < PV_PLUGIN_SLOT_COUNT; ++i) {
        // These eight indexes must be null and every other one filled, so a slot that moves fails
        // at both its old and its new index.
        const bool empty = i == 10 || i == 11 || i == 12 || i == 20 || i == 21 || i == 22 || i == 29 || i == 30;
        EXPECT_EQ(slots[i] == nullptr, empty) << "slot " << i;
        filled += slots[i] != nullptr;
    }
    // 23 filled and 8 empty slots make 31 in total, so this also fails when PV_PLUGIN_SLOT_COUNT
    // grows and the new slot is filled.
    EXPECT_EQ(filled, 23);
    EXPECT_EQ(t->reserved19(), 0);
}

// The null result depends on the kind of call. Those that act on an instance, and the debug and
// layout texts, give -1; the frame, message and save queries give 0 for nothing there; the void
// ones simply have to return.
TEST_F(EntryTableTest, EverySlotAcceptsANullInstance) {
    EXPECT_EQ(t->start(nullptr), -1);
    EXPECT_EQ(t->tick(nullptr, 0.016), -1);
    t->lifecycle_event(nullptr, 2);
    EXPECT_EQ(t->flush(nullptr), -1);
    t->request_stop(nullptr);
    t->destroy(nullptr);
    PvFrameDescriptor desc{};
    EXPECT_EQ(t->get_framebuffer(nullptr, &desc), 0);

    // The buffer starts at 0x5555 so that a zero proves the call wrote it. 32 frames of two
    // channels make the 64 samples, and all of them are cleared although the size argument is 0.
    std::vector<int16_t> samples(64, 0x5555);
    t->pull_audio(nullptr, samples.data(), 0, 32);
    for (int16_t s : samples) ASSERT_EQ(s, 0) << "a null instance hands out silence";
    // With no buffer to fill there is nothing to compare; the call just has to come back.
    t->pull_audio(nullptr, nullptr, 0, 32);

    PvInputEvent ev{};
    t->input_event(nullptr, &ev);
    t->text_input(nullptr, "a");
    t->clear_input(nullptr);
    EXPECT_EQ(t->command(nullptr, 1, 0, nullptr), -1);
    EXPECT_EQ(t->set_display(nullptr, 0, 0, 30, 1.0f), -1);
    uint64_t seq = 7;
    char a[8], b[8];
    EXPECT_EQ(t->copy_message_text(nullptr, &seq, a, sizeof a, b, sizeof b), 0);
    // Zeroed first so that an untouched struct can be recognised: a live instance sets size to 40,
    // as the test of a failed start shows.
    PvInstanceState state{};
    t->get_state(nullptr, &state);
    EXPECT_EQ(state.size, 0u) << "nothing written";
    EXPECT_EQ(t->debug_json(nullptr, a, sizeof a), -1);
    // -1 is no possible frame size, so finding it afterwards shows that the outputs were left
    // alone. Other tests use the same trick.
    int32_t w = -1, h = -1;
    EXPECT_EQ(t->copy_frame(nullptr, nullptr, 0, &w, &h), 0);
    EXPECT_EQ(w, -1);
    EXPECT_NE(t->last_error(nullptr), nullptr);
    EXPECT_EQ(t->set_option(nullptr, "bgm_volume", "50"), -1);
    EXPECT_EQ(t->inspect_save(nullptr, 0, nullptr, a, sizeof a), 0);
    // This function is not reached through the table but through its own pointer in
    // loaded_plugin(), so it needs its own null check here.
    EXPECT_EQ(loaded_plugin().copy_layout(nullptr, &seq, a, sizeof a), -1);
}

// A failed create returns no instance that could carry the message, so the text goes to the
// calling thread and is read with last_error(nullptr).
TEST_F(EntryTableTest, CreateFailuresAreReportedPerThread) {
    struct Case {
        const char* name;
        bool null_launch;
        const char* root;
        const char* message;
    };
    // 0xC3 opens a two-byte UTF-8 sequence whose second byte must lie in 0x80 to 0xBF; 0x28 does
    // not, so the text is malformed. Such a root gets the same message as an empty one.
    const char bad_utf8[] = {'\xC3', '\x28', 0};
    const Case cases[] = {
        {"null launch", true, nullptr, "plugin_create received NULL launch config."},
        {"null root", false, nullptr, "plugin_create requires non-empty game_root."},
        {"empty root", false, "", "plugin_create requires non-empty game_root."},
        {"invalid utf-8 root", false, bad_utf8, "plugin_create requires non-empty game_root."},
    };
    for (const Case& c : cases) {
        // Built for every case, though the null-launch case passes a null pointer in its place.
        PvLaunchConfig cfg = launch(c.root);
        EXPECT_EQ(t->create(c.null_launch ? nullptr : &cfg, nullptr), nullptr) << c.name;
        EXPECT_STREQ(t->last_error(nullptr), c.message) << c.name;
    }
    // Another thread has its own last error, still empty.
    std::string other = "unset";
    // The text is copied inside the new thread, while that thread's storage still exists, and join
    // makes the copy visible here. The initial "unset" would remain if the thread had not stored
    // anything.
    std::thread([&] { other = t->last_error(nullptr); }).join();
    EXPECT_EQ(other, "");
}

TEST_F(EntryTableTest, StartOnAMissingFolderFaultsTheInstance) {
    // Create accepts a folder that does not exist, and start is the first call to fail on it. The
    // path is a named string because the config keeps just a pointer to it.
    const std::string root = (game.path() / "no-such-game").string();
    PvLaunchConfig cfg = launch(root.c_str());
    HostRecord host;
    PvHostCallbacks cb = host.callbacks();
    PvPluginInstance* inst = t->create(&cfg, &cb);
    ASSERT_NE(inst, nullptr);

    EXPECT_EQ(t->start(inst), -1);
    const std::string expected = "Failed to open Corvale VFS '" + root + "': invalid game root: " + root;
    EXPECT_EQ(t->last_error(inst), expected);
    EXPECT_EQ(t->last_error(nullptr), expected) << "a failed start also sets the calling thread's error";
    {
        // The list is read directly, so the lock is taken by hand. The inner block ends before
        // take_events below, which locks the same mutex.
        std::lock_guard guard(host.lock);
        ASSERT_FALSE(host.logs.empty());
        EXPECT_EQ(host.logs.back(), std::make_pair(3, expected)) << "errors reach the host at level 3";
        EXPECT_EQ(host.tags.back(), "corvale");
    }

    PvInstanceState state{};
    t->get_state(inst, &state);
    EXPECT_EQ(state.size, 40u);
    EXPECT_EQ(state.flags, 0) << "a failed start leaves the instance not started";
    EXPECT_EQ(state.running, 0);

    EXPECT_EQ(t->tick(inst, 0.016), -1);
    // An instance gets one start, even a failed one. The second call is refused with its own
    // message, which replaces the first, so a host that wants to retry has to create a new
    // instance.
    EXPECT_EQ(t->start(inst), -1);
    EXPECT_STREQ(t->last_error(inst), "Corvale runtime was already started.");
    EXPECT_EQ(t->tick(inst, 0.016), -1) << "faulted for good";
    EXPECT_TRUE(host.take_events().empty());
    t->destroy(inst);
}

// An early tick is a mistake of call order and reports an error, but unlike a failed start it
// leaves the instance usable: the start that follows succeeds and the next tick returns 1.
TEST_F(EntryTableTest, TickBeforeStartFailsWithoutFaulting) {
    PvLaunchConfig cfg = launch(game.path().c_str(), R"({"width":64,"height":48})");
    PvPluginInstance* inst = t->create(&cfg, nullptr);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(t->tick(inst, 0.016), -1);
    EXPECT_STREQ(t->last_error(inst), "Corvale runtime is not running.");

    // Before start there is no frame and no layout.
    PvFrameDescriptor desc{};
    EXPECT_EQ(t->get_framebuffer(inst, &desc), 0);
    int32_t w = -1, h = -1;
    EXPECT_EQ(t->copy_frame(inst, nullptr, 0, &w, &h), 0);
    EXPECT_EQ(w, -1) << "no size before the first frame";
    // Both outputs start with other contents to show that the call resets them: the sequence
    // becomes 0 and the text is cut to nothing. The result is 0 here, where a null instance gets
    // -1.
    uint64_t seq = 9;
    char text[4] = {'x', 'x', 'x', 0};
    EXPECT_EQ(loaded_plugin().copy_layout(inst, &seq, text, sizeof text), 0);
    EXPECT_EQ(seq, 0u);
    EXPECT_EQ(text[0], '\0');

    EXPECT_EQ(t->start(inst), 0) << "the earlier tick did not fault the runtime";
    EXPECT_EQ(t->tick(inst, 0.016), 1);
    t->destroy(inst);
}

// Start builds the game on the logo and runs its first step: the frame handed over at start is
// the logo's, one step into its fade-in (half-way for a fade of two frames, so half the plain
// colour 0x202030 a logo without a picture shows).
TEST_F(EntryTableTest, StartPresentsTheLogosFirstStep) {
    game.write_file("init/logo.xtx", corvale::fixtures::settings_file({{"fadeInTime", "2"}}));
    PvLaunchConfig cfg = launch(game.path().c_str(), R"({"width":32,"height":16})");
    PvPluginInstance* inst = t->create(&cfg, nullptr);
    ASSERT_NE(inst, nullptr);
    ASSERT_EQ(t->start(inst), 0) << t->last_error(inst);
    std::vector<uint8_t> pixels(32 * 16 * 4);
    int32_t w = 0, h = 0;
    ASSERT_EQ(t->copy_frame(inst, pixels.data(), pixels.size(), &w, &h), 1);
    // Halving 0x20, 0x20, 0x30 gives 0x10, 0x10, 0x18. The differing blue part sits in the third
    // byte, so this also pins the byte order as red, green, blue.
    EXPECT_EQ((std::vector<uint8_t>{pixels[0], pixels[1], pixels[2]}), (std::vector<uint8_t>{0x10, 0x10, 0x18}));
    const std::string doc = host::debug_text(t, inst);
    ASSERT_FALSE(doc.empty());
    EXPECT_EQ(nlohmann::json::parse(doc)["mode_name"], "logo");
    t->destroy(inst);
}

// A boot screen that starts the script at once, reached from the logo: the script runs in a
// tick, so its error fails that tick and faults the instance, while the start went through.
TEST_F(EntryTableTest, AScriptErrorInTheFirstScriptFrameFailsATickNotTheStart) {
    namespace fx = corvale::fixtures;
    // One frame per phase makes the logo three steps long. Start runs the first, ticks one and two
    // run the others, and the third tick reaches the boot screen that jumps into the script.
    game.write_file("init/logo.xtx", fx::settings_file({{"fadeInTime", "1"},
                                                        {"keepTime", "1"},
                                                        {"fadeOutTime", "1"},
                                                        {"nextMode", "nothing"}}));
    game.write_file("init/nothing.xtx", fx::settings_file({{"startupJumpScriptFlag", "1"}}));
    fx::ScriptAssembler s;
    s.nop();
    s.return_();  // RETURN without a SUB
    game.write_file("spt/start.spt", host::story(s));
    // The frame time of 20 ms equals the 0.02 s passed to each tick, so one tick is one engine
    // frame and counting ticks counts steps.
    PvLaunchConfig cfg = launch(game.path().c_str(), R"({"width":32,"height":16,"target_frame_ms":20})");
    PvPluginInstance* inst = t->create(&cfg, nullptr);
    ASSERT_NE(inst, nullptr);
    ASSERT_EQ(t->start(inst), 0) << t->last_error(inst);
    // Counts successful ticks only; the loop ends at the first other result. The cap of 10 keeps
    // it from running on if the script error never comes.
    int ticks = 0;
    while (ticks < 10 && t->tick(inst, 0.02) == 1) ++ticks;
    EXPECT_EQ(ticks, 2) << "the logo's two remaining steps; boot's jump into the script fails the third";
    // rfind with position 0 can match only at the start, so this is a prefix test; the detail
    // after the prefix is left open.
    EXPECT_EQ(std::string(t->last_error(inst)).rfind("Corvale tick error: script error", 0), 0u) << t->last_error(inst);
    EXPECT_EQ(t->tick(inst, 0.02), -1) << "the failed tick faulted the instance";
    t->destroy(inst);
}

// The document counts the title buttons a player can choose: those at least partly on the
// 64 x 48 screen.
TEST_F(EntryTableTest, TitleMenuCountLeavesOutButtonsOffTheScreen) {
    namespace fx = corvale::fixtures;
    struct Case {
        const char* name;
        fx::SettingsPairs title;
        int count;
    };
    // Builds the four settings of one 32 x 16 button at the given position; button(2, "64", "0")
    // sets menu1Button2PrintX to 64, PrintY to 0 and the two sizes.
    const auto button = [](int n, const char* x, const char* y) {
        const std::string key = "menu1Button" + std::to_string(n);
        return fx::SettingsPairs{{key + "PrintX", x}, {key + "PrintY", y}, {key + "SizeX", "32"}, {key + "SizeY", "16"}};
    };
    // Strings the buttons' settings together in order, so that one title file can describe several
    // buttons.
    const auto join = [](std::vector<fx::SettingsPairs> parts) {
        fx::SettingsPairs all;
        for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // The positions sit one pixel either side of the limit. On 64 columns, x 63 still shows one
    // column and x 64 none. A 32-wide button at x -31 reaches column 0 and counts, while at -32 it
    // ends at column -1 and does not. A 16-high one at y -16 ends at row -1.
    const std::vector<Case> cases = {
        {"the built-in menu, below this small screen", {{"autoRestartTime", "0"}}, 0},
        {"one on, one past the right edge", join({button(1, "0", "0"), button(2, "64", "0")}), 1},
        {"one touching the corner, one above the top", join({button(1, "63", "47"), button(2, "0", "-16")}), 1},
        {"two on, one left of the screen", join({button(1, "0", "0"), button(2, "-31", "20"), button(3, "-32", "0")}), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one game folder, so both files are written again and a new instance is
        // created for each case.
        game.write_file("init/logo.xtx",
                        fx::settings_file({{"fadeInTime", "1"}, {"keepTime", "1"}, {"fadeOutTime", "1"}}));
        game.write_file("init/title.xtx", fx::settings_file(c.title));
        PvLaunchConfig cfg = launch(game.path().c_str(), R"({"width":64,"height":48,"target_frame_ms":20})");
        PvPluginInstance* inst = t->create(&cfg, nullptr);
        ASSERT_NE(inst, nullptr);
        ASSERT_EQ(t->start(inst), 0) << t->last_error(inst);
        nlohmann::json doc;
        // Ticks until the title shows, which takes a few frames because the logo runs first. If
        // ten are not enough, the mode check after the loop fails.
        for (int i = 0; i < 10; ++i) {
            ASSERT_EQ(t->tick(inst, 0.02), 1) << t->last_error(inst);
            doc = nlohmann::json::parse(host::debug_text(t, inst));
            if (doc["mode_name"] == "title") break;
        }
        ASSERT_EQ(doc["mode_name"], "title");
        EXPECT_EQ(doc["engineSpecific"]["titleMenuCount"], c.count);
        t->destroy(inst);
    }
}

TEST_F(EntryTableTest, FullLifecycleHandsOverFrames) {
    HostRecord host;
    PvHostCallbacks cb = host.callbacks();
    // The sizes are deliberately loose: a number given as text and a fraction are both accepted,
    // and the log and state below show 320 and 240.
    PvLaunchConfig cfg = launch(game.path().c_str(), R"({"width":"320","height":240.4,"target_frame_ms":16})");
    PvPluginInstance* inst = t->create(&cfg, &cb);
    ASSERT_NE(inst, nullptr);
    ASSERT_EQ(t->start(inst), 0) << t->last_error(inst);
    {
        std::lock_guard guard(host.lock);
        ASSERT_FALSE(host.logs.empty());
        EXPECT_EQ(host.logs.back(), std::make_pair(1, std::string("Corvale started (320x240, frame=16ms, rate=48000Hz)")));
    }

    PvInstanceState state{};
    // flags is 8 here and 0 after a failed start, so a host can tell the two apart without reading
    // the error text.
    t->get_state(inst, &state);
    EXPECT_EQ(state.flags, 8) << "started, and the first frame was presented at start";
    EXPECT_EQ(state.running, 1);
    EXPECT_EQ(state.width, 320);
    EXPECT_EQ(state.height, 240);

    // Frame copy: a null or short buffer gets -2 with the size, an exact one gets the frame.
    int32_t w = 0, h = 0;
    EXPECT_EQ(t->copy_frame(inst, nullptr, 0, &w, &h), -2);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    // 320 x 240 pixels of four bytes are 307200 bytes. The 0x77 filling shows whether the refused
    // copy with one byte too few touched the buffer.
    std::vector<uint8_t> pixels(320 * 240 * 4, 0x77);
    EXPECT_EQ(t->copy_frame(inst, pixels.data(), pixels.size() - 1, &w, &h), -2);
    EXPECT_EQ(pixels[0], 0x77) << "nothing copied into a short buffer";
    // The size outputs are optional; null is accepted for both when the caller already knows the
    // size.
    EXPECT_EQ(t->copy_frame(inst, pixels.data(), pixels.size(), nullptr, nullptr), 1);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(pixels[i + 3], 255) << "alpha is always opaque";
    }

    PvFrameDescriptor desc{};
    ASSERT_EQ(t->get_framebuffer(inst, &desc), 1);
    EXPECT_NE(desc.pixels, nullptr);
    EXPECT_EQ(desc.width, 320);
    EXPECT_EQ(desc.height, 240);
    // 320 pixels of 4 bytes each, so rows follow one another without padding.
    EXPECT_EQ(desc.stride, 1280);
    EXPECT_EQ(desc.format, 1);
    EXPECT_EQ(desc.sequence, 1u);

    // The first tick reports the cursor (never reported before); later ticks stay quiet.
    EXPECT_EQ(t->tick(inst, 0.016), 1);
    // Taking the events also empties the record, so the check after the second tick sees that tick
    // alone.
    auto events = host.take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "cursor_appearance");
    EXPECT_EQ(events[0].second, R"({"visible":true,"clearImage":true})");
    ASSERT_EQ(t->get_framebuffer(inst, &desc), 1);
    EXPECT_EQ(desc.sequence, 2u) << "one more presented frame";
    EXPECT_EQ(t->tick(inst, 0.016), 1);
    EXPECT_TRUE(host.take_events().empty());

    // A stop request silences the pull at once; the next tick shuts down and returns -1 with
    // no exit event; destroy does not shut down a second time.
    t->request_stop(inst);
    // Filled with a non-zero value so that the silence has to be written by the call: 128 frames
    // of two channels are 256 samples.
    std::vector<int16_t> samples(256, 0x1234);
    t->pull_audio(inst, samples.data(), 0, 128);
    for (int16_t s : samples) ASSERT_EQ(s, 0);
    t->get_state(inst, &state);
    EXPECT_EQ(state.running, 0);
    EXPECT_EQ(state.paused, 1);
    EXPECT_EQ(t->tick(inst, 0.016), -1);
    // Once it has shut down, the instance keeps answering -1, so a host that ticks once too often
    // does no harm here.
    EXPECT_EQ(t->tick(inst, 0.016), -1);
    EXPECT_TRUE(host.take_events().empty());
    t->destroy(inst);
}

TEST_F(EntryTableTest, PauseResumeAndFlush) {
    PvLaunchConfig cfg = launch(game.path().c_str(), R"({"width":32,"height":16,"target_frame_ms":10})");
    PvPluginInstance* inst = t->create(&cfg, nullptr);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(t->flush(inst), 0) << "nothing to write before start is no failure";
    ASSERT_EQ(t->start(inst), 0);

    PvFrameDescriptor desc{};
    t->lifecycle_event(inst, 2);  // pause with flush
    PvInstanceState state{};
    t->get_state(inst, &state);
    EXPECT_EQ(state.paused, 1);
    ASSERT_EQ(t->get_framebuffer(inst, &desc), 1);
    // Remembered while paused; the two later checks compare with it, first for no new frame and
    // then for exactly one.
    const uint64_t before = desc.sequence;
    EXPECT_EQ(t->tick(inst, 0.1), 1) << "a paused tick does nothing but report running";
    ASSERT_EQ(t->get_framebuffer(inst, &desc), 1);
    EXPECT_EQ(desc.sequence, before);

    // The tests use codes 1 to 7 as real events; 0 and 8 lie just outside that range and 1000 far
    // beyond it.
    for (uint32_t ignored : {0u, 8u, 1000u}) t->lifecycle_event(inst, ignored);
    t->lifecycle_event(inst, 4);  // resume, same as 1
    t->get_state(inst, &state);
    EXPECT_EQ(state.paused, 0);
    // 0.1 s at 10 ms per frame is time for several engine frames, yet the sequence counts
    // presented frames and so rises by one per tick, not by one per engine frame.
    EXPECT_EQ(t->tick(inst, 0.1), 1);
    ASSERT_EQ(t->get_framebuffer(inst, &desc), 1);
    EXPECT_EQ(desc.sequence, before + 1) << "several engine frames, one presented";

    t->lifecycle_event(inst, 5);  // low memory
    t->lifecycle_event(inst, 6);  // focus lost
    t->lifecycle_event(inst, 7);  // focus back
    EXPECT_EQ(t->flush(inst), 0);
    t->destroy(inst);
}

// Before start, some commands need the engine and fail while others are accepted. After start, a
// refused command sets the error text but does not fault the instance, as the later commands still
// succeed.
TEST_F(EntryTableTest, CommandsOnTheRuntime) {
    PvLaunchConfig cfg = launch(game.path().c_str(), R"({"width":32,"height":16})");
    PvPluginInstance* inst = t->create(&cfg, nullptr);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(t->command(inst, 1, 0, nullptr), -1);
    EXPECT_STREQ(t->last_error(inst), "Corvale runtime is not started.");
    EXPECT_EQ(t->command(inst, 19, 500, nullptr), 0) << "fps limit needs no engine";
    EXPECT_EQ(t->command(inst, 13, 1, nullptr), 0);
    // Before start this returns 0, whereas 42 after start is reported as unknown; the two checks
    // belong to different states of the runtime.
    EXPECT_EQ(t->command(inst, 999, 0, nullptr), 0);
    ASSERT_EQ(t->start(inst), 0);
    EXPECT_EQ(t->command(inst, 42, 0, nullptr), -1);
    EXPECT_STREQ(t->last_error(inst), "Unknown Corvale command 42.");
    EXPECT_EQ(t->command(inst, 11, -1, nullptr), -1);
    EXPECT_STREQ(t->last_error(inst), "Save slot index must be non-negative.");
    EXPECT_EQ(t->command(inst, 12, -1, nullptr), -1);
    EXPECT_STREQ(t->last_error(inst), "Load slot index must be non-negative.");

    PvInstanceState state{};
    // With -1 as its argument, command 3 flips the mode rather than setting it: the first call
    // turns skip_mode from 0 to 1 and the second back to 0.
    EXPECT_EQ(t->command(inst, 3, -1, nullptr), 0);
    t->get_state(inst, &state);
    EXPECT_EQ(state.skip_mode, 1);
    EXPECT_EQ(t->command(inst, 3, -1, nullptr), 0);
    t->get_state(inst, &state);
    EXPECT_EQ(state.skip_mode, 0);
    // A scale that is not a number is accepted without an error.
    EXPECT_EQ(t->set_display(inst, 0, 0, 30, NAN), 0);
    t->destroy(inst);
}

TEST_F(EntryTableTest, NamedOptions) {
    PvLaunchConfig cfg = launch(game.path().c_str(), R"({"width":32,"height":16})");
    PvPluginInstance* inst = t->create(&cfg, nullptr);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(t->set_option(inst, "bgm_volume", "0.75"), -1);
    EXPECT_STREQ(t->last_error(inst), "Corvale runtime is not started.");
    EXPECT_EQ(t->set_option(inst, nullptr, "1"), -1);
    EXPECT_EQ(t->set_option(inst, "", "1"), -1);
    ASSERT_EQ(t->start(inst), 0);
    struct Case {
        const char* key;
        const char* value;
        int32_t result;
    };
    // A result of 0 does not mean that the value was usable: "loud", "maybe" and an unknown key
    // all return 0. Among these cases only text_scale reports a bad value, for text that is no
    // number and for null.
    const Case cases[] = {
        {"bgm_volume", "0.75", 0},  {"music_volume", "loud", 0}, {"voice_volume", " 80 ", 0},
        {"skip_unseen", "YES", 0},  {"mouse_mode", "off", 0},    {"mute_audio", "maybe", 0},
        {"text_scale", "3", 0},     {"text_scale", "big", -1},   {"text_scale", nullptr, -1},
        {"text_layout_tracking", "on", 0}, {"no_such_key", "1", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(t->set_option(inst, c.key, c.value), c.result) << c.key;
    t->destroy(inst);
}

// Returns a JSON null when the call gives anything but 1, including when the text does not fit in
// 1 MiB, so callers can test the result with is_object before reading fields.
nlohmann::json debug_document(const PvPluginTable* t, PvPluginInstance* inst) {
    std::vector<char> text(1 << 20);
    if (t->debug_json(inst, text.data(), text.size()) != 1) return nullptr;
    return nlohmann::json::parse(text.data());
}

// Follows the document through three states: created but not started, paused after a start, and
// faulted by a failed start. The last needs a second instance, since the first one started
// properly.
TEST_F(EntryTableTest, DebugDocumentFollowsTheRuntimeState) {
    PvLaunchConfig cfg = launch(game.path().c_str(), R"({"width":32,"height":16,"target_frame_ms":20})");
    PvPluginInstance* inst = t->create(&cfg, nullptr);
    ASSERT_NE(inst, nullptr);

    nlohmann::json doc = debug_document(t, inst);
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc["schema"], "plumvane.engine_state.v1");
    EXPECT_EQ(doc["capture"]["status"], "offline");
    EXPECT_EQ(doc["execution"]["phase"], "booting");
    EXPECT_EQ(doc["capture"]["safepoint"], "cached");
    EXPECT_TRUE(doc["faultContext"]["lastErrorMessage"].is_null());
    std::vector<std::string> keys;
    // nlohmann::json keeps object keys sorted by default, so the names come out alphabetically. A
    // new key must be put at its sorted place in the expected list.
    for (const auto& [key, value] : doc["engineSpecific"].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"audioFrames", "displayFpsLimit", "errorCount", "fpsMeasured",
                                              "frameGeneration", "nativeFrameMs", "recentLineSerial",
                                              "saveGeneration", "vmSteps", "warningCount"}));
    EXPECT_EQ(doc["native_frame_ms"], 20);
    EXPECT_EQ(doc["engine"], "corvale");

    // Sizes: the text needs its NUL; a null buffer only says it could copy.
    std::vector<char> text(1 << 20);
    ASSERT_EQ(t->debug_json(inst, text.data(), text.size()), 1);
    const size_t length = std::strlen(text.data());
    EXPECT_EQ(t->debug_json(inst, nullptr, 0), 1);
    EXPECT_EQ(t->debug_json(inst, text.data(), 0), -2);
    // A buffer of exactly the text's length has no room for the closing NUL: 500 characters need
    // 501 bytes. The size is therefore refused here and accepted one byte larger.
    EXPECT_EQ(t->debug_json(inst, text.data(), length), -2);
    EXPECT_EQ(t->debug_json(inst, text.data(), length + 1), 1);
    EXPECT_EQ(text[length], '\0');
    EXPECT_EQ(text.front(), '{');

    ASSERT_EQ(t->start(inst), 0);
    t->lifecycle_event(inst, 3);
    doc = debug_document(t, inst);
    EXPECT_EQ(doc["capture"]["status"], "paused");
    EXPECT_EQ(doc["execution"]["phase"], "paused");
    EXPECT_EQ(doc["capture"]["safepoint"], "tick_boundary");
    t->destroy(inst);

    const std::string missing = (game.path() / "gone").string();
    PvLaunchConfig bad = launch(missing.c_str());
    inst = t->create(&bad, nullptr);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(t->start(inst), -1);
    doc = debug_document(t, inst);
    EXPECT_EQ(doc["capture"]["status"], "fault_cached");
    EXPECT_EQ(doc["execution"]["phase"], "faulted");
    EXPECT_EQ(doc["capture"]["safepoint"], "fault_handler");
    // The error appears in two places of the document, and both must equal what last_error returns
    // for this instance.
    EXPECT_EQ(doc["faultContext"]["lastErrorMessage"], t->last_error(inst));
    EXPECT_EQ(doc["last_error"], t->last_error(inst));
    t->destroy(inst);
}

TEST_F(EntryTableTest, GameFolderInspection) {
    using Build = void (*)(const corvale::fixtures::TempDir&);
    // One folder layout and what inspection makes of it: 1 for a recognised game, 0 for a folder
    // that is none. A null document means that the text is not compared for that case.
    struct Case {
        const char* name;
        // A plain function pointer, which works because the lambdas in the table capture nothing.
        Build build;
        int32_t result;
        const char* document;
    };
    const Case cases[] = {
        {"empty folder", [](const corvale::fixtures::TempDir&) {}, 0, nullptr},
        {"upper-case markers",
         [](const corvale::fixtures::TempDir& d) { d.write_file("SPT/SYS.SPT", "x"); }, 1,
         R"({"default_height":600,"default_width":800,"engine":"corvale","has_dwq":false,"has_init":false,)"
         R"("has_iospack_yub":false,"has_sav":false,"has_spt":true,"has_start_spt":false,"has_sys_spt":true,)"
         R"("start_script":"sys"})"},
        {"script folder with only a text file",
         [](const corvale::fixtures::TempDir& d) { d.write_file("spt/readme.txt", "x"); }, 0, nullptr},
        {"script folder and init folder",
         [](const corvale::fixtures::TempDir& d) {
             // The text file alone was not enough in the case before; the init folder beside it
             // tips the result to 1.
             d.write_file("spt/readme.txt", "x");
             d.make_dir("init");
         }, 1, nullptr},
        {"init2 and a picture-pack index",
         [](const corvale::fixtures::TempDir& d) {
             // init2 counts as an init folder, and an empty index file is enough to set has_dwq.
             // With no script present, start_script falls back to "start".
             d.make_dir("init2");
             d.write_file("dwq/pack.gtb", "");
         }, 1,
         R"({"default_height":600,"default_width":800,"engine":"corvale","has_dwq":true,"has_init":true,)"
         R"("has_iospack_yub":false,"has_sav":false,"has_spt":false,"has_start_spt":false,"has_sys_spt":false,)"
         R"("start_script":"start"})"},
        {"platform pack under an upper-case name",
         [](const corvale::fixtures::TempDir& d) { d.write_file("IOSPACK.YUB", "short"); }, 1, nullptr},
        {"damaged platform pack", [](const corvale::fixtures::TempDir& d) { d.write_file("iospack.yub", "short"); },
         0, nullptr},
        {"game settings give the size",
         [](const corvale::fixtures::TempDir& d) {
             // The settings replace the default 800 x 600 with 1280 x 720, and the bare sav folder
             // sets has_sav.
             d.write_file("spt/start.spt", "x");
             d.write_file("init/game.xtx", corvale::fixtures::settings_file({{"screenSizeX", "1280"},
                                                                            {"screenSizeY", "720"}}));
             d.make_dir("sav");
         }, 1,
         R"({"default_height":720,"default_width":1280,"engine":"corvale","has_dwq":false,"has_init":true,)"
         R"("has_iospack_yub":false,"has_sav":true,"has_spt":true,"has_start_spt":true,"has_sys_spt":false,)"
         R"("start_script":"start"})"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that markers from one layout cannot make the next one
        // look like a game.
        corvale::fixtures::TempDir dir;
        c.build(dir);
        std::vector<char> out(4096, 'z');
        // Puts a known error in place first. For a result of 0 the marker must still be there
        // afterwards, which shows that "not a game" is an answer and not a failure.
        set_thread_marker();
        EXPECT_EQ(t->inspect_game(dir.path().c_str(), nullptr, out.data(), out.size()), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_STREQ(t->last_error(nullptr), kMarker) << c.name << ": no error is stored";
        }
        if (c.document != nullptr) {
            EXPECT_STREQ(out.data(), c.document) << c.name;
        }
    }
}

TEST_F(EntryTableTest, GameFolderInspectionBuffersAndFailures) {
    game.write_file("spt/start.spt", "x");
    std::vector<char> out(4096, 0);
    ASSERT_EQ(t->inspect_game(game.path().c_str(), nullptr, out.data(), out.size()), 1);
    const size_t length = std::strlen(out.data());
    // A null buffer asks only whether the folder would be accepted, and the answer is the same 1
    // as with a copy.
    EXPECT_EQ(t->inspect_game(game.path().c_str(), nullptr, nullptr, 0), 1);
    // As long as the text but without room for its NUL, so the call must return -2 and leave the
    // 'q' filling in place.
    std::vector<char> exact(length, 'q');
    EXPECT_EQ(t->inspect_game(game.path().c_str(), nullptr, exact.data(), exact.size()), -2);
    EXPECT_EQ(exact[0], 'q') << "nothing copied";
    EXPECT_EQ(t->inspect_game(game.path().c_str(), nullptr, out.data(), length + 1), 1);

    EXPECT_EQ(t->inspect_game(nullptr, nullptr, out.data(), out.size()), -1);
    EXPECT_STREQ(t->last_error(nullptr), "pvcorvale_inspect_game received NULL or empty game_root.");
    // A path that exists but is a file gives -1 with a stored message, unlike a real folder that
    // holds no game, which gives 0 and stores nothing.
    const std::string file = game.write_file("plain.txt", "x").string();
    EXPECT_EQ(t->inspect_game(file.c_str(), nullptr, out.data(), out.size()), -1);
    EXPECT_EQ(std::string(t->last_error(nullptr)), "Game root is not a directory: " + file);
}

// The host's audio thread pulls while another thread ticks, as on a device.
TEST_F(EntryTableTest, AudioPullRunsBesideTheTick) {
    PvLaunchConfig cfg = launch(game.path().c_str(), R"({"width":64,"height":32,"target_frame_ms":16})");
    // Sets a rate explicitly, where the other tests leave the field at zero.
    cfg.sample_rate = 44100;
    PvPluginInstance* inst = t->create(&cfg, nullptr);
    ASSERT_NE(inst, nullptr);
    ASSERT_EQ(t->start(inst), 0);

    std::atomic<bool> stop{false};
    std::atomic<int> pulls{0};
    std::thread audio([&] {
        // 256 frames of two channels are 512 samples. The pull is told the size in bytes, 1024,
        // together with the number of frames.
        std::vector<int16_t> buffer(2 * 256);
        while (!stop) {
            t->pull_audio(inst, buffer.data(), buffer.size() * 2, 256);
            pulls++;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // On a loaded machine the audio thread may not be scheduled before the ticks end; wait for its
    // first pull so the ticks below really run beside it.
    while (pulls.load() == 0) std::this_thread::yield();
    // The pull goes on through a pause (ticks 50 to 60) and a loss of focus (100 to 110). A tick
    // must return 1 throughout, since a paused instance still reports that it is running.
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(t->tick(inst, 0.016), 1);
        if (i == 50) t->lifecycle_event(inst, 3);
        if (i == 60) t->lifecycle_event(inst, 1);
        if (i == 100) t->lifecycle_event(inst, 6);
        if (i == 110) t->lifecycle_event(inst, 7);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    t->request_stop(inst);
    // This tick does the shutdown while the audio thread is still pulling, so the end of the
    // runtime is also exercised beside the pull.
    EXPECT_EQ(t->tick(inst, 0.016), -1);
    stop = true;
    // The audio thread uses inst until it ends, so it has to be joined before destroy.
    audio.join();
    EXPECT_GT(pulls.load(), 0);
    t->destroy(inst);
}

}  // namespace
