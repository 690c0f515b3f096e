// Blits and shapes with arbitrary, often hostile, coordinates and source shapes: no access
// outside the frame buffer or a source, and rectangle blits change nothing outside the rectangle
// that their clip reports.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/gfx/picture.hpp"

namespace {

using namespace corvale;

// Traps instead of using assert, so the checks still stop the fuzzer in builds that define NDEBUG.
void check(bool ok) {
    if (!ok) __builtin_trap();
}

// Coordinates mostly near the screen, sometimes anywhere in the 32-bit range.
std::int32_t coordinate(FuzzedDataProvider& in) {
    if (in.ConsumeBool()) return in.ConsumeIntegral<std::int32_t>();
    // The frame buffer is at most 40 pixels a side, so this range covers places inside it, across
    // each edge and wholly outside.
    return in.ConsumeIntegralInRange<std::int32_t>(-80, 80);
}

}  // namespace

// Builds a small frame buffer and source data from the input, runs one drawing operation on them
// and then compares the buffer with a copy taken before. The order of the reads gives each input
// its meaning, so adding or moving one changes what a saved input does.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // 28 has no case label and reaches the default branch. A new operation needs this range
    // widened as well, or it is never picked.
    const auto op = in.ConsumeIntegralInRange<int>(0, 28);
    Framebuffer fb(in.ConsumeIntegralInRange<std::uint32_t>(1, 40), in.ConsumeIntegralInRange<std::uint32_t>(1, 40));
    for (auto& p : fb.pixels) p = in.ConsumeIntegral<std::uint32_t>();
    const Framebuffer before = fb;

    // Stride, pixel count and mask length are drawn independently. The stride can be 0, the source
    // can be empty or end in the middle of a row, and the mask can be shorter than the pixels, so
    // an operation cannot rely on them to agree.
    const auto stride = in.ConsumeIntegralInRange<std::uint32_t>(0, 48);
    std::vector<std::uint32_t> pixels(in.ConsumeIntegralInRange<std::size_t>(0, 2048));
    for (auto& p : pixels) p = in.ConsumeIntegral<std::uint32_t>();
    std::vector<std::uint8_t> mask_bytes(in.ConsumeIntegralInRange<std::size_t>(0, 2048));
    for (auto& m : mask_bytes) m = in.ConsumeIntegral<std::uint8_t>();
    // A view of mask_bytes, which therefore must not be resized from here on.
    const blitter::Mask mask(mask_bytes);
    const blitter::OptionalMask opt_mask = in.ConsumeBool() ? blitter::OptionalMask(mask) : std::nullopt;
    const std::int32_t dx = coordinate(in), dy = coordinate(in), sx = coordinate(in), sy = coordinate(in);
    const std::int32_t w = coordinate(in), h = coordinate(in);
    // Strengths and colours are passed unclamped over the whole 32-bit range, so the operations
    // must cope with negative and huge ones.
    const std::int32_t p1 = in.ConsumeIntegral<std::int32_t>(), p2 = in.ConsumeIntegral<std::int32_t>();
    const std::int32_t r = in.ConsumeIntegral<std::int32_t>(), g = in.ConsumeIntegral<std::int32_t>(),
                       b = in.ConsumeIntegral<std::int32_t>();
    const bool key = in.ConsumeBool();

    // Which source length bounds the clip of the rectangle blits.
    std::optional<std::size_t> clip_len;
    switch (op) {
        case 0: blitter::copy(fb, dx, dy, sx, sy, w, h, pixels, stride); clip_len = pixels.size(); break;
        case 1: blitter::copy_keyed(fb, dx, dy, sx, sy, w, h, pixels, stride, static_cast<std::uint32_t>(r)); clip_len = pixels.size(); break;
        // Pixels and mask are both read for each drawn pixel, so the shorter one bounds the clip:
        // with 2048 pixels and 100 mask bytes, the limit is 100.
        case 2: blitter::copy_masked(fb, dx, dy, sx, sy, w, h, pixels, stride, mask); clip_len = std::min(pixels.size(), mask.size()); break;
        // There is no pixel source here, so the mask alone sets the limit.
        case 3: blitter::fill_masked(fb, dx, dy, sx, sy, w, h, mask, stride, r, g, b); clip_len = mask.size(); break;
        case 4: blitter::blend(fb, dx, dy, sx, sy, w, h, pixels, stride, p1); clip_len = pixels.size(); break;
        case 5: blitter::blend_keyed(fb, dx, dy, sx, sy, w, h, pixels, stride, p1); clip_len = pixels.size(); break;
        case 6: blitter::blend_masked(fb, dx, dy, sx, sy, w, h, pixels, stride, mask, p1); clip_len = std::min(pixels.size(), mask.size()); break;
        case 7: blitter::add(fb, dx, dy, sx, sy, w, h, pixels, stride); clip_len = pixels.size(); break;
        case 8: blitter::add_masked(fb, dx, dy, sx, sy, w, h, pixels, stride, mask, p1); clip_len = std::min(pixels.size(), mask.size()); break;
        case 9:
            // The mask counts towards the limit only when it is passed; otherwise its length must
            // not shrink the expected rectangle.
            blitter::copy_shifted(fb, dx, dy, sx, sy, w, h, pixels, stride, opt_mask, key, r, g, b, p1);
            clip_len = opt_mask ? std::min(pixels.size(), mask.size()) : pixels.size();
            break;
        case 10:
            blitter::copy_grey(fb, dx, dy, sx, sy, w, h, pixels, stride, opt_mask, p1, key);
            clip_len = opt_mask ? std::min(pixels.size(), mask.size()) : pixels.size();
            break;
        case 11:
            blitter::copy_tinted_grey(fb, dx, dy, sx, sy, w, h, pixels, stride, opt_mask, p1, r, g, b, key);
            clip_len = opt_mask ? std::min(pixels.size(), mask.size()) : pixels.size();
            break;
        case 12: blitter::soften(fb, dx, dy, sx, sy, w, h, pixels, stride); clip_len = pixels.size(); break;
        case 13: {
            const auto stride2 = in.ConsumeIntegralInRange<std::uint32_t>(0, 48);
            // The second source is the back half of the same pixels with its own stride, and the
            // second mask starts a third of the way in. The two sources thus differ in length and
            // layout.
            blitter::mix_two(fb, dx, dy, w, h, pixels, stride, blitter::Pixels(pixels).subspan(pixels.size() / 2), stride2,
                             opt_mask, in.ConsumeBool() ? blitter::OptionalMask(mask.subspan(mask.size() / 3)) : std::nullopt, p1, p2);
            break;
        }
        // The key flag has no use of its own in this operation, so it picks a stride of 0 for the
        // second source in some runs.
        case 14: blitter::cross_mix(fb, dx, dy, pixels, stride, sx, sy, blitter::Pixels(pixels).subspan(pixels.size() / 2), key ? 0 : stride / 2, p1, p2); break;
        case 15: blitter::stretch(fb, dx, dy, w, h, sx, sy, coordinate(in), coordinate(in), pixels, stride, opt_mask, key, p1); break;
        case 16: blitter::stretch_shifted(fb, dx, dy, w, h, sx, sy, coordinate(in), coordinate(in), pixels, stride, opt_mask, key, p1, r, g, b); break;
        case 17: geo::add_rect(fb, dx, dy, w, h, r, g, b, p1); break;
        case 18: geo::blend_rect(fb, dx, dy, w, h, r, g, b, p1); break;
        case 19: geo::add_ellipse(fb, dx, dy, w, h, r, g, b, p1); break;
        case 20: geo::blend_ellipse(fb, dx, dy, w, h, r, g, b, p1); break;
        case 21: geo::add_ring(fb, dx, dy, w, h, sx, sy, coordinate(in), coordinate(in), r, g, b, p1); break;
        case 22: geo::blend_ring(fb, dx, dy, w, h, sx, sy, coordinate(in), coordinate(in), r, g, b, p1); break;
        case 23: {
            // A line walks from its start, so starts are kept within reach of the screen.
            auto near = [&](std::int32_t v) { return std::clamp(v, -100000, 100000); };
            // Only the start is limited; the other two coordinates may still be anywhere.
            geo::blend_line(fb, near(dx), near(dy), coordinate(in), coordinate(in), r, g, b, p1);
            break;
        }
        case 24:
        case 25: {
            // The sizes include zero and negative ones, and go past the 40 pixels of the largest
            // frame buffer.
            ShapeSpans spans(in.ConsumeIntegralInRange<std::int32_t>(-4, 96), in.ConsumeIntegralInRange<std::int32_t>(-4, 96));
            if (op == 24)
                spans.build_pie_sector(p1, p2, in.ConsumeIntegral<std::int32_t>());
            else
                spans.build_radar_segment(in.ConsumeIntegralInRange<std::int32_t>(-1, 40), in.ConsumeIntegral<std::int32_t>(),
                                          p1, p2, in.ConsumeIntegral<std::int32_t>());
            spans.draw(fb, r, g, b, in.ConsumeIntegral<std::int32_t>(), dx, dy);
            break;
        }
        case 26: fb.fill_rect(dx, dy, w, h, static_cast<std::uint32_t>(r)); break;
        case 27: {
            const auto scaled = fb.scaled_pixels(in.ConsumeIntegralInRange<std::uint32_t>(0, 64), in.ConsumeIntegralInRange<std::uint32_t>(0, 64));
            // Neither side asked for exceeds 64, so a larger result would mean the requested size
            // was not honoured. A side may also be 0.
            check(scaled.size() <= 64u * 64u);
            break;
        }
        default: {
            // The target can be empty, or larger or smaller than the grabbed area.
            Picture target = picture::blank(in.ConsumeIntegralInRange<std::uint32_t>(0, 48), in.ConsumeIntegralInRange<std::uint32_t>(0, 48));
            picture::grab(target, fb, dx, dy, w, h);
            DirtyRects dirty(static_cast<std::int32_t>(fb.width), fb.height);
            // Stops when the input runs out, since further reads would just repeat the same
            // fallback values.
            for (int i = 0; i < 300 && in.remaining_bytes() > 0; ++i)
                dirty.add(coordinate(in), coordinate(in), coordinate(in), coordinate(in));
            check(dirty.rects().size() <= DirtyRects::kMaxRects);
            // Whatever was added, the kept rectangles must be non-empty and lie within the frame
            // buffer. The sums are taken in 64 bits so that an overflow cannot hide a rectangle
            // that sticks out.
            for (const Rect& rect : dirty.rects())
                check(rect.x >= 0 && rect.y >= 0 && rect.width > 0 && rect.height > 0 &&
                      std::int64_t{rect.x} + rect.width <= fb.signed_width() && std::int64_t{rect.y} + rect.height <= fb.height);
            break;
        }
    }

    check(fb.pixels.size() == before.pixels.size());
    if (clip_len) {
        // clip narrows its arguments in place, so it works on copies of the values that the
        // operation received.
        std::int32_t cx = dx, cy = dy, csx = sx, csy = sy, cw = w, ch = h;
        // If clip reports that nothing is left, the whole frame buffer must be unchanged.
        const bool any = blitter::clip(fb.signed_width(), fb.height, cx, cy, csx, csy, cw, ch, stride, *clip_len);
        for (std::int32_t y = 0; y < fb.height; ++y) {
            for (std::int32_t x = 0; x < fb.signed_width(); ++x) {
                // The far edges are exclusive: cx = 3 and cw = 4 cover x from 3 to 6. Pixels
                // inside may have any value, as the drawn colours are not checked here.
                const bool inside = any && x >= cx && x < cx + cw && y >= cy && y < cy + ch;
                if (!inside) check(fb.pixels[static_cast<std::size_t>(y) * fb.width + x] == before.pixels[static_cast<std::size_t>(y) * fb.width + x]);
            }
        }
    }
    return 0;
}
