#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/core/bytes.hpp"
#include "corvale/core/result.hpp"

namespace corvale {

// The index (".gtb") of a picture pack; the pictures themselves lie in the ".gpk" data file
// beside it, at the data offsets given here. Parsed once at mount and read only afterwards.
//
// Layout: i32 count N, N i32 name offsets (relative to the name area), N u32 data offsets (bit 31
// is not part of the offset), then the NUL-terminated names. Packs over 2 GiB append N u64 data
// offsets followed by 8 zero bytes, "over2G!" and one byte of any value.
struct GtbIndex {
    // The largest index file read: millions of entries, far above any pack.
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t{256} << 20;

    std::optional<std::vector<std::uint64_t>> offsets64;

    // Errors: InvalidFormat "gtb": "file too small", "negative file count: {}",
    // "truncated index table". Entries may share names, or point into one another's names.
    // The index keeps the file's bytes: handing it the buffer saves a copy of them.
    static Result<GtbIndex> parse(ByteView bytes);
    static Result<GtbIndex> parse(Bytes&& bytes);

    std::size_t size() const { return count_; }
    // Entry i's 32-bit data offset as stored, bit 31 included.
    std::uint32_t stored_offset(std::size_t i) const;
    // Entry i's name, decoded; and all of them in entry order.
    std::string name(std::size_t i) const;
    std::vector<std::string> names() const;

    // Entry i's data offset: the 64-bit one when present, else the 32-bit one without bit 31.
    std::uint64_t data_offset(std::size_t i) const;

    // Distance to the next entry's offset (negative when the next one lies before it); none for
    // the last entry.
    std::optional<std::int64_t> entry_size(std::size_t i) const;

    // Binary search for indexes stored sorted in lower case, then the first entry equal
    // ignoring ASCII case.
    std::optional<std::size_t> find(std::string_view name) const;

private:
    // The index file itself, with a few bytes an entry beside it: where each name ends, and a
    // hash of entry numbers by name. Nothing is kept per name, so entries that share or nest
    // names cost no more than others. Shared by copies of the index, never changed after parse.
    struct Names;
    std::shared_ptr<const Names> names_;
    std::size_t count_ = 0;
};

}  // namespace corvale
