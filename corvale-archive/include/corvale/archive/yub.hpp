#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

struct YubFile {
    std::string name;
    std::uint64_t offset = 0;  // from the start of its folder chunk
    std::uint64_t size = 0;
};

struct YubDir {
    std::string name;
    std::vector<YubFile> files;
};

// The index of the platform pack "iospack.yub": folders, each a chunk of name and data tables.
// Read once at mount; lookups compare folder and file names ignoring ASCII case only.
struct YubIndex {
    std::vector<YubDir> folders;
    std::vector<std::uint64_t> chunk_offsets;

    // Errors: Io for a read that fails or meets the end of the file; InvalidFormat "iospack.yub"
    // for a header size below 64 and for tables that cannot be sound (negative counts, blocks
    // smaller than their fixed part, name positions past their block).
    static Result<YubIndex> read(yub::Reader& reader);
    static Result<YubDir> read_directory(yub::Reader& reader);

    // (absolute offset in the pack, size). '\' and '/' are distinct in folder names here.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> find(std::string_view folder,
                                                                std::string_view file) const;
};

}  // namespace corvale
