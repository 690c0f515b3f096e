#include "modes/shown_text.hpp"

#include <algorithm>

#include "corvale/core/bytes.hpp"

namespace corvale::modes {

std::string_view shown_start(std::string_view raw, bool plain, std::optional<TextEncoding> encoding, std::size_t limit,
                             std::string& scratch) {
    if (plain) return raw.substr(0, std::min(raw.size(), limit));
    if (!encoding) {
        scratch = encoding::decode_auto_start(as_bytes(raw), limit, limit).text;
        return scratch;
    }
    // A legacy character takes at most four bytes and decodes to at least one byte of UTF-8 for
    // every two of them, so this start decodes to more than `limit` bytes, of which only the last
    // character or two can differ from the whole value's decoding.
    const std::size_t enough = 4 * limit + 16;
    scratch = encoding::decode_with(*encoding, as_bytes(raw.substr(0, std::min(raw.size(), enough))));
    if (scratch.size() > limit) {
        std::size_t end = limit;
        while (end > 0 && (static_cast<unsigned char>(scratch[end]) & 0xC0) == 0x80) --end;
        scratch.resize(end);
    }
    return scratch;
}

}  // namespace corvale::modes
