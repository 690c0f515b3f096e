// A label may be as long as the list file its name comes from, though at most its first
// thousand glyphs show. Drawing stops at the end of the reveal window, which must leave the
// pixels, the result and the host's record as drawing every glyph gave; and a long text costs
// about its size to lay out, not tens of bytes a glyph.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/ttf_writer.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/text/font.hpp"
#include "corvale/text/markup.hpp"
#include "drawing_capture.hpp"

namespace corvale {
namespace {

using testing::Drawing;

constexpr std::uint32_t kAll = std::numeric_limits<std::uint32_t>::max();

// Letters 10 pixels wide at size 10: a frame 320 wide shows 32 of a line.
Bytes narrow_font() {
    fixtures::TtfDescription font;
    for (char32_t c : std::u32string(U"abcAB")) font.glyphs.push_back({c, 1000, {fixtures::ttf_box(100, 0, 800, 700)}});
    font.glyphs.push_back({U' ', 1000, {}});
    return fixtures::ttf_file(font);
}

TextStyle label_style() {
    TextStyle style;
    style.size = 10;
    style.line_height = 14;
    style.spacing = 1;
    style.shadow = true;
    style.shadow_colour = Rgb{16, 16, 24};
    style.colour = Rgb{220, 235, 255};
    return style;
}

std::string repeat(std::string_view unit, std::size_t times) {
    std::string s;
    for (std::size_t k = 0; k < times; ++k) s += unit;
    return s;
}

// An emphasis mark over `glyphs` copies of `mark`.
std::string emphasis(char mark, std::size_t glyphs) { return "#." + std::string(glyphs, mark) + "#]"; }

// `glyphs` plain glyphs and an emphasis over as many more, between `before` and `after` rubies:
// more marks than a drawing draws. Laid out compactly, in the label's style wrapped at 300 pixels
// (the frame's line, 30 glyphs).
struct EmphasisAmongRubies {
    std::string text;
    markup::CompactLayout layout;
    TextStyle style;
};

EmphasisAmongRubies emphasis_among_rubies(std::string_view ruby_before, std::size_t before, std::size_t glyphs,
                                          std::string_view ruby_after, std::size_t after) {
    EmphasisAmongRubies e;
    e.text = repeat(ruby_before, before) + std::string(glyphs, 'a') + emphasis('B', glyphs) + repeat(ruby_after, after);
    e.style = label_style();
    e.style.wrap_width = 300;
    e.layout = markup::layout_compact(e.text, e.style.colour, {});
    return e;
}

Drawing drawn(TextRenderer& renderer, std::string_view text, std::uint32_t first, std::uint32_t count) {
    const ReplaceStrings strings;
    return testing::drawn(renderer, "label-0", true, [&](Framebuffer& frame) {
        return renderer.draw_styled_text(frame, -3000, 10, text, label_style(), strings, first, count);
    });
}

// Drawn from x = -3000, so that the window's last glyphs are the ones on the frame: a drawing that
// stopped a glyph early or late would show it there.
TEST(LongLabel, WindowDrawsWhatItsGlyphsAloneDraw) {
    struct Case {
        const char* what;
        std::string text;
        std::uint32_t first, count;
        std::string alone;     // the window's glyphs and those before it, drawn from `first` to the end
        std::string recorded;  // the host's record: the window's glyphs, a line break if lines follow
        std::int32_t hidden;
    };
    const std::string a300(300, 'a');
    const Case cases[] = {
        {"one line, stopped within", a300 + std::string(5000, 'b'), 0, 310, a300 + std::string(10, 'b'),
         a300 + std::string(10, 'b'), 4990},
        {"stopped within, lines after", a300 + "bbbb\nccc\nc", 0, 302, a300 + "bb", a300 + "bb\n", 6},
        {"stopped at a line's end", a300 + "\nbbbb\nc", 0, 300, a300, a300 + "\n", 5},
        {"a later window", std::string(50, 'c') + a300 + std::string(900, 'b'), 50, 305,
         std::string(50, 'c') + a300 + "bbbbb", a300 + "bbbbb", 895},
        {"an empty window", a300, 0, 0, "", "", 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextRenderer renderer(10);
        ASSERT_TRUE(renderer.add_game_font(narrow_font()));
        const Drawing window = drawn(renderer, c.text, c.first, c.count);
        const Drawing alone = drawn(renderer, c.alone, c.first, kAll);
        EXPECT_EQ(window.result, c.hidden);
        EXPECT_EQ(window.recorded, c.recorded);
        EXPECT_EQ(window.clusters, c.count);
        EXPECT_TRUE(window.pixels == alone.pixels);
    }
}

// A mark over glyphs on both sides of the window's end is drawn over the glyphs it spans, its
// pitch taken from all of them: the glyphs after the end are placed, not drawn. The same text
// drawn from its compact layout gives the same.
TEST(LongLabel, MarksAcrossTheWindowsEndAreDrawnWhole) {
    struct Case {
        const char* what;
        std::string text;
        std::uint32_t count;
    };
    const std::string a290(290, 'a');
    const Case cases[] = {
        {"ruby over the end", a290 + "bbbbbbbbb#[9AAAAAAAAA#]" + std::string(400, 'c'), 295},
        {"emphasis from far before the end", std::string(100, 'a') + std::string(220, 'b') + "#." + std::string(220, 'A') + "#]c", 300},
        {"emphasis starting after the end", a290 + std::string(30, 'b') + "#.AAAAA#]c", 300},
        {"ruby in the next line", a290 + "\nbbbb#[2AB#]", 290},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextRenderer renderer(10);
        ASSERT_TRUE(renderer.add_game_font(narrow_font()));
        const Drawing window = drawn(renderer, c.text, 0, c.count);
        // Drawn whole but for the glyphs past the window's end, which are made spaces of the same
        // width, and the marks that start there: the marks over the window must come out the same.
        const markup::LaidOutText laid = markup::layout_runs(markup::parse_runs(c.text), label_style().colour, {});
        ASSERT_GT(laid.glyph_count, c.count);
        std::vector<TextLine> lines = laid.lines;
        std::uint32_t line_start = 0;
        for (TextLine& line : lines) {
            for (std::size_t i = 0; i < line.glyphs.size(); ++i) {
                if (line_start + i >= c.count) line.glyphs[i].code_point = U' ';
            }
            std::erase_if(line.annotations,
                          [&](const LineAnnotation& a) { return line_start + a.first_glyph >= c.count; });
            line_start += static_cast<std::uint32_t>(line.glyphs.size());
        }
        Framebuffer frame(320, 120);
        renderer.render_lines(frame, -3000, 10, lines, label_style(), 0, kAll);
        EXPECT_TRUE(window.pixels == frame.pixels);
        const markup::CompactLayout compact = markup::layout_compact(c.text, label_style().colour, {});
        Framebuffer from_compact(320, 120);
        renderer.render_compact(from_compact, -3000, 10, compact, label_style(), 0, c.count);
        EXPECT_TRUE(from_compact.pixels == frame.pixels);
    }
}

// A line that does not wrap is passed over from the frame's right edge on, unless the host records
// its glyphs: drawn with the record on, every glyph is placed and drawn as before, and the pixels
// must be the same. Marks past the edge may still reach back: a ruby wider than its glyphs, and
// the marks counted toward the most that are drawn.
TEST(LongLabel, LinePastTheRightEdgeDrawsAsWhole) {
    struct Case {
        const char* what;
        std::string text;
    };
    const std::string a60(60, 'a');
    // 300 rubies on the first line, most past the edge, then more on the next.
    const std::string many_marks = repeat("ab#[1A#]", 300) + "\n" + repeat("ab#[1B#]", 10);
    // A line long enough that its rest is passed over unread: its 250 marks still count, and only
    // six of the next line's show.
    const std::string long_line_marks = repeat(std::string(20, 'b') + "#[1A#]", 250) + "\n" + repeat("ab#[1B#]", 20);
    const Case cases[] = {
        {"a long line, then a short one", a60 + std::string(3000, 'b') + "\nccc"},
        // Over the 41st glyph, 130 pixels past the edge, 200 ruby characters of 7 pixels each.
        {"a wide ruby from past the edge", std::string(40, 'b') + "a#[1" + std::string(200, 'A') + "#]" + std::string(500, 'c')},
        {"a ruby over the edge", std::string(31, 'a') + "bb#[2AAAA#]" + std::string(500, 'c')},
        {"emphasis from before the edge", std::string(20, 'a') + "#." + std::string(60, 'B') + "#]" + std::string(500, 'c')},
        {"marks past the edge count toward the most drawn", many_marks},
        {"marks of a long line's rest count too", long_line_marks},
        {"long lines", std::string(5000, 'a') + "\n" + std::string(5000, 'b') + "#[2AB#]\nab"},
        {"short lines", "ab\nba\n#[1A#]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool compact : {false, true}) {
            TextRenderer renderer(10);
            ASSERT_TRUE(renderer.add_game_font(narrow_font()));
            const markup::LaidOutText laid = markup::layout_runs(markup::parse_runs(c.text), label_style().colour, {});
            const markup::CompactLayout layout = markup::layout_compact(c.text, label_style().colour, {});
            const auto draw = [&](bool record) {
                Framebuffer frame(320, 120);
                if (record) {
                    renderer.begin_layout_frame(320, 120);
                    renderer.set_layout_block("line-0", TextRole::Dialogue);
                }
                const std::int32_t result = compact ? renderer.render_compact(frame, 4, 20, layout, label_style(), 0, kAll)
                                                    : renderer.render_lines(frame, 4, 20, laid.lines, label_style(), 0, kAll);
                renderer.clear_layout_block();
                (void)renderer.take_layout_capture();
                return std::pair(frame.pixels, result);
            };
            EXPECT_TRUE(draw(false) == draw(true)) << (compact ? "compact" : "lines");
        }
    }
}

// A mark may span thousands of glyphs past where drawing stops (below the frame, past its right
// edge, past the reveal window's end): it is still drawn over its first glyph with the pitch of
// all the glyphs it spans. From a compact layout the glyphs past the stop are not kept, and a
// later frame takes the sums the first one found; both must draw what every glyph placed draws.
TEST(LongLabel, LongMarksDrawAsEveryGlyphPlaced) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"one emphasis over the whole text", std::string(6000, 'a') + emphasis('B', 6000)},
        // Spaces where a line wraps take no room: the pitch must leave them out as placing did.
        {"an emphasis over words", repeat("ab ", 2000) + emphasis('B', 6000)},
        {"emphases from the frame and from past it, a ruby between",
         std::string(100, 'c') + std::string(5000, 'a') + emphasis('B', 5000) + std::string(300, 'b') + "a#[1B#]" +
             std::string(5000, 'c') + emphasis('A', 10351)},
        {"two emphases ending at one glyph", std::string(5000, 'a') + emphasis('B', 5000) + emphasis('A', 4000)},
        {"an emphasis, then lines of marks", std::string(6000, 'a') + emphasis('B', 6000) + "\n" + repeat("ab#[1B#]", 10)},
        {"many marks under an emphasis", repeat("ab#[1A#]", 300) + emphasis('B', 600) + "\n" + repeat("ab#[1B#]", 10)},
        // More marks in the line than are drawn, most of them after the emphasis's end.
        {"an emphasis among more marks than are drawn",
         repeat("ab#[1A#]", 50) + std::string(5000, 'a') + emphasis('B', 5000) + repeat("ab#[1B#]", 300)},
        {"an emphasis after more marks than are drawn",
         repeat("ab#[1A#]", 300) + std::string(5000, 'a') + emphasis('B', 5000) + repeat("ab#[1B#]", 10)},
    };
    struct Layout {
        const char* what;
        std::int32_t wrap_width;
        bool vertical;
    };
    const Layout layouts[] = {{"wrapped", 300, false}, {"one line", 0, false}, {"vertical", 0, true}};
    // All; ending on the frame; ending below it (or past its right edge).
    const std::uint32_t windows[] = {kAll, 150, 3000};
    for (const Case& c : cases)
    for (const Layout& l : layouts)
    for (const std::uint32_t window : windows)
    for (const bool record : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + ", " + l.what + ", window " + std::to_string(window) +
                     (record ? ", recorded" : ""));
        TextStyle style = label_style();
        style.wrap_width = l.wrap_width;
        style.vertical = l.vertical;
        TextRenderer renderer(10);
        ASSERT_TRUE(renderer.add_game_font(narrow_font()));
        const markup::LaidOutText laid = markup::layout_runs(markup::parse_runs(c.text), style.colour, {});
        const markup::CompactLayout layout = markup::layout_compact(c.text, style.colour, {});
        ASSERT_FALSE(layout.long_marks.empty());
        const auto draw = [&](bool compact) {
            return testing::drawn(renderer, "line-0", record, [&](Framebuffer& frame) {
                return compact ? renderer.render_compact(frame, 4, 20, layout, style, 0, window)
                               : renderer.render_lines(frame, 4, 20, laid.lines, style, 0, window);
            });
        };
        const Drawing placed = draw(false);
        EXPECT_TRUE(draw(true) == placed) << "the first frame";
        EXPECT_TRUE(draw(true) == placed) << "a later frame";
    }
}

