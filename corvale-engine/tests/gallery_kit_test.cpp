/*
 * Exercises the shared gallery_modes helpers directly, with no screen mode on top. A typical test
 * writes game files into a ScreenRig, calls build() to get an engine that can see them, and passes
 * that engine's vfs, framebuffer, text or mixer to the helper under check. Results are read back
 * from return values, from voice channel state or from framebuffer pixels. The framebuffer keeps
 * its content between draws, so the button, label and counter tests fill it with 0 before a
 * picture they measure.
 */
#include <gtest/gtest.h>

#include "corvale/archive/vfs.hpp"
#include "corvale/audio/mixer.hpp"
#include "corvale/effect/stack.hpp"
#include "corvale/fixtures/audio_writer.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/text/font.hpp"
#include "corvale/ui/button.hpp"
#include "gallery_rig.hpp"
#include "modes/gallery_modes/shared.hpp"

namespace corvale {
namespace {

using testing::picture_file;
using testing::ScreenRig;

TEST(GalleryKit, PictureLookup) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::uint32_t>> files;  // path, colour (0: not a picture)
        std::string name;
        // Files of one case differ in colour, so the first pixel tells which path won the search;
        // nullopt means the lookup has to come back empty.
        std::optional<std::uint32_t> found;
    };
    // The first name has a plain space in front and a U+3000 wide space behind, and both must be
    // trimmed before a path is made. In the mixed-case row the second file is a decoy: cutting
    // ".Dwq" off the name would load 0x778899 instead of 0x445566.
    const std::vector<Case> cases = {
        {"spaces and .dwq: the system folder before the background folder",
         {{"dwq/bg/bgx.dwq", 0x0000FF}, {"dwq/sys/bgx.dwq", 0x00FF00}},
         " bgx.dwq\u3000",
         0x00FF00},
        {"both endings go: .DWQ.dwq", {{"dwq/ev/evx.dwq", 0x112233}}, "evx.DWQ.dwq", 0x112233},
        {"a mixed-case ending stays and gets .dwq after it",
         {{"dwq/ta/tax.Dwq.dwq", 0x445566}, {"dwq/ta/tax.dwq", 0x778899}},
         "tax.Dwq",
         0x445566},
        {"a broken file in dwq\\sys does not end the search",
         {{"dwq/sys/brk.dwq", 0}, {"dwq/bg/brk.dwq", 0xABCDEF}},
         "brk",
         0xABCDEF},
        {"nothing found", {{"dwq/bg/other.dwq", 0x010203}}, "absent", std::nullopt},
    };
    for (const Case& c : cases) {
        // A fresh rig for each case keeps the files of earlier cases out of the search.
        ScreenRig rig;
        for (const auto& [path, colour] : c.files) {
            // Colour 0 serves as the marker for a file that exists but can't be read as a picture,
            // so a black picture can't be described in this table.
            if (colour == 0) {
                rig.game.write(path, std::string_view("not a picture at all"));
            } else {
                rig.game.write(path, picture_file(2, 2, colour));
            }
        }
        rig.build();
        const std::optional<Picture> p = gallery_modes::load_picture(rig.engine->vfs(), c.name);
        // ASSERT and not EXPECT, because the next check dereferences c.found and relies on both
        // sides being set together.
        ASSERT_EQ(p.has_value(), c.found.has_value()) << c.what;
        if (p) {
            EXPECT_EQ(p->pixels.front(), *c.found) << c.what;
        }
    }
}

// A name that has nothing left once spaces and endings are cut gives no path at all, so a bare
// ".dwq" is not looked up as a file. " .DWQ " also shows the order: the ending is at the end of
// the name only after the spaces are gone.
TEST(GalleryKit, EmptyNamesTryNoPath) {
    for (const char* name : {"", "   ", "\u3000", ".dwq", ".dwq.dwq", " .DWQ "}) {
        EXPECT_TRUE(gallery_modes::picture_paths(name).empty()) << '"' << name << '"';
    }
    // The order of the list is the order of the search. The system folder comes first, the name
    // with its ending but no folder is third, and the bare name as given is the last resort.
    const std::vector<std::string> paths = gallery_modes::picture_paths("ab");
    ASSERT_EQ(paths.size(), 10u);
    EXPECT_EQ(paths.front(), "dwq\\sys\\ab.dwq");
    EXPECT_EQ(paths[2], "ab.dwq");
    EXPECT_EQ(paths.back(), "ab");
}

