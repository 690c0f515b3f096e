// The flow chart screen over fixture chart files: the open rule in both chart kinds, choosing
// and jumping, chart switches, scrolling, the script's commands and the progress files.

#include <gtest/gtest.h>

#include <functional>

#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/modes/adventure_modes.hpp"
#include "corvale/engine/vars.hpp"
#include "corvale/fixtures/golden.hpp"
#include "corvale/fixtures/picture_writer.hpp"
#include "corvale/save/save_path.hpp"
#include "screen_rig.hpp"

namespace corvale {
namespace {

using testing::held;
using testing::keys;
using testing::left_click;
using testing::pointer_at;
using testing::right_click;
using testing::ScreenRig;

constexpr std::uint8_t kEnter = 13, kShift = 16, kTab = 26, kEsc = 27, kLeft = 28, kRight = 29, kDown = 31;
constexpr std::uint32_t kSlot = 300, kFrom = 301, kPercent = 302, kCheck = 303, kOpen = 304;

const fixtures::SettingsPairs kVarKeys = {{"slotVarName", "300"}, {"fromVarName", "301"}, {"chartPercentVarName", "302"},
                                          {"checkCompVarName", "303"}, {"chartOpenVar", "304"}};

struct ChartRig : ScreenRig {
    SelectChartMode& screen() { return engine->modes().adventure.select_chart; }
    // A chart file: the height, then per node "@number bits x y" and its further tokens.
    void chart(std::uint32_t n, const std::vector<std::vector<std::string>>& nodes, std::string height = "2400") {
        std::vector<std::string> tokens{std::move(height)};
        for (const auto& node : nodes) tokens.insert(tokens.end(), node.begin(), node.end());
        std::string path = "chart/chart";
        path += std::to_string(n);
        path += ".xtx";
        game.list(path, tokens);
    }
    void enter() {
        ModeContext c = ctx();
        screen().enter(c);
    }
    StepResult step(InputSnapshot in) {
        ModeContext c = ctx(std::move(in));
        return screen().step(c);
    }
    void command(std::int32_t kind, std::vector<std::int32_t> args) {
        ModeContext c = ctx();
        screen().apply_command(kind, args, c);
    }
    ContentLists& content() { return const_cast<ContentLists&>(engine->content()); }
    Vars& vars() { return engine->vars(); }
    void seen(std::uint64_t n, std::int32_t bit = 1) { ProgressFlags::set_seen(content().progress, n, 2, bit); }
    std::uint32_t pixel(std::int32_t x, std::int32_t y) {
        const Framebuffer& fb = engine->framebuffer();
        return fb.pixels[static_cast<std::size_t>(y) * fb.width + static_cast<std::size_t>(x)];
    }
    Result<Bytes> saved(const char* file) {
        return engine->save_storage().read(save_path::join(engine->save_naming(), file));
    }
};

// Three nodes in a row (menu chart: top-left corners), 1 -> 2 -> 3.
void menu_game(ChartRig& rig, fixtures::SettingsPairs extra = {}, std::uint32_t width = 800, std::uint32_t height = 600) {
    fixtures::SettingsPairs pairs = kVarKeys;
    pairs.insert(pairs.end(), extra.begin(), extra.end());
    rig.game.settings("init/chartMenu.xtx", pairs);
    rig.chart(1, {{"@1", "1", "40", "100", "2", "First"},
                  {"@2", "3", "240", "100", "3", "Second", "!A_line"},
                  {"@3", "1", "440", "100", "Third"}});
    rig.build(width, height);
}

TEST(ChartScreen, MenuChartOpensSeenNodesOnlyAndStateOverrides) {
    ChartRig rig;
    menu_game(rig);
    rig.seen(1);
    rig.enter();
    SelectChartMode& s = rig.screen();
    EXPECT_FALSE(s.story_chart());
    ASSERT_EQ(s.charts().size(), 1u);
    const ContentLists& c = rig.content();
    EXPECT_TRUE(s.node_open(c, 1));
    EXPECT_FALSE(s.node_open(c, 2));  // linked from a seen node: still closed in a menu chart
    EXPECT_EQ(s.cursor(), 1);
    rig.command(4, {1, 0});
    EXPECT_FALSE(s.node_open(c, 1));  // state 0 closes even a seen node
    rig.command(4, {3});
    EXPECT_TRUE(s.node_open(c, 3));   // any other state opens it
    EXPECT_FALSE(s.node_open(c, -4));
    // The script's node states reach the screen on entry.
    rig.content().node_states[2] = 2;
    rig.enter();
    EXPECT_TRUE(s.node_open(c, 2));
}

TEST(ChartScreen, ChoosingAnOpenMenuNodeWritesItsVariables) {
    ChartRig rig;
    menu_game(rig);
    rig.seen(1);
    rig.seen(3);
    SelectChartMode& s = rig.screen();
    s.set_called_from_script(true);
    rig.enter();
    const StepResult closed = rig.step(left_click(250, 110));
    EXPECT_EQ(closed.code, StepCode::Stay);
    EXPECT_EQ(closed.system_sound, 1);
    EXPECT_EQ(s.cursor(), 2);  // the cursor follows the pointer
    const StepResult r = rig.step(left_click(450, 110));
    EXPECT_EQ(r.code, StepCode::ResumeScript);
    EXPECT_EQ(r.system_sound, 0);
    EXPECT_EQ(rig.vars().get(kSlot), 3);
    EXPECT_EQ(rig.vars().get(kFrom), 0);
    EXPECT_EQ(s.current_node(), 3);
    EXPECT_EQ(rig.content().last_chart_node, 3);
    // A menu chart writes no progress.
    EXPECT_FALSE(rig.saved("mita.dat"));
    // Backing out of a menu chart leaves with the cancel sound.
    rig.enter();
    const StepResult back = rig.step(keys({kEsc}));
    EXPECT_EQ(back.code, StepCode::ResumeScript);
    EXPECT_EQ(back.system_sound, 1);
}

// A story chart 1 of nodes 1001 -> 1002 -> 1003 (centres), a second chart, and the fixed-name
// variables in the game's variable list.
void story_game(ChartRig& rig) {
    rig.game.list("spt/var2.xtx", {"v0", "スロット番号", "最終選択地", "現在地", "今表示しているマップ"});
    rig.game.settings("init/chart.xtx", {{"basicChartNumber", "2"}, {"chartListNumber", "3"}});
    rig.chart(1, {{"@1001", "1", "100", "400", "1002", "Start"},
                  {"@1002", "2", "300", "400", "1003", "1009", "Middle", "!Open_text"},
                  {"@1003", "1", "500", "400", "End"}},
              "3000");
    rig.chart(2, {{"@2001", "1", "100", "100"}});
    rig.chart(3, {{"@3001", "1", "100", "100"}});
    rig.build();
}

TEST(ChartScreen, StoryChartOpensLinksOfSeenNodesAndJumpsRecordProgress) {
    ChartRig rig;
    story_game(rig);
    rig.seen(1001);
    rig.content().last_chart_node = 1001;
    rig.content().node_states[1009] = 2;  // the script's state 2 opens any node
    rig.enter();
    SelectChartMode& s = rig.screen();
    ASSERT_TRUE(s.story_chart());
    EXPECT_EQ(s.charts().size(), 3u);
    const ContentLists& c = rig.content();
    EXPECT_TRUE(s.node_open(c, 1002));   // linked from seen 1001
    EXPECT_FALSE(s.node_open(c, 1003));
    EXPECT_TRUE(s.node_open(c, 1009));
    rig.command(4, {1002, 1});           // state 1 leaves the rule in force
    EXPECT_TRUE(s.node_open(c, 1002));
    rig.command(4, {1002, 0});
    EXPECT_FALSE(s.node_open(c, 1002));
    rig.command(4, {1002});              // no flag: 1
    rig.command(4, {1003, 1});
    EXPECT_FALSE(s.node_open(c, 1003));
    EXPECT_EQ(s.cursor(), 1002);         // the first open link of the current node
    // Node 1001 (bits 1) sits at y 400 on a 3000-high chart: scrolled to centre it.
    EXPECT_EQ(s.scroll_y(), 400 - 300);

    const StepResult r = rig.step(keys({kEnter}));
    EXPECT_EQ(r.code, StepCode::NewGame);
    EXPECT_EQ(r.system_sound, 0);
    EXPECT_EQ(rig.vars().get(1), 1002);
    EXPECT_EQ(rig.vars().get(2), 1001);
    EXPECT_EQ(rig.vars().get(3), 1002);
    EXPECT_EQ(rig.vars().get(4), 1);
    // Seen bit 0 of 1002 and used bit 0 of 1001 (its link 0), written as both files.
    const auto mita = rig.saved("mita.dat");
    const auto tsuka = rig.saved("tsuka.dat");
    ASSERT_TRUE(mita && tsuka);
    ASSERT_EQ(mita->size(), 1004u);  // words up to 1002 / 4 = 250
    EXPECT_EQ((*mita)[1001], 1);     // the earlier seen bit of 1001, kept
    EXPECT_EQ((*mita)[1002], 1);
    EXPECT_EQ(std::count(mita->begin(), mita->end(), 0), 1002);
    ASSERT_EQ(tsuka->size(), 1002u);
    EXPECT_EQ((*tsuka)[1001], 1);
    EXPECT_EQ(std::count(tsuka->begin(), tsuka->end(), 0), 1001);

    // Esc in a story chart opens the system menu.
    rig.enter();
    const StepResult menu = rig.step(right_click());
    EXPECT_EQ(menu.code, StepCode::ChangeMode);
    EXPECT_EQ(menu.target, (ModeId{12, 0}));
    EXPECT_EQ(menu.system_sound, 0);
}

TEST(ChartScreen, ChartSwitchesAndScrolling) {
    ChartRig rig;
    story_game(rig);
    rig.enter();
    SelectChartMode& s = rig.screen();
    EXPECT_EQ(rig.step(keys({kShift})).system_sound, 2);
    EXPECT_EQ(s.current_chart(), 2u);  // Shift on chart 0 of three
    rig.step(keys({kTab}));
    EXPECT_EQ(s.current_chart(), 0u);
    // The default switch buttons stand at (13, 70 + 28 n), 99 x 27; they need no picture to click.
    rig.step(left_click(20, 70 + 28 + 5));
    EXPECT_EQ(s.current_chart(), 1u);

    rig.step(held({kRight}));
    rig.step(held({kRight}));
    rig.step(held({kLeft}));
    EXPECT_EQ(s.scroll_x(), 48);
    rig.step(held({kLeft}));
    rig.step(held({kLeft}));
    EXPECT_EQ(s.scroll_x(), 0);

    ChartRig single;
    menu_game(single);
    single.enter();
    EXPECT_EQ(single.step(keys({kTab})).system_sound, 255);  // one chart: nothing to switch
    EXPECT_EQ(single.screen().current_chart(), 0u);
}

// A frame where nothing the picture depends on changed is not drawn again: the screen says its
// picture is the same, and the engine presents the last one without walking the chart. Each
// change of what the picture shows must say otherwise, and the drawing after it must be noted.
TEST(ChartScreen, AnUnchangedViewNeedsNoRedraw) {
    ChartRig rig;
    menu_game(rig);
    rig.seen(1);
    rig.enter();
    SelectChartMode& s = rig.screen();
    auto draw_and_note = [&] {
        ModeContext c = rig.ctx();
        s.draw(c);
        EXPECT_TRUE(s.note_picture(c));
    };
    auto same = [&] {
        ModeContext c = rig.ctx();
        return s.same_picture(c);
    };
    draw_and_note();
    EXPECT_GT(s.places_mapped(), 0u);
    // Nothing to do: idle input, a hit test over empty space, a node state set as it was not.
    rig.step({});
    rig.step(pointer_at(20, 400));
    EXPECT_TRUE(same());

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"scrolled right", [&] { rig.step(held({kRight})); }},
        {"the pointer on another node", [&] { rig.step(pointer_at(250 - 48, 110)); }},
        {"a node seen by the script", [&] { rig.seen(3); }},
        {"a link marked used", [&] { ProgressFlags::set_used(rig.content().progress, 1, 0); }},
        {"a node state set", [&] { rig.command(4, {2, 1}); }},
        {"a larger text scale", [&] { rig.engine->text().set_text_scale(1.5f); }},
        {"the player's name replaced", [&] { rig.content().replace_strings.set_family_name("Name"); }},
        {"entered again", [&] { rig.enter(); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.apply();
        EXPECT_FALSE(same());
        const std::uint64_t mapped = s.places_mapped();
        draw_and_note();
        EXPECT_GT(s.places_mapped(), mapped);
        EXPECT_TRUE(same());
    }
}

TEST(ChartScreen, ScriptCommands) {
    ChartRig rig;
    menu_game(rig, {{"basicChartNumber", "2"}});
    rig.enter();
    Vars& v = rig.vars();
    v.set(kSlot, 2);  // the commands mean the slot variable's node: 2, of bits 3
    rig.command(0, {3});
    EXPECT_EQ(rig.content().progress.seen[0], 1u << (2 * 8 + 2));  // bit 2 of byte 2
    rig.command(0, {0});
    rig.command(0, {9});
    EXPECT_EQ(rig.content().progress.seen[0], 1u << (2 * 8 + 2));
    rig.command(2, {});
    EXPECT_EQ(v.get(kCheck), 0);
    rig.command(0, {1});
    rig.command(0, {2});
    rig.command(2, {});
    EXPECT_EQ(v.get(kCheck), 1);
    rig.command(1, {-1});  // weights 1 + 3 + 1, done 3
    EXPECT_EQ(v.get(kPercent), 60);
    rig.command(1, {2});
    EXPECT_EQ(v.get(kPercent), 0);  // no chart 2
    rig.command(3, {3});            // a = basic + 1: bit 0
    rig.command(3, {2});            // a = basic: nothing
    EXPECT_EQ(v.get(kOpen), 1);
    rig.command(5, {7});
    EXPECT_EQ(rig.content().progress.seen[1], 1u << 24);
    const auto mita = rig.saved("mita.dat");
    ASSERT_TRUE(mita);
    EXPECT_EQ(mita->size(), 8u);
    EXPECT_EQ((*mita)[7], 1);
}

TEST(ChartScreen, HostileNumbersLeaveMemoryAndFilesSmall) {
    ChartRig rig;
    rig.game.list("spt/var2.xtx", {"v0", "スロット番号"});
    rig.game.settings("init/chart.xtx", {{"chartListNumber", "2000000000"}});
    // No chart 1 nor 2, so the shared table stays empty and the screen tries the charts up to
    // the count itself, skipping the missing ones.
    rig.chart(5, {{"@1", "1", "100", "100", "2000000000"}, {"@2000000000", "1", "300", "100"}});
    rig.build();
    rig.seen(1);
    rig.enter();
    SelectChartMode& s = rig.screen();
    ASSERT_EQ(s.charts().size(), 1u);
    EXPECT_FALSE(rig.platform.events.empty());
    const StepResult r = rig.step(left_click(300, 100));
    EXPECT_EQ(r.code, StepCode::NewGame);
    EXPECT_EQ(rig.vars().get(1), 2000000000);
    rig.vars().set(1, 2000000000);
    rig.command(0, {1});
    rig.command(5, {2000000000});
    EXPECT_LE(rig.content().progress.seen.size(), 1u);
    const auto mita = rig.saved("mita.dat");
    ASSERT_TRUE(mita);
    EXPECT_LE(mita->size(), 4u);
    ModeContext c = rig.ctx();
    s.draw(c);
}

// Node sheets of 2 x 2 cells of the slot size: a seen node shows the cell of its number within
// its chart's block, the later sheets taking the numbers past the first sheet's cells.
TEST(ChartScreen, SeenStoryNodesAreDrawnFromTheirSheetCells) {
    ChartRig rig;
    rig.game.settings("init/chart.xtx", {{"chartListNumber", "1"}});
    rig.chart(1, {{"@1000", "1", "100", "300"},
                  {"@1001", "1", "100", "100"},
                  {"@1006", "1", "300", "100"},
                  {"@1013", "1", "500", "100"}});
    auto sheet = [](std::uint32_t tint) {
        std::vector<std::uint32_t> pixels(280 * 96);
        for (std::uint32_t y = 0; y < 96; ++y)
            for (std::uint32_t x = 0; x < 280; ++x) pixels[y * 280 + x] = tint + (y / 48) * 2 + x / 140 + 1;
        pixels[0] = 0xFF00FF;  // the key
        return fixtures::dwq_container(fixtures::DwqHeader{280, 96, '4'}, fixtures::dwq_bmp_rgb(280, 96, pixels));
    };
    rig.game.write("dwq/ta_chart_button1_1.dwq", sheet(0x100000));
    rig.game.write("dwq/ta_chart_button1_2.dwq", sheet(0x200000));
    rig.build(640, 400);
    for (std::uint64_t n : {1001u, 1006u, 1013u}) rig.seen(n);
    rig.enter();
    rig.step(pointer_at(100, 300));  // the cursor on the closed node, away from the others
    ModeContext c = rig.ctx(pointer_at(100, 300));
    rig.screen().draw(c);
    EXPECT_EQ(rig.pixel(100, 100), 0x100002u);  // 1001: cell 1 of sheet 1
    EXPECT_EQ(rig.pixel(300, 100), 0x200003u);  // 1006: past 4 cells, cell 2 of sheet 2
    EXPECT_EQ(rig.pixel(500, 100), 0x100002u);  // 1013: past sheet 3, which does not exist: sheet 1
}

// Stacked sheet nodes: a node that a later one at its place covers with opaque pixels is not
// drawn unless it draws past its box, and the place looks as it does with only the nodes that
// show. Cells 1 to 3 of the sheet are opaque; cell 0 lets its corner through (the key). Node 1003
// elsewhere, first in the file, takes the cursor in both charts.
TEST(ChartScreen, StackedSheetNodesDrawOnlyWhatShows) {
    using Nodes = std::vector<std::vector<std::string>>;
    auto at_place = [](int number, int count) {
        return Nodes(static_cast<std::size_t>(count), {std::string("@").append(std::to_string(number)), "1", "300", "200"});
    };
    auto join = [](std::initializer_list<Nodes> parts) {
        Nodes out{{"@1003", "1", "520", "320"}};
        for (const Nodes& part : parts) out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    struct Case {
        const char* shape;
        Nodes stacked;
        Nodes shows;
        std::size_t most_drawn;
    };
    const Case cases[] = {
        {"400 opaque cells", join({at_place(1002, 399), at_place(1001, 1)}), join({at_place(1001, 1)}), 2},
        {"a see-through cell over 400 opaque ones", join({at_place(1002, 400), at_place(1000, 1)}),
         join({at_place(1002, 1), at_place(1000, 1)}), 3},
        {"400 closed boxes", join({at_place(5, 400)}), join({at_place(5, 1)}), 2},
        {"the current node's ring under 400 opaque cells", join({at_place(7, 1), at_place(1001, 400)}),
         join({at_place(7, 1), at_place(1001, 1)}), 3},
    };
    auto sheet = [](std::uint32_t tint) {
        std::vector<std::uint32_t> pixels(280 * 96);
        for (std::uint32_t y = 0; y < 96; ++y)
            for (std::uint32_t x = 0; x < 280; ++x) pixels[y * 280 + x] = tint + (y / 48) * 2 + x / 140 + 1;
        pixels[0] = 0xFF00FF;
        return fixtures::dwq_container(fixtures::DwqHeader{280, 96, '4'}, fixtures::dwq_bmp_rgb(280, 96, pixels));
    };
    auto frame = [&](const Nodes& nodes, std::size_t& drawn) {
        ChartRig rig;
        rig.game.settings("init/chart.xtx", {{"chartListNumber", "1"}});
        rig.chart(1, nodes);
        rig.game.write("dwq/ta_chart_button1_1.dwq", sheet(0x100000));
        rig.build(640, 400);
        for (std::uint64_t n : {1000u, 1001u, 1002u, 1003u}) rig.seen(n);
        rig.content().last_chart_node = 7;
        rig.enter();
        ModeContext c = rig.ctx();
        rig.screen().draw(c);
        drawn = rig.screen().nodes_drawn();
        // The place's box is (230, 176) to (370, 224); the ring stands a pixel outside it.
        std::vector<std::uint32_t> pixels;
        for (std::int32_t y = 170; y < 230; ++y)
            for (std::int32_t x = 224; x < 376; ++x) pixels.push_back(rig.pixel(x, y));
        return pixels;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        std::size_t drawn = 0, reference_drawn = 0;
        const std::vector<std::uint32_t> stacked = frame(c.stacked, drawn);
        EXPECT_LE(drawn, c.most_drawn);
        EXPECT_TRUE(stacked == frame(c.shows, reference_drawn));
    }
}

TEST(ChartScreenGolden, MenuChart) {
    ChartRig rig;
    menu_game(rig, {}, 640, 320);
    rig.seen(1);
    rig.seen(2, 1);
    rig.seen(2, 2);
    rig.seen(2, 3);
    rig.content().node_states[3] = 2;
    rig.enter();
    rig.step(pointer_at(450, 110));
    ModeContext c = rig.ctx(pointer_at(450, 110));
    rig.screen().draw(c);
    golden::expect_matches("screen-chart-menu", rig.engine->framebuffer());
}

// Boxes that overlap at small offsets in every state (seen, complete, open, current, under the
// cursor, closed), later ones over earlier ones, some half off the screen: the frame is the one
// the chart gave when every node on the screen was drawn in file order.
TEST(ChartScreenGolden, OverlappingNodes) {
    ChartRig rig;
    rig.game.settings("init/chartMenu.xtx", kVarKeys);
    std::vector<std::vector<std::string>> nodes;
    const int offsets[][2] = {{20, 40},  {60, 52},  {61, 53},  {100, 40}, {90, 70},  {130, 64}, {131, 64}, {129, 64},
                              {-60, 90}, {20, 100}, {20, 100}, {200, 90}, {230, 96}, {236, 99}, {590, 280}, {560, 20},
                              {300, 10}, {310, 30}, {320, 50}, {330, 70}, {340, 90}, {250, 140}, {250, 141}, {251, 140}};
    int n = 1;
    for (const auto& [x, y] : offsets) {
        nodes.push_back({std::string("@").append(std::to_string(n)), "2", std::to_string(x), std::to_string(y), std::to_string(n + 1),
                         std::string("Node_").append(std::to_string(n))});
        ++n;
    }
    rig.chart(1, nodes);
    rig.build(640, 320);
    for (std::uint64_t seen : {1u, 2u, 5u, 9u, 10u, 13u, 17u, 18u, 22u}) rig.seen(seen);
    rig.seen(5, 2);
    rig.seen(18, 2);
    rig.content().node_states[7] = 2;
    rig.content().last_chart_node = 10;
    rig.enter();
    rig.step(pointer_at(245, 110));
    ModeContext c = rig.ctx(pointer_at(245, 110));
    rig.screen().draw(c);
    golden::expect_matches("screen-chart-overlapping", rig.engine->framebuffer());
}

// Boxes a few pixels apart, in whatever order the file gives their places: each pixel shows the
// box latest in file order there, found here by brute force, and compared everywhere but where
// that box's text may be (and under the screen's title). Scrolled, boxes start above and left of
// the screen; boxes larger than the screen cover it from any place.
TEST(ChartScreen, PlacesInAnyOrderShowTheirTopBox) {
    constexpr int kColumns = 40, kRows = 30, kCount = kColumns * kRows, kWidth = 320, kHeight = 200;
    constexpr std::uint32_t kBackground = 0x0E1420, kEdge = 0x96AFD2, kCursorEdge = 0xFFEB6E, kFill = 0x24242E;
    struct Order {
        const char* name;
        std::function<int(int)> place;  // the place of the k-th node of the file
    };
    const Order orders[] = {{"by rows", [](int k) { return k; }},
                            {"by rows backwards", [](int k) { return kCount - 1 - k; }},
                            {"scattered", [](int k) { return k * 577 % kCount; }},
                            {"by columns", [](int k) { return k % kRows * kColumns + k / kRows; }}};
    struct Slot {
        int width, height;
        int least_compared;  // over all orders and views
    };
    for (const Slot& slot : {Slot{140, 48, 4 * kWidth * kHeight}, Slot{400, 260, 2000}}) {
        int compared = 0;
        for (const Order& order : orders) {
            for (const int scroll : {0, 48}) {
                SCOPED_TRACE(std::string(order.name) + (scroll != 0 ? ", scrolled, " : ", ") + std::to_string(slot.width) + " x " +
                             std::to_string(slot.height));
                std::vector<std::vector<std::string>> nodes;
                std::vector<std::pair<int, int>> at;
                for (int k = 0; k < kCount; ++k) {
                    const int p = order.place(k);
                    at.emplace_back(20 + 3 * (p % kColumns), 40 + p / kColumns);
                    nodes.push_back({std::string("@").append(std::to_string(k + 1)), "1", std::to_string(at.back().first),
                                     std::to_string(at.back().second)});
                }
                ChartRig rig;
                fixtures::SettingsPairs settings = kVarKeys;
                settings.insert(settings.end(), {{"slotSizeX", std::to_string(slot.width)}, {"slotSizeY", std::to_string(slot.height)}});
                rig.game.settings("init/chartMenu.xtx", settings);
                rig.chart(1, nodes);
                rig.build(kWidth, kHeight);
                rig.enter();
                if (scroll != 0) {
                    rig.step(held({kRight}));
                    rig.step(held({kDown}));
                }
                ModeContext ctx = rig.ctx();
                rig.screen().draw(ctx);
                for (int y = 0; y < kHeight; ++y) {
                    for (int x = 0; x < kWidth; ++x) {
                        if (x < 220 && y < 36) continue;
                        int top = -1;
                        for (int k = kCount; k-- > 0;) {
                            const int dx = x + scroll - at[k].first, dy = y + scroll - at[k].second;
                            if (dx >= 0 && dx < slot.width && dy >= 0 && dy < slot.height) {
                                top = k;
                                break;
                            }
                        }
                        std::uint32_t expected = kBackground;
                        if (top >= 0) {
                            const int dx = x + scroll - at[top].first, dy = y + scroll - at[top].second;
                            if (dx >= 4 && dx < slot.width - 4 && dy >= 2 && dy < slot.height - 2) continue;
                            const bool edge = dx == 0 || dy == 0 || dx == slot.width - 1 || dy == slot.height - 1;
                            expected = !edge ? kFill : top == 0 ? kCursorEdge : kEdge;
                        }
                        ASSERT_EQ(rig.pixel(x, y), expected) << x << "," << y;
                        ++compared;
                    }
                }
            }
        }
        EXPECT_GT(compared, slot.least_compared);
    }
}

// Lines are drawn solid, and all of a node's links past its first eight take one colour: of
// those, only the last to each target shows. A node linking over and over to a few others draws
// each line once, and the frame is the one of a chart that lists them once.
TEST(ChartScreen, RepeatedLinksDrawOnce) {
    auto node = [](int n, int x, int y, const std::vector<int>& links) {
        std::vector<std::string> tokens{std::string("@").append(std::to_string(n)), "1", std::to_string(x), std::to_string(y)};
        for (const int link : links) tokens.push_back(std::to_string(link));
        return tokens;
    };
    struct Case {
        const char* shape;
        std::vector<int> links, once;
    };
    std::vector<Case> cases;
    {
        std::vector<int> alternating;
        for (int k = 0; k < 1000; ++k) alternating.push_back(2 + k % 2);
        alternating.push_back(4);
        cases.push_back({"alternating, then a third", alternating, {2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 4}});
    }
    {
        std::vector<int> runs(900, 3);
        runs.insert(runs.end(), 900, 2);
        runs.insert(runs.end(), 900, 3);
        cases.push_back({"runs, the first target again last", runs, {3, 3, 3, 3, 3, 3, 3, 3, 2, 3}});
    }
    {
        std::vector<int> cycle;
        const int targets[] = {2, 9, 3};  // no node 9
        for (int k = 0; k < 3000; ++k) cycle.push_back(targets[k % 3]);
        cases.push_back({"a cycle of three, one of them missing", cycle, {2, 9, 3, 2, 9, 3, 2, 9, 2, 9, 3}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        std::vector<std::uint32_t> frames[2];
        std::size_t drawn[2] = {};
        for (int variant = 0; variant < 2; ++variant) {
            ChartRig rig;
            rig.game.settings("init/chartMenu.xtx", kVarKeys);
            rig.chart(1, {node(1, 40, 100, variant == 0 ? c.links : c.once), node(2, 300, 60, {}), node(3, 200, 400, {}),
                          node(4, 500, 300, {})});
            rig.build();
            rig.seen(1);
            rig.seen(1, 2);
            rig.enter();
            ModeContext ctx = rig.ctx();
            rig.screen().draw(ctx);
            frames[variant] = rig.engine->framebuffer().pixels;
            drawn[variant] = rig.screen().links_drawn();
        }
        EXPECT_EQ(drawn[0], drawn[1]);
        EXPECT_LE(drawn[0], c.once.size());
        EXPECT_TRUE(frames[0] == frames[1]);
    }
}

// Links are looked up a batch of nodes at a time. Nodes far off the screen put in front, one of
// more links than a batch holds and many without links, move where batches break and where the
// lookups fall back to one at a time; what shows on the screen must not change.
TEST(ChartScreen, LinksDrawTheSameWhereverTheirLookupsAreBatched) {
    auto node = [](int n, int x, int y, const std::vector<int>& links) {
        std::vector<std::string> tokens{std::string("@").append(std::to_string(n)), "1", std::to_string(x), std::to_string(y)};
        for (const int link : links) tokens.push_back(std::to_string(link));
        return tokens;
    };
    // Repeats next to each other, missing numbers, a node below the screen.
    const std::vector<std::vector<std::string>> shown = {
        node(1, 40, 100, {2, 2, 3, 77, 4, 5, 5, 6}), node(2, 300, 60, {1, 4, 6}), node(3, 200, 400, {6, 5, 4, 3, 2, 1}),
        node(4, 500, 300, {7}),                     node(5, 600, 500, {1}),       node(6, 100, 250, {3, 3, 3, 2}),
        node(7, 350, 2000, {6, -8})};
    struct Case {
        const char* shape;
        int many_links;  // of an off-screen node in front, to numbers that are missing and not
        int linkless;    // off-screen nodes without links in front
    };
    const Case cases[] = {{"no nodes in front", 0, 0},
                          {"a node of more links than a batch, in front", 300, 0},
                          {"nodes without links, so the batches break elsewhere", 0, 61},
                          {"both", 700, 130}};
    std::vector<std::uint32_t> reference;
    std::size_t reference_drawn = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        std::vector<std::vector<std::string>> nodes;
        if (c.many_links > 0) {
            std::vector<int> links;
            // To the nodes without links where there are some, all below the screen, and to none.
            for (int k = 0; k < c.many_links; ++k) links.push_back(k % 3 == 0 ? 10000 + k % 5 : 5000 + k);
            nodes.push_back(node(9000, 100, 9000, links));
        }
        for (int k = 0; k < c.linkless; ++k) nodes.push_back(node(10000 + k, 100, 9000 + k, {}));
        nodes.insert(nodes.end(), shown.begin(), shown.end());
        ChartRig rig;
        rig.game.settings("init/chartMenu.xtx", kVarKeys);
        rig.chart(1, nodes);
        rig.build();
        // Every node seen, so that the completion shown is the same whatever is in front, and
        // those in front closed, so that the cursor starts on the same node.
        for (int n = 1; n <= 7; ++n) rig.seen(static_cast<std::uint64_t>(n));
        for (int k = -1; k < c.linkless; ++k) {
            const int n = k < 0 ? 9000 : 10000 + k;
            rig.seen(static_cast<std::uint64_t>(n));
            rig.content().node_states[n] = 0;
        }
        rig.enter();
        ModeContext ctx = rig.ctx();
        rig.screen().draw(ctx);
        if (reference.empty()) {
            reference = rig.engine->framebuffer().pixels;
            reference_drawn = rig.screen().links_drawn();
            EXPECT_EQ(reference_drawn, 23u);  // every link to a node that exists
            continue;
        }
        EXPECT_EQ(rig.screen().links_drawn(), reference_drawn);
        EXPECT_TRUE(rig.engine->framebuffer().pixels == reference);
    }
}

// A number's sources are found by search in a list sorted once: links given in falling order and
// to negative numbers must leave every source found.
TEST(ChartScreen, StoryChartFindsTheSourcesOfLinksGivenInAnyOrder) {
    ChartRig rig;
    rig.game.list("spt/var2.xtx", {"v0", "スロット番号", "最終選択地", "現在地", "今表示しているマップ"});
    rig.game.settings("init/chart.xtx", {{"basicChartNumber", "2"}, {"chartListNumber", "1"}});
    rig.chart(1, {{"@1001", "1", "100", "400", "1009", "1004", "-3", "1002"},
                  {"@1002", "1", "300", "400", "1003"},
                  {"@1003", "1", "500", "400"},
                  {"@1004", "1", "700", "400", "1002", "-7", "1001"},
                  {"@1009", "1", "900", "400"}},
              "3000");
    rig.build();
    rig.seen(1004);
    rig.content().last_chart_node = 1004;
    rig.enter();
    SelectChartMode& s = rig.screen();
    ASSERT_TRUE(s.story_chart());
    const ContentLists& c = rig.content();
    struct Expect {
        std::int32_t number;
        bool open;
    };
    for (const Expect e : {Expect{1001, true}, Expect{1002, true}, Expect{1003, false}, Expect{1009, false}}) {
        EXPECT_EQ(s.node_open(c, e.number), e.open) << e.number;
    }
    rig.seen(1001);
    EXPECT_TRUE(s.node_open(c, 1009));
    EXPECT_FALSE(s.node_open(c, 1003));
}

// The work of a frame and of a hit test follows what meets the screen, not how many nodes the
// chart holds or how they are stacked, and the first node in file order keeps the point where
// boxes overlap. Menu chart on 800 x 600, boxes of 140 x 48 from their top-left corners.
TEST(ChartScreen, FramesAndHitTestsCostWhatMeetsTheScreen) {
    using Nodes = std::vector<std::vector<std::string>>;
    auto node = [](int n, int x, int y) { return std::vector<std::string>{std::string("@").append(std::to_string(n)), "1", std::to_string(x), std::to_string(y)}; };
    struct Hit {
        std::int32_t x, y;
        std::optional<std::int32_t> number;
    };
    struct Pixel {
        std::int32_t x, y;
        std::uint32_t colour;
    };
    struct Case {
        const char* shape;
        Nodes nodes;
        std::size_t drawn;
        std::size_t most_tested;
        std::vector<Hit> hits;
        // Boxes drawn one by one rather than painted from the screen's owner map.
        std::size_t most_whole = SIZE_MAX;
        std::vector<Pixel> pixels = {};
    };
    std::vector<Case> cases;
    {
        Nodes stacked;
        for (int n = 1; n <= 400; ++n) stacked.push_back(node(n, 40, 100));
        stacked.push_back(node(900, 240, 100));
        cases.push_back({"400 nodes on one place", stacked, 2, 1, {{50, 110, 1}, {250, 110, 900}, {50, 300, std::nullopt}}});
    }
    {
        Nodes alternating;
        for (int n = 1; n <= 400; ++n) alternating.push_back(node(n, n % 2 != 0 ? 40 : 240, 100));
        cases.push_back({"400 nodes alternating between two places", alternating, 2, 1, {{50, 110, 1}, {250, 110, 2}}});
    }
    {
        Nodes below;
        for (int n = 1; n <= 2000; ++n) below.push_back(node(n, 40 + n % 7, 1000 + 60 * n));
        below.push_back(node(5000, 40, 100));
        cases.push_back({"2000 nodes below the screen", below, 1, 1, {{50, 110, 5000}, {50, 200, std::nullopt}}});
    }
    {
        Nodes grid;
        for (int i = 0; i < 40; ++i) {
            for (int j = 0; j < 40; ++j) grid.push_back(node(i * 40 + j + 1, 150 * i, 50 * j));
        }
        // Six columns (x up to 750) and twelve rows (y up to 550) meet the screen.
        cases.push_back({"a grid of 1600 places", grid, 72, 1, {{155, 105, 43}, {145, 105, std::nullopt}}});
    }
    // The first box lies under the two later ones, which together cover it.
    cases.push_back({"a box covered by two later ones", {node(1, 40, 100), node(2, 39, 100), node(3, 41, 100)}, 2, 3,
                     {{100, 110, 1}, {39, 110, 2}, {180, 110, 3}}});
    {
        // Each box shows its top-left pixel under the later ones, the row's last its top row and
        // the chart's last most of itself: a box a pixel, and one box shows its text.
        Nodes apart;
        for (int n = 0; n < 200 * 100; ++n) apart.push_back(node(n + 1, n % 200, n / 200));
        cases.push_back({"20000 places a pixel apart", apart, 20000, 48 * 140, {{10, 5, 1}, {300, 140, 18762}}, 1,
                         {{0, 0, 0xFFEB6E}, {10, 5, 0x96AFD2}, {250, 99, 0x96AFD2}, {337, 130, 0x24242E}, {10, 147, 0x0E1420}}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        ChartRig rig;
        rig.game.settings("init/chartMenu.xtx", kVarKeys);
        rig.chart(1, c.nodes);
        rig.build();
        rig.enter();
        ModeContext ctx = rig.ctx();
        rig.screen().draw(ctx);
        EXPECT_EQ(rig.screen().nodes_drawn(), c.drawn);
        EXPECT_LE(rig.screen().nodes_drawn_whole(), c.most_whole);
        for (const Pixel& p : c.pixels) EXPECT_EQ(rig.pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
        for (const Hit& hit : c.hits) {
            EXPECT_EQ(rig.screen().hit_test(hit.x, hit.y), hit.number) << hit.x << "," << hit.y;
            EXPECT_LE(rig.screen().places_tested(), c.most_tested) << hit.x << "," << hit.y;
        }
    }
}

}  // namespace
}  // namespace corvale