// A frame that stops at the reveal window's end inside a long mark passes over the glyphs up to
// the mark's end with the sums the first frame found, however many marks the line holds: none
// from the window's end on is over the window, so none can take the place of one drawn.
TEST(LongLabel, MarksPastTheWindowsEndDoNotMakeEveryFrameWalk) {
    constexpr std::size_t kGlyphs = std::size_t{1} << 18;
    const EmphasisAmongRubies marked = emphasis_among_rubies("ab#[1A#]", 50, kGlyphs, "ab#[1B#]", 300);
    ASSERT_GT(marked.layout.mark_count, 256u);  // more than a drawing draws
    TextRenderer renderer(10);
    ASSERT_TRUE(renderer.add_game_font(narrow_font()));
    Framebuffer frame(320, 120);
    // The window ends on the frame, inside the emphasis (from glyph 100 on). The first frame
    // walks to the emphasis's end to find its pitch.
    renderer.render_compact(frame, 4, 20, marked.layout, marked.style, 0, 150);
    EXPECT_GE(renderer.glyphs_walked(), kGlyphs - 256);
    for (const std::uint32_t window : {150u, 151u, 160u}) {
        renderer.render_compact(frame, 4, 20, marked.layout, marked.style, 0, window);
        EXPECT_EQ(renderer.glyphs_walked(), 0u) << "window " << window;
    }
}

