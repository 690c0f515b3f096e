/*
 * Checks the JSON that describe_save makes from the bytes of a save file and its optional name.
 * The tests build chunk files with the fixture writers, set values at fixed payload offsets and
 * compare the fields that come out. A slot file takes its number from the name and its texts, time
 * and picture from its chunks, while a system file is summed up by its flags and counters. All go
 * through describe, which also checks the form of the text.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "corvale/fixtures/save_writer.hpp"
#include "corvale/save/slot.hpp"
#include "corvale/save/sysfile.hpp"
#include "inspect_save.hpp"

namespace corvale::capi {
namespace {

using nlohmann::json;

// Returns JSON null when describe_save gives no text, so refused bytes can be tested with
// is_null(). The default json type sorts its keys and dumps without spaces, so the round trip
// matches only if the text was already written that way.
json describe(const Bytes& bytes, std::optional<std::string_view> name = std::nullopt) {
    auto text = describe_save(bytes, name);
    if (!text) return nullptr;
    const json doc = json::parse(*text);
    EXPECT_EQ(doc.dump(), *text) << "compact, keys in order";
    return doc;
}

TEST(SaveInspection, SlotNumbersAndTitlesFromTheFileName) {
    const Bytes slot = fixtures::chunk_file(fixtures::slot_file_chunks());
    // The number sits between "data" and ".sav" in either case, and the title shows it plus one. A
    // negative number gives a null slot and a general title; a name that does not fit the pattern,
    // or no name, counts as slot 0. 2147483647 is the largest 32-bit value and its title still
    // reads 2147483648, so the addition must not be done in 32 bits. One more no longer fits and
    // falls back to 0.
    const struct {
        std::optional<std::string_view> name;
        json slot;
        std::string title;
    } cases[] = {
        {"DATA3.SAV", 3, "Slot 4"},
        {std::nullopt, 0, "Slot 1"},
        {"data-2.sav", nullptr, "Save Data"},
        {"data.sav", 0, "Slot 1"},
        {"data3.dat", 0, "Slot 1"},
        {"data+.sav", 0, "Slot 1"},
        {"data2147483647.sav", 2147483647, "Slot 2147483648"},
        {"data2147483648.sav", 0, "Slot 1"},
    };
    for (const auto& c : cases) {
        const json doc = describe(slot, c.name);
        // Stops here on null, because looking up a key in a constant null value is an error.
        ASSERT_TRUE(doc.is_object());
        EXPECT_EQ(doc["kind"], "slot");
        EXPECT_EQ(doc["slot"], c.slot) << c.name.value_or("(none)");
        EXPECT_EQ(doc["title"], c.title) << c.name.value_or("(none)");
        EXPECT_EQ(doc["label"], c.title);
    }
}

TEST(SaveInspection, SlotTextsStampAndThumbnail) {
    auto chunks = fixtures::slot_file_chunks("MYSAVE", 2, 2);
    // A reference into chunks, edited again further down for the second file. Adding chunks in
    // between could move the storage and leave it dangling.
    Bytes& status = fixtures::chunk_with_code(chunks, 2).payload;
    // Year, month and day are at 0, 4 and 8, and hour, minute and second at 16, 20 and 24; offset
    // 12 is not set here.
    fixtures::set_i32(status, 0, 2024);
    fixtures::set_i32(status, 4, 5);
    fixtures::set_i32(status, 8, 3);
    fixtures::set_i32(status, 16, 9);
    fixtures::set_i32(status, 20, 5);
    fixtures::set_i32(status, 24, 7);
    fixtures::set_i32(status, 32 + 16, 10);   // mode
    fixtures::set_i32(status, 32 + 20, 12);   // save count
    fixtures::set_text(status, 1728, "  a comment ");
    fixtures::set_text(status, 1792, "start");
    fixtures::set_text(fixtures::chunk_with_code(chunks, 7).payload, 1024, "Hello");
    fixtures::set_i32(fixtures::chunk_with_code(chunks, 3).payload, 16, 0x00FF8000);
    const json doc = describe(fixtures::chunk_file(chunks));
    EXPECT_EQ(doc["saved_at"], "2024-05-03T09:05:07");
    EXPECT_EQ(doc["timestamp"], doc["saved_at"]);
    EXPECT_EQ(doc["header_name"], "MYSAVE");
    EXPECT_EQ(doc["game_mode"], 10);
    EXPECT_EQ(doc["save_count"], 12);
    EXPECT_EQ(doc["comment"], "a comment");
    EXPECT_EQ(doc["message"], "Hello");
    // The trimmed comment serves as the title and the message as the subtitle.
    EXPECT_EQ(doc["title"], "a comment");
    EXPECT_EQ(doc["subtitle"], "Hello");
    EXPECT_EQ(doc["script"], "start");
    EXPECT_EQ(doc["hasThumbnail"], true);
    EXPECT_EQ(doc["thumbnail_width"], 2);
    ASSERT_TRUE(doc["thumbnail_png"].is_string());
    // These characters are the base64 form of the PNG signature. rfind from position 0 tests for a
    // prefix.
    EXPECT_EQ(doc["thumbnail_png"].get<std::string>().rfind("iVBORw0KGgo", 0), 0u) << "a PNG signature";

    // Blanks and ideographic spaces count as no comment; a year of 0 has no time stamp.
    fixtures::set_text(status, 1728, std::string("  \x81\x40 ", 5) + std::string(8, '\0'));
    fixtures::set_i32(status, 0, 0);
    const json blank = describe(fixtures::chunk_file(chunks));
    EXPECT_EQ(blank["comment"], "");
    // With no comment each text moves up one place: the message becomes the title and the script
    // name the subtitle.
    EXPECT_EQ(blank["title"], "Hello");
    EXPECT_EQ(blank["subtitle"], "start");
    EXPECT_TRUE(blank["saved_at"].is_null());
}

TEST(SaveInspection, SystemFilesAndOtherBytes) {
    SystemData data;
    data.cg_flag[0] = 0b111;
    data.film_flag[0] = 1;
    data.mes_flag[0] = 3;
    data.settings.save_counter = 4;
    data.settings.launch_counter = 2;
    const json doc = describe(SystemData::write(data));
    EXPECT_EQ(doc["kind"], "system");
    EXPECT_TRUE(doc["slot"].is_null());
    EXPECT_EQ(doc["header_name"], "SYSTEMDATA");
    // The counts are of set bits, not of values: 0b111 gives 3, and a mes_flag of 3 gives 2.
    EXPECT_EQ(doc["title"], "CG: 3, Scenes: 1, Read: 2");
    EXPECT_EQ(doc["subtitle"], "System data (saves=4, launches=2)");
    EXPECT_EQ(doc["script"], "");
    EXPECT_EQ(doc["game_mode"], 0);
    EXPECT_EQ(doc["hasThumbnail"], false);
    EXPECT_TRUE(doc["thumbnail_png"].is_null());
    // A numbered name gives a system file a slot too. Without a name its slot is null, where a
    // slot file would get 0.
    EXPECT_EQ(describe(SystemData::write(data), "data5.sav")["slot"], 5);

    // Bytes that are no chunk file, and no bytes at all, are refused as both kinds.
    EXPECT_TRUE(describe(Bytes{1, 2, 3, 4, 5}).is_null());
    EXPECT_TRUE(describe({}).is_null());
    // A slot whose thumbnail claims more than its payload holds is refused as a slot; any chunk
    // file reads as a system file, so that is what it is reported as.
    auto chunks = fixtures::slot_file_chunks();
    fixtures::set_i32(fixtures::chunk_with_code(chunks, 3).payload, 0, 100000);
    EXPECT_EQ(describe(fixtures::chunk_file(chunks))["kind"], "system");
    // Looks like a system file (a chunk named CGFLAG) but only decodes as a slot.
    auto slot_like = fixtures::slot_file_chunks();
    slot_like.push_back(fixtures::FixtureChunk{50, "CGFLAG", {}, false, 0});
    slot_like[0].name = "";
    EXPECT_EQ(describe(fixtures::chunk_file(slot_like))["kind"], "system")
        << "a name alone: read as the system file, which accepts any chunks";
}

}  // namespace
}  // namespace corvale::capi
