// The story driven through the engine: boot and logo into the script, messages, a choice, script
// calls, background scripts and the engine-state document at each step.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>

#include "corvale/engine/engine_state.hpp"
#include "corvale/engine/picture_path.hpp"
#include "engine_test_support.hpp"

namespace corvale {
namespace {

using fixtures::ScriptAssembler;
using nlohmann::json;
using testing::FakePlatform;
using testing::GameFolder;

// Assembled scripts run through an `Engine` on a fake platform, and the tests check the message,
// mode, script stack and state document between frames. `Story` ties the parts together: scripts
// and settings are written first, `boot` builds the engine, then `frames`, `click` and `drive`
// move it on. `drive` switches to the `StepDriver` that `boot` put in the external slot and queues
// one step result, so a test can hand the engine an outcome without working a real screen. The
// script cache and picture path tests call their code directly, without a `Story`.
constexpr std::uint32_t kDebugCall = 0x33330042;

// The external slot's screen: hands out the step results a test queues.
class StepDriver final : public ExternalMode {
public:
    void enter(std::int32_t, ModeContext&) override {}
    // Gives out one queued result per call, oldest first. With the queue empty it answers stay, so
    // extra frames on this screen request nothing.
    StepResult step(std::int32_t, ModeContext&) override {
        if (results.empty()) return StepResult::stay();
        StepResult next = results.front();
        results.pop_front();
        return next;
    }
    void draw(std::int32_t, ModeContext&) override {}
    void call_with_args(std::int32_t, std::span<const std::int32_t>, ModeContext&) override {}
    void apply_command(std::int32_t, std::int32_t, std::span<const std::int32_t>, ModeContext&) override {}
    std::deque<StepResult> results;
};

// Members are destroyed in reverse order, so the engine goes before the platform and the game
// folder it was used with. `driver` is a plain pointer to an object the engine owns; it is null
// until `boot` has run, and tests that build the engine themselves must not call `drive`.
struct Story {
    GameFolder game;
    FakePlatform platform;
    std::unique_ptr<Engine> engine;
    StepDriver* driver = nullptr;

