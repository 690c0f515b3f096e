// The script's system functions, run as statements of small scripts through the bridge: the
// dispatch by code, and the effect-layer and picture functions against a real effect stack.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "corvale/fixtures/bridge_world.hpp"
#include "corvale/fixtures/picture_writer.hpp"

namespace corvale {
namespace {

using fixtures::ScriptAssembler;

constexpr std::uint32_t kPrepareOverrap = 0x33330011;
constexpr std::uint32_t kClearAllEffect = 0x33330012;
constexpr std::uint32_t kSetEffect = 0x33330013;
constexpr std::uint32_t kClearEffectLayer = 0x33330014;
constexpr std::uint32_t kLoadDwq = 0x33330015;
constexpr std::uint32_t kSetEffectRect = 0x33330016;
constexpr std::uint32_t kPreloadDwq = 0x3333001F;
constexpr std::uint32_t kDebug = 0x33330042;

Bytes picture_file(std::uint32_t width, std::uint32_t height, std::uint32_t colour) {
    return fixtures::dwq_container(
        fixtures::DwqHeader{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), '4'},
        fixtures::dwq_bmp_rgb(width, height, std::vector<std::uint32_t>(std::size_t{width} * height, colour)));
}

// Counted operands: the count, then the values.
std::vector<std::int32_t> counted(std::vector<std::int32_t> values) {
    values.insert(values.begin(), static_cast<std::int32_t>(values.size()));
    return values;
}

// A 16-layer stack on a 64x48 screen, two pictures in the game folder, and layer 5 busy with a
// kind so that a reset shows.
struct World : fixtures::BridgeWorld {
    World() : fixtures::BridgeWorld(1024) {
        effects = EffectStack(16, 64, 48);
        framebuffer = Framebuffer(64, 48);
        framebuffer.pixels.assign(framebuffer.pixels.size(), 0x123456);
        dir.write_file("dwq/bg/bg01.dwq", picture_file(8, 4, 0x200000));
        dir.write_file("ev/ev02.dwq", picture_file(6, 6, 0x300000));
        const std::int32_t values[] = {30, 1, 2};
        effects.set_effect(5, 200, values, 3);  // above the kinds: only stored
        effects.layers[5].enabled = 1;
        effects.layers[5].prev_kind = 7;
    }

    void skipping() {
        story.flags[StoryState::kSkipOn] = 1;
        story.flags[StoryState::kSkipping] = 1;
    }

    void run(const std::function<void(ScriptAssembler&)>& script) {
        ScriptAssembler a;
        script(a);
        a.end();
        vm::ScriptVm vm(fixtures::load_program(a));
        ScriptBridge bridge(parts());
        auto result = vm.run(bridge);
        ASSERT_TRUE(result) << result.error().display();
    }

