/*
 * Drives the two hint screens through a rig: the selection, which lists groups, and the pages,
 * which show one group's hints. They meet in the engine's content, where the selection stores the
 * chosen group's index, counted from 0, and the pages read it when entered. Variables named in the
 * settings open groups and hints. The tests write settings before building the rig and enter a
 * screen before stepping it; the last three check the limits on counts, on all hints together and
 * on the text shown.
 */
#include <gtest/gtest.h>

#include "corvale/archive/namelist.hpp"
#include "corvale/core/utf8.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/modes/adventure_modes.hpp"
#include "corvale/engine/mode_set.hpp"
#include "corvale/engine/vars.hpp"
#include "screen_rig.hpp"
#include "key_codes.hpp"

namespace corvale {
namespace {

using testing::keys;
using testing::left_click;
using testing::pointer_at;
using testing::right_click;
using testing::ScreenRig;

using namespace testing::key_codes;

SelectHintMode& selection(ScreenRig& rig) { return rig.engine->modes().adventure.select_hint; }
PrintHintMode& pages(ScreenRig& rig) { return rig.engine->modes().adventure.print_hint; }

// Takes either screen as a Mode. The context lasts one step, so whatever carries over to the next
// is held by the engine and its screens.
StepResult step(Mode& mode, ScreenRig& rig, InputSnapshot in = {}) {
    ModeContext ctx = rig.ctx(std::move(in));
    return mode.step(ctx);
}

void enter(Mode& mode, ScreenRig& rig) {
    ModeContext ctx = rig.ctx();
    mode.enter(ctx);
}

// The result of a step that stays on the screen with a system sound, compared whole with what a
// cursor move or page turn returns.
StepResult with_sound(std::uint8_t sound) {
    StepResult r = StepResult::stay(true);
    r.system_sound = sound;
    return r;
}

TEST(HintSelection, UnavailableGroupsLeaveGapsAndAreSkipped) {
    ScreenRig rig;
    // The flag keys come in two forms, "group1Flag" and "groupFlagVar2", and both must bind.
    // Variable 22 is never set, so group 2 is the gap.
    rig.game.settings("init/selectHint.xtx", {{"groupNumber", "3"},
                                              {"groupName1", "Station"},
                                              {"group1Flag", "21"},
                                              {"groupFlagVar2", "22"},
                                              {"group3Flag", "-1"}});
    rig.build();
    rig.engine->vars().set(21, 1);
    enter(selection(rig), rig);
    const auto& groups = selection(rig).groups();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].name, "Station");
    EXPECT_EQ(groups[1].name, "Hint Group 2");
    EXPECT_EQ(groups[2].rect, (Rect{80, 80 + 2 * 56, 400, 44})) << "keeps its place behind the gap";
    EXPECT_TRUE(groups[0].available);
    EXPECT_FALSE(groups[1].available);
    EXPECT_TRUE(groups[2].available) << "\"-1\" binds no variable";

    // The cursor goes from 0 past the gap to 2. Keys on successive steps each move it, so no idle
    // steps are needed between them.
    EXPECT_EQ(step(selection(rig), rig, keys({kDown})), with_sound(2));
    EXPECT_EQ(selection(rig).cursor(), 2u);
    step(selection(rig), rig, keys({kDown}));
    EXPECT_EQ(selection(rig).cursor(), 0u) << "wraps";
    step(selection(rig), rig, keys({kUp}));
    EXPECT_EQ(selection(rig).cursor(), 2u);
    // A click on the gap chooses nothing; on the third group it chooses it.
    EXPECT_EQ(step(selection(rig), rig, left_click(100, 80 + 56 + 10)), StepResult::stay(true));
    // y is 202, inside the third group's box, which runs from 192 to 236.
    StepResult chosen = step(selection(rig), rig, left_click(100, 80 + 2 * 56 + 10));
    EXPECT_EQ(chosen.code, StepCode::ChangeMode);
    EXPECT_EQ(chosen.target, (ModeId{35, 0}));
    EXPECT_EQ(chosen.system_sound, 0);
    // The index counts the unavailable group too: it is the place in the whole list, not among the
    // available ones.
    EXPECT_EQ(rig.engine->content().selected_hint_group, 2);

    // Enter chooses the cursor's group; the pointer over a group moves the cursor first.
    enter(selection(rig), rig);
    step(selection(rig), rig, pointer_at(100, 90));
    EXPECT_EQ(step(selection(rig), rig, keys({kEnter})).target, (ModeId{35, 0}));
    EXPECT_EQ(rig.engine->content().selected_hint_group, 0);
}

