#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace corvale {

// A search array for a table of records: one 64-bit word per record, a hash of the record's key in
// the high bits and the record's number in the low ones, sorted. A table of millions of records is
// searched without a string or a key copy per record: the key is read again from the table's
// bytes for the few records a lookup looks at, and the first (lowest) record of a key answers.
class HashedRecords {
public:
    // For tables of up to `records` records (a table at its cap has fewer than 2^23).
    explicit HashedRecords(std::size_t records = 0)
        : bits_(std::max(23u, static_cast<unsigned>(std::bit_width(records)))) {}

    void reserve(std::size_t n) { words_.reserve(n); }
    void add(std::uint64_t hash, std::uint32_t record) { words_.push_back(((hash >> bits_) << bits_) | record); }
    std::size_t size() const { return words_.size(); }
    std::size_t heap_bytes() const { return words_.capacity() * sizeof(std::uint64_t); }
    std::uint32_t record(std::size_t i) const { return static_cast<std::uint32_t>(words_[i] & low_mask()); }

    void sort() { std::sort(words_.begin(), words_.end()); }

    // Sorts, then keeps only the first record of each key (`key_of(record)`); records of a key
    // share its hash, so only those of one hash are compared. `touch(record)` is told of records
    // a little before their keys are asked for, to fetch them early; `dropped(record, first)` of
    // each record left out, with the first record of its key.
    template <typename KeyOf, typename Touch, typename Dropped>
    void keep_first_of_each(KeyOf key_of, Touch touch, Dropped dropped) {
        sort();
        std::size_t out = 0;
        std::vector<std::pair<std::uint64_t, std::uint32_t>> kept;  // key, record
        for (std::size_t begin = 0; begin < words_.size();) {
            std::size_t end = begin + 1;
            while (end < words_.size() && high(words_[end]) == high(words_[begin])) ++end;
            if (end - begin == 1) {
                words_[out++] = words_[begin];
                begin = end;
                continue;
            }
            kept.clear();
            for (std::size_t k = begin; k < end; ++k) {
                // A long run is one name many times over, its records far apart in the table.
                if (k + 16 < end) touch(static_cast<std::uint32_t>(words_[k + 16] & low_mask()));
                const auto r = static_cast<std::uint32_t>(words_[k] & low_mask());
                const std::uint64_t key = key_of(r);
                const auto same = std::find_if(kept.begin(), kept.end(), [&](const auto& e) { return e.first == key; });
                if (same != kept.end()) {
                    dropped(r, same->second);
                    continue;
                }
                kept.emplace_back(key, r);
                words_[out++] = words_[k];
            }
            begin = end;
        }
        words_.resize(out);
        if (out < words_.capacity() / 2) words_.shrink_to_fit();
    }
    template <typename KeyOf, typename Touch>
    void keep_first_of_each(KeyOf key_of, Touch touch) {
        keep_first_of_each(key_of, touch, [](std::uint32_t, std::uint32_t) {});
    }

    // The first record of this hash, in record order, that `match` accepts and that lies before
    // `before`.
    template <typename Match>
    std::optional<std::uint32_t> first(std::uint64_t hash, Match match,
                                       std::uint64_t before = UINT64_MAX) const {
        const std::uint64_t wanted = hash >> bits_;
        for (auto it = std::lower_bound(words_.begin(), words_.end(), wanted << bits_);
             it != words_.end() && high(*it) == wanted; ++it) {
            const auto r = static_cast<std::uint32_t>(*it & low_mask());
            if (r >= before) break;
            if (match(r)) return r;
        }
        return std::nullopt;
    }

private:
    std::uint64_t low_mask() const { return (std::uint64_t{1} << bits_) - 1; }
    std::uint64_t high(std::uint64_t word) const { return word >> bits_; }

    unsigned bits_;
    std::vector<std::uint64_t> words_;
};

}  // namespace corvale
