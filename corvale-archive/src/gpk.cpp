#include "corvale/archive/gpk.hpp"

#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "corvale/core/encoding.hpp"
#include "corvale/core/ascii.hpp"
#include "corvale/core/le.hpp"
#include "text_util.hpp"

namespace corvale {

using namespace archive_detail;

struct GtbIndex::Names {
    // ASCII case folded on the fly, so keys can stay views of the names as stored.
    struct FoldHash {
        std::size_t operator()(std::string_view text) const {  // not noexcept: codes are cached
            std::uint64_t hash = 0xcbf29ce484222325ull;
            for (char c : text) hash = (hash ^ static_cast<std::uint8_t>(ascii::lower(c))) * 0x100000001b3ull;
            return static_cast<std::size_t>(hash);
        }
    };

    struct FoldEqual {
        bool operator()(std::string_view a, std::string_view b) const { return ascii::iequals(a, b); }
    };

    struct Ref {
        std::uint64_t at = 0;  // in `bytes`
        std::uint64_t size = 0;
        bool ascii = true;  // stored bytes all ASCII: the name is the bytes themselves
    };

    Bytes bytes;  // the index file
    std::vector<Ref> refs;
    // Names of entries below `hashed` by their text ignoring ASCII case, to the first entry
    // holding each; the keys view `bytes`, or `decoded` for names that are not plain ASCII.
    std::deque<std::string> decoded;
    std::unordered_map<std::string_view, std::size_t, FoldHash, FoldEqual> folded;
    std::size_t hashed = 0;

    std::string_view raw(std::size_t i) const {
        return as_chars(ByteView(bytes).subspan(static_cast<std::size_t>(refs[i].at), static_cast<std::size_t>(refs[i].size)));
    }
    std::string text(std::size_t i) const {
        return refs[i].ascii ? std::string(raw(i)) : encoding::decode_auto(as_bytes(raw(i)));
    }
};

Result<GtbIndex> GtbIndex::parse(ByteView bytes) {
    const std::uint64_t length = bytes.size();
    if (length < 4) return fail(EngineError::invalid_format("gtb", "file too small"));
    const std::int32_t count = le::load_i32(bytes.data());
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

    names->bytes.assign(bytes.begin(), bytes.end());
    names->refs.resize(n);
    index.offsets.reserve(n);
    std::vector<std::uint32_t> by_start;  // entries with a name, by where it starts
    by_start.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        index.offsets.push_back(le::load_u32(bytes.data() + 4 + 4 * n + 4 * i));
        const std::int32_t name_offset = le::load_i32(bytes.data() + 4 + 4 * i);
        if (name_offset < 0) continue;
        const std::uint64_t start = names_start + static_cast<std::uint64_t>(name_offset);
        if (start >= length) continue;
        names->refs[i].at = start;
        by_start.push_back(static_cast<std::uint32_t>(i));
    }

    // Each name runs to the next NUL. Entries may point into one long run, so find the ends in
    // one backward sweep over the starts instead of a search per entry.
    std::stable_sort(by_start.begin(), by_start.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return names->refs[a].at < names->refs[b].at; });
    std::vector<bool> repeats(n, false);  // shares its start with an earlier entry
    {
        std::uint64_t cursor = length;
        std::uint64_t nul = length;
        std::uint64_t high = length;  // the first byte at or after `cursor` that is not ASCII
        for (auto it = by_start.rbegin(); it != by_start.rend(); ++it) {
            Names::Ref& ref = names->refs[*it];
            while (cursor > ref.at) {
                --cursor;
                if (bytes[cursor] == 0) nul = cursor;
                if (bytes[cursor] >= 0x80) high = cursor;
            }
            ref.size = nul - ref.at;
            ref.ascii = high >= nul;
        }
        for (std::size_t k = 1; k < by_start.size(); ++k) {
            if (names->refs[by_start[k]].at == names->refs[by_start[k - 1]].at) repeats[by_start[k]] = true;
        }
    }

    // Names of a sound index lie side by side (at most tail-merged), so together they are about
    // as long as the file. Past that budget the remaining entries are left to a scan, so that
    // names nested in one long run cost no more than the file.
    const std::uint64_t hash_budget = 4 * length + 65536;
    std::uint64_t hashed_bytes = 0;
    names->hashed = n;
    for (std::size_t i = 0; i < n; ++i) {
        if (repeats[i]) continue;
        const Names::Ref& ref = names->refs[i];
        hashed_bytes += ref.size;
        if (hashed_bytes > hash_budget) {
            names->hashed = i;
            break;
        }
        std::string_view key = names->raw(i);
        if (!ref.ascii) key = names->decoded.emplace_back(encoding::decode_auto(as_bytes(key)));
        names->folded.try_emplace(key, i);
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

std::string GtbIndex::name(std::size_t i) const { return names_->text(i); }

std::vector<std::string> GtbIndex::names() const {
    std::vector<std::string> all;
    all.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) all.push_back(name(i));
    return all;
}

std::uint64_t GtbIndex::data_offset(std::size_t i) const {
    if (offsets64) return (*offsets64)[i];
    return offsets[i] & 0x7FFFFFFFu;
}

std::optional<std::int64_t> GtbIndex::entry_size(std::size_t i) const {
    if (i + 1 >= size()) return std::nullopt;
    if (offsets64) return static_cast<std::int64_t>((*offsets64)[i + 1] - (*offsets64)[i]);
    return static_cast<std::int64_t>(offsets[i + 1] & 0x7FFFFFFFu) -
           static_cast<std::int64_t>(offsets[i] & 0x7FFFFFFFu);
}

std::optional<std::size_t> GtbIndex::find(std::string_view name) const {
    if (size() == 0) return std::nullopt;
    const Names& names = *names_;
    const std::string wanted = unicode_lower(name);
    std::string scratch;
    auto text_of = [&](std::size_t i) -> std::string_view {
        if (names.refs[i].ascii) return names.raw(i);
        scratch = names.text(i);
        return scratch;
    };
    std::size_t base = 0;
    std::size_t count = size();
    while (count > 1) {
        const std::size_t half = count / 2;
        const std::size_t mid = base + half;
        if (!(text_of(mid) > std::string_view(wanted))) base = mid;
        count -= half;
    }
    if (text_of(base) == wanted) return base;
    // The first name equal ignoring ASCII case; `wanted` has no ASCII capitals left.
    if (const auto it = names.folded.find(wanted); it != names.folded.end()) return it->second;
    // Every decoding takes at most four bytes per character and gives at least one, and drops
    // at most a three-byte order mark: longer stored names cannot decode to `wanted`.
    const std::uint64_t longest = 4 * static_cast<std::uint64_t>(wanted.size()) + 3;
    for (std::size_t i = names.hashed; i < size(); ++i) {
        const Names::Ref& ref = names.refs[i];
        if (ref.ascii ? ref.size != wanted.size() : ref.size > longest) continue;
        if (ascii::iequals(text_of(i), wanted)) return i;
    }
    return std::nullopt;
}

}  // namespace corvale
