/*
 * Checks how music files are recognised, where their loops end and which frames they play. Test
 * files are built in memory, either as bare Ogg or RIFF data or behind a 64-byte WGQ header, and
 * go to wgq::parse_header for codec, payload offset and loop, or to WgqStream::open for playback.
 * A stream is consumed as it is read, by next_frame at the source rate or by read_frames at a
 * requested rate, so the order of reads within a test matters.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "audio_test_support.hpp"
#include "corvale/audio/wgq.hpp"
#include "corvale/fixtures/le_bytes.hpp"

namespace corvale {
namespace {

// A literal converted to string_view stops at its first NUL, so binary fields have to be appended
// separately, as ContainerCases does with put_u32.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Returns a bare Ogg stream holding a 330 Hz sine, with no WGQ header. Callers that need the
// container wrap the result in wgq_file.
Bytes tagged_vorbis(const std::vector<std::string>& comments, std::size_t frames = 4000, int channels = 2) {
    return fixtures::vorbis_stream(fixtures::sine_frames(frames, channels, 22050, 330.0), channels, 22050, comments);
}

// Consumes the stream and counts only the frames still left, so frames taken before the call are
// not in the result.
std::size_t drain(WgqStream& stream) {
    std::size_t frames = 0;
    while (stream.next_frame()) ++frames;
    return frames;
}

// A value is the run of digits directly after the tag, and letter case in the tag does not matter.
TEST(MusicHeader, TagValues) {
    struct Case {
        const char* window;
        const char* tag;
        std::optional<std::uint64_t> value;
    };
    // The two long numbers straddle the 64-bit limit: 2^64 - 1 is still a value, while 2^64 gives
    // none instead of wrapping to 0.
    const std::vector<Case> cases = {
        {"xxloopstart=1000;", "LOOPSTART=", 1000},
        {"LoopLength=500", "LOOPLENGTH=", 500},
        {"LOOPSTART=x LOOPSTART=5", "LOOPSTART=", std::nullopt},  // only the first occurrence counts
        {"LOOPSTART= 5", "LOOPSTART=", std::nullopt},
        {"LOOPSTART=18446744073709551615", "LOOPSTART=", 18446744073709551615ull},
        {"LOOPSTART=18446744073709551616", "LOOPSTART=", std::nullopt},
        {"LOOPSTART=12", "LOOPSTART=", 12},  // digits up to the window's end
        {"LOOPS", "LOOPSTART=", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        EXPECT_EQ(wgq::find_tag_value(as_bytes(c.window), c.tag), c.value);
    }
}

TEST(MusicHeader, LoopPointsFromTags) {
    struct Case {
        std::vector<std::string> comments;
        LoopKind kind;
        std::uint64_t end;
    };
    // A length is added to the start, 1000 + 500 = 1500, and takes precedence over LOOPEND: 10 + 5
    // = 15, not 90. A sum past 64 bits stays at the largest value, where wrapping would turn 10 +
    // (2^64 - 1) into 9.
    const std::vector<Case> cases = {
        {{"loopstart=1000", "LoopLength=500"}, LoopKind::StartAndEnd, 1500},
        {{"LOOPSTART=1000"}, LoopKind::StartOnly, 0},
        {{"LOOPSTART=10", "LOOPEND=90"}, LoopKind::StartAndEnd, 90},
        {{"LOOPSTART=10", "LOOPLENGTH=5", "LOOPEND=90"}, LoopKind::StartAndEnd, 15},
        {{"LOOPSTART=10", "LOOPLENGTH=18446744073709551615"}, LoopKind::StartAndEnd, 18446744073709551615ull},
        {{"TITLE=none"}, LoopKind::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comments.front());
        const auto header = wgq::parse_header(tagged_vorbis(c.comments, 500));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->loop_kind, c.kind);
        // The zeros listed for the other kinds are only placeholders, since the end is compared
        // just for a complete loop.
        if (c.kind == LoopKind::StartAndEnd) {
            EXPECT_EQ(header->loop_end, c.end);
        }
        EXPECT_EQ(header->codec, MusicCodec::Vorbis);
        EXPECT_EQ(header->payload_offset, 0u);
    }
}

TEST(MusicHeader, TagsBeyondTheWindowAreNotSeen) {
    // A comment pushed past 16 KiB by a long one before it.
    const Bytes stream = tagged_vorbis({"PAD=" + std::string(17000, 'p'), "LOOPSTART=7"}, 500);
    // 16 KiB is 16384 bytes, so 17000 bytes of padding alone carry LOOPSTART past the searched
    // window.
    const auto header = wgq::parse_header(stream);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->loop_kind, LoopKind::None);
}

TEST(MusicHeader, SmplLoops) {
    using fixtures::riff_wave;
    const Bytes format = fixtures::wave_format(1, 1, 8000, 16);
    struct Case {
        const char* what;
        Bytes file;
        LoopKind kind;
        std::uint64_t end;
    };
    // A smpl chunk that yields no loop does not stop the search, so the second one still counts.
    // One loop needs a body of 36 + 24 = 60 bytes, which makes 59 one byte short.
    const std::vector<Case> cases = {
        {"second chunk has the loop",
         riff_wave({{"fmt ", format}, {"smpl", fixtures::smpl_body(0, 1, 2)}, {"smpl", fixtures::smpl_body(1, 100, 400)}}),
         LoopKind::StartAndEnd, 400},
        {"end equals start", riff_wave({{"smpl", fixtures::smpl_body(1, 50, 50)}}), LoopKind::StartOnly, 50},
        {"short chunk", riff_wave({{"smpl", Bytes(59, 1)}}), LoopKind::None, 0},
        {"no chunk", riff_wave({{"fmt ", format}}), LoopKind::None, 0},
        {"not RIFF", bytes_of("RIFX0000WAVEsmpl0000"), LoopKind::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [kind, end] = wgq::parse_smpl_loop(c.file);
        EXPECT_EQ(kind, c.kind);
        // Unlike the tag test, this compares the end for StartOnly too: a loop from 50 to 50 is
        // reduced to its start but still reports 50.
        if (kind != LoopKind::None) {
            EXPECT_EQ(end, c.end);
        }
    }
}

TEST(MusicHeader, ContainerCases) {
    const Bytes stream = tagged_vorbis({"LOOPSTART=1", "LOOPEND=2"}, 500);
    // Codec '0' does not settle the matter: an Ogg stream found at the payload makes the file
    // Vorbis, and its tags are read from there.
    Bytes ogg_at_64 = fixtures::wgq_file('0', stream);
    auto header = wgq::parse_header(ogg_at_64);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->codec, MusicCodec::Vorbis);
    EXPECT_EQ(header->payload_offset, 64u);
    EXPECT_EQ(header->loop_end, 2u);

    // 64 is a header with no payload, and 67 adds three 'O' bytes, too few for the four-byte OggS
    // magic. Both remain PCM without a format record.
    for (std::size_t n : {64u, 67u}) {
        SCOPED_TRACE(n);
        header = wgq::parse_header(fixtures::wgq_file('0', Bytes(n - 64, 'O')));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->codec, MusicCodec::Pcm);
        EXPECT_EQ(header->payload_offset, 64u);
        EXPECT_FALSE(header->format);
    }

    // Codec '7' with an embedded RIFF header: the Ogg search starts after the format record.
    Bytes riff_then_ogg = bytes_of("RIFF");
    // The RIFF size is left at 0, and the header must parse all the same.
    fixtures::put_u32(riff_then_ogg, 0);
    const Bytes wave_fmt = bytes_of("WAVEfmt ");
    riff_then_ogg.insert(riff_then_ogg.end(), wave_fmt.begin(), wave_fmt.end());
    // The record is 18 bytes: 16 from wave_format and the two zero bytes appended after it.
    fixtures::put_u32(riff_then_ogg, 18);
    const Bytes format = fixtures::wave_format(0x6771, 2, 44100, 16);
    riff_then_ogg.insert(riff_then_ogg.end(), format.begin(), format.end());
    riff_then_ogg.insert(riff_then_ogg.end(), {0, 0});
    riff_then_ogg.insert(riff_then_ogg.end(), stream.begin(), stream.end());
    header = wgq::parse_header(fixtures::wgq_file('7', riff_then_ogg));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->codec, MusicCodec::Vorbis);
    // 64 bytes of WGQ header, 12 of RIFF and WAVE and 8 of chunk header put the format record at
    // 84. Its 18 bytes end at 102, where the Ogg stream begins.
    EXPECT_EQ(header->payload_offset, 84u + 18u);
    ASSERT_TRUE(header->format);
    // The embedded format record is still reported although the codec was found to be Vorbis.
    EXPECT_EQ(header->format->format_tag, 0x6771);

    struct Bad {
        Bytes file;
        std::string text;
    };
    // 63 bytes is one short of the WGQ header. A three-byte payload under codec '2' is an error,
    // whereas under codec '0' above it passes as PCM.
    const std::vector<Bad> bad = {
        {Bytes(3, 'O'), "file too small: 3 bytes"},
        {Bytes(63, 'x'), "file too small: 63 bytes"},
        {fixtures::wgq_file('1', Bytes(10, 0)), "WGQ codec '1' (legacy Huffman) is not supported"},
        {fixtures::wgq_file('2', Bytes(100, 'x')), "OggS magic not found in WGQ Ogg stream"},
        {fixtures::wgq_file('2', Bytes(3, 'x')), "OggS magic not found in WGQ Ogg stream"},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.text);
        const auto result = wgq::parse_header(c.file);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(), c.text);
    }
}

TEST(MusicStream, LoopEndEndsTheTrack) {
    // LOOPSTART 1000 + LOOPLENGTH 500: 1500 frames, then the end; the rest of the file is never heard.
    const Bytes file = fixtures::wgq_file('2', tagged_vorbis({"LOOPSTART=1000", "LOOPLENGTH=500"}, 4000));
    auto stream = WgqStream::open(file);
    ASSERT_TRUE(stream) << stream.error().display();
    EXPECT_EQ(drain(*stream), 1500u);
    // Once the loop end is reached, asking again must keep giving nothing rather than resume with
    // the remaining 2500 frames.
    EXPECT_FALSE(stream->next_frame());

    // A loop end beyond the data plays to the end of the data; loop end 0 plays nothing.
    stream = WgqStream::open(tagged_vorbis({"LOOPSTART=0", "LOOPEND=999999"}, 4000));
    ASSERT_TRUE(stream);
    EXPECT_EQ(drain(*stream), 4000u);
    stream = WgqStream::open(tagged_vorbis({"LOOPSTART=0", "LOOPEND=0"}, 4000));
    ASSERT_TRUE(stream);
    float out[8];
    EXPECT_EQ(stream->read_frames(out, 8, 22050), 0u);
}

TEST(MusicStream, ChannelsOfVorbisStreams) {
    for (int channels : {1, 6}) {
        SCOPED_TRACE(channels);
        // Channel c carries a distinct constant level, so the first two are recognisable.
        std::vector<float> samples;
        for (int i = 0; i < 3000; ++i) {
            // Six channels get the levels 0.1 to 0.6. Expecting 0.1 and 0.2 below therefore shows
            // that the first two are passed through and the rest are not mixed in.
            for (int c = 0; c < channels; ++c) samples.push_back(0.1f * static_cast<float>(c + 1));
        }
        auto stream = WgqStream::open(fixtures::vorbis_stream(samples, channels, 22050));
        ASSERT_TRUE(stream);
        std::size_t frames = 0;
        while (auto frame = stream->next_frame()) {
            // The increment happens before the skip, so skipped frames still count towards the
            // 3000 expected at the end.
            if (frames++ < 1000) continue;  // past the encoder's onset
            if (channels == 1) {
                EXPECT_EQ(frame->first, frame->second);
            } else {
                // Vorbis is lossy, so the level is only near its input. Mono sides can be compared
                // exactly because both come from the same decoded sample.
                EXPECT_NEAR(frame->first, 0.1f, 0.02f);
                EXPECT_NEAR(frame->second, 0.2f, 0.02f);
            }
        }
        EXPECT_EQ(frames, 3000u);
    }
}

// NaN becomes 0, and infinities become 1 or -1 according to their sign.
TEST(MusicStream, DecodedPacketsBecomeBoundedStereoFrames) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> first = {0.25f, nan, inf, -inf, -0.5f};
    const std::vector<float> second = {0.75f, 0.125f, nan, 1.0f, -inf};
    const std::vector<float> third = {9.0f, 9.0f, 9.0f, 9.0f, 9.0f};
    const float* channels[] = {first.data(), second.data(), third.data()};
    struct Case {
        int count;
        std::vector<float> frames;
    };
    // One channel is copied to both sides. With three, the 9.0 values of the third must not show
    // up, and with none nothing is queued.
    const Case cases[] = {
        {1, {0.25f, 0.25f, 0, 0, 1.0f, 1.0f, -1.0f, -1.0f, -0.5f, -0.5f}},
        {3, {0.25f, 0.75f, 0, 0.125f, 1.0f, 0, -1.0f, 1.0f, -0.5f, -1.0f}},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<float> queue;
        wgq::append_frames(queue, channels, c.count, first.size());
        // NaN never equals itself, so one left in the queue would fail this comparison.
        EXPECT_EQ(queue, c.frames);
    }
}

TEST(MusicStream, PcmPayloads) {
    // A raw payload is 16-bit stereo at 44100 Hz.
    const std::vector<std::int16_t> raw = {16384, -16384, 8192, 0};
    // Samples are divided by 32768, so 16384 becomes 0.5. The four values here make two stereo
    // frames.
    auto stream = WgqStream::open(fixtures::wgq_file('0', fixtures::le16_samples(raw)));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->source_rate(), 44100u);
    auto frame = stream->next_frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->first, 0.5f);
    EXPECT_EQ(frame->second, -0.5f);

    // An embedded mono RIFF gives equal sides.
    stream = WgqStream::open(fixtures::wgq_file('0', fixtures::pcm16_wav(raw, 1, 8000)));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->source_rate(), 8000u);
    frame = stream->next_frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->first, frame->second);
    // The same four values read as mono are four frames; one was taken above, leaving three.
    EXPECT_EQ(drain(*stream), 3u);
}

TEST(MusicStream, ResamplesLinearly) {
    const std::vector<std::int16_t> mono = {0, 8192, 16384};
    auto stream = WgqStream::open(fixtures::pcm16_wav(mono, 1, 11025));
    ASSERT_TRUE(stream);
    std::vector<float> out(20, -9.0f);
    // The size counts floats but the result counts frames: 4 floats hold 2 stereo frames, so the
    // next read continues at out + 4.
    const std::size_t first = stream->read_frames(out.data(), 4, 22050);  // block boundaries carry the phase
    const std::size_t rest = stream->read_frames(out.data() + 4, 16, 22050);
    // Half the output rate: f0, (f0+f1)/2, f1, (f1+f2)/2; the stream ends when the next step
    // needs a frame past the last.
    EXPECT_EQ(first, 2u);
    // There is room for 8 frames here, yet only 2 come, so a short count marks the end of the
    // stream.
    EXPECT_EQ(rest, 2u);
    // As floats the source is 0, 0.25 and 0.5. The last sample is heard only in the final blend,
    // (0.25 + 0.5) / 2 = 0.375.
    const float expected[] = {0.0f, 0.125f, 0.25f, 0.375f};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[2 * i], expected[i]) << i;

    // A one-frame source read at a lower rate gives exactly one frame.
    stream = WgqStream::open(fixtures::pcm16_wav(std::vector<std::int16_t>{100}, 1, 48000));
    ASSERT_TRUE(stream);
    // Each output frame advances 48000 / 8000 = 6 source frames, so the first is taken at position
    // 0 and the second would lie far past the only sample.
    EXPECT_EQ(stream->read_frames(out.data(), 20, 8000), 1u);
}

TEST(MusicStream, RealRecordingStreams) {
    const Bytes file = fixtures::read_media(fixtures::kFreedesktopSounds / "complete.oga");
    auto stream = WgqStream::open(file);
    ASSERT_TRUE(stream) << stream.error().display();
    // Room for 441 stereo frames per read. The loop below stops at the first read that returns 0,
    // and only then is ended checked.
    std::vector<float> block(2 * 441);
    std::size_t total = 0;
    while (std::size_t n = stream->read_frames(block.data(), block.size(), 48000)) total += n;
    // Resampled to 48 kHz: the length grows by 48000 / rate.
    EXPECT_GT(total, 10000u);
    EXPECT_TRUE(stream->ended());
}

}  // namespace
}  // namespace corvale
