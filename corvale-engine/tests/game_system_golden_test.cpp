// Golden images of the game-system screens over tables the tests fill: the status graph as bars,
// pie and radar; the card battle before and after the battle; the shop's confirm dialog on both
// tabs. Text comes from the bitmap kana font and the renderer's built-in cells, so the pixels are
// exact.

#include <gtest/gtest.h>

#include <algorithm>

#include "corvale/fixtures/golden.hpp"
#include "corvale/text/font.hpp"
#include "game_system_rig.hpp"
#include "kana_font.hpp"

namespace corvale {
namespace {

using golden::place;
using testing::GameSystemRig;
using testing::kana_font;
using testing::keys;
using testing::left_click;

GraphEntry graph_entry(std::string name, std::int32_t maximum, std::uint32_t rgb, std::int32_t width = 64,
                      std::int32_t height = 64) {
    GraphEntry e;
    e.variable_name = std::move(name);
    e.maximum = maximum;
    e.width = width;
    e.height = height;
    e.red = static_cast<std::uint8_t>(rgb >> 16);
    e.green = static_cast<std::uint8_t>(rgb >> 8);
    e.blue = static_cast<std::uint8_t>(rgb);
    return e;
}

TEST(GameSystemGoldens, StatusBarsPieAndRadar) {
    // The status screen draws inside 560 x 400; the graph grows in over two frames.
    constexpr std::uint32_t kW = 560, kH = 400;
    GameSystemRig g({"hp", "mp", "exp", "str", "def", "agi"}, "printstatus", {{"effectTime", "2"}});
    g.rig.build(kW, kH);
    const std::int32_t values[] = {60, 45, 300, 40, 25, 15};
    for (std::uint32_t n = 0; n < 6; ++n) g.vars().set(n, values[n]);
    PrintStatusMode& screen = g.screens().print_status;
    GraphDisplay& graph = g.content().play_status_graph;
    Framebuffer sheet(kW * 3, kH);
    auto show = [&](std::uint32_t column) {
        g.enter(screen);
        for (int i = 0; i < 2; ++i) g.step(screen);
        ASSERT_EQ(screen.growth_percent(), 100);
        g.draw(screen);
        place(sheet, g.rig.engine->framebuffer(), column);
    };

    // Bars: the third is beyond its maximum and is cut at its box; the second has a box wider
    // than its bar's full length.
    graph.type = 1;
    graph.graphs = {graph_entry("hp", 100, 0xE04040, 200, 20), graph_entry("mp", 50, 0x4080F0, 120, 24),
                    graph_entry("exp", 200, 0xF0C040, 180, 30)};
    show(0);
    // Pie: five sectors clockwise from straight up, in shares of 60 : 45 : 40 : 25 : 15.
    graph.type = 3;
    graph.graphs = {graph_entry("hp", 100, 0xE04040), graph_entry("mp", 100, 0x4080F0),
                    graph_entry("str", 100, 0x40C060), graph_entry("def", 100, 0xC060E0),
                    graph_entry("agi", 100, 0xF0C040)};
    show(1);
    // Radar: six spokes against a common maximum of 100; exp's 300 is held at the rim.
    graph.type = 5;
    graph.graphs = {graph_entry("hp", 100, 0xE04040), graph_entry("mp", 100, 0x4080F0),
                    graph_entry("exp", 100, 0xF0C040), graph_entry("str", 100, 0x40C060),
                    graph_entry("def", 100, 0xC060E0), graph_entry("agi", 100, 0x40D0D0)};
    show(2);
    golden::expect_matches("game-system-status-graphs", sheet);
}

TEST(GameSystemGoldens, CardBattleBeforeAndAfter) {
    enum : std::uint32_t { kResult, kEnable };
    GameSystemRig g({"result", "enable"}, "cardsystem", {{"resultVarName", "result"}, {"enableVarName", "enable"}});
    g.vars().set(kEnable, 0b100);  // card 3 cannot be played
    CardSystemMode& screen = g.screens().card_system;
    {
        ModeContext c = g.rig.ctx();
        const std::int32_t enemy[] = {55};
        screen.call_with_args(enemy, c);
    }
    g.enter(screen);
    g.step(screen, left_click(80 + 120 * 4 + 40, 400));  // card 5, power 50
    g.step(screen, left_click(80 + 120 * 1 + 40, 400));  // card 2, power 20
    ASSERT_EQ(screen.player_power(), 70);
    Framebuffer sheet(1600, 600);
    g.draw(screen);
    place(sheet, g.rig.engine->framebuffer(), 0);
    g.step(screen, left_click(680, 280));  // BATTLE
    ASSERT_EQ(g.vars().get(kResult), 1);
    g.draw(screen);
    place(sheet, g.rig.engine->framebuffer(), 1);
    golden::expect_matches("game-system-card-battle", sheet);
}

TEST(GameSystemGoldens, ShopConfirmDialogOnBothTabs) {
    enum : std::uint32_t { kMoney, kHerbs, kSwords, kFlag };
    GameSystemRig g({"money", "herbs", "swords", "flag"}, "shop", {{"sellPricePercent", "50"}});
    ASSERT_TRUE(g.rig.engine->text().load_mft_font(kana_font()));
    GoodsEntry herb;
    herb.name = "\xE3\x81\x82\xE3\x81\x84";  // あい
    herb.price = 30;
    herb.owned_name = "herbs";
    GoodsEntry sword;
    sword.name = "SWORD";
    sword.price = 25;
    sword.limit = 2;
    sword.owned_name = "swords";
    GoodsEntry gem;  // not on offer while its condition variable is 0
    gem.name = "GEM";
    gem.price = 1;
    gem.condition_name = "flag";
    g.content().goods = {herb, sword, gem};
    g.vars().set(kMoney, 100);
    g.vars().set(kSwords, 2);
    ShopMode& screen = g.screens().shop;
    g.enter(screen);
    Framebuffer sheet(1600, 600);
    g.step(screen, left_click(60, 88 + 20));  // the first row: asks to buy it
    ASSERT_TRUE(screen.dialog_open());
    g.draw(screen);
    place(sheet, g.rig.engine->framebuffer(), 0);
    g.step(screen, keys({27}));           // closes the dialog only
    g.step(screen, left_click(180, 50));  // the SELL tab
    g.step(screen, left_click(60, 88 + 20));  // the sword, the one thing owned, at half its price
    ASSERT_TRUE(screen.dialog_open());
    ASSERT_EQ(screen.dialog_index(), 1u);
    g.draw(screen);
    place(sheet, g.rig.engine->framebuffer(), 1);
    golden::expect_matches("game-system-shop-dialog", sheet);
}

}  // namespace
}  // namespace corvale
