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
    ASSERT_EQ(index->folders.size(), 3u);
    EXPECT_EQ(index->folders[1].name, "dwq\\sys");
    EXPECT_TRUE(index->folders[2].files.empty());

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
    EXPECT_EQ(index->folders[0].name, name);
}

TEST(YubIndex, EmptyPack) {
    const auto index = read_index(fixtures::yub_pack({}));
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->folders.empty());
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

TEST(YubIndex, RepeatedChunkOffsetsCannotMultiplyTheIndex) {
    // One chunk of 64 files referenced by thousands of chunk offsets.
    std::vector<fixtures::YubFileEntry> files;
    for (int i = 0; i < 64; ++i) files.push_back({std::string(200, 'n'), {}});
    Bytes pack = fixtures::yub_pack({{"x", files}});
    const std::size_t chunk = 72;
    const std::size_t copies = 4000;
    Bytes hostile(64, 0);
    fixtures::set_u64(hostile, 0, 64);
    fixtures::set_u64(hostile, 24, copies);
    hostile.resize(64 + 8 * copies);
    const std::size_t moved = hostile.size();
    for (std::size_t i = 0; i < copies; ++i) fixtures::set_u64(hostile, 64 + 8 * i, moved);
    hostile.insert(hostile.end(), pack.begin() + chunk, pack.end());
    const auto index = read_index(hostile);
    ASSERT_FALSE(index);
    EXPECT_EQ(index.error().format_kind(), "iospack.yub");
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
    // A sound chunk of the same shape reads, with every file named by the whole run.
    const auto small = read_index(pack_of_chunk(chunk_with_shared_names(3, 5), 1));
    ASSERT_TRUE(small) << small.error().display();
    ASSERT_EQ(small->folders.at(0).files.size(), 3u);
    EXPECT_EQ(small->folders[0].files[2].name, "xxxxx");

    // 20,000 files all named by one 200 KB run would copy 4 GB.
    const auto names = read_index(pack_of_chunk(chunk_with_shared_names(20000, 200000), 1));
    ASSERT_FALSE(names);
    EXPECT_EQ(names.error().format_kind(), "iospack.yub");
    EXPECT_EQ(names.error().text(), "overlapping file names");

    // A chunk without files but with a 1 MB name block, named by 4,000 chunk offsets, would be
    // read 4,000 times.
    const auto chunks = read_index(pack_of_chunk(chunk_with_shared_names(0, 1 << 20), 4000));
    ASSERT_FALSE(chunks);
    EXPECT_EQ(chunks.error().format_kind(), "iospack.yub");
    EXPECT_EQ(chunks.error().text(), "folder chunks overlap");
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
