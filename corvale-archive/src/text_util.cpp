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

}  // namespace

char32_t lower_code_point(char32_t cp) {
    const auto* end = std::end(kLowerRuns);
    const auto* it = std::upper_bound(std::begin(kLowerRuns), end, cp,
                                      [](char32_t c, const LowerRun& r) { return c < r.first; });
    if (it == std::begin(kLowerRuns)) return cp;
    --it;
    if (cp > it->last || (cp - it->first) % static_cast<char32_t>(it->step) != 0) return cp;
    return static_cast<char32_t>(static_cast<std::int64_t>(cp) + it->delta);
}

namespace {

// Which code points of the Basic Multilingual Plane lowering changes, one bit each, so a name
// that is mostly kana or ideographs (which never change) skips the search of the runs.
const std::array<std::uint64_t, 1024>& bmp_changes() {
    static const std::array<std::uint64_t, 1024> bits = [] {
        std::array<std::uint64_t, 1024> b{};
        for (char32_t cp = 0; cp < 0x10000; ++cp) {
            if (lower_code_point(cp) != cp) b[cp >> 6] |= std::uint64_t{1} << (cp & 63);
        }
        b[0x130 >> 6] |= std::uint64_t{1} << (0x130 & 63);  // lowers to two code points, below
        return b;
    }();
    return bits;
}

}  // namespace

bool lowers_to_itself(std::string_view text) {
    const auto& changes = bmp_changes();
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    for (std::size_t pos = 0; pos < text.size();) {
        if (p[pos] < 0x80) {
            if ((changes[p[pos] >> 6] >> (p[pos] & 63) & 1) != 0) return false;
            ++pos;
            continue;
        }
        const utf8::Step step = utf8::step(p + pos, text.size() - pos);
        if (step.length == 0) {  // kept as it stands
            ++pos;
            continue;
        }
        const char32_t cp = step.code_point;
        if (cp >= 0x10000 ? lower_code_point(cp) != cp : (changes[cp >> 6] >> (cp & 63) & 1) != 0) return false;
        pos += step.length;
    }
    return true;
}

std::string unicode_lower(std::string_view text) {
    std::string out;
    unicode_lower_into(text, out);
    return out;
}

void unicode_lower_into(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    const auto& changes = bmp_changes();
    char32_t cp;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t len = utf8::decode(text, pos, cp);
        if (len == 0) {
            out.push_back(text[pos]);
            ++pos;
            continue;
        }
        // A well-formed sequence is the one UTF-8 form of its code point: an unchanged one is
        // copied as it stands.
        if (cp < 0x10000 && (changes[cp >> 6] >> (cp & 63) & 1) == 0) {
            out.append(text.data() + pos, len);
            pos += len;
            continue;
        }
        pos += len;
        if (cp == 0x130) {  // capital I with dot above lowers to i and a combining dot
            out += "i\xCC\x87";
            continue;
        }
        utf8::append(out, lower_code_point(cp));
    }
}

bool may_lower_to_ascii(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto high_at_or_after = [&](std::size_t from) {
        for (std::size_t i = from; i < text.size(); ++i)
            if (at(i) >= 0x80) return true;
        return false;
    };
    // Compared byte by byte: a voice pack asks this of every name, most of them a few bytes, and
    // a compare of strings is a call each.
    const auto has = [&](std::size_t i, std::string_view form) {
        if (text.size() - i < form.size()) return false;
        for (std::size_t k = 0; k < form.size(); ++k)
            if (text[i + k] != form[k]) return false;
        return true;
    };
    std::size_t i = 0;
    if (has(0, "\xEF\xBB\xBF")) {
        i = 3;
    } else if (has(0, "\xFF\xFE") || has(0, "\xFE\xFF")) {
        return !high_at_or_after(2);
    }
    while (i < text.size()) {
        if (at(i) < 0x80) {
            ++i;
        } else if (has(i, "\xE2\x84\xAA")) {
            i += 3;
        } else if (has(i, "\x81\x36\xBF\x32")) {
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace corvale::archive_detail
