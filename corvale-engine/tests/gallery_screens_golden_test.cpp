// Golden images of the gallery screens at 800 x 600, two frames side by side on each sheet: the
// extras menu in its built-in look and in a picture look, each with its YES/NO question open
// (the picture look draws the question too); the codec notice beside the thumbnail pages in the
// built-in look; the viewer in the middle of a variation cross-fade. Text comes from the
// renderer's built-in cells, so the pixels are exact.

#include <gtest/gtest.h>

#include "corvale/fixtures/golden.hpp"
#include "corvale/save/sysfile.hpp"
#include "gallery_rig.hpp"

namespace corvale {
namespace {

using golden::place;
using testing::galleries;
using testing::keys;
using testing::left_click;
using testing::ScreenRig;

void set_seen(ScreenRig& rig, std::size_t row, std::size_t cell) {
    const std::size_t k = row * 512 + cell;
    rig.system().cg_flag[k / 32] |= static_cast<std::int32_t>(1u << (k % 32));
}

TEST(GalleryScreenGoldens, ExtrasMenuQuestionInBothLooks) {
    Framebuffer sheet(1600, 600);
    for (std::uint32_t look = 0; look < 2; ++look) {
        ScreenRig rig;
        fixtures::SettingsPairs settings = {{"allOnButtonUseFlag", "1"}, {"allOnWarningPrintFlag", "1"}};
        if (look == 1) {
            rig.game.write("dwq/sys/ombtn.dwq", testing::ramp_file(200, 80, 0x40));
            settings.push_back({"menu1Button1FileName", "ombtn"});
            settings.push_back({"menu1Button1SizeX", "200"});
            settings.push_back({"menu1Button1SizeY", "40"});
            settings.push_back({"menu1Button1PicSrcY2", "40"});
            settings.push_back({"menu1Button2FileName", "ombtn"});
        }
        rig.game.settings("init/omake.xtx", settings);
        rig.build();
        OmakeMode& menu = galleries(rig).omake;
        testing::enter(menu, rig);
        ASSERT_EQ(menu.picture_mode(), look == 1);
        testing::step(menu, rig, left_click(630, 530));
        ASSERT_TRUE(menu.question_open());
        testing::draw(menu, rig);
        place(sheet, rig.engine->framebuffer(), look);
    }
    golden::expect_matches("gallery-extras-question", sheet);
}

TEST(GalleryScreenGoldens, CodecNoticeAndThumbnailPages) {
    Framebuffer sheet(1600, 600);
    {
        ScreenRig rig;
        rig.build();
        ModeContext ctx = rig.ctx();
        ctx.codec_error_level = 0;  // TRY in its disabled look
        CodecErrorMode& notice = galleries(rig).codec_error;
        notice.enter(ctx);
        notice.draw(ctx);
        place(sheet, rig.engine->framebuffer(), 0);
    }
    {
        ScreenRig rig;
        rig.game.list("spt/cglist1.xtx", {"tha", "@thb", "thc", "*thd", "the", "thf"});
        rig.game.write("dwq/ev/tha.dwq", testing::ramp_file(300, 200, 0x20));
        rig.game.write("dwq/ev/thc.dwq", testing::ramp_file(100, 60, 0x80));
        rig.build();
        for (std::size_t c : {1, 2, 3, 5}) set_seen(rig, 0, c);
        SelectCgMode& pages = galleries(rig).select_cg;
        testing::enter(pages, rig);
        testing::step(pages, rig, keys({29}));
        testing::draw(pages, rig);
        place(sheet, rig.engine->framebuffer(), 1);
    }
    golden::expect_matches("gallery-codec-thumbnails", sheet);
}

TEST(GalleryScreenGoldens, ViewerMidCrossFade) {
    ScreenRig rig;
    rig.game.list("spt/cglist1.xtx", {"va", "@vb"});
    rig.game.write("dwq/ev/va.dwq", testing::ramp_file(800, 600, 0x00));
    rig.game.write("dwq/ev/vb.dwq", testing::picture_file(600, 500, 0xE0C040));
    rig.build();
    set_seen(rig, 0, 0);
    set_seen(rig, 0, 1);
    PrintCgMode& viewer = galleries(rig).print_cg;
    testing::enter(viewer, rig);
    testing::step(viewer, rig, keys({29}));
    for (int i = 0; i < 6; ++i) testing::step(viewer, rig);
    ASSERT_TRUE(viewer.fading());
    testing::draw(viewer, rig);
    golden::expect_matches("gallery-viewer-cross-fade", rig.engine->framebuffer());
}

}  // namespace
}  // namespace corvale
