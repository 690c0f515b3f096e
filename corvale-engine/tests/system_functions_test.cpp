// The script's system and user functions, run as statements of small scripts through the
// bridge: the dispatch by code, the effect-layer and picture functions against a real effect
// stack, the audio functions against the real mixer with sound files in the game folder, the
// marks in the system data, the story state's stored values and the user functions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "corvale/engine/file_save_store.hpp"
#include "corvale/fixtures/audio_writer.hpp"
#include "corvale/fixtures/bridge_world.hpp"
#include "corvale/fixtures/pack_writer.hpp"
#include "corvale/fixtures/picture_writer.hpp"
#include "corvale/fixtures/read_meter.hpp"
#include "corvale/fixtures/settings_writer.hpp"

namespace corvale {
namespace {

using fixtures::ScriptAssembler;

// Function codes as the scripts carry them. The whole 32-bit value is matched, not just the low
// half: 0x33330013 is SETEFFECT, while 0x00000013 and 0x33340013 are used further down as codes
// that must do nothing. The numbers have gaps, and the dispatch test feeds some of those gaps
// (0x33330010, 0x33330020, 0x33330041) as unknown codes, so a function added at one of them has to
// be taken out of that list.
constexpr std::uint32_t kPrepareOverrap = 0x33330011;
constexpr std::uint32_t kClearAllEffect = 0x33330012;
constexpr std::uint32_t kSetEffect = 0x33330013;
constexpr std::uint32_t kClearEffectLayer = 0x33330014;
constexpr std::uint32_t kLoadDwq = 0x33330015;
constexpr std::uint32_t kSetEffectRect = 0x33330016;
constexpr std::uint32_t kPreloadDwq = 0x3333001F;
constexpr std::uint32_t kDebug = 0x33330042;
constexpr std::uint32_t kMusic = 0x33330007;
constexpr std::uint32_t kVoice = 0x33330008;
constexpr std::uint32_t kSound = 0x33330009;
constexpr std::uint32_t kNoMessageWindow = 0x33330017;
constexpr std::uint32_t kSetCg = 0x33330018;
constexpr std::uint32_t kSetScene = 0x33330019;
constexpr std::uint32_t kSetFilm = 0x3333001A;
constexpr std::uint32_t kStartMessage = 0x3333001B;
constexpr std::uint32_t kStartKoma = 0x3333001C;
constexpr std::uint32_t kStartFilm = 0x3333001D;
constexpr std::uint32_t kSetDemoFlag = 0x3333001E;
constexpr std::uint32_t kFrameControl = 0x33330028;
constexpr std::uint32_t kSetDefaultFrame = 0x33330029;
constexpr std::uint32_t kFilmName = 0x33330050;
constexpr std::uint32_t kStoryName = 0x33330051;
constexpr std::uint32_t kFilmTypeTime = 0x33330052;
constexpr std::uint32_t kConfigMask = 0x33330053;
constexpr std::uint32_t kWindowNumber = 0x33330054;
constexpr std::uint32_t kMouseNumber = 0x33330055;
constexpr std::uint32_t kCursorNumber = 0x33330056;
constexpr std::uint32_t kAutoMessage = 0x33330057;
constexpr std::uint32_t kCannotClick = 0x33330058;
constexpr std::uint32_t kCannotSkip = 0x33330059;
constexpr std::uint32_t kOptionOff = 0x3333005A;
constexpr std::uint32_t kCutIn = 0x3333005B;
constexpr std::uint32_t kMessageExpStatus = 0x3333005C;
constexpr std::uint32_t kFilmEndEnable = 0x3333005D;
constexpr std::uint32_t kFilmExpStatus = 0x3333005E;
constexpr std::uint32_t kFontSizeType = 0x3333005F;
constexpr std::uint32_t kRenameLayer = 0x33330060;
constexpr std::uint32_t kSetCgByVar = 0x33330061;
constexpr std::uint32_t kSetVar = 0x33330062;
constexpr std::uint32_t kVarControlLayer = 0x33330063;
constexpr std::uint32_t kFace = 0x33330064;
constexpr std::uint32_t kMustFace = 0x33330065;
constexpr std::uint32_t kNextFadeSe = 0x33330066;
constexpr std::uint32_t kNextFadeVoice = 0x33330067;
constexpr std::uint32_t kVolumeOnlySe = 0x33330068;
constexpr std::uint32_t kVolumeOnlyVoice = 0x33330069;
constexpr std::uint32_t kSetAchievement = 0x3333006B;
constexpr std::uint32_t kSetVoiceFlag = 0x3333006C;
constexpr std::uint32_t kSetTerm = 0x3333006D;
constexpr std::uint32_t kMessageEffect = 0x3333006E;
constexpr std::uint32_t kMessageEffectTime = 0x3333006F;

// A picture file in one flat colour. Since every pixel is equal, a test can tell which file landed
// in a slot from the first pixel alone. The width is widened to std::size_t before the
// multiplication, so the pixel count is not computed in 32 bits.
Bytes picture_file(std::uint32_t width, std::uint32_t height, std::uint32_t colour) {
    return fixtures::dwq_container(
        fixtures::DwqHeader{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), '4'},
        fixtures::dwq_bmp_rgb(width, height, std::vector<std::uint32_t>(std::size_t{width} * height, colour)));
}

// Counted operands: the count, then the values.
std::vector<std::int32_t> counted(std::vector<std::int32_t> values) {
    // The size is read before the insertion takes place, so the count does not include itself: {5,
    // -1} becomes {2, 5, -1} and an empty list becomes {0}. Functions called with a bare {0,
    // value} or {layer, string} do not take this form, and wrapping those operands here would
    // shift each of them by one place.
    values.insert(values.begin(), static_cast<std::int32_t>(values.size()));
    return values;
}

// A 16-layer stack on a 64x48 screen, two pictures in the game folder, and layer 5 busy with a
// kind so that a reset shows.
struct World : fixtures::BridgeWorld {
    // The stack is 16 layers high while several functions accept layer numbers up to 31. That
    // leaves a range, 16 to 31, in which a number is valid for the story state but has no layer
    // behind it; the cases use 20 for that range and 40 for a number past both.
    World() : fixtures::BridgeWorld(1024) {
        effects = EffectStack(16, 64, 48);
        framebuffer = Framebuffer(64, 48);
        // A colour that neither picture file uses, so that a copy of the screen can be recognised
        // by its pixels.
        framebuffer.pixels.assign(framebuffer.pixels.size(), 0x123456);
        // The two pictures differ in size, folder and colour. Scripts name the first as plain
        // "bg01" although it lies under dwq/bg, and the second as "ev\ev02" with a backslash
        // although the file is at ev/ev02.dwq, so both ways of finding a picture are exercised.
        dir.write_file("dwq/bg/bg01.dwq", picture_file(8, 4, 0x200000));
        dir.write_file("ev/ev02.dwq", picture_file(6, 6, 0x300000));
        // The first value, 30, becomes the layer's frame total. Cases that expect layer 5 to be
        // left alone compare against kind 200 and total 30.
        const std::int32_t values[] = {30, 1, 2};
        effects.set_effect(5, 200, values, 3);  // above the kinds: only stored
        // Set after set_effect so that the values here are the ones the script meets. The 7
        // differs from the current kind 200, which makes it visible whether a reset keeps the
        // previous kind or overwrites it with the current one.
        effects.layers[5].enabled = 1;
        effects.layers[5].prev_kind = 7;
    }

    // Two flags make up skipping: kSkipOn is the standing request and kSkipping says that it is in
    // force now. Some functions end only the second, for example STARTKOMA on an unread message,
    // so cases that need ordinary skipping must set both.
    void skipping() {
        story.flags[StoryState::kSkipOn] = 1;
        story.flags[StoryState::kSkipping] = 1;
    }

    // For scripts that must succeed. A failed ASSERT returns from this helper alone, not from the
    // test that called it, so the caller's checks still run afterwards and may add failures of
    // their own. A script that is expected to fail goes through try_run.
    void run(const std::function<void(ScriptAssembler&)>& script) {
        auto result = try_run(script);
        ASSERT_TRUE(result) << result.error().display();
    }

    // Builds, loads and runs one script to its end. The machine and the bridge are new on each
    // call, while the variables, story state, mixer and effects belong to the World; a second run
    // on the same World therefore continues from what the first one left, which the sound caching
    // test depends on.
    Result<vm::VmYield> try_run(const std::function<void(ScriptAssembler&)>& script) {
        ScriptAssembler a;
        script(a);
        // The closing end statement is added here, so the script bodies passed in must not add it
        // themselves.
        a.end();
        vm::ScriptVm vm(fixtures::load_program(a));
        BridgeParts p = parts();
        // The snapshot's time comes from the World rather than from a clock, which lets a test
        // compare the time stamp in a written file exactly.
        p.snapshot.now = snapshot_now;
        const SaveStorage& target = storage ? *storage : p.save_storage;
        // The parts are listed again by position in order to swap three of them: the save storage,
        // the achievement sink and the function that writes the system file. Everything else is
        // handed on from the fixture. The callback captures p and target by reference, so both
        // have to stay alive until the run below returns.
        ScriptBridge bridge(BridgeParts{p.vfs, target, p.save_naming, p.system_data, p.effects, p.framebuffer, p.mixer,
                                        p.content, reported, p.vars, p.story, p.debug, p.functions, p.events,
                                        p.snapshot, [&](const LocalTime& when) {
                                            // Saves to the same target as the bridge's own
                                            // storage, so a test that sets a storage sees the
                                            // system file there, and a failing storage makes this
                                            // call fail and with it the run.
                                            return SystemData::save(p.system_data, target, p.save_naming,
                                                                    TimeBlock::from(when), true);
                                        }});
        return vm.run(bridge);
    }

    // What the host was told of achievements, in order; -1 marks a flush.
    struct Reported final : AchievementSink {
        // One list for both kinds of call keeps their order, so a test can demand that a flush
        // follows each report. The flush marker cannot be mistaken for a report from a script,
        // because SETACHIEVEMENT with -1 clears the percents without telling the host.
        std::vector<std::pair<std::int32_t, std::int32_t>> calls;
        void set_progress(std::int32_t index, std::int32_t percent) override { calls.emplace_back(index, percent); }
        void flush() override { calls.emplace_back(-1, -1); }
    } reported;
    // Null means the fixture's own storage. The pointer is not owned: whatever it points to must
    // outlive each run made with it.
    const SaveStorage* storage = nullptr;
    DateTime snapshot_now;

