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

bool is_white_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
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

std::string_view trim_unicode_space(std::string_view text) {
    char32_t cp;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t len = utf8::decode(text, begin, cp);
        if (len == 0 || !is_white_space(cp)) break;
        begin += len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back over continuation bytes to the start of the last sequence.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80 &&
               end - start < 4) {
            --start;
        }
        const std::size_t len = utf8::decode(text, start, cp);
        if (len != end - start || !is_white_space(cp)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace corvale::archive_detail
