#pragma once

// Compact pieces for the indexes of packs whose names lie in one block of bytes (the picture
// pack's index, a platform-pack folder): where each name ends, and a hash of entry numbers by
// name. A hostile index may hold tens of millions of entries whose names overlap in any way, so
// nothing here costs more than a few bytes an entry or a bit a byte of the block, and every pass
// is linear in the block and the entries.
//
// Internal to the component.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "corvale/core/ascii.hpp"
#include "corvale/core/bytes.hpp"
#include "corvale/core/table_hash.hpp"

namespace corvale::archive_detail {

// A name's length in its block and whether all its bytes are ASCII, in one word: names are
// found by their text, and only a name with a byte above 0x7F needs decoding to get it.
struct NameSpan {
    static constexpr std::uint32_t kNotAscii = 0x80000000u;
    static constexpr std::uint32_t kLengthMask = 0x7FFFFFFFu;

    std::uint32_t word = 0;

    std::uint32_t length() const { return word & kLengthMask; }
    bool ascii() const { return (word & kNotAscii) == 0; }
};

// The positions in a block where names start, a bit each, ranked so that every distinct start
// has a number: what a name ends at is worked out once per start, not once per entry naming it.
class NameStarts {
public:
    explicit NameStarts(std::size_t block_size);

    // Positions inside the block only (below block_size).
    void add(std::uint32_t at) { bits_[at >> 6] |= std::uint64_t{1} << (at & 63); }
    bool contains(std::uint32_t at) const { return (bits_[at >> 6] >> (at & 63)) & 1; }
    // Clears the start; true when it was set (the first of the entries that name it).
    bool take(std::uint32_t at) {
        const std::uint64_t bit = std::uint64_t{1} << (at & 63);
        const bool set = (bits_[at >> 6] & bit) != 0;
        bits_[at >> 6] &= ~bit;
        return set;
    }

    // For every distinct start, in rising order, the span of the name there: it runs to the
    // first NUL at or after it, or to the block's end. One backward pass over the block. Ranks
    // are valid until the first take().
    std::vector<NameSpan> measure(ByteView block);
    std::size_t rank(std::uint32_t at) const {
        const std::uint64_t below = bits_[at >> 6] & ((std::uint64_t{1} << (at & 63)) - 1);
        return ranks_[at >> 6] + static_cast<std::size_t>(std::popcount(below));
    }

private:
    std::vector<std::uint64_t> bits_;
    std::vector<std::uint32_t> ranks_;  // starts in the words before each word
};

// FNV-1a over the text with A-Z folded: names equal ignoring ASCII case hash alike.
inline std::uint64_t folded_hash(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ull ^ table_hash_key();
    for (char c : text) hash = (hash ^ static_cast<std::uint8_t>(ascii::lower(c))) * 0x100000001b3ull;
    // FNV's low bits mix poorly; the slot and the tag take all of them from here.
    hash ^= hash >> 29;
    hash *= 0xbf58476d1ce4e5b9ull;
    return hash ^ (hash >> 32);
}

// Open addressing over entry numbers, 4 bytes a slot at about 1.3 slots a key. A slot holds the
// entry number plus one in its low bits and, in the bits the entry numbers leave free, a tag from
// the key's hash, so most probes of other keys are refused without touching their names. The
// table keeps the first entry of each key: callers insert in entry order, and an entry whose key
// is already there is not stored.
class FoldedTable {
public:
    FoldedTable() = default;
    // Room for up to `keys` keys of entry numbers below `entries`.
    FoldedTable(std::size_t keys, std::size_t entries);

    // `same(other)`: whether entry `other` has the key being inserted or sought.
    template <typename Same>
    void insert(std::uint64_t hash, std::uint32_t entry, Same&& same) {
        if (stored_ == keys_) return;  // full: a free slot must always end a probe
        std::size_t at = home(hash);
        const std::uint32_t tag = tag_of(hash);
        for (;;) {
            const std::uint32_t slot = slots_[at];
            if (slot == 0) {
                slots_[at] = tag | (entry + 1);
                ++stored_;
                return;
            }
            if ((slot & ~entry_mask_) == tag && same((slot & entry_mask_) - 1)) return;
            if (++at == slots_.size()) at = 0;
        }
    }

