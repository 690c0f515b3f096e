#pragma once

// The markup parser itself, for callers that fold a long text's runs and want them by direct
// calls: a message of escapes is millions of runs, and through for_each_run each is a virtual
// call into a visitor the compiler cannot see.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "corvale/core/utf8.hpp"
#include "corvale/text/markup.hpp"

namespace corvale::markup {
namespace detail {

using Kind = MarkupRun::Kind;

inline std::optional<Rgb> letter_colour(char32_t c) {
    switch (c) {
        case U'B': return Rgb{0, 0, 0};
        case U'U': return Rgb{0, 0, 255};
        case U'R': return Rgb{255, 0, 0};
        case U'P': return Rgb{255, 0, 255};
        case U'G': return Rgb{0, 255, 0};
        case U'C': return Rgb{0, 255, 255};
        case U'Y': return Rgb{255, 255, 0};
        case U'W': return Rgb{255, 255, 255};
        case U'O': return Rgb{255, 128, 0};
        default: return std::nullopt;
    }
}

inline constexpr std::array<char32_t, 7> kSymbolLetters{U'h', U's', U'a', U'f', U'c', U'b', U'r'};
inline constexpr std::array<char32_t, 7> kSymbolKanji{U'心', U'汗', U'怒', U'足', U'猫', U'息', U'薔'};

inline std::optional<std::uint32_t> symbol_index(char32_t c, const std::array<char32_t, 7>& table) {
    for (std::uint32_t i = 0; i < table.size(); ++i)
        if (table[i] == c) return i;
    return std::nullopt;
}

constexpr bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
constexpr bool is_fullwidth_digit(char32_t c) { return c >= 0xFF10 && c <= 0xFF19; }

// The character at `pos`, an ASCII one without the full decoding: markup is mostly ASCII.
inline char32_t next_char(std::string_view text, std::size_t& pos) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
        ++pos;
        return b;
    }
    return utf8::next(text, pos);
}

// Makes `run` one of `kind` with these fields, the others as a new run has them (its text is
// left as it is: only text runs have one).
inline void set_run(MarkupRun& run, Kind kind, std::uint32_t number = 0, Rgb colour = {}, char letter = 0) {
    run.kind = kind;
    run.number = number;
    run.colour = colour;
    run.letter = letter;
}

// Reads up to `max` digits starting at byte `from`; returns (value, end of the digits).
inline std::pair<std::uint32_t, std::size_t> read_digits(std::string_view text, std::size_t from, std::size_t max,
                                                         bool fullwidth) {
    std::uint32_t value = 0;
    std::size_t pos = from;
    for (std::size_t count = 0; count < max && pos < text.size(); ++count) {
        std::size_t next = pos;
        const char32_t d = next_char(text, next);
        if (fullwidth ? !is_fullwidth_digit(d) : !is_ascii_digit(d)) break;
        value = value * 10 + (fullwidth ? d - 0xFF10 : d - U'0');
        pos = next;
    }
    return {value, pos};
}

struct EscapeRead {
    std::size_t end = 0;  // the byte to go on from
    bool is_run = false;  // else the '#' is text, and the text goes on at `end`
};

// read_escape past its common escapes.
inline EscapeRead read_other_escape(std::string_view text, std::size_t at, MarkupRun& run);

// What follows a '#' at `at`: a run, made in `run`, or text. The same for every visitor, and
// kept apart from the parser so that the visitor's code is inlined at one place. The escapes
// of one ASCII letter or of user strings are read here, the rest out of line.
inline EscapeRead read_escape(std::string_view text, std::size_t at, MarkupRun& run) {
    if (at < text.size()) {
        const char lead = text[at];
        if (lead >= '0' && lead <= '9') {
            // One digit or two: "#123" is string 12, then "3".
            std::uint32_t value = static_cast<std::uint32_t>(lead - '0');
            std::size_t end = at + 1;
            if (end < text.size() && text[end] >= '0' && text[end] <= '9') {
                value = value * 10 + static_cast<std::uint32_t>(text[end] - '0');
                ++end;
            }
            set_run(run, Kind::UserString, value);
            return {end, true};
        }
        Kind kind = Kind::Text;
        switch (lead) {
            case 'N': kind = Kind::NewLine; break;
            case 'K': case 'k': kind = Kind::DefaultColour; break;
            case '[': kind = Kind::RubyOpen; break;
            case ']': kind = Kind::Close; break;
            case '.': kind = Kind::EmphasisOpen; break;
            case 'F': kind = Kind::GivenName; break;
            case 'L': kind = Kind::FamilyName; break;
            default: return read_other_escape(text, at, run);
        }
        set_run(run, kind);
        return {at + 1, true};
    }
    return {at, false};
}

