// A settings value as long as its file, looked up: the file's bytes and the value's one decoded
// text, not a reading of it in every encoding tried.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corvale/archive/namelist.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/list_shapes.hpp"

namespace corvale {
namespace {

constexpr std::size_t kFileBytes = std::size_t{4} << 20;

// "key " and then `unit` over and over to the file's size.
Bytes value_file(std::initializer_list<std::uint8_t> unit) {
    Bytes out = {'k', 'e', 'y', ' '};
    while (out.size() + unit.size() <= kFileBytes) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

TEST(LongValueMemory, FoundCostsTheFileAndOneDecodedText) {
    if (!fixtures::HeapMeter::counting()) GTEST_SKIP() << "no heap meter in this build";
    struct Case {
        const char* what;
        Bytes file;
    };
    const Case cases[] = {
        {"half-width katakana", fixtures::list_shape_file(fixtures::ListShape::OneKatakanaValue, kFileBytes)},
        {"invalid bytes", fixtures::list_shape_file(fixtures::ListShape::OneInvalidValue, kFileBytes)},
        // Two bytes a character, three in UTF-8: a reading sized for the worst case holds twice it.
        {"Shift_JIS kanji", value_file({0x8A, 0xBF})},
        {"UTF-8 kana", value_file({0xE3, 0x81, 0x8B})},
    };
    // The encoding's sample readings and the index: small beside the file.
    constexpr std::uint64_t kSlack = 512 << 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::HeapMeter meter;
        Bytes file = c.file;
        const KeyValueList list = KeyValueList::parse(std::move(file), false);
        const std::string* value = list.find("key");
        ASSERT_NE(value, nullptr);
        EXPECT_GE(value->size(), kFileBytes / 2);
        EXPECT_LE(meter.peak_bytes(), kFileBytes + value->capacity() + kSlack);
        EXPECT_LE(static_cast<double>(value->capacity()), 1.001 * static_cast<double>(value->size()) + 16);
    }
}

}  // namespace
}  // namespace corvale
