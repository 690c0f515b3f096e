// Texts of megabytes (a hostile settings value, a message the size of its file): decoding one
// costs its one result, whatever reading it is given.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvale/core/codec.hpp"
#include "corvale/core/encoding.hpp"
#include "corvale/core/utf8.hpp"
#include "corvale/fixtures/heap_meter.hpp"

namespace corvale {
namespace {

Bytes bytes_of(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

Bytes repeated(const Bytes& unit, std::size_t size) {
    Bytes out;
    out.reserve(size + unit.size());
    while (out.size() < size) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

std::string repeated_text(const std::string& unit, std::size_t times) {
    std::string out;
    out.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += unit;
    return out;
}

// A short text of each kind decode_auto tells apart, and what it reads as.
struct Sample {
    const char* what;
    Bytes unit;
    const char* reads_as;  // UTF-8; none for a text that has no one right reading
};

const std::vector<Sample>& samples() {
    static const std::vector<Sample> kSamples = {
        // Half-width katakana: one byte, three in UTF-8, the largest growth there is.
        // Its bytes pair up as EUC-KR too; the space breaks the pairs the same way in every unit.
        {"half-width katakana", bytes_of({0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0x20}), "ｱｲｳｴｵ "},
        // "かな漢字" in Shift_JIS.
        {"Shift_JIS kana and kanji", bytes_of({0x82, 0xA9, 0x82, 0xC8, 0x8A, 0xBF, 0x8E, 0x9A}), "かな漢字"},
        {"UTF-8 kana and kanji", bytes_of({0xE3, 0x81, 0x8B, 0xE3, 0x81, 0xAA, 0xE6, 0xBC, 0xA2, 0xE5, 0xAD, 0x97}), "かな漢字"},
        // "Привет мир " in Windows-1251.
        {"Windows-1251", bytes_of({0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2, 0x20, 0xEC, 0xE8, 0xF0, 0x20}), "Привет мир "},
        // "안녕하세요 " in EUC-KR.
        {"EUC-KR", bytes_of({0xBE, 0xC8, 0xB3, 0xE7, 0xC7, 0xCF, 0xBC, 0xBC, 0xBF, 0xE4, 0x20}), "안녕하세요 "},
        // Neither a Shift_JIS lead byte nor a character of its own.
        {"invalid bytes", bytes_of({0x80, 0x80, 0x80, 0x80}), nullptr},
        // No byte below 0x30 to cut the choice's sample after: the pairs must stay whole.
        {"EUC-KR without spaces", bytes_of({0xBE, 0xC8, 0xB3, 0xE7, 0xC7, 0xCF, 0xBC, 0xBC, 0xBF, 0xE4}), "안녕하세요"},
    };
    return kSamples;
}

// The reading is chosen on the start of a long text (it reads as that start does) and the text
// is decoded once, into a string of its size.
TEST(LongText, DecodingCostsItsOneResult) {
    if (!fixtures::HeapMeter::counting()) GTEST_SKIP() << "no heap meter in this build";
    // The choice between readings works on a sample of the text, whose readings are small and
    // may be kept for the next call.
    constexpr std::uint64_t kSlack = 256 << 10;
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.what);
        const std::string unit = encoding::decode_auto(s.unit);
        if (s.reads_as != nullptr) {
            EXPECT_EQ(unit, s.reads_as);
        }
        // An odd count of units, so that no sample cut falls on a unit's end by luck alone.
        const std::size_t times = (std::size_t{2} << 20) / s.unit.size() | 1;
        const Bytes text = repeated(s.unit, times * s.unit.size());
        const std::string expected = repeated_text(unit, times);
        std::size_t result_bytes = 0;
        fixtures::HeapMeter meter;
        {
            const std::string decoded = encoding::decode_auto(text);
            result_bytes = decoded.capacity();
            EXPECT_TRUE(decoded == expected);
            EXPECT_LE(static_cast<double>(result_bytes), 1.001 * static_cast<double>(decoded.size()) + 16);
        }
        EXPECT_LE(meter.peak_bytes(), result_bytes + kSlack);
        EXPECT_LE(meter.live_bytes(), kSlack);  // nothing of megabytes stays behind

        // A reading named outright is sized the same way.
        fixtures::HeapMeter with_meter;
        const std::string sjis = encoding::decode_with(TextEncoding::ShiftJis, text);
        EXPECT_LE(static_cast<double>(with_meter.peak_bytes()), 1.001 * static_cast<double>(sjis.size()) + 64);
    }
}

// A script's message may be as long as the script: the file-wide detection takes a string of
// megabytes by its start, as it reads a file's many strings up to 16 KiB, and gives it the
// verdict that start alone gets.
TEST(LongText, DetectingAnEncodingCostsItsSample) {
    constexpr std::uint64_t kSlack = 256 << 10;
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.what);
        const std::size_t times = (std::size_t{2} << 20) / s.unit.size() | 1;
        const Bytes text = repeated(s.unit, times * s.unit.size());
        const Bytes start = repeated(s.unit, 8 << 10);  // a string no longer than the sample
        const std::vector<ByteView> short_strings{ByteView(start)};
        const TextEncoding expected = encoding::detect_encoding(short_strings);
        const std::vector<ByteView> strings{ByteView(text), ByteView(start)};
        fixtures::HeapMeter meter;
        EXPECT_EQ(encoding::detect_encoding(strings), expected);
        if (fixtures::HeapMeter::counting()) {
            EXPECT_LE(meter.peak_bytes(), kSlack);
        }
    }
}

