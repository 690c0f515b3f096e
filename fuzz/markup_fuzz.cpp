// Message markup: parsing, layout with the default replacement strings, measuring and drawing
// (wrapped, with shadows, annotations and a layout capture) with the built-in glyphs; the same
// bytes typed into an input box as host text and as keys. Markup never fails, so every input must come back as well-formed runs and
// lines.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "corvale/core/encoding.hpp"
#include "corvale/core/utf8.hpp"

#include "corvale/gfx/framebuffer.hpp"
#include "corvale/text/font.hpp"
#include "corvale/text/input_box.hpp"
#include "corvale/text/markup.hpp"


// The markup as it was first written: every character decoded into a list, every run kept, a
// list of glyphs per line. Kept as the reference the parser, the layout and the compact layout
// must agree with.
namespace reference {
using namespace corvale;
using corvale::markup::kanji_colour;
using corvale::markup::kSymbolCodePoint;
using Kind = MarkupRun::Kind;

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
[[maybe_unused]] constexpr std::array<char16_t, 61> kHalfwidthKatakana{
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB,
    0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1,
    0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5,
    0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9,
    0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3,
};

void push_text_glyphs(TextLine& line, std::string_view utf8, Rgb colour);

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


std::vector<MarkupRun> parse_runs(std::string_view utf8) { return Parser(utf8).run(); }

markup::LaidOutText layout_runs(const std::vector<MarkupRun>& runs, Rgb default_colour,
                        const ReplaceStrings& strings) {
    markup::LaidOutText out;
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
    // At most one character a byte; the room grows by doubling, as a line of many short runs
    // would otherwise be copied once a run.
    if (line.glyphs.capacity() < first + utf8.size()) line.glyphs.reserve(std::max(first + utf8.size(), 2 * line.glyphs.capacity()));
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

}  // namespace reference

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

bool same_lines(const corvale::markup::LaidOutText& a, const corvale::markup::LaidOutText& b) {
    if (a.glyph_count != b.glyph_count || a.lines.size() != b.lines.size()) return false;
    for (std::size_t i = 0; i < a.lines.size(); ++i) {
        if (a.lines[i].glyphs != b.lines[i].glyphs || a.lines[i].annotations != b.lines[i].annotations) return false;
    }
    return true;
}

// Joins the pieces of a long text back into the runs parse_runs lists.
class JoinRuns final : public corvale::markup::RunVisitor {
public:
    void run(const corvale::MarkupRun& run) override {
        if (run.kind == corvale::MarkupRun::Kind::Text && !runs.empty() &&
            runs.back().kind == corvale::MarkupRun::Kind::Text) {
            runs.back().text += run.text;
            return;
        }
        runs.push_back(run);
    }
    std::vector<corvale::MarkupRun> runs;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Kind = corvale::MarkupRun::Kind;
    static const corvale::ReplaceStrings strings;
    static corvale::TextRenderer renderer(24);

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto runs = corvale::markup::parse_runs(text);
    // The run-by-run parser and the layouts give what the first, list-building ones gave.
    const auto reference_runs = reference::parse_runs(text);
    check(runs == reference_runs);
    JoinRuns joined;
    corvale::markup::for_each_run(text, joined, true);
    check(joined.runs == runs);
    const auto reference_laid = reference::layout_runs(reference_runs, corvale::Rgb{255, 255, 255}, strings);
    check(same_lines(corvale::markup::layout_runs(runs, corvale::Rgb{255, 255, 255}, strings), reference_laid));
    const auto compact = corvale::markup::layout_compact(text, corvale::Rgb{255, 255, 255}, strings);
    check(same_lines(compact.expand(), reference_laid));
    check(compact.line_count == reference_laid.lines.size());
    {
        // The compact layout names a replacement string by a mark, read back as its glyphs: with
        // strings of bars, ellipses, none at all, and one made of the input's first bytes.
        static const corvale::ReplaceStrings changed = [] {
            corvale::ReplaceStrings s;
            s.set_user_string(1, "\u2015a\u2015\u2015");
            s.set_user_string(2, "\u2015\u2015");
            s.set_user_string(3, "");
            s.set_user_string(4, "ab");
            s.set_system_string(1, "\u2026B\u2026");
            s.set_given_name("\u2015");
            s.set_family_name("");
            return s;
        }();
        corvale::ReplaceStrings shaped = changed;
        shaped.set_user_string(5, text.substr(0, 40));
        for (const corvale::ReplaceStrings* with : {&changed, static_cast<const corvale::ReplaceStrings*>(&shaped)}) {
            const auto expected = reference::layout_runs(reference_runs, corvale::Rgb{1, 2, 3}, *with);
            check(same_lines(corvale::markup::layout_runs(runs, corvale::Rgb{1, 2, 3}, *with), expected));
            const auto marked = corvale::markup::layout_compact(text, corvale::Rgb{1, 2, 3}, *with);
            check(same_lines(marked.expand(), expected));
            check(marked.line_count == expected.lines.size());
            // Drawn as lines passed over from the right edge, where the reader jumps to the end
            // of a long line, possibly from within a string, to a window's end in the next line.
            corvale::TextStyle line_style;
            line_style.size = 12;
            const auto into_second = static_cast<std::uint32_t>(
                std::min<std::size_t>(expected.lines[0].glyphs.size() + size % 7 + 1, UINT32_MAX));
            for (const std::uint32_t window : {UINT32_MAX, into_second}) {
                corvale::Framebuffer by_lines(96, 64), by_compact(96, 64);
                const std::int32_t a = renderer.render_lines(by_lines, -8, 6, expected.lines, line_style, 0, window);
                const std::int32_t b = renderer.render_compact(by_compact, -8, 6, marked, line_style, 0, window);
                check(a == b && by_lines.pixels == by_compact.pixels);
            }
            // Wrapped too, stopping below the frame, and each drawn twice: a later frame takes
            // the sums of the marks over the stop from the first instead of placing their glyphs.
            corvale::TextStyle wrapped = line_style;
            wrapped.wrap_width = 40;
            for (const corvale::TextStyle& style : {line_style, wrapped}) {
                for (const std::uint32_t window : {UINT32_MAX, static_cast<std::uint32_t>(size % 97)}) {
                    corvale::Framebuffer by_lines(96, 64), first(96, 64), later(96, 64);
                    const std::int32_t a = renderer.render_lines(by_lines, 2, 6, expected.lines, style, 0, window);
                    const std::int32_t b = renderer.render_compact(first, 2, 6, marked, style, 0, window);
                    const std::int32_t c = renderer.render_compact(later, 2, 6, marked, style, 0, window);
                    check(a == b && a == c && by_lines.pixels == first.pixels && by_lines.pixels == later.pixels);
                }
            }
        }
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].kind != Kind::Text) continue;
        check(!runs[i].text.empty());
        // Every control run flushes the pending text, so text runs never follow each other.
        check(i == 0 || runs[i - 1].kind != Kind::Text);
    }

    const auto laid = corvale::markup::layout_runs(runs, corvale::Rgb{255, 255, 255}, strings);
    check(!laid.lines.empty());
    std::size_t total = 0;
    for (const auto& line : laid.lines) {
        total += line.glyphs.size();
        for (const auto& annotation : line.annotations) {
            check(annotation.glyph_count > 0);
            check(std::uint64_t{annotation.first_glyph} + annotation.glyph_count <= line.glyphs.size());
        }
        for (const auto& glyph : line.glyphs) check(glyph.special <= 11);
    }
    check(total == laid.glyph_count);

    const std::int32_t width = renderer.measure_text(text, 0, 1);
    check(width >= 0);
    std::size_t drawn = 0;
    for (const auto& line : laid.lines) {
        for (const auto& glyph : line.glyphs) {
            if (++drawn > 64) break;
            const auto bitmap = renderer.rasterize_glyph(glyph.code_point, 24);
            check(bitmap->coverage.size() == std::size_t{bitmap->width} * bitmap->height);
        }
    }

    static corvale::Framebuffer frame(96, 64);
    corvale::TextStyle style;
    style.shadow = true;
    style.size = 12 + static_cast<std::int32_t>(size % 13);
    style.wrap_width = 40;
    style.vertical = size % 7 == 0;
    style.colour = corvale::Rgb{255, 255, 255};
    renderer.begin_layout_frame(96, 64);
    renderer.set_layout_block("dialogue-0", corvale::TextRole::Dialogue);
    const std::int32_t hidden = renderer.draw_styled_text(frame, 4, 20, text, style, strings, 0,
                                                          static_cast<std::uint32_t>(size % 50));
    check(hidden == static_cast<std::int32_t>(laid.glyph_count) - static_cast<std::int32_t>(size % 50));
    const auto capture = renderer.take_layout_capture();
    check(capture && capture->blocks.size() <= 1);

    // Drawn from the compact layout, which stops reading below the frame, a text gives the
    // pixels, the result and the record that drawing all its lines gives.
    {
        corvale::TextStyle flat = style;
        flat.vertical = false;
        const bool record = size % 3 == 0;
        const auto window = static_cast<std::uint32_t>(size % 5 == 0 ? UINT32_MAX : size % 61);
        const auto draw = [&](auto&& render) {
            corvale::Framebuffer target(96, 64);
            if (record) {
                renderer.begin_layout_frame(96, 64);
                renderer.set_layout_block("dialogue-0", corvale::TextRole::Dialogue);
            }
            const std::int32_t result = render(target);
            renderer.clear_layout_block();
            auto captured = renderer.take_layout_capture();
            std::string text_recorded;
            std::size_t clusters = 0;
            if (captured && !captured->blocks.empty()) {
                text_recorded = captured->blocks[0].text;
                clusters = captured->blocks[0].clusters.size();
            }
            return std::tuple(std::move(target.pixels), result, std::move(text_recorded), clusters);
        };
        const auto by_lines = draw([&](corvale::Framebuffer& f) {
            return renderer.render_lines(f, 2, 6, reference_laid.lines, flat, 0, window);
        });
        const auto by_compact = draw([&](corvale::Framebuffer& f) {
            return renderer.render_compact(f, 2, 6, compact, flat, 0, window);
        });
        check(by_lines == by_compact);
    }

    // A line that does not wrap is passed over from the frame's right edge on, unless the host
    // records its glyphs: drawn with the record on, every glyph is placed and drawn as before
    // the pass-over was made, and the pixels and the result must be the same.
    {
        corvale::TextStyle line_style = style;
        line_style.vertical = false;
        line_style.wrap_width = 0;
        line_style.spacing = static_cast<std::int32_t>(size % 3);
        const auto window = static_cast<std::uint32_t>(size % 4 == 0 ? UINT32_MAX : size % 97);
        const auto x = static_cast<std::int32_t>(size % 11) * 8 - 40;
        for (const bool from_compact : {false, true}) {
            const auto draw = [&](bool record) {
                corvale::Framebuffer target(96, 64);
                if (record) {
                    renderer.begin_layout_frame(96, 64);
                    renderer.set_layout_block("dialogue-0", corvale::TextRole::Dialogue);
                }
                const std::int32_t result =
                    from_compact ? renderer.render_compact(target, x, 6, compact, line_style, 0, window)
                                 : renderer.render_lines(target, x, 6, reference_laid.lines, line_style, 0, window);
                renderer.clear_layout_block();
                (void)renderer.take_layout_capture();
                return std::pair(std::move(target.pixels), result);
            };
            check(draw(false) == draw(true));
        }
    }

    corvale::InputBox box(size % 2 ? 1 : 2, 2);
    box.active = true;
    box.entries[0].alignment = static_cast<std::uint8_t>(size % 4);
    box.type_text(text);
    check(box.text.size() <= box.limit());
    for (std::size_t i = 0; i < size && i < 64; ++i) box.key(data[i]);
    check(box.text.size() <= box.limit());
    box.draw(frame, renderer);
    box.set_text(text);
    check(box.text.size() <= box.limit());
    box.draw(frame, renderer);
    return 0;
}
