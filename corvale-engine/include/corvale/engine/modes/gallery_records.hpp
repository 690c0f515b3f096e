#pragma once

// The records and rules behind the voice gallery, the glossary, the achievements and the
// results screens that do not depend on drawing: the voice-flag table and its lookup, the voice
// lines' conditions, the glossary's categories and order, the achievement percents and the
// results' names, descriptions and ranking. Every reader takes game data as untrusted: counts
// from settings are capped and lists are read only as far as they go.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "corvale/archive/namelist.hpp"
#include "corvale/core/bytes.hpp"
#include "corvale/core/platform.hpp"

namespace corvale {

class Vars;

namespace gallery_limits {
// Tab counts far above any real game's.
inline constexpr std::int32_t kMaxTabs = 64;
// Every other count a settings file gives (characters' lines, achievements, results,
// description pieces, type numbers of a category).
inline constexpr std::int32_t kMaxCount = 1024;
// The band display's bars.
inline constexpr std::int32_t kMaxBands = 256;
}  // namespace gallery_limits

// A count from settings: below 2 gives 1, above `cap` gives `cap`.
inline std::int32_t settings_count(std::int32_t value, std::int32_t cap) {
    return value < 2 ? 1 : (value > cap ? cap : value);
}

// A decimal i32 with an optional sign; anything else, or an overflow, 0.
inline std::int32_t decimal_or_zero(std::string_view token) { return namelist::parse_int(token).value_or(0); }

// Names compared with ASCII letters lower-cased, byte by byte; a prefix is the smaller.
inline int compare_names_folded(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto fold = [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + 32) : u;
        };
        const unsigned char x = fold(a[i]), y = fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The seen-movie matrix in the system file's MOVIEFLAG words: 20 rows of 384 bits, movie j of
// category c at bit c * 384 + j. Bits outside the rows, the row width or the words are unset and
// are never written.
namespace movie_flags {
inline constexpr std::uint64_t kRows = 20;
inline constexpr std::uint64_t kWidth = 384;
inline bool seen(std::span<const std::int32_t> words, std::uint64_t category, std::uint64_t movie) {
    if (category >= kRows || movie >= kWidth) return false;
    const std::uint64_t bit = category * kWidth + movie;
    if (bit / 32 >= words.size()) return false;
    return (static_cast<std::uint32_t>(words[bit / 32]) >> (bit % 32)) & 1u;
}
inline void mark(std::span<std::int32_t> words, std::uint64_t category, std::uint64_t movie) {
    if (category >= kRows || movie >= kWidth) return;
    const std::uint64_t bit = category * kWidth + movie;
    if (bit / 32 >= words.size()) return;
    words[bit / 32] = static_cast<std::int32_t>(static_cast<std::uint32_t>(words[bit / 32]) | (1u << (bit % 32)));
}
}  // namespace movie_flags

struct VoiceFlagRecord {
    std::string name;
    std::int16_t group_position = 0;
    std::uint32_t flag_bit = 0;

    friend bool operator==(const VoiceFlagRecord&, const VoiceFlagRecord&) = default;
};

// The voice-flag table "spt\voiceflag.tbl": a 32-byte header holding the record count at offset
// 16, then 16-byte records (a 10-byte name, an i16 group position, a u32 flag bit). A table at the
// file's cap holds four million records, so it keeps the file's records as they are, decodes a
// name when it is asked for, and indexes the names in a few bytes a record.
class VoiceFlagTable {
public:
    // A file shorter than the header, or a count of 0 or less, gives an empty table; never more
    // records than the file holds.
    static VoiceFlagTable parse(ByteView bytes);
    // The same, taking the file's bytes over for the records.
    static VoiceFlagTable parse(Bytes&& bytes);

    // The lookup the game data was made for: a binary search as if the table were in name order,
    // taken when it lands on the name, else the first record of that name. An unsorted table
    // would make that a scan per lookup; the table is indexed once, at the first lookup the probe
    // does not answer (each name's first record, built in one pass whatever the order), so the
    // very same answers cost a probe and a hash lookup.
    std::optional<std::size_t> find(std::string_view name) const;

    // The last record of the group continuing after `index` (records with group position 0
    // start a group).
    std::size_t group_last(std::size_t index) const { return group_last_[index]; }

    // The records, read like a std::vector<VoiceFlagRecord>; each is made when it is asked for.
    class Records {
    public:
        explicit Records(const VoiceFlagTable& table) : table_(&table) {}
        std::size_t size() const { return table_->size(); }
        bool empty() const { return table_->empty(); }
        VoiceFlagRecord operator[](std::size_t i) const;

    private:
        const VoiceFlagTable* table_;
    };
    Records records() const { return Records(*this); }
    std::size_t size() const { return group_last_.size(); }
    bool empty() const { return group_last_.empty(); }
    // Record i's numbers, without decoding its name.
    std::int16_t group_position(std::size_t i) const;
    std::uint32_t flag_bit(std::size_t i) const;

private:
    // Record i's name: a view of its bytes when they are ASCII (up to the first NUL), else
    // decoded into `scratch`.
    std::string_view name(std::size_t i, std::string& scratch) const;

    void index_names() const;

    Bytes records_;  // the file's records, 16 bytes each
    // Open addressing by the hash of the lower-cased name: each name's first record plus 1 in
    // the low half, the hash's high half above it (0 for an empty slot); a power of two at least
    // twice the records, made at the first lookup that needs it.
    mutable std::vector<std::uint64_t> first_;
    std::vector<std::uint32_t> group_last_;
};

// One character's voice lines as the screen keeps them: the list's tokens (the file's bytes and
// a compact index) and one heard bit a line. A list of millions of one-letter cells would cost
// a hundred bytes a line as entries; a line's texts are taken from the tokens only when shown.
class CharaVoiceLines {
public:
    struct Line {
        std::string voice;
        std::string text;
        bool heard = false;
    };

