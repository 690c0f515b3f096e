#include "text_util.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "corvale/core/utf8.hpp"

namespace corvale::archive_detail {
namespace {

struct LowerRun {
    char32_t first;
    char32_t last;
    std::int32_t delta;
    std::int32_t step;
};

constexpr LowerRun kLowerRuns[] = {
#include "unicode_lower_table.inc"
};

char32_t lower_code_point(char32_t cp) {
    const auto* end = std::end(kLowerRuns);
    const auto* it = std::upper_bound(std::begin(kLowerRuns), end, cp,
                                      [](char32_t c, const LowerRun& r) { return c < r.first; });
    if (it == std::begin(kLowerRuns)) return cp;
    --it;
    if (cp > it->last || (cp - it->first) % static_cast<char32_t>(it->step) != 0) return cp;
    return static_cast<char32_t>(static_cast<std::int64_t>(cp) + it->delta);
}

}  // namespace

std::string unicode_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char32_t cp;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t len = utf8::decode(text, pos, cp);
        if (len == 0) {
            out.push_back(text[pos]);
            ++pos;
            continue;
        }
        pos += len;
        if (cp == 0x130) {  // capital I with dot above lowers to i and a combining dot
            out += "i\xCC\x87";
            continue;
        }
        utf8::append(out, lower_code_point(cp));
    }
    return out;
}

}  // namespace corvale::archive_detail
