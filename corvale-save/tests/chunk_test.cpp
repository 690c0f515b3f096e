/*
 * Checks the chunk walk, the payload readers, the field writers and the joining of save paths
 * against results worked out by hand. Chunk files are built in memory, then read whole with
 * read_all or chunk by chunk through a ChunkCursor, whose position carries the progress from one
 * read to the next. A chunk is a 32-byte header and its payload, and the size in the header counts
 * both. Payloads come back as views, so the buffer a test built must outlive the chunks read from
 * it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "corvale/core/encoding.hpp"
#include "corvale/fixtures/save_writer.hpp"
#include "corvale/save/chunk.hpp"
#include "corvale/save/save_path.hpp"

namespace corvale {
namespace {

using fixtures::FixtureChunk;

// Success becomes "ok", so one table of strings can check every outcome. The format kind is
// checked with EXPECT, which does not stop the test, so the text is still returned when the kind
// is wrong.
std::string walk_error(const Bytes& bytes) {
    auto chunks = chunk::read_all(bytes);
    if (chunks) return "ok";
    EXPECT_EQ(chunks.error().format_kind(), "GAMEGENERALDATA");
    return chunks.error().text();
}

TEST(ChunkWalk, ErrorsAndTheirTexts) {
    // A last field other than 0 is the size the header states, whatever the real one; 0 lets the
    // fixture state the true size.
    Bytes header_of_16 = fixtures::chunk_file({FixtureChunk{0, "X", {}, false, 16}});
    Bytes header_of_minus_1 = fixtures::chunk_file({FixtureChunk{0, "X", {}, false, -1}});
    // A 32-byte header and 8 bytes of payload make the 40 bytes the message counts as remaining,
    // against the 64 declared.
    Bytes file_info_64 = fixtures::chunk_file({FixtureChunk{0, "FILE INFO", Bytes(8, 0), true, 64}});
    Bytes huge = fixtures::chunk_file({FixtureChunk{7, "BIG", {}, false, std::numeric_limits<std::int32_t>::max()}});
    Bytes trailing = fixtures::chunk_file({FixtureChunk{1, "A", Bytes(4, 1), false, 0}});
    // The whole chunk takes 36 bytes. The five after it are too few for a header, and the walk
    // must report them rather than stop quietly.
    trailing.insert(trailing.end(), 5, 0);
    const struct {
        Bytes bytes;
        std::string expected;
    } cases[] = {
        {Bytes(10, 0), "truncated chunk header: expected 32 bytes, got 10"},
        {header_of_16, "invalid chunk size 16: must be >= 32"},
        {header_of_minus_1, "invalid chunk size -1: must be >= 32"},
        {file_info_64, "chunk 'FILE INFO' (code=0) declares 64 bytes at offset 0, but only 40 bytes remain"},
        {huge, "chunk 'BIG' (code=7) declares 2147483647 bytes at offset 0, but only 32 bytes remain"},
        {trailing, "truncated chunk header: expected 32 bytes, got 5"},
    };
    for (const auto& c : cases) EXPECT_EQ(walk_error(c.bytes), c.expected);
}

TEST(ChunkWalk, ChunksInOrderAsViewsAndAFailureLeavesTheCursor) {
    // No bytes at all is a valid file of zero chunks, not a truncated header.
    EXPECT_TRUE(chunk::read_all({}).value().empty());
    Bytes bytes = fixtures::chunk_file({FixtureChunk{3, "EMPTY", {}, false, 0},
                                        FixtureChunk{-4, "TWO", Bytes{1, 2, 3}, false, 0},
                                        FixtureChunk{0, "X", {}, false, 16}});
    ChunkCursor cursor(bytes);
    auto first = chunk::next_chunk(cursor).value();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size, 32);
    EXPECT_TRUE(first->payload.empty());
    auto second = chunk::next_chunk(cursor).value();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->code, -4);
    EXPECT_EQ(chunk::name_text(second->name), "TWO");
    // The first 32 is the whole empty chunk, the second is this chunk's own header.
    EXPECT_EQ(second->payload.data(), bytes.data() + 32 + 32) << "a view into the caller's bytes";
    EXPECT_EQ(second->payload.size(), 3u);
    // The position is 67 here: 32 for the first chunk and 32 + 3 for the second.
    const std::size_t before = cursor.position;
    // This tests the result itself, not the optional inside it as above, so it expects an error:
    // the third header states 16, less than a header's own length.
    EXPECT_FALSE(chunk::next_chunk(cursor));
    EXPECT_EQ(cursor.position, before);
}

// The length a reader of a file's first chunks asks for, given the start it holds: within what
// it holds once the chunks are all there or a size fails the walk; else past it, to the next
// header, or to the end of the chunk cut short and (when more chunks are wanted) the header
// after it.
TEST(ChunkWalk, LengthOfTheFirstChunks) {
    // 32, 40 and 36 bytes: ends at 32, 72 and 108.
    const Bytes three = fixtures::chunk_file({FixtureChunk{0, "A", {}, false, 0},
                                              FixtureChunk{1, "B", Bytes(8, 1), false, 0},
                                              FixtureChunk{2, "C", Bytes(4, 2), false, 0}});
    Bytes with_tail = three;
    with_tail.insert(with_tail.end(), 5, 9);
    // Just the 32 header bytes are held. One chunk wanted asks for 100; two ask for 132, to take
    // in the next header.
    const Bytes header_of_100 = fixtures::chunk_file({FixtureChunk{0, "H", {}, false, 100}});
    const Bytes header_of_max =
        fixtures::chunk_file({FixtureChunk{0, "H", {}, false, std::numeric_limits<std::int32_t>::max()}});
    const Bytes size_16 = fixtures::chunk_file({FixtureChunk{0, "X", {}, false, 16}});
    // The second header ends at 64 and its size is invalid, so 64 is the answer: the bytes already
    // held are enough for the walk to fail on.
    const Bytes size_minus_1_second =
        fixtures::chunk_file({FixtureChunk{0, "A", {}, false, 0}, FixtureChunk{1, "X", {}, false, -1}});
    const ByteView whole(three);
    const struct {
        const char* what;
        // Views own nothing: the named buffers above must stay alive and unchanged while the table
        // is in use.
        ByteView head;
        std::size_t count;
        // Must be 64 bits wide: the largest size plus one more header is 2147483647 + 32 =
        // 2147483679, which a signed 32-bit value cannot hold.
        std::uint64_t expected;
    } cases[] = {
        {"no chunks wanted", {}, 0, 0},
        {"nothing held", {}, 4, 32},
        {"a header cut short", whole.first(10), 4, 32},
        {"one chunk, all held", whole.first(32), 1, 32},
        {"one chunk held, two wanted", whole.first(32), 2, 64},
        {"a chunk's header held, it alone wanted", header_of_100, 1, 100},
        {"a chunk's header held, more wanted", header_of_100, 2, 132},
        {"cut inside the second header", whole.first(50), 3, 64},
        {"cut inside the second of two", whole.first(68), 2, 72},
        {"cut inside the second of three", whole.first(68), 3, 104},
        {"two held exactly, three wanted", whole.first(72), 3, 104},
        {"all three held", three, 3, 108},
        {"three held, four wanted", three, 4, 140},
        {"bytes after the chunks wanted", with_tail, 3, 108},
        {"bytes after the chunks, a header too short", with_tail, 4, 140},
        {"a size below a header", size_16, 4, 32},
        {"a negative size after a chunk", size_minus_1_second, 4, 64},
        {"the largest size, alone", header_of_max, 1, 2147483647},
        {"the largest size, past 32 bits with the next header", header_of_max, 2, 2147483679},
    };
    for (const auto& c : cases) EXPECT_EQ(chunk::walk_length(c.head, c.count), c.expected) << c.what;
}

TEST(ChunkPayload, ReadsPastTheEndGiveZerosAndShortText) {
    const Bytes six{1, 0, 0, 0, 9, 9};
    ChunkCursor cursor(six);
    EXPECT_EQ(chunk::read_i32(cursor), 1);
    // Two bytes are left, both 9. A number cut short reads as 0 and not as 0x0909, yet it uses
    // those bytes up, so the cursor stops at the end, 6, and not at 8.
    EXPECT_EQ(chunk::read_i32(cursor), 0);
    EXPECT_EQ(cursor.position, 6u);

    const Bytes text{'a', 'b', 'c'};
    ChunkCursor texts(text);
    EXPECT_EQ(chunk::read_fixed_string(texts, 2), "ab");
    EXPECT_EQ(chunk::read_fixed_string(texts, 8), "c");
    EXPECT_EQ(chunk::read_fixed_string(texts, 8), "");

    ChunkCursor values(six);
    // The list keeps the length asked for: 1 is read, the cut number gives 0, and so does the one
    // with no bytes left.
    EXPECT_EQ(chunk::read_i32s(values, 3), (std::vector<std::int32_t>{1, 0, 0}));
}

TEST(ChunkWriters, FixedStringsCutAtWholeCharacters) {
    const struct {
        std::string text;
        // The width includes a closing zero, so "abc" needs 4 and keeps two letters at 3. Width 1
        // leaves room for the zero alone, and width 0 writes nothing.
        std::size_t width;
        Bytes expected;
    } cases[] = {
        {"abc", 4, {'a', 'b', 'c', 0}},
        {"abc", 3, {'a', 'b', 0}},
        {"abc", 1, {0}},
        {"abc", 0, {}},
        // "あい" is 82 A0 82 A2: at width 4 the second character does not fit whole.
        {"\xE3\x81\x82\xE3\x81\x84", 4, {0x82, 0xA0, 0, 0}},
        {"\xE3\x81\x82\xE3\x81\x84", 5, {0x82, 0xA0, 0x82, 0xA2, 0}},
        // Half-width katakana are one byte each.
        {"a\xEF\xBD\xB1", 3, {'a', 0xB1, 0}},
    };
    for (const auto& c : cases) {
        Bytes out;
        chunk::write_fixed_string(out, c.text, c.width);
        EXPECT_EQ(out, c.expected) << c.text << " at " << c.width;
    }
    const ChunkName name = chunk::slot_name("\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82");
    // Seven characters fill bytes 0 to 13. Byte 14 must be zero and not 0x82, the first half of an
    // eighth character that would not fit whole.
    EXPECT_EQ(name[14], 0) << "eight double-byte characters keep seven whole ones";
    EXPECT_EQ(name[13], 0xA0);
    EXPECT_EQ(chunk::slot_name(""), ChunkName{}) << "an empty name is all zeros";
}

TEST(ChunkWriters, ArraysAndRectangles) {
    Bytes out;
    const std::int32_t three[] = {1, 2, 3};
    // Three values for a count of five: the other two are written as zeros, giving 32 + 5 * 4 = 52
    // bytes.
    chunk::write_i32_array(out, 5, chunk::system_name("X"), three, 5);
    ASSERT_EQ(out.size(), 52u);
    auto chunks = chunk::read_all(out).value();
    ChunkCursor payload(chunks[0].payload);
    EXPECT_EQ(chunk::read_i32s(payload, 5), (std::vector<std::int32_t>{1, 2, 3, 0, 0}));

    // The chunks and the payload cursor above still point into this buffer, so they must not be
    // read from here on.
    out.clear();
    const std::int32_t seven[] = {1, 2, 3, 4, 5, 6, 7};
    // Seven values for a count of five: the surplus is dropped and the size stays 52.
    chunk::write_flag_array(out, 5, chunk::system_name("X"), seven, 5);
    EXPECT_EQ(out.size(), 52u);

    out.clear();
    // The third and fourth numbers are extents, stored as sums with the first two. Both sums leave
    // the 32-bit range and must stop at its limits: max - 5 + 100 gives max, and -10 + min gives
    // min.
    chunk::write_rect(out, std::numeric_limits<std::int32_t>::max() - 5, -10, 100, std::numeric_limits<std::int32_t>::min());
    ChunkCursor rect(out);
    EXPECT_EQ(chunk::read_i32s(rect, 4),
              (std::vector<std::int32_t>{std::numeric_limits<std::int32_t>::max() - 5, -10,
                                         std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()}));
}

TEST(SavePaths, JoinsAndTrims) {
    const SavePathPrefix engine;
    const struct {
        // An absent folder, an empty one and one made of separators alone all add nothing to the
        // path, not even a slash.
        std::optional<std::string_view> sub;
        std::string_view name;
        std::string expected;
    } cases[] = {
        {std::nullopt, "data0.sav", "sav/data0.sav"},
        {std::nullopt, "sub\\file.dat", "sav/sub/file.dat"},
        {std::nullopt, "/x.sav", "sav/x.sav"},
        {"", "sysfile3.sav", "sav/sysfile3.sav"},
        {"\\/", "a.sav", "sav/a.sav"},
        {"chart3\\", "slot1.dat", "sav/chart3/slot1.dat"},
        {"in\\\\side", "a", "sav/in//side/a"},
    };
    // Backslashes become slashes and separators at the ends are trimmed, but a doubled one inside
    // a folder stays doubled.
    for (const auto& c : cases) EXPECT_EQ(save_path::join_sub(engine, c.sub, c.name), c.expected) << c.name;
    // An empty name leaves no trailing slash.
    EXPECT_EQ(save_path::join(engine, ""), "sav");
    EXPECT_EQ(save_path::chart_slot(engine, 3, 12), "sav/chart3/slot12.dat");
    SavePathPrefix nested;
    // Each part is trimmed by itself and the empty one is dropped, so no double slashes appear
    // between them.
    nested.parts = {"\\a", "", "b/", "sav"};
    EXPECT_EQ(save_path::join(nested, "n.sav"), "a/b/sav/n.sav");
}

}  // namespace
}  // namespace corvale

namespace corvale {
namespace {

// A fixed field encodes only the start of a long text: the same bytes as encoding it whole.
TEST(ChunkFixedString, ALongTextWritesAsItsWholeWould) {
    const std::string texts[] = {
        std::string(70, 'a'),
        "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\xE3\x81\x8B",  // kana, two bytes each
        "\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3\xEF\xBD\xB4\xEF\xBD\xB5\xEF\xBD\xB6",  // half-width, one byte each
        "\xF0\x9F\x98\x80\xF0\x9F\x98\x81xyz",  // no Shift_JIS form: a numeric reference each
        std::string(40, '\xE3').append("tail"),  // broken sequences
        "a\xE3\x81" "b\xE3\x81\x82\xC3" "c",
    };
    for (const std::string& text : texts) {
        // Widths start at 1 because width - 1 below is unsigned and would wrap round at 0.
        for (const std::size_t width : {1u, 2u, 3u, 5u, 8u, 16u, 64u}) {
            Bytes written;
            chunk::write_fixed_string(written, text, width);
            const Bytes sjis = encoding::encode_sjis(text);
            // Starting from zeros supplies both the padding and the closing zero. For the kana
            // text at width 5, four bytes may be used, so two characters are copied and the last
            // byte stays 0.
            Bytes expected(width, 0);
            const std::size_t n = chunk::sjis_whole_prefix(sjis, width - 1);
            std::copy(sjis.begin(), sjis.begin() + static_cast<std::ptrdiff_t>(n), expected.begin());
            EXPECT_EQ(written, expected) << text << " in " << width;
            // Limits how much of the text is taken for encoding: a UTF-8 character has at most
            // four bytes, so at width 1 no more than 4 of the 70 letters may be passed on.
            EXPECT_LE(chunk::fixed_string_part(text, width).size(), width * 4);
        }
    }
}

}  // namespace
}  // namespace corvale