inline EscapeRead read_other_escape(std::string_view text, std::size_t at, MarkupRun& run) {
    if (at >= text.size()) return {at, false};
    std::size_t after = at;
    const char32_t c = next_char(text, after);
    const auto simple = [&](Kind kind) {
        set_run(run, kind);
        return EscapeRead{after, true};
    };
    const auto numbered = [&](Kind kind, std::size_t max, bool fullwidth) {
        const auto [value, end] = read_digits(text, after, max, fullwidth);
        set_run(run, kind, value);
        return EscapeRead{end, true};
    };
    const auto silent = [&](char letter, std::size_t max) {
        const auto [value, end] = read_digits(text, after, max, false);
        set_run(run, Kind::SilentCode, value, {}, letter);
        return EscapeRead{end, true};
    };

    switch (c) {
        case U'#': return {after, false};
        case U'N': case U'改': return simple(Kind::NewLine);
        case U'K': case U'k': return simple(Kind::DefaultColour);
        case U'[': case U'［': return simple(Kind::RubyOpen);
        case U']': case U'］': return simple(Kind::Close);
        case U'.': case U'強': return simple(Kind::EmphasisOpen);
        case U'F': case U'名': return simple(Kind::GivenName);
        case U'L': case U'姓': return simple(Kind::FamilyName);
        case U'花': return simple(Kind::ThirdName);
        case U'S': return numbered(Kind::SystemString, 2, false);
        case U'シ': return numbered(Kind::SystemString, 4, true);
        case U'w': return silent('w', 4);
        case U'p': return silent('p', 0);
        case U'M': return silent('M', 3);
        default: break;
    }
    if (is_ascii_digit(c)) {
        const auto [more, end] = read_digits(text, after, 1, false);
        set_run(run, Kind::UserString, end != after ? (c - U'0') * 10 + more : c - U'0');
        return {end, true};
    }
    if (is_fullwidth_digit(c)) {
        // The lead digit and up to three more: "#１２３" is string 123.
        const auto [value, end] = read_digits(text, at, 4, true);
        set_run(run, Kind::UserString, value);
        return {end, true};
    }
    std::optional<Rgb> colour = letter_colour(c);
    if (!colour) colour = kanji_colour(c);
    if (colour) {
        set_run(run, Kind::Colour, 0, *colour);
        return {after, true};
    }
    auto symbol = symbol_index(c, kSymbolLetters);
    if (!symbol) symbol = symbol_index(c, kSymbolKanji);
    if (symbol) {
        set_run(run, Kind::Symbol, *symbol);
        return {after, true};
    }
    // Not an escape: the '#' is text and the next character is read as usual.
    return {at, false};
}

// Appends a character read from `source` as its well-formed UTF-8: the source bytes themselves
// when they were well-formed (the reader takes only the shortest form), else U+FFFD.
inline void append_character(std::string& out, char32_t c, std::string_view source) {
    if (c != utf8::kReplacement) {
        out.append(source);
    } else {
        utf8::append(out, c);
    }
}

// Reads the text run by run, handing each to the visitor as it is found: a caller that only
// folds the runs (layout, the host's text) never holds them all. Text is decoded character by
// character from the bytes; nothing a character is kept beside them.
template <typename Visitor>
class Parser {
public:
    Parser(std::string_view utf8, Visitor& visitor, std::size_t split_text)
        : visitor_(visitor), split_text_(split_text) {
        // The game's strings are NUL-terminated; the rest is garbage. (Only a NUL byte reads as
        // U+0000, and reading resumes at the next byte after any ill-formed one, so the first NUL
        // byte is where reading would stop.)
        text_ = utf8.substr(0, std::min(utf8.find('\0'), utf8.size()));
    }