    std::uint32_t colour(std::size_t slot) const {
        const Picture& p = effects.pictures[slot];
        return p.pixels.empty() ? 0xDEAD : p.pixels.front();
    }
};

bool is_reset(const EffectStack& effects, std::size_t layer) {
    const EffectLayer& l = effects.layers[layer];
    for (const Rect& r : l.rects)
        if (r != (Rect{0, 0, 64, 48})) return false;
    return l.kind == 0 && l.enabled == 0 && l.picture == -1 && l.total == 0 && l.params[0] == 0;
}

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
             EXPECT_EQ(w.effects.layers[5].prev_kind, 7);
             EXPECT_EQ(w.story.cleared_layers, std::vector<std::int32_t>{5});
         }},
        {"SETEFFECT -1 past the stack reports the layer only", false,
         [](ScriptAssembler& a) { a.sysfn(kSetEffect, counted({40, -1})); },
         [](const World& w) {
             EXPECT_EQ(w.story.cleared_layers, std::vector<std::int32_t>{40});
             EXPECT_EQ(w.effects.layers[5].kind, 200);
         }},
        {"SETEFFECT with a kind stores its values, the frame total first", false,
         [](ScriptAssembler& a) { a.sysfn(kSetEffect, counted({3, 139, 25, 4, 5})); },
         [](const World& w) {
             EXPECT_EQ(w.effects.layers[3].kind, 139);
             EXPECT_EQ(w.effects.layers[3].total, 25);
             EXPECT_EQ(w.effects.layers[3].params[1], 4);
             EXPECT_TRUE(w.story.cleared_layers.empty());
         }},
        {"SETEFFECT 141, a layer alone and a negative layer do nothing", false,
         [](ScriptAssembler& a) {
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
             a.sysfn(kClearEffectLayer, {0, 5});
             a.sysfn(kClearEffectLayer, {0, -3});
         },
         [](const World& w) {
             EXPECT_TRUE(is_reset(w.effects, 5));
             EXPECT_EQ(w.story.cleared_layers, (std::vector<std::int32_t>{5, -3}));
         }},
        {"CLEARALLEFFECT resets every layer and the layers' control variables", true,
         [](ScriptAssembler& a) { a.sysfn(kClearAllEffect, {}); },
         [](const World& w) {
             for (std::size_t i = 0; i < 16; ++i) EXPECT_TRUE(is_reset(w.effects, i)) << i;
             EXPECT_EQ(w.story.layer_variation_vars[31], 0);
             EXPECT_TRUE(w.story.effects_cleared);
         }},
        {"LOADDWQ puts the picture on the layer; a negative layer is layer 0", false,
         [](ScriptAssembler& a) {
             a.sysfn(kLoadDwq, {4, a.string("bg01")});
             a.sysfn(kLoadDwq, {-9, a.string("ev\\ev02")});
         },
         [](const World& w) {
             EXPECT_EQ(w.colour(4), 0x200000u);
             EXPECT_EQ(w.effects.layers[4].enabled, 1);
             EXPECT_EQ(w.effects.layers[4].rects[1], (Rect{0, 0, 8, 4}));
             EXPECT_EQ(w.colour(0), 0x300000u);
             EXPECT_EQ(w.effects.layers[0].picture, 0);
         }},
        {"LOADDWQ and PRELOADDWQ while skipping do nothing", true,
         [](ScriptAssembler& a) {
             a.sysfn(kLoadDwq, {4, a.string("bg01")});
             a.sysfn(kPreloadDwq, {4, a.string("bg01")});
         },
         [](const World& w) {
             EXPECT_EQ(w.colour(4), 0xDEADu);
             EXPECT_TRUE(w.story.preload_list.empty());
         }},
        {"PRELOADDWQ fills the slot, leaves the layer off and lists the load", false,
         [](ScriptAssembler& a) {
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

TEST(SystemFunctions, TheListsNothingReadsKeepTheirNewestEntries) {
    World w;
    w.run([](ScriptAssembler& a) {
        const auto name = a.string("none");
        const auto top = a.new_label();
        a.calcu(fixtures::spt::assign(3, 0));
        a.bind(top);
        a.sysfn(kPreloadDwq, {3, name});
        a.sysfn(kClearEffectLayer, {0, 40});
        a.calcu(fixtures::spt::rpn({fixtures::spt::var(3), fixtures::spt::imm(1), fixtures::spt::op_eq('+')}));
        a.if_(fixtures::spt::rpn({fixtures::spt::var(3), fixtures::spt::imm(1000), fixtures::spt::cmp('<')}));
        a.goto_(top);
    });
    EXPECT_EQ(w.vars.values()[3], 1000);
    EXPECT_EQ(w.story.preload_list.size(), StoryState::kListKeep);
    EXPECT_EQ(w.story.cleared_layers.size(), StoryState::kListKeep);
}

TEST(UserFunctions, LayerShowsAndHidesAndKeepsTheMaskInStep) {
    World w;
    w.run([](ScriptAssembler& a) {
        using fixtures::spt::imm;
        using fixtures::spt::lone;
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
    EXPECT_EQ(w.effects.visible[0], 1);
    EXPECT_EQ(w.vars.layer_off_mask(), (1u << 3) | (1u << 20));
}

TEST(UserFunctions, ARebindingReachesTheNamedFunction) {
    World w;
    const std::string names[] = {"notice", "layer"};
    w.functions.bind_names(names);
    w.run([](ScriptAssembler& a) {
        using fixtures::spt::imm;
        using fixtures::spt::lone;
        a.userfn(1, {lone(imm(2)), lone(imm(0))});
        a.userfn(3, {lone(imm(6)), lone(imm(0))});  // no longer bound
    });
    EXPECT_EQ(w.effects.visible[2], 0);
    EXPECT_EQ(w.effects.visible[6], 1);
    EXPECT_EQ(w.vars.layer_off_mask(), 1u << 2);
}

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
        w.system_data.music_volume() = 90;
        w.run([&c](ScriptAssembler& a) { a.sysfn(0x3333006A, counted(c.args)); });
        const auto& player = w.mixer.music.active_player();
        EXPECT_EQ(player.target_volume, c.target) << c.args.size();
        EXPECT_EQ(player.ramping, c.ramping) << c.args.size();
    }
}

TEST(SystemFunctions, DebugStillReachesTheHost) {
    World w;
    w.run([](ScriptAssembler& a) { a.sysfn(kDebug, {a.message("hello")}); });
    ASSERT_EQ(w.events.size(), 1u);
    EXPECT_EQ(w.events[0].text, "hello");
}

}  // namespace
}  // namespace corvale