    // Boots in the boot screen with its startup jump, so the first frame starts the script.
    void boot() {
        // The settings have to be on disk before `build` and the first frame. A test's own scripts
        // can be written before this call too, since no frame runs in here.
        game.settings("init/nothing.xtx", {{"startupJumpScriptFlag", "1"}});
        EngineConfig config = game.config();
        config.initial_mode = mode_numbers::kNothing;
        engine = game.build(config);
        // Messages whole at once: one click ends each.
        engine->system_data().settings.message_speed = 4;
        auto screen = std::make_unique<StepDriver>();
        // The pointer is taken before ownership moves into the engine; after the move `screen` is
        // empty.
        driver = screen.get();
        engine->modes().external = std::move(screen);
    }
    void frames(int n = 1) {
        // A failed assertion here leaves only this helper, not the calling test, so the test's
        // later checks still run and report. A test that expects a frame to fail calls
        // `engine->frame` itself.
        for (int i = 0; i < n; ++i) ASSERT_TRUE(engine->frame(16, platform, true).has_value());
    }
    void click() {
        // The click is only queued on the platform; the one frame after it lets the engine act on
        // it.
        platform.click();
        frames();
    }
    // Hands the next step to the driver: the step result goes through the engine's frame.
    void drive(StepResult result) {
        // The switch comes first so that the next frame steps the driver and not the screen that
        // was showing. One result is queued for the one frame run.
        engine->change_mode(ModeId{kExternalMode, 60}, platform, false);
        driver->results.push_back(result);
        frames();
    }
    std::int32_t mode() const { return engine->current_mode().mode; }
    json state() const { return engine->state_json(); }
};

// start: two messages, a choice of two, one message per case, a last message, end.
ScriptAssembler choice_script() {
    // The cases are numbered from 1 in the order of the options, so "Right" is case 2. After a
    // case's message the script goes on past the block to "Last".
    ScriptAssembler s;
    s.print(s.message("First"), 0);
    s.print(s.message("Second"), 1);
    s.select({s.string("Left"), s.string("Right")});
    s.block_open();
    s.case_(1);
    s.print(s.message("Went left"), 2);
    s.case_(2);
    s.print(s.message("Went right"), 3);
    s.block_close();
    s.print(s.message("Last"), 4);
    s.end();
    return s;
}

TEST(Story, MessagesAChoiceAndTheEndWithTheirDocuments) {
    Story st;
    st.game.script("start", choice_script());
    st.boot();
    // One frame is enough to leave the boot screen, start the script and stop at its first
    // message.
    st.frames();
    EXPECT_EQ(st.mode(), mode_numbers::kPrintMessage);
    EXPECT_EQ(st.engine->message_text(), "First");
    json doc = st.state();
    EXPECT_EQ(doc["schema"], "plumvane.engine_state.v1");
    EXPECT_EQ(doc["execution"]["activeScript"], "start");
    EXPECT_EQ(doc["execution"]["activeLabel"], "printmessage");
    // The literal pins the number written to the document; comparing with the constant would still
    // pass if the modes were renumbered.
    EXPECT_EQ(doc["engineSpecific"]["mode"], 10);
    // Complete after a single frame because `boot` sets the message speed to 4.
    EXPECT_EQ(doc["engineSpecific"]["messageTextComplete"], true);
    EXPECT_EQ(doc["engineSpecific"]["backlogCount"], 1);
    // With no calls open the document holds an empty array, not null or a missing key.
    EXPECT_EQ(doc["execution"]["callStack"], json::array());
    EXPECT_FALSE(doc["execution"]["recentOps"].empty());
    EXPECT_EQ(doc["execution"]["recentOps"].back()["script"], "start");

    st.click();
    EXPECT_EQ(st.engine->message_text(), "Second");
    st.click();
    ASSERT_EQ(st.mode(), mode_numbers::kSelectMessage);
    EXPECT_EQ(st.engine->modes().core.select_message.choices(), (std::vector<std::string>{"Left", "Right"}));
    // Reaching the choice clears the flag of the message window.
    EXPECT_EQ(st.engine->story().flags[StoryState::kWindowShown], 0);
    doc = st.state();
    // The count appears in two places of the document, and both must agree with the two options.
    EXPECT_EQ(doc["media"]["choiceCount"], 2);
    EXPECT_EQ(doc["engineSpecific"]["choiceCount"], 2);
    EXPECT_EQ(doc["engineSpecific"]["modeName"], "selectmessage");

    // The driver stands in for the choice screen, so this tests the jump to a case without any
    // cursor or key handling.
    st.drive(StepResult::jump_to_case(2));
    EXPECT_EQ(st.engine->message_text(), "Went right");
    st.click();
    EXPECT_EQ(st.engine->message_text(), "Last");
    // "Last" is on screen but the end after it has not run; the next click lets the script reach
    // it.
    EXPECT_EQ(st.state()["engineSpecific"]["scriptEndCount"], 0);
    st.click();
    EXPECT_EQ(st.mode(), mode_numbers::kTitle);
    doc = st.state();
    EXPECT_EQ(doc["engineSpecific"]["scriptEndCount"], 1);
    // The options of the earlier choice no longer count once the story has ended.
    EXPECT_EQ(doc["engineSpecific"]["choiceCount"], 0);
}

TEST(Story, EnterTakesTheChoiceUnderTheCursorIntoTheBacklog) {
    Story st;
    st.game.script("start", choice_script());
    st.boot();
    st.frames();
    st.click();
    st.click();
    ASSERT_EQ(st.mode(), mode_numbers::kSelectMessage);
    // Enter with the cursor unmoved takes the first option, which leads to case 1.
    st.platform.press(13);
    st.frames();
    EXPECT_EQ(st.engine->message_text(), "Went left");
    const auto& entries = st.engine->backlog().entries();
    // The four entries are "First", "Second", the chosen "Left" and "Went left", so the choice
    // sits at index 2 between the messages around it. It carries a colour of its own.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[2].text, "Left");
    EXPECT_EQ(entries[2].colour, 0xFFC040u);
}

TEST(Story, AutomaticChoicesFollowTheSequencer) {
    Story st;
    st.game.script("start", choice_script());
    st.boot();
    // This has to follow `boot`, because the engine and its modes do not exist earlier, and
    // precede the frame that shows the choice.
    st.engine->modes().core.select_message.automatic = true;
    st.frames();
    st.click();
    st.click();
    st.frames();  // the sequencer picks the first option of a level it has not seen
    EXPECT_EQ(st.engine->message_text(), "Went left");
}

TEST(Story, SubScriptCallAndReturn) {
    Story st;
    ScriptAssembler start;
    start.print(start.message("Main"), 0);
    start.subscript(start.string("folder/sub"));
    start.print(start.message("Back in main"), 1);
    start.end();
    ScriptAssembler sub;
    sub.print(sub.message("In the sub-script"), 0);
    sub.end();
    st.game.script("start", start);
    st.game.script("folder/sub", sub);
    st.boot();
    st.frames();
    st.click();
    EXPECT_EQ(st.engine->message_text(), "In the sub-script");
    // The engine keeps the name with its folder, while the document's `activeScript` below has
    // only the last part, "sub".
    EXPECT_EQ(st.engine->script_name(), "folder/sub");
    ASSERT_EQ(st.engine->script_stack().size(), 1u);
    // The story's own counter has to move together with the script stack: one saved caller in
    // each.
    EXPECT_EQ(st.engine->story().suspended_scripts, 1u);
    json doc = st.state();
    EXPECT_EQ(doc["execution"]["activeScript"], "sub");
    ASSERT_EQ(doc["execution"]["callStack"].size(), 1u);
    EXPECT_EQ(doc["execution"]["callStack"][0]["script"], "start");
    EXPECT_EQ(doc["execution"]["callStack"][0]["label"], "parent_script(sp=0)");
    ASSERT_EQ(doc["engineSpecific"]["scriptStack"].size(), 1u);
    EXPECT_EQ(doc["engineSpecific"]["scriptStack"][0]["script"], "start");

    // The end of the sub-script returns to the instruction after the call, so the same click
    // already shows the caller's next message.
    st.click();
    EXPECT_EQ(st.engine->message_text(), "Back in main");
    EXPECT_EQ(st.engine->script_name(), "start");
    EXPECT_TRUE(st.engine->script_stack().empty());
    st.click();
    // Only the end of the outermost script counts. The sub-script's end was a return, so the count
    // is 1 and not 2.
    EXPECT_EQ(st.engine->counters().end_count, 1u);
}

// A call whose script cannot be loaded leaves the running script where it was, whether the call
// pushed a saved call or (with the stack full) would have replaced the running script.
TEST(Story, FailedScriptLoadKeepsTheRunningScript) {
    // Nesting 0 fails in "start" itself with nothing saved. Nesting 3 goes through start, s1 and
    // s2 to s3, which leaves three saved calls, the full stack, when s3 makes the failing call.
    for (int nesting : {0, 3}) {
        Story st;
        const std::string last = nesting == 0 ? "start" : std::string("s").append(std::to_string(nesting));
        for (int level = 0; level <= nesting; ++level) {
            const std::string name = level == 0 ? "start" : std::string("s").append(std::to_string(level));
            ScriptAssembler s;
            if (level < nesting) {
                s.subscript(s.string(std::string("s").append(std::to_string(level + 1))));
            } else {
                // No script of this name is written to the game folder, so the load fails. The
                // message after the call shows whether the script can go on from there.
                s.subscript(s.string("missing"));
                s.print(s.message("Still in " + name), 0);
            }
            s.end();
            st.game.script(name, s);
        }
        st.boot();
        st.frames();  // the failed call ends the run of this frame
        // Name, stack size and counter are checked together, since a call that is undone only in
        // part would leave them disagreeing.
        EXPECT_EQ(st.engine->script_name(), last) << nesting;
        EXPECT_EQ(st.engine->script_stack().size(), static_cast<std::size_t>(nesting)) << nesting;
        EXPECT_EQ(st.engine->story().suspended_scripts, static_cast<std::uint64_t>(nesting)) << nesting;
        // The resumed run goes on behind the failed call and does not try it again.
        st.drive(StepResult::of(StepCode::ResumeScript));
        EXPECT_EQ(st.engine->message_text(), "Still in " + last) << nesting;
        // The ends unwind every saved call, then end the story once.
        st.click();
        // With nesting 3 this one click runs the ends of s3, s2, s1 and start, yet the story ends
        // once.
        EXPECT_EQ(st.engine->counters().end_count, 1u) << nesting;
        EXPECT_EQ(st.mode(), mode_numbers::kTitle) << nesting;
    }
}

// A script that jumps to itself runs its kept program on every pass while its file keeps its
// size and modification time: the file is not read again, so a same-sized edit with the old time
// goes unseen. A new time makes the next jump read the file.
TEST(Story, JumpsToAnUnchangedScriptReadNoFile) {
    Story st;
    const auto passing = [](const char* text) {
        ScriptAssembler s;
        // Adds 1 to variable 1 on every pass, so a pass can be counted even when the message text
        // is the same as before.
        s.calcu(fixtures::spt::rpn({fixtures::spt::var(1), fixtures::spt::imm(1), fixtures::spt::op_eq('+')}));
        s.print(s.message(text), 0);
        s.scriptjump(s.string("start"));
        return s;
    };
    st.game.script("start", passing("Pass"));
    st.boot();
    st.frames();
    ASSERT_EQ(st.engine->message_text(), "Pass");
    EXPECT_EQ(st.engine->vars().get(1), 1);

    const std::filesystem::path file = st.game.dir().resolve("spt/start.spt");
    const auto size = std::filesystem::file_size(file);
    const auto stamp = std::filesystem::last_write_time(file);
    // "Edit" has as many letters as "Pass", which keeps the file size equal; the assertion below
    // makes sure of it, as a different size would give the edit away.
    st.game.script("start", passing("Edit"));
    ASSERT_EQ(std::filesystem::file_size(file), size);
    // Writing the file gave it a new time, so the old one is put back to make the edit invisible
    // to the check.
    std::filesystem::last_write_time(file, stamp);
    // The counter starts at 1 from the boot run. Passes 2 and 3 raise it while the text stays
    // "Pass", so the script did start over, from the kept program.
    for (int pass = 2; pass <= 3; ++pass) {
        st.click();
        EXPECT_EQ(st.engine->vars().get(1), pass);
        EXPECT_EQ(st.engine->message_text(), "Pass");
        EXPECT_EQ(st.engine->script_name(), "start");
    }

    // The size is still the same, so the later time alone has to trigger the read. A whole second
    // also shows on file systems with coarse time stamps.
    std::filesystem::last_write_time(file, stamp + std::chrono::seconds(1));
    st.click();
    // The variable goes on from 3 to 4: neither a jump nor a reload resets the story's variables.
    EXPECT_EQ(st.engine->vars().get(1), 4);
    EXPECT_EQ(st.engine->message_text(), "Edit");
    EXPECT_EQ(st.engine->script_cache().size(), 1u) << "the edited program replaced the kept one";
}

TEST(ScriptCache, BoundedInCountAndBytesLeastRecentlyUsedFirst) {
    ScriptAssembler a;
    a.end();
    const vm::ScriptKeys keys = vm::script_keys();
    auto loaded = vm::ScriptProgram::load(a.assemble(keys.a, keys.b, keys.c), keys.a, keys.b, keys.c);
    ASSERT_TRUE(loaded);
    // One program is shared by all the entries below. The cache goes by the byte count passed to
    // `insert`, so the test can choose sizes freely.
    const vm::ScriptProgramRef program = std::make_shared<const vm::ScriptProgram>(std::move(*loaded));
    const auto name = [](std::size_t i) { return std::string("s").append(std::to_string(i)); };

    ScriptCache count;
    // Fills the cache exactly to its count limit. Nothing is dropped yet, and "s0" is the oldest
    // entry.
    for (std::size_t i = 0; i < ScriptCache::kMaxPrograms; ++i) count.insert(name(i), "v", program, 10);
    // This lookup is part of the setup: it moves "s0" to the recent end, which leaves "s1" as the
    // next to go.
    ASSERT_TRUE(count.find("s0", "v")) << "s0 is now the most recently used";
    count.insert("extra", "v", program, 10);
    EXPECT_EQ(count.size(), ScriptCache::kMaxPrograms);
    EXPECT_TRUE(count.find("s0", "v"));
    EXPECT_FALSE(count.find("s1", "v")) << "the least recently used went";
    EXPECT_TRUE(count.find("extra", "v"));
    // One entry of 10 bytes came and one of 10 went, so the total is what it was at the limit.
    EXPECT_EQ(count.bytes(), 10 * ScriptCache::kMaxPrograms);

    ScriptCache bytes;
    // Rounded down, so three of these fit within the byte limit and a fourth goes over it. This
    // exercises the byte bound while the count stays far from its own.
    const std::uint64_t third = ScriptCache::kMaxBytes / 3;
    bytes.insert("a", "v", program, third);
    bytes.insert("b", "v", program, third);
    bytes.insert("c", "v", program, third);
    bytes.insert("d", "v", program, third);
    EXPECT_FALSE(bytes.find("a", "v"));
    EXPECT_EQ(bytes.size(), 3u);
    EXPECT_LE(bytes.bytes(), ScriptCache::kMaxBytes);
    // The cache holds b, c and d here. Replacing b must take off its old size before adding 5,
    // which leaves two thirds plus 5.
    bytes.insert("b", "v", program, 5);
    EXPECT_EQ(bytes.bytes(), 2 * third + 5) << "a second insert under a name replaces the first";
    // An entry over the limit is refused before anything is dropped for it, so the three kept
    // programs are still there.
    bytes.insert("huge", "v", program, ScriptCache::kMaxBytes + 1);
    EXPECT_FALSE(bytes.find("huge", "v")) << "larger than the whole bound: not kept";
    EXPECT_EQ(bytes.size(), 3u);
    EXPECT_FALSE(bytes.find("S", "v") || bytes.find("b ", "v")) << "names are compared exactly";
    // A lookup can change the cache: finding the name under another version removes the entry, as
    // the size and byte checks below show.
    EXPECT_FALSE(bytes.find("b", "w")) << "another version of the file";
    EXPECT_EQ(bytes.size(), 2u) << "the program of the old version went";
    EXPECT_EQ(bytes.bytes(), 2 * third);
    // Even the version that was stored is gone now, so the earlier miss did remove it.
    EXPECT_FALSE(bytes.find("b", "v"));
}

TEST(Story, DeepestCallReplacesTheRunningScript) {
    Story st;
    // The chain is start, s1, s2, s3, s4. Each script but the last calls the next one before its
    // own message.
    for (int level = 0; level <= 4; ++level) {
        const std::string name = level == 0 ? "start" : std::string("s").append(std::to_string(level));
        ScriptAssembler s;
        if (level < 4) s.subscript(s.string(std::string("s").append(std::to_string(level + 1))));
        s.print(s.message("After " + name), 0);
        s.end();
        st.game.script(name, s);
    }
    st.boot();
    st.frames();
    // All four calls run within the first frame, since no message stands before them.
    EXPECT_EQ(st.engine->message_text(), "After s4");
    // The saved calls are start, s1 and s2. The fourth call found the stack full, so s3 was not
    // saved.
    EXPECT_EQ(st.engine->script_stack().size(), 3u);
    st.click();
    // s4 replaced s3, so its end comes back to s2.
    EXPECT_EQ(st.engine->message_text(), "After s2");
}

TEST(Story, ScriptErrorsCarryTheirContext) {
    Story st;
    ScriptAssembler start;
    start.subscript(start.string("bad"));
    start.end();
    ScriptAssembler bad;
    // Puts one instruction ahead of the failing one, so the error does not sit at the very start
    // of the script.
    bad.nop();
    bad.return_();  // RETURN without a SUB
    st.game.script("start", start);
    st.game.script("bad", bad);
    st.boot();
    // Called directly because `frames` asserts success, and here the error itself is wanted.
    auto result = st.engine->frame(16, st.platform, true);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), EngineError::Kind::Script);
    const std::string text = result.error().text();
    // The mode is still the boot screen, as the error comes in the first run before any message
    // could change it. The program counter is left out of the match: one search ends before its
    // value and the next starts behind it.
    EXPECT_NE(text.find(" [script=bad mode=nothing(1) pc="), std::string::npos) << text;
    // The count of 1 is the saved "start", which called "bad".
    EXPECT_NE(text.find(" sp=0 script_stack=1 disasm: "), std::string::npos) << text;
}

