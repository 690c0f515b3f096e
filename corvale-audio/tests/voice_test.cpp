#include <gtest/gtest.h>

#include <vector>

#include "audio_test_support.hpp"
#include "corvale/audio/voice.hpp"
#include "corvale/fixtures/pack_writer.hpp"
#include "corvale/fixtures/read_meter.hpp"

namespace corvale {
namespace {

DecodedSound mono(std::vector<std::int16_t> samples, std::uint32_t rate = 8000) {
    DecodedSound sound;
    sound.samples = std::move(samples);
    sound.channels = 1;
    sound.sample_rate = rate;
    return sound;
}

TEST(VoiceTable, Records) {
    // a (0, 100), b (100, 150), the end record at 250.
    auto entries = vaw::parse_vtb(fixtures::vtb_table({{"a", 0}, {"b", 100}, {"", 250}}));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "a");
    EXPECT_EQ(entries[0].offset, 0u);
    EXPECT_EQ(entries[0].length, 100u);
    EXPECT_EQ(entries[1].name, "b");
    EXPECT_EQ(entries[1].length, 150u);

    // Bit 31 set: no entry, and the record before it gets no length either. A trailing
    // partial record is ignored; a lone record is only an end mark.
    Bytes table = fixtures::vtb_table({{"a", 0}, {"b", 0x80000010u}, {"c", 40}, {"d", 60}});
    table.resize(table.size() + 5, 0xAA);
    entries = vaw::parse_vtb(table);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "c");
    EXPECT_EQ(entries[0].length, 20u);
    EXPECT_TRUE(vaw::parse_vtb(fixtures::vtb_table({{"a", 0}})).empty());

    // An offset going backwards and an empty name are no entries; an 8-byte name has no NUL.
    entries = vaw::parse_vtb(fixtures::vtb_table({{"back", 50}, {"", 10}, {"abcdefgh", 20}, {"z", 30}}));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "abcdefgh");
}

TEST(VoiceTable, Lookup) {
    const Bytes vtb = fixtures::vtb_table({{"AbCdEfGh", 2}, {"x", 6}, {"", 20}});
    const Bytes vpk = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    auto clip = vaw::vpk_lookup(vtb, vpk, "abcdefghij");  // cut to 8 bytes, case ignored
    ASSERT_TRUE(clip);
    EXPECT_EQ(Bytes(clip->begin(), clip->end()), (Bytes{2, 3, 4, 5}));
    auto missing = vaw::vpk_lookup(vtb, vpk, "nope");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "vpk entry 'nope'");
    auto beyond = vaw::vpk_lookup(vtb, vpk, "x");
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error().format_kind(), "VPK");
    EXPECT_EQ(beyond.error().text(), "entry 'x' out of bounds (6..20 > 10)");
}

TEST(VoiceLookup, EachStep) {
    testing::AudioGame game;
    const Bytes loose = fixtures::pcm16_vaw(std::vector<std::int16_t>{1, 1, 1}, 1, 8000);
    const Bytes packed = fixtures::pcm16_wav(std::vector<std::int16_t>{2, 2}, 1, 8000);
    // Step 1: the loose file.
    game.write("cdvaw/ab/ab0012.vaw", loose);
    // Step 3: our own reading of the table, under the name's first eight bytes.
    Bytes vpk = packed;
    game.write("cdvaw/cd.vtb", fixtures::vtb_table({{"cdefghij", 0}, {"", static_cast<std::uint32_t>(vpk.size())}}));
    game.write("cdvaw/cd.vpk", vpk);
    const Vfs vfs = game.vfs();

    auto sound = vaw::load_voice(vfs, "ab0012", "cdvaw");
    ASSERT_TRUE(sound) << sound.error().display();
    EXPECT_EQ(sound->frames(), 3u);
    sound = vaw::load_voice(vfs, "cdefghijkl", "cdvaw");
    ASSERT_TRUE(sound) << sound.error().display();
    EXPECT_EQ(sound->frames(), 2u);

    auto missing = vaw::load_voice(vfs, "zz0001", "cdvaw");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), EngineError::Kind::NotFound);
    EXPECT_EQ(missing.error().text(), "cdvaw/zz/zz0001.vaw or cdvaw/zz.vpk");
    auto short_name = vaw::load_voice(vfs, "a", "cdvaw");
    ASSERT_FALSE(short_name);
    EXPECT_EQ(short_name.error().text(), "voice filename too short for 2-char tag: 'a'");
    // The table's own errors come through.
    auto absent = vaw::load_voice(vfs, "cdzzzz", "cdvaw");
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().text(), "vpk entry 'cdzzzz'");
}

