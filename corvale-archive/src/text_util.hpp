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

}  // namespace corvale::archive_detail
