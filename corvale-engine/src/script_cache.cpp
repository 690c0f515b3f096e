/*
 * Holds at most one version of a program per name, evicting the least recently used when the
 * program count or byte total would pass its limit; bytes_ has to change with entries_ at every
 * step.
 */
#include "corvale/engine/script_cache.hpp"

#include <algorithm>

namespace corvale {

vm::ScriptProgramRef ScriptCache::find(std::string_view name, std::string_view version) {
    auto same = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
    if (same == entries_.end()) return nullptr;
    // A version mismatch discards the entry, so even a lookup can shrink the cache.
    if (same->version != version) {
        bytes_ -= same->bytes;
        entries_.erase(same);
        return nullptr;
    }
    same->last_use = ++clock_;
    return same->program;
}

void ScriptCache::insert(std::string_view name, std::string_view version, vm::ScriptProgramRef program,
                         std::uint64_t bytes) {
    auto same = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
    if (same != entries_.end()) {
        bytes_ -= same->bytes;
        entries_.erase(same);
    }
    // The old entry is already gone, so a null or oversized program leaves the name uncached.
    // Rejecting oversize here also stops the loop below from emptying the cache for something that
    // can't fit.
    if (!program || bytes > kMaxBytes) return;
    while (!entries_.empty() && (entries_.size() >= kMaxPrograms || bytes_ + bytes > kMaxBytes)) evict_one();
    entries_.push_back(Entry{std::string(name), std::string(version), std::move(program), bytes, ++clock_});
    bytes_ += bytes;
}

// Needs a non-empty entries_, which the loop in insert checks first; otherwise oldest would be
// end().
void ScriptCache::evict_one() {
    auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                   [](const Entry& a, const Entry& b) { return a.last_use < b.last_use; });
    bytes_ -= oldest->bytes;
    entries_.erase(oldest);
}

}  // namespace corvale
