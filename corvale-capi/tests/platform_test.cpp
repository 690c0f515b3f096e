// The platform record, the sample ring and the clock arithmetic.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "audio_ring.hpp"
#include "platform_state.hpp"

namespace corvale::capi {
namespace {

// Checks the sample ring, the platform record and the movie stub directly, without a runtime. ramp
// makes rising samples that repeat after 30000 values, so a sample's value tells where it came
// from; the first value plus the count must stay within 16 bits. PlatformFixture shares the ring
// and both flags with its platform, so a test can write through the platform's sink and look at
// the queue, or flip a flag between two writes.
std::vector<std::int16_t> ramp(std::size_t n, std::int16_t first = 1) {
    std::vector<std::int16_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::int16_t>(first + static_cast<std::int16_t>(i % 30000));
    return v;
}

TEST(AudioRingTest, OverflowDropsWholeFramesFromTheFront) {
    struct Case {
        std::size_t queued;
        std::size_t written;
        std::size_t dropped;
    };
    // The queue holds 192000 samples, and a frame is two of them. 191990 + 20 is 10 too many, so
    // 10 go; 100 + 50 fits and loses none.
    for (const Case c : {Case{191990, 20, 10}, Case{191998, 4, 2}, Case{100, 50, 0}, Case{192000, 2, 2}}) {
        AudioRing ring;
        ring.write(ramp(c.queued));
        // Starting at 31000 keeps the new samples apart from the queued ones, which end at 30000.
        ring.write(ramp(c.written, 31000));
        EXPECT_EQ(ring.size(), c.queued - c.dropped + c.written) << c.queued;
        std::vector<std::int16_t> head(2);
        ring.pull(head);
        // With 10 dropped, the first sample left is number 10 of the ramp, whose value is 11.
        EXPECT_EQ(head[0], ramp(c.queued)[c.dropped]) << "the oldest samples went first";
    }
    AudioRing ring;
    ring.write(ramp(200000));
    EXPECT_EQ(ring.size(), 200000u) << "a single oversized write is kept whole";
}

TEST(AudioRingTest, WrapsAroundInOrder) {
    AudioRing ring;
    std::vector<std::int16_t> out(150000);
    // Filling and emptying moves the ring's positions forward, so the next write begins far from
    // the start of the storage.
    ring.write(ramp(150000));
    ring.pull(out);
    ring.write(ramp(100000, 5));  // wraps past the end of the storage
    std::vector<std::int16_t> got(100000);
    EXPECT_EQ(ring.pull(got), 100000u);
    EXPECT_EQ(got, ramp(100000, 5));
    EXPECT_EQ(ring.size(), 0u);
}

// The shared objects must stay above platform, since members are initialised in the order they are
// declared and platform's initializer takes them.
struct PlatformFixture {
    std::shared_ptr<AudioRing> ring = std::make_shared<AudioRing>();
    std::shared_ptr<std::atomic<bool>> mute = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> focus = std::make_shared<std::atomic<bool>>(false);
    HostPlatformState platform{ring, mute, focus, 48000};
};

TEST(PlatformTest, TakeInputLatchesBetweenFrames) {
    PlatformFixture f;
    auto& p = f.platform;
    // Pressed and released before the frame: seen once, in both lists.
    p.keys_pressed = {65, 65, 65};
    p.keys_held = {13};
    p.buttons_pressed = kButtonPrimary;
    p.wheel_steps = 32;
    p.pending_text = "ab";
    p.quit_request = true;
    InputSnapshot s = p.take_input();
    // The keys seen as down are the held ones joined with those pressed since the last call,
    // sorted and without repeats. new_keys keeps each repeat.
    EXPECT_EQ(s.keys, (std::vector<std::uint8_t>{13, 65}));
    EXPECT_EQ(s.new_keys, (std::vector<std::uint8_t>{65, 65, 65}));
    // The button is not held, but its latched press makes it count as down for this one frame.
    EXPECT_EQ(s.buttons_down, kButtonPrimary);
    EXPECT_EQ(s.buttons_pressed, kButtonPrimary);
    EXPECT_EQ(s.wheel, 32);
    EXPECT_EQ(s.text, "ab");
    EXPECT_TRUE(s.quit);
    s = p.take_input();
    EXPECT_EQ(s.keys, std::vector<std::uint8_t>{13}) << "held keys stay until released";
    EXPECT_TRUE(s.new_keys.empty());
    EXPECT_EQ(s.buttons_down, 0);
    EXPECT_EQ(s.wheel, 0);
    // No text is an empty optional, not an empty string.
    EXPECT_FALSE(s.text);
    EXPECT_FALSE(s.quit);
}

TEST(PlatformTest, PresentConvertsToRgbaAndCountsFrames) {
    PlatformFixture f;
    auto& p = f.platform;
    // Pixels are 0xAARRGGBB. The alpha byte is ignored and written as 255, so 0x00112233 becomes
    // 11 22 33 FF.
    const std::uint32_t px[] = {0x00112233, 0xFFAABBCC, 0x00000001};
    p.present(3, 1, px);
    EXPECT_EQ(p.frame_bytes, (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 255, 0xAA, 0xBB, 0xCC, 255, 0, 0, 1, 255}));
    EXPECT_EQ(p.frame_sequence, 1u);
    p.present(1, 1, px);
    EXPECT_EQ(p.frame_bytes.size(), 4u) << "a smaller frame shrinks the buffer";
    EXPECT_EQ(p.frame_sequence, 2u);
    p.present(2, 1, std::span(px, 1));
    EXPECT_EQ(p.frame_bytes, (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 255, 0, 0, 0, 0}))
        << "pixels the engine did not give stay as they were (zero when grown)";
    // The counter stops at its largest value; wrapping to 0 would make a new frame look older than
    // the last.
    p.frame_sequence = UINT64_MAX;
    p.present(1, 1, px);
    EXPECT_EQ(p.frame_sequence, UINT64_MAX);
}

TEST(PlatformTest, SinkRespectsMuteAndDisabledRate) {
    PlatformFixture f;
    f.platform.audio_sink().write_samples(ramp(10));
    EXPECT_EQ(f.ring->size(), 10u);
    // Either of the two flags mutes the sink; here the focus flag is enough.
    f.focus->store(true);
    f.platform.audio_sink().write_samples(ramp(10));
    EXPECT_EQ(f.ring->size(), 0u) << "a muted write empties the queue";

    PlatformFixture off;
    // A rate of 0 turns the sound off: the sink still names 44100 as its rate, but queues nothing.
    HostPlatformState silent(off.ring, off.mute, off.focus, 0);
    EXPECT_EQ(silent.audio_sink().sample_rate(), 44100u);
    silent.audio_sink().write_samples(ramp(10));
    EXPECT_EQ(off.ring->size(), 0u);
}

TEST(PlatformTest, MovieStubRunsHalfASecond) {
    MovieStub movie;
    EXPECT_FALSE(movie.tick(10));
    EXPECT_TRUE(movie.play("op", 100));
    EXPECT_TRUE(movie.tick(200));
    EXPECT_TRUE(movie.tick(200));
    // 200 + 200 + 100 reaches 500, and the tick that gets there already answers false. A stub that
    // is not playing answers false as well.
    EXPECT_FALSE(movie.tick(100));
    EXPECT_FALSE(movie.is_playing());
    EXPECT_FALSE(movie.current_frame());
}

}  // namespace
}  // namespace corvale::capi
