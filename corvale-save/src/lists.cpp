#include "corvale/save/lists.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include "corvale/archive/hashed_records.hpp"
#include "corvale/archive/namelist.hpp"
#include "corvale/core/ascii.hpp"
#include "corvale/core/encoding.hpp"
#include "corvale/core/table_hash.hpp"
#include "corvale/save/sysfile.hpp"

namespace corvale {
namespace {

constexpr std::uint64_t kMaxI32 = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool starts(std::string_view s, char c) { return !s.empty() && s.front() == c; }

// Bit `index` of a word matrix, least significant bit first; words past the vector read 0.
bool matrix_bit(const std::vector<std::int32_t>& words, std::uint64_t index) {
    const std::uint64_t word = index / 32;
    if (word >= words.size()) return false;
    return (static_cast<std::uint32_t>(words[word]) >> (index % 32)) & 1u;
}

// The position after the flags '*', '@', '!' (each optional, only in that order).
std::size_t skip_flags(std::string_view cell) {
    std::size_t p = 0;
    if (p < cell.size() && cell[p] == '*') ++p;
    if (p < cell.size() && cell[p] == '@') ++p;
    if (p < cell.size() && cell[p] == '!') ++p;
    return p;
}

// The cell's text (decoded into `scratch` when it must be); none outside the table.
std::optional<std::string_view> cell_at(const ListTable& table, std::size_t row, std::size_t cell, std::string& scratch) {
    if (row >= table.rows.size() || cell >= table.rows[row].size()) return std::nullopt;
    return table.rows[row].text(cell, scratch);
}

// A run of digits at `p` as a value; none past 2^31 - 1. Moves `p` past the whole run.
std::optional<std::int32_t> digit_run(std::string_view text, std::size_t& p) {
    std::uint64_t value = 0;
    bool overflow = false;
    while (p < text.size() && is_digit(text[p])) {
        if (!overflow) {
            value = value * 10 + static_cast<std::uint64_t>(text[p] - '0');
            overflow = value > kMaxI32;
        }
        ++p;
    }
    if (overflow) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// One UTF-8 character at `p` as a code point (a broken sequence gives its first byte).
char32_t next_code_point(std::string_view s, std::size_t& p) {
    const auto b0 = static_cast<std::uint8_t>(s[p]);
    std::size_t length = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 1;
    if (p + length > s.size()) length = 1;
    char32_t cp = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<std::uint8_t>(s[p + i]);
        if ((b & 0xC0) != 0x80) {
            length = 1;
            cp = b0;
            break;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    p += length;
    return cp;
}

std::int32_t number_or_zero(std::string_view token) { return namelist::parse_int(token).value_or(0); }

// Reads 32-bit values of scene.dat; past the end it reads zeros and stays at the end.
struct ValueReader {
    ByteView bytes;
    std::size_t position = 0;
    // What is left of the elements the parse may still make past the end (see may_make).
    std::size_t implied_left = SceneList::kImpliedElements;

    std::int32_t next() {
        if (bytes.size() - position < 4) {
            position = bytes.size();
            return 0;
        }
        const std::uint32_t v = static_cast<std::uint32_t>(bytes[position]) |
                                (static_cast<std::uint32_t>(bytes[position + 1]) << 8) |
                                (static_cast<std::uint32_t>(bytes[position + 2]) << 16) |
                                (static_cast<std::uint32_t>(bytes[position + 3]) << 24);
        position += 4;
        return static_cast<std::int32_t>(v);
    }
    std::size_t values_left() const { return (bytes.size() - position) / 4; }
    // Whether element i of a stated count is made. One that starts inside the file always is:
    // each takes at least one value, so they are bounded by the file. Past the end every element
    // reads as zeros (a character without scenes, a scene without films, film 0); of those a
    // count makes at most its first kImpliedElements, and the whole parse at most that many, so
    // counts nested in a count that ran past the end cannot multiply.
    bool may_make(std::size_t i) {
        if (values_left() > 0) return true;
        if (i >= SceneList::kImpliedElements || implied_left == 0) return false;
        --implied_left;
        return true;
    }
};

std::uint32_t percent_of(std::uint64_t complete, std::uint64_t total) {
    const std::uint64_t p = std::min<std::uint64_t>(complete * 100 / std::max<std::uint64_t>(total, 1), 100);
    if (complete > 0 && p == 0) return 1;
    return static_cast<std::uint32_t>(p);
}

}  // namespace

namespace chunk {

ListTokens tokenize_list(ByteView bytes, bool invert) { return ListTokens::tokenize(bytes, invert); }

}  // namespace chunk

// ---- Picture list table ----

ListTable ListTable::from_lines(const std::vector<Bytes>& files) {
    std::vector<ListTokens> rows;
    rows.reserve(files.size());
    for (const Bytes& file : files) rows.push_back(ListTokens::tokenize(file, false));
    return from_rows(std::move(rows));
}

ListTable ListTable::group_entries(const std::vector<std::vector<std::string>>& rows) {
    std::vector<ListTokens> texts;
    texts.reserve(rows.size());
    for (const auto& row : rows) texts.emplace_back(row);
    return from_rows(std::move(texts));
}

ListTable ListTable::from_rows(std::vector<ListTokens> rows) {
    ListTable table;
    table.entries.reserve(rows.size());
    for (const ListTokens& row : rows) table.entries.emplace_back(row);
    table.rows = std::move(rows);
    return table;
}

ListTable::Entries::Entries(const ListTokens& row) : starts_(row.size()) {
    row.for_each_lead([&](std::size_t c, char lead, char second) {
        // A cell is a variation when '@' leads it, after an optional '*'.
        const bool variation = lead == '@' || (lead == '*' && second == '@');
        if (!variation) starts_.set(c);
    });
    starts_.finish();
}

ListTable::Entry ListTable::Entries::operator[](std::size_t i) const {
    const std::size_t start = starts_.select(i);
    const std::size_t end = i + 1 < size() ? starts_.select(i + 1) : starts_.size();
    return Entry{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end - start)};
}

std::optional<std::size_t> ListTable::Entries::entry_of(std::uint64_t cell) const {
    if (cell >= starts_.size()) return std::nullopt;
    const std::size_t through = starts_.rank(static_cast<std::size_t>(cell) + 1);
    if (through == 0) return std::nullopt;
    return through - 1;
}

bool operator==(const ListTable::Entries& a, const std::vector<ListTable::Entry>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i])) return false;
    }
    return true;
}

