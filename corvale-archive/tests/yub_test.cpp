#include <gtest/gtest.h>

#include "corvale/archive/yub.hpp"
#include <algorithm>

#include "corvale/fixtures/le_bytes.hpp"
#include "corvale/fixtures/pack_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"

namespace corvale {
namespace {

using fixtures::YubFolderEntry;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::uint64_t load(const Bytes& data, std::size_t at) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | data[at + i];
    return value;
}

Result<YubIndex> read_index(const Bytes& pack) {
    yub::Reader reader = yub::Reader::from_memory(pack);
    return YubIndex::read(reader);
}

Bytes slice(const Bytes& pack, std::pair<std::uint64_t, std::uint64_t> entry) {
    return Bytes(pack.begin() + static_cast<std::ptrdiff_t>(entry.first),
                 pack.begin() + static_cast<std::ptrdiff_t>(entry.first + entry.second));
}

TEST(YubIndex, ReadsFoldersAndFindsFiles) {
    std::vector<YubFolderEntry> folders = {
        {"spt", {{"start.spt", bytes_of("script")}, {"sub.spt", bytes_of("")}}, 128, 8},
        {"dwq\\sys", {{"title.dwq", bytes_of("picture")}}, 160, 40},  // bigger info and spare blocks
        {"empty", {}, 128, 8},
    };
    const Bytes pack = fixtures::yub_pack(folders, 96);  // header size above 64 is fine
    const auto index = read_index(pack);
    ASSERT_TRUE(index) << index.error().display();
    ASSERT_EQ(index->folder_count(), 3u);
    EXPECT_EQ(index->folder(1).name, "dwq\\sys");
    EXPECT_TRUE(index->folder(2).files.empty());

    const auto start = index->find("SPT", "Start.SPT");
    ASSERT_TRUE(start);
    EXPECT_EQ(slice(pack, *start), bytes_of("script"));
    const auto empty = index->find("spt", "sub.spt");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->second, 0u);
    const auto title = index->find("DWQ\\SYS", "title.dwq");
    ASSERT_TRUE(title);
    EXPECT_EQ(slice(pack, *title), bytes_of("picture"));
    // '/' and '\' are different characters inside the pack.
    EXPECT_FALSE(index->find("dwq/sys", "title.dwq"));
    EXPECT_FALSE(index->find("spt", "missing.spt"));
}

TEST(YubIndex, FirstFolderOfANameIsTheOnlyOneSearched) {
    const Bytes pack = fixtures::yub_pack({{"spt", {{"a", bytes_of("1")}}}, {"SPT", {{"b", bytes_of("2")}}}});
    const auto index = read_index(pack);
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->find("spt", "a"));
    EXPECT_FALSE(index->find("spt", "b"));
}

TEST(YubIndex, FolderNameOfSixtyFourBytes) {
    const std::string name(64, 'f');
    const auto index = read_index(fixtures::yub_pack({{name, {}}}));
    ASSERT_TRUE(index);
    EXPECT_EQ(index->folder(0).name, name);
}

TEST(YubIndex, EmptyPack) {
    const auto index = read_index(fixtures::yub_pack({}));
    ASSERT_TRUE(index);
    EXPECT_EQ(index->folder_count(), 0u);
    EXPECT_FALSE(index->find("", "x"));
}

TEST(YubIndex, HeaderSizeErrors) {
    for (std::int64_t size : {63, -1}) {
        const auto index = read_index(fixtures::yub_pack({}, size));
        ASSERT_FALSE(index);
        EXPECT_EQ(index.error().kind(), EngineError::Kind::InvalidFormat);
        EXPECT_EQ(index.error().format_kind(), "iospack.yub");
        EXPECT_EQ(index.error().text(), "header size too small: " + std::to_string(size));
    }
}

