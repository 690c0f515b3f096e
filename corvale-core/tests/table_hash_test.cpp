#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "corvale/core/table_hash.hpp"

namespace corvale {
namespace {

// The hash without the process's key, run backwards: what a hostile table's author can compute.
std::uint64_t inverse_mod_2_64(std::uint64_t a) {
    std::uint64_t x = a;  // right to 3 bits for odd a; each step doubles the bits
    for (int i = 0; i < 5; ++i) x *= 2 - a * x;
    return x;
}
std::uint64_t unmix_without_key(std::uint64_t h) {
    const auto unshift = [](std::uint64_t v) { return v ^ (v >> 33); };  // its own inverse
    h = unshift(h);
    h *= inverse_mod_2_64(0xc4ceb9fe1a85ec53ull);
    h = unshift(h);
    h *= inverse_mod_2_64(0xff51afd7ed558ccdull);
    return unshift(h);
}

// Keys made to share every hash bit a search array keeps under a fixed mix must scatter under
// the table hash, or dropping repeats and each lookup walk all of them.
TEST(TableHash, KeysChosenToCollideUnderAFixedMixScatter) {
    constexpr unsigned kKeptBits = 41;  // the search arrays keep the top 41 bits of a hash
    constexpr int kNames = 4096;
    std::set<std::uint64_t> kept;
    for (int i = 0; i < kNames; ++i) {
        const std::uint64_t wanted = (0x5A5A5A5A5A5Aull << (64 - kKeptBits)) | static_cast<std::uint64_t>(i);
        kept.insert(table_hash(unmix_without_key(wanted)) >> (64 - kKeptBits));
    }
    EXPECT_GT(kept.size(), static_cast<std::size_t>(kNames - 4));
}

}  // namespace
}  // namespace corvale
