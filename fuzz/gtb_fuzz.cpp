// Picture-pack index: parsing, entry sizes and lookups by name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corvale/archive/gpk.hpp"
#include "corvale/archive/vfs.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

bool is_ascii(const std::string& text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const corvale::ByteView bytes(data, size);
    const auto index = corvale::GtbIndex::parse(bytes);
    if (!index) {
        check(index.error().format_kind() == "gtb");
        return 0;
    }
    check(!index->offsets64 || index->offsets64->size() == index->size());
    // Data files the size of the index, and far larger than any 32-bit offset: the range a read
    // would take always lies inside the file.
    const std::uint64_t data_sizes[] = {size, std::uint64_t{1} << 33, UINT64_MAX};
    for (std::size_t i = 0; i < index->size(); ++i) {
        (void)index->data_offset(i);
        for (const std::uint64_t data_size : data_sizes) {
            if (const auto range = corvale::vfs::pack_entry_range(*index, i, data_size)) {
                check(range->first <= data_size && range->second <= data_size - range->first);
                check(range->first == index->data_offset(i));
            }
        }
        check(index->entry_size(i).has_value() == (i + 1 < index->size()));
        // ASCII names are always found, by the binary search or the scan.
        if (i < 64) {
            const std::string name = index->name(i);
            if (is_ascii(name)) check(index->find(name).has_value());
        }
    }
    const std::string probe(reinterpret_cast<const char*>(data), size < 16 ? size : 16);
    if (const auto hit = index->find(probe)) check(*hit < index->size());
    return 0;
}
