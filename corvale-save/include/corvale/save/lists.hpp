#pragma once

// The game's list files as the galleries and save screens use them. Least forms: each keeps
// the parsed tokens or raw content in order so that the screens' own issue can give them their
// record structure without changing how the engine loads them.

#include <string>
#include <utility>
#include <vector>

#include "corvale/core/bytes.hpp"
#include "corvale/core/result.hpp"

namespace corvale {

// The picture list table, built from the texts of "spt\cglist{}.xtx" in file order.
struct ListTable {
    std::vector<std::string> texts;
    static ListTable from_lines(std::vector<std::string> texts);
    bool empty() const { return texts.empty(); }
};

// Scene replay data from "spt\scene.dat".
struct SceneList {
    Bytes data;
    static Result<SceneList> parse(ByteView bytes);
    bool empty() const { return data.empty(); }
};

// (name, file) pairs: the music list.
struct NamePairList {
    std::vector<std::pair<std::string, std::string>> pairs;
    // Tokens in pairs; a trailing lone token pairs with an empty file.
    static NamePairList parse(const std::vector<std::string>& tokens);
};

// The music room's list, matched against the music list.
struct MusicRoomList {
    std::vector<std::string> tokens;
    static MusicRoomList parse(const std::vector<std::string>& tokens, const NamePairList& music);
};

// The movie list with its categories.
struct MovieList {
    std::vector<std::string> tokens;
    static MovieList parse(const std::vector<std::string>& tokens);
};

}  // namespace corvale