bool operator==(const std::vector<ListTokens>& rows, const std::vector<std::vector<std::string>>& texts) {
    if (rows.size() != texts.size()) return false;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (!(rows[r] == texts[r])) return false;
    }
    return true;
}

std::optional<std::string> ListTable::cell_name(const ListTable& table, std::size_t row, std::size_t cell) {
    std::string scratch;
    const std::optional<std::string_view> text = cell_at(table, row, cell, scratch);
    if (!text) return std::nullopt;
    const std::string_view s = *text;
    std::size_t p = skip_flags(s);
    if (p < s.size() && s[p] == '#') {
        const std::size_t slash = s.find('/', p + 1);
        if (slash == std::string_view::npos) return std::string();
        p = slash + 1;
    }
    if (p < s.size() && s[p] == '[') {
        const std::size_t close = s.find(']', p + 1);
        if (close == std::string_view::npos) return std::string();
        p = close + 1;
    }
    return std::string(s.substr(p));
}

std::optional<std::pair<std::int32_t, std::int32_t>> ListTable::cell_offset(const ListTable& table, std::size_t row,
                                                                           std::size_t cell) {
    std::string scratch;
    const std::optional<std::string_view> text = cell_at(table, row, cell, scratch);
    if (!text) return std::nullopt;
    const std::string_view s = *text;
    std::size_t p = skip_flags(s);
    if (p >= s.size() || s[p] != '#') return std::nullopt;
    ++p;
    const std::size_t first_start = p;
    const auto first = digit_run(s, p);
    const bool first_empty = p == first_start;
    if (p < s.size()) ++p;  // the separator, whatever it is
    const std::size_t second_start = p;
    const auto second = digit_run(s, p);
    const bool second_empty = p == second_start;
    const std::int32_t start = first_empty || !first ? 0 : *first;
    const std::int32_t count = second_empty || !second ? 1 : *second;
    if (count == 0) return std::nullopt;
    return std::pair{start, count};
}

