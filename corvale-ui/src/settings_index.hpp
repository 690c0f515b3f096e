#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvale/archive/namelist.hpp"
#include "corvale/archive/settings_probe.hpp"
#include "corvale/core/ascii.hpp"

namespace corvale::ui_detail {

// The lookup that readers asking for hundreds of keys (numbered items of a layout) go through.
// The list answers each key in constant time itself (its own table of first keys), so this only
// keeps the readers' shape: keys match ignoring the case of A-Z, and the first pair with a key
// wins. The list must outlive the index.
class SettingsIndex {
public:
    explicit SettingsIndex(const KeyValueList& list) : list_(&list) {}

    const std::string* find(std::string_view key) const { return list_->find(key); }

    std::int32_t get_int(std::string_view key, std::int32_t fallback) const { return list_->get_int(key, fallback); }

private:
    const KeyValueList* list_;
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
