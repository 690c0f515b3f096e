/*
 * Checks the message markup in stages: strings are parsed into a flat list of runs, the runs are
 * laid out into lines of coloured glyphs with annotations, and two character tables are probed
 * directly. Expected runs are built by the small helpers below and compared as whole lists, so a
 * split or merged text run fails too. The layout tests feed parser output to layout_runs, which
 * means that a parser error can surface there as well. The test of repeated escapes drives
 * walk_runs with its own visitor and takes parse_runs as the reference.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "corvale/text/markup.hpp"
#include "corvale/text/markup_parser.hpp"

namespace corvale {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MarkupRun; inside the unnamed namespace it would not be found. The colour bytes are widened to
// int to print as numbers, and a zero letter prints as a space to keep a NUL out of the message.
void PrintTo(const MarkupRun& run, std::ostream* os) {
    *os << "{kind " << static_cast<int>(run.kind) << " text '" << run.text << "' rgb("
        << int{run.colour.r} << "," << int{run.colour.g} << "," << int{run.colour.b} << ") n "
        << run.number << " letter '" << (run.letter ? run.letter : ' ') << "'}";
}

namespace {

using Kind = MarkupRun::Kind;

MarkupRun text(std::string t) { return MarkupRun::make_text(std::move(t)); }
MarkupRun run(Kind kind, std::uint32_t n = 0) { return MarkupRun::make(kind, n); }
MarkupRun colour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return MarkupRun::make_colour(Rgb{r, g, b});
}

struct ParseCase {
    // A std::string and not a char pointer, because one case has a NUL inside it and must keep the
    // bytes after it.
    std::string input;
    std::vector<MarkupRun> runs;
};

// The digit limit depends on the letter: "#123" takes two ASCII digits and leaves "3" as text,
// "#M0071" takes three (007, so 7) and leaves "1", while full-width digits go up to four. "#S"
// reads ASCII digits only and "#シ" full-width ones, so "#S７" is string 0 followed by text. An
// unknown escape such as "#Z" or "#u" stays in the text with its "#". The count after "#[" is not
// split off here; it remains the start of the text run for the layout to read.
TEST(MarkupParse, RunsForEachEscape) {
    const std::vector<ParseCase> cases = {
        {"", {}},
        {"plain", {text("plain")}},
        {"A##B", {text("A#B")}},
        {"A#", {text("A#")}},
        {"#", {text("#")}},
        {"#Zx", {text("#Zx")}},
        {"#漢x", {text("#漢x")}},
        {"a\r\nb", {text("a"), run(Kind::NewLine), text("b")}},
        {"a#Nb#改c", {text("a"), run(Kind::NewLine), text("b"), run(Kind::NewLine), text("c")}},
        {std::string("AB\0CD", 5), {text("AB")}},
        // Numbered strings: ASCII digits are bounded per letter, only read digits are consumed.
        {"#5", {run(Kind::UserString, 5)}},
        {"#123", {run(Kind::UserString, 12), text("3")}},
        {"#１２３", {run(Kind::UserString, 123)}},
        {"#１２３４５", {run(Kind::UserString, 1234), text("５")}},
        {"#S7", {run(Kind::SystemString, 7)}},
        {"#S", {run(Kind::SystemString, 0)}},
        {"#S123", {run(Kind::SystemString, 12), text("3")}},
        {"#シ７", {run(Kind::SystemString, 7)}},
        {"#シ１２３４５", {run(Kind::SystemString, 1234), text("５")}},
        {"#S７", {run(Kind::SystemString, 0), text("７")}},
        // Silent codes keep their letter and number.
        {"#w12345", {MarkupRun::make_silent('w', 1234), text("5")}},
        {"#p12", {MarkupRun::make_silent('p', 0), text("12")}},
        {"#M0071", {MarkupRun::make_silent('M', 7), text("1")}},
        // Names.
        {"#F#L#名#姓#花",
         {run(Kind::GivenName), run(Kind::FamilyName), run(Kind::GivenName),
          run(Kind::FamilyName), run(Kind::ThirdName)}},
        // Colours: letters are case-sensitive except K.
        {"#Rred#Knormal", {colour(255, 0, 0), text("red"), run(Kind::DefaultColour), text("normal")}},
        {"#k#O#B", {run(Kind::DefaultColour), colour(255, 128, 0), colour(0, 0, 0)}},
        {"#r#u", {run(Kind::Symbol, 6), text("#u")}},
        {"#桜x", {colour(252, 210, 196), text("x")}},
        {"#狐", {colour(167, 104, 57)}},
        // Symbols by letter and kanji.
        {"#h#心#薔", {run(Kind::Symbol, 0), run(Kind::Symbol, 0), run(Kind::Symbol, 6)}},
        // Groups: "］" closes only while a group is open, "]" never does.
        {"漢字#[2かんじ#]", {text("漢字"), run(Kind::RubyOpen), text("2かんじ"), run(Kind::Close)}},
        {"a#［1b］c", {text("a"), run(Kind::RubyOpen), text("1b"), run(Kind::Close), text("c")}},
        {"a］b", {text("a］b")}},
        {"#[1x]y#]", {run(Kind::RubyOpen), text("1x]y"), run(Kind::Close)}},
        {"#.ab\n］", {run(Kind::EmphasisOpen), text("ab"), run(Kind::NewLine), text("］")}},
        {"#強x#］", {run(Kind::EmphasisOpen), text("x"), run(Kind::Close)}},
        // Only a source line break ends the group early: after "#N" a "］" still closes it.
        {"#[2か#Nな］", {run(Kind::RubyOpen), text("2か"), run(Kind::NewLine), text("な"), run(Kind::Close)}},
        {"#.a#改b］", {run(Kind::EmphasisOpen), text("a"), run(Kind::NewLine), text("b"), run(Kind::Close)}},
        {"#]", {run(Kind::Close)}},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(markup::parse_runs(c.input), c.runs) << "input: " << c.input;
}

// A visitor that takes an escape repeated in a row as one call, written out again run by run.
struct RepeatCounting {
    std::vector<MarkupRun> runs;
    std::size_t calls = 0;
    void run(const MarkupRun& r) {
        ++calls;
        runs.push_back(r);
    }
    // The count covers all the copies, so inserting that many gives the list a plain reading would
    // give, while calls grows by one however long the repeat is.
    void repeated(const MarkupRun& r, std::size_t count) {
        ++calls;
        runs.insert(runs.end(), count, r);
    }
};

std::string times(std::string_view unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}

// The runs are those of a plain reading, however the copies of an escape end (the last may be
// lengthened by what follows, a NUL may cut one) or whatever escape repeats; a long repeat of an
// escape that changes no group costs a few calls, not one a copy.
TEST(MarkupParse, RepeatedEscapesReadAsCopiesOfOne) {
    struct Case {
        std::string input;
        std::size_t max_calls;  // 0: one a run
    };
    // In the second case 999 copies of "#1" can arrive in one call and the last, read as string
    // 12, in another, which fits the bound of 3. With "#12" both digits are already taken, so the
    // "3" after it becomes a text run of its own and the bound is 4.
    std::vector<Case> cases = {
        {times("#1", 1000), 3},
        {times("#1", 1000) + "2", 3},          // the last copy reads as string 12
        {times("#12", 999) + "3", 4},
        {times("#S01", 500), 3},
        {times("#S1", 500) + "5", 3},          // the last reads as system string 15
        {times("#１", 300) + "２", 3},         // full-width: the last reads as 12
        {times("#シ１", 300) + "２３", 3},
        {times("#w1", 300) + "2", 3},          // a silent code the digit after lengthens
        {times("#p", 300) + "12", 4},
        {times("#N", 1000) + "］", 4},         // no group open: "］" is text
        {std::string("#[") + times("#L", 500) + "］x", 6},  // the group stays open across the copies
        {std::string("a") + times("#1", 40) + std::string("\0#1#1", 5), 4},
        {times("#1", 20) + "\r" + times("#1", 20), 6},
        {times("#]", 100), 0},
        {times("#[", 100) + "］", 0},
        {times("#.", 100) + "\n］", 0},
        {times("#1#2", 100), 0},
        {times("#", 101), 0},
    };
    // Every short count, across the word-sized compares and their tails, and long ones that end
    // around the first wide block compared (64 bytes on) and inside a later one.
    for (std::size_t n = 1; n <= 20; ++n) cases.push_back({times("#1", n) + "x", 0});
    // A copy is two bytes, so 2079 to 2082 copies end at bytes 4158 to 4164, and the "2" after
    // them turns the last copy into string 12.
    for (const std::size_t n : {2079, 2080, 2081, 2082, 5000}) cases.push_back({times("#1", n) + "2", 3});
    // These copies are four bytes long and already hold their two digits, so the "3" is text and
    // the last copy is not lengthened.
    for (std::size_t n = 1; n <= 20; ++n) cases.push_back({times("#S12", n) + "3", 0});
    for (const Case& c : cases) {
        RepeatCounting visitor;
        markup::walk_runs(c.input, visitor, false);
        // This only shows that both readings agree; the fixed lists in RunsForEachEscape are what
        // pin the reading itself.
        EXPECT_EQ(visitor.runs, markup::parse_runs(c.input)) << "input: " << c.input;
        if (c.max_calls > 0) {
            EXPECT_LE(visitor.calls, c.max_calls) << "input: " << c.input;
        }
    }
}

// 0xFF can never begin a UTF-8 sequence, and 0xC3 needs a continuation byte that the end of the
// input denies it. Each turns into U+FFFD (EF BF BD), and the "#" between them forms no escape, so
// everything stays in one text run.
TEST(MarkupParse, MalformedUtf8BecomesReplacementCharacters) {
    const auto runs = markup::parse_runs("a\xFF#\xC3");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "a\xEF\xBF\xBD#\xEF\xBF\xBD");
}

const Rgb kWhite{255, 255, 255};

// White is the base colour here, the one that "#K" and a line break return to.
markup::LaidOutText lay_out(const std::string& input, const ReplaceStrings& strings = {}) {
    return markup::layout_runs(markup::parse_runs(input), kWhite, strings);
}

// Collects the glyphs of the line only; annotation text is not among them, so a ruby that leaked
// into the line would show up here.
std::u32string code_points(const TextLine& line) {
    std::u32string out;
    for (const LineGlyph& g : line.glyphs) out.push_back(g.code_point);
    return out;
}

TEST(MarkupLayout, ColoursResetAtLineBreaks) {
    const auto laid = lay_out("#Rred#Knormal\nn#Gx\ny");
    ASSERT_EQ(laid.lines.size(), 3u);
    // "red" and "normal" on the first line, "nx" on the second and "y" on the third: escapes and
    // line breaks count for nothing.
    EXPECT_EQ(laid.glyph_count, 3u + 6u + 2u + 1u);
    const auto& first = laid.lines[0].glyphs;
    EXPECT_EQ(first[0].colour, (Rgb{255, 0, 0}));
    EXPECT_EQ(first[2].colour, (Rgb{255, 0, 0}));
    EXPECT_EQ(first[3].colour, kWhite);
    EXPECT_EQ(laid.lines[1].glyphs[0].colour, kWhite);
    EXPECT_EQ(laid.lines[1].glyphs[1].colour, (Rgb{0, 255, 0}));
    // This line proves the reset: green was still active at the break before it, whereas the first
    // line had already gone back to white through "#K".
    EXPECT_EQ(laid.lines[2].glyphs[0].colour, kWhite);
}

// A break ends its line but opens no new one until something follows, so "a\n" is one line and
// "a\n\nb" three. Empty input still gives one line.
TEST(MarkupLayout, LineCounting) {
    EXPECT_EQ(lay_out("").lines.size(), 1u);
    EXPECT_EQ(lay_out("").glyph_count, 0u);
    EXPECT_EQ(lay_out("a\n").lines.size(), 1u);
    EXPECT_EQ(lay_out("a\n\nb").lines.size(), 3u);
    EXPECT_EQ(lay_out("\n").lines.size(), 1u);
}

// The digit after "#[" says how many glyphs to reach back over and is removed from the ruby text:
// two glyphs are laid out, so 2 - 2 = 0 is the first one covered.
TEST(MarkupLayout, RubyOverPrecedingGlyphs) {
    const auto laid = lay_out("漢字#[2かんじ#]です");
    ASSERT_EQ(laid.lines.size(), 1u);
    EXPECT_EQ(code_points(laid.lines[0]), U"漢字です");
    ASSERT_EQ(laid.lines[0].annotations.size(), 1u);
    const LineAnnotation& ruby = laid.lines[0].annotations[0];
    EXPECT_EQ(ruby.text, "かんじ");
    EXPECT_EQ(ruby.first_glyph, 0u);
    EXPECT_EQ(ruby.glyph_count, 2u);
    EXPECT_EQ(ruby.kind, LineAnnotation::Kind::Ruby);
}

TEST(MarkupLayout, RubyWithFullWidthCountAndColour) {
    const auto laid = lay_out("あ#R漢字#［１かん］");
    ASSERT_EQ(laid.lines[0].annotations.size(), 1u);
    const LineAnnotation& ruby = laid.lines[0].annotations[0];
    EXPECT_EQ(ruby.text, "かん");
    // Three glyphs precede the group and the count is 1, so it starts at 3 - 1 = 2.
    EXPECT_EQ(ruby.first_glyph, 2u);
    EXPECT_EQ(ruby.glyph_count, 1u);
    EXPECT_EQ(ruby.colour, (Rgb{255, 0, 0}));
}

// In turn: a count larger than the glyphs before it, no count, a count of zero, and an empty
// group. The text of the group must not fall back into the line either.
TEST(MarkupLayout, MalformedRubyIsDroppedWithItsText) {
    for (const char* input : {"漢#[2かん#]", "漢#[かん#]", "漢#[0かん#]", "漢#[#]"}) {
        const auto laid = lay_out(input);
        EXPECT_EQ(code_points(laid.lines[0]), U"漢") << input;
        EXPECT_TRUE(laid.lines[0].annotations.empty()) << input;
    }
}

// The break is used up as the end of the group, so "次" continues the same line instead of starting
// a second.
TEST(MarkupLayout, OpenGroupSwallowsTheLineBreak) {
    const auto laid = lay_out("漢字#[2かんじ\n次");
    ASSERT_EQ(laid.lines.size(), 1u);
    EXPECT_EQ(code_points(laid.lines[0]), U"漢字次");
    ASSERT_EQ(laid.lines[0].annotations.size(), 1u);
    EXPECT_EQ(laid.lines[0].annotations[0].text, "かんじ");
}

// Only the text runs inside the group are joined. The colour change and the numbered string leave
// no trace in the annotation, and with no closing code the end of the input completes the group.
TEST(MarkupLayout, GroupSkipsNonTextRunsAndReachesTheEnd) {
    const auto laid = lay_out("漢字#[2か#Rん#5じ");
    EXPECT_EQ(code_points(laid.lines[0]), U"漢字");
    ASSERT_EQ(laid.lines[0].annotations.size(), 1u);
    EXPECT_EQ(laid.lines[0].annotations[0].text, "かんじ");
    EXPECT_EQ(laid.lines[0].annotations[0].colour, kWhite);
}

TEST(MarkupLayout, EmphasisMarksOneMarkPerGlyph) {
    auto laid = lay_out("本当に#.・・・#]");
    ASSERT_EQ(laid.lines[0].annotations.size(), 1u);
    const LineAnnotation& marks = laid.lines[0].annotations[0];
    EXPECT_EQ(marks.kind, LineAnnotation::Kind::Emphasis);
    EXPECT_EQ(marks.text, "・・・");
    // Emphasis has no written count; the three marks themselves reach back over three glyphs. Two
    // marks after a single glyph, as below, are dropped.
    EXPECT_EQ(marks.first_glyph, 0u);
    EXPECT_EQ(marks.glyph_count, 3u);

    // Assigning to laid replaces the lines that marks refers into, so marks must not be read from
    // here on.
    laid = lay_out("本#.・・#]");
    EXPECT_TRUE(laid.lines[0].annotations.empty());
    EXPECT_EQ(code_points(laid.lines[0]), U"本");
}

// Symbols share the code point 0x25A0 and are told apart by the second field, while the ellipsis
// keeps its own code point and is marked 1. All of them take the current colour.
TEST(MarkupLayout, SymbolsAndSpecialGlyphs) {
    const auto laid = lay_out("#R#h…#猫");
    const auto& glyphs = laid.lines[0].glyphs;
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[0], (LineGlyph{0x25A0, 5, Rgb{255, 0, 0}}));
    EXPECT_EQ(glyphs[1], (LineGlyph{0x2026, 1, Rgb{255, 0, 0}}));
    EXPECT_EQ(glyphs[2], (LineGlyph{0x25A0, 9, Rgb{255, 0, 0}}));
}

// A bar is marked 2 at the start of a row, 3 in the middle and 4 at the end; a lone bar is 2, and
// other characters are 0. The ellipsis in the last case ends the row, so the bar after it starts
// again at 2.
TEST(MarkupLayout, BarsJoinWithinOneRun) {
    struct Case {
        const char* text;
        std::vector<std::uint16_t> kinds;
    };
    const std::vector<Case> cases = {
        {"――――", {2, 3, 3, 4}},
        {"―", {2}},
        {"――", {2, 4}},
        {"a―b――", {0, 2, 0, 2, 4}},
        {"―――…―", {2, 3, 4, 1, 2}},
    };
    for (const Case& c : cases) {
        TextLine line;
        markup::push_text_glyphs(line, c.text, kWhite);
        std::vector<std::uint16_t> kinds;
        for (const LineGlyph& g : line.glyphs) kinds.push_back(g.special);
        EXPECT_EQ(kinds, c.kinds) << c.text;
    }
    // A colour change splits the run, so the bars no longer join.
    const auto laid = lay_out("――#R――");
    std::vector<std::uint16_t> kinds;
    for (const LineGlyph& g : laid.lines[0].glyphs) kinds.push_back(g.special);
    EXPECT_EQ(kinds, (std::vector<std::uint16_t>{2, 4, 2, 4}));
}

// Black is a colour that was found, while "漢" gives no value at all, so callers have to test for
// presence and not for a zero colour.
TEST(MarkupTables, KanjiColours) {
    EXPECT_EQ(markup::kanji_colour(U'黒'), (Rgb{0, 0, 0}));
    EXPECT_EQ(markup::kanji_colour(U'紺'), (Rgb{37, 48, 72}));
    EXPECT_EQ(markup::kanji_colour(U'鉛'), (Rgb{249, 251, 249}));
    EXPECT_FALSE(markup::kanji_colour(U'漢'));
}

TEST(MarkupTables, FullWidthOfSingleBytes) {
    struct Case {
        std::uint8_t byte;
        std::optional<char32_t> full;
    };
    // Ordinary ASCII moves up by 0xFEE0, as in 0x41 + 0xFEE0 = 0xFF21; the space, quotes,
    // backslash and backquote have targets of their own. Bytes without a counterpart give no
    // value.
    const std::vector<Case> cases = {
        {0x20, 0x3000}, {0x21, 0xFF01}, {0x41, 0xFF21}, {0x7E, 0xFF5E}, {0x22, 0x201D},
        {0x27, 0x2019}, {0x5C, 0xFFE5}, {0x60, 0x2018}, {0x7F, 0x25A0}, {0xA0, 0x30A2},
        {0xA1, 0x3002}, {0xA2, 0x300C}, {0xA5, 0x30FB}, {0xB0, 0x30FC}, {0xB6, 0x30AB},
        {0xDD, 0x30F3}, {0xDE, 0x309B}, {0xDF, 0x309C}, {0x85, std::nullopt},
        {0x1F, std::nullopt}, {0xE0, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(markup::to_fullwidth(c.byte), c.full) << int{c.byte};
}

}  // namespace
}  // namespace corvale
