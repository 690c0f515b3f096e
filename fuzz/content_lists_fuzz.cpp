// The content-list files (cglist, bgmlist, listenbgmlist, movielist, cgVoice, sceneVoice): any
// bytes, plain or inverted, give lists whose readers answer without failing, and answer as the
// plain readers below do (a std::string per token, the music list walked once a room row): the
// compact stores and the one-walk room lookups must not change what a list reads as.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "corvale/archive/namelist.hpp"
#include "corvale/core/ascii.hpp"
#include "corvale/core/encoding.hpp"
#include "corvale/save/lists.hpp"
#include "corvale/save/sysfile.hpp"

namespace {

using namespace corvale;

// A failed check stops the process at once, so code after a size check may index up to that size.
void check(bool ok) {
    if (!ok) __builtin_trap();
}

// ---- the plain readers, kept as the reference ----

using Tokens = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// NUL and the comma separate tokens just as blanks and line ends do, and a run of separators
// yields no empty token.
bool ref_separator(std::uint8_t b) { return b == 0 || b == 0x09 || b == 0x0A || b == 0x0D || b == ' ' || b == ','; }
// The Shift_JIS lead bytes: each opens a two-byte character. Bytes 0xA0 to 0xDF are not among them
// and stand alone.
bool ref_lead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// Safe on an empty string, which matters because decoding can leave a token empty: one made up of
// the bytes EF BB BF is only a byte order mark.
bool ref_starts(std::string_view s, char c) { return !s.empty() && s.front() == c; }

Tokens ref_tokenize(ByteView bytes, bool invert) {
    // Declared outside the if because bytes is pointed at this buffer below and read until the
    // function returns.
    Bytes inverted;
    if (invert) {
        inverted.assign(bytes.begin(), bytes.end());
        for (std::uint8_t& b : inverted) b = static_cast<std::uint8_t>(~b);
        bytes = inverted;
    }
    const std::size_t n = bytes.size();
    // A single '/' is ordinary text, also when it is the last byte, where the bound keeps the
    // second read inside the input.
    auto comment_at = [&](std::size_t p) { return p + 1 < n && bytes[p] == '/' && bytes[p + 1] == '/'; };
    Tokens tokens;
    std::size_t p = 0;
    while (p < n) {
        if (ref_separator(bytes[p])) {
            ++p;
            continue;
        }
        if (comment_at(p)) {
            while (p < n && bytes[p] != 0x0A && bytes[p] != 0x0D) ++p;
            continue;
        }
        const std::size_t start = p;
        // A comment ends a token without a separator, so "abc//x" gives "abc". The tests above
        // have ruled out a separator or comment at start, so at least one byte is taken and the
        // outer loop moves on.
        while (p < n && !ref_separator(bytes[p]) && !comment_at(p)) {
            // The byte after a lead byte is taken unseen, so a trail byte equal to a separator or
            // '/' does not split the character. A lead byte that ends the input counts as one
            // byte, which keeps p within n.
            if (ref_lead(bytes[p]) && p + 1 < n) p += 2;
            else ++p;
        }
        tokens.push_back(encoding::decode_auto(bytes.subspan(start, p - start)));
    }
    return tokens;
}

// Groups the cells of a row. A cell opens an entry unless its text, after an optional '*', starts
// with '@'; such cells extend the entry before them. The row a, @1, b, *@2 gives entries (start 0,
// count 2) and (start 2, count 2). '@' cells ahead of the first opening cell belong to no entry.
std::vector<ListTable::Entry> ref_entries(const Tokens& row) {
    std::vector<std::uint32_t> firsts;
    for (std::size_t c = 0; c < row.size(); ++c) {
        std::string_view cell = row[c];
        if (!cell.empty() && ref_starts(cell, '*')) cell.remove_prefix(1);
        if (cell.empty() || !ref_starts(cell, '@')) firsts.push_back(static_cast<std::uint32_t>(c));
    }
    std::vector<ListTable::Entry> entries;
    for (std::size_t i = 0; i < firsts.size(); ++i) {
        // An entry ends where the next one opens, and the last runs to the end of the row, so
        // count is at least 1.
        const std::uint32_t end = i + 1 < firsts.size() ? firsts[i + 1] : static_cast<std::uint32_t>(row.size());
        entries.push_back(ListTable::Entry{firsts[i], end - firsts[i]});
    }
    return entries;
}

Pairs ref_pairs(const Tokens& tokens) {
    Pairs pairs;
    // An odd last token has no partner and is dropped. Writing the bound as i + 1 avoids
    // subtracting from a size of 0.
    for (std::size_t i = 0; i + 1 < tokens.size(); i += 2) pairs.emplace_back(tokens[i], tokens[i + 1]);
    return pairs;
}

std::optional<std::size_t> ref_find(const Pairs& pairs, std::string_view name) {
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // The first column matches without regard to ASCII case, the second only exactly. The
        // earliest pair wins, whichever column matched.
        if (ascii::iequals(pairs[i].first, name) || pairs[i].second == name) return i;
    }
    return std::nullopt;
}

