#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "corvale/core/codec.hpp"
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

bool lowers_to_ascii(std::string_view text) {
    const std::string lowered = unicode_lower(text);
    return std::all_of(lowered.begin(), lowered.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The voice tables' ASCII search rests on these facts: U+212A is the one character that lowers
// to ASCII text, and a reading gives it, or drops a mark, only from the bytes may_lower_to_ascii
// lets through. Every character, and every sequence each legacy reading takes at a time (one or
// two bytes; GB18030's four-byte forms of the Basic Multilingual Plane, leads 81 to 84), is read.
TEST(UnicodeLower, OnlyWhatMayLowerToAsciiDoes) {
    std::string text;
    for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        text.clear();
        utf8::append(text, cp);
        ASSERT_EQ(lowers_to_ascii(text), cp == 0x212A) << std::hex << static_cast<std::uint32_t>(cp);
    }
    const auto check = [](codec::Codec reading, std::string_view bytes) {
        const codec::Decoded d = codec::decode(reading, ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        if (lowers_to_ascii(d.text)) {
            ASSERT_TRUE(may_lower_to_ascii(bytes)) << static_cast<int>(reading) << " " << bytes;
        }
    };
    for (const codec::Codec reading : {codec::Codec::ShiftJis, codec::Codec::EucKr, codec::Codec::Windows1251,
                                       codec::Codec::Gb18030, codec::Codec::Utf8}) {
        for (int a = 1; a < 256; ++a) {
            check(reading, std::string(1, static_cast<char>(a)));
            for (int b = 1; b < 256; ++b) check(reading, std::string{static_cast<char>(a), static_cast<char>(b)});
        }
    }
    for (int a = 0x81; a <= 0x84; ++a)
        for (int b = 0x30; b <= 0x39; ++b)
            for (int c = 0x81; c <= 0xFE; ++c)
                for (int d = 0x30; d <= 0x39; ++d)
                    check(codec::Codec::Gb18030, std::string{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), static_cast<char>(d)});
    for (int c = 0xE0; c <= 0xEF; ++c)
        for (int b = 0x80; b <= 0xBF; ++b)
            for (int d = 0x80; d <= 0xBF; ++d) check(codec::Codec::Utf8, std::string{static_cast<char>(c), static_cast<char>(b), static_cast<char>(d)});
    // Behind a UTF-16 mark every code unit without a zero byte (a NUL ends a name).
    for (int a = 1; a < 256; ++a) {
        for (int b = 1; b < 256; ++b) {
            const std::string unit{static_cast<char>(a), static_cast<char>(b)};
            const ByteView bytes(reinterpret_cast<const std::uint8_t*>(unit.data()), 2);
            if (lowers_to_ascii(codec::decode(codec::Codec::Utf16Le, bytes).text)) {
                EXPECT_TRUE(may_lower_to_ascii("\xFF\xFE" + unit)) << a << " " << b;
            }
            if (lowers_to_ascii(codec::decode(codec::Codec::Utf16Be, bytes).text)) {
                EXPECT_TRUE(may_lower_to_ascii("\xFE\xFF" + unit)) << a << " " << b;
            }
        }
    }
    // And the filter's own answers.
    struct Case {
        std::string_view text;
        bool may;
    };
    const Case cases[] = {
        {"zz01", true}, {"\xE2\x84\xAAz", true}, {"a\x81\x36\xBF\x32", true}, {"\xEF\xBB\xBF\xE2\x84\xAA", true},
        {"\xFF\xFE\x2A\x21", true}, {"a\xFF\xFE", false}, {"\xFF" "abc", false}, {"\x82\xA0", false},
        {"\xE2\x84", false}, {"ab\0\x82\xA0", true}, {"\xEF\xBB\xBF\xEF\xBB\xBF", false},
    };
    for (const Case& c : cases) EXPECT_EQ(may_lower_to_ascii(c.text), c.may) << c.text;
}

}  // namespace
}  // namespace corvale::archive_detail
