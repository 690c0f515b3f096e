/*
 * Checks and converts the texts and numbers that cross the C interface. The functions keep no
 * state between calls. Both number readers check the text character by character and return
 * nothing unless all of it fits the expected form, so a caller never gets a value read from only
 * part of a text.
 */
#include "text_util.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "corvale/core/ascii.hpp"
#include "corvale/core/utf8.hpp"

namespace corvale::capi {

// The view borrows the host's memory, so it must not outlive the text passed in.
std::optional<std::string_view> utf8_arg(const char* text) {
    if (text == nullptr) return std::nullopt;
    std::string_view view(text);
    if (!utf8::is_valid(view)) return std::nullopt;
    return view;
}

std::string lossy_utf8(std::string_view bytes) {
    if (utf8::is_valid(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    // The loop has no step of its own: next moves pos past what it decoded.
    for (std::size_t pos = 0; pos < bytes.size();) utf8::append(out, utf8::next(bytes, pos));
    return out;
}

std::string nul_to_space(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\0') c = ' ';
    }
    return out;
}

std::int64_t round_saturating(double value) {
    const double r = std::round(value);
    // The bound is 2^63, which a double holds exactly, unlike the largest signed 64-bit value.
    // Casting a double outside the range is undefined, so both limits are tested first.
    if (r >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<double> parse_decimal(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::string_view rest = text.substr(i);
    if (ascii::iequals(rest, "inf") || ascii::iequals(rest, "infinity")) {
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (ascii::iequals(rest, "nan")) return std::numeric_limits<double>::quiet_NaN();
    std::size_t int_digits = 0;
    while (i < text.size() && is_digit(text[i])) {
        ++i;
        ++int_digits;
    }
    std::size_t frac_digits = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) {
            ++i;
            ++frac_digits;
        }
    }
    // "5." and ".5" pass, while a lone "." or sign does not.
    if (int_digits + frac_digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < text.size() && is_digit(text[i])) {
            ++i;
            ++exp_digits;
        }
        if (exp_digits == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    // strtod needs a terminating NUL, which a view may lack. Alone it would also take leading
    // spaces, hexadecimal or trailing junk, so the form is checked beforehand.
    const std::string copy(text);
    return std::strtod(copy.c_str(), nullptr);
}

std::optional<std::int64_t> parse_plain_integer(std::string_view text, bool* overflow) {
    if (overflow != nullptr) *overflow = false;
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    // Accumulate as a negative number so that the minimum fits.
    std::int64_t value = 0;
    bool overflowed = false;
    // Scanning goes on after an overflow, so a later non-digit still makes the text malformed
    // rather than too large.
    for (; i < text.size(); ++i) {
        if (!is_digit(text[i])) return std::nullopt;
        const int digit = text[i] - '0';
        if (!overflowed) {
            // Tests before multiplying, as signed overflow is undefined. With value at
            // -922337203685477580, digit 8 gives exactly the minimum and passes; digit 9 moves the
            // bound to -922337203685477579 and overflows.
            if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) {
                overflowed = true;
            } else {
                value = value * 10 - digit;
            }
        }
    }
    // 9223372036854775808 fits only with a minus sign, since negating the minimum would overflow.
    if (!overflowed && !negative && value == std::numeric_limits<std::int64_t>::min()) overflowed = true;
    if (overflowed) {
        if (overflow != nullptr) *overflow = true;
        return std::nullopt;
    }
    return negative ? value : -value;
}

}  // namespace corvale::capi
