#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvale::capi {

// A C text from the host as UTF-8, or nothing when it is null or not valid UTF-8.
std::optional<std::string_view> utf8_arg(const char* text);

// Each byte that starts no well-formed UTF-8 sequence becomes one U+FFFD, so any byte string
// (a file name, a fixed-size field) can be passed on as text.
std::string lossy_utf8(std::string_view bytes);

// Texts crossing the boundary are NUL-terminated, so embedded NULs become spaces.
std::string nul_to_space(std::string_view text);

// Rounds to the nearest integer, halves away from zero, saturating at the signed 64-bit limits.
// The argument must be finite.
std::int64_t round_saturating(double value);

// A strict decimal floating-point reading of the whole text (sign, digits, point, exponent, or
// the words inf, infinity, nan). Nothing when the text is anything else.
std::optional<double> parse_decimal(std::string_view text);

// An optional sign followed only by decimal digits. `overflow` is set when the digits do not fit.
std::optional<std::int64_t> parse_plain_integer(std::string_view text, bool* overflow);

}  // namespace corvale::capi