    void run() {
        std::size_t i = 0;
        while (i < text_.size() && !stopped()) {
            std::size_t after = i;
            const char32_t c = next_char(text_, after);
            if (c == U'\r') {
                i = after;
            } else if (c == U'\n') {
                // A source line break ends an open group; "#N" and "#改" do not, so a "］"
                // after them still closes it.
                control(control_run(Kind::NewLine));
                group_open_ = false;
                i = after;
            } else if (c == U'］' && group_open_) {
                control(control_run(Kind::Close));
                i = after;
            } else if (c == U'#') {
                i = escape(after);
            } else if (c < 0x80) {
                // A stretch of plain ASCII is taken whole, up to where the piece is full.
                std::size_t end = after;
                const std::size_t size = current_.text.size();
                const std::size_t room = size < split_text_ ? split_text_ - size : 1;
                const std::size_t stop = i + std::min(room, text_.size() - i);
                while (end < stop && plain_ascii(text_[end])) ++end;
                current_.text.append(text_, i, end - i);
                i = end;
                if (current_.text.size() >= split_text_) flush();
            } else if (c == utf8::kReplacement && after - i != 3) {
                // A byte that starts no well-formed sequence.
                utf8::append(current_.text, c);
                i = after;
                if (current_.text.size() >= split_text_) flush();
            } else {
                // The well-formed characters from here on are their own bytes: taken as one
                // stretch, up to a character the markup reads otherwise, an ill-formed byte, or
                // where the piece is full. (Kana and kanji are a character every two or three
                // bytes; each on its own would cost a call and an append.)
                const std::size_t end = wide_stretch(i, after, c == kBar);
                const bool bar_last = end - i >= 3 && text_.compare(end - 3, 3, "\u2015") == 0;
                current_.text.append(text_, i, end - i);
                i = end;
                // A long text goes out in pieces for callers that asked so; never between two
                // bars, which the layout joins only inside one piece.
                if (current_.text.size() >= split_text_ && !bar_last) flush();
            }
        }
        flush();
    }

private:
    static constexpr char32_t kBar = 0x2015;

    // Where the stretch of well-formed characters that the one at `from` (ending at `after`, a
    // bar when `bar`) starts ends: before the first ASCII byte, ill-formed byte, or "］" that
    // closes an open group, or just past the character that fills the piece (unless it is a
    // bar: the next character then ends the stretch, as a flush after each character would).
    std::size_t wide_stretch(std::size_t from, std::size_t after, bool bar) const {
        std::size_t size = current_.text.size() + (after - from);
        std::size_t end = after;
        const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
        const std::size_t n = text_.size();
        while (end < n && (size < split_text_ || bar)) {
            const unsigned char b = p[end];
            if (b < 0x80) break;
            std::size_t length = 0;
            char32_t cp = 0;
            if (b >= 0xE1 && b <= 0xEC && n - end >= 3 && (p[end + 1] & 0xC0) == 0x80 && (p[end + 2] & 0xC0) == 0x80) {
                // Most of kana and kanji: no overlong form or surrogate starts so.
                length = 3;
                cp = static_cast<char32_t>(((b & 0x0F) << 12) | ((p[end + 1] & 0x3F) << 6) | (p[end + 2] & 0x3F));
            } else {
                length = utf8::decode(text_, end, cp);
                if (length == 0) break;
                if (cp == U'\uFF3D' && group_open_) break;
            }
            bar = cp == kBar;
            end += length;
            size += length;
        }
        return end;
    }

    // A byte that stands for itself as text: ASCII but for the line breaks and the escape.
    static bool plain_ascii(char b) {
        const auto u = static_cast<unsigned char>(b);
        return u < 0x80 && u != '\r' && u != '\n' && u != '#';
    }

    bool stopped() const {
        if constexpr (requires(const Visitor& v) { v.done(); }) {
            return visitor_.done();
        } else {
            return false;
        }
    }

    void flush() {
        if (current_.text.empty()) return;
        current_.kind = Kind::Text;
        visitor_.run(current_);
        current_.text.clear();
    }

    void control(const MarkupRun& run) {
        flush();
        if (run.kind == Kind::RubyOpen || run.kind == Kind::EmphasisOpen) group_open_ = true;
        if (run.kind == Kind::Close) group_open_ = false;
        visitor_.run(run);
    }

