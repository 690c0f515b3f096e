// Platform pack index: the header, folder chunks and the lookup by folder and file.
#include <cstddef>
#include <cstdint>

#include "corvale/archive/yub.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    corvale::yub::Reader reader = corvale::yub::Reader::from_memory(corvale::ByteView(data, size));
    const auto index = corvale::YubIndex::read(reader);
    if (!index) {
        const auto kind = index.error().kind();
        check(kind == corvale::EngineError::Kind::Io || index.error().format_kind() == "iospack.yub");
        return 0;
    }
    check(index->folders.size() == index->chunk_offsets.size());
    std::size_t lookups = 0;
    for (const corvale::YubDir& dir : index->folders) {
        for (const corvale::YubFile& file : dir.files) {
            if (++lookups > 256) return 0;
            // The first folder of that name answers, which may not be this one.
            (void)index->find(dir.name, file.name);
        }
    }
    return 0;
}