    CharaVoiceLines() = default;
    CharaVoiceLines(TokenList tokens, std::vector<std::uint64_t> heard)
        : tokens_(std::move(tokens)), heard_(std::move(heard)) {}

    std::size_t size() const { return tokens_.size() / 3; }
    bool empty() const { return size() == 0; }
    bool heard(std::size_t i) const { return i < size() && ((heard_[i / 64] >> (i % 64)) & 1u) != 0; }
    Line operator[](std::size_t i) const { return {tokens_[3 * i + 1], tokens_[3 * i + 2], heard(i)}; }

private:
    TokenList tokens_;
    std::vector<std::uint64_t> heard_;
};

namespace voice_gallery {

// The lines of one "yub\charaVoiceList{}" list, tokens in threes (condition, voice, text), with
// each line's heard flag decided from the variables and the character voice flags (one bit per
// flag number, bit n of word n / 32): one bit a line, the lines' texts left in the list. The
// table's set flags are counted once per call, so a long group costs the same as a short one.
CharaVoiceLines read_lines(TokenList tokens, const VoiceFlagTable& table,
                           std::span<const std::int32_t> voice_flags, const Vars& vars);

}  // namespace voice_gallery

struct TermEntry {
    std::string name;
    std::string text_name;
    std::uint64_t position = 0;
    std::int32_t type = 0;
    std::int32_t second = 0;
};

namespace glossary {

// A category lists type numbers: its non-zero numbers admit their types; a category of zeros
// only admits every term.
bool admits(std::span<const std::int32_t> category, std::int32_t type);

// "spt\termList": tokens in fours (name, type, second number, text name).
// The list kept as its tokens, entry i the four from 4 * i: a list of tiny cells would cost many
// times its file as an entry a string, so names are decoded only for the entries asked for.
class TermList {
public:
    TermList() = default;
    explicit TermList(TokenList tokens) : tokens_(std::move(tokens)) {}

    std::size_t size() const { return tokens_.size() / 4; }
    std::int32_t type(std::size_t i) const;
    // Entry i's name: the token's bytes when plain, else decoded into `scratch`.
    std::string_view name(std::size_t i, std::string& scratch) const {
        ++name_reads_;
        return tokens_.text(4 * i, scratch);
    }
    TermEntry entry(std::size_t i) const;

    // How many names have been read since the list was made (a measure of the ordering's work
    // for tests: each read of a name with high bytes decodes it).
    std::size_t name_reads() const { return name_reads_; }

private:
    TokenList tokens_;
    mutable std::size_t name_reads_ = 0;
};

// The category's entry numbers in name order (folded case), equal names in list order.
std::vector<std::uint32_t> visible_order(const TermList& terms, std::span<const std::int32_t> category);

// The shown entries, decoded one at a time.
class VisibleTerms {
public:
    VisibleTerms(const TermList& terms, const std::vector<std::uint32_t>& order) : terms_(&terms), order_(&order) {}
    std::size_t size() const { return order_->size(); }
    TermEntry operator[](std::size_t k) const { return terms_->entry((*order_)[k]); }
    std::uint64_t position(std::size_t k) const { return (*order_)[k]; }

private:
    const TermList* terms_;
    const std::vector<std::uint32_t>* order_;
};

}  // namespace glossary

struct AchievementEntry {
    std::vector<std::int32_t> params;
    std::string name;
    std::string description;
    std::optional<std::string> date;
    std::uint64_t number = 0;
    std::int32_t percent = 0;
    std::int32_t type = 0;  // 0 one value, 1 average of listed values, 2 average of a range
};

namespace achievements {

inline constexpr std::size_t kMaxParams = 16;

// "1" or "ending" give 1, "2" or "endingrange" 2, anything else 0.
std::int32_t type_from_text(std::string_view text);

// The entry's percent 0..100 from the progress values; values outside the list count as 0. A
// range is summed in 64 bits over its part inside the list only and divided by its full length.
std::int32_t percent(const AchievementEntry& entry, std::span<const std::int32_t> values);

// "yyyy/mm/dd".
std::string date_text(const LocalTime& time);

// "ACHIEVEMENT 01" for number 0.
std::string default_name(std::uint64_t number);

}  // namespace achievements

struct ResultEntry {
    std::string name;
    std::string description;
    std::optional<std::string> voice;
    std::uint64_t position = 0;
    std::int32_t value = 0;
    std::int32_t ranking_value = 0;
};

namespace results {

// Entries for results 1..count from the table's values (rows it does not have are 0) and the
// description list, 8 tokens a row; a description gathers `pieces` tokens after the voice,
// leaving out those starting with '@', and ends at the end of the list.
std::vector<ResultEntry> build_entries(std::span<const std::int32_t> values, const TokenList* tokens,
                                       std::int32_t count, std::int32_t pieces);
// The same from tokens held as strings, or with no description list.
std::vector<ResultEntry> build_entries(std::span<const std::int32_t> values, const std::vector<std::string>* tokens,
                                       std::int32_t count, std::int32_t pieces);
inline std::vector<ResultEntry> build_entries(std::span<const std::int32_t> values, std::nullptr_t, std::int32_t count,
                                              std::int32_t pieces) {
    return build_entries(values, static_cast<const TokenList*>(nullptr), count, pieces);
}

// The unlocked entries' positions, highest value first, ties in list order.
std::vector<std::size_t> ranking(const std::vector<ResultEntry>& entries);

}  // namespace results

}  // namespace corvale
