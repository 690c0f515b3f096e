#include "corvale/archive/gpk.hpp"

#include <cstring>

#include "corvale/core/encoding.hpp"
#include "corvale/core/ascii.hpp"
#include "corvale/core/le.hpp"
#include "text_util.hpp"

namespace corvale {

using namespace archive_detail;

Result<GtbIndex> GtbIndex::parse(ByteView bytes) {
    const std::uint64_t length = bytes.size();
    if (length < 4) return fail(EngineError::invalid_format("gtb", "file too small"));
    const std::int32_t count = le::load_i32(bytes.data());
    if (count < 0) {
        return fail(EngineError::invalid_format("gtb", "negative file count: " + std::to_string(count)));
    }
    GtbIndex index;
    if (count == 0) return index;
    const std::uint64_t n = static_cast<std::uint64_t>(count);
    const std::uint64_t names_start = 4 + 8 * n;
    if (length < names_start) return fail(EngineError::invalid_format("gtb", "truncated index table"));

    index.names.reserve(n);
    index.offsets.reserve(n);
    // Names of a sound index lie side by side (at most tail-merged), so together they are about
    // as long as the file. Offsets that all point into one long unterminated run would otherwise
    // copy it once per entry: quadratic time and memory from a small file.
    const std::uint64_t name_budget = 4 * length + 65536;
    std::uint64_t name_bytes = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        index.offsets.push_back(le::load_u32(bytes.data() + 4 + 4 * n + 4 * i));
        const std::int32_t name_offset = le::load_i32(bytes.data() + 4 + 4 * i);
        std::string name;
        if (name_offset >= 0) {
            const std::uint64_t start = names_start + static_cast<std::uint64_t>(name_offset);
            if (start < length) {
                const auto* begin = bytes.data() + start;
                const auto* nul = static_cast<const std::uint8_t*>(std::memchr(begin, 0, length - start));
                const std::uint64_t size = nul ? static_cast<std::uint64_t>(nul - begin) : length - start;
                name_bytes += size;
                if (name_bytes > name_budget) return fail(EngineError::invalid_format("gtb", "overlapping names"));
                name = encoding::decode_auto(bytes.subspan(start, size));
            }
        }
        index.folded_names.try_emplace(ascii::lower(name), index.names.size());
        index.names.push_back(std::move(name));
    }

    static constexpr std::uint8_t kMarker[7] = {'o', 'v', 'e', 'r', '2', 'G', '!'};
    if (length >= 16 * n + 20) {
        bool trailer = true;
        for (std::uint64_t i = length - 16; i < length - 8; ++i) trailer = trailer && bytes[i] == 0;
        for (std::uint64_t i = 0; i < 7; ++i) trailer = trailer && bytes[length - 8 + i] == kMarker[i];
        if (trailer) {
            std::vector<std::uint64_t> wide;
            wide.reserve(n);
            const std::uint64_t table = length - 16 - 8 * n;
            for (std::uint64_t i = 0; i < n; ++i) wide.push_back(le::load_u64(bytes.data() + table + 8 * i));
            index.offsets64 = std::move(wide);
        }
    }
    return index;
}

std::uint64_t GtbIndex::data_offset(std::size_t i) const {
    if (offsets64) return (*offsets64)[i];
    return offsets[i] & 0x7FFFFFFFu;
}

std::optional<std::int64_t> GtbIndex::entry_size(std::size_t i) const {
    if (i + 1 >= names.size()) return std::nullopt;
    if (offsets64) return static_cast<std::int64_t>((*offsets64)[i + 1] - (*offsets64)[i]);
    return static_cast<std::int64_t>(offsets[i + 1] & 0x7FFFFFFFu) -
           static_cast<std::int64_t>(offsets[i] & 0x7FFFFFFFu);
}

std::optional<std::size_t> GtbIndex::find(std::string_view name) const {
    if (names.empty()) return std::nullopt;
    const std::string wanted = unicode_lower(name);
    std::size_t base = 0;
    std::size_t size = names.size();
    while (size > 1) {
        const std::size_t half = size / 2;
        const std::size_t mid = base + half;
        if (!(std::string_view(names[mid]) > std::string_view(wanted))) base = mid;
        size -= half;
    }
    if (names[base] == wanted) return base;
    // The first name equal ignoring ASCII case; `wanted` has no ASCII capitals left.
    if (!folded_names.empty()) {
        const auto it = folded_names.find(wanted);
        if (it == folded_names.end()) return std::nullopt;
        return it->second;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (ascii::iequals(names[i], wanted)) return i;
    }
    return std::nullopt;
}

}  // namespace corvale
