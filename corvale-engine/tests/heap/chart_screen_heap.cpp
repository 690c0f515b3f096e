// The flow chart screen over a chart of places a pixel apart, every box overlapping hundreds of
// others: a drawing's scratch (the top box at every pixel, and entries for the boxes) stays a few
// words per place on the screen, whatever order the file gives the places in.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "../screen_rig.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/modes/adventure_modes.hpp"
#include "corvale/engine/modes/adventure_modes/chart_data.hpp"
#include "corvale/fixtures/heap_meter.hpp"

namespace corvale {
namespace {

constexpr std::int32_t kColumns = 400, kRows = 260;

// Place i of the grid is column i % kColumns of row i / kColumns; `order` gives the file order.
std::vector<std::string> chart_tokens(const std::vector<std::int32_t>& order) {
    std::vector<std::string> tokens{"2400"};
    for (const std::int32_t i : order) {
        // Appended to a named string: g++ 12 wrongly warns (-Wstringop-overflow) about "@" + std::to_string(n).
        std::string number = "@";
        number.append(std::to_string(i + 1));
        tokens.push_back(std::move(number));
        tokens.insert(tokens.end(), {"1", std::to_string(i % kColumns), std::to_string(i / kColumns)});
    }
    return tokens;
}

TEST(ChartScreenHeap, ADrawingTakesAFewWordsAPlaceOnScreen) {
    if (!fixtures::HeapMeter::counting()) GTEST_SKIP() << "no heap meter in this build";
    std::vector<std::int32_t> row_by_row(kColumns * kRows);
    std::iota(row_by_row.begin(), row_by_row.end(), 0);
    std::vector<std::int32_t> backwards(row_by_row.rbegin(), row_by_row.rend());
    // Rows in a scrambled order, each row kept whole.
    std::vector<std::int32_t> scattered;
    for (std::int32_t r = 0; r < kRows; ++r) {
        const std::int32_t row = r * 97 % kRows;
        for (std::int32_t c = 0; c < kColumns; ++c) scattered.push_back(row * kColumns + c);
    }
    struct Case {
        const char* what;
        const std::vector<std::int32_t>& order;
    };
    // Every place on its own, in a step through the grid that follows neither rows nor columns.
    std::vector<std::int32_t> places_scattered(kColumns * kRows);
    for (std::size_t k = 0; k < places_scattered.size(); ++k) {
        places_scattered[k] = static_cast<std::int32_t>(k * 7919 % places_scattered.size());
    }
    const Case cases[] = {
        {"row by row", row_by_row}, {"backwards", backwards}, {"rows scattered", scattered}, {"places scattered", places_scattered}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ScreenRig rig;
        rig.game.settings("init/chartMenu.xtx", {{"slotSizeX", "140"}, {"slotSizeY", "48"}});
        rig.game.list("chart/chart1.xtx", chart_tokens(c.order));
        rig.build(320, 240);
        SelectChartMode& screen = rig.engine->modes().adventure.select_chart;
        {
            ModeContext ctx = rig.ctx();
            screen.enter(ctx);
        }
        const std::uint64_t mapped = screen.places_mapped();
        std::uint64_t peak = 0;
        {
            ModeContext ctx = rig.ctx();
            const fixtures::HeapMeter meter;
            screen.draw(ctx);
            peak = meter.peak_bytes();
        }
        const std::uint64_t places = screen.places_mapped() - mapped;
        // Every place of the screen's 320 x 240 grid, and those up to a box left and above it.
        ASSERT_EQ(places, 320u * 240u);
        // An entry of two words a place at most (the places of the screen's rows past its right
        // edge too, when the places come in top-node order), and the map's word a pixel of a
        // screen widened by a box (under two pixels a place here).
        EXPECT_LE(peak, places * 20) << peak << " bytes for " << places << " places";
    }
}

// A chart of nodes each linking to the next: what the screen keeps to find a number's sources and
// a link's target is a few words a link, not a table entry and a list each.
TEST(ChartScreenHeap, EnteringAChainOfLinksTakesAFewWordsALink) {
    if (!fixtures::HeapMeter::counting()) GTEST_SKIP() << "no heap meter in this build";
    constexpr std::int32_t kNodes = 20000;
    std::vector<std::string> tokens{"2400"};
    for (std::int32_t i = 1; i <= kNodes; ++i) {
        std::string number = "@";
        number.append(std::to_string(i));
        tokens.push_back(std::move(number));
        tokens.insert(tokens.end(), {"1", std::to_string(i % 400), std::to_string(i / 400), std::to_string(i + 1)});
    }
    testing::ScreenRig rig;
    rig.game.settings("init/chartMenu.xtx", {{"slotSizeX", "140"}, {"slotSizeY", "48"}});
    rig.game.list("chart/chart1.xtx", tokens);
    rig.build(320, 240);
    SelectChartMode& screen = rig.engine->modes().adventure.select_chart;
    // The chart itself is read before the meter starts, as the script's chart functions would.
    ContentLists& content = const_cast<ContentLists&>(rig.engine->content());
    adventure_modes::load_charts(content, rig.engine->vfs(), 1, 1000);
    ASSERT_EQ(content.charts.size(), 1u);
    std::uint64_t peak = 0;
    {
        ModeContext ctx = rig.ctx();
        const fixtures::HeapMeter meter;
        screen.enter(ctx);
        peak = meter.peak_bytes();
    }
    // The chart's number table, built at the first search, a place of four words, and two words
    // for each of a link's two entries, with room for their growth: under a hundred bytes a link,
    // where a table entry and a list per number took about half as much again.
    EXPECT_LE(peak, std::uint64_t{kNodes} * 100) << peak << " bytes for " << kNodes << " links";
}

}  // namespace
}  // namespace corvale
