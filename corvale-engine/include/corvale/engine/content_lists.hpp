#pragma once

// The game's content data that the gallery, save and game-system screens read.

#include <array>
#include <cstdint>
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

struct ContentLists {
    ListTable cg_lists;
    SceneList scenes;
    ResultsTable results;
    NamePairList music;
    MovieList movies;
    // The flow chart's and the scripts' seen and used flags ("mita.dat", "tsuka.dat"); loaded
    // when the flow chart is entered, written only when a caller asks.
    ProgressFlags progress;
    std::vector<std::int32_t> values = std::vector<std::int32_t>(1024, 0);
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(4096, 0);
    std::unordered_map<std::string, std::int32_t> name_map;
    ReplaceStrings replace_strings;
    // The status screen's play-status graphs. No game file configures them: they are read from
    // empty settings, so every graph setting takes its default.
    GraphDisplay play_status_graph = GraphDisplay::from_config(KeyValueList{}, "playstatus");
};

}  // namespace corvale