TEST(Story, DebugTextsReachTheHostLogAfterTheRun) {
    Story st;
    ScriptAssembler start;
    start.sysfn(kDebugCall, {start.message("checkpoint one")});
    start.sysfn(kDebugCall, {start.message("checkpoint two")});
    start.print(start.message("Shown"), 0);
    start.end();
    st.game.script("start", start);
    st.boot();
    st.frames();
    std::vector<std::string> logged;
    // Other kinds of platform event are skipped, so the comparison covers just the logged texts
    // and their order.
    for (const PlatformEvent& event : st.platform.events) {
        if (event.kind == PlatformEvent::Kind::Log) logged.push_back(event.text);
    }
    EXPECT_EQ(logged, (std::vector<std::string>{"checkpoint one", "checkpoint two"}));
    EXPECT_EQ(st.engine->debug_messages().take_pending(), logged);
    // The pending list was taken one line earlier, yet the document still has both texts, so it
    // does not depend on that list.
    EXPECT_EQ(st.state()["engineSpecific"]["debugMessages"], json(logged));

    // With the debug output off nothing is kept.
    Story quiet;
    quiet.game.script("start", start);
    quiet.boot();
    // The flag is set between `boot` and the first frame, since the script runs in that frame. The
    // first half of the test shows that the output is on without any setting.
    quiet.engine->story().flags[StoryState::kDebugOutput] = 0;
    quiet.frames();
    EXPECT_TRUE(quiet.engine->debug_messages().shown.empty());
}

