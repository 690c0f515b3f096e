#pragma once

#include <cstdint>

namespace corvale {

// The key every hash table over game-file names starts its hashes from, drawn once a process.
// Game files are written before the engine runs, so a hostile one cannot know it and choose
// names that pile onto one slot or one run of a search array; with fixed hashes it could (they
// can be computed, and some run backwards), and every insert or lookup would walk the pile.
std::uint64_t table_hash_key();

}  // namespace corvale