ListTable::Params ListTable::cell_params(const ListTable& table, std::size_t row, std::size_t cell) {
    Params params;
    std::string scratch;
    const std::optional<std::string_view> text = cell_at(table, row, cell, scratch);
    if (!text) return params;
    std::string_view s = *text;
    std::size_t p = skip_flags(s);
    if (p >= s.size() || s[p] != '[') return params;
    s = s.substr(p + 1);
    s = s.substr(0, s.find(']'));

    enum class Axis { None, Horizontal, Vertical } axis = Axis::None;
    // -1 none yet, 0 first (set by the character after an arrow), 1 second (':'), 2 third ('_').
    int group = -1;
    // An arrow directly after '_' keeps the third group instead of starting the first.
    bool after_underscore = false;
    auto store = [&](std::int32_t value) {
        if (axis == Axis::None || group < 0) return;
        const bool h = axis == Axis::Horizontal;
        std::int32_t& target = group == 0   ? (h ? params.h_first : params.v_first)
                               : group == 1 ? (h ? params.h_second : params.v_second)
                                            : (h ? params.h_third : params.v_third);
        target = value;
    };
    auto direction = [&](Axis a, std::int32_t value, bool arrow) {
        (a == Axis::Horizontal ? params.h_direction : params.v_direction) = value;
        axis = a;
        if (arrow && !after_underscore) group = 0;
    };
    std::size_t q = 0;
    while (q < s.size()) {
        if (is_digit(s[q])) {
            store(digit_run(s, q).value_or(0));
            after_underscore = false;
            continue;
        }
        const char32_t c = next_code_point(s, q);
        switch (c) {
            case U'\u2192': direction(Axis::Horizontal, 1, true); break;
            case U'\u2190': direction(Axis::Horizontal, 0, true); break;
            case U'\u2191': direction(Axis::Vertical, 0, true); break;
            case U'\u2193': direction(Axis::Vertical, 1, true); break;
            // The plain symbols choose the axis and its direction and leave the number kind.
            case U'>': direction(Axis::Horizontal, 1, false); break;
            case U'<': direction(Axis::Horizontal, 0, false); break;
            case U'^': direction(Axis::Vertical, 0, false); break;
            case U'|': direction(Axis::Vertical, 1, false); break;
            case U':': group = 1; break;
            case U'_': group = 2; break;
            default: break;
        }
        after_underscore = c == U'_';
    }
    return params;
}

std::uint32_t ListTable::prev_seen(ListTable& table, const SystemData& data) {
    const std::uint64_t row = table.current_row;
    const std::uint64_t cells = row < table.rows.size() ? table.rows[row].size() : 0;
    const std::uint64_t b = std::max<std::uint64_t>(cells, 1);
    if (row >= kSeenRows) return table.current_cell;
    std::uint64_t cell = table.current_cell;
    for (std::uint64_t step = 0; step < b; ++step) {
        cell = (cell + b - 1) % b;
        if (cell < kSeenWidth && matrix_bit(data.cg_flag, row * kSeenWidth + cell)) {
            table.current_cell = static_cast<std::uint32_t>(cell);
            break;
        }
    }
    return table.current_cell;
}

// ---- Scene list ----

namespace {

// Walks scene.dat as the list reads it: `chara(scene_count)` before a character's scenes,
// `scene(id, film_count)` before a scene's films, `film(number)` for each film. The first
// negative count ends the walk with its error.
template <typename Chara, typename SceneFn, typename Film>
Status walk_scenes(ByteView bytes, Chara&& chara, SceneFn&& scene, Film&& film) {
    ValueReader in{bytes};
    in.next();
    const std::int32_t chara_count = in.next();
    if (chara_count < 0) {
        return fail(EngineError::invalid_format("scene.dat", "negative chara count: " + std::to_string(chara_count)));
    }
    for (std::size_t c = 0; c < static_cast<std::size_t>(chara_count) && in.may_make(c); ++c) {
        const std::int32_t scene_count = in.next();
        if (scene_count < 0) {
            return fail(EngineError::invalid_format("scene.dat", "negative scene count: " + std::to_string(scene_count)));
        }
        chara();
        for (std::size_t s = 0; s < static_cast<std::size_t>(scene_count) && in.may_make(s); ++s) {
            const std::int32_t id = in.next();
            const std::int32_t film_count = in.next();
            if (film_count < 0) {
                return fail(EngineError::invalid_format("scene.dat", "negative film count: " + std::to_string(film_count)));
            }
            scene(id);
            for (std::size_t f = 0; f < static_cast<std::size_t>(film_count) && in.may_make(f); ++f) film(in.next());
        }
    }
    return {};
}

}  // namespace

