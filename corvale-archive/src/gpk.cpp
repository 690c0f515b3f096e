#include "corvale/archive/gpk.hpp"

#include <algorithm>
#include <cstring>

#include "corvale/archive/record_table.hpp"
#include "corvale/core/encoding.hpp"
#include "corvale/core/ascii.hpp"
#include "corvale/core/le.hpp"
#include "corvale/core/table_hash.hpp"
#include "name_index.hpp"
#include "text_util.hpp"

namespace corvale {

using namespace archive_detail;

struct GtbIndex::Names {
    Bytes bytes;  // the index file
    std::size_t count = 0;
    std::size_t names_start = 0;
    std::vector<NameSpan> spans;  // per entry; a name that lies outside the file is empty
    // Entries below `hashed` by their text ignoring ASCII case, the first entry of each text.
    RecordTable folded;
    std::size_t hashed = 0;

    // Where entry i's name starts in the name area, when it lies inside the file.
    std::optional<std::uint32_t> name_at(std::size_t i) const {
        const std::int32_t offset = le::load_i32(bytes.data() + 4 + 4 * i);
        if (offset < 0 || names_start + static_cast<std::uint64_t>(offset) >= bytes.size()) return std::nullopt;
        return static_cast<std::uint32_t>(offset);
    }
    std::string_view raw(std::size_t i) const {
        const std::uint32_t length = spans[i].length();
        if (length == 0) return {};
        return as_chars(ByteView(bytes).subspan(names_start + *name_at(i), length));
    }
    std::string text(std::size_t i) const {
        return spans[i].ascii() ? std::string(raw(i)) : encoding::decode_auto(as_bytes(raw(i)));
    }
    // The name as text: a view of the stored bytes, or of `scratch` holding it decoded.
    std::string_view text(std::size_t i, std::string& scratch) const {
        if (spans[i].ascii()) return raw(i);
        scratch = encoding::decode_auto(as_bytes(raw(i)));
        return scratch;
    }
    std::uint32_t stored_offset(std::size_t i) const { return le::load_u32(bytes.data() + 4 + 4 * count + 4 * i); }
};

Result<GtbIndex> GtbIndex::parse(ByteView bytes) { return parse(Bytes(bytes.begin(), bytes.end())); }

Result<GtbIndex> GtbIndex::parse(Bytes&& file) {
    const std::uint64_t length = file.size();
    if (length < 4) return fail(EngineError::invalid_format("gtb", "file too small"));
    const std::int32_t count = le::load_i32(file.data());
    if (count < 0) {
        return fail(EngineError::invalid_format("gtb", "negative file count: " + std::to_string(count)));
    }
    GtbIndex index;
    auto names = std::make_shared<Names>();
    index.names_ = names;
    if (count == 0) return index;
    const std::uint64_t n = static_cast<std::uint64_t>(count);
    const std::uint64_t names_start = 4 + 8 * n;
    if (length < names_start) return fail(EngineError::invalid_format("gtb", "truncated index table"));

    names->bytes = std::move(file);
    names->count = static_cast<std::size_t>(n);
    names->names_start = static_cast<std::size_t>(names_start);
    index.count_ = names->count;
    const ByteView bytes(names->bytes);
    const ByteView area = bytes.subspan(names->names_start);

    // Each name runs to the next NUL. Entries may point into one long run, so the ends are found
    // in one backward pass over the distinct starts instead of a search per entry.
    NameStarts starts(area.size());
    bool nameless = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (const auto at = names->name_at(i)) {
            starts.add(*at);
        } else {
            nameless = true;
        }
    }
    std::size_t distinct = 0;
    {
        const std::vector<NameSpan> by_start = starts.measure(area);
        distinct = by_start.size();
        names->spans.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            if (const auto at = names->name_at(i)) names->spans[i] = by_start[starts.rank(*at)];
        }
    }

    // Names of an index lie side by side (at most tail-merged), so together they are about as
    // long as the file. Past that budget the remaining entries are left to a scan, so that names
    // nested in one long run cost no more than the file to hash. An entry that shares its start
    // with an earlier one has its name, so only the first of them is hashed.
    names->folded = RecordTable(distinct + (nameless ? 1 : 0), names->count);
    const std::uint64_t hash_budget = 4 * length + 65536;
    std::uint64_t hashed_bytes = 0;
    names->hashed = names->count;
    std::string key_scratch;
    std::string other_scratch;
    {
        RecordFiller filler(names->folded, distinct + 1, [&](std::uint32_t entry, std::uint32_t other) {
            const std::string_view key = names->text(entry, key_scratch);
            return ascii::iequals(names->text(other, other_scratch), key);
        });
        for (std::size_t i = 0; i < n; ++i) {
            const auto at = names->name_at(i);
            if (at && !starts.take(*at)) continue;
            hashed_bytes += names->spans[i].length();
            if (hashed_bytes > hash_budget) {
                names->hashed = i;
                break;
            }
            filler.add(table_hash(names->text(i, key_scratch), HashCase::FoldAscii), static_cast<std::uint32_t>(i));
        }
    }

    static constexpr std::uint8_t kMarker[7] = {'o', 'v', 'e', 'r', '2', 'G', '!'};
    if (length >= 16 * n + 20) {
        bool trailer = true;
        for (std::uint64_t i = length - 16; i < length - 8; ++i) trailer = trailer && bytes[i] == 0;
        for (std::uint64_t i = 0; i < 7; ++i) trailer = trailer && bytes[length - 8 + i] == kMarker[i];
        if (trailer) {
            std::vector<std::uint64_t> wide;
            wide.reserve(n);
            const std::uint64_t table = length - 16 - 8 * n;
            for (std::uint64_t i = 0; i < n; ++i) wide.push_back(le::load_u64(bytes.data() + table + 8 * i));
            index.offsets64 = std::move(wide);
        }
    }
    return index;
}

