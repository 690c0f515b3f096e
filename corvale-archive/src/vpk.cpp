#include "corvale/archive/vpk.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

#include "corvale/core/encoding.hpp"
#include "corvale/core/le.hpp"
#include "corvale/core/table_hash.hpp"
#include "name_keys.hpp"
#include "text_util.hpp"

namespace corvale {

using namespace archive_detail;

namespace {

// What the second search compares: the record's name decoded and lower-cased.
std::string decoded_lower(const std::uint8_t* name8) {
    return unicode_lower(encoding::decode_auto(ByteView(name8, 8)));
}

// The hash of the same, for the parse that lowers millions of names and keeps only their
// hashes: the decoded text goes through `decoded` and, only when lowering changes it, `lowered`.
std::uint64_t decoded_lower_hash(const std::uint8_t* name8, std::string& decoded, std::string& lowered) {
    encoding::decode_auto_into(ByteView(name8, 8), decoded);
    if (lowers_to_itself(decoded)) return table_hash(decoded);
    unicode_lower_into(decoded, lowered);
    return table_hash(lowered);
}

// Whether the name may read as text that lowers to ASCII (may_lower_to_ascii): no other name can
// decode and lower to an ASCII clip name.
bool may_lower_to_ascii(const std::uint8_t* name8) {
    return archive_detail::may_lower_to_ascii(std::string_view(reinterpret_cast<const char*>(name8), 8));
}

// Plain ASCII, NUL-padded with nothing after the padding starts: such a name decodes to its own
// bytes, so its folded bytes are all either search needs.
bool plain(const std::uint8_t* name8) {
    const std::uint64_t word = raw_key(name8);
    return all_ascii(word) && first_bytes(word, length_before_nul(word)) == word;
}

}  // namespace

struct VpkIndex::Decoded {
    std::once_flag once;
    std::atomic<bool> done{false};
    HashedRecords all;
    bool made() const { return done.load(std::memory_order_acquire); }
};

VpkIndex::Record VpkIndex::Records::operator[](std::size_t i) const {
    Record record;
    std::copy_n(name(i), 8, record.name.begin());
    record.offset = le::load_i32(name(i) + 8);
    return record;
}

VpkIndex VpkIndex::parse(ByteView bytes) {
    return parse(std::make_shared<const Bytes>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 12 * 12)));
}

VpkIndex VpkIndex::parse(std::shared_ptr<const Bytes> bytes) {
    VpkIndex index;
    const std::size_t count = bytes->size() / 12;
    index.records.count_ = count;
    index.records.bytes_ = std::move(bytes);
    const Records& records = index.records;

    index.by_name_ = HashedRecords(count);
    for (std::size_t i = 0; i < count; ++i) index.by_name_.count(table_hash(folded_key(records.name(i))));
    index.by_name_.start_adding();
    for (std::size_t i = 0; i < count; ++i) {
        index.by_name_.add(table_hash(folded_key(records.name(i))), static_cast<std::uint32_t>(i));
    }
    // The records the second search decodes: those not plain, the first of each distinct eight
    // bytes. The first of a folded key is the first of its bytes too; a later record of the key
    // with other bytes (names that differ only in case can decode apart: a Shift_JIS trail byte
    // may be a letter) is a candidate when it is the first of its own bytes.
    // Every record is either kept as the first of its folded key or dropped; the kept ones are
    // marked by going through the table in its order, not the search array's, whose order is
    // the hashes' and would fetch each record's name from anywhere in the table.
    std::vector<bool> candidate(count);
    std::vector<std::uint32_t> variants;
    const auto touch = [&](std::uint32_t record) { __builtin_prefetch(records.name(record)); };
    index.by_name_.keep_first_of_each(
        [&](std::uint32_t record) { return folded_key(records.name(record)); }, touch,
        [&](std::uint32_t record, std::uint32_t first) {
            candidate[record] = true;  // dropped, for now
            if (!plain(records.name(record)) && raw_key(records.name(record)) != raw_key(records.name(first))) {
                variants.push_back(record);
            }
        });
    for (std::size_t i = 0; i < count; ++i) candidate[i] = !candidate[i] && !plain(records.name(i));
    const auto bytes_of = [&](std::uint32_t record) { return raw_key(records.name(record)); };
    std::sort(variants.begin(), variants.end(), [&](std::uint32_t a, std::uint32_t b) {
        return bytes_of(a) != bytes_of(b) ? bytes_of(a) < bytes_of(b) : a < b;
    });
    for (std::size_t k = 0; k < variants.size(); ++k) {
        if (k == 0 || bytes_of(variants[k]) != bytes_of(variants[k - 1])) candidate[variants[k]] = true;
    }
    std::vector<std::uint32_t>().swap(variants);

    // Those that may read as ASCII decoded in the table's order, each name once.
    std::size_t ascii = 0;
    for (std::size_t i = 0; i < count; ++i) ascii += candidate[i] && may_lower_to_ascii(records.name(i)) ? 1 : 0;
    index.ascii_decoded_ = HashedRecords(count);
    index.ascii_decoded_.reserve(ascii);
    std::string decoded;
    std::string lowered;
    for (std::size_t i = 0; i < count; ++i) {
        if (candidate[i] && may_lower_to_ascii(records.name(i))) {
            index.ascii_decoded_.add(decoded_lower_hash(records.name(i), decoded, lowered), static_cast<std::uint32_t>(i));
        }
    }
    index.ascii_decoded_.sort();
    index.candidates_ = std::move(candidate);
    index.decoded_ = std::make_shared<Decoded>();
    return index;
}

