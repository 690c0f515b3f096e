// Legacy text decoding: the input is split into strings at each double NUL (single NULs stay
// inside strings, where they end the text). The strings go through detection, every decoder,
// the extension-table decoder and back through the Shift_JIS encoder.
#include <algorithm>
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

// Whatever the bytes were, decoded text must come out as well-formed UTF-8.
void check_text(const std::string& text) { check(utf8::is_valid(as_bytes(text))); }

// ---- the reference: decode_auto as it was when it decoded every reading it weighed ----

using codec::Codec;

// A byte order mark overrules the fallback codec and is left out of the text. errors receives what
// decode_append reports and may be null when the caller only wants the text.
std::string ref_read(Codec fallback, ByteView b, bool* errors = nullptr) {
    std::string out;
    bool had = false;
    if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        had = codec::decode_append(Codec::Utf8, b.subspan(3), out);
    } else if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        had = codec::decode_append(Codec::Utf16Le, b.subspan(2), out);
    } else if (b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        had = codec::decode_append(Codec::Utf16Be, b.subspan(2), out);
    } else {
        had = codec::decode_append(fallback, b, out);
    }
    if (errors != nullptr) *errors = had;
    return out;
}

// Expects valid UTF-8, as it does not look at whether the following bytes are continuation bytes.
// E3 81 82 gives 3, then 0xC1, then U+3042.
std::vector<char32_t> ref_code_points(const std::string& text) {
    std::vector<char32_t> out;
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::uint8_t b = p[i];
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // Keeps a sequence cut off at the end from being read past the text.
        if (i + n > text.size()) break;
        char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

bool ref_hangul(char32_t c) { return c >= 0xAC00 && c <= 0xD7AF; }
bool ref_ideograph(char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; }
bool ref_kana(char32_t c) { return c >= 0x3040 && c <= 0x30FF; }

// Weighs the possible readings in a fixed order, and each return settles the matter for the steps
// after it: ASCII, marked UTF-8, unmarked UTF-8, clean Shift_JIS, Cyrillic, then Chinese against
// Korean, with Shift_JIS as the answer when nothing else is convincing.
std::string reference_decode_auto(ByteView bytes) {
    // The text ends at the first NUL; without one, find() returns end() and the whole input is
    // kept.
    const std::size_t nul = static_cast<std::size_t>(std::find(bytes.begin(), bytes.end(), 0) - bytes.begin());
    const ByteView b = bytes.first(nul);
    const auto text_of = [](ByteView v) { return std::string(as_chars(v)); };
    // Also takes the empty string, for which all_of is true.
    if (std::all_of(b.begin(), b.end(), [](std::uint8_t c) { return c < 0x80; })) return text_of(b);
    const bool bom = b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF;
    if (bom && utf8::is_valid(b.subspan(3))) return text_of(b.subspan(3));

    bool sjis_errors = false;
    std::string sjis = ref_read(Codec::ShiftJis, b, &sjis_errors);
    const std::vector<char32_t> sjis_cps = ref_code_points(sjis);
    const bool has_kana = std::any_of(sjis_cps.begin(), sjis_cps.end(), ref_kana);

    // Being valid UTF-8 is not enough, because the same bytes may also read as Shift_JIS. The
    // tests below look for a sign that UTF-8 was meant.
    if (utf8::is_valid(b)) {
        std::uint64_t east_asian = 0, cyrillic = 0, vowels = 0;
        static const std::u32string kVowels = U"\u0401\u0410\u0415\u0418\u041E\u0423\u042B\u042D\u042E\u042F"
                                              U"\u0430\u0435\u0438\u043E\u0443\u044B\u044D\u044E\u044F\u0451";
        for (char32_t c : ref_code_points(text_of(b))) {
            if (ref_kana(c) || (c >= 0x3130 && c <= 0x318F) || ref_ideograph(c) || ref_hangul(c) ||
                (c >= 0x1100 && c <= 0x11FF)) {
                ++east_asian;
            } else if (c >= 0x0400 && c <= 0x04FF) {
                ++cyrillic;
                if (kVowels.find(c) != std::u32string::npos) ++vowels;
            }
        }
        // UTF-8 wins if Shift_JIS fails, or if Shift_JIS shows no kana while the UTF-8 reading has
        // East Asian characters, or at least two Cyrillic ones including a vowel. Otherwise the
        // search goes on.
        if (sjis_errors || (east_asian > 0 && !has_kana) ||
            (east_asian == 0 && vowels >= 1 && cyrillic >= 2 && !has_kana)) {
            return text_of(b);
        }
    }

    std::uint64_t half_run = 0, run = 0;
    for (char32_t c : sjis_cps) {
        // Shift_JIS reads single bytes 0xA1 to 0xDF as half-width katakana, so text in another
        // legacy encoding often shows up as a long run of them.
        run = (c >= 0xFF61 && c <= 0xFF9F) ? run + 1 : 0;
        half_run = std::max(half_run, run);
    }
    // Past this line either Shift_JIS had errors or it gave no kana and a half-width run of three
    // or more.
    if (!sjis_errors && (has_kana || half_run < 3)) return sjis;

    std::uint64_t high = 0, cyrillic_bytes = 0, lower_bytes = 0, top_bytes = 0, high_run = 0;
    bool odd_run = false;
    for (std::uint8_t c : b) {
        if (c >= 0x80) {
            ++high;
            ++high_run;
        } else {
            // Two-byte characters made of two high bytes leave runs of even length, so an odd run
            // speaks for a single-byte encoding.
            odd_run = odd_run || high_run % 2 == 1;
            high_run = 0;
        }
        // In Windows-1251 the basic letters fill 0xC0 to 0xFF, with the lower case from 0xE0, and
        // the letter io sits apart at 0xA8 and 0xB8.
        if (c >= 0xC0 || c == 0xA8 || c == 0xB8) ++cyrillic_bytes;
        if (c >= 0xE0 || c == 0xB8) ++lower_bytes;
        if (c >= 0xF0) ++top_bytes;
    }
    // A run that reaches the end of the text has no ASCII byte after it to close it in the loop.
    odd_run = odd_run || high_run % 2 == 1;

    static const std::u32string kCommon =
        U"\uAC00\uAC01\uAC19\uAC70\uAC83\uACE0\uAD6D\uADF8\uAE30\uAE4C\uB098\uB0B4\uB124\uB155\uB294"
        U"\uB298\uB2C8\uB2E4\uB300\uB3C4\uB77C\uB85C\uB97C\uB9AC\uB9C8\uB9CC\uB9D0\uBB34\uBCF4\uC0AC"
        U"\uC0DD\uC11C\uC138\uC218\uC2DC\uC544\uC548\uC57C\uC5B4\uC5C6\uC5D0\uC624\uC694\uC6B0\uC740"
        U"\uC744\uC758\uC774\uC77C\uC788\uC790\uC815\uC9C0\uD30C\uD558\uD55C\uD574";
    bool kr_errors = false;
    const std::string korean = ref_read(Codec::EucKr, b, &kr_errors);
    std::uint64_t hangul = 0, common = 0;
    for (char32_t c : ref_code_points(korean)) {
        if (!ref_hangul(c)) continue;
        ++hangul;
        if (kCommon.find(c) != std::u32string::npos) ++common;
    }
    // Whole percent, rounded down: 3 common syllables out of 8 give 37. Without Hangul there is
    // nothing to divide by.
    const std::uint64_t percent = hangul == 0 ? 0 : common * 100 / hangul;
    const std::string chinese = ref_read(Codec::Gb18030, b);
    const encoding::Gb18030Score gb = encoding::score_gb18030(b);

    // At least 80 percent of the high bytes must be Cyrillic letters: 8 of 10 pass, 7 of 9 do not.
    // The inner test then asks for a further sign, such as an odd run or Chinese and Korean
    // readings that both fail.
    if (cyrillic_bytes >= 2 && cyrillic_bytes * 100 >= high * 80 && (lower_bytes >= 2 || sjis_errors)) {
        if (top_bytes >= 1 || odd_run || (gb.had_errors && kr_errors) || (gb.level1_pairs == 0 && hangul == 0)) {
            return ref_read(Codec::Windows1251, b);
        }
    }
    bool gb_strong;
    if (gb.level1_pairs >= 2 || (gb.level1_pairs == 1 && gb.punctuation_pairs >= 1)) {
        // While Shift_JIS reads without errors, Chinese needs more to beat it: four level 1 pairs,
        // or a punctuation pair.
        gb_strong = sjis_errors || gb.level1_pairs >= 4 || gb.punctuation_pairs >= 1;
    } else {
        gb_strong = sjis_errors && gb.ideographs >= 2;
    }
    // One Hangul syllable or a decoding error rules Korean out, leaving only Chinese and
    // Shift_JIS.
    if (hangul <= 1 || kr_errors) {
        if (odd_run || gb.had_errors) return sjis;
        return gb_strong ? chinese : sjis;
    }
    const bool has_space = std::find(b.begin(), b.end(), 0x20) != b.end();
    // Two syllables must both be common. From three on, 20 percent is enough, or a single common
    // one if the text has a space.
    const bool kr_strong = (hangul == 2 && common >= 2) || (hangul >= 3 && (percent >= 20 || (common >= 1 && has_space)));
    const bool kr_weak = hangul >= 3 && (common >= 1 || has_space);
    if (odd_run || gb.had_errors) {
        if ((gb.had_errors && sjis_errors) || kr_strong || kr_weak) return korean;
        return sjis;
    }
    if (gb_strong && !kr_strong) return chinese;
    // Below 15 percent, Korean can only be strong through the space rule: 1 common syllable in 10
    // with a space is strong, yet loses to a strong Chinese reading.
    if (kr_strong) return gb_strong && percent < 15 ? chinese : korean;
    if (kr_weak) return korean;
    return sjis;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView input(data, size);
    std::vector<ByteView> strings;
    std::size_t start = 0;
    // Written as i + 1 < size so that an empty input does not wrap around.
    for (std::size_t i = 0; i + 1 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0) {
            strings.push_back(input.subspan(start, i - start));
            start = i + 2;
            // Together with the loop's own step this passes both NULs, so a third NUL in a row
            // begins the next string instead of closing another one.
            ++i;
        }
    }
    // The rest after the last separator, possibly empty, so the list has at least one string even
    // for an empty input.
    strings.push_back(input.subspan(std::min(start, size)));

    const TextEncoding detected = encoding::detect_encoding(strings);
    check(static_cast<std::uint8_t>(detected) <= 4);

    // A small table: ten entries, one of them a surrogate that must not reach the output.
    const SjisExtTable table({0x3042, 0x1F600, 0xD800, 0x41, 0x110000, 0x20, 0xFFFD, 0xE000, 0x5B57, 0});
    const SjisExtTable from_file = SjisExtTable::from_utf16le(input);
    // Each entry is built from two bytes, so the table cannot hold more than half the input's
    // size.
    check(from_file.size() <= size / 2);

    for (ByteView s : strings) {
        const std::string automatic = encoding::decode_auto(s);
        check_text(automatic);
        // A text past the choice's 16 KiB sample may be read otherwise than reading it whole.
        if (s.size() <= (std::size_t{16} << 10)) check(automatic == reference_decode_auto(s));
        // Told from a start of the bytes: within the limit the whole decoding, past it a start of
        // it that stops at most a character and a cut short of what was asked.
        for (const std::size_t limit : {std::size_t{0}, std::size_t{5}, std::size_t{64}}) {
            const encoding::DecodedStart part = encoding::decode_auto_start(s, limit, limit + 16);
            // A text exactly as long as the limit does not count as longer.
            check(part.longer == (automatic.size() > limit));
            check(automatic.starts_with(part.text));
            if (!part.longer) check(part.text == automatic && part.length == automatic.size());
            else check(part.text.size() <= limit + 16 && part.text.size() + 8 >= std::min(limit + 16, automatic.size()));
        }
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
        // Each counted pair takes two bytes of its own, so both counts together cannot pass half
        // the length.
        check(score.level1_pairs + score.punctuation_pairs <= s.size() / 2);
        check(!codec::decode(codec::Codec::ShiftJis, encoding::encode_sjis(automatic)).had_errors);
    }
    // The encoder also takes malformed UTF-8.
    check(!codec::decode(codec::Codec::ShiftJis, encoding::encode_sjis(as_chars(input))).had_errors);
    return 0;
}
