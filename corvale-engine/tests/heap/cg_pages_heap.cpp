// The CG thumbnail pages over a row of millions of entries: entering, drawing, turning a page and
// choosing cost the page shown, not a record, thumbnail slot or name for every entry of the row.

#include <gtest/gtest.h>

#include <string>

#include "../gallery_rig.hpp"
#include "corvale/engine/modes/gallery_modes.hpp"
#include "corvale/fixtures/content_list_shapes.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/save/sysfile.hpp"

namespace corvale {
namespace {

TEST(CgPagesHeap, PageCostsItsCellsNotTheRow) {
    struct Shape {
        const char* what;
        const char* unit;
        std::uint64_t cells_an_entry;
        bool show_filtered;
    };
    const Shape shapes[] = {
        {"one-letter entries", "a,", 1, false},
        {"entries of a picture and a variation", "a,@a,", 2, false},
        {"filtered entries, the filter on", "*a,", 1, false},
        {"filtered entries, the filter off", "*a,", 1, true},
    };
    const std::size_t size = std::size_t{4} << 20;
    for (const Shape& s : shapes) {
        testing::ScreenRig rig;
        const Bytes list = fixtures::repeated_list(s.unit, size);
        rig.game.write("spt/cglist1.xtx", list);
        rig.build();
        // The first cells seen: the first page looks its thumbnails up (none is there).
        for (std::size_t k = 0; k < 512; ++k) rig.system().cg_flag[k / 32] |= static_cast<std::int32_t>(1u << (k % 32));
        rig.system().flag2_head[9] = s.show_filtered ? 1 : 0;
        SelectCgMode& screen = testing::galleries(rig).select_cg;
        const std::size_t unit = std::string(s.unit).size();
        const std::uint64_t entries = (size + unit - 1) / unit;  // the last one cut where the file ends
        {
            fixtures::HeapMeter meter;
            testing::enter(screen, rig);
            testing::draw(screen, rig);
            testing::step(screen, rig, testing::keys({31}));  // down: the next page
            testing::draw(screen, rig);
            testing::step(screen, rig, testing::keys({13}));  // enter: the cursor's entry
            // A record, a thumbnail slot and a name an entry took over a hundred bytes each.
            EXPECT_LE(meter.peak_bytes(), list.size() / 8) << s.what;
        }
        EXPECT_EQ(screen.entry_count(), entries) << s.what;
        EXPECT_EQ(screen.page_count(), (entries + 11) / 12) << s.what;
        ASSERT_EQ(screen.records().size(), 12u) << s.what;
        EXPECT_EQ(screen.records()[0].index, 12u) << s.what;
        EXPECT_EQ(screen.records()[0].first_cell, 12 * s.cells_an_entry) << s.what;
        EXPECT_EQ(screen.records()[0].cell_count, s.cells_an_entry) << s.what;
    }
}

}  // namespace
}  // namespace corvale
