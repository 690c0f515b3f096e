#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "corvale/archive/namelist.hpp"
#include "corvale/archive/settings_probe.hpp"
#include "corvale/core/ascii.hpp"

namespace corvale::ui_detail {

// A lookup table over a settings list for readers that ask for hundreds of keys (numbered items
// of a layout). Scanning every pair for every key is quadratic in the file; this answers each
// key in constant time with the same rules as `KeyValueList`: keys match ignoring the case of
// A-Z, and the first pair with a key wins. The list must outlive the index.
class SettingsIndex {
public:
    explicit SettingsIndex(const KeyValueList& list) {
        map_.reserve(list.pairs.size());
        // try_emplace leaves an earlier pair in place, so the first one in the file wins.
        for (const auto& [key, value] : list.pairs) map_.try_emplace(std::string_view(key), &value);
    }

    const std::string* find(std::string_view key) const {
        namelist::note_key(key);
        const auto it = map_.find(key);
        return it == map_.end() ? nullptr : it->second;
    }

    std::int32_t get_int(std::string_view key, std::int32_t fallback) const {
        const std::string* value = find(key);
        if (value == nullptr) return fallback;
        return namelist::parse_int(*value).value_or(fallback);
    }

private:
    struct FoldedHash {
        std::size_t operator()(std::string_view s) const noexcept {
            std::uint64_t h = 14695981039346656037ull;  // FNV-1a over the folded bytes
            for (char c : s) {
                h ^= static_cast<unsigned char>(ascii::lower(c));
                h *= 1099511628211ull;
            }
            return static_cast<std::size_t>(h);
        }
    };
    struct FoldedEqual {
        bool operator()(std::string_view a, std::string_view b) const noexcept { return ascii::iequals(a, b); }
    };

    std::unordered_map<std::string_view, const std::string*, FoldedHash, FoldedEqual> map_;
};

// Builds settings keys of the form head + number + tail ("plate3NumX") without a fresh string
// per key.
class KeyBuilder {
public:
    std::string_view operator()(std::string_view head, std::int64_t number, std::string_view tail = {}) {
        buffer_.assign(head);
        buffer_ += std::to_string(number);
        buffer_ += tail;
        return buffer_;
    }
    std::string_view operator()(std::string_view head, std::string_view tail) {
        buffer_.assign(head);
        buffer_ += tail;
        return buffer_;
    }

private:
    std::string buffer_;
};

}  // namespace corvale::ui_detail

namespace corvale::ui_detail {

// Positions and lengths built from settings are worked out in 64 bits and brought back into
// the 32-bit range here, so that no value in a game file can overflow them.
inline std::int32_t clamp_i32(std::int64_t v) {
    constexpr std::int64_t lo = -2147483647 - 1;
    constexpr std::int64_t hi = 2147483647;
    return static_cast<std::int32_t>(v < lo ? lo : (v > hi ? hi : v));
}

inline std::uint8_t low_byte(std::int32_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

}  // namespace corvale::ui_detail
