/*
 * Checks how the system save record turns into bytes and back, and how it is stored and found
 * again under its file names. The layout tests take chunks from the fixture kit, patch payloads at
 * byte offsets, join them into a file and look at the record that SystemData::read returns. The
 * load and save tests run against MemoryStorage instead, where the files map shows what was
 * written and the name in failing makes an operation on that file fail. Every test builds its own
 * records and storage, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "corvale/core/encoding.hpp"
#include "corvale/fixtures/memory_storage.hpp"
#include "corvale/fixtures/save_writer.hpp"
#include "corvale/save/chunk.hpp"
#include "corvale/save/sysfile.hpp"

namespace corvale {
namespace {

using fixtures::set_i32;
using fixtures::MemoryStorage;

TEST(SystemFile, DefaultsAndTheirFileShape) {
    const SystemData d = SystemData::new_default();
    EXPECT_EQ(d.chunk_count, 16);
    EXPECT_EQ(d.settings.music_volume, 90);
    EXPECT_EQ(d.settings.words8_15[7], 80);
    EXPECT_EQ(d.flag2_head[4], 100);
    const Bytes bytes = SystemData::write(d);
    EXPECT_EQ(bytes.size(), SystemData::kFileSize);
    auto chunks = chunk::read_all(bytes).value();
    // An ASSERT, because the lines below index chunks 1 and 15 and would run past the end of a
    // shorter list.
    ASSERT_EQ(chunks.size(), 16u);
    EXPECT_EQ(chunks[1].payload.size(), 2016u);
    // The name fills 16 bytes: 11 characters, 4 spaces of padding and a closing zero.
    EXPECT_EQ(Bytes(chunks[1].name.begin(), chunks[1].name.end()),
              Bytes({'S', 'Y', 'S', 'T', 'E', 'M', ' ', 'D', 'A', 'T', 'A', ' ', ' ', ' ', ' ', 0}));
    // The last chunk sits at index 15 but carries code 18, so a code cannot be used as an index.
    EXPECT_EQ(chunks[15].code, 18);
    // The font face name at offset 224 of SYSTEM DATA, in Shift_JIS.
    EXPECT_EQ(chunks[1].payload[224], 0x82);
    EXPECT_EQ(chunks[1].payload[225], 0x6C);
}

// Offsets of the SYSTEM DATA fields the engine names, written by the fixture kit and read back.
TEST(SystemFile, ReadsFieldsByTheirOffsets) {
    auto chunks = fixtures::system_file_chunks();
    // A reference into the vector: adding or removing chunks while it is in use could leave it
    // dangling.
    Bytes& settings = chunks[1].payload;
    set_i32(settings, 0, 2026);          // year
    set_i32(settings, 60, 41);           // save counter
    set_i32(settings, 144, 11);          // music volume
    set_i32(settings, 152, 12);          // sound-effect volume
    set_i32(settings, 176, 7);           // launch counter
    set_i32(settings, 1888, 3);          // cursor number (D0)
    set_i32(settings, 1924, 9);          // slot saved last
    set_i32(settings, 1936, 13);         // master volume
    // Word 15 of the block at 1952 starts at 1952 + 15 * 4 = 2012 and ends at 2016, exactly the
    // payload size.
    set_i32(settings, 1952 + 60, -77);   // E15, the last word
    fixtures::set_text(settings, 192, "one");
    fixtures::set_text(settings, 1360, "rawbytes");
    set_i32(chunks[9].payload, 4 * 5, 2);       // MUSICFLAG track 5 played twice
    set_i32(chunks[14].payload, 16, 55);        // SYSTEMFLAG2 head 4
    // The list starts after 48 bytes, room for 12 head words, so entry 243 lies at 48 + 972 =
    // 1020.
    set_i32(chunks[14].payload, 48 + 4 * 243, 8);
    // Strings lie 64 bytes apart, which puts string 99 at byte 6336.
    fixtures::set_text(chunks[10].payload, 64 * 99, "last");
    chunks[0].payload[4] = 0x5A;  // a kept FILE INFO word

    SystemData d = SystemData::read(fixtures::chunk_file(chunks)).value();
    EXPECT_EQ(d.settings.saved_at.year(), 2026);
    EXPECT_EQ(d.save_counter(), 41);
    EXPECT_EQ(d.music_volume(), 11);
    EXPECT_EQ(d.sound_volume(), 12);
    EXPECT_EQ(d.settings.launch_counter, 7);
    EXPECT_EQ(d.cursor_number(), 3);
    EXPECT_EQ(d.last_saved_slot(), 9);
    EXPECT_EQ(d.master_volume(), 13);
    EXPECT_EQ(d.settings.words_e[15], -77);
    EXPECT_EQ(d.settings.text1, "one");
    EXPECT_EQ(d.settings.raw[7], 's');
    EXPECT_EQ(d.music_play_counts()[5], 2);
    EXPECT_EQ(d.se_volume(), 55);
    EXPECT_EQ(d.flag2_list[243], 8);
    EXPECT_EQ(d.replace_strings[99], "last");
    EXPECT_EQ(d.info_words[0], 0x5A);

    // Everything survives a write and a read.
    const Bytes again = SystemData::write(d);
    // Equal bytes alone would not notice a field that both writes drop, so the fields are also
    // compared with the first record below.
    EXPECT_EQ(SystemData::write(SystemData::read(again).value()), again);
    const SystemData back = SystemData::read(again).value();
    EXPECT_EQ(back.settings, d.settings);
    EXPECT_EQ(back.info_words, d.info_words);
    EXPECT_EQ(back.flag2_list, d.flag2_list);
    EXPECT_EQ(back.replace_strings, d.replace_strings);
}

TEST(SystemFile, PositionDecidesAndTheCountLimitsTheRead) {
    {
        // A count of 14 covers indexes 0 to 13. Chunks 14 and 15 are present and patched, yet
        // their values must not reach the record.
        auto chunks = fixtures::system_file_chunks(14);
        set_i32(chunks[14].payload, 16, 55);
        set_i32(chunks[15].payload, 0, 1);
        SystemData d = SystemData::read(fixtures::chunk_file(chunks)).value();
        EXPECT_EQ(d.chunk_count, 14);
        EXPECT_EQ(d.se_volume(), 100) << "SYSTEMFLAG2 beyond a count of 14 keeps its default";
        EXPECT_EQ(d.select_message[0], 0);
    }
    {
        // With a count of 1 only chunk 0 is read, so the 5 patched into chunk 1 is ignored and the
        // volume stays at its default of 90.
        auto chunks = fixtures::system_file_chunks(1);
        set_i32(chunks[1].payload, 144, 5);
        EXPECT_EQ(SystemData::read(fixtures::chunk_file(chunks)).value().music_volume(), 90);
    }
    {
        auto chunks = fixtures::system_file_chunks();
        // Codes and names are all made wrong, and chunk 4 must still be read as the CG flags
        // because of its place alone.
        for (auto& c : chunks) {
            c.code = 99;
            c.name = "WRONG";
        }
        set_i32(chunks[4].payload, 0, 0x7);
        EXPECT_EQ(SystemData::read(fixtures::chunk_file(chunks)).value().cg_flag[0], 7);
    }
    {
        // A count above the chunks present stops at the last one.
        auto chunks = fixtures::system_file_chunks(1000);
        chunks.resize(3);
        EXPECT_TRUE(SystemData::read(fixtures::chunk_file(chunks)));
    }
}

TEST(SystemFile, SystemVarLengthSetsTheFlag) {
    // The flag turns on between 515 and 516 bytes, where a 129th whole word appears. Leftover
    // bytes yield no value: 515 bytes give 128 values and 6 bytes give one.
    const struct {
        std::size_t bytes;
        std::int32_t flag;
        std::size_t values_read;
    } cases[] = {{512, 0, 128}, {515, 0, 128}, {516, 1, 129}, {4096, 1, 1024}, {6, 0, 1}};
    for (const auto& c : cases) {
        auto chunks = fixtures::system_file_chunks(16, c.bytes);
        // The bound i + 4 <= bytes keeps the four-byte write inside payloads that are not a
        // multiple of 4; for 6 bytes only offset 0 is written.
        for (std::size_t i = 0; i + 4 <= c.bytes; i += 4) set_i32(chunks[3].payload, i, 1);
        const SystemData d = SystemData::read(fixtures::chunk_file(chunks)).value();
        EXPECT_EQ(d.large_variables, c.flag) << c.bytes;
        // The record holds 1024 variables however short the chunk is; those the file lacks must
        // not show up as ones in the count below.
        EXPECT_EQ(d.system_vars.size(), 1024u);
        const auto ones = static_cast<std::size_t>(std::count(d.system_vars.begin(), d.system_vars.end(), 1));
        EXPECT_EQ(ones, c.values_read) << c.bytes;
    }
}

TEST(SystemFile, ErrorsOfTheRead) {
    auto empty = SystemData::read({});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().format_kind(), "sysfile.sav");
    EXPECT_EQ(empty.error().text(), "empty system file (missing SYSTEMDATAINFO chunk)");
    Bytes cut = fixtures::chunk_file(fixtures::system_file_chunks());
    cut.resize(cut.size() - 1);
    auto truncated = SystemData::read(cut);
    ASSERT_FALSE(truncated);
    EXPECT_EQ(truncated.error().format_kind(), "GAMEGENERALDATA");
}

TEST(SystemFile, SaveStampsCountsAndNamesTheFile) {
    MemoryStorage storage;
    const SavePathPrefix prefix;
    // Finding no file is not an error: load succeeds, reports loaded as false and still hands back
    // a record that can be saved.
    auto loaded = SystemData::load(storage, prefix, 1, true).value();
    EXPECT_FALSE(loaded.loaded);
    SystemData d = loaded.data;
    d.chunk_count = 14;
    TimeBlock when{{2024, 5, 3, 5, 9, 5, 7, 0}};
    // Saving changes the record passed in as well as the file: it sets the time, raises the
    // counter from 0 to 1 and replaces the chunk count of 14 with 16.
    ASSERT_TRUE(SystemData::save(d, storage, prefix, when, true));
    ASSERT_EQ(storage.files.count("sav/sysfile3.sav"), 1u);
    EXPECT_EQ(d.chunk_count, 16);
    EXPECT_EQ(d.save_counter(), 1);
    const Bytes& written = storage.files["sav/sysfile3.sav"];
    EXPECT_EQ(written.size(), SystemData::kFileSize) << "the first save after any file writes all 16 chunks";
    auto back = SystemData::load(storage, prefix, 1, true).value();
    EXPECT_TRUE(back.loaded);
    EXPECT_EQ(back.data.settings.saved_at, when);

    // The counter stops at the largest value instead of overflowing to a negative one.
    d.save_counter() = std::numeric_limits<std::int32_t>::max();
    ASSERT_TRUE(SystemData::save(d, storage, prefix, when, true));
    EXPECT_EQ(d.save_counter(), std::numeric_limits<std::int32_t>::max());

    // The small-variables form keeps its own file name and 128 values.
    d.large_variables = 0;
    ASSERT_TRUE(SystemData::save(d, storage, prefix, when, true));
    auto chunks = chunk::read_all(storage.files.at("sav/sysfile.sav")).value();
    EXPECT_EQ(chunks[3].payload.size(), 512u);

    // A failed write keeps the new stamp in the record and reports the storage's error.
    storage.failing = "sav/sysfile3.sav";
    d.large_variables = 1;
    const std::int32_t before = d.save_counter() = 5;
    // The last argument selects the file: true went to sysfile3, false goes to sysfile2. The
    // failure set for sysfile3 therefore does not touch this save, and the counter goes from 5 to
    // 6.
    auto failed = SystemData::save(d, storage, prefix, when, false);
    EXPECT_TRUE(failed) << "not extended: sysfile2";
    storage.failing = "sav/sysfile2.sav";
    failed = SystemData::save(d, storage, prefix, when, false);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "disk full");
    // The failed save counted too, 6 to 7, since the stamp is applied to the record whether or not
    // the write succeeds.
    EXPECT_EQ(d.save_counter(), before + 2);
    // The form that is not extended has 14 chunks, and the record's count follows the form saved
    // last.
    EXPECT_EQ(d.chunk_count, 14);
}

TEST(SystemFile, LoadFallsBackToTheOriginalButNotPastADamagedFile) {
    MemoryStorage storage;
    const SavePathPrefix prefix;
    auto chunks = fixtures::system_file_chunks();
    set_i32(chunks[1].payload, 144, 33);
    storage.files["sav/sysfile3.org"] = fixtures::chunk_file(chunks);
    auto org = SystemData::load(storage, prefix, 1, true).value();
    EXPECT_TRUE(org.loaded);
    EXPECT_EQ(org.data.music_volume(), 33);

    storage.files["sav/sysfile3.sav"] = Bytes(7, 1);
    // The readable .org file is still in storage, but it only stands in for a missing .sav. A
    // damaged one must give an error, or the older data would silently take its place.
    EXPECT_FALSE(SystemData::load(storage, prefix, 1, true));

    // Kept by a rename, each time under the next free name; a failed rename leaves it in place.
    const Bytes damaged = storage.files["sav/sysfile3.sav"];
    EXPECT_EQ(SystemData::keep_damaged(storage, "sav/sysfile3.sav").value(), "sav/sysfile3.sav.damaged");
    EXPECT_EQ(storage.files.count("sav/sysfile3.sav"), 0u);
    storage.files["sav/sysfile3.sav"] = damaged;
    // The first name is taken by now, so numbering starts at 2. Neither copy may overwrite the
    // other, which the next two checks confirm.
    EXPECT_EQ(SystemData::keep_damaged(storage, "sav/sysfile3.sav").value(), "sav/sysfile3.sav.damaged.2");
    EXPECT_EQ(storage.files.at("sav/sysfile3.sav.damaged"), damaged);
    EXPECT_EQ(storage.files.at("sav/sysfile3.sav.damaged.2"), damaged);
    storage.files["sav/sysfile3.sav"] = damaged;
    storage.failing = "sav/sysfile3.sav.damaged.3";
    EXPECT_FALSE(SystemData::keep_damaged(storage, "sav/sysfile3.sav"));
    EXPECT_EQ(storage.files.at("sav/sysfile3.sav"), damaged);
}

TEST(SystemFile, ReplacementStringsAndCharacterVolumes) {
    SystemData d;
    // Valid indexes are 0 to 99; a write to 100 is ignored and must not grow the list.
    d.set_replace_string(100, "x");
    EXPECT_EQ(d.replace_strings.size(), 100u);
    // 20 double-byte characters: 40 bytes, of which 32 (16 characters) are kept.
    std::string forty;
    for (int i = 0; i < 20; ++i) forty += "\xE3\x81\x82";
    // The text is 60 bytes of UTF-8 but 40 in Shift_JIS, and the limit applies to the Shift_JIS
    // length.
    d.set_replace_string(3, forty);
    EXPECT_EQ(encoding::encode_sjis(d.replace_strings[3]).size(), 32u);
    // A text of 70 Shift_JIS bytes is cut to 63 on writing.
    d.replace_strings[4] = std::string(70, 'k');
    const SystemData back = SystemData::read(SystemData::write(d)).value();
    EXPECT_EQ(back.replace_strings[4], std::string(63, 'k'));

    SystemSettings s;
    const struct {
        std::size_t character;
        std::int32_t step;
        std::int32_t stored;
    } steps[] = {{0, -15, -15}, {5, 15, 15}, {6, -1, -1}, {71, 7, 7}, {40, 99, 15}};
    // All steps are stored before any is read back, so a write that disturbed another listed
    // character's value would show. The 99 is clamped to 15.
    for (const auto& c : steps) s.set_chara_volume(c.character, c.step);
    for (const auto& c : steps) EXPECT_EQ(s.chara_volume(c.character), c.stored) << c.character;
    // The top two bits of each word stay clear even after negative steps. The unsigned cast makes
    // the shift bring in zeros, not copies of the sign.
    for (std::int32_t word : s.chara_volume_words) EXPECT_EQ(static_cast<std::uint32_t>(word) >> 30, 0u);
}

TEST(SystemFile, HeroNamesSurviveAWriteInTheirFields) {
    SystemData d;
    d.family_name() = "\xE5\xB1\xB1\xE7\x94\xB0";  // two double-byte characters
    // Eight double-byte characters are 16 bytes; the 16-byte field keeps seven whole ones.
    std::string eight;
    for (int i = 0; i < 8; ++i) eight += "\xE3\x81\x82";
    d.given_name() = eight;
    const SystemData back = SystemData::read(SystemData::write(d)).value();
    EXPECT_EQ(back.family_name(), d.family_name());
    // Seven characters take 14 bytes in the file and 7 * 3 = 21 in the UTF-8 text compared here.
    EXPECT_EQ(back.given_name(), eight.substr(0, 7 * 3));
    EXPECT_EQ(back.settings.text1, d.family_name()) << "the family name is the record's first text";
}

TEST(SystemFile, SummaryCounts) {
    SystemData d;
    // CG and film flags are counted by bits: 0b1011 gives 3, and -1 has all 32 set.
    d.cg_flag[0] = 0b1011;
    d.film_flag[4095] = -1;
    d.mes_flag[10] = 1;
    // Music counts tracks with a positive value, not plays: 4 adds one and -2 adds nothing.
    d.music_flag[3] = 4;
    d.music_flag[4] = -2;
    // The two nonzero entries 3 and 2 give a count of 1, so terms are neither summed nor counted
    // by being nonzero.
    d.terms[0] = 3;
    d.terms[1] = 2;
    d.flag2_head[9] = 6;
    d.settings.launch_counter = 12;
    const SystemSummary s = d.summary_counts();
    EXPECT_EQ(s.cg, 3u);
    EXPECT_EQ(s.films, 32u);
    EXPECT_EQ(s.read_messages, 1u);
    EXPECT_EQ(s.music, 1u);
    EXPECT_EQ(s.terms, 1u);
    EXPECT_EQ(s.version, 6);
    EXPECT_EQ(s.launch_counter, 12);
    EXPECT_EQ(s.size_width, 800);
}

}  // namespace
}  // namespace corvale