// A message typed out over an emphasis as long as the text, among more marks than a drawing
// draws, then shown whole: only its first frame walks the emphasis (to find its pitch), not the
// frame the reveal first reaches it, nor the one that shows it all. Each frame draws what the
// text's laid-out lines, placed glyph by glyph, draw.
TEST(LongLabel, RevealReachingALongMarkWalksNoFrameButTheFirst) {
    constexpr std::size_t kGlyphs = std::size_t{1} << 16;
    const EmphasisAmongRubies marked = emphasis_among_rubies("a#[1b#]", 200, kGlyphs, "a#[1b#]", 100);
    ASSERT_GT(marked.layout.mark_count, 256u);
    ASSERT_EQ(marked.layout.long_marks.size(), 1u);
    const markup::LaidOutText laid = markup::layout_runs(markup::parse_runs(marked.text), marked.style.colour, {});
    TextRenderer placing(10);
    ASSERT_TRUE(placing.add_game_font(narrow_font()));
    TextRenderer renderer(10);
    ASSERT_TRUE(renderer.add_game_font(narrow_font()));
    // The emphasis (its marks over the glyphs before them) starts on the frame, at glyph 200.
    const std::uint32_t start = 200;
    const std::uint32_t windows[] = {start - 20, start, start + 1, start + 40, kAll, kAll};
    for (std::size_t n = 0; n < std::size(windows); ++n) {
        SCOPED_TRACE("frame " + std::to_string(n) + ", window " + std::to_string(windows[n]));
        Framebuffer expected(320, 240);
        const std::int32_t placed = placing.render_lines(expected, 4, 20, laid.lines, marked.style, 0, windows[n]);
        Framebuffer frame(320, 240);
        EXPECT_EQ(renderer.render_compact(frame, 4, 20, marked.layout, marked.style, 0, windows[n]), placed);
        EXPECT_TRUE(frame.pixels == expected.pixels);
        if (n == 0)
            EXPECT_GE(renderer.glyphs_walked(), kGlyphs);
        else
            EXPECT_EQ(renderer.glyphs_walked(), 0u);
    }
}

