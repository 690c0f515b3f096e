#pragma once

// Keys of the voice tables' eight-byte names.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "corvale/core/le.hpp"

namespace corvale::archive_detail {

// Eight bytes read as one number, A-Z folded a byte at a time without a loop: a table at its cap
// folds millions of names.
inline std::uint64_t fold_word(std::uint64_t x) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    const std::uint64_t low7 = x & (0x7F * kOnes);
    const std::uint64_t from_a = low7 + (0x80 - 'A') * kOnes;      // top bit: at least 'A'
    const std::uint64_t past_z = low7 + (0x80 - 'Z' - 1) * kOnes;  // top bit: past 'Z'
    const std::uint64_t upper = from_a & ~past_z & ~x & (0x80 * kOnes);
    return x | (upper >> 2);  // 0x80 >> 2 is the case bit
}

// The eight bytes with A-Z folded, read as one number.
inline std::uint64_t folded_key(const std::uint8_t* name8) { return fold_word(le::load_u64(name8)); }

// Up to eight bytes of text, NUL-padded, folded.
inline std::uint64_t folded_key(std::string_view text) {
    std::uint8_t name[8]{};
    std::memcpy(name, text.data(), std::min<std::size_t>(text.size(), 8));
    return folded_key(name);
}

inline std::uint64_t raw_key(const std::uint8_t* name8) { return le::load_u64(name8); }

// Bytes of a word before its first NUL byte (8 when it has none).
inline std::size_t length_before_nul(std::uint64_t x) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    // The lowest flagged byte is the first NUL; a flag above it may be false.
    const std::uint64_t zero = (x - kOnes) & ~x & (0x80 * kOnes);
    return zero == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(zero)) / 8;
}

// The word's first `length` bytes, the rest zero.
inline std::uint64_t first_bytes(std::uint64_t x, std::size_t length) {
    return length >= 8 ? x : x & ((std::uint64_t{1} << (8 * length)) - 1);
}

inline bool all_ascii(std::uint64_t x) { return (x & 0x8080808080808080ull) == 0; }

}  // namespace corvale::archive_detail
