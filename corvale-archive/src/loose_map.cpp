/*
 * Indexes loose files by lowered name, keeping their text in a few large blocks instead of a
 * string per file. `Files` holds each path, plus its key only where that is not simply the path
 * lowered, and a `Key` is a slice of that text. `settle` drops repeated keys, the earliest
 * winning, and builds the hash table that `find_key` searches; without a table, lookups find
 * nothing. Lowered key strings and full paths are built only when asked for, as when an iterator
 * loads an entry.
 */
#include "corvale/archive/loose_map.hpp"

#include <algorithm>

#include "corvale/archive/record_table.hpp"
#include "corvale/core/ascii.hpp"
#include "corvale/core/table_hash.hpp"

namespace corvale {

namespace fs = std::filesystem;

namespace loose_detail {

// Path "Bgm/A.ogg" with key "bgm/a.ogg" is stored once, in 9 bytes; with key "bgm/a" the lengths
// differ and both go in, 14 bytes.
void Files::add(std::uint32_t base, std::string_view path, std::string_view key) {
    bool lowered = key.size() == path.size();
    for (std::size_t c = 0; lowered && c < key.size(); ++c) lowered = ascii::lower(path[c]) == key[c];
    const std::size_t need = path.size() + (lowered ? 0 : key.size());
    // A block is never filled past its reserve, so appending does not move text already in it;
    // what does not fit starts a new block.
    if (blocks.empty() || blocks.back().capacity() - blocks.back().size() < need) {
        // Blocks grow with the index, so a small game takes little and a large one few blocks.
        const std::size_t room = std::clamp<std::size_t>(text_bytes / 8, std::size_t{64} << 10, std::size_t{4} << 20);
        blocks.emplace_back().reserve(std::max(room, need));
    }
    std::string& block = blocks.back();
    File file;
    file.block = static_cast<std::uint32_t>(blocks.size() - 1);
    file.base = base;
    file.path_at = static_cast<std::uint32_t>(block.size());
    file.path_length = static_cast<std::uint32_t>(path.size());
    block += path;
    if (!lowered) {
        file.key_at = static_cast<std::uint32_t>(block.size());
        file.key_length = static_cast<std::uint32_t>(key.size());
        block += key;
    }
    text_bytes += need;
    files.push_back(file);
}

std::string_view Files::key_source(std::uint32_t file) const {
    const File& f = files[file];
    const std::string_view block = blocks[f.block];
    if (f.key_at == kKeyIsPath) return block.substr(f.path_at, f.path_length);
    return block.substr(f.key_at, f.key_length);
}

fs::path Files::path(std::uint32_t file) const {
    const File& f = files[file];
    return bases[f.base] / fs::path(std::string(std::string_view(blocks[f.block]).substr(f.path_at, f.path_length)));
}

}  // namespace loose_detail

struct LooseMap::Table {
    RecordTable table;
};

LooseMap::LooseMap() = default;
LooseMap::~LooseMap() = default;
LooseMap::LooseMap(LooseMap&&) noexcept = default;
LooseMap& LooseMap::operator=(LooseMap&&) noexcept = default;
// The table refers to keys by position in `keys_`, so a plain copy of it serves the copied map.
LooseMap::LooseMap(const LooseMap& other)
    : files_(other.files_), keys_(other.keys_), table_(other.table_ ? std::make_unique<Table>(*other.table_) : nullptr) {}
LooseMap& LooseMap::operator=(const LooseMap& other) {
    if (this != &other) *this = LooseMap(other);
    return *this;
}

std::string_view LooseMap::source(const Key& key) const {
    return files_->key_source(key.file).substr(key.at, key.length);
}

namespace {

// Keys are stored lowered or as paths whose lowering is the key: a key matches a text that is
// its lowering exactly.
bool same_key(std::string_view stored, std::string_view text) {
    if (stored.size() != text.size()) return false;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (ascii::lower(stored[i]) != text[i]) return false;
    }
    return true;
}

// Either side may still hold capitals here, so both are folded: "A.png" and "a.PNG" are one key.
bool same_stored(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii::iequals(a, b);
}

}  // namespace

void LooseMap::settle() {
    table_.reset();
    if (keys_.empty()) return;
    // First pass: which entries are the first of their key. Second: the table over those alone,
    // so that entry numbers are positions in `keys_` and iteration sees each key once.
    for (int pass = 0; pass < 2; ++pass) {
        auto table = std::make_unique<Table>();
        table->table = RecordTable(keys_.size(), keys_.size());
        {
            auto same = [this](std::uint32_t a, std::uint32_t b) { return same_stored(source(keys_[a]), source(keys_[b])); };
            RecordFiller<decltype(same)> filler(table->table, keys_.size(), same);
            for (std::size_t i = 0; i < keys_.size(); ++i) {
                filler.add(table_hash(source(keys_[i]), HashCase::FoldAscii), static_cast<std::uint32_t>(i));
            }
        }
        if (pass == 1) {
            table_ = std::move(table);
            return;
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            const std::string_view text = source(keys_[i]);
            const auto first = table->table.find(table_hash(text, HashCase::FoldAscii), [&](std::uint32_t other) {
                return same_stored(source(keys_[other]), text);
            });
            // Compacting in place is sound although the table still has the old positions: entry i
            // is not overwritten before its turn, and a repeat whose first entry was overwritten
            // finds nothing, which is not i either. With keys A A B C B, the last B is looked up
            // at entry 2, which now holds C, and is dropped, leaving A B C.
            if (first == i) keys_[kept++] = keys_[i];
        }
        // With nothing dropped the positions still hold and this table is kept; otherwise they are
        // stale and the second pass builds another.
        if (kept == keys_.size()) {
            table_ = std::move(table);
            return;
        }
        keys_.resize(kept);
        keys_.shrink_to_fit();
    }
}

std::size_t LooseMap::find_key(std::string_view key) const {
    if (!table_) return kNone;
    // The hash folds case so that a path stored with capitals is found by its lowered key. The
    // caller must lower `key` first: "A.png" matches nothing, even if stored so.
    const auto found = table_->table.find(table_hash(key, HashCase::FoldAscii), [&](std::uint32_t other) {
        return same_key(source(keys_[other]), key);
    });
    return found ? *found : kNone;
}

LooseMap::const_iterator LooseMap::find(std::string_view key) const {
    const std::size_t at = find_key(key);
    return at == kNone ? end() : const_iterator(this, at);
}

std::string LooseMap::key_text(std::size_t i) const { return ascii::lower(source(keys_[i])); }

fs::path LooseMap::path(std::size_t i) const { return files_->path(keys_[i].file); }

void LooseMap::const_iterator::load() {
    if (map_ == nullptr || at_ >= map_->size()) {
        value_ = {};
        return;
    }
    value_ = {map_->key_text(at_), map_->path(at_)};
}

}  // namespace corvale
