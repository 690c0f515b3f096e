#include <gtest/gtest.h>

#include "corvale/core/encoding.hpp"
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
using testing::right_click;
using testing::ScreenRig;

using namespace testing::key_codes;

// Full-width forms of what the box makes of typed half-width letters.
const std::string kFullK = "\xEF\xBC\xAB";  // Ｋ
const std::string kFullA = "\xEF\xBD\x81";  // ａ
const std::string kYamada = "\xE5\xB1\xB1\xE7\x94\xB0";  // 山田
const std::string kTaro = "\xE5\xA4\xAA\xE9\x83\x8E";    // 太郎

NameInputMode& screen(ScreenRig& rig) { return rig.engine->modes().adventure.name_input; }

StepResult step(ScreenRig& rig, InputSnapshot in = {}) {
    ModeContext ctx = rig.ctx(std::move(in));
    return screen(rig).step(ctx);
}

void enter(ScreenRig& rig) {
    ModeContext ctx = rig.ctx();
    screen(rig).enter(ctx);
}

InputSnapshot typed(std::string text) {
    InputSnapshot in = keys({});
    in.text = std::move(text);
    return in;
}

std::string decoded(const Bytes& sjis) { return encoding::decode_with(TextEncoding::ShiftJis, sjis); }

TEST(NameInput, FitNameDropsControlsAndNumberSignsAndCountsShiftJisBytes) {
    const struct {
        std::string text;
        std::size_t limit;
        std::string fitted;
    } cases[] = {
        {"A#\x01" "B", 8, "AB"},                    // a pasted number sign and control character
        {"A\xC2\x85" "B\x7F", 8, "AB"},             // C1 controls and DEL too
        {"\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A", 8,
         "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88"},  // four full-width characters in 8 bytes
        {"ab\xE3\x81\x82", 3, "ab"},               // the pair would pass the limit: it stops there
        {"abc\xE3\x81\x82" "d", 6, "abc\xE3\x81\x82" "d"},
        {"\xEF\xBD\xB1\xEF\xBD\xB2", 2, "\xEF\xBD\xB1\xEF\xBD\xB2"},  // half-width katakana take one byte each
        {"", 8, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NameInputMode::fit_name(c.text, c.limit), c.fitted) << c.text;
}

TEST(NameInput, FieldOrderFollowsTheFlags) {
    const struct {
        fixtures::SettingsPairs settings;
        std::vector<std::int32_t> order;
    } cases[] = {
        {{}, {0, 1}},
        {{{"seimeiReverse", "1"}}, {1, 0}},
        {{{"seiFixFlag", "1"}}, {1}},
        {{{"meiFlag", "0"}}, {0}},
        {{{"seiFlag", "0"}, {"seimeiReverse", "1"}}, {1}},
        // Neither field can be chosen: the first field alone.
        {{{"seiFlag", "0"}, {"meiFixFlag", "1"}}, {0}},
        {{{"seiFlag", "0"}, {"meiFixFlag", "1"}, {"seimeiReverse", "1"}}, {1}},
    };
    for (const auto& c : cases) {
        ScreenRig rig;
        rig.game.settings("init/nameInput.xtx", c.settings);
        rig.build();
        enter(rig);
        EXPECT_EQ(screen(rig).field_order(), c.order) << ::testing::PrintToString(c.settings);
        EXPECT_EQ(screen(rig).current_field(), c.order.front());
    }
}

TEST(NameInput, TypedNamesAreCommittedToSystemDataReplacementStringsAndVariables) {
    ScreenRig rig;
    rig.game.settings("init/nameInput.xtx", {{"statusVarName", "12"}, {"timeVarName", "13"}});
    rig.build();
    NameInputMode& s = screen(rig);
    s.set_called_from_script(true);
    enter(rig);
    EXPECT_EQ(s.family_text(), kYamada) << "an unset name starts at the default";
    EXPECT_EQ(decoded(s.box().text), kYamada);

    // Esc removes the last character: twice empties the default family name.
    EXPECT_EQ(step(rig, keys({kEsc})), StepResult::stay(true));
    EXPECT_EQ(step(rig, keys({kEsc})), StepResult::stay(true));
    EXPECT_TRUE(s.family_text().empty());
    // Esc on an empty field does nothing (no backing out either).
    EXPECT_EQ(step(rig, keys({kEsc})), StepResult::stay(true));
    // The host's text is cut by the field's 8 bytes and made full-width by the box.
    step(rig, typed("Kaa\nbcd"));
    EXPECT_EQ(s.family_text(), kFullK + kFullA + kFullA + "\xEF\xBD\x82");
    // Enter moves on to the given name (decide sound), which keeps its own text.
    EXPECT_EQ(step(rig, keys({kEnter})).system_sound, 0);
    EXPECT_EQ(s.current_field(), 1);
    EXPECT_EQ(decoded(s.box().text), kTaro);
    step(rig, keys({kEsc}));
    step(rig, typed("K"));
    EXPECT_EQ(s.given_text(), "\xE5\xA4\xAA" + kFullK);
    // Up goes back to the family field with the cursor sound and finds what was typed there.
    EXPECT_EQ(step(rig, keys({kUp})).system_sound, 2);
    EXPECT_EQ(decoded(s.box().text), s.family_text());
    EXPECT_EQ(step(rig, keys({kDown})).system_sound, 2);

    StepResult ok = step(rig, left_click(200, 360));
    EXPECT_EQ(ok.code, StepCode::ResumeScript);
    EXPECT_EQ(ok.system_sound, 0);
    EXPECT_FALSE(s.box().active);
    EXPECT_EQ(rig.system().family_name(), kFullK + kFullA + kFullA + "\xEF\xBD\x82");
    EXPECT_EQ(rig.system().given_name(), "\xE5\xA4\xAA" + kFullK);
    EXPECT_EQ(decoded(rig.engine->content().replace_strings.family_name()), rig.system().family_name());
    EXPECT_EQ(decoded(rig.engine->content().replace_strings.given_name()), rig.system().given_name());
    EXPECT_EQ(rig.engine->vars().get(12), 1);
    EXPECT_EQ(rig.engine->vars().get(13), 10) << "one frame per step on the screen";

    // The next visit shows the committed names, the first field included.
    enter(rig);
    EXPECT_EQ(decoded(s.box().text), rig.system().family_name());
    EXPECT_EQ(s.given_text(), rig.system().given_name());
}

TEST(NameInput, BackingOutAndTheOtherButtons) {
    ScreenRig rig;
    rig.game.settings("init/nameInput.xtx", {{"returnVarName", "12"}, {"fadeOutTime", "2"}});
    rig.build();
    NameInputMode& s = screen(rig);
    s.set_return(ModeId{9, 0});
    rig.engine->vars().set(12, 7);
    enter(rig);
    step(rig, keys({kEnter}));
    // A right click on the second field goes back to the first with the cancel sound.
    EXPECT_EQ(step(rig, right_click()).system_sound, 1);
    EXPECT_EQ(s.current_field(), 0);
    // Esc with a right click in the same frame backs out instead of deleting.
    InputSnapshot both = right_click();
    both.new_keys = {kEsc};
    StepResult out = step(rig, both);
    EXPECT_EQ(out.code, StepCode::Stay) << "held for the fade-out";
    EXPECT_EQ(out.system_sound, 1);
    EXPECT_EQ(s.family_text(), kYamada);
    EXPECT_EQ(step(rig).code, StepCode::Stay);
    EXPECT_EQ(step(rig), StepResult::change_mode(ModeId{9, 0}));
    EXPECT_EQ(rig.engine->vars().get(12), 0);
    EXPECT_TRUE(rig.system().family_name().empty()) << "backing out stores no name";

    // "Default" puts the defaults back; Cancel at the first field without "returnOk" stays.
    ScreenRig fixed;
    fixed.game.settings("init/nameInput.xtx", {{"returnOk", "0"}, {"defaultsei", "Abe"}, {"seifixdata", "Ito"}});
    fixed.build();
    NameInputMode& f = screen(fixed);
    enter(fixed);
    EXPECT_EQ(f.family_text(), "Ito") << "the fixed-name key wins over the default key";
    step(fixed, keys({kEsc}));
    EXPECT_EQ(step(fixed, left_click(470, 350)).system_sound, 0);
    EXPECT_EQ(f.family_text(), "Ito");
    EXPECT_EQ(decoded(f.box().text), "Ito");
    EXPECT_EQ(step(fixed, left_click(330, 350)), [] {
        StepResult r = StepResult::stay(true);
        r.system_sound = 1;
        return r;
    }());
}

TEST(NameInput, BlankNamesAndFixedFields) {
    const struct {
        fixtures::SettingsPairs settings;
        bool blank_takes_default;
    } cases[] = {
        {{{"nullSeiIsDefault", "1"}}, true},  // one per-name flag makes both blanks take defaults
        {{{"nullMeiIsDefault", "1"}}, true},
        {{{"noNameIsDefault", "1"}}, true},
        {{{"nullNameOk", "1"}}, true},
        {{{"seiMax", "4"}}, false},  // a settings file without any of the four
    };
    for (const auto& c : cases) {
        ScreenRig rig;
        rig.game.settings("init/nameInput.xtx", c.settings);
        rig.build();
        NameInputMode& s = screen(rig);
        enter(rig);
        for (int i = 0; i < 2; ++i) step(rig, keys({kEsc}));
        step(rig, typed("\xE3\x80\x80 "));  // spaces only, the ideographic one included
        step(rig, keys({kEnter}));
        for (int i = 0; i < 2; ++i) step(rig, keys({kEsc}));
        EXPECT_EQ(step(rig, keys({kEnter})).code, StepCode::ChangeMode);
        const std::string family = c.blank_takes_default ? kYamada : std::string("\xE3\x80\x80\xE3\x80\x80");
        EXPECT_EQ(s.family_text(), family) << ::testing::PrintToString(c.settings);
        EXPECT_EQ(rig.system().given_name(), c.blank_takes_default ? kTaro : "");
    }

    // Without a settings file blank names take the defaults.
    ScreenRig bare;
    bare.build();
    enter(bare);
    for (int i = 0; i < 2; ++i) step(bare, keys({kEsc}));
    step(bare, keys({kEnter}));
    step(bare, keys({kEnter}));
    EXPECT_EQ(bare.system().family_name(), kYamada);

    // A fixed family name: the order holds the given name alone and Enter commits at once with
    // the stored family name; typing never changes the fixed field.
    ScreenRig fixed;
    fixed.game.settings("init/nameInput.xtx", {{"seiFixFlag", "1"}, {"seiMax", "0"}, {"MeiMax", "20"}});
    fixed.build();
    fixed.system().family_name() = "Mori";
    enter(fixed);
    EXPECT_EQ(screen(fixed).family_text(), "Mo") << "seiMax 0 allows one character, 2 bytes";
    step(fixed, typed(std::string(40, 'x')));
    EXPECT_EQ(screen(fixed).given_text().size(), 2u * 3u + (32u - 4u) / 2u * 3u)
        << "MeiMax 20 allows 16 characters, 32 bytes";
    EXPECT_EQ(step(fixed, keys({kEnter})).code, StepCode::ChangeMode);
    EXPECT_EQ(fixed.system().family_name(), "Mo");

    // Both fields fixed: the box takes typing, the names stay.
    ScreenRig none;
    none.game.settings("init/nameInput.xtx", {{"seiFixFlag", "1"}, {"meiFixFlag", "1"}});
    none.build();
    enter(none);
    step(none, typed("Q"));
    EXPECT_NE(screen(none).box().text.size(), encoding::encode_sjis(kYamada).size());
    step(none, left_click(200, 360));
    EXPECT_EQ(none.system().family_name(), kYamada);
    EXPECT_EQ(none.system().given_name(), kTaro);
}

}  // namespace
}  // namespace corvale
