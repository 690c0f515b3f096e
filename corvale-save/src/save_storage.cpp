/*
 * Gives a storage default ways to fetch just the head of a file and to test for a sibling name,
 * both built on its read() and exists().
 */
#include "corvale/save/save_storage.hpp"

#include <algorithm>

namespace corvale {

std::size_t head_length(ByteView whole, const HeadLength& length) {
    std::size_t held = 0;
    for (;;) {
        // The callback sees a longer prefix each round, for example 0, 20, then 500 bytes. The
        // prefix grows strictly until the callback is satisfied or the data ends, so the loop
        // stops.
        const std::uint64_t wanted = length(whole.first(held));
        if (wanted <= held) return static_cast<std::size_t>(wanted);
        if (held == whole.size()) return held;
        held = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, whole.size()));
    }
}

Result<Bytes> SaveStorage::read_head(std::string_view name, std::uint64_t max_bytes, const HeadLength& length) const {
    Bytes bytes = CORVALE_TRY(read(name, max_bytes));
    bytes.resize(head_length(bytes, length));
    return bytes;
}

bool SaveStorage::name_taken(std::string_view name, std::string_view file_name) const {
    const std::size_t cut = name.find_last_of("\\/");
    const std::string_view folder = cut == std::string_view::npos ? std::string_view() : name.substr(0, cut + 1);
    return exists(std::string(folder) + std::string(file_name));
}

}  // namespace corvale
