#pragma once

// The game's content lists: the picture list table, the scene list with its completion percents,
// the music, music-room and movie lists and the gallery voice lists. None of them is required;
// a list that is missing or does not parse stays empty and nothing stops the engine.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvale/core/bytes.hpp"
#include "corvale/core/index_iterator.hpp"
#include "corvale/core/result.hpp"
#include "corvale/save/list_tokens.hpp"

namespace corvale {

struct SystemData;

namespace chunk {

// The content lists' tokenizer: NUL, TAB, LF, CR, space and ',' separate (so ",," makes no empty
// token), "//" at a token start runs to the end of the line, "//" inside a token ends it, and a
// Shift_JIS lead byte always keeps the byte after it. Each token is decoded on its own.
// `invert` NOTs every byte first (the ".fxf" form).
ListTokens tokenize_list(ByteView bytes, bool invert);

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

    // The entries of one row, kept as one bit a cell (whether the cell starts an entry): a row
    // of millions of one-letter cells must not take a pair of numbers for each.
    class Entries {
    public:
        Entries() = default;
        explicit Entries(const ListTokens& row);

        std::size_t size() const { return starts_.count(); }
        bool empty() const { return size() == 0; }
        Entry operator[](std::size_t i) const;
        // The entry holding `cell`, if any.
        std::optional<std::size_t> entry_of(std::uint64_t cell) const;

        friend bool operator==(const Entries& a, const std::vector<Entry>& b);

    private:
        RankedBits starts_;  // bit c: cell c starts an entry
    };

    std::vector<ListTokens> rows;
    std::vector<Entries> entries;
    std::uint32_t current_row = 0;
    std::uint32_t current_cell = 0;

    // One byte string per list file, in file order.
    static ListTable from_lines(const std::vector<Bytes>& files);
    // Rows of cells that are text already.
    static ListTable group_entries(const std::vector<std::vector<std::string>>& rows);
    static ListTable from_rows(std::vector<ListTokens> rows);

    static std::optional<std::string> cell_name(const ListTable& table, std::size_t row, std::size_t cell);
    static std::optional<std::pair<std::int32_t, std::int32_t>> cell_offset(const ListTable& table, std::size_t row,
                                                                             std::size_t cell);
    static Params cell_params(const ListTable& table, std::size_t row, std::size_t cell);
    // Moves current_cell back to the previous seen cell of current_row (wrapping), if any.
    static std::uint32_t prev_seen(ListTable& table, const SystemData& data);

    bool empty() const { return rows.empty(); }
};

// Scene replay data from "spt\scene.dat": characters, their scenes, each scene's films. The
// list keeps them in four flat arrays (a scene count's end per character, an id and a film
// count's end per scene, the films), so that a file of millions of characters without scenes or
// of scenes without films takes about its own size, not a list object for each of them.
struct SceneList {
    // A scene's films: a view into the list, or into whatever vector it was made from.
    class Films : public std::span<const std::int32_t> {
    public:
        using std::span<const std::int32_t>::span;
        Films(const std::vector<std::int32_t>& films) : std::span<const std::int32_t>(films) {}  // NOLINT: a view
        friend bool operator==(Films a, const std::vector<std::int32_t>& b) {
            return std::equal(a.begin(), a.end(), b.begin(), b.end());
        }
    };
    struct Scene {
        Films films;      // 1-based film numbers; 0 and below are not checked
        std::int32_t id = 0;  // row of the seen-film matrix (its absolute value)
    };

    class Characters;
    // One character's scenes, read from the list's arrays when asked for.
    class Character {
    public:
        Character(const Characters* list, std::size_t first, std::size_t count)
            : list_(list), first_(first), count_(count) {}
        std::size_t size() const { return count_; }
        bool empty() const { return count_ == 0; }
        // Its scene `s` (0-based): the list's scene first() + s.
        Scene operator[](std::size_t s) const;
        std::size_t first() const { return first_; }