    // The first pixel of a slot's picture, or 0xDEAD for a slot that holds none. That value is
    // neither of the two picture colours, so "nothing loaded" and "wrong picture" fail with
    // different numbers. The slot is not range checked.
    std::uint32_t colour(std::size_t slot) const {
        const Picture& p = effects.pictures[slot];
        return p.pixels.empty() ? 0xDEAD : p.pixels.front();
    }
};

// True when a layer looks as it does after a clear: no kind, off, no picture, no frames, and every
// rectangle the size of the 64x48 screen. prev_kind is left out on purpose, because a reset keeps
// it; the case that cares compares it separately.
bool is_reset(const EffectStack& effects, std::size_t layer) {
    const EffectLayer& l = effects.layers[layer];
    for (const Rect& r : l.rects)
        if (r != (Rect{0, 0, 64, 48})) return false;
    return l.kind == 0 && l.enabled == 0 && l.picture == -1 && l.total == 0 && l.params[0] == 0;
}

// One row of the table below. The skipping flag is applied to the World before the script runs,
// and check receives it as const so that it can only look.
struct EffectCase {
    const char* what;
    bool skipping;
    std::function<void(ScriptAssembler&)> script;
    std::function<void(const World&)> check;
};

TEST(SystemFunctions, EffectLayersAndPictures) {
    const Rect full{0, 0, 64, 48};
    const EffectCase cases[] = {
        {"SETEFFECT -1 resets the layer, keeps its previous kind and reports it", false,
         [](ScriptAssembler& a) { a.sysfn(kSetEffect, counted({5, -1})); },
         [](const World& w) {
             EXPECT_TRUE(is_reset(w.effects, 5));
             // Still the constructor's 7. If the reset moved the current kind into prev_kind, 200
             // would be found here.
             EXPECT_EQ(w.effects.layers[5].prev_kind, 7);
             EXPECT_EQ(w.story.cleared_layers, std::vector<std::int32_t>{5});
         }},
        {"SETEFFECT -1 past the stack reports the layer only", false,
         [](ScriptAssembler& a) { a.sysfn(kSetEffect, counted({40, -1})); },
         [](const World& w) {
             // The number is recorded as the script gave it, although the stack ends at layer 15.
             // The report is made independently of whether a layer exists, and layer 5 shows that
             // the reset did not fall on another layer.
             EXPECT_EQ(w.story.cleared_layers, std::vector<std::int32_t>{40});
             EXPECT_EQ(w.effects.layers[5].kind, 200);
         }},
        {"SETEFFECT with a kind stores its values, the frame total first", false,
         [](ScriptAssembler& a) { a.sysfn(kSetEffect, counted({3, 139, 25, 4, 5})); },
         [](const World& w) {
             // The operands are count 5, layer 3, kind 139, then the values 25, 4 and 5. The first
             // of the values is the frame total and the second is found in params[1].
             EXPECT_EQ(w.effects.layers[3].kind, 139);
             EXPECT_EQ(w.effects.layers[3].total, 25);
             EXPECT_EQ(w.effects.layers[3].params[1], 4);
             EXPECT_TRUE(w.story.cleared_layers.empty());
         }},
        {"SETEFFECT 141, a layer alone and a negative layer do nothing", false,
         [](ScriptAssembler& a) {
             // Three separate reasons to do nothing: kind 141 is refused even on a good layer with
             // a value, a count of one leaves no kind to set, and a negative layer is dropped. The
             // last differs from LOADDWQ and SETEFFECTRECT, which turn a negative layer into layer
             // 0.
             a.sysfn(kSetEffect, counted({5, 141, 9}));
             a.sysfn(kSetEffect, counted({5}));
             a.sysfn(kSetEffect, counted({-1, 3, 9}));
         },
         [](const World& w) {
             EXPECT_EQ(w.effects.layers[5].kind, 200);
             EXPECT_EQ(w.effects.layers[5].total, 30);
             EXPECT_TRUE(w.story.cleared_layers.empty());
         }},
        {"SETEFFECT while skipping does nothing", true,
         [](ScriptAssembler& a) { a.sysfn(kSetEffect, counted({5, -1})); },
         [](const World& w) {
             EXPECT_EQ(w.effects.layers[5].kind, 200);
             EXPECT_TRUE(w.story.cleared_layers.empty());
         }},
        {"CLEAREFFECTLAYER resets even while skipping; a negative layer is only reported", true,
         [](ScriptAssembler& a) {
             // The layer is the second operand here, after a leading 0. Skipping does not hold
             // this function back, unlike SETEFFECT with -1, which does nothing under the same
             // flags.
             a.sysfn(kClearEffectLayer, {0, 5});
             a.sysfn(kClearEffectLayer, {0, -3});
         },
         [](const World& w) {
             EXPECT_TRUE(is_reset(w.effects, 5));
             // The negative number is listed unchanged, as -3 and not as layer 0, after the valid
             // one, so the list shows the statements in script order.
             EXPECT_EQ(w.story.cleared_layers, (std::vector<std::int32_t>{5, -3}));
         }},
        {"CLEARALLEFFECT resets every layer and the layers' control variables", true,
         [](ScriptAssembler& a) { a.sysfn(kClearAllEffect, {}); },
         [](const World& w) {
             // Layer 5 is the one that was busy beforehand; the others must come out of the clear
             // in the same state.
             for (std::size_t i = 0; i < 16; ++i) EXPECT_TRUE(is_reset(w.effects, i)) << i;
             // The loop below sets this entry to 77 before the script. It is the highest layer
             // number that scripts can address, so it shows that the clear also reaches variables
             // whose layer is not on this 16-layer stack.
             EXPECT_EQ(w.story.layer_variation_vars[31], 0);
             EXPECT_TRUE(w.story.effects_cleared);
         }},
        {"LOADDWQ puts the picture on the layer; a negative layer is layer 0", false,
         [](ScriptAssembler& a) {
             // The first operand is the layer itself, with no count in front, followed by the
             // name. -9 is taken as layer 0, so the second picture must appear in slot 0.
             a.sysfn(kLoadDwq, {4, a.string("bg01")});
             a.sysfn(kLoadDwq, {-9, a.string("ev\\ev02")});
         },
         [](const World& w) {
             EXPECT_EQ(w.colour(4), 0x200000u);
             EXPECT_EQ(w.effects.layers[4].enabled, 1);
             // Loading also sets the current rectangle, rects[1], to the picture's own 8x4 size in
             // place of the full screen a reset leaves there.
             EXPECT_EQ(w.effects.layers[4].rects[1], (Rect{0, 0, 8, 4}));
             EXPECT_EQ(w.colour(0), 0x300000u);
             // The layer refers to its picture by slot number, so 0 is a real picture here; a
             // layer without one holds -1.
             EXPECT_EQ(w.effects.layers[0].picture, 0);
         }},
        {"LOADDWQ and PRELOADDWQ while skipping do nothing", true,
         [](ScriptAssembler& a) {
             a.sysfn(kLoadDwq, {4, a.string("bg01")});
             a.sysfn(kPreloadDwq, {4, a.string("bg01")});
         },
         [](const World& w) {
             // 0xDEAD is what colour() returns for an empty slot, so this says that no picture was
             // loaded at all.
             EXPECT_EQ(w.colour(4), 0xDEADu);
             EXPECT_TRUE(w.story.preload_list.empty());
         }},
        {"PRELOADDWQ fills the slot, leaves the layer off and lists the load", false,
         [](ScriptAssembler& a) {
             // Slot 6 receives pixels but its layer stays off, which is the difference from
             // LOADDWQ. The second statement names a file that does not exist: the script still
             // runs to its end and the request is still listed, under layer 0 for the -2 given.
             a.sysfn(kPreloadDwq, {6, a.string("bg01")});
             a.sysfn(kPreloadDwq, {-2, a.string("missing")});
         },
         [](const World& w) {
             EXPECT_EQ(w.colour(6), 0x200000u);
             EXPECT_EQ(w.effects.layers[6].enabled, 0);
             using Entry = std::pair<std::int32_t, std::string>;
             EXPECT_EQ(w.story.preload_list, (std::vector<Entry>{{6, "bg01"}, {0, "missing"}}));
         }},
        {"SETEFFECTRECT sets current, move-from and move-to; a negative layer is layer 0", true,
         [](ScriptAssembler& a) {
             // Nine values: the layer, then two rectangles of four. The first rectangle goes to
             // both rects[1] and rects[3], the second to rects[5], and the remaining ones stay as
             // they were. The case runs while skipping, so it also shows that this function has no
             // skip condition.
             a.sysfn(kSetEffectRect, counted({2, 1, 2, 3, 4, 5, 6, 7, 8}));
             a.sysfn(kSetEffectRect, counted({-4, 9, 9, 9, 9, 8, 8, 8, 8}));
         },
         [full](const World& w) {
             const auto& r = w.effects.layers[2].rects;
             EXPECT_EQ(r[1], (Rect{1, 2, 3, 4}));
             EXPECT_EQ(r[3], (Rect{1, 2, 3, 4}));
             EXPECT_EQ(r[5], (Rect{5, 6, 7, 8}));
             EXPECT_EQ(r[0], full);
             EXPECT_EQ(w.effects.layers[0].rects[1], (Rect{9, 9, 9, 9}));
         }},
        {"SETEFFECTRECT short of nine values, above 31 or on a layer keeping its rectangles does nothing", false,
         [](ScriptAssembler& a) {
             // Each statement falls at a different check: eight values where nine are needed, a
             // layer one above the limit of 31, layer 7, whose layer byte is set to 2 in the loop
             // below, and layer 20, which passes the limit but has no layer here.
             a.sysfn(kSetEffectRect, counted({2, 1, 2, 3, 4, 5, 6, 7}));
             a.sysfn(kSetEffectRect, counted({32, 1, 2, 3, 4, 5, 6, 7, 8}));
             a.sysfn(kSetEffectRect, counted({7, 1, 2, 3, 4, 5, 6, 7, 8}));
             a.sysfn(kSetEffectRect, counted({20, 1, 2, 3, 4, 5, 6, 7, 8}));  // no layer 20 on this stack
         },
         [full](const World& w) {
             for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(w.effects.layers[i].rects[1], full) << i;
         }},
        {"PREPAREOVERRAP grabs the screen as the next overlap's old picture", false,
         [](ScriptAssembler& a) { a.sysfn(kPrepareOverrap, {}); },
         [](const World& w) {
             // The flag and the picture go together: the grabbed copy must have the screen's size,
             // and its last pixel is compared so that a copy that stops early would show.
             EXPECT_TRUE(w.effects.transition_prepared);
             ASSERT_EQ(w.effects.transition_old.width, 64u);
             ASSERT_EQ(w.effects.transition_old.height, 48u);
             EXPECT_EQ(w.effects.transition_old.pixels.back(), 0x123456u);
         }},
        {"PREPAREOVERRAP while skipping grabs nothing", true,
         [](ScriptAssembler& a) { a.sysfn(kPrepareOverrap, {}); },
         [](const World& w) {
             EXPECT_FALSE(w.effects.transition_prepared);
             EXPECT_EQ(w.effects.transition_old.width, 0u);
         }},
    };
    // Each case starts from a new World, so a row relies on nothing an earlier row did. The values
    // set here are common to all rows: 77 shows whether the control variables are cleared, and the
    // layer byte matters to the rectangle case alone.
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        w.story.layer_variation_vars[31] = 77;
        w.story.layer_bytes[7] = 2;  // keeps its rectangles
        if (c.skipping) w.skipping();
        w.run(c.script);
        c.check(w);
    }
}

TEST(SystemFunctions, CodesOutsideTheTableDoNothing) {
    World w;
    // A copy, not a reference, taken before the run. The operands used below, layer 5 and -1,
    // would reset that layer if one of the codes were dispatched as SETEFFECT, so an unchanged
    // kind and total show that no such match took place.
    const EffectLayer before = w.effects.layers[5];
    w.run([](ScriptAssembler& a) {
        // Below the first code, gaps inside the table, past its end, and far away.
        for (std::uint32_t code : {0x33330006u, 0x33330010u, 0x33330020u, 0x33330041u, 0x33330070u, 0x33339999u,
                                   0x00000013u, 0x33340013u})
            a.sysfn(code, counted({5, -1}));
    });
    EXPECT_EQ(w.effects.layers[5].kind, before.kind);
    EXPECT_EQ(w.effects.layers[5].total, before.total);
    EXPECT_TRUE(w.story.cleared_layers.empty());
    EXPECT_TRUE(w.events.empty());
}

TEST(UserFunctions, LayerShowsAndHidesAndKeepsTheMaskInStep) {
    World w;
    w.run([](ScriptAssembler& a) {
        using fixtures::spt::imm;
        using fixtures::spt::lone;
        // Code 3 is "layer" without any binding made here. It keeps two records in step: the
        // stack's visible flag for each layer and a 32-bit mask with a set bit for each layer that
        // is off. The second value is 0 for off, and leaving it out means on, so layer 4 is
        // switched off and on again.
        a.userfn(3, {lone(imm(3)), lone(imm(0))});   // off
        a.userfn(3, {lone(imm(4)), lone(imm(0))});
        a.userfn(3, {lone(imm(4))});                 // one value: on
        a.userfn(3, {lone(imm(20)), lone(imm(0))});  // past the stack: the mask only
        a.userfn(3, {lone(imm(40)), lone(imm(0))});  // past both
        a.userfn(3, {lone(imm(-1)), lone(imm(0))});
        a.userfn(77, {lone(imm(5)), lone(imm(0))});  // unbound: nothing
    });
    EXPECT_EQ(w.effects.visible[3], 0);
    EXPECT_EQ(w.effects.visible[4], 1);
    // The statement with layer -1 must not have been turned into layer 0.
    EXPECT_EQ(w.effects.visible[0], 1);
    // Bits 3 and 20, that is 0x100008. Layer 20 is past the 16-layer stack but inside the mask, so
    // it is remembered there; 40 fits neither, and bit 4 was cleared again.
    EXPECT_EQ(w.vars.layer_off_mask(), (1u << 3) | (1u << 20));
}

TEST(UserFunctions, ARebindingReachesTheNamedFunction) {
    World w;
    const std::string names[] = {"notice", "layer"};
    // A name's place in the list is the code that calls it, so "layer" answers to code 1 from here
    // on. Binding replaces the earlier list as a whole: code 3, which reached "layer" before, is
    // now past the end and does nothing.
    w.functions.bind_names(names);
    w.run([](ScriptAssembler& a) {
        using fixtures::spt::imm;
        using fixtures::spt::lone;
        a.userfn(1, {lone(imm(2)), lone(imm(0))});
        a.userfn(3, {lone(imm(6)), lone(imm(0))});  // no longer bound
    });
    EXPECT_EQ(w.effects.visible[2], 0);
    EXPECT_EQ(w.effects.visible[6], 1);
    // Only the call through code 1 counted. Had code 3 still worked, bit 6 would be set as well.
    EXPECT_EQ(w.vars.layer_off_mask(), 1u << 2);
}

// The function adds its first value to the stored music volume and clamps the sum to 1..100. With
// 90 stored, -20 gives 70, -500 gives 1 and 50 gives 100; no values at all means an offset of 0. A
// second value above 0 makes the change a ramp, as in {-40, 5}, whose target is 50.
TEST(SystemFunctions, MusicVolumeOnlyMovesTheVolumeWithinOneToAHundred) {
    struct Case {
        std::vector<std::int32_t> args;
        std::int32_t target;
        bool ramping;
    };
    const Case cases[] = {
        {{-20}, 70, false}, {{-500}, 1, false}, {{50, 0}, 100, false}, {{}, 90, false}, {{-40, 5}, 50, true},
        {{-2147483647 - 1}, 1, false},  // the sum does not wrap
    };
    for (const Case& c : cases) {
        World w;
        // The stored volume is the base for each row. It must be set before the script runs, since
        // the target is computed when the statement executes.
        w.system_data.music_volume() = 90;
        w.run([&c](ScriptAssembler& a) { a.sysfn(0x3333006A, counted(c.args)); });
        const auto& player = w.mixer.music.active_player();
        EXPECT_EQ(player.target_volume, c.target) << c.args.size();
        EXPECT_EQ(player.ramping, c.ramping) << c.args.size();
    }
}