std::vector<MusicRoomEntry> ref_music_room(const Pairs& music, const Tokens& tokens) {
    std::vector<MusicRoomEntry> rows;
    // Eight tokens make a row and an incomplete last row is ignored, so t[0] to t[7] exist inside
    // the loop.
    for (std::size_t r = 0; r + 8 <= tokens.size(); r += 8) {
        const std::string* t = &tokens[r];
        MusicRoomEntry row;
        row.first_number = namelist::parse_int(t[2]).value_or(0);
        row.second_number = namelist::parse_int(t[3]).value_or(0);
        // A '*' here leaves music_index at its default: neither the number nor the name is tried.
        if (!ref_starts(t[5], '*')) {
            const auto number = namelist::parse_int(t[5]);
            if (number && *number > 0) {
                // The file counts from 1 and the index from 0, so 3 becomes 2. Zero, negative or
                // unreadable numbers fall back to finding the music name in the pairs.
                row.music_index = static_cast<std::uint32_t>(*number - 1);
            } else if (auto found = ref_find(music, t[1])) {
                row.music_index = static_cast<std::uint32_t>(*found);
            }
        }
        if (!ref_starts(t[6], '@')) row.variable_name = t[6];
        row.title = t[0];
        row.music_name = t[1];
        row.text = t[4];
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<CgVoiceRecord> ref_cg_voices(const Tokens& tokens) {
    std::vector<CgVoiceRecord> list;
    for (std::size_t r = 0; r + 3 <= tokens.size(); r += 3) {
        const std::int32_t row = namelist::parse_int(tokens[r]).value_or(0);
        const std::int32_t cell = namelist::parse_int(tokens[r + 1]).value_or(0);
        // Unreadable numbers were turned into 0 above and are dropped here with the other values
        // below 1. The test also keeps the subtraction below from wrapping to a huge unsigned
        // value.
        if (row < 1 || cell < 1) continue;
        list.push_back(CgVoiceRecord{static_cast<std::uint32_t>(row - 1), static_cast<std::uint32_t>(cell - 1), tokens[r + 2]});
    }
    return list;
}

std::vector<std::vector<SceneVoiceRecord>> ref_scene_voices(const Tokens& tokens) {
    std::vector<std::vector<SceneVoiceRecord>> groups;
    std::size_t i = 0;
    while (i < tokens.size()) {
        const std::string& token = tokens[i];
        // Only the first character counts; the rest of the token is ignored. A group with no
        // records after it stays in the result as an empty group.
        if (ref_starts(token, '[')) {
            groups.emplace_back();
            ++i;
            continue;
        }
        if (!ref_starts(token, '@')) {
            ++i;
            continue;
        }
        // Records that come before any '[' token still need a group to go into.
        if (groups.empty()) groups.emplace_back();
        SceneVoiceRecord entry;
        entry.label = token.substr(1);
        bool first_taken = false;
        // Stops at the next '@' or '[' without consuming it, so the outer loop sees that token and
        // opens the next record or group.
        for (++i; i < tokens.size() && !ref_starts(tokens[i], '@') && !ref_starts(tokens[i], '['); ++i) {
            const std::string& value = tokens[i];
            if (ref_starts(value, '#')) {
                std::string_view digits = std::string_view(value).substr(1);
                if (!digits.empty() && ref_starts(digits, '+')) digits.remove_prefix(1);
                std::uint64_t n = 0;
                bool valid = !digits.empty();
                for (char c : digits) {
                    if (c < '0' || c > '9') {
                        valid = false;
                        break;
                    }
                    n = n * 10 + static_cast<std::uint64_t>(c - '0');
                    // Checked after each digit, so n cannot overflow 64 bits however many digits
                    // follow.
                    if (n > std::numeric_limits<std::uint32_t>::max()) {
                        valid = false;
                        break;
                    }
                }
                // "#5" and "#+5" both set bit 5, adding 32 to the flags. "#40" is a valid number
                // but is ignored, since shifting a 32-bit value that far is undefined.
                if (valid && n < 32) entry.flags |= 1u << n;
            } else if (!first_taken) {
                first_taken = true;
                // A value starting with '!' uses up the first place but leaves it unset, so "@a !x
                // y" keeps y in further, not in first. '#' values do not use the place.
                if (!ref_starts(value, '!')) entry.first = value;
            } else {
                entry.further.push_back(value);
            }
        }
        groups.back().push_back(std::move(entry));
    }
    return groups;
}

// variable_number is compared although ref_music_room never sets it, so the real reader must leave
// it at its default too.
bool same_room_row(const MusicRoomEntry& a, const MusicRoomEntry& b) {
    return a.title == b.title && a.music_name == b.music_name && a.first_number == b.first_number &&
           a.second_number == b.second_number && a.text == b.text && a.music_index == b.music_index &&
           a.variable_name == b.variable_name && a.variable_number == b.variable_number;
}

// ---- the readers ----

void exercise(ByteView bytes, bool inverted) {
    const ListTokens tokens = chunk::tokenize_list(bytes, inverted);
    const Tokens reference = ref_tokenize(bytes, inverted);
    check(tokens == reference);

    // The readers below take no inverted switch, so they get the bytes already turned back.
    Bytes plain(bytes.begin(), bytes.end());
    if (inverted) {
        for (std::uint8_t& b : plain) b = static_cast<std::uint8_t>(~b);
    }
    // The same file twice gives two rows, though only the first is looked at closely.
    ListTable table = ListTable::from_lines({plain, plain});
    check(table.rows.size() == 2 && table.entries.size() == 2);
    check(table.entries[0] == ref_entries(reference));
    // The cap of 256 cells bounds the time spent on a long row.
    for (std::size_t cell = 0; cell < table.rows[0].size() && cell < 256; ++cell) {
        (void)ListTable::cell_name(table, 0, cell);
        if (auto offset = ListTable::cell_offset(table, 0, cell)) check(offset->first >= 0 && offset->second > 0);
        (void)ListTable::cell_params(table, 0, cell);
    }
    for (std::size_t e = 0; e < table.entries[0].size(); ++e) {
        const ListTable::Entry entry = table.entries[0][e];
        check(entry.count >= 1 && entry.start + entry.count <= table.rows[0].size());
        // The lookup from cell to entry must lead back to e from both ends of its range.
        check(table.entries[0].entry_of(entry.start) == e && table.entries[0].entry_of(entry.start + entry.count - 1) == e);
    }
    // Does not depend on the input, so it is built once and shared by all runs.
    static const SystemData seen = [] {
        SystemData d = SystemData::new_default();
        d.cg_flag[3] = 0x10;
        return d;
    }();
    // Each token takes at least one byte, so this start lies at or past the end of the row.
    table.current_cell = static_cast<std::uint32_t>(bytes.size());
    const std::uint32_t cell = ListTable::prev_seen(table, seen);
    // The search either stays at its start or lands on a cell of the row; the max() admits 0 when
    // the row is empty.
    check(cell == bytes.size() || cell < std::max<std::size_t>(table.rows[0].size(), 1));

    const Tokens plain_reference = inverted ? ref_tokenize(plain, false) : reference;
    const Pairs pairs = ref_pairs(plain_reference);
    NamePairList music = NamePairList::parse(plain);
    check(music.pairs == pairs);
    // Must follow NamePairList::parse, since the room rows look their music names up in those
    // pairs. The rows end up in music.music_room.
    MusicRoomList::parse(music, plain);
    const std::vector<MusicRoomEntry> room = ref_music_room(pairs, plain_reference);
    check(music.music_room.size() == room.size());
    for (std::size_t r = 0; r < room.size(); ++r) check(same_room_row(music.music_room[r], room[r]));
    // The first token is a name from the first column when there is a pair at all; the last is
    // from the second column when the token count is even, and otherwise the one the pairs
    // dropped. An empty file asks for an empty name.
    for (const Tokens::value_type& name : {plain_reference.empty() ? std::string() : plain_reference.front(),
                                           plain_reference.empty() ? std::string() : plain_reference.back()}) {
        check(NamePairList::find(music, name) == ref_find(pairs, name));
    }
    const MovieList movies = MovieList::parse(plain);
    check(movies.pairs == pairs);
    check(movies.groups.size() == (movies.pairs.empty() ? 0u : 1u));

    const std::vector<CgVoiceRecord> voices = ref_cg_voices(plain_reference);
    check(CgVoiceList::read(plain) == voices);
    // Reading from bytes and reading from tokens are separate ways in and must give the same list.
    check(CgVoiceList::parse(chunk::tokenize_list(plain, false)) == voices);

    const auto groups = ref_scene_voices(plain_reference);
    const SceneVoiceList scene = SceneVoiceList::parse(chunk::tokenize_list(plain, false));
    // The sizes are compared first at both levels, so the indexing below stays in range.
    check(scene.groups.size() == groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        check(scene.groups[g].size() == groups[g].size());
        for (std::size_t r = 0; r < groups[g].size(); ++r) check(scene.groups[g][r] == groups[g][r]);
    }
}

}  // namespace

// Any bytes are a valid input, and each is tried in both forms since nothing in it tells which is
// meant.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const corvale::ByteView bytes(data, size);
    exercise(bytes, false);
    exercise(bytes, true);
    return 0;
}
