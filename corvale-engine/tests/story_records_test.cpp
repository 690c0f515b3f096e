// The boot and overlap screens, the core picture search, the choice sequencer, debug texts, the
// screen overlay, the backlog's save form and the engine-state document's digests.

#include <gtest/gtest.h>

#include <functional>

#include "corvale/engine/engine_state.hpp"
#include "corvale/engine/modes/core_modes.hpp"
#include "corvale/engine/picture_path.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/fixtures/golden.hpp"
#include "engine_test_support.hpp"

namespace corvale {
namespace {

using fixtures::ScriptAssembler;
using nlohmann::json;
using testing::FakePlatform;
using testing::GameFolder;

// A test game together with the engine that runs it. Files such as scripts must be in the folder
// before boot builds the engine, and frame needs boot to have run. The engine is declared last, so
// it is destroyed first, while the folder and platform still exist.
struct Booted {
    GameFolder game;
    FakePlatform platform;
    std::unique_ptr<Engine> engine;
    void boot(const fixtures::SettingsPairs& settings) {
        game.settings("init/nothing.xtx", settings);
        EngineConfig config = game.config();
        config.initial_mode = mode_numbers::kNothing;
        engine = game.build(config);
        // Messages whole at once: one click ends each.
        engine->system_data().settings.message_speed = 4;
    }
    // A frame of `ms` milliseconds: 0 leaves the frame pacing nothing to catch up.
    void frame(std::uint32_t ms = 0) { ASSERT_TRUE(engine->frame(ms, platform, true).has_value()); }
};

// A single frame reads the settings and moves on to the next screen. 300 is 256 + 44, hence the
// 44; blue is not set and stays at 255.
TEST(BootScreen, SettingsAndNextScreen) {
    Booted b;
    b.boot({{"fillColorR", "300"}, {"fillColorG", "1"}, {"nextMode", "title"}});
    b.frame();
    const NothingMode& boot = b.engine->modes().core.nothing;
    EXPECT_EQ(boot.fill[0], 44) << "300 keeps its low 8 bits";
    EXPECT_EQ(boot.fill[1], 1);
    EXPECT_EQ(boot.fill[2], 255);
    EXPECT_EQ(b.engine->current_mode().mode, mode_numbers::kTitle);

    Booted unknown;
    unknown.boot({{"nextMode", "nowhere"}});
    unknown.frame();
    EXPECT_EQ(unknown.engine->current_mode().mode, mode_numbers::kLogo) << "an unknown name keeps the logo";
}

// With the check switched on, the held keys bring the level to 3 and lead to mode 29. Without them
// the level is 4 and the boot goes on to the logo. check_done records that the check has been
// made.
TEST(BootScreen, CodecNoticeOnlyWithShiftAndCtrlHeldAndOnlyOnce) {
    Booted b;
    b.boot({{"codecCheckFlag", "1"}});
    InputSnapshot held;
    // 16 and 17 are the key codes of Shift and Ctrl.
    held.keys = {16, 17};
    b.platform.inputs.push_back(held);
    b.frame();
    EXPECT_EQ(b.engine->current_mode().mode, 29);
    EXPECT_EQ(b.engine->codec_error_level(), 3);
    EXPECT_TRUE(b.engine->modes().core.nothing.check_done);
    EXPECT_EQ(b.engine->modes().core.nothing.level_seen, 3);

    Booted plain;
    plain.boot({{"codecCheckFlag", "1"}});
    plain.frame();
    EXPECT_EQ(plain.engine->current_mode().mode, mode_numbers::kLogo) << "level 4 is not below the limit";
}

// Boots straight into a script that runs an overlap and then shows "After", so that text tells a
// test the script has resumed. start returns on the overlap screen with no progress made yet.
struct Overlap : Booted {
    // With `before`, the script first shows a message; `before` runs on the engine while it shows
    // (after the new game cleared the layers) and a click goes on to the overlap.
    void start(const std::vector<std::int32_t>& operands, const std::function<void(Engine&)>& before = {}) {
        ScriptAssembler s;
        if (before) s.print(s.message("Before"), 0);
        s.overrap(operands);
        s.print(s.message("After"), 0);
        s.end();
        game.script("start", s);
        // The flag makes the boot run the "start" script, which therefore has to be written first.
        boot({{"startupJumpScriptFlag", "1"}});
        if (before) {
            // This frame brings up "Before". The click is queued after `before` has run, so its
            // changes are in place when the next frame ends the message and enters the overlap.
            frame();
            before(*engine);
            platform.click();
        }
        frame();
        // A failed ASSERT returns from this helper alone, so the calling test carries on after it.
        ASSERT_EQ(engine->current_mode().mode, mode_numbers::kPrintOverrap);
    }
    const PrintOverrapMode& screen() const { return engine->modes().core.print_overrap; }
};

TEST(OverlapScreen, RunsItsFramesThenResumesTheScript) {
    Overlap o;
    o.start({100, 20});
    EXPECT_EQ(o.screen().wipe_type, 0) << "types from 96 up become 0";
    EXPECT_EQ(o.screen().total, 20);
    // The nineteenth frame still belongs to the overlap. The twentieth completes it and runs the
    // script on to its next message within the same frame.
    for (int i = 0; i < 19; ++i) o.frame();
    EXPECT_EQ(o.engine->current_mode().mode, mode_numbers::kPrintOverrap);
    EXPECT_EQ(o.screen().progress, 19);
    o.frame();
    EXPECT_EQ(o.engine->current_mode().mode, mode_numbers::kPrintMessage);
    EXPECT_EQ(o.engine->message_text(), "After");
}

// The old screen as the script's prepared grab, the new one on layer 0: the overlap plays the wipe
// between them and a click ends on the new screen.
TEST(OverlapScreen, PlaysItsWipeBetweenTheTwoScreens) {
    // The old screen a blue and orange checker board, the new one green and white stripes.
    const auto screen = [](bool fresh) {
        Picture p = Picture::blank(64, 48);
        for (std::uint32_t i = 0; i < p.pixels.size(); ++i) {
            const std::uint32_t x = i % 64, y = i / 64;
            // Dividing x + y by 6 gives diagonal stripes, and adding x / 8 and y / 8 gives squares
            // of 8 pixels. The patterns differ in shape as well as colour, so each wipe's edge is
            // visible in the sheet.
            p.pixels[i] = fresh ? ((x + y) / 6 % 2 == 0 ? 0x30C040u : 0xF0F0F0u)
                                : ((x / 8 + y / 8) % 2 == 0 ? 0x2040C0u : 0xF0A020u);
        }
        return p;
    };
    const std::int32_t types[] = {0, 10, 34};
    // One row for each wipe type and one column for each moment, at 2, 4 and 6 of the 8 frames.
    Framebuffer sheet(64 * 3, 48 * 3);
    for (std::size_t row = 0; row < 3; ++row) {
        Overlap o;
        // These changes go in through `before`, because anything put on the layers ahead of the
        // new game would be cleared.
        o.start({types[row], 8}, [&](Engine& e) {
            e.effects().transition_old = screen(false);
            e.effects().transition_prepared = true;
            e.effects().pictures[0] = screen(true);
            e.effects().set_layer_picture(0, 0);
        });
        for (std::uint32_t column = 0; column < 3; ++column) {
            o.frame();
            o.frame();
            ASSERT_EQ(o.screen().progress, static_cast<std::int32_t>(2 * column + 2));
            const Framebuffer& fb = o.engine->framebuffer();
            // Copies the 64x48 screen line by line into its cell, whose top left corner is at
            // column * 64, row * 48.
            for (std::uint32_t y = 0; y < 48; ++y)
                std::copy_n(fb.pixels.begin() + y * 64, 64, sheet.pixels.begin() + (row * 48 + y) * sheet.width + column * 64);
        }
        o.platform.click();
        o.frame();
        EXPECT_EQ(o.engine->current_mode().mode, mode_numbers::kPrintMessage);
        // The click comes at 6 of 8 frames. Although the mode is already the message's, the
        // picture must be the new screen pixel for pixel, with no trace of the wipe left.
        EXPECT_EQ(o.engine->framebuffer().pixels, screen(true).pixels) << "type " << types[row];
    }
    golden::expect_matches("overlap-wipes", sheet);
}

// The operands are the wipe type and the number of frames, 0 and 20 when left out. 95 is the
// highest type kept, a negative type becomes 0, and a length of 0 is raised to 1.
TEST(OverlapScreen, OperandRules) {
    const std::vector<std::pair<std::vector<std::int32_t>, std::pair<int, int>>> cases = {
        {{}, {0, 20}}, {{7}, {7, 20}}, {{95, 0}, {95, 1}}, {{-1, 3}, {0, 3}}};
    for (const auto& [operands, expected] : cases) {
        Overlap o;
        o.start(operands);
        EXPECT_EQ(o.screen().wipe_type, expected.first);
        EXPECT_EQ(o.screen().total, expected.second);
    }
}

// Host skip ends a 20-frame overlap in one frame. With overlap_lock set the click has no effect,
// and the frame counts as an ordinary one that takes progress to 1.
TEST(OverlapScreen, HostSkipAndClicksFinishAtOnceUnlessLocked) {
    Overlap skip;
    skip.start({});
    skip.engine->story().flags[StoryState::kHostSkip] = 1;
    skip.frame();
    EXPECT_EQ(skip.engine->message_text(), "After");

    Overlap locked;
    locked.start({});
    locked.engine->story().overlap_lock = 1;
    locked.platform.click();
    locked.frame();
    EXPECT_EQ(locked.engine->current_mode().mode, mode_numbers::kPrintOverrap);
    EXPECT_EQ(locked.screen().progress, 1);
}

// Frames of exactly the game's pace must advance the wipe by one each, with no extra step from the
// time they add and none lost.
TEST(OverlapScreen, TakesOneFramePerFrameAtTheGamesPace) {
    Overlap o;
    o.start({0, 20});
    const std::uint32_t pace = o.engine->config().frame_ms;
    for (int i = 1; i < 20; ++i) {
        o.frame(pace);
        ASSERT_EQ(o.engine->current_mode().mode, mode_numbers::kPrintOverrap) << "tick " << i;
        EXPECT_EQ(o.screen().progress, i);
    }
    o.frame(pace);
    EXPECT_EQ(o.engine->message_text(), "After") << "the twentieth tick ends it";
}

TEST(OverlapScreen, PendingFramesAreCaughtUp) {
    Overlap o;
    o.start({0, 20});
    const std::int32_t pace = static_cast<std::int32_t>(o.engine->config().frame_ms);
    // Two frames behind from an earlier screen that kept the pacing.
    FrameControl& pacing = o.engine->pacing();
    pacing.skip_count = 2;
    pacing.accumulated_ms = 30 * pace;
    o.frame(static_cast<std::uint32_t>(pace));
    // `pacing` refers to the engine's own state, so these checks see what the frame did to it. The
    // time owed goes from 30 to 29 frame lengths while progress moves by three.
    EXPECT_EQ(pacing.skip_count, 3);
    EXPECT_EQ(o.screen().progress, 3) << "two pending frames and the current one";
    EXPECT_EQ(pacing.accumulated_ms, 29 * pace);
    EXPECT_TRUE(pacing.keep);
}

TEST(CorePictures, CandidatePaths) {
    using V = std::vector<std::string>;
    EXPECT_EQ(core_modes::picture_candidates(" logo1.dwq "), core_modes::picture_candidates("logo1"));
    EXPECT_EQ(core_modes::picture_candidates("\u3000logo1\u00A0\u3000"), core_modes::picture_candidates("logo1"))
        << "full-width and no-break spaces are white space too";
    // The order is the order of search: the system folder, dwq itself, the folder named by the
    // first two characters, three fixed folders, and last the name without a folder.
    EXPECT_EQ(core_modes::picture_candidates("logo1"),
              (V{"dwq\\sys\\logo1.dwq", "dwq\\logo1.dwq", "dwq\\lo\\logo1.dwq", "dwq\\ta\\logo1.dwq",
                 "dwq\\bg\\logo1.dwq", "dwq\\ev\\logo1.dwq", "logo1.dwq"}));
    // Both endings are removed, whatever their case. A name that has a folder gets a shorter list,
    // in which duplicates are kept: sys\logo1.dwq is there twice.
    EXPECT_EQ(core_modes::picture_candidates("sys\\logo1.DWQ.dwq"),
              (V{"dwq\\sys\\logo1.dwq", "sys\\logo1.dwq", "dwq\\sys\\sys\\logo1.dwq", "sys\\logo1.dwq"}));
    // Once trimmed and without its ending nothing is left of the name, so there is nothing to look
    // for.
    EXPECT_TRUE(core_modes::picture_candidates(" .dwq").empty());
}

TEST(CorePictures, OnePictureUnderSeveralNamesIsReadOnce) {
    fixtures::TempDir dir;
    dir.write_file("mai/logo1.png", "not a picture");  // every candidate leads here by its stem
    const auto vfs = Vfs::open(dir.path());
    ASSERT_TRUE(vfs);
    EXPECT_EQ(core_modes::picture_reads(*vfs, "logo1"), std::vector<std::string>{"dwq\\sys\\logo1.dwq"});
    // The file is found but its content is not a picture, so the load gives nothing.
    EXPECT_FALSE(core_modes::load_picture(*vfs, "logo1"));
    // Names found nowhere are all read, so that each is recorded as missing.
    EXPECT_EQ(core_modes::picture_reads(*vfs, "none"), core_modes::picture_candidates("none"));
}

// Unlike the candidate list this gives one path. A name with a folder gets .dwq if it has no such
// ending, in either case. A bare name goes into the folder of its first two characters and gets
// .dwq even if it has one. A single character gets no folder.
TEST(CorePictures, ScriptPicturePaths) {
    const std::pair<const char*, const char*> cases[] = {
        {" bg01 ", "dwq\\bg\\bg01.dwq"}, {"ev\\cg01", "ev\\cg01.dwq"}, {"ev/cg01.DWQ", "ev/cg01.DWQ"},
        {"a", "dwq\\a.dwq"},             {"", "dwq\\.dwq"},            {"bg01.dwq", "dwq\\bg\\bg01.dwq.dwq"},
    };
    for (const auto& [name, path] : cases) EXPECT_EQ(resolve_picture_path(name), path) << name;
}

TEST(CorePictures, PartDrawingClampsToThePicture) {
    Framebuffer fb(4, 1);
    Picture picture = Picture::blank(3, 1);
    picture.pixels = {0x000000, 0x111111, 0x222222};  // the first pixel is the key
    core_modes::draw_picture_part(fb, picture, 0, 0, 9, 0, 4, 1);
    // The numbers are target x and y, source x and y, width and height. Source column 9 is pulled
    // back to the last one, 2, which leaves a width of 1.
    EXPECT_EQ(fb.pixels, (std::vector<std::uint32_t>{0x222222, 0, 0, 0})) << "only the last column";
    fb.pixels.assign(4, 0x999999);
    core_modes::draw_picture_part(fb, picture, 1, 0, 0, 0, 3, 1);
    // Drawing starts at target column 1, where the key pixel leaves the 0x999999 beneath it; the
    // other two pixels land in columns 2 and 3.
    EXPECT_EQ(fb.pixels, (std::vector<std::uint32_t>{0x999999, 0x999999, 0x111111, 0x222222})) << "keyed";
    core_modes::draw_picture_part(fb, picture, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ(fb.pixels[0], 0x999999u) << "zero width draws nothing";
}

// A call at a new depth records its number of options as the limit there and returns 0. Once a
// walk is set up, the deepest counter advances first and carries into the one above when it
// reaches its limit.
TEST(NestedCounter, WalksLikeAnOdometer) {
    NestedCounter c;
    EXPECT_EQ(c.next(3), 0);
    EXPECT_EQ(c.next(2), 0);
    EXPECT_EQ(c.limits[0], 3);
    EXPECT_EQ(c.limits[1], 2);
    EXPECT_EQ(c.next(0), 0);
    EXPECT_EQ(c.limits[2], 1) << "no options still counts as one";

    NestedCounter walk;
    walk.limits[0] = 3;
    walk.limits[1] = 2;
    // The second counter is on the last of its two options, so the next walk carries: the first
    // counter goes from 0 to 1 and depth falls from 2 to 1. position is 1 because that first
    // choice has been handed out.
    walk.counters[1] = 1;
    walk.depth = 2;
    EXPECT_EQ(walk.next(3), 1);
    EXPECT_EQ(walk.depth, 1u);
    EXPECT_EQ(walk.counters[0], 1);
    EXPECT_EQ(walk.position, 1u);

    NestedCounter last;
    // A single option leaves nothing to advance and no counter above to carry into, so the walk is
    // done and further calls return 0.
    last.limits[0] = 1;
    last.depth = 1;
    EXPECT_EQ(last.next(1), 0);
    EXPECT_TRUE(last.done);
    EXPECT_EQ(last.next(5), 0);
}

TEST(DebugMessages, BothQueuesKeepTheNewest64) {
    DebugMessages d;
    // One text more than fits, so the oldest, t0, is dropped from both queues.
    for (int i = 0; i < 65; ++i) d.push(std::string("t").append(std::to_string(i)));
    EXPECT_EQ(d.shown.size(), 64u);
    EXPECT_EQ(d.shown.front(), "t1");
    std::vector<std::string> drained = d.take_pending();
    EXPECT_EQ(drained.size(), 64u);
    EXPECT_EQ(drained.front(), "t1");
    // take_pending hands over the pending texts while `shown` stays as it is, so the new texts
    // push the old ones out of `shown` until u69 is its last.
    for (int i = 0; i < 70; ++i) d.push(std::string("u").append(std::to_string(i)));
    EXPECT_EQ(d.take_pending().size(), 64u);
    EXPECT_EQ(d.shown.back(), "u69");
}

TEST(ScreenOverlay, DrawsOnlyWhenEnabledAndShown) {
    DebugMessages d;
    // One pixel of the two is covered, at an alpha of 100, which replaces what lies beneath. The
    // second pixel shows that the rectangle's width is kept.
    d.overlay = ScreenOverlay{0, 0, 1, 1, 100, 1, true, {0x40, 0xC0, 0x80}};
    Framebuffer fb(2, 1);
    ScreenOverlay::draw(d, fb);
    EXPECT_EQ(fb.pixels[0], 0x40C080u);
    EXPECT_EQ(fb.pixels[1], 0u);
    EXPECT_TRUE(fb.dirty.is_full());

    Framebuffer half(1, 1);
    // Alpha is a percentage: 50 over black halves each channel, so 0x40, 0xC0 and 0x80 become
    // 0x20, 0x60 and 0x40.
    d.overlay.alpha = 50;
    ScreenOverlay::draw(d, half);
    EXPECT_EQ(half.pixels[0], 0x206040u) << "half way from black";

    Framebuffer off(1, 1);
    d.overlay.shown = 0;
    ScreenOverlay::draw(d, off);
    EXPECT_EQ(off.pixels[0], 0u);
    // A hidden overlay must not mark the framebuffer dirty either, or each frame would count as
    // changed.
    EXPECT_FALSE(off.dirty.is_full());
}

TEST(BacklogSaveForm, SaveAndRestore) {
    Backlog log;
    // The text is split at its line breaks, and the final one leaves an empty third entry. The
    // end-of-message mark goes on that last entry, not on the last line with text.
    log.add_message("Hello\r\nWorld\r\n", 0xFFFFFF, {"v0", "", "", ""});
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log.entries()[2].text, "");
    EXPECT_TRUE(log.entries()[2].end_of_message);
    EXPECT_FALSE(log.entries()[0].end_of_message);
    log.add_message("Choice", 0xFFC040, {});
    SavedLog saved = log.save();
    EXPECT_EQ(saved.colours[3], 0x40C0FFu) << "red in the low byte";
    // The second number is the count of entries, which restore goes by. The first and fourth are 4
    // here and back at 0 once all 256 places are full.
    EXPECT_EQ(saved.header, (std::array<std::int32_t, 10>{4, 4, 1, 4}));

    for (int i = 0; i < 300; ++i) log.add_message("line " + std::to_string(i), 0x123456, {});
    saved = log.save();
    EXPECT_EQ(saved.header, (std::array<std::int32_t, 10>{0, 256, 1, 0}));
    EXPECT_EQ(saved.texts[0], "line 44");
    Backlog back;
    back.restore(saved);
    ASSERT_EQ(back.size(), 256u);
    EXPECT_EQ(back.entries()[255].text, "line 299");
    EXPECT_EQ(back.entries()[0].colour, 0x123456u);
    EXPECT_TRUE(back.entries()[0].end_of_message);

    SavedLog short_log;
    short_log.header[1] = 10;
    // The header claims ten entries but there are four colours and no texts. Entries without a
    // stored colour become white, and a negative count restores an empty log.
    short_log.colours.assign(4, 0x0000FF);
    back.restore(short_log);
    ASSERT_EQ(back.size(), 10u);
    EXPECT_EQ(back.entries()[0].colour, 0xFF0000u);
    EXPECT_EQ(back.entries()[9].colour, 0xFFFFFFu);
    short_log.header[1] = -5;
    back.restore(short_log);
    EXPECT_EQ(back.size(), 0u);
}

TEST(EngineStateDocument, Digests) {
    // Hashing no bytes returns FNV-1a's 64-bit offset basis.
    EXPECT_EQ(state_json::hex64(state_json::fnv1a64({})), "0xcbf29ce484222325");
    const std::int32_t zero[] = {0};
    EXPECT_EQ(state_json::hex64(state_json::fnv1a64(zero)), "0x4d25767f9dce13f5");  // four zero bytes
    EXPECT_EQ(state_json::effect_id_text(12), "EffectId(12)");
    const std::string text = std::string(599, 'x') + "\xE3\x81\x82";
    EXPECT_EQ(state_json::cut_utf8(text, 512).size(), 512u);
    // A cut at 512 would split the three-byte character that begins at byte 511, so the whole
    // character is left out. In the case above the cut falls among single-byte letters and all 512
    // bytes stay.
    EXPECT_EQ(state_json::cut_utf8(std::string(511, 'x') + "\xE3\x81\x82", 512).size(), 511u);
}

TEST(EngineStateDocument, VariablesLayersAndDebugTexts) {
    GameFolder game;
    game.list("spt/var.xtx", {"FLAG", "", "COUNT"});
    auto engine = game.build();
    json doc = engine->state_json();
    EXPECT_EQ(doc["data"]["sampleNumbers"], json::object());
    EXPECT_EQ(doc["engineSpecific"]["namedNonZeroVars"], json::array());
    EXPECT_EQ(doc["engineSpecific"]["nonZeroVarCount"], 0);
    EXPECT_EQ(doc["data"]["numericVarCount"], Engine::kVariableCount);
    EXPECT_EQ(doc["io"]["compatibilityProfile"], "var_type_1");

    auto values = engine->vars().values();
    // Variable 50 gets -7 and the other 99 get 1, so a negative value has to count as non-zero
    // too.
    for (std::size_t i = 0; i < 100; ++i) values[i] = static_cast<std::int32_t>(i) - 50 == 0 ? -7 : 1;
    engine->effects().layers[2].enabled = true;
    engine->effects().layers[2].kind = 5;
    // Layer 2 is enabled without a picture name and layer 5 has a name without being enabled.
    // Either is enough for a layer to be listed.
    engine->effects().layer_names[5] = "bg01";
    engine->debug_messages().push(std::string(600, 'd'));
    doc = engine->state_json();
    EXPECT_EQ(doc["engineSpecific"]["nonZeroVarCount"], 100);
    // The samples stop after 64 entries although the count above covers all 100, which is why v50
    // is present and v64 is not.
    EXPECT_EQ(doc["data"]["sampleNumbers"].size(), 64u);
    EXPECT_EQ(doc["data"]["sampleNumbers"]["FLAG#0"], 1);
    EXPECT_EQ(doc["data"]["sampleNumbers"]["v1"], 1) << "an empty name shows the number";
    EXPECT_EQ(doc["data"]["sampleNumbers"]["COUNT#2"], 1);
    EXPECT_EQ(doc["data"]["sampleNumbers"]["v50"], -7);
    EXPECT_FALSE(doc["data"]["sampleNumbers"].contains("v64"));
    EXPECT_EQ(doc["engineSpecific"]["namedNonZeroVars"][63]["index"], 63);
    EXPECT_EQ(doc["data"]["bankDigests"]["vars_fnv1a64"], state_json::hex64(state_json::fnv1a64(engine->vars().values())));
    const json& layers = doc["engineSpecific"]["effectLayers"];
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0], (json{{"layer", 2}, {"active", true}, {"effectId", "EffectId(5)"}, {"picture", ""}, {"visible", true}}));
    EXPECT_EQ(layers[1]["layer"], 5);
    EXPECT_EQ(layers[1]["active"], false);
    // Counts both listed layers, even though layer 5 itself is marked as not active.
    EXPECT_EQ(doc["media"]["activeLayers"], 2);
    EXPECT_EQ(doc["media"]["loadedTextures"], 1);
    // The 600 letters pushed earlier are cut to 512 bytes in the document.
    EXPECT_EQ(doc["engineSpecific"]["debugMessages"][0].get<std::string>().size(), 512u);
}

}  // namespace
}  // namespace corvale
