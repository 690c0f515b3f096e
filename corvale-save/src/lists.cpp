#include "corvale/save/lists.hpp"

namespace corvale {

ListTable ListTable::from_lines(std::vector<std::string> texts) { return ListTable{std::move(texts)}; }

Result<SceneList> SceneList::parse(ByteView bytes) {
    if (bytes.empty()) return fail(EngineError::invalid_format("scene.dat", "empty file"));
    return SceneList{Bytes(bytes.begin(), bytes.end())};
}

NamePairList NamePairList::parse(const std::vector<std::string>& tokens) {
    NamePairList list;
    for (std::size_t i = 0; i < tokens.size(); i += 2) {
        list.pairs.emplace_back(tokens[i], i + 1 < tokens.size() ? tokens[i + 1] : std::string());
    }
    return list;
}

MusicRoomList MusicRoomList::parse(const std::vector<std::string>& tokens, const NamePairList&) {
    return MusicRoomList{tokens};
}

MovieList MovieList::parse(const std::vector<std::string>& tokens) { return MovieList{tokens}; }

}  // namespace corvale
