#include "corvale/save/lists.hpp"

#include <algorithm>
#include <limits>

#include "corvale/archive/namelist.hpp"
#include "corvale/core/ascii.hpp"
#include "corvale/core/encoding.hpp"
#include "corvale/save/sysfile.hpp"

namespace corvale {
namespace {

constexpr std::uint64_t kMaxI32 = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());

bool is_separator(std::uint8_t b) { return b == 0 || b == 0x09 || b == 0x0A || b == 0x0D || b == ' ' || b == ','; }
bool is_lead_byte(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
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

const std::string* cell_at(const ListTable& table, std::size_t row, std::size_t cell) {
    if (row >= table.rows.size() || cell >= table.rows[row].size()) return nullptr;
    return &table.rows[row][cell];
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

std::vector<std::pair<std::string, std::string>> pairs_of(std::vector<std::string> tokens) {
    std::vector<std::pair<std::string, std::string>> pairs;
    const std::size_t count = tokens.size() / 2;
    pairs.reserve(count);
    for (std::size_t i = 0; i < count; ++i) pairs.emplace_back(std::move(tokens[2 * i]), std::move(tokens[2 * i + 1]));
    return pairs;
}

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

std::vector<std::string> tokenize_list(ByteView bytes, bool invert) {
    Bytes inverted;
    if (invert) {
        inverted.assign(bytes.begin(), bytes.end());
        for (std::uint8_t& b : inverted) b = static_cast<std::uint8_t>(~b);
        bytes = inverted;
    }
    const std::size_t n = bytes.size();
    auto comment_at = [&](std::size_t p) { return p + 1 < n && bytes[p] == '/' && bytes[p + 1] == '/'; };

    std::vector<std::string> tokens;
    std::size_t p = 0;
    while (p < n) {
        if (is_separator(bytes[p])) {
            ++p;
            continue;
        }
        if (comment_at(p)) {
            while (p < n && bytes[p] != 0x0A && bytes[p] != 0x0D) ++p;
            continue;
        }
        const std::size_t start = p;
        while (p < n && !is_separator(bytes[p]) && !comment_at(p)) {
            if (is_lead_byte(bytes[p]) && p + 1 < n) p += 2;
            else ++p;
        }
        tokens.push_back(encoding::decode_auto(bytes.subspan(start, p - start)));
    }
    return tokens;
}

}  // namespace chunk

// ---- Picture list table ----

ListTable ListTable::from_lines(const std::vector<Bytes>& files) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(files.size());
    for (const Bytes& file : files) rows.push_back(chunk::tokenize_list(file, false));
    return group_entries(std::move(rows));
}

ListTable ListTable::group_entries(std::vector<std::vector<std::string>> rows) {
    ListTable table;
    table.entries.resize(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::vector<std::uint32_t> firsts;
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            std::string_view cell = rows[r][c];
            if (!cell.empty() && starts(cell, '*')) cell.remove_prefix(1);
            if (cell.empty() || !starts(cell, '@')) firsts.push_back(static_cast<std::uint32_t>(c));
        }
        for (std::size_t i = 0; i < firsts.size(); ++i) {
            const std::uint32_t end = i + 1 < firsts.size() ? firsts[i + 1] : static_cast<std::uint32_t>(rows[r].size());
            table.entries[r].push_back(Entry{firsts[i], end - firsts[i]});
        }
    }
    table.rows = std::move(rows);
    return table;
}

