#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "corvale/core/bytes.hpp"
#include "corvale/core/result.hpp"

namespace corvale {

namespace yub {

// A forward reader with an 8 KiB buffer over the platform pack, or over bytes in memory (tests,
// fuzzing). Reads past the end fail with Io, and nothing is allocated for a read that the
// remaining bytes cannot satisfy, so hostile counts cannot exhaust memory.
class Reader {
public:
    static constexpr std::size_t kBufferSize = 8192;

    static Result<Reader> open(const std::filesystem::path& path);
    static Reader from_memory(ByteView bytes);

    Reader(Reader&&) noexcept;
    Reader& operator=(Reader&&) noexcept;
    ~Reader();

    // Moves to an absolute position and discards the buffer.
    Status seek(std::uint64_t position);
    Status read_exact(std::uint8_t* out, std::size_t count);
    Status skip(std::uint64_t count);

    std::uint64_t position() const { return position_; }
    std::uint64_t size() const { return size_; }
    std::uint64_t remaining() const { return position_ <= size_ ? size_ - position_ : 0; }

private:
    Reader() = default;
    Status fill();

    std::FILE* file_ = nullptr;
    ByteView memory_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;  // logical position of the next byte handed out
    std::vector<std::uint8_t> buffer_;
    std::size_t buffer_pos_ = 0;
    std::size_t buffer_len_ = 0;
};

Result<std::uint64_t> read_u64(Reader& reader);
Result<Bytes> read_bytes(Reader& reader, std::uint64_t count);

}  // namespace yub

// A file of a folder chunk. Its name is a view into the chunk's name bytes, not a copy: many
// files may share one name position, and the index must not grow with the count of references.
// Name positions fit 32 bits: the name bytes are part of the tables, capped far below 4 GiB.
struct YubFile {
    std::uint32_t name_at = 0;    // in the chunk's name bytes
    std::uint32_t name_size = 0;  // up to the first NUL or the end of the name block
    std::uint64_t offset = 0;     // from the start of its folder chunk
    std::uint64_t size = 0;
};

struct YubDir {
    std::string name;
    std::vector<YubFile> files;
    Bytes name_bytes;  // the name block's name data, as stored

    // The stored bytes of a file's name, and the name decoded as text.
    ByteView raw_name(const YubFile& file) const;
    std::string file_name(const YubFile& file) const;
    // The first file whose decoded name equals `name` ignoring ASCII case.
    const YubFile* find_file(std::string_view name) const;

    // Built by the read: the files by their names, so a lookup does not decode every name of a
    // folder. A folder made otherwise is searched file by file.
    struct Lookup;
    std::shared_ptr<const Lookup> lookup;
};

// The index of the platform pack "iospack.yub": folders, each a chunk of name and data tables.
// Read once at mount; lookups compare folder and file names ignoring ASCII case only.
//
// The chunk offset table may name one chunk many times; each distinct chunk is read once and
// every offset that repeats it shares it, so the index follows the size of the pack, not the
// count of offsets. The tables read in total are capped at kMaxTableBytes.
struct YubIndex {
    // Far above the tables of any real pack (a pack of 100,000 files holds about 4 MiB of them).
    static constexpr std::uint64_t kMaxTableBytes = 64ull << 20;

    std::vector<YubDir> chunks;         // each distinct chunk once, in the order first listed
    std::vector<std::uint32_t> folders;  // per chunk offset, in table order: its entry in `chunks`
    std::vector<std::uint64_t> chunk_offsets;
    // Derived by read: each folder name lowered in ASCII to the first table entry holding it, so
    // a lookup does not scan every chunk offset.
    std::unordered_map<std::string, std::size_t> first_folder;

    std::size_t folder_count() const { return folders.size(); }
    const YubDir& folder(std::size_t i) const { return chunks[folders[i]]; }

    // Errors: Io for a read that fails or meets the end of the file; InvalidFormat "iospack.yub"
    // for a header size below 64, for tables that cannot be sound (negative counts, blocks
    // smaller than their fixed part, name positions past their block) and for tables larger
    // than kMaxTableBytes in total.
    static Result<YubIndex> read(yub::Reader& reader);
    static Result<YubDir> read_directory(yub::Reader& reader);

    // (absolute offset in the pack, size). '\' and '/' are distinct in folder names here.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> find(std::string_view folder,
                                                                std::string_view file) const;
};

}  // namespace corvale
