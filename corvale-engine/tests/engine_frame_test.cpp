/*
 * Runs the engine one frame at a time against a fake host and checks what each frame leaves
 * behind: the current mode, the story state, the script position, the backlog, warnings, sounds
 * and the pixels handed over. Many tests start on a scripted external screen, queue a step result
 * on it, run a frame, and read how the engine acted on that result. Others switch screens by
 * calling change_mode directly, or queue keys and clicks on the platform, where a later frame
 * picks them up. Files a test needs are written to the game folder before the frame that reads
 * them.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "corvale/fixtures/audio_writer.hpp"
#include "engine_test_support.hpp"

namespace corvale {
namespace {

using fixtures::ScriptAssembler;
using testing::FakePlatform;
using testing::GameFolder;

// The external slot's screen: hands out queued step results and records its calls.
class ScriptedExternal final : public ExternalMode {
public:
    // The number is kept for each entry, so a test can tell one long stay on the screen from
    // leaving it and coming back.
    void enter(std::int32_t external, ModeContext&) override { entered.push_back(external); }
    // Pacing is kept before the queue is looked at, so a step with nothing queued can still hold
    // it. The skip count is noted on each step, whatever result follows.
    StepResult step(std::int32_t, ModeContext& ctx) override {
        if (keep_pacing) ctx.pacing.keep = true;
        skip_counts.push_back(ctx.pacing.skip_count);
        // With an empty queue the screen stays where it is, so a test may run more frames than it
        // queued results for.
        if (results.empty()) return StepResult::stay();
        // Copied before the pop, because front() returns a reference that pop_front() would leave
        // dangling.
        StepResult next = results.front();
        results.pop_front();
        return next;
    }
    void draw(std::int32_t, ModeContext&) override { ++draws; }
    void call_with_args(std::int32_t, std::span<const std::int32_t>, ModeContext&) override {}
    void apply_command(std::int32_t, std::int32_t, std::span<const std::int32_t>, ModeContext&) override {}

    std::deque<StepResult> results;
    std::vector<std::int32_t> entered;
    std::vector<std::int32_t> skip_counts;
    bool keep_pacing = false;
    int draws = 0;
};

// Members are destroyed in reverse order, so the engine goes before the platform and the game
// folder it was built with. `external` is a borrowed pointer: it is null until start_external()
// runs, and after that the engine's mode table owns the screen.
struct Harness {
    GameFolder game;
    FakePlatform platform;
    std::unique_ptr<Engine> engine;
    ScriptedExternal* external = nullptr;

    // Starts on the external slot (46, 60) so that the test decides every step result.
    void start_external() {
        // The argument 60 is the number the screen receives on entry and the one expected in mode
        // comparisons such as (46, 60).
        EngineConfig config = game.config();
        config.initial_mode = kExternalMode;
        config.initial_argument = 60;
        engine = game.build(config);
        // Messages whole at once: one click ends each.
        engine->system_data().settings.message_speed = 4;
        // The screen goes in after the engine is built but before any frame has run. The first
        // frame enters the initial mode, so the screen still sees that entry: a test that stays on
        // it finds exactly one 60 in `entered`.
        auto screen = std::make_unique<ScriptedExternal>();
        // The raw pointer has to be taken before the move below, which leaves `screen` null.
        external = screen.get();
        engine->modes().external = std::move(screen);
    }
    void start() { engine = game.build(); }
    // Each frame advances 16 ms. A value of true in the result means the engine asks to exit, and
    // an error means the frame failed; `last` marks the final frame of a tick.
    Result<bool> frame(bool last = true) { return engine->frame(16, platform, last); }
    // A failed ASSERT returns from this helper alone, so the calling test carries on after it. The
    // returned value is not looked at, so a test that cares about an exit request calls frame()
    // itself.
    void frames(int n) {
        for (int i = 0; i < n; ++i) ASSERT_TRUE(frame().has_value());
    }
};

// Prints the messages in order and then exits. Each print waits for the player, so with two
// messages the first click brings up the second, and the exit is reached by the click after that.
ScriptAssembler message_script(std::initializer_list<const char*> messages) {
    ScriptAssembler script;
    for (const char* text : messages) script.print(script.message(text), 0);
    script.exit();
    return script;
}

// The quit flag is acted on before the initial mode is entered, which is why the frame is neither
// counted nor presented and mode_entered() is still false.
TEST(EngineFrame, QuitInputEndsTheFrameBeforeAnything) {
    Harness h;
    h.start();
    InputSnapshot quit;
    quit.quit = true;
    h.platform.inputs.push_back(quit);
    auto result = h.frame();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(*result);
    EXPECT_EQ(h.engine->counters().frame_count, 0u);
    EXPECT_FALSE(h.engine->mode_entered());
    EXPECT_EQ(h.platform.presents, 0);
}

// Three frames with `last` false and one with it true: all four are counted and stepped, but there
// is a single draw and a single present.
TEST(EngineFrame, OnlyTheLastFrameOfATickDrawsAndPresents) {
    Harness h;
    h.start_external();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(h.frame(false).has_value());
    // Marked full by hand so that the check below means something: presenting has to clear the
    // mark.
    h.engine->framebuffer().dirty.set_full();
    ASSERT_TRUE(h.frame(true).has_value());
    EXPECT_EQ(h.engine->counters().frame_count, 4u);
    EXPECT_EQ(h.platform.presents, 1);
    EXPECT_EQ(h.external->draws, 1);
    EXPECT_EQ(h.platform.last_width, 64u);
    EXPECT_EQ(h.platform.last_height, 48u);
    EXPECT_EQ(h.platform.last_pixels.size(), 64u * 48u);
    EXPECT_FALSE(h.engine->framebuffer().dirty.is_full());
    EXPECT_EQ(h.external->entered, (std::vector<std::int32_t>{60}));
}

// A message waiting for a click draws the same picture every frame: such a frame is still
// presented (the host's frame sequence grows), but nothing is redrawn or handed on as changed.
// Every frame must equal the one a twin engine draws in full, through changes of everything the
// message window's picture depends on.
TEST(EngineFrame, AnIdleMessageIsPresentedEveryFrameWithoutARedraw) {
    // Each twin has its own folder, platform and engine, so nothing the first one caches can hide
    // a missed redraw in the second.
    struct Twin {
        GameFolder game;
        FakePlatform platform;
        std::unique_ptr<Engine> engine;
    };
    Twin idle, full;  // `full` is made to redraw everything every frame
    for (Twin* t : {&idle, &full}) {
        t->game.script("start", message_script({"Hello there"}));
        t->game.settings("init/nothing.xtx", {{"startupJumpScriptFlag", "1"}});
        t->game.settings("init/printmessage.xtx",
                         {{"fontSize", "10"}, {"printX", "8"}, {"printY", "70"}, {"nextY", "14"}});
        t->game.settings("init/messageWindow.xtx",
                         {{"printX", "4"}, {"printY", "64"}, {"sizeX", "150"}, {"sizeY", "50"}});
        // The default 64 by 48 screen would leave the message window outside the picture. At 160
        // by 120 it fits: it spans x from 4 to 154 and y from 64 to 114.
        EngineConfig config = t->game.config();
        config.initial_mode = mode_numbers::kNothing;
        config.width = 160;
        config.height = 120;
        t->engine = t->game.build(config);
    }
    int presents = 0;
    // Both engines get the same 16 ms, so typing and fades stay in step and their pixels can be
    // compared directly. Marking the full twin's framebuffer must come before its frame, since
    // that is what makes it redraw. The ASSERTs leave this lambda and not the test, and the trace
    // names the phase that failed.
    const auto frame = [&](const char* what) {
        SCOPED_TRACE(what);
        full.engine->framebuffer().mark_all_drawn();
        ASSERT_TRUE(idle.engine->frame(16, idle.platform, true).has_value());
        ASSERT_TRUE(full.engine->frame(16, full.platform, true).has_value());
        ASSERT_EQ(idle.platform.presents, ++presents);
        ASSERT_EQ(idle.platform.last_pixels, full.platform.last_pixels);
    };
    // Three frames in a row must match the twin while reporting no changed area. The frame right
    // after a change is run by the caller first, because that one is expected to report changes.
    const auto idle_frames = [&](const char* what) {
        for (int i = 0; i < 3; ++i) {
            frame(what);
            EXPECT_FALSE(idle.platform.last_whole) << what;
            EXPECT_EQ(idle.platform.last_changed_area, 0u) << what;
        }
    };
    // The limit of 60 keeps the test from looping forever if the text never completes; the ASSERT
    // after the loop then reports it.
    for (int i = 0; i < 60 && !(idle.engine->current_mode().mode == mode_numbers::kPrintMessage &&
                                 idle.engine->modes().core.print_message.text_complete());
         ++i)
        frame("typing the message");
    ASSERT_TRUE(idle.engine->modes().core.print_message.text_complete());
    // This frame may still change the picture, so it is compared with the twin but not required to
    // be idle.
    frame("the whole message");
    idle_frames("waiting for a click");

    // Multiplying by an odd constant and keeping 24 bits gives all 19200 pixels different values;
    // pixel 0 is 0 and pixel 1 is 0x3779B1. A region left stale or copied from the wrong place
    // therefore shows up in the comparison.
    Picture background = Picture::blank(160, 120);
    for (std::size_t i = 0; i < background.pixels.size(); ++i)
        background.pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFFu;
    // `apply` runs once on each twin, so both go through the same change before the next frame is
    // compared.
    struct Change {
        const char* what;
        std::function<void(Twin&)> apply;
    };
    // The order matters, since each change builds on the ones before it: the click needs the
    // window hidden by the space key, or it would end the message, and the in-place redraw needs
    // picture 3 already set on layer 0.
    const Change changes[] = {
        {"a larger text scale", [](Twin& t) { t.engine->text().set_text_scale(1.5f); }},
        {"a fainter window", [](Twin& t) { t.engine->system_data().settings.window_alpha = 40; }},
        {"space hides the window", [](Twin& t) { t.platform.press(32); }},
        {"a click shows it again", [](Twin& t) { t.platform.click(); }},
        {"a background picture",
         [&](Twin& t) {
             // The pixels are assigned directly, so the serial has to be raised by hand to mark
             // the picture as new.
             t.engine->effects().pictures[3] = background;
             ++t.engine->effects().picture_serial;
             t.engine->effects().set_layer_picture(0, 3);
         }},
        {"the background redrawn in place",
         [](Twin& t) {
             // The XOR changes every pixel while the slot, size and layer stay the same, so the
             // raised serial is the sole sign that the background is different.
             for (std::uint32_t& p : t.engine->effects().pictures[3].pixels) p ^= 0x00FF00u;
             ++t.engine->effects().picture_serial;
         }},
        {"the player's name replaced",
         [](Twin& t) { t.engine->content().replace_strings.set_family_name("Name"); }},
    };
    for (const Change& change : changes) {
        change.apply(idle);
        change.apply(full);
        frame(change.what);
        idle_frames(change.what);
    }
    // The click in the list was used up by showing the hidden window, so the message is still the
    // first one and still waiting.
    EXPECT_EQ(idle.engine->current_mode().mode, mode_numbers::kPrintMessage);
    EXPECT_EQ(idle.engine->message_text(), "Hello there");
}

// The folder holds no start script, yet the jump is no error: the frame succeeds and the message
// window opens with no program loaded.
TEST(EngineFrame, BootWithoutAStartScriptEndsOnTheMessageWindow) {
    Harness h;
    h.game.settings("init/nothing.xtx", {{"startupJumpScriptFlag", "1"}});
    EngineConfig config = h.game.config();
    config.initial_mode = mode_numbers::kNothing;
    h.engine = h.game.build(config);
    h.frames(1);  // the startup jump restarts; no start script and none loaded before
    EXPECT_EQ(h.engine->current_mode().mode, mode_numbers::kPrintMessage);
    EXPECT_FALSE(h.engine->story_vm().has_program());
}

TEST(EngineFrame, SampleGamePrintsItsMessageAndEndsOnAClick) {
    Harness h;
    h.game.script("start", message_script({"Hello"}));
    h.game.title_on_screen();
    h.start();
    // The default logo: 10 frames in, 20 kept, 10 out; the opening passes on at its first step
    // and the title waits on its menu, the first entry (a new game) under the cursor.
    h.frames(40);
    EXPECT_EQ(h.engine->current_mode().mode, mode_numbers::kOpening);
    h.frames(3);
    EXPECT_EQ(h.engine->current_mode().mode, mode_numbers::kTitle);
    // Enter picks the entry under the menu cursor. The new game, the script's first print and the
    // backlog entry all happen within this one frame.
    h.platform.press(13);
    h.frames(1);
    EXPECT_EQ(h.engine->current_mode().mode, mode_numbers::kPrintMessage);
    EXPECT_EQ(h.engine->message_text(), "Hello");
    ASSERT_EQ(h.engine->backlog().size(), 1u);
    EXPECT_EQ(h.engine->backlog().entries()[0].colour, 0xFFFFFFu);
    h.frames(3);  // types four characters a frame, then waits for the player
    EXPECT_TRUE(h.engine->modes().core.print_message.text_complete());
    EXPECT_EQ(h.engine->current_mode().mode, mode_numbers::kPrintMessage);
    // The click ends the message and the script runs on into its exit, which counts one end and
    // returns to the title in the same frame.
    h.platform.click();
    h.frames(1);
    EXPECT_EQ(h.engine->counters().end_count, 1u);
    EXPECT_EQ(h.engine->current_mode().mode, mode_numbers::kTitle);
    h.frames(5);
    EXPECT_EQ(h.engine->current_mode().mode, mode_numbers::kTitle) << "the title waits after the end";
    EXPECT_EQ(h.engine->counters().end_count, 1u);
}

// No screen is installed in the external slot here, so 46 has nothing to run, just like 19. One
// frame is enough to reach the title from either.
TEST(EngineFrame, ModesWithoutScreensGoToTheTitleInTheSameFrame) {
    for (std::int32_t mode : {kNoScreenMode, kExternalMode}) {
        Harness h;
        EngineConfig config = h.game.config();
        config.initial_mode = mode;
        h.engine = h.game.build(config);
        h.frames(1);
        EXPECT_EQ(h.engine->current_mode().mode, mode_numbers::kTitle) << mode;
        // 19 changes to the title (which remembers it); 46 returns to it (which does not).
        EXPECT_EQ(h.engine->modes().core.title.return_target().mode,
                  mode == kNoScreenMode ? kNoScreenMode : mode_numbers::kTitle);
    }
}

TEST(EngineFrame, ChangeModeSkipsSetReturnOnlyWhenASystemScreenGoesBack) {
    Harness h;
    h.start_external();
    // The save screen opened over the message window goes back to it without rewriting its
    // return target.
    h.engine->change_mode(ModeId{9, 0}, h.platform, false);
    // A target that none of the following changes would produce. Going back from the save screen
    // would store mode 5 if it rewrote the target, so finding 12 afterwards shows that it was left
    // alone.
    h.engine->modes().core.print_message.set_return(ModeId{12, 0});
    h.engine->change_mode(ModeId{5, 0}, h.platform, false);
    EXPECT_EQ(h.engine->modes().save_config.save.return_target(), (ModeId{9, 0}));
    h.platform.press(27);  // Esc leaves the save screen
    h.frames(1);
    EXPECT_EQ(h.engine->current_mode().mode, 9);
    EXPECT_EQ(h.engine->modes().core.print_message.return_target(), (ModeId{12, 0}));

    // The same result from a screen outside the system screens sets the return target.
    h.engine->change_mode(ModeId{kExternalMode, 60}, h.platform, false);
    h.external->results.push_back(StepResult::change_mode(ModeId{9, 0}));
    h.frames(1);
    EXPECT_EQ(h.engine->current_mode().mode, 9);
    EXPECT_EQ(h.engine->modes().core.print_message.return_target(), (ModeId{kExternalMode, 60}));
}

// The return target holds the argument as well as the mode. The slot is therefore entered a second
// time with 60, which `entered` shows as two equal numbers.
TEST(EngineFrame, ReturnGoesBackToTheExternalSlotWithItsNumber) {
    Harness h;
    h.start_external();
    h.external->results.push_back(StepResult::change_mode(ModeId{11, 0}));
    h.frames(1);
    EXPECT_EQ(h.engine->current_mode().mode, 11);
    h.platform.press(27);  // Esc leaves the configuration screen
    h.frames(1);
    EXPECT_EQ(h.engine->current_mode(), (ModeId{kExternalMode, 60}));
    EXPECT_EQ(h.external->entered, (std::vector<std::int32_t>{60, 60}));
}

// Neither failure ends the frame with an error: both frames succeed and the problem arrives as a
// warning. They differ in where the flow goes, since a failed load stays on the screen and a
// failed save moves on.
TEST(EngineFrame, FailedSaveAndLoadKeepTheFlowAndAreReported) {
    Harness h;
    h.start_external();
    h.external->results.push_back(StepResult::slot_action(StepCode::Load, 2));
    h.frames(1);
    EXPECT_EQ(h.engine->current_mode(), (ModeId{kExternalMode, 60}));
    // Taking the warnings also empties the list, so the second call below finds none.
    auto warnings = h.engine->take_frame_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].error.kind(), EngineError::Kind::NotFound);
    EXPECT_EQ(warnings[0].message(), "Failed to load slot 2: file not found: sav/data2.sav");
    EXPECT_TRUE(h.engine->take_frame_warnings().empty());

    // A failed save still returns to the return target (the title for the external slot). A
    // file where the "sav" folder should be makes the write fail.
    h.game.saves().write_file("sav", std::string_view("not a folder"));
    // Read before the attempt, so the final check compares against the count the failed save
    // started from.
    const std::int32_t counter = h.engine->system_data().save_counter();
    h.external->results.push_back(StepResult::slot_action(StepCode::Save, 7));
    h.frames(1);
    EXPECT_EQ(h.engine->current_mode().mode, mode_numbers::kTitle);
    warnings = h.engine->take_frame_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    // rfind with position 0 is a test for a prefix. The text after it describes the write error
    // and is left unchecked.
    EXPECT_EQ(warnings[0].message().rfind("Failed to save slot 7: ", 0), 0u) << warnings[0].message();
    EXPECT_EQ(h.engine->system_data().save_counter(), counter) << "a failed save counts nothing";
}

TEST(EngineFrame, RestartClearsTheStoryAndNewGameKeepsIt) {
    for (StepCode code : {StepCode::Restart, StepCode::NewGame}) {
        Harness h;
        h.game.script("start", message_script({"Again"}));
        h.start_external();
        Engine& e = *h.engine;
        // The values planted here differ from the cleared ones, so a reset can be seen: a restart
        // turns 42 into 0, the skip flag from 1 into 0 and script_value from 9 into -1, while a
        // new game leaves all three.
        e.vars().set(500, 42);
        e.backlog().add_message("old line", 0xFFFFFF, {});
        e.story().flags[StoryState::kHostSkip] = 1;
        e.story().flags[StoryState::kWindowShown] = 0;
        e.story().script_value = 9;
        h.external->results.push_back(StepResult::of(code));
        h.frames(1);
        EXPECT_EQ(e.current_mode().mode, mode_numbers::kPrintMessage);
        EXPECT_EQ(e.message_text(), "Again");
        const bool restart = code == StepCode::Restart;
        EXPECT_EQ(e.vars().get(500), restart ? 0 : 42);
        EXPECT_EQ(e.story().flags[StoryState::kHostSkip], restart ? 0 : 1);
        EXPECT_EQ(e.story().script_value, restart ? -1 : 9);
        // The new message is in the backlog either way; the old line survives only a new game.
        EXPECT_EQ(e.backlog().size(), restart ? 1u : 2u);
    }
}

// Restart and new game load the start script from its file: an edited file is read again (a
// writer who edits the script and restarts sees the edit), and once it is gone the program
// loaded before runs again from its start.
TEST(EngineFrame, RestartAndNewGameReadTheStartScriptAgainAndRerunTheLoadedOneWhenItIsGone) {
    for (StepCode code : {StepCode::Restart, StepCode::NewGame}) {
        SCOPED_TRACE(code == StepCode::Restart ? "restart" : "new game");
        Harness h;
        h.game.script("start", message_script({"First", "Second"}));
        h.start_external();
        // The step code comes from the external screen, but by now the message window is current,
        // so the slot is entered again first. The very first start below needs no such change,
        // because the engine begins there.
        const auto start_over = [&] {
            h.engine->change_mode(ModeId{kExternalMode, 60}, h.platform, false);
            h.external->results.push_back(StepResult::of(code));
            h.frames(1);
        };
        h.external->results.push_back(StepResult::of(code));
        h.frames(1);
        h.platform.click();
        h.frames(1);
        EXPECT_EQ(h.engine->message_text(), "Second");

        h.game.script("start", message_script({"Edited", "Edited again"}));
        start_over();
        EXPECT_EQ(h.engine->message_text(), "Edited");
        h.platform.click();
        h.frames(1);
        EXPECT_EQ(h.engine->message_text(), "Edited again");

        // The program loaded last is the edited one, so it is what runs again. Seeing "Edited"
        // rather than "Edited again" shows that it began at its first message and did not carry on
        // from where it stood.
        h.game.remove("spt/start.spt");
        start_over();
        EXPECT_EQ(h.engine->message_text(), "Edited");
        EXPECT_EQ(h.engine->script_name(), "start");
    }
}

TEST(EngineFrame, JumpToCaseWithoutAMatchRunsOn) {
    Harness h;
    h.game.script("start", message_script({"One", "Two"}));
    h.start_external();
    h.external->results.push_back(StepResult::of(StepCode::Restart));
    h.frames(1);
    EXPECT_EQ(h.engine->message_text(), "One");
    // Leaves the message without a click, so the script still stands just after the first print.
    // With no case 99 to jump to it carries on from there and prints "Two".
    h.engine->change_mode(ModeId{kExternalMode, 60}, h.platform, false);
    h.external->results.push_back(StepResult::jump_to_case(99));
    h.frames(1);
    EXPECT_EQ(h.engine->message_text(), "Two");
}

TEST(EngineFrame, ScriptFailureEndsTheFrameWithItsContext) {
    Harness h;
    ScriptAssembler script;
    script.print(script.message("Before"), 0);
    script.return_();  // RETURN without a SUB fails
    h.game.script("start", script);
    h.start_external();
    h.external->results.push_back(StepResult::of(StepCode::Restart));
    h.frames(1);
    // The first frame stopped at the message, so the script now stands on the RETURN, and resuming
    // it runs straight into the failure.
    h.engine->change_mode(ModeId{kExternalMode, 60}, h.platform, false);
    h.external->results.push_back(StepResult::of(StepCode::ResumeScript));
    auto result = h.frame();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), EngineError::Kind::Script);
    // External mode 46 appears in the text as custom with its argument. The match ends at "pc=",
    // so the test does not depend on where the assembler placed the instruction.
    EXPECT_NE(result.error().text().find(" [script=start mode=custom(60) pc="), std::string::npos)
        << result.error().text();
    EXPECT_NE(result.error().text().find(" disasm: "), std::string::npos);
    // The rest of the frame did not run.
    EXPECT_EQ(h.engine->counters().frame_count, 1u);
    EXPECT_EQ(h.platform.presents, 1);
}

// A quit asked for by a screen ends the frame as early as a quit from the input does, uncounted
// and not presented, but it also sends the host a Quit event.
TEST(EngineFrame, QuitResultRequestsTheExit) {
    Harness h;
    h.start_external();
    h.external->results.push_back(StepResult::of(StepCode::Quit));
    auto result = h.frame();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(*result);
    ASSERT_EQ(h.platform.events.size(), 1u);
    EXPECT_EQ(h.platform.events[0].kind, PlatformEvent::Kind::Quit);
    EXPECT_EQ(h.engine->counters().frame_count, 0u);
    EXPECT_EQ(h.platform.presents, 0);
}

TEST(EngineFrame, SystemSoundsPlayOnlyWithTheirSwitchesOn) {
    Harness h;
    h.game.list("yub/systemse.xtx", {"click"});
    const std::vector<std::int16_t> click(64, 1000);
    h.game.write("vaw/click.vaw", fixtures::pcm16_vaw(click, 1, 22050));
    h.start_external();
    StepResult with_sound = StepResult::stay();
    with_sound.system_sound = 0;
    // A reference to the mixer's live state, so the checks below see each frame's effect without
    // fetching it again.
    const SystemSounds& sounds = h.engine->mixer().system_sounds;
    h.engine->mixer().switches[Mixer::kSystem] = false;
    h.external->results.push_back(with_sound);
    h.frames(1);
    EXPECT_FALSE(sounds.channels[0].playing || sounds.channels[1].playing);
    h.engine->mixer().switches[Mixer::kSystem] = true;
    // The queue stores a copy, so changing `with_sound` on the next line does not alter the result
    // already queued. The first of the two frames plays sound 0 and the second asks for sound 5.
    h.external->results.push_back(with_sound);
    with_sound.system_sound = 5;  // no such sound: dropped, the click goes on
    h.external->results.push_back(with_sound);
    h.frames(2);
    // The sound that played went to channel 1. Had the request for sound 5 been treated as a real
    // one, it would have moved `current` on or stopped that channel.
    EXPECT_EQ(sounds.current, 1u);
    EXPECT_TRUE(sounds.channels[1].playing);
    EXPECT_FALSE(sounds.channels[0].playing);
}

// While the screen keeps pacing on each step, the skip count climbs 1, 2, 3 and then holds at 3.
// The first frame without a keep drops both the count and the accumulated time to 0, and `keep`
// reads true again once that frame is over.
TEST(EngineFrame, FramePacingCatchesUpWhileAScreenKeepsIt) {
    Harness h;
    h.start_external();
    h.engine->story().frame_times[1] = 1;
    h.external->keep_pacing = true;
    h.frames(5);
    EXPECT_EQ(h.external->skip_counts, (std::vector<std::int32_t>{1, 2, 3, 3, 3}));
    h.external->keep_pacing = false;
    h.frames(1);
    EXPECT_EQ(h.engine->pacing().skip_count, 0);
    EXPECT_EQ(h.engine->pacing().accumulated_ms, 0);
    EXPECT_TRUE(h.engine->pacing().keep);
}

// The same call gives 0 on a fresh control and 1 once `keep` is set. A keep set before begin_frame
// does not last until end_frame, so it has to be set between the two for the accumulated time to
// survive.
TEST(FrameControl, StepTable) {
    FrameControl pacing;
    pacing.begin_frame(16, 10);  // below one unit
    EXPECT_EQ(pacing.skip_count, 0);
    pacing.keep = true;
    pacing.begin_frame(16, 10);
    EXPECT_EQ(pacing.skip_count, 1);
    pacing.end_frame();  // nobody kept it
    EXPECT_EQ(pacing.accumulated_ms, 0);
    EXPECT_EQ(pacing.skip_count, 0);
}

// Layer 0 counts 1, then 2, and reaching its total raises layer_finished. The flag is cleared by
// hand afterwards to show that a layer resting at its total does not raise it again. Layer 1 has a
// total but is not enabled, so it stays at 0.
TEST(EngineFrame, EffectCountersStopAtTheirLength) {
    Harness h;
    h.start_external();
    EffectStack& fx = h.engine->effects();
    fx.layers[0].enabled = true;
    fx.layers[0].total = 2;
    fx.layers[1].total = 5;  // not enabled
    h.frames(1);
    EXPECT_EQ(fx.layers[0].count, 1);
    EXPECT_FALSE(fx.layer_finished);
    h.frames(1);
    EXPECT_EQ(fx.layers[0].count, 2);
    EXPECT_TRUE(fx.layer_finished);
    fx.layer_finished = false;
    h.frames(2);
    EXPECT_EQ(fx.layers[0].count, 2);
    EXPECT_FALSE(fx.layer_finished);
    EXPECT_EQ(fx.layers[1].count, 0);
}

TEST(EngineFrame, PointerReachesCursorAndEffects) {
    Harness h;
    h.start_external();
    InputSnapshot input;
    // Two different values, so that swapped coordinates would be noticed.
    input.pointer_x = 17;
    input.pointer_y = 23;
    h.platform.inputs.push_back(input);
    h.frames(1);
    EXPECT_EQ(h.engine->effects().pointer_x, 17);
    EXPECT_EQ(h.engine->effects().pointer_y, 23);
    EXPECT_EQ(h.engine->cursor().x, 17);
    EXPECT_EQ(h.engine->input().pointer_y, 23);
}

// A screen opened by the script's user command resumes the script when it ends; opened later
// from anywhere else, the same screen goes back to its return target instead.
TEST(EngineFrame, CalledFromScriptHoldsOnlyForTheEntryTheScriptMade) {
    Harness h;
    ScriptAssembler script;
    script.usercmd(0, {});  // command 0 opens "selectplace" (20)
    script.print(script.message("After the place"), 0);
    script.exit();
    h.game.script("start", script);
    h.start_external();
    h.external->results.push_back(StepResult::of(StepCode::Restart));
    h.frames(1);
    EXPECT_EQ(h.engine->current_mode().mode, 20);
    EXPECT_TRUE(h.engine->modes().adventure.select_place.base().called_from_script);
    h.platform.press(27);  // backing out: the script resumes
    h.frames(1);
    EXPECT_EQ(h.engine->message_text(), "After the place");
    EXPECT_EQ(h.engine->current_mode().mode, mode_numbers::kPrintMessage);

    // The message is left without a click, so the script stands just before its exit. If the
    // second visit wrongly resumed it, the exit would run and end_count would become 1.
    h.engine->change_mode(ModeId{kExternalMode, 60}, h.platform, false);
    h.external->results.push_back(StepResult::change_mode(ModeId{20, 0}));
    h.frames(1);
    EXPECT_EQ(h.engine->current_mode().mode, 20);
    EXPECT_FALSE(h.engine->modes().adventure.select_place.base().called_from_script);
    // Taken before Esc, so an equal position afterwards proves that closing the screen ran no
    // instruction.
    const std::uint64_t position = h.engine->story_vm().pc();
    h.platform.press(27);
    h.frames(1);
    EXPECT_EQ(h.engine->current_mode(), (ModeId{kExternalMode, 60}));
    EXPECT_EQ(h.engine->story_vm().pc(), position);
    EXPECT_EQ(h.engine->counters().end_count, 0u);
}

// A command number that opens no screen is passed over within the same frame, and the message
// after it is already showing.
TEST(EngineFrame, UnknownUserCommandContinuesTheScript) {
    Harness h;
    ScriptAssembler script;
    script.usercmd(77, {});
    script.print(script.message("Still here"), 0);
    script.exit();
    h.game.script("start", script);
    h.start_external();
    h.external->results.push_back(StepResult::of(StepCode::Restart));
    h.frames(1);
    EXPECT_EQ(h.engine->message_text(), "Still here");
}

}  // namespace
}  // namespace corvale

namespace corvale {
namespace {

// Follows 9 to 12 to 5 to 12 to 9. The snapshot is taken on leaving the story screen, kept while
// moving between system screens, and put back and dropped on return to mode 9.
TEST(ModeChange, SystemScreensKeepTheStoryScreenBehindThem) {
    Harness h;
    h.start_external();
    Engine& e = *h.engine;
    e.change_mode(ModeId{9, 0}, h.platform, false);
    e.effects().layers[0].enabled = true;
    e.effects().layer_names[0] = "bg01";
    e.story().script_value = 5;
    e.change_mode(ModeId{12, 0}, h.platform, false);  // system menu over the message window
    ASSERT_TRUE(e.snapshot().has_value());
    EXPECT_EQ(e.snapshot()->mode.mode, 9);
    // Overwrites the live state after the snapshot was taken, as a menu's own picture would. The
    // final checks can then pass only if the old values were restored.
    e.effects().layers[0].enabled = false;
    e.effects().layer_names[0] = "menu";
    e.story().script_value = 1;
    e.change_mode(ModeId{5, 0}, h.platform, false);  // on to the save screen: same snapshot
    e.change_mode(ModeId{12, 0}, h.platform, false);
    e.change_mode(ModeId{9, 0}, h.platform, false);
    EXPECT_FALSE(e.snapshot().has_value());
    EXPECT_TRUE(e.effects().layers[0].enabled);
    EXPECT_EQ(e.effects().layer_names[0], "bg01");
    EXPECT_EQ(e.story().script_value, 5);

    // To the title from a system screen drops it; to an adventure screen keeps none.
    e.change_mode(ModeId{12, 0}, h.platform, false);
    ASSERT_TRUE(e.snapshot().has_value());
    e.change_mode(ModeId{3, 0}, h.platform, false);
    EXPECT_FALSE(e.snapshot().has_value());
    e.change_mode(ModeId{9, 0}, h.platform, false);
    e.change_mode(ModeId{20, 0}, h.platform, false);
    EXPECT_FALSE(e.snapshot().has_value());
}

// Calls change_mode without running a frame, so the engine rests on 19 with its argument intact
// instead of going on to the title.
TEST(ModeChange, ChangingToModeNineteenEntersNothingButMarksEntered) {
    Harness h;
    h.start_external();
    h.engine->change_mode(ModeId{kNoScreenMode, 21}, h.platform, false);
    EXPECT_EQ(h.engine->current_mode(), (ModeId{kNoScreenMode, 21}));
    EXPECT_TRUE(h.engine->mode_entered());
}

TEST(ModeChange, ScreenMusicFollowsItsSettings) {
    Harness h;
    h.game.list("spt/bgmlist.xtx", {"op", "bgm01", "ed", "bgm02"});
    h.game.write("wgq/op.wgq", fixtures::pcm16_wav(std::vector<std::int16_t>(400, 500), 2, 22050));
    // bgmNumber counts from one and last_music from zero, so 1 is recorded as 0 and the 3 below as
    // 2. The four tokens in the list stand for two tracks, which puts index 2 past the end.
    h.game.settings("init/title.xtx", {{"bgmNumber", "1"}});
    h.game.settings("init/config.xtx", {{"bgmNumber", "3"}});
    h.start_external();
    Engine& e = *h.engine;
    e.change_mode(ModeId{3, 0}, h.platform, false);
    EXPECT_EQ(e.story().last_music, 0);
    EXPECT_TRUE(e.mixer().music.is_playing());
    // A track beyond the music list is recorded as current but starts nothing: what played goes on.
    e.change_mode(ModeId{11, 0}, h.platform, false);
    EXPECT_EQ(e.story().last_music, 2);
    EXPECT_EQ(e.mixer().music.active_player().playlist.text(), Bytes({'o', 'p'}));
}

}  // namespace
}  // namespace corvale

namespace corvale {
namespace {

// With a fade-out time of 5, the frame that takes Esc and the four after it stay on mode 20, and
// the sixth resumes the script. Without this setting, the same key resumes the script within one
// frame.
TEST(ScreenEnding, ScriptOpenedScreenFadesOutBeforeTheScriptResumes) {
    Harness h;
    h.game.settings("init/selectplace.xtx", {{"fadeOutTime", "5"}});
    ScriptAssembler script;
    script.usercmd(0, {});
    script.print(script.message("Back in the story"), 0);
    script.exit();
    h.game.script("start", script);
    h.start_external();
    h.external->results.push_back(StepResult::of(StepCode::Restart));
    h.frames(1);
    ASSERT_EQ(h.engine->current_mode().mode, 20);
    h.platform.press(27);
    for (int step = 0; step < 5; ++step) {  // the step backing out and the four after it
        h.frames(1);
        EXPECT_EQ(h.engine->current_mode().mode, 20) << step;
    }
    h.frames(1);
    EXPECT_EQ(h.engine->current_mode().mode, mode_numbers::kPrintMessage);
    EXPECT_EQ(h.engine->message_text(), "Back in the story");
}

}  // namespace
}  // namespace corvale
