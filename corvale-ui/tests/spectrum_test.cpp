/*
 * Checks a spectrum display: the settings it is built from, how each band's peak mark holds and
 * then falls, and the exact pixels and dirty rectangles a frame leaves. One call both advances the
 * peaks and paints, so peaks, hold counters and fall steps carry over from call to call, and the
 * number and order of calls decide the result. The peak tests use tiny screens and read the state
 * directly, while the pixel tests share a small screen with hand-computed geometry and compare the
 * whole image.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "corvale/gfx/framebuffer.hpp"
#include "corvale/ui/status.hpp"
#include "settings.hpp"

namespace corvale {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(SpectrumDisplay, ReadsItsSettings) {
    const SpectrumDisplay plain = SpectrumDisplay::from_config(16, test::settings({}));
    EXPECT_EQ(plain.band_count, 16);
    EXPECT_EQ(plain.levels, std::vector<std::int32_t>(16, 0));
    EXPECT_EQ(plain.peaks, std::vector<std::int32_t>(16, 0));
    EXPECT_EQ(plain.hold_counters, std::vector<std::int32_t>(16, 0));
    EXPECT_EQ(plain.fall_steps, std::vector<std::int32_t>(16, 0));
    EXPECT_EQ(plain.bar_width, 4);
    EXPECT_EQ(plain.bar_height, 60);
    EXPECT_EQ(plain.print_type, 2);
    EXPECT_EQ(plain.hold_time, 15);
    EXPECT_EQ(plain.fall_growth, 1);
    EXPECT_EQ(plain.x, 0);
    EXPECT_EQ(plain.base_line, 600);
    // With no spectrumNextX the step is the bar width plus 1, here 4 + 1, which leaves a gap of
    // one pixel.
    EXPECT_EQ(plain.step_x, 5);
    EXPECT_EQ(plain.mark_height, 2);
    EXPECT_EQ(plain.bar_percent, 100);
    EXPECT_EQ(plain.mark_percent, 100);
    EXPECT_EQ((std::vector<int>{plain.bar_red, plain.bar_green, plain.bar_blue}), (std::vector<int>{128, 255, 192}));
    EXPECT_EQ((std::vector<int>{plain.mark_red, plain.mark_green, plain.mark_blue}), (std::vector<int>{255, 0, 0}));

    const SpectrumDisplay set = SpectrumDisplay::from_config(
        3, test::settings({{"spectrumSizeX", "0"},
                           {"spectrumSizeY", "-1"},
                           {"spectrumMaxSizeY", "0"},
                           {"spectrumPrintType", "-1"},
                           {"spectrumMaxWaitTime", "3"},
                           {"spectrumMaxGrav", "2"},
                           {"spectrumPrintX", "7"},
                           {"spectrumPrintY", "300"},
                           {"spectrumColorR", "300"},
                           {"spectrumColorG", "-1"},
                           {"spectrumColorB", "256"},
                           {"spectrumPercent", "40"},
                           {"spectrumMaxColorR", "1"},
                           {"spectrumMaxColorG", "2"},
                           {"spectrumMaxColorB", "3"},
                           {"spectrumMaxPercent", "150"}},
                          fixtures::Form::Fxf));
    EXPECT_EQ(set.bar_width, 1);
    EXPECT_EQ(set.step_x, 2);  // the corrected width plus 1
    EXPECT_EQ(set.bar_height, 1);
    EXPECT_EQ(set.mark_height, 1);
    // Sizes below 1 are raised to 1, but the print type is kept as given, even when negative.
    EXPECT_EQ(set.print_type, -1);
    EXPECT_EQ(set.hold_time, 3);
    EXPECT_EQ(set.fall_growth, 2);
    EXPECT_EQ(set.x, 7);
    EXPECT_EQ(set.base_line, 300);
    // Colours keep only their low 8 bits instead of being clamped: 300 - 256 = 44, -1 becomes 255
    // and 256 becomes 0.
    EXPECT_EQ((std::vector<int>{set.bar_red, set.bar_green, set.bar_blue}), (std::vector<int>{44, 255, 0}));
    EXPECT_EQ((std::vector<int>{set.mark_red, set.mark_green, set.mark_blue}), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(set.bar_percent, 40);
    // A percentage above 100 is stored unchanged.
    EXPECT_EQ(set.mark_percent, 150);

    // A step given explicitly may be negative; it is neither raised to 1 nor replaced by the width
    // plus 1.
    EXPECT_EQ(SpectrumDisplay::from_config(2, test::settings({{"spectrumNextX", "-6"}})).step_x, -6);
    // The caller's band count: below 1 makes one band, a huge one is capped.
    const std::pair<std::int32_t, std::size_t> counts[] = {{0, 1}, {-3, 1}, {1, 1}, {256, 256}, {2000000000, 256}};
    for (const auto& [given, bands] : counts) {
        const SpectrumDisplay d = SpectrumDisplay::from_config(given, test::settings({}));
        EXPECT_EQ(d.band_count, static_cast<std::int32_t>(bands)) << given;
        // The per-band vectors must have the same length as band_count, so the cap limits both.
        EXPECT_EQ(d.peaks.size(), bands) << given;
    }
}

TEST(SpectrumDisplay, PeakHoldsThenFallsFasterAndFaster) {
    SpectrumDisplay d = SpectrumDisplay::from_config(1, test::settings({}));
    Framebuffer fb(8, 8);
    std::vector<std::int32_t> seen;
    const std::vector<std::int32_t> eighty{80};
    d.update_and_draw(eighty, fb, fb.dirty);
    seen.push_back(d.peaks[0]);
    for (int frame = 1; frame < 32; ++frame) {
        // An empty list means silence in all bands, so the level drops to 0 at once while the peak
        // stays up.
        d.update_and_draw({}, fb, fb.dirty);
        seen.push_back(d.peaks[0]);
    }
    std::vector<std::int32_t> want(16, 80);  // its own frame and the 15 after it
    // The fall step grows by 1 each frame: 80 - 1 = 79, 79 - 2 = 77, 77 - 3 = 74. After twelve
    // steps the peak is at 2, and the thirteenth would pass the level, so it lands on 0.
    for (std::int32_t p : {79, 77, 74, 70, 65, 59, 52, 44, 35, 25, 14, 2, 0}) want.push_back(p);
    want.resize(32, 0);  // landed on the level, holding again
    EXPECT_EQ(seen, want);
    EXPECT_EQ(d.levels[0], 0);
    // The peak lands in the 29th of 32 frames and the counter starts again at 15. The three frames
    // left bring it to 12.
    EXPECT_EQ(d.hold_counters[0], 15 - (32 - 29));
}

TEST(SpectrumDisplay, LevelsAreClampedAndMissingBandsAreSilent) {
    SpectrumDisplay d = SpectrumDisplay::from_config(3, test::settings({{"spectrumPrintType", "0"}}));
    Framebuffer fb(4, 4);
    const std::vector<std::int32_t> given{150, -5};
    d.update_and_draw(given, fb, fb.dirty);
    // 150 is cut to 100, -5 is raised to 0, and the third band has no entry and counts as 0.
    EXPECT_EQ(d.levels, (std::vector<std::int32_t>{100, 0, 0}));
    EXPECT_EQ(d.peaks, (std::vector<std::int32_t>{100, 0, 0}));
    const std::vector<std::int32_t> more{10, 20, 30, 40, 50};  // entries beyond the bands are ignored
    d.update_and_draw(more, fb, fb.dirty);
    EXPECT_EQ(d.levels, (std::vector<std::int32_t>{10, 20, 30}));
    // Band 0 keeps its peak of 100 while holding, although its level fell to 10. The other peaks
    // rise to a higher level at once.
    EXPECT_EQ(d.peaks, (std::vector<std::int32_t>{100, 20, 30}));
    // Print type 0 draws nothing but still moves the peaks.
    EXPECT_EQ(fb.pixels, std::vector<std::uint32_t>(16, 0));
    EXPECT_TRUE(fb.dirty.rects().empty());
}

// Two bands on a 12 x 12 screen of grey 0x202020: bar 2 wide, level 100 = 8 pixels high, base
// line 10, bars 3 apart from x 1, marks 1 high at 50 percent.
struct SmallScreen {
    SpectrumDisplay display;
    Framebuffer fb{12, 12};
    // Separate from the framebuffer's own dirty list, so a test sees exactly the rectangles passed
    // to this one.
    DirtyRects dirty{12, 12};

    explicit SmallScreen(const char* print_type) {
        display = SpectrumDisplay::from_config(
            2, test::settings({{"spectrumSizeX", "2"},
                               {"spectrumSizeY", "8"},
                               {"spectrumPrintX", "1"},
                               {"spectrumPrintY", "10"},
                               {"spectrumNextX", "3"},
                               {"spectrumMaxSizeY", "1"},
                               {"spectrumMaxPercent", "50"},
                               {"spectrumPrintType", print_type}}));
        // The grey is not black, so a mark blended at 50 percent differs from one merely darkened.
        fb.pixels.assign(fb.pixels.size(), 0x00202020);
    }
    void draw(std::vector<std::int32_t> levels) { display.update_and_draw(levels, fb, dirty); }
};

// Builds the expected 12 x 12 image by filling the boxes in order, later ones on top. Nothing is
// clipped, so a box must lie wholly on the screen.
std::vector<std::uint32_t> paint(std::vector<std::pair<Rect, std::uint32_t>> boxes) {
    std::vector<std::uint32_t> pixels(144, 0x00202020);
    for (const auto& [r, colour] : boxes)
        for (std::int32_t y = r.y; y < r.y + r.height; ++y)
            for (std::int32_t x = r.x; x < r.x + r.width; ++x) pixels[static_cast<std::size_t>(y * 12 + x)] = colour;
    return pixels;
}

// The default bar colour 128, 255, 192 at the default 100 percent, so it replaces the grey without
// mixing.
constexpr std::uint32_t kBar = 0x0080FFC0;
// (255 * 128 + 32 * 128) >> 8 = 143 for red, (32 * 128) >> 8 = 16 for the others.
constexpr std::uint32_t kMark = 0x008F1010;

TEST(SpectrumDisplay, ExactPixelsOfOneFrame) {
    SmallScreen s("2");
    s.draw({50, 100});
    const Rect bar0{1, 6, 2, 4}, bar1{4, 2, 2, 8}, mark0{1, 5, 2, 1}, mark1{4, 1, 2, 1};
    EXPECT_EQ(s.fb.pixels, paint({{bar0, kBar}, {bar1, kBar}, {mark0, kMark}, {mark1, kMark}}));
    // The order is part of the check: the bars of all bands come first, then the marks.
    EXPECT_EQ(s.dirty.rects(), (std::vector<Rect>{bar0, bar1, mark0, mark1}));
}

TEST(SpectrumDisplay, PrintTypes) {
    SmallScreen bars_only("1");
    bars_only.draw({50, 0});
    EXPECT_EQ(bars_only.fb.pixels, paint({{Rect{1, 6, 2, 4}, kBar}}));
    // The band at level 0 adds no rectangle at all, not even an empty one.
    EXPECT_EQ(bars_only.dirty.rects(), (std::vector<Rect>{{1, 6, 2, 4}}));
    // Peaks are tracked although this print type does not draw them.
    EXPECT_EQ(bars_only.display.peaks, (std::vector<std::int32_t>{50, 0}));

    // A level whose bar is under a pixel draws no bar; every band's mark is drawn, a mark at peak
    // 0 directly on the base line.
    SmallScreen marks("2");
    marks.draw({12, 0});  // 12 * 8 / 100 = 0: both marks sit on the base line
    EXPECT_EQ(marks.fb.pixels, paint({{Rect{1, 9, 2, 1}, kMark}, {Rect{4, 9, 2, 1}, kMark}}));
    EXPECT_EQ(marks.dirty.rects(), (std::vector<Rect>{{1, 9, 2, 1}, {4, 9, 2, 1}}));
    EXPECT_EQ(marks.display.peaks, (std::vector<std::int32_t>{12, 0}));

    SmallScreen nothing("0");
    nothing.draw({100, 100});
    EXPECT_EQ(nothing.fb.pixels, paint({}));
    EXPECT_TRUE(nothing.dirty.rects().empty());
}

TEST(SpectrumDisplay, ExtremeSettingsDoNotOverflow) {
    // A peak resting on a silent band grows its fall step every frame; a huge growth (either
    // sign) must saturate, not wrap.
    for (const char* growth : {"2000000000", "-2000000000"}) {
        // The largest bar height and x position put the drawing arithmetic at its limit too, and a
        // hold time of 0 lets the fall step act without a wait.
        SpectrumDisplay d = SpectrumDisplay::from_config(
            1, test::settings({{"spectrumMaxGrav", growth}, {"spectrumMaxWaitTime", "0"},
                               {"spectrumSizeY", std::to_string(kMax)}, {"spectrumPrintX", std::to_string(kMax)}}));
        Framebuffer fb(4, 4);
        for (int frame = 0; frame < 8; ++frame) d.update_and_draw({}, fb, fb.dirty);
        // A negative growth makes the fall step negative, so subtracting it raises the peak. Two
        // steps of 2000000000 already pass the 32-bit maximum of 2147483647. A positive growth
        // would push the peak below the level, which holds it at 0.
        if (growth[0] == '-')
            EXPECT_EQ(d.peaks[0], kMax);  // rises without bound, held at the limit
        else
            EXPECT_EQ(d.peaks[0], 0);
    }
}

}  // namespace
}  // namespace corvale