    template <typename Same>
    std::optional<std::uint32_t> find(std::uint64_t hash, Same&& same) const {
        if (slots_.empty()) return std::nullopt;
        std::size_t at = home(hash);
        const std::uint32_t tag = tag_of(hash);
        for (;;) {
            const std::uint32_t slot = slots_[at];
            if (slot == 0) return std::nullopt;
            if ((slot & ~entry_mask_) == tag && same((slot & entry_mask_) - 1)) return (slot & entry_mask_) - 1;
            if (++at == slots_.size()) at = 0;
        }
    }

    std::size_t slot_count() const { return slots_.size(); }
    // The keys stored, and how many the table has room for.
    std::size_t size() const { return stored_; }
    std::size_t capacity() const { return keys_; }
    // Calls f(entry) for every stored entry, in slot order: a table that grows moves its keys
    // over without asking for the entries that were never stored.
    template <typename F>
    void for_each_entry(F&& f) const {
        for (const std::uint32_t slot : slots_) {
            if (slot != 0) f((slot & entry_mask_) - 1);
        }
    }

private:
    std::size_t home(std::uint64_t hash) const {
        return static_cast<std::size_t>(((hash & 0xFFFFFFFFu) * slots_.size()) >> 32);
    }
    std::uint32_t tag_of(std::uint64_t hash) const {
        return static_cast<std::uint32_t>(hash >> 32) & ~entry_mask_;
    }

    std::vector<std::uint32_t> slots_;
    std::uint32_t entry_mask_ = 0;
    std::size_t keys_ = 0;
    std::size_t stored_ = 0;
};

// Fills a FoldedTable in batches. Keys arrive in entry order; each batch goes in grouped by the
// part of the table it lands in, so that a table far larger than the caches is filled in a few
// sweeps instead of one miss per key. Keys of one text land in one place and keep their order
// there, so the table still keeps the first entry of each. `same(entry, other)`: whether the two
// entries have one key.
template <typename Same>
class FoldedFiller {
public:
    // A batch of about a sixteenth of the keys is enough to fill the table in order, and keeps
    // the batch small beside the table.
    FoldedFiller(FoldedTable& table, std::size_t keys, Same same)
        : table_(table), same_(std::move(same)), batch_(std::clamp<std::size_t>(keys / 16, 4096, kMaxBatch)) {
        items_.reserve(std::min(keys, batch_));
    }
    ~FoldedFiller() { flush(); }
    FoldedFiller(const FoldedFiller&) = delete;
    FoldedFiller& operator=(const FoldedFiller&) = delete;

    void add(std::uint64_t hash, std::uint32_t entry) {
        items_.push_back({hash, entry});
        if (items_.size() == batch_) flush();
    }

    void flush() {
        if (items_.size() < kSmall) {
            for (const Item& item : items_) insert(item);  // a small table is in the caches anyway
            items_.clear();
            return;
        }
        // A stable counting sort by the top bits of the part of the hash that picks the slot.
        counts_.assign(kGroups + 1, 0);
        for (const Item& item : items_) ++counts_[group(item) + 1];
        for (std::size_t g = 1; g <= kGroups; ++g) counts_[g] += counts_[g - 1];
        sorted_.resize(items_.size());
        for (const Item& item : items_) sorted_[counts_[group(item)]++] = item;
        for (const Item& item : sorted_) insert(item);
        items_.clear();
    }

private:
    struct Item {
        std::uint64_t hash;
        std::uint32_t entry;
    };
    static constexpr std::size_t kMaxBatch = std::size_t{1} << 20;
    static constexpr std::size_t kGroups = std::size_t{1} << 16;
    static constexpr std::size_t kSmall = 4096;
    void insert(const Item& item) {
        table_.insert(item.hash, item.entry, [&](std::uint32_t other) { return same_(item.entry, other); });
    }
    static std::size_t group(const Item& item) { return static_cast<std::size_t>((item.hash & 0xFFFFFFFFu) >> 16); }

    FoldedTable& table_;
    Same same_;
    std::size_t batch_;
    std::vector<Item> items_;
    std::vector<Item> sorted_;
    std::vector<std::uint32_t> counts_;
};

}  // namespace corvale::archive_detail
