/*
 * Checks how a command list or a function list turns script codes into numbers, names and screens.
 * Each table starts with built-in bindings, bind_names replaces them with the entries of a token
 * list, and lookups by code then read the result. The free functions system_command_number and
 * ext_mode_index resolve one name without a table. A new table is built for each case, so no
 * binding carries over from one case to the next.
 */
#include "corvale/engine/command_tables.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace corvale {
namespace {

using Tokens = std::vector<std::string>;

// Unbound codes 0 to 10 run from 47 to 57, so "layer" at code 3 stands for 50. Name lookup takes
// the whole string: a leading space or a shortened name gives -1.
TEST(CommandTable, DefaultsAndFunctionNames) {
    CommandTable table;
    EXPECT_EQ(table.function_number(0), std::optional<std::int32_t>(47));
    EXPECT_EQ(table.function_number(10), std::optional<std::int32_t>(57));
    EXPECT_EQ(table.function_number(11), std::nullopt);
    ASSERT_NE(table.name(3), nullptr);
    EXPECT_EQ(*table.name(3), "layer");

    EXPECT_EQ(system_command_number("CheckAllComp"), 65);
    EXPECT_EQ(system_command_number("mita"), 59);
    EXPECT_EQ(system_command_number(" mita"), -1);
    EXPECT_EQ(system_command_number("mit"), -1);
}

TEST(CommandTable, RebindsFromTheFunctionList) {
    struct Case {
        Tokens tokens;
        std::vector<std::pair<std::int32_t, std::optional<std::int32_t>>> numbers;
        std::vector<std::pair<std::int32_t, std::string>> names;
    };
    // In a, 1, b, 2 each name is followed by a number, so b becomes code 1. In LAYER, 1, mita the
    // "1" is itself a name without a function, and mita stays at code 2. Binding drops the
    // defaults even for an empty list: code 0 then gives nothing instead of 47.
    const std::vector<Case> cases{
        {{"layer", "notice", "mita"}, {{0, 50}, {1, 51}, {2, 59}, {3, std::nullopt}}, {{2, "mita"}}},
        {{"a", "1", "b", "2"}, {{0, std::nullopt}, {1, std::nullopt}}, {{0, "a"}, {1, "b"}}},
        {{"LAYER", "1", "mita"}, {{0, 50}, {1, std::nullopt}, {2, 59}}, {{1, "1"}}},
        {{"mita", "layer"}, {{0, 59}, {1, 50}}, {{1, "layer"}}},
        {{"mita", "x", "layer"}, {{0, 59}, {1, std::nullopt}, {2, 50}}, {}},
        {{}, {{0, std::nullopt}}, {}},
    };
    for (const auto& c : cases) {
        CommandTable table;
        table.bind_names(c.tokens);
        for (const auto& [code, number] : c.numbers) {
            EXPECT_EQ(table.function_number(code), number) << code;
        }
        for (const auto& [code, name] : c.names) {
            ASSERT_NE(table.name(code), nullptr);
            EXPECT_EQ(*table.name(code), name);
        }
    }
}

// Two names may share one index, as chartmap and chartmenu do with 5, and 255 marks a name that is
// no extension screen.
TEST(ExtModeTable, DefaultsAndNames) {
    ExtModeTable table;
    EXPECT_EQ(table.screen(0), (std::optional<ModeTarget>(ModeTarget{20, 0})));
    EXPECT_EQ(table.screen(20), (std::optional<ModeTarget>(ModeTarget{45, 0})));
    EXPECT_EQ(table.screen(21), std::nullopt);
    EXPECT_EQ(*table.name(15), "shop");
    EXPECT_EQ(ext_mode_index("CHARTMAP"), 5);
    EXPECT_EQ(ext_mode_index("chartmenu"), 5);
    EXPECT_EQ(ext_mode_index("title"), 255);
    EXPECT_EQ(ext_mode_index("PrintParty"), 20);
}

TEST(ExtModeTable, RebindsFromTheCommandList) {
    struct Case {
        Tokens tokens;
        std::vector<std::pair<std::int32_t, std::optional<ModeTarget>>> screens;
    };
    // With numbers between the names, shop is the second name and so code 1, which leaves code 2
    // empty.
    const std::vector<Case> cases{
        {{"selectzukan", "7", "shop", "8"}, {{0, ModeTarget{22, 0}}, {1, ModeTarget{44, 0}}, {2, std::nullopt}}},
        {{"chartmap"}, {{0, ModeTarget{31, 0}}, {1, std::nullopt}}},
        // Screen names that are no extension screens open with their external number.
        {{"Config", "title", "unknown"}, {{0, ModeTarget{11, 12}}, {1, ModeTarget{3, 4}}, {2, std::nullopt}}},
        {{"shop", "printcg"}, {{0, ModeTarget{44, 0}}, {1, ModeTarget{21, 23}}}},
        {{}, {{0, std::nullopt}}},
    };
    for (const auto& c : cases) {
        ExtModeTable table;
        table.bind_names(c.tokens);
        for (const auto& [code, screen] : c.screens) EXPECT_EQ(table.screen(code), screen) << code;
    }
}

TEST(ExtModeTable, ATokenOfHighBytesThatDecodesToANameOpensItsScreen) {
    // A token of nothing but a UTF-16 byte-order mark decodes to the empty name, which names a
    // screen: it is a name, so the list is one name an entry and the codes after it keep their
    // places. A token of high bytes too long to be any name opens nothing.
    struct Case {
        std::string file;
        std::vector<std::pair<std::int32_t, std::optional<ModeTarget>>> screens;
    };
    // In the last case the overlong token fills the place of a number, so the list reads as pairs:
    // shop is code 0, selectheroin is code 1 and x names nothing.
    const std::vector<Case> cases{
        {"selectplace,\xFE\xFF,shop,selectheroin",
         {{0, ModeTarget{20, 0}}, {1, ModeTarget{19, 21}}, {2, ModeTarget{44, 0}}, {3, ModeTarget{28, 0}}}},
        {"\xFE\xFF,shop", {{0, ModeTarget{19, 21}}, {1, ModeTarget{44, 0}}}},
        {"shop,7,\xFE\xFF,8", {{0, ModeTarget{44, 0}}, {1, ModeTarget{19, 21}}, {2, std::nullopt}}},
        {"shop," + std::string(200, '\xE9') + ",selectheroin,x",
         {{0, ModeTarget{44, 0}}, {1, ModeTarget{28, 0}}, {2, std::nullopt}}},
    };
    for (const auto& c : cases) {
        ExtModeTable table;
        table.bind_names(TokenList::parse(Bytes(c.file.begin(), c.file.end()), false));
        for (const auto& [code, screen] : c.screens) EXPECT_EQ(table.screen(code), screen) << c.file << " code " << code;
        // A closing entry without a screen is the first code past the end, so it is not counted:
        // three expectations ending in nullopt mean two screens.
        EXPECT_EQ(table.screen_count(), c.screens.size() - (c.screens.back().second ? 0 : 1)) << c.file;
    }
}

}  // namespace
}  // namespace corvale
