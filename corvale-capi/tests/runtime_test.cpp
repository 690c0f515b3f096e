// The runtime under a scripted engine: frame pacing, audio pacing, failures and logging.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "corvale/capi/plugin_abi.h"
#include "corvale/fixtures/temp_dir.hpp"
#include "fake_engine.hpp"
#include "runtime.hpp"

namespace corvale::capi {
namespace {

using testing::FakeRuntime;
using testing::Outcome;

// Calls the runtime's C entry points against an engine that plays scripted outcomes and records
// its frames, audio renders and system-file writes. Each test builds its own fake runtime from a
// fresh game folder, a sample rate and a frame time, starts it where needed, then compares return
// codes with that record. A tick returns 1 while running, 0 once finished and -1 once faulted. The
// record is held apart from the engine, so it can still be read after the engine is destroyed.
// Audio tests use a 1000 ms frame, so their short ticks exercise the audio pump without running
// game frames.
class RuntimeTest : public ::testing::Test {
protected:
    fixtures::TempDir game;
    std::string root() const { return game.path().string(); }
};

// Collects the flag recorded with each frame from index from onwards. Passing the frame count
// taken before a tick selects that tick's frames alone; if none ran, the result is empty.
std::vector<bool> last_flags(const testing::EngineLog& log, std::size_t from) {
    std::vector<bool> out;
    for (std::size_t i = from; i < log.frames.size(); ++i) out.push_back(log.frames[i].second);
    return out;
}

TEST_F(RuntimeTest, StartRunsOneFrameAndPreRollsFiftyMilliseconds) {
    struct Case {
        std::int32_t rate;
        std::uint64_t frames;
    };
    // 50 ms is rate / 20 frames, rounded down: 48000 gives 2400, and 22050 gives 1102 from 1102.5.
    for (const Case c : {Case{48000, 2400}, Case{44100, 2205}, Case{22050, 1102}}) {
        FakeRuntime f(root(), c.rate, 16);
        ASSERT_EQ(pvcorvale_start(f.rt), 0);
        ASSERT_EQ(f.engine->frames.size(), 1u);
        EXPECT_EQ(f.engine->frames[0], std::make_pair(16u, true));
        EXPECT_EQ(f.engine->output_rate, static_cast<std::uint32_t>(c.rate));
        EXPECT_EQ(f.engine->mixer_ticks, std::vector<std::uint32_t>{50});
        EXPECT_EQ(f.engine->renders, std::vector<std::uint64_t>{c.frames}) << c.rate;
        // The ring counts samples, not frames, and a stereo frame has two: 2400 frames fill 4800
        // entries.
        EXPECT_EQ(f.rt->ring->size(), c.frames * 2);
        EXPECT_EQ(f.lines.back().text, "Corvale started (8x4, frame=16ms, rate=" + std::to_string(c.rate) + "Hz)");
        EXPECT_EQ(f.lines.back().level, 0);
    }
}

TEST_F(RuntimeTest, AudioOffRendersNothing) {
    FakeRuntime f(root(), 0, 16);
    ASSERT_EQ(pvcorvale_start(f.rt), 0);
    EXPECT_TRUE(f.engine->renders.empty());
    EXPECT_EQ(pvcorvale_tick(f.rt, 0.05), 1);
    EXPECT_TRUE(f.engine->renders.empty());
    // Prefilled with 9 so that the zeros prove the pull wrote silence. It still reports the 4
    // frames asked for, although a rate of 0 means nothing is rendered.
    std::vector<std::int16_t> buf(8, 9);
    EXPECT_EQ(pvcorvale_pull_audio(f.rt, buf.data(), 4), 4);
    EXPECT_EQ(buf, std::vector<std::int16_t>(8, 0));
}

TEST_F(RuntimeTest, TickRunsAtMostFourFramesAndDropsTheBacklog) {
    FakeRuntime f(root(), 0, 16);
    ASSERT_EQ(pvcorvale_start(f.rt), 0);
    const std::size_t before = f.engine->frames.size();
    // 1 s is clamped to 0.25 s: 15 frames' worth, 4 run, the rest is cut to one frame.
    EXPECT_EQ(pvcorvale_tick(f.rt, 1.0), 1);
    // Of the frames run by one tick, the last alone carries the flag.
    EXPECT_EQ(last_flags(*f.engine, before), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(f.engine->frames.back().first, 16u);
    // Four frames use 64 of the 250 ms, leaving 186. That backlog is cut to 16, so a long stall is
    // not caught up over later ticks.
    EXPECT_DOUBLE_EQ(f.rt->accumulator_ms, 16.0);
    // The carried frame runs on a tick with no elapsed time.
    EXPECT_EQ(pvcorvale_tick(f.rt, 0.0), 1);
    EXPECT_EQ(f.engine->frames.size(), before + 5);
    EXPECT_EQ(pvcorvale_tick(f.rt, 0.0), 1);
    EXPECT_EQ(f.engine->frames.size(), before + 5);
    // Negative and NaN times count as 0.
    EXPECT_EQ(pvcorvale_tick(f.rt, -3.0), 1);
    EXPECT_EQ(pvcorvale_tick(f.rt, std::nan("")), 1);
    EXPECT_EQ(f.engine->frames.size(), before + 5);
}

TEST_F(RuntimeTest, FpsEstimateIsSmoothedAndCapped) {
    FakeRuntime f(root(), 0, 16);
    ASSERT_EQ(pvcorvale_start(f.rt), 0);
    PointerState ps{};
    pvcorvale_tick(f.rt, 0.02);
    pvcorvale_pointer_state(f.rt, &ps);
    // The first measured tick sets the estimate directly: 1 / 0.02 = 50.
    EXPECT_DOUBLE_EQ(ps.ticks_per_second, 50.0);
    pvcorvale_tick(f.rt, 0.01);
    pvcorvale_pointer_state(f.rt, &ps);
    // A new reading moves the estimate by 15 percent of the difference: 50 + 0.15 * (100 - 50) =
    // 57.5.
    EXPECT_DOUBLE_EQ(ps.ticks_per_second, 57.5);
    pvcorvale_tick(f.rt, 0.0);  // too short to count
    pvcorvale_pointer_state(f.rt, &ps);
    EXPECT_DOUBLE_EQ(ps.ticks_per_second, 57.5);
    // Ticks of 0.2 ms amount to 5000 a second. Repeated 200 times they pull the smoothed value up
    // to the cap, which it may approach from below, hence the two bounds.
    for (int i = 0; i < 200; ++i) pvcorvale_tick(f.rt, 0.0002);
    pvcorvale_pointer_state(f.rt, &ps);
    EXPECT_LE(ps.ticks_per_second, 240.0);
    EXPECT_GT(ps.ticks_per_second, 239.0);
}

TEST_F(RuntimeTest, QuitInTheMiddleOfATickEndsTheGame) {
    FakeRuntime f(root(), 48000, 16);
    ASSERT_EQ(pvcorvale_start(f.rt), 0);
    // Set after the start, so the start's own frame does not use up the first outcome. The 250 ms
    // tick has time for four frames but ends at the second.
    f.engine->script = {Outcome::Run, Outcome::Quit, Outcome::Run};
    f.engine->debug = {"note"};
    const std::size_t frames = f.engine->frames.size();
    const std::size_t renders = f.engine->renders.size();
    EXPECT_EQ(pvcorvale_tick(f.rt, 0.25), 0);
    EXPECT_EQ(f.engine->frames.size(), frames + 2) << "the frames after the quitting one do not run";
    EXPECT_EQ(f.engine->renders.size(), renders) << "no audio after the game ended";
    EXPECT_EQ(f.lines.back().text, "[debug] note") << "log lines are still forwarded";
    EXPECT_TRUE(clean_exit(*f.rt));
    EXPECT_EQ(pvcorvale_tick(f.rt, 0.25), 0);
    EXPECT_EQ(f.engine->frames.size(), frames + 2);
}

TEST_F(RuntimeTest, FailingFrameFaultsTheRuntime) {
    FakeRuntime f(root(), 0, 16);
    ASSERT_EQ(pvcorvale_start(f.rt), 0);
    // 50 ms holds three 16 ms frames. The first runs, the second fails, and the failure becomes
    // the result of the whole tick.
    f.engine->script = {Outcome::Run, Outcome::Fail};
    EXPECT_EQ(pvcorvale_tick(f.rt, 0.05), -1);
    const std::string expected = "Corvale tick error: script error at pc=12: bad opcode";
    EXPECT_STREQ(pvcorvale_last_error(f.rt), expected.c_str());
    EXPECT_EQ(f.lines.back().level, 2);
    EXPECT_EQ(f.lines.back().text, expected);
    EXPECT_TRUE(f.rt->faulted);
    EXPECT_EQ(f.rt->error_count, 1u);
    // A faulted runtime keeps answering -1 and runs no more frames, which the unchanged count
    // shows.
    const std::size_t frames = f.engine->frames.size();
    EXPECT_EQ(pvcorvale_tick(f.rt, 0.05), -1);
    EXPECT_EQ(f.engine->frames.size(), frames);
    EXPECT_FALSE(clean_exit(*f.rt));
    // Stop still writes the system file of a faulted runtime.
    pvcorvale_shutdown(f.rt);
    EXPECT_EQ(f.engine->system_writes, 1);
}

TEST_F(RuntimeTest, FirstFrameFailureFailsTheStart) {
    FakeRuntime f(root(), 48000, 16);
    // Set before the start, so the outcome hits the frame that the start itself runs.
    f.engine->script = {Outcome::Fail};
    EXPECT_EQ(pvcorvale_start(f.rt), -1);
    const std::string expected = "Initial Corvale tick failed: script error at pc=12: bad opcode";
    EXPECT_STREQ(pvcorvale_last_error(f.rt), expected.c_str());
    // A null runtime reads the calling thread's error, so the start's failure has to be stored in
    // both places.
    EXPECT_STREQ(pvcorvale_last_error(nullptr), expected.c_str());
    EXPECT_TRUE(f.engine->destroyed) << "the engine under construction is released";
    EXPECT_FALSE(f.rt->engine);
    EXPECT_EQ(pvcorvale_tick(f.rt, 0.1), -1);
}

TEST_F(RuntimeTest, FaultsEscapingTheEngineAreCaught) {
    {
        FakeRuntime f(root(), 0, 16);
        // An exception, unlike a reported failure, is caught at the entry point, and the message
        // begins with that function's name. It must not cross the C interface.
        f.engine->script = {Outcome::Throw};
        EXPECT_EQ(pvcorvale_start(f.rt), -1);
        EXPECT_STREQ(pvcorvale_last_error(nullptr), "pvcorvale_start panic: boom");
        EXPECT_STREQ(pvcorvale_last_error(f.rt), "pvcorvale_start panic: boom");
        EXPECT_TRUE(f.rt->faulted);
    }
    {
        FakeRuntime f(root(), 0, 16);
        ASSERT_EQ(pvcorvale_start(f.rt), 0);
        f.engine->script = {Outcome::Throw};
        EXPECT_EQ(pvcorvale_tick(f.rt, 0.05), -1);
        EXPECT_STREQ(pvcorvale_last_error(f.rt), "pvcorvale_tick panic: boom");
        EXPECT_EQ(f.lines.back().level, 2);
        EXPECT_EQ(pvcorvale_tick(f.rt, 0.05), -1);
        // The context's data may be half-updated: destroy releases it without the stop's write.
        RuntimeContext* rt = std::exchange(f.rt, nullptr);
        pvcorvale_destroy(rt);
        // This differs from a frame that reports failure, where a later shutdown still writes the
        // system file.
        EXPECT_EQ(f.engine->system_writes, 0);
    }
}

TEST_F(RuntimeTest, OversizedScreensFailTheStartBeforeTheEngineIsBuilt) {
    struct Case {
        std::int32_t width, height;
        const char* error;  // none: the start succeeds
    };
    // Each side is checked by itself against 8192, so a small width does not excuse a huge height.
    // At four bytes a pixel, 32768x32768 would need 2^32 bytes, one more than a 32-bit size can
    // hold.
    const Case cases[] = {
        {8192, 4, nullptr},  // the limit itself is accepted
        {8193, 600, "Screen size 8193x600 is larger than the supported 8192x8192."},
        {32768, 32768, "Screen size 32768x32768 is larger than the supported 8192x8192."},
        {800, 2147483647, "Screen size 800x2147483647 is larger than the supported 8192x8192."},
    };
    for (const Case& c : cases) {
        FakeRuntime f(root(), 0, 16, c.width, c.height);
        bool built = false;
        auto log = f.engine;
        // Wraps the engine construction to record whether it was reached. The log is copied into
        // the lambda, while built is taken by reference and is read after the start returns.
        f.rt->engine_factory = [log, &built](GameMount, std::string, const EngineConfig& config) {
            built = true;
            return std::make_unique<testing::FakeEngine>(log, config);
        };
        if (c.error == nullptr) {
            EXPECT_EQ(pvcorvale_start(f.rt), 0) << c.width << "x" << c.height;
            continue;
        }
        EXPECT_EQ(pvcorvale_start(f.rt), -1);
        EXPECT_STREQ(pvcorvale_last_error(f.rt), c.error);
        EXPECT_FALSE(built) << c.error;
        EXPECT_TRUE(f.rt->faulted);
    }
}

// A repeated start is not ignored: it faults a runtime that was running well, so the tick after it
// fails too.
TEST_F(RuntimeTest, SecondStartFaults) {
    FakeRuntime f(root(), 0, 16);
    ASSERT_EQ(pvcorvale_start(f.rt), 0);
    EXPECT_EQ(pvcorvale_start(f.rt), -1);
    EXPECT_STREQ(pvcorvale_last_error(f.rt), "Corvale runtime was already started.");
    EXPECT_EQ(pvcorvale_tick(f.rt, 0.05), -1);
}

TEST_F(RuntimeTest, TopUpKeepsAboutFiftyMillisecondsQueued) {
    // 48 kHz with 10 ms queued and a 16 ms tick: the pump asks for 16 + 32 = 48 ms.
    FakeRuntime f(root(), 48000, 1000);
    ASSERT_EQ(pvcorvale_start(f.rt), 0);
    // The 50 ms pre-roll is 2400 frames, or 4800 samples. Pulling 1920 frames removes 3840 of them
    // and leaves 960, which is 480 frames or 10 ms.
    ASSERT_EQ(f.rt->ring->size(), 4800u);
    std::vector<std::int16_t> buf(2 * 1920);
    pvcorvale_pull_audio(f.rt, buf.data(), 1920);
    ASSERT_EQ(f.rt->ring->size(), 960u);
    EXPECT_EQ(pvcorvale_tick(f.rt, 0.016), 1);
    // 48 ms at 48 frames per millisecond is 2304. The extra 32 ms is the same when the queue is
    // empty after unmuting, so one tick's top-up is limited and does not grow with the shortage.
    EXPECT_EQ(f.engine->renders.back(), 2304u);
    EXPECT_EQ(f.engine->mixer_ticks.back(), 48u);
}

TEST_F(RuntimeTest, FractionalFramesAreCarried) {
    FakeRuntime f(root(), 44100, 1000);
    ASSERT_EQ(pvcorvale_start(f.rt), 0);  // 50 ms queued: no top-up below
    std::vector<std::uint64_t> tens;
    for (int i = 0; i < 3; ++i) {
        pvcorvale_tick(f.rt, 0.010);
        tens.push_back(f.engine->renders.back());
    }
    // 10 ms at 44100 Hz is exactly 441 frames, so these ticks leave no fraction behind for the
    // next series.
    EXPECT_EQ(tens, (std::vector<std::uint64_t>{441, 441, 441}));
    std::vector<std::uint64_t> fifteens;
    for (int i = 0; i < 4; ++i) {
        pvcorvale_tick(f.rt, 0.015);
        fifteens.push_back(f.engine->renders.back());
    }
    // 15 ms is 661.5 frames. The half left by one tick is added to the next, giving 661 and 662 in
    // turn; dropping it would slowly put the audio behind the clock.
    EXPECT_EQ(fifteens, (std::vector<std::uint64_t>{661, 662, 661, 662}));
}

TEST_F(RuntimeTest, PullMovesWholeFramesAndCountsThem) {
    FakeRuntime f(root(), 48000, 1000);
    ASSERT_EQ(pvcorvale_start(f.rt), 0);
    f.rt->ring->clear();
    std::vector<std::int16_t> ramp(1001);
    // Values start at 1, so no queued sample can be mistaken for the silence that fills an
    // underrun.
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::int16_t>(i + 1);
    f.rt->ring->write(std::span(ramp).first(1000));
    const std::uint64_t consumed = f.rt->consumed_frames;
    std::vector<std::int16_t> buf(1600, 7);
    EXPECT_EQ(pvcorvale_pull_audio(f.rt, buf.data(), 800), 800);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[999], 1000);
    EXPECT_EQ(buf[1000], 0) << "the underrun is silence";
    EXPECT_EQ(buf[1599], 0);
    // The 1000 queued samples are 500 stereo frames. The 300 frames of silence are part of the
    // returned 800 but not of this count.
    EXPECT_EQ(f.rt->consumed_frames - consumed, 500u);

    f.rt->ring->write(ramp);
    pvcorvale_pull_audio(f.rt, buf.data(), 800);
    // Of 1001 samples, 1000 form whole frames. Taking the odd one as well would swap left and
    // right from then on.
    EXPECT_EQ(f.rt->ring->size(), 1u) << "an odd sample stays for the next pull";

    // A null buffer, a count of zero and a null runtime each give 0 frames.
    EXPECT_EQ(pvcorvale_pull_audio(f.rt, nullptr, 800), 0);
    EXPECT_EQ(pvcorvale_pull_audio(f.rt, buf.data(), 0), 0);
    EXPECT_EQ(pvcorvale_pull_audio(nullptr, buf.data(), 4), 0);
}

TEST_F(RuntimeTest, MutedAudioIsDroppedAndToppedUpAfterwards) {
    FakeRuntime f(root(), 48000, 1000);
    ASSERT_EQ(pvcorvale_start(f.rt), 0);
    pvcorvale_set_mute(f.rt, 1);
    EXPECT_EQ(f.rt->ring->size(), 0u) << "muting empties the queue at once";
    pvcorvale_tick(f.rt, 0.016);
    EXPECT_EQ(f.rt->ring->size(), 0u) << "rendered while muted, but nothing queued";
    // 16 ms at 48 kHz is 768 frames. The render still happens, so the mixer's time moves on while
    // its output is discarded.
    EXPECT_EQ(f.engine->renders.back(), 768u) << "no top-up while muted";
    pvcorvale_set_mute(f.rt, 0);
    pvcorvale_tick(f.rt, 0.016);
    EXPECT_EQ(f.engine->renders.back(), 2304u);
}

TEST_F(RuntimeTest, PauseStopsWorkAndResumePreRolls) {
    FakeRuntime f(root(), 48000, 16);
    ASSERT_EQ(pvcorvale_start(f.rt), 0);
    pvcorvale_tick(f.rt, 0.01);
    pvcorvale_set_paused(f.rt, 1);
    EXPECT_EQ(f.rt->ring->size(), 0u);
    EXPECT_FALSE(f.rt->audio_active);
    const auto frames = f.engine->frames.size();
    const auto renders = f.engine->renders.size();
    // A paused tick reports running, yet its 200 ms reach neither the frames nor the audio.
    EXPECT_EQ(pvcorvale_tick(f.rt, 0.2), 1);
    EXPECT_EQ(f.engine->frames.size(), frames);
    EXPECT_EQ(f.engine->renders.size(), renders);
    std::vector<std::int16_t> buf(64, 3);
    pvcorvale_pull_audio(f.rt, buf.data(), 32);
    EXPECT_EQ(buf, std::vector<std::int16_t>(64, 0));

    pvcorvale_set_paused(f.rt, 0);
    EXPECT_TRUE(f.rt->audio_active);
    pvcorvale_tick(f.rt, 0.016);
    // By the end of the first tick after the resume there are two renders, because pausing had
    // emptied the queue and it must be refilled before normal pacing continues.
    ASSERT_EQ(f.engine->renders.size(), renders + 2);
    EXPECT_EQ(f.engine->renders[renders], 2400u) << "the 50 ms pre-roll comes first";
    EXPECT_EQ(f.engine->renders[renders + 1], 768u) << "then the elapsed time, 50 ms being queued";
}

TEST_F(RuntimeTest, StopWritesTheSystemFileOnce) {
    FakeRuntime f(root(), 48000, 16);
    ASSERT_EQ(pvcorvale_start(f.rt), 0);
    EXPECT_EQ(pvcorvale_flush_system_file(f.rt), 0);
    EXPECT_EQ(f.rt->flush_count, 1u);
    f.engine->fail_system_write = true;
    EXPECT_EQ(pvcorvale_flush_system_file(f.rt), -1);
    EXPECT_STREQ(pvcorvale_last_error(f.rt), "Failed to flush Corvale system file: I/O error: disk full");
    EXPECT_FALSE(f.rt->faulted) << "a failed write does not fault";
    f.engine->fail_system_write = false;
    pvcorvale_shutdown(f.rt);
    pvcorvale_shutdown(f.rt);
    // The count includes attempts: the good flush, the failed one and the first shutdown. The
    // second shutdown finds no engine and adds nothing.
    EXPECT_EQ(f.engine->system_writes, 3);
    EXPECT_TRUE(f.engine->destroyed);
    EXPECT_EQ(f.rt->ring->size(), 0u);
    EXPECT_EQ(pvcorvale_tick(f.rt, 0.1), 0) << "a stopped runtime reports finished";
    EXPECT_EQ(pvcorvale_flush_system_file(f.rt), 0) << "no engine: nothing to write";
}

TEST_F(RuntimeTest, StopWithoutEngineOnlySetsFlags) {
    FakeRuntime f(root(), 48000, 16);
    // Called on a runtime that was never started; it must end up finished without needing an
    // engine.
    pvcorvale_shutdown(f.rt);
    EXPECT_TRUE(f.rt->stopped);
    EXPECT_TRUE(f.rt->finished);
    EXPECT_EQ(f.engine->system_writes, 0);
    EXPECT_EQ(pvcorvale_tick(f.rt, 0.1), 0);
}

TEST_F(RuntimeTest, LogForwardingOrder) {
    FakeRuntime f(root(), 0, 16);
    ASSERT_EQ(pvcorvale_start(f.rt), 0);
    // Platform events come out first in queue order, then debug lines, then missing files. Kinds
    // that are not log lines, such as Text1, are left out.
    f.rt->platform.push_event({PlatformEvent::Kind::TaggedLog, "se", "loaded"});
    f.rt->platform.push_event({PlatformEvent::Kind::Log, "plain", ""});
    f.rt->platform.push_event({PlatformEvent::Kind::Text1, "dropped", ""});
    f.engine->debug = {"dbg"};
    f.engine->missing = {"spt\\x.spt"};
    // Removes the lines written by the start, so that the count and indexes below cover this tick
    // alone.
    f.lines.clear();
    pvcorvale_tick(f.rt, 0.0);
    ASSERT_EQ(f.lines.size(), 4u);
    EXPECT_EQ(f.lines[0].text, "[se] loaded");
    EXPECT_EQ(f.lines[1].text, "plain");
    EXPECT_EQ(f.lines[2].text, "[debug] dbg");
    EXPECT_EQ(f.lines[3].text, "[vfs] missing: spt\\x.spt");
    EXPECT_EQ(f.lines[3].level, 1);
}

TEST_F(RuntimeTest, LooseScanAtItsLimitWritesOneWarning) {
    std::string deep = "mai";
    // The inclusive bound makes one folder level more than the limit below "mai", enough to stop
    // the scan.
    for (std::size_t i = 0; i <= vfs::kLooseScanMaxDepth; ++i) deep += "/d";
    game.make_dir(deep);
    FakeRuntime f(root(), 0, 16);
    ASSERT_EQ(pvcorvale_start(f.rt), 0);
    std::size_t warnings = 0;
    for (const auto& line : f.lines) {
        if (line.text == vfs::kLooseScanStopped && line.level == 1) ++warnings;
    }
    EXPECT_EQ(warnings, 1u);
    // The total is also 1, so the start counted no other warning.
    EXPECT_EQ(f.rt->warning_count, 1u);
}

TEST_F(RuntimeTest, LogRingKeepsTheLastSixtyFourLines) {
    FakeRuntime f(root(), 0, 16);
    // log is called directly rather than through an entry point, so the test takes the runtime's
    // lock itself.
    std::lock_guard guard(f.rt->lock);
    for (int i = 1; i <= 65; ++i) log(*f.rt, 0, "line " + std::to_string(i));
    ASSERT_EQ(f.rt->log_ring.size(), 64u);
    EXPECT_EQ(f.rt->log_ring.front(), "line 2");
    EXPECT_EQ(f.rt->log_ring.back(), "line 65");
}

TEST_F(RuntimeTest, EmbeddedNulsBecomeSpaces) {
    FakeRuntime f(root(), 0, 16);
    {
        std::lock_guard guard(f.rt->lock);
        // The explicit length keeps the part after the NUL. Left as it is, the NUL would end the
        // text early for readers of C strings, and "b" would be lost.
        set_last_error(*f.rt, std::string_view("a\0b", 3));
        log(*f.rt, 0, std::string_view("x\0y", 3));
    }
    EXPECT_STREQ(pvcorvale_last_error(f.rt), "a b");
    EXPECT_EQ(f.lines.back().text, "x y");
    set_thread_error(std::string_view("c\0d", 3));
    EXPECT_STREQ(pvcorvale_last_error(nullptr), "c d");
}

TEST_F(RuntimeTest, EmptyRuntimeErrorFallsBackToTheThreadError) {
    FakeRuntime f(root(), 0, 16);
    set_thread_error("from this thread");
    // The runtime has no error of its own here, so the one stored for the calling thread is
    // returned instead.
    EXPECT_STREQ(pvcorvale_last_error(f.rt), "from this thread");
}

TEST(HostLogTest, LevelsAreMappedForTheHost) {
    struct Seen {
        int level = 0;
        std::string tag;
    } seen;
    PvHostCallbacks cb{};
    cb.user_data = &seen;
    cb.log = [](void* s, int32_t level, const char* tag, const char*) {
        static_cast<Seen*>(s)->level = level;
        static_cast<Seen*>(s)->tag = tag;
    };
    // Levels are limited to 0 to 2 and then raised by one: 7 counts as 2 and gives 3, and -1
    // counts as 0 and gives 1.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 2}, {2, 3}, {7, 3}, {-1, 1}};
    for (const auto& [level, host_level] : cases) {
        host_log(&cb, level, "x");
        EXPECT_EQ(seen.level, host_level) << level;
        EXPECT_EQ(seen.tag, "corvale");
    }
    host_log(nullptr, 0, "nothing happens");
}

TEST(CreateTest, ConfigRules) {
    EXPECT_EQ(pvcorvale_create(nullptr, nullptr, nullptr), nullptr);
    // No runtime exists after a failed create, so the reason can only be read through the thread's
    // error.
    EXPECT_STREQ(pvcorvale_last_error(nullptr), "pvcorvale_create received NULL config.");
    CreateConfig cfg{};
    cfg.game_root = "";
    EXPECT_EQ(pvcorvale_create(&cfg, nullptr, nullptr), nullptr);
    EXPECT_STREQ(pvcorvale_last_error(nullptr), "pvcorvale_create requires a non-empty game_root.");

    cfg.game_root = "/games/a";
    cfg.save_root = "";
    cfg.width = -5;
    cfg.height = 600;
    cfg.frame_ms = 0;
    cfg.sample_rate = 0;
    // Unusable values are replaced rather than refused: an empty save root takes the game root, a
    // negative width becomes 0, and a frame time of 0 becomes 50 ms. A sample rate of 0 is kept,
    // since here it means audio off.
    RuntimeContext* rt = pvcorvale_create(&cfg, nullptr, nullptr);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->save_root, "/games/a");
    EXPECT_EQ(rt->width, 0u);
    EXPECT_EQ(rt->height, 600u);
    EXPECT_EQ(rt->frame_time_ms, 50u);
    EXPECT_EQ(rt->sample_rate, 0);
    EXPECT_EQ(rt->mouse_mode, -1);
    EXPECT_FALSE(rt->extra_path.has_value());
    pvcorvale_destroy(rt);
}

}  // namespace
}  // namespace corvale::capi
