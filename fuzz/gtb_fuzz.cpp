// Picture-pack index: parsing, entry sizes and lookups by name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corvale/archive/gpk.hpp"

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
    for (std::size_t i = 0; i < index->size(); ++i) {
        (void)index->data_offset(i);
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
