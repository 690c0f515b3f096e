#include "corvale/engine/name_index.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "corvale/core/ascii.hpp"
#include "corvale/core/table_hash.hpp"

namespace corvale {

std::uint64_t NameIndex::hash(std::string_view name) const {
    // FNV-1a over the compared form of each byte, finished so that both halves mix every byte:
    // the low half places a name, the high half gives its tag and its estimate register.
    std::uint64_t h = 14695981039346656037ull ^ table_hash_key();
    if (match_ == Match::IgnoreAsciiCase) {
        for (const char c : name) {
            h ^= static_cast<unsigned char>(ascii::lower(c));
            h *= 1099511628211ull;
        }
    } else {
        for (const char c : name) {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ull;
        }
    }
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h;
}

bool NameIndex::same(std::string_view a, std::string_view b) const {
    return match_ == Match::IgnoreAsciiCase ? ascii::iequals(a, b) : a == b;
}

void NameIndex::set_width(std::size_t count) {
    // Entry numbers are stored plus one, so `count` itself must fit; the bits left carry the tag.
    entry_bits_ = std::max(1u, static_cast<unsigned>(std::bit_width(static_cast<std::uint64_t>(count))));
    if (entry_bits_ >= 32) {
        entry_bits_ = 32;
        tag_bits_ = 0;
        entry_mask_ = 0xFFFFFFFFu;
        return;
    }
    tag_bits_ = 32 - entry_bits_;
    entry_mask_ = (std::uint32_t{1} << entry_bits_) - 1;
}

void NameIndex::reset_slots(std::size_t distinct) {
    slots_.assign(distinct + distinct / 3 + 16, 0);
}

std::size_t NameIndex::estimate_from_registers(const std::vector<std::uint8_t>& registers) {
    const double m = static_cast<double>(registers.size());
    double sum = 0;
    std::size_t zeros = 0;
    for (const std::uint8_t r : registers) {
        sum += std::ldexp(1.0, -static_cast<int>(r));
        if (r == 0) ++zeros;
    }
    double estimate = 0.7213 / (1.0 + 1.079 / m) * m * m / sum;
    if (estimate <= 2.5 * m && zeros != 0) estimate = m * std::log(m / static_cast<double>(zeros));
    // A few per cent above the count, so that the usual error of the count costs no rehash.
    return static_cast<std::size_t>(estimate * 1.05) + 1;
}

}  // namespace corvale
