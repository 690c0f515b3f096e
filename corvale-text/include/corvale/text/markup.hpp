#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/core/bytes.hpp"

namespace corvale {

// A text colour as the markup and the text renderer hand it around. On the 24-bit interface
// word red sits in bits 0-7, green in 8-15 and blue in 16-23 (`from_word`/`word`).
struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    static constexpr Rgb from_word(std::uint32_t word) {
        return Rgb{static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                   static_cast<std::uint8_t>(word >> 16)};
    }
    constexpr std::uint32_t word() const {
        return std::uint32_t{r} | (std::uint32_t{g} << 8) | (std::uint32_t{b} << 16);
    }
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The names and numbered strings that name and string codes in messages stand for. Every text
// is held as Shift_JIS bytes, as the game's own text is; the markup decodes them when it lays a
// message out. Until a game sets a string its visible placeholder shows in the text.
class ReplaceStrings {
public:
    static constexpr std::size_t kUserStringCount = 100;
    static constexpr std::size_t kSystemStringCount = 100;
    // Player-typed names are cut to what the name fields of the save data hold.
    static constexpr std::size_t kNameBytes = 14;
    static constexpr std::size_t kStringBytes = 32;

    ReplaceStrings();

    // Text is encoded to Shift_JIS and cut by bytes (a cut may split a double-byte character).
    // An index past the table is ignored.
    void set_user_string(std::size_t index, std::string_view utf8);
    void set_system_string(std::size_t index, std::string_view utf8);
    void set_family_name(std::string_view utf8);
    void set_given_name(std::string_view utf8);

    std::size_t user_string_count() const { return user_strings_.size(); }
    std::size_t system_string_count() const { return system_strings_.size(); }
    // Caller checks index < count.
    const Bytes& user_string(std::size_t index) const { return user_strings_[index]; }
    const Bytes& system_string(std::size_t index) const { return system_strings_[index]; }
    const Bytes& family_name() const { return family_name_; }
    const Bytes& given_name() const { return given_name_; }
    const Bytes& third_name() const { return third_name_; }
    // Changes with every setter call; a copy keeps it, as it keeps the strings. Text laid out
    // with strings of one revision reads the same with any strings of that revision.
    std::uint64_t revision() const { return revision_; }

private:
    static std::uint64_t next_revision();

    std::vector<Bytes> user_strings_;
    std::vector<Bytes> system_strings_;
    Bytes family_name_;
    Bytes given_name_;
    Bytes third_name_;
    std::uint64_t revision_ = next_revision();
};

// One piece of parsed marked-up text. Only the fields of its kind carry meaning.
struct MarkupRun {
    enum class Kind : std::uint8_t {
        Text,           // text
        NewLine,
        Colour,         // colour
        DefaultColour,
        RubyOpen,
        Close,
        EmphasisOpen,
        Symbol,         // number = symbol index 0..6
        UserString,     // number
        SystemString,   // number
        FamilyName,
        GivenName,
        ThirdName,
        SilentCode,     // letter 'w', 'p' or 'M', number
    };

    Kind kind = Kind::Text;
    std::string text;
    Rgb colour;
    std::uint32_t number = 0;
    char letter = 0;

    static MarkupRun make_text(std::string text) {
        MarkupRun run;
        run.text = std::move(text);
        return run;
    }
    static MarkupRun make(Kind kind, std::uint32_t number = 0) {
        MarkupRun run;
        run.kind = kind;
        run.number = number;
        return run;
    }
    static MarkupRun make_colour(Rgb colour) {
        MarkupRun run;
        run.kind = Kind::Colour;
        run.colour = colour;
        return run;
    }
    static MarkupRun make_silent(char letter, std::uint32_t number) {
        MarkupRun run;
        run.kind = Kind::SilentCode;
        run.letter = letter;
        run.number = number;
        return run;
    }

    friend bool operator==(const MarkupRun&, const MarkupRun&) = default;
};

// What a glyph of a laid-out line is drawn as, when it is not an ordinary font character.
enum class SpecialGlyph : std::uint16_t {
    None = 0,
    Ellipsis = 1,
    BarStart = 2,
    BarMiddle = 3,
    BarEnd = 4,
    // 5..11: the symbols of index 0..6 (heart, sweat drop, anger mark, foot, cat, breath, rose).
    FirstSymbol = 5,
};

struct LineGlyph {
    char32_t code_point = 0;  // U+25A0 for a symbol
    std::uint16_t special = 0;  // a SpecialGlyph value
    Rgb colour;

    friend bool operator==(const LineGlyph&, const LineGlyph&) = default;
};

struct LineAnnotation {
    enum class Kind : std::uint8_t { Ruby = 0, Emphasis = 1 };

    std::string text;  // the ruby, or one emphasis mark per annotated glyph
    std::uint32_t first_glyph = 0;
    std::uint32_t glyph_count = 0;
    Kind kind = Kind::Ruby;
    Rgb colour;

