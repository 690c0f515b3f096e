/*
 * Pins the slot file format by writing saves, walking the resulting chunks and reading them back,
 * and by feeding hand-built chunk lists to the readers. The full read sorts chunks by code and
 * fills in defaults for absent ones, while the header read takes the first four by position. In a
 * GAMESTATUS payload a 32-byte stamp comes first, so offset 32 + 16 is `s[4]`; a MINICG starts
 * with width and height, and its pixels begin at offset 16. The last tests go through a storage,
 * where saving also updates the record it is given.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "corvale/fixtures/memory_storage.hpp"
#include "corvale/fixtures/save_writer.hpp"
#include "corvale/save/chunk.hpp"
#include "corvale/save/slot.hpp"

namespace corvale {
namespace {

using fixtures::FixtureChunk;
using fixtures::set_i32;
using fixtures::MemoryStorage;

// Takes the list by value, so a test can turn it into bytes, alter its own copy and build another
// file from it.
Bytes file_of(std::vector<FixtureChunk> chunks) { return fixtures::chunk_file(chunks); }

// A save with a cut-in table, a log and two extensions gives twelve chunks, in a fixed order that
// the indexes below rely on. The count stored in the info chunk is 11 because the log is left out
// of it.
TEST(SlotFile, DefaultsWriteTheEngineShape) {
    GameSave save;
    save.cut_in = std::vector<std::int32_t>(256, 0);
    save.log = SavedLog::new_empty();
    save.extensions = {Bytes{1}, Bytes{}};
    const Bytes bytes = GameSave::write(save);
    auto chunks = chunk::read_all(bytes).value();
    ASSERT_EQ(chunks.size(), 12u);
    EXPECT_EQ(chunk::name_text(chunks[0].name), "CVLSAVEDATA");
    ChunkCursor info(chunks[1].payload);
    EXPECT_EQ(chunk::read_i32(info), 11) << "CUTIN and two extensions count; the log does not";
    EXPECT_EQ(chunks[2].payload.size(), GameStatus::kSize);
    // The default picture has 132 x 100 = 13200 pixels of 4 bytes behind a 16-byte header. The
    // sizes after it are 2224 variables of 4 bytes and 32 layer records of 1024 bytes.
    EXPECT_EQ(chunks[3].payload.size(), 16u + 4 * 13200);
    EXPECT_EQ(chunks[4].payload.size(), 8896u);
    EXPECT_EQ(chunks[5].payload.size(), 32768u);
    EXPECT_EQ(chunks[9].payload.size(), SavedLog::kSize);
    // Extension i is written with code 100 + i and a name that counts from 1, so the second one is
    // 101 and EXT2. It is empty and still gets a chunk; otherwise the list would come back
    // shorter.
    EXPECT_EQ(chunks[11].code, 101);
    EXPECT_EQ(chunk::name_text(chunks[11].name), "EXT2");

    const GameSave back = GameSave::read(bytes).value();
    EXPECT_EQ(back.info[0], 11);
    EXPECT_EQ(back.info[4], 1);
    EXPECT_EQ(back.info[5], 1);
    EXPECT_EQ(back.extensions, save.extensions);
    EXPECT_EQ(back.status, save.status);
}

// Layers and layer names are rounded separately: 16 entries stay 16, 20 are padded to 32, and 40
// are cut to 32. With 16 layers and 20 names the file holds 16 layer records but 32 names.
TEST(SlotFile, LayerAndNameCounts) {
    const struct {
        std::size_t layers;
        std::size_t names;
        std::size_t records;
        std::size_t written_names;
    } cases[] = {{20, 20, 32, 32}, {16, 16, 16, 16}, {16, 20, 16, 32}, {40, 40, 32, 32}};
    for (const auto& c : cases) {
        GameSave save;
        save.layers.assign(c.layers, SavedLayer{});
        save.layer_files.assign(c.names, "");
        auto chunks = chunk::read_all(GameSave::write(save)).value();
        EXPECT_EQ(chunks[5].payload.size(), c.records * 1024) << c.layers;
        EXPECT_EQ(chunks[6].payload.size(), c.written_names * 256) << c.layers;
    }
}

// Mostly the last element of each array is set, since a wrong length or a shifted offset shows
// there first: variable 2223, layer 31, parameter 223, message 63, short text 2047. Values equal
// to a default would prove nothing, as a part lost on the way also comes back as its default.
TEST(SlotFile, EveryKeptPartSurvivesAWriteAndARead) {
    GameSave save;
    save.identifier = "OTHERSAVE";
    save.status.text32 = "comment";
    save.status.script_name = "main";
    save.status.p[15] = 0xFF80;
    save.status.list_f[254] = -9;
    save.status.texts256[7] = "last text";
    save.status.raw[15] = 0xEE;
    // Six pixels, two further header words, then width 3 and height 2; the pixel count must match
    // the dimensions.
    save.thumbnail = SlotThumbnail{{1, 2, 3, 4, 5, 6}, {7, 8}, 3, 2};
    save.variables[2223] = 77;
    save.layers[31].enabled = true;
    // 140 is the highest kind that survives a read; `EffectPayloadForms` shows 141 turning into 0.
    save.layers[31].kind = 140;
    save.layers[31].rects[5] = {10, 20, 5, 7};
    save.layers[31].params[223] = 5;
    save.layers[31].background = true;
    save.layers[31].prev_kind = 12;
    save.layer_files[31] = "bg\\sky";
    save.messages[63] = "\xE3\x81\x93\xE3\x82\x93";  // こん
    save.omake_class = std::vector<std::int32_t>(3200, 3);
    save.cut_in = std::vector<std::int32_t>(256, 0);
    save.cut_in->back() = 4;
    save.log = SavedLog::new_empty();
    save.log->header[9] = 99;
    save.log->short_texts[2047] = "short";
    save.log->colours[0] = 0x40C0FF;
    // Info words 1, 6 and 7 must be carried through unchanged. Word 0 is not compared here,
    // because writing sets it to the chunk count.
    save.info[1] = 123;
    save.info[6] = 0x11;
    save.info[7] = 0x22;
    const GameSave back = GameSave::read(GameSave::write(save)).value();
    EXPECT_EQ(back.identifier, "OTHERSAVE");
    EXPECT_EQ(back.status, save.status);
    EXPECT_EQ(back.thumbnail, save.thumbnail);
    EXPECT_EQ(back.variables, save.variables);
    EXPECT_EQ(back.layers, save.layers);
    EXPECT_EQ(back.layer_files, save.layer_files);
    EXPECT_EQ(back.messages, save.messages);
    EXPECT_EQ(back.omake_class, save.omake_class);
    EXPECT_EQ(back.cut_in, save.cut_in);
    EXPECT_EQ(back.log, save.log);
    EXPECT_EQ(back.info[1], 123);
    EXPECT_EQ(back.info[6], 0x11);
    EXPECT_EQ(back.info[7], 0x22);
}

TEST(SlotFile, ReadsWhatOtherWritersLeave) {
    // Only the identifier chunk: defaults with that identifier.
    const GameSave only = GameSave::read(file_of({FixtureChunk{0, "MYGAME", {}, false, 0}})).value();
    EXPECT_EQ(only.identifier, "MYGAME");
    EXPECT_EQ(only.layers.size(), 32u);
    EXPECT_EQ(only.variables.size(), 2224u);

    // A short GAMEVAR: 1024 values padded, flag 0, written back with 1024.
    auto chunks = fixtures::slot_file_chunks();
    fixtures::chunk_with_code(chunks, 4).payload.assign(4096, 0);
    // Offset 4092 is value 1023, the last one in a payload of 4096 bytes. The list in memory is
    // padded to 2224 values all the same, and `large_variables` remembers that only 1024 belong in
    // the file when it is written again.
    set_i32(fixtures::chunk_with_code(chunks, 4).payload, 4092, 5);
    GameSave vars = GameSave::read(file_of(chunks)).value();
    EXPECT_EQ(vars.large_variables, 0);
    EXPECT_EQ(vars.variables.size(), 2224u);
    EXPECT_EQ(vars.variables[1023], 5);
    EXPECT_EQ(chunk::read_all(GameSave::write(vars)).value()[4].payload.size(), 4096u);

    // Extension 105 alone: six records, the first five empty. Code 50 is passed over; a second
    // GAMESTATUS replaces the first.
    Bytes status1(8080, 0);
    Bytes status2(8080, 0);
    set_i32(status1, 32 + 16, 3);
    set_i32(status2, 32 + 16, 4);
    // The extension comes before the status and there is no identifier chunk, which the full read
    // accepts because it goes by code. Code 105 is index 5, as index 0 has code 100, so five empty
    // records are put in front to keep the index right.
    const GameSave ext = GameSave::read(file_of({FixtureChunk{105, "EXT6", {9, 9}, false, 0},
                                                 FixtureChunk{50, "ODD", {1}, false, 0},
                                                 FixtureChunk{2, "GAMESTATUS", status1, false, 0},
                                                 FixtureChunk{2, "GAMESTATUS", status2, false, 0}}))
                             .value();
    ASSERT_EQ(ext.extensions.size(), 6u);
    EXPECT_TRUE(ext.extensions[4].empty());
    EXPECT_EQ(ext.extensions[5], (Bytes{9, 9}));
    EXPECT_EQ(ext.status.s[4], 4);

    // A short GAMESTATUS reads its first fields and leaves the rest at the defaults.
    Bytes short_status(1000, 0);
    set_i32(short_status, 0, 2001);
    set_i32(short_status, 32 + 16, 0);
    const GameSave partial = GameSave::read(file_of({FixtureChunk{2, "GAMESTATUS", short_status, false, 0}})).value();
    EXPECT_EQ(partial.status.saved_at.year(), 2001);
    EXPECT_EQ(partial.status.s[20], 0) << "past the payload, words read as 0";
    EXPECT_EQ(partial.status.u[0], 0);
    // The record's own stamp is taken from the status, so both show the same year.
    EXPECT_EQ(partial.stamp.year(), 2001);
}

// The identifier is the name field as it stands: spaces at its end are part of it, in both reads,
// and a slot written again carries the same 16 name bytes.
TEST(SlotFile, IdentifierKeepsItsTrailingSpaces) {
    // The cases cover spaces at the end, on both sides, in a name one byte short of the 16-byte
    // field, and a name of nothing but spaces, which must not come back empty.
    for (const char* identifier : {"MINE  ", " PADDED ", "FIFTEEN BYTES  ", "   "}) {
        const Bytes file = file_of(fixtures::slot_file_chunks(identifier));
        const GameSave save = GameSave::read(file).value();
        EXPECT_EQ(save.identifier, identifier);
        EXPECT_EQ(GameSave::read_header(file).value().identifier, identifier);
        const Bytes again = GameSave::write(save);
        ASSERT_GE(again.size(), 32u);
        // Bytes 16 to 31 of the file are the name field of the first chunk's header. Comparing
        // them raw catches a change in the padding that the decoded text could hide.
        EXPECT_TRUE(std::equal(again.begin() + 16, again.begin() + 32, file.begin() + 16)) << "'" << identifier << "'";
    }
    // Other chunk names still lose theirs where they are shown.
    EXPECT_EQ(chunk::name_text(chunk::read_all(file_of(fixtures::slot_file_chunks("MINE  "))).value()[0].name), "MINE");
}

// A picture of 132 x 100 is accepted even when no pixel bytes follow the 16-byte header. At 133 x
// 100 the payload has to hold the pixels, as it does for 200 x 200 with its 40000 words. The two
// huge cases guard the multiplication: in 32 bits, 65536 x 65536 wraps to 0 and 2147483647 x
// 2147483647 wraps to 1, and both would then seem to fit.
TEST(SlotFile, ThumbnailsWithinTheirPayload) {
    const struct {
        std::int32_t width;
        std::int32_t height;
        std::size_t payload;
        bool ok;
        std::string error;
    } cases[] = {
        {2, 2, 15, false, "truncated MINICG header: 15 bytes"},
        {2, 2, 16, true, ""},
        {-1, 2, 16, false, "negative MINICG dimensions: -1x2"},
        {132, 100, 16, true, ""},
        {133, 100, 16, false, "MINICG dimensions 133x100 exceed its 16-byte payload"},
        {200, 200, 16 + 4 * 40000, true, ""},
        {65536, 65536, 16, false, "MINICG dimensions 65536x65536 exceed its 16-byte payload"},
        {2147483647, 2147483647, 64, false, "MINICG dimensions 2147483647x2147483647 exceed its 64-byte payload"},
    };
    for (const auto& c : cases) {
        Bytes payload(c.payload, 0);
        if (c.payload >= 8) {
            set_i32(payload, 0, c.width);
            set_i32(payload, 4, c.height);
        }
        auto thumb = GameSave::read_thumbnail(payload);
        ASSERT_EQ(thumb.has_value(), c.ok) << c.width << "x" << c.height;
        if (c.ok) {
            EXPECT_EQ(thumb->pixels.size(), static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height));
        } else {
            EXPECT_EQ(thumb.error().format_kind(), "GAMEMINICG");
            EXPECT_EQ(thumb.error().text(), c.error);
        }
    }
}

// Faults of the file as a whole are reported under `data.sav`, those within one chunk under that
// chunk's own kind. The order of checks matters for extension codes: the list is lengthened up to
// the index, so code 2147483647 has to be refused before anything is allocated for it.
TEST(SlotFile, ErrorsOfTheFullRead) {
    const struct {
        Bytes bytes;
        std::string kind;
        std::string text;
    } cases[] = {
        {{}, "data.sav", "empty save slot stream"},
        {file_of({FixtureChunk{5, "EFFECT", Bytes(2000, 0), false, 0}}), "GAMEEFFECT",
         "unexpected effect payload length 2000 (not a multiple of 1024 or 192)"},
        {file_of({FixtureChunk{100 + 4096, "EXT", {}, false, 0}}), "data.sav", "extension record code 4196 out of range"},
        {file_of({FixtureChunk{2147483647, "EXT", {}, false, 0}}), "data.sav",
         "extension record code 2147483647 out of range"},
        {Bytes(31, 0), "GAMEGENERALDATA", "truncated chunk header: expected 32 bytes, got 31"},
    };
    for (const auto& c : cases) {
        auto read = GameSave::read(c.bytes);
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.error().format_kind(), c.kind);
        EXPECT_EQ(read.error().text(), c.text);
    }
    // Code 4195 is index 4095, the last one allowed; 4196 above is the first one refused.
    EXPECT_TRUE(GameSave::read(file_of({FixtureChunk{100 + 4095, "EXT", {}, false, 0}})));
}

// The payload length alone decides between records of 192 and 1024 bytes. 3072 and 6144 divide by
// both and are taken as 16 and 32 old records, not as 3 and 6 new ones. 4096 divides only by 1024,
// and 576 only by 192. An empty payload gives no layers and no error.
TEST(SlotRecords, EffectPayloadForms) {
    const struct {
        std::size_t length;
        std::size_t layers;
        bool legacy;
    } cases[] = {{3072, 16, true}, {6144, 32, true}, {4096, 4, false}, {0, 0, false}, {192 * 3, 3, true}};
    for (const auto& c : cases) {
        Bytes payload(c.length, 0);
        const std::size_t record = c.legacy ? 192 : 1024;
        // Offsets are 4 times the word number. Parameters start at word 29 in both forms, so
        // parameter 15 is word 44 and parameter 223 is word 252.
        for (std::size_t at = 0; at + record <= c.length; at += record) {
            set_i32(payload, at + 4 * 2, 141);          // kind out of range
            set_i32(payload, at + 4 * 29, 11);          // parameter 0
            if (c.legacy) {
                set_i32(payload, at + 4 * 44, 12);      // parameter 15
                set_i32(payload, at + 4 * 45, 7);       // background
            } else {
                set_i32(payload, at + 4 * 252, 13);     // parameter 223
                set_i32(payload, at + 4 * 254, 33);     // the kind before
            }
        }
        auto layers = GameSave::read_effect_layers(payload).value();
        ASSERT_EQ(layers.size(), c.layers) << c.length;
        // Kind 141 is out of range and becomes 0 without failing the read, while the previous kind
        // is kept as stored. An old record has 16 parameters, so `params[16]` must stay 0 and not
        // pick up the 7 from word 45, which is the background flag.
        for (const SavedLayer& layer : layers) {
            EXPECT_EQ(layer.kind, 0);
            EXPECT_EQ(layer.params[0], 11);
            if (c.legacy) {
                EXPECT_EQ(layer.params[15], 12);
                EXPECT_EQ(layer.params[16], 0);
                EXPECT_TRUE(layer.background);
                EXPECT_EQ(layer.prev_kind, 0);
            } else {
                EXPECT_EQ(layer.params[223], 13);
                EXPECT_EQ(layer.prev_kind, 33);
            }
        }
    }
    // The kind is word 2, at offset 8, and a negative one becomes 0 as well. Unlike the payload
    // reader, the single-record readers insist on the exact record length.
    Bytes record(1024, 0);
    set_i32(record, 8, -1);
    EXPECT_EQ(GameSave::read_effect_layer(record).value().kind, 0);
    EXPECT_EQ(GameSave::read_effect_layer(Bytes(100, 0)).error().text(), "expected 1024 bytes, got 100");
    EXPECT_EQ(GameSave::read_old_effect_layer(Bytes(100, 0)).error().format_kind(), "OLDEFFECT");
}

// Rectangles are kept as position and size in memory but stored as left, top, right and bottom
// edges. Width 5 at 10 is therefore written as 10 and 15, and turned back into 5 by subtraction on
// reading.
TEST(SlotRecords, RectanglesSaturate) {
    GameSave save;
    save.layers[0].rects[0] = {10, 0, 5, 0};
    save.layers[0].rects[1] = {2147483640, -2147483647, 100, -100};
    const Bytes bytes = GameSave::write(save);
    auto chunks = chunk::read_all(bytes).value();
    ChunkCursor words(chunks[5].payload);
    auto first = chunk::read_i32s(words, 11);
    EXPECT_EQ(first[3], 10);
    EXPECT_EQ(first[5], 15);
    // 2147483640 + 100 does not fit in 32 bits, so the right edge stops at 2147483647 and the
    // width comes back as 7 instead of 100. The bottom edge, -2147483647 - 100, stops at the
    // lowest value in the same way.
    EXPECT_EQ(first[9], 2147483647);
    // Spelled as a subtraction because 2147483648 is too large for an int literal, and the minus
    // sign would apply only after that.
    EXPECT_EQ(first[10], -2147483647 - 1);
    const GameSave back = GameSave::read(bytes).value();
    EXPECT_EQ(back.layers[0].rects[0].width, 5);
    EXPECT_EQ(back.layers[0].rects[1].width, 7);
}

TEST(SlotHeader, ReadsByPosition) {
    auto chunks = fixtures::slot_file_chunks("HEAD");
    set_i32(chunks[2].payload, 32 + 16, 19);
    set_i32(chunks[3].payload, 16, 0xABCDEF);
    const SlotSummary summary = GameSave::read_header(file_of(chunks)).value();
    EXPECT_EQ(summary.identifier, "HEAD");
    EXPECT_EQ(summary.info[0], 8);
    EXPECT_EQ(summary.status.s[4], 19);
    EXPECT_EQ(summary.thumbnail.width, 2u);
    EXPECT_EQ(summary.thumbnail.pixels[0], 0xABCDEFu);

    // A missing GAMESTATUS: the MINICG in third place is read as a status, without error.
    auto no_status = chunks;
    // The chunks behind the gap move up one place. The header read looks at neither code nor name
    // here, so it cannot tell that the status is gone.
    no_status.erase(no_status.begin() + 2);
    EXPECT_TRUE(GameSave::read_header(file_of(no_status)));

    const struct {
        std::size_t keep;
        std::string text;
    } missing[] = {{0, "missing GAMEHEADER chunk"}, {1, "missing GAMEINFO chunk"}, {2, "missing GAMESTATUS chunk"}};
    // Keeping 0, 1 or 2 chunks names the first one lacking. The full read is more lenient and
    // accepts a file that holds the identifier alone.
    for (const auto& m : missing) {
        auto some = chunks;
        some.resize(m.keep);
        auto read = GameSave::read_header(file_of(some));
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().format_kind(), "data.sav");
        EXPECT_EQ(read.error().text(), m.text);
    }
    auto three = chunks;
    // The picture is optional for the header read: with three chunks the summary has a thumbnail
    // of width 0 and no error.
    three.resize(3);
    EXPECT_EQ(GameSave::read_header(file_of(three)).value().thumbnail.width, 0u);
}

// The read into a summary that held another slot's header gives what a fresh read gives: no
// pixel, word or text of the slot before shows through, also where the new thumbnail's payload
// is short (its missing pixels read 0) or there is no thumbnail at all.
TEST(SlotHeader, ReadIntoLeavesNothingOfTheSlotBefore) {
    auto full = fixtures::slot_file_chunks("FULL", 132, 100);
    set_i32(full[2].payload, 32 + 16, 7);
    set_i32(full[3].payload, 8, 41);
    for (std::size_t i = 0; i < 132 * 100; ++i) set_i32(full[3].payload, 16 + 4 * i, 0x00ABCDEF);
    // Built as 0 x 0 so that the payload is just the 16-byte header, then relabelled as 132 x 100.
    // Read after `full`, the pixel list already has the right length, so resizing alone would keep
    // the old pixels; they have to be cleared explicitly.
    auto short_payload = fixtures::slot_file_chunks("SHORT", 0, 0);
    set_i32(short_payload[3].payload, 0, 132);
    set_i32(short_payload[3].payload, 4, 100);
    auto small = fixtures::slot_file_chunks("SMALL", 2, 1);
    set_i32(small[3].payload, 16, 0x123456);
    auto none = fixtures::slot_file_chunks("NONE", 2, 2);
    none.resize(3);
    const Bytes files[] = {file_of(full), file_of(short_payload), file_of(small), file_of(none)};

    // All sixteen ordered pairs are read, a file after itself included, because what can be left
    // behind depends on both the file before and the file after.
    for (const Bytes& before : files) {
        for (const Bytes& after : files) {
            SlotSummary summary;
            ASSERT_TRUE(GameSave::read_header_into(before, summary));
            ASSERT_TRUE(GameSave::read_header_into(after, summary));
            const SlotSummary fresh = GameSave::read_header(after).value();
            EXPECT_EQ(summary.identifier, fresh.identifier);
            EXPECT_EQ(summary.info, fresh.info);
            EXPECT_EQ(summary.status, fresh.status);
            EXPECT_EQ(summary.thumbnail, fresh.thumbnail) << fresh.identifier << " read after another";
        }
    }
    // The pairs above only compare two reads with each other; this fixes the actual result, 13200
    // zero pixels.
    EXPECT_EQ(GameSave::read_header(files[1]).value().thumbnail.pixels, std::vector<std::uint32_t>(132 * 100, 0));
}

// The header read from a storage takes a slot's file only as far as its first four chunks, and
// gives for every file what the header read of the whole file gives: the same summary or the same
// error, also where a chunk is cut short, declares more than the file holds, or has a bad size.
TEST(SlotHeader, FromStorageAsFromTheWholeFile) {
    auto chunks = fixtures::slot_file_chunks("HEAD", 3, 2);
    set_i32(chunks[2].payload, 32 + 16, 19);
    set_i32(chunks[3].payload, 16, 0x123456);
    const Bytes slot = file_of(chunks);
    const std::vector<Chunk> walked = chunk::read_all(slot).value();
    // `ends[k]` is the offset just past chunk k, header included, as a running sum of the chunk
    // sizes.
    std::vector<std::size_t> ends;
    for (const Chunk& c : walked) ends.push_back((ends.empty() ? 0 : ends.back()) + static_cast<std::size_t>(c.size));

    std::vector<std::pair<std::string, Bytes>> files{{"whole", slot}, {"empty", {}}};
    for (std::size_t k = 0; k < 5; ++k) {
        // Cuts one byte before, at and one byte after the end of each of the first five chunks,
        // and 31 bytes after it, where the next 32-byte header lacks its last byte. The fifth
        // chunk lies beyond what the header read needs, so cuts there must make no difference to
        // either way of reading.
        for (const std::size_t cut : {ends[k] - 1, ends[k], ends[k] + 1, ends[k] + 31}) {
            files.emplace_back("cut at " + std::to_string(cut), Bytes(slot.begin(), slot.begin() + cut));
        }
    }
    // Works on a fresh copy each time, so one altered size does not carry over into the next file.
    // The size is changed before the list is shortened to `keep` chunks.
    auto changed = [&](const char* what, std::size_t chunk_index, std::int32_t declared, std::size_t keep) {
        auto some = chunks;
        some[chunk_index].declared_size = declared;
        some.resize(keep);
        files.emplace_back(what, file_of(some));
    };
    changed("MINICG past the end", 3, 1 << 20, 4);
    changed("INFO past the end", 1, 1 << 20, chunks.size());
    changed("GAMESTATUS of 16 bytes", 2, 16, chunks.size());
    changed("MINICG of a negative size", 3, -5, chunks.size());
    changed("three chunks", 0, 0, 3);
    // Five bytes are too few for a fourth chunk header, which differs from a file that ends
    // cleanly after three chunks.
    Bytes tail = file_of({chunks[0], chunks[1], chunks[2]});
    tail.insert(tail.end(), 5, 0);
    files.emplace_back("five bytes after three chunks", tail);

    MemoryStorage storage;
    const SavePathPrefix prefix;
    // Each file gets its own slot number, so index i names both the bytes in `files` and the
    // stored copy.
    for (std::size_t i = 0; i < files.size(); ++i) storage.files[GameSave::path(prefix, i)] = files[i].second;
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].first);
        SlotSummary from_storage;
        const Status got = GameSave::load_header_into(prefix, storage, i, from_storage);
        SlotSummary whole;
        const Status wanted = GameSave::read_header_into(files[i].second, whole);
        ASSERT_EQ(got.has_value(), wanted.has_value());
        // Both reads have failed at this point, so the messages must match too, and there are no
        // summaries to compare.
        if (!wanted) {
            EXPECT_EQ(got.error().display(), wanted.error().display());
            continue;
        }
        EXPECT_EQ(from_storage.identifier, whole.identifier);
        EXPECT_EQ(from_storage.info, whole.info);
        EXPECT_EQ(from_storage.status, whole.status);
        EXPECT_EQ(from_storage.thumbnail, whole.thumbnail);
    }
    EXPECT_EQ(GameSave::read_header(slot).value().status.s[4], 19) << "the whole slot reads";
    // For an intact slot the head ends exactly where the fourth chunk does, so nothing of the
    // variables or layers is taken.
    EXPECT_EQ(storage.read_head(GameSave::path(prefix, 0), GameSave::kMaxFileBytes, GameSave::header_length)->size(),
              ends[3]);

    // `files.size()` is the first slot number without a file. The storage's own error has to come
    // through unchanged.
    SlotSummary missing;
    const Status absent = GameSave::load_header_into(prefix, storage, files.size(), missing);
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().display(), storage.read(GameSave::path(prefix, files.size())).error().display());
}

TEST(SlotStorage, SaveAndLoadBySlotNumber) {
    MemoryStorage storage;
    const SavePathPrefix prefix;
    GameSave save;
    save.status.save_number() = 6;
    const TimeBlock when{{2000, 2, 29, 2, 23, 59, 59, 0}};
    // Saving changes the record passed in: it takes the slot number and the time, and its save
    // number goes from 6 to 7 before the write, so the file holds 7 as well.
    ASSERT_TRUE(GameSave::save_slot(prefix, storage, 12, save, when));
    EXPECT_EQ(save.slot, 12u);
    EXPECT_EQ(save.status.save_number(), 7);
    ASSERT_EQ(storage.files.count("sav/data12.sav"), 1u);
    const GameSave back = GameSave::load_slot(prefix, storage, 12).value();
    EXPECT_EQ(back.slot, 12u);
    EXPECT_EQ(back.stamp, when);
    EXPECT_EQ(back.status.save_number(), 7);
    EXPECT_EQ(GameSave::load_slot(prefix, storage, 3).error().kind(), EngineError::Kind::NotFound);

    // At the highest 32-bit value the counter stays where it is, since one more would overflow,
    // and the save still succeeds.
    save.status.save_number() = 2147483647;
    ASSERT_TRUE(GameSave::save_slot(prefix, storage, 1, save, when));
    EXPECT_EQ(save.status.save_number(), 2147483647);

    // Without an answer from the listing the storage is asked. A listing that says no is believed
    // even though the file for slot 12 is there.
    EXPECT_TRUE(slot::slot_exists(std::nullopt, 12, prefix, storage));
    EXPECT_FALSE(slot::slot_exists(std::nullopt, 13, prefix, storage));
    EXPECT_FALSE(slot::slot_exists(false, 12, prefix, storage)) << "the listing's word wins";

    // A status without a stamp takes the record's on writing.
    GameSave unstamped;
    unstamped.stamp = when;
    EXPECT_EQ(GameSave::read(GameSave::write(unstamped)).value().status.saved_at, when);
}

}  // namespace
}  // namespace corvale
