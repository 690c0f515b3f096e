#pragma once

// Unicode-aware name folding shared by the archive readers. Internal to the component; the
// plain UTF-8 and ASCII helpers live in corvale/core.

#include <string>
#include <string_view>

namespace corvale::archive_detail {

// Full Unicode lower-casing of UTF-8 text; bytes that are not valid UTF-8 are kept as they are.
std::string unicode_lower(std::string_view text);

}  // namespace corvale::archive_detail
