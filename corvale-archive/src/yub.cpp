#include "corvale/archive/yub.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "corvale/archive/record_table.hpp"
#include "corvale/core/encoding.hpp"
#include "corvale/core/ascii.hpp"
#include "corvale/core/le.hpp"
#include "corvale/core/table_hash.hpp"
#include "name_index.hpp"

namespace corvale {

using namespace archive_detail;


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

bool is_ascii(ByteView raw) {
    return std::all_of(raw.begin(), raw.end(), [](std::uint8_t c) { return c < 0x80; });
}

// A file's name as text: a view of its stored bytes, or of `scratch` holding it decoded.
std::string_view name_text(const YubDir& dir, const YubFile& file, std::string& scratch) {
    const ByteView raw = dir.raw_name(file);
    if (is_ascii(raw)) return as_chars(raw);
    scratch = encoding::decode_auto(raw);
    return scratch;
}

}  // namespace

struct YubDir::Lookup {
    // Files below `hashed` by their names ignoring ASCII case, the first file of each name.
    RecordTable table;
    std::size_t hashed = 0;
};

namespace {

// The folder's files by name. Files that share a name position share its name, so only the
// first of them is hashed; and as for the picture packs, names nested in one long run are hashed
// only up to a few times the tables' size, the files past that left to a scan.
void build_lookup(YubDir& dir, NameStarts& starts, std::size_t distinct) {
    auto lookup = std::make_shared<YubDir::Lookup>();
    lookup->table = RecordTable(distinct + 1, dir.files.size());
    lookup->hashed = dir.files.size();
    const std::uint64_t budget = 4 * (dir.name_bytes.size() + 16 * static_cast<std::uint64_t>(dir.files.size())) + 65536;
    std::uint64_t hashed_bytes = 0;
    std::string key_scratch;
    std::string other_scratch;
    {
        RecordFiller filler(lookup->table, distinct + 1, [&](std::uint32_t entry, std::uint32_t other) {
            const std::string_view key = name_text(dir, dir.files[entry], key_scratch);
            return ascii::iequals(name_text(dir, dir.files[other], other_scratch), key);
        });
        for (std::size_t i = 0; i < dir.files.size(); ++i) {
            const YubFile& file = dir.files[i];
            if (file.name_size > 0 && !starts.take(file.name_at)) continue;
            hashed_bytes += file.name_size;
            if (hashed_bytes > budget) {
                lookup->hashed = i;
                break;
            }
            filler.add(table_hash(name_text(dir, file, key_scratch), HashCase::FoldAscii), static_cast<std::uint32_t>(i));
        }
    }
    dir.lookup = std::move(lookup);
}

// `count` 8-byte values handed one by one to `take(i, value)`, through a small buffer: a table of
// millions of values is never held whole.
template <typename Take>
Status read_values(yub::Reader& reader, std::uint64_t count, Take&& take) {
    std::uint8_t buffer[4096];
    std::uint64_t i = 0;
    while (i < count) {
        const std::uint64_t batch = std::min<std::uint64_t>(count - i, sizeof buffer / 8);
        CORVALE_TRY_VOID(reader.read_exact(buffer, static_cast<std::size_t>(8 * batch)));
        for (std::uint64_t j = 0; j < batch; ++j, ++i) take(i, le::load_u64(buffer + 8 * j));
    }
    return {};
}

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

    // Name block. The name offsets are taken as they stream past, into the files themselves,
    // and each is judged at once; a bad one is reported where a reading of the whole table
    // would meet it, after the name bytes are read.
    const std::uint64_t k = CORVALE_TRY(yub::read_u64(reader));
    CORVALE_TRY_VOID(reader.skip(16));
    const std::uint64_t m = CORVALE_TRY(yub::read_u64(reader));
    CORVALE_TRY_VOID(skip_values(reader, 4));
    CORVALE_TRY_VOID(budget.take(16 * count + 8));  // name offsets and data starts
    if (8 * count > reader.remaining()) return fail(end_of_file());
    const std::uint64_t name_data_start = 64 + 8 * count;
    constexpr std::uint32_t kNoName = 0xFFFFFFFFu;  // the name starts before the name data
    dir.files.resize(count);
    std::optional<std::uint64_t> bad_offset;
    CORVALE_TRY_VOID(read_values(reader, count, [&](std::uint64_t i, std::uint64_t z) {
        YubFile& file = dir.files[i];
        if (m > UINT64_MAX - z || m + z > k) {
            if (!bad_offset) bad_offset = z;
            return;
        }
        const std::uint64_t pos = m + z;
        // Below 4 GiB whenever the name block passes the checks that follow.
        file.name_at = pos < name_data_start ? kNoName : static_cast<std::uint32_t>(pos - name_data_start);
    }));
    if (k < name_data_start) return fail(bad_pack("name block size too small: " + std::to_string(k)));
    if (k - name_data_start > reader.remaining()) return fail(end_of_file());
    CORVALE_TRY_VOID(budget.take(k - name_data_start));
    dir.name_bytes = CORVALE_TRY(yub::read_bytes(reader, k - name_data_start));
    if (bad_offset) return fail(bad_pack("name offset out of range: " + std::to_string(*bad_offset)));

