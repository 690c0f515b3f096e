#include "corvale/engine/name_index.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "corvale/core/ascii.hpp"
#include "corvale/core/table_hash.hpp"

namespace corvale {

std::uint64_t NameIndex::hash(std::string_view name) const {
    return table_hash(name, match_ == Match::IgnoreAsciiCase ? HashCase::FoldAscii : HashCase::Exact);
}

bool NameIndex::same(std::string_view a, std::string_view b) const {
    return match_ == Match::IgnoreAsciiCase ? ascii::iequals(a, b) : a == b;
}

void NameIndex::reset_slots(std::size_t distinct, std::size_t count) {
    const std::size_t slots = distinct + distinct / 3 + 16;
    table_ = RecordTable(slots / 10 * 9, count, slots);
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
