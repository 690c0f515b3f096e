#include "corvale/archive/yub.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "corvale/core/encoding.hpp"
#include "corvale/core/ascii.hpp"
#include "corvale/core/le.hpp"

namespace corvale {


namespace {

EngineError end_of_file() { return EngineError::io("failed to fill whole buffer"); }

}  // namespace

namespace yub {
Result<Reader> Reader::open(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return fail(EngineError::io_errno(errno));
    Reader reader;
    reader.file_ = file;
    if (fseeko(file, 0, SEEK_END) != 0) return fail(EngineError::io_errno(errno));
    const off_t end = ftello(file);
    if (end < 0 || fseeko(file, 0, SEEK_SET) != 0) return fail(EngineError::io_errno(errno));
    reader.size_ = static_cast<std::uint64_t>(end);
    reader.buffer_.resize(kBufferSize);
    return reader;
}

Reader Reader::from_memory(ByteView bytes) {
    Reader reader;
    reader.memory_ = bytes;
    reader.size_ = bytes.size();
    return reader;
}

Reader::Reader(Reader&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      memory_(other.memory_),
      size_(other.size_),
      position_(other.position_),
      buffer_(std::move(other.buffer_)),
      buffer_pos_(other.buffer_pos_),
      buffer_len_(other.buffer_len_) {}

Reader& Reader::operator=(Reader&& other) noexcept {
    if (this != &other) {
        if (file_) std::fclose(file_);
        file_ = std::exchange(other.file_, nullptr);
        memory_ = other.memory_;
        size_ = other.size_;
        position_ = other.position_;
        buffer_ = std::move(other.buffer_);
        buffer_pos_ = other.buffer_pos_;
        buffer_len_ = other.buffer_len_;
    }
    return *this;
}

Reader::~Reader() {
    if (file_) std::fclose(file_);
}

Status Reader::seek(std::uint64_t position) {
    buffer_pos_ = buffer_len_ = 0;
    position_ = position;
    if (file_ && position <= size_) {
        if (fseeko(file_, static_cast<off_t>(position), SEEK_SET) != 0) {
            return fail(EngineError::io_errno(errno));
        }
    }
    return {};
}

Status Reader::fill() {
    buffer_pos_ = 0;
    buffer_len_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    if (buffer_len_ == 0) {
        if (std::ferror(file_)) return fail(EngineError::io_errno(errno ? errno : EIO));
        return fail(end_of_file());
    }
    return {};
}

Status Reader::read_exact(std::uint8_t* out, std::size_t count) {
    if (count > remaining()) return fail(end_of_file());
    if (count == 0) return {};
    if (!file_) {
        std::memcpy(out, memory_.data() + position_, count);
        position_ += count;
        return {};
    }
    while (count > 0) {
        if (buffer_pos_ == buffer_len_) CORVALE_TRY_VOID(fill());
        const std::size_t take = std::min(count, buffer_len_ - buffer_pos_);
        std::memcpy(out, buffer_.data() + buffer_pos_, take);
        buffer_pos_ += take;
        position_ += take;
        out += take;
        count -= take;
    }
    return {};
}

Status Reader::skip(std::uint64_t count) {
    if (count > remaining()) return fail(end_of_file());
    const std::size_t buffered = buffer_len_ - buffer_pos_;
    if (count <= buffered) {
        buffer_pos_ += count;
        position_ += count;
        return {};
    }
    return seek(position_ + count);
}

Result<std::uint64_t> read_u64(Reader& reader) {
    std::uint8_t raw[8];
    CORVALE_TRY_VOID(reader.read_exact(raw, 8));
    return le::load_u64(raw);
}

Result<Bytes> read_bytes(Reader& reader, std::uint64_t count) {
    if (count > reader.remaining()) return fail(end_of_file());
    Bytes bytes(count);
    CORVALE_TRY_VOID(reader.read_exact(bytes.data(), bytes.size()));
    return bytes;
}

}  // namespace yub

namespace {

EngineError bad_pack(std::string message) {
    return EngineError::invalid_format("iospack.yub", std::move(message));
}

Status skip_values(yub::Reader& reader, std::uint64_t count) { return reader.skip(8 * count); }

}  // namespace

namespace {

// The bytes of tables a read may still bring into memory; shared by every chunk of one index.
class TableBudget {
public:
    explicit TableBudget(std::uint64_t bytes) : left_(bytes) {}
    Status take(std::uint64_t bytes) {
        if (bytes > left_) {
            return fail(bad_pack("index tables larger than " + std::to_string(YubIndex::kMaxTableBytes) + " bytes"));
        }
        left_ -= bytes;
        return {};
    }

private:
    std::uint64_t left_;
};

// The fixed parts of a chunk that are read whole: chunk header, info block up to its name, the
// name and data block headers and the spare block's size.
constexpr std::uint64_t kChunkFixedBytes = 96 + 128 + 64 + 8 + 64;

Result<YubDir> read_chunk(yub::Reader& reader, TableBudget& budget) {
    CORVALE_TRY_VOID(budget.take(kChunkFixedBytes));

    // Chunk header.
    const std::uint64_t h = CORVALE_TRY(yub::read_u64(reader));
    CORVALE_TRY_VOID(reader.skip(16));
    CORVALE_TRY_VOID(skip_values(reader, 1));
    const auto signed_count = static_cast<std::int64_t>(CORVALE_TRY(yub::read_u64(reader)));
    if (signed_count < 0) return fail(bad_pack("negative file count: " + std::to_string(signed_count)));
    const auto count = static_cast<std::uint64_t>(signed_count);
    // Every file needs a name offset and a data start: a larger count cannot fit the file.
    if (count > reader.remaining() / 16) return fail(end_of_file());
    CORVALE_TRY_VOID(skip_values(reader, 7));

    // Info block.
    const std::uint64_t t = CORVALE_TRY(yub::read_u64(reader));
    if (t < 128) return fail(bad_pack("info block size too small: " + std::to_string(t)));
    CORVALE_TRY_VOID(reader.skip(16));
    CORVALE_TRY_VOID(skip_values(reader, 5));
    std::uint8_t raw_name[64];
    CORVALE_TRY_VOID(reader.read_exact(raw_name, sizeof raw_name));
    CORVALE_TRY_VOID(reader.skip(t - 128));
    const std::size_t name_len = std::find(raw_name, raw_name + 64, 0) - raw_name;
    YubDir dir;
    dir.name = encoding::decode_auto(ByteView(raw_name, name_len));

    // Name block.
    const std::uint64_t k = CORVALE_TRY(yub::read_u64(reader));
    CORVALE_TRY_VOID(reader.skip(16));
    const std::uint64_t m = CORVALE_TRY(yub::read_u64(reader));
    CORVALE_TRY_VOID(skip_values(reader, 4));
    CORVALE_TRY_VOID(budget.take(16 * count + 8));  // name offsets and data starts
    const Bytes name_offsets = CORVALE_TRY(yub::read_bytes(reader, 8 * count));
    const std::uint64_t name_data_start = 64 + 8 * count;
    if (k < name_data_start) return fail(bad_pack("name block size too small: " + std::to_string(k)));
    if (k - name_data_start > reader.remaining()) return fail(end_of_file());
    CORVALE_TRY_VOID(budget.take(k - name_data_start));
    dir.name_bytes = CORVALE_TRY(yub::read_bytes(reader, k - name_data_start));

    dir.files.resize(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t z = le::load_u64(name_offsets.data() + 8 * i);
        if (m > UINT64_MAX - z) return fail(bad_pack("name offset out of range: " + std::to_string(z)));
        const std::uint64_t pos = m + z;
        if (pos < name_data_start) continue;  // an empty name
        if (pos > k) return fail(bad_pack("name offset out of range: " + std::to_string(z)));
        const std::uint64_t at = pos - name_data_start;
        const std::uint64_t left = dir.name_bytes.size() - at;
        // A name starting at the block's end is empty, and the block may hold no bytes at all:
        // memchr must not see the empty block's null pointer.
        const auto* begin = dir.name_bytes.data() + at;
        const auto* nul = left == 0 ? nullptr : static_cast<const std::uint8_t*>(std::memchr(begin, 0, left));
        dir.files[i].name_at = at;
        dir.files[i].name_size = nul ? static_cast<std::uint64_t>(nul - begin) : left;
    }

    // Spare block.
    const std::uint64_t d = CORVALE_TRY(yub::read_u64(reader));
    if (d < 8) return fail(bad_pack("spare block size too small: " + std::to_string(d)));
    CORVALE_TRY_VOID(reader.skip(d - 8));

    // Data block.
    CORVALE_TRY_VOID(skip_values(reader, 1));
    CORVALE_TRY_VOID(reader.skip(16));
    const std::uint64_t e = CORVALE_TRY(yub::read_u64(reader));
    CORVALE_TRY_VOID(skip_values(reader, 4));
    const Bytes starts = CORVALE_TRY(yub::read_bytes(reader, 8 * (count + 1)));

    // Wrapping arithmetic is the format's own; a wrapped size simply fails the later read.
    const std::uint64_t base = h + t + k + d + e;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t start = le::load_u64(starts.data() + 8 * i);
        const std::uint64_t next = le::load_u64(starts.data() + 8 * (i + 1));
        dir.files[i].offset = base + start;
        dir.files[i].size = next - start;
    }
    return dir;
}

}  // namespace

Result<YubIndex> YubIndex::read(yub::Reader& reader) {
    const auto header_size = static_cast<std::int64_t>(CORVALE_TRY(yub::read_u64(reader)));
    if (header_size < 64) return fail(bad_pack("header size too small: " + std::to_string(header_size)));
    CORVALE_TRY_VOID(reader.skip(16));
    const auto folder_count = static_cast<std::int64_t>(CORVALE_TRY(yub::read_u64(reader)));
    if (folder_count < 0) return fail(bad_pack("negative folder count: " + std::to_string(folder_count)));
    CORVALE_TRY_VOID(skip_values(reader, 4));
    if (static_cast<std::uint64_t>(folder_count) > reader.remaining() / 8) return fail(end_of_file());
    TableBudget budget(kMaxTableBytes);
    CORVALE_TRY_VOID(budget.take(8 * static_cast<std::uint64_t>(folder_count)));
    const Bytes table = CORVALE_TRY(yub::read_bytes(reader, 8 * static_cast<std::uint64_t>(folder_count)));

    YubIndex index;
    index.chunk_offsets.reserve(static_cast<std::size_t>(folder_count));
    for (std::size_t i = 0; i < table.size(); i += 8) index.chunk_offsets.push_back(le::load_u64(table.data() + i));

    // A chunk named again reads the same bytes again and parses to the same folder: share it.
    std::unordered_map<std::uint64_t, std::size_t> chunk_at;
    index.folders.reserve(index.chunk_offsets.size());
    for (const std::uint64_t offset : index.chunk_offsets) {
        const auto [it, fresh] = chunk_at.try_emplace(offset, index.chunks.size());
        if (fresh) {
            CORVALE_TRY_VOID(reader.seek(offset));
            index.chunks.push_back(CORVALE_TRY(read_chunk(reader, budget)));
            index.first_folder.try_emplace(ascii::lower(index.chunks.back().name), index.folders.size());
        }
        index.folders.push_back(it->second);
    }
    return index;
}

Result<YubDir> YubIndex::read_directory(yub::Reader& reader) {
    TableBudget budget(kMaxTableBytes);
    return read_chunk(reader, budget);
}

ByteView YubDir::raw_name(const YubFile& file) const {
    return ByteView(name_bytes).subspan(static_cast<std::size_t>(file.name_at), static_cast<std::size_t>(file.name_size));
}

std::string YubDir::file_name(const YubFile& file) const { return encoding::decode_auto(raw_name(file)); }

const YubFile* YubDir::find_file(std::string_view name) const {
    // Every decoding takes at most four bytes per character and gives at least one, and drops at
    // most a three-byte order mark: stored names longer than this cannot decode to `name`.
    const std::uint64_t longest = 4 * static_cast<std::uint64_t>(name.size()) + 3;
    for (const YubFile& file : files) {
        if (file.name_size > longest) continue;
        const ByteView raw = raw_name(file);
        const bool ascii = std::all_of(raw.begin(), raw.end(), [](std::uint8_t c) { return c < 0x80; });
        if (ascii) {
            if (ascii::iequals(as_chars(raw), name)) return &file;
        } else if (ascii::iequals(encoding::decode_auto(raw), name)) {
            return &file;
        }
    }
    return nullptr;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> YubIndex::find(std::string_view folder,
                                                                      std::string_view file) const {
    // Only the first folder of a name is searched.
    const auto it = first_folder.find(ascii::lower(folder));
    if (it == first_folder.end()) return std::nullopt;
    const std::size_t i = it->second;
    const YubFile* entry = chunks[folders[i]].find_file(file);
    if (!entry) return std::nullopt;
    return std::pair{chunk_offsets[i] + entry->offset, entry->size};
}

}  // namespace corvale