// Sound files in the game folder for the audio rows: two music tracks, sound effects in the
// "se" and "sys" folders, and a voice in its tag's folder.
struct AudioWorld : World {
    // Lays out the files and name lists that the audio rows rely on. Note that bgm01 is listed but
    // has no file here, so the row that plays track 1 looks at its play count and not at the
    // sound.
    AudioWorld() {
        const std::vector<std::int16_t> samples(800, 300);
        dir.write_file("wgq/bgm02.wgq", fixtures::pcm16_wav(samples, 2, 22050));
        dir.write_file("wgq/bgm03.wgq", fixtures::pcm16_wav(samples, 2, 22050));
        dir.write_file("wav/se/click.wav", fixtures::pcm16_wav(samples, 1, 22050));
        dir.write_file("wav/sys/beep.wav", fixtures::pcm16_wav(samples, 1, 22050));
        dir.write_file("cdvaw/ab/ab001.vaw", fixtures::pcm16_vaw(samples, 1, 22050));
        // MUSIC counts these names from 1, so MUSIC 3 is bgm03 and last_music then holds 2. SOUND
        // counts the list below from 0, so SOUND 0 is "click" and SOUND 3 is "beep".
        story.music_names = {"bgm01", "bgm02", "bgm03"};
        story.se_names = {"click", "MUON", "", "beep", "absent"};
        // Four different volumes, so that a channel that takes its base from the wrong setting
        // ends at a wrong number. The last one, 40, is the base for voice channels 2 to 7, while
        // channel 1 uses 70.
        system_data.music_volume() = 80;
        system_data.se_volume() = 60;
        system_data.voice_volume() = 70;
        system_data.settings.system_voice_volume = 40;
    }
    // The mixer has two music players and the active one can change, so this has to be asked again
    // after a run; rows that want silence look at both players instead.
    const MusicPlayer& music() const { return mixer.music.active_player(); }
    const ScriptChannel& se(std::size_t c) const { return mixer.se.channels[c]; }
    const ScriptChannel& voice(std::size_t c) const { return mixer.voice.channels[c]; }
};

// One row of the audio table. The preset runs on a finished AudioWorld, after the files, names and
// volumes are in place, so it can override any of them before the script starts.
struct AudioCase {
    const char* what;
    std::function<void(AudioWorld&)> preset;
    std::function<void(ScriptAssembler&)> script;
    std::function<void(const AudioWorld&)> check;
};

TEST(SystemFunctions, MusicVoiceAndSound) {
    const auto none = [](AudioWorld&) {};
    const auto skip = [](AudioWorld& w) { w.skipping(); };
    const AudioCase cases[] = {
        {"MUSIC 3 plays the third name at the music volume and counts it", none,
         [](ScriptAssembler& a) { a.sysfn(kMusic, counted({3})); },
         [](const AudioWorld& w) {
             EXPECT_TRUE(w.music().playing);
             // With no offset given, the requested volume is the stored 80. The two marks below
             // use the zero-based track index 2 for MUSIC 3.
             EXPECT_EQ(w.mixer.music.requested_volume, 80);
             EXPECT_EQ(w.story.last_music, 2);
             EXPECT_EQ(w.system_data.music_flag[2], 1);
         }},
        {"MUSIC with the no-offset value -9999 is the plain volume; an offset moves it within 0..100", none,
         [](ScriptAssembler& a) {
             a.sysfn(kMusic, counted({3, 0, -9999}));
             a.sysfn(kMusic, counted({2, 0, -500}));
         },
         [](const AudioWorld& w) {
             // 80 - 500 is far below zero and is clamped to 0. Silence is allowed when a track is
             // started; the volume-only forms stop at 1 instead.
             EXPECT_EQ(w.music().target_volume, 0);
             EXPECT_EQ(w.story.last_music, 1);
             EXPECT_EQ(w.system_data.music_flag[2], 1);
             EXPECT_EQ(w.system_data.music_flag[1], 1);
         }},
        {"MUSIC of the playing track under the repeat guard does nothing, not even count", none,
         [](ScriptAssembler& a) {
             // The guard compares with the track that is playing, so the second statement ends
             // before the play count is touched. The count of 1, not 2, is what shows it. The next
             // row turns the guard off and expects 2.
             a.sysfn(kMusic, counted({3}));
             a.sysfn(kMusic, counted({3}));
         },
         [](const AudioWorld& w) { EXPECT_EQ(w.system_data.music_flag[2], 1); }},
        {"without the repeat guard the same track starts and counts again",
         [](AudioWorld& w) { w.story.flags[StoryState::kMusicRepeatGuard] = 0; },
         [](ScriptAssembler& a) {
             a.sysfn(kMusic, counted({3}));
             a.sysfn(kMusic, counted({3}));
         },
         [](const AudioWorld& w) { EXPECT_EQ(w.system_data.music_flag[2], 2); }},
        {"MUSIC while skipping counts and remembers the track but plays nothing", skip,
         [](ScriptAssembler& a) { a.sysfn(kMusic, counted({2})); },
         [](const AudioWorld& w) {
             // Both players are checked because it is not given which of them a start would have
             // used. The track is still remembered and counted, so the story knows which music
             // belongs to the scene it skipped to.
             EXPECT_FALSE(w.mixer.music.players[0].playing);
             EXPECT_FALSE(w.mixer.music.players[1].playing);
             EXPECT_EQ(w.story.last_music, 1);
             EXPECT_EQ(w.system_data.music_flag[1], 1);
         }},
        {"the play count stops at 9999 and a track past the counts is not counted",
         [](AudioWorld& w) { w.system_data.music_flag[0] = 9999; },
         [](ScriptAssembler& a) {
             // The counter is at its ceiling of 9999 and must stay there. The second statement has
             // an index far past the 256 counters: it is remembered as 2,000,000,000 - 1 but must
             // not make the table grow to reach that index.
             a.sysfn(kMusic, counted({1}));
             a.sysfn(kMusic, counted({2000000000}));
         },
         [](const AudioWorld& w) {
             EXPECT_EQ(w.system_data.music_flag[0], 9999);
             EXPECT_EQ(w.system_data.music_flag.size(), 256u);
             EXPECT_EQ(w.story.last_music, 1999999999);
         }},
        {"MUSIC -1 stops the music and forgets it; -2 sets the volume, never below 1", none,
         [](ScriptAssembler& a) {
             a.sysfn(kMusic, counted({3}));
             // The -2 form changes the volume of what is playing: 80 - 500 is clamped to 1. The
             // track stays remembered as index 2.
             a.sysfn(kMusic, counted({-2, -500}));
         },
         [](const AudioWorld& w) {
             EXPECT_EQ(w.music().target_volume, 1);
             EXPECT_EQ(w.story.last_music, 2);
         }},
        {"MUSIC -1 stops at once with fade 0", none,
         [](ScriptAssembler& a) {
             a.sysfn(kMusic, counted({3}));
             // The second value is the fade. With 0 the player has already stopped when the script
             // ends, and the remembered track returns to -1, the value for none.
             a.sysfn(kMusic, counted({-1, 0}));
         },
         [](const AudioWorld& w) {
             EXPECT_FALSE(w.music().playing);
             EXPECT_EQ(w.story.last_music, -1);
         }},
        {"MUSIC 0 and below -2 do nothing", none,
         [](ScriptAssembler& a) {
             a.sysfn(kMusic, counted({0}));
             a.sysfn(kMusic, counted({-3, 50}));
         },
         [](const AudioWorld& w) {
             // Both are the values of an untouched World: no track remembered and the player's
             // starting target of 100. The 50 given with -3 is not taken as a volume.
             EXPECT_EQ(w.story.last_music, -1);
             EXPECT_EQ(w.music().target_volume, 100);
         }},
        {"SOUND plays the numbered effect from the se folder at the volume plus offset, consuming the fade", none,
         [](ScriptAssembler& a) {
             // The fade is stored first and used up by the next sound. The sound's operands are
             // the effect 0, channel 2, offset 10 and loop 1. The volume becomes 60 + 10 = 70, the
             // fade of 3 becomes a duration of 300, and the stored fade goes back to 0 so that it
             // does not reach a later sound.
             a.sysfn(kNextFadeSe, counted({3}));
             a.sysfn(kSound, counted({0, 2, 10, 1}));
         },
         [](const AudioWorld& w) {
             EXPECT_TRUE(w.se(2).channel.playing);
             EXPECT_TRUE(w.se(2).channel.looping);
             EXPECT_EQ(w.se(2).fade.to, 70);
             EXPECT_EQ(w.se(2).fade.duration, 300);
             EXPECT_EQ(w.se(2).params[ScriptChannel::kActiveSlot], 1);
             EXPECT_EQ(w.story.next_se_fade, 0);
         }},
        {"SOUND finds an effect in the sys folder; a channel above 7 is 7", none,
         [](ScriptAssembler& a) { a.sysfn(kSound, counted({3, 12})); },
         [](const AudioWorld& w) { EXPECT_TRUE(w.se(7).channel.playing); }},
        {"SOUND of muon in capitals, an empty name or a missing file plays nothing; the fade is still reset", none,
         [](ScriptAssembler& a) {
             // Each statement uses a channel of its own, 1 to 4, so one that played by mistake can
             // be named. In the list, 1 is "MUON", 2 is empty and 4 has no file; 99 is past the
             // end. The stored fade is spent although no sound started.
             a.sysfn(kNextFadeSe, counted({5}));
             a.sysfn(kSound, counted({1, 1}));
             a.sysfn(kSound, counted({2, 2}));
             a.sysfn(kSound, counted({4, 3}));
             a.sysfn(kSound, counted({99, 4}));
         },
         [](const AudioWorld& w) {
             for (std::size_t c = 1; c <= 4; ++c) EXPECT_EQ(w.se(c).channel.sound, nullptr) << c;
             EXPECT_EQ(w.story.next_se_fade, 0);
         }},
        {"SOUND while skipping stops a looping effect and plays nothing", skip,
         [](ScriptAssembler& a) { a.sysfn(kSound, counted({0, 1})); },
         [](const AudioWorld& w) {
             EXPECT_FALSE(w.se(1).channel.playing);
             EXPECT_EQ(w.se(1).channel.sound, nullptr);
         }},
        {"SOUND while skipping plays when the story lets sounds through", [](AudioWorld& w) {
             w.skipping();
             // This flag overrides the skip check for sound effects; the row above runs the same
             // statement without it and stays silent.
             w.story.flags[StoryState::kSoundWhileSkipping] = 1;
         },
         [](ScriptAssembler& a) { a.sysfn(kSound, counted({0, 1})); },
         [](const AudioWorld& w) { EXPECT_TRUE(w.se(1).channel.playing); }},
        {"SOUND -1 stops the channel and clears its loop flag", none,
         [](ScriptAssembler& a) {
             // The fourth value starts the effect as a loop. The stop has to clear that mark too,
             // because the channel's parameters outlast the sound.
             a.sysfn(kSound, counted({0, 5, 0, 1}));
             a.sysfn(kSound, counted({-1, 5}));
         },
         [](const AudioWorld& w) {
             EXPECT_FALSE(w.se(5).channel.playing);
             EXPECT_EQ(w.se(5).params[ScriptChannel::kLoopSlot], 0);
         }},
        {"VOLUMEONLY_SE ramps an active channel from its target over the next fade; -101 is 1", none,
         [](ScriptAssembler& a) {
             // The change starts from the channel's target, 60, and 60 - 101 = -41 is clamped to
             // 1. The duration is the stored fade of 2 times 100. The slot params[2] keeps the
             // offset as given, -101, and not the clamped result.
             a.sysfn(kSound, counted({0, 2}));
             a.sysfn(kNextFadeSe, counted({2}));
             a.sysfn(kVolumeOnlySe, counted({2, -101}));
         },
         [](const AudioWorld& w) {
             EXPECT_EQ(w.se(2).fade.from, 60);
             EXPECT_EQ(w.se(2).fade.to, 1);
             EXPECT_EQ(w.se(2).fade.duration, 200);
             EXPECT_EQ(w.se(2).params[2], -101);
             EXPECT_EQ(w.story.next_se_fade, 0);
         }},
        {"VOLUMEONLY_SE on a channel that is not active changes nothing but the fade", none,
         [](ScriptAssembler& a) {
             a.sysfn(kNextFadeSe, counted({2}));
             a.sysfn(kVolumeOnlySe, counted({3, 20}));
         },
         [](const AudioWorld& w) {
             // Channel 3 has played nothing, so its target is still 0 and not 80. The stored fade
             // is used up all the same, which keeps it from being applied to a later statement.
             EXPECT_EQ(w.se(3).fade.to, 0);
             EXPECT_EQ(w.story.next_se_fade, 0);
         }},
        {"VOICE plays the named file on channel 1 at the voice volume and names the channel's voice", none,
         [](ScriptAssembler& a) { a.sysfn(kVoice, {3, a.string("ab001"), 1, -10}); },
         [](const AudioWorld& w) {
             // The leading 3 counts the values after it: the name, channel 1 and the offset -10.
             // The folder comes from the name's first two letters, so ab001 is found in cdvaw/ab.
             // The target is 70 - 10 = 60, and the name is recorded for the channel.
             EXPECT_TRUE(w.voice(1).channel.playing);
             EXPECT_EQ(w.voice(1).fade.to, 60);
             EXPECT_EQ(w.story.voice_names[1], "ab001");
             EXPECT_EQ(w.story.message_countdowns[1], 1);
         }},
        {"VOICE on channels 2 to 7 takes the second voice volume and names no voice", none,
         [](ScriptAssembler& a) { a.sysfn(kVoice, {2, a.string("ab001"), 5}); },
         [](const AudioWorld& w) {
             EXPECT_TRUE(w.voice(5).channel.playing);
             // No offset was given, so the target is the base itself: 40, the system voice volume,
             // where channel 1 would start from 70. The channel's voice is not recorded in
             // voice_names either.
             EXPECT_EQ(w.voice(5).fade.to, 40);
             for (const std::string& name : w.story.voice_names) EXPECT_TRUE(name.empty());
         }},
        {"VOICE with a channel above 7 uses 7; a missing file stops the channel", none,
         [](ScriptAssembler& a) {
             // 9 is lowered to 7, the last channel. In the second statement the name is stored
             // before the result of the lookup matters: voice_names[0] reads "zz404" although
             // channel 0 is silent.
             a.sysfn(kVoice, {2, a.string("ab001"), 9});
             a.sysfn(kVoice, {2, a.string("zz404"), 0});
         },
         [](const AudioWorld& w) {
             EXPECT_TRUE(w.voice(7).channel.playing);
             EXPECT_FALSE(w.voice(0).channel.playing);
             EXPECT_EQ(w.story.voice_names[0], "zz404");
         }},
        {"VOICE while the host skips names the voice but plays nothing; the voice fade is reset",
         [](AudioWorld& w) {
             // The fade is preset directly in the story state. The row expects it to be reset and
             // the name to be stored even though the voice is held back, so both happen regardless
             // of the skip check.
             w.story.flags[StoryState::kHostSkip] = 1;
             w.story.next_voice_fade = 4;
         },
         [](ScriptAssembler& a) { a.sysfn(kVoice, {2, a.string("ab001"), 0}); },
         [](const AudioWorld& w) {
             EXPECT_FALSE(w.voice(0).channel.playing);
             EXPECT_EQ(w.voice(0).params[ScriptChannel::kActiveSlot], 0);
             EXPECT_EQ(w.story.voice_names[0], "ab001");
             EXPECT_EQ(w.story.next_voice_fade, 0);
         }},
        {"VOICE while the host skips still plays under automatic messages", [](AudioWorld& w) {
             w.story.flags[StoryState::kHostSkip] = 1;
             // Automatic messages take precedence over the host's skip for voices; the same
             // statement without this value is silent in the row above.
             w.story.auto_message = 1;
         },
         [](ScriptAssembler& a) { a.sysfn(kVoice, {2, a.string("ab001"), 0}); },
         [](const AudioWorld& w) { EXPECT_TRUE(w.voice(0).channel.playing); }},
        {"VOLUMEONLY_VOICE moves an active voice channel; the offset is kept", none,
         [](ScriptAssembler& a) {
             a.sysfn(kVoice, {2, a.string("ab001"), 0});
             a.sysfn(kVolumeOnlyVoice, counted({0, 50}));
         },
         [](const AudioWorld& w) {
             // 70 + 50 = 120 is clamped to 100, while the slot below keeps the 50 that the script
             // gave.
             EXPECT_EQ(w.voice(0).fade.to, 100);
             EXPECT_EQ(w.voice(0).params[2], 50);
         }},
    };
    for (const AudioCase& c : cases) {
        SCOPED_TRACE(c.what);
        AudioWorld w;
        c.preset(w);
        w.run(c.script);
        c.check(w);
    }
}

