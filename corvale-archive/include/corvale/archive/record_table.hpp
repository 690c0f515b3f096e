#pragma once

// The hash table of the indexes whose entries a hostile file can number in the tens of millions
// (pack indexes, settings and name lists, the engine's name lookups): it holds entry numbers
// only, and the caller's own storage answers for each entry's key.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace corvale {

// Open addressing over entry numbers, 4 bytes a slot at about 1.3 slots a key. A slot holds the
// entry number plus one in its low bits and, in the bits the entry numbers leave free, a tag from
// the key's hash, so most probes of other keys are refused without touching their keys. insert()
// keeps the first entry of each key: callers insert in entry order, and an entry whose key is
// already there is not stored.
class RecordTable {
public:
    RecordTable() = default;
    // Room for up to `keys` keys of entry numbers below `entries`, in `slots` slots when that is
    // more than `keys` (about 1.3 a key otherwise).
    RecordTable(std::size_t keys, std::size_t entries, std::size_t slots = 0);

    // Where a probe for a key ended: at the slot of the entry with the key, or at the free slot
    // where the key would go.
    struct Probe {
        std::size_t at;
        std::optional<std::uint32_t> entry;
    };
    // `same(other, at)`: whether entry `other`, in slot `at`, has the key sought.
    template <typename Same>
    Probe probe(std::uint64_t hash, Same&& same) const {
        std::size_t at = home(hash);
        const std::uint32_t tag = tag_of(hash);
        for (;;) {
            const std::uint32_t slot = slots_[at];
            if (slot == 0) return {at, std::nullopt};
            if ((slot & ~entry_mask_) == tag && same((slot & entry_mask_) - 1, at)) return {at, (slot & entry_mask_) - 1};
            if (++at == slots_.size()) at = 0;
        }
    }
    // Puts `entry` at a probe's free slot (while there is room for a key) or over the entry
    // that the probe found.
    void put(const Probe& probe, std::uint64_t hash, std::uint32_t entry) {
        if (!probe.entry) ++stored_;
        slots_[probe.at] = tag_of(hash) | (entry + 1);
    }
    // The entry in slot `at` is replaced by `entry`, of the same key.
    void replace(std::size_t at, std::uint32_t entry) { slots_[at] = (slots_[at] & ~entry_mask_) | (entry + 1); }

    // `same(other)`: whether entry `other` has the key being inserted or sought.
    template <typename Same>
    void insert(std::uint64_t hash, std::uint32_t entry, Same&& same) {
        if (full()) return;  // a free slot must always end a probe
        const Probe found = probe(hash, [&](std::uint32_t other, std::size_t) { return same(other); });
        if (!found.entry) put(found, hash, entry);
    }
    template <typename Same>
    std::optional<std::uint32_t> find(std::uint64_t hash, Same&& same) const {
        if (slots_.empty()) return std::nullopt;
        return probe(hash, [&](std::uint32_t other, std::size_t) { return same(other); }).entry;
    }

    // Asks for the slot where a probe for `hash` starts: a caller that must probe in its own
    // order can have the slots of the next few keys on their way while it works on this one.
    void prefetch(std::uint64_t hash) const {
        if (!slots_.empty()) __builtin_prefetch(slots_.data() + home(hash));
    }

    std::size_t slot_count() const { return slots_.size(); }
    // The keys stored, and how many the table has room for.
    std::size_t size() const { return stored_; }
    std::size_t capacity() const { return keys_; }
    bool full() const { return stored_ == keys_; }
    // Calls f(entry) for every stored entry, in slot order: a table that grows moves its keys
    // over without asking for the entries that were never stored.
    template <typename F>
    void for_each_entry(F&& f) const {
        for (const std::uint32_t slot : slots_) {
            if (slot != 0) f((slot & entry_mask_) - 1);
        }
    }
    // Moves the entries into a table of `keys` keys in `slots` slots, `hash_of(entry)` giving
    // each one's hash again: the keys are distinct, so none is compared.
    template <typename HashOf>
    void regrow(std::size_t keys, std::size_t slots, HashOf&& hash_of) {
        RecordTable next(keys, 0, slots);
        next.entry_mask_ = entry_mask_;
        for (const std::uint32_t slot : slots_) {
            if (slot == 0) continue;
            std::size_t at = next.home(hash_of((slot & entry_mask_) - 1));
            while (next.slots_[at] != 0) {
                if (++at == next.slots_.size()) at = 0;
            }
            next.slots_[at] = slot;
        }
        next.stored_ = stored_;
        *this = std::move(next);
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

inline RecordTable::RecordTable(std::size_t keys, std::size_t entries, std::size_t slots) {
    if (keys == 0) return;
    keys_ = keys;
    slots_.assign(slots > keys ? slots : keys + keys / 3 + 1, 0);
    const int entry_bits = std::bit_width(static_cast<std::uint64_t>(entries) + 1);
    entry_mask_ = entry_bits >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << entry_bits) - 1;
}

// Fills a RecordTable in batches. Keys arrive in entry order; each batch goes in grouped by the
// part of the table it lands in, so that a table far larger than the caches is filled in a few
// sweeps instead of one miss per key. Keys of one text land in one place and keep their order
// there, so the table still keeps the first entry of each. `same(entry, other)`: whether the two
// entries have one key.
template <typename Same>
class RecordFiller {
public:
    // A batch of about a sixteenth of the keys is enough to fill the table in order, and keeps
    // the batch small beside the table.
    RecordFiller(RecordTable& table, std::size_t keys, Same same)
        : table_(table), same_(std::move(same)), batch_(std::clamp<std::size_t>(keys / 16, 4096, kMaxBatch)) {
        items_.reserve(std::min(keys, batch_));
    }
    ~RecordFiller() { flush(); }
    RecordFiller(const RecordFiller&) = delete;
    RecordFiller& operator=(const RecordFiller&) = delete;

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

    RecordTable& table_;
    Same same_;
    std::size_t batch_;
    std::vector<Item> items_;
    std::vector<Item> sorted_;
    std::vector<std::uint32_t> counts_;
};

}  // namespace corvale
