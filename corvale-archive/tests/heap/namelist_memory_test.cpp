// What a settings or list file costs at its worst shapes: the file's own bytes plus a small
// index, never a string per token.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <string>
#include <vector>

#include "corvale/archive/namelist.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/list_shapes.hpp"

namespace corvale {
namespace {

using fixtures::Form;
using fixtures::ListShape;

constexpr std::size_t kFileBytes = std::size_t{4} << 20;

struct ShapeCase {
    ListShape shape;
    std::size_t tokens;  // in the file
    double max_ratio;    // peak heap over the file's size, the file's own buffer included
};

// The one-value shapes are one key and one value; the counts check the shape, the ratio the cost.
const std::vector<ShapeCase> kShapes = {
    {ListShape::Commas, kFileBytes, 3.0},
    {ListShape::OneLetterLines, kFileBytes / 2, 3.0},
    {ListShape::ShortKeysEmpty, kFileBytes / 5 * 2 + 1, 3.0},
    {ListShape::OneAsciiValue, 2, 1.5},
    {ListShape::OneKatakanaValue, 2, 1.5},
    {ListShape::OneInvalidValue, 2, 1.5},
};

TEST(ListMemory, ParseCostsTheFileAndASmallIndex) {
    for (const ShapeCase& c : kShapes) {
        for (Form form : {Form::Xtx, Form::Fxf}) {
            SCOPED_TRACE(std::string(fixtures::list_shape_name(c.shape)) + (form == Form::Fxf ? " fxf" : " xtx"));
            fixtures::HeapMeter meter;
            Bytes file = fixtures::list_shape_file(c.shape, kFileBytes, form);
            const NameList names = NameList::parse(std::move(file), form == Form::Fxf);
            EXPECT_EQ(names.tokens.size(), c.tokens);
            EXPECT_LE(static_cast<double>(meter.peak_bytes()), c.max_ratio * kFileBytes);
        }
    }
}

TEST(ListMemory, SettingsAndTheirLookupsCostTheFileAndASmallIndex) {
    for (const ShapeCase& c : kShapes) {
        for (Form form : {Form::Xtx, Form::Fxf}) {
            SCOPED_TRACE(std::string(fixtures::list_shape_name(c.shape)) + (form == Form::Fxf ? " fxf" : " xtx"));
            fixtures::HeapMeter meter;
            Bytes file = fixtures::list_shape_file(c.shape, kFileBytes, form);
            const KeyValueList list = KeyValueList::parse(std::move(file), form == Form::Fxf);
            EXPECT_EQ(list.pairs.size(), c.tokens / 2);
            // The lookups a screen makes: numbers, and a few short strings.
            EXPECT_EQ(list.get_int("key", -1), -1);
            EXPECT_EQ(list.get_int("frameTime", -1), -1);
            (void)list.find("filenameBase");
            (void)list.find("a");
            EXPECT_LE(static_cast<double>(meter.peak_bytes()), c.max_ratio * kFileBytes);
        }
    }
}

TEST(ListMemory, LongValueFoundCostsItsDecodedText) {
    // Asking for a value keeps it decoded (half-width katakana or invalid bytes grow in UTF-8), and
    // that is all it adds to the file's own bytes.
    for (ListShape shape : {ListShape::OneAsciiValue, ListShape::OneKatakanaValue, ListShape::OneInvalidValue}) {
        SCOPED_TRACE(std::string(fixtures::list_shape_name(shape)));
        fixtures::HeapMeter meter;
        Bytes file = fixtures::list_shape_file(shape, kFileBytes);
        const KeyValueList list = KeyValueList::parse(std::move(file), false);
        const std::string* value = list.find("KEY");
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(list.find("key"), value);  // asked again: the same text, not a second copy
        EXPECT_GE(value->size(), kFileBytes - 4);
        // The decoders build their text in a growing string (and decode_auto tries more than one
        // reading), so the decoded text may briefly take twice its size.
        EXPECT_LE(static_cast<double>(meter.peak_bytes()), 1.25 * kFileBytes + 2.0 * value->size());
    }
}

// A chart file: `head`, then `unit` again and again to `size` bytes. The first token is the
// chart's leading number, never a node.
Bytes chart_file(std::string_view head, std::string_view unit, std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i < head.size() ? head[i] : unit[(i - head.size()) % unit.size()]);
    }
    return bytes;
}