Result<SceneList> SceneList::parse(ByteView bytes) {
    if (bytes.size() < 8) {
        return fail(EngineError::invalid_format("scene.dat", "file too small: " + std::to_string(bytes.size()) + " bytes"));
    }
    // Each element made takes a value of the file or one of the few made past its end, so this
    // bounds every count of the list and its ends fit 32 bits.
    if (bytes.size() / 4 + kImpliedElements > std::numeric_limits<std::uint32_t>::max()) {
        return fail(EngineError::invalid_format("scene.dat", "file too large: " + std::to_string(bytes.size()) + " bytes"));
    }
    // Counted first, so that each array is allocated once at its size: a list of millions of
    // elements grown by doubling would hold up to three times them while it grows.
    std::size_t charas = 0, scenes = 0, films = 0;
    CORVALE_TRY_VOID(walk_scenes(
        bytes, [&] { ++charas; }, [&](std::int32_t) { ++scenes; }, [&](std::int32_t) { ++films; }));
    SceneList list;
    Characters& out = list.characters;
    out.scene_ends_.reserve(charas);
    out.ids_.reserve(scenes);
    out.film_ends_.reserve(scenes);
    out.films_.reserve(films);
    // Each element moves its parent's end past itself. The walk cannot fail now: the first one
    // went through the same bytes.
    const Status walked = walk_scenes(
        bytes, [&] { out.scene_ends_.push_back(static_cast<std::uint32_t>(out.ids_.size())); },
        [&](std::int32_t id) {
            out.ids_.push_back(id);
            out.film_ends_.push_back(static_cast<std::uint32_t>(out.films_.size()));
            out.scene_ends_.back() = static_cast<std::uint32_t>(out.ids_.size());
        },
        [&](std::int32_t number) {
            out.films_.push_back(number);
            out.film_ends_.back() = static_cast<std::uint32_t>(out.films_.size());
        });
    if (!walked) return fail(walked.error());
    return list;
}

bool SceneList::scene_complete(const Scene& scene, const SystemData& data) {
    constexpr std::uint64_t kRows = 64;
    constexpr std::uint64_t kWidth = 2048;
    if (scene.films.empty()) return true;
    const std::uint64_t row = scene.id < 0 ? std::uint64_t{0} - static_cast<std::int64_t>(scene.id)
                                           : static_cast<std::uint64_t>(scene.id);
    for (std::int32_t f : scene.films) {
        if (f <= 0) continue;
        if (row >= kRows) return false;
        const std::uint64_t column = static_cast<std::uint64_t>(f) - 1;
        if (column >= kWidth || !matrix_bit(data.film_flag, row * kWidth + column)) return false;
    }
    return true;
}

std::uint64_t SceneList::complete_scenes(const SceneList& list, const SystemData& data, std::size_t chara) {
    if (chara >= list.characters.size()) return 0;
    std::uint64_t complete = 0;
    for (const Scene& scene : list.characters[chara]) complete += scene_complete(scene, data) ? 1 : 0;
    return complete;
}

std::uint32_t SceneList::chara_percent(const SceneList& list, const SystemData& data, std::size_t chara) {
    if (chara >= list.characters.size()) return 0;
    return percent_of(complete_scenes(list, data, chara), list.characters[chara].size());
}

std::uint32_t progression::total_scene_percent(const SceneList& list, const SystemData& data) {
    // Every character's scenes lie one after another: one walk of them, not one per character.
    const SceneList::Characters& all = list.characters;
    std::uint64_t complete = 0;
    for (std::size_t s = 0; s < all.scene_count(); ++s) complete += SceneList::scene_complete(all.scene(s), data) ? 1 : 0;
    return percent_of(complete, all.scene_count());
}

std::uint32_t progression::ScenePercentCache::get(const SceneList& list, const SystemData& data) {
    if (list_ != &list || flags_ != data.film_flag) {
        percent_ = total_scene_percent(list, data);
        list_ = &list;
        flags_ = data.film_flag;  // the same size every time, so this copies without allocating
        ++walks_;
    }
    return percent_;
}

// ---- Name and voice lists ----

NamePairList NamePairList::parse(ByteView bytes) {
    NamePairList list;
    list.pairs = TokenPairs(chunk::tokenize_list(bytes, false));
    return list;
}

std::optional<std::size_t> NamePairList::find(const NamePairList& list, std::string_view name) {
    std::string first, second;
    for (std::size_t i = 0; i < list.pairs.size(); ++i) {
        if (ascii::iequals(list.pairs.first(i, first), name) || list.pairs.second(i, second) == name) return i;
    }
    return std::nullopt;
}

