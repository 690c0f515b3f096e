// Legacy text decoding: the input is split into strings at each double NUL (single NULs stay
// inside strings, where they end the text). The strings go through detection, every decoder,
// the extension-table decoder and back through the Shift_JIS encoder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "corvale/core/codec.hpp"
#include "corvale/core/encoding.hpp"
#include "corvale/core/utf8.hpp"

namespace {

using namespace corvale;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void check_text(const std::string& text) { check(utf8::is_valid(as_bytes(text))); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView input(data, size);
    std::vector<ByteView> strings;
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0) {
            strings.push_back(input.subspan(start, i - start));
            start = i + 2;
            ++i;
        }
    }
    strings.push_back(input.subspan(std::min(start, size)));

    const TextEncoding detected = encoding::detect_encoding(strings);
    check(static_cast<std::uint8_t>(detected) <= 4);

    // A small table: ten entries, one of them a surrogate that must not reach the output.
    const SjisExtTable table({0x3042, 0x1F600, 0xD800, 0x41, 0x110000, 0x20, 0xFFFD, 0xE000, 0x5B57, 0});
    const SjisExtTable from_file = SjisExtTable::from_utf16le(input);
    check(from_file.size() <= size / 2);

    for (ByteView s : strings) {
        const std::string automatic = encoding::decode_auto(s);
        check_text(automatic);
        check_text(encoding::decode_sjis_ext(s, table));
        check_text(encoding::decode_sjis_ext(s, from_file));
        for (int e = 0; e <= 4; ++e) {
            const std::string text = encoding::decode_with(TextEncoding(e), s);
            check_text(text);
            // The encoder only ever writes well-formed Shift_JIS.
            const Bytes sjis = encoding::encode_sjis(text);
            check(!codec::decode(codec::Codec::ShiftJis, sjis).had_errors);
        }
        const auto score = encoding::score_gb18030(s);
        check(score.level1_pairs + score.punctuation_pairs <= s.size() / 2);
        check(!codec::decode(codec::Codec::ShiftJis, encoding::encode_sjis(automatic)).had_errors);
    }
    // The encoder also takes malformed UTF-8.
    check(!codec::decode(codec::Codec::ShiftJis, encoding::encode_sjis(as_chars(input))).had_errors);
    return 0;
}
