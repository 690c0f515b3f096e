// A message may be as long as a script. Its compact layout costs about its own size, draws the
// same pixels and records the same layout as the full list of lines, and a draw costs what the
// frame shows, not what the text holds.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/repeated_text.hpp"
#include "corvale/fixtures/ttf_writer.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/text/font.hpp"
#include "corvale/text/markup.hpp"
#include "drawing_capture.hpp"

namespace corvale {
namespace {

using testing::Drawing;

constexpr std::uint32_t kAll = std::numeric_limits<std::uint32_t>::max();

// Letters all 30 pixels wide at size 30 (1000 units an em, every advance 1000).
Bytes even_font() {
    fixtures::TtfDescription font;
    for (char32_t c : std::u32string(U"abAB")) font.glyphs.push_back({c, 1000, {fixtures::ttf_box(0, 0, 900, 700)}});
    font.glyphs.push_back({U' ', 1000, {}});
    return fixtures::ttf_file(font);
}

TextStyle wrapping_style() {
    TextStyle style;
    style.size = 30;
    style.line_height = 36;
    style.wrap_width = 300;  // ten 30-pixel glyphs a visual line
    style.colour = Rgb{255, 255, 255};
    style.shadow = true;
    return style;
}

Drawing drawn(TextRenderer& renderer, bool record, const auto& draw) {
    return testing::drawn(renderer, "dialogue-0", record, draw);  // four visual lines show
}

TEST(LongText, CompactDrawingMatchesTheListOfLines) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"a short message", "abba, #[2\xE3\x81\x8B\xE3\x81\xAA#]baba"},
        // Bars join within a piece of text; a run of them across the 64 KiB piece boundary.
        {"bars across a piece boundary", fixtures::repeated_text("a", 65534) + fixtures::repeated_text("\xE2\x80\x95", 30) + "b"},
        {"bars in lines", "\xE2\x80\x95\xE2\x80\x95\n\xE2\x80\x95x\xE2\x80\x95\xE2\x80\x95\xE2\x80\x95"},
        // Drawing stops below the frame; the marks over glyphs that show must still be drawn, though
        // they end on a visual line below it.
        // (Ten glyphs a visual line; the fifth, from glyph 40 on, is below the frame.)
        {"ruby over the last shown visual line and the next", std::string(41, 'a') + "#[3bab#]" + std::string(400, 'b')},
        {"emphasis reaching back far from below the frame",
         std::string(135, 'a') + "#." + std::string(100, 'B') + "#]" + std::string(200, 'b')},
        {"short emphasis from below the frame", std::string(45, 'a') + "#.BBBBBBBBBB#]" + std::string(200, 'b')},
        {"a long line stopped within, then another", std::string(60, 'a') + "\nbb"},
        {"words and marks over many visual lines", fixtures::repeated_text("ab #[2AB#]ba ", 400)},
        {"many source lines past the frame", fixtures::repeated_text("ab#[1A#]\n", 5000)},
        {"colours and a symbol", "#Rab#K ba #h " + fixtures::repeated_text("b", 700)},
    };
    for (const Case& c : cases) {
        for (const bool record : {false, true}) {
            for (const std::uint32_t count : {kAll, 39u, 5u}) {
                SCOPED_TRACE(std::string(c.what) + (record ? ", recorded" : "") + ", " + std::to_string(count));
                TextRenderer renderer(24);
                ASSERT_TRUE(renderer.add_game_font(even_font()));
                const markup::LaidOutText full = markup::layout_runs(markup::parse_runs(c.text), Rgb{1, 2, 3}, {});
                const markup::CompactLayout compact = markup::layout_compact(c.text, Rgb{1, 2, 3}, {});
                EXPECT_EQ(compact.glyph_count, full.glyph_count);
                const Drawing expected = drawn(renderer, record, [&](Framebuffer& frame) {
                    return renderer.render_lines(frame, 4, 8, full.lines, wrapping_style(), 0, count);
                });
                const Drawing got = drawn(renderer, record, [&](Framebuffer& frame) {
                    return renderer.render_compact(frame, 4, 8, compact, wrapping_style(), 0, count);
                });
                EXPECT_EQ(got.result, expected.result);
                EXPECT_EQ(got.recorded, expected.recorded);
                EXPECT_EQ(got.clusters, expected.clusters);
                EXPECT_TRUE(got.pixels == expected.pixels);
            }
        }
    }
}

