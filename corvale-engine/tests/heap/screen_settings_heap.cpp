// A screen's settings file at the shape that costs the most a byte (only commas: every byte an
// empty token), entered once and then again: the second entry must not hold the first list while
// it parses the file anew.

#include <gtest/gtest.h>

#include <string>

#include "../screen_rig.hpp"
#include "corvale/fixtures/heap_meter.hpp"

namespace corvale {
namespace {

TEST(ScreenSettingsHeap, EnteringAScreenAgainCostsWhatTheFirstEntryDid) {
    const std::string commas(1 << 20, ',');
    testing::ScreenRig rig;
    rig.game.write("init/title.xtx", commas);
    rig.build();
    ModeContext ctx = rig.ctx();
    TitleMode& title = rig.core().title;
    // One meter over both entries: the first list is still alive when the second entry begins.
    fixtures::HeapMeter meter;
    title.enter(ctx);
    title.enter(ctx);
    const std::uint64_t peak = meter.peak_bytes();
    // A list keeps the file's bytes and about a byte and a quarter of index a token: one list and
    // the next file's read buffer fit, two lists do not.
    EXPECT_LE(peak, 3 * commas.size() + commas.size() / 2)
        << static_cast<double>(peak) / commas.size() << " bytes a byte";
}

}  // namespace
}  // namespace corvale