std::optional<std::string> ListTable::cell_name(const ListTable& table, std::size_t row, std::size_t cell) {
    const std::string* text = cell_at(table, row, cell);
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
    const std::string* text = cell_at(table, row, cell);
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
    const std::string* text = cell_at(table, row, cell);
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

Result<SceneList> SceneList::parse(ByteView bytes) {
    if (bytes.size() < 8) {
        return fail(EngineError::invalid_format("scene.dat", "file too small: " + std::to_string(bytes.size()) + " bytes"));
    }
    ValueReader in{bytes};
    in.next();
    const std::int32_t chara_count = in.next();
    if (chara_count < 0) {
        return fail(EngineError::invalid_format("scene.dat", "negative chara count: " + std::to_string(chara_count)));
    }
    SceneList list;
    for (std::size_t c = 0; c < static_cast<std::size_t>(chara_count) && in.may_make(c); ++c) {
        const std::int32_t scene_count = in.next();
        if (scene_count < 0) {
            return fail(EngineError::invalid_format("scene.dat", "negative scene count: " + std::to_string(scene_count)));
        }
        std::vector<Scene> scenes;
        for (std::size_t s = 0; s < static_cast<std::size_t>(scene_count) && in.may_make(s); ++s) {
            Scene scene;
            scene.id = in.next();
            const std::int32_t film_count = in.next();
            if (film_count < 0) {
                return fail(EngineError::invalid_format("scene.dat", "negative film count: " + std::to_string(film_count)));
            }
            // Films take one value each, so this is what the file holds of them plus what may
            // be made past its end: never more than the count asks for.
            scene.films.reserve(std::min<std::size_t>(static_cast<std::size_t>(film_count),
                                                      in.values_left() + std::min(in.implied_left, kImpliedElements)));
            for (std::size_t f = 0; f < static_cast<std::size_t>(film_count) && in.may_make(f); ++f) {
                scene.films.push_back(in.next());
            }
            scenes.push_back(std::move(scene));
        }
        scenes.shrink_to_fit();
        list.characters.push_back(std::move(scenes));
    }
    list.characters.shrink_to_fit();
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

std::uint32_t SceneList::chara_percent(const SceneList& list, const SystemData& data, std::size_t chara) {
    if (chara >= list.characters.size()) return 0;
    std::uint64_t complete = 0;
    for (const Scene& scene : list.characters[chara]) complete += scene_complete(scene, data) ? 1 : 0;
    return percent_of(complete, list.characters[chara].size());
}

std::uint32_t progression::total_scene_percent(const SceneList& list, const SystemData& data) {
    std::uint64_t complete = 0;
    std::uint64_t total = 0;
    for (const auto& scenes : list.characters) {
        total += scenes.size();
        for (const SceneList::Scene& scene : scenes) complete += SceneList::scene_complete(scene, data) ? 1 : 0;
    }
    return percent_of(complete, total);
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
    list.pairs = pairs_of(chunk::tokenize_list(bytes, false));
    return list;
}

std::optional<std::size_t> NamePairList::find(const NamePairList& list, std::string_view name) {
    for (std::size_t i = 0; i < list.pairs.size(); ++i) {
        if (ascii::iequals(list.pairs[i].first, name) || list.pairs[i].second == name) return i;
    }
    return std::nullopt;
}

void MusicRoomList::parse(NamePairList& music, ByteView bytes) {
    music.music_room.clear();
    std::vector<std::string> tokens = chunk::tokenize_list(bytes, false);
    const std::size_t rows = tokens.size() / 8;
    music.music_room.reserve(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        std::string* t = &tokens[r * 8];
        MusicRoomEntry row;
        row.first_number = number_or_zero(t[2]);
        row.second_number = number_or_zero(t[3]);
        if (!starts(t[5], '*')) {
            const auto number = namelist::parse_int(t[5]);
            if (number && *number > 0) {
                row.music_index = static_cast<std::uint32_t>(*number - 1);
            } else if (auto found = NamePairList::find(music, t[1])) {
                row.music_index = static_cast<std::uint32_t>(*found);
            }
        }
        if (!starts(t[6], '@')) row.variable_name = std::move(t[6]);
        row.title = std::move(t[0]);
        row.music_name = std::move(t[1]);
        row.text = std::move(t[4]);
        music.music_room.push_back(std::move(row));
    }
}

MovieList MovieList::parse(ByteView bytes) {
    MovieList list;
    list.pairs = pairs_of(chunk::tokenize_list(bytes, false));
    if (!list.pairs.empty()) list.groups.push_back(static_cast<std::uint32_t>(list.pairs.size()));
    return list;
}

std::vector<CgVoiceRecord> CgVoiceList::parse(const std::vector<std::string>& tokens) {
    std::vector<CgVoiceRecord> list;
    for (std::size_t r = 0; r + 3 <= tokens.size(); r += 3) {
        const std::int32_t row = number_or_zero(tokens[r]);
        const std::int32_t cell = number_or_zero(tokens[r + 1]);
        if (row < 1 || cell < 1) continue;
        list.push_back(CgVoiceRecord{static_cast<std::uint32_t>(row - 1), static_cast<std::uint32_t>(cell - 1), tokens[r + 2]});
    }
    return list;
}

SceneVoiceList SceneVoiceList::parse(const std::vector<std::string>& tokens) {
    SceneVoiceList list;
    std::size_t i = 0;
    while (i < tokens.size()) {
        const std::string& token = tokens[i];
        if (starts(token, '[')) {
            list.groups.emplace_back();
            ++i;
            continue;
        }
        if (!starts(token, '@')) {
            ++i;
            continue;
        }
        if (list.groups.empty()) list.groups.emplace_back();
        SceneVoiceRecord entry;
        entry.label = token.substr(1);
        bool first_taken = false;
        for (++i; i < tokens.size() && !starts(tokens[i], '@') && !starts(tokens[i], '['); ++i) {
            const std::string& value = tokens[i];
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
        list.groups.back().push_back(std::move(entry));
    }
    return list;
}

}  // namespace corvale