    friend bool operator==(const LineAnnotation&, const LineAnnotation&) = default;
};

// The glyphs of one source line, before wrapping.
struct TextLine {
    std::vector<LineGlyph> glyphs;
    std::vector<LineAnnotation> annotations;
};

namespace markup {

inline constexpr char32_t kSymbolCodePoint = 0x25A0;

// Never fails: an escape that is not recognised stays text, and the text ends at a NUL.
std::vector<MarkupRun> parse_runs(std::string_view utf8);

// Receives the runs of a text one at a time; a run is valid only during the call.
class RunVisitor {
public:
    virtual void run(const MarkupRun& run) = 0;

protected:
    ~RunVisitor() = default;
};

// The runs parse_runs lists, handed over in order without being kept. In pieces, a long text
// comes as several text runs in a row (never split between two U+2015 bars), so that none is
// held whole: their concatenation is the run parse_runs has.
void for_each_run(std::string_view utf8, RunVisitor& visitor, bool in_pieces);

struct LaidOutText {
    std::vector<TextLine> lines;  // at least one
    std::size_t glyph_count = 0;  // over all lines
};

// Resolves colours, names and strings; malformed ruby and emphasis groups are dropped.
LaidOutText layout_runs(const std::vector<MarkupRun>& runs, Rgb default_colour,
                        const ReplaceStrings& strings);

void push_text_glyphs(TextLine& line, std::string_view utf8, Rgb colour);

// The layout of a whole text (what layout_runs of parse_runs gives) in about a byte per byte of
// text, for texts that may be as long as a script: glyphs as their characters' UTF-8 with marks
// for colours, symbols, line ends, annotations and replacement strings; read back with
// CompactReader.
struct CompactLayout {
    std::string stream;
    // The replacement strings the text shows, each decoded once, as well-formed UTF-8. The stream
    // names one by a two-byte mark where it shows: a name or string is many glyphs for the few
    // bytes of its code, and a text may name it millions of times.
    std::vector<std::string> strings;
    std::size_t line_count = 1;
    std::size_t glyph_count = 0;  // over all lines
    Rgb default_colour;
    // Whether the text names a replacement string: only then do changed strings change it.
    bool uses_strings = false;
    // The annotations over more than kNearMarks glyphs, as [first, end) glyph numbers over all
    // lines, in the order they end: a drawing that stops below the frame still draws those that
    // start on it, without reading the rest of a line that may be as long as the text.
    static constexpr std::size_t kNearMarks = 64;
    std::vector<std::array<std::uint64_t, 2>> long_marks;
    // The most characters of any ruby's text: how far a ruby, centred over its glyphs, may reach
    // beside them. (An emphasis's marks start over its first glyph.)
    std::size_t widest_mark = 0;
    // The annotations over all lines.
    std::size_t mark_count = 0;
    // The lines of more than kLongLine glyphs, in order: where each ends in the stream (its line
    // mark, or the stream's end), its glyphs and annotations and the colour at its end, so that a
    // drawing that passes over the rest of such a line need not read it.
    static constexpr std::size_t kLongLine = 4096;
    struct LongLine {
        std::size_t line = 0;  // 0 for the first line
        std::size_t end = 0;
        std::size_t glyphs = 0;
        std::size_t marks = 0;
        Rgb colour;
    };
    std::vector<LongLine> long_lines;
    // The glyph number (over all lines) just past the last glyph that a host's record of the text
    // takes (see recorded_glyph): past it a drawing below the frame has nothing left to record.
    std::uint64_t recorded_end = 0;
    // Names this layout among all that layout_compact made (0 for one made otherwise): what a
    // drawing keeps about a layout between frames is kept under it. A copy names the same layout.
    std::uint64_t identity = 0;

    // The same lines layout_runs gives.
    LaidOutText expand() const;
};

CompactLayout layout_compact(std::string_view utf8, Rgb default_colour, const ReplaceStrings& strings);

// Whether a host's record of drawn text takes this glyph: control characters it leaves out.
constexpr bool recorded_glyph(char32_t c) { return c >= 0x20 && !(c >= 0x7F && c <= 0x9F); }

// Walks a compact layout in order: the glyphs and annotations of a line, then its end. An
// annotation follows the last glyph it annotates.
class CompactReader {
public:
    enum class Item : std::uint8_t { Glyph, Annotation, LineEnd, End };
    struct Annotation {
        std::string_view text;
        std::uint32_t first_glyph = 0;  // in its line
        std::uint32_t glyph_count = 0;
        LineAnnotation::Kind kind = LineAnnotation::Kind::Ruby;
        Rgb colour;
    };

    explicit CompactReader(const CompactLayout& layout);
    // Whether the end of the last line has been read: nothing follows.
    bool at_end() const { return pos_ > stream_.size(); }

    Item next();
    // Moves to the end of a long line of the layout, past the glyphs and annotations still to be
    // read in it; the reader must be inside that line.
    void skip_to_end(const CompactLayout::LongLine& line);
    // The last item read, when it was a glyph or an annotation.
    const LineGlyph& glyph() const { return glyph_; }
    const Annotation& annotation() const { return annotation_; }
    // Glyphs read in the current line.
    std::size_t line_glyphs() const { return line_glyphs_; }

private:
    Item read_glyph(std::string_view in, std::size_t& pos);

    std::string_view stream_;
    std::size_t pos_ = 0;
    const std::string* strings_;  // the layout's, as many as strings_size_
    std::size_t strings_size_;
    // The replacement string being read, and where in it: its glyphs come before the stream's next.
    std::string_view piece_;
    std::size_t piece_pos_ = 0;
    LineGlyph glyph_;
    Annotation annotation_;
    Rgb colour_;
    std::size_t line_glyphs_ = 0;
    bool bar_before_ = false;  // the glyph before was a bar of the same piece of text
};

std::optional<Rgb> kanji_colour(char32_t code_point);

// The full-width character for one byte of single-byte Shift_JIS text (ASCII and half-width
// katakana), or none.
std::optional<char32_t> to_fullwidth(std::uint8_t byte);

}  // namespace markup
}  // namespace corvale
