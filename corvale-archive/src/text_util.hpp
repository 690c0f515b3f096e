#pragma once

// Unicode-aware name folding shared by the archive readers. Internal to the component; the
// plain UTF-8 and ASCII helpers live in corvale/core.

#include <string>
#include <string_view>

namespace corvale::archive_detail {

// The simple lower case of one code point (U+0130 maps to itself here; unicode_lower gives it two).
char32_t lower_code_point(char32_t cp);

// Full Unicode lower-casing of UTF-8 text; bytes that are not valid UTF-8 are kept as they are.
std::string unicode_lower(std::string_view text);
// The same into out (replacing its contents), reusing out's room.
void unicode_lower_into(std::string_view text, std::string& out);
// Whether unicode_lower gives text back as it is: most names decoded from a table (kana,
// ideographs, half-width katakana) need no lowered copy to be hashed.
bool lowers_to_itself(std::string_view text);

// Whether a text (cut at its NUL) can read, in some legacy reading or behind a byte-order mark,
// as text that unicode_lower makes pure ASCII. Only U+212A (KELVIN SIGN, lowered to "k") does
// that among the other characters, and a reading drops the mark at the text's start: so the high
// bytes must be a leading mark (EF BB BF; FF FE or FE FF, after which UTF-16 leaves none but
// U+212A as 2A 21 or 21 2A) and U+212A's own forms, E2 84 AA in UTF-8 and 81 36 BF 32 in
// GB18030. Any other high byte leaves some other character, or U+FFFD, in every reading.
bool may_lower_to_ascii(std::string_view text);

}  // namespace corvale::archive_detail
