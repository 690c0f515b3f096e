/*
 * Exercises the base shared by the screens: how a finished screen hands on control, how fades
 * delay that, and which settings file a screen gets. The fade tests use a bare ModeBase without an
 * engine, start a transition once and then call step_transition once a frame until the base is
 * idle. The settings tests write files into a GameFolder, open it as a Vfs and check what
 * load_mode_config leaves in the base. The chart test goes through a whole engine and change_mode
 * instead.
 */
#include <gtest/gtest.h>

#include "corvale/engine/mode.hpp"
#include "engine_test_support.hpp"

namespace corvale {
namespace {

using fixtures::Form;
using testing::GameFolder;

// Failure throws because a fatal gtest assertion cannot be used in a function that returns a
// value; gtest reports the exception as a failure of the running test.
Vfs open_vfs(const GameFolder& game) {
    auto vfs = Vfs::open(game.dir().path());
    if (!vfs) throw std::runtime_error(vfs.error().display());
    return std::move(*vfs);
}

TEST(ScreenEnding, ResumesTheScriptOnlyWhenTheScriptOpenedIt) {
    ModeBase base;
    base.return_target = ModeId{9, 0};
    EXPECT_EQ(base.end_screen(), StepResult::change_mode(ModeId{9, 0}));
    // The return target is still set, so this also shows that the script comes first when both are
    // possible.
    base.called_from_script = true;
    EXPECT_EQ(base.end_screen(), StepResult::of(StepCode::ResumeScript));
}

TEST(ScreenEnding, FadeOutHoldsTheResultForItsLength) {
    ModeBase base;
    base.called_from_script = true;
    base.fade_out_time = 5;
    std::vector<StepCode> codes{base.end_screen().code};
    for (int i = 0; i < 5; ++i) {
        auto result = base.step_transition();
        ASSERT_TRUE(result.has_value());
        codes.push_back(result->code);
    }
    // One code from end_screen and five from the steps. The real result is held back until the
    // fifth step, so a fade of 5 answers Stay five times before it resumes the script.
    const std::vector<StepCode> expected{StepCode::Stay, StepCode::Stay, StepCode::Stay,
                                         StepCode::Stay, StepCode::Stay, StepCode::ResumeScript};
    EXPECT_EQ(codes, expected);
    EXPECT_TRUE(base.idle());
    // No value means that no transition is running, which tells it apart from a transition that
    // answers Stay.
    EXPECT_FALSE(base.step_transition().has_value());
}

TEST(ScreenEnding, FadeInStaysForItsLengthThenGoesIdle) {
    ModeBase base;
    base.fade_in_time = 3;
    base.begin_fade_in();
    for (int i = 0; i < 3; ++i) {
        auto result = base.step_transition();
        ASSERT_TRUE(result.has_value()) << i;
        // Unlike a fade-out, a fade-in has no result to deliver at its end, so its last step is a
        // Stay as well.
        EXPECT_EQ(result->code, StepCode::Stay);
    }
    EXPECT_TRUE(base.idle());
    base.fade_in_time = 0;
    base.begin_fade_in();
    EXPECT_TRUE(base.idle());
}

TEST(ScreenSettings, LookupOrderInit2BeforeInitFxfBeforeXtx) {
    struct File {
        const char* path;
        Form form;
    };
    // The array is in order of priority, and each round leaves out one more file from the front.
    // With first at 2, only the two init files exist and the fxf one must win.
    const File files[] = {{"init2/title.fxf", Form::Fxf},
                          {"init2/title.xtx", Form::Xtx},
                          {"init/title.fxf", Form::Fxf},
                          {"init/title.xtx", Form::Xtx}};
    // With candidates i..3 present, candidate i wins.
    for (std::size_t first = 0; first < 4; ++first) {
        GameFolder game;
        for (std::size_t i = first; i < 4; ++i) {
            game.settings(files[i].path, {{"which", std::to_string(i)}}, files[i].form);
        }
        // A fresh base is needed in each round, because a base keeps its earlier list when no file
        // is found.
        ModeBase base;
        load_mode_config(base, open_vfs(game), "title");
        ASSERT_TRUE(base.settings.has_value()) << first;
        // The default of -1 is no index in the array, so a missing key cannot pass for candidate
        // 0.
        EXPECT_EQ(base.get_int("which", -1), static_cast<std::int32_t>(first));
    }
}

TEST(ScreenSettings, Init2TextWinsOverInitInvertedFile) {
    GameFolder game;
    game.settings("init2/title.xtx", {{"which", "1"}});
    game.settings("init/title.fxf", {{"which", "2"}}, Form::Fxf);
    ModeBase base;
    load_mode_config(base, open_vfs(game), "title");
    EXPECT_EQ(base.get_int("which", -1), 1);
}

TEST(ScreenSettings, FadeTimesKeysAndReplacementRules) {
    GameFolder game;
    // Key names match in any case, as FADEINTIME shows.
    game.settings("init/logo.xtx", {{"FADEINTIME", "12"}, {"fadeOutTime", "4x"}, {"key", "1"}});
    Vfs vfs = open_vfs(game);
    ModeBase base;
    // A value of its own, so that keeping it can be told from 0 and from a 4 read off the front of
    // "4x".
    base.fade_out_time = 7;
    load_mode_config(base, vfs, "logo");
    EXPECT_EQ(base.fade_in_time, 12);
    EXPECT_EQ(base.fade_out_time, 7);  // not a plain decimal: the previous value stays
    EXPECT_EQ(base.get_int("key", 0), 1);

    // A screen whose file is gone keeps the list of its earlier entry.
    load_mode_config(base, vfs, "nosuchscreen");
    EXPECT_EQ(base.get_int("key", 0), 1);
    EXPECT_EQ(base.fade_in_time, 12);

    // An empty file replaces the list: every key takes its default.
    game.write("init2/logo.fxf", std::string_view());
    load_mode_config(base, open_vfs(game), "logo");
    ASSERT_TRUE(base.settings.has_value());
    EXPECT_TRUE(base.settings->pairs.empty());
    EXPECT_EQ(base.get_int("key", 0), 0);
    // The fade times live outside the list and change only when a file gives a valid number, so
    // emptying the list does not reset them.
    EXPECT_EQ(base.fade_in_time, 12);
}

TEST(ScreenSettings, ChartScreenFallsBackToChart) {
    GameFolder game;
    game.settings("init/chart.xtx", {{"which", "chart"}, {"n", "3"}});
    testing::FakePlatform platform;
    auto engine = game.build();
    ModeSet& modes = engine->modes();
    engine->change_mode(ModeId{31, 0}, platform, false);
    EXPECT_EQ(modes.adventure.select_chart.base().get_int("n", 0), 3);

    game.settings("init/chartMenu.xtx", {{"n", "4"}});
    // A second engine starts with no list from an earlier entry, so the 4 must come from
    // chartMenu, which is preferred to chart once it exists.
    auto engine2 = game.build();
    engine2->change_mode(ModeId{31, 0}, platform, false);
    EXPECT_EQ(engine2->modes().adventure.select_chart.base().get_int("n", 0), 4);
}

}  // namespace
}  // namespace corvale
