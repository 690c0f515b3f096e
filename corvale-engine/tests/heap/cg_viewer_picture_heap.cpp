// The CG viewer's picture at a size where a copy shows (2048 x 2048: 16 MiB of pixels and a 4 MiB
// mask, from a file of a few hundred bytes): entering the viewer again decodes it without the
// last visit's copy beside it, and leaving lets it go while the thumbnail pages decode theirs.

#include <gtest/gtest.h>

#include "../gallery_rig.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/modes/gallery_modes.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/picture_writer.hpp"
#include "corvale/save/sysfile.hpp"

namespace corvale {
namespace {

constexpr std::int32_t kSide = 2048;
constexpr std::uint64_t kPictureBytes = std::uint64_t{kSide} * kSide * 5;

TEST(CgViewerPictureHeap, AVisitHoldsThePictureOnceAndLeavingLetsItGo) {
    if (!fixtures::HeapMeter::counting()) GTEST_SKIP() << "no heap meter in this build";
    testing::ScreenRig rig;
    rig.game.list("spt/cglist1.xtx", {"big"});
    rig.game.write("dwq/ev/big.dwq", fixtures::dwq_container(fixtures::DwqHeader{kSide, kSide, '8'},
                                                             fixtures::png_file(1, 1, {9, 9, 9, 100})));
    PrintCgMode& viewer = testing::cg_viewer_on_first_cell(rig);
    testing::enter(viewer, rig);
    ASSERT_TRUE(viewer.has_picture());

    const std::uint64_t visiting = fixtures::HeapMeter::process_live_bytes();
    {
        ModeContext ctx = rig.ctx();
        viewer.leave(ctx);
    }
    EXPECT_GE(visiting - fixtures::HeapMeter::process_live_bytes(), kPictureBytes) << "left";

    testing::enter(viewer, rig);
    ASSERT_TRUE(viewer.has_picture());
    fixtures::HeapMeter meter;
    testing::enter(viewer, rig);  // a load over the picture shown, as turning to the next one makes
    EXPECT_LE(meter.peak_bytes(), kPictureBytes / 8) << "entered again";
    EXPECT_TRUE(viewer.has_picture());
}

}  // namespace
}  // namespace corvale
