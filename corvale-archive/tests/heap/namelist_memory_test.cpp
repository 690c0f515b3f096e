// What a settings or list file costs at its worst shapes: the file's own bytes plus a small
// index, never a string per token.
#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
}  // namespace corvale
