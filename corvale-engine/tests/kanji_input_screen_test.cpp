#include <gtest/gtest.h>

#include "corvale/core/encoding.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/modes/adventure_modes.hpp"
#include "corvale/engine/mode_set.hpp"
#include "screen_rig.hpp"
#include "key_codes.hpp"

namespace corvale {
namespace {

using testing::keys;
using testing::left_click;
using testing::right_click;
using testing::ScreenRig;

using namespace testing::key_codes;

KanjiInputMode& screen(ScreenRig& rig) { return rig.engine->modes().adventure.kanji_input; }

StepResult step(ScreenRig& rig, InputSnapshot in = {}) {
    ModeContext ctx = rig.ctx(std::move(in));
    return screen(rig).step(ctx);
}

void enter(ScreenRig& rig) {
    ModeContext ctx = rig.ctx();
    screen(rig).enter(ctx);
}

void call(ScreenRig& rig, std::vector<std::int32_t> args) {
    ModeContext ctx = rig.ctx();
    screen(rig).call_with_args(args, ctx);
}

InputSnapshot typed(std::string text, std::vector<std::uint8_t> pressed = {}) {
    InputSnapshot in = keys(std::move(pressed));
    in.text = std::move(text);
    return in;
}

StepResult with_sound(std::uint8_t sound) {
    StepResult r = StepResult::stay(true);
    r.system_sound = sound;
    return r;
}

std::string decoded(const Bytes& sjis) { return encoding::decode_with(TextEncoding::ShiftJis, sjis); }

TEST(KanjiInput, ComposingConvertingAndCommitting) {
    KanjiInputMode s;
    s.conversion_table().conversion_table["かん"] = {"漢", "缶"};
    // Convert with nothing composed and no candidates does nothing.
    s.convert();
    EXPECT_TRUE(s.candidate().empty());

    s.add_char(U'か');
    s.add_char(U'ん');
    s.convert();
    EXPECT_EQ(s.candidate(), "漢");
    EXPECT_TRUE(s.composing().empty());
    s.convert();
    EXPECT_EQ(s.candidate(), "缶") << "converting again moves through the list";
    s.convert();
    EXPECT_EQ(s.candidate(), "漢");
    // A character typed while a candidate shows commits it first.
    s.add_char(U'じ');
    EXPECT_EQ(s.committed(), "漢");
    EXPECT_EQ(s.composing(), "じ");
    // Without a table entry the composing text is its own single candidate.
    s.convert();
    EXPECT_EQ(s.candidate(), "じ");
    s.convert();
    EXPECT_EQ(s.candidate(), "じ");
    // Backspace right after a conversion drops the whole candidate.
    s.add_char(U'a');
    s.add_char(U'b');
    s.convert();
    EXPECT_EQ(s.candidate(), "ab");
    s.backspace();
    EXPECT_TRUE(s.candidate().empty());
    EXPECT_EQ(s.committed(), "漢じ");
    s.add_char(U'x');
    s.backspace();
    EXPECT_TRUE(s.composing().empty());
    s.backspace();
    EXPECT_EQ(s.committed(), "漢") << "then committed characters go one by one";

    // Sixteen characters in all: the seventeenth is ignored.
    KanjiInputMode full;
    for (int i = 0; i < 17; ++i) full.add_char(U'あ' + static_cast<char32_t>(i));
    EXPECT_EQ(full.char_count(), 16u);
    EXPECT_EQ(full.composing().substr(full.composing().size() - 3), "け") << "U+3042 + 15 is the last one";
}

TEST(KanjiInput, HostTextKeysAndClicks) {
    ScreenRig rig;
    rig.build();
    KanjiInputMode& s = screen(rig);
    s.set_called_from_script(true);
    enter(rig);
    // A newline and a number sign are dropped; the frame's keys are not looked at.
    EXPECT_EQ(step(rig, typed("a\n#b", {kEnter})), StepResult::stay(true));
    EXPECT_EQ(s.composing(), "ab");
    // Enter commits the composition, Enter again finishes.
    EXPECT_EQ(step(rig, keys({kEnter})), with_sound(0));
    EXPECT_EQ(s.committed(), "ab");
    // Esc with text removes a character (cancel sound).
    EXPECT_EQ(step(rig, keys({kEsc})), with_sound(1));
    EXPECT_EQ(s.committed(), "a");
    // A click on a cell of the hiragana table adds its character: cell 12 is in row 1, column 2.
    EXPECT_EQ(step(rig, left_click(80 + 2 * 48 + 5, 170 + 42 + 5)), with_sound(0));
    EXPECT_EQ(s.composing(), "す");
    EXPECT_EQ(s.table_cursor(), 12u);
    // The gap between cells is no cell.
    EXPECT_EQ(step(rig, left_click(80 + 44 + 1, 175)), StepResult::stay(true));
    // Tab moves to the katakana table, left wraps to its last cell.
    EXPECT_EQ(step(rig, keys({kTab})), with_sound(2));
    EXPECT_EQ(step(rig, keys({kLeft})), with_sound(2));
    EXPECT_EQ(s.table_number(), 1);
    EXPECT_EQ(s.table_cursor(), 49u);
    step(rig, left_click(85, 175));
    EXPECT_EQ(s.composing(), "すア");
    // Shift converts; the Commit button commits.
    EXPECT_EQ(step(rig, keys({kShift})), with_sound(2));
    EXPECT_EQ(s.candidate(), "すア");
    EXPECT_EQ(step(rig, left_click(220, 420)), with_sound(0));
    EXPECT_EQ(s.committed(), "aすア");
    // Done stores the text in user string 0 (no call made) and resumes the script.
    StepResult done = step(rig, left_click(350, 420));
    EXPECT_EQ(done.code, StepCode::ResumeScript);
    EXPECT_EQ(done.system_sound, 0);
    EXPECT_EQ(decoded(rig.engine->content().replace_strings.user_string(0)), "aすア");

    // The next entry starts empty on the table shown last.
    enter(rig);
    EXPECT_EQ(s.char_count(), 0u);
    EXPECT_EQ(s.table_number(), 1);
    // Backing out of an empty screen leaves and stores nothing.
    const std::uint64_t revision = rig.engine->content().replace_strings.revision();
    StepResult out = step(rig, right_click());
    EXPECT_EQ(out.code, StepCode::ResumeScript);
    EXPECT_EQ(out.system_sound, 1);
    EXPECT_EQ(rig.engine->content().replace_strings.revision(), revision);
}

TEST(KanjiInput, TargetKindsDecideWhereTheTextGoes) {
    const std::string text = "\xE7\x8C\xAB";  // 猫
    const struct {
        std::vector<std::int32_t> args;
        bool user3, system3, system_data3, family, given;
    } cases[] = {
        {{3, 0}, true, false, false, false, false},
        {{3, 1}, false, true, true, false, false},
        {{3, 2}, false, false, false, true, false},
        {{3, 3}, false, false, false, false, true},
        {{3, 7}, false, false, false, false, false},
        {{-2, 1}, false, false, false, false, false},  // a negative index keeps slot 0
    };
    for (const auto& c : cases) {
        ScreenRig rig;
        rig.build();
        call(rig, c.args);
        enter(rig);
        step(rig, typed(text));
        step(rig, keys({kEnter}));
        EXPECT_EQ(step(rig, keys({kEnter})).code, StepCode::ChangeMode);
        const ReplaceStrings& strings = rig.engine->content().replace_strings;
        const std::string args = ::testing::PrintToString(c.args);
        EXPECT_EQ(decoded(strings.user_string(3)) == text, c.user3) << args;
        EXPECT_EQ(decoded(strings.system_string(3)) == text, c.system3) << args;
        EXPECT_EQ(rig.system().replace_strings[3] == text, c.system_data3) << args;
        EXPECT_EQ(rig.system().family_name() == text && decoded(strings.family_name()) == text, c.family) << args;
        EXPECT_EQ(rig.system().given_name() == text && decoded(strings.given_name()) == text, c.given) << args;
        if (c.args[0] < 0) {
            EXPECT_EQ(rig.system().replace_strings[0], text) << "slot 0, system string";
        }
    }
}

}  // namespace
}  // namespace corvale