TEST(Story, BackgroundScriptsRunWithTheirScreen) {
    for (const char* loop : {"0", "1"}) {
        Story st;
        ScriptAssembler bg;
        bg.sysfn(kDebugCall, {bg.message("background frame")});
        bg.next();  // the end of a background script
        st.game.script("anim", bg);
        st.game.settings("init/title.xtx",
                         {{"backScriptFlag", "1"}, {"backScriptName", "anim"}, {"backScriptLoopFlag", loop}});
        st.boot();
        // No frame is run in this test: whatever the platform receives comes from the mode change
        // itself.
        st.engine->change_mode(ModeId{mode_numbers::kTitle, 0}, st.platform, false);
        // The first frame runs at once, on entry.
        // (A looping script starts over within the same frame when it reaches its end.)
        ASSERT_EQ(st.platform.events.size(), loop[0] == '1' ? 2u : 1u) << loop;
        EXPECT_EQ(st.platform.events[0].text, "background frame");
        EXPECT_EQ(st.engine->story().flags[StoryState::kBackgroundRun], 0) << "restored after the run";
        // The script without a loop is dropped at its end, while the looping one stays for later
        // frames.
        EXPECT_EQ(st.engine->back_script().has_value(), loop[0] == '1') << loop;
        // A story screen drops it.
        st.engine->change_mode(ModeId{mode_numbers::kPrintMessage, 0}, st.platform, false);
        EXPECT_FALSE(st.engine->back_script().has_value());
    }
}

