#pragma once

// The game's content lists: the picture list table, the scene list with its completion percents,
// the music, music-room and movie lists and the gallery voice lists. None of them is required;
// a list that is missing or does not parse stays empty and nothing stops the engine.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvale/core/bytes.hpp"
#include "corvale/core/result.hpp"

namespace corvale {

struct SystemData;

namespace chunk {

// The content lists' tokenizer: NUL, TAB, LF, CR, space and ',' separate (so ",," makes no empty
// token), "//" at a token start runs to the end of the line, "//" inside a token ends it, and a
// Shift_JIS lead byte always keeps the byte after it. Each token is decoded on its own.
// `invert` NOTs every byte first (the ".fxf" form).
std::vector<std::string> tokenize_list(ByteView bytes, bool invert);

}  // namespace chunk

// The picture list table: one row per "spt\cglist{n}.xtx" found, its cells the file's tokens.
// A cell is [*][@][!][#a,b/][[params]]name; '@' marks a variation of the picture before it.
struct ListTable {
    // The seen-picture matrix in the system file's CGFLAG words.
    static constexpr std::size_t kSeenRows = 20;
    static constexpr std::size_t kSeenWidth = 512;

    struct Entry {
        std::uint32_t start = 0;
        std::uint32_t count = 0;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    // Directions, then first, second and third values, each horizontal then vertical.
    struct Params {
        std::int32_t h_direction = -1;
        std::int32_t v_direction = -1;
        std::int32_t h_first = 1;
        std::int32_t v_first = 1;
        std::int32_t h_second = -1;
        std::int32_t v_second = -1;
        std::int32_t h_third = -1;
        std::int32_t v_third = -1;
        friend bool operator==(const Params&, const Params&) = default;
    };

    std::vector<std::vector<std::string>> rows;
    std::vector<std::vector<Entry>> entries;
    std::uint32_t current_row = 0;
    std::uint32_t current_cell = 0;

    // One byte string per list file, in file order.
    static ListTable from_lines(const std::vector<Bytes>& files);
    static ListTable group_entries(std::vector<std::vector<std::string>> rows);

    static std::optional<std::string> cell_name(const ListTable& table, std::size_t row, std::size_t cell);
    static std::optional<std::pair<std::int32_t, std::int32_t>> cell_offset(const ListTable& table, std::size_t row,
                                                                             std::size_t cell);
    static Params cell_params(const ListTable& table, std::size_t row, std::size_t cell);
    // Moves current_cell back to the previous seen cell of current_row (wrapping), if any.
    static std::uint32_t prev_seen(ListTable& table, const SystemData& data);

    bool empty() const { return rows.empty(); }
};

// Scene replay data from "spt\scene.dat": characters, their scenes, each scene's films.
struct SceneList {
    struct Scene {
        std::vector<std::int32_t> films;  // 1-based film numbers; 0 and below are not checked
        std::int32_t id = 0;              // row of the seen-film matrix (its absolute value)
    };
    std::vector<std::vector<Scene>> characters;

    // A count may state more elements than the file holds; the ones past its end read as zeros.
    // Of those the parse makes at most this many in all (and a count none past its first this
    // many), so the list stays within a few times the file's size. Every element that starts
    // inside the file is kept.
    static constexpr std::size_t kImpliedElements = 65536;

    static Result<SceneList> parse(ByteView bytes);
    // 0..100; 0 only when no scene is complete, 100 only when all are.
    static std::uint32_t chara_percent(const SceneList& list, const SystemData& data, std::size_t chara);
    // Whether the scene's films are all marked in the system file's FILMFLAG matrix.
    static bool scene_complete(const Scene& scene, const SystemData& data);

    bool empty() const { return characters.empty(); }
};

namespace progression {
std::uint32_t total_scene_percent(const SceneList& list, const SystemData& data);

// total_scene_percent kept until the seen-film flags change (or another list is asked about):
// the extras menu shows it on every frame, and a list of millions of scenes must not be walked
// on every frame to show the same number.
class ScenePercentCache {
public:
    std::uint32_t get(const SceneList& list, const SystemData& data);
    // Forgets the percent, so the next get walks the list again.
    void reset() { list_ = nullptr; }
    // The last percent get gave, and how often it walked the list.
    std::uint32_t last() const { return percent_; }
    std::uint64_t walks() const { return walks_; }

private:
    const SceneList* list_ = nullptr;
    std::vector<std::int32_t> flags_;  // the film flags the percent was computed from
    std::uint32_t percent_ = 0;
    std::uint64_t walks_ = 0;
};
}  // namespace progression

// One row of the music room's list.
struct MusicRoomEntry {
    std::string title;
    std::string music_name;
    std::int32_t first_number = 0;
    std::int32_t second_number = 0;
    std::string text;
    std::optional<std::uint32_t> music_index;
    std::optional<std::string> variable_name;
    std::int32_t variable_number = -1;
};

// The music list: (name, second) pairs; music number n plays the first text of pair n - 1. The
// music room's rows are kept with it.
struct NamePairList {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<MusicRoomEntry> music_room;

    static NamePairList parse(ByteView bytes);
    // The first pair whose first text equals `name` ignoring ASCII case, or whose second text
    // equals it exactly.
    static std::optional<std::size_t> find(const NamePairList& list, std::string_view name);
};

namespace MusicRoomList {
// Replaces the music list's music-room rows with those of "yub\listenbgmlist.xtx".
void parse(NamePairList& music, ByteView bytes);
}  // namespace MusicRoomList

struct MovieList {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<std::uint32_t> groups;

    static MovieList parse(ByteView bytes);
};

struct CgVoiceRecord {
    std::uint32_t row = 0;
    std::uint32_t cell = 0;
    std::string voice;
    friend bool operator==(const CgVoiceRecord&, const CgVoiceRecord&) = default;
};

namespace CgVoiceList {
std::vector<CgVoiceRecord> parse(const std::vector<std::string>& tokens);
}  // namespace CgVoiceList

struct SceneVoiceRecord {
    std::string label;
    std::optional<std::string> first;
    std::vector<std::string> further;
    std::uint32_t flags = 0;
    friend bool operator==(const SceneVoiceRecord&, const SceneVoiceRecord&) = default;
};

struct SceneVoiceList {
    std::vector<std::vector<SceneVoiceRecord>> groups;
    static SceneVoiceList parse(const std::vector<std::string>& tokens);
};

}  // namespace corvale
