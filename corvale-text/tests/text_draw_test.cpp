#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "corvale/fixtures/ttf_writer.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/text/font.hpp"

namespace corvale {
namespace {

constexpr std::uint32_t kAll = std::numeric_limits<std::uint32_t>::max();

// A font whose letters are all 30 pixels wide at size 30: 1000 units per em, every advance
// 1000, ink from x = 0 so that no letter is narrowed.
Bytes even_font() {
    fixtures::TtfDescription font;
    for (char32_t c : std::u32string(U"abAB")) font.glyphs.push_back({c, 1000, {fixtures::ttf_box(0, 0, 900, 700)}});
    font.glyphs.push_back({U' ', 1000, {}});
    return fixtures::ttf_file(font);
}

struct Drawn {
    std::string text;
    std::vector<GlyphCluster> clusters;
    WritingMode mode = WritingMode::Ltr;
};

// Draws with a layout capture running and returns what was recorded for the host.
Drawn draw_and_record(TextRenderer& renderer, Framebuffer& frame, std::string_view text, const TextStyle& style,
                      std::uint32_t first = 0, std::uint32_t count = kAll, std::int32_t* result = nullptr) {
    renderer.begin_layout_frame(frame.width, static_cast<std::uint32_t>(frame.height));
    renderer.set_layout_block("dialogue-0", TextRole::Dialogue);
    const std::int32_t r = renderer.draw_styled_text(frame, 0, 0, text, style, ReplaceStrings{}, first, count);
    if (result) *result = r;
    renderer.clear_layout_block();
    auto capture = renderer.take_layout_capture();
    Drawn drawn;
    if (capture && !capture->blocks.empty()) {
        drawn.text = capture->blocks[0].text;
        drawn.clusters = capture->blocks[0].clusters;
        drawn.mode = capture->blocks[0].writing_mode;
    }
    return drawn;
}

std::vector<std::pair<int, int>> positions(const Drawn& drawn) {
    std::vector<std::pair<int, int>> out;
    for (const GlyphCluster& c : drawn.clusters) out.emplace_back(static_cast<int>(c.x), static_cast<int>(c.y));
    return out;
}

TextStyle style_of(std::int32_t size, std::int32_t wrap = 0) {
    TextStyle style;
    style.size = size;
    style.line_height = size + 6;
    style.wrap_width = wrap;
    style.colour = Rgb{255, 255, 255};
    return style;
}

TEST(TextDraw, WordsWrapAndTheBreakingSpaceIsDropped) {
    TextRenderer renderer(24);
    ASSERT_TRUE(renderer.add_game_font(even_font()));
    Framebuffer frame(400, 200);

    Drawn drawn = draw_and_record(renderer, frame, "aaa bbb", style_of(30, 100));
    EXPECT_EQ(drawn.text, "aaa bbb");
    EXPECT_EQ(positions(drawn), (std::vector<std::pair<int, int>>{{0, 0}, {30, 0}, {60, 0}, {0, 36}, {30, 36}, {60, 36}}));
    EXPECT_EQ(drawn.clusters[3].s, 4u);  // "bbb" starts after the recorded space

    // A word wider than the line breaks where it overflows.
    drawn = draw_and_record(renderer, frame, "aaaaa", style_of(30, 100));
    EXPECT_EQ(positions(drawn), (std::vector<std::pair<int, int>>{{0, 0}, {30, 0}, {60, 0}, {0, 36}, {30, 36}}));
    EXPECT_EQ(drawn.text, "aaa aa");  // a broken word reads as two words

    // A word that fits a line of its own moves there whole.
    drawn = draw_and_record(renderer, frame, "a bbb", style_of(30, 100));
    EXPECT_EQ(positions(drawn), (std::vector<std::pair<int, int>>{{0, 0}, {30, 0}, {0, 36}, {30, 36}, {60, 36}}));
    EXPECT_EQ(drawn.text, "a bbb");  // the space was laid out before the wrap; nothing is added

    // CJK wraps between any two characters; a full-width space that wraps starts the new line.
    drawn = draw_and_record(renderer, frame, "漢字漢　字", style_of(30, 100));
    EXPECT_EQ(positions(drawn), (std::vector<std::pair<int, int>>{{0, 0}, {30, 0}, {60, 0}, {0, 36}, {30, 36}}));
    EXPECT_EQ(drawn.text, "漢字漢　字");

    // Source lines: a line break in the host text, never a wrap inside an empty line.
    drawn = draw_and_record(renderer, frame, "A\nB", style_of(30, 100));
    EXPECT_EQ(drawn.text, "A\nB");
    ASSERT_EQ(drawn.clusters.size(), 2u);
    EXPECT_EQ(drawn.clusters[0].s, 0u);
    EXPECT_EQ(drawn.clusters[0].e, 1u);
    EXPECT_EQ(drawn.clusters[1].s, 2u);
    EXPECT_EQ(drawn.clusters[1].e, 3u);
    EXPECT_EQ(drawn.clusters[1].y, 36.0f);
    EXPECT_EQ(drawn.clusters[1].w, 30.0f);
    EXPECT_EQ(drawn.clusters[1].h, 30.0f);
    drawn = draw_and_record(renderer, frame, "A\n\nB", style_of(30));
    EXPECT_EQ(drawn.text, "A\nB");
    EXPECT_EQ(drawn.clusters[1].y, 72.0f);
}

TEST(TextDraw, GlyphWindowAndResult) {
    TextRenderer renderer(24);
    ASSERT_TRUE(renderer.add_game_font(even_font()));
    Framebuffer frame(400, 200);
    std::int32_t result = 0;

    Drawn drawn = draw_and_record(renderer, frame, "ab\nAB", style_of(30), 0, 0, &result);
    EXPECT_EQ(result, 4);
    EXPECT_TRUE(drawn.clusters.empty());
    EXPECT_EQ(std::count(frame.pixels.begin(), frame.pixels.end(), 0u), 400 * 200);

    drawn = draw_and_record(renderer, frame, "ab\nAB", style_of(30), 1, 2, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(drawn.text, "b\nA");
    EXPECT_EQ(positions(drawn), (std::vector<std::pair<int, int>>{{30, 0}, {0, 36}}));

    draw_and_record(renderer, frame, "ab\nAB", style_of(30), 0, kAll, &result);
    EXPECT_LT(result, 0);
    draw_and_record(renderer, frame, "ab\nAB", style_of(30), 3, kAll, &result);
    EXPECT_EQ(result, 4 - std::numeric_limits<std::int32_t>::max());
}

// Pixels of a draw against the same glyphs put down by hand with the glyph blit.
TEST(TextDraw, ShadowsOfALineGoUnderItsGlyphs) {
    TextRenderer renderer(24);  // no fonts: built-in glyphs, exact pixels
    TextStyle style = style_of(16);
    style.shadow = true;
    style.shadow_colour = Rgb{0, 0, 255};
    style.spacing = -7;  // glyphs overlap their neighbours' shadows
    Framebuffer drawn(100, 60);
    renderer.draw_styled_text(drawn, 5, 5, "AB", style, ReplaceStrings{}, 0, kAll);

    Framebuffer expected(100, 60);
    const auto a = renderer.rasterize_glyph(U'A', 16);
    const auto b = renderer.rasterize_glyph(U'B', 16);
    const std::int32_t bx = 5 + renderer.glyph_advance(U'A', 16, -7);
    font::blit_glyph(expected, 6, 6, *a, Rgb{0, 0, 255}.word(), std::nullopt);
    font::blit_glyph(expected, bx + 1, 6, *b, Rgb{0, 0, 255}.word(), std::nullopt);
    font::blit_glyph(expected, 5, 5, *a, 0xFFFFFF, std::nullopt);
    font::blit_glyph(expected, bx, 5, *b, 0xFFFFFF, std::nullopt);
    EXPECT_EQ(drawn.pixels, expected.pixels);
}

// A drawing marks its area changed for the presentation: every pixel it wrote must lie in a
// marked rectangle, and the list stays one rectangle a line however many glyphs the line holds
// (long lists turn into "whole screen" and slow every addition).
TEST(TextDraw, ChangedAreaIsOneRectangleALineAndHoldsEveryWrittenPixel) {
    struct Case {
        const char* name;
        std::int32_t x, y;
        const char* text;
        bool shadow;
        std::int32_t wrap;
        std::uint32_t first, count;
        std::size_t lines;  // the most rectangles the drawing may mark
    };
    const Case cases[] = {
        {"three lines with shadows", 4, 2, "abababab\nBABABABA\naabb", true, 0, 0, kAll, 3},
        {"without shadows", 4, 2, "abababab\nBABABABA", false, 0, 0, kAll, 2},
        {"a line wrapped in two", 0, 0, "abababababab", true, 200, 0, kAll, 1},
        {"partly above and left of the screen", -40, -20, "abab\nabab", true, 0, 0, kAll, 2},
        {"running off the right and bottom", 300, 170, "ababab\nab", true, 0, 0, kAll, 2},
        {"a window of one line's glyphs", 4, 2, "abab\nabab\nabab", true, 0, 4, 4, 1},
        {"wholly off the screen, near the 32-bit limits", 2147483600, 2147483600, "abab", true, 0, 0, kAll, 0},
    };
    TextRenderer renderer(24);
    ASSERT_TRUE(renderer.add_game_font(even_font()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Framebuffer frame(320, 200);
        std::fill(frame.pixels.begin(), frame.pixels.end(), 0x102030u);
        frame.dirty.clear();
        TextStyle style = style_of(30, c.wrap);
        style.shadow = c.shadow;
        style.shadow_colour = Rgb{0, 0, 255};
        renderer.draw_styled_text(frame, c.x, c.y, c.text, style, ReplaceStrings{}, c.first, c.count);
        ASSERT_FALSE(frame.dirty.is_full());
        EXPECT_LE(frame.dirty.rects().size(), c.lines);
        std::size_t written = 0;
        for (std::int32_t y = 0; y < frame.height; ++y) {
            for (std::int32_t x = 0; x < frame.signed_width(); ++x) {
                if (frame.pixels[static_cast<std::size_t>(y) * frame.width + static_cast<std::size_t>(x)] == 0x102030u)
                    continue;
                ++written;
                const bool marked = std::any_of(frame.dirty.rects().begin(), frame.dirty.rects().end(), [&](const Rect& r) {
                    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
                });
                ASSERT_TRUE(marked) << "pixel (" << x << ", " << y << ") written outside the marked areas";
            }
        }
        EXPECT_EQ(written > 0, c.lines > 0);
    }
}

TEST(TextDraw, RubyAndEmphasisPlacement) {
    TextRenderer renderer(24);
    TextStyle style = style_of(30);
    Framebuffer drawn(200, 100);
    renderer.draw_styled_text(drawn, 10, 40, "漢字#[2かな#]", style, ReplaceStrings{}, 0, kAll);

    // Ruby at 12 pixels (40 % of 30) with a pitch of 13, centred over the 60-pixel base:
    // (60 - 2 * 13) / 2 = 17 pixels in, 12 pixels above the line.
    Framebuffer expected(200, 100);
    font::blit_glyph(expected, 10, 40, *renderer.rasterize_glyph(U'漢', 30), 0xFFFFFF, std::nullopt);
    font::blit_glyph(expected, 40, 40, *renderer.rasterize_glyph(U'字', 30), 0xFFFFFF, std::nullopt);
    font::blit_glyph(expected, 27, 28, *renderer.rasterize_glyph(U'か', 12), 0xFFFFFF, std::nullopt);
    font::blit_glyph(expected, 40, 28, *renderer.rasterize_glyph(U'な', 12), 0xFFFFFF, std::nullopt);
    EXPECT_EQ(drawn.pixels, expected.pixels);

    // Emphasis: one mark per glyph, each centred in its glyph's step: (30 - 12) / 2 = 9.
    Framebuffer marked(200, 100);
    renderer.draw_styled_text(marked, 10, 40, "漢字#.・・#]", style, ReplaceStrings{}, 0, kAll);
    Framebuffer expected_marks(200, 100);
    font::blit_glyph(expected_marks, 10, 40, *renderer.rasterize_glyph(U'漢', 30), 0xFFFFFF, std::nullopt);
    font::blit_glyph(expected_marks, 40, 40, *renderer.rasterize_glyph(U'字', 30), 0xFFFFFF, std::nullopt);
    font::blit_glyph(expected_marks, 19, 28, *renderer.rasterize_glyph(U'・', 12), 0xFFFFFF, std::nullopt);
    font::blit_glyph(expected_marks, 49, 28, *renderer.rasterize_glyph(U'・', 12), 0xFFFFFF, std::nullopt);
    EXPECT_EQ(marked.pixels, expected_marks.pixels);

    // Turned off, or with the annotated glyphs outside the window, no annotation is drawn.
    style.no_annotations = true;
    Framebuffer bare(200, 100);
    renderer.draw_styled_text(bare, 10, 40, "漢字#[2かな#]", style, ReplaceStrings{}, 0, kAll);
    Framebuffer glyphs_only(200, 100);
    font::blit_glyph(glyphs_only, 10, 40, *renderer.rasterize_glyph(U'漢', 30), 0xFFFFFF, std::nullopt);
    font::blit_glyph(glyphs_only, 40, 40, *renderer.rasterize_glyph(U'字', 30), 0xFFFFFF, std::nullopt);
    EXPECT_EQ(bare.pixels, glyphs_only.pixels);
    style.no_annotations = false;
    Framebuffer hidden(200, 100);
    renderer.draw_styled_text(hidden, 10, 40, "漢字#[2かな#]あ", style, ReplaceStrings{}, 2, kAll);
    Framebuffer last_only(200, 100);
    font::blit_glyph(last_only, 70, 40, *renderer.rasterize_glyph(U'あ', 30), 0xFFFFFF, std::nullopt);
    EXPECT_EQ(hidden.pixels, last_only.pixels);
}

TEST(TextDraw, VerticalColumnsRunRightToLeft) {
    TextRenderer renderer(24);
    ASSERT_TRUE(renderer.add_game_font(even_font()));
    Framebuffer frame(400, 400);
    TextStyle style = style_of(30, 50);  // the wrap width is ignored
    style.vertical = true;
    style.spacing = 2;
    renderer.begin_layout_frame(400, 400);
    renderer.set_layout_block("dialogue-0", TextRole::Dialogue);
    renderer.draw_styled_text(frame, 300, 10, "abab\nAB", style, ReplaceStrings{}, 0, kAll);
    auto capture = renderer.take_layout_capture();
    ASSERT_TRUE(capture);
    ASSERT_EQ(capture->blocks.size(), 1u);
    const LayoutBlock& block = capture->blocks[0];
    EXPECT_EQ(block.writing_mode, WritingMode::VerticalRl);
    std::vector<std::pair<int, int>> at;
    for (const GlyphCluster& c : block.clusters) at.emplace_back(static_cast<int>(c.x), static_cast<int>(c.y));
    EXPECT_EQ(at, (std::vector<std::pair<int, int>>{{300, 10}, {300, 42}, {300, 74}, {300, 106}, {264, 10}, {264, 42}}));
    EXPECT_EQ(block.clusters[0].w, 30.0f);
    EXPECT_EQ(block.clusters[0].h, 32.0f);
}

TEST(TextDraw, EnlargedTextShrinksToFit) {
    TextRenderer renderer(24);
    ASSERT_TRUE(renderer.add_game_font(even_font()));
    Framebuffer frame(800, 400);
    TextStyle style = style_of(20);
    style.line_height = 24;
    style.fit_height = 20;

    struct Case {
        float scale;
        float second_line_y;
        float glyph_height;
    };
    // 1.2 tries 1.2, 1.104 and 1.01568 before 1.0 fits (size 20, line height 24); 2.0 never
    // fits and ends at 2 x 0.92^8 = 1.0264 (size 21, line height 25).
    const std::vector<Case> cases = {{1.2f, 24, 20}, {2.0f, 25, 21}};
    for (const Case& c : cases) {
        renderer.set_text_scale(c.scale);
        const Drawn drawn = draw_and_record(renderer, frame, "ab\nab", style);
        ASSERT_EQ(drawn.clusters.size(), 4u);
        EXPECT_EQ(drawn.clusters[2].y, c.second_line_y) << c.scale;
        EXPECT_EQ(drawn.clusters[0].h, c.glyph_height) << c.scale;
    }
    // Without a fit height the scale applies as it is: 20 x 1.2 = 24, line height 28.8 -> 29.
    renderer.set_text_scale(1.2f);
    style.fit_height = 0;
    const Drawn drawn = draw_and_record(renderer, frame, "ab\nab", style);
    EXPECT_EQ(drawn.clusters[2].y, 29.0f);
    EXPECT_EQ(drawn.clusters[0].h, 24.0f);
    EXPECT_EQ(renderer.text_scale(), 1.2f);
}

TEST(TextDraw, SizesOfTheTwoEntryPoints) {
    TextRenderer renderer(30);
    ASSERT_TRUE(renderer.add_game_font(even_font()));
    Framebuffer frame(400, 100);
    renderer.begin_layout_frame(400, 100);
    renderer.set_layout_block("a", TextRole::Ui);
    renderer.draw_text(frame, 0, 0, "a", 0, 0xFFFFFF);
    renderer.set_layout_block("b", TextRole::Ui);
    renderer.draw_styled_text(frame, 0, 0, "a", TextStyle{}, ReplaceStrings{}, 0, kAll);
    const auto capture = renderer.take_layout_capture();
    ASSERT_TRUE(capture);
    ASSERT_EQ(capture->blocks.size(), 2u);
    EXPECT_EQ(capture->blocks[0].clusters[0].h, 6.0f);   // draw_text clamps 0 up to 6
    EXPECT_EQ(capture->blocks[1].clusters[0].h, 30.0f);  // a style's 0 is the default size
}

TEST(TextDraw, SpecialGlyphShapes) {
    TextRenderer renderer(24);
    Framebuffer frame(100, 30);
    renderer.draw_styled_text(frame, 0, 0, "――――", style_of(20), ReplaceStrings{}, 0, kAll);
    // Thickness 1 at row 10; the bar starts 2 pixels in and ends 2 pixels short: one line.
    for (std::int32_t y = 0; y < 20; ++y) {
        for (std::int32_t x = 0; x < 80; ++x) {
            const bool ink = y == 10 && x >= 2 && x < 78;
            ASSERT_EQ(frame.pixels[y * 100 + x] != 0, ink) << x << "," << y;
        }
    }
    // Symbols and the ellipsis (no fonts) are their patterns scaled to the cell.
    Framebuffer heart(20, 10);
    renderer.draw_styled_text(heart, 0, 0, "#h…", style_of(8), ReplaceStrings{}, 0, kAll);
    const std::vector<std::uint8_t> heart_rows = {0x00, 0x66, 0xFF, 0xFF, 0xFF, 0x7E, 0x3C, 0x18};
    const std::vector<std::uint8_t> dots_rows = {0x00, 0x00, 0x00, 0xDB, 0xDB, 0x00, 0x00, 0x00};
    for (std::int32_t y = 0; y < 8; ++y) {
        std::uint8_t h = 0, d = 0;
        for (std::int32_t x = 0; x < 8; ++x) {
            if (heart.pixels[y * 20 + x]) h |= 0x80 >> x;
            if (heart.pixels[y * 20 + 8 + x]) d |= 0x80 >> x;
        }
        EXPECT_EQ(h, heart_rows[y]) << y;
        EXPECT_EQ(d, dots_rows[y]) << y;
    }
}

}  // namespace
}  // namespace corvale

namespace corvale {
namespace {

TEST(TextDraw, MarkupColoursNamesAndFade) {
    TextRenderer renderer(24);
    ReplaceStrings strings;
    strings.set_family_name("AB");
    TextStyle style = style_of(16);
    style.colour = Rgb{0, 255, 0};
    Framebuffer drawn(200, 40);
    renderer.draw_styled_text(drawn, 0, 0, "#L#RA", style, strings, 0, kAll);

    Framebuffer expected(200, 40);
    const std::int32_t half = renderer.glyph_advance(U'A', 16, 0);
    font::blit_glyph(expected, 0, 0, *renderer.rasterize_glyph(U'A', 16), Rgb{0, 255, 0}.word(), std::nullopt);
    font::blit_glyph(expected, half, 0, *renderer.rasterize_glyph(U'B', 16), Rgb{0, 255, 0}.word(), std::nullopt);
    font::blit_glyph(expected, 2 * half, 0, *renderer.rasterize_glyph(U'A', 16), Rgb{255, 0, 0}.word(), std::nullopt);
    EXPECT_EQ(drawn.pixels, expected.pixels);

    // The reveal fade reaches every blit of the draw.
    style.reveal_fade = RevealFade{4, 12};
    Framebuffer faded(200, 40);
    renderer.draw_styled_text(faded, 0, 0, "#L#RA", style, strings, 0, kAll);
    Framebuffer expected_faded(200, 40);
    font::blit_glyph(expected_faded, 0, 0, *renderer.rasterize_glyph(U'A', 16), Rgb{0, 255, 0}.word(), style.reveal_fade);
    font::blit_glyph(expected_faded, half, 0, *renderer.rasterize_glyph(U'B', 16), Rgb{0, 255, 0}.word(), style.reveal_fade);
    font::blit_glyph(expected_faded, 2 * half, 0, *renderer.rasterize_glyph(U'A', 16), Rgb{255, 0, 0}.word(), style.reveal_fade);
    EXPECT_EQ(faded.pixels, expected_faded.pixels);
    EXPECT_NE(faded.pixels, drawn.pixels);
}

}  // namespace
}  // namespace corvale

namespace corvale {
namespace {

// A message with markup drawn as the message screen draws it, then published and copied as the
// host sees it.
TEST(TextDraw, FixtureMessageLayoutJson) {
    TextRenderer renderer(24);
    ASSERT_TRUE(renderer.add_game_font(even_font()));
    Framebuffer frame(800, 600);
    TextStyle style = style_of(30, 100);
    style.shadow = true;

    renderer.begin_layout_frame(800, 600);
    renderer.set_layout_block("speaker-0", TextRole::Speaker);
    renderer.draw_styled_text(frame, 40, 360, "#LB", style, ReplaceStrings{}, 0, kAll);
    renderer.set_layout_block("dialogue-0", TextRole::Dialogue);
    const std::int32_t hidden = renderer.draw_styled_text(frame, 40, 400, "#Rab A#[1x#]\n#KBa", style,
                                                          ReplaceStrings{}, 0, 5);
    renderer.clear_layout_block();
    EXPECT_EQ(hidden, 1);
    auto capture = renderer.take_layout_capture();
    ASSERT_TRUE(capture);
    renderer.layout_snapshot()->publish(std::move(*capture));

    std::vector<std::uint8_t> buffer(2048);
    std::uint64_t sequence = 0;
    const std::int32_t length = renderer.layout_snapshot()->copy_json(&sequence, buffer.data(), buffer.size());
    ASSERT_GT(length, 0);
    EXPECT_EQ(sequence, 1u);
    // The family-name placeholder has no glyphs in the test font but is still text; the
    // dialogue's last glyph lies outside the window of 5 and is not recorded.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(length)),
              "{\"schema\":1,\"sequence\":1,\"canvas_width\":800,\"canvas_height\":600,\"blocks\":["
              "{\"block_id\":\"speaker-0\",\"role\":\"speaker\",\"writing_mode\":\"ltr\","
              "\"utf8_text\":\"《◆姓》B\",\"clusters\":["
              "{\"s\":0,\"e\":3,\"x\":40.0,\"y\":360.0,\"w\":30.0,\"h\":30.0},"
              "{\"s\":3,\"e\":6,\"x\":70.0,\"y\":360.0,\"w\":30.0,\"h\":30.0},"
              "{\"s\":6,\"e\":9,\"x\":100.0,\"y\":360.0,\"w\":30.0,\"h\":30.0},"
              "{\"s\":9,\"e\":12,\"x\":40.0,\"y\":396.0,\"w\":30.0,\"h\":30.0},"
              "{\"s\":12,\"e\":13,\"x\":70.0,\"y\":396.0,\"w\":30.0,\"h\":30.0}]},"
              "{\"block_id\":\"dialogue-0\",\"role\":\"dialogue\",\"writing_mode\":\"ltr\","
              "\"utf8_text\":\"ab A\\nB\",\"clusters\":["
              "{\"s\":0,\"e\":1,\"x\":40.0,\"y\":400.0,\"w\":30.0,\"h\":30.0},"
              "{\"s\":1,\"e\":2,\"x\":70.0,\"y\":400.0,\"w\":30.0,\"h\":30.0},"
              "{\"s\":2,\"e\":3,\"x\":100.0,\"y\":400.0,\"w\":30.0,\"h\":30.0},"
              "{\"s\":3,\"e\":4,\"x\":40.0,\"y\":436.0,\"w\":30.0,\"h\":30.0},"
              "{\"s\":5,\"e\":6,\"x\":40.0,\"y\":472.0,\"w\":30.0,\"h\":30.0}]}]}");
}

}  // namespace
}  // namespace corvale
