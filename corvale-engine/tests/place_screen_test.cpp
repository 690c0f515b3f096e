// Place selection: places built from the settings, their states from variables, the cursor,
// tabs, the confirmation question and the variables written back.

#include <gtest/gtest.h>

#include "corvale/engine/modes/adventure_modes.hpp"
#include "corvale/engine/vars.hpp"
#include "corvale/fixtures/golden.hpp"
#include "screen_rig.hpp"

namespace corvale {
namespace {

using testing::keys;
using testing::left_click;
using testing::pointer_at;
using testing::right_click;
using testing::ScreenRig;

constexpr std::uint8_t kEnter = 13, kShift = 16, kTab = 26, kEsc = 27, kLeft = 28, kRight = 29, kDown = 31;
constexpr std::uint32_t kPlaceVar = 100, kCharaVar = 101;

struct PlaceRig : ScreenRig {
    SelectPlaceMode& screen(std::int32_t mode = 20) {
        return mode == 20 ? engine->modes().adventure.select_place : engine->modes().adventure.select_place2;
    }
    void enter(Mode& m) {
        ModeContext c = ctx();
        m.enter(c);
    }
    StepResult step(Mode& m, InputSnapshot in) {
        ModeContext c = ctx(std::move(in));
        return m.step(c);
    }
    void draw(Mode& m, InputSnapshot in = pointer_at(-1, -1)) {
        ModeContext c = ctx(std::move(in));
        m.draw(c);
    }
    Vars& vars() { return engine->vars(); }
    std::uint32_t pixel(std::int32_t x, std::int32_t y) {
        const Framebuffer& fb = engine->framebuffer();
        return fb.pixels[static_cast<std::size_t>(y) * fb.width + static_cast<std::size_t>(x)];
    }
};

// The centre of place n's default box (n from 1).
InputSnapshot click_place(std::int32_t n) {
    return left_click(60 + 160 * ((n - 1) % 4) + 70, 100 + 100 * ((n - 1) / 4) + 30);
}

TEST(PlaceScreen, DefaultLayoutAndSingleMapIgnoresTabs) {
    PlaceRig rig;
    rig.game.settings("init/selectplace.xtx", {{"placeNumber", "6"}, {"placeTab2", "3"}, {"placeName1", "Harbour"}});
    rig.build();
    SelectPlaceMode& s = rig.screen();
    rig.enter(s);
    const auto& places = s.places();
    ASSERT_EQ(places.size(), 6u);
    EXPECT_EQ(places[0].name, "Harbour");
    EXPECT_EQ(places[1].name, "Place 2");
    EXPECT_EQ((std::pair{places[4].box.x, places[4].box.y}), (std::pair{60, 200}));
    EXPECT_EQ((std::pair{places[5].box.x, places[5].box.y}), (std::pair{220, 200}));
    EXPECT_EQ((std::pair{places[5].box.width, places[5].box.height}), (std::pair{140, 60}));
    // Place 2 sits on tab 3, which the single map ignores: the cursor walks onto it.
    rig.step(s, keys({kRight}));
    EXPECT_EQ(s.cursor(), 1u);
}

TEST(PlaceScreen, ChoosingWritesThePlaceAndCharacter) {
    PlaceRig rig;
    rig.game.settings("init/selectplace.xtx",
                      {{"placeNumber", "3"}, {"selectedPlaceVarName", "100"}, {"charaFlag", "1"},
                       {"selectCharaOnlyFlag", "0"}, {"returnCharaNumberFlag", "1"}, {"answerCharaVarName", "101"},
                       {"placeCharaVarName3", "102"}});
    rig.build();
    rig.vars().set(102, 7);
    SelectPlaceMode& s = rig.screen();
    s.set_called_from_script(true);
    rig.enter(s);
    const StepResult r = rig.step(s, click_place(3));
    EXPECT_EQ(r.code, StepCode::ResumeScript);
    EXPECT_EQ(r.system_sound, 0);
    EXPECT_EQ(rig.vars().get(kPlaceVar), 3);
    EXPECT_EQ(rig.vars().get(kCharaVar), 7);
    EXPECT_EQ(s.cursor(), 2u);
}

TEST(PlaceScreen, ConfirmationQuestionMovesAndCompletes) {
    PlaceRig rig;
    rig.game.settings("init/selectplace.xtx", {{"placeNumber", "4"}, {"confirmFlag", "1"}, {"answerVarName", "100"}});
    rig.build();
    SelectPlaceMode& s = rig.screen();
    s.set_return(ModeId{9, 0});
    rig.enter(s);
    const struct {
        InputSnapshot in;
        StepCode code;
        std::uint8_t sound;
        std::optional<std::size_t> question;
    } frames[] = {
        {click_place(2), StepCode::Stay, 0, 1},            // asks about place 2
        {click_place(3), StepCode::Stay, 0, 2},            // the question moves to place 3
        {keys({kEsc}), StepCode::Stay, 1, std::nullopt},   // Esc only closes it
        {click_place(3), StepCode::Stay, 0, 2},
        {click_place(3), StepCode::ChangeMode, 0, std::nullopt},  // the same place again completes
    };
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        SCOPED_TRACE(i);
        const StepResult r = rig.step(s, frames[i].in);
        EXPECT_EQ(r.code, frames[i].code);
        EXPECT_EQ(r.system_sound, frames[i].sound);
        EXPECT_EQ(s.open_question(), frames[i].question);
    }
    EXPECT_EQ(rig.vars().get(kPlaceVar), 3);