TEST(Story, BackgroundScriptSettingsThatStartNothing) {
    const std::vector<fixtures::SettingsPairs> cases = {
        {{"backScriptFlag", "1"}},                                    // no name
        {{"backScriptFlag", "1"}, {"backScriptName", "missing"}},     // no file
        {{"backScriptFlag", "0"}, {"backScriptName", "anim"}},        // switched off
    };
    for (const auto& settings : cases) {
        Story st;
        ScriptAssembler bg;
        bg.end();
        st.game.script("anim", bg);
        // The config screen gets a valid background script, so there is something for the title
        // screen to replace.
        st.game.settings("init/config.xtx", {{"backScriptFlag", "1"}, {"backScriptName", "anim"}});
        st.game.settings("init/title.xtx", settings);
        st.boot();
        st.engine->change_mode(ModeId{mode_numbers::kConfig, 0}, st.platform, false);
        // Without this the check after the next change would pass even if the title never dropped
        // anything.
        ASSERT_TRUE(st.engine->back_script().has_value());
        st.engine->change_mode(ModeId{mode_numbers::kTitle, 0}, st.platform, false);
        EXPECT_FALSE(st.engine->back_script().has_value());
        // The script itself logs nothing, so an empty list means that a missing name or file is
        // passed over without a message to the host.
        EXPECT_TRUE(st.platform.events.empty());
    }
}

