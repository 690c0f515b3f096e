#include "corvale/core/utf8.hpp"

#include <cstring>

namespace corvale::utf8 {
namespace {

bool is_white_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

}  // namespace

bool is_valid(ByteView bytes) {
    // Whole files pass through here when their encoding is guessed, so runs of ASCII are
    // skipped a word at a time.
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    const std::uint8_t* in = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        if (in[i] < 0x80) {
            while (i + 8 <= n) {
                std::uint64_t word;
                std::memcpy(&word, in + i, 8);
                if (word & kHighBits) break;
                i += 8;
            }
            if (i < n && in[i] < 0x80) ++i;
            continue;
        }
        const Step s = step(in + i, n - i);
        if (s.length == 0) return false;
        i += s.length;
    }
    return true;
}

std::string lossy(std::string_view bytes) {
    if (is_valid(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    char32_t cp;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t len = decode(bytes, pos, cp);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++pos;
            // Continuation bytes of the broken sequence belong to the same replacement.
            while (pos < bytes.size() && (static_cast<std::uint8_t>(bytes[pos]) & 0xC0) == 0x80) ++pos;
            continue;
        }
        out.append(bytes.substr(pos, len));
        pos += len;
    }
    return out;
}

std::string_view trim_space(std::string_view text) {
    char32_t cp = 0;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t len = decode(text, begin, cp);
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
        const std::size_t len = decode(text, start, cp);
        if (len != end - start || !is_white_space(cp)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace corvale::utf8
