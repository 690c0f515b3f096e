#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace corvale {

// A HyperLogLog count of distinct keys from their 64-bit hashes, in 4 KiB whatever the count: a
// table for millions of keys is sized once, not grown and rehashed several times over, and a list
// of one key repeated millions of times takes a few slots, not millions. The hashes must be
// uniform (table_hash is).
class DistinctCount {
public:
    void add(std::uint64_t hash) {
        const std::size_t r = static_cast<std::size_t>(hash >> (64 - kRegisterBits));
        const std::uint64_t rest = (hash << kRegisterBits) | (std::uint64_t{1} << (kRegisterBits - 1));
        const auto rank = static_cast<std::uint8_t>(std::countl_zero(rest) + 1);
        if (rank > registers_[r]) registers_[r] = rank;
    }
    // A few per cent above the count, so that the usual error of the count costs no rehash.
    std::size_t estimate() const;

private:
    static constexpr unsigned kRegisterBits = 12;
    std::array<std::uint8_t, std::size_t{1} << kRegisterBits> registers_{};
};

}  // namespace corvale