// The queue holds modes 25, 24, 25 with arguments 1, 2, 3. Taking 25 must return arguments 1 and 3
// in that order and leave the 24 for its own mode. The second take comes back empty because taken
// requests leave the queue, so a request is not handled twice.
TEST(GalleryKit, TakeModeRequestsKeepsOthersInOrder) {
    StoryState story(16);
    for (const auto& [mode, arg] : std::vector<std::pair<std::int32_t, std::int32_t>>{{25, 1}, {24, 2}, {25, 3}}) {
        story.mode_commands.push_back(ModeRequest{ModeId{mode, 0}, 1, {arg}});
    }
    const std::vector<ModeRequest> taken = gallery_modes::take_mode_requests(story, 25);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].arguments, std::vector<std::int32_t>{1});
    EXPECT_EQ(taken[1].arguments, std::vector<std::int32_t>{3});
    ASSERT_EQ(story.mode_commands.size(), 1u);
    EXPECT_EQ(story.mode_commands[0].mode.mode, 24);
    EXPECT_TRUE(gallery_modes::take_mode_requests(story, 25).empty());
}

TEST(GalleryKit, TextListForms) {
    ScreenRig rig;
    // yub/a exists in both forms with different words, so the result shows which form is
    // preferred; yub/b has just the .xtx form and shows the fallback.
    rig.game.list("yub/a.fxf", {"inverted"}, fixtures::Form::Fxf);
    rig.game.list("yub/a.xtx", {"plain"});
    rig.game.list("yub/b.xtx", {"only", "plain"});
    rig.game.list("yub/c.FXF", {"own", "name"}, fixtures::Form::Fxf);
    rig.game.list("yub/d.xtx", {"kept"});
    rig.build();
    const Vfs& vfs = rig.engine->vfs();
    using List = std::optional<std::vector<std::string>>;
    // A name without an ending tries .fxf before .xtx. A name that brings its ending is opened
    // under that name, as with c.FXF below.
    EXPECT_EQ(gallery_modes::load_text_list(vfs, "yub\\a"), List({"inverted"}));
    EXPECT_EQ(gallery_modes::load_text_list(vfs, "yub\\b"), List({"only", "plain"}));
    EXPECT_EQ(gallery_modes::load_text_list(vfs, "yub\\c.FXF"), List({"own", "name"}));
    // Under its own name a ".xtx" file is read as it is.
    EXPECT_EQ(gallery_modes::load_text_list(vfs, "yub\\d.xtx"), List({"kept"}));
    // A missing list is nullopt and not an empty list, so a caller can tell the two apart.
    EXPECT_EQ(gallery_modes::load_text_list(vfs, "yub\\none"), std::nullopt);
}

TEST(GalleryKit, BackgroundFillSwapsTheColourBytes) {
    ScreenRig rig;
    rig.build();
    Framebuffer& fb = rig.engine->framebuffer();
    // The fill colour has its outer bytes exchanged on the way to the framebuffer: 2C 18 16
    // becomes 16 18 2C, with the middle byte staying in place. With no picture the fill has to
    // cover every pixel.
    gallery_modes::draw_background(fb, rig.engine->effects(), nullptr, 0x2C1816);
    EXPECT_TRUE(std::all_of(fb.pixels.begin(), fb.pixels.end(), [](std::uint32_t p) { return p == 0x16182C; }));

    Picture small = Picture::blank(4, 3);
    // Green reads the same with its outer bytes exchanged, so these two checks are about position:
    // (3, 2) is the last pixel of the 4 by 3 picture at the origin and (4, 2) the first one to its
    // right.
    std::fill(small.pixels.begin(), small.pixels.end(), 0x00FF00u);
    gallery_modes::draw_background(fb, rig.engine->effects(), &small, 0x2C1816);
    EXPECT_EQ(testing::pixel(rig, 3, 2), 0x00FF00u);
    EXPECT_EQ(testing::pixel(rig, 4, 2), 0x16182Cu) << "the picture is drawn at its own size";
}

