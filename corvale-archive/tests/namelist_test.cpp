#include "corvale/archive/namelist.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "corvale/core/encoding.hpp"
#include "corvale/fixtures/settings_writer.hpp"

namespace corvale {
namespace {

using namespace std::string_view_literals;
using fixtures::Form;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

Bytes hex(std::string_view text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

struct TokenCase {
    std::string_view input;
    std::vector<std::string> expected;
};

TEST(Tokenize, SeparatorsCommasCommentsAndNul) {
    const std::vector<TokenCase> cases = {
        {"", {}},
        {" \t\r\n", {}},
        {"a,b", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"a , b", {"a", "", "b"}},
        {"a, b", {"a", "b"}},
        {",a", {"", "a"}},
        {"a,", {"a"}},
        {"a,,", {"a", ""}},
        {", ,", {"", ""}},
        {"a\tb\rc\nd e", {"a", "b", "c", "d", "e"}},
        // Comments only where a token would start.
        {"abc//x y", {"abc//x", "y"}},
        {"// note\r\nkey value", {"key", "value"}},
        {"a //c\nb", {"a", "b"}},
        {"a //c\rb", {"a", "b"}},
        {"x,//y\nz", {"x", "z"}},
        {"//only", {}},
        {"a /b /", {"a", "/b", "/"}},
        // Everything from the first NUL is not text, even across a line end.
        {"a\0b c"sv, {"a"}},
        {"a \0b"sv, {"a"}},
        {"\0a"sv, {}},
        {"//c\0\nb"sv, {}},
        // Control bytes other than the four white-space bytes belong to tokens.
        {"\x01\x0b\x0c\x1f x"sv, {"\x01\x0b\x0c\x1f", "x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
        EXPECT_EQ(namelist::tokenize(as_bytes(c.input)).tokens, c.expected);
    }
}

TEST(NameListParse, InvertedFormIsTheSameText) {
    const std::string_view text = "key value\r\n// c\r\nother ,";
    const Bytes fxf = fixtures::apply_form(as_bytes(text), Form::Fxf);
    EXPECT_EQ(NameList::parse(fxf, true).tokens, NameList::parse(as_bytes(text), false).tokens);
    EXPECT_THAT(NameList::parse(fxf, true).tokens, ElementsAre("key", "value", "other", ""));
}

TEST(NameListParse, InvertedFFByteEndsTheText) {
    // 0xFF inverts to NUL; everything after it is gone.
    Bytes fxf = fixtures::apply_form(as_bytes("a b"), Form::Fxf);
    fxf.push_back(0xFF);
    const Bytes rest = fixtures::apply_form(as_bytes(" c d"), Form::Fxf);
    fxf.insert(fxf.end(), rest.begin(), rest.end());
    EXPECT_THAT(NameList::parse(fxf, true).tokens, ElementsAre("a", "b"));
    // In the plain form a NUL does the same and 0xFF is an ordinary token byte.
    EXPECT_THAT(NameList::parse(as_bytes("a\0b"sv), false).tokens, ElementsAre("a"));
}

TEST(KeyValueListParse, PairsInOrderOddTokenDropped) {
    EXPECT_THAT(KeyValueList::parse(as_bytes("x 1 y"), false).pairs,
                ElementsAre(std::pair<std::string, std::string>{"x", "1"}));
    EXPECT_THAT(KeyValueList::parse(as_bytes("lonely"), false).pairs, IsEmpty());
    EXPECT_THAT(KeyValueList::parse(as_bytes(""), false).pairs, IsEmpty());
    // Empty tokens pair up like any other, and duplicates stay.
    using P = std::pair<std::string, std::string>;
    EXPECT_THAT(KeyValueList::parse(as_bytes("k , a 1 a 2"), false).pairs,
                ElementsAre(P{"k", ""}, P{"a", "1"}, P{"a", "2"}));
}

TEST(NameListParse, TokensOfEveryLengthKeepTheirPlace) {
    // Tokens are found again from per-block offsets: runs of empty, short and long tokens put
    // blocks on both sides of the one-byte offset limit, and the last token has no separator.
    struct Case {
        const char* what;
        std::vector<std::size_t> lengths;
    };
    const std::vector<Case> cases = {
        {"empty tokens", std::vector<std::size_t>(40, 0)},
        {"one long token among short ones", {1, 2, 3, 300, 1, 0, 5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"a block just within the offsets", std::vector<std::size_t>(17, 15)},
        {"a block just past them", std::vector<std::size_t>(17, 16)},
        {"blocks wider than 64 KiB", {70000, 0, 1, 70000, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> tokens;
        for (std::size_t i = 0; i < c.lengths.size(); ++i) {
            tokens.push_back(std::string(c.lengths[i], static_cast<char>('a' + i % 26)));
        }
        for (Form form : {Form::Xtx, Form::Fxf}) {
            const Bytes file = fixtures::list_file(tokens, form);
            EXPECT_EQ(NameList::parse(file, form == Form::Fxf).tokens, tokens);
            // A settings file drops a trailing odd token whatever block it ends.
            const KeyValueList list = KeyValueList::parse(file, form == Form::Fxf);
            ASSERT_EQ(list.pairs.size(), tokens.size() / 2);
            for (std::size_t i = 0; i < list.pairs.size(); ++i) {
                EXPECT_EQ(list.pairs[i], std::make_pair(tokens[2 * i], tokens[2 * i + 1])) << i;
            }
        }
    }
}

TEST(KeyValueListParse, AppendedPairsFollowTheFile) {
    KeyValueList list = KeyValueList::parse(as_bytes("a 1 b 2 a 3"), false);
    list.pairs.emplace_back("B", "4");
    list.pairs.emplace_back("c", "5");
    EXPECT_EQ(list.pairs.size(), 5u);
    EXPECT_EQ(list.get_int("b", 0), 2);  // the file's pair came first
    EXPECT_EQ(list.get_int("C", 0), 5);
    EXPECT_EQ(list.pairs.back(), std::make_pair(std::string("c"), std::string("5")));
}

TEST(ParseInt, StrictDecimal32Bit) {
    struct Case {
        std::string_view text;
        std::optional<std::int32_t> expected;
    };
    const std::vector<Case> cases = {
        {"0", 0},
        {"16", 16},
        {"+12", 12},
        {"-0", 0},
        {"007", 7},
        {"-45", -45},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"000000000000000000002147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999", std::nullopt},
        {"99999999999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {"12a", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"0x10", std::nullopt},
        {"1.5", std::nullopt},
        {"\xef\xbc\x91", std::nullopt},  // full-width digit one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(namelist::parse_int(c.text), c.expected);
    }
}

TEST(KeysEqual, FoldsOnlyAsciiLetters) {
    EXPECT_TRUE(namelist::keys_equal("FrameTime", "frametime"));
    EXPECT_TRUE(namelist::keys_equal("A_Z09", "a_z09"));
    EXPECT_FALSE(namelist::keys_equal("frameTime", "frameTime2"));
    EXPECT_FALSE(namelist::keys_equal("[", "{"));  // '[' + 0x20 is '{', but it is no letter
    EXPECT_FALSE(namelist::keys_equal("\xc3\x89", "\xc3\xa9"));  // É and é stay distinct
    EXPECT_TRUE(namelist::keys_equal("", ""));
}

TEST(GetInt, DefaultUnlessStrictNumberAndFirstKeyWins) {
    struct Case {
        std::string value;
        std::int32_t expected;
    };
    const std::vector<Case> cases = {
        {"16", 16}, {"+12", 12}, {"-0", 0}, {"-7", -7},
        {"12a", -99}, {"-", -99}, {"+", -99}, {"", -99}, {"99999999999", -99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        KeyValueList list;
        list.pairs = {{"frametime", c.value}};
        EXPECT_EQ(list.get_int("FrameTime", -99), c.expected);
    }

    KeyValueList list;
    list.pairs = {{"a", "x"}, {"A", "5"}, {"b", "1"}, {"B", "2"}};
    EXPECT_EQ(list.get_int("a", 3), 3);  // the first 'a' is not a number: no second look
    EXPECT_EQ(list.get_int("B", 3), 1);
    EXPECT_EQ(list.get_int("c", 3), 3);
    EXPECT_EQ(KeyValueList::get_int(list, "b", 3), 1);
    ASSERT_NE(list.find("A"), nullptr);
    EXPECT_EQ(*list.find("A"), "x");
    EXPECT_EQ(list.find("missing"), nullptr);
}

TEST(Settings, ShiftJisFileFromTheWriterInBothForms) {
    const fixtures::SettingsPairs pairs = {
        {"frameTime", "16"},
        {"title", "さくらの森"},
        {"caption", "設定画面"},
        {"menuName", "セーブ"},
        {"empty", ""},
        {"layerExpand", "24"},
    };
    for (Form form : {Form::Xtx, Form::Fxf}) {
        SCOPED_TRACE(form == Form::Fxf ? "fxf" : "xtx");
        const Bytes file = fixtures::settings_file(pairs, form);
        const KeyValueList list = KeyValueList::parse(file, form == Form::Fxf);
        EXPECT_EQ(list.pairs, pairs);
        EXPECT_EQ(list.get_int("FRAMETIME", 0), 16);
        EXPECT_EQ(list.get_int("layerexpand", 0), 24);
        EXPECT_EQ(list.get_int("title", 5), 5);
    }
}

TEST(Settings, CommentsAndCommasInRealText) {
    const Bytes file = fixtures::text_file(
        "// 画面の設定\r\n"
        "messageWindow\tウィンドウ,//そのまま\r\n"
        "pos 10,20\r\n",
        Form::Fxf);
    EXPECT_THAT(NameList::parse(file, true).tokens,
                ElementsAre("messageWindow", "ウィンドウ", "pos", "10", "20"));
}

// The Korean text in EUC-KR (as a Korean build of a game stores it).
const std::vector<std::pair<std::string, std::string_view>> kKorean = {
    {"안녕하세요", "bec8b3e7c7cfbcbcbfe4"},
    {"사랑해요", "bbe7b6fbc7d8bfe4"},
    {"한국어", "c7d1b1b9beee"},
    {"이것은", "c0ccb0cdc0ba"},
};

Bytes to_bytes(std::string_view text) { return Bytes(as_bytes(text).begin(), as_bytes(text).end()); }

TEST(Encoding, OneVerdictForTheWholeFile) {
    std::vector<Bytes> raw;
    std::vector<std::string> expected;
    for (const auto& [text, bytes] : kKorean) {
        raw.push_back(hex(bytes));
        expected.push_back(text);
        raw.push_back(to_bytes("1"));
        expected.push_back("1");
    }
    raw.push_back({});
    expected.push_back("");
    for (Form form : {Form::Xtx, Form::Fxf}) {
        const Bytes file = fixtures::list_file_raw(raw, form);
        EXPECT_EQ(NameList::parse(file, form == Form::Fxf).tokens, expected);
    }
}

TEST(Encoding, ShortTokenFollowsTheFileVerdict) {
    // "사랑" alone is too short to be told from other encodings; among Korean text it is Korean.
    std::vector<Bytes> raw;
    for (const auto& entry : kKorean) raw.push_back(hex(entry.second));
    const Bytes short_token = hex("bbe7b6fb");
    raw.push_back(short_token);
    const NameList list = NameList::parse(fixtures::list_file_raw(raw), false);
    ASSERT_EQ(list.tokens.size(), raw.size());
    EXPECT_EQ(list.tokens.back(), "사랑");
    EXPECT_EQ(list.tokens.back(), encoding::decode_with(TextEncoding::EucKr, short_token));
}

TEST(Encoding, NoVerdictDecodesTokenByToken) {
    // Shift_JIS with kana: detection makes no decision, each token is decoded on its own.
    const std::vector<std::string> tokens = {"タイトル", "ｱｲｳ", "設定", "plain", "さくら"};
    const NameList list = NameList::parse(fixtures::list_file(tokens), false);
    ASSERT_EQ(list.tokens.size(), tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Bytes sjis = encoding::encode_sjis(tokens[i]);
        EXPECT_EQ(list.tokens[i], encoding::decode_auto(sjis)) << i;
    }
    EXPECT_EQ(list.tokens[0], "タイトル");
    EXPECT_EQ(list.tokens[4], "さくら");
}

TEST(Encoding, OnlyTheFirst128NonAsciiTokensDecide) {
    // 128 Korean tokens decide EUC-KR; the Japanese tokens after them do not take part in the
    // decision (they would tip it to "no decision") and are decoded as EUC-KR too.
    std::vector<Bytes> raw;
    for (int i = 0; i < 128; ++i) {
        raw.push_back(hex(kKorean[static_cast<std::size_t>(i) % kKorean.size()].second));
        raw.push_back(to_bytes("7"));  // ASCII tokens do not count towards the 128
    }
    const Bytes kana = encoding::encode_sjis("タイトル");
    for (int i = 0; i < 200; ++i) raw.push_back(kana);
    const NameList list = NameList::parse(fixtures::list_file_raw(raw), false);
    ASSERT_EQ(list.tokens.size(), raw.size());
    EXPECT_EQ(list.tokens[0], "안녕하세요");
    EXPECT_EQ(list.tokens.back(), encoding::decode_with(TextEncoding::EucKr, kana));
    EXPECT_NE(list.tokens.back(), "タイトル");
}

TEST(Encoding, AValueLongerThanTheSampleKeepsItsUtf8) {
    // The detector weighs a long value by its start; a start cut inside a character would no
    // longer read as UTF-8, and the whole file would be decoded as something else.
    struct Case {
        const char* what;
        std::string head;
        std::string unit;
        std::size_t repeats;
    };
    const std::vector<Case> cases = {
        {"Cyrillic after one ASCII byte", "x", "Ж", 12'000},
        {"Cyrillic", "", "Ж", 12'000},
        {"three-byte characters", "", "語", 8'000},
        {"four-byte characters after two ASCII bytes", "ab", "\xF0\x9F\x98\x80", 6'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string value = c.head;
        for (std::size_t i = 0; i < c.repeats; ++i) value += c.unit;
        ASSERT_GT(value.size(), std::size_t{16} << 10);
        const KeyValueList list = KeyValueList::parse(
            fixtures::list_file_raw({to_bytes("name"), to_bytes(value), to_bytes("title"), to_bytes("Привет")}), false);
        const std::string* found = list.find("name");
        ASSERT_NE(found, nullptr);
        EXPECT_TRUE(*found == value) << "decoded to " << found->size() << " bytes";
        ASSERT_NE(list.find("title"), nullptr);
        EXPECT_EQ(*list.find("title"), "Привет");
    }
}

TEST(Chart, RecordFields) {
    const auto chart = ChartList::parse(
        fixtures::list_file({"2400", "@5", "3", "10", "20", "7", "8", "!a", "!b", "!c", "!d", "$p",
                             "$q", "name", "-2"}),
        0, false, 100);
    ASSERT_TRUE(chart.has_value());
    EXPECT_EQ(chart->leading_number, 2400);
    ASSERT_EQ(chart->records.size(), 1u);
    const ChartNode& r = chart->records[0];
    EXPECT_EQ(r.number, 5);
    EXPECT_EQ(r.flag_bits, 3);
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 20);
    EXPECT_THAT(r.links, ElementsAre(7, 8, -2));
    EXPECT_THAT(r.marked_texts, ElementsAre("a", "b", "c"));
    EXPECT_EQ(r.dollar_text, "q");
    EXPECT_THAT(r.texts, ElementsAre("name"));
    EXPECT_TRUE(r.enabled);
}

TEST(Chart, LeadingNumber) {
    struct Case {
        std::vector<std::string> tokens;
        std::int32_t expected;
    };
    const std::vector<Case> cases = {
        {{"2400"}, 2400}, {{"100"}, 1800}, {{"1800"}, 1800}, {{"1801"}, 1801},
        {{"abc"}, 1800},  {{"-3000"}, 1800}, {{"@2400", "@3"}, 1800}, {{"99999999999"}, 1800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tokens.front());
        const auto chart = ChartList::parse(fixtures::list_file(c.tokens), 1, false, 10);
        ASSERT_TRUE(chart.has_value());
        EXPECT_EQ(chart->leading_number, c.expected);
    }
}

TEST(Chart, EmptyFileAndMaxNumber) {
    const auto empty = ChartList::parse({}, 3, false, 100);
    ASSERT_TRUE(empty.has_value());
    EXPECT_THAT(empty->records, IsEmpty());
    EXPECT_EQ(empty->leading_number, 1800);
    EXPECT_EQ(empty->max_number, 300);
    EXPECT_EQ(empty->chart_index, 3);
    EXPECT_EQ(empty->block_size, 100);

    // The largest of chart_index * block_size and every record number, signed.
    const auto chart = ChartList::parse(
        fixtures::list_file({"1900", "@250", "@420", "@-5", "@380"}), 3, false, 100);
    ASSERT_TRUE(chart.has_value());
    EXPECT_EQ(chart->max_number, 420);
    const auto below = ChartList::parse(fixtures::list_file({"1900", "@-5", "@12"}), 3, false, 100);
    EXPECT_EQ(below->max_number, 300);

    // A product past 32 bits wraps like the 32-bit multiplication it is.
    const auto wrapped = ChartList::parse({}, 65536, false, 65536);
    EXPECT_EQ(wrapped->max_number, 0);
}

TEST(Chart, RecordEdgeCases) {
    const auto chart = ChartList::parse(
        fixtures::list_file({
            "2000", "stray", "7", "!ignored",        // before the first record: skipped
            "@x", "0", "abc", "-4",                  // number 0, flag_bits 1, x 0, y -4
            "@9", "-3",                              // flag_bits 1; x, y default
            "@", "2", "1", "1",                      // lone '@': number 0
            "-", "--1", "-2147483648", "2147483647", "2147483648", "12a", "+5", "",
            "t2", "t3", "!", "!m",
            "@11", "5", "6", "7", "@12",             // '@' even in the value slots starts a record
        }),
        0, false, 0);
    ASSERT_TRUE(chart.has_value());
    ASSERT_EQ(chart->records.size(), 5u);

    const ChartNode& a = chart->records[0];
    EXPECT_EQ(a.number, 0);
    EXPECT_EQ(a.flag_bits, 1);
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, -4);
    EXPECT_THAT(a.links, IsEmpty());
    EXPECT_THAT(a.texts, IsEmpty());

    const ChartNode& b = chart->records[1];
    EXPECT_EQ(b.number, 9);
    EXPECT_EQ(b.flag_bits, 1);

    const ChartNode& c = chart->records[2];
    EXPECT_EQ(c.number, 0);
    EXPECT_EQ(c.flag_bits, 2);
    EXPECT_EQ(c.x, 1);
    EXPECT_EQ(c.y, 1);
    EXPECT_THAT(c.links, ElementsAre(INT32_MIN, 2147483647));
    // '+5' is text; the empty token is an empty text; the fourth text is dropped.
    EXPECT_THAT(c.texts, ElementsAre("+5", "", "t2"));
    EXPECT_THAT(c.marked_texts, ElementsAre("", "m"));
    EXPECT_FALSE(c.dollar_text.has_value());

    EXPECT_EQ(chart->records[3].number, 11);
    EXPECT_EQ(chart->records[3].y, 7);
    EXPECT_EQ(chart->records[4].number, 12);
    EXPECT_EQ(chart->max_number, 12);
}

TEST(Chart, InvertedForm) {
    const std::vector<std::string> tokens = {"2100", "@1801", "2", "30", "40", "1802", "!開始"};
    const auto chart = ChartList::parse(fixtures::list_file(tokens, Form::Fxf), 2, true, 900);
    ASSERT_TRUE(chart.has_value());
    EXPECT_EQ(chart->leading_number, 2100);
    ASSERT_EQ(chart->records.size(), 1u);
    EXPECT_EQ(chart->records[0].number, 1801);
    EXPECT_THAT(chart->records[0].links, ElementsAre(1802));
    EXPECT_THAT(chart->records[0].marked_texts, ElementsAre("開始"));
    EXPECT_EQ(chart->max_number, 1801);
}

TEST(GetInt, KeysAndValuesAfterAByteOrderMark) {
    // Once the file's verdict is not UTF-8 (a mark among the sampled tokens would make it UTF-8),
    // a byte-order mark is dropped in decoding: a marked key answers to its plain text, a bare
    // UTF-16 mark reads as the empty key, and a marked number is a number.
    std::vector<Bytes> raw;
    for (int i = 0; i < 128; ++i) raw.push_back(hex("bec8b3e7c7cfbcbcbfe4"));  // Korean decides
    for (std::string_view token : {"\xEF\xBB\xBF" "width", "5", "\xFF\xFE", "7", "WIDTH", "9", "v", "\xEF\xBB\xBF" "12"}) {
        raw.push_back(to_bytes(token));
    }
    const KeyValueList list = KeyValueList::parse(fixtures::list_file_raw(raw), false);
    EXPECT_EQ(list.get_int("Width", 0), 5);
    EXPECT_EQ(list.get_int("", 0), 7);
    EXPECT_EQ(list.get_int("v", 0), 12);
    ASSERT_NE(list.find("WIDTH"), nullptr);
    EXPECT_EQ(*list.find("WIDTH"), "5");
}

}  // namespace
}  // namespace corvale
