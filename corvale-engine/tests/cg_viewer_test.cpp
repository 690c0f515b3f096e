/*
 * Drives the CG viewer over one row of cells and checks its scrolling, labels, cell stepping,
 * exits, voices and cross-fade. ViewerRig writes the files, builds the rig, sets the seen bits and
 * the position, and then enters the viewer, which loads the cell and starts its voice. From there
 * one step is one frame, and a step without input just lets time pass. The current cell lives in
 * cg_lists rather than in the viewer, so cell() reads it from there. Results are read from the
 * step's answer, from the viewer's accessors or from framebuffer pixels after a draw.
 */
#include <gtest/gtest.h>

#include "corvale/audio/mixer.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/fixtures/audio_writer.hpp"
#include "corvale/save/sysfile.hpp"
#include "gallery_rig.hpp"
#include "modes/gallery_modes/shared.hpp"
#include "key_codes.hpp"

namespace corvale {
namespace {

using testing::Answer;
using testing::answer;
using testing::galleries;
using testing::held;
using testing::keys;
using testing::left_click;
using testing::right_click;
using testing::ScreenRig;

using namespace testing::key_codes;

// Sets one bit of the seen matrix, which has 512 bits to a row. In row 0, cell 40 is word 1, bit
// 8.
void set_seen(ScreenRig& rig, std::size_t row, std::size_t cell) {
    const std::size_t k = row * 512 + cell;
    rig.system().cg_flag[k / 32] |= static_cast<std::int32_t>(1u << (k % 32));
}

// A viewer over one row of cells, opened on `cell`.
struct ViewerRig {
    ScreenRig rig;
    PrintCgMode* viewer = nullptr;