// A text drawn again as it was (a message window shown again when a screen over it closes) is
// drawn from what its last drawing did, neither read nor walked again, though the marks are too
// many for the glyphs past the stop to be passed over by their kept sums; the same pixels, result
// and record as a drawing made afresh.
TEST(LongLabel, ATextDrawnAgainAsItWasIsNotWalkedAgain) {
    constexpr std::size_t kGlyphs = std::size_t{1} << 18;
    const EmphasisAmongRubies marked = emphasis_among_rubies("ab#[1A#]", 50, kGlyphs, "ab#[1B#]", 300);
    ASSERT_GT(marked.layout.mark_count, 256u);
    // Stopped below the frame, and at the window's end inside the emphasis.
    for (const std::uint32_t window : {kAll, 150u}) {
        for (const bool record : {false, true}) {
            SCOPED_TRACE(std::to_string(window) + (record ? ", recorded" : ""));
            const auto draw = [&](TextRenderer& renderer) {
                return testing::drawn(renderer, "dialogue-0", record, [&](Framebuffer& frame) {
                    return renderer.render_compact(frame, 4, 20, marked.layout, marked.style, 0, window);
                });
            };
            TextRenderer fresh(10);
            ASSERT_TRUE(fresh.add_game_font(narrow_font()));
            const Drawing expected = draw(fresh);
            TextRenderer renderer(10);
            ASSERT_TRUE(renderer.add_game_font(narrow_font()));
            EXPECT_TRUE(draw(renderer) == expected);
            // Another screen's text in between.
            Framebuffer other(320, 120);
            renderer.draw_text(other, 0, 0, "Save", 12, 0xFFFFFF);
            EXPECT_TRUE(draw(renderer) == expected);
            EXPECT_EQ(renderer.glyphs_walked(), 0u);
            EXPECT_EQ(renderer.lines_opened(), 0u);
        }
    }
}