TEST(ChartMemory, NodesCostAFewBytesEach) {
    struct Case {
        const char* what;
        std::string_view head;
        std::string_view unit;
        std::size_t nodes;
        double max_peak;  // peak heap over the file's size, the file's own buffer included
        double max_kept;  // what the chart keeps, over the file's size
    };
    const std::vector<Case> cases = {
        {"default nodes", "1,", "@,", kFileBytes / 2 - 1, 3.0, 0.75},
        {"nodes of bits, place and a link", "1,", "@1,2,3,4,", kFileBytes / 9 + 1, 3.0, 0.75},
        {"nodes of three empty texts", "1,", "@,,,,,,,", kFileBytes / 8, 3.5, 1.0},
        {"one node of links", "1,@,,,,", "1,", 1, 3.0, 0.75},
        {"one node of one katakana text", "1,@,,,,", "\xB1", 1, 2.5, 1.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = chart_file(c.head, c.unit, kFileBytes);
        fixtures::HeapMeter meter;
        auto chart = ChartList::from_file(std::move(file), 0, false, 1000);
        ASSERT_TRUE(chart.has_value());
        EXPECT_EQ(chart->records.size(), c.nodes);
        EXPECT_LE(static_cast<double>(meter.peak_bytes()), c.max_peak * kFileBytes);
        EXPECT_LE(static_cast<double>(meter.live_bytes()), c.max_kept * kFileBytes);
        // Walks over every node keep nothing; a search keeps a slot or two for each distinct
        // number, and these shapes have one or two.
        const std::uint64_t before = meter.live_bytes();
        std::size_t walked = 0;
        chart->records.for_each_fields([&](std::size_t, const ChartNodes::Fields&) { ++walked; });
        EXPECT_EQ(walked, c.nodes);
        EXPECT_EQ(meter.live_bytes(), before);
        EXPECT_FALSE(chart->records.find(12345).has_value());
        EXPECT_LE(meter.live_bytes(), before + 1024);
    }
}

// A chart of hundreds of thousands of distinct numbers, given in order and shuffled: its number
// table is made at its size at the first search, never grown with the old table beside the new.
TEST(ChartMemory, TheNumberTableIsMadeOnceAtItsSize) {
    constexpr std::int32_t kNodes = 300000;
    for (const bool shuffled : {false, true}) {
        SCOPED_TRACE(shuffled ? "shuffled" : "in order");
        std::string text = "1,";
        for (std::int32_t i = 1; i <= kNodes; ++i) {
            // A fixed odd step modulo the count visits every number once.
            const std::int32_t number = shuffled ? static_cast<std::int32_t>((std::int64_t{i} * 7919) % kNodes) + 1 : i;
            text.append("@").append(std::to_string(number)).append(",");
        }
        auto chart = ChartList::from_file(Bytes(text.begin(), text.end()), 0, false, 1000);
        ASSERT_TRUE(chart.has_value());
        fixtures::HeapMeter meter;
        for (const std::int32_t number : {1, kNodes / 2, kNodes}) {
            const auto found = chart->records.find(number);
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(chart->records.number(*found), number);
        }
        EXPECT_FALSE(chart->records.find(kNodes + 1).has_value());
        // About two slots of eight bytes a number, and nothing but the table at the peak.
        EXPECT_LE(meter.live_bytes(), std::uint64_t{32} * kNodes);
        EXPECT_LE(meter.peak_bytes(), meter.live_bytes() + 4096);
    }
}

}  // namespace
}  // namespace corvale