TEST(HintSelection, NoAvailableGroupOnlyLeaves) {
    ScreenRig rig;
    // Neither variable is set, so both groups are listed but unavailable, and neither Enter nor a
    // click on the first one's box may choose.
    rig.game.settings("init/selectHint.xtx", {{"groupNumber", "2"}, {"group1Flag", "21"}, {"group2Flag", "22"}});
    rig.build();
    selection(rig).set_called_from_script(true);
    enter(selection(rig), rig);
    EXPECT_EQ(step(selection(rig), rig, keys({kEnter})), StepResult::stay(true));
    EXPECT_EQ(step(selection(rig), rig, left_click(100, 90)), StepResult::stay(true));
    StepResult out = step(selection(rig), rig, keys({27}));
    // The screen was marked as called from a script, so leaving resumes the script instead of
    // changing mode.
    EXPECT_EQ(out.code, StepCode::ResumeScript);
    EXPECT_EQ(out.system_sound, 1);
}

TEST(HintPages, PagesLocksAndTheGroupFromTheSelection) {
    ScreenRig rig;
    // The keys mix the forms a hint's text may be given under. Hint 4 has no text, which leaves it
    // a label and an empty string, and group 2 has a count of 0, which is kept and not replaced by
    // the default of one.
    rig.game.settings("init/printHint.xtx", {{"hintAllNumber", "2"},
                                             {"hint1Number", "5"},
                                             {"hint1filename1", "Look"},
                                             {"hint1_2Filename", "Under"},
                                             {"hint1flag3", "30"},
                                             {"hint2Number", "0"}});
    rig.build();
    PrintHintMode& p = pages(rig);
    enter(p, rig);
    ASSERT_EQ(p.groups().size(), 2u);
    const auto& hints = p.groups()[0];
    ASSERT_EQ(hints.size(), 5u);
    EXPECT_EQ(hints[0].text, "Look");
    EXPECT_EQ(hints[1].text, "Under") << "the second key form";
    EXPECT_EQ(hints[3].label, "Hint 1-4");
    EXPECT_TRUE(hints[3].text.empty());
    EXPECT_FALSE(hints[2].open) << "its variable is 0";
    EXPECT_TRUE(p.groups()[1].empty());
    EXPECT_EQ(p.page_count(), 2);
    // Setting the variable opens the hint on the next step.
    rig.engine->vars().set(30, 1);
    step(p, rig);
    EXPECT_TRUE(p.groups()[0][2].open);

    // Starts on page 0 of two. A turn either way lands on the other page, so every move here
    // alternates between 1 and 0, and the repeated left shows the wrap.
    const struct {
        std::uint8_t key;
        std::int32_t page;
    } moves[] = {{kTab, 1}, {kRight, 0}, {kShift, 1}, {kLeft, 0}, {kLeft, 1}};
    for (const auto& m : moves) {
        EXPECT_EQ(step(p, rig, keys({m.key})), with_sound(2)) << int{m.key};
        EXPECT_EQ(p.page(), m.page) << int{m.key};
    }
    EXPECT_EQ(step(p, rig, keys({kEnter})), StepResult::stay(true));

    // A group with a single page ignores the page keys; entering takes the selected group, not
    // a call's argument.
    ModeContext ctx = rig.ctx();
    // The argument names group 0 and the content below names group 1, so the check on
    // current_group() tells which of the two entering obeys.
    const std::int32_t args[] = {0};
    p.call_with_args(args, ctx);
    // The context refers to the engine's own content: enter() makes another context and still sees
    // this value.
    ctx.content.selected_hint_group = 1;
    enter(p, rig);
    EXPECT_EQ(p.current_group(), 1);
    // Group 2 has no hints, yet it counts as one page, so there is nowhere to turn and no sound.
    EXPECT_EQ(step(p, rig, keys({kTab})), StepResult::stay(true));
    // A group outside the lists shows one empty page.
    ctx.content.selected_hint_group = 9;
    enter(p, rig);
    EXPECT_EQ(p.page_count(), 1);
    // Backing out returns to the hint selection.
    EXPECT_EQ(step(p, rig, right_click()).target, (ModeId{33, 0}));
}

