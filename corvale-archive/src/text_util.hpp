#pragma once

// Small text and byte helpers shared by the archive readers. Internal to the component.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "corvale/core/bytes.hpp"

namespace corvale::archive_detail {

inline char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// Same byte length and equal once A-Z are folded; every other byte must match exactly.
inline bool iequals_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

inline bool ends_with_icase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           iequals_ascii(text.substr(text.size() - suffix.size()), suffix);
}

bool is_valid_utf8(std::string_view bytes);

// Invalid UTF-8 sequences become U+FFFD; valid text is returned unchanged.
std::string utf8_lossy(std::string_view bytes);

// Full Unicode lower-casing of UTF-8 text; bytes that are not valid UTF-8 are kept as they are.
std::string unicode_lower(std::string_view text);

// Removes Unicode White_Space characters from both ends.
std::string_view trim_unicode_space(std::string_view text);

// Little-endian reads; the caller has checked the bounds.
inline std::uint32_t load_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::int32_t load_i32(const std::uint8_t* p) { return static_cast<std::int32_t>(load_u32(p)); }
inline std::uint16_t load_u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint64_t load_u64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(load_u32(p)) | static_cast<std::uint64_t>(load_u32(p + 4)) << 32;
}

}  // namespace corvale::archive_detail