TEST(YubIndex, HostileTablesFailWithoutCrashing) {
    const Bytes good = fixtures::yub_pack({{"spt", {{"a.spt", bytes_of("abc")}, {"b.spt", bytes_of("de")}}}});
    const std::size_t chunk = 72;  // right after the one chunk offset
    struct Case {
        const char* what;
        std::size_t at;
        std::uint64_t value;
        EngineError::Kind kind;
    };
    const Case cases[] = {
        {"negative folder count", 24, ~0ull, EngineError::Kind::InvalidFormat},
        {"folder count beyond the file", 24, 1ull << 40, EngineError::Kind::Io},
        {"folder count wrapping 8 F", 24, 1ull << 61, EngineError::Kind::Io},
        {"chunk offset beyond the file", 64, 1ull << 40, EngineError::Kind::Io},
        {"negative file count", chunk + 32, ~0ull, EngineError::Kind::InvalidFormat},
        {"file count beyond the file", chunk + 32, 1ull << 40, EngineError::Kind::Io},
        {"info block below 128", chunk + 96, 100, EngineError::Kind::InvalidFormat},
        {"info block beyond the file", chunk + 96, 1ull << 50, EngineError::Kind::Io},
        {"name block below its table", chunk + 224, 64, EngineError::Kind::InvalidFormat},
        {"name block beyond the file", chunk + 224, 1ull << 50, EngineError::Kind::Io},
        {"name base past the block", chunk + 224 + 24, 1ull << 20, EngineError::Kind::InvalidFormat},
        {"name base wrapping", chunk + 224 + 24, ~0ull, EngineError::Kind::InvalidFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes pack = good;
        fixtures::set_u64(pack, c.at, c.value);
        const auto index = read_index(pack);
        ASSERT_FALSE(index);
        EXPECT_EQ(index.error().kind(), c.kind) << index.error().display();
    }
    // Every truncation inside the index fails cleanly (the last 5 bytes are file data).
    for (std::size_t n = 0; n < good.size() - 5; ++n) {
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(read_index(cut)) << n;
    }
}

// A name block of no bytes with a name placed at its end: the name is empty, and the pack fails
// further on, where the name bytes it left unread are taken for the next block.
TEST(YubIndex, NameAtTheEndOfAnEmptyNameBlock) {
    Bytes pack = fixtures::yub_pack({{"spt", {{"a.spt", bytes_of("abc")}}}});
    const std::size_t chunk = 72;
    fixtures::set_u64(pack, chunk + 224, 64 + 8);   // the name block holds its one offset only
    fixtures::set_u64(pack, chunk + 224 + 24, 72);  // name base: the block's end
    fixtures::set_u64(pack, chunk + 288, 0);        // the file's name offset
    const auto index = read_index(pack);
    ASSERT_FALSE(index);
    EXPECT_EQ(index.error().kind(), EngineError::Kind::Io) << index.error().display();
}

TEST(YubIndex, LegacyEncodedFileNamesAreFound) {
    // "背景.dwq" in Shift_JIS.
    const std::string stored = "\x94\x77\x8c\x69.dwq";
    const Bytes pack = fixtures::yub_pack({{"dwq", {{"x.dwq", bytes_of("1")}, {stored, bytes_of("22")}}}});
    const auto index = read_index(pack);
    ASSERT_TRUE(index) << index.error().display();
    EXPECT_EQ(index->folder(0).file_name(index->folder(0).files[1]), "\u80cc\u666f.dwq");
    const auto hit = index->find("DWQ", "\u80cc\u666f.DWQ");
    ASSERT_TRUE(hit);
    EXPECT_EQ(slice(pack, *hit), bytes_of("22"));
    EXPECT_FALSE(index->find("dwq", stored));  // the raw bytes are not the name
}

TEST(YubIndex, RepeatedChunkStartsListTheirFilesOncePerFolderEntry) {
    const std::vector<YubFolderEntry> folders = {
        {"spt", {{"a.spt", bytes_of("A")}, {"b.spt", bytes_of("BB")}}},
        {"dwq", {{"c.dwq", bytes_of("CCC")}}},
    };
    const Bytes pack = fixtures::yub_pack_listing(folders, {0, 1, 0, 0});
    const auto index = read_index(pack);
    ASSERT_TRUE(index) << index.error().display();
    ASSERT_EQ(index->folder_count(), 4u);
    EXPECT_EQ(index->chunks.size(), 2u);  // read once each
    for (std::size_t i : {0u, 2u, 3u}) {
        const YubDir& dir = index->folder(i);
        EXPECT_EQ(dir.name, "spt");
        ASSERT_EQ(dir.files.size(), 2u);
        EXPECT_EQ(dir.file_name(dir.files[0]), "a.spt");
        EXPECT_EQ(dir.file_name(dir.files[1]), "b.spt");
        EXPECT_EQ(index->chunk_offsets[i], index->chunk_offsets[0]);
    }
    EXPECT_EQ(slice(pack, *index->find("spt", "b.spt")), bytes_of("BB"));
    EXPECT_EQ(slice(pack, *index->find("dwq", "c.dwq")), bytes_of("CCC"));

    // Thousands of references to one chunk of 64 long names cost one chunk.
    std::vector<fixtures::YubFileEntry> files;
    for (int i = 0; i < 64; ++i) files.push_back({std::to_string(i) + std::string(200, 'n'), bytes_of("d")});
    const auto many = read_index(fixtures::yub_pack_listing({{"x", files}}, std::vector<std::size_t>(4000, 0)));
    ASSERT_TRUE(many) << many.error().display();
    EXPECT_EQ(many->folder_count(), 4000u);
    EXPECT_EQ(many->chunks.size(), 1u);
    EXPECT_TRUE(many->find("X", "63" + std::string(200, 'n')));
}

// A folder chunk written by hand: `count` files whose name offsets are all 0, pointing at one
// name-data run of `name_data` bytes without a NUL.
Bytes chunk_with_shared_names(std::uint64_t count, std::size_t name_data) {
    const std::size_t names = 96 + 128;
    const std::size_t spare = names + 64 + 8 * count + name_data;
    // Sized once: g++ 12 warns falsely about growing a vector in steps here.
    Bytes chunk(spare + 8 + 64 + 8 * (count + 1), 0);
    fixtures::set_u64(chunk, 0, 96);
    fixtures::set_u64(chunk, 32, count);
    fixtures::set_u64(chunk, 96, 128);
    fixtures::set_u64(chunk, names, 64 + 8 * count + name_data);
    fixtures::set_u64(chunk, names + 24, 64 + 8 * count);  // M: every name starts the data
    std::fill_n(chunk.begin() + static_cast<std::ptrdiff_t>(spare - name_data), name_data, 'x');
    fixtures::set_u64(chunk, spare, 8);
    return chunk;
}

Bytes pack_of_chunk(const Bytes& chunk, std::size_t copies) {
    const std::size_t at = 64 + 8 * copies;
    Bytes pack(at + chunk.size(), 0);
    fixtures::set_u64(pack, 0, 64);
    fixtures::set_u64(pack, 24, copies);
    for (std::size_t i = 0; i < copies; ++i) fixtures::set_u64(pack, 64 + 8 * i, at);
    std::copy(chunk.begin(), chunk.end(), pack.begin() + static_cast<std::ptrdiff_t>(at));
    return pack;
}

TEST(YubIndex, SharedNameRunsAndRepeatedChunksStayBounded) {
    // Files sharing one name position all carry that name.
    const auto small = read_index(pack_of_chunk(chunk_with_shared_names(3, 5), 1));
    ASSERT_TRUE(small) << small.error().display();
    const YubDir& dir = small->folder(0);
    ASSERT_EQ(dir.files.size(), 3u);
    for (const YubFile& file : dir.files) EXPECT_EQ(dir.file_name(file), "xxxxx");

    // 20,000 files all named by one 200 KB run: the run is held once, not copied per file.
    const auto names = read_index(pack_of_chunk(chunk_with_shared_names(20000, 200000), 1));
    ASSERT_TRUE(names) << names.error().display();
    EXPECT_EQ(names->folder(0).name_bytes.size(), 200000u);
    EXPECT_EQ(names->folder(0).files.size(), 20000u);
    EXPECT_EQ(names->folder(0).files[19999].name_size, 200000u);
    EXPECT_TRUE(names->find("", std::string(200000, 'X')));

    // A chunk with a 1 MB name block named by 4,000 chunk offsets is read once.
    const auto chunks = read_index(pack_of_chunk(chunk_with_shared_names(0, 1 << 20), 4000));
    ASSERT_TRUE(chunks) << chunks.error().display();
    EXPECT_EQ(chunks->folder_count(), 4000u);
    EXPECT_EQ(chunks->chunks.size(), 1u);
}

TEST(YubIndex, TablesPastTheCapFailBeforeTheyAreRead) {
    // A name block just past the cap, in a sparse pack that is mostly holes on disk.
    const Bytes chunk = chunk_with_shared_names(1, 0);
    fixtures::TempDir dir;
    const auto path = dir.write_file("iospack.yub", pack_of_chunk(chunk, 1));
    const std::size_t name_block = 64 + 8 + 96 + 128;  // header, table, chunk header, info block
    {
        Bytes pack = pack_of_chunk(chunk, 1);
        fixtures::set_u64(pack, name_block, 64 + 8 + YubIndex::kMaxTableBytes);
        dir.write_file("iospack.yub", pack);
        std::filesystem::resize_file(path, 2 * YubIndex::kMaxTableBytes);
    }
    auto reader = yub::Reader::open(path);
    ASSERT_TRUE(reader);
    const auto index = YubIndex::read(*reader);
    ASSERT_FALSE(index);
    EXPECT_EQ(index.error().format_kind(), "iospack.yub");
    EXPECT_EQ(index.error().text(), "index tables larger than 67108864 bytes");
}

TEST(YubReader, BufferedFileReadsMatchMemory) {
    // Larger than the buffer, so reads, skips and seeks cross buffer refills.
    Bytes data(3 * yub::Reader::kBufferSize + 17);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    fixtures::TempDir dir;
    const auto path = dir.write_file("iospack.yub", data);
    auto file = yub::Reader::open(path);
    ASSERT_TRUE(file);
    yub::Reader memory = yub::Reader::from_memory(data);
    for (yub::Reader* reader : {&*file, &memory}) {
        ASSERT_TRUE(reader->skip(8190));
        const auto first = yub::read_u64(*reader);  // straddles the first refill
        ASSERT_TRUE(first);
        EXPECT_EQ(*first, load(data, 8190));
        ASSERT_TRUE(reader->seek(100));
        EXPECT_EQ(*yub::read_u64(*reader), load(data, 100));
        ASSERT_TRUE(reader->skip(20000));
        const auto rest = yub::read_bytes(*reader, reader->remaining());
        ASSERT_TRUE(rest);
        EXPECT_TRUE(std::equal(rest->begin(), rest->end(), data.begin() + 20108));
        EXPECT_FALSE(yub::read_u64(*reader));
        EXPECT_FALSE(yub::read_bytes(*reader, 1ull << 40));
        ASSERT_TRUE(reader->seek(1ull << 40));  // past the end: the next read fails
        EXPECT_FALSE(yub::read_u64(*reader));
    }
    EXPECT_FALSE(yub::Reader::open(dir.path() / "missing.yub"));
}

}  // namespace
}  // namespace corvale
