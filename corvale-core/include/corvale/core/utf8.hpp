#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvale/core/bytes.hpp"

// UTF-8 decoding, encoding and checking for every component. Decoding is total: ill-formed input
// becomes U+FFFD and the position always moves forward, so hostile text can never stall or
// overrun a loop. Callers differ in how much ill-formed input one U+FFFD stands for, and each
// keeps its own policy, so there is one decoder per policy:
//   next()          one U+FFFD per byte that starts no well-formed sequence (text layout, fonts);
//   next_subpart()  one U+FFFD per maximal ill-formed subpart, as the WHATWG decoder does;
//   lossy()         one U+FFFD per bad byte together with the continuation bytes after it.
namespace corvale::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// What starts at p[0], with n >= 1 bytes available there. `length` is the size of the
// well-formed sequence at p, 0 when there is none; `subpart` is what a WHATWG decoder consumes:
// the whole sequence, or the maximal ill-formed subpart (at least one byte). `code_point` is
// the sequence's value, U+FFFD when it is ill-formed.
struct Step {
    std::size_t length = 0;
    std::size_t subpart = 0;
    char32_t code_point = kReplacement;
};

inline Step step(const std::uint8_t* p, std::size_t n) {
    const std::uint8_t b = p[0];
    if (b < 0x80) return {1, 1, b};
    std::size_t needed;
    char32_t cp;
    // Bounds on the second byte rule out overlong forms, surrogates and values past U+10FFFF.
    std::uint8_t lower = 0x80, upper = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        needed = 1, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        needed = 2, cp = b & 0x0F;
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        needed = 3, cp = b & 0x07;
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
    } else {
        return {0, 1};
    }
    for (std::size_t k = 1; k <= needed; ++k) {
        if (k >= n) return {0, n};  // cut off at the end: one error for the rest
        const std::uint8_t c = p[k];
        if (c < lower || c > upper) return {0, k};
        cp = cp << 6 | (c & 0x3F);
        lower = 0x80;
        upper = 0xBF;
    }
    return {needed + 1, needed + 1, cp};
}

// Length of the well-formed sequence at text[pos] with its value in `out`, or 0 (and `out`
// untouched) when none starts there. Caller checks pos < text.size().
inline std::size_t decode(std::string_view text, std::size_t pos, char32_t& out) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data()) + pos;
    const Step s = step(p, text.size() - pos);
    if (s.length != 0) out = s.code_point;
    return s.length;
}

// Decodes the character at `pos` and advances `pos` past it; a byte that starts no well-formed
// sequence becomes U+FFFD and decoding resumes at the next byte. Caller checks pos < text.size().
inline char32_t next(std::string_view text, std::size_t& pos) {
    char32_t cp = kReplacement;
    const std::size_t length = decode(text, pos, cp);
    pos += length != 0 ? length : 1;
    return cp;
}

// As next(), but a maximal ill-formed subpart becomes a single U+FFFD (the WHATWG rule).
inline char32_t next_subpart(std::string_view text, std::size_t& pos) {
    const Step s = step(reinterpret_cast<const std::uint8_t*>(text.data()) + pos, text.size() - pos);
    pos += s.subpart;
    return s.code_point;
}

// Appends the UTF-8 form of a code point; surrogates and values past U+10FFFF become U+FFFD.
inline void append(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool is_valid(ByteView bytes);
inline bool is_valid(std::string_view text) { return is_valid(as_bytes(text)); }

// Valid text is returned unchanged. Otherwise each byte that starts no well-formed sequence
// becomes one U+FFFD together with the continuation bytes right after it.
std::string lossy(std::string_view bytes);

// Removes characters with the Unicode White_Space property (U+3000 included) from both ends.
// Ill-formed bytes are never trimmed.
std::string_view trim_space(std::string_view text);

}  // namespace corvale::utf8
