#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/content_list_shapes.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/save/lists.hpp"

namespace corvale {
namespace {

// Files of a few MiB: the bound is a ratio, the same at the 64 MiB cap.
constexpr std::size_t kFileBytes = std::size_t{3} << 20;

// What a reader may take at its peak above the file it reads, which its caller holds: with that
// buffer the reader stays within three times the file.
constexpr double kPeakPerFileByte = 2.0;

// The table from one list file, as the engine builds it from the files it read (from_lines
// would have the test copy the file into a vector of files first).
ListTable table_of(const Bytes& file) {
    std::vector<ListTokens> rows;
    rows.push_back(chunk::tokenize_list(file, false));
    return ListTable::from_rows(std::move(rows));
}

TEST(ListMemory, EachListFamilyAtItsCostliestShape) {
    const Bytes music = fixtures::list_file({"bgm01", "Opening", "bgm02", "Ending"});
    struct Case {
        const char* what;
        Bytes file;
        // Reads `file` and returns a count of what it read, checked against `expected`.
        std::function<std::size_t(const Bytes&)> read;
        std::size_t expected;
    };
    const Case cases[] = {
        {"picture list, one-letter cells", fixtures::repeated_list("a,", kFileBytes),
         [](const Bytes& f) { return table_of(f).entries[0].size(); }, kFileBytes / 2},
        {"picture list, variations", fixtures::repeated_list("a,@b,", kFileBytes / 5 * 5),
         [](const Bytes& f) { return table_of(f).rows[0].size(); }, kFileBytes / 5 * 2},
        {"music list, one-letter cells", fixtures::repeated_list("a,", kFileBytes),
         [](const Bytes& f) {
             const NamePairList list = NamePairList::parse(f);
             const TokenColumn names = list.pairs.firsts();
             return names.size();
         },
         kFileBytes / 4},
        {"music room, one-letter cells", fixtures::repeated_list("a,", kFileBytes),
         [&](const Bytes& f) {
             NamePairList list = NamePairList::parse(music);
             MusicRoomList::parse(list, f);
             return list.music_room.size();
         },
         kFileBytes / 16},
        {"music room, a name of its own each row", fixtures::distinct_room_rows(kFileBytes),
         [](const Bytes& f) {
             // Rows n1, n3 and n5 find their music, by its first text or its second.
             NamePairList list = NamePairList::parse(fixtures::list_file({"n1", "x", "y", "n3", "N5", "z"}));
             MusicRoomList::parse(list, f);
             std::size_t found = 0;
             for (std::size_t r = 0; r < list.music_room.size(); ++r) found += list.music_room.music_index(r) ? 1 : 0;
             return found;
         },
         3},
        {"movie list, one-letter cells", fixtures::repeated_list("a,", kFileBytes),
         [](const Bytes& f) { return MovieList::parse(f).pairs.size(); }, kFileBytes / 4},
        {"picture voices, shortest records", fixtures::repeated_list("1,1,a,", kFileBytes),
         [](const Bytes& f) { return CgVoiceList::read(f).size(); }, kFileBytes / 6},
        {"scene voices, empty records", fixtures::repeated_list("@,", kFileBytes),
         [](const Bytes& f) { return SceneVoiceList::parse(chunk::tokenize_list(f, false)).groups[0].size(); },
         kFileBytes / 2},
        // Counts of 2^31 - 1: every element that starts inside the file is made (the last scene
        // from its id alone), and none past it, the counts being past the limit there.
        {"scene data, characters without scenes",
         fixtures::scene_shape(fixtures::SceneShape::EmptyCharacters, kFileBytes),
         [](const Bytes& f) { return SceneList::parse(f).value().characters.size(); },
         (kFileBytes - 8) / 4},
        {"scene data, scenes without films", fixtures::scene_shape(fixtures::SceneShape::EmptyScenes, kFileBytes),
         [](const Bytes& f) { return SceneList::parse(f).value().characters[0].size(); },
         (kFileBytes / 4 - 2) / 2},
    };
    for (const Case& c : cases) {
        fixtures::HeapMeter meter;
        const std::size_t count = c.read(c.file);
        const double per_byte = static_cast<double>(meter.peak_bytes()) / static_cast<double>(c.file.size());
        EXPECT_LE(per_byte, kPeakPerFileByte) << c.what;
        EXPECT_EQ(count, c.expected) << c.what;
    }
}

TEST(ListMemory, RoomRowsLookUpTheirNamesInOneWalk) {
    // Every row names a music of its own that the list does not hold: each is looked up, and
    // none is found, as a walk of the music list per row would answer.
    NamePairList list = NamePairList::parse(fixtures::list_file({"n1", "x", "y", "n3", "N5", "z"}));
    MusicRoomList::parse(list, fixtures::distinct_room_rows(4096));
    ASSERT_GT(list.music_room.size(), 100u);
    for (std::size_t r = 0; r < list.music_room.size(); ++r) {
        const std::optional<std::uint32_t> expected = r == 1 ? std::optional<std::uint32_t>(0)
                                                      : r == 3 ? std::optional<std::uint32_t>(1)
                                                      : r == 5 ? std::optional<std::uint32_t>(2)
                                                               : std::nullopt;
        EXPECT_EQ(list.music_room.music_index(r), expected) << r;
    }
}

TEST(ListMemory, TokensAreIndexedAcrossLongAndEmptyTokens) {
    // Token starts are kept a byte each against blocks of the token bytes: tokens longer than a
    // block, and runs of tokens inside one, must all come back whole.
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < 2000; ++i) texts.push_back(std::string(i % 7 == 0 ? 300 + i : i % 3, 'a' + i % 26));
    const ListTokens kept(texts);
    ASSERT_EQ(kept.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(kept[i], texts[i]) << i;

    std::string file;
    for (const std::string& t : texts) {
        if (!t.empty()) file += t + (t.size() % 2 ? "," : "\n");
    }
    const ListTokens read = ListTokens::tokenize(Bytes(file.begin(), file.end()), false);
    std::vector<std::string> nonempty;
    for (const std::string& t : texts) {
        if (!t.empty()) nonempty.push_back(t);
    }
    EXPECT_EQ(read, nonempty);
}

}  // namespace
}  // namespace corvale
