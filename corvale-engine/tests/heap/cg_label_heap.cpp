// The CG viewer without a picture shows the cell's name in its label. A name as long as its list
// file costs the viewer a few times the file on entering, and a frame that shows the same label
// again costs next to nothing: the label is laid out once per cell and offset, compactly, and is
// drawn only as far as the label shows.

#include <gtest/gtest.h>

#include <string>

#include "../gallery_rig.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/modes/gallery_modes.hpp"
#include "corvale/fixtures/content_list_shapes.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/save/sysfile.hpp"

namespace corvale {
namespace {

TEST(CgLabelHeap, LongNameCostsAFewTimesItsFileAndALaterFrameNothing) {
    struct Shape {
        const char* what;
        std::string unit;
        double peak_per_byte;  // entering and the first frame, the file's bytes not counted
    };
    const Shape shapes[] = {
        // The label and its layout, about a byte a byte each.
        {"letters", "a", 2.25},
        // A list cell ends at a space or comma: the name's marks come without them. A mark's
        // layout takes a few bytes more than its text.
        {"marks the label's markup reads", "ab#.cd#]#[2ef#]", 3.0},
    };
    const std::size_t size = std::size_t{4} << 20;
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.what);
        testing::ScreenRig rig;
        const Bytes list = fixtures::repeated_list(s.unit, size);
        rig.game.write("spt/cglist1.xtx", list);
        PrintCgMode& viewer = testing::cg_viewer_on_first_cell(rig);
        {
            fixtures::HeapMeter meter;
            testing::enter(viewer, rig);
            testing::draw(viewer, rig);
            // The file's bytes are the table's already; a glyph list of the name took tens of
            // bytes a byte, and the label built each frame grew through copies of it.
            EXPECT_LE(static_cast<double>(meter.peak_bytes()), s.peak_per_byte * static_cast<double>(list.size()))
                << "entering";
        }
        ASSERT_FALSE(viewer.has_picture());
        ASSERT_GE(viewer.current_name().size(), list.size() / 2);
        for (int frame = 0; frame < 3; ++frame) {
            fixtures::HeapMeter meter;
            testing::step(viewer, rig);
            testing::draw(viewer, rig);
            EXPECT_LT(meter.peak_bytes(), std::size_t{64} << 10) << "frame " << frame;
        }
    }
}

}  // namespace
}  // namespace corvale
