#include "corvale/archive/voice_table.hpp"

#include <algorithm>
#include <cstring>

#include "corvale/core/le.hpp"
#include "corvale/core/table_hash.hpp"
#include "corvale/core/utf8.hpp"
#include "name_keys.hpp"

namespace corvale {

using namespace archive_detail;

namespace {

// A lower bound of the length key()'s repair gives a name (its padded word, `length` bytes
// before the NUL), from the word alone: each ASCII byte gives one byte; each byte from C0 up
// starts a sequence (it is never a continuation), two bytes at least, three from E0 up (a
// sequence of three or four, or a replacement) and for C0 and C1, which lead none; a
// continuation byte first or after an ASCII byte starts a replacement of three. Most names of
// random high bytes are over eight by this count, and need no walk.
std::size_t repaired_at_least(std::uint64_t word, std::size_t length) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const auto count = [](std::uint64_t flags) { return static_cast<std::size_t>(((flags >> 7) * kOnes) >> 56); };
    const auto equal = [](std::uint64_t x, std::uint8_t c) {
        const std::uint64_t y = x ^ (kOnes * c);
        return ~(((y & ~kHigh) + ~kHigh) | y) & kHigh;
    };
    const std::uint64_t high = word & kHigh;
    const std::uint64_t from_c0 = high & (word << 1);
    const std::uint64_t from_e0 = from_c0 & (word << 2);
    const std::uint64_t continuation = high & ~(word << 1);
    const std::uint64_t after_low = ~(word << 8) & kHigh;  // the byte before is ASCII, or none
    return length - count(high) + 2 * count(from_c0) + count(from_e0 | equal(word, 0xC0) | equal(word, 0xC1)) +
           3 * count(continuation & after_low);
}

}  // namespace

std::optional<std::uint64_t> VtbTable::key(std::uint32_t record) const {
    const std::uint8_t* name = bytes_->data() + 12 * std::size_t{record};
    const std::uint64_t word = le::load_u64(name);
    const std::size_t length = length_before_nul(word);
    // The name's bytes, NUL-padded: the key of an ASCII name as it stands.
    const std::uint64_t padded = first_bytes(word, length);
    if (all_ascii(padded)) return fold_word(padded);
    if (repaired_at_least(padded, length) > 8) return std::nullopt;
    // Broken UTF-8 is repaired as the name is read, each bad sequence one U+FFFD of three bytes:
    // only a name of at most eight bytes once repaired can equal a clip's first eight, so the
    // walk stops as soon as it is longer.
    const std::string_view text(reinterpret_cast<const char*>(name), length);
    std::uint8_t repaired[8]{};
    std::size_t out = 0;
    char32_t cp = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        if (static_cast<std::uint8_t>(text[pos]) < 0x80) {  // most of a name that is not all ASCII
            if (out + 1 > 8) return std::nullopt;
            repaired[out++] = static_cast<std::uint8_t>(text[pos++]);
            continue;
        }
        const std::size_t len = utf8::decode(text, pos, cp);
        if (len == 0) {
            if (out + 3 > 8) return std::nullopt;
            std::memcpy(repaired + out, "\xEF\xBF\xBD", 3);
            out += 3;
            ++pos;
            while (pos < text.size() && (static_cast<std::uint8_t>(text[pos]) & 0xC0) == 0x80) ++pos;
        } else {
            if (out + len > 8) return std::nullopt;
            std::memcpy(repaired + out, text.data() + pos, len);
            out += len;
            pos += len;
        }
    }
    return folded_key(repaired);
}

VtbTable VtbTable::parse(std::shared_ptr<const Bytes> bytes) {
    VtbTable table;
    table.bytes_ = std::move(bytes);
    const ByteView vtb(*table.bytes_);
    const std::size_t records = vtb.size() / 12;
    if (vtb.size() < 24) return table;
    const auto names_a_clip = [&](std::size_t i) {
        const std::uint8_t* record = vtb.data() + 12 * i;
        const std::uint32_t offset = le::load_u32(record + 8);
        if ((offset & 0x80000000u) != 0) return false;
        const std::int64_t next = le::load_i32(record + 12 + 8);
        return next >= static_cast<std::int64_t>(offset) && record[0] != 0;
    };
    // Records that name a clip and whose name can match one: counted first, so that the search
    // array takes no more than it holds.
    table.by_name_ = HashedRecords(records);
    for (std::size_t i = 0; i + 1 < records; ++i) {
        if (!names_a_clip(i)) continue;
        if (const auto key = table.key(static_cast<std::uint32_t>(i))) table.by_name_.count(table_hash(*key));
    }
    table.by_name_.start_adding();
    for (std::size_t i = 0; i + 1 < records; ++i) {
        if (!names_a_clip(i)) continue;
        if (const auto key = table.key(static_cast<std::uint32_t>(i))) table.by_name_.add(table_hash(*key), static_cast<std::uint32_t>(i));
    }
    // Every record added has a key.
    table.by_name_.keep_first_of_each([&](std::uint32_t record) { return table.key(record).value_or(0); },
                                      [&](std::uint32_t record) { __builtin_prefetch(vtb.data() + 12 * std::size_t{record}); });
    return table;
}

std::optional<VtbTable::Clip> VtbTable::find(std::string_view name) const {
    const std::string_view wanted = name.substr(0, std::min<std::size_t>(name.size(), 8));
    // Names stop at their first NUL and are never empty.
    if (wanted.empty() || wanted.find('\0') != std::string_view::npos) return std::nullopt;
    const std::uint64_t wanted_key = folded_key(wanted);
    const auto hit = by_name_.first(table_hash(wanted_key), [&](std::uint32_t record) { return key(record) == wanted_key; });
    if (!hit) return std::nullopt;
    const std::uint8_t* record = bytes_->data() + 12 * std::size_t{*hit};
    const std::uint64_t offset = le::load_u32(record + 8);
    const auto next = static_cast<std::uint64_t>(le::load_i32(record + 12 + 8));
    return Clip{offset, next - offset};
}

std::shared_ptr<const VtbTable> VoiceTableCache::find(std::string_view version) {
    const std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->version != version) continue;
        entries_.splice(entries_.begin(), entries_, it);
        return entries_.front().table;
    }
    return nullptr;
}

void VoiceTableCache::evict_locked(std::uint64_t incoming) {
    while (!entries_.empty() && (entries_.size() >= kMaxTables || bytes_ + incoming > kMaxBytes)) {
        bytes_ -= entries_.back().bytes;
        entries_.pop_back();
    }
}

void VoiceTableCache::make_room(std::uint64_t file_bytes) {
    const std::lock_guard lock(mutex_);
    evict_locked(2 * file_bytes);
}

void VoiceTableCache::insert(std::string_view version, std::shared_ptr<const VtbTable> table) {
    const std::lock_guard lock(mutex_);
    entries_.remove_if([&](const Entry& e) {
        if (e.version != version) return false;
        bytes_ -= e.bytes;
        return true;
    });
    const std::uint64_t bytes = table->heap_bytes();
    evict_locked(bytes);
    entries_.push_front(Entry{std::string(version), std::move(table), bytes});
    bytes_ += bytes;
}

std::size_t VoiceTableCache::size() const {
    const std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace corvale
