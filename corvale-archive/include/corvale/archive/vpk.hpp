#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "corvale/archive/hashed_records.hpp"
#include "corvale/core/bytes.hpp"

namespace corvale {

// The table (".vtb") of a voice pack: 12-byte records of an 8-byte NUL-padded legacy name and a
// signed 32-bit offset into the ".vpk" data file. No header; trailing bytes are ignored.
//
// The table's own bytes are kept as its records, and two sorted arrays of record numbers find a
// clip: a table of millions of clips costs about its own size again, not a string per record, and
// a lookup that misses costs a binary search, not a walk that decodes every name.
struct VpkIndex {
    struct Record {
        std::array<std::uint8_t, 8> name{};
        std::int32_t offset = 0;
    };
    // The records, read from the table's bytes as they are asked for.
    class Records {
    public:
        std::size_t size() const { return count_; }
        bool empty() const { return count_ == 0; }
        Record operator[](std::size_t i) const;
        const std::uint8_t* name(std::size_t i) const { return bytes_->data() + 12 * i; }
        // The table's bytes, which another reading of the same file may share.
        const std::shared_ptr<const Bytes>& bytes() const { return bytes_; }

    private:
        friend struct VpkIndex;
        std::shared_ptr<const Bytes> bytes_;
        std::size_t count_ = 0;
    };
    Records records;

    // The largest table read: 5.5 million clips, far above any voice folder.
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t{64} << 20;

    // Never fails: a table shorter than one record is empty. The second form keeps the bytes it
    // is given instead of a copy.
    static VpkIndex parse(ByteView bytes);
    static VpkIndex parse(std::shared_ptr<const Bytes> bytes);

    // First by the clip name's first 8 bytes ignoring ASCII case, then by the decoded names
    // lower-cased, so that clips with non-ASCII names are found too.
    std::optional<std::size_t> find(std::string_view clip) const;

    // The heap the search arrays hold (the table's bytes apart).
    std::size_t index_bytes() const;

private:
    struct Decoded;
    // The decoded search over every candidate, made on the first search that needs it.
    const HashedRecords& all_decoded() const;

    // By the folded eight bytes, the first record of each.
    HashedRecords by_name_;
    // The records whose decoded name can differ from their folded bytes (a byte above 0x7F, or
    // bytes after the name's NUL), the first of each distinct eight bytes: the candidates of the
    // decoded search, by the lower-cased decoded name; each is decoded again when a lookup looks
    // at it. Clip names are ASCII as a rule, and only a name whose high bytes may all read as
    // ASCII can match one: those are hashed at once. The rest, which a table of millions of
    // legacy names is made of, only when a name of other characters is looked for.
    HashedRecords ascii_decoded_;
    std::vector<bool> candidates_;
    std::shared_ptr<Decoded> decoded_;
};

}  // namespace corvale