// Through the logo and the opening, as a game without a startup jump boots.
TEST(Story, BootThroughTheLogoIntoTheScript) {
    Story st;
    st.game.script("start", choice_script());
    st.game.title_on_screen();
    // Logo 2 takes 1 + 2 + 1 = 4 frames from fade-in to fade-out, and `skipOk2` at 0 forbids
    // skipping it.
    st.game.settings("init/logo.xtx", {{"logoNumber", "2"}, {"fadeInTime", "1"}, {"keepTime", "2"}, {"fadeOutTime", "1"},
                                       {"skipOk2", "0"}});
    // `Story::boot` is not used here, as it would write the startup jump that bypasses the logo.
    EngineConfig config = st.game.config();
    config.initial_mode = mode_numbers::kNothing;
    st.engine = st.game.build(config);
    st.frames();  // the boot screen passes on to the logo at its first step
    EXPECT_EQ(st.mode(), mode_numbers::kLogo);
    EXPECT_EQ(st.platform.last_pixels.front(), 0u) << "the start of the fade-in is black";
    st.frames();
    EXPECT_EQ(st.platform.last_pixels.front(), 0x202030u) << "no logo picture: the dark fill";
    // A reference, so the checks below follow the live state of the sequence as frames pass.
    const LogoMode& logo = st.engine->modes().core.logo;
    ASSERT_EQ(logo.logos.size(), 2u);
    // Without a file name in the settings the picture is named after the logo's number, which
    // starts at 1 while the index starts at 0.
    EXPECT_EQ(logo.logos[1].picture, "logo2");
    st.click();  // logo 1 may be skipped
    EXPECT_EQ(logo.index, 1u);
    EXPECT_EQ(logo.phase, 0);
    // The click does not skip, but its frame still counts as the first of the logo's four, which
    // leaves the three run below.
    st.click();  // logo 2 may not
    EXPECT_EQ(logo.index, 1u);
    st.frames(3);  // its remaining fade-in, keep and fade-out frames
    EXPECT_EQ(st.mode(), mode_numbers::kOpening);
    st.frames(2);  // the opening's single frame, then the title waits
    EXPECT_EQ(st.mode(), mode_numbers::kTitle);
    st.click();  // on its new-game button
    EXPECT_EQ(st.mode(), mode_numbers::kPrintMessage);
    EXPECT_EQ(st.engine->message_text(), "First");
}

