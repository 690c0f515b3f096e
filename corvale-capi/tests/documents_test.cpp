// The host-side documents: size limits, cut texts and shown script names.

#include <gtest/gtest.h>

#include <string>

#include "corvale/fixtures/temp_dir.hpp"
#include "documents.hpp"
#include "fake_engine.hpp"

namespace corvale::capi {
namespace {

using nlohmann::json;

// Checks capture_json on both sides of its size limit with one document that grows between the two
// calls.
TEST(DocumentsTest, LongDocumentsAreCutOnce) {
    json doc = {{"capture", {{"truncated", false}}},
                {"execution", {{"recentOps", json::array()}}},
                {"faultContext", {{"recentLogs", json::array()}}},
                {"data", {{"sampleNumbers", json::object()}}}};
    // Twenty entries in each list, four more than the sixteen the shortened form keeps, so the
    // sizes checked after the cut can't be met by an untouched list.
    for (int i = 0; i < 20; ++i) {
        doc["execution"]["recentOps"].push_back(i);
        doc["faultContext"]["recentLogs"].push_back("log " + std::to_string(i));
    }
    const std::string short_text = capture_json(doc);
    EXPECT_EQ(json::parse(short_text)["capture"]["truncated"], false);
    // nlohmann's json sorts object keys, so faultContext is written last and the space in "log 0",
    // three characters after its start, has to be the first in the text. A space after a colon or
    // comma would come earlier.
    EXPECT_EQ(short_text.find(' '), short_text.find("log 0") + 3) << "compact: the only spaces are inside texts";

    // Twenty thousand keys of more than 16 characters push the text past the limit with well over
    // 320,000 bytes.
    for (int i = 0; i < 20000; ++i) doc["data"]["sampleNumbers"]["variable_number_" + std::to_string(i)] = i;
    const json cut = json::parse(capture_json(doc));
    EXPECT_EQ(cut["capture"]["truncated"], true);
    EXPECT_EQ(cut["execution"]["recentOps"].size(), 16u);
    EXPECT_EQ(cut["faultContext"]["recentLogs"].size(), 16u);
    EXPECT_TRUE(cut["data"]["sampleNumbers"].empty());
}

TEST(DocumentsTest, LogLinesAreCutAtCharacterBoundaries) {
    fixtures::TempDir game;
    testing::FakeRuntime f(game.path().string(), 0, 16);
    std::string line(510, 'x');
    line += "\xE3\x81\x82\xE3\x81\x82";  // a three-byte character straddles byte 512
    {
        std::lock_guard guard(f.rt->lock);
        log(*f.rt, 0, line);
    }
    const json doc = engine_state_json(*f.rt);
    const std::string got = doc["faultContext"]["recentLogs"][0];
    // The first three-byte character fills bytes 510 to 512 and a cut at 512 would split it, so it
    // goes whole and 510 bytes stay. With a limit of 513 it just fits.
    EXPECT_EQ(got.size(), 510u);
    EXPECT_EQ(cut_utf8(line, 513).size(), 513u);
}

TEST(DocumentsTest, ScriptNamesAsShown) {
    // The last component is shown, with trailing slashes and single dots ignored. Names that end
    // in "..", have no component to show or aren't valid UTF-8 come back whole.
    const std::pair<const char*, const char*> cases[] = {
        {"start", "start"},       {"spt/start", "start"},  {"a//b/", "b"},   {"a/./b/.", "b"},
        {"/", "/"},               {"a/..", "a/.."},        {"./x", "x"},     {"./", "./"},
        {"\xff/x", "\xff/x"},
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(script_name_as_shown(name), shown) << name;
}

TEST(DocumentsTest, StatusFramesPerSecond) {
    fixtures::TempDir game;
    testing::FakeRuntime f(game.path().string(), 0, 16);
    RuntimeStatus status{};
    // 1000 divided by the frame time, rounded down: 16 gives 62. A time of 0 counts as 1 ms, and
    // 3000 would give 0 but is raised to 1.
    const std::pair<std::uint32_t, std::int32_t> cases[] = {{0, 1000}, {16, 62}, {3000, 1}};
    for (const auto& [frame_ms, fps] : cases) {
        f.rt->frame_time_ms = frame_ms;
        pvcorvale_status(f.rt, &status);
        EXPECT_EQ(status.frames_per_second, fps) << frame_ms;
    }
}

TEST(DocumentsTest, SnapshotFields) {
    fixtures::TempDir game;
    testing::FakeRuntime f(game.path().string(), 0, 16);
    auto snap = std::make_unique<DebugSnapshot>();
    pvcorvale_debug_snapshot(f.rt, snap.get());
    EXPECT_EQ(snap->script_name[0], '\0') << "no engine yet";
    ASSERT_EQ(pvcorvale_start(f.rt), 0);
    pvcorvale_debug_snapshot(f.rt, snap.get());
    EXPECT_STREQ(snap->script_name, "spt/start");
    EXPECT_STREQ(snap->recent_logs, "Corvale started (8x4, frame=16ms, rate=0Hz)");
    // No tick has run, so the one frame counted is the one that start itself runs.
    EXPECT_EQ(snap->engine_frames, 1u);
}

}  // namespace
}  // namespace corvale::capi
