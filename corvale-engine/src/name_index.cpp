/*
 * Hashes and compares names under one match setting, so that names equal under it also hash alike,
 * and sizes the slot table.
 */
#include "corvale/engine/name_index.hpp"

#include <algorithm>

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
    // 300 distinct names give 300 + 100 + 16 = 416 slots.
    const std::size_t slots = distinct + distinct / 3 + 16;
    table_ = RecordTable(slots / 10 * 9, count, slots);
}

}  // namespace corvale
