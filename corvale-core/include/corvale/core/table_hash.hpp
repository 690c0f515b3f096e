#pragma once

#include <cstdint>
#include <string_view>

#include "corvale/core/ascii.hpp"

namespace corvale {

// The key every hash table over game-file names starts its hashes from, drawn once a process.
// Game files are written before the engine runs, so a hostile one cannot know it and choose
// names that pile onto one slot or one run of a search array; with fixed hashes it could (they
// can be computed, and some run backwards), and every insert or lookup would walk the pile.
std::uint64_t table_hash_key();

// Whether names that differ only in the case of A-Z hash alike.
enum class HashCase : std::uint8_t { Exact, FoldAscii };

namespace table_hash_detail {
// A non-linear finish in which every bit of the result depends on every bit of the word.
inline std::uint64_t finish(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}
}  // namespace table_hash_detail

// The hash of a 64-bit key (eight bytes of a name read as one number, say) under the process's
// key. A table may take its slot from the low bits and a tag or a sort order from the high ones.
inline std::uint64_t table_hash(std::uint64_t key) { return table_hash_detail::finish(key ^ table_hash_key()); }

// The hash of a text under the process's key: FNV-1a from a keyed start, whose weakly mixed low
// bits the finish spreads. The key enters first, so texts chosen to collide under one start do
// not collide under another.
inline std::uint64_t table_hash(std::string_view text, HashCase match = HashCase::Exact) {
    std::uint64_t h = 0xcbf29ce484222325ull ^ table_hash_key();
    if (match == HashCase::FoldAscii) {
        for (const char c : text) h = (h ^ static_cast<std::uint8_t>(ascii::lower(c))) * 0x100000001b3ull;
    } else {
        for (const char c : text) h = (h ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ull;
    }
    return table_hash_detail::finish(h ^ text.size());
}

}  // namespace corvale
