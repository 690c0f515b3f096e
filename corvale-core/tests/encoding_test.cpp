#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvale/core/codec.hpp"
#include "corvale/core/encoding.hpp"
#include "corvale/core/utf8.hpp"

namespace corvale {
namespace {

Bytes b(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string read_sample(const std::string& name) {
    std::ifstream in(std::string(CORVALE_TEST_DATA_DIR) + "/encoding/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing sample " << name;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TextEncoding detect(const std::vector<std::string>& strings) {
    std::vector<ByteView> views;
    for (const auto& s : strings) views.push_back(as_bytes(s));
    return encoding::detect_encoding(views);
}

TextEncoding detect(const std::vector<Bytes>& strings) {
    std::vector<ByteView> views(strings.begin(), strings.end());
    return encoding::detect_encoding(views);
}

// Samples written by glibc's iconv (tests/data/make_encoding_samples.sh).
struct Sample {
    const char* utf8_file;
    const char* legacy_file;
    TextEncoding encoding;
};

const Sample kSamples[] = {
    {"ja.utf8.txt", "ja.cp932.txt", TextEncoding::ShiftJis},
    {"ko.utf8.txt", "ko.cp949.txt", TextEncoding::EucKr},
    {"zh.utf8.txt", "zh.gb18030.txt", TextEncoding::Gb18030},
    {"ru.utf8.txt", "ru.cp1251.txt", TextEncoding::Windows1251},
};

TEST(EncodingSampleTest, DecodeWithGivesTheOriginalText) {
    for (const auto& s : kSamples) {
        EXPECT_EQ(encoding::decode_with(s.encoding, as_bytes(read_sample(s.legacy_file))),
                  read_sample(s.utf8_file))
            << s.legacy_file;
    }
}

TEST(EncodingSampleTest, DetectEncodingNamesTheSampleEncoding) {
    for (const auto& s : kSamples) {
        EXPECT_EQ(detect(lines_of(read_sample(s.legacy_file))), s.encoding) << s.legacy_file;
        EXPECT_EQ(detect(lines_of(read_sample(s.utf8_file))), TextEncoding::Utf8) << s.utf8_file;
    }
}

TEST(EncodingSampleTest, DecodeAutoReadsEachLine) {
    for (const auto& s : kSamples) {
        auto legacy = lines_of(read_sample(s.legacy_file));
        auto utf8 = lines_of(read_sample(s.utf8_file));
        ASSERT_EQ(legacy.size(), utf8.size());
        for (std::size_t i = 0; i < legacy.size(); ++i) {
            EXPECT_EQ(encoding::decode_auto(as_bytes(legacy[i])), utf8[i]) << s.legacy_file << " line " << i;
            EXPECT_EQ(encoding::decode_auto(as_bytes(utf8[i])), utf8[i]) << s.utf8_file << " line " << i;
        }
    }
}

TEST(EncodingSampleTest, EncodeSjisMatchesIndependentEncoder) {
    EXPECT_EQ(encoding::encode_sjis(read_sample("ja.utf8.txt")), bytes_of(read_sample("ja.cp932.txt")));
}

TEST(EncodingSampleTest, Gb18030FourByteForms) {
    EXPECT_EQ(encoding::decode_with(TextEncoding::Gb18030, as_bytes(read_sample("fourbyte.gb18030.bin"))),
              "\u00A9\U0001F600");
}


// ---- The converter: the standard's decoders, error handling included ----

struct DecodeCase {
    codec::Codec codec;
    Bytes input;
    std::string text;
    bool had_errors;
};

TEST(CodecTest, DecodersFollowTheStandardOnGoodAndBadInput) {
    using codec::Codec;
    const std::string r = "\uFFFD";
    const DecodeCase cases[] = {
        // Shift_JIS
        {Codec::ShiftJis, b({0x81, 0x41, 0x5C, 0x7E}), "\u3001\\~", false},
        {Codec::ShiftJis, b({0xB1, 0xDF, 0x80}), "\uFF71\uFF9F\u0080", false},
        {Codec::ShiftJis, b({0xF0, 0x40, 0xF9, 0xFC}), "\uE000\uE757", false},  // user-defined area
        {Codec::ShiftJis, b({0xFA, 0x40}), "\u2170", false},                   // IBM extension
        {Codec::ShiftJis, b({0x81, 0x20, 0x41}), r + " A", true},  // ASCII trail is kept
        {Codec::ShiftJis, b({0x85, 0x40}), r + "@", true},         // empty cell, ASCII trail
        {Codec::ShiftJis, b({0x85, 0x80, 0x41}), r + "A", true},   // empty cell swallows its trail
        {Codec::ShiftJis, b({0x81, 0x7F}), r + "\x7F", true},
        {Codec::ShiftJis, b({0x82, 0xA0, 0x82}), "\u3042" + r, true},  // lead byte at the end
        {Codec::ShiftJis, b({0xA0, 0xFD, 0xFE, 0xFF}), r + r + r + r, true},
        // EUC-KR
        {Codec::EucKr, b({0xB0, 0xA1, 0x81, 0x41}), "\uAC00\uAC02", false},
        {Codec::EucKr, b({0xB0, 0x20}), r + " ", true},
        {Codec::EucKr, b({0xC7, 0x41}), r + "A", true},  // unmapped pair with an ASCII trail
        {Codec::EucKr, b({0xC9, 0xA1, 0x41}), r + "A", true},
        {Codec::EucKr, b({0x80, 0xFF, 0xB0}), r + r + r, true},
        // windows-1251
        {Codec::Windows1251, b({0xC0, 0xE0, 0xA8, 0xB8, 0x88, 0xB9, 0x41}), "\u0410\u0430\u0401\u0451\u20AC\u2116A", false},
        // GB18030
        {Codec::Gb18030, b({0xA1, 0xA1, 0xB0, 0xA1, 0x80}), "\u3000\u554A\u20AC", false},
        {Codec::Gb18030, b({0x81, 0x30, 0x84, 0x38}), "\u00A9", false},
        {Codec::Gb18030, b({0x81, 0x35, 0xF4, 0x37}), "\uE7C7", false},
        {Codec::Gb18030, b({0x84, 0x31, 0xA4, 0x39}), "\uFFFF", false},
        {Codec::Gb18030, b({0x90, 0x30, 0x81, 0x30, 0xE3, 0x32, 0x9A, 0x35}), "\U00010000\U0010FFFF", false},
        {Codec::Gb18030, b({0x84, 0x31, 0xA5, 0x30, 0x41}), r + "A", true},  // pointer with no code point
        {Codec::Gb18030, b({0x81, 0x30, 0x81, 0x20}), r + "0" + r + " ", true},
        {Codec::Gb18030, b({0x81, 0x30, 0x20}), r + "0 ", true},
        {Codec::Gb18030, b({0x81, 0x30, 0x81}), r, true},  // cut four-byte form: one error
        {Codec::Gb18030, b({0x81, 0x7F, 0xFF}), r + "\x7F" + r, true},
        // UTF-8
        {Codec::Utf8, b({0xEF, 0xBB, 0xBF, 0x41}), "\uFEFFA", false},
        {Codec::Utf8, b({0xC0, 0x80}), r + r, true},
        {Codec::Utf8, b({0xE2, 0x82, 0x41}), r + "A", true},
        {Codec::Utf8, b({0xE2, 0x82}), r, true},
        {Codec::Utf8, b({0xED, 0xA0, 0x80}), r + r + r, true},
        {Codec::Utf8, b({0xF4, 0x90, 0x80, 0x80}), r + r + r + r, true},
        {Codec::Utf8, b({0xF0, 0x9F, 0x98, 0x80}), "\U0001F600", false},
        // UTF-16
        {Codec::Utf16Le, b({0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE}), "A\U0001F600", false},
        {Codec::Utf16Le, b({0x00, 0xDC, 0x3D, 0xD8, 0x41, 0x00}), r + r + "A", true},
        {Codec::Utf16Le, b({0x41, 0x00, 0x42}), "A" + r, true},
        {Codec::Utf16Le, b({0x3D, 0xD8, 0x00}), r, true},  // surrogate and stray byte: one error
        {Codec::Utf16Be, b({0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00, 0x30, 0x42}), "A\U0001F600\u3042", false},
    };
    for (const auto& c : cases) {
        codec::Decoded d = codec::decode(c.codec, c.input);
        EXPECT_EQ(d.text, c.text) << "codec " << int(c.codec) << " case " << (&c - cases);
        EXPECT_EQ(d.had_errors, c.had_errors) << "codec " << int(c.codec) << " case " << (&c - cases);
    }
}

TEST(CodecTest, IsValidUtf8) {
    EXPECT_TRUE(utf8::is_valid(ByteView{}));
    EXPECT_TRUE(utf8::is_valid(as_bytes("plain ascii text, longer than a word")));
    EXPECT_TRUE(utf8::is_valid(as_bytes("\u65E5\u672C\U0001F600")));
    EXPECT_FALSE(utf8::is_valid(b({0xE6, 0x97})));
    EXPECT_FALSE(utf8::is_valid(b({0xED, 0xA0, 0x80})));
    EXPECT_FALSE(utf8::is_valid(b({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x80})));
}

TEST(CodecTest, EncodeSjisFollowsTheStandardEncoder) {
    struct Case {
        std::string text;
        Bytes bytes;
    };
    const Case cases[] = {
        {"A\u00A5\u203E", b({0x41, 0x5C, 0x7E})},
        {"\uFF71\u3042", b({0xB1, 0x82, 0xA0})},
        {"\u2212", b({0x81, 0x7C})},
        // The NEC-selected IBM rows are skipped: the IBM extension pointer wins.
        {"\u2170", b({0xFA, 0x40})},
        {"\u00E9", bytes_of("&#233;")},
        {"\U0001F600\uE000", bytes_of("&#128512;&#57344;")},
        {"\xFF", bytes_of("&#65533;")},
    };
    for (const auto& c : cases) EXPECT_EQ(encoding::encode_sjis(c.text), c.bytes) << c.text;
}

TEST(CodecTest, EveryShiftJisPairSurvivesEncodeAndDecode) {
    // Decoder and encoder tables come from the same index by different routes; a character
    // that decodes must encode to a pair that decodes to it again (duplicates may pick
    // another pair, user-defined characters have no encoding).
    int checked = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const Bytes pair = b({lead, trail});
            codec::Decoded d = codec::decode(codec::Codec::ShiftJis, pair);
            if (d.had_errors) continue;
            const Bytes again = encoding::encode_sjis(d.text);
            const bool user_defined = d.text >= "\uE000" && d.text <= "\uF8FF";
            if (user_defined) {
                EXPECT_EQ(again[0], '&') << lead << " " << trail;
                continue;
            }
            ASSERT_EQ(again.size(), 2u) << lead << " " << trail;
            EXPECT_EQ(codec::decode(codec::Codec::ShiftJis, again).text, d.text) << lead << " " << trail;
            ++checked;
        }
    }
    EXPECT_GT(checked, 7000);
}

// ---- Reading rules shared by every operation ----

TEST(EncodingTest, NulEndsEveryStringAndEmptyGivesEmpty) {
    const Bytes with_nul = b({0x82, 0xA0, 0x00, 0x82, 0xA2});
    const SjisExtTable table({U'X'});
    for (int e = 0; e <= 4; ++e) {
        EXPECT_EQ(encoding::decode_with(TextEncoding(e), b({0x00, 0x41})), "") << e;
        EXPECT_EQ(encoding::decode_with(TextEncoding(e), Bytes{}), "") << e;
    }
    EXPECT_EQ(encoding::decode_with(TextEncoding::ShiftJis, with_nul), "\u3042");
    EXPECT_EQ(encoding::decode_auto(with_nul), "\u3042");
    EXPECT_EQ(encoding::decode_auto(b({0x00})), "");
    EXPECT_EQ(encoding::decode_sjis_ext(with_nul, table), "\u3042");
    EXPECT_EQ(encoding::decode_sjis_ext(b({0x00, 0x81, 0x01}), table), "");
    EXPECT_EQ(encoding::decode_sjis_ext({}, SjisExtTable{}), "");
    // A BOM string after a NUL is not seen, and a string of only NUL adds nothing.
    EXPECT_EQ(detect(std::vector<Bytes>{b({0x00, 0xEF, 0xBB, 0xBF}), b({0x00})}), TextEncoding::ShiftJis);
    auto score = encoding::score_gb18030(b({0xB0, 0xA1, 0x00, 0xB0, 0xA1}));
    EXPECT_EQ(score.level1_pairs, 1u);
    EXPECT_EQ(score.ideographs, 1u);
}

TEST(EncodingTest, AsciiComesBackUnchanged) {
    const std::string ascii = "Hello, world\t~\\ {}[] 0123456789 \x01\x7F";
    for (int e = 0; e <= 4; ++e) EXPECT_EQ(encoding::decode_with(TextEncoding(e), as_bytes(ascii)), ascii);
    EXPECT_EQ(encoding::decode_auto(as_bytes(ascii)), ascii);
    EXPECT_EQ(encoding::decode_sjis_ext(as_bytes(ascii), SjisExtTable({U'X'})), ascii);
    EXPECT_EQ(detect(std::vector<std::string>{ascii, "abc"}), TextEncoding::ShiftJis);
}

TEST(EncodingTest, ByteOrderMarkOverridesTheGivenEncoding) {
    // (UTF-16 here only without NUL bytes: the string ends at the first one like any other.)
    EXPECT_EQ(encoding::decode_with(TextEncoding::EucKr, b({0xFF, 0xFE, 0x42, 0x30, 0x2C, 0xFF})), "\u3042\uFF2C");
    EXPECT_EQ(encoding::decode_with(TextEncoding::EucKr, b({0xFF, 0xFE, 0x42, 0x30, 0x41, 0x00, 0x42})), "\u3042\uFFFD");
    EXPECT_EQ(encoding::decode_with(TextEncoding::Windows1251, b({0xFE, 0xFF, 0x30, 0x42})), "\u3042");
    EXPECT_EQ(encoding::decode_with(TextEncoding::ShiftJis, b({0xEF, 0xBB, 0xBF, 0xE3, 0x81, 0x82})), "\u3042");
    EXPECT_EQ(encoding::decode_with(TextEncoding::Gb18030, b({0xFF, 0xFE})), "");
    // A lone FF is no mark.
    EXPECT_EQ(encoding::decode_with(TextEncoding::Windows1251, b({0xFF})), "\u044F");
    // UTF-8 keeps its mark as U+FEFF.
    EXPECT_EQ(encoding::decode_with(TextEncoding::Utf8, b({0xEF, 0xBB, 0xBF, 0x41})), "\uFEFFA");
}

// ---- Per-string detection ----

TEST(DecodeAutoTest, ChoosesBetweenUtf8AndShiftJis) {
    // Japanese in UTF-8 whose Shift_JIS reading has errors: UTF-8.
    const std::string name = "\u540D\u524D\u306F\u307E\u3060\u7121\u3044\u3002";
    EXPECT_EQ(encoding::decode_auto(as_bytes(name)), name);
    // Japanese in UTF-8 whose Shift_JIS reading happens to be clean and to hold a kana
    // (the last pair 82 E3 reads as U+3085): the rules take Shift_JIS.
    EXPECT_EQ(encoding::decode_auto(as_bytes("\u543E\u8F29\u306F\u732B\u3067\u3042\u308B")),
              "\u8737\uFF7E\u9708\uFF69\u7E3A\uFF6F\u8FEA\uFF6B\u7E3A\uFF67\u7E3A\u3085\uFF4B");
    // Valid UTF-8 (U+1F0A0) whose Shift_JIS reading is clean and holds a kana: Shift_JIS.
    EXPECT_EQ(encoding::decode_auto(b({0xF0, 0x9F, 0x82, 0xA0})), "\uE05E\u3042");
    // Russian in UTF-8.
    EXPECT_EQ(encoding::decode_auto(as_bytes("\u0414\u0430")), "\u0414\u0430");
    // A UTF-8 mark is dropped when the rest is valid UTF-8; otherwise the string goes on.
    EXPECT_EQ(encoding::decode_auto(b({0xEF, 0xBB, 0xBF, 0x41})), "A");
    EXPECT_EQ(encoding::decode_auto(b({0xEF, 0xBB, 0xBF, 0x82, 0xA0})), "\uFFFD\uFFFD");
}

TEST(DecodeAutoTest, HalfWidthKatakanaRunsDecideWhetherStatisticsRun) {
    struct Case {
        Bytes input;
        std::string text;
    };
    const Case cases[] = {
        // EUC-KR "가" reads as two half-width katakana: too short a run, Shift_JIS stays.
        {b({0xB0, 0xA1}), "\uFF70\uFF61"},
        // "가나": a run of four and no kana, so the Korean statistics win.
        {b({0xB0, 0xA1, 0xB3, 0xAA}), "\uAC00\uB098"},
        // The same bytes after a kana stay Shift_JIS.
        {b({0x82, 0xA0, 0xB0, 0xA1, 0xB3, 0xAA}), "\u3042\uFF70\uFF61\uFF73\uFF6A"},
        // GB18030 "中文，" (level-1 pairs and punctuation, no Hangul reading): Chinese.
        {b({0xD6, 0xD0, 0xCE, 0xC4, 0xA3, 0xAC}), "\u4E2D\u6587\uFF0C"},
        // GB18030 "啊，啊" also reads as two common Hangul syllables "가，가": Korean is strong.
        {b({0xB0, 0xA1, 0xA3, 0xAC, 0xB0, 0xA1}), "\uAC00\uFF0C\uAC00"},
        // windows-1251 "Привет": Cyrillic letter bytes.
        {b({0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2}), "\u041F\u0440\u0438\u0432\u0435\u0442"},
    };
    for (const auto& c : cases) EXPECT_EQ(encoding::decode_auto(c.input), c.text) << (&c - cases);
}

TEST(DecodeAutoTest, EachStepOfTheRulesDecides) {
    // One short string per outcome of the rules; each expected text was worked out apart from
    // this code, from the rules and the standard's indexes.
    struct Case {
        const char* what;
        Bytes input;
        std::string text;
    };
    const Case cases[] = {
        {"Cyrillic letters in valid UTF-8", b({0xD1, 0x83}), "\u0443"},
        {"clean Shift_JIS without a long half-width run", b({0xCF}), "\uFF8F"},
        {"Cyrillic share with a byte of F0 or above: windows-1251", b({0xB8, 0xFE}), "\u0451\u044E"},
        {"few Hangul, odd run: Shift_JIS reading", b({0x81}), "\uFFFD"},
        {"few Hangul, Chinese not strong: Shift_JIS reading", b({0xBF, 0xF0}), "\uFF7F\uFFFD"},
        {"few Hangul, Chinese strong: GB18030", b({0xD9, 0xA1, 0x81, 0xC5}), "\u4F5F\u4F35"},
        {"Hangul, GB errors, a Korean rule holds: EUC-KR", b({0xB8, 0xB8, 0xB4, 0x41, 0xBB, 0x83}),
         "\uB9CC\uD02E\uD34C"},
        {"Hangul, odd run, no Korean rule: Shift_JIS reading", b({0xB8, 0xB3, 0xA0, 0x41}),
         "\uFF78\uFF73\uFFFDA"},
        {"Chinese strong, Korean not strong: GB18030", b({0xA0, 0xA3, 0xC0, 0xA3}), "\u7250\u6E83"},
        {"Korean strong: EUC-KR", b({0xB1, 0xEE, 0xBF, 0xE4}), "\uAE4C\uC694"},
        {"Korean strong, Chinese strong, under 15 percent common: GB18030",
         b({0xB4, 0xF5, 0xB4, 0xCF, 0x20, 0xC1, 0xB6, 0xBF, 0xEB, 0xC8, 0xF7, 0x20, 0xBF, 0xF4, 0xBE, 0xFA}),
         "\u6B79\u806A \u70BC\u4FA9\u6D12 \u7736\u83CC"},
        {"Korean weak through a space: EUC-KR", b({0xA1, 0x83, 0xA3, 0x81, 0x20, 0xC5, 0xA8}),
         "\uC8E8\uC9AF \uD060"},
        {"Hangul but no rule holds: Shift_JIS reading", b({0xB0, 0xD0, 0xB9, 0xD1}),
         "\uFF70\uFF90\uFF79\uFF91"},
    };
    for (const auto& c : cases) EXPECT_EQ(encoding::decode_auto(c.input), c.text) << c.what;
}

// decode_auto_into replaces what the string held, on every route a text can take: a name of
// up to eight bytes (read as one word, its NUL and what follows dropped), a short text chosen
// for on the stack with an answer that is decoded again (windows-1251, GB18030, EUC-KR), a
// short text behind a mark, and a long one.
TEST(DecodeAutoTest, IntoReplacesTheStringOnEveryRoute) {
    struct Case {
        const char* what;
        Bytes input;
        std::string text;
    };
    Bytes long_sjis;
    for (int i = 0; i < 40; ++i) long_sjis.insert(long_sjis.end(), {0x82, 0xA0});
    const Case cases[] = {
        {"a name padded with NULs and bytes after them", b({'A', 'b', 0, 0xFF, 0xFE, 0x82, 0xA0, 0x81}), "Ab"},
        {"a high-byte name cut at its NUL", b({0x82, 0xA0, 0x00, 0x41, 0xFF, 0xFF, 0xFF, 0xFF}), "\u3042"},
        {"eight high bytes", b({0xD6, 0xD0, 0xCE, 0xC4, 0xA3, 0xAC, 0xD6, 0xD0}), "\u4E2D\u6587\uFF0C\u4E2D"},
        {"windows-1251 answer", b({0xB8, 0xFE}), "\u0451\u044E"},
        {"EUC-KR answer", b({0xB1, 0xEE, 0xBF, 0xE4}), "\uAE4C\uC694"},
        {"GB18030 answer", b({0xD9, 0xA1, 0x81, 0xC5}), "\u4F5F\u4F35"},
        {"a UTF-16LE mark", b({0xFF, 0xFE, 0x42, 0x30}), "\u3042"},
        {"a UTF-8 mark before broken UTF-8", b({0xEF, 0xBB, 0xBF, 0x82, 0xA0}), "\uFFFD\uFFFD"},
        {"past the short texts", long_sjis, [] {
             std::string t;
             for (int i = 0; i < 40; ++i) t += "\u3042";
             return t;
         }()},
    };
    std::string out = "text left from before, longer than any answer here";
    for (const Case& c : cases) {
        encoding::decode_auto_into(c.input, out);
        EXPECT_EQ(out, c.text) << c.what;
        EXPECT_EQ(encoding::decode_auto(c.input), c.text) << c.what;
    }
}

// ---- Detection over a list ----

TEST(DetectEncodingTest, MarkAnywhereMeansUtf8) {
    std::vector<Bytes> strings = {bytes_of(read_sample("ja.cp932.txt")), b({0xEF, 0xBB, 0xBF, 0x41})};
    EXPECT_EQ(detect(strings), TextEncoding::Utf8);
    // An ASCII-only list, or no list, is no decision.
    EXPECT_EQ(detect(std::vector<Bytes>{}), TextEncoding::ShiftJis);
}

TEST(DetectEncodingTest, SampleStopsPastItsLimit) {
    // Enough Shift_JIS kana to pass the limit; a mark after that is never looked at.
    Bytes kana;
    for (int i = 0; i < 4200; ++i) kana.insert(kana.end(), {0x82, 0xA0});
    std::vector<Bytes> strings = {kana, kana, b({0xEF, 0xBB, 0xBF, 0x41})};
    EXPECT_EQ(detect(strings), TextEncoding::ShiftJis);
    strings.erase(strings.begin());
    EXPECT_EQ(detect(strings), TextEncoding::Utf8);
}

TEST(DetectEncodingTest, ListsWithoutKana) {
    struct Case {
        const char* what;
        std::vector<Bytes> strings;
        TextEncoding expected;
    };
    const Case cases[] = {
        // Kanji-only Shift_JIS ("日本語", "東京都"): no rule fires, no decision.
        {"kanji only", {b({0x93, 0xFA, 0x96, 0x7B, 0x8C, 0xEA}), b({0x93, 0x8C, 0x8B, 0x9E, 0x93, 0x73})},
         TextEncoding::ShiftJis},
        // Chinese of the second level only: no level-1 pair, but four ideographs whose Shift_JIS
        // reading is all half-width katakana.
        {"gb level 2", {b({0xD8, 0xA1, 0xD8, 0xA2}), b({0xD8, 0xA3, 0xD8, 0xA4})}, TextEncoding::Gb18030},
        // Three Cyrillic letter bytes are too few for a list.
        {"short cyrillic", {b({0xC4, 0xE0, 0xF0})}, TextEncoding::ShiftJis},
        {"four cyrillic", {b({0xC4, 0xE0, 0xF0, 0xFB})}, TextEncoding::Windows1251},
    };
    for (const auto& c : cases) EXPECT_EQ(detect(c.strings), c.expected) << c.what;
}

TEST(DetectEncodingTest, EachStepOfTheRulesDecides) {
    struct Case {
        const char* what;
        std::vector<Bytes> strings;
        TextEncoding expected;
    };
    const Case cases[] = {
        {"valid UTF-8 whose Shift_JIS reading has errors", {b({0xC7, 0x82})}, TextEncoding::Utf8},
        {"four kana", {b({0x82, 0xDC, 0x82, 0xB9, 0x82, 0xF1, 0x82, 0xA9})}, TextEncoding::ShiftJis},
        {"Cyrillic bytes, two of F0 and above", {b({0xC0, 0xE0, 0xE5, 0xFF})}, TextEncoding::Windows1251},
        {"level-1 pairs and punctuation", {b({0xD4, 0xE7, 0xC9, 0xCF, 0xBA, 0xC3, 0xA3, 0xA1})},
         TextEncoding::Gb18030},
        {"common Hangul", {b({0xC8, 0xAD, 0xB1, 0xB9, 0xC0, 0xCC})}, TextEncoding::EucKr},
        {"GB errors, 16 level-1 pairs and more",
         {b({0xB9, 0xCA, 0xCA, 0xC2, 0xB7, 0xA2, 0xC9, 0xFA, 0xD4, 0xDA, 0xD2, 0xBB, 0xB8, 0xF6, 0xD2, 0xA3,
             0xD4, 0xB6, 0xB5, 0xC4, 0xD0, 0xA1}),
          b({0xE0}),
          b({0xC0, 0xC7, 0x20, 0xC1, 0xD6, 0xB1, 0xC7, 0xC0, 0xBA, 0x20, 0xB1, 0xB9, 0xB9, 0xCE, 0xBF, 0xA1})},
         TextEncoding::Gb18030},
        {"GB errors, too few pairs", {b({0xC7})}, TextEncoding::ShiftJis},
        {"ideographs that read as half-width katakana", {b({0xC0, 0xA0, 0xEF, 0xE3, 0xB1, 0xC7, 0xB0, 0xB3})},
         TextEncoding::Gb18030},
    };
    for (const auto& c : cases) EXPECT_EQ(detect(c.strings), c.expected) << c.what;
}

TEST(DetectEncodingTest, ScoreGb18030CountsPairsFromEachLeadByte) {
    struct Case {
        Bytes input;
        std::uint32_t ideographs, level1, punct;
        bool errors;
    };
    const Case cases[] = {
        {b({0xB0, 0xA1, 0xA1, 0xA3, 0xA3, 0xAC, 0x41}), 1, 1, 2, false},
        // The pair starting at 81 is (81, B0); the trailing A1 has no partner.
        {b({0x81, 0xB0, 0xA1}), 1, 0, 0, true},
        {b({0x41, 0xB0, 0xA1}), 1, 1, 0, false},
        {b({0xA3, 0xA2}), 0, 0, 0, false},
        {b({0xB0}), 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        auto s = encoding::score_gb18030(c.input);
        EXPECT_EQ(s.ideographs, c.ideographs) << (&c - cases);
        EXPECT_EQ(s.level1_pairs, c.level1) << (&c - cases);
        EXPECT_EQ(s.punctuation_pairs, c.punct) << (&c - cases);
        EXPECT_EQ(s.had_errors, c.errors) << (&c - cases);
    }
}

// ---- Extension table ----

SjisExtTable numbered_table(std::size_t size) {
    std::vector<char32_t> entries;
    for (std::size_t i = 0; i < size; ++i) entries.push_back(0x10000 + i);
    return SjisExtTable(std::move(entries));
}

std::string entry(std::size_t index) {
    std::string out;
    utf8::append(out, 0x10000 + index);
    return out;
}

TEST(SjisExtTest, ExtensionPairsAddressRowsAndColumns) {
    const SjisExtTable table = numbered_table(3480);
    struct Case {
        Bytes input;
        std::string text;
    };
    const Case cases[] = {
        {b({0x81, 0x01}), entry(0)},
        {b({0x81, 0x0B}), entry(8)},  // 0x09 and 0x0A are not columns
        {b({0x81, 0x3F}), entry(57)},
        {b({0x82, 0x01}), entry(58)},
        {b({0xE0, 0x01}), entry(1798)},
        {b({0xFC, 0x3F}), entry(3479)},
        // A TAB second byte is no extension pair: the lead byte goes to the reading alone.
        {b({0x81, 0x09}), "\uFFFD\t"},
        {b({0x81, 0x2C, 0x41}), "\uFFFD,A"},
        // Ordinary text around pairs is read as Shift_JIS.
        {b({0x82, 0xA0, 0x81, 0x01, 0xB1, 0x41}), "\u3042" + entry(0) + "\uFF71A"},
        // Lead byte at the very end.
        {b({0x41, 0x81}), "A\uFFFD"},
        // 0x81 0x7F: neither a pair nor an extension.
        {b({0x81, 0x7F, 0x81, 0x02}), "\uFFFD\x7F" + entry(1)},
        // A run that starts with a mark is read in the mark's encoding.
        {b({0x81, 0x01, 0xEF, 0xBB, 0xBF, 0xE3, 0x81, 0x82}), entry(0) + "\u3042"},
    };
    for (const auto& c : cases) EXPECT_EQ(encoding::decode_sjis_ext(c.input, table), c.text) << (&c - cases);
}

TEST(SjisExtTest, ShortTableLeavesMissingIndexesOrdinary) {
    const SjisExtTable table = numbered_table(8);
    EXPECT_EQ(encoding::decode_sjis_ext(b({0x81, 0x08}), table), entry(7));
    // Index 8 is past the table: 0x81 is read alone, 0x0B follows as a control byte.
    EXPECT_EQ(encoding::decode_sjis_ext(b({0x81, 0x0B}), table), "\uFFFD\x0B");
    // Without a table the text is detected per string.
    EXPECT_EQ(encoding::decode_sjis_ext(b({0xB0, 0xA1, 0xB3, 0xAA}), SjisExtTable{}), "\uAC00\uB098");
}

TEST(SjisExtTest, TableFromUtf16le) {
    // FF FE is an entry; a surrogate pair joins; lone surrogates become U+FFFD; odd byte dropped.
    const Bytes file = b({0xFF, 0xFE, 0x42, 0x30, 0x3D, 0xD8, 0x00, 0xDE, 0x3D, 0xD8, 0x41, 0x00,
                          0x00, 0xDC, 0x3D, 0xD8, 0x7A});
    const SjisExtTable table = SjisExtTable::from_utf16le(file);
    const std::vector<char32_t> expected = {0xFEFF, 0x3042, 0x1F600, 0xFFFD, 0x41, 0xFFFD, 0xFFFD};
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(table[i], expected[i]) << i;
    EXPECT_TRUE(SjisExtTable::from_utf16le(b({0x41})).empty());
}

// A pair indexes at most 60 lead rows of 58 columns: a table file of more units keeps those and
// reads the last pair as before.
TEST(SjisExtTest, TableKeepsTheEntriesAPairCanIndex) {
    Bytes file;
    for (std::uint32_t unit = 0; unit < 100000; ++unit) {
        const std::uint32_t c = 0x4E00 + unit % 0x5000;
        file.push_back(static_cast<std::uint8_t>(c));
        file.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    const SjisExtTable table = SjisExtTable::from_utf16le(file);
    EXPECT_EQ(table.size(), 60u * 58u);
    // Lead 0xFC is row 59; trail 0x3F is its last column, 57.
    std::string expected;
    utf8::append(expected, 0x4E00 + 59 * 58 + 57);
    EXPECT_EQ(encoding::decode_sjis_ext(b({0xFC, 0x3F}), table), expected);
}

TEST(SjisExtTest, InvalidTableEntryBecomesReplacement) {
    const SjisExtTable table({0xD800, 0x110000});
    EXPECT_EQ(encoding::decode_sjis_ext(b({0x81, 0x01, 0x81, 0x02}), table), "\uFFFD\uFFFD");
}

}  // namespace
}  // namespace corvale