// Screen numbers from the game's files near the 32-bit limits: fades and text boxes still draw.
TEST(Story, ExtremeScreenNumbersStillDraw) {
    Story st;
    st.game.script("start", choice_script());
    st.game.title_on_screen();
    // The largest 32-bit value: a fade computed as progress over length must neither overflow nor
    // jump ahead.
    st.game.settings("init/logo.xtx", {{"logoNumber", "1"}, {"fadeInTime", "2147483647"}});
    // The smallest 32-bit value, which has no positive counterpart in 32 bits, so plain arithmetic
    // on it can overflow.
    st.game.settings("init/printmessage.xtx", {{"printX", "-2147483648"}, {"printY", "-2147483648"}});
    EngineConfig config = st.game.config();
    config.initial_mode = mode_numbers::kNothing;
    st.engine = st.game.build(config);
    st.frames(2);
    ASSERT_EQ(st.mode(), mode_numbers::kLogo);
    EXPECT_EQ(st.platform.last_pixels.front(), 0u) << "one frame into a very long fade-in is still black";
    st.click();  // past the logo and the opening to the title
    st.frames(2);
    st.click();
    ASSERT_EQ(st.mode(), mode_numbers::kPrintMessage);
    // One more frame with the message up, so the text box is also drawn at that position.
    st.frames();
    EXPECT_EQ(st.engine->message_text(), "First");
}


TEST(Story, ARunStopsAfter2048PassesAndGoesOnAtTheNextCall) {
    Story st;
    ScriptAssembler s;
    // A user command the table lacks yields and is passed over in the same run.
    for (int i = 0; i < 2050; ++i) s.usercmd(999, {});
    s.print(s.message("Done"), 0);
    s.end();
    st.game.script("start", s);
    st.boot();
    st.frames();
    EXPECT_EQ(st.engine->message_text(), "");
    // Reaching the limit is no error: the frame succeeds and the screen stays as it was.
    EXPECT_EQ(st.mode(), mode_numbers::kNothing);
    // The next run gets a new allowance, passes the last two commands and reaches the message.
    st.drive(StepResult::of(StepCode::ResumeScript));
    EXPECT_EQ(st.engine->message_text(), "Done");
}

TEST(Story, DrawWaitsItsFramesInTheMessageWindow) {
    // A negative wait is taken as 0 but still enters the draw mode, and it needs one more frame to
    // leave it, hence the `max(frames, 1)` below. A wait of 2 takes two frames.
    for (std::int32_t frames : {-3, 2}) {
        Story st;
        ScriptAssembler s;
        s.draw(frames);
        s.print(s.message("After the wait"), 0);
        s.end();
        st.game.script("start", s);
        st.boot();
        st.frames();
        ASSERT_EQ(st.mode(), mode_numbers::kDraw) << frames;
        EXPECT_EQ(st.engine->modes().core.print_message.draw_length(), std::max(frames, 0));
        EXPECT_EQ(st.state()["engineSpecific"]["drawRemaining"], std::max(frames, 0));
        st.frames(std::max(frames, 1));
        EXPECT_EQ(st.engine->message_text(), "After the wait") << frames;
    }
}

TEST(Story, OverlapWhileSkippingMakesNoTransition) {
    Story st;
    ScriptAssembler s;
    s.overrap({3, 10});
    s.print(s.message("Skipped past"), 0);
    s.end();
    st.game.script("start", s);
    st.boot();
    st.engine->story().flags[StoryState::kSkipOn] = 1;
    st.engine->story().flags[StoryState::kSkipping] = 1;
    // The restart clears the fast-forward flags; set them again for the resumed run.
    st.frames();
    // The flags were set before the first frame, but the start of the script cleared them, so the
    // overlap makes its normal transition.
    ASSERT_EQ(st.mode(), mode_numbers::kPrintOverrap);
    Story skipping;
    skipping.game.script("start", s);
    skipping.boot();
    // The steps of `drive` are written out here so that the flags can be set after the mode change
    // and before the frame.
    skipping.engine->change_mode(ModeId{kExternalMode, 60}, skipping.platform, false);
    skipping.engine->story().flags[StoryState::kSkipOn] = 1;
    skipping.engine->story().flags[StoryState::kSkipping] = 1;
    skipping.driver->results.push_back(StepResult::of(StepCode::NewGame));
    skipping.frames();
    // The overlap was passed over with the flags standing, so a single frame reaches the message
    // behind it.
    EXPECT_EQ(skipping.engine->message_text(), "Skipped past");
}

