#pragma once

#include <climits>
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/archive/namelist.hpp"
#include "corvale/archive/record_table.hpp"
#include "corvale/core/distinct_count.hpp"

namespace corvale {

// A hash index from names to the numbers of the entries of a list that carry them, for lists a
// hostile file can fill with tens of millions of entries. It holds no names: a RecordTable of
// about 1.35 slots a distinct name, sized by a count of the distinct names, and the list's own
// storage answers for the text. Entries are read through `text(i, scratch)`, which returns entry
// i's text (decoding into `scratch` when it must).
class NameIndex {
public:
    // How two names compare: byte for byte, or with A-Z folded to a-z.
    enum class Match : std::uint8_t { Exact, IgnoreAsciiCase };
    // Which entry a name repeated in the list answers for.
    enum class Keep : std::uint8_t { First, Last };

    // Indexes entries 0..count-1 (count below 2^32), replacing what was indexed.
    //
    // `text(i, scratch, defer)` returns entry i's text. Where reading it is costly (a long token
    // still to be decoded can take three times its bytes while it is read) and `defer` is not
    // null, it may instead set *defer to the entry's stored length and return nothing: such an
    // entry is read only by a lookup of a name at least half that long, which no decoding of a
    // stored text makes shorter.
    template <class Text>
    void build(std::size_t count, const Text& text, Match match, Keep keep);

    // The entry indexed for `name`, if any.
    template <class Text>
    std::optional<std::uint32_t> find(std::string_view name, const Text& text) const;

    bool empty() const { return table_.slot_count() == 0; }
    std::size_t slot_count() const { return table_.slot_count(); }
    void clear() {
        table_ = RecordTable();
        deferred_.clear();
    }

private:
    std::uint64_t hash(std::string_view name) const;
    bool same(std::string_view a, std::string_view b) const;
    // Whether `view` lies in `buffer` (so does not outlive its next use).
    static bool within(std::string_view view, const std::string& buffer) {
        const auto at = reinterpret_cast<std::uintptr_t>(view.data());
        const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
        return at >= begin && at <= begin + buffer.size();
    }
    // Keeps `name` as the previous entry's text in `last` (copied to `previous` when it lives in
    // `scratch`); false when it is too long a decoded text to copy.
    static bool remember(std::string_view name, const std::string& scratch, std::string& previous,
                         std::string_view& last) {
        if (!within(name, scratch)) {
            last = name;
            return true;
        }
        if (name.size() > 256) return false;
        previous.assign(name);
        last = previous;
        return true;
    }
    // Empty slots for about `distinct` names at a load well below one; entry numbers below
    // `count`. The table takes names up to a load of nine tenths, then grows.
    void reset_slots(std::size_t distinct, std::size_t count);
    template <class Text>
    void grow(const Text& text);
    // Enters entries 0..count-1, the deferred ones apart; false, part done, when more than
    // `limit` names would be held.
    template <class Text>
    bool insert_all(std::size_t count, const Text& text, Keep keep, std::size_t limit);
    // Estimates how many distinct names entries 0..count-1 hold, from one pass over their hashes.
    template <class Text>
    std::size_t estimate_distinct(std::size_t count, const Text& text) const;

    RecordTable table_;
    // The deferred entries in list order: entry number and stored length.
    std::vector<std::pair<std::uint32_t, std::size_t>> deferred_;
    Keep keep_ = Keep::First;
    Match match_ = Match::Exact;
};

template <class Text>
std::size_t NameIndex::estimate_distinct(std::size_t count, const Text& text) const {
    // A small list is sized by its length; a long one by a HyperLogLog count, so that a list of
    // millions of one repeated name takes a few slots, not millions.
    constexpr std::size_t kExactUpTo = 4096;
    if (count <= kExactUpTo) return count;
    DistinctCount distinct;
    std::string scratch;
    std::string previous;
    std::string_view last;
    bool have_last = false;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t defer = 0;
        const std::string_view name = text(i, scratch, &defer);
        if (defer != 0) continue;
        // A run of one name counts once whatever its length: skip rehashing it.
        if (have_last && name == last) continue;
        distinct.add(hash(name));
        // The view may point into `scratch`, which the next entry overwrites; a long decoded
        // name is not copied to spot a run of it.
        have_last = remember(name, scratch, previous, last);
    }
    const std::size_t estimate = distinct.estimate();
    return estimate < count ? estimate : count;
}

