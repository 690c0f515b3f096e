// Platform pack index: the header, folder chunks and the lookup by folder and file. The bytes are
// read through the file-backed reader the mount uses (its buffer refills and seeks), and through
// the reader over memory, and both must agree.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "corvale/archive/yub.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// One anonymous in-memory file for the whole run, rewritten for every input.
int pack_file() {
    static const int fd = memfd_create("iospack.yub", MFD_CLOEXEC);
    return fd;
}

bool write_pack(const std::uint8_t* data, std::size_t size) {
    const int fd = pack_file();
    if (fd < 0 || ftruncate(fd, 0) != 0) return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    corvale::yub::Reader memory = corvale::yub::Reader::from_memory(corvale::ByteView(data, size));
    const auto index = corvale::YubIndex::read(memory);

    check(write_pack(data, size));
    auto file = corvale::yub::Reader::open("/proc/self/fd/" + std::to_string(pack_file()));
    check(file.has_value());
    const auto from_file = corvale::YubIndex::read(*file);
    check(from_file.has_value() == index.has_value());

    if (!index) {
        const auto kind = index.error().kind();
        check(kind == corvale::EngineError::Kind::Io || index.error().format_kind() == "iospack.yub");
        check(from_file.error().display() == index.error().display());
        return 0;
    }
    check(index->folder_count() == index->chunk_offsets.size());
    check(from_file->folder_count() == index->folder_count());
    check(index->chunks.size() <= index->folder_count());
    std::size_t lookups = 0;
    for (std::size_t i = 0; i < index->folder_count(); ++i) {
        const corvale::YubDir& dir = index->folder(i);
        const corvale::YubDir& same = from_file->folder(i);
        check(dir.name == same.name && dir.files.size() == same.files.size() && dir.name_bytes == same.name_bytes);
        for (const corvale::YubFile& file_entry : dir.files) {
            check(file_entry.name_at + file_entry.name_size <= dir.name_bytes.size());
            if (++lookups > 256) return 0;
            // The first folder of that name answers, which may not be this one.
            const auto hit = index->find(dir.name, dir.file_name(file_entry));
            check(hit == from_file->find(dir.name, dir.file_name(file_entry)));
        }
    }
    return 0;
}