// Replacement strings read back as the glyphs layout_runs gives, however they sit among bars,
// colours, annotations, line ends and long lines, and draw the same.
TEST(LongText, CompactStringsReadAsTheirGlyphs) {
    ReplaceStrings strings;
    const std::string bar = "\xE2\x80\x95";
    const std::string ellipsis = "\xE2\x80\xA6";
    strings.set_user_string(1, bar + "a" + bar + bar);
    strings.set_user_string(2, bar + bar);
    strings.set_user_string(3, "");
    strings.set_user_string(4, "ab");
    strings.set_user_string(5, std::string("a").append(fixtures::repeated_text("\xE3\x81\x82", 48)));  // cut within a character
    strings.set_system_string(1, ellipsis + "B" + ellipsis);
    strings.set_given_name(bar);
    strings.set_family_name("AB");
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"every kind of escape",
         "#1#12#S01#S1#\xE3\x82\xB7\xEF\xBC\x90\xEF\xBC\x91#F#L#\xE5\x90\x8D#\xE5\xA7\x93#\xE8\x8A\xB1"
         "#\xEF\xBC\x91\xEF\xBC\x92#5#0#99#S99"},
        {"bars around strings", bar + "#1" + bar + bar + "#2#2" + bar + "#F#F" + bar + "a#1"},
        {"bars across an empty string", bar + "#3" + bar + "#3#3" + bar + bar},
        {"strings past the table", "a#\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93" "b#S" + std::string("xx")},
        {"colours before strings and lines", "#R#1#K#4#G\n#1#B#S01#\xE8\xB5\xA4#4\n#3a"},
        {"a ruby over a string's glyphs, a string in a ruby", "#4#[2AB#]x#[1#1#]#.#4#]"},
        {"emphasis reaching over strings", "#.ABBAABBA#]" + fixtures::repeated_text("#4", 4) + "#.ABBAABBA#]"},
        {"a long line of strings, then another", fixtures::repeated_text("#4#1", 6000) + "#[3AB#]\n" + fixtures::repeated_text("#F#4", 3000)},
        // Below the frame a drawing goes on only while the host records glyphs.
        {"strings below the frame, then control characters", fixtures::repeated_text("a#N", 60) + "#1#4" + fixtures::repeated_text("\x01#N", 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const markup::LaidOutText full = markup::layout_runs(markup::parse_runs(c.text), Rgb{1, 2, 3}, strings);
        const markup::CompactLayout compact = markup::layout_compact(c.text, Rgb{1, 2, 3}, strings);
        const markup::LaidOutText expanded = compact.expand();
        EXPECT_EQ(compact.glyph_count, full.glyph_count);
        EXPECT_EQ(compact.line_count, full.lines.size());
        ASSERT_EQ(expanded.lines.size(), full.lines.size());
        for (std::size_t i = 0; i < full.lines.size(); ++i) {
            EXPECT_TRUE(expanded.lines[i].glyphs == full.lines[i].glyphs) << "line " << i;
            EXPECT_TRUE(expanded.lines[i].annotations == full.lines[i].annotations) << "line " << i;
        }
        TextRenderer renderer(24);
        ASSERT_TRUE(renderer.add_game_font(even_font()));
        TextStyle one_line = wrapping_style();
        one_line.wrap_width = 0;  // a long line is passed over from the right edge on
        for (const TextStyle& style : {wrapping_style(), one_line}) {
            // (9005: into the next line after a long one.)
            for (const std::uint32_t count : {kAll, 9005u, 4000u, 5u}) {
                for (const bool record : {false, true}) {
                    SCOPED_TRACE(std::to_string(style.wrap_width) + ", " + std::to_string(count) + (record ? ", recorded" : ""));
                    const Drawing expected = drawn(renderer, record, [&](Framebuffer& frame) {
                        return renderer.render_lines(frame, 4, 8, full.lines, style, 0, count);
                    });
                    const Drawing got = drawn(renderer, record, [&](Framebuffer& frame) {
                        return renderer.render_compact(frame, 4, 8, compact, style, 0, count);
                    });
                    EXPECT_EQ(got.result, expected.result);
                    EXPECT_EQ(got.recorded, expected.recorded);
                    EXPECT_EQ(got.clusters, expected.clusters);
                    EXPECT_TRUE(got.pixels == expected.pixels);
                }
            }
        }
    }
}

// A ruby far wider than the frame draws there what a ruby only a little wider draws, centred at
// the same place in a frame large enough to hold it whole: the characters outside the frame are
// passed over, not drawn, and only those.
TEST(LongText, LongMarkDrawsWhatTheFrameShows) {
    // Over the three glyphs "abc" (90 pixels), twenty ruby characters of 13 pixels reach 85
    // pixels before the glyphs and 85 after: at x = 4, from x = -81 to 179, past both edges of a
    // frame 100 wide; 200 pixels further on, wholly inside a frame 400 wide.
    const auto ruby_of = [](std::size_t characters) { return "abc#[3" + std::string(characters, 'b') + "#]"; };
    for (const bool vertical : {false, true}) {
        TextStyle style = wrapping_style();
        style.wrap_width = 0;
        style.vertical = vertical;
        TextRenderer renderer(24);
        ASSERT_TRUE(renderer.add_game_font(even_font()));
        const auto draw = [&](const std::string& text, bool compact, std::int32_t shift) {
            Framebuffer frame(vertical ? 100 : 100 + shift * 2, vertical ? 100 + shift * 2 : 100);
            const std::int32_t x = vertical ? 40 : 4 + shift, y = vertical ? 4 + shift : 40;
            if (compact) {
                renderer.render_compact(frame, x, y, markup::layout_compact(text, Rgb{1, 2, 3}, {}), style, 0, kAll);
            } else {
                renderer.render_lines(frame, x, y, markup::layout_runs(markup::parse_runs(text), Rgb{1, 2, 3}, {}).lines,
                                      style, 0, kAll);
            }
            return frame;
        };
        const Framebuffer whole = draw(ruby_of(20), false, 200);
        ASSERT_FALSE(whole.pixels == draw("abc", false, 200).pixels) << "the ruby shows";
        std::vector<std::uint32_t> shown;
        for (std::size_t row = 0; row < 100; ++row) {
            for (std::size_t column = 0; column < 100; ++column)
                shown.push_back(whole.pixels[(vertical ? row + 200 : row) * whole.width + (vertical ? column : column + 200)]);
        }
        for (const std::size_t more : {0u, 1u, 7u, 1000u, 100000u}) {
            for (const bool compact : {false, true}) {
                SCOPED_TRACE(std::string(vertical ? "vertical, " : "") + std::to_string(more) + " more a side" +
                             (compact ? ", compact" : ""));
                EXPECT_TRUE(draw(ruby_of(20 + 2 * more), compact, 0).pixels == shown);
            }
        }
    }
}

