// The message window step by step: typing, clicks, skipping, hiding, the system keys, automatic
// advance, draw waits, continuations, speaker names and read bits.

#include <gtest/gtest.h>

#include "corvale/audio/mixer.hpp"
#include "corvale/engine/content_lists.hpp"
#include "modes/core_modes/shared.hpp"
#include "screen_rig.hpp"

namespace corvale {
namespace {

using testing::held;
using testing::keys;
using testing::left_click;
using testing::right_click;
using testing::ScreenRig;
using testing::wheel;

constexpr std::uint8_t kEnter = 13, kSpace = 32, kCtrl = 17;

// A second of silence on a voice channel, playing.
void play_voice(VoicePlayer& voice, std::int32_t channel, bool loop) {
    DecodedSound sound;
    sound.samples.assign(88200, 0);
    // A fatal assertion leaves only this helper, so after a failed set_sound the channel never
    // starts but the calling test goes on.
    ASSERT_TRUE(voice.set_sound(channel, "v" + std::to_string(channel), std::move(sound)).has_value());
    voice.start(channel, loop, 0);
}

struct MessageRig : ScreenRig {
    MessageRig() { build(); }
    PrintMessageMode& message() { return core().print_message; }
    // The kind comes last here and first in start_message. The tests below use 0 for a message
    // with the window on, 1 for one with it off and 2 for a continuation of the text already
    // shown.
    void start(const std::string& text, std::int32_t number = 0, std::uint8_t kind = 0) {
        ModeContext c = ctx();
        message().start_message(kind, text, number, c);
    }
    // One call is one frame, by default with no input. The result is only handed back: nothing
    // here acts on a ResumeScript or ChangeMode, so a test can go on stepping or start another
    // message on the same rig.
    StepResult step(InputSnapshot input = {}) {
        ModeContext c = ctx(std::move(input));
        return message().step(c);
    }
};

TEST(MessageScreen, TypesByTheMessageSpeed) {
    struct Case {
        std::int32_t speed;
        std::vector<std::size_t> revealed;  // after each step, up to the complete text
    };
    // Speeds 0 to 3 reveal 1, 2, 4 and 8 characters a step, and the last step is cut at the length
    // of the text: at speed 2 the ten characters go 4, 8, 10 and not 12.
    const Case cases[] = {
        {0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {1, {2, 4, 6, 8, 10}},
        {2, {4, 8, 10}},
        {3, {8, 10}},
        {-1, {10}},  // any other value: the whole text in one step
    };
    for (const Case& c : cases) {
        MessageRig r;
        r.system().settings.message_speed = c.speed;
        r.start("0123456789");
        // Starting reveals nothing at these speeds, not even at -1; the first characters come with
        // the first step.
        EXPECT_EQ(r.message().revealed_chars(), 0u) << c.speed;
        for (std::size_t i = 0; i < c.revealed.size(); ++i) {
            EXPECT_EQ(r.step().code, StepCode::Stay);
            EXPECT_EQ(r.message().revealed_chars(), c.revealed[i]) << c.speed << " step " << i;
            // Complete must turn true on the very step that reaches the last character, neither
            // earlier nor one step later.
            EXPECT_EQ(r.message().text_complete(), i + 1 == c.revealed.size()) << c.speed << " step " << i;
        }
    }
}

TEST(MessageScreen, CountsCharactersNotBytes) {
    MessageRig r;
    r.start("\u3042\u3044\u3046x");  // three 3-byte characters and one byte
    // A byte count would give 10 here, and typing by bytes could stop in the middle of a
    // character.
    EXPECT_EQ(r.message().total_chars(), 4u);
}

TEST(MessageScreen, ShownWholeAtOnce) {
    struct Case {
        const char* what;
        std::int32_t speed;
        bool host_skip;
        const char* text;
    };
    // Speed 2 would normally need two steps for six characters, so in the second row it is the
    // flag alone that completes the text.
    for (const Case& c : {Case{"speed 4", 4, false, "abcdef"}, Case{"host skip", 2, true, "abcdef"},
                          Case{"empty text", 2, false, ""}}) {
        MessageRig r;
        r.system().settings.message_speed = c.speed;
        r.story().flags[StoryState::kHostSkip] = c.host_skip ? 1 : 0;
        r.start(c.text);
        // No step has run yet. This is what sets speed 4 apart from speed -1, which still needs
        // one step to show the whole text.
        EXPECT_TRUE(r.message().text_complete()) << c.what;
    }
    MessageRig empty;
    empty.start("");
    // An empty text has nothing left to reveal, so the first click already counts as the one that
    // finishes the message.
    EXPECT_EQ(empty.step(left_click()).code, StepCode::ResumeScript) << "a click on an empty message resumes";
}

// A click has two meanings: while the text is still typing it only completes it, and once the text
// is complete it hands control back to the script. Enter and the wheel turned down act as the same
// click.
TEST(MessageScreen, AClickRevealsThenResumes) {
    MessageRig r;
    r.start("a longer line of text");
    r.step();
    EXPECT_EQ(r.step(left_click()).code, StepCode::Stay);
    EXPECT_TRUE(r.message().text_complete());
    EXPECT_EQ(r.step(keys({kEnter})).code, StepCode::ResumeScript);
    r.start("again");
    EXPECT_EQ(r.step(wheel(-1)).code, StepCode::Stay) << "wheel down counts as a click";
    EXPECT_TRUE(r.message().text_complete());
    // The text is complete at this point, so without the refusal this click would resume the
    // script.
    r.story().cannot_click = 1;
    EXPECT_EQ(r.step(left_click()).code, StepCode::Stay) << "clicks refused";
}

TEST(MessageScreen, CtrlSkipsReadMessagesOrAllWithSkipAll) {
    struct Case {
        bool read;
        std::int32_t skip_all;
        std::int32_t cannot_skip;
        bool skipped;
    };
    // Ctrl passes a message that is read, or any message when skip_all is set. The last row meets
    // both conditions and still stays, because cannot_skip overrules them.
    for (const Case& c : {Case{false, 0, 0, false}, Case{true, 0, 0, true}, Case{false, 1, 0, true},
                          Case{true, 1, 1, false}}) {
        MessageRig r;
        r.system().settings.skip_mode = c.skip_all;
        r.story().cannot_skip = c.cannot_skip;
        // The read bits form a table: the first script number picks the row and the message number
        // the column, here row 3 and column 17.
        r.story().script_numbers[0] = 3;
        if (c.read) core_modes::set_message_read_bit(r.system(), 3, 17);
        r.start("unread or read", 17);
        const StepResult result = r.step(held({kCtrl}));
        EXPECT_EQ(result.code == StepCode::ResumeScript, c.skipped) << c.read << c.skip_all << c.cannot_skip;
        if (c.skipped) {
            // Skipping marks the message as read too. The third case shows it, since its bit was
            // not set beforehand.
            EXPECT_TRUE(core_modes::message_read_bit(r.system(), 3, 17));
        }
    }
}

TEST(MessageScreen, FinishingMarksReadStopsVoicesOnlyInRange) {
    MessageRig r;
    r.story().script_numbers[0] = 2;
    // At speed 4 the text is complete on start, so a single click finishes each message in this
    // test.
    r.system().settings.message_speed = 4;
    VoicePlayer& voice = r.engine->mixer().voice;
    play_voice(voice, 0, false);
    play_voice(voice, 1, true);
    // 4095 is the last valid column of a row; 4096 is tried further down and must leave no mark.
    r.start("done", 4095);
    EXPECT_EQ(r.step(left_click()).code, StepCode::ResumeScript);
    EXPECT_TRUE(core_modes::message_read_bit(r.system(), 2, 4095));
    // Two voices were playing. Finishing the message stopped the one on channel 0 and left the
    // loop on channel 1.
    EXPECT_EQ(voice.playing_count(), 1u) << "a looping voice plays on";

    r.system().flag2_head[1] = 1;  // voices continue past the click
    play_voice(voice, 0, false);
    r.start("kept");
    r.step(left_click());
    // The loop from before and the restarted voice on channel 0: with the flag set, the click
    // stops neither.
    EXPECT_EQ(voice.playing_count(), 2u);

    const std::vector<std::int32_t> before = r.system().mes_flag;
    // Rows run from 0 to 63 and columns from 0 to 4095. The pairs step just past an end or far
    // outside it; UINT64_MAX would turn into -1 if the row were narrowed to a signed number before
    // the range check.
    for (auto [row, number] : {std::pair<std::uint64_t, std::int32_t>{2, 4096}, {2, -1}, {64, 0}, {UINT64_MAX, 0}}) {
        r.story().script_numbers[0] = row;
        r.start("out of range", number);
        // A number without a read bit is no error: the message still finishes in the usual way.
        EXPECT_EQ(r.step(left_click()).code, StepCode::ResumeScript);
    }
    // Comparing the whole table also catches a bit that lands in a neighbouring row instead of the
    // one asked for.
    EXPECT_EQ(r.system().mes_flag, before) << "no bit outside the rows and columns";
}

TEST(MessageScreen, SpaceHidesAndAClickOnlyShowsAgain) {
    MessageRig r;
    r.start("shown");
    EXPECT_EQ(r.step(keys({kSpace})).code, StepCode::Stay);
    EXPECT_TRUE(r.message().hidden());
    // The click that brings the window back is used up by doing so. The same right click one step
    // later opens the system menu.
    const StepResult shown = r.step(right_click());
    EXPECT_EQ(shown.code, StepCode::Stay) << "no system menu while hidden";
    EXPECT_FALSE(r.message().hidden());
    EXPECT_EQ(r.step(right_click()).target.mode, mode_numbers::kSystemMenu);

    // The flag blocks both ways out of the message tried here: hiding with space and opening the
    // menu with a right click.
    r.story().option_off = 1;
    EXPECT_EQ(r.step(keys({kSpace})).code, StepCode::Stay);
    EXPECT_FALSE(r.message().hidden()) << "options off: space does nothing";
    EXPECT_EQ(r.step(right_click()).code, StepCode::Stay);
}

TEST(MessageScreen, SystemKeysOpenTheirScreens) {
    struct Case {
        InputSnapshot input;
        std::int32_t mode;
    };
    // Only the wheel turned up opens the backlog, as turning it down is a click. With L and S
    // pressed in the same frame, saving wins over loading.
    const Case cases[] = {
        {keys({'M'}), mode_numbers::kSystemMenu}, {wheel(1), mode_numbers::kBacklog},
        {keys({'S'}), mode_numbers::kSave},       {keys({'L', 'S'}), mode_numbers::kSave},
        {keys({'L'}), mode_numbers::kLoad},       {keys({'C'}), mode_numbers::kConfig},
    };
    for (const Case& c : cases) {
        MessageRig r;
        r.start("keys");
        const StepResult result = r.step(c.input);
        EXPECT_EQ(result.code, StepCode::ChangeMode) << c.mode;
        EXPECT_EQ(result.target.mode, c.mode);
        // The message screen asks for no sound itself when it opens another screen.
        EXPECT_EQ(result.system_sound, kNoSystemSound);
    }
    MessageRig r;
    r.start("auto");
    // The A key flips the stored setting and leaves the message where it is.
    r.step(keys({'A'}));
    EXPECT_EQ(r.system().settings.auto_read, 1);
    r.step(keys({'A'}));
    EXPECT_EQ(r.system().settings.auto_read, 0);
}

TEST(MessageScreen, AutoAdvanceWaitsBySpeedAndHoldsWhileAVoicePlays) {
    struct Case {
        std::int32_t speed;
        int frames;
    };
    // The waits fit half of 100 minus the speed, but never less than 5 frames: speed 50 gives 25,
    // speed 90 gives 5, and 100 or the out-of-range 250 stay at 5.
    for (const Case& c : {Case{0, 50}, Case{50, 25}, Case{90, 5}, Case{100, 5}, Case{250, 5}}) {
        MessageRig r;
        r.system().settings.message_speed = 4;
        r.system().settings.auto_read = 1;
        r.system().settings.auto_speed = c.speed;
        r.start("auto");
        play_voice(r.engine->mixer().voice, 5, false);
        // A hundred frames are twice the longest wait in the table, so it is the voice that holds
        // the message and not a wait still running.
        for (int i = 0; i < 100; ++i) ASSERT_EQ(r.step().code, StepCode::Stay) << "held while the voice plays";
        r.engine->mixer().voice.stop(5, 0);
        // The full wait still lies ahead once the voice has stopped; frames spent under the voice
        // do not count towards it. The message stays for all but the last frame and resumes on
        // that one.
        for (int i = 1; i < c.frames; ++i) ASSERT_EQ(r.step().code, StepCode::Stay) << c.speed << " frame " << i;
        EXPECT_EQ(r.step().code, StepCode::ResumeScript) << c.speed;
    }
    MessageRig off;
    off.system().settings.message_speed = 4;
    off.start("no auto");
    // Four times the longest wait passes, which shows that a complete message without auto mode
    // waits for input.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(off.step().code, StepCode::Stay);
    // A value of 3 means the third step from here resumes.
    off.story().auto_message = 3;  // the script's own wait needs no auto mode
    off.step();
    off.step();
    EXPECT_EQ(off.step().code, StepCode::ResumeScript);
}

TEST(MessageScreen, DrawWaits) {
    MessageRig r;
    // A draw wait needs no text and no context. It turns the message window into the draw mode,
    // which the number reports until the next message starts.
    r.message().start_draw(3);
    EXPECT_EQ(r.message().number().mode, mode_numbers::kDraw);
    EXPECT_EQ(r.step().code, StepCode::Stay);
    EXPECT_EQ(r.step().code, StepCode::Stay);
    // The wait counts the resuming step itself: 3 frames are two steps that stay and a third that
    // resumes.
    EXPECT_EQ(r.step().code, StepCode::ResumeScript);
    // A wait of 0 still takes one step, just like a wait of 1, because the script can only be
    // resumed from a step.
    for (std::int32_t frames : {0, 1}) {
        r.message().start_draw(frames);
        EXPECT_EQ(r.step().code, StepCode::ResumeScript) << frames;
    }
    r.message().start_draw(50);
    EXPECT_EQ(r.step(left_click()).code, StepCode::ResumeScript) << "a click ends the wait";
    r.message().start_draw(50);
    r.story().flags[StoryState::kSkipOn] = 1;
    r.story().flags[StoryState::kSkipping] = 1;
    EXPECT_EQ(r.step().code, StepCode::ResumeScript) << "skipping ends the wait";
    r.start("next");
    EXPECT_EQ(r.message().number().mode, mode_numbers::kPrintMessage);
}

TEST(MessageScreen, ContinuationsJoinLinesAndRetype) {
    MessageRig r;
    r.start("", 0, 2);
    // The line break is put between two parts only when there is a part before it, so an empty
    // first part adds none to "one" either.
    EXPECT_EQ(r.message().message_text(), "") << "no leading line break on an empty text";
    r.start("one", 0, 2);
    EXPECT_EQ(r.message().message_text(), "one");
    r.step(left_click());
    r.start("two", 0, 2);
    EXPECT_EQ(r.message().message_text(), "one\ntwo");
    // The part that was already readable is typed again along with the new one, so the count
    // starts from 0 and not from the length of "one".
    EXPECT_EQ(r.message().revealed_chars(), 0u) << "types the whole text again";
    const auto& entries = r.engine->backlog().entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().text, "two") << "the backlog gets the new part alone";

    // Kind 1 clears the window flag and kind 0 sets it again, so a script can show a message with
    // the window off and needs no separate step to bring it back.
    r.start("window off", 0, 1);
    EXPECT_EQ(r.story().flags[StoryState::kWindowShown], 0);
    r.start("window on", 0, 0);
    EXPECT_EQ(r.story().flags[StoryState::kWindowShown], 1);
}

TEST(MessageScreen, CountdownsFallToZero) {
    MessageRig r;
    r.story().message_countdowns = {2, 1, 0, 255};
    r.start("one");
    // The counts drop once per started message, without any step. A count of 0 stays there; as an
    // unsigned byte it would otherwise wrap to 255.
    EXPECT_EQ(r.story().message_countdowns, (std::array<std::uint8_t, 4>{1, 0, 0, 254}));
}

TEST(MessageScreen, SpeakerNames) {
    struct Case {
        const char* text;
        const char* name;  // null: no name
    };
    // A first line is a name when, trimmed, it is not empty, not too long and not ended by a full
    // stop, and the text after it opens with a bracket or quote. Length is counted in characters:
    // the sixteen three-byte ones, 48 bytes, pass, while the 19 single-byte ones do not. A listed
    // name needs neither the bracket nor the missing full stop.
    const Case cases[] = {
        {"Hero\r\n\u300CHello.\u300D", "Hero"},
        {"  Hero  \n(whispers)", "Hero"},
        {"Hero\n\"Quoted\"", "Hero"},
        {"Hero\nplain text", nullptr},
        {"Twenty characters!!\n\u300Cno\u300D", nullptr},
        {"\u3042\u3044\u3046\u3048\u304A\u3042\u3044\u3046\u3048\u304A\u3042\u3044\u3046\u3048\u304A\u3042\n\u300Csixteen\u300D",
         "\u3042\u3044\u3046\u3048\u304A\u3042\u3044\u3046\u3048\u304A\u3042\u3044\u3046\u3048\u304A\u3042"},
        {"It ends.\u3002\n\u300Cno\u300D", nullptr},
        {"Listed one.\u3002\nplain", "Listed one.\u3002"},  // in the character list: always a name
        {"Hero\n", nullptr},
        {"\n\u300Cbody\u300D", nullptr},
        {"no line break", nullptr},
    };
    MessageRig r;
    // The list entry has spaces around it and the text has none, so the match has to ignore them.
    r.message().character_names = {" Listed one.\u3002 "};
    for (const Case& c : cases) {
        const auto split = r.message().split_name(c.text);
        if (c.name == nullptr) {
            EXPECT_FALSE(split) << c.text;
        } else {
            ASSERT_TRUE(split) << c.text;
            EXPECT_EQ(split->name, c.name);
        }
    }
    // The body starts after the whole run of line-end characters, here a CR LF and a stray CR, so
    // none of them reaches the window.
    const auto split = r.message().split_name("Hero\r\n\r\u300CHi\u300D");
    ASSERT_TRUE(split);
    EXPECT_EQ(split->body, "\u300CHi\u300D");
}

TEST(MessageScreen, SettingsAndNamesAreReadOnce) {
    MessageRig r;
    // The files are written after the engine was built and still count, because they are read when
    // the first message starts.
    r.game.settings("init/printmessage.xtx", {{"fontSize", "99"}, {"nameFlag", "1"}, {"nextY", "5"}});
    r.game.settings("init/messageWindow.xtx", {{"printX", "10"}, {"sizeX", "0"}, {"namePrintX", "7"}});
    r.game.list("spt/charaname.xtx", {"Aki"});
    r.start("first");
    const auto& t = r.message().text_settings();
    // Values outside the allowed range are moved to its edge and not dropped: 99 becomes 64, the
    // line advance of 5 becomes 12, and the width of 0 below becomes 1.
    EXPECT_EQ(t.font_size, 64);
    EXPECT_EQ(t.next_y, 12);
    EXPECT_EQ(t.name_font_size, 64) << "defaults to the message size";
    EXPECT_TRUE(t.name_flag);
    // The top edge of 420 and the height of 150 are defaults, since the file names only the left
    // edge and the width.
    EXPECT_EQ(r.message().box(), (Rect{10, 420, 1, 150}));
    EXPECT_EQ(r.message().window().window_rect, (Rect{10, 420, 1, 150}));
    EXPECT_EQ(r.message().window().name_window_rect.x, 7);
    EXPECT_EQ(r.message().character_names, std::vector<std::string>{"Aki"});
    r.game.settings("init/printmessage.xtx", {{"fontSize", "12"}});
    r.start("second");
    EXPECT_EQ(r.message().text_settings().font_size, 64) << "not read again";
}

// The window keeps its laid-out texts between frames; a new text or changed replacement strings
// must still show on the next frame.
TEST(MessageScreen, ADrawnMessageFollowsItsTextAndReplacementStrings) {
    MessageRig r;
    // One step then shows the whole text, so frames differ through their content and not through
    // how far typing has got.
    r.system().settings.message_speed = -1;
    // The lambda returns a copy of the pixels; with a reference, each later draw would overwrite
    // the frame it is to be compared with.
    const auto frame = [&] {
        ModeContext c = r.ctx();
        r.message().draw(c);
        return r.engine->framebuffer().pixels;
    };
    r.start("Name: #L");
    r.step();
    const auto first = frame();
    EXPECT_EQ(frame(), first) << "an unchanged message draws the same";
    {
        ModeContext c = r.ctx();
        c.content.replace_strings.set_family_name("Orlo");
    }
    // Neither start nor step ran since the last frame, so the drawing itself has to notice the new
    // family name.
    const auto renamed = frame();
    EXPECT_NE(renamed, first) << "the family name is drawn anew";
    r.start("Name: #L!");
    r.step();
    EXPECT_NE(frame(), renamed) << "a new text is laid out anew";
}

}  // namespace
}  // namespace corvale