TEST(GalleryKit, PictureButtons) {
    ScreenRig rig;
    // Each ramp pixel encodes its own source position: x in the high byte, y in the middle one and
    // the given 7 in the low one. A pixel on screen therefore tells where it was copied from:
    // 0x130907 came from (19, 9).
    rig.game.write("dwq/sys/btn.dwq", testing::ramp_file(40, 20, 7));
    rig.build();
    const Vfs& vfs = rig.engine->vfs();
    const auto parse = [](const fixtures::SettingsPairs& pairs) {
        return KeyValueList::parse(fixtures::settings_file(pairs), false);
    };
    EXPECT_FALSE(gallery_modes::load_picture_button(parse({{"BackfileName", "btn"}, {"BackSizeX", "0"},
                                                           {"BackSizeY", "10"}}),
                                                    "Back", vfs))
        << "a width of 0 makes no button, picture or not";
    // Without a FileName key there is no button, even with a valid size. The next case has the key
    // with an empty value, which does make a button, just one without a picture.
    EXPECT_FALSE(gallery_modes::load_picture_button(parse({{"BackSizeX", "10"}, {"BackSizeY", "10"}}), "Back", vfs));

    const auto empty = gallery_modes::load_picture_button(
        parse({{"UpFileName", ""}, {"UpSizeX", "10"}, {"UpSizeY", "10"}}), "Up", vfs);
    ASSERT_TRUE(empty.has_value()) << "an empty file name still makes the button";
    EXPECT_FALSE(empty->picture.has_value());

    // The key is written in lower case here and still has to be found, so key lookup ignores case.
    // The button covers x 5 to 24 and y 6 to 15, and its hover look starts at (20, 10) in the
    // picture.
    const auto button = gallery_modes::load_picture_button(
        parse({{"downfilename", "btn"}, {"DownPrintX", "5"}, {"DownPrintY", "6"}, {"DownSizeX", "20"},
               {"DownSizeY", "10"}, {"DownPicSrcX2", "20"}, {"DownPicSrcY2", "10"}}),
        "Down", vfs);
    ASSERT_TRUE(button && button->picture);
    Framebuffer& fb = rig.engine->framebuffer();
    std::fill(fb.pixels.begin(), fb.pixels.end(), 0u);
    gallery_modes::draw_picture_button(*empty, fb, 0, 0, false);
    EXPECT_TRUE(std::all_of(fb.pixels.begin(), fb.pixels.end(), [](std::uint32_t p) { return p == 0; }));

    // The pointer at (0, 0) is outside the button, so the source starts at (0, 0): screen (24, 15)
    // is 19 right and 9 down from the button's corner and shows ramp pixel (19, 9).
    gallery_modes::draw_picture_button(*button, fb, 0, 0, false);
    EXPECT_EQ(testing::pixel(rig, 5, 6), 0x000007u) << "normal look from (0, 0)";
    EXPECT_EQ(testing::pixel(rig, 24, 15), 0x130907u);
    EXPECT_EQ(testing::pixel(rig, 25, 6), 0u) << "cut to the button's width";
    std::fill(fb.pixels.begin(), fb.pixels.end(), 0u);
    // The top left corner already counts as pointed at. The same screen pixel (24, 15) now reads
    // ramp (39, 19), which is 0x271307, and row 16 is the first one below the button.
    gallery_modes::draw_picture_button(*button, fb, 5, 6, false);
    EXPECT_EQ(testing::pixel(rig, 5, 6), 0x140A07u) << "pointed look from the hover offset";
    EXPECT_EQ(testing::pixel(rig, 24, 15), 0x271307u);
    EXPECT_EQ(testing::pixel(rig, 5, 16), 0u);
}

