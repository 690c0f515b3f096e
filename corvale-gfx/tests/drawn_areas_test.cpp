// Every drawing routine notes what it writes: after each one, every pixel that changed lies in
// an area of the frame's drawn list (the presentation hands the host only those areas).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"

namespace corvale {
namespace {

constexpr std::uint32_t kW = 48;
constexpr std::int32_t kH = 40;

// The edges are half-open: a rectangle at x 0 with width 10 holds columns 0 to 9. The sums are
// done in 64 bits so that an edge near the 32-bit limit cannot wrap.
bool inside(const std::vector<Rect>& rects, std::int64_t x, std::int64_t y) {
    for (const Rect& r : rects)
        if (x >= r.x && y >= r.y && x < std::int64_t{r.x} + r.width && y < std::int64_t{r.y} + r.height) return true;
    return false;
}

// Each case gets its own frame, and a copy of the pixels taken just before the draw is compared
// with the result. The check runs one way only: the list may cover more than what changed, but
// never less.
TEST(DrawnAreas, EveryChangedPixelIsInTheDrawnList) {
    // Sources whose pixels differ from the frame's, a key colour at the first pixel, masks with
    // every kind of value.
    std::vector<std::uint32_t> src(30 * 20);
    std::vector<std::uint8_t> mask(30 * 20);
    // The key colour falls on indices 0, 7, 14 and so on, so keyed draws have pixels to skip as
    // well as pixels to write. Since 37 is odd, i * 37 cut to a byte takes all 256 values within
    // any 256 steps, and the 600 entries run through them more than twice.
    for (std::size_t i = 0; i < src.size(); ++i) {
        src[i] = (i % 7 == 0) ? 0x00FF00FFu : static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFFu;
        mask[i] = static_cast<std::uint8_t>(i * 37);
    }
    using Draw = std::function<void(Framebuffer&)>;
    struct Case {
        const char* name;
        Draw draw;
    };
    // The lambdas hold src and mask by reference, so both must outlive this table. Many positions
    // hang over an edge of the 48 by 40 frame to bring clipping into play: the "fill" case, for
    // example, can reach only columns 40 to 47 and rows 0 to 5.
    const std::vector<Case> cases = {
        {"copy", [&](Framebuffer& fb) { blitter::copy(fb, 5, 6, 1, 2, 20, 10, src, 30); }},
        {"copy past the corner", [&](Framebuffer& fb) { blitter::copy(fb, -7, 33, 0, 0, 30, 20, src, 30); }},
        {"keyed", [&](Framebuffer& fb) { blitter::copy_keyed(fb, 30, 1, 0, 0, 30, 20, src, 30, 0x00FF00FFu); }},
        {"masked", [&](Framebuffer& fb) { blitter::copy_masked(fb, 3, 3, 0, 0, 30, 20, src, 30, mask); }},
        {"fill masked", [&](Framebuffer& fb) { blitter::fill_masked(fb, 9, 12, 0, 0, 30, 20, mask, 30, 1, 2, 3); }},
        {"blend", [&](Framebuffer& fb) { blitter::blend(fb, 2, 20, 0, 0, 30, 20, src, 30, 40); }},
        {"blend keyed", [&](Framebuffer& fb) { blitter::blend_keyed(fb, 10, 10, 0, 0, 30, 20, src, 30, 60); }},
        {"blend masked", [&](Framebuffer& fb) { blitter::blend_masked(fb, 0, 0, 0, 0, 30, 20, src, 30, mask, 70); }},
        {"add", [&](Framebuffer& fb) { blitter::add(fb, 17, 4, 0, 0, 30, 20, src, 30); }},
        {"add masked", [&](Framebuffer& fb) { blitter::add_masked(fb, 17, 4, 0, 0, 30, 20, src, 30, mask, -50); }},
        {"shifted", [&](Framebuffer& fb) { blitter::copy_shifted(fb, 4, 8, 0, 0, 30, 20, src, 30, mask, true, 9, -9, 40, 80); }},
        {"grey", [&](Framebuffer& fb) { blitter::copy_grey(fb, 12, 0, 0, 0, 30, 20, src, 30, std::nullopt, 70, false); }},
        {"tinted grey", [&](Framebuffer& fb) {
             blitter::copy_tinted_grey(fb, 1, 19, 0, 0, 30, 20, src, 30, mask, 50, 10, 20, 30, true);
         }},
        {"soften", [&](Framebuffer& fb) { blitter::soften(fb, 6, 6, 0, 0, 30, 20, src, 30); }},
        {"mix two", [&](Framebuffer& fb) {
             blitter::mix_two(fb, -3, 25, 30, 20, src, 30, src, 30, mask, std::nullopt, 40, 40);
         }},
        {"cross mix", [&](Framebuffer& fb) { blitter::cross_mix(fb, 3, 4, src, 30, 20, 10, src, 30, 60, 50); }},
        {"stretch", [&](Framebuffer& fb) { blitter::stretch(fb, 8, 2, 35, 31, 0, 0, 30, 20, src, 30, mask, true, 100); }},
        {"stretch off the left", [&](Framebuffer& fb) {
             // From x -20 a width of 50 leaves columns 0 to 29 on screen, so the stretch has to
             // start part of the way into its target.
             blitter::stretch(fb, -20, 5, 50, 9, 0, 0, 30, 20, src, 30, std::nullopt, false, 100);
         }},
        {"stretch shifted", [&](Framebuffer& fb) {
             blitter::stretch_shifted(fb, 30, 30, 15, 15, 0, 0, 30, 20, src, 30, std::nullopt, false, 60, 5, 5, 5);
         }},
        {"fill", [](Framebuffer& fb) { fb.fill_rect(40, -3, 20, 9, 0x123456u); }},
        {"add rect", [](Framebuffer& fb) { geo::add_rect(fb, 3, 30, 12, 30, 40, 50, 60, 100); }},
        {"blend rect", [](Framebuffer& fb) { geo::blend_rect(fb, -5, 2, 11, 11, 200, 10, 10, 50); }},
        {"blend rect off range", [](Framebuffer& fb) { geo::blend_rect(fb, 20, 20, 9, 9, 300, -4, 10, 50); }},
        {"ellipse", [](Framebuffer& fb) { geo::blend_ellipse(fb, 40, 5, 12, 8, 250, 250, 0, 80); }},
        {"add ellipse", [](Framebuffer& fb) { geo::add_ellipse(fb, 2, 38, 6, 9, 90, 0, 90, 100); }},
        {"ring", [](Framebuffer& fb) { geo::blend_ring(fb, 24, 20, 15, 12, 24, 20, 6, 5, 9, 200, 9, 90); }},
        {"add ring", [](Framebuffer& fb) { geo::add_ring(fb, 0, 0, 20, 20, 3, 3, 4, 4, 50, 50, 50, 100); }},
        {"line", [](Framebuffer& fb) { geo::blend_line(fb, 47, 0, 20, 60, 255, 0, 0, 100); }},
        {"steep line", [](Framebuffer& fb) { geo::blend_line(fb, 10, 50, 12, -5, 0, 255, 0, 40); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Framebuffer fb(kW, static_cast<std::uint32_t>(kH));
        // The multiplier is odd and there are only 1920 pixels, so every pixel starts with a
        // different 24-bit value. On such a background a draw can hardly leave the whole frame as
        // it was.
        for (std::size_t i = 0; i < fb.pixels.size(); ++i) fb.pixels[i] = static_cast<std::uint32_t>(i * 40503u) & 0xFFFFFFu;
        EXPECT_TRUE(fb.drawn.is_full()) << "a new frame is all news to the host";
        // This has to come after the check for a full list and before the draw. If the list stayed
        // full, the assertion below would stop the test for every case but "cross mix".
        fb.presented();
        const std::vector<std::uint32_t> before = fb.pixels;
        c.draw(fb);
        // Only "cross mix" may mark the whole screen. The std::string makes this a comparison of
        // text, not of pointers. A failed ASSERT leaves the test function, so the cases after it
        // do not run.
        ASSERT_FALSE(fb.drawn.is_full() && c.name != std::string("cross mix")) << "a small draw marks the whole screen";
        int changed = 0;
        for (std::int64_t y = 0; y < kH; ++y)
            for (std::int64_t x = 0; x < kW; ++x) {
                const auto at = static_cast<std::size_t>(y * kW + x);
                // A pixel rewritten with its old value cannot be told from an untouched one, so it
                // is not counted.
                if (fb.pixels[at] == before[at]) continue;
                ++changed;
                // A full list stands for the whole screen, so there are no single areas to search.
                if (!fb.drawn.is_full() && !inside(fb.drawn.rects(), x, y)) {
                    ADD_FAILURE() << "(" << x << ", " << y << ") changed outside the drawn areas";
                    // One stray pixel ends the whole test, which keeps a bad case from reporting
                    // up to 1920 failures.
                    return;
                }
            }
        // Without this, a case clipped away entirely would pass with nothing compared.
        EXPECT_GT(changed, 0) << "the case draws nothing";
    }
}

}  // namespace
}  // namespace corvale
