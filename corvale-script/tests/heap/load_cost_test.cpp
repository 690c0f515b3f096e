// What loading a hostile compiled script costs: each statement shape whose decoded form is the
// largest per byte of the file, loaded at 1 MiB (the bound is a ratio, the same at the 64 MiB
// cap), must stay within a few times the file's size at its peak: the words (one time the size)
// and the decoded program with every temporary of the load.
#include <gtest/gtest.h>

#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/large_script.hpp"
#include "corvale/script/program.hpp"

namespace corvale::vm {
namespace {

// The heap the load may hold at once, per byte of the file, beside the file's own buffer. The
// engine holds that buffer too while it loads, and a compiled script may cost 8 times its size
// in all.
constexpr double kPeakPerByte = 4.5;

TEST(ScriptLoadCost, PeakHeapStaysWithinAFewTimesTheFileForEveryCostlyShape) {
    constexpr std::size_t kBytes = std::size_t{1} << 20;
    for (const auto& shape : fixtures::kScriptShapes) {
        SCOPED_TRACE(std::string(shape.name));
        const Bytes bytes = fixtures::large_script(shape.shape, kBytes);
        ASSERT_GT(bytes.size(), kBytes - 256);
        fixtures::HeapMeter meter;
        auto program = ScriptProgram::load(bytes, 0, 0, 0);
        ASSERT_TRUE(program) << program.error().display();
        EXPECT_LE(static_cast<double>(meter.peak_bytes()), kPeakPerByte * static_cast<double>(bytes.size()));
        // Still what was loaded: every word of the file.
        EXPECT_EQ(program->word_count(), bytes.size() / 4);
    }
}

}  // namespace
}  // namespace corvale::vm