TEST(GalleryKit, TextButtonColours) {
    struct Case {
        bool enabled;
        std::int32_t look;
        bool highlight;
        std::uint32_t box;  // the box colour at 85 percent over black
    };
    // 217/256 stands for 85 percent, and each channel is rounded down by itself. For (66, 78, 114)
    // this gives 55, 66 and 96, so the box is 0x374260 over black.
    const auto at85 = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        return (r * 217 >> 8) << 16 | (g * 217 >> 8) << 8 | (b * 217 >> 8);
    };
    // Highlight changes the box of a pointed button to a colour of its own, while a disabled
    // button keeps the disabled colour even when highlighted.
    const std::vector<Case> cases = {
        {true, Button::kNormal, false, at85(66, 78, 114)},   {true, Button::kPointed, false, at85(120, 150, 210)},
        {true, Button::kPressedLook, false, at85(220, 160, 72)}, {true, Button::kPointed, true, at85(180, 130, 56)},
        {false, Button::kDisabled, true, at85(52, 52, 62)},
    };
    ScreenRig rig;
    rig.build();
    Framebuffer& fb = rig.engine->framebuffer();
    for (const Case& c : cases) {
        std::fill(fb.pixels.begin(), fb.pixels.end(), 0u);
        Button b(Rect{100, 100, 200, 40});
        b.enabled = c.enabled;
        b.look = c.look;
        gallery_modes::draw_text_button(fb, rig.engine->text(), b, "X", c.highlight);
        // x = 250 is well to the right of the short label, so the box itself is measured. Rows 100
        // and 139 are the first and last of the button and carry the light and dark edge in each
        // of these looks; row 140 is already outside.
        EXPECT_EQ(testing::pixel(rig, 250, 120), c.box) << c.enabled << c.look << c.highlight;
        EXPECT_EQ(testing::pixel(rig, 250, 100), 0xC8D2EBu);
        EXPECT_EQ(testing::pixel(rig, 250, 139), 0x282D41u);
        EXPECT_EQ(testing::pixel(rig, 250, 140), 0u);
    }
    std::fill(fb.pixels.begin(), fb.pixels.end(), 0u);
    Button hidden(Rect{100, 100, 200, 40});
    hidden.active = false;
    gallery_modes::draw_text_button(fb, rig.engine->text(), hidden, "X", true);
    EXPECT_EQ(testing::pixel(rig, 250, 100), 0u) << "an inactive button draws nothing";
}

TEST(GalleryKit, PageCounterOfNoPagesReadsOneOfOne) {
    ScreenRig rig;
    rig.build();
    Framebuffer& fb = rig.engine->framebuffer();
    const NavButtons nav = gallery_modes::default_nav_buttons();
    // The lambda returns by value, so a frame stays intact when the next call clears the
    // framebuffer and draws again.
    const auto frame = [&](std::uint64_t page, std::uint64_t count) {
        std::fill(fb.pixels.begin(), fb.pixels.end(), 0u);
        gallery_modes::draw_page_buttons(fb, rig.engine->text(), nav, page, count);
        return fb.pixels;
    };
    const auto none = frame(0, 0);
    EXPECT_EQ(none, frame(0, 1));
    // These two differ from the empty frame when the count or the page changes, so the equality
    // above can't come from drawing that ignores its numbers.
    EXPECT_NE(none, frame(0, 2));
    EXPECT_NE(none, frame(1, 1));
}

