#include <gtest/gtest.h>

#include <string>

#include "corvale/core/utf8.hpp"
#include "text_util.hpp"

namespace corvale::archive_detail {
namespace {

// The lowering walk as first written: every code point looked up in the runs.
std::string lower_by_search(std::string_view text) {
    std::string out;
    char32_t cp;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t len = utf8::decode(text, pos, cp);
        if (len == 0) {
            out.push_back(text[pos++]);
            continue;
        }
        pos += len;
        if (cp == 0x130) {
            out += "i\xCC\x87";
            continue;
        }
        utf8::append(out, lower_code_point(cp));
    }
    return out;
}

// Every scalar value alone and between letters, so a code point copied unchanged that should
// have been lowered (or the reverse) shows at once.
TEST(UnicodeLower, EveryCodePointAsTheRunSearchLowersIt) {
    std::string text;
    std::string lowered;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        text.clear();
        utf8::append(text, U'A');
        utf8::append(text, cp);
        utf8::append(text, U'\u00C9');
        unicode_lower_into(text, lowered);
        ASSERT_EQ(lowered, lower_by_search(text)) << std::hex << static_cast<std::uint32_t>(cp);
    }
}

TEST(UnicodeLower, KnownCases) {
    struct Case {
        std::string_view text;
        std::string_view lowered;
    };
    const Case cases[] = {
        {"ABC", "abc"},
        {"\xC4\xB0", "i\xCC\x87"},                    // U+0130
        {"\xE2\x84\xAA", "k"},                        // KELVIN SIGN
        {"\xD0\x94\xD0\xB0", "\xD0\xB4\xD0\xB0"},     // Cyrillic capital De
        {"\xE3\x81\x82\xEF\xBC\xA1", "\xE3\x81\x82\xEF\xBD\x81"},  // kana, fullwidth A
        {"a\xFF" "B\x80", "a\xFF" "b\x80"},            // stray bytes kept
    };
    std::string reused = "left over";
    for (const Case& c : cases) {
        EXPECT_EQ(unicode_lower(c.text), c.lowered) << c.text;
        unicode_lower_into(c.text, reused);
        EXPECT_EQ(reused, c.lowered) << c.text;
    }
}

// Whether a text lowers to itself, asked of every scalar value between lower-case letters (so
// that it alone decides) and of texts with bytes that are no UTF-8, which lowering keeps.
TEST(UnicodeLower, LowersToItselfExactlyWhenLoweringChangesNothing) {
    std::string text;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        text.clear();
        utf8::append(text, U'a');
        utf8::append(text, cp);
        utf8::append(text, U'\u00E9');
        ASSERT_EQ(lowers_to_itself(text), unicode_lower(text) == text) << std::hex << static_cast<std::uint32_t>(cp);
    }
    const std::string_view strays[] = {"", "\xFF", "a\xFF" "b\x80", "\xE3\x81", "\xC4", "\xFF" "B", "\xED\xA0\x80"};
    for (const std::string_view t : strays) EXPECT_EQ(lowers_to_itself(t), unicode_lower(t) == t) << t;
}

}  // namespace
}  // namespace corvale::archive_detail
