// The in-game menu step by step: the plain menu, its keys and pointer, the button actions, and the
// game's picture buttons with the numbers their keys name.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/archive/vfs.hpp"
#include "corvale/fixtures/pack_writer.hpp"
#include "corvale/fixtures/picture_writer.hpp"
#include "screen_rig.hpp"

namespace corvale {
namespace {

using testing::keys;
using testing::left_click;
using testing::pointer_at;
using testing::right_click;
using testing::ScreenRig;

constexpr std::uint8_t kEnter = 13, kEsc = 27, kUp = 30, kDown = 31;

struct MenuRig : ScreenRig {
    explicit MenuRig(fixtures::SettingsPairs settings = {}, std::uint32_t width = 800, std::uint32_t height = 600) {
        if (!settings.empty()) game.settings("init/systemmenu.xtx", settings);
        build(width, height);
    }
    SystemMenuMode& menu() { return core().system_menu; }
    // A picture of w x h whose left half is `normal` and right half `highlight` (key pixel at 0).
    void picture(const std::string& name, std::int32_t w, std::int32_t h, std::uint32_t normal,
                 std::uint32_t highlight) {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        const auto width = static_cast<std::size_t>(w);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i % width) < width / 2 ? normal : highlight;
        pixels[0] = 0xFF00FF;
        game.write("dwq/sys/" + name + ".dwq",
                   fixtures::dwq_container(fixtures::DwqHeader{w, h, '4'}, fixtures::dwq_bmp_rgb(w, h, pixels)));
    }
    void enter() {
        ModeContext c = ctx();
        menu().enter(c);
    }
    StepResult step(InputSnapshot input = {}) {
        ModeContext c = ctx(std::move(input));
        return menu().step(c);
    }
    void draw() {
        ModeContext c = ctx();
        menu().draw(c);
    }
    std::vector<std::uint8_t> kinds() {
        std::vector<std::uint8_t> out;
        for (const auto& b : menu().buttons()) out.push_back(b.kind);
        return out;
    }
    std::uint32_t pixel(std::int32_t x, std::int32_t y) {
        const Framebuffer& fb = engine->framebuffer();
        return fb.pixels[static_cast<std::size_t>(y) * fb.width + static_cast<std::size_t>(x)];
    }
};

TEST(SystemMenu, WithoutSettingsNinePlainBoxesCentred) {
    MenuRig r;
    r.enter();
    EXPECT_EQ(r.kinds(), (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    for (std::size_t i = 0; i < 9; ++i) {
        const auto& b = r.menu().buttons()[i];
        EXPECT_EQ(b.x, 280);
        EXPECT_EQ(b.y, 102 + 44 * static_cast<std::int32_t>(i));
        EXPECT_EQ(b.width, 240);
        EXPECT_EQ(b.height, 36);
    }
    EXPECT_FALSE(r.menu().picture_look());

    MenuRig small({}, 200, 300);
    small.enter();
    EXPECT_EQ(small.menu().buttons()[0].x, 0) << "narrower than a box";
    EXPECT_EQ(small.menu().buttons()[0].y, 8) << "the top never above 16 / 2";
}

TEST(SystemMenu, ClosingKeysKeysAndPointer) {
    MenuRig r;
    r.enter();
    for (const InputSnapshot& close : {keys({kEsc}), keys({'M'}), right_click()}) {
        const StepResult result = r.step(close);
        EXPECT_EQ(result.code, StepCode::Return);
        EXPECT_EQ(result.system_sound, 1);
    }
    const StepResult up = r.step(keys({kUp}));
    EXPECT_EQ(up.code, StepCode::Stay);
    EXPECT_EQ(up.system_sound, 2);
    EXPECT_EQ(r.menu().cursor(), 8u) << "up from the first wraps to the last";
    r.step(keys({kDown}));
    EXPECT_EQ(r.menu().cursor(), 0u);
    EXPECT_EQ(r.step(keys({kDown})).system_sound, 2);
    EXPECT_EQ(r.step().system_sound, kNoSystemSound) << "nothing to do";

    r.step(pointer_at(280, 102 + 44 * 6));
    EXPECT_EQ(r.menu().cursor(), 6u) << "the pointer moves the cursor";
    r.step(pointer_at(520, 102 + 44 * 3));
    EXPECT_EQ(r.menu().cursor(), 6u) << "the right edge is outside";
    const StepResult title = r.step(keys({kEnter}));
    EXPECT_EQ(title.code, StepCode::ChangeMode);
    EXPECT_EQ(title.target.mode, mode_numbers::kTitle);
    const StepResult load = r.step(left_click(300, 146));
    EXPECT_EQ(load.target.mode, mode_numbers::kLoad);
    EXPECT_EQ(load.system_sound, 0);
}

TEST(SystemMenu, ButtonActions) {
    struct Case {
        std::uint8_t kind;
        StepCode code;
        std::int32_t mode;
        std::uint8_t sound;
    };
    const Case cases[] = {
        {SystemMenuMode::kSave, StepCode::ChangeMode, mode_numbers::kSave, 0},
        {SystemMenuMode::kLoad, StepCode::ChangeMode, mode_numbers::kLoad, 0},
        {SystemMenuMode::kConfig, StepCode::ChangeMode, mode_numbers::kConfig, 0},
        {SystemMenuMode::kBacklog, StepCode::ChangeMode, mode_numbers::kBacklog, 0},
        {SystemMenuMode::kTitle, StepCode::ChangeMode, mode_numbers::kTitle, 0},
        {SystemMenuMode::kExit, StepCode::Quit, 0, 0},
        {SystemMenuMode::kReturn, StepCode::Return, 0, 1},
        {SystemMenuMode::kAuto, StepCode::Return, 0, 0},
        {SystemMenuMode::kSkip, StepCode::Return, 0, 0},
    };
    MenuRig r;
    for (const Case& c : cases) {
        const StepResult result = SystemMenuMode::button_result(c.kind, r.system(), r.story());
        EXPECT_EQ(result.code, c.code) << int{c.kind};
        if (c.code == StepCode::ChangeMode) {
            EXPECT_EQ(result.target.mode, c.mode) << int{c.kind};
        }
        EXPECT_EQ(result.system_sound, c.sound) << int{c.kind};
    }
}

TEST(SystemMenu, AutoAndSkipToggleTheirModesAndLabels) {
    MenuRig r;
    r.enter();
    SystemData& data = r.system();
    StoryState& story = r.story();
    data.settings.auto_read = 0;
    story.flags[StoryState::kHostSkip] = 1;
    EXPECT_EQ(SystemMenuMode::label(SystemMenuMode::kAuto, data, story), "Auto");
    EXPECT_EQ(SystemMenuMode::label(SystemMenuMode::kSkip, data, story), "Skip: ON");

    for (int i = 0; i < 5; ++i) r.step(keys({kDown}));
    EXPECT_EQ(r.step(keys({kEnter})).code, StepCode::Return) << "deciding skip closes the menu";
    EXPECT_EQ(story.flags[StoryState::kHostSkip], 0) << "and turns the skip mode off";
    EXPECT_EQ(SystemMenuMode::label(SystemMenuMode::kSkip, data, story), "Skip");

    r.enter();
    EXPECT_EQ(r.menu().cursor(), 0u) << "every opening starts on the first button";
    r.step(left_click(300, 102 + 44 * 4));
    EXPECT_NE(data.settings.auto_read, 0);
    EXPECT_EQ(SystemMenuMode::label(SystemMenuMode::kAuto, data, story), "Auto: ON");
}

// Configured buttons: which numbers count, their kinds and values, and when they replace the menu.
TEST(SystemMenu, ConfiguredButtonsAreTheNumbersTheKeysName) {
    struct Case {
        const char* what;
        fixtures::SettingsPairs settings;
        std::vector<std::uint8_t> kinds;
        std::vector<std::int32_t> ys;
    };
    const Case cases[] = {
        {"three buttons, only the exit role set",
         {{"optionNumber", "3"}, {"exitButton", "3"}, {"Menu1Button1FileName", "mb"}, {"Menu1Button2FileName", "mb"},
          {"Menu1Button3FileName", "mb"}},
         {8, 8, 6},
         {33, 57, 81}},
        {"a huge count visits only the named numbers, rising",
         {{"optionNumber", "2000000000"}, {"Menu1Button2000000000PrintX", "4"}, {"Menu1Button7FileName", "mb"},
          {"Menu1Button2000000001FileName", "mb"}, {"Menu1Button99999999999FileName", "mb"}, {"saveButton", "7"},
          {"loadButton", "2000000000"}},
         {0, 1},
         {24 * 7 + 9, INT32_MAX}},
        {"only canonical decimal numbers name a button",
         {{"optionNumber", "20"}, {"Menu1Button01FileName", "mb"}, {"Menu1Button+2FileName", "mb"},
          {"Menu1Button3.0FileName", "mb"}, {"MENU1BUTTON4FILENAME", "mb"}, {"Menu1Button5FileNameX", "mb"}},
         {8},
         {24 * 4 + 9}},
        {"a number without a FileName or PrintX key is skipped",
         {{"optionNumber", "3"}, {"Menu1Button1PrintY", "7"}, {"Menu1Button2PrintX", "10"},
          {"Menu1Button3FileName", "mb"}},
         {8, 8},
         {57, 81}},
        {"the roles in their order: the first whose value matches wins",
         {{"optionNumber", "2"}, {"cancelButton", "1"}, {"autoModeButton", "1"}, {"configButton", "2"},
          {"exitButton", "2"}, {"Menu1Button1FileName", "mb"}, {"Menu1Button2FileName", "mb"}},
         {4, 2},
         {33, 57}},
        {"the first value of a repeated key counts",
         {{"optionNumber", "1"}, {"Menu1Button1FileName", "mb"}, {"Menu1Button1PrintY", "70"},
          {"menu1button1printy", "90"}},
         {8},
         {70}},
    };
    for (const Case& c : cases) {
        MenuRig r(c.settings);
        r.picture("mb", 64, 20, 0x204060, 0x80A0C0);
        r.enter();
        EXPECT_TRUE(r.menu().picture_look()) << c.what;
        EXPECT_EQ(r.kinds(), c.kinds) << c.what;
        std::vector<std::int32_t> ys;
        for (const auto& b : r.menu().buttons()) ys.push_back(b.y);
        EXPECT_EQ(ys, c.ys) << c.what;
    }
}

TEST(SystemMenu, ConfiguredButtonSizesAndActions) {
    MenuRig r({{"optionNumber", "3"}, {"exitButton", "3"}, {"menu1Button1SizeX", "64"}, {"menu1Button1SizeY", "4"},
               {"Menu1Button1FileName", "mb"}, {"Menu1Button2FileName", "mb"}, {"menu1Button2SizeX", "100"},
               {"Menu1Button3FileName", "mb"}, {"Menu1Button3PrintX", "10"}, {"Menu1Button3PrintY", "300"}});
    r.picture("mb", 64, 20, 0x204060, 0x80A0C0);
    r.enter();
    const auto& b = r.menu().buttons();
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].x, 576);
    EXPECT_EQ(b[0].width, 64) << "button 1's size is every button's default";
    EXPECT_EQ(b[0].height, 16) << "raised to 16";
    EXPECT_EQ(b[1].width, 100);
    const StepResult title = r.step(left_click(12, 302));
    EXPECT_EQ(title.code, StepCode::ChangeMode) << "the exit role goes to the title";
    EXPECT_EQ(title.target.mode, mode_numbers::kTitle);
    const StepResult back = r.step(left_click(580, 60));
    EXPECT_EQ(back.code, StepCode::Return) << "a button without a role returns";
    EXPECT_EQ(back.system_sound, 1);
}

TEST(SystemMenu, PictureButtonsDrawTheCursorsHighlight) {
    MenuRig r({{"optionNumber", "2"}, {"menu1Button1SizeX", "32"}, {"menu1Button1SizeY", "20"},
               {"menu1Button1PicSrcX2", "32"}, {"Menu1Button1FileName", "mb"}, {"Menu1Button2FileName", "mb"},
               {"filenameMenuBase", "base"}, {"basePrintX", "500"}, {"basePrintY", "0"}});
    r.picture("mb", 64, 20, 0x204060, 0x80A0C0);
    r.picture("base", 40, 40, 0x336699, 0x336699);
    r.enter();
    r.draw();
    EXPECT_EQ(r.pixel(580, 35), 0x80A0C0u) << "the cursor's button from its highlight start";
    EXPECT_EQ(r.pixel(580, 59), 0x204060u) << "the other from (0, 0)";
    EXPECT_EQ(r.pixel(520, 20), 0x336699u) << "the base picture";
    r.step(keys({kDown}));
    r.draw();
    EXPECT_EQ(r.pixel(580, 35), 0x204060u);
    EXPECT_EQ(r.pixel(580, 59), 0x80A0C0u);
}

TEST(SystemMenu, ButtonsWhosePicturesFailKeepThePlainMenu) {
    for (const fixtures::SettingsPairs& settings :
         {fixtures::SettingsPairs{{"optionNumber", "2"}, {"Menu1Button1FileName", "missing"}, {"Menu1Button2PrintX", "5"}},
          fixtures::SettingsPairs{{"optionNumber", "0"}, {"Menu1Button1FileName", "mb"}},
          fixtures::SettingsPairs{{"optionNumber", "-4"}, {"Menu1Button1FileName", "mb"}}}) {
        MenuRig r(settings);
        r.picture("mb", 64, 20, 0x204060, 0x80A0C0);
        r.enter();
        EXPECT_FALSE(r.menu().picture_look());
        EXPECT_EQ(r.kinds(), (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
        EXPECT_EQ(r.menu().buttons()[0].y, 102);
    }
}

// What the menu's loads leave in the missing-name record when made on `reference`: each name
// read path by path, in button order, once. Returns the names' indexes in that order.
std::vector<std::size_t> load_in_menu_order(const Vfs& reference, const std::vector<std::string>& names) {
    std::vector<std::size_t> order;
    std::vector<std::string> loaded;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (std::find(loaded.begin(), loaded.end(), names[i]) != loaded.end()) continue;
        loaded.push_back(names[i]);
        order.push_back(i);
        (void)core_modes::load_picture(reference, names[i]);
    }
    return order;
}

TEST(SystemMenu, MissingPicturesAreRecordedWithoutASearchEach) {
    // Hundreds of buttons whose pictures are nowhere, among them a few that are there or that
    // name a folder: the pictures found are the same, and the file system's records of missing
    // names end as reading every path of every name would leave them, while the game folder is
    // listed once, not once a name and path.
    constexpr std::uint32_t kButtons = 400;
    fixtures::SettingsPairs settings = {{"optionNumber", std::to_string(kButtons)}};
    std::vector<std::string> names;
    for (std::uint32_t m = 1; m <= kButtons; ++m) {
        std::string name = "gone" + std::to_string(m);
        if (m == 17 || m == 301) name = "mb";
        if (m == 5) name = "sub\\gone";
        if (m == 6) name = "Gone6.dwq";
        if (m == 399) name = "MB.DWQ";
        names.push_back(name);
        settings.emplace_back("Menu1Button" + std::to_string(m) + "FileName", name);
    }
    MenuRig r(settings);
    r.picture("mb", 64, 20, 0x204060, 0x80A0C0);
    const std::size_t listed_before = vfs::folder_listings();
    r.enter();
    EXPECT_LE(vfs::folder_listings() - listed_before, std::size_t{64});
    ASSERT_TRUE(r.menu().picture_look());
    ASSERT_EQ(r.menu().buttons().size(), kButtons);
    r.draw();
    EXPECT_EQ(r.pixel(580, 24 * 17 + 9 + 5), 0x204060u) << "button 17's picture";
    EXPECT_EQ(r.pixel(580, 24 * 18 + 9 + 5), 0u) << "button 18's is missing";

    // The reference, on a Vfs of its own.
    const auto reference = Vfs::open(r.game.dir().path());
    ASSERT_TRUE(reference);
    load_in_menu_order(*reference, names);
    EXPECT_EQ(r.ctx().vfs.recent_missing(), reference->recent_missing());
    EXPECT_EQ(r.ctx().vfs.recent_missing().size(), vfs::kMissingQueueLimit);
}

TEST(SystemMenu, MissingPicturesWithFoldersAreRecordedWithoutASearchEach) {
    // Names that keep a folder part (or a form of one) in their paths: the names found are the
    // same as the search finds, wherever their pictures lie, and the records of the missing ones
    // end as reading every path of every name would leave them, while the sources are searched
    // only for the few names something may be found for.
    struct Shape {
        const char* what;
        std::string head;
        std::string tail;
    };
    const Shape shapes[] = {
        {"in a folder", "sub\\", ""},
        {"climbing back out of one", "a/b/../", ""},
        {"ending in a separator", "sub\\", "\\"},
        {"a last piece of \".\"", "", "\\."},
        {"white space before a \".dwq\" one path drops", "", "\u3000.dwq"},
        {"climbing out of the game folder (never recorded)", "../", ""},
        {"a drive (never recorded)", "c:\\", ""},
        {"a ':' in a name without folders (never recorded)", "c:", ""},
    };
    constexpr std::uint32_t kButtons = 200;
    // Button number, name and the colour its picture shows: from the loose index under a folder
    // it does not lie in, a picture pack, the disk in another case, and the shape's own form.
    struct Found {
        std::uint32_t button;
        std::string name;
        std::int32_t y;
        std::uint32_t colour;
    };
    const auto dwq = [](std::uint32_t colour) {
        std::vector<std::uint32_t> pixels(64 * 20, colour);
        pixels[0] = 0xFF00FF;
        return fixtures::dwq_container(fixtures::DwqHeader{64, 20, '4'}, fixtures::dwq_bmp_rgb(64, 20, pixels));
    };
    // The game's files are there when the file system is mounted (the packs and the loose
    // index are read then).
    const auto rig = [&](const fixtures::SettingsPairs& pairs) {
        auto made = std::make_unique<MenuRig>(pairs);
        made->game.write("mai/ui/mb.dwq", dwq(0x204060));
        const fixtures::GpkPack ev = fixtures::gpk_pack({{"pk", dwq(0x306090)}});
        made->game.write("dwq/ev.gtb", ev.gtb);
        made->game.write("dwq/ev.gpk", ev.gpk);
        made->game.write("other/Pic.DWQ", dwq(0x4080C0));
        made->build();
        return made;
    };
    // What the engine's start and the menu's settings leave missing before the buttons'
    // pictures, for the reference to record first: the same names fill the same room.
    std::vector<std::string> before;
    {
        const auto probe = rig({{"optionNumber", "0"}});
        probe->enter();
        before = probe->ctx().vfs.take_missing();
        ASSERT_LT(before.size(), vfs::kMissingQueueLimit);
    }
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        const Found found[] = {
            {17, "elsewhere\\MB", 100, 0x204060},
            {151, "ev\\PK", 200, 0x306090},
            {199, "OTHER\\PIC", 300, 0x4080C0},
            {100, shape.head + "mb" + shape.tail, 400, 0x204060},
        };
        fixtures::SettingsPairs settings = {{"optionNumber", std::to_string(kButtons)}};
        std::vector<std::string> names;
        for (std::uint32_t m = 1; m <= kButtons; ++m) names.push_back(shape.head + "gone" + std::to_string(m) + shape.tail);
        for (const Found& f : found) {
            names[f.button - 1] = f.name;
            settings.emplace_back("Menu1Button" + std::to_string(f.button) + "PrintY", std::to_string(f.y));
        }
        for (std::uint32_t m = 1; m <= kButtons; ++m) settings.emplace_back("Menu1Button" + std::to_string(m) + "FileName", names[m - 1]);
        const auto menu = rig(settings);
        MenuRig& r = *menu;
        const std::size_t searched_before = vfs::source_searches();
        r.enter();
        EXPECT_LE(vfs::source_searches() - searched_before, std::size_t{64});
        ASSERT_TRUE(r.menu().picture_look());
        r.draw();

        // The reference: each name read path by path, in button order, on a Vfs of its own.
        const auto reference = Vfs::open(r.game.dir().path());
        ASSERT_TRUE(reference);
        for (const Found& f : found) {
            const auto picture = core_modes::load_picture(*Vfs::open(r.game.dir().path()), f.name);
            // The loose index, the pack and the disk each hold the first three.
            if (f.button != 100) {
                EXPECT_TRUE(picture) << f.name;
            }
            EXPECT_EQ(r.pixel(580, f.y + 5), picture ? f.colour : 0u) << f.name;
        }
        for (const std::string& name : before) EXPECT_FALSE(reference->read(name));
        const std::vector<std::size_t> order = load_in_menu_order(*reference, names);
        const Vfs& menu_vfs = r.ctx().vfs;
        EXPECT_EQ(menu_vfs.recent_missing(), reference->recent_missing());
        // The names reported once are the same too: the first names' paths read again are
        // queued alike.
        EXPECT_EQ(menu_vfs.take_missing(), reference->take_missing());
        for (std::size_t k = 0; k < 40; ++k) {
            for (const Vfs* v : {&menu_vfs, &*reference}) (void)core_modes::load_picture(*v, names[order[k]]);
        }
        EXPECT_EQ(menu_vfs.take_missing(), reference->take_missing());
    }
}

}  // namespace
}  // namespace corvale