        using const_iterator = IndexIterator<Character, Scene>;
        const_iterator begin() const { return {this, 0}; }
        const_iterator end() const { return {this, count_}; }

    private:
        const Characters* list_;
        std::size_t first_;
        std::size_t count_;
    };

    class Characters {
    public:
        std::size_t size() const { return scene_ends_.size(); }
        bool empty() const { return scene_ends_.empty(); }
        Character operator[](std::size_t c) const {
            const std::size_t first = c == 0 ? 0 : scene_ends_[c - 1];
            return Character(this, first, scene_ends_[c] - first);
        }
        // Every character's scenes, one after another.
        std::size_t scene_count() const { return ids_.size(); }
        Scene scene(std::size_t s) const {
            const std::size_t first = s == 0 ? 0 : film_ends_[s - 1];
            return Scene{Films(films_.data() + first, film_ends_[s] - first), ids_[s]};
        }

        using const_iterator = IndexIterator<Characters, Character>;
        const_iterator begin() const { return {this, 0}; }
        const_iterator end() const { return {this, size()}; }

    private:
        friend struct SceneList;
        // 32-bit ends: the parse refuses a file whose elements could pass 2^32 - 1 (past 16 GiB).
        std::vector<std::uint32_t> scene_ends_;  // per character: the end of its scenes
        std::vector<std::int32_t> ids_;          // per scene
        std::vector<std::uint32_t> film_ends_;   // per scene: the end of its films
        std::vector<std::int32_t> films_;
    };

    Characters characters;

    // A count may state more elements than the file holds; the ones past its end read as zeros.
    // Of those the parse makes at most this many in all (and a count none past its first this
    // many), so the list stays within a few times the file's size. Every element that starts
    // inside the file is kept.
    static constexpr std::size_t kImpliedElements = 65536;

    static Result<SceneList> parse(ByteView bytes);
    // 0..100; 0 only when no scene is complete, 100 only when all are.
    static std::uint32_t chara_percent(const SceneList& list, const SystemData& data, std::size_t chara);
    // How many of the character's scenes are complete (0 for a character beyond the list).
    static std::uint64_t complete_scenes(const SceneList& list, const SystemData& data, std::size_t chara);
    // Whether the scene's films are all marked in the system file's FILMFLAG matrix.
    static bool scene_complete(const Scene& scene, const SystemData& data);

    bool empty() const { return characters.empty(); }
};

inline SceneList::Scene SceneList::Character::operator[](std::size_t s) const { return list_->scene(first_ + s); }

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

// One row of the music room's list, as the list's reader hands it out.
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

// The music room's rows: eight tokens each, kept in their list's tokens, with the music each
// row plays and the number of its variable once found.
class MusicRoomRows {
public:
    static constexpr std::uint32_t kNoMusic = 0xFFFFFFFF;

    MusicRoomRows() = default;
    MusicRoomRows(ListTokens tokens, std::vector<std::uint32_t> music_index);

    std::size_t size() const { return music_index_.size(); }
    bool empty() const { return music_index_.empty(); }
    void clear() { *this = MusicRoomRows(); }
    MusicRoomEntry operator[](std::size_t row) const;

    std::optional<std::uint32_t> music_index(std::size_t row) const;
    std::int32_t first_number(std::size_t row) const;
    std::int32_t second_number(std::size_t row) const;
    std::optional<std::string> variable_name(std::size_t row) const;
    std::int32_t variable_number(std::size_t row) const;
    void set_variable_number(std::size_t row, std::int32_t number);

    using const_iterator = IndexIterator<MusicRoomRows, MusicRoomEntry>;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    ListTokens tokens_;
    std::vector<std::uint32_t> music_index_;      // kNoMusic for none
    std::vector<std::int32_t> variable_numbers_;  // -1 until found; empty while all are -1
};

// The music list: (name, second) pairs; music number n plays the first text of pair n - 1. The
// music room's rows are kept with it.
struct NamePairList {
    TokenPairs pairs;
    MusicRoomRows music_room;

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
    TokenPairs pairs;
    std::vector<std::uint32_t> groups;

