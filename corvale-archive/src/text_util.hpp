#pragma once

// Unicode-aware name folding and trimming shared by the archive readers. Internal to the
// component; the plain UTF-8 and ASCII helpers live in corvale/core.

#include <string>
#include <string_view>

namespace corvale::archive_detail {

// Full Unicode lower-casing of UTF-8 text; bytes that are not valid UTF-8 are kept as they are.
std::string unicode_lower(std::string_view text);

// Removes Unicode White_Space characters from both ends.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace corvale::archive_detail
