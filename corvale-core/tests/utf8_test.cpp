#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvale/core/ascii.hpp"
#include "corvale/core/le.hpp"
#include "corvale/core/utf8.hpp"

namespace corvale {
namespace {

std::vector<char32_t> decode_all(std::string_view text, char32_t (*next)(std::string_view, std::size_t&)) {
    std::vector<char32_t> out;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t before = pos;
        out.push_back(next(text, pos));
        EXPECT_GT(pos, before);
        EXPECT_LE(pos, text.size());
    }
    return out;
}

constexpr char32_t R = utf8::kReplacement;

// The three replacement policies side by side on the same ill-formed inputs, so that a change
// to the shared step shows up as a change of one caller's results.
TEST(Utf8Test, ReplacementPolicies) {
    struct Case {
        std::string input;
        std::vector<char32_t> per_byte;     // next()
        std::vector<char32_t> per_subpart;  // next_subpart()
        std::string lossy;
    };
    const Case cases[] = {
        {"a\xC3\xA9z", {'a', 0xE9, 'z'}, {'a', 0xE9, 'z'}, "a\xC3\xA9z"},
        {"\xF0\x9F\x98\x80", {0x1F600}, {0x1F600}, "\xF0\x9F\x98\x80"},
        {"\xEF\xBF\xBF", {0xFFFF}, {0xFFFF}, "\xEF\xBF\xBF"},
        // A cut-off three-byte form: its valid prefix is one subpart.
        {"\xE6\x97", {R, R}, {R}, "\xEF\xBF\xBD"},
        {"\xE6\x97x", {R, R, 'x'}, {R, 'x'}, "\xEF\xBF\xBDx"},
        // Overlong and surrogate forms: the second byte is already out of range.
        {"\xE0\x80\x80", {R, R, R}, {R, R, R}, "\xEF\xBF\xBD"},
        {"\xC0\xAF", {R, R}, {R, R}, "\xEF\xBF\xBD"},
        {"\xED\xA0\x80", {R, R, R}, {R, R, R}, "\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", {R, R, R, R}, {R, R, R, R}, "\xEF\xBF\xBD"},
        // Stray continuation bytes, then a valid character.
        {"\x80\x80\xC3\xA9", {R, R, 0xE9}, {R, R, 0xE9}, "\xEF\xBF\xBD\xC3\xA9"},
        {"\xFF", {R}, {R}, "\xEF\xBF\xBD"},
        {"\xF0\x9F\x98", {R, R, R}, {R}, "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        EXPECT_EQ(decode_all(c.input, utf8::next), c.per_byte);
        EXPECT_EQ(decode_all(c.input, utf8::next_subpart), c.per_subpart);
        EXPECT_EQ(utf8::lossy(c.input), c.lossy);
        EXPECT_EQ(utf8::is_valid(c.input), c.lossy == c.input);
    }
}

TEST(Utf8Test, DecodeReportsLengthOrZero) {
    char32_t cp = 0;
    EXPECT_EQ(utf8::decode("x\xE2\x82\xAC", 1, cp), 3u);
    EXPECT_EQ(cp, U'\u20AC');
    cp = 7;
    EXPECT_EQ(utf8::decode("x\xE2\x82", 1, cp), 0u);
    EXPECT_EQ(cp, 7u);
}

TEST(Utf8Test, AppendRoundTripsAndReplacesNonScalars) {
    struct Case {
        char32_t cp;
        std::string bytes;
    };
    const Case cases[] = {
        {0x00, std::string(1, '\0')}, {0x7F, "\x7F"},         {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},          {0x800, "\xE0\xA0\x80"}, {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\xEF\xBF\xBD"},     {0xDFFF, "\xEF\xBF\xBD"}, {0x110000, "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        std::string out = "<";
        utf8::append(out, c.cp);
        EXPECT_EQ(out, "<" + c.bytes) << std::hex << static_cast<std::uint32_t>(c.cp);
        std::size_t pos = 1;
        const char32_t back = utf8::next(out, pos);
        EXPECT_EQ(pos, out.size());
        if (c.bytes != "\xEF\xBF\xBD") {
            EXPECT_EQ(back, c.cp);
        }
    }
}

TEST(Utf8Test, IsValidPastTheAsciiFastPath) {
    // Bad bytes right after a whole ASCII word and at the very end must not be skipped.
    EXPECT_FALSE(utf8::is_valid(std::string_view("abcdefgh\xC3")));
    EXPECT_FALSE(utf8::is_valid(std::string_view("abcdefghijklmnop\xED\xBF\xBF")));
    EXPECT_TRUE(utf8::is_valid(std::string_view("abcdefghijklmnop\xE2\x82\xAC" "abcdefg")));
    EXPECT_TRUE(utf8::is_valid(std::string_view("")));
}

TEST(Utf8Test, TrimSpaceStopsAtTheFirstOtherCharacter) {
    struct Case {
        std::string_view text;
        std::string_view trimmed;
    };
    const Case cases[] = {
        {" \t\xE3\x80\x80name\xC2\xA0\r\n", "name"},
        {"\xE2\x80\x83 a b \xE2\x80\xA9", "a b"},
        {"\xE3\x80\x80\xE3\x80\x80", ""},
        // U+200B is not White_Space; a cut-off U+3000 and an overlong space are not trimmed.
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},
        {"x\xE3\x80", "x\xE3\x80"},
        {"\xC0\xA0x\xC0\xA0", "\xC0\xA0x\xC0\xA0"},
        {"\x80 x", "\x80 x"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8::trim_space(c.text), c.trimmed) << testing::PrintToString(c.text);
}

TEST(AsciiTest, FoldsOnlyLatinLetters) {
    EXPECT_EQ(ascii::lower("Data\\SCRIPT.Gtb \xC3\x89"), "data\\script.gtb \xC3\x89");
    EXPECT_TRUE(ascii::iequals("Name.DWQ", "name.dwq"));
    EXPECT_FALSE(ascii::iequals("name.dwq", "name.dwq "));
    EXPECT_FALSE(ascii::iequals("\xC3\x89", "\xC3\xA9"));
    EXPECT_FALSE(ascii::iequals("[", "{"));  // 0x5B and 0x7B differ by the case bit but are not letters
    EXPECT_TRUE(ascii::ends_with_icase("bg01.FXF", ".fxf"));
    EXPECT_FALSE(ascii::ends_with_icase("fxf", ".fxf"));
}

TEST(LittleEndianTest, LoadsFieldsByteByByte) {
    const std::uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0xF5, 0xFF, 0xFF, 0xFF, 0x00};
    EXPECT_EQ(le::load_u16(bytes), 0x0201u);
    EXPECT_EQ(le::load_u32(bytes), 0x04030201u);
    EXPECT_EQ(le::load_i32(bytes + 4), -11);
    EXPECT_EQ(le::load_u64(bytes), 0xFFFFFFF504030201ull);
    EXPECT_EQ(le::load_u32(bytes + 5), 0x00FFFFFFu);  // unaligned
}

}  // namespace
}  // namespace corvale