    void hash_text() { current_.text.push_back('#'); }

    // `at` is the byte after a '#'; returns the byte to go on from.
    std::size_t escape(std::size_t at) {
        const EscapeRead read = read_escape(text_, at, control_);
        if (!read.is_run) {
            hash_text();
            return read.end;
        }
        control(control_);
        if constexpr (requires(Visitor& v, const MarkupRun& r, std::size_t n) { v.repeated(r, n); }) {
            return repeats(at - 1, read.end);
        }
        return read.end;
    }

    // A visitor with `repeated(run, count)` takes an escape written again and again right after
    // itself (a message of one string escape) as one call, the copies found by comparing bytes
    // rather than reading each. Every copy but the last is followed by the '#' of the next, as
    // the escape at `from` was, so each reads as it did; the last is read as usual, since what
    // follows it may lengthen it ("#1" then "2" is string 12). Escapes that open or close a
    // group are left out: they change how a "］" or a line break reads.
    std::size_t repeats(std::size_t from, std::size_t end) {
        const Kind kind = control_.kind;
        if (kind == Kind::RubyOpen || kind == Kind::EmphasisOpen || kind == Kind::Close || stopped()) return end;
        const std::size_t length = end - from;
        const std::size_t copies = same_bytes(from, end) / length;
        if (copies < 2) return end;
        visitor_.repeated(control_, copies - 1);
        return end + (copies - 1) * length;
    }

    // How many bytes from `later` on equal those from `earlier` on. The first words settle an
    // escape that does not repeat; a long repeat goes through memcmp's wide compares a block at
    // a time, and the words find where in the last block it ends.
    std::size_t same_bytes(std::size_t earlier, std::size_t later) const {
        constexpr std::size_t kFirst = 64;
        constexpr std::size_t kBlock = 4096;
        const char* a = text_.data() + earlier;
        const char* b = text_.data() + later;
        const std::size_t n = text_.size() - later;
        std::size_t i = first_difference(a, b, 0, std::min(n, kFirst));
        if (i < std::min(n, kFirst)) return i;
        while (n - i >= kBlock && std::memcmp(a + i, b + i, kBlock) == 0) i += kBlock;
        return first_difference(a, b, i, std::min(n, i + kBlock));
    }

    // The first place in [from, to) where `a` and `b` differ, or `to`, compared a word at a time.
    static std::size_t first_difference(const char* a, const char* b, std::size_t from, std::size_t to) {
        std::size_t i = from;
        for (; i + sizeof(std::uint64_t) <= to; i += sizeof(std::uint64_t)) {
            std::uint64_t x = 0;
            std::uint64_t y = 0;
            std::memcpy(&x, a + i, sizeof x);
            std::memcpy(&y, b + i, sizeof y);
            if (x != y) {
                const std::uint64_t diff = x ^ y;
                const int bit = std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                                           : std::countl_zero(diff);
                return i + static_cast<std::size_t>(bit) / 8;
            }
        }
        while (i < to && a[i] == b[i]) ++i;
        return i;
    }

    const MarkupRun& control_run(Kind kind) {
        set_run(control_, kind);
        return control_;
    }

    std::string_view text_;
    Visitor& visitor_;
    std::size_t split_text_;
    MarkupRun current_;  // the text gathered since the last run; its storage is reused
    MarkupRun control_;  // the last run of another kind: a run's string is not made for each
    bool group_open_ = false;
};

// Pieces of at most this many bytes keep a long text's run from being copied whole.
inline constexpr std::size_t kTextPiece = 64 * 1024;

}  // namespace detail

// What for_each_run does, with the visitor's type known: `visitor.run(const MarkupRun&)` is
// called directly. A visitor with `bool done() const` stops the reading once it says so; one with
// `repeated(const MarkupRun&, std::size_t count)` takes a run that an escape gives `count` times
// more in a row as that one call.
template <typename Visitor>
void walk_runs(std::string_view utf8, Visitor& visitor, bool in_pieces) {
    detail::Parser<Visitor>(utf8, visitor, in_pieces ? detail::kTextPiece : std::numeric_limits<std::size_t>::max())
        .run();
}

}  // namespace corvale::markup