// At a few MiB in the shapes that cost the most a byte: the layout takes about the text's size
// at its peak and keeps about that, and a draw takes what a screenful takes, the second nothing.
TEST(LongText, LayoutAndDrawCostInProportion) {
    constexpr std::size_t kSize = std::size_t{4} << 20;
    struct Case {
        const char* shape;
        std::string text;
        double peak_per_byte;  // layout, temporaries included
    };
    const Case cases[] = {
        {"ASCII, one line", fixtures::repeated_text("a", kSize), 1.5},
        {"full-width, one line", fixtures::repeated_text("\xE3\x81\x82", kSize), 1.5},
        {"one-byte lines", fixtures::repeated_text("a\n", kSize), 1.5},
        {"a ruby a glyph", fixtures::repeated_text("a#[1b#]", kSize), 2.5},
        {"colour changes", fixtures::repeated_text("a#Rb#K", kSize), 2.5},
        // A line break's escape is two bytes of text and one of the layout: taken at its size at
        // once, the layout is not copied to give room back.
        {"line-break escapes", fixtures::repeated_text("#N", kSize), 1.0},
        {"lines of a control character", fixtures::repeated_text("\x01#N", kSize), 1.0},
        // Escapes that write no mark of their own (a colour set back before any glyph needs it,
        // a ruby's count): the layout is smaller than the text and is taken at about its size.
        {"colours and rubies", fixtures::repeated_text("#R\xE6\xBC\xA2#[2\xE3\x81\x8B\xE3\x81\xAA#]#K", kSize), 1.1},
        {"coloured rubies over lines", fixtures::repeated_text("#R\xE6\xBC\xA2\xE5\xAD\x97#[2\xE3\x81\x8B\xE3\x81\xAA#]\n", kSize), 1.2},
        {"colour a line, ruby a glyph", fixtures::repeated_text("#Ra#[1b\n", kSize), 2.0},
        // A replacement string shows many glyphs for the few bytes of its code. (A quarter of the
        // size: each code is a run of its own, slow under the sanitizers.)
        {"user strings", fixtures::repeated_text("#1", kSize / 4), 1.5},
        {"system strings and names", fixtures::repeated_text("#S01#F#\xE5\x90\x8D#\xE8\x8A\xB1", kSize / 4), 2.0},
        {"strings in changing colours", fixtures::repeated_text("#R#1#K#2", kSize / 4), 2.5},
        // One ruby over a glyph, its text all the rest: a mark as long as the text.
        {"one ruby of it all", "a#[1" + fixtures::repeated_text("b", kSize) + "#]", 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        markup::CompactLayout layout;
        {
            fixtures::HeapMeter meter;
            layout = markup::layout_compact(c.text, Rgb{255, 255, 255}, {});
            EXPECT_LE(static_cast<double>(meter.peak_bytes()), c.peak_per_byte * static_cast<double>(c.text.size()));
        }
        EXPECT_LE(layout.stream.capacity(), 2 * c.text.size());
        TextRenderer renderer(24);
        Framebuffer frame(800, 600);
        TextStyle style = wrapping_style();
        style.wrap_width = 700;
        renderer.begin_layout_frame(800, 600);
        renderer.set_layout_block("dialogue-0", TextRole::Dialogue);
        {
            fixtures::HeapMeter meter;
            renderer.render_compact(frame, 10, 10, layout, style, 0, kAll);
            EXPECT_LT(meter.peak_bytes(), std::size_t{2} << 20) << "the first draw";
        }
        renderer.clear_layout_block();
        (void)renderer.take_layout_capture();
        fixtures::HeapMeter meter;
        renderer.render_compact(frame, 10, 10, layout, style, 0, kAll);
        EXPECT_LT(meter.peak_bytes(), std::size_t{4} << 10) << "a later draw";
    }
}

}  // namespace
}  // namespace corvale
