/*
 * Checks the names and numbered strings that message codes are replaced with: the default
 * placeholders, then how the setters encode, cut and reject. The entries are held as Shift-JIS
 * bytes, so the tests decode them before comparing with UTF-8 literals. Where the effect on a
 * message matters, the text goes through parser and layout and is rebuilt from the glyphs.
 */
#include <gtest/gtest.h>

#include <string>

#include "corvale/core/encoding.hpp"
#include "corvale/text/markup.hpp"

namespace corvale {
namespace {

std::string decoded(const Bytes& sjis) {
    return encoding::decode_with(TextEncoding::ShiftJis, sjis);
}

// The text a message shows once its codes are replaced.
std::string shown(const std::string& message, const ReplaceStrings& strings) {
    const auto laid = markup::layout_runs(markup::parse_runs(message), Rgb{}, strings);
    std::string out;
    for (const TextLine& line : laid.lines) {
        for (const LineGlyph& glyph : line.glyphs) {
            const char32_t c = glyph.code_point;
            // Everything here is in the Basic Multilingual Plane.
            if (c < 0x80) {
                out.push_back(static_cast<char>(c));
            } else if (c < 0x800) {
                out.push_back(static_cast<char>(0xC0 | (c >> 6)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else {
                // Three-byte UTF-8: "花" is U+82B1 and gives E8 8A B1.
                out.push_back(static_cast<char>(0xE0 | (c >> 12)));
                out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
    }
    return out;
}

TEST(ReplaceStrings, DefaultsShowAsPlaceholders) {
    const ReplaceStrings strings;
    EXPECT_EQ(strings.user_string_count(), 100u);
    EXPECT_EQ(strings.system_string_count(), 100u);
    EXPECT_EQ(decoded(strings.user_string(0)), "置き換え文字列００");
    EXPECT_EQ(decoded(strings.user_string(99)), "置き換え文字列９９");
    EXPECT_EQ(decoded(strings.system_string(42)), "システム置き換え文字列４２");
    EXPECT_EQ(decoded(strings.family_name()), "《◆姓》");
    EXPECT_EQ(decoded(strings.given_name()), "《◆名》");
    EXPECT_EQ(decoded(strings.third_name()), "花の名前");

    EXPECT_EQ(shown("#5", strings), "置き換え文字列０５");
    EXPECT_EQ(shown("#S12", strings), "システム置き換え文字列１２");
    EXPECT_EQ(shown("#シ１２", strings), "システム置き換え文字列１２");
    EXPECT_EQ(shown("#L#F#花", strings), "《◆姓》《◆名》花の名前");
    // Numbers past the tables draw nothing.
    EXPECT_EQ(shown("a#１２３b#シ１２３４c", strings), "abc");
}

// Names keep at most 14 bytes and numbered strings 32, counted after encoding. Seven kanji of two
// bytes fill a name exactly.
TEST(ReplaceStrings, SettersEncodeAndCutByBytes) {
    ReplaceStrings strings;
    strings.set_family_name("一二三四五六七八");  // 16 bytes: the eighth kanji is cut
    EXPECT_EQ(decoded(strings.family_name()), "一二三四五六七");
    strings.set_given_name("一二三四五六七A");  // exactly 15 bytes: the letter goes
    EXPECT_EQ(decoded(strings.given_name()), "一二三四五六七");
    strings.set_given_name("一二三四五六A七");  // the cut splits the last kanji
    // Six kanji and the letter take 13 bytes, leaving room for just the first byte of the last
    // kanji. The cut ignores character boundaries, so a stored name can end in half a character.
    EXPECT_EQ(strings.given_name().size(), 14u);
    EXPECT_EQ(strings.given_name()[13], encoding::encode_sjis("七")[0]);

    const std::string forty(40, 'x');
    strings.set_user_string(3, forty);
    EXPECT_EQ(decoded(strings.user_string(3)), std::string(32, 'x'));

    strings.set_user_string(99, "last");
    EXPECT_EQ(decoded(strings.user_string(99)), "last");
    strings.set_system_string(0, "");
    EXPECT_TRUE(strings.system_string(0).empty());
    EXPECT_EQ(shown("[#S0]", strings), "[]");

    // Index 100 is the first past the end. Comparing every entry with the copy also catches a
    // write that landed on another one.
    const ReplaceStrings before = strings;
    strings.set_user_string(100, "ignored");
    strings.set_system_string(100, "ignored");
    for (std::size_t i = 0; i < 100; ++i) {
        EXPECT_EQ(strings.user_string(i), before.user_string(i));
        EXPECT_EQ(strings.system_string(i), before.system_string(i));
    }
    EXPECT_EQ(shown("#L#3#99", strings), "一二三四五六七" + std::string(32, 'x') + "last");
    // The given name still ends in half a kanji, so the expected side is decoded in the same way
    // and not spelled out.
    EXPECT_EQ(shown("#F", strings), decoded(strings.given_name()));
}

}  // namespace
}  // namespace corvale