namespace {

// NamePairList::find's answers for the music room's rows that name their music, found in one
// walk of the music list: a room of millions of rows over a list of millions of names must not
// walk the list once a row. Walking the pairs in order, the first pair that matches a name either
// way is find's answer for it.
class NameLookups {
public:
    NameLookups(const ListTokens& room, std::size_t row_tokens) : room_(room), row_tokens_(row_tokens) {}

    std::string_view name(std::size_t row, std::string& scratch) const { return room_.text(row * row_tokens_ + 1, scratch); }

    // `fresh(r)` tells the rows whose name needs an answer of its own; `rows` rows in all.
    template <typename Fresh>
    void resolve(const TokenPairs& pairs, std::size_t rows, Fresh&& fresh) {
        std::string a;
        std::size_t entries = 0;
        for (std::size_t r = 0; r < rows; ++r) entries += fresh(r) ? 1 : 0;
        names_ = HashedRecords(rows);
        names_.reserve(entries);
        for (std::size_t r = 0; r < rows; ++r) {
            if (fresh(r)) names_.add(table_hash(name(r, a), HashCase::FoldAscii), static_cast<std::uint32_t>(r));
        }
        // Hashed with A-Z folded, so that the names a pair's first name matches share a hash. One
        // row a distinct name; only rows whose names share a hash are read as keys.
        names_.keep_first_of_each([&](std::uint32_t row) { return std::string(name(row, a)); }, [](std::uint32_t) {});
        found_.assign(names_.size(), MusicRoomRows::kNoMusic);

        std::size_t open = names_.size();
        std::string text, other;
        auto match = [&](std::string_view key, std::size_t i, bool by_first) {
            names_.each_of(table_hash(key, HashCase::FoldAscii), [&](std::size_t d, std::uint32_t row) {
                if (found_[d] != MusicRoomRows::kNoMusic) return true;
                const std::string_view wanted = name(row, other);
                if (by_first ? !ascii::iequals(wanted, key) : wanted != key) return true;
                found_[d] = static_cast<std::uint32_t>(i);
                --open;
                return true;
            });
        };
        for (std::size_t i = 0; i < pairs.size() && open > 0; ++i) {
            match(pairs.first(i, text), i, true);
            match(pairs.second(i, text), i, false);
        }
    }

    // find's answer for a row's name (kNoMusic for none).
    std::uint32_t answer(std::size_t row) const {
        std::string a, b;
        const std::string_view wanted = name(row, a);
        std::uint32_t answer = MusicRoomRows::kNoMusic;
        names_.each_of(table_hash(wanted, HashCase::FoldAscii), [&](std::size_t d, std::uint32_t other) {
            if (name(other, b) != wanted) return true;
            answer = found_[d];
            return false;
        });
        return answer;
    }

private:
    const ListTokens& room_;
    std::size_t row_tokens_;
    HashedRecords names_;               // the first row of each distinct name, by hash
    std::vector<std::uint32_t> found_;  // the first pair that matches each
};

constexpr std::size_t kRoomTokens = 8;

}  // namespace

MusicRoomRows::MusicRoomRows(ListTokens tokens, std::vector<std::uint32_t> music_index)
    : tokens_(std::move(tokens)), music_index_(std::move(music_index)) {}

std::optional<std::uint32_t> MusicRoomRows::music_index(std::size_t row) const {
    if (music_index_[row] == kNoMusic) return std::nullopt;
    return music_index_[row];
}

std::int32_t MusicRoomRows::first_number(std::size_t row) const {
    std::string scratch;
    return number_or_zero(tokens_.text(row * kRoomTokens + 2, scratch));
}

std::int32_t MusicRoomRows::second_number(std::size_t row) const {
    std::string scratch;
    return number_or_zero(tokens_.text(row * kRoomTokens + 3, scratch));
}

std::optional<std::string> MusicRoomRows::variable_name(std::size_t row) const {
    if (tokens_.ascii_at(row * kRoomTokens + 6, 0) == '@') return std::nullopt;
    return tokens_[row * kRoomTokens + 6];
}

std::int32_t MusicRoomRows::variable_number(std::size_t row) const {
    return row < variable_numbers_.size() ? variable_numbers_[row] : -1;
}