const HashedRecords& VpkIndex::all_decoded() const {
    std::call_once(decoded_->once, [this] {
        const std::vector<bool>& candidate = candidates_;
        std::size_t count = 0;
        for (const bool c : candidate) count += c ? 1 : 0;
        HashedRecords all(records.size());
        all.reserve(count);
        std::string decoded;
        std::string lowered;
        for (std::size_t i = 0; i < candidate.size(); ++i) {
            if (candidate[i]) all.add(decoded_lower_hash(records.name(i), decoded, lowered), static_cast<std::uint32_t>(i));
        }
        all.sort();
        decoded_->all = std::move(all);
        decoded_->done.store(true, std::memory_order_release);
    });
    return decoded_->all;
}

std::size_t VpkIndex::index_bytes() const {
    std::size_t bytes = by_name_.heap_bytes() + ascii_decoded_.heap_bytes() + candidates_.capacity() / 8;
    // Read only once made: asking must not make it.
    if (decoded_ != nullptr && decoded_->made()) bytes += decoded_->all.heap_bytes();
    return bytes;
}

std::optional<std::size_t> VpkIndex::find(std::string_view clip) const {
    const auto same_name = [this](std::uint64_t key) {
        return [this, key](std::uint32_t record) { return folded_key(records.name(record)) == key; };
    };
    const std::uint64_t key = folded_key(clip);
    if (const auto hit = by_name_.first(table_hash(key), same_name(key))) return *hit;

    // Only a plain record or one of the decoded ones can be the first with this decoded name: a
    // plain one decodes to its own bytes, so its folded bytes find it.
    const std::string wanted = unicode_lower(clip);
    std::optional<std::uint32_t> best;
    const bool plain_form = wanted.size() <= 8 && std::none_of(wanted.begin(), wanted.end(), [](char c) {
        return c == '\0' || static_cast<std::uint8_t>(c) >= 0x80;
    });
    if (plain_form) {
        const std::uint64_t lowered = folded_key(wanted);
        best = by_name_.first(table_hash(lowered), same_name(lowered));
    }
    const bool ascii = std::none_of(wanted.begin(), wanted.end(), [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; });
    const HashedRecords& decoded = ascii ? ascii_decoded_ : all_decoded();
    if (const auto hit = decoded.first(
            table_hash(wanted), [&](std::uint32_t record) { return decoded_lower(records.name(record)) == wanted; },
            best ? *best : UINT64_MAX)) {
        best = hit;
    }
    if (!best) return std::nullopt;
    return *best;
}

}  // namespace corvale