TEST(Story, APrintUnderASystemScreenDropsTheStoryScreenWithoutRestoringIt) {
    Story st;
    st.game.script("start", choice_script());
    st.boot();
    st.frames();
    // Layer 1 on is the state the system menu saves on entry. The layers are then changed to the
    // opposite, 1 off and 4 on, so that a restore would show.
    st.engine->effects().layers[1].enabled = true;
    st.engine->change_mode(ModeId{mode_numbers::kSystemMenu, 0}, st.platform, false);
    ASSERT_TRUE(st.engine->snapshot().has_value());
    st.engine->effects().layers[1].enabled = false;
    st.engine->effects().layers[4].enabled = true;
    st.drive(StepResult::of(StepCode::ResumeScript));
    EXPECT_EQ(st.engine->message_text(), "Second");
    EXPECT_FALSE(st.engine->snapshot().has_value());
    // Layer 1 would be on again if the saved screen had been put back. The layers set under the
    // menu stay, and the saved copy is gone.
    EXPECT_FALSE(st.engine->effects().layers[1].enabled);
    EXPECT_TRUE(st.engine->effects().layers[4].enabled);
}


// The logo count comes from the game's file; a huge one must not build a huge sequence.
TEST(Story, TheLogoSequenceIsCutAt1024) {
    Story st;
    // The count is the largest 32-bit value. Naming picture 1024 marks the last logo that is kept,
    // so the cut is checked at its exact place.
    st.game.settings("init/logo.xtx", {{"logoNumber", "2147483647"}, {"filename1024", "last"}});
    EngineConfig config = st.game.config();
    config.initial_mode = mode_numbers::kNothing;
    st.engine = st.game.build(config);
    st.frames();
    ASSERT_EQ(st.mode(), mode_numbers::kLogo);
    const LogoMode& logo = st.engine->modes().core.logo;
    ASSERT_EQ(logo.logos.size(), 1024u);
    // Index 1022 is logo 1023, which has no name in the settings and gets the default one.
    EXPECT_EQ(logo.logos[1022].picture, "logo1023");
    EXPECT_EQ(logo.logos[1023].picture, "last");
}

TEST(Story, ScriptPicturePathsTrimUnicodeSpaces) {
    // The literals are split after the escapes because a hex escape takes in every hex digit that
    // follows, and the "b" of "bg01" is one. A name without a folder gets one under "dwq", while
    // "ev\\cg01" has its own and only gains the extension.
    const std::pair<const char*, const char*> cases[] = {
        {"\xE3\x80\x80" "bg01\xE3\x80\x80", "dwq\\bg\\bg01.dwq"},  // ideographic space
        {"\xE2\x80\x83" "bg01\xE2\x80\xAF", "dwq\\bg\\bg01.dwq"},  // em space, narrow no-break space
        {"\xC2\x85 ev\\cg01\xE2\x80\xA8", "ev\\cg01.dwq"},      // next line, line separator
        // Zero width space is no white space; Shift_JIS has no form for it, so it fills the folder.
        {"\xE2\x80\x8B" "bg01", "dwq\\\xE2\x80\x8B\\\xE2\x80\x8B" "bg01.dwq"},
    };
    for (const auto& [name, path] : cases) EXPECT_EQ(resolve_picture_path(name), path) << name;
}


TEST(Story, TheStoryScreenComesBackWithItsLayerVisibility) {
    Story st;
    st.game.script("start", choice_script());
    st.boot();
    st.frames();
    ASSERT_EQ(st.mode(), mode_numbers::kPrintMessage);
    // The reference is kept across the mode changes, so the restore has to write into the same
    // effect stack.
    EffectStack& effects = st.engine->effects();
    // Layers 1 and 2 are indexed below.
    ASSERT_GE(effects.visible.size(), 3u);
    effects.visible[2] = false;
    st.engine->change_mode(ModeId{mode_numbers::kSystemMenu, 0}, st.platform, false);
    ASSERT_TRUE(st.engine->snapshot().has_value());
    // Both layers are flipped, in opposite directions. A restore that just turned everything on or
    // off would fail one of the two checks at the end.
    effects.visible[2] = true;
    effects.visible[1] = false;
    // Going straight back to the message screen restores the saved layers and uses up the saved
    // copy, unlike a print that runs under the menu.
    st.engine->change_mode(ModeId{mode_numbers::kPrintMessage, 0}, st.platform, false);
    EXPECT_FALSE(st.engine->snapshot().has_value());
    EXPECT_TRUE(effects.visible[1]);
    EXPECT_FALSE(effects.visible[2]);
}

}  // namespace
}  // namespace corvale