void MusicRoomRows::set_variable_number(std::size_t row, std::int32_t number) {
    if (variable_numbers_.empty()) variable_numbers_.assign(size(), -1);
    variable_numbers_[row] = number;
}

MusicRoomEntry MusicRoomRows::operator[](std::size_t row) const {
    const std::size_t t = row * kRoomTokens;
    MusicRoomEntry entry;
    entry.title = tokens_[t];
    entry.music_name = tokens_[t + 1];
    entry.first_number = first_number(row);
    entry.second_number = second_number(row);
    entry.text = tokens_[t + 4];
    entry.music_index = music_index(row);
    entry.variable_name = variable_name(row);
    entry.variable_number = variable_number(row);
    return entry;
}

void MusicRoomList::parse(NamePairList& music, ByteView bytes) {
    music.music_room.clear();
    ListTokens tokens = chunk::tokenize_list(bytes, false);
    const std::size_t rows = tokens.size() / kRoomTokens;
    std::vector<std::uint32_t> index(rows, MusicRoomRows::kNoMusic);
    // A row's music: '*' names none, a number above 0 numbers it, anything else names it. A
    // named row with the name of the named row before it (as in a list of one name repeated)
    // takes that row's answer; the others ("fresh") are looked up.
    constexpr std::uint32_t kFresh = MusicRoomRows::kNoMusic - 1;  // no music number reaches it
    constexpr std::uint32_t kRepeat = MusicRoomRows::kNoMusic - 2;
    NameLookups lookups(tokens, kRoomTokens);
    std::string scratch, a, b;
    std::optional<std::size_t> previous;
    bool any_fresh = false;
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t t = r * kRoomTokens + 5;
        if (tokens.ascii_at(t, 0) == '*') continue;
        const auto number = namelist::parse_int(tokens.text(t, scratch));
        if (number && *number > 0) {
            index[r] = static_cast<std::uint32_t>(*number - 1);
            continue;
        }
        const bool repeat = previous && lookups.name(r, a) == lookups.name(*previous, b);
        index[r] = repeat ? kRepeat : kFresh;
        any_fresh = any_fresh || !repeat;
        previous = r;
    }
    if (any_fresh) {
        lookups.resolve(music.pairs, rows, [&](std::size_t r) { return index[r] == kFresh; });
        std::uint32_t last = MusicRoomRows::kNoMusic;
        for (std::size_t r = 0; r < rows; ++r) {
            if (index[r] == kFresh) last = index[r] = lookups.answer(r);
            else if (index[r] == kRepeat) index[r] = last;
        }
    }
    music.music_room = MusicRoomRows(std::move(tokens), std::move(index));
}

MovieList MovieList::parse(ByteView bytes) {
    MovieList list;
    list.pairs = TokenPairs(chunk::tokenize_list(bytes, false));
    if (!list.pairs.empty()) list.groups.push_back(static_cast<std::uint32_t>(list.pairs.size()));
    return list;
}

CgVoices::CgVoices(std::vector<std::uint32_t> rows, std::vector<std::uint32_t> cells, ListTokens voices)
    : rows_(std::move(rows)), cells_(std::move(cells)), voices_(std::move(voices)) {}

CgVoiceRecord CgVoices::operator[](std::size_t i) const { return CgVoiceRecord{rows_[i], cells_[i], voices_[i]}; }

std::optional<std::string> CgVoices::voice_at(std::uint64_t row, std::uint64_t cell) const {
    const auto record = record_at(row, cell);
    if (!record) return std::nullopt;
    return voices_[*record];
}

std::optional<std::size_t> CgVoices::record_at(std::uint64_t row, std::uint64_t cell) const {
    for (std::size_t i = rows_.size(); i-- > 0;) {
        if (rows_[i] == row && cells_[i] <= cell) return i;
    }
    return std::nullopt;
}

bool operator==(const CgVoices& a, const std::vector<CgVoiceRecord>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i])) return false;
    }
    return true;
}

namespace {

// The 0-based row and cell of a record whose 1-based numbers are both at least 1.
std::optional<std::pair<std::uint32_t, std::uint32_t>> voice_place(std::string_view row_text, std::string_view cell_text) {
    const std::int32_t row = number_or_zero(row_text);
    const std::int32_t cell = number_or_zero(cell_text);
    if (row < 1 || cell < 1) return std::nullopt;
    return std::pair{static_cast<std::uint32_t>(row - 1), static_cast<std::uint32_t>(cell - 1)};
}

}  // namespace