// The kit's labels are not cut at their box: what lies outside a narrow box is what the label
// alone draws there.
TEST(GalleryKit, ALabelLongerThanItsBoxRunsPastIt) {
    ScreenRig rig;
    rig.build();
    Framebuffer& fb = rig.engine->framebuffer();
    const Rect box{100, 100, 24, 20};
    std::fill(fb.pixels.begin(), fb.pixels.end(), 0u);
    // The button puts its label 8 right and 2 down from its corner, so the reference is drawn at
    // (108, 102). With another offset the two would not line up outside the box.
    gallery_modes::draw_label(fb, rig.engine->text(), box.x + 8, box.y + 2, "PAUSED", 16, Rgb{255, 255, 255});
    const std::vector<std::uint32_t> label = fb.pixels;
    std::fill(fb.pixels.begin(), fb.pixels.end(), 0u);
    gallery_modes::draw_text_button(fb, rig.engine->text(), Button(box), "PAUSED", false);
    // Counts lit label pixels beyond the box. Without this the comparison would also pass if the
    // label ended inside the box and both sides were black.
    std::size_t outside = 0;
    for (std::int32_t y = 90; y < 130; ++y)
        for (std::int32_t x = box.x + box.width; x < 200; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * fb.width + static_cast<std::size_t>(x);
            ASSERT_EQ(fb.pixels[i], label[i]) << x << "," << y;
            if (label[i] != 0) ++outside;
        }
    EXPECT_GT(outside, 20u) << "the label reaches past the box";
}

// The counter sits right of PREV wherever NEXT is, over NEXT when they are close.
TEST(GalleryKit, PageCounterRightOfThePreviousButton) {
    ScreenRig rig;
    rig.build();
    Framebuffer& fb = rig.engine->framebuffer();
    struct Case {
        const char* what;
        Rect next;
    };
    // PREV ends at x = 160 and the counter starts 10 pixels further, at (170, 306). In the first
    // case NEXT starts at 168, so the counter lies over it.
    const Case cases[] = {
        {"8 pixels apart", {168, 300, 60, 32}},
        {"far apart", {500, 300, 60, 32}},
        {"left of it", {10, 300, 60, 32}},
    };
    for (const Case& c : cases) {
        NavButtons nav = gallery_modes::default_nav_buttons();
        nav.pages.previous = Button(Rect{100, 300, 60, 32});
        nav.pages.next = Button(c.next);
        // Only the counter is drawn: inactive buttons draw nothing.
        nav.pages.previous.active = nav.pages.next.active = nav.back.active = false;
        std::fill(fb.pixels.begin(), fb.pixels.end(), 0u);
        gallery_modes::draw_label(fb, rig.engine->text(), 170, 306, "3/12", 16, Rgb{230, 235, 250});
        const std::vector<std::uint32_t> expected = fb.pixels;
        std::fill(fb.pixels.begin(), fb.pixels.end(), 0u);
        // Pages are counted from 0 in the call and from 1 on screen: page 2 of 12 reads "3/12".
        gallery_modes::draw_page_buttons(fb, rig.engine->text(), nav, 2, 12);
        EXPECT_TRUE(fb.pixels == expected) << c.what;
    }
}

// The three calls build on each other. The samples last one second, so the voice from the first
// call is still on when the empty name is tried, and the missing name then has something to stop.
TEST(GalleryKit, VoiceOnChannelZero) {
    ScreenRig rig;
    const std::vector<std::int16_t> samples(22050, 1000);
    rig.game.write("cdvaw/mi/mi001.vaw", fixtures::pcm16_vaw(samples, 1, 22050));
    rig.build();
    VoicePlayer& voice = rig.engine->mixer().voice;
    gallery_modes::play_voice(voice, rig.engine->vfs(), "mi001");
    EXPECT_TRUE(voice.channels[0].channel.playing);
    EXPECT_FALSE(voice.channels[0].channel.looping);
    gallery_modes::play_voice(voice, rig.engine->vfs(), "");
    EXPECT_TRUE(voice.channels[0].channel.playing) << "an empty name does nothing";
    gallery_modes::play_voice(voice, rig.engine->vfs(), "mi404");
    EXPECT_FALSE(voice.channels[0].channel.playing) << "a missing voice leaves the channel stopped";
}

}  // namespace
}  // namespace corvale
