#pragma once

// The loose index's storage: every file's relative path kept once in one block of bytes, and the
// index's keys as spans of those paths. A game folder may list a million entries with names of
// hundreds of bytes, so an entry costs a few words beside its path, not a string and a map node
// per key.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvale {

namespace loose_detail {

// The files a scan found, shared by the index's maps.
struct Files {
    static constexpr std::uint32_t kKeyIsPath = ~std::uint32_t{0};

    struct File {
        std::uint32_t block = 0;                // of `blocks`, holding the path and any key text
        std::uint32_t path_at = 0;              // the path below its base, as listed
        std::uint32_t path_length = 0;
        std::uint32_t key_at = kKeyIsPath;      // the key text, when it is not the path lowered
        std::uint32_t key_length = 0;
        std::uint32_t base = 0;                 // in `bases`
    };

    std::vector<std::filesystem::path> bases;  // the walked folders
    // Paths in blocks that are filled and never grown: a block that moved as it grew would hold
    // the paths twice for a moment.
    std::vector<std::string> blocks;
    std::size_t text_bytes = 0;
    std::vector<File> files;

    // Keeps a file's path, and its key text when that differs from the path lowered.
    void add(std::uint32_t base, std::string_view path, std::string_view key);
    // The file's key text before lowering: its listed path when that is valid UTF-8 without '\'
    // (its key is the path with A-Z lowered), else the key text kept for it (already lowered).
    std::string_view key_source(std::uint32_t file) const;
    std::filesystem::path path(std::uint32_t file) const;
};

}  // namespace loose_detail

// Keys (lower-case ASCII, '/' separators) to files, the first file of each key kept, with the
// lookups of an associative container.
class LooseMap {
public:
    struct Key {
        std::uint32_t file = 0;
        std::uint32_t at = 0;  // the key's span in the file's key text
        std::uint32_t length = 0;
    };

    class const_iterator {
    public:
        using value_type = std::pair<std::string, std::filesystem::path>;
        const_iterator() = default;
        const value_type& operator*() const { return value_; }
        const value_type* operator->() const { return &value_; }
        const_iterator& operator++() {
            ++at_;
            load();
            return *this;
        }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }

    private:
        friend class LooseMap;
        const_iterator(const LooseMap* map, std::size_t at) : map_(map), at_(at) { load(); }
        void load();
        const LooseMap* map_ = nullptr;
        std::size_t at_ = 0;
        value_type value_;
    };

    LooseMap();
    ~LooseMap();
    LooseMap(const LooseMap&);
    LooseMap& operator=(const LooseMap&);
    LooseMap(LooseMap&&) noexcept;
    LooseMap& operator=(LooseMap&&) noexcept;

    bool empty() const { return keys_.empty(); }
    std::size_t size() const { return keys_.size(); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, keys_.size()); }
    const_iterator find(std::string_view key) const;
    bool contains(std::string_view key) const { return find_key(key) != kNone; }

    // Building, during a scan: keys arrive in walk order; `settle` drops the later files of a key
    // and indexes the rest.
    void attach(std::shared_ptr<const loose_detail::Files> files) { files_ = std::move(files); }
    void add(Key key) { keys_.push_back(key); }
    void settle();

    std::string key_text(std::size_t i) const;
    std::filesystem::path path(std::size_t i) const;

private:
    struct Table;
    static constexpr std::size_t kNone = ~std::size_t{0};

    std::string_view source(const Key& key) const;
    std::size_t find_key(std::string_view key) const;

    std::shared_ptr<const loose_detail::Files> files_;
    std::vector<Key> keys_;
    std::unique_ptr<Table> table_;
};

}  // namespace corvale
