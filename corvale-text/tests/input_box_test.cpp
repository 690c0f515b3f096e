#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "corvale/core/encoding.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/text/font.hpp"
#include "corvale/text/input_box.hpp"

namespace corvale {
namespace {

std::string shown(const InputBox& box) { return encoding::decode_with(TextEncoding::ShiftJis, box.text); }

TEST(InputBox, NewBoxes) {
    const InputBox box(2, 0);
    EXPECT_EQ(box.entries.size(), 1u);
    EXPECT_EQ(box.entries[0].byte_limit, 8u);
    EXPECT_EQ(box.entries[0].size, 24);
    EXPECT_EQ(box.box_byte_limit, 256u);
    EXPECT_EQ(box.limit(), 8u);
    EXPECT_TRUE(box.text.empty());
    EXPECT_FALSE(box.active || box.changed || box.confirmed);
    EXPECT_EQ(InputBox(1, 3).entries.size(), 3u);
}

TEST(InputBox, StyleTwoTypesFullWidthWithinTheLimit) {
    InputBox box(2, 1);
    box.type_text("abcde");
    EXPECT_EQ(shown(box), "ａｂｃｄ");
    EXPECT_EQ(box.text.size(), 8u);
    EXPECT_TRUE(box.changed);
    EXPECT_FALSE(box.insert_char(0x82, 0x60));

    box.key(8);
    EXPECT_EQ(shown(box), "ａｂｃ");
    // Half-width katakana and the space become full-width too; a pair typed byte by byte is one
    // character; a backspace drops a pending lead byte.
    box.text.clear();
    box.key(0xB6);  // ｶ
    box.key(' ');
    box.key(0x8A);
    box.key(0xBF);  // 漢 as 8A BF
    EXPECT_EQ(shown(box), "カ　漢");
    box.key(0x82);
    box.key(8);
    EXPECT_FALSE(box.pending_lead);
    EXPECT_EQ(shown(box), "カ　");
    box.key(0xA0);  // 0xA0 counts as ア
    EXPECT_EQ(shown(box), "カ　ア");
    // Bytes without a full-width form and stray bytes are ignored.
    const Bytes before = box.text;
    for (std::uint8_t b : {std::uint8_t{0x80}, std::uint8_t{0xFD}, std::uint8_t{0x1F}}) box.key(b);
    EXPECT_EQ(box.text, before);
}

TEST(InputBox, BackspaceAndEnter) {
    InputBox box(2, 1);
    box.set_text("ab");  // two single bytes
    box.changed = false;
    box.key(127);
    EXPECT_TRUE(box.text.empty());  // removed 2 bytes
    EXPECT_TRUE(box.changed);
    box.set_text("a");
    box.key(8);
    EXPECT_TRUE(box.text.empty());  // a single byte left goes alone
    box.changed = false;
    box.key(8);
    EXPECT_FALSE(box.changed);  // nothing to remove

    box.set_text("漢");
    box.changed = false;
    box.key(13);
    EXPECT_TRUE(box.confirmed);
    EXPECT_FALSE(box.changed);
    EXPECT_EQ(shown(box), "漢");
}

TEST(InputBox, StyleOneTakesSingleBytes) {
    InputBox box(1, 1);
    box.type_text("a#b");
    EXPECT_EQ(shown(box), "ab");
    EXPECT_FALSE(box.insert_char(0, 0xB6));
    EXPECT_FALSE(box.insert_char(0, '#'));
    // A pair reaches the single-byte insertion as its second byte only.
    box.key(0x82);
    box.key('c');
    EXPECT_EQ(shown(box), "abc");
    box.type_text("defghijk");
    EXPECT_EQ(shown(box), "abcdefgh");  // limit 8
    box.key(8);
    EXPECT_EQ(shown(box), "abcdefg");
}

TEST(InputBox, SetTextCutsWholeCharacters) {
    InputBox box(2, 1);
    box.set_text("漢字かなA");  // 9 bytes: the 8th ends a character
    EXPECT_EQ(box.text.size(), 8u);
    EXPECT_EQ(shown(box), "漢字かな");
    box.set_text("A漢字かな");  // a pair starts at the 8th byte
    EXPECT_EQ(box.text.size(), 7u);
    EXPECT_EQ(shown(box), "A漢字か");
    box.pending_lead = 0x82;
    box.set_text("xy");
    EXPECT_FALSE(box.pending_lead);

    InputBox single(1, 1);
    single.set_text("漢字かなA");
    EXPECT_EQ(single.text.size(), 8u);  // exactly the limit, bytes unfiltered
    single.entries[0].byte_limit = 500;
    single.set_text(std::string(300, 'x'));
    EXPECT_EQ(single.text.size(), 256u);  // the box limit
}

TEST(InputBox, DrawsTextAlignedAndTheCursorBox) {
    TextRenderer renderer(24);
    InputBox box(2, 1);
    InputBoxEntry& e = box.entries[0];
    e.x = 10;
    e.y = 5;
    e.alignment = 1;
    e.cursor_colour = Rgb{255, 0, 0};
    box.set_text("あい");
    box.active = true;

    // Entry 100 wide, text 2 x 25 = 50: centred 25 pixels in; the cursor follows the text.
    Framebuffer frame(200, 40);
    box.draw(frame, renderer);
    Framebuffer expected(200, 40);
    TextStyle style;
    style.size = 24;
    style.line_height = 28;
    style.colour = Rgb{255, 255, 255};
    renderer.draw_styled_text(expected, 35, 5, "あい", style, ReplaceStrings{}, 0, 0xFFFFFFFFu);
    expected.fill_rect(85, 5, 3, 24, 0x00FF0000);
    EXPECT_EQ(frame.pixels, expected.pixels);
    EXPECT_EQ(frame.dirty.rects().back(), (Rect{85, 5, 3, 24}));

    // Hidden half of the blink, inactive, disabled or zero-wide: no cursor.
    for (int variant = 0; variant < 4; ++variant) {
        InputBox quiet = box;
        if (variant == 0) quiet.blink_counter = 15;
        if (variant == 1) quiet.active = false;
        if (variant == 2) quiet.entries[0].cursor_enabled = 0;
        if (variant == 3) quiet.entries[0].cursor_width = 0;
        Framebuffer plain(200, 40);
        quiet.draw(plain, renderer);
        EXPECT_EQ(plain.pixels[5 * 200 + 85], 0u) << variant;
        for (const Rect& r : plain.dirty.rects()) EXPECT_NE(r.x, 85) << variant;
    }

    // Right alignment, and a style-1 pitch of half the size.
    InputBox right(1, 1);
    right.entries[0].alignment = 2;
    right.set_text("ab");
    right.active = true;
    Framebuffer frame2(200, 40);
    right.draw(frame2, renderer);
    // Entry 100, text 2 x (12 + 1) = 26: the cursor sits at 100.
    EXPECT_EQ(frame2.pixels[0 * 200 + 100], 0x00FFFFFFu);
    EXPECT_EQ(frame2.pixels[0 * 200 + 99], 0u);
}

// Entry geometry comes from the script: extreme sizes, spacings and positions draw nothing
// useful but must not overflow on the way.
TEST(InputBox, DrawsWithExtremeEntryGeometry) {
    TextRenderer renderer(24);
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    for (std::int32_t value : {kMax, kMin}) {
        for (std::uint8_t style : {1, 2}) {
            InputBox box(style, 1);
            InputBoxEntry& e = box.entries[0];
            e.size = value;
            e.spacing = value;
            e.x = value;
            e.cursor_dx = value;
            e.alignment = 3;
            box.set_text("ab");
            box.active = true;
            Framebuffer frame(64, 32);
            box.draw(frame, renderer);
        }
    }
}

TEST(InputBoxState, CandidateLookup) {
    InputBoxState state;
    EXPECT_EQ(state.look_up_candidates("かんじ"), "かんじ");
    EXPECT_EQ(state.character_count, 3u);
    EXPECT_EQ(state.candidates, std::vector<std::string>{"かんじ"});
    EXPECT_TRUE(state.has_candidates);

    state.conversion_table["かんじ"] = {"漢字", "感じ"};
    state.conversion_table["なし"] = {};
    EXPECT_EQ(state.look_up_candidates("かんじ"), "漢字");
    EXPECT_EQ(state.candidates.size(), 2u);
    EXPECT_FALSE(state.look_up_candidates("なし"));
    EXPECT_FALSE(state.has_candidates);
    EXPECT_EQ(state.text, "なし");
}

}  // namespace
}  // namespace corvale