// Our own reading of a pack takes the table and the clip, never the data file whole: packs just
// under and well over the whole-read cap on disk, and one inside the platform pack. A record whose
// offset has bit 31 set is no entry to our reading, while the file system's voice packs take it
// for the name and refuse its offset; the disk tables list each name first in such a record so
// that only our reading serves them. The file system's voice packs never look into the platform
// pack.
TEST(VoiceLookup, PackReadsOnlyTheTableAndTheClip) {
    testing::AudioGame game;
    const Bytes clip = fixtures::pcm16_wav(std::vector<std::int16_t>{5, 6, 7}, 1, 8000);
    const std::int64_t clip_end = 16 + static_cast<std::int64_t>(clip.size());
    Bytes head(16, 0xEE);
    head.insert(head.end(), clip.begin(), clip.end());
    constexpr std::int64_t kHidden = 0x80000000;

    constexpr std::int64_t kUnderCap = std::int64_t{255} << 20;
    game.write("voice/ef.vtb", fixtures::vtb_table({{"ef01", kHidden}, {"ef01", 16}, {"", clip_end}}));
    game.dir.write_sparse_file("voice/ef.vpk", kUnderCap, head);

    constexpr std::int64_t kOverCap = std::int64_t{300} << 20;
    constexpr auto kCap = static_cast<std::int64_t>(vaw::kMaxFileBytes);
    static_assert(kOverCap > kCap);
    game.write("voice/cd.vtb", fixtures::vtb_table({{"cd01", kHidden},
                                                    {"cd02", kHidden},
                                                    {"cd03", kHidden},
                                                    {"cd01", 16},
                                                    {"", clip_end},
                                                    {"cd02", kOverCap - 8},
                                                    {"", kOverCap + 8},
                                                    {"cd03", 1},
                                                    {"", kCap + 2}}));
    game.dir.write_sparse_file("voice/cd.vpk", kOverCap, head);

    // A clip the file system's own pack lookup finds, longer than a sound file may be: neither
    // lookup takes anything for it.
    game.write("voice/ij.vtb", fixtures::vtb_table({{"ij01", 0}, {"", kCap + 2}}));
    game.dir.write_sparse_file("voice/ij.vpk", kOverCap, head);

    // In the platform pack the data file is followed by the table, so a range past the data
    // entry still lies inside the pack file.
    constexpr std::int64_t kEntry = 4 << 20;
    Bytes entry = head;
    entry.resize(static_cast<std::size_t>(kEntry), 0);
    fixtures::YubFileEntry packed_vpk{"gh.vpk", std::move(entry)};
    fixtures::YubFileEntry packed_vtb{
        "gh.vtb", fixtures::vtb_table({{"gh01", 16}, {"", clip_end}, {"gh02", kEntry - 8}, {"", kEntry + 8}})};
    game.write("iospack.yub", fixtures::yub_pack({{"voice", {std::move(packed_vpk), std::move(packed_vtb)}}}));
    const Vfs vfs = game.vfs();

    struct Case {
        const char* name;
        const char* error;  // empty when the clip is served
    };
    const Case cases[] = {
        {"ef0001", "vpk entry 'ef0001'"},
        {"ef01", ""},
        {"cd01", ""},
        {"cd02", "entry 'cd02' out of bounds (314572792..314572808 > 314572800)"},
        // Longer than any sound file read here: refused before anything is taken for it.
        {"cd03", "voice/cd/cd03.vaw or voice/cd.vpk"},
        {"ij01", "voice/ij/ij01.vaw or voice/ij.vpk"},
        {"gh01", ""},
        {"gh02", "entry 'gh02' out of bounds (4194296..4194312 > 4194304)"},
        {"gh09", "vpk entry 'gh09'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fixtures::ReadMeter meter;
        std::string found;
        const auto sound = vaw::load_voice(vfs, c.name, "voice", &found);
        EXPECT_LT(meter.bytes(), std::uint64_t{1} << 20);
        if (!sound) {
            EXPECT_EQ(sound.error().text(), c.error);
            EXPECT_EQ(found, "");
            continue;
        }
        EXPECT_STREQ(c.error, "");
        EXPECT_EQ(sound->samples, (std::vector<std::int16_t>{5, 6, 7}));
        EXPECT_EQ(found, "voice/" + std::string(c.name, 2) + ".vpk:" + c.name);
    }
}

TEST(VoicePlayer, VolumeOffsetsAndBlocking) {
    VoicePlayer voice;
    ASSERT_TRUE(voice.set_sound(0, "AB0001", mono({1, 2, 3})));
    EXPECT_EQ(voice.tags[0], "ab");
    EXPECT_EQ(voice.file_names[0], "AB0001");
    struct Case {
        std::int32_t tag_offset;
        std::int32_t volume;
    };
    for (const Case& c : {Case{30, 100}, Case{-150, 0}, Case{-20, 70}}) {
        SCOPED_TRACE(c.tag_offset);
        voice.tag_volume["ab"] = c.tag_offset;
        voice.set_volume(0, 90, 0);
        EXPECT_EQ(voice.channels[0].channel.volume, c.volume);
    }
    voice.character[0] = 3;
    voice.character_volume_offset[3] = 20;
    voice.tag_volume.clear();
    voice.set_volume(0, 50, 0);
    EXPECT_EQ(voice.channels[0].channel.volume, 70);

    voice.character_voice_off[3] = true;
    voice.start(0, false, 0);
    EXPECT_FALSE(voice.channels[0].channel.playing);
    voice.character_voice_off[3] = false;
    voice.tag_mute["ab"] = true;
    voice.start(0, false, 0);
    EXPECT_FALSE(voice.channels[0].channel.playing);
    voice.tag_mute.clear();
    voice.start(0, false, 0);
    EXPECT_TRUE(voice.channels[0].channel.playing);

    for (std::int32_t channel : {8, -1}) {
        const auto result = voice.set_sound(channel, "ab", mono({1}));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(), "invalid voice channel " + std::to_string(channel));
    }
}

