// The glossary over a term list at the shapes that make the most entries a byte: entering the
// screen keeps the list's tokens and an entry number per shown term, not a string per cell.

#include <gtest/gtest.h>

#include <string>

#include "../screen_rig.hpp"
#include "corvale/engine/mode_set.hpp"
#include "corvale/fixtures/heap_meter.hpp"

namespace corvale {
namespace {

constexpr std::size_t kFileBytes = std::size_t{1} << 20;

std::string repeated(std::string_view cell) {
    std::string text;
    while (text.size() + cell.size() <= kFileBytes) text += cell;
    return text;
}

TEST(GlossaryHeap, EnteringCostsAFewTimesTheList) {
    struct Case {
        const char* what;
        std::string file;
    };
    const Case cases[] = {
        {"only commas", repeated(",")},
        {"one-letter cells", repeated("a,")},
        {"names out of order", repeated("b,0,0,t,a,0,0,t,")},
        {"empty names between", repeated("b,,,,,,,,")},
        {"kana names out of order", repeated("\x82\xA2,,,,\x82\xA0,,,,")},
    };
    for (const Case& c : cases) {
        testing::ScreenRig rig;
        rig.game.write("spt/termList.xtx", c.file);
        rig.build();
        ModeContext ctx = rig.ctx();
        PrintTermMode& screen = rig.engine->modes().galleries.print_term;
        std::uint64_t peak = 0;
        {
            fixtures::HeapMeter meter;
            screen.enter(ctx);
            peak = meter.peak_bytes();
        }
        EXPECT_GT(screen.visible().size(), 0u) << c.what;
        // The file's bytes, its token index, and four bytes for every four tokens shown.
        EXPECT_LE(peak, 4 * c.file.size()) << c.what << ": " << static_cast<double>(peak) / c.file.size()
                                           << " bytes a byte";
    }
}

}  // namespace
}  // namespace corvale
