#pragma once

// The voice lookup's own reading of a voice pack's table, and the tables kept between plays.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/archive/hashed_records.hpp"
#include "corvale/core/bytes.hpp"

namespace corvale {

// A voice pack's table as the voice lookup reads it: record i names the clip offset(i) ..
// offset(i+1). No clip for a record whose offset has bit 31 set, whose next offset lies before
// it, whose name is empty, or that is the last record (it only marks the end). Names are the
// bytes up to the first NUL, broken UTF-8 replaced, compared with the clip's first 8 bytes
// ignoring ASCII case; the first record of a name answers.
//
// The table's bytes are kept (shared with the file system's reading of the same file) with a
// search array of two thirds of their size; a lookup is a binary search.
class VtbTable {
public:
    struct Clip {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
    };

    static VtbTable parse(std::shared_ptr<const Bytes> bytes);
    static VtbTable parse(ByteView bytes) { return parse(std::make_shared<const Bytes>(bytes.begin(), bytes.end())); }

    std::optional<Clip> find(std::string_view name) const;
    // Records that name a clip (first of each name only).
    std::size_t size() const { return by_name_.size(); }
    // The heap the table holds: its bytes and its search array.
    std::size_t heap_bytes() const { return bytes_->capacity() + by_name_.heap_bytes(); }

private:
    std::optional<std::uint64_t> key(std::uint32_t record) const;

    std::shared_ptr<const Bytes> bytes_;
    HashedRecords by_name_;
};

// The voice lookup's tables, each kept with the version of the file it was read from (as the
// game file system's `version` gives it): a voice played every frame neither reads nor parses its
// table again, and a table written again is read again. Bounded in count and in heap; the least
// recently used table goes first. Safe to use from any thread.
class VoiceTableCache {
public:
    static constexpr std::size_t kMaxTables = 8;
    // Beyond this, older tables go before a new one is read; a single larger table is kept alone.
    static constexpr std::uint64_t kMaxBytes = std::uint64_t{64} << 20;

    // The table kept under this version, or none.
    std::shared_ptr<const VtbTable> find(std::string_view version);
    // Makes room for a table whose file has `file_bytes` (about twice that in heap) before it is
    // read.
    void make_room(std::uint64_t file_bytes);
    void insert(std::string_view version, std::shared_ptr<const VtbTable> table);

    std::size_t size() const;

private:
    struct Entry {
        std::string version;
        std::shared_ptr<const VtbTable> table;
        std::uint64_t bytes = 0;
    };
    void evict_locked(std::uint64_t incoming);

    mutable std::mutex mutex_;
    std::list<Entry> entries_;  // most recently used first
    std::uint64_t bytes_ = 0;
};

}  // namespace corvale