    // The order matters: list, settings and the files from `more` have to exist before build,
    // while the seen bits and the position are set after it and before the viewer is entered.
    explicit ViewerRig(const std::vector<std::string>& cells, const std::vector<std::size_t>& seen, std::size_t cell = 0,
                       fixtures::SettingsPairs settings = {}, std::function<void(ScreenRig&)> more = {}) {
        rig.game.list("spt/cglist1.xtx", cells);
        if (!settings.empty()) rig.game.settings("init/PrintCG.xtx", settings);
        // An empty std::function throws when called, so the default argument has to be skipped.
        if (more) more(rig);
        rig.build();
        for (std::size_t c : seen) set_seen(rig, 0, c);
        testing::content(rig).cg_lists.current_row = 0;
        testing::content(rig).cg_lists.current_cell = static_cast<std::uint32_t>(cell);
        viewer = &galleries(rig).print_cg;
        testing::enter(*viewer, rig);
    }
    std::uint32_t cell() { return testing::content(rig).cg_lists.current_cell; }
    // Without an argument this is a frame with no input, which the tests use to advance scrolling
    // and fades.
    StepResult step(InputSnapshot in = {}) { return testing::step(*viewer, rig, std::move(in)); }
};

TEST(CgViewer, ScrollFromTheBracketedParameters) {
    struct Case {
        const char* cell;
        int steps;
        std::int64_t x;
    };
    // A 1600-wide picture overflows the 800-wide screen by 800. Without a symbol the offset runs
    // from 800 down to 0 over 60 frames, and ">" runs it the other way. In "[>:120_30]" the move
    // takes 120 frames after a wait of 30, so at frame 90 it is at (90 - 30) / 120 x 800 = 400.
    const std::vector<Case> cases = {
        {"wide", 0, 800},         {"wide", 30, 400},         {"wide", 60, 0},         {"wide", 90, 0},
        {"[>]wide", 0, 0},        {"[>]wide", 60, 800},      {"[>:120_30]wide", 0, 0}, {"[>:120_30]wide", 30, 0},
        {"[>:120_30]wide", 90, 400}, {"[>:120_30]wide", 150, 800}, {"[<_10]wide", 10, 800}, {"[<_10]wide", 40, 400},
        // A number right after a plain symbol is nobody's: the duration stays 60.
        {"[>120]wide", 30, 400},
    };
    for (const Case& c : cases) {
        ViewerRig v({c.cell}, {0}, 0, {}, [](ScreenRig& rig) { rig.game.write("dwq/ev/wide.dwq", testing::picture_file(1600, 600, 0x102030)); });
        ASSERT_TRUE(v.viewer->has_picture()) << c.cell;
        // Entering has used up no frame, so zero steps checks the starting offset.
        for (int i = 0; i < c.steps; ++i) v.step();
        EXPECT_EQ(v.viewer->scroll_offset(800, 600), (std::pair<std::int64_t, std::int64_t>{c.x, 0}))
            << c.cell << " after " << c.steps;
    }
}

TEST(CgViewer, MissingPictureSizeFromScreenCountsIsWide) {
    struct Case {
        const char* cell;
        std::int64_t width, height;
    };
    const std::vector<Case> cases = {
        {"none", 800, 600},
        {"[\u21903\u21912]none", 2400, 1200},
        // Counts that overflow 32 bits once multiplied by the screen size.
        {"[\u21902000000000\u21913000000]none", 2000000000LL * 800, 3000000LL * 600},
    };
    for (const Case& c : cases) {
        ViewerRig v({c.cell}, {0});
        EXPECT_FALSE(v.viewer->has_picture());
        EXPECT_EQ(v.viewer->content_size(), (std::pair<std::int64_t, std::int64_t>{c.width, c.height})) << c.cell;
        EXPECT_EQ(v.viewer->scroll_offset(800, 600).first, c.width - 800) << c.cell;
        for (int i = 0; i < 30; ++i) v.step();
        // Thirty of the default 60 frames bring the offset to half the overflow: for a width of
        // 2400, from 1600 to 800.
        EXPECT_EQ(v.viewer->scroll_offset(800, 600).first, (c.width - 800) / 2) << c.cell;
        testing::draw(*v.viewer, v.rig);
        // The bottom right corner is clear of the label and shows the background colour.
        EXPECT_EQ(testing::pixel(v.rig, 799, 599), 0x0E121Eu);
    }
}

// Without a picture the viewer names the cell by its number: the label must show "#3" and
// "#12" themselves, not the user strings the markup reads in "#" and a digit.
TEST(CgViewer, WithoutAPictureTheLabelShowsTheCellNumber) {
    // One number with a single digit and one with two, as markup that read "#" and one digit would
    // damage them differently. The zero-based index 11 is shown as 12.
    for (const std::size_t cell : {std::size_t{2}, std::size_t{11}}) {
        ViewerRig v(std::vector<std::string>(12, "none"), {cell}, cell);
        ASSERT_FALSE(v.viewer->has_picture());
        testing::draw(*v.viewer, v.rig);
        Framebuffer& fb = v.rig.engine->framebuffer();
        // A copy is needed, because the same framebuffer is cleared and drawn again below.
        const std::vector<std::uint32_t> drawn = fb.pixels;
        // The same background colour as the viewer's, so the two images can differ in the label
        // alone.
        std::fill(fb.pixels.begin(), fb.pixels.end(), 0x0E121Eu);
        // In the markup a doubled sign is one sign.
        gallery_modes::draw_label(fb, v.rig.engine->text(), 40, 40,
                                  "CG VIEWER  Chara:1  ##" + std::to_string(cell + 1) + "  none  offset=(0,0)", 18,
                                  Rgb{220, 235, 255});
        EXPECT_TRUE(drawn == fb.pixels) << "cell " << cell + 1;
    }
}

// The viewer gives its label back on leaving (a name may be as long as its list file); drawn
// again, it shows the same label.
TEST(CgViewer, LabelDrawnAfterLeavingIsTheSame) {
    ViewerRig v(std::vector<std::string>(3, "none"), {1}, 1);
    ASSERT_FALSE(v.viewer->has_picture());
    testing::draw(*v.viewer, v.rig);
    const std::vector<std::uint32_t> drawn = v.rig.engine->framebuffer().pixels;
    {
        ModeContext ctx = v.rig.ctx();
        v.viewer->leave(ctx);
    }
    // The name is gone at this point, so the draw that follows has to get it from the list again.
    EXPECT_TRUE(v.viewer->current_name().empty());
    testing::draw(*v.viewer, v.rig);
    EXPECT_TRUE(drawn == v.rig.engine->framebuffer().pixels);
}

TEST(CgViewer, NextAndPrevious) {
    struct Case {
        const char* what;
        std::vector<std::string> cells;
        std::vector<std::size_t> seen;
        bool show_filtered;
        std::size_t from;
        InputSnapshot input;
        std::uint32_t to;
        Answer expected;
    };
    // Next and previous have different sounds, 0 and 4, so the answer alone tells which way an
    // input went.
    const Answer next{StepCode::Stay, 0, true, 0};
    const Answer previous{StepCode::Stay, 0, true, 4};
    const Answer none{StepCode::Stay, 0, false, 255};
    const std::vector<std::string> five = {"a", "b", "c", "d", "e"};
    // When no other cell can be shown, as with the only seen cell, the answer has no sound and its
    // third field is false. Both directions wrap round the row's ends and pass over unseen cells.
    const std::vector<Case> cases = {
        {"next skips unseen cells", five, {0, 3}, false, 0, keys({kRight}), 3, next},
        {"next wraps", five, {0, 3}, false, 3, keys({kEnter}), 0, next},
        {"previous wraps", five, {0, 3}, false, 0, keys({kLeft}), 3, previous},
        {"a click is next", five, {0, 3}, false, 0, left_click(10, 10), 3, next},
        {"wheel down is next", five, {0, 3}, false, 0, testing::wheel(-1), 3, next},
        {"wheel up is previous", five, {0, 3}, false, 3, testing::wheel(1), 0, previous},
        {"the only seen cell stays", five, {2}, false, 2, keys({kRight}), 2, none},
        {"filter on: a seen filtered cell is passed over", {"a", "*b", "c"}, {0, 1, 2}, false, 0, keys({kRight}), 2, next},
        {"filter on: backwards too", {"a", "*b", "c"}, {0, 1, 2}, false, 2, keys({kLeft}), 0, previous},
        {"filter off: it is shown", {"a", "*b", "c"}, {0, 1, 2}, true, 0, keys({kRight}), 1, next},
    };
    for (const Case& c : cases) {
        ViewerRig v(c.cells, c.seen, c.from, {}, [&](ScreenRig&) {});
        // The constructor has already entered the viewer, so these cases also need the filter flag
        // to be read when stepping, not on entry.
        v.rig.system().flag2_head[9] = c.show_filtered ? 1 : 0;
        EXPECT_EQ(answer(v.step(c.input)), c.expected) << c.what;
        EXPECT_EQ(v.cell(), c.to) << c.what;
    }
}

TEST(CgViewer, ReturnAfterOneCg) {
    const std::vector<std::string> cells = {"a", "@a2", "@a3", "b"};
    // With this setting the viewer stays within one entry. From cell 1 the next cell, 2, is still
    // a variation of "a"; after that comes "b", another entry, so the step leaves for the
    // thumbnail pages and does not show it.
    ViewerRig v(cells, {0, 1, 2, 3}, 1, {{"returnOneLookCGSet", "1"}});
    EXPECT_EQ(answer(v.step(keys({kRight}))), (Answer{StepCode::Stay, 0, true, 0})) << "between variations";
    EXPECT_EQ(v.cell(), 2u);
    EXPECT_EQ(answer(v.step(keys({kRight}))), (Answer{StepCode::ChangeMode, 16, true, 1}));
    // Called from the script the exit is still the thumbnail pages.
    ViewerRig s(cells, {0, 1, 2, 3}, 2, {{"returnOneLookCGSet", "1"}});
    // Leaving with Esc after a call from the script resumes the script; running out of variations
    // changes mode all the same.
    s.viewer->set_called_from_script(true);
    EXPECT_EQ(answer(s.step(keys({kRight}))), (Answer{StepCode::ChangeMode, 16, true, 1}));
}

TEST(CgViewer, Leaving) {
    for (bool from_script : {false, true}) {
        for (const InputSnapshot& in : {keys({kEsc}), right_click()}) {
            ViewerRig v({"a"}, {0});
            v.viewer->set_called_from_script(from_script);
            // Esc and a right click must agree: both resume the script if it made the call and go
            // to the thumbnail pages otherwise.
            EXPECT_EQ(answer(v.step(in)), from_script ? (Answer{StepCode::ResumeScript, 0, true, 1})
                                                      : (Answer{StepCode::ChangeMode, 16, true, 1}));
        }
    }
}

TEST(CgViewer, VoiceRecordOrder) {
    struct Case {
        std::vector<std::string> tokens;
        std::vector<std::optional<std::string>> voice_by_cell;
    };
    // A record is a row number, a cell number and a voice, with numbers counted from 1. It applies
    // to its cell and those after it, and the last matching record in file order wins. In the
    // first list cell index 4 is number 5 and matches both, giving "vb"; in the second "va" comes
    // last and wins everywhere. Records for rows 2 and 0 do not match this row.
    const std::vector<Case> cases = {
        {{"1", "1", "va", "1", "5", "vb"}, {"va", "va", "va", "va", "vb", "vb"}},
        {{"1", "5", "vb", "1", "1", "va"}, {"va", "va", "va", "va", "va", "va"}},
        {{"1", "3", "vc", "2", "1", "vz", "0", "1", "vy"}, {std::nullopt, std::nullopt, "vc", "vc", "vc", "vc"}},
    };
    for (const Case& c : cases) {
        for (std::size_t cell = 0; cell < 6; ++cell) {
            ViewerRig v({"a", "b", "c", "d", "e", "f"}, {0, 1, 2, 3, 4, 5}, cell, {},
                        [&](ScreenRig& rig) { rig.game.list("spt/cgVoice.xtx", c.tokens); });
            EXPECT_EQ(v.viewer->last_voice(), c.voice_by_cell[cell]) << c.tokens[2] << " cell " << cell;
        }
    }
}

TEST(CgViewer, VoicePlaysAndLeaveStopsIt) {
    ViewerRig v({"a", "b"}, {0, 1}, 0, {}, [](ScreenRig& rig) {
        // The record starts at cell 1 of row 1 and so covers the second cell too, which is why
        // stepping there lets the voice go on.
        rig.game.list("spt/cgVoice.xtx", {"1", "1", "mi001"});
        // 22050 samples at 22050 per second are one second of sound, far longer than the single
        // step below, so the voice cannot have ended by itself.
        rig.game.write("cdvaw/mi/mi001.vaw", fixtures::pcm16_vaw(std::vector<std::int16_t>(22050, 500), 1, 22050));
    });
    VoicePlayer& voice = v.rig.engine->mixer().voice;
    EXPECT_TRUE(voice.channels[0].channel.playing);
    v.step(keys({kRight}));
    EXPECT_TRUE(voice.channels[0].channel.playing) << "the voice plays on across steps";
    ModeContext ctx = v.rig.ctx();
    v.viewer->leave(ctx);
    EXPECT_FALSE(voice.channels[0].channel.playing);
}

TEST(CgViewer, CtrlDragAndArrowScroll) {
    ViewerRig v({"wide", "b"}, {0, 1}, 0, {}, [](ScreenRig& rig) {
        rig.game.write("dwq/ev/wide.dwq", testing::picture_file(1600, 1000, 0x102030));
    });
    // With Ctrl held, the press sets the drag's anchor at (400, 300). Without Ctrl the same click
    // would go to the next cell, as the end of the test shows.
    InputSnapshot press = left_click(400, 300);
    press.keys = {kCtrl};
    EXPECT_EQ(answer(v.step(press)), (Answer{StepCode::Stay, 0, true, 255})) << "a drag, not a step";
    EXPECT_EQ(v.cell(), 0u);
    InputSnapshot drag = held({kCtrl});
    drag.buttons_down = InputSnapshot::kButtonLeft;
    drag.pointer_x = 300;
    drag.pointer_y = 350;
    v.step(drag);
    // Started from the automatic offset (800, 400), moved by the anchor minus the pointer.
    EXPECT_EQ(v.viewer->scroll_offset(800, 600), (std::pair<std::int64_t, std::int64_t>{800, 350}));
    v.step(held({kDown}));
    // A held arrow moves the picture by 12 a frame from where the drag left it, so 350 becomes
    // 362.
    EXPECT_EQ(v.viewer->scroll_offset(800, 600), (std::pair<std::int64_t, std::int64_t>{800, 362}));
    for (int i = 0; i < 100; ++i) v.step(held({kDown}));
    EXPECT_EQ(v.viewer->scroll_offset(800, 600).second, 400) << "clamped to the overflow";
    // A plain click steps.
    v.step(left_click(400, 300));
    EXPECT_EQ(v.cell(), 1u);
}

TEST(CgViewer, VariationCrossFade) {
    // The first picture is black, so during a fade the pixel is just the new picture's share.
    const auto files = [](ScreenRig& rig) {
        rig.game.write("dwq/ev/va.dwq", testing::picture_file(800, 600, 0x000000));
        rig.game.write("dwq/ev/vb.dwq", testing::picture_file(800, 600, 0xC86432));
        rig.game.write("dwq/ev/vc.dwq", testing::picture_file(800, 600, 0x0000FF));
    };
    struct Case {
        const char* time;
        std::vector<std::string> cells;
        int steps;
        std::uint32_t pixel;
        bool fading;
    };
    // The step that changes the cell is frame 0 of the fade. After 5 more of 15 frames the weight
    // is 33 percent, and the colour (200, 100, 50) rounds down to (66, 33, 16). A fade of one
    // frame has nothing in between and shows the new picture at once.
    const std::vector<Case> cases = {
        // One frame: the new picture in the frame of the change.
        {"1", {"va", "@vb"}, 0, 0xC86432, false},
        {"15", {"va", "@vb"}, 0, 0x000000, true},
        // 5 of 15: m = 33.
        {"15", {"va", "@vb"}, 5, (200 * 33 / 100) << 16 | (100 * 33 / 100) << 8 | (50 * 33 / 100), true},
        {"15", {"va", "@vb"}, 15, 0xC86432, false},
        // Another entry, or a variation with an offset part, changes at once.
        {"15", {"va", "vb"}, 0, 0xC86432, false},
        {"15", {"va", "@#1.2/vb"}, 0, 0xC86432, false},
    };
    for (const Case& c : cases) {
        ViewerRig v(c.cells, {0, 1}, 0, {{"sabunFadeTime", c.time}}, files);
        v.step(keys({kRight}));
        for (int i = 0; i < c.steps; ++i) v.step();
        // Checked before drawing, so a wrong pixel can be told from a fade that did not start or
        // did not end.
        EXPECT_EQ(v.viewer->fading(), c.fading) << c.time << " " << c.cells[1] << " " << c.steps;
        testing::draw(*v.viewer, v.rig);
        EXPECT_EQ(testing::pixel(v.rig, 400, 300), c.pixel) << c.time << " " << c.cells[1] << " " << c.steps;
    }
}

}  // namespace
}  // namespace corvale