// A name's length is told from a start of its bytes: a text past the limit leaves the start of
// its decoding, equal to decode_auto's, and costs a few times that start; one within it is
// decoded whole. The sizes sit around the limit, the sample and far past both; the marks and the
// samples above cover every reading.
TEST(LongText, TellingANameTooLongDecodesItsStart) {
    constexpr std::size_t kLimit = 1024;
    constexpr std::size_t kKeep = 1100;
    struct Shape {
        std::string what;
        Bytes head;  // once, before the units
        Bytes unit;
        bool ascii_half = false;  // the first half of the text ASCII
    };
    std::vector<Shape> shapes;
    for (const Sample& s : samples()) shapes.push_back({s.what, {}, s.unit});
    shapes.push_back({"ASCII", {}, bytes_of({'a', 'b', '/'})});
    shapes.push_back({"UTF-8 mark", bytes_of({0xEF, 0xBB, 0xBF}), bytes_of({0xE3, 0x81, 0x8B})});
    shapes.push_back({"UTF-16LE mark", bytes_of({0xFF, 0xFE}), bytes_of({0x42, 0x30})});
    shapes.push_back({"ASCII, then kana", {}, bytes_of({0x82, 0xA9}), true});
    for (const Shape& shape : shapes) {
        for (const std::size_t size : {std::size_t{1000}, std::size_t{1030}, std::size_t{2051}, std::size_t{3000},
                                       std::size_t{16383}, std::size_t{20000}, std::size_t{4} << 20}) {
            SCOPED_TRACE(shape.what + ", " + std::to_string(size));
            Bytes text = shape.head;
            if (shape.ascii_half) text.assign(size / 2, 'a');
            const Bytes body = repeated(shape.unit, size);
            text.insert(text.end(), body.begin(), body.end());
            text.resize(size);
            const std::string whole = encoding::decode_auto(text);
            fixtures::HeapMeter meter;
            const encoding::DecodedStart start = encoding::decode_auto_start(text, kLimit, kKeep);
            if (whole.size() <= kLimit) {
                EXPECT_FALSE(start.longer);
                EXPECT_EQ(start.text, whole);
                continue;
            }
            EXPECT_TRUE(start.longer);
            EXPECT_LE(start.text.size(), kKeep);
            EXPECT_GE(start.text.size() + 8, std::min(kKeep, whole.size()));
            EXPECT_EQ(start.text, whole.substr(0, start.text.size()));
            if (fixtures::HeapMeter::counting() && size > (std::size_t{64} << 10)) {
                EXPECT_LE(meter.peak_bytes(), std::uint64_t{256} << 10);
            }
        }
    }
}

}  // namespace
}  // namespace corvale
