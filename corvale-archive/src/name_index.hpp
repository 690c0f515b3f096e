#pragma once

// Compact pieces for the indexes of packs whose names lie in one block of bytes (the picture
// pack's index, a platform-pack folder): where each name ends. A hostile index may hold tens of
// millions of entries whose names overlap in any way, so nothing here costs more than a bit a
// byte of the block or a word a distinct name, and every pass is linear in the block.
//
// Internal to the component.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvale/core/bytes.hpp"

namespace corvale::archive_detail {

// A name's length in its block and whether all its bytes are ASCII, in one word: names are
// found by their text, and only a name with a byte above 0x7F needs decoding to get it.
struct NameSpan {
    static constexpr std::uint32_t kNotAscii = 0x80000000u;
    static constexpr std::uint32_t kLengthMask = 0x7FFFFFFFu;

    std::uint32_t word = 0;

    std::uint32_t length() const { return word & kLengthMask; }
    bool ascii() const { return (word & kNotAscii) == 0; }
};

// The positions in a block where names start, a bit each, ranked so that every distinct start
// has a number: what a name ends at is worked out once per start, not once per entry naming it.
class NameStarts {
public:
    explicit NameStarts(std::size_t block_size);

    // Positions inside the block only (below block_size).
    void add(std::uint32_t at) { bits_[at >> 6] |= std::uint64_t{1} << (at & 63); }
    bool contains(std::uint32_t at) const { return (bits_[at >> 6] >> (at & 63)) & 1; }
    // Clears the start; true when it was set (the first of the entries that name it).
    bool take(std::uint32_t at) {
        const std::uint64_t bit = std::uint64_t{1} << (at & 63);
        const bool set = (bits_[at >> 6] & bit) != 0;
        bits_[at >> 6] &= ~bit;
        return set;
    }

    // For every distinct start, in rising order, the span of the name there: it runs to the
    // first NUL at or after it, or to the block's end. One backward pass over the block. Ranks
    // are valid until the first take().
    std::vector<NameSpan> measure(ByteView block);
    std::size_t rank(std::uint32_t at) const {
        const std::uint64_t below = bits_[at >> 6] & ((std::uint64_t{1} << (at & 63)) - 1);
        return ranks_[at >> 6] + static_cast<std::size_t>(std::popcount(below));
    }

private:
    std::vector<std::uint64_t> bits_;
    std::vector<std::uint32_t> ranks_;  // starts in the words before each word
};

}  // namespace corvale::archive_detail