    static MovieList parse(ByteView bytes);
};

struct CgVoiceRecord {
    std::uint32_t row = 0;
    std::uint32_t cell = 0;
    std::string voice;
    friend bool operator==(const CgVoiceRecord&, const CgVoiceRecord&) = default;
};

// The picture viewer's voices: (row, cell, voice) records, row and cell 1-based in the file and
// kept 0-based; a record whose row or cell is below 1 is dropped. Numbers kept as numbers and the
// voices in one token store: the viewer looks one up whenever its picture changes.
class CgVoices {
public:
    CgVoices() = default;
    // Each kept record's voice is handed out decoded like a list token.
    CgVoices(std::vector<std::uint32_t> rows, std::vector<std::uint32_t> cells, ListTokens voices);

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    CgVoiceRecord operator[](std::size_t i) const;
    // The voice of the last record of `row` whose cell is at most `cell` (empty when it names
    // none); none without such a record.
    std::optional<std::string> voice_at(std::uint64_t row, std::uint64_t cell) const;
    // The record voice_at answers from, without making its voice: a voice may be as long as the
    // file.
    std::optional<std::size_t> record_at(std::uint64_t row, std::uint64_t cell) const;
    // Record i's voice as the file holds it, and its text (a view of those bytes, or decoded into
    // `scratch`).
    std::string_view voice_bytes(std::size_t i) const { return voices_.bytes_at(i); }
    std::string_view voice_text(std::size_t i, std::string& scratch) const { return voices_.text(i, scratch); }

    friend bool operator==(const CgVoices& a, const std::vector<CgVoiceRecord>& b);

private:
    std::vector<std::uint32_t> rows_;
    std::vector<std::uint32_t> cells_;
    ListTokens voices_;
};

namespace CgVoiceList {
CgVoices parse(const ListTokens& tokens);
// The list file itself, read without keeping the tokens that are no voice.
CgVoices read(ByteView bytes);
}  // namespace CgVoiceList

struct SceneVoiceRecord {
    std::string label;
    std::optional<std::string> first;
    std::vector<std::string> further;
    std::uint32_t flags = 0;
    friend bool operator==(const SceneVoiceRecord&, const SceneVoiceRecord&) = default;
};

// The scene replay's voices: groups (one per '[', and one before the first '[' when a record
// comes before it) of records ('@' and the tokens up to the next '@' or '['). The list's tokens
// are kept with a bit each for the tokens that start a record or a group, and a record is read
// from them when it is asked for.
class SceneVoiceGroups {
public:
    class Group {
    public:
        Group(const SceneVoiceGroups* groups, std::size_t first, std::size_t count)
            : groups_(groups), first_(first), count_(count) {}
        std::size_t size() const { return count_; }
        bool empty() const { return count_ == 0; }
        SceneVoiceRecord operator[](std::size_t i) const { return groups_->record(first_ + i); }

    private:
        const SceneVoiceGroups* groups_ = nullptr;
        std::size_t first_ = 0;  // the group's first record among all
        std::size_t count_ = 0;
    };

    SceneVoiceGroups() = default;
    explicit SceneVoiceGroups(ListTokens tokens);

    std::size_t size() const { return (leading_ ? 1 : 0) + brackets_.count(); }
    bool empty() const { return size() == 0; }
    Group operator[](std::size_t g) const;

private:
    SceneVoiceRecord record(std::size_t r) const;

    ListTokens tokens_;
    RankedBits records_;   // tokens that start a record ('@')
    RankedBits brackets_;  // tokens that start a group ('[')
    bool leading_ = false;  // a record comes before the first '['
};

struct SceneVoiceList {
    SceneVoiceGroups groups;
    static SceneVoiceList parse(ListTokens tokens);
};

// Rows compared cell by cell with rows of text.
bool operator==(const std::vector<ListTokens>& rows, const std::vector<std::vector<std::string>>& texts);

}  // namespace corvale