std::uint32_t GtbIndex::stored_offset(std::size_t i) const { return names_->stored_offset(i); }

std::string GtbIndex::name(std::size_t i) const { return names_->text(i); }

std::vector<std::string> GtbIndex::names() const {
    std::vector<std::string> all;
    all.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) all.push_back(name(i));
    return all;
}

std::uint64_t GtbIndex::data_offset(std::size_t i) const {
    if (offsets64) return (*offsets64)[i];
    return stored_offset(i) & 0x7FFFFFFFu;
}

std::optional<std::int64_t> GtbIndex::entry_size(std::size_t i) const {
    if (i + 1 >= size()) return std::nullopt;
    if (offsets64) return static_cast<std::int64_t>((*offsets64)[i + 1] - (*offsets64)[i]);
    return static_cast<std::int64_t>(stored_offset(i + 1) & 0x7FFFFFFFu) -
           static_cast<std::int64_t>(stored_offset(i) & 0x7FFFFFFFu);
}

std::optional<std::size_t> GtbIndex::find(std::string_view name) const {
    if (size() == 0) return std::nullopt;
    const Names& names = *names_;
    const std::string wanted = unicode_lower(name);
    std::string scratch;
    std::size_t base = 0;
    std::size_t count = size();
    while (count > 1) {
        const std::size_t half = count / 2;
        const std::size_t mid = base + half;
        if (!(names.text(mid, scratch) > std::string_view(wanted))) base = mid;
        count -= half;
    }
    if (names.text(base, scratch) == wanted) return base;
    // The first name equal ignoring ASCII case; `wanted` has no ASCII capitals left.
    const auto hit = names.folded.find(table_hash(wanted, HashCase::FoldAscii), [&](std::uint32_t i) {
        return ascii::iequals(names.text(i, scratch), wanted);
    });
    if (hit) return *hit;
    // Every decoding takes at most four bytes per character and gives at least one, and drops
    // at most a three-byte order mark: longer stored names cannot decode to `wanted`.
    const std::uint64_t longest = 4 * static_cast<std::uint64_t>(wanted.size()) + 3;
    for (std::size_t i = names.hashed; i < size(); ++i) {
        const NameSpan span = names.spans[i];
        if (span.ascii() ? span.length() != wanted.size() : span.length() > longest) continue;
        if (ascii::iequals(names.text(i, scratch), wanted)) return i;
    }
    return std::nullopt;
}

}  // namespace corvale