// What a drawing keeps about a layout's long marks serves a copy of it too (the message window
// keeps its own), after the layout it was found from is gone: the mark's text is the copy's.
TEST(LongLabel, LongMarkSumsServeACopyOfTheLayout) {
    const std::string text = std::string(6000, 'a') + emphasis('B', 6000);
    TextStyle style = label_style();
    style.wrap_width = 300;
    TextRenderer renderer(10);
    ASSERT_TRUE(renderer.add_game_font(narrow_font()));
    const markup::LaidOutText laid = markup::layout_runs(markup::parse_runs(text), style.colour, {});
    Framebuffer placed(320, 120);
    renderer.render_lines(placed, 4, 20, laid.lines, style, 0, kAll);
    auto original = std::make_unique<markup::CompactLayout>(markup::layout_compact(text, style.colour, {}));
    Framebuffer first(320, 120);
    renderer.render_compact(first, 4, 20, *original, style, 0, kAll);
    EXPECT_TRUE(first.pixels == placed.pixels);
    const markup::CompactLayout copy = *original;
    original.reset();
    Framebuffer later(320, 120);
    renderer.render_compact(later, 4, 20, copy, style, 0, kAll);
    EXPECT_TRUE(later.pixels == placed.pixels);
}

// One emphasis over a text as long as a script: drawing it does not keep its glyphs one by one
// (placing each took tens of bytes a glyph), in its first frame or in the later ones.
TEST(LongLabel, LongMarkDrawKeepsNoGlyphs) {
    constexpr std::size_t kGlyphs = std::size_t{1} << 20;
    const std::string text = std::string(kGlyphs, 'a') + "#." + std::string(kGlyphs, 'b');
    const markup::CompactLayout layout = markup::layout_compact(text, label_style().colour, {});
    ASSERT_EQ(layout.long_marks.size(), 1u);
    struct Shape {
        const char* what;
        std::int32_t wrap_width;
        std::uint32_t window;
    };
    const Shape shapes[] = {
        {"wrapped: stopped below the frame", 300, kAll},
        {"one line: stopped past the right edge", 0, kAll},
        {"stopped at the reveal window's end", 300, 100},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        TextStyle style = label_style();
        style.wrap_width = shape.wrap_width;
        TextRenderer renderer(10);
        ASSERT_TRUE(renderer.add_game_font(narrow_font()));
        Framebuffer frame(320, 120);
        {
            fixtures::HeapMeter meter;
            renderer.render_compact(frame, 4, 20, layout, style, 0, shape.window);
            EXPECT_LT(meter.peak_bytes(), kGlyphs / 4) << "the first frame";
        }
        {
            fixtures::HeapMeter meter;
            renderer.render_compact(frame, 4, 20, layout, style, 0, shape.window);
            EXPECT_LT(meter.peak_bytes(), std::size_t{4} << 10) << "a later frame";
        }
    }
}

