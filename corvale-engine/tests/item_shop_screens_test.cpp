/*
 * Drives the item and shop screens one input at a time and checks the sound, step code and
 * variables that follow. The usual path is to build a rig from a list of variable names, fill the
 * content table, enter the screen and then send clicks or keys. A name's place in that list is the
 * variable's index. Item counts, money, owned counts and results all live in these shared
 * variables, so a use or a trade is judged by reading them back. The tables are filled before
 * enter, and the item tests find names bound to indexes once it has run.
 */
#include <gtest/gtest.h>

#include <climits>

#include "game_system_rig.hpp"
#include "key_codes.hpp"

namespace corvale {
namespace {

using testing::GameSystemRig;
using testing::keys;
using testing::left_click;
using testing::right_click;
using testing::run_steps;
using testing::ScriptedStep;

using namespace testing::key_codes;
// Sound 255 means that the step makes no sound. Of the other sounds expected below, 0 is an action
// done, 1 a refusal or backing out, 2 a move or an opened dialog, and 4 a change of tab or page,
// given even when the page number stays the same.
constexpr std::uint8_t kNone = 255;

constexpr StepCode kStay = StepCode::Stay;

// Rows start at y 88 and are 44 apart, and the click lands 20 below the row's top, so row 1 is hit
// at y 152. Rows count the listed items, not the table: the herbs are third in the table but
// become row 0 once the items before them are used up.
InputSnapshot item_row(std::int32_t r) { return left_click(60, 88 + 44 * r + 20); }
InputSnapshot item_tab(std::int32_t t) { return left_click(40 + 100 * t + 10, 50); }
const InputSnapshot kUseButton = left_click(450, 420);
const InputSnapshot kEquipButton = left_click(560, 420);
const InputSnapshot kDiscardButton = left_click(700, 420);

// With count_variable left at -1, the count variable is looked up by the item's name. An item that
// is given an index needs no name.
ItemEntry item(std::string name, std::int32_t type, std::int32_t value, std::int32_t count_variable = -1) {
    ItemEntry e;
    e.name = std::move(name);
    e.type = type;
    e.value = value;
    e.count_variable = count_variable;
    e.display_names = {"", "ONE", "TWO", "THREE"};
    return e;
}

// ---- Items ----

enum ItemVar : std::uint32_t { kUsed, kEquipped, kPotion, kSwords, kHerbs };

// One visit from entry to Esc, where each step starts from the state the last one left. The
// setting USED finds the variable "used", so case does not matter in the lookup. Equipping writes
// the item's value and keeps its count, using writes the value and takes one from the count, and
// discarding lowers the count without touching the use result.
TEST(ItemScreen, UseEquipDiscardWriteTheirVariables) {
    GameSystemRig g({"used", "equipped", "potion", "swords", "herbs"}, "printitem",
                    {{"useResultVarName", "USED"}, {"equipVarName", "equipped"}});
    // The values 11, 22 and 33 differ, so the number written shows which item was acted on.
    g.content().items = {item("potion", 1, 11), item("", 2, 22, kSwords), item("herbs", 2, 33)};
    g.vars().set(kPotion, 1);
    g.vars().set(kSwords, 2);
    g.vars().set(kHerbs, 3);
    PrintItemMode& screen = g.screens().print_item;
    screen.set_return(ModeId{3, 0});
    g.enter(screen);
    // The count variable named by the item's name is kept in the table.
    EXPECT_EQ(g.content().items[0].count_variable, static_cast<std::int32_t>(kPotion));
    EXPECT_EQ(g.content().items[2].count_variable, static_cast<std::int32_t>(kHerbs));

    // An item whose count reaches 0 leaves the list and the rows below it move up. After the last
    // potion is used, the cursor on row 0 therefore stands on the swords. The herbs that remain
    // are of type 2, so the type 1 tab is empty and Enter is refused there.
    run_steps(g, screen, {
        {"down to the swords", keys({kDown}), kStay, 2, {}},
        {"equip the swords", kEquipButton, kStay, 0, {{kEquipped, 22}, {kSwords, 2}}},
        {"Enter uses them", keys({kEnter}), kStay, 0, {{kSwords, 1}, {kUsed, 22}}},
        {"up to the potion", keys({kUp}), kStay, 2, {}},
        {"use the last potion", kUseButton, kStay, 0, {{kPotion, 0}, {kUsed, 11}}},
        {"nothing pressed", {}, kStay, kNone, {}},
        {"discard the first listed: now the swords", kDiscardButton, kStay, 0, {{kSwords, 0}, {kUsed, 11}}},
        {"a click on the herbs' row", item_row(0), kStay, 2, {}},
        {"the TYPE 1 tab", item_tab(1), kStay, 4, {}},
        {"nothing of type 1 is left", keys({kEnter}), kStay, 1, {{kPotion, 0}}},
        {"one page only", keys({kLeft}), kStay, 4, {}},
        {"Esc leaves", keys({kEsc}), StepCode::ChangeMode, 1, {{kHerbs, 3}}},
    });
    EXPECT_EQ(screen.filter(), 1);
}

// The equip setting names no variable here. Equipping still counts as done, with sound 0, and
// neither the potion's count of 2 nor the other variable changes.
TEST(ItemScreen, EquipWithoutVariableSucceedsAndWritesNothing) {
    GameSystemRig g({"potion", "other"}, "printitem", {{"equipVarName", "nosuch"}});
    g.content().items = {item("potion", 1, 11)};
    g.vars().set(0, 2);
    PrintItemMode& screen = g.screens().print_item;
    g.enter(screen);
    run_steps(g, screen, {{"equip", kEquipButton, kStay, 0, {{0, 2}, {1, 0}}}});
}

// With no item under the cursor, the buttons and Enter are refused with sound 1. An empty list
// still has one page, so Left and Right come back to page 0.
TEST(ItemScreen, EmptyTableRefusesEveryAction) {
    GameSystemRig g({}, "printitem", {});
    PrintItemMode& screen = g.screens().print_item;
    g.enter(screen);
    run_steps(g, screen, {
        {"use", kUseButton, kStay, 1, {}},
        {"equip", kEquipButton, kStay, 1, {}},
        {"discard", kDiscardButton, kStay, 1, {}},
        {"Enter", keys({kEnter}), kStay, 1, {}},
        {"Left", keys({kLeft}), kStay, 4, {}},
        {"Right", keys({kRight}), kStay, 4, {}},
    });
    EXPECT_EQ(screen.page(), 0);
}

// At 8 rows a page, the ten items of type 2 fill page 0 and leave two for page 1. The extra item
// of type 1 shows that pages are counted on the filtered list: if it were included, page 1 would
// have three rows and Up from the first would give cursor 2.
TEST(ItemScreen, PagesWrapAndTheLastPageHoldsTheRest) {
    GameSystemRig g({"count"}, "printitem", {});
    // All the items share variable 0, so setting it once to 1 is enough to list them.
    for (int i = 0; i < 10; ++i) g.content().items.push_back(item("", 2, i, 0));
    g.content().items.push_back(item("", 1, 99, 0));
    g.vars().set(0, 1);
    PrintItemMode& screen = g.screens().print_item;
    g.enter(screen);
    g.step(screen, item_tab(2));
    // visible_items gives the whole filtered list, not just the rows of the current page.
    ASSERT_EQ(screen.visible_items(g.rig.ctx()).size(), 10u);
    g.step(screen, keys({kLeft}));
    EXPECT_EQ(screen.page(), 1);
    // Two rows on page 1: Up from the first wraps to the second.
    g.step(screen, keys({kUp}));
    EXPECT_EQ(screen.cursor(), 1);
    g.step(screen, keys({kRight}));
    EXPECT_EQ(screen.page(), 0);
    g.step(screen, keys({kRight}));
    EXPECT_EQ(screen.page(), 1);
    // The cursor stood on row 1 when this page was left, so changing pages has put it back to the
    // first row.
    EXPECT_EQ(screen.cursor(), 0);
}

// A page holds itemBlockX times itemBlockY rows, 2 * 3 = 6 in the first case, and 8 when neither
// is set. Settings of 0 and -5 still give one row, not an empty page.
TEST(ItemScreen, RowsPerPageFromTheBlockSettings) {
    struct Case {
        fixtures::SettingsPairs settings;
        std::int64_t rows;
    };
    const Case cases[] = {
        {{{"itemBlockX", "2"}, {"itemBlockY", "3"}}, 6},
        {{{"itemBlockX", "0"}, {"itemBlockY", "-5"}}, 1},
        {{{"fadeInTime", "0"}}, 8},
        // The product of two large settings would wrap 32 bits; it stays at the largest count.
        {{{"itemBlockX", "100000"}, {"itemBlockY", "100000"}}, INT32_MAX},
    };
    for (const Case& c : cases) {
        GameSystemRig g({"count"}, "printitem", c.settings);
        // Both items count in variable 0, so one use takes it from 1 to 0.
        g.content().items = {item("", 0, 5, 0), item("", 0, 6, 0)};
        g.vars().set(0, 1);
        PrintItemMode& screen = g.screens().print_item;
        g.enter(screen);
        EXPECT_EQ(screen.rows_per_page(), c.rows);
        // The second item is reachable and usable on the first page however large the page is.
        g.step(screen, keys({kDown}));
        // With one row a page, the second item belongs to the next page, so the use is tried only
        // on larger pages.
        if (c.rows > 1) {
            EXPECT_EQ(g.step(screen, keys({kEnter})).system_sound, 0);
            EXPECT_EQ(g.vars().get(0), 0);
        }
    }
}

// The count is the index into the names, except that 0 shows the name for 1. A count past the end,
// such as 3 with three names, gives a fixed error text and does not read beyond the list.
TEST(ItemScreen, DisplayNameByCount) {
    ItemEntry e = item("", 0, 0);
    e.display_names = {"ZERO", "ONE", "TWO"};
    EXPECT_EQ(PrintItemMode::display_name(e, 1), "ONE");
    EXPECT_EQ(PrintItemMode::display_name(e, 0), "ONE");
    EXPECT_EQ(PrintItemMode::display_name(e, 2), "TWO");
    EXPECT_EQ(PrintItemMode::display_name(e, 3), "エラー");
}

// One item names no variable and the other has neither name nor index, so both stay out of the
// list. Variable 0 holds 4 so that an item wrongly bound to index 0 would show up.
TEST(ItemScreen, UnresolvableCountVariableIsNotListed) {
    GameSystemRig g({"count"}, "printitem", {});
    g.content().items = {item("nosuch", 0, 1), item("", 0, 1)};
    g.vars().set(0, 4);
    PrintItemMode& screen = g.screens().print_item;
    g.enter(screen);
    EXPECT_TRUE(screen.visible_items(g.rig.ctx()).empty());
    EXPECT_EQ(g.content().items[0].count_variable, -1);
}

// ---- Shop ----

enum ShopVar : std::uint32_t { kMoney, kGold, kResult, kPotions, kSwordsOwned, kFlag };

// A limit of 0 sets no cap on the owned count. The result value is written to the result variable
// after a sale as well as after a purchase.
GoodsEntry goods(std::string name, std::int32_t price, std::int32_t limit, std::int32_t result) {
    GoodsEntry g;
    g.name = std::move(name);
    g.price = price;
    g.limit = limit;
    g.result_value = result;
    return g;
}

InputSnapshot shop_row(std::int32_t r) { return left_click(60, 88 + 44 * r + 20); }
const InputSnapshot kBuyTab = left_click(60, 50);
const InputSnapshot kSellTab = left_click(180, 50);
// OK and CANCEL answer the dialog that a row click or Enter opens. Nothing is traded until it is
// confirmed, and Enter confirms it too.
const InputSnapshot kOkButton = left_click(260, 330);
const InputSnapshot kCancelButton = left_click(440, 330);

// The potion finds its owned count by name, the sword by index, and the gem by a name that no
// variable has. The condition "@" does not hide the sword, while the gem waits for the flag.
// Settings passed in replace the default ones, so the result variable is then unbound unless they
// name it.
struct ShopRig : GameSystemRig {
    explicit ShopRig(const fixtures::SettingsPairs& settings = {{"resultVarName", "result"}})
        : GameSystemRig({"money", "gold", "result", "potions", "swords", "flag"}, "shop", settings) {
        GoodsEntry potion = goods("POTION", 30, 0, 5);
        potion.owned_name = "potions";
        GoodsEntry sword = goods("SWORD", 25, 2, 6);
        sword.owned_variable = kSwordsOwned;
        sword.condition_name = "@";
        GoodsEntry gem = goods("GEM", 1, 0, 7);
        gem.owned_name = "gems";
        gem.condition_name = "flag";
        content().goods = {potion, sword, gem};
        vars().set(kMoney, 100);
        // Two owned puts the sword at its limit of 2 from the start: it can be sold but not
        // bought.
        vars().set(kSwordsOwned, 2);
    }
    ShopMode& shop() { return screens().shop; }
};

// Changing tab puts the cursor back on the first row, which is why one Down on SELL reaches the
// sword although BUY was left with the cursor on it. The sale pays 25 * 50 / 100 = 12, the half
// dropped, so money goes from 70 to 82. Esc closes an open dialog first and leaves the shop only
// when there is none.
TEST(ShopScreen, BuyAndSellThroughTheDialog) {
    ShopRig g;
    g.enter(g.shop());
    EXPECT_EQ(g.shop().money_variable(), std::optional<std::uint32_t>(kMoney));
    // The gem's condition variable is 0: two goods on offer.
    EXPECT_EQ(g.shop().listed_goods(g.rig.ctx()).size(), 2u);
    run_steps(g, g.shop(), {
        {"click the potion", shop_row(0), kStay, 2, {}},
        {"Enter buys it", keys({kEnter}), kStay, 0, {{kMoney, 70}, {kPotions, 1}, {kResult, 5}}},
        {"the sword is at its limit", shop_row(1), kStay, 1, {}},
        {"down to the sword", keys({kDown}), kStay, 2, {}},
        {"Enter on it is refused", keys({kEnter}), kStay, 1, {{kMoney, 70}}},
        {"the SELL tab", kSellTab, kStay, 4, {}},
        {"down to the sword", keys({kDown}), kStay, 2, {}},
        {"Enter asks", keys({kEnter}), kStay, 2, {}},
        {"Esc closes the dialog only", keys({kEsc}), kStay, 1, {{kMoney, 70}, {kSwordsOwned, 2}}},
        {"Enter asks again", keys({kEnter}), kStay, 2, {}},
        {"CANCEL", kCancelButton, kStay, 1, {{kSwordsOwned, 2}}},
        {"Enter asks again", keys({kEnter}), kStay, 2, {}},
        {"OK sells at 50 percent of 25", kOkButton, kStay, 0, {{kMoney, 82}, {kSwordsOwned, 1}, {kResult, 6}}},
        {"a click on the chosen tab does nothing", kSellTab, kStay, kNone, {}},
        {"Esc leaves", keys({kEsc}), StepCode::ChangeMode, 1, {}},
    });
    EXPECT_EQ(g.shop().tab(), ShopMode::kSell);
    // The tab of the previous visit stays; the page and cursor start again.
    g.enter(g.shop());
    EXPECT_EQ(g.shop().tab(), ShopMode::kSell);
    EXPECT_EQ(g.shop().cursor(), 0);
}

TEST(ShopScreen, ConditionVariableHidesGoodsUntilSet) {
    ShopRig g;
    g.enter(g.shop());
    // Set after enter on purpose: the list follows the variable's current value and is not fixed
    // on entry.
    g.vars().set(kFlag, 1);
    const auto listed = g.shop().listed_goods(g.rig.ctx());
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[2].owned, 0);  // "gems" names no variable
    // An unknown owned variable makes every trade of it fail.
    g.step(g.shop(), shop_row(2));
    // The gem costs 1 and there is money for it, so the missing owned variable alone makes OK
    // fail, and nothing may be paid.
    EXPECT_EQ(g.step(g.shop(), kOkButton).system_sound, 1);
    EXPECT_EQ(g.vars().get(kMoney), 100);
}

// The sword on row 1 costs 25 and is at its limit. When the flags cover every reason for the
// refusal, a click moves the cursor there with sound 2 but opens no dialog. Otherwise the cursor
// stays and the sound is 1.
TEST(ShopScreen, PermissionFlagsDecideWhatAClickOnARefusedRowDoes) {
    // (settings, money, click sound, cursor after the click); Enter is refused in every case.
    struct Case {
        fixtures::SettingsPairs settings;
        std::int32_t money;
        std::uint8_t sound;
        std::int64_t cursor;
    };
    const Case cases[] = {
        {{{"canSelectLimit", "0"}}, 100, 1, 0},
        {{{"canSelectLimit", "1"}}, 100, 2, 1},
        // Too dear and at the limit: both flags are needed.
        {{{"canSelectLimit", "1"}}, 10, 1, 0},
        {{{"canSelectLimit", "1"}, {"canSelectNoPoint", "1"}}, 10, 2, 1},
    };
    for (const Case& c : cases) {
        ShopRig g(c.settings);
        g.vars().set(kMoney, c.money);
        g.enter(g.shop());
        EXPECT_EQ(g.step(g.shop(), shop_row(1)).system_sound, c.sound);
        EXPECT_EQ(g.shop().cursor(), c.cursor);
        EXPECT_FALSE(g.shop().dialog_open());
        // Keys can reach goods that a click cannot: Down from row 0 lands on the sword. From row 1
        // it wraps to the potion, as two goods are listed.
        g.step(g.shop(), keys({kDown}));
        if (g.shop().cursor() == 1) {
            EXPECT_EQ(g.step(g.shop(), keys({kEnter})).system_sound, 1);
        }
    }
}

// The order is pointVarName, goldVarName, a variable called money, then one called gold. In the
// fourth case both settings name real variables and pointVarName wins, giving index 1.
TEST(ShopScreen, MoneyVariableFallsBackToMoneyThenGold) {
    struct Case {
        std::vector<std::string> variables;
        fixtures::SettingsPairs settings;
        std::optional<std::uint32_t> money;
    };
    const Case cases[] = {
        {{"money", "gold"}, {}, 0},
        {{"cash", "gold"}, {}, 1},
        {{"cash", "gold"}, {{"goldVarName", "cash"}}, 0},
        {{"cash", "gold"}, {{"pointVarName", "gold"}, {"goldVarName", "cash"}}, 1},
        // An unknown name leaves the variable unbound, so the fallback applies.
        {{"cash", "money"}, {{"pointVarName", "nosuch"}}, 1},
        {{"cash"}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        GameSystemRig g(c.variables, "shop", c.settings);
        g.enter(g.screens().shop);
        EXPECT_EQ(g.screens().shop.money_variable(), c.money) << c.variables[0];
    }
}

// With no money variable, goods at price 0 can still be selected and goods at 5 cannot. Even the
// free ones fail at OK, and their owned count stays 0.
TEST(ShopScreen, WithoutMoneyEveryTradeFails) {
    GameSystemRig g({"cash", "owned"}, "shop", {});
    GoodsEntry free_goods = goods("FREE", 0, 0, 1);
    free_goods.owned_variable = 1;
    g.content().goods = {free_goods, goods("DEAR", 5, 0, 1)};
    ShopMode& shop = g.screens().shop;
    g.enter(shop);
    const auto listed = shop.listed_goods(g.rig.ctx());
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(listed[0].selectable);
    EXPECT_FALSE(listed[1].selectable);
    g.step(shop, shop_row(0));
    EXPECT_EQ(g.step(shop, kOkButton).system_sound, 1);
    EXPECT_EQ(g.vars().get(1), 0);
}

// The sell price is price * percentage / 100 with the fraction dropped. The percentage is held
// between 0 and 100, so 150 sells at the full 25 and -3 at nothing, and a negative price also
// gives 0.
TEST(ShopScreen, SellPrice) {
    // (sell percentage setting, price, shown on SELL)
    struct Case {
        const char* percent;
        std::int32_t price;
        std::int32_t shown;
    };
    const Case cases[] = {
        {"50", 25, 12},
        {"50", 0, 0},
        {"50", -10, 0},
        {"150", 25, 25},
        {"-3", 25, 0},
        // Price times percentage leaves 32 bits; the sell price does not.
        {"50", 2000000000, 1000000000},
        {"99", INT32_MAX, static_cast<std::int32_t>(std::int64_t{INT32_MAX} * 99 / 100)},
    };
    for (const Case& c : cases) {
        GameSystemRig g({"money"}, "shop", {{"sellPricePercent", c.percent}});
        ShopMode& shop = g.screens().shop;
        g.enter(shop);
        EXPECT_EQ(shop.shown_price(c.price), c.price) << "BUY shows the price";
        g.step(shop, kSellTab);
        EXPECT_EQ(shop.shown_price(c.price), c.shown) << c.percent << " " << c.price;
    }
}

// A trade is all or nothing: if money or the owned count would leave the range, neither they nor
// the result change. Selling at price 40 would add 20 to INT32_MAX - 10, which is 10 too much.
TEST(ShopScreen, TradesThatWouldLeaveTheVariablesRangeFail) {
    // (tab, money before, owned before, price, succeeds)
    struct Case {
        std::int32_t tab;
        std::int32_t money;
        std::int32_t owned;
        std::int32_t price;
        bool succeeds;
    };
    const Case cases[] = {
        {ShopMode::kSell, INT32_MAX - 10, 1, 20, true},  // 10 at 50 percent fits exactly
        {ShopMode::kSell, INT32_MAX - 10, 1, 40, false},
        {ShopMode::kBuy, 100, INT32_MAX, 1, false},
        {ShopMode::kBuy, INT32_MAX, 0, -5, false},  // a negative price would raise the money past the range
        {ShopMode::kBuy, 100, 0, 0, true},
        {ShopMode::kSell, 100, 1, 0, true},  // a price of 0 sells for nothing, the count still drops
    };
    for (const Case& c : cases) {
        GameSystemRig g({"money", "owned", "result"}, "shop", {{"resultVarName", "result"}});
        GoodsEntry e = goods("E", c.price, 0, 9);
        e.owned_variable = 1;
        g.content().goods = {e};
        g.vars().set(0, c.money);
        g.vars().set(1, c.owned);
        ShopMode& shop = g.screens().shop;
        g.enter(shop);
        if (c.tab == ShopMode::kSell) g.step(shop, kSellTab);
        // The click has to be accepted first, so that a later sound 1 comes from the trade itself
        // and not from a row that could not be chosen.
        ASSERT_EQ(g.step(shop, shop_row(0)).system_sound, 2) << c.price;
        const StepResult r = g.step(shop, kOkButton);
        EXPECT_EQ(r.system_sound, c.succeeds ? 0 : 1) << c.money << " " << c.owned << " " << c.price;
        if (c.succeeds) {
            EXPECT_EQ(g.vars().get(2), 9);
        } else {
            EXPECT_EQ(g.vars().get(0), c.money);
            EXPECT_EQ(g.vars().get(1), c.owned);
            EXPECT_EQ(g.vars().get(2), 0);
        }
    }
}

// Enter makes no sound here, unlike on the empty item screen, where it is refused with sound 1.
TEST(ShopScreen, EmptyTableStaysOnItsOnePage) {
    GameSystemRig g({"money"}, "shop", {});
    ShopMode& shop = g.screens().shop;
    g.enter(shop);
    run_steps(g, shop, {
        {"Enter does nothing", keys({kEnter}), kStay, kNone, {}},
        {"Left", keys({kLeft}), kStay, 4, {}},
        {"Right", keys({kRight}), kStay, 4, {}},
        {"right click leaves", right_click(), StepCode::ChangeMode, 1, {}},
    });
    EXPECT_EQ(shop.page(), 0);
}

}  // namespace
}  // namespace corvale
