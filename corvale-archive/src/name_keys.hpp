#pragma once

// Keys and hashes of the voice tables' eight-byte names.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace corvale::archive_detail {

// The eight bytes with A-Z folded, read as one number.
inline std::uint64_t folded_key(const std::uint8_t* name8) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        std::uint8_t c = name8[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<std::uint8_t>(c + ('a' - 'A'));
        key |= std::uint64_t{c} << (8 * i);
    }
    return key;
}

// Up to eight bytes of text, NUL-padded, folded.
inline std::uint64_t folded_key(std::string_view text) {
    std::uint8_t name[8]{};
    std::memcpy(name, text.data(), std::min<std::size_t>(text.size(), 8));
    return folded_key(name);
}

inline std::uint64_t raw_key(const std::uint8_t* name8) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i) key |= std::uint64_t{name8[i]} << (8 * i);
    return key;
}

// A fixed non-linear mix: a table cannot pile distinct names onto the hash of one clip without
// searching for preimages of 40 and more bits.
inline std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

inline std::uint64_t text_hash(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : text) h = (h ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ull;
    return mix(h ^ text.size());
}

}  // namespace corvale::archive_detail
