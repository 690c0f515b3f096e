// Voice-pack table: records and the clip lookup (byte-wise, then through the legacy decoder).
#include <cstddef>
#include <cstdint>
#include <string>

#include "corvale/archive/vfs.hpp"
#include "corvale/archive/vpk.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const corvale::VpkIndex index = corvale::VpkIndex::parse(corvale::ByteView(data, size));
    check(index.records.size() == size / 12);
    for (std::size_t i = 0; i < index.records.size() && i < 32; ++i) {
        const auto& name = index.records[i].name;
        std::size_t length = 0;
        while (length < 8 && name[length] != 0) ++length;
        bool padded = true;
        for (std::size_t j = length; j < 8; ++j) padded = padded && name[j] == 0;
        if (!padded) continue;
        // A NUL-padded name always finds a record (this one or an earlier equal one).
        const auto hit = index.find(std::string(reinterpret_cast<const char*>(name.data()), length));
        check(hit.has_value() && *hit <= i);
    }
    // The range a clip read takes lies inside data files of several sizes.
    const std::uint64_t data_sizes[] = {0, size, std::uint64_t{1} << 31, UINT64_MAX};
    for (std::size_t i = 0; i < index.records.size(); ++i) {
        for (const std::uint64_t data_size : data_sizes) {
            const auto range = corvale::vfs::voice_clip_range(index, i, data_size);
            const std::int64_t offset = index.records[i].offset;
            check(range.has_value() == (offset >= 0 && static_cast<std::uint64_t>(offset) <= data_size));
            if (range) check(range->first <= data_size && range->second <= data_size - range->first);
        }
    }
    const std::string probe(reinterpret_cast<const char*>(data), size < 10 ? size : 10);
    if (const auto hit = index.find(probe)) check(*hit < index.records.size());
    return 0;
}