TEST(HintScreens, HostileCountsAreCut) {
    ScreenRig rig;
    rig.game.settings("init/selectHint.xtx", {{"groupNumber", "2000000000"}});
    rig.game.settings("init/printHint.xtx",
                      {{"hintAllNumber", "2000000000"}, {"hint1Number", "2000000000"}, {"hint2Number", "5"}});
    rig.build();
    enter(selection(rig), rig);
    // Each count is cut to 1024 on its own, before memory is taken for two thousand million
    // entries.
    EXPECT_EQ(selection(rig).groups().size(), 1024u);
    enter(pages(rig), rig);
    ASSERT_EQ(pages(rig).groups().size(), 1024u);
    EXPECT_EQ(pages(rig).groups()[0].size(), 1024u);
    EXPECT_EQ(pages(rig).groups()[1].size(), 5u);
    std::size_t total = 0;
    for (const auto& g : pages(rig).groups()) total += g.size();
    // 1024 for the cut group, 5 as asked, and one for each of the 1022 groups without a count:
    // 2051 in all, well under the limit on all hints together that the next test reaches.
    EXPECT_EQ(total, 1024u + 5u + 1022u * 1u) << "the rest of the groups hold their default one hint";
    // One log line per cut key, naming the file and the key.
    int logged = 0;
    for (const PlatformEvent& e : rig.platform.events)
        if (e.text.find("groupNumber") != std::string::npos || e.text.find("hintAllNumber") != std::string::npos ||
            e.text.find("hint1Number") != std::string::npos)
            ++logged;
    // The events gather over both enters: one cut on the selection and two on the pages.
    // "hint2Number" is within the limit and is not looked for.
    EXPECT_EQ(logged, 3);
}

TEST(HintScreens, AllHintsTogetherAreCut) {
    ScreenRig rig;
    fixtures::SettingsPairs settings{{"hintAllNumber", "40"}};
    // 1000 a group passes the limit for a single group, but 40 of them ask for 40000 hints, so
    // only the limit on the total can cut here.
    for (int g = 1; g <= 40; ++g) settings.push_back({"hint" + std::to_string(g) + "Number", "1000"});
    rig.game.settings("init/printHint.xtx", settings);
    rig.build();
    enter(pages(rig), rig);
    std::size_t total = 0;
    for (const auto& g : pages(rig).groups()) total += g.size();
    EXPECT_EQ(total, 16384u);
    // The total is spent in group order: sixteen full groups take 16000, the seventeenth gets the
    // remaining 384, and those after it stay in the list with no hints.
    EXPECT_EQ(pages(rig).groups()[16].size(), 384u);
    EXPECT_TRUE(pages(rig).groups()[17].empty());
}

// A hint keeps its value as the file holds it: it must read as the settings list decodes the
// value, and its box shows the decoding's start, cut where a character ends.
TEST(HintPages, TextsReadAsTheSettingsDecodeThemAndShowTheirStart) {
    struct Case {
        const char* what;
        std::string value;
    };
    // Takes a view with its own length, so a unit is repeated byte for byte whatever its encoding.
    const auto times = [](std::string_view unit, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += unit;
        return out;
    };
    // The single ASCII byte in front shifts the two-byte characters to odd offsets, so a cut at an
    // even byte count of the file's text would split one.
    const Case cases[] = {
        {"short Shift_JIS", "\x88\x9F\x88\xA0"},
        {"long half-width katakana", times("\xB1", 5000)},
        {"long Shift_JIS kanji after one ASCII byte", "a" + times("\x88\x9F", 5000)},
        {"long Cyrillic UTF-8 after one ASCII byte", "a" + times("\xD0\x96", 5000)},
        {"long ASCII", std::string(9000, 'x')},
        {"long UTF-16 with its mark", "\xFF\xFE" + times(std::string_view("\x16\x04", 2), 5000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same bytes go to the screen and to the settings list below, so the two decodings can
        // be compared exactly.
        const std::string file = "hintAllNumber,1,hint1Number,1,hint1filename1," + c.value + ",";
        ScreenRig rig;
        rig.game.write("init/printHint.xtx", file);
        rig.build();
        enter(pages(rig), rig);
        ASSERT_EQ(pages(rig).groups().size(), 1u);
        const PrintHintMode::Text& text = pages(rig).groups()[0][0].text;
        const KeyValueList list = KeyValueList::parse(ByteView(as_bytes(file)), false);
        const std::string* expected = list.find("hint1filename1");
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(text.decoded(), *expected);
        const std::string shown = text.shown();
        // The prefix check alone would accept a cut in the middle of a character; the validity
        // check is what rules it out.
        EXPECT_TRUE(utf8::is_valid(shown));
        EXPECT_EQ(shown, expected->substr(0, shown.size()));
        if (expected->size() <= 4096) {
            EXPECT_EQ(shown, *expected);
        } else {
            EXPECT_LE(shown.size(), 4096u);
            // A UTF-8 character takes at most 4 bytes, so stopping at a character's end gives up
            // at most 3 of the 4096. Two-byte characters after one ASCII byte stop at 1 + 2 * 2047
            // = 4095.
            EXPECT_GT(shown.size(), 4092u);
        }
    }
}

}  // namespace
}  // namespace corvale
