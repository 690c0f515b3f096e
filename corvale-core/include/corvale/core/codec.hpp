#pragma once

#include <string>
#include <string_view>

#include "corvale/core/bytes.hpp"

// Byte-level conversion between the legacy encodings and Unicode, following the decoders and the
// Shift_JIS encoder of the WHATWG Encoding Standard. No byte-order-mark handling happens here;
// the callers in corvale::encoding decide about marks. Output text is always valid UTF-8.
namespace corvale::codec {

enum class Codec : std::uint8_t {
    ShiftJis,
    EucKr,
    Windows1251,
    Gb18030,
    Utf8,
    Utf16Le,
    Utf16Be,
};

struct Decoded {
    std::string text;
    // True when some malformed sequence was replaced by U+FFFD.
    bool had_errors = false;
};

Decoded decode(Codec codec, ByteView bytes);

// Appends the decoding of bytes to out; returns the had-errors flag.
bool decode_append(Codec codec, ByteView bytes, std::string& out);

// No decoder writes more than this many bytes per input byte, and each may write up to
// kDecodeSlack bytes past its last character (then not counted), so a buffer of
// bytes.size() * kMaxOutPerByte + kDecodeSlack always holds the text.
inline constexpr std::size_t kMaxOutPerByte = 3;
inline constexpr std::size_t kDecodeSlack = 4;

// Decodes bytes into out, a buffer of at least bytes.size() * kMaxOutPerByte + kDecodeSlack
// bytes: for a short text decoded on the caller's stack. Returns the text's length; had_errors
// as decode_append's result.
std::size_t decode_into(Codec codec, ByteView bytes, char* out, bool& had_errors);

// The standard's Shift_JIS encoder in its "html" error mode: a character with no Shift_JIS
// form is written as "&#<decimal>;". Malformed UTF-8 in the input counts as U+FFFD.
Bytes encode_sjis(std::string_view utf8);

}  // namespace corvale::codec
