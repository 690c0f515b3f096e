#include "corvale/archive/vpk.hpp"

#include <algorithm>
#include <string>

#include "corvale/core/encoding.hpp"
#include "corvale/core/ascii.hpp"
#include "corvale/core/le.hpp"
#include "text_util.hpp"

namespace corvale {

using namespace archive_detail;

VpkIndex VpkIndex::parse(ByteView bytes) {
    VpkIndex index;
    const std::size_t count = bytes.size() / 12;
    index.records.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        Record record;
        std::copy_n(bytes.data() + 12 * k, 8, record.name.begin());
        record.offset = le::load_i32(bytes.data() + 12 * k + 8);
        index.records.push_back(record);
    }
    return index;
}

std::optional<std::size_t> VpkIndex::find(std::string_view clip) const {
    std::array<std::uint8_t, 8> key{};
    std::copy_n(clip.begin(), std::min<std::size_t>(clip.size(), 8), key.begin());
    for (std::size_t i = 0; i < records.size(); ++i) {
        bool same = true;
        for (std::size_t j = 0; j < 8 && same; ++j) {
            same = ascii::lower(static_cast<char>(records[i].name[j])) == ascii::lower(static_cast<char>(key[j]));
        }
        if (same) return i;
    }
    const std::string wanted = unicode_lower(clip);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string decoded = encoding::decode_auto(ByteView(records[i].name));
        if (unicode_lower(decoded) == wanted) return i;
    }
    return std::nullopt;
}

}  // namespace corvale
