#include <gtest/gtest.h>

#include "corvale/core/encoding.hpp"

namespace corvale {
namespace {

Bytes b(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

TEST(EncodingSmokeTest, ShiftJisBasics) {
    // "日本語" in Shift_JIS
    EXPECT_EQ(encoding::decode_with(TextEncoding::ShiftJis, b({0x93, 0xFA, 0x96, 0x7B, 0x8C, 0xEA})),
              "日本語");
    EXPECT_EQ(encoding::encode_sjis("日本語"), b({0x93, 0xFA, 0x96, 0x7B, 0x8C, 0xEA}));
    EXPECT_EQ(encoding::encode_sjis("\xC3\xA9"), b({'&', '#', '2', '3', '3', ';'}));
}

}  // namespace
}  // namespace corvale
