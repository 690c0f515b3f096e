// The gallery screens through the exported entry table: the codec notice that boot (after the
// logo) shows when the player holds Shift and Ctrl, and a walk from the title's extras entry through the picture
// gallery to the viewer and back, then into the scene replay, which restarts the story.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "corvale/capi/plugin_abi.h"
#include "corvale/fixtures/picture_writer.hpp"
#include "corvale/fixtures/save_writer.hpp"
#include "corvale/fixtures/script_assembler.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "host_moves.hpp"
#include "plugin_test.hpp"
#include "quick_boot.hpp"

namespace {

using nlohmann::json;
namespace fx = corvale::fixtures;

class GalleryHost : public PluginTest {
protected:
    void prepare() override {
        write_quick_logo(game);
        fx::ScriptAssembler s;
        s.print(s.message("Replay"), 0);
        s.end();
        game.write_file("spt/start.spt", host::story(s));
    }
    void create() {
        root = game.path().string();
        inst = host::create(t, root, R"({"width":800,"height":600,"target_frame_ms":20})");
        ASSERT_NE(inst, nullptr);
    }
    void start() { ASSERT_EQ(t->start(inst), 0) << t->last_error(inst); }
    void frame() { ASSERT_EQ(t->tick(inst, 0.02), 1) << t->last_error(inst); }
    void key(int hid, bool down) {
        host::key(t, inst, hid, down);
    }
    void press(int hid) {
        key(hid, true);
        key(hid, false);
        frame();
    }
    void click(float x, float y) {
        host::click(t, inst, x, y);
        frame();
    }
    json document() {
        return host::debug_document(t, inst);
    }
    std::string mode() { return document()["mode_name"].get<std::string>(); }
    std::uint32_t pixel(int x, int y) {
        std::vector<std::uint8_t> rgba(800 * 600 * 4);
        std::int32_t w = 0, h = 0;
        if (t->copy_frame(inst, rgba.data(), rgba.size(), &w, &h) != 1 || w != 800) return 0xFFFFFFFF;
        const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * 800 + x) * 4];
        return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
    }

    std::string root;
};

constexpr int kHidEsc = 41;
constexpr int kHidLeftCtrl = 224;
constexpr int kHidLeftShift = 225;

// The game reaches the boot screen when the logo passes on to it ("nextMode" of the logo);
// boot then goes to the title. What the player holds when boot steps is what it sees: the codec
// level starts at 4 and holding both keys lowers it to 3, below the default limit.
void route_logo_through_boot(fx::TempDir& game, const char* check_flag, const char* jump_flag) {
    game.write_file("init/logo.xtx", fx::settings_file({{"fadeInTime", "1"},
                                                        {"keepTime", "1"},
                                                        {"fadeOutTime", "1"},
                                                        {"nextMode", "nothing"}}));
    game.write_file("init/nothing.xtx", fx::settings_file({{"codecCheckFlag", check_flag},
                                                           {"startupJumpScriptFlag", jump_flag},
                                                           {"nextMode", "title"}}));
}

TEST_F(GalleryHost, BootAfterTheLogoShowsTheCodecNoticeOnlyWhenAskedAndBothKeysAreHeld) {
    struct Case {
        const char* name;
        const char* check_flag;
        const char* jump_flag;
        std::vector<int> held;
        const char* screen;
    };
    const std::vector<Case> cases = {
        {"check on, Shift and Ctrl", "1", "0", {kHidLeftShift, kHidLeftCtrl}, "codecerror"},
        {"check on, Shift only", "1", "0", {kHidLeftShift}, "title"},
        {"check on, nothing held", "1", "0", {}, "title"},
        {"check off, Shift and Ctrl", "0", "0", {kHidLeftShift, kHidLeftCtrl}, "title"},
        {"startup jump", "1", "1", {kHidLeftShift, kHidLeftCtrl}, "printmessage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        route_logo_through_boot(game, c.check_flag, c.jump_flag);
        create();
        for (const int hid : c.held) key(hid, true);
        start();
        EXPECT_EQ(mode(), "logo") << "the boot screen is not where the game starts";
        for (int i = 0; i < 10 && (mode() == "logo" || mode() == "nothing"); ++i) frame();
        EXPECT_EQ(mode(), c.screen);
        t->destroy(inst);
        inst = nullptr;
    }
}

TEST_F(GalleryHost, SkippingMoviesAtTheCodecNoticeGoesOnToTheLogoAndBootOnlyChecksOnce) {
    route_logo_through_boot(game, "1", "0");
    create();
    key(kHidLeftShift, true);
    key(kHidLeftCtrl, true);
    start();
    for (int i = 0; i < 10 && (mode() == "logo" || mode() == "nothing"); ++i) frame();
    key(kHidLeftShift, false);
    key(kHidLeftCtrl, false);
    ASSERT_EQ(mode(), "codecerror");
    EXPECT_EQ(document()["engineSpecific"]["codecErrorLevel"], 3);
    EXPECT_EQ(pixel(20, 20), 0x301414u);  // the notice's own background
    for (int i = 0; i < 20 && mode() == "codecerror"; ++i) click(400, 280);  // SKIP, once the fade-in is over
    EXPECT_EQ(mode(), "logo");
    EXPECT_EQ(document()["engineSpecific"]["codecErrorRunMode"], 0);
    // The logo passes on to boot again, which has made its check and goes on to the title.
    for (int i = 0; i < 20 && mode() != "title"; ++i) frame();
    EXPECT_EQ(mode(), "title");
}

TEST_F(GalleryHost, WalkThroughThePictureGalleryAndStartAReplay) {
    game.write_file("init/omake.xtx", fx::settings_file({{"allOnButtonUseFlag", "1"}}));
    game.write_file("spt/cglist1.xtx", fx::list_file({"cgone"}));
    game.write_file("dwq/ev/cgone.dwq",
                    fx::dwq_container(fx::DwqHeader{800, 600, '4'},
                                      fx::dwq_bmp_rgb(800, 600, std::vector<std::uint32_t>(800 * 600, 0x336699))));
    game.write_file("spt/scene.dat", fx::scene_file({{{2, {1}}}}));
    create();
    start();
    for (int i = 0; i < 6 && mode() != "title"; ++i) frame();
    ASSERT_EQ(mode(), "title");
    click(310, 260 + 44 * 3 + 10);  // the title's extras entry
    frame();
    ASSERT_EQ(mode(), "omake");
    click(630, 530);  // ALL UNLOCK, no question
    click(100, 130);  // CG GALLERY
    frame();
    ASSERT_EQ(mode(), "selectcgchara");
    click(70, 120);  // the first character
    frame();
    ASSERT_EQ(mode(), "selectcg");
    click(60, 100);  // its seen picture
    frame();
    ASSERT_EQ(mode(), "printcg");
    EXPECT_EQ(pixel(400, 300), 0x336699u);
    press(kHidEsc);
    frame();
    EXPECT_EQ(mode(), "selectcg");
    press(kHidEsc);
    frame();
    EXPECT_EQ(mode(), "selectcgchara");
    press(kHidEsc);
    frame();
    EXPECT_EQ(mode(), "omake");
    click(100, 198);  // SCENE REPLAY
    frame();
    ASSERT_EQ(mode(), "selectscenechara");
    click(70, 120);
    frame();
    ASSERT_EQ(mode(), "selectscene");
    click(60, 100);  // the film, seen after ALL UNLOCK: the story restarts
    frame();
    frame();
    EXPECT_EQ(document()["script"], "start");
    EXPECT_EQ(mode(), "printmessage");
}

}  // namespace
