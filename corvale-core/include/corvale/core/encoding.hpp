#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/core/bytes.hpp"

namespace corvale {

// The legacy encodings that game text may use. 0 doubles as "no decision" from detection.
enum class TextEncoding : std::uint8_t {
    ShiftJis = 0,
    EucKr = 1,
    Windows1251 = 2,
    Gb18030 = 3,
    Utf8 = 4,
};

// The game's Shift_JIS extension table: code points addressed as 60 rows of 58 columns.
// Shared by reference count between the engine and every loaded script program.
class SjisExtTable {
public:
    SjisExtTable() = default;
    // The table file's UTF-16LE units in order; lone surrogates become U+FFFD, an odd last
    // byte is ignored and a leading FF FE is an ordinary entry.
    static SjisExtTable from_utf16le(ByteView bytes);
    explicit SjisExtTable(std::vector<char32_t> entries);

    std::size_t size() const { return entries_ ? entries_->size() : 0; }
    bool empty() const { return size() == 0; }
    // Caller checks index < size().
    char32_t operator[](std::size_t index) const { return (*entries_)[index]; }

private:
    std::shared_ptr<const std::vector<char32_t>> entries_;
};

namespace encoding {

// Every operation below is total and pure: malformed input becomes U+FFFD, never an error.
// A legacy string ends at its first NUL byte (or the end of the bytes).

// Decodes in the given encoding; for ShiftJis..Gb18030 a leading byte-order mark (UTF-8,
// UTF-16LE, UTF-16BE) overrides it. Utf8 keeps a leading EF BB BF as U+FEFF.
std::string decode_with(TextEncoding encoding, ByteView bytes);
// Decodes one string with no prior knowledge of its encoding (Shift_JIS when undecided).
std::string decode_auto(ByteView bytes);
// The same into out (replacing its contents), reusing out's room: for the readers that decode
// name after name and keep only something made from each.
void decode_auto_into(ByteView bytes, std::string& out);
// decode_auto of a text that need not be decoded whole to be used: the decoding when it is at
// most `limit` bytes; otherwise `longer` is set and `text` is only the decoding's start, `keep`
// bytes or fewer (ending where a character ends), made from a start of the bytes a few times
// `keep` long. A name of megabytes is told too long to be looked up, and reported by its start,
// at the cost of a short one.
struct DecodedStart {
    std::string text;
    bool longer = false;
    // The decoding's length where it was decoded whole; else the count of the bytes up to their
    // first NUL (the decoding then has at least half as many).
    std::size_t length = 0;
};
DecodedStart decode_auto_start(ByteView bytes, std::size_t limit, std::size_t keep);
// Detects the encoding of a file's strings taken together; ShiftJis also means "no decision".
// Stops taking further strings once the non-ASCII ones gathered pass 16 KiB, and takes a string
// longer than 16 KiB by its start, cut where no encoding has a character open.
TextEncoding detect_encoding(std::span<const ByteView> strings);

struct Gb18030Score {
    std::uint32_t ideographs = 0;
    std::uint32_t level1_pairs = 0;
    std::uint32_t punctuation_pairs = 0;
    bool had_errors = false;
};
Gb18030Score score_gb18030(ByteView bytes);

// Characters that Shift_JIS cannot hold are written as "&#<decimal>;".
Bytes encode_sjis(std::string_view utf8);

// Script text: Shift_JIS in which a lead byte followed by a byte 0x01..0x3F (other than TAB,
// LF, CR, space and comma) names an entry of the extension table. With an empty table the
// string is decoded by decode_auto.
std::string decode_sjis_ext(ByteView bytes, const SjisExtTable& table);

}  // namespace encoding
}  // namespace corvale
