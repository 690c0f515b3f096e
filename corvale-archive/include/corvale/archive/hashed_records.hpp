#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "corvale/core/radix_sort.hpp"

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
    void add(std::uint64_t hash, std::uint32_t record) {
        const std::uint64_t word = ((hash >> bits_) << bits_) | record;
        if (!counted_) {
            words_.push_back(word);
        } else {
            // Only counted words come here: a miscounted one may land out of order, never outside.
            const std::uint32_t at = place_[word >> kBucketShift]++;
            if (at < words_.size()) words_[at] = word;
        }
    }
    // A fill in two passes over the same records in the same order: each hash counted first,
    // then each added. The words go straight to their part of the array, in record order, so
    // that the sort only orders the words of each part among themselves: no pass over the whole
    // array moves words from one end to the other. Counts come before any add.
    void count(std::uint64_t hash) {
        if (place_.empty()) place_.assign(kBuckets, 0);
        ++place_[hash >> kBucketShift];
    }
    // Ends the counting: the words counted are what the adds that follow may fill.
    void start_adding() {
        if (place_.empty()) return;
        std::uint32_t at = 0;
        for (std::uint32_t& next : place_) at += std::exchange(next, at);  // each part's start
        words_.assign(at, 0);
        counted_ = true;
    }
    std::size_t size() const { return words_.size(); }
    std::size_t heap_bytes() const { return words_.capacity() * sizeof(std::uint64_t); }
    std::uint32_t record(std::size_t i) const { return static_cast<std::uint32_t>(words_[i] & low_mask()); }

    // A radix sort in place: a table at its cap has millions of words, and a comparison sort of
    // them took most of a table's first read. No room beyond the words is taken.
    void sort() {
        if (!counted_ && words_.size() > kSpreadAbove) spread();
        if (!counted_) {
            sort_part(words_.data(), words_.size(), 56);
            return;
        }
        // Once filled, each part's next place is where the next part starts. A part is in record
        // order, so a stable sort by the hash bits below the part's own finishes it; a part small
        // beside the array takes that sort through a buffer of its size, a larger one (many
        // names sharing the part) the sort in place.
        std::uint32_t begin = 0;
        const auto size = static_cast<std::uint32_t>(words_.size());
        const std::size_t buffered = std::max<std::size_t>(4096, words_.size() / 64);
        std::vector<std::uint64_t> buffer;
        for (const std::uint32_t next : place_) {
            const std::uint32_t end = std::clamp(next, begin, size);
            std::uint64_t* part = words_.data() + begin;
            const std::size_t n = end - begin;
            if (n > kInsertionSort && n <= buffered && !std::is_sorted(part, part + n)) {
                stable_sort_part(part, n, buffer);
                if (spread_) order_equal_hashes(part, n);
            } else {
                sort_part(part, n, kBucketShift - 8);
            }
            begin = end;
        }
        std::vector<std::uint32_t>().swap(place_);
        counted_ = false;
        spread_ = false;
    }

    // Sorts, then keeps only the first record of each key (`key_of(record)`, any type that
    // compares with ==); records of a key share its hash, so only those of one hash are compared. `touch(record)` is told of records
    // a little before their keys are asked for, to fetch them early; `dropped(record, first)` of
    // each record left out, with the first record of its key.
    template <typename KeyOf, typename Touch, typename Dropped>
    void keep_first_of_each(KeyOf key_of, Touch touch, Dropped dropped) {
        sort();
        std::size_t out = 0;
        using Key = decltype(key_of(std::uint32_t{}));
        std::vector<std::pair<Key, std::uint32_t>> kept;  // key, record
        const std::size_t n = words_.size();
        // The records of runs a little ahead, whose keys will be asked for: a name repeated a
        // few times over has its records far apart in the table, and each key read would
        // otherwise wait for memory. Words read here lie ahead of `out`, not yet overwritten.
        std::size_t ahead = 0;
        const auto fetch_ahead = [&](std::size_t from, std::size_t upto) {
            for (ahead = std::max(ahead, from); ahead < std::min(upto, n); ++ahead) {
                const bool in_run = (ahead > 0 && high(words_[ahead]) == high(words_[ahead - 1])) ||
                                    (ahead + 1 < n && high(words_[ahead]) == high(words_[ahead + 1]));
                if (in_run) touch(static_cast<std::uint32_t>(words_[ahead] & low_mask()));
            }
        };
        for (std::size_t begin = 0; begin < n;) {
            std::size_t end = begin + 1;
            while (end < n && high(words_[end]) == high(words_[begin])) ++end;
            if (end - begin == 1) {
                words_[out++] = words_[begin];
                begin = end;
                continue;
            }
            kept.clear();
            for (std::size_t k = begin; k < end; ++k) {
                fetch_ahead(k, k + kFetchAhead);
                const auto r = static_cast<std::uint32_t>(words_[k] & low_mask());
                Key key = key_of(r);
                const auto same = std::find_if(kept.begin(), kept.end(), [&](const auto& e) { return e.first == key; });
                if (same != kept.end()) {
                    dropped(r, same->second);
                    continue;
                }
                kept.emplace_back(std::move(key), r);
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
        std::optional<std::uint32_t> found;
        each_of(hash, [&](std::size_t, std::uint32_t r) {
            if (r >= before) return false;
            if (match(r)) found = r;
            return !found;
        });
        return found;
    }
    // Calls `f(position, record)` for the records of this hash in record order, while it returns
    // true; a position numbers a word of the array, for what a caller keeps beside each record.
    template <typename F>
    void each_of(std::uint64_t hash, F f) const {
        const std::uint64_t wanted = hash >> bits_;
        const auto begin = std::lower_bound(words_.begin(), words_.end(), wanted << bits_);
        for (auto it = begin; it != words_.end() && high(*it) == wanted; ++it) {
            if (!f(static_cast<std::size_t>(it - words_.begin()), static_cast<std::uint32_t>(*it & low_mask()))) return;
        }
    }

private:
    // A large fill that was not counted, put into its parts in place as a counted fill would have
    // put it: the radix sort's first level over the whole array, after which each part is sorted
    // within itself as the counted fill's are. Sorting a table's millions of words from the top
    // byte down took a large share of its first read; the parts fit in the cache. Within a part
    // the words are out of record order, so words of one hash are ordered afterwards.
    void spread() {
        place_.assign(kBuckets, 0);
        for (const std::uint64_t w : words_) ++place_[w >> kBucketShift];
        std::vector<std::uint32_t> next(kBuckets);
        std::uint32_t at = 0;
        for (std::size_t b = 0; b < kBuckets; ++b) {
            next[b] = at;
            at += place_[b];
            place_[b] = at;  // each part's end: where the next part starts
        }
        for (std::size_t b = 0; b < kBuckets; ++b) {
            while (next[b] < place_[b]) {
                std::uint64_t w = words_[next[b]];
                for (std::size_t d = w >> kBucketShift; d != b; d = w >> kBucketShift) std::swap(w, words_[next[d]++]);
                words_[next[b]++] = w;
            }
        }
        counted_ = true;
        spread_ = true;
    }
    // Orders each run of one hash by record: a part sorted by its hash bits alone.
    void order_equal_hashes(std::uint64_t* part, std::size_t n) const {
        for (std::size_t begin = 0; begin < n;) {
            std::size_t end = begin + 1;
            while (end < n && high(part[end]) == high(part[begin])) ++end;
            if (end - begin > 1) std::sort(part + begin, part + end);
            begin = end;
        }
    }

    // Words come in record order, so a part of one name many times over is sorted already; a
    // check costs one pass, where the sort would count its way down through every byte.
    static void sort_part(std::uint64_t* words, std::size_t n, unsigned shift) {
        if (!std::is_sorted(words, words + n)) radix_sort(words, n, shift);
    }
    // A least-significant-digit sort of a part by its hash bits below the part's, eleven bits a
    // pass; records keep their order among equal hashes.
    void stable_sort_part(std::uint64_t* part, std::size_t n, std::vector<std::uint64_t>& buffer) const {
        constexpr unsigned kDigit = 11;
        buffer.resize(n);
        std::uint64_t* from = part;
        std::uint64_t* to = buffer.data();
        for (unsigned shift = bits_; shift < kBucketShift; shift += kDigit) {
            std::uint32_t starts[(1u << kDigit) + 1]{};
            for (std::size_t i = 0; i < n; ++i) ++starts[((from[i] >> shift) & ((1u << kDigit) - 1)) + 1];
            for (std::size_t d = 1; d <= (1u << kDigit); ++d) starts[d] += starts[d - 1];
            for (std::size_t i = 0; i < n; ++i) to[starts[(from[i] >> shift) & ((1u << kDigit) - 1)]++] = from[i];
            std::swap(from, to);
        }
        if (from != part) std::copy_n(from, n, part);
    }
    static constexpr std::size_t kInsertionSort = 48;
    // An uncounted fill larger than this is spread into parts before it is sorted.
    static constexpr std::size_t kSpreadAbove = std::size_t{1} << 16;
    static constexpr std::size_t kFetchAhead = 16;
    // The parts a counted fill lays out: a word's top bits pick its part.
    static constexpr unsigned kBucketShift = 56;
    static constexpr std::size_t kBuckets = std::size_t{1} << (64 - kBucketShift);

    std::uint64_t low_mask() const { return (std::uint64_t{1} << bits_) - 1; }
    std::uint64_t high(std::uint64_t word) const { return word >> bits_; }

    unsigned bits_;
    std::vector<std::uint64_t> words_;
    // For a counted fill: each part's count, then where its next word goes.
    std::vector<std::uint32_t> place_;
    bool counted_ = false;
    // The parts were filled by spread(), not in record order.
    bool spread_ = false;
};

}  // namespace corvale
