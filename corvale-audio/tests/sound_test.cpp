/*
 * Checks that VAW, WAV and Ogg bytes decode to interleaved 16-bit samples with the right channel
 * count and rate, and that damaged or excessive input is refused with a definite error. Most tests
 * build their input in memory with the fixture helpers, often with one deliberate defect, and run
 * it through a table of cases. The in-memory tests call vaw::decode_sound or one of the steps
 * beneath it; the loading tests write files into a temporary game and go through vaw::load_sound,
 * which also settles which file answers. Each test builds its own input, so no order between them
 * matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "audio_test_support.hpp"
#include "corvale/audio/sound.hpp"
#include "corvale/fixtures/le_bytes.hpp"

namespace corvale {
namespace {

using fixtures::riff_wave;
using fixtures::vaw_file;
using fixtures::wave_format;

// A string literal passed here is measured up to its first NUL, so bytes behind an embedded zero
// are not copied.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The declared size is written as given and never compared with the body, so a test can build a
// header that promises more than follows. No pad byte is added after an odd body.
Bytes data_chunk(ByteView body, std::uint32_t declared) {
    Bytes out = bytes_of("data");
    fixtures::put_u32(out, declared);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The rate is 22050 Hz, unlike the 44100 Hz that a test puts in a surrounding VAW record, so a
// result shows which of the two was used.
Bytes small_vorbis(int channels = 1, std::size_t frames = 2000) {
    return fixtures::vorbis_stream(fixtures::sine_frames(frames, channels, 22050, 440.0), channels, 22050);
}

// Works on its own copy, so the caller's bytes stay whole. The input must not be empty, because
// pop_back on an empty vector is undefined.
Bytes without_last_byte(Bytes bytes) {
    bytes.pop_back();
    return bytes;
}

// An empty text means that the message is not compared. An empty format_kind is still compared,
// and then requires an error that names no format.
struct ErrorCase {
    const char* what;
    Bytes bytes;
    EngineError::Kind kind;
    std::string text;
    std::string_view format_kind = {};
};

// Each input should fail at one particular check, and the exact message proves that this check,
// not an earlier or later one, refused it. A change of wording in the decoder therefore needs the
// same change here.
TEST(SoundFile, DecodeErrors) {
    const Bytes format = wave_format(1, 1, 22050, 16);
    // The format record and data chunk are well formed, so the codec character '1' is the only
    // reason left to refuse this file.
    Bytes huffman = vaw_file('1', format, data_chunk(Bytes(4, 0), 4));
    Bytes no_ogg = vaw_file('2', format, Bytes(80, 'x'));
    // "OggS" at byte 61 of the rest does not lie wholly within its first 64 bytes.
    Bytes late_ogg = Bytes(61, 'x');
    const Bytes stream = small_vorbis();
    late_ogg.insert(late_ogg.end(), stream.begin(), stream.end());
    // The sizes sit right at the limits. A VAW header takes 84 bytes, so 83 bytes are too few
    // while 84 get as far as the empty format record. A 40-byte record needs 84 + 40 = 124 bytes,
    // and dropping the last byte leaves the 123 named in the message.
    const std::vector<ErrorCase> cases = {
        {"83 bytes of neither RIFF nor Ogg", Bytes(83, 'v'), EngineError::Kind::InvalidFormat, "file too small: 83 bytes", "VAW"},
        {"3 bytes", Bytes(3, 'R'), EngineError::Kind::InvalidFormat, "file too small: 3 bytes", "VAW"},
        {"84-byte VAW with an empty format record", vaw_file('0', {}, {}), EngineError::Kind::InvalidFormat,
         "expected at least 16 bytes, got 0", "WAVEFORMATEX"},
        {"legacy codec", huffman, EngineError::Kind::Unsupported,
         "VAW codec '1' (legacy Huffman) is removed in upstream Corvale"},
        {"format record beyond the file", without_last_byte(vaw_file('0', Bytes(40, 0), {})),
         EngineError::Kind::InvalidFormat, "truncated fmt chunk (need 124, have 123)", "VAW"},
        {"PCM without its data header", vaw_file('0', format, Bytes(7, 0)), EngineError::Kind::InvalidFormat,
         "missing PCM data chunk header", "VAW"},
        {"Ogg payload without a stream", no_ogg, EngineError::Kind::InvalidFormat,
         "OggS magic not found in VAW type-'2' payload", "VAW"},
        {"Ogg stream starting too late", vaw_file('2', format, late_ogg), EngineError::Kind::InvalidFormat,
         "OggS magic not found in VAW type-'2' payload", "VAW"},
        {"RIFF too short", bytes_of("RIFF\0\0\0\0WAVE"), EngineError::Kind::InvalidFormat, "missing RIFF/WAVE header", "WAV"},
        {"data before fmt", riff_wave({{"data", Bytes(4, 0)}, {"fmt ", format}, {"pad ", Bytes(8, 0)}}),
         EngineError::Kind::InvalidFormat, "missing fmt chunk", "WAV"},
        {"no data chunk", riff_wave({{"fmt ", format}, {"LIST", Bytes(20, 0)}}), EngineError::Kind::InvalidFormat,
         "missing data chunk", "WAV"},
        {"short fmt chunk", riff_wave({{"fmt ", Bytes(14, 0)}, {"data", Bytes(20, 0)}}), EngineError::Kind::InvalidFormat,
         "expected at least 16 bytes, got 14", "WAVEFORMATEX"},
        {"12-bit PCM", riff_wave({{"fmt ", wave_format(1, 1, 8000, 12)}, {"data", Bytes(20, 0)}}),
         EngineError::Kind::Unsupported, "unsupported PCM bit depth: 12"},
        {"Ogg that is no Vorbis", bytes_of("OggS but nothing more"), EngineError::Kind::Audio, ""},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = vaw::decode_sound(c.bytes);
        // The error is read below, which is only valid on a failed result, so an unexpected
        // success has to end the test here.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind(), c.kind);
        if (!c.text.empty()) {
            EXPECT_EQ(result.error().text(), c.text);
        }
        // Runs for every case, so the Unsupported and Audio errors are also shown to carry no
        // format name.
        EXPECT_EQ(result.error().format_kind(), c.format_kind);
    }
}

// Eight-bit samples are unsigned with 128 as silence: 255 becomes (255 - 128) * 256 = 32512. Wider
// samples are signed and little-endian, and their two highest bytes become the result: the 24-bit
// 11 34 12 gives 0x1234, and the 32-bit 01 02 CD 7B gives 0x7BCD. Bytes that do not fill a whole
// sample are dropped, such as the final 0x33 of the 24-bit row.
TEST(SoundFile, PcmConversions) {
    struct Case {
        std::uint16_t bits;
        Bytes data;
        std::vector<std::int16_t> samples;
    };
    const std::vector<Case> cases = {
        {8, {0, 128, 255}, {-32768, 0, 32512}},
        {16, {0x34, 0x12, 0xFF, 0xFF, 0x7F}, {0x1234, -1}},  // odd trailing byte dropped
        {24, {0x11, 0x34, 0x12, 0x22, 0x00, 0x80, 0x33}, {0x1234, -32768}},
        {32, {1, 2, 0xCD, 0x7B, 9, 9, 0xFF, 0xFF}, {0x7BCD, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const auto samples = vaw::pcm_to_i16(c.data, c.bits);
        ASSERT_TRUE(samples);
        EXPECT_EQ(*samples, c.samples);
    }
}

TEST(SoundFile, PcmVawAndWav) {
    const std::vector<std::int16_t> samples = {1, -2, 3, -4, 5, -6};
    // Data size larger than the file: only the samples present.
    Bytes vaw = vaw_file('0', wave_format(1, 2, 0, 16), data_chunk(fixtures::le16_samples(samples), 1000));
    auto sound = vaw::decode_sound(vaw);
    ASSERT_TRUE(sound);
    // The six samples take 12 bytes although the chunk declares 1000; the result must stop at the
    // file's end, without an error and without padding.
    EXPECT_EQ(sound->samples, samples);
    EXPECT_EQ(sound->channels, 2);
    EXPECT_EQ(sound->sample_rate, 1u);  // rate 0 becomes 1

    // An odd-sized chunk before "fmt " is skipped with its pad byte; channel count 0 becomes 1.
    const Bytes wav = riff_wave({{"junk", Bytes(3, 7)}, {"fmt ", wave_format(1, 0, 11025, 16)},
                                 {"data", fixtures::le16_samples(samples)}});
    sound = vaw::decode_sound(wav);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->samples, samples);
    EXPECT_EQ(sound->channels, 1);
    EXPECT_EQ(sound->sample_rate, 11025u);

    // An odd format record: what follows starts right after it.
    Bytes odd_format = wave_format(1, 1, 8000, 8);
    // RIFF chunks are padded to an even length, but this record is not. A reader that skipped a
    // pad byte here would start one byte late, inside the "data" tag.
    odd_format.push_back(0xEE);
    sound = vaw::decode_sound(vaw_file('0', odd_format, data_chunk(Bytes{0, 255}, 2)));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->samples, (std::vector<std::int16_t>{-32768, 32512}));
}

// The four magic bytes must lie wholly within the first 64 bytes of the payload. At offset 60 they
// end exactly at 64 and are found; at 61 they would end at 65 and are not.
TEST(SoundFile, OggStartRule) {
    const Bytes stream = small_vorbis();
    struct Case {
        const char* what;
        Bytes prefix;
        bool found;
    };
    // The header declares a size of 0 although the stream follows it, so the search must not let
    // the declared size cut the payload short.
    Bytes data_header = bytes_of("data");
    fixtures::put_u32(data_header, 0);
    const std::vector<Case> cases = {
        {"at the start", {}, true},
        {"behind a data header", data_header, true},
        {"at 60", Bytes(60, 'x'), true},
        {"at 61", Bytes(61, 'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes rest = c.prefix;
        rest.insert(rest.end(), stream.begin(), stream.end());
        const auto found = vaw::find_ogg_start(rest);
        ASSERT_EQ(found.has_value(), c.found);
        if (c.found) {
            // Equal sizes show that the returned view begins at the magic and runs to the end of
            // the payload, with the prefix gone.
            EXPECT_EQ(found->size(), stream.size());
        }
        // The same bytes now go through the full decoder inside a VAW whose record claims stereo
        // at 44100 Hz, while the stream itself is mono at 22050 Hz.
        const auto sound = vaw::decode_sound(vaw_file('2', wave_format(1, 2, 44100, 16), rest));
        EXPECT_EQ(sound.has_value(), c.found);
        if (sound) {
            EXPECT_EQ(sound->channels, 1);  // from the stream, not the header's record
            EXPECT_EQ(sound->sample_rate, 22050u);
        }
    }
}

TEST(SoundFile, VorbisDecodesWhole) {
    for (int channels : {1, 2, 6}) {
        SCOPED_TRACE(channels);
        const auto sound = vaw::decode_sound(small_vorbis(channels, 3000));
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->channels, channels);
        EXPECT_EQ(sound->sample_rate, 22050u);
        // A frame is one sample for every channel, so the count stays 3000 for 1, 2 and 6
        // channels. An exact match means that no encoder padding is left at either end.
        EXPECT_EQ(sound->frames(), 3000u);
        // The sine of amplitude 0.5 comes back near 16384 at its peak.
        const auto peak = *std::max_element(sound->samples.begin(), sound->samples.end());
        // Vorbis is lossy, so the peak is only near 0.5 * 32768 = 16384 and needs a tolerance.
        EXPECT_NEAR(peak, 16384, 1500);
    }
}

TEST(SoundFile, NonPcmWavGoesThroughTheDecoder) {
    // Format tag 3: 32-bit floats, which the integer converter would misread. Infinities clamp
    // to full scale like any value past 1; NaN has no place in that order and is silence.
    constexpr float inf = std::numeric_limits<float>::infinity();
    Bytes floats;
    for (float v : {0.5f, -0.25f, 1.5f, -1.0f, inf, -inf, std::nanf("")}) {
        std::uint32_t bits = 0;
        // Copying the bytes keeps the float's exact bit pattern, including infinity and NaN, where
        // a cast would convert the value.
        std::memcpy(&bits, &v, 4);
        fixtures::put_u32(floats, bits);
    }
    const Bytes wav = riff_wave({{"fmt ", wave_format(3, 1, 8000, 32)}, {"data", floats}});
    const auto sound = vaw::decode_sound(wav);
    ASSERT_TRUE(sound) << sound.error().display();
    // Values scale by 32768: 0.5 gives 16384 and -0.25 gives -8192. Since 1.5 would exceed the
    // 16-bit range it stops at 32767, while -1.0 reaches -32768 exactly.
    EXPECT_EQ(sound->samples, (std::vector<std::int16_t>{16384, -8192, 32767, -32768, 32767, -32768, 0}));
    EXPECT_EQ(sound->sample_rate, 8000u);
}

// The length of the Ogg page at `at`: its 27-byte header, the segment table, the segments.
std::size_t ogg_page_length(ByteView stream, std::size_t at) {
    // Byte 26 of an Ogg page header holds the number of segments, and the table that follows has
    // one length byte for each. The offset must be the start of a page whose table lies within the
    // view, as nothing is checked here.
    const std::size_t segments = stream[at + 26];
    std::size_t length = 27 + segments;
    for (std::size_t i = 0; i < segments; ++i) length += stream[at + 27 + i];
    return length;
}

// libsndfile reads an Ogg stream with its own Vorbis code, which leaves the stream's header state
// allocated when the headers are damaged: an Ogg stream is Vorbis for libvorbisfile whatever the
// hint, damaged or not.
TEST(SoundFile, AnOggStreamUnderTheWavHintIsDecodedAsOgg) {
    const Bytes stream = small_vorbis(2, 3000);
    const std::size_t first_page = ogg_page_length(stream, 0);  // the identification header
    const std::size_t second_page = ogg_page_length(stream, first_page);  // comments and the codebooks
    // Audio pages must follow the two header pages; otherwise the case with the headers alone
    // would be the same input as the whole stream.
    ASSERT_LT(first_page + second_page, stream.size());
    Bytes changed_codebooks = stream;
    // The changed byte lies 100 bytes before the end of the second page, so the identification
    // page and the audio pages stay intact and only the header page is damaged.
    changed_codebooks[first_page + second_page - 100] ^= 0x55;  // the page's checksum fails
    struct Case {
        const char* what;
        Bytes bytes;
        bool decodes;
    };
    // The boundary is whether all the headers are complete: with both header pages the stream
    // decodes even though no audio follows, and with anything less it is an error.
    const Case cases[] = {
        {"a whole stream", stream, true},
        {"the headers alone", Bytes(stream.begin(), stream.begin() + first_page + second_page), true},
        {"the identification page alone", Bytes(stream.begin(), stream.begin() + first_page), false},
        {"cut inside the codebooks", Bytes(stream.begin(), stream.begin() + first_page + second_page / 2), false},
        {"a codebook byte changed", changed_codebooks, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same bytes are decoded under both hints and the results compared with each other, so
        // the hint must make no difference to an Ogg stream.
        const auto as_ogg = vaw::decode_whole(c.bytes, vaw::DecodeHint::Ogg);
        const auto as_wav = vaw::decode_whole(c.bytes, vaw::DecodeHint::Wav);
        ASSERT_EQ(as_ogg.has_value(), c.decodes) << (as_ogg ? "" : as_ogg.error().display());
        ASSERT_EQ(as_wav.has_value(), c.decodes) << (as_wav ? "" : as_wav.error().display());
        if (c.decodes) {
            EXPECT_EQ(as_wav->channels, as_ogg->channels);
            EXPECT_EQ(as_wav->sample_rate, as_ogg->sample_rate);
            EXPECT_EQ(as_wav->samples, as_ogg->samples);
        } else {
            EXPECT_EQ(as_wav.error().kind(), EngineError::Kind::Audio);
            // Equal messages, not just equal kinds, are the sign that both hints ended in the same
            // decoder.
            EXPECT_EQ(as_wav.error().text(), as_ogg.error().text());
        }
    }
}

// These recordings are not made by the fixtures, so the frame counts are only lower bounds that
// rule out an empty or badly shortened result.
TEST(SoundFile, RealRecordings) {
    for (const char* name : {"bell.oga", "complete.oga", "phone-incoming-call.oga"}) {
        SCOPED_TRACE(name);
        const auto sound = vaw::decode_sound(fixtures::read_media(fixtures::kFreedesktopSounds / name));
        ASSERT_TRUE(sound) << sound.error().display();
        EXPECT_GT(sound->frames(), 1000u);
        EXPECT_GE(sound->channels, 1);
    }
    for (const char* name : {"Front_Center.wav", "Noise.wav"}) {
        SCOPED_TRACE(name);
        const auto sound = vaw::decode_sound(fixtures::read_media(fixtures::kAlsaSounds / name));
        ASSERT_TRUE(sound) << sound.error().display();
        EXPECT_EQ(sound->sample_rate, 48000u);
        EXPECT_GT(sound->frames(), 10000u);
    }
}

// The VAW path is tried before the WAV path. The files differ in channel count, a.vaw being mono
// and b.wav stereo, so the count confirms which one was decoded.
TEST(SoundFile, LoadSoundCandidates) {
    testing::AudioGame game;
    const std::vector<std::int16_t> samples = {10, 20};
    game.write("vaw/se/a.vaw", fixtures::pcm16_vaw(samples, 1, 8000));
    game.write("wav/b.wav", fixtures::pcm16_wav(samples, 2, 8000));
    game.write("vaw/broken.vaw", Bytes(90, 'z'));
    // This WAV is valid on purpose: if the loader went on after the damaged VAW, the load would
    // succeed and the test would notice.
    game.write("wav/broken.wav", fixtures::pcm16_wav(samples, 1, 8000));
    const Vfs vfs = game.vfs();

    auto sound = vaw::load_sound(vfs, "se", "a");
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->channels, 1);
    sound = vaw::load_sound(vfs, "", "b");  // an empty sub-folder counts as none
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->channels, 2);
    // A VAW that is found but damaged is the answer, even with a good WAV beside it.
    sound = vaw::load_sound(vfs, "", "broken");
    ASSERT_FALSE(sound);
    EXPECT_EQ(sound.error().kind(), EngineError::Kind::InvalidFormat);
    sound = vaw::load_sound(vfs, "sys", "none");
    ASSERT_FALSE(sound);
    EXPECT_EQ(sound.error().kind(), EngineError::Kind::NotFound);
    // The message lists both candidates in the order they are tried, so a missing sound can be
    // traced to the paths that were looked up.
    EXPECT_EQ(sound.error().text(), "vaw/sys/none.vaw | wav/sys/none.wav");
}

TEST(SoundFile, LoadSoundNamesTheFileItReadAndKeepsItsLimits) {
    testing::AudioGame game;
    const std::vector<std::int16_t> samples(100, 7);
    game.write("wav/se/a.wav", fixtures::pcm16_wav(samples, 1, 8000));
    game.write("vaw/broken.vaw", Bytes(90, 'z'));
    const Vfs vfs = game.vfs();
    struct Case {
        const char* sub;
        const char* name;
        vaw::SoundLimits limits;
        std::string found;
        bool loads;
        bool over_limits;
    };
    // The limits are tested separately. A limit of 99 samples refuses a sound of 100, and a limit
    // of 100 bytes refuses the 244-byte file, which is a 44-byte header and 200 bytes of samples.
    // The other limit stays at its maximum each time, so it cannot be the cause.
    const Case cases[] = {
        {"se", "a", {}, "wav/se/a.wav", true, false},
        {"", "broken", {}, "vaw/broken.vaw", false, false},
        {"", "gone", {}, "", false, false},
        {"se", "a", {vaw::kMaxFileBytes, 99}, "wav/se/a.wav", false, true},   // 100 samples
        {"se", "a", {100, vaw::kMaxDecodedSamples}, "wav/se/a.wav", false, true},  // a file of 244 bytes
    };
    for (const Case& c : cases) {
        // The sample limit is part of the trace because three cases share the name "a".
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.limits.samples));
        // The preset value shows that load_sound always writes the path: it is set even when
        // decoding fails or a limit is exceeded, and cleared when no file is found.
        std::string found = "stale";
        const auto sound = vaw::load_sound(vfs, c.sub, c.name, &found, c.limits);
        EXPECT_EQ(sound.has_value(), c.loads);
        EXPECT_EQ(found, c.found);
        if (!sound) {
            // Tells a sound refused for its size from one that is damaged or absent, since all of
            // them arrive as a failed result.
            EXPECT_EQ(vaw::over_limits(sound.error()), c.over_limits) << sound.error().display();
        }
    }
}

// The ceiling itself is allowed and one above it is refused. The cases cover PCM in WAV and VAW,
// float WAV and Ogg, so the limit has to hold on each of these decoding paths.
TEST(SoundFile, SampleRatesAboveTheCeilingAreRefused) {
    const std::vector<std::int16_t> samples(8, 100);
    const Bytes ogg = small_vorbis();
    struct Case {
        const char* what;
        Bytes bytes;
        std::optional<std::uint32_t> rate;  // none: refused
    };
    const Case cases[] = {
        {"WAV at 0 Hz reads as 1 Hz", fixtures::pcm16_wav(samples, 1, 0), 1},
        {"WAV at the ceiling", fixtures::pcm16_wav(samples, 1, vaw::kMaxSampleRate), vaw::kMaxSampleRate},
        {"WAV above it", fixtures::pcm16_wav(samples, 1, vaw::kMaxSampleRate + 1), std::nullopt},
        {"VAW above it", fixtures::pcm16_vaw(samples, 1, 0xFFFFFFFFu), std::nullopt},
        {"float WAV above it", riff_wave({{"fmt ", wave_format(3, 1, 2000000, 32)}, {"data", Bytes(16, 0)}}), std::nullopt},
        {"Ogg above it", fixtures::with_vorbis_rate(ogg, 0xFFFFFFFFu), std::nullopt},
        {"Ogg at it", fixtures::with_vorbis_rate(ogg, vaw::kMaxSampleRate), vaw::kMaxSampleRate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto sound = vaw::decode_sound(c.bytes);
        ASSERT_EQ(sound.has_value(), c.rate.has_value()) << (sound ? "" : sound.error().display());
        if (sound) {
            EXPECT_EQ(sound->sample_rate, *c.rate);
        } else {
            // Every format must report an excessive rate with the same kind, including Ogg, whose
            // broken streams otherwise give an Audio error.
            EXPECT_EQ(sound.error().kind(), EngineError::Kind::InvalidFormat);
        }
    }
}

}  // namespace
}  // namespace corvale
