#pragma once

// The game's content data that the gallery, save and game-system screens read.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "corvale/archive/namelist.hpp"
#include "corvale/save/lists.hpp"
#include "corvale/save/progression.hpp"
#include "corvale/text/markup.hpp"
#include "corvale/ui/status.hpp"

namespace corvale {

// The results screen's table, kept in the value file "result.sav".
struct ResultsTable {
    ValueFile file{"result", std::vector<std::int32_t>(64, 0), std::nullopt, false};
    std::int32_t state = -1;
};

// One entry of the item table. Counts live in script variables: the entry is held while its count
// variable is 1 or more.
struct ItemEntry {
    // Names the count variable while `count_variable` is negative.
    std::string name;
    // Entry max(1, count) is shown; entry 0 never is.
    std::vector<std::string> display_names;
    // Entry max(1, count) holds the detail lines; an absent line leaves its slot empty.
    std::vector<std::vector<std::optional<std::string>>> descriptions;
    std::int32_t value = 0;  // written on USE and EQUIP
    std::int32_t type = 0;   // 1 to 3 list under that tab as well as under ALL
    std::int32_t count_variable = -1;
};

// One entry of the shop's goods table.
struct GoodsEntry {
    std::string name;
    // Names the condition variable while `condition_variable` is negative; empty or "@" means
    // no condition.
    std::string condition_name;
    // Names the owned-count variable while `owned_variable` is negative.
    std::string owned_name;
    std::vector<std::optional<std::string>> descriptions;
    std::int32_t result_value = 0;
    std::int32_t price = 0;
    std::int32_t limit = 0;  // 0 or less: no limit
    std::int32_t condition_variable = -1;
    std::int32_t owned_variable = -1;
};

// A value of the party screen held in a script variable, resolved by name once.
struct PartyValue {
    std::optional<std::string> name;
    std::int32_t variable = -1;
    std::int32_t value = 0;
};

struct PartyTables {
    // Per stat, the kind of its descriptor; only kind 1 is read from variables, and so is a stat
    // beyond the descriptors.
    std::vector<std::int32_t> stat_kinds;
    // Per member, one value per stat.
    std::vector<std::vector<PartyValue>> members;
    // Per slot: the member number (1-based; 0 or less empty) and its variable.
    std::vector<PartyValue> slots;
    std::vector<PartyValue> info;
};

// Where the object selection screen's objects stand and which variables show and enable them.
// Nothing in the engine fills it; it stays empty unless a caller does.
struct ObjectTable {
    struct Object {
        std::array<std::int32_t, 4> position{};  // x, y and two further values
        std::int32_t appear_var = -1;            // negative: none
        std::int32_t enable_var = -1;
    };
    std::vector<Object> objects;
    std::array<std::int32_t, 4> offset{};  // added to every object's position
};

struct ContentLists {
    // The picture list table; its current row and cell are the picture gallery's selection,
    // which the character select, the thumbnail pages and the viewer hand on to each other.
    ListTable cg_lists;
    SceneList scenes;
    // The scene replay's selection: the character, the film, and the position of the replayed
    // film (-1 when it is not in the scene data, 0 otherwise).
    std::uint64_t scene_chara = 0;
    std::uint64_t scene_film = 0;
    std::int64_t replay_position = 0;
    ResultsTable results;
    NamePairList music;
    MovieList movies;
    // The flow chart's and the scripts' seen and used flags ("mita.dat", "tsuka.dat"); loaded
    // when the flow chart is entered, written only when a caller asks.
    ProgressFlags progress;
    // The flow charts, loaded once by whichever needs them first (the chart screen or the
    // script's chart functions) and never reloaded.
    std::vector<ChartList> charts;
    // Node number -> state written by the script: 0 closes a node, other values open it.
    std::map<std::int32_t, std::uint8_t> node_states;
    std::int32_t basic_chart_number = 0;
    // The node the story last jumped to from a chart (or the script placed it at).
    std::int32_t last_chart_node = 0;
    std::int32_t selected_hint_group = 0;
    ObjectTable objects;
    std::vector<std::int32_t> values = std::vector<std::int32_t>(1024, 0);
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(4096, 0);
    std::unordered_map<std::string, std::int32_t> name_map;
    ReplaceStrings replace_strings;
    // The status screen's play-status graphs. No game file configures them: they are read from
    // empty settings, so every graph setting takes its default.
    GraphDisplay play_status_graph = GraphDisplay::from_config(KeyValueList{}, "playstatus");
    // The game-system tables. No game file fills them; they start empty and the item, shop and
    // party screens show whatever has been put in them.
    std::vector<ItemEntry> items;
    std::vector<GoodsEntry> goods;
    PartyTables party;
};

}  // namespace corvale
