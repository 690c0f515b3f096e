// Platform pack index: the header, folder chunks and the lookup by folder and file. The bytes are
// read through the file-backed reader the mount uses (its buffer refills and seeks), and through
// the reader over memory, and both must agree; and with a plain reading kept here (whole tables
// read at once, every lookup a walk over a folder's files), which must agree with them too.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "corvale/archive/yub.hpp"
#include "corvale/core/ascii.hpp"
#include "corvale/core/encoding.hpp"
#include "corvale/core/le.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// One anonymous in-memory file for the whole run, rewritten for every input.
int pack_file() {
    // Created on the first call and kept for the process. If creation fails, the negative
    // descriptor is kept too, and write_pack reports failure for each input.
    static const int fd = memfd_create("iospack.yub", MFD_CLOEXEC);
    return fd;
}

// Replaces the file's whole content. Truncating to zero first matters because a longer earlier
// input would otherwise leave its tail behind the new bytes.
bool write_pack(const std::uint8_t* data, std::size_t size) {
    const int fd = pack_file();
    if (fd < 0 || ftruncate(fd, 0) != 0) return false;
    std::size_t done = 0;
    while (done < size) {
        // pwrite may store fewer bytes than asked, so the loop continues from the count done. A
        // result of zero counts as failure, since retrying it could loop for ever.
        const ssize_t wrote = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}


// ---- the plain reading ----

corvale::EngineError bad_pack(std::string message) {
    // The wording of these errors is part of the check: the entry point compares the displayed
    // text with the one from YubIndex, so a message changed on one side must change on the other.
    return corvale::EngineError::invalid_format("iospack.yub", std::move(message));
}

corvale::EngineError end_of_file() { return corvale::EngineError::io("failed to fill whole buffer"); }

// The name is a range within the folder's name_bytes, and offset counts from the start of the
// chunk. A file whose name offset falls before the name data keeps the zeros, which read as an
// empty name.
struct PlainFile {
    std::uint64_t name_at = 0;
    std::uint64_t name_size = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

struct PlainDir {
    std::string name;
    std::vector<PlainFile> files;
    corvale::Bytes name_bytes;

    std::string file_name(const PlainFile& file) const {
        return corvale::encoding::decode_auto(corvale::ByteView(name_bytes).subspan(file.name_at, file.name_size));
    }
    // Decodes each name in turn and returns the first match ignoring ASCII case, so among
    // duplicate names the earliest file wins. The pointer refers into files and lasts as long as
    // that vector is unchanged.
    const PlainFile* find_file(std::string_view name) const {
        for (const PlainFile& file : files) {
            if (corvale::ascii::iequals(file_name(file), name)) return &file;
        }
        return nullptr;
    }
};

// Both vectors have one element per entry of the pack's folder table, in table order; find relies
// on them sharing an index.
struct Plain {
    std::vector<PlainDir> folders;  // one per chunk offset
    std::vector<std::uint64_t> chunk_offsets;

    std::optional<std::pair<std::uint64_t, std::uint64_t>> find(std::string_view folder, std::string_view file) const {
        for (std::size_t i = 0; i < folders.size(); ++i) {
            if (corvale::ascii::lower(folders[i].name) != corvale::ascii::lower(folder)) continue;
            const PlainFile* entry = folders[i].find_file(file);
            // The first folder with the right name settles the answer. A later folder of the same
            // name is not tried, even if it holds the file.
            if (!entry) return std::nullopt;
            return std::pair{chunk_offsets[i] + entry->offset, entry->size};
        }
        return std::nullopt;
    }
};

// A statement expression (a GNU extension): it yields the value on success, and on failure returns
// the error from the enclosing function, so it fits only functions that return a Result or Status.
#define PLAIN_TRY(expr)                                        \
    ({                                                         \
        auto plain_result = (expr);                            \
        if (!plain_result) return corvale::fail(std::move(plain_result.error())); \
        std::move(*plain_result);                              \
    })
#define PLAIN_TRY_VOID(expr)                                   \
    do {                                                       \
        auto plain_status = (expr);                            \
        if (!plain_status) return corvale::fail(std::move(plain_status.error())); \
    } while (0)

// One allowance covers the folder table and every distinct chunk of a pack. Comparing before
// subtracting keeps left from wrapping below zero.
struct Budget {
    std::uint64_t left = corvale::YubIndex::kMaxTableBytes;
    corvale::Status take(std::uint64_t bytes) {
        if (bytes > left) {
            return corvale::fail(bad_pack("index tables larger than " + std::to_string(corvale::YubIndex::kMaxTableBytes) + " bytes"));
        }
        left -= bytes;
        return {};
    }
};

// Expects the reader at the chunk's first byte and reads forward through five blocks whose sizes
// are h, t, k, d and e. The order of the checks matters, because a chunk with several errors must
// report the same one as YubIndex.
corvale::Result<PlainDir> plain_chunk(corvale::yub::Reader& reader, Budget& budget) {
    using corvale::yub::read_bytes;
    using corvale::yub::read_u64;
    // The fixed parts of the five blocks, charged together: for the first, 8 + 24 + 8 + 56 = 96
    // bytes are read below.
    PLAIN_TRY_VOID(budget.take(96 + 128 + 64 + 8 + 64));
    const std::uint64_t h = PLAIN_TRY(read_u64(reader));
    PLAIN_TRY_VOID(reader.skip(24));
    const auto signed_count = static_cast<std::int64_t>(PLAIN_TRY(read_u64(reader)));
    if (signed_count < 0) return corvale::fail(bad_pack("negative file count: " + std::to_string(signed_count)));
    const auto count = static_cast<std::uint64_t>(signed_count);
    // Each file needs at least 16 bytes, a name offset and a start. Dividing rather than
    // multiplying avoids overflow, and it bounds the allocations below: with 160 bytes left, at
    // most 10 files pass.
    if (count > reader.remaining() / 16) return corvale::fail(end_of_file());
    PLAIN_TRY_VOID(reader.skip(56));
    const std::uint64_t t = PLAIN_TRY(read_u64(reader));
    if (t < 128) return corvale::fail(bad_pack("info block size too small: " + std::to_string(t)));
    PLAIN_TRY_VOID(reader.skip(56));
    std::uint8_t raw_name[64];
    PLAIN_TRY_VOID(reader.read_exact(raw_name, sizeof raw_name));
    PLAIN_TRY_VOID(reader.skip(t - 128));
    PlainDir dir;
    dir.name = corvale::encoding::decode_auto(corvale::ByteView(raw_name, std::find(raw_name, raw_name + 64, 0) - raw_name));
    const std::uint64_t k = PLAIN_TRY(read_u64(reader));
    PLAIN_TRY_VOID(reader.skip(16));
    const std::uint64_t m = PLAIN_TRY(read_u64(reader));
    PLAIN_TRY_VOID(reader.skip(32));
    // Name offsets take 8 * count bytes and the starts 8 * (count + 1), which together make 16 *
    // count + 8.
    PLAIN_TRY_VOID(budget.take(16 * count + 8));
    const corvale::Bytes name_offsets = PLAIN_TRY(read_bytes(reader, 8 * count));
    // Measured from the start of the name block: its 64 fixed bytes, then the offset table. Three
    // files put the first name byte at 88.
    const std::uint64_t name_data_start = 64 + 8 * count;
    if (k < name_data_start) return corvale::fail(bad_pack("name block size too small: " + std::to_string(k)));
    if (k - name_data_start > reader.remaining()) return corvale::fail(end_of_file());
    PLAIN_TRY_VOID(budget.take(k - name_data_start));
    dir.name_bytes = PLAIN_TRY(read_bytes(reader, k - name_data_start));
    dir.files.resize(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t z = corvale::le::load_u64(name_offsets.data() + 8 * i);
        // Tested before the addition, since a wrapped m + z could look like a valid small offset.
        if (m > UINT64_MAX - z) return corvale::fail(bad_pack("name offset out of range: " + std::to_string(z)));
        if (m + z < name_data_start) continue;
        // Equality is allowed and gives an empty name at the very end, which is why the memchr
        // below is skipped when nothing is left.
        if (m + z > k) return corvale::fail(bad_pack("name offset out of range: " + std::to_string(z)));
        // Turns a block offset into an index in name_bytes: with three files, m = 88 and z = 5
        // give 93 - 88 = 5.
        const std::uint64_t at = m + z - name_data_start;
        const std::uint64_t left = dir.name_bytes.size() - at;
        const auto* begin = dir.name_bytes.data() + at;
        const void* nul = left == 0 ? nullptr : std::memchr(begin, 0, left);
        dir.files[i].name_at = at;
        dir.files[i].name_size = nul ? static_cast<const std::uint8_t*>(nul) - begin : left;
    }
    const std::uint64_t d = PLAIN_TRY(read_u64(reader));
    if (d < 8) return corvale::fail(bad_pack("spare block size too small: " + std::to_string(d)));
    PLAIN_TRY_VOID(reader.skip(d - 8));
    PLAIN_TRY_VOID(reader.skip(24));
    const std::uint64_t e = PLAIN_TRY(read_u64(reader));
    PLAIN_TRY_VOID(reader.skip(32));
    // One start more than there are files, so each size is the gap to the next start: 0, 100, 250
    // give sizes 100 and 150. A descending pair wraps as unsigned arithmetic does.
    const corvale::Bytes starts = PLAIN_TRY(read_bytes(reader, 8 * (count + 1)));
    const std::uint64_t base = h + t + k + d + e;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t start = corvale::le::load_u64(starts.data() + 8 * i);
        dir.files[i].offset = base + start;
        dir.files[i].size = corvale::le::load_u64(starts.data() + 8 * (i + 1)) - start;
    }
    return dir;
}

corvale::Result<Plain> plain_read(corvale::yub::Reader& reader) {
    const auto header_size = static_cast<std::int64_t>(PLAIN_TRY(corvale::yub::read_u64(reader)));
    if (header_size < 64) return corvale::fail(bad_pack("header size too small: " + std::to_string(header_size)));
    PLAIN_TRY_VOID(reader.skip(16));
    const auto folder_count = static_cast<std::int64_t>(PLAIN_TRY(corvale::yub::read_u64(reader)));
    if (folder_count < 0) return corvale::fail(bad_pack("negative folder count: " + std::to_string(folder_count)));
    PLAIN_TRY_VOID(reader.skip(32));
    if (static_cast<std::uint64_t>(folder_count) > reader.remaining() / 8) return corvale::fail(end_of_file());
    Budget budget;
    PLAIN_TRY_VOID(budget.take(8 * static_cast<std::uint64_t>(folder_count)));
    const corvale::Bytes table = PLAIN_TRY(corvale::yub::read_bytes(reader, 8 * static_cast<std::uint64_t>(folder_count)));
    Plain plain;
    // Maps a chunk offset to the first folder read from it. For offsets 64, 900, 64 the third
    // folder is a copy of the first, with no second read and no further charge to the budget.
    std::map<std::uint64_t, std::size_t> seen;
    for (std::size_t i = 0; i < table.size(); i += 8) {
        const std::uint64_t offset = corvale::le::load_u64(table.data() + i);
        plain.chunk_offsets.push_back(offset);
        if (const auto it = seen.find(offset); it != seen.end()) {
            plain.folders.push_back(plain.folders[it->second]);
            continue;
        }
        PLAIN_TRY_VOID(reader.seek(offset));
        // Recorded before the push, while the size still equals the index the new folder will get.
        // If the chunk fails, the whole read fails and the map goes with it.
        seen.emplace(offset, plain.folders.size());
        plain.folders.push_back(PLAIN_TRY(plain_chunk(reader, budget)));
    }
    return plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    corvale::yub::Reader memory = corvale::yub::Reader::from_memory(corvale::ByteView(data, size));
    const auto index = corvale::YubIndex::read(memory);

    check(write_pack(data, size));
    // Opening the descriptor through /proc gives the reader its own file position, and it lets one
    // in-memory file serve a reader that wants a path.
    auto file = corvale::yub::Reader::open("/proc/self/fd/" + std::to_string(pack_file()));
    check(file.has_value());
    const auto from_file = corvale::YubIndex::read(*file);
    check(from_file.has_value() == index.has_value());
    corvale::yub::Reader plain_memory = corvale::yub::Reader::from_memory(corvale::ByteView(data, size));
    const auto plain = plain_read(plain_memory);
    check(plain.has_value() == index.has_value());

    if (!index) {
        const auto kind = index.error().kind();
        check(kind == corvale::EngineError::Kind::Io || index.error().format_kind() == "iospack.yub");
        // Success or failure was matched above, so the errors exist here; the three readings must
        // also agree on the text.
        check(from_file.error().display() == index.error().display());
        check(plain.error().display() == index.error().display());
        return 0;
    }
    check(index->folder_count() == index->chunk_offsets.size());
    check(from_file->folder_count() == index->folder_count());
    check(index->chunks.size() <= index->folder_count());
    std::size_t lookups = 0;
    check(plain->folders.size() == index->folder_count() && plain->chunk_offsets == index->chunk_offsets);
    for (std::size_t i = 0; i < index->folder_count(); ++i) {
        const corvale::YubDir& dir = index->folder(i);
        const corvale::YubDir& same = from_file->folder(i);
        const PlainDir& simple = plain->folders[i];
        check(dir.name == simple.name && dir.name_bytes == simple.name_bytes && dir.files.size() == simple.files.size());
        for (std::size_t f = 0; f < dir.files.size(); ++f) {
            const corvale::YubFile& a = dir.files[f];
            const PlainFile& b = simple.files[f];
            check(a.name_at == b.name_at && a.name_size == b.name_size && a.offset == b.offset && a.size == b.size);
        }
        check(dir.name == same.name && dir.files.size() == same.files.size() && dir.name_bytes == same.name_bytes);
        for (const corvale::YubFile& file_entry : dir.files) {
            check(file_entry.name_at + file_entry.name_size <= dir.name_bytes.size());
            // The plain lookup decodes names as it walks, so cost grows with the square of a
            // folder's files. The limit counts files over all folders and ends the whole run,
            // including the comparison of later folders.
            if (++lookups > 256) return 0;
            // The first folder of that name answers, which may not be this one.
            const std::string name = dir.file_name(file_entry);
            const auto hit = index->find(dir.name, name);
            check(hit == from_file->find(dir.name, name));
            check(hit == plain->find(dir.name, name));
            std::string upper = name;
            // Changes ASCII letters alone, matching the case rule of the lookup; bytes above 0x7F
            // stay as they are.
            for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
            check(index->find(dir.name, upper) == plain->find(dir.name, upper));
            check(index->find(dir.name, name + "x") == plain->find(dir.name, name + "x"));
        }
    }
    return 0;
}