template <class Text>
void NameIndex::build(std::size_t count, const Text& text, Match match, Keep keep) {
    match_ = match;
    keep_ = keep;
    clear();
    if (count == 0) return;
    // Most long lists repeat a few names (the hostile ones: millions of commas or of one-letter
    // lines), so a first try has room for a modest number of names only; a list that overflows
    // it is counted first and indexed again in a table of its size.
    constexpr std::size_t kFirstTry = 1 << 16;
    if (count > kFirstTry) {
        reset_slots(kFirstTry, count);
        if (insert_all(count, text, keep, kFirstTry)) return;
    }
    reset_slots(count > kFirstTry ? estimate_distinct(count, text) : count, count);
    insert_all(count, text, keep, SIZE_MAX);
}

template <class Text>
bool NameIndex::insert_all(std::size_t count, const Text& text, Keep keep, std::size_t limit) {
    std::string scratch;
    std::string other_text;
    // The text of recently met entries, where it is the list's own storage (so stays valid): a
    // list of a few names repeated millions of times compares against them without a lookup.
    constexpr std::size_t kRecent = 64;
    struct Recent {
        std::uint32_t entry_plus_one = 0;
        std::string_view text;
    };
    std::vector<Recent> recent(kRecent);
    // The slot of the previous entry, while the entry is the same name again.
    std::string previous;
    std::string_view last;
    std::size_t last_at = 0;
    bool have_last = false;
    deferred_.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const auto entry = static_cast<std::uint32_t>(i);
        std::size_t defer = 0;
        const std::string_view name = text(i, scratch, &defer);
        if (defer != 0) {
            deferred_.emplace_back(entry, defer);
            continue;
        }
        if (have_last && name == last) {
            if (keep == Keep::Last) table_.replace(last_at, entry);
            continue;
        }
        const std::uint64_t h = hash(name);
        RecordTable::Probe found = table_.probe(h, [&](std::uint32_t other, std::size_t at) {
            Recent& seen = recent[at % kRecent];
            std::string_view known;
            if (seen.entry_plus_one == other + 1) {
                known = seen.text;
            } else {
                known = text(other, other_text, nullptr);
                if (!within(known, other_text)) seen = Recent{other + 1, known};
            }
            return same(known, name);
        });
        if (found.entry) {
            if (keep == Keep::Last) {
                table_.replace(found.at, entry);
                if (!within(name, scratch)) recent[found.at % kRecent] = Recent{entry + 1, name};
            }
        } else {
            if (table_.size() >= limit) return false;
            if (table_.full()) {
                // The estimate was low: more room, at the cost of one rehash.
                grow(text);
                std::fill(recent.begin(), recent.end(), Recent{});
                found = table_.probe(h, [](std::uint32_t, std::size_t) { return false; });
            }
            table_.put(found, h, entry);
        }
        last_at = found.at;
        have_last = remember(name, scratch, previous, last);
    }
    return true;
}

template <class Text>
void NameIndex::grow(const Text& text) {
    const std::size_t slots = table_.slot_count() + table_.slot_count() / 2 + 16;
    std::string scratch;
    table_.regrow(slots / 10 * 9, slots, [&](std::uint32_t entry) { return hash(text(entry, scratch, nullptr)); });
}

template <class Text>
std::optional<std::uint32_t> NameIndex::find(std::string_view name, const Text& text) const {
    if (empty()) return std::nullopt;
    std::string scratch;
    std::optional<std::uint32_t> found =
        table_.find(hash(name), [&](std::uint32_t other) { return same(text(other, scratch, nullptr), name); });
    // A deferred entry answers only when it is the first (or last) of the name in the list.
    for (const auto& [entry, length] : deferred_) {
        if (length / 2 > name.size()) continue;
        if (keep_ == Keep::First && found && *found < entry) break;
        if (!same(text(entry, scratch, nullptr), name)) continue;
        if (keep_ == Keep::First) return entry;
        if (!found || *found < entry) found = entry;
    }
    return found;
}

// Reads the tokens of a list for a NameIndex; a token of more than `kDeferBytes` that is still
// to be decoded is deferred (see NameIndex::build).
inline constexpr std::size_t kDeferBytes = 4096;
inline auto token_text(const TokenList& list) {
    return [&list](std::size_t i, std::string& scratch, std::size_t* defer) -> std::string_view {
        const std::string_view raw = list.raw(i);
        bool high = false;
        for (const char c : raw) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                high = true;
                break;
            }
        }
        if (!high) return raw;
        if (defer != nullptr && raw.size() > kDeferBytes && !list.plain(i)) {
            *defer = raw.size();
            return {};
        }
        return list.text(i, scratch);
    };
}

}  // namespace corvale
