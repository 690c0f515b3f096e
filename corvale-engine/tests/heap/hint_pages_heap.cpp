// The hint pages at a hint whose text is the whole settings file: the screen keeps the value's
// bytes once, whatever they decode to, and a drawn box lays out only what it shows.

#include <gtest/gtest.h>

#include <string>

#include "../screen_rig.hpp"
#include "corvale/engine/modes/adventure_modes.hpp"
#include "corvale/fixtures/heap_meter.hpp"

namespace corvale {
namespace {

constexpr std::size_t kFileBytes = std::size_t{1} << 20;

TEST(HintPagesHeap, AHintOfTheWholeFileCostsAboutTheFile) {
    if (!fixtures::HeapMeter::counting()) GTEST_SKIP() << "no heap meter in this build";
    struct Case {
        const char* what;
        std::string unit;  // the value is this again and again
    };
    // Half-width katakana decodes to three bytes a byte; Cyrillic UTF-8 makes the file UTF-8.
    const Case cases[] = {
        {"ASCII", "a"},
        {"half-width katakana", "\xB1"},
        {"Cyrillic", "\xD0\x96"},
        {"Shift_JIS kanji with a line break", "\x88\x9F\x88\xA0\\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = "hintAllNumber,1,hint1Number,1,hint1filename1,";
        while (file.size() < kFileBytes) file += c.unit;
        testing::ScreenRig rig;
        rig.game.write("init/printHint.xtx", file);
        rig.build();
        PrintHintMode& pages = rig.engine->modes().adventure.print_hint;
        fixtures::HeapMeter meter;
        {
            ModeContext ctx = rig.ctx();
            pages.enter(ctx);
            pages.draw(ctx);
            pages.draw(ctx);
        }
        const std::uint64_t peak = meter.peak_bytes();
        ASSERT_EQ(pages.groups().size(), 1u);
        ASSERT_EQ(pages.groups()[0].size(), 1u);
        EXPECT_FALSE(pages.groups()[0][0].text.empty());
        // The settings list (the file and its index) and the hint's bytes; neither a decoding
        // of the value nor a layout of it as long as the file.
        EXPECT_LE(peak, 5 * file.size() / 2) << static_cast<double>(peak) / file.size() << " bytes a byte";
    }
}

}  // namespace
}  // namespace corvale
