// The value bar: pointer to value, knob placement, and what a draw paints and marks.

#include "corvale/ui/slider.hpp"

#include <gtest/gtest.h>

#include "corvale/gfx/framebuffer.hpp"

namespace corvale {
namespace {

// Values 0..10 spread over 200 pixels from x 100, so one value is 20 pixels wide.
Slider horizontal() {
    Slider s;
    s.x = 100;
    s.y = 50;
    s.width = 200;
    s.height = 10;
    s.max = 10;
    s.knob_offset_x = -4;
    s.knob_offset_y = -2;
    return s;
}

// A single colour makes the result independent of which part of the picture a draw copies.
Picture solid(std::uint32_t w, std::uint32_t h, std::uint32_t colour) {
    Picture p = Picture::blank(w, h);
    std::fill(p.pixels.begin(), p.pixels.end(), colour);
    return p;
}

TEST(Slider, ValuesAndKnobPositions) {
    const Slider s = horizontal();
    struct Case {
        std::int32_t px;
        std::int32_t value;
    };
    // (200 - 100) * 10 / 200 = 5. Pointers off either end are held to 0 or the maximum, even at
    // INT32_MAX.
    for (const Case& c : {Case{100, 0}, Case{200, 5}, Case{400, 10}, Case{-50, 0}, Case{INT32_MAX, 10}}) {
        EXPECT_EQ(s.value_at(c.px, 0), c.value) << c.px;
    }
    // x is 100 + 5 * 200 / 10 - 4 = 196 and y is 50 - 2 = 48, with the knob offsets added last.
    EXPECT_EQ(s.knob_position(5), (std::pair<std::int32_t, std::int32_t>{196, 48}));

    Slider v;
    v.vertical = true;
    v.y = 0;
    v.height = 100;
    v.max = 4;
    EXPECT_EQ(v.value_at(0, 0), 4) << "the top is the largest value";
    EXPECT_EQ(v.value_at(0, 100), 0);
    EXPECT_EQ(v.knob_position(4).second, 0);
    EXPECT_EQ(v.knob_position(0).second, 100);

    Slider flat = horizontal();
    flat.width = 0;
    // The pointer is 50 pixels past the start, yet the value expected is 0, not the maximum.
    EXPECT_EQ(flat.value_at(150, 0), 0) << "an empty extent divides by 1";
}

TEST(Slider, SetValueClampsAndForcesTheNextDraw) {
    Slider s = horizontal();
    s.drawn_value = 4;
    s.dragging = true;
    s.set_value(-3);
    EXPECT_EQ(s.value, 0);
    // -1 lies outside the value range, so it cannot equal the value and the next draw repaints
    // even without being forced.
    EXPECT_EQ(s.drawn_value, -1);
    EXPECT_FALSE(s.dragging);
    s.set_value(99);
    EXPECT_EQ(s.value, 10);
}

TEST(Slider, DrawsTheFilledPartAndMarksItsArea) {
    Framebuffer fb(400, 100);
    DirtyRects dirty(400, 100);
    Slider s = horizontal();
    s.value = 5;
    const Picture bar = solid(400, 10, 0x00FF00);
    s.draw(fb, dirty, &bar, nullptr, nullptr, true, false);
    // Value 5 of 10 fills 5 * 200 / 10 = 100 pixels, x 100..199. Row 55 is inside the bar's rows
    // 50..59.
    EXPECT_EQ(fb.pixels[55 * 400 + 100], 0x00FF00u);
    EXPECT_EQ(fb.pixels[55 * 400 + 199], 0x00FF00u);
    EXPECT_EQ(fb.pixels[55 * 400 + 200], 0u) << "half of 200 pixels";
    EXPECT_FALSE(dirty.rects().empty());

    Framebuffer once(400, 100);
    DirtyRects unchanged(400, 100);
    Slider same = s;
    // The drawn value equals the value and the draw is not forced, and both are needed for the
    // draw to be skipped.
    same.drawn_value = 5;
    same.draw(once, unchanged, &bar, nullptr, nullptr, false, false);
    EXPECT_EQ(once.pixels[55 * 400 + 100], 0u) << "nothing changed: no draw";

    Framebuffer tenth(400, 100);
    Slider more = horizontal();
    // With one_more the filled part is (value + 1) / (max + 1), here 1 / 10 of 200 = 20 pixels, so
    // value 0 still shows a piece.
    more.one_more = true;
    more.max = 9;
    more.value = 0;
    more.draw(tenth, dirty, &bar, nullptr, nullptr, true, false);
    EXPECT_EQ(tenth.pixels[55 * 400 + 119], 0x00FF00u);
    EXPECT_EQ(tenth.pixels[55 * 400 + 120], 0u) << "a tenth of the extent";

    Framebuffer dim(400, 100);
    s.draw(dim, dirty, &bar, nullptr, nullptr, true, true);
    EXPECT_EQ(dim.pixels[55 * 400 + 100], 0x007F00u) << "half strength over black";
}

TEST(Slider, AVerticalBarFillsFromTheBottom) {
    Framebuffer fb(20, 120);
    DirtyRects dirty(20, 120);
    Slider s;
    s.vertical = true;
    s.x = 5;
    s.y = 10;
    s.width = 4;
    s.height = 100;
    s.max = 4;
    s.value = 1;
    s.bar_source_y = 0;
    // Each row has its own colour, row + 1 in the red byte, so a pixel tells which source row was
    // copied.
    Picture bar = Picture::blank(4, 100);
    for (std::uint32_t row = 0; row < 100; ++row)
        for (std::uint32_t col = 0; col < 4; ++col) bar.pixels[row * 4 + col] = 0x010000 * (row + 1);
    s.draw(fb, dirty, &bar, nullptr, nullptr, true, false);
    EXPECT_EQ(fb.pixels[84 * 20 + 5], 0u) << "above the filled quarter";
    // A quarter of 100 rows is 25, so the fill covers y 85..109. It takes the picture's rows
    // 75..99, and 0x4C is 76, row 75 plus 1.
    EXPECT_EQ(fb.pixels[85 * 20 + 5], 0x4C0000u) << "the bar's row 75 at the quarter's top";
    EXPECT_EQ(fb.pixels[109 * 20 + 8], 0x640000u) << "its last row at the bottom";

    Slider odd = s;
    odd.one_more = true;
    odd.max = -1;  // out of its limits: must not divide by zero
    // The divisor max + 1 would be 0 here. No pixel is checked; the call only has to return.
    odd.draw(fb, dirty, &bar, nullptr, nullptr, true, false);
}

TEST(Slider, BasePictureRestoresTheOldKnob) {
    Framebuffer fb(400, 100);
    // White differs from the base, knob and key colours, so a restored pixel cannot be mistaken
    // for an untouched one.
    fb.fill_rect(0, 0, 400, 100, 0xFFFFFF);
    DirtyRects dirty(400, 100);
    Slider s = horizontal();
    s.knob_width = 8;
    s.knob_height = 14;
    s.value = 10;
    // The old knob is found from the drawn value: 100 - 4 = 96, so it covers x 96..103 and y
    // 48..61. The new one starts at x 296.
    s.drawn_value = 0;
    const Picture base = solid(400, 100, 0x123456);
    Picture knob = solid(8, 14, 0xABCDEF);
    knob.pixels[0] = 0;  // the key
    s.draw(fb, dirty, nullptr, &knob, &base, false, false);
    EXPECT_EQ(fb.pixels[49 * 400 + 97], 0x123456u) << "the knob at value 0 is restored from the base";
    EXPECT_EQ(fb.pixels[50 * 400 + 297], 0xABCDEFu) << "the knob at the new value";
    EXPECT_EQ(fb.pixels[48 * 400 + 296], 0x123456u) << "its key pixel shows the base";
}

}  // namespace
}  // namespace corvale
