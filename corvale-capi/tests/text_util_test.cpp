#include "text_util.hpp"

#include <gtest/gtest.h>

namespace corvale::capi {
namespace {

// Names and fixed-size fields shown to the host keep one replacement character per byte that
// starts no character, so the count of bad bytes stays visible.
TEST(TextUtilTest, LossyUtf8ReplacesEachBadByte) {
    struct Case {
        std::string_view input;
        std::string_view expected;
    };
    const Case cases[] = {
        {"plain \xE2\x82\xAC text", "plain \xE2\x82\xAC text"},
        {"a\xE3\x80" "b", "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},                // cut-off sequence
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                           // overlong '/'
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},           // surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
        {"x\xFF", "x\xEF\xBF\xBD"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lossy_utf8(c.input), c.expected) << testing::PrintToString(std::string(c.input));
    }
}

}  // namespace
}  // namespace corvale::capi