    // Backing out with nothing open writes 0 and leaves to the return target.
    rig.enter(s);
    const StepResult back = rig.step(s, right_click());
    EXPECT_EQ(back.code, StepCode::ChangeMode);
    EXPECT_EQ(back.target, (ModeId{9, 0}));
    EXPECT_EQ(back.system_sound, 1);
    EXPECT_EQ(rig.vars().get(kPlaceVar), 0);
}

TEST(PlaceScreen, StatesFollowTheirVariables) {
    PlaceRig rig;
    rig.game.settings("init/selectplace.xtx",
                      {{"placeNumber", "4"}, {"placeAppearFlag", "1"}, {"selectOkFlag", "1"}, {"charaFlag", "1"},
                       {"placeAppearVarName1", "110"}, {"placeExistVarName2", "111"}, {"placeSelectOkVarName3", "112"},
                       {"placeCharaVarName1", "120"}, {"placeCharaVarName2", "121"}, {"placeCharaVarName3", "122"},
                       {"placeCharaVarName4", "123"}});
    rig.build();
    Vars& v = rig.vars();
    v.set(110, 1);  // place 1 shown, place 2 hidden (its appear variable is 0)
    v.set(120, 2);
    v.set(121, 1);
    v.set(122, 4);  // place 3 has a character but may not be chosen (select variable 0)
    // Place 4 has no character: with the character-only rule (default on) it cannot be chosen.
    SelectPlaceMode& s = rig.screen();
    rig.enter(s);
    const auto& p = s.places();
    EXPECT_TRUE(p[0].shown && p[0].selectable);
    EXPECT_FALSE(p[1].shown);
    EXPECT_TRUE(p[2].shown && !p[2].selectable);
    EXPECT_TRUE(p[3].shown && !p[3].selectable);
    EXPECT_EQ(p[2].chara, 4);
    EXPECT_EQ(s.cursor(), 0u);
    const StepResult refused = rig.step(s, click_place(4));
    EXPECT_EQ(refused.code, StepCode::Stay);
    EXPECT_EQ(refused.system_sound, 1);
    EXPECT_EQ(s.cursor(), 3u);  // the pointer moved the cursor onto it
    rig.draw(s, pointer_at(-1, -1));
    EXPECT_EQ(rig.pixel(600, 130), 0x2D2D34u);  // place 4 in the not-selectable fill (45, 45, 52)
    EXPECT_EQ(rig.pixel(540, 100), 0xFFE678u);  // framed as the cursor place (255, 230, 120)
    EXPECT_EQ(rig.pixel(140, 130), 0x204068u);  // place 1 (32, 64, 104)
    EXPECT_EQ(rig.pixel(290, 130), 0x121E2Eu);  // place 2 hidden: background
    // A variable set while the screen is open shows at the next step.
    v.set(111, 1);
    rig.step(s, pointer_at(-1, -1));
    EXPECT_TRUE(s.places()[1].shown);
}

TEST(PlaceScreen, CursorKeysWalkSelectablePlacesOrAllWhenNoneIs) {
    PlaceRig rig;
    rig.game.settings("init/selectplace.xtx", {{"placeNumber", "3"}, {"selectOkFlag", "1"},
                                               {"placeSelectOkVarName1", "130"}, {"placeSelectOkVarName2", "131"},
                                               {"placeSelectOkVarName3", "132"}});
    rig.build();
    SelectPlaceMode& s = rig.screen();
    rig.enter(s);  // nothing selectable: the cursor starts on the first visible place
    EXPECT_EQ(s.cursor(), 0u);
    EXPECT_EQ(rig.step(s, keys({kRight})).system_sound, 2);
    EXPECT_EQ(s.cursor(), 1u);
    rig.step(s, keys({kLeft}));
    rig.step(s, keys({kLeft}));
    EXPECT_EQ(s.cursor(), 2u);  // wraps backward
    rig.vars().set(130, 1);
    rig.vars().set(132, 1);
    rig.step(s, keys({kDown}));  // now only places 1 and 3 are walked
    EXPECT_EQ(s.cursor(), 0u);
    rig.step(s, keys({kDown}));
    EXPECT_EQ(s.cursor(), 2u);
    const StepResult chosen = rig.step(s, keys({kEnter}));
    EXPECT_EQ(chosen.code, StepCode::ChangeMode);
}

TEST(PlaceScreen, TabsPickMapsAndArgumentsChooseOne) {
    PlaceRig rig;
    rig.game.settings("init/selectplace2.xtx", {{"placeNumber", "4"}, {"tabNumber", "3"}, {"placeTab3", "1"},
                                                {"placeTab4", "2"}});
    rig.build();
    SelectPlaceMode& s = rig.screen(32);
    {
        ModeContext c = rig.ctx();
        const std::int32_t five[] = {5};
        s.call_with_args(five, c);  // beyond the two tabs known before the settings: the last one
    }
    EXPECT_EQ(s.current_tab(), 1);
    SelectPlaceMode& single = rig.screen(20);
    {
        ModeContext c = rig.ctx();
        const std::int32_t one[] = {1};
        single.call_with_args(one, c);
    }
    EXPECT_EQ(single.current_tab(), 0);

    rig.enter(s);
    EXPECT_EQ(s.cursor(), 2u);  // the first place on tab 1
    const struct {
        InputSnapshot in;
        std::int32_t tab;
    } frames[] = {
        {keys({kTab}), 2}, {keys({kShift}), 1}, {left_click(20 + 5, 20), 0}, {left_click(20 + 130 * 2 + 5, 40), 2},
        {left_click(20 + 130 + 125, 20), 2},  // the gap between two tabs picks none
        {left_click(20 + 130 * 3 + 5, 20), 2},  // no fourth tab
    };
    for (const auto& f : frames) {
        rig.step(s, f.in);
        EXPECT_EQ(s.current_tab(), f.tab);
    }
    // Places of other tabs cannot be clicked.
    EXPECT_EQ(rig.step(s, click_place(1)).code, StepCode::Stay);
    EXPECT_EQ(rig.step(s, click_place(4)).code, StepCode::ChangeMode);
}

TEST(PlaceScreen, HostileCountsAreBounded) {
    PlaceRig rig;
    rig.game.settings("init/selectplace2.xtx", {{"placeNumber", "2000000000"}, {"tabNumber", "2147483647"},
                                                {"placeX1", "2147483647"}, {"placeSizeX1", "2147483647"},
                                                {"placeY1", "-2147483648"}});
    rig.build();
    SelectPlaceMode& s = rig.screen(32);
    rig.enter(s);
    EXPECT_EQ(s.places().size(), 1024u);
    ASSERT_EQ(rig.platform.events.size(), 1u);
    EXPECT_NE(rig.platform.events[0].text.find("placeNumber"), std::string::npos);
    EXPECT_NE(rig.platform.events[0].text.find("selectplace2"), std::string::npos);
    rig.draw(s);  // two billion tabs: only those on screen are drawn
    rig.step(s, keys({kShift}));
    EXPECT_EQ(s.current_tab(), 2147483646);
}

TEST(PlaceScreenGolden, QuestionOverTheMap) {
    PlaceRig rig;
    rig.game.settings("init/selectplace2.xtx",
                      {{"placeNumber", "5"}, {"confirmFlag", "1"}, {"charaFlag", "1"}, {"selectCharaOnlyFlag", "0"},
                       {"placeName1", "Harbour"}, {"placeName2", "Old_Mill"}, {"placeName3", "Chapel"},
                       {"placeCharaVarName2", "140"}, {"placeTab5", "1"}});
    rig.build(640, 400);
    rig.vars().set(140, 3);
    SelectPlaceMode& s = rig.screen(32);
    rig.enter(s);
    rig.step(s, click_place(2));
    ASSERT_EQ(s.open_question(), 1u);
    rig.step(s, pointer_at(300, 130));
    rig.draw(s, pointer_at(300, 130));
    golden::expect_matches("screen-place-question", rig.engine->framebuffer());
}

}  // namespace
}  // namespace corvale
