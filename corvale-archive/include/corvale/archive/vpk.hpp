#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "corvale/core/bytes.hpp"

namespace corvale {

// The table (".vtb") of a voice pack: 12-byte records of an 8-byte NUL-padded legacy name and a
// signed 32-bit offset into the ".vpk" data file. No header; trailing bytes are ignored.
struct VpkIndex {
    struct Record {
        std::array<std::uint8_t, 8> name{};
        std::int32_t offset = 0;
    };
    std::vector<Record> records;

    // The largest table read: 5.5 million clips, far above any voice folder.
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t{64} << 20;

    // Never fails: a table shorter than one record is empty.
    static VpkIndex parse(ByteView bytes);

    // First by the clip name's first 8 bytes ignoring ASCII case, then by the decoded names
    // lower-cased, so that clips with non-ASCII names are found too.
    std::optional<std::size_t> find(std::string_view clip) const;
};

}  // namespace corvale