    // Each name runs to the first NUL or the block's end. Files may share a position or nest
    // in one long run, so the ends are found in one pass over the distinct starts.
    const std::size_t block = dir.name_bytes.size();
    NameStarts starts(block);
    for (const YubFile& file : dir.files) {
        if (file.name_at != kNoName && file.name_at < block) starts.add(file.name_at);
    }
    std::size_t distinct = 0;
    {
        const std::vector<NameSpan> spans = starts.measure(dir.name_bytes);
        distinct = spans.size();
        for (YubFile& file : dir.files) {
            if (file.name_at == kNoName) {
                file.name_at = 0;
            } else if (file.name_at < block) {
                file.name_size = spans[starts.rank(file.name_at)].length();
            }
        }
    }
    build_lookup(dir, starts, distinct);

    // Spare block.
    const std::uint64_t d = CORVALE_TRY(yub::read_u64(reader));
    if (d < 8) return fail(bad_pack("spare block size too small: " + std::to_string(d)));
    CORVALE_TRY_VOID(reader.skip(d - 8));

    // Data block.
    CORVALE_TRY_VOID(skip_values(reader, 1));
    CORVALE_TRY_VOID(reader.skip(16));
    const std::uint64_t e = CORVALE_TRY(yub::read_u64(reader));
    CORVALE_TRY_VOID(skip_values(reader, 4));
    if (8 * (count + 1) > reader.remaining()) return fail(end_of_file());

    // Wrapping arithmetic is the format's own; a wrapped size simply fails the later read.
    const std::uint64_t base = h + t + k + d + e;
    std::uint64_t previous = 0;
    CORVALE_TRY_VOID(read_values(reader, count + 1, [&](std::uint64_t i, std::uint64_t start) {
        if (i > 0) dir.files[i - 1].size = start - previous;
        if (i < count) dir.files[i].offset = base + start;
        previous = start;
    }));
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

    YubIndex index;
    index.chunk_offsets.resize(static_cast<std::size_t>(folder_count));
    CORVALE_TRY_VOID(read_values(reader, index.chunk_offsets.size(),
                                 [&](std::uint64_t i, std::uint64_t offset) { index.chunk_offsets[i] = offset; }));

    // A chunk named again reads the same bytes again and parses to the same folder: share it.
    // Chunks cost far more of the budget than 32 bits can count.
    std::unordered_map<std::uint64_t, std::uint32_t> chunk_at;
    index.folders.reserve(index.chunk_offsets.size());
    for (const std::uint64_t offset : index.chunk_offsets) {
        const auto [it, fresh] = chunk_at.try_emplace(offset, static_cast<std::uint32_t>(index.chunks.size()));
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
    std::string scratch;
    std::size_t scan_from = 0;
    if (lookup) {
        const auto hit = lookup->table.find(table_hash(name, HashCase::FoldAscii), [&](std::uint32_t i) {
            return ascii::iequals(name_text(*this, files[i], scratch), name);
        });
        if (hit) return &files[*hit];
        scan_from = lookup->hashed;
    }
    // Every decoding takes at most four bytes per character and gives at least one, and drops at
    // most a three-byte order mark: stored names longer than this cannot decode to `name`.
    const std::uint64_t longest = 4 * static_cast<std::uint64_t>(name.size()) + 3;
    for (std::size_t i = scan_from; i < files.size(); ++i) {
        const YubFile& file = files[i];
        if (file.name_size > longest) continue;
        if (ascii::iequals(name_text(*this, file, scratch), name)) return &file;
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