// A damaged file is reported once per file, however often it is played, and a file that does not
// exist is no decoding failure: it shows up in the file system's list of missing names instead.
// The two lists are checked separately for that reason.
TEST(SystemFunctions, SoundFilesThatDoNotDecodeAreToldByNameOnce) {
    AudioWorld w;
    const Bytes damaged(90, 'z');
    w.dir.write_file("vaw/se/crack.vaw", damaged);
    w.dir.write_file("cdvaw/ab/ab002.vaw", damaged);
    w.dir.write_file("wgq/bgm01.wgq", Bytes(10, 'x'));
    w.story.music_names = {"bgm01", "gone"};
    w.story.se_names = {"crack", "absent"};
    // Switches the guard off so that it cannot be what keeps the second MUSIC 1 from being
    // reported again.
    w.story.flags[StoryState::kMusicRepeatGuard] = 0;
    (void)w.vfs.take_missing();
    w.run([](ScriptAssembler& a) {
        // The damaged sound effect, voice and track are each played twice, yet three lines are
        // expected in all, in the order of the first round.
        for (int i = 0; i < 2; ++i) {
            a.sysfn(kSound, counted({0, 1}));
            a.sysfn(kVoice, {2, a.string("ab002"), 1});
            a.sysfn(kMusic, counted({1}));
        }
        a.sysfn(kSound, counted({1, 2}));
        a.sysfn(kVoice, {2, a.string("zz404"), 1});
        a.sysfn(kMusic, counted({2}));
    });
    const std::vector<std::string> lines = w.mixer.reports.take();
    // A fatal check, since the lines are indexed right after it.
    ASSERT_EQ(lines.size(), 3u);
    // rfind with position 0 compares the beginning of the line only. The text after the colon is
    // the decoder's reason and is left open here.
    EXPECT_EQ(lines[0].rfind("Sound effect vaw/se/crack.vaw does not decode: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("Voice cdvaw/ab/ab002.vaw does not decode: ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("Music wgq/bgm01.wgq does not decode: ", 0), 0u) << lines[2];
    const std::vector<std::string> missing = w.vfs.take_missing();
    // The names are looked for inside the list rather than compared with it as a whole, so other
    // paths that were tried on the way do not matter. The voice zz404 is sought in the folder zz,
    // after its first two letters.
    for (const char* name : {"vaw/se/absent.vaw", "cdvaw/zz/zz404.vaw", "wgq/gone.wgq"}) {
        EXPECT_NE(std::find(missing.begin(), missing.end(), name), missing.end()) << name;
    }
}

// A sound effect or a voice the story plays again and again, on one channel or on several, is
// read and decoded once while a channel holds it; so is a damaged one, and a voice from its tag's
// pack. Counted in bytes read, against a file of a few megabytes. A loose file written again is
// read again: the new sound plays.
TEST(SystemFunctions, ASoundPlayedAgainAndAgainIsReadOnce) {
    // 2,097,152 samples of two bytes each, so about 4 MiB. Forty plays that each read the file
    // would come to about 160 MiB, far from the limit of two file sizes.
    constexpr std::size_t kSamples = std::size_t{2} << 20;
    enum class Kind { SoundEffect, Voice };
    struct Case {
        const char* what;
        Kind kind;
        const char* path;
        Bytes file;
        std::vector<std::int32_t> channels;  // one play a channel, forty times over
    };
    const Bytes sound = fixtures::pcm16_vaw(std::vector<std::int16_t>(kSamples, 300), 1, 22050);
    Bytes damaged = sound;
    damaged[57] = '2';  // an Ogg payload, which the samples are not
    // With eight channels and forty rounds, 320 plays must share one reading of the file.
    const std::vector<std::int32_t> every_channel{0, 1, 2, 3, 4, 5, 6, 7};
    const Case cases[] = {
        {"a sound effect on one channel", Kind::SoundEffect, "vaw/se/ab009.vaw", sound, {1}},
        {"a sound effect on every channel in turn", Kind::SoundEffect, "vaw/se/ab009.vaw", sound, every_channel},
        {"a sound effect that does not decode", Kind::SoundEffect, "vaw/se/ab009.vaw", damaged, {1}},
        {"a loose voice on one channel", Kind::Voice, "cdvaw/ab/ab009.vaw", sound, {1}},
        {"a loose voice on every channel in turn", Kind::Voice, "cdvaw/ab/ab009.vaw", sound, every_channel},
        {"a clip of the tag's pack", Kind::Voice, "cdvaw/ab.vpk", sound, {1}},
        {"a loose voice that does not decode", Kind::Voice, "cdvaw/ab/ab009.vaw", damaged, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AudioWorld w;
        w.dir.write_file(c.path, c.file);
        // For the pack row the path names the pack itself, so it also needs the table that says
        // where in the pack a clip lies. The table lists ab009 at offset 0, followed by an unnamed
        // entry at the pack's size.
        const bool packed = std::string_view(c.path).ends_with(".vpk");
        if (packed) {
            w.dir.write_file("cdvaw/ab.vtb",
                             fixtures::vtb_table({{"ab009", 0}, {"", static_cast<std::uint32_t>(c.file.size())}}));
        }
        w.story.se_names = {"ab009"};
        // Both kinds play the same name, ab009, so a row chooses only the function and the
        // channel. The effect is number 0 because the list set above has just that one name.
        const auto play = [&c](ScriptAssembler& a, std::int32_t channel) {
            if (c.kind == Kind::SoundEffect)
                a.sysfn(kSound, counted({0, channel}));
            else
                a.sysfn(kVoice, {2, a.string("ab009"), channel});
        };
        // The decoded sound that a channel holds, null when there is none. The check below uses it
        // both for rows that must play and for damaged rows that must stay silent.
        const auto playing = [&](std::int32_t channel) {
            const auto& mixed = c.kind == Kind::SoundEffect ? w.se(static_cast<std::size_t>(channel))
                                                            : w.voice(static_cast<std::size_t>(channel));
            return mixed.channel.sound;
        };
        // Created after the files have been written and before the script runs, so that what it
        // counts is the reading done by the run.
        const fixtures::ReadMeter meter;
        w.run([&](ScriptAssembler& a) {
            for (int i = 0; i < 40; ++i) {
                for (const std::int32_t channel : c.channels) play(a, channel);
            }
        });
        // Room for one full reading and some lookups, but not for a second one. The damaged rows
        // have the same limit: a failed decode must be remembered as well, or each of the forty
        // plays would read the file anew.
        EXPECT_LT(meter.bytes(), 2 * c.file.size());
        if (c.kind == Kind::Voice) {
            EXPECT_LE(w.mixer.voice.files.decodes(), 1u);
        }
        // Compares the contents. The damaged copy differs from the good one in the single byte at
        // 57, and such a row must leave its channels without a sound.
        const bool decodes = c.file == sound;
        for (const std::int32_t channel : c.channels) {
            ASSERT_EQ(playing(channel) != nullptr, decodes);
            if (decodes) {
                EXPECT_EQ(playing(channel)->samples.size(), kSamples);
            }
        }
        // The rest replaces the file at c.path with a single loose sound, which makes sense for
        // loose files only.
        if (packed) continue;
        // The new file has 1000 samples against two million, so the length tells which version
        // plays. This holds for the damaged rows too: a file that failed before must be tried
        // again once it has been rewritten. The same World is used, so whatever it kept from the
        // first run is still there.
        w.dir.write_file(c.path, fixtures::pcm16_vaw(std::vector<std::int16_t>(1000, 300), 1, 22050));
        // Channel 1 is among the channels of each row, so it already has a history with the old
        // file.
        w.run([&](ScriptAssembler& a) { play(a, 1); });
        ASSERT_NE(playing(1), nullptr);
        EXPECT_EQ(playing(1)->samples.size(), 1000u);
    }
}

struct StoryCase {
    const char* what;
    std::function<void(World&)> preset;
    std::function<void(ScriptAssembler&)> script;
    std::function<void(const World&)> check;
};

// Reads bit n of a table of 32-bit words: bit 1025, for example, is bit 1 of word 32. A number
// past the end reads as not set. The word is made unsigned first, because shifting a negative
// value right would bring in copies of its sign bit.
bool bit(const std::vector<std::int32_t>& words, std::size_t n) {
    return n / 32 < words.size() && ((static_cast<std::uint32_t>(words[n / 32]) >> (n % 32)) & 1u) != 0;
}

// The number of set bits in a whole table. The cases use it beside bit() to show that nothing else
// was marked, and alone to show that nothing was marked at all.
std::size_t bits_set(const std::vector<std::int32_t>& words) {
    std::size_t count = 0;
    for (std::int32_t w : words) count += static_cast<std::size_t>(__builtin_popcount(static_cast<std::uint32_t>(w)));
    return count;
}

TEST(SystemFunctions, MarksInTheSystemData) {
    const auto none = [](World&) {};
    const auto background = [](World& w) { w.story.flags[StoryState::kBackgroundRun] = 1; };
    const StoryCase cases[] = {
        {"SETCG marks entry 2 of list 3", none, [](ScriptAssembler& a) { a.sysfn(kSetCg, counted({3, 2})); },
         [](const World& w) {
             // Both numbers count from 1 and a list is 512 bits wide, so entry 2 of list 3 is bit
             // (3 - 1) * 512 + (2 - 1) = 1025.
             EXPECT_TRUE(bit(w.system_data.cg_flag, 2 * 512 + 1));
             EXPECT_EQ(bits_set(w.system_data.cg_flag), 1u);
         }},
        {"SETCG outside the lists, their width, with zeros or one value marks nothing", none,
         [](ScriptAssembler& a) {
             // Each limit is needed on its own. Entry 513 of list 1 would otherwise land on bit
             // 512, which is entry 1 of list 2, and a 0 would count back into the list before or
             // in front of the table.
             a.sysfn(kSetCg, counted({21, 1}));
             a.sysfn(kSetCg, counted({1, 513}));
             a.sysfn(kSetCg, counted({0, 4}));
             a.sysfn(kSetCg, counted({4, 0}));
             a.sysfn(kSetCg, counted({4}));
         },
         [](const World& w) { EXPECT_EQ(bits_set(w.system_data.cg_flag), 0u); }},
        {"SETCG of the background script marks only when it may", background,
         [](ScriptAssembler& a) { a.sysfn(kSetCg, counted({1, 1})); },
         [](const World& w) { EXPECT_EQ(bits_set(w.system_data.cg_flag), 0u); }},
        {"SETCG while skipping marks only when skipping may mark pictures",
         [](World& w) {
             // Only the request flag is set, not kSkipping, so the request alone is enough to hold
             // back the mark.
             w.story.flags[StoryState::kSkipOn] = 1;
             w.story.flags[StoryState::kSkipMayMarkPictures] = 0;
         },
         [](ScriptAssembler& a) { a.sysfn(kSetCg, counted({1, 1})); },
         [](const World& w) { EXPECT_EQ(bits_set(w.system_data.cg_flag), 0u); }},
        {"SETCG of a hidden layer's picture is refused when marks follow the layers",
         [](World& w) {
             w.story.flags[StoryState::kPictureMarksFollowLayers] = 1;
             // A set bit in this mask means that the layer is off, so layer 4 is hidden and layer
             // 5 is not.
             w.vars.set_layer_off_mask(1u << 4);
         },
         [](ScriptAssembler& a) {
             // The third value is the layer that shows the picture. Layer 4 is hidden, so entry 1
             // stays unmarked; layer 5 is visible; -1 names no layer, so there is nothing to
             // refuse.
             a.sysfn(kSetCg, counted({1, 1, 4}));
             a.sysfn(kSetCg, counted({1, 2, 5}));
             a.sysfn(kSetCg, counted({1, 3, -1}));
         },
         [](const World& w) {
             EXPECT_FALSE(bit(w.system_data.cg_flag, 0));
             EXPECT_TRUE(bit(w.system_data.cg_flag, 1));
             EXPECT_TRUE(bit(w.system_data.cg_flag, 2));
         }},
        {"SETCGBYVAR with expected 0 or 1 marks when the variable holds either; other values must match",
         [](World& w) {
             w.vars.set(7, 1);
             w.vars.set(8, 5);
         },
         [](ScriptAssembler& a) {
             // The values are the list, entry, layer, variable and expected value. Variable 7
             // holds 1 where 0 is expected and still marks, as 0 and 1 stand for each other.
             // Variable 8 holds 5: an expected 5 marks, 1 and -5 do not, and the last statement
             // has no expected value. Entries 2 and 3 are therefore the only marks.
             a.sysfn(kSetCgByVar, counted({1, 2, -1, 7, 0}));
             a.sysfn(kSetCgByVar, counted({1, 3, -1, 8, 5}));
             a.sysfn(kSetCgByVar, counted({1, 4, -1, 8, 1}));
             a.sysfn(kSetCgByVar, counted({1, 5, -1, 8, -5}));
             a.sysfn(kSetCgByVar, counted({1, 6, -1, 8}));
         },
         [](const World& w) {
             EXPECT_TRUE(bit(w.system_data.cg_flag, 1));
             EXPECT_TRUE(bit(w.system_data.cg_flag, 2));
             EXPECT_EQ(bits_set(w.system_data.cg_flag), 2u);
         }},
        {"SETCGBYVAR reads a variable number with bit 15 as the literal", none,
         [](ScriptAssembler& a) { a.sysfn(kSetCgByVar, counted({2, 1, -1, 0x8000 | 9, 9})); },
         [](const World& w) { EXPECT_TRUE(bit(w.system_data.cg_flag, 512)); }},
        {"SETFILM marks the film in the current script's row",
         [](World& w) {
             // The current script is found by how many scripts are suspended: with one suspended
             // it is entry 1 of script_numbers, here script 3.
             w.story.suspended_scripts = 1;
             w.story.script_numbers[1] = 3;
         },
         [](ScriptAssembler& a) { a.sysfn(kSetFilm, {0, 5}); },
         [](const World& w) {
             // Script numbers count from 0 and films from 1, with 2048 films to a row, so film 5
             // of script 3 is bit 3 * 2048 + 4 = 6148.
             EXPECT_TRUE(bit(w.system_data.film_flag, 3 * 2048 + 4));
             EXPECT_EQ(bits_set(w.system_data.film_flag), 1u);
         }},
        {"SETFILM past the row's width or of a script past the rows marks nothing", [](World& w) {
             w.story.script_numbers[0] = 1;
             w.story.script_numbers[2] = 64;
         },
         [](ScriptAssembler& a) {
             // Without the width check film 2049 of script 1 would become the first film of script
             // 2. The very large number, zero and the negative one must be turned away before an
             // index is formed from them.
             a.sysfn(kSetFilm, {0, 2049});
             a.sysfn(kSetFilm, {0, 2000000000});
             a.sysfn(kSetFilm, {0, 0});
             a.sysfn(kSetFilm, {0, -7});
         },
         [](const World& w) { EXPECT_EQ(bits_set(w.system_data.film_flag), 0u); }},
        {"SETFILM of a script past the rows marks nothing", [](World& w) { w.story.script_numbers[0] = 64; },
         [](ScriptAssembler& a) { a.sysfn(kSetFilm, {0, 1}); },
         [](const World& w) { EXPECT_EQ(bits_set(w.system_data.film_flag), 0u); }},
        {"SETFILM of the background script marks when the story lets it", [](World& w) {
             w.story.flags[StoryState::kBackgroundRun] = 1;
             // The background script is held back unless this second flag is set as well; film 1
             // of script 0 is then bit 0.
             w.story.flags[StoryState::kBackgroundMayMark] = 1;
         },
         [](ScriptAssembler& a) { a.sysfn(kSetFilm, {0, 1}); },
         [](const World& w) { EXPECT_TRUE(bit(w.system_data.film_flag, 0)); }},
        {"SETFILM while skipping needs skipping to mark films", [](World& w) {
             w.story.flags[StoryState::kSkipOn] = 1;
             w.story.flags[StoryState::kSkipMayMarkFilms] = 0;
         },
         [](ScriptAssembler& a) { a.sysfn(kSetFilm, {0, 1}); },
         [](const World& w) { EXPECT_EQ(bits_set(w.system_data.film_flag), 0u); }},
        {"SETVOICEFLAG sets character voice bit n, the voice gallery's; past 524287 or negative nothing", none,
         [](ScriptAssembler& a) {
             // Voices count from 0, unlike pictures and films: 33 is bit 1 of word 1, which makes
             // that word 2. The table has 16384 words of 32 bits, so 524287 is its last bit and
             // 524288 the first number past it. The refused numbers must not enlarge the table.
             a.sysfn(kSetVoiceFlag, counted({33}));
             a.sysfn(kSetVoiceFlag, counted({524288}));
             a.sysfn(kSetVoiceFlag, counted({-1}));
             a.sysfn(kSetVoiceFlag, counted({524287}));  // the last bit of word 16383
         },
         [](const World& w) {
             EXPECT_EQ(w.system_data.chara_voice_flag[1], 2);
             // The top bit makes the signed word negative, so it is compared as unsigned.
             EXPECT_EQ(static_cast<std::uint32_t>(w.system_data.chara_voice_flag[16383]), 0x80000000u);
             EXPECT_EQ(bits_set(w.system_data.chara_voice_flag), 2u);
             EXPECT_EQ(w.system_data.chara_voice_flag.size(), 16384u);
             // voice_flag is a different table from chara_voice_flag, and this function must leave
             // it alone.
             EXPECT_EQ(bits_set(w.system_data.voice_flag), 0u);
         }},
        {"SETTERM marks a term inside the list only", [](World& w) { w.system_data.terms[5] = 4; },
         [](ScriptAssembler& a) {
             a.sysfn(kSetTerm, counted({5}));
             a.sysfn(kSetTerm, counted({1024}));
             a.sysfn(kSetTerm, counted({-1}));
         },
         [](const World& w) {
             // The term held 4 and now holds 5, so marking adds to the stored value instead of
             // replacing it with 1. Numbers 1024 and -1 are just outside the list and must not
             // change its size.
             EXPECT_EQ(w.system_data.terms[5], 5);
             EXPECT_EQ(w.system_data.terms.size(), 1024u);
         }},
        {"SETACHIEVEMENT stores the percent as given and reports it within 0..100", none,
         [](ScriptAssembler& a) {
             // The stored and the reported percent differ: 250 is kept as 250 but reported as 100.
             // With no values the call means achievement 0 at 100 percent. Number 5000 is still
             // reported to the host, while -2 is ignored altogether.
             a.sysfn(kSetAchievement, counted({3, 250}));
             a.sysfn(kSetAchievement, counted({}));
             a.sysfn(kSetAchievement, counted({5000, 40}));
             a.sysfn(kSetAchievement, counted({-2, 40}));
         },
         [](const World& w) {
             EXPECT_EQ(w.system_data.achievements[3], 250);
             EXPECT_EQ(w.system_data.achievements[0], 100);
             using Call = std::pair<std::int32_t, std::int32_t>;
             // Three reports, each followed at once by a flush. The missing fourth pair is the
             // statement with -2.
             EXPECT_EQ(w.reported.calls, (std::vector<Call>{{3, 100}, {-1, -1}, {0, 100}, {-1, -1}, {5000, 40}, {-1, -1}}));
         }},
        {"SETACHIEVEMENT -1 clears every percent and tells the host nothing",
         [](World& w) { w.system_data.achievements[7] = 30; },
         [](ScriptAssembler& a) { a.sysfn(kSetAchievement, counted({-1})); },
         [](const World& w) {
             // -1 stands for the whole table, and no report or flush goes out for it, in contrast
             // to setting a single percent.
             EXPECT_EQ(w.system_data.achievements[7], 0);
             EXPECT_TRUE(w.reported.calls.empty());
         }},
    };
    for (const StoryCase& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        c.preset(w);
        w.run(c.script);
        c.check(w);
    }
}

TEST(SystemFunctions, StoryStateValues) {
    const auto none = [](World&) {};
    const auto background = [](World& w) { w.story.flags[StoryState::kBackgroundRun] = 1; };
    // Skip on with read-only skip, message 7 of script 0 unread and message 8 read.
    const auto read_only_skipping = [](World& w) {
        w.skipping();
        // Read-only skip lets skipping run over text that was read before. Without this flag
        // unread text does not stop it, which one of the rows below checks with plain skipping().
        w.story.flags[StoryState::kReadOnlySkip] = 1;
        w.system_data.mes_flag[0] = 1 << 8;
    };
    const StoryCase cases[] = {
        {"STARTMESSAGE stores the message and the window mode", none,
         [](ScriptAssembler& a) { a.sysfn(kStartMessage, counted({7, 2})); },
         [](const World& w) {
             EXPECT_EQ(w.story.current_message, 7);
             // The window value is stored less one: 2 becomes mode 1 and 1 becomes mode 0. When
             // the value is left out, the mode is -1.
             EXPECT_EQ(w.story.window_mode, 1);
         }},
        {"STARTMESSAGE with no values resets the window mode only; an unknown window value leaves it",
         [](World& w) { w.story.window_mode = 4; },
         [](ScriptAssembler& a) {
             // 9 is not a known window value, so the mode stays at the preset 4 while the message
             // number is still taken.
             a.sysfn(kStartMessage, counted({5, 9}));
         },
         [](const World& w) {
             EXPECT_EQ(w.story.window_mode, 4);
             EXPECT_EQ(w.story.current_message, 5);
         }},
        {"STARTMESSAGE of an unread message with read-only skip stops skipping", read_only_skipping,
         [](ScriptAssembler& a) { a.sysfn(kStartMessage, counted({7})); },
         [](const World& w) {
             // Both skip flags are cleared: here an unread message withdraws the request itself,
             // so skipping does not resume later. STARTKOMA, further down, clears only the flag
             // for skipping now.
             EXPECT_EQ(w.story.flags[StoryState::kSkipOn], 0);
             EXPECT_EQ(w.story.flags[StoryState::kSkipping], 0);
             EXPECT_EQ(w.story.window_mode, -1);
         }},
        {"STARTMESSAGE of a read message keeps skipping", read_only_skipping,
         [](ScriptAssembler& a) { a.sysfn(kStartMessage, counted({8, 1})); },
         [](const World& w) {
             EXPECT_EQ(w.story.flags[StoryState::kSkipOn], 1);
             EXPECT_EQ(w.story.window_mode, 0);
         }},
        {"STARTMESSAGE without read-only skip keeps skipping over unread text", [](World& w) { w.skipping(); },
         [](ScriptAssembler& a) { a.sysfn(kStartMessage, counted({7})); },
         [](const World& w) { EXPECT_EQ(w.story.flags[StoryState::kSkipOn], 1); }},
        {"STARTMESSAGE of a message past the read flags counts as unread", read_only_skipping,
         [](ScriptAssembler& a) { a.sysfn(kStartMessage, counted({5000})); },
         [](const World& w) { EXPECT_EQ(w.story.flags[StoryState::kSkipOn], 0); }},
        {"STARTMESSAGE in the background script does nothing", background,
         [](ScriptAssembler& a) { a.sysfn(kStartMessage, counted({7, 2})); },
         [](const World& w) {
             // -1 is what both values hold before a message has started, so nothing was written by
             // the background script.
             EXPECT_EQ(w.story.current_message, -1);
             EXPECT_EQ(w.story.window_mode, -1);
         }},
        {"STARTKOMA with a message only: koma mode 3, the window hidden, the face reset",
         [](World& w) { w.story.face = 4; },
         [](ScriptAssembler& a) { a.sysfn(kStartKoma, counted({1})); },
         [](const World& w) {
             // With a message alone, the mode falls back to 3 and the window is hidden. The face
             // is put back to -1, for none, although the statement says nothing about it.
             EXPECT_EQ(w.story.koma_mode, 3);
             EXPECT_EQ(w.story.window_mode, -1);
             EXPECT_EQ(w.story.flags[StoryState::kWindowShown], 0);
             EXPECT_EQ(w.story.face, -1);
         }},
        {"STARTKOMA with a koma mode shows the window for mode 0 only", none,
         [](ScriptAssembler& a) { a.sysfn(kStartKoma, counted({1, 0})); },
         [](const World& w) {
             // Mode 0 shows the window. In the first row of this function mode 3 left it hidden.
             EXPECT_EQ(w.story.koma_mode, 0);
             EXPECT_EQ(w.story.flags[StoryState::kWindowShown], 1);
         }},
        {"STARTKOMA with a window mode: 1 hides, 2 shows", none,
         [](ScriptAssembler& a) {
             // The first statement hides the window even though mode 0 alone would show it, and
             // the second shows it with mode 4, so a window value decides over the mode. It is
             // stored as given, 2, and not less one as STARTMESSAGE does.
             a.sysfn(kStartKoma, counted({1, 0, 1}));
             a.sysfn(kStartKoma, counted({1, 4, 2}));
         },
         [](const World& w) {
             EXPECT_EQ(w.story.window_mode, 2);
             EXPECT_EQ(w.story.koma_mode, 4);
             EXPECT_EQ(w.story.flags[StoryState::kWindowShown], 1);
         }},
        {"STARTKOMA of an unread message stops skipping now but keeps the request", read_only_skipping,
         [](ScriptAssembler& a) { a.sysfn(kStartKoma, counted({7, 5, 0})); },
         [](const World& w) {
             // The request survives and only the skipping in force ends, so skipping can go on
             // after this message. The window value 0 leaves the window hidden with mode 5.
             EXPECT_EQ(w.story.flags[StoryState::kSkipOn], 1);
             EXPECT_EQ(w.story.flags[StoryState::kSkipping], 0);
             EXPECT_EQ(w.story.flags[StoryState::kWindowShown], 0);
         }},
        {"NOMESSAGEWINDOW sets the window flag, but not from the background script",
         [](World& w) { w.story.flags[StoryState::kWindowShown] = 0; },
         [](ScriptAssembler& a) { a.sysfn(kNoMessageWindow, {}); },
         [](const World& w) { EXPECT_EQ(w.story.flags[StoryState::kWindowShown], 1); }},
        {"the background script leaves the screen values alone", background,
         [](ScriptAssembler& a) {
             // Each of these would change a value if the background check were absent: the numbers
             // are all non-zero, and the values checked below start at 0.
             a.sysfn(kNoMessageWindow, {});
             a.sysfn(kStartKoma, counted({1, 2}));
             a.sysfn(kSetDemoFlag, {0, 5});
             a.sysfn(kConfigMask, counted({5}));
             a.sysfn(kAutoMessage, {0, 5});
             a.sysfn(kCannotClick, {0, 5});
             a.sysfn(kCannotSkip, {0, 5});
             a.sysfn(kOptionOff, {0, 5});
         },
         [](const World& w) {
             EXPECT_EQ(w.story.koma_mode, 0);
             EXPECT_EQ(w.story.demo_flag, 0);
             EXPECT_EQ(w.story.config_mask, 0);
             EXPECT_EQ(w.story.auto_message, 0);
             EXPECT_EQ(w.story.cannot_click, 0);
             EXPECT_EQ(w.story.cannot_skip, 0);
             EXPECT_EQ(w.story.option_off, 0);
         }},
        {"SETDEMOFLAG stores the value, 2 as 0", none,
         [](ScriptAssembler& a) {
             // 3 is stored first, so the 0 at the end comes from the 2 being stored as 0 and not
             // from its being ignored.
             a.sysfn(kSetDemoFlag, {0, 3});
             a.sysfn(kSetDemoFlag, {0, 2});
         },
         [](const World& w) { EXPECT_EQ(w.story.demo_flag, 0); }},
        {"CONFIGMASK sets a positive mask, clears on a negative, keeps it on 0", none,
         [](ScriptAssembler& a) {
             // 6 goes in first, so that keeping the mask on 0 can be told from clearing it. The
             // row after this one shows that a negative value does clear it.
             a.sysfn(kConfigMask, counted({6}));
             a.sysfn(kConfigMask, counted({0}));
         },
         [](const World& w) { EXPECT_EQ(w.story.config_mask, 6); }},
        {"CONFIGMASK negative clears it", [](World& w) { w.story.config_mask = 9; },
         [](ScriptAssembler& a) { a.sysfn(kConfigMask, counted({-1})); },
         [](const World& w) { EXPECT_EQ(w.story.config_mask, 0); }},
        {"AUTOMESSAGE and CANNOTSKIP above 0 end the host's skip; -1 stores 0",
         [](World& w) { w.story.flags[StoryState::kHostSkip] = 1; },
         [](ScriptAssembler& a) {
             // A value above 0 here is what ends the host's skip; the -1 in the next statement is
             // stored as 0 and would not end it.
             a.sysfn(kAutoMessage, {0, 3});
             a.sysfn(kCannotSkip, {0, -1});
         },
         [](const World& w) {
             EXPECT_EQ(w.story.auto_message, 3);
             EXPECT_EQ(w.story.cannot_skip, 0);
             EXPECT_EQ(w.story.flags[StoryState::kHostSkip], 0);
         }},
        {"CANNOTSKIP keeps the host's skip when the story says so", [](World& w) {
             w.story.flags[StoryState::kHostSkip] = 1;
             // With this flag off the value is stored as usual, but the host's skip is left
             // running.
             w.story.flags[StoryState::kCannotSkipClearsHostSkip] = 0;
         },
         [](ScriptAssembler& a) { a.sysfn(kCannotSkip, {0, 2}); },
         [](const World& w) {
             EXPECT_EQ(w.story.cannot_skip, 2);
             EXPECT_EQ(w.story.flags[StoryState::kHostSkip], 1);
         }},
        {"CANNOTCLICK and OPTIONOFF store the value, -1 as 0", none,
         [](ScriptAssembler& a) {
             a.sysfn(kCannotClick, {0, 4});
             a.sysfn(kOptionOff, {0, -1});
         },
         [](const World& w) {
             EXPECT_EQ(w.story.cannot_click, 4);
             EXPECT_EQ(w.story.option_off, 0);
         }},
        {"FRAMECONTROL sets the frame count, 0 the default, a negative nothing", none,
         [](ScriptAssembler& a) {
             // The negative count is ignored, so the 40 from the first statement remains. A count
             // of 0 is different: the next row shows that it brings back the default of 16.
             a.sysfn(kFrameControl, {0, 40});
             a.sysfn(kFrameControl, {0, -3});
         },
         [](const World& w) { EXPECT_EQ(w.story.frame_times[1], 40); }},
        {"FRAMECONTROL 0 and SETDEFAULTFRAME go back to the default", [](World& w) { w.story.frame_times[1] = 99; },
         [](ScriptAssembler& a) { a.sysfn(kFrameControl, {0, 0}); },
         [](const World& w) { EXPECT_EQ(w.story.frame_times[1], 16); }},
        {"SETDEFAULTFRAME", [](World& w) { w.story.frame_times[1] = 99; },
         [](ScriptAssembler& a) { a.sysfn(kSetDefaultFrame, {}); },
         [](const World& w) { EXPECT_EQ(w.story.frame_times[1], 16); }},
        {"FILMNAME and STORYNAME keep the first 62 characters", none,
         [](ScriptAssembler& a) {
             // The limit counts characters, not bytes. The second name is nine bytes long but only
             // three characters, and it must come through unchanged.
             a.sysfn(kFilmName, {0, a.string(std::string(70, 'f'))});
             a.sysfn(kStoryName, {0, a.string("\xE7\xAC\xAC\xE4\xB8\x80\xE8\xA9\xB1")});  // three characters
         },
         [](const World& w) {
             EXPECT_EQ(w.story.film_name, std::string(62, 'f'));
             EXPECT_EQ(w.story.story_name, "\xE7\xAC\xAC\xE4\xB8\x80\xE8\xA9\xB1");
         }},
        {"FILMNAME and STORYNAME of texts longer than an encoding's judging keep the whole text's reading", none,
         [](ScriptAssembler& a) {
             // Kana past the first 16 KiB, and UTF-8 Cyrillic broken far past it.
             Bytes kana(std::size_t{20} << 10, 'a');
             // The first 17 KiB are plain letters, followed by the byte pair of a Shift-JIS kana
             // up to the end. The loop bound keeps the last pair whole. A judgement based on the
             // first 16 KiB would meet nothing but plain letters.
             for (std::size_t i = (std::size_t{17} << 10); i + 1 < kana.size(); i += 2) kana[i] = 0x82, kana[i + 1] = 0xA0;
             // Groups of five bytes, two Cyrillic letters and a space, until 40 KiB are reached. A
             // lone lead byte 0xD0 followed by 'z' then breaks the UTF-8. The text must still be
             // read as UTF-8, as its long beginning suggests, and not as another encoding because
             // of one bad byte near the end.
             Bytes cyrillic;
             while (cyrillic.size() < (std::size_t{40} << 10)) cyrillic.insert(cyrillic.end(), {0xD0, 0x94, 0xD0, 0xB0, ' '});
             cyrillic.push_back(0xD0);
             cyrillic.insert(cyrillic.end(), 100, 'z');
             // string_raw passes the bytes on as they are, which is needed because neither text is
             // valid UTF-8 as a whole.
             a.sysfn(kFilmName, {0, a.string_raw(kana)});
             a.sysfn(kStoryName, {0, a.string_raw(cyrillic)});
         },
         [](const World& w) {
             EXPECT_EQ(w.story.film_name, std::string(62, 'a'));
             std::string expected;
             // Each group is three characters, so 21 groups make 63. Dropping the final space, a
             // single byte, leaves the 62 that are kept.
             for (int i = 0; i < 21; ++i) expected += "\xD0\x94\xD0\xB0 ";
             expected.pop_back();  // 62 characters
             EXPECT_EQ(w.story.story_name, expected);
         }},
        {"the store family sets its values with no gate", background,
         [](ScriptAssembler& a) {
             // Each function gets a number of its own, 1 to 13, so two that store into each
             // other's place would show. The background flag is set for the row and must not
             // matter. Some take the value after a leading 0 and the others after a count.
             a.sysfn(kFilmTypeTime, {0, 1});
             a.sysfn(kWindowNumber, {0, 2});
             a.sysfn(kMouseNumber, {0, 3});
             a.sysfn(kCursorNumber, {0, 4});
             a.sysfn(kCutIn, {0, 5});
             a.sysfn(kMessageExpStatus, {0, 6});
             a.sysfn(kFontSizeType, {0, 7});
             a.sysfn(kRenameLayer, {0, 8});
             a.sysfn(kMustFace, counted({9}));
             a.sysfn(kNextFadeSe, counted({10}));
             a.sysfn(kNextFadeVoice, counted({11}));
             a.sysfn(kMessageEffect, counted({12}));
             a.sysfn(kMessageEffectTime, counted({13}));
         },
         [](const World& w) {
             const StoryState& s = w.story;
             EXPECT_EQ(s.film_type_time, 1);
             EXPECT_EQ(s.numbers[StoryState::kWindowNumber], 2);
             EXPECT_EQ(s.numbers[StoryState::kMouseNumber], 3);
             EXPECT_EQ(s.numbers[StoryState::kCursorNumber], 4);
             EXPECT_EQ(s.numbers[StoryState::kCutIn], 5);
             EXPECT_EQ(s.message_exp_status, 6);
             EXPECT_EQ(s.message_font_size_type, 7);
             EXPECT_EQ(s.rename_layer, 8);
             EXPECT_EQ(s.must_face, 9);
             EXPECT_EQ(s.next_se_fade, 10);
             EXPECT_EQ(s.next_voice_fade, 11);
             EXPECT_EQ(s.message_effect, 12);
             EXPECT_EQ(s.message_effect_time, 13);
         }},
        {"a store-family call without a value stores 0", [](World& w) { w.story.must_face = 5; },
         [](ScriptAssembler& a) { a.sysfn(kMustFace, counted({})); },
         [](const World& w) { EXPECT_EQ(w.story.must_face, 0); }},
        {"FACE takes a face and a non-negative option; no values change nothing", none,
         [](ScriptAssembler& a) {
             // The negative option is stored as 0. The second statement has no values and must
             // leave face 4 in place, where MUSTFACE without a value stores 0.
             a.sysfn(kFace, counted({4, -2}));
             a.sysfn(kFace, counted({}));
         },
         [](const World& w) {
             EXPECT_EQ(w.story.face, 4);
             EXPECT_EQ(w.story.face_option, 0);
         }},
        {"FACE with one value resets the option", [](World& w) { w.story.face_option = 3; },
         [](ScriptAssembler& a) { a.sysfn(kFace, counted({2})); },
         [](const World& w) {
             EXPECT_EQ(w.story.face, 2);
             EXPECT_EQ(w.story.face_option, 0);
         }},
        {"SETVAR sets a variable; a negative number or one value does nothing", none,
         [](ScriptAssembler& a) {
             // Variable 12 takes the value with its sign. Variable 13 is named without a value and
             // must keep its 0.
             a.sysfn(kSetVar, counted({12, -40}));
             a.sysfn(kSetVar, counted({-1, 5}));
             a.sysfn(kSetVar, counted({13}));
         },
         [](const World& w) {
             EXPECT_EQ(w.vars.values()[12], -40);
             EXPECT_EQ(w.vars.values()[13], 0);
         }},
        {"VARCONTROLLAYER keeps the low 16 bits; a negative layer is layer 0, above 31 nothing", none,
         [](ScriptAssembler& a) {
             // 0x12345 is wider than 16 bits and loses its top digit, which leaves 0x2345. -5 is
             // taken as layer 0, while 32 is one past the last layer and is dropped, not lowered
             // to 31.
             a.sysfn(kVarControlLayer, counted({3, 0x12345}));
             a.sysfn(kVarControlLayer, counted({-5, 77}));
             a.sysfn(kVarControlLayer, counted({32, 9}));
         },
         [](const World& w) {
             EXPECT_EQ(w.story.layer_variation_vars[3], 0x2345);
             EXPECT_EQ(w.story.layer_variation_vars[0], 77);
         }},
        {"FILMENDENABLE 1 sets the flag, other values leave it", none,
         [](ScriptAssembler& a) {
             a.sysfn(kFilmEndEnable, {0, 2});
         },
         [](const World& w) { EXPECT_EQ(w.story.flags[StoryState::kFilmEndEnabled], 0); }},
        {"FILMENDENABLE 1", none, [](ScriptAssembler& a) { a.sysfn(kFilmEndEnable, {0, 1}); },
         [](const World& w) { EXPECT_EQ(w.story.flags[StoryState::kFilmEndEnabled], 1); }},
        {"FILMEXPSTATUS lists the values; SETSCENE and STARTFILM do nothing", none,
         [](ScriptAssembler& a) {
             // The values are added in order and a negative one is kept as it is. The two
             // statements after them have no effect on this list and do not stop the script.
             a.sysfn(kFilmExpStatus, {0, 4});
             a.sysfn(kFilmExpStatus, {0, -2});
             a.sysfn(kSetScene, {0, 3});
             a.sysfn(kStartFilm, counted({1, 2}));
         },
         [](const World& w) {
             EXPECT_EQ(w.story.film_explanations, (std::vector<std::int32_t>{4, -2}));
         }},
    };
    for (const StoryCase& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        c.preset(w);
        w.run(c.script);
        c.check(w);
    }
}

// A save storage whose every write fails, as a full disk would.
class FailingRename final : public SaveFileCalls {
public:
    // Replaces the rename step alone and reports a failure from it; the other file calls remain
    // those of the base class. The store's write therefore gets as far as the rename and fails
    // there, at the point where the old file would give way to the new one.
    int rename_file(int, const std::string&, const std::string&) override { return -5; }
};

// A function list naming all nineteen functions in their own order, so code k is function 47 + k.
const std::string kAllFunctions[] = {
    "adjustdate", "stopf5",  "savesystemfile", "layer",   "notice",       "setachievement", "setresult",
    "getresult",  "check",   "checksys",       "setscene", "setcg",       "mita",           "eraberu",
    "slotcomplete", "slotonoff", "slotevent",  "genzaichi", "checkallcomp",
};

TEST(UserFunctions, SaveSystemFileWritesTheStampedFile) {
    World w;
    fixtures::TempDir saves;
    FileSaveStore store(saves.path());
    // The store is on a real folder of its own, so the file can be read back through the same
    // store after the run.
    w.storage = &store;
    // The time that the file must carry. It is fixed by the test, so the last check can compare
    // the whole stamp and not just ask whether there is one.
    w.snapshot_now = DateTime{2031, 4, 5, 6, 7, 8, 9, 0};
    // A value that the file must bring back, to show that the current system data was written and
    // not an empty one.
    w.system_data.achievements[2] = 55;
    w.run([](ScriptAssembler& a) { a.userfn(2, {}); });
    auto bytes = store.read(SystemData::path(w.naming, 1, true));
    ASSERT_TRUE(bytes) << bytes.error().display();
    auto read = SystemData::read(*bytes);
    ASSERT_TRUE(read) << read.error().display();
    EXPECT_EQ(read->achievements[2], 55);
    EXPECT_EQ(read->settings.saved_at, (TimeBlock{{2031, 4, 5, 6, 7, 8, 9, 0}}));
}

TEST(UserFunctions, AFailedSystemFileWriteEndsTheRunAndKeepsTheOldFile) {
    World w;
    fixtures::TempDir saves;
    const std::string name = SystemData::path(w.naming, 1, true);
    FileSaveStore good(saves.path());
    // The earlier file need not be a readable system file; three known bytes are enough to see
    // whether it was touched.
    ASSERT_TRUE(good.write(name, Bytes{1, 2, 3}));
    FailingRename calls;
    // Works on the same folder as the good store, so both see the same file, but its rename fails.
    FileSaveStore failing(saves.path(), calls);
    w.storage = &failing;
    // try_run, because the failure is the expected result. It has to come out as the run's own
    // error, and the statement after the failing one must not run, which variable 5 shows by
    // staying 0.
    auto result = w.try_run([](ScriptAssembler& a) {
        a.userfn(2, {});
        a.sysfn(kSetVar, counted({5, 1}));  // not reached
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(w.vars.values()[5], 0);
    auto kept = good.read(name);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, (Bytes{1, 2, 3}));
}

TEST(UserFunctions, NoticeAchievementAndPictureMarks) {
    using fixtures::spt::imm;
    using fixtures::spt::lone;
    World w;
    w.system_data.achievements[1] = 9;
    w.story.flags[StoryState::kBackgroundRun] = 1;  // "setcg" has no background condition
    // After this call the codes are places in kAllFunctions: 4 is "notice", 5 "setachievement" and
    // 11 "setcg".
    w.functions.bind_names(kAllFunctions);
    w.run([](ScriptAssembler& a) {
        // A notice counts from 1 and is stored less one, so 3 becomes 2. The 0 in the next
        // statement names no notice and adds nothing.
        a.userfn(4, {lone(imm(3))});
        a.userfn(4, {lone(imm(0))});
        // The percent is stored as given, -20, replacing the 9, and is reported to the host as 0,
        // the lower end of its range.
        a.userfn(5, {lone(imm(1)), lone(imm(-20))});
        a.userfn(11, {lone(imm(0)), lone(imm(0))});   // list 1, entry 1
        a.userfn(11, {lone(imm(3)), lone(imm(-1))});  // entry 3 of the first list
        // The plain form: list 2, entry 7, which is bit 512 + 6 = 518. A 0 in either place counts
        // as 1, and a negative second value means that the first is an entry of list 1. A negative
        // first value marks nothing, so three bits are set in total.
        a.userfn(11, {lone(imm(2)), lone(imm(7))});
        a.userfn(11, {lone(imm(-1)), lone(imm(7))});
        a.userfn(11, {lone(imm(21)), lone(imm(1))});  // past the lists
    });
    EXPECT_EQ(w.story.notices, std::vector<std::int32_t>{2});
    EXPECT_EQ(w.system_data.achievements[1], -20);
    using Call = std::pair<std::int32_t, std::int32_t>;
    EXPECT_EQ(w.reported.calls, (std::vector<Call>{{1, 0}, {-1, -1}}));
    EXPECT_TRUE(bit(w.system_data.cg_flag, 0));
    EXPECT_TRUE(bit(w.system_data.cg_flag, 2));
    EXPECT_TRUE(bit(w.system_data.cg_flag, 512 + 6));
    EXPECT_EQ(bits_set(w.system_data.cg_flag), 3u);
}

// "setresult" unlocks a result once: a row already holding a value keeps it, and only a change
// marks the table for writing.
TEST(UserFunctions, SetResultUnlocksOnce) {
    using fixtures::spt::imm;
    using fixtures::spt::lone;
    struct Case {
        const char* what;
        std::int32_t before;
        std::vector<fixtures::spt::Expr> args;
        std::int32_t after;
        bool changed;
    };
    const Case cases[] = {
        {"new, no value: 1", 0, {lone(imm(4))}, 1, true},
        {"new with a score", 0, {lone(imm(4)), lone(imm(7))}, 7, true},
        {"already acknowledged", 2, {lone(imm(4)), lone(imm(7))}, 2, false},
        {"negative number", 0, {lone(imm(-1)), lone(imm(7))}, 0, false},
        {"past the table", 0, {lone(imm(64)), lone(imm(7))}, 0, false},
        {"no arguments", 0, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        std::vector<std::int32_t>& values = w.content.results.file.values;
        // The row's starting value, written past the script so that the changed flag is still
        // unset when the statement runs.
        values[4] = c.before;
        w.run([&c](ScriptAssembler& a) { a.userfn(6, c.args); });  // the default binding of "setresult"
        EXPECT_EQ(values[4], c.after);
        EXPECT_EQ(w.content.results.file.changed, c.changed);
        EXPECT_EQ(values.size(), 64u);
        // Counts the zeros to show that no other row was written: all 64 when row 4 stays 0,
        // otherwise 63. The size check above it makes sure that number 64 did not extend the
        // table.
        EXPECT_EQ(std::count(values.begin(), values.end(), 0), c.after == 0 ? 64 : 63);
    }
}

// Two charts in the game folder: chart 1 holds node 6 (three progress bits, linking to 2034 and
// 7) and node 7; chart 2 holds node 2034 (two bits). The game names the chart variables, and
// its function list binds every function to code number - 47.
struct ChartWorld : World {
    static constexpr const char* kNames[] = {
        "スロット・コンプリート", "スロット・ＯＮＯＦＦ", "スロット・ＥＶＥＮＴ", "現在地", "スロット番号",
        "今表示しているマップ", "現在のマップ", "最終選択地", "コンプ・ＭＡＰ１", "コンプ・ＭＡＰ２",
        "コンプ・ＭＡＰ３", "コンプ・ＭＡＰＴＯＴＡＬ",
    };
    ChartWorld() {
        // Node 6 has three progress bits and node 7 has one, so chart 1 has four bits in all; the
        // percent checks further down divide by that. The order of the links matters too: 2034 is
        // the first link of node 6 and so belongs to bit 0 of its used marks.
        dir.write_file("chart/chart1.xtx",
                       fixtures::list_file({"1900", "@6", "3", "0", "0", "2034", "7", "@7", "1", "0", "0"}));
        dir.write_file("chart/chart2.xtx", fixtures::list_file({"1900", "@2034", "2", "0", "0"}));
        functions.bind_names(kAllFunctions);
        // The variables take consecutive numbers from 100 in the order of kNames. The presets rely
        // on it: 100 is the completion result, 102 the event result and 107 the last choice. A
        // name put into the middle of the list would shift them.
        for (std::uint32_t i = 0; i < std::size(kNames); ++i) vars.register_name(100 + i, kNames[i]);
        // Points the World at its own member, so that progress files written by a run land in the
        // temporary folder and can be read back by the checks.
        storage = &saves_on_disk;
    }
    // The result of the lookup is dereferenced unchecked, so the name must be one that the
    // constructor registered.
    std::int32_t named(std::string_view name) const { return vars.get(*vars.number_by_name(name)); }
    // Adds progress bits for a node before the script runs. A 32-bit word holds four nodes of
    // eight bits each: node 6 is in word 1, shifted by 16. The table is grown with zeros as
    // needed, and bits already set are kept.
    void seen(std::uint32_t n, std::uint8_t byte) {
        if (content.progress.seen.size() <= n / 4) content.progress.seen.resize(n / 4 + 1, 0);
        content.progress.seen[n / 4] |= std::uint32_t{byte} << (n % 4 * 8);
    }
    // The opposite of seen(). A node past the end of the table reads as 0, so a check can ask
    // about a node for which nothing was ever stored.
    std::uint8_t seen_byte(std::uint32_t n) const {
        return n / 4 < content.progress.seen.size() ? static_cast<std::uint8_t>(content.progress.seen[n / 4] >> (n % 4 * 8)) : 0;
    }

    // Must stay above the store, whose initialiser asks it for the path; members are initialised
    // in the order of their declaration.
    fixtures::TempDir save_folder;
    FileSaveStore saves_on_disk{save_folder.path()};
};

struct ChartCase {
    const char* what;
    std::function<void(ChartWorld&)> preset;
    std::function<void(ScriptAssembler&)> script;
    std::function<void(const ChartWorld&)> check;
};

// A literal argument for a user function. Literals are 16 bits wide, so larger numbers have to be
// put into a variable first and passed with var().
fixtures::spt::Expr n(std::int32_t value) { return fixtures::spt::lone(fixtures::spt::imm(value)); }

// These are places in kAllFunctions, counted from 0, and hold only after that list has been bound,
// as ChartWorld does in its constructor.
constexpr std::uint32_t kMita = 12, kEraberu = 13, kSlotComplete = 14, kSlotOnOff = 15, kSlotEvent = 16,
                        kGenzaichi = 17, kCheckAllComp = 18;

TEST(UserFunctions, ChartFunctions) {
    const auto none = [](ChartWorld&) {};
    const ChartCase cases[] = {
        {"mita marks seen bit count - 1 of a node with bits, and writes the progress files", none,
         [](ScriptAssembler& a) { a.userfn(kMita, {n(6), n(3)}); },
         [](const ChartWorld& w) {
             // The count 3 marks bit 3 - 1 = 2 and not the bits below it.
             EXPECT_EQ(w.seen_byte(6), 0b100);
             EXPECT_EQ(w.content.charts.size(), 2u);
             auto file = w.saves_on_disk.read("sav/mita.dat");
             ASSERT_TRUE(file) << file.error().display();
             // The file holds whole words: node 6 lies in the second word, so two words of four
             // bytes are written. Within the file, the byte at 6 is that node's.
             EXPECT_EQ(file->size(), 8u);
             EXPECT_EQ((*file)[6], 0b100);
         }},
        {"mita of a one-bit node or none marks bit 0; a count out of 1..8 on a node with bits nothing", none,
         [](ScriptAssembler& a) {
             // Node 7 has a single bit, so its count of 5 is not looked at. Node 9 is in no chart
             // and is treated the same way. Node 6 has several bits, so there the count matters,
             // and 9 is outside 1..8.
             a.userfn(kMita, {n(7), n(5)});
             a.userfn(kMita, {n(9)});
             a.userfn(kMita, {n(6), n(9)});
             a.userfn(kMita, {n(-1)});
         },
         [](const ChartWorld& w) {
             EXPECT_EQ(w.seen_byte(7), 1);
             EXPECT_EQ(w.seen_byte(9), 1);
             EXPECT_EQ(w.seen_byte(6), 0);
         }},
        {"mita and genzaichi at 2,000,000,000 grow nothing", none,
         [](ScriptAssembler& a) {
             // Immediates are 16 bits wide: the number comes through a variable.
             a.sysfn(kSetVar, counted({50, 2000000000}));
             a.userfn(kMita, {fixtures::spt::lone(fixtures::spt::var(50))});
             a.userfn(kGenzaichi, {fixtures::spt::lone(fixtures::spt::var(50))});
         },
         [](const ChartWorld& w) {
             // A table reaching that node would need 500 million words, so the number must be
             // refused before the table is resized.
             EXPECT_TRUE(w.content.progress.seen.empty());
             const auto file = w.saves_on_disk.read("sav/mita.dat");
             EXPECT_TRUE(!file || file->empty());
             // The map is the place divided by 1000, which is computed even when no mark is made:
             // 2,000,000,000 gives 2,000,000, as 2034 gives 2 further down.
             EXPECT_EQ(w.named("現在のマップ"), 2000000);
         }},
        {"slotcomplete of node 6 with three bits tests bits 16 to 18 of seen word 1",
         [](ChartWorld& w) { w.seen(6, 0b111); },
         [](ScriptAssembler& a) {
             a.userfn(kSlotComplete, {n(6)});
             a.userfn(kSlotEvent, {n(6)});
         },
         [](const ChartWorld& w) {
             // Node 6 begins at bit 16 of its word because 6 % 4 = 2 and each node takes eight
             // bits. All three of its bits are set, so it counts as complete and as having an
             // event.
             EXPECT_EQ(w.content.progress.seen[1], 0b111u << 16);
             EXPECT_EQ(w.named("スロット・コンプリート"), 1);
             EXPECT_EQ(w.named("スロット・ＥＶＥＮＴ"), 1);
         }},
        {"a node partly seen has an event but is not complete", [](ChartWorld& w) { w.seen(6, 0b010); },
         [](ScriptAssembler& a) {
             a.userfn(kSlotComplete, {n(6)});
             a.userfn(kSlotEvent, {n(6)});
         },
         [](const ChartWorld& w) {
             // One bit of three is enough for an event, while completion needs all of them.
             EXPECT_EQ(w.named("スロット・コンプリート"), 0);
             EXPECT_EQ(w.named("スロット・ＥＶＥＮＴ"), 1);
         }},
        {"a node past the seen words has no event", [](ChartWorld& w) { w.vars.set(102, 7); },
         [](ScriptAssembler& a) { a.userfn(kSlotEvent, {n(4000)}); },
         [](const ChartWorld& w) { EXPECT_EQ(w.named("スロット・ＥＶＥＮＴ"), 0); }},
        {"slotcomplete without a node number writes 0", [](ChartWorld& w) { w.vars.set(100, 7); },
         [](ScriptAssembler& a) { a.userfn(kSlotComplete, {}); },
         [](const ChartWorld& w) { EXPECT_EQ(w.named("スロット・コンプリート"), 0); }},
        {"eraberu sets a node's state; slotonoff reads it, 1 for a node never set", none,
         [](ScriptAssembler& a) {
             // Node 6 is closed and node 7 is then asked about. It was never set, and such a node
             // counts as open, so the result must be 1 and not the state of node 6.
             a.userfn(kEraberu, {n(6), n(0)});
             a.userfn(kSlotOnOff, {n(7)});
         },
         [](const ChartWorld& w) {
             EXPECT_EQ(w.content.node_states.at(6), 0);
             EXPECT_EQ(w.named("スロット・ＯＮＯＦＦ"), 1);
             EXPECT_TRUE(w.content.charts.empty());  // neither loads the charts
         }},
        {"slotonoff of a closed node writes 0; eraberu with one value opens", none,
         [](ScriptAssembler& a) {
             a.userfn(kEraberu, {n(6), n(0)});
             // Without a second value the node is opened, so its state becomes 1. The negative
             // node number must not create an entry.
             a.userfn(kEraberu, {n(7)});
             a.userfn(kEraberu, {n(-3)});
             a.userfn(kSlotOnOff, {n(6)});
         },
         [](const ChartWorld& w) {
             EXPECT_EQ(w.named("スロット・ＯＮＯＦＦ"), 0);
             EXPECT_EQ(w.content.node_states.at(7), 1);
             EXPECT_EQ(w.content.node_states.count(-3), 0u);
         }},
        {"genzaichi places the story: the place, its map, the node seen and the link used from the last choice",
         [](ChartWorld& w) { w.vars.set(107, 6); },
         [](ScriptAssembler& a) { a.userfn(kGenzaichi, {n(2034)}); },
         [](const ChartWorld& w) {
             // One call updates several records: four named variables, the last node for the
             // chart, the seen mark and the used link. Both the place and the slot number receive
             // 2034, and the two map variables receive 2034 / 1000 = 2.
             EXPECT_EQ(w.named("現在地"), 2034);
             EXPECT_EQ(w.named("スロット番号"), 2034);
             EXPECT_EQ(w.named("今表示しているマップ"), 2);
             EXPECT_EQ(w.named("現在のマップ"), 2);
             EXPECT_EQ(w.content.last_chart_node, 2034);
             EXPECT_EQ(w.seen_byte(2034), 1);
             // A fatal check, because the next line indexes the table. The used marks are stored
             // by the node the story came from, here the last choice 6, and not by the place it
             // arrived at.
             ASSERT_GT(w.content.progress.used.size(), 6u);
             EXPECT_EQ(w.content.progress.used[6], 1);  // 2034 is node 6's first link
             EXPECT_TRUE(w.saves_on_disk.exists("sav/tsuka.dat"));
         }},
        {"genzaichi from a choice that does not link to the place marks no link", [](ChartWorld& w) { w.vars.set(107, 7); },
         [](ScriptAssembler& a) { a.userfn(kGenzaichi, {n(6)}); },
         [](const ChartWorld& w) {
             // Node 7 has no links, so arriving at 6 from it leaves the link table empty. The
             // place itself is still marked as seen: the two marks do not depend on each other.
             EXPECT_TRUE(w.content.progress.used.empty());
             EXPECT_EQ(w.seen_byte(6), 1);
         }},
        {"checkallcomp writes each chart's percent and the total over the basic charts",
         [](ChartWorld& w) {
             // Node 6 is complete with three bits and node 7 is unseen, so chart 1 has 3 of 4.
             // Node 2034 has one of its two bits, so chart 2 has 1 of 2.
             w.seen(6, 0b111);
             w.seen(2034, 0b01);
         },
         [](ScriptAssembler& a) { a.userfn(kCheckAllComp, {}); },
         [](const ChartWorld& w) {
             EXPECT_EQ(w.named("コンプ・ＭＡＰ１"), 75);  // 3 of 4 bits
             EXPECT_EQ(w.named("コンプ・ＭＡＰ２"), 50);
             EXPECT_EQ(w.named("コンプ・ＭＡＰ３"), 0);
             EXPECT_EQ(w.named("コンプ・ＭＡＰＴＯＴＡＬ"), 75);  // basic chart number 0: the first chart
         }},
        {"checkallcomp with two basic charts", [](ChartWorld& w) {
             w.seen(6, 0b111);
             w.seen(2034, 0b01);
             // The total now covers both charts and adds up bits, not percents: (3 + 1) of (4 + 2)
             // is 66.6, cut to 66. The average of 75 and 50 would be 62.
             w.content.basic_chart_number = 2;
         },
         [](ScriptAssembler& a) { a.userfn(kCheckAllComp, {}); },
         [](const ChartWorld& w) { EXPECT_EQ(w.named("コンプ・ＭＡＰＴＯＴＡＬ"), 66); }},
    };
    for (const ChartCase& c : cases) {
        SCOPED_TRACE(c.what);
        ChartWorld w;
        c.preset(w);
        w.run(c.script);
        c.check(w);
    }
}

// Statements a script repeats a thousand times, with numbers far past what the data holds: the
// lists nothing reads keep their newest entries, the flag tables their size.
TEST(SystemFunctions, RepeatedStatementsLeaveTheDataBounded) {
    struct Case {
        const char* what;
        std::function<void(ScriptAssembler&)> body;
        std::function<void(const World&)> check;
    };
    const Case cases[] = {
        {"preloads and cleared layers",
         [](ScriptAssembler& a) {
             a.sysfn(kPreloadDwq, {3, a.string("none")});
             a.sysfn(kClearEffectLayer, {0, 40});
         },
         [](const World& w) {
             // A thousand entries were offered to each list, and exactly the number that may be
             // kept remains.
             EXPECT_EQ(w.story.preload_list.size(), StoryState::kListKeep);
             EXPECT_EQ(w.story.cleared_layers.size(), StoryState::kListKeep);
         }},
        {"music, films and notices of hostile numbers",
         [](ScriptAssembler& a) {
             a.sysfn(kMusic, counted({2000000000}));
             a.sysfn(kSetFilm, {0, 2000000000});
             a.sysfn(kFilmExpStatus, {0, 1});
             a.userfn(4, {fixtures::spt::lone(fixtures::spt::imm(5))});
         },
         [](const World& w) {
             EXPECT_EQ(w.system_data.music_flag.size(), 256u);
             // 64 scripts of 2048 films make 131072 bits, which is 4096 words. The film number is
             // far past a row, so the size must stay and no bit may be set.
             EXPECT_EQ(w.system_data.film_flag.size(), 4096u);
             EXPECT_EQ(bits_set(w.system_data.film_flag), 0u);
             EXPECT_EQ(w.story.film_explanations.size(), StoryState::kListKeep);
             EXPECT_EQ(w.story.notices.size(), StoryState::kListKeep);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        w.run([&c](ScriptAssembler& a) {
            const auto top = a.new_label();
            // Variable 3 is the loop counter, so a body must leave it alone. The body comes before
            // the test and therefore runs once for each value from 0 to 999.
            a.calcu(fixtures::spt::assign(3, 0));
            a.bind(top);
            c.body(a);
            a.calcu(fixtures::spt::rpn({fixtures::spt::var(3), fixtures::spt::imm(1), fixtures::spt::op_eq('+')}));
            // The goto below is what the condition governs: it jumps back while the counter is
            // under 1000, and afterwards the script falls through to its end.
            a.if_(fixtures::spt::rpn({fixtures::spt::var(3), fixtures::spt::imm(1000), fixtures::spt::cmp('<')}));
            a.goto_(top);
        });
        // Confirms that the loop really ran a thousand times; without that, short lists would say
        // nothing about the limit.
        EXPECT_EQ(w.vars.values()[3], 1000);
        c.check(w);
    }
}

// A debug line reaches the host and the debug view, kept up to 4 KiB at a character's end.
TEST(SystemFunctions, DebugLinesAreKeptUpToFourKiBAtACharacter) {
    struct Case {
        std::string message;
        std::string line;
    };
    std::string kana;
    // 2000 characters of three bytes are 6000 bytes. 4096 is not a multiple of three, so the cut
    // goes back to 1365 whole characters, 4095 bytes. With plain letters the cut falls exactly at
    // 4096, and a line of just that length is kept whole.
    for (int i = 0; i < 2000; ++i) kana += "\xE3\x81\x82";  // three bytes each
    const Case cases[] = {
        {"hello", "hello"},
        {std::string(4096, 'a'), std::string(4096, 'a')},
        {std::string(5000, 'a'), std::string(4096, 'a')},
        {kana, kana.substr(0, 4095)},
    };
    for (const Case& c : cases) {
        World w;
        w.run([&](ScriptAssembler& a) { a.sysfn(kDebug, {a.message(c.message)}); });
        // The line must arrive once at each of the two receivers, cut in the same way. The sizes
        // are checked fatally because the entries are read right afterwards.
        ASSERT_EQ(w.events.size(), 1u);
        EXPECT_EQ(w.events[0].text, c.line) << c.message.size();
        ASSERT_EQ(w.debug.shown.size(), 1u);
        EXPECT_EQ(w.debug.shown.back(), c.line) << c.message.size();
    }
}

}  // namespace
}  // namespace corvale