TEST(VoicePlayer, MetersDecayWhileBlocked) {
    VoicePlayer voice;
    ASSERT_TRUE(voice.set_sound(1, "ab", mono(std::vector<std::int16_t>(1000, 16384))));
    voice.set_volume(1, 100, 0);
    voice.start(1, true, 0);
    std::vector<float> block(2 * 64, 0.0f);
    voice.mix(block, 8000, 1.0f);
    EXPECT_FLOAT_EQ(voice.meters[1].peak, 0.5f);
    EXPECT_FLOAT_EQ(voice.meters[1].rms, 0.5f);
    EXPECT_FLOAT_EQ(voice.meters[1].level, 0.35f);
    EXPECT_FLOAT_EQ(voice.overall.rms, 0.5f);

    voice.meters[1].level = 1.0f;
    voice.tag_mute["ab"] = true;
    std::vector<float> levels;
    for (int i = 0; i < 3; ++i) {
        std::fill(block.begin(), block.end(), 0.0f);
        voice.mix(block, 8000, 1.0f);
        levels.push_back(voice.meters[1].level);
        EXPECT_EQ(block[0], 0.0f);
    }
    EXPECT_FLOAT_EQ(levels[0], 0.65f);
    EXPECT_FLOAT_EQ(levels[1], 0.4225f);
    for (int i = 0; i < 40; ++i) voice.mix(block, 8000, 1.0f);
    EXPECT_EQ(voice.meters[1].level, 0.0f);
}

TEST(VoicePlayer, StopNonLooping) {
    VoicePlayer voice;
    for (std::int32_t c : {0, 1}) {
        ASSERT_TRUE(voice.set_sound(c, "ab", mono(std::vector<std::int16_t>(100000, 100))));
        voice.set_volume(c, 100, 0);
        voice.start(c, c == 1, 0);
    }
    voice.stop_non_looping(true, 3);
    EXPECT_EQ(voice.channels[0].fade.duration, 0);
    voice.stop_non_looping(false, 3);
    EXPECT_EQ(voice.channels[0].fade.duration, 300);
    voice.tick(150);
    EXPECT_EQ(voice.channels[0].channel.volume, 50);
    voice.tick(150);
    EXPECT_FALSE(voice.channels[0].channel.playing);
    EXPECT_TRUE(voice.channels[1].channel.playing);
    EXPECT_EQ(voice.channels[1].channel.volume, 100);
    voice.stop_all();
    EXPECT_EQ(voice.playing_count(), 0u);
}

}  // namespace
}  // namespace corvale
