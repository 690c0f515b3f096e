#include "corvale/text/markup.hpp"

#include <array>
#include <utility>

#include "corvale/core/encoding.hpp"
#include "corvale/core/utf8.hpp"

namespace corvale::markup {
namespace {

using Kind = MarkupRun::Kind;

struct KanjiColour {
    char32_t code_point;
    Rgb colour;
};

constexpr std::array<KanjiColour, 36> kKanjiColours{{
    {U'黒', {0, 0, 0}},       {U'青', {0, 0, 255}},     {U'赤', {255, 0, 0}},
    {U'紫', {255, 0, 255}},   {U'緑', {0, 255, 0}},     {U'水', {0, 255, 255}},
    {U'黄', {255, 255, 0}},   {U'白', {255, 255, 255}}, {U'橙', {255, 128, 0}},
    {U'桜', {252, 210, 196}}, {U'桃', {246, 138, 147}}, {U'柿', {218, 96, 71}},
    {U'灰', {144, 125, 111}}, {U'鶯', {118, 104, 85}},  {U'苔', {154, 142, 76}},
    {U'苗', {156, 189, 103}}, {U'竹', {125, 162, 116}}, {U'碧', {75, 123, 114}},
    {U'鉄', {59, 72, 68}},    {U'藍', {53, 85, 90}},    {U'空', {95, 158, 185}},
    {U'紺', {37, 48, 72}},    {U'藤', {153, 131, 172}}, {U'梅', {159, 83, 104}},
    {U'紅', {188, 58, 83}},   {U'苺', {197, 0, 79}},    {U'杏', {226, 151, 103}},
    {U'飴', {158, 113, 61}},  {U'枯', {234, 195, 150}}, {U'栗', {68, 21, 11}},
    {U'金', {168, 129, 0}},   {U'葉', {188, 207, 164}}, {U'鉛', {249, 251, 249}},
    {U'肌', {242, 198, 172}}, {U'朱', {255, 138, 100}}, {U'狐', {167, 104, 57}},
}};

std::optional<Rgb> letter_colour(char32_t c) {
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

constexpr std::array<char32_t, 7> kSymbolLetters{U'h', U's', U'a', U'f', U'c', U'b', U'r'};
constexpr std::array<char32_t, 7> kSymbolKanji{U'心', U'汗', U'怒', U'足', U'猫', U'息', U'薔'};

std::optional<std::uint32_t> symbol_index(char32_t c, const std::array<char32_t, 7>& table) {
    for (std::uint32_t i = 0; i < table.size(); ++i)
        if (table[i] == c) return i;
    return std::nullopt;
}

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_fullwidth_digit(char32_t c) { return c >= 0xFF10 && c <= 0xFF19; }

// Full-width forms of the half-width katakana block U+FF61..U+FF9D, in order.
constexpr std::array<char16_t, 61> kHalfwidthKatakana{
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB,
    0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1,
    0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5,
    0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9,
    0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3,
};

class Parser {
public:
    explicit Parser(std::string_view utf8) {
        chars_.reserve(utf8.size());  // at most one character a byte
        std::size_t pos = 0;
        while (pos < utf8.size()) {
            const char32_t c = utf8::next(utf8, pos);
            if (c == 0) break;  // the game's strings are NUL-terminated; the rest is garbage
            chars_.push_back(c);
        }
    }

    std::vector<MarkupRun> run() {
        std::size_t i = 0;
        while (i < chars_.size()) {
            const char32_t c = chars_[i];
            if (c == U'\r') {
                ++i;
            } else if (c == U'\n') {
                // A source line break ends an open group; "#N" and "#改" do not, so a "］"
                // after them still closes it.
                control(MarkupRun::make(Kind::NewLine));
                group_open_ = false;
                ++i;
            } else if (c == U'］' && group_open_) {
                control(MarkupRun::make(Kind::Close));
                ++i;
            } else if (c == U'#') {
                i = escape(i);
            } else {
                utf8::append(pending_, c);
                ++i;
            }
        }
        flush();
        return std::move(runs_);
    }

private:
    void flush() {
        if (!pending_.empty()) runs_.push_back(MarkupRun::make_text(std::move(pending_)));
        pending_.clear();
    }

    void control(MarkupRun run) {
        flush();
        if (run.kind == Kind::RubyOpen || run.kind == Kind::EmphasisOpen) group_open_ = true;
        if (run.kind == Kind::Close) group_open_ = false;
        runs_.push_back(std::move(run));
    }

    // Reads up to `max` digits starting at `from`; returns (value, digits read).
    std::pair<std::uint32_t, std::size_t> digits(std::size_t from, std::size_t max,
                                                 bool fullwidth) const {
        std::uint32_t value = 0;
        std::size_t count = 0;
        while (count < max && from + count < chars_.size()) {
            const char32_t d = chars_[from + count];
            if (fullwidth ? !is_fullwidth_digit(d) : !is_ascii_digit(d)) break;
            value = value * 10 + (fullwidth ? d - 0xFF10 : d - U'0');
            ++count;
        }
        return {value, count};
    }

    // `hash` indexes the '#'; returns the index to go on from.
    std::size_t escape(std::size_t hash) {
        const std::size_t at = hash + 1;
        if (at >= chars_.size()) {
            pending_ += '#';
            return at;
        }
        const char32_t c = chars_[at];
        const std::size_t after = at + 1;
        const auto simple = [&](Kind kind) {
            control(MarkupRun::make(kind));
            return after;
        };
        const auto numbered = [&](Kind kind, std::size_t max, bool fullwidth) {
            const auto [value, count] = digits(after, max, fullwidth);
            control(MarkupRun::make(kind, value));
            return after + count;
        };
        const auto silent = [&](char letter, std::size_t max) {
            const auto [value, count] = digits(after, max, false);
            control(MarkupRun::make_silent(letter, value));
            return after + count;
        };

        switch (c) {
            case U'#':
                pending_ += '#';
                return after;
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
            const auto [more, count] = digits(after, 1, false);
            const std::uint32_t value = count ? (c - U'0') * 10 + more : c - U'0';
            control(MarkupRun::make(Kind::UserString, value));
            return after + count;
        }
        if (is_fullwidth_digit(c)) {
            // The lead digit and up to three more: "#１２３" is string 123.
            const auto [value, count] = digits(at, 4, true);
            control(MarkupRun::make(Kind::UserString, value));
            return at + count;
        }
        if (auto colour = letter_colour(c)) {
            control(MarkupRun::make_colour(*colour));
            return after;
        }
        if (auto colour = kanji_colour(c)) {
            control(MarkupRun::make_colour(*colour));
            return after;
        }
        auto symbol = symbol_index(c, kSymbolLetters);
        if (!symbol) symbol = symbol_index(c, kSymbolKanji);
        if (symbol) {
            control(MarkupRun::make(Kind::Symbol, *symbol));
            return after;
        }
        // Not an escape: the '#' is text and the next character is read as usual.
        pending_ += '#';
        return at;
    }

    std::vector<char32_t> chars_;
    std::vector<MarkupRun> runs_;
    std::string pending_;
    bool group_open_ = false;
};

// Collects the text of a ruby or emphasis group that starts after `open`; returns the text and
// the index of the first run after the group (its ending run is consumed with it).
std::pair<std::string, std::size_t> collect_group(const std::vector<MarkupRun>& runs,
                                                  std::size_t open) {
    std::string text;
    std::size_t i = open + 1;
    for (; i < runs.size(); ++i) {
        const Kind kind = runs[i].kind;
        if (kind == Kind::Close || kind == Kind::NewLine) return {std::move(text), i + 1};
        if (kind == Kind::Text) text += runs[i].text;
    }
    return {std::move(text), i};
}

std::vector<char32_t> decode_chars(std::string_view utf8) {
    std::vector<char32_t> chars;
    chars.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) chars.push_back(utf8::next(utf8, pos));
    return chars;
}

void push_sjis(TextLine& line, const Bytes& sjis, Rgb colour) {
    push_text_glyphs(line, encoding::decode_with(TextEncoding::ShiftJis, sjis), colour);
}

}  // namespace

std::vector<MarkupRun> parse_runs(std::string_view utf8) { return Parser(utf8).run(); }

LaidOutText layout_runs(const std::vector<MarkupRun>& runs, Rgb default_colour,
                        const ReplaceStrings& strings) {
    LaidOutText out;
    TextLine line;
    Rgb colour = default_colour;

    std::size_t i = 0;
    while (i < runs.size()) {
        const MarkupRun& run = runs[i];
        switch (run.kind) {
            case Kind::Text:
                push_text_glyphs(line, run.text, colour);
                break;
            case Kind::NewLine:
                out.lines.push_back(std::move(line));
                line = TextLine{};
                colour = default_colour;
                break;
            case Kind::Colour:
                colour = run.colour;
                break;
            case Kind::DefaultColour:
                colour = default_colour;
                break;
            case Kind::UserString:
                if (run.number < strings.user_string_count())
                    push_sjis(line, strings.user_string(run.number), colour);
                break;
            case Kind::SystemString:
                if (run.number < strings.system_string_count())
                    push_sjis(line, strings.system_string(run.number), colour);
                break;
            case Kind::FamilyName:
                push_sjis(line, strings.family_name(), colour);
                break;
            case Kind::GivenName:
                push_sjis(line, strings.given_name(), colour);
                break;
            case Kind::ThirdName:
                push_sjis(line, strings.third_name(), colour);
                break;
            case Kind::Symbol:
                line.glyphs.push_back(LineGlyph{
                    kSymbolCodePoint,
                    static_cast<std::uint16_t>(
                        static_cast<std::uint16_t>(SpecialGlyph::FirstSymbol) + run.number),
                    colour});
                break;
            case Kind::RubyOpen: {
                auto [text, next] = collect_group(runs, i);
                const std::vector<char32_t> chars = decode_chars(text);
                std::uint32_t n = 0;
                if (!chars.empty()) {
                    const char32_t d = chars.front();
                    if (d >= U'1' && d <= U'9') n = d - U'0';
                    if (d >= 0xFF11 && d <= 0xFF19) n = d - 0xFF10;
                }
                if (n > 0 && line.glyphs.size() >= n) {
                    std::string ruby;
                    for (std::size_t k = 1; k < chars.size(); ++k) utf8::append(ruby, chars[k]);
                    line.annotations.push_back(LineAnnotation{
                        std::move(ruby), static_cast<std::uint32_t>(line.glyphs.size() - n), n,
                        LineAnnotation::Kind::Ruby, colour});
                }
                i = next;
                continue;
            }
            case Kind::EmphasisOpen: {
                auto [text, next] = collect_group(runs, i);
                std::size_t m = 0;
                for (std::size_t pos = 0; pos < text.size(); ++m) utf8::next(text, pos);
                if (m > 0 && line.glyphs.size() >= m) {
                    line.annotations.push_back(LineAnnotation{
                        std::move(text), static_cast<std::uint32_t>(line.glyphs.size() - m),
                        static_cast<std::uint32_t>(m), LineAnnotation::Kind::Emphasis, colour});
                }
                i = next;
                continue;
            }
            case Kind::Close:
            case Kind::SilentCode:
                break;
        }
        ++i;
    }
    if (!line.glyphs.empty() || out.lines.empty()) out.lines.push_back(std::move(line));
    for (const TextLine& l : out.lines) out.glyph_count += l.glyphs.size();
    return out;
}

void push_text_glyphs(TextLine& line, std::string_view utf8, Rgb colour) {
    constexpr char32_t kBar = 0x2015;
    // Decoded straight into the line (this runs for every text run of every drawn frame); a bar
    // is marked once the character after it is known.
    const std::size_t first = line.glyphs.size();
    line.glyphs.reserve(first + utf8.size());  // at most one character a byte
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t c = utf8::next(utf8, pos);
        auto special = SpecialGlyph::None;
        if (c == 0x2026) {
            special = SpecialGlyph::Ellipsis;
        } else if (c == kBar) {
            const bool bar_before = line.glyphs.size() > first && line.glyphs.back().code_point == kBar;
            special = bar_before ? SpecialGlyph::BarEnd : SpecialGlyph::BarStart;
            if (bar_before && line.glyphs.back().special == static_cast<std::uint16_t>(SpecialGlyph::BarEnd))
                line.glyphs.back().special = static_cast<std::uint16_t>(SpecialGlyph::BarMiddle);
        }
        line.glyphs.push_back(LineGlyph{c, static_cast<std::uint16_t>(special), colour});
    }
}

std::optional<Rgb> kanji_colour(char32_t code_point) {
    for (const KanjiColour& entry : kKanjiColours)
        if (entry.code_point == code_point) return entry.colour;
    return std::nullopt;
}

std::optional<char32_t> to_fullwidth(std::uint8_t byte) {
    switch (byte) {
        case 0x20: return 0x3000;
        case 0x22: return 0x201D;
        case 0x27: return 0x2019;
        case 0x5C: return 0xFFE5;
        case 0x60: return 0x2018;
        case 0x7F: return 0x25A0;
        case 0xA0: return 0x30A2;
        case 0xDE: return 0x309B;
        case 0xDF: return 0x309C;
        default: break;
    }
    if (byte >= 0x21 && byte <= 0x7E) return static_cast<char32_t>(0xFF01 + (byte - 0x21));
    if (byte >= 0xA1 && byte <= 0xDD) return kHalfwidthKatakana[byte - 0xA1];
    return std::nullopt;
}

}  // namespace corvale::markup