CgVoices CgVoiceList::parse(const ListTokens& tokens) {
    std::vector<std::uint32_t> rows, cells;
    std::vector<std::string> voices;
    std::string a, b;
    for (std::size_t r = 0; r + 3 <= tokens.size(); r += 3) {
        const auto place = voice_place(tokens.text(r, a), tokens.text(r + 1, b));
        if (!place) continue;
        rows.push_back(place->first);
        cells.push_back(place->second);
        voices.push_back(tokens[r + 2]);
    }
    return CgVoices(std::move(rows), std::move(cells), ListTokens(voices));
}

CgVoices CgVoiceList::read(ByteView bytes) {
    // Two walks: the first counts the records kept and their voices' bytes, so that the second
    // allocates each part once at its size.
    std::size_t records = 0, voice_bytes = 0;
    std::vector<std::uint32_t> rows, cells;
    ListTokens voices;
    for (const bool fill : {false, true}) {
        std::size_t k = 0;
        std::string row_scratch, cell_scratch;
        std::string_view row_token, cell_token;
        ListTokens::for_each(bytes, [&](std::string_view token) {
            switch (k++ % 3) {
                case 0: row_token = token; return;
                case 1: cell_token = token; return;
                default: break;
            }
            const auto place =
                voice_place(ListTokens::text_of(row_token, row_scratch), ListTokens::text_of(cell_token, cell_scratch));
            if (!place) return;
            if (!fill) {
                ++records;
                voice_bytes += token.size();
                return;
            }
            rows.push_back(place->first);
            cells.push_back(place->second);
            voices.push_back_raw(token);
        });
        if (!fill) {
            rows.reserve(records);
            cells.reserve(records);
            voices.reserve(records, voice_bytes);
        }
    }
    return CgVoices(std::move(rows), std::move(cells), std::move(voices));
}

SceneVoiceGroups::SceneVoiceGroups(ListTokens tokens)
    : tokens_(std::move(tokens)), records_(tokens_.size()), brackets_(tokens_.size()) {
    bool bracket_seen = false;
    tokens_.for_each_lead([&](std::size_t i, char lead, char) {
        if (lead == '@') {
            records_.set(i);
            leading_ = leading_ || !bracket_seen;
        } else if (lead == '[') {
            brackets_.set(i);
            bracket_seen = true;
        }
    });
    records_.finish();
    brackets_.finish();
}

SceneVoiceGroups::Group SceneVoiceGroups::operator[](std::size_t g) const {
    // Group g ends at '[' number `end` (or the list's end) and starts at the '[' before it (or
    // the list's start, for the leading group).
    const std::size_t end = leading_ ? g : g + 1;
    const std::size_t from = end == 0 ? 0 : brackets_.select(end - 1);
    const std::size_t to = end < brackets_.count() ? brackets_.select(end) : tokens_.size();
    const std::size_t first = records_.rank(from);
    return Group(this, first, records_.rank(to) - first);
}

SceneVoiceRecord SceneVoiceGroups::record(std::size_t r) const {
    std::size_t i = records_.select(r);
    SceneVoiceRecord entry;
    entry.label = tokens_[i].substr(1);
    bool first_taken = false;
    for (++i; i < tokens_.size() && !records_.test(i) && !brackets_.test(i); ++i) {
        const std::string value = tokens_[i];
        if (starts(value, '#')) {
            std::string_view digits = std::string_view(value).substr(1);
            if (!digits.empty() && starts(digits, '+')) digits.remove_prefix(1);
            std::uint64_t n = 0;
            bool valid = !digits.empty();
            for (char c : digits) {
                if (!is_digit(c)) {
                    valid = false;
                    break;
                }
                n = n * 10 + static_cast<std::uint64_t>(c - '0');
                if (n > std::numeric_limits<std::uint32_t>::max()) {
                    valid = false;
                    break;
                }
            }
            if (valid && n < 32) entry.flags |= 1u << n;
        } else if (!first_taken) {
            first_taken = true;
            if (!starts(value, '!')) entry.first = value;
        } else {
            entry.further.push_back(value);
        }
    }
    return entry;
}

SceneVoiceList SceneVoiceList::parse(ListTokens tokens) {
    SceneVoiceList list;
    list.groups = SceneVoiceGroups(std::move(tokens));
    return list;
}

}  // namespace corvale