// A text of a few glyphs and then a million lines with nothing the host's record takes: empty
// lines (a message of line escapes) or lines of control characters. Past the last glyph that is
// drawn or recorded the drawing stops, recorded or not, with the pixels, result and record of the
// same text with only twenty such lines.
TEST(LongLabel, LinesPastTheLastRecordedGlyphAreNotWalked) {
    struct Case {
        const char* what;
        std::string head;    // the glyphs, perhaps over a few lines
        std::string line;    // each line after them
        std::size_t opened;  // the most lines a drawing opens
    };
    const Case cases[] = {
        // The head's lines and the one after.
        {"one line, then empty ones", "abc", "#N", 2},
        {"lines with glyphs, then empty ones", "ab#Nc#N#Nba#[1A#]", "#N", 5},
        {"nothing but empty lines", "", "#N", 1},
        // Drawn (off the frame) but not recorded: a screenful.
        {"one line, then control characters", "abc", "\x01#N", 10},
        {"nothing but control characters", "", "\x7F\x02#N", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string lines = repeat(c.line, 1'000'000);
        const std::string few = repeat(c.line, 20);
        for (const bool record : {false, true}) {
            TextRenderer renderer(10);
            ASSERT_TRUE(renderer.add_game_font(narrow_font()));
            const auto draw = [&](const std::string& text) {
                const markup::CompactLayout layout = markup::layout_compact(text, label_style().colour, {});
                Framebuffer frame(320, 120);
                if (record) {
                    renderer.begin_layout_frame(320, 120);
                    renderer.set_layout_block("line-0", TextRole::Dialogue);
                }
                const std::int32_t result = renderer.render_compact(frame, 4, 20, layout, label_style(), 0, kAll);
                renderer.clear_layout_block();
                std::string recorded;
                if (auto capture = renderer.take_layout_capture(); capture && !capture->blocks.empty()) recorded = capture->blocks[0].text;
                return std::tuple(frame.pixels, result, recorded);
            };
            const auto whole = draw(c.head + lines);
            EXPECT_LE(renderer.lines_opened(), c.opened) << record;
            const auto short_text = draw(c.head + few);
            EXPECT_EQ(std::get<2>(whole), std::get<2>(short_text)) << record;
            EXPECT_TRUE(std::get<0>(whole) == std::get<0>(short_text)) << record;
            // The glyphs past the window (the result) count those of every line: one a byte of
            // each line before its escape.
            EXPECT_EQ(std::get<1>(whole) - std::get<1>(short_text), static_cast<std::int32_t>((c.line.size() - 2) * (1'000'000 - 20)))
                << record;
        }
    }
}

// At a few MiB: a label shows at most its first thousand glyphs, a line that does not wrap those
// left of the frame's right edge. Its layout takes about its size (a list of glyphs took tens of
// bytes each), and a draw what it shows (placing every glyph of the line took more again).
TEST(LongLabel, LongTextCostsAboutItsSize) {
    constexpr std::size_t kSize = std::size_t{4} << 20;
    struct Case {
        const char* shape;
        std::string text;
        double peak_per_byte;
    };
    const Case cases[] = {
        {"letters", std::string(kSize, 'a'), 2.25},
        {"full-width", [] { std::string s; while (s.size() < kSize) s += "\xE3\x81\x82"; return s; }(), 2.25},
        {"one-letter lines", [] { std::string s; while (s.size() < kSize) s += "a\n"; return s; }(), 2.25},
        {"a ruby a glyph", [] { std::string s; while (s.size() < kSize) s += "a#[1b#]"; return s; }(), 3.0},
    };
    // A label shows its first thousand glyphs; a line of the backlog all of them that fit.
    for (const std::uint32_t window : {1024u, kAll})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shape) + (window == kAll ? ", whole" : ", a label's window"));
        TextRenderer renderer(10);
        ASSERT_TRUE(renderer.add_game_font(narrow_font()));
        Framebuffer frame(640, 480);
        const ReplaceStrings strings;
        const std::uint64_t before = fixtures::HeapMeter::process_live_bytes();
        {
            fixtures::HeapMeter meter;
            renderer.draw_styled_text(frame, 40, 40, c.text, label_style(), strings, 0, window);
            EXPECT_LE(static_cast<double>(meter.peak_bytes()), c.peak_per_byte * static_cast<double>(c.text.size()))
                << "the first draw";
        }
        {
            fixtures::HeapMeter meter;
            renderer.draw_styled_text(frame, 40, 40, c.text, label_style(), strings, 0, window);
            EXPECT_LT(meter.peak_bytes(), std::size_t{4} << 10) << "a later draw";
        }
        // The renderer keeps the text's layout for the next draw, and gives it back when memory
        // runs short.
        renderer.release_caches();
        EXPECT_LT(fixtures::HeapMeter::process_live_bytes(), before + c.text.size() / 8) << "released";
    }
}

}  // namespace
}  // namespace corvale
