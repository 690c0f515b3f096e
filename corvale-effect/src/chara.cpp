// Character-picture kinds: one layer's picture drawn at a percent, clipped, colour-shifted,
// shaken or blurred. Built here: 8 (still picture at a percent), 9 (eased percent, clip and colour
// offset), 52 (plain picture; the stack's base put draws it), 125 (box blur), 132 (random shake)
// and the blit kinds 40 (cross-fade into a second picture), 61 (move, fade, resize and colour in
// four stages), 90 (colour flash), 99 (colour offset), 124 (greyscale), 127 (tinted greyscale)
// and 131 (additive). The row kinds are in chara_rows.cpp, the per-pixel kinds in
// chara_pixels.cpp.

#include "chara.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/framebuffer.hpp"

namespace corvale::fx::chara {

namespace {

// Draws the layer's picture at the fixed percent in params[1]. The percent is clamped here too,
// because a value outside 0..100 can stand in the parameters. Transparency is asked for only when
// the layer is not a background. A null picture from frame_of draws nothing, as in the other draws
// below.
void draw_percent(Framebuffer& fb, EffectStack& stack, std::size_t index) {
    const Frame f = frame_of(stack, index);
    if (f.picture == nullptr) return;
    const EffectLayer& layer = stack.layers[index];
    stack::draw_picture_percent(fb, *f.picture, f.x, f.y, f.sx, f.sy, f.w, f.h, layer.background == 0,
                                std::clamp(layer.params[1], 0, 100));
}

// Kind 9 works in three steps: it eases the percent, optionally narrows the frame to an eased clip
// box, then draws either with an eased colour offset or plainly. The clip edits the local Frame,
// so both ways of drawing see the narrowed box.
void draw_eased(Framebuffer& fb, EffectStack& stack, std::size_t index) {
    Frame f = frame_of(stack, index);
    if (f.picture == nullptr) return;
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const std::int32_t percent = std::clamp(ease_layer(layer, p[2], p[1], p[4], p[3]), 0, 100);
    // p[5] switches the clip on. Its x, y, width and height ease between p[6..9] and p[10..13],
    // sharing the timing values p[3] and p[4] with the percent.
    if (p[5] != 0) {
        const std::int64_t cx = ease_layer(layer, p[10], p[6], p[4], p[3]);
        const std::int64_t cy = ease_layer(layer, p[11], p[7], p[4], p[3]);
        const std::int64_t cw = ease_layer(layer, p[12], p[8], p[4], p[3]);
        const std::int64_t ch = ease_layer(layer, p[13], p[9], p[4], p[3]);
        // The clip is intersected with the picture's own box in 64 bits, so adding a position and
        // a size cannot overflow. A frame at x 100, 200 wide, with a clip at 150, 100 wide, gives
        // nx 150 and nw = min(250, 300) - 150 = 100.
        const std::int64_t nx = std::max<std::int64_t>(f.x, cx), ny = std::max<std::int64_t>(f.y, cy);
        const std::int64_t nw = std::max<std::int64_t>(std::min<std::int64_t>(cx + cw, std::int64_t{f.x} + f.w) - nx, 0);
        const std::int64_t nh = std::max<std::int64_t>(std::min<std::int64_t>(cy + ch, std::int64_t{f.y} + f.h) - ny, 0);
        // A clip that misses the picture, or has no width or height, leaves nothing to draw.
        if (nw < 1 || nh < 1) return;
        // The source corner moves by as much as the screen corner, so the clip uncovers the
        // picture instead of sliding it: for the box above sx grows by 150 - 100 = 50. This must
        // come before f.x and f.y are replaced, since it needs their old values.
        f.sx = clamp32(std::int64_t{f.sx} + nx - f.x);
        f.sy = clamp32(std::int64_t{f.sy} + ny - f.y);
        f.x = clamp32(nx);
        f.y = clamp32(ny);
        f.w = clamp32(nw);
        f.h = clamp32(nh);
    }
    // p[14] switches on the colour offset, which eases between p[15..17] and p[18..20] on its own
    // timing values p[21] and p[22].
    if (p[14] != 0) {
        const std::int32_t r = ease_layer(layer, p[18], p[15], p[22], p[21]);
        const std::int32_t g = ease_layer(layer, p[19], p[16], p[22], p[21]);
        const std::int32_t b = ease_layer(layer, p[20], p[17], p[22], p[21]);
        blitter::copy_shifted(fb, f.x, f.y, f.sx, f.sy, f.w, f.h, blitter::pixels_of(*f.picture), f.picture->width,
                              blitter::mask_of(*f.picture), true, r, g, b, percent);
        return;
    }
    stack::draw_picture_percent(fb, *f.picture, f.x, f.y, f.sx, f.sy, f.w, f.h, f.transparent && layer.background == 0,
                                percent);
}

// Kind 132 glides from the offset in p[22], p[23] to the one in p[24], p[25] as p[20] counts up to
// p[21]. calc keeps those six values, so drawing changes no state and can be repeated within a
// frame.
void draw_shake(Framebuffer& fb, EffectStack& stack, std::size_t index) {
    const Frame f = frame_of(stack, index);
    if (f.picture == nullptr) return;
    const auto& p = stack.layers[index].params;
    // A restored layer can hold a length of 0 or less; the easing is given at least one frame.
    const std::int32_t total = std::max(p[21], 1);
    const std::int64_t ox = stack::ease(p[20], total, p[22], p[24], p[7], p[6], 100);
    const std::int64_t oy = stack::ease(p[20], total, p[23], p[25], p[7], p[6], 100);
    stack::draw_picture_percent(fb, *f.picture, clamp32(f.x + ox), clamp32(f.y + oy), f.sx, f.sy, f.w, f.h,
                                f.transparent, 100);
}

// The blur window limits, applied at setup and again at every draw: a saved layer brings its
// parameters back without passing through setup.
void limit_blur(std::int32_t& width, std::int32_t& height) {
    // The width is limited first: it is then at least 1, so the division below is defined, and at
    // most 256, so 256 / width is at least 1 and the clamp's bounds stay in order.
    width = std::clamp(width, 1, 256);
    // The product of the two sizes is held to 256, and the width wins: 100 x 50 becomes 100 x 2,
    // as 256 / 100 is 2, while 8 x 8 is kept because 256 / 8 allows a height of 32.
    height = std::clamp(height, 1, 256 / width);
}

void draw_blur_kind(Framebuffer& fb, EffectStack& stack, std::size_t index) {
    const Frame f = frame_of(stack, index);
    if (f.picture == nullptr) return;
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    // These are local copies, so limiting them leaves the layer's parameters as they were.
    std::int32_t bw = p[1], bh = p[2];
    limit_blur(bw, bh);
    const std::int32_t strength = std::clamp(ease_layer(layer, p[4], p[3], p[6], p[5]), 0, 100);
    // The eased strength scales the window itself and is not an opacity. At strength 50 an 8 x 8
    // window becomes 4 x 4; at 10 both sizes truncate to 0, and draw_blurred then puts the plain
    // picture.
    draw_blurred(fb, *f.picture, f.x, f.y, f.sx, f.sy, f.w, f.h, strength * bw / 100, strength * bh / 100,
                 f.transparent);
}

// A stage of kind 61: the layer's count eased over the stage's own frame count.
std::int32_t ease_stage(const EffectLayer& layer, std::int32_t from, std::int32_t to, std::int32_t frames,
                        std::int32_t period, std::int32_t mode) {
    // A stage length below 1 is raised to 1. The count is the layer's own, so stages of different
    // lengths start together and finish at different times.
    return stack::ease(layer.count, std::max(frames, 1), from, to, period, mode, 100);
}

// Kind 40 mixes the layer's picture with the one in slot p[1]. Both have to exist: with either one
// absent nothing is drawn, not even the other picture.
void draw_cross(Framebuffer& fb, EffectStack& stack, std::size_t index) {
    const Frame f = frame_of(stack, index);
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const Picture* second = stack.slot(p[1]);
    if (f.picture == nullptr || second == nullptr) return;
    // overall is the opacity of the mixed result and fade is the first picture's part of it; the
    // second picture gets the remaining 100 - fade. With overall 80 and fade 25 the two shares are
    // 20 and 60. Each share is truncated by itself, so they can add up to one less than overall:
    // 50 and 33 give 16 and 33.
    const std::int64_t overall = std::clamp(ease_layer(layer, p[3], p[2], p[7], p[6]), 0, 100);
    const std::int64_t fade = std::clamp(ease_layer(layer, 100, 0, p[5], p[4]), 0, 100);
    blitter::mix_two(fb, f.x, f.y, f.w, f.h, blitter::pixels_of(*f.picture), f.picture->width,
                     blitter::pixels_of(*second), second->width, blitter::mask_of(*f.picture), blitter::mask_of(*second),
                     static_cast<std::int32_t>(fade * overall / 100), static_cast<std::int32_t>((100 - fade) * overall / 100));
}

// Kind 61 runs four independent easings from the same layer count: position with its length in
// p[4], percent in p[14], size in p[20] and colour in p[28]. Each has its own mode and period
// right after its length.
void draw_stages(Framebuffer& fb, EffectStack& stack, std::size_t index) {
    const Frame f = frame_of(stack, index);
    if (f.picture == nullptr) return;
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const std::int64_t ox = ease_stage(layer, p[7], p[9], p[4], p[6], p[5]);
    const std::int64_t oy = ease_stage(layer, p[8], p[10], p[4], p[6], p[5]);
    const std::int32_t percent = std::clamp(ease_stage(layer, p[12], p[11], p[14], p[16], p[15]), 0, 100);
    // Sizes are percents of the frame's width and height, handled in 64 bits until the clamp. Half
    // size turns a width of 200 into 100.
    const std::int64_t sw = ease_stage(layer, p[25], p[23], p[20], p[22], p[21]);
    const std::int64_t sh = ease_stage(layer, p[26], p[24], p[20], p[22], p[21]);
    // The inner limit keeps the percent at 1 or more, and the outer one keeps the result at one
    // pixel or more: 1 percent of 64 truncates to 0 and is raised to 1. The stretch therefore gets
    // a positive target size even for a negative percent.
    const std::int32_t dw = clamp32(std::max<std::int64_t>(std::max<std::int64_t>(sw, 1) * f.w / 100, 1));
    const std::int32_t dh = clamp32(std::max<std::int64_t>(std::max<std::int64_t>(sh, 1) * f.h / 100, 1));
    const std::int32_t r = ease_stage(layer, p[34], p[31], p[28], p[30], p[29]);
    const std::int32_t g = ease_stage(layer, p[35], p[32], p[28], p[30], p[29]);
    const std::int32_t b = ease_stage(layer, p[36], p[33], p[28], p[30], p[29]);
    // In this kind transparency comes from p[2] alone, not from the frame or the layer's
    // background setting. When it is off the mask is withheld as well, so the whole rectangle is
    // copied.
    const bool transparent = p[2] != 0;
    const blitter::OptionalMask mask = transparent ? blitter::mask_of(*f.picture) : std::nullopt;
    // The target corner does not depend on dw and dh, so a resize grows or shrinks the picture
    // from its top left corner. Keeping it centred would need a matching move in the position
    // stage.
    const std::int32_t x = clamp32(f.x + ox), y = clamp32(f.y + oy);
    // The colour stage needs the shifting stretch only while some offset is nonzero; at zero the
    // plain stretch serves.
    if (r != 0 || g != 0 || b != 0) {
        blitter::stretch_shifted(fb, x, y, dw, dh, f.sx, f.sy, f.w, f.h, blitter::pixels_of(*f.picture), f.picture->width,
                                 mask, transparent, percent, r, g, b);
    } else {
        blitter::stretch(fb, x, y, dw, dh, f.sx, f.sy, f.w, f.h, blitter::pixels_of(*f.picture), f.picture->width, mask,
                         transparent, percent);
    }
}

// Kind 90 alternates between the plain picture and a coloured one: p[4] counts plain, then p[5]
// counts coloured, until the layer's total is reached.
void draw_flash(Framebuffer& fb, EffectStack& stack, std::size_t index) {
    const Frame f = frame_of(stack, index);
    if (f.picture == nullptr) return;
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    // init raises p[4] and p[5] to at least 1, but a restored layer does not pass through init.
    // The lower limit of 1 keeps the remainder below from dividing by zero.
    const std::int64_t cycle = std::max<std::int64_t>(std::int64_t{p[4]} + p[5], 1);
    // With p[4] = 3 and p[5] = 2 the cycle is 5: counts 0, 1 and 2 are plain, 3 and 4 coloured,
    // and 5 is plain again. Counts below zero or from the total onwards are plain, so a finished
    // layer rests on the normal picture.
    const bool flash = layer.count < std::max(layer.total, 1) && layer.count >= 0 && layer.count % cycle >= p[4];
    if (!flash) {
        stack::draw_picture_percent(fb, *f.picture, f.x, f.y, f.sx, f.sy, f.w, f.h, true, 100);
        return;
    }
    // The colours wrap to a byte and are not clamped: 256 becomes 0, not 255.
    const std::int32_t r = p[1] & 0xFF, g = p[2] & 0xFF, b = p[3] & 0xFF;
    // A mask gives the picture's shape, so the shape can be filled with the flat colour. Without
    // one the colour is handed over as an offset on the picture's own pixels.
    if (f.picture->mask) {
        blitter::fill_masked(fb, f.x, f.y, f.sx, f.sy, f.w, f.h, *blitter::mask_of(*f.picture), f.picture->width, r, g, b);
    } else {
        blitter::copy_shifted(fb, f.x, f.y, f.sx, f.sy, f.w, f.h, blitter::pixels_of(*f.picture), f.picture->width,
                              std::nullopt, true, r, g, b, 100);
    }
}

void draw_offset(Framebuffer& fb, EffectStack& stack, std::size_t index) {
    const Frame f = frame_of(stack, index);
    if (f.picture == nullptr) return;
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    // p[7] selects transparency. If the picture has a mask, the mask is passed and the flag after
    // it is false; if it has none, the flag is true instead. The two are never requested together,
    // and with p[7] at 0 neither is.
    const bool transparent = p[7] != 0;
    const blitter::OptionalMask mask = transparent ? blitter::mask_of(*f.picture) : std::nullopt;
    blitter::copy_shifted(fb, f.x, f.y, f.sx, f.sy, f.w, f.h, blitter::pixels_of(*f.picture), f.picture->width, mask,
                          transparent && !mask, ease_layer(layer, p[4], p[1], p[9], p[8]),
                          ease_layer(layer, p[5], p[2], p[9], p[8]), ease_layer(layer, p[6], p[3], p[9], p[8]), 100);
}

// Kinds 124 and 127 share this draw and the eased amount from p[1..4]; the tint in p[5..7] is read
// only for kind 127. init stores the tint as given, so its limit to 0..255 is applied here at
// every draw.
void draw_grey(Framebuffer& fb, EffectStack& stack, std::size_t index, bool tinted) {
    const Frame f = frame_of(stack, index);
    if (f.picture == nullptr) return;
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const std::int32_t amount = ease_scaled(layer, p[4], p[3], 256, p[2], p[1]) / 100;
    const auto pixels = blitter::pixels_of(*f.picture);
    if (tinted) {
        blitter::copy_tinted_grey(fb, f.x, f.y, f.sx, f.sy, f.w, f.h, pixels, f.picture->width,
                                  blitter::mask_of(*f.picture), amount, std::clamp(p[5], 0, 255),
                                  std::clamp(p[6], 0, 255), std::clamp(p[7], 0, 255), true);
    } else {
        blitter::copy_grey(fb, f.x, f.y, f.sx, f.sy, f.w, f.h, pixels, f.picture->width, blitter::mask_of(*f.picture),
                           amount, true);
    }
}

// Kind 131 picks its blit by whether the picture carries a mask; the mask is dereferenced only
// after that test.
void draw_additive(Framebuffer& fb, EffectStack& stack, std::size_t index) {
    const Frame f = frame_of(stack, index);
    if (f.picture == nullptr) return;
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    // Limited again when drawn: a saved layer skips setup.
    const std::int32_t percent =
        ease_layer(layer, std::clamp(p[2], -9999, 9999), std::clamp(p[1], -9999, 9999), p[4], p[3]);
    const auto pixels = blitter::pixels_of(*f.picture);
    if (f.picture->mask) {
        blitter::add_masked(fb, f.x, f.y, f.sx, f.sy, f.w, f.h, pixels, f.picture->width, *blitter::mask_of(*f.picture),
                            percent);
    } else {
        blitter::add(fb, f.x, f.y, f.sx, f.sy, f.w, f.h, pixels, f.picture->width);
    }
}

// Defaults standing for the screen size.
constexpr std::int32_t kScreenW = -1000001, kScreenH = -1000002, kHalfW = -1000003, kHalfH = -1000004;

// Division of a window's sum of bytes by the window size d. For d up to 4096 the quotient is a
// multiplication by m, the rounded-up reciprocal 2^32 / d: the sum is at most 255 * d, so
// sum * (m * d - 2^32) stays below 2^32 and the product's error below 1 / d, less than the
// distance from sum / d to the next integer.
struct Divider {
    // m is 0 when d is above 4096, which marks plain division. For d = 3, m is 1431655766: a sum
    // of 765 gives (765 * m) >> 32 = 255, and 764 gives 254, the same as truncating division.
    std::uint64_t d, m;
    explicit Divider(std::uint64_t divisor) : d(divisor), m(divisor <= 4096 ? ((1ull << 32) + divisor - 1) / divisor : 0) {}
    std::uint32_t operator()(std::uint64_t sum) const {
        return static_cast<std::uint32_t>(m != 0 ? (sum * m) >> 32 : sum / d);
    }
};

// Where a blurred draw lands: the visible screen box X0..X1 x Y0..Y1, the source row of its top
// line, and the source rows r0 .. r0 + rows - 1 that its vertical windows reach (clamped to the
// picture, as every read is).
struct BlurArea {
    // Coordinates are 64-bit so that a position plus a size, or a row less a radius, cannot
    // overflow. X1 and Y1 lie one past the last visible column and line.
    std::int64_t PW, PH;
    std::int64_t X0, X1, Y0, Y1;
    std::int64_t first_row, r0, columns, rows;

    // Rows outside the picture repeat its nearest edge row: with PH = 100, row -3 reads row 0 and
    // row 102 reads row 99.
    std::int64_t row(std::int64_t r) const { return std::clamp<std::int64_t>(r, 0, PH - 1); }
};

// The area of a blurred draw with vertical radius ry; none when nothing is drawn (an empty box,
// a picture without its pixels, or a box off the screen).
inline std::optional<BlurArea> blur_area(const Framebuffer& fb, const Picture& picture, std::int32_t x, std::int32_t y,
                                         std::int32_t sy, std::int32_t width, std::int32_t height, std::int64_t ry) {
    if (width <= 0 || height <= 0 || !stack::usable(picture)) return std::nullopt;
    BlurArea a{};
    a.PW = picture.width;
    a.PH = picture.height;
    // The loops index pixels by row * PW + column without further tests, so a buffer shorter than
    // the stated size is turned away here.
    if (picture.pixels.size() < static_cast<std::size_t>(a.PW * a.PH)) return std::nullopt;
    a.X0 = std::max<std::int64_t>(x, 0);
    a.X1 = std::min<std::int64_t>(fb.width, std::int64_t{x} + width);
    a.Y0 = std::max<std::int64_t>(y, 0);
    a.Y1 = std::min<std::int64_t>(fb.height, std::int64_t{y} + height);
    if (a.X1 <= a.X0 || a.Y1 <= a.Y0) return std::nullopt;
    // Lines cut off above the screen also skip source rows. For y = -10, sy = 0, height 30 and a
    // picture of 30 rows, Y0 is 0 and first_row is 10. With ry = 2 the windows reach rows 8 to 31,
    // clamped to 8 to 29, so r0 is 8 and rows is 22.
    a.first_row = std::int64_t{sy} + (a.Y0 - y);
    const std::int64_t last_row = std::int64_t{sy} + (a.Y1 - 1 - y);
    a.r0 = a.row(a.first_row - ry);
    a.columns = a.X1 - a.X0;
    // The clamp keeps order and the last row is not above the first, so rows is at least 1. Both
    // vertical passes rely on this range holding every clamped row their windows use.
    a.rows = a.row(last_row + ry) - a.r0 + 1;
    return a;
}

}  // namespace

// Box blur in two passes: each needed source row is averaged horizontally into bytes, then those
// rows are averaged vertically and blended onto the screen. Running sums make the cost per pixel
// independent of the window size. draw_blurred falls back to it for large windows, and uses it for
// every draw in builds without SSE2.
void draw_blurred_scalar(Framebuffer& fb, const Picture& picture, std::int32_t x, std::int32_t y, std::int32_t sx,
                         std::int32_t sy, std::int32_t width, std::int32_t height, std::int32_t blur_width,
                         std::int32_t blur_height, bool transparent) {
    // The window is 2 * radius + 1 pixels, centred on the target pixel, so its size is odd. Sizes
    // 8 and 9 both give radius 4 and a window of 9; sizes 0 and 1 give radius 0.
    const std::int64_t rx = std::max(blur_width / 2, 0), ry = std::max(blur_height / 2, 0);
    // If just one size is below 2 the blur still runs, and that direction has a window of one
    // pixel, which changes nothing.
    if (blur_width < 2 && blur_height < 2) {
        stack::draw_picture_percent(fb, picture, x, y, sx, sy, width, height, transparent, 100);
        return;
    }
    const auto area = blur_area(fb, picture, x, y, sy, width, height, ry);
    if (!area) return;
    // The lambdas copy the bindings they use in their capture lists: clang before 16 cannot
    // capture a structured binding otherwise.
    const auto [PW, PH, X0, X1, Y0, Y1, first_row, r0, columns, rows] = *area;
    // Columns outside the picture repeat the edge column, so the divisor stays the full window
    // size at the borders.
    const auto col = [PW = PW](std::int64_t c) { return std::clamp<std::int64_t>(c, 0, PW - 1); };
    const auto row = [&](std::int64_t r) { return area->row(r); };
    const std::uint32_t key = picture.pixels[0];
    // Alpha comes from the mask when there is one, otherwise from comparing with the colour of the
    // first pixel. Indexes past the end of a short mask count as transparent.
    const auto alpha_at = [&](std::int64_t i) -> std::uint32_t {
        if (!transparent) return 255;
        if (picture.mask) return i < static_cast<std::int64_t>(picture.mask->size()) ? (*picture.mask)[static_cast<std::size_t>(i)] : 0;
        return picture.pixels[static_cast<std::size_t>(i)] == key ? 0 : 255;
    };
    const std::int64_t hw = 2 * rx + 1, vh = 2 * ry + 1;
    const Divider by_width(static_cast<std::uint64_t>(hw)), by_height(static_cast<std::uint64_t>(vh));
    // Horizontal pass: per needed source row and visible column, the averaged r, g, b, a.
    // Every entry is written before it is read; the buffer is not cleared first.
    const auto h = std::make_unique_for_overwrite<std::array<std::uint8_t, 4>[]>(static_cast<std::size_t>(columns * rows));
    for (std::int64_t r = 0; r < rows; ++r) {
        const std::int64_t base = (r0 + r) * PW;
        std::array<std::uint64_t, 4> sum{};
        // Adds a column to the window's sums or takes it out. Taking out adds the unsigned
        // negation, which wraps; the result is correct because the same column was added before.
        const auto add = [&](std::int64_t c, int sign) {
            const std::int64_t i = base + col(c);
            const std::uint32_t px = picture.pixels[static_cast<std::size_t>(i)];
            // Colours are summed without weighting by alpha, so the colour of a transparent pixel
            // still tints the averages near an edge. The vector pass does the same, and the two
            // must stay alike.
            const std::array<std::uint64_t, 4> v{(px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF, alpha_at(i)};
            for (int k = 0; k < 4; ++k) sum[static_cast<std::size_t>(k)] += sign > 0 ? v[static_cast<std::size_t>(k)] : -v[static_cast<std::size_t>(k)];
        };
        // Source column under the first visible screen column: with x = -5 and sx = 10 it is 15.
        const std::int64_t c0 = std::int64_t{sx} + (X0 - x);
        for (std::int64_t c = c0 - rx; c <= c0 + rx; ++c) add(c, 1);
        for (std::int64_t i = 0; i < columns; ++i) {
            auto& out = h[static_cast<std::size_t>(r * columns + i)];
            for (int k = 0; k < 4; ++k) out[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(by_width(sum[static_cast<std::size_t>(k)]));
            // The window slides after its average is stored. With c0 = 0 and rx = 1 the first
            // window reads columns -1, 0, 1, clamped to 0, 0, 1; then column 2 enters and column
            // -1 leaves, which gives 0, 1, 2.
            add(c0 + i + rx + 1, 1);
            add(c0 + i - rx, -1);
        }
    }
    // Vertical pass with running column sums.
    std::vector<std::array<std::uint64_t, 4>> sums(static_cast<std::size_t>(columns));
    // Rows are named by their source number, clamped, then turned into an index in h. Repeated
    // edge rows are added once per repeat, so the same number of removals balances them.
    const auto add_row = [&, r0 = r0, columns = columns](std::int64_t source_row, int sign) {
        const std::int64_t r = row(source_row) - r0;
        for (std::int64_t i = 0; i < columns; ++i) {
            const auto& v = h[static_cast<std::size_t>(r * columns + i)];
            auto& s = sums[static_cast<std::size_t>(i)];
            for (int k = 0; k < 4; ++k) s[static_cast<std::size_t>(k)] += sign > 0 ? v[static_cast<std::size_t>(k)] : -std::uint64_t{v[static_cast<std::size_t>(k)]};
        }
    };
    // Fills the window for the first visible line; the loop below then changes it by one row at a
    // time.
    for (std::int64_t r = first_row - ry; r <= first_row + ry; ++r) add_row(r, 1);
    for (std::int64_t Y = Y0; Y < Y1; ++Y) {
        const std::int64_t source_row = std::int64_t{sy} + (Y - y);
        std::uint32_t* dst = fb.pixels.data() + Y * fb.width;
        for (std::int64_t i = 0; i < columns; ++i) {
            const auto& s = sums[static_cast<std::size_t>(i)];
            const auto red = by_height(s[0]);
            const auto green = by_height(s[1]);
            const auto blue = by_height(s[2]);
            std::uint32_t& d = dst[X0 + i];
            if (!transparent) {
                d = (red << 16) | (green << 8) | blue;
                continue;
            }
            // The window is 2 * ry + 1 rows, so a sum of at most 2 * ry averages to alpha 0 and
            // the screen pixel stays untouched. With ry = 4 a sum of 8 is skipped and a sum of 9
            // gives alpha 1.
            if (s[3] <= static_cast<std::uint64_t>(2 * ry)) continue;
            const auto a = by_height(s[3]);
            if (a < 255) {
                // The weights add up to 256, so the shift is the exact divisor: alpha 128 over an
                // old 200 with a fresh 100 gives 150. Alpha 255 is handled apart because 255 * 255
                // >> 8 is 254, which would darken opaque pixels slightly.
                const auto mix = [&](std::uint32_t old, std::uint32_t fresh) { return (old * (256 - a) + fresh * a) >> 8; };
                d = (mix((d >> 16) & 0xFF, red) << 16) | (mix((d >> 8) & 0xFF, green) << 8) | mix(d & 0xFF, blue);
            } else {
                d = (red << 16) | (green << 8) | blue;
            }
        }
        // The window moves only if another line follows. blur_area sized h for the last visible
        // line, so the row entering after it may lie outside the buffer.
        if (Y + 1 < Y1) {
            add_row(source_row + ry + 1, 1);
            add_row(source_row - ry, -1);
        }
    }
}

#if defined(__SSE2__)

namespace {

// Buffers of the vector blur, kept for the next draw: the running prefix sums of one padded
// source row, the horizontal pass's rows and the column sums.
struct BlurScratch {
    // One prefix entry packs four 16-bit sums, one per channel. A rows entry is a packed pixel
    // with its averaged alpha in the top byte, and sums holds four 16-bit values per column.
    std::vector<std::uint64_t> prefix;
    std::vector<std::uint32_t> rows;
    std::vector<std::uint16_t> sums;
};

// How a source pixel's alpha is found: every pixel opaque, the mask (0 past its end), or the
// first pixel's colour as the transparent key.
enum class AlphaFrom { opaque, mask, key };

// Sums of prefix[0..n] of a row's pixels with their alpha in the top byte, four 16-bit lanes a
// pixel. The sums wrap at 2^16, but the difference of two of them a window apart is the window's
// sum, which is below 2^16 (255 * 257 at most).
template <AlphaFrom from>
void prefix_row(std::uint64_t* prefix, const std::uint32_t* pixels, const std::uint8_t* mask, std::int64_t mask_len,
                std::int64_t base, std::int64_t PW, std::int64_t first, std::int64_t n, std::uint32_t key) {
    const __m128i zero = _mm_setzero_si128();
    // Single-pixel route to a colour with its alpha, used for the edges and for the columns left
    // over by the four-pixel loop. The choice of alpha source is settled at compile time, so the
    // loop carries no test for it.
    const auto with_alpha = [&](std::int64_t c) -> std::uint32_t {
        const std::int64_t i = base + c;
        const std::uint32_t px = pixels[i];
        std::uint32_t a = 255;
        if constexpr (from == AlphaFrom::mask) a = i < mask_len ? mask[i] : 0u;
        if constexpr (from == AlphaFrom::key) a = px == key ? 0u : 255u;
        return (px & 0x00FFFFFFu) | (a << 24);
    };
    // acc holds the sum so far in its low half. prefix[0] is 0, so a window starting at the row's
    // first column needs no special case.
    __m128i acc = zero;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(prefix), acc);
    const auto push = [&](std::int64_t j, std::uint32_t px) {
        acc = _mm_add_epi16(acc, _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(px)), zero));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(prefix + j + 1), acc);
    };
    // Columns left of the picture repeat its first column, right of it its last.
    const std::int64_t left_end = std::clamp<std::int64_t>(-first, 0, n);
    // Splits the row into left edge, picture and right edge. With first = -2, PW = 10 and n = 14,
    // entries 0 and 1 repeat column 0, entries 2 to 11 are the picture, and 12 and 13 repeat
    // column 9. The bounds also cover rows lying wholly to one side: one of the edge loops then
    // fills them.
    const std::int64_t right_begin = std::clamp<std::int64_t>(PW - first, left_end, n);
    std::int64_t j = 0;
    if (left_end > 0) {
        const std::uint32_t edge = with_alpha(0);
        for (; j < left_end; ++j) push(j, edge);
    }
    // Inside the picture four pixels a step: their alphas at once, then their running sums within
    // the vector (each half a pixel's four lanes) on top of the sum so far.
    const __m128i rgb_bits = _mm_set1_epi32(0x00FFFFFF), alpha_bits = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i key4 = _mm_set1_epi32(static_cast<int>(key));
    for (; j + 4 <= right_begin; j += 4) {
        const std::int64_t i = base + first + j;
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        __m128i a;
        if constexpr (from == AlphaFrom::opaque) {
            a = alpha_bits;
        } else if constexpr (from == AlphaFrom::key) {
            a = _mm_andnot_si128(_mm_cmpeq_epi32(px, key4), alpha_bits);
        } else {
            // Four mask bytes cannot be loaded past the mask's end. Leaving the loop hands the
            // rest to the single-pixel loop, where with_alpha gives 0 for those pixels.
            if (i + 4 > mask_len) break;
            std::uint32_t m4;
            std::memcpy(&m4, mask + i, 4);
            // Widens the four mask bytes to 32-bit lanes and moves each one into its pixel's alpha
            // byte.
            a = _mm_slli_epi32(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(m4)), zero), zero), 24);
        }
        const __m128i v = _mm_or_si128(_mm_and_si128(px, rgb_bits), a);
        __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
        // Sums within the vector, shown for one channel: values 1, 2, 3, 4 with a previous sum of
        // 10. lo becomes 1, 3; hi becomes 3, 7 and then 6, 10 once lo's total is added; adding the
        // previous sum gives 11, 13, 16, 20. The last of these is carried on as acc.
        lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 8));
        hi = _mm_add_epi16(_mm_add_epi16(hi, _mm_slli_si128(hi, 8)), _mm_unpackhi_epi64(lo, lo));
        const __m128i before = _mm_unpacklo_epi64(acc, acc);
        lo = _mm_add_epi16(lo, before);
        hi = _mm_add_epi16(hi, before);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(prefix + j + 1), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(prefix + j + 3), hi);
        acc = _mm_unpackhi_epi64(hi, hi);
    }
    for (; j < right_begin; ++j) push(j, with_alpha(first + j));
    if (j < n) {
        const std::uint32_t edge = with_alpha(PW - 1);
        for (; j < n; ++j) push(j, edge);
    }
}

}  // namespace

void draw_blurred(Framebuffer& fb, const Picture& picture, std::int32_t x, std::int32_t y, std::int32_t sx,
                  std::int32_t sy, std::int32_t width, std::int32_t height, std::int32_t blur_width,
                  std::int32_t blur_height, bool transparent) {
    // The vector blur keeps the same radii, edge repetition, rounding and blend as
    // draw_blurred_scalar, so a change to one of them has to be made in both. It differs in taking
    // horizontal windows from prefix sums and in handling several pixels at once.
    const std::int64_t rx = std::max(blur_width / 2, 0), ry = std::max(blur_height / 2, 0);
    // Windows beyond what the kinds allow keep the scalar rule (the lane division is proved for
    // windows up to kMaxBlurWindow).
    if ((blur_width < 2 && blur_height < 2) || 2 * rx + 1 > kMaxBlurWindow || 2 * ry + 1 > kMaxBlurWindow) {
        draw_blurred_scalar(fb, picture, x, y, sx, sy, width, height, blur_width, blur_height, transparent);
        return;
    }
    const auto area = blur_area(fb, picture, x, y, sy, width, height, ry);
    if (!area) return;
    // Bindings a lambda uses are copied in its capture list, as in the scalar draw.
    const auto [PW, PH, X0, X1, Y0, Y1, first_row, r0, columns, rows] = *area;
    const auto row = [&](std::int64_t r) { return area->row(r); };
    // Rows of the horizontal pass are padded to four pixels (the vertical pass takes four
    // columns a step) plus one, as the horizontal pass writes two pixels a step.
    const std::int64_t stride = (columns + 4) & ~std::int64_t{3};
    const std::int64_t hw = 2 * rx + 1, vh = 2 * ry + 1;
    const BlurDivisor by_width(static_cast<std::uint32_t>(hw)), by_height(static_cast<std::uint32_t>(vh));
    // The buffers belong to the thread, so draws on different threads do not share them. resize
    // keeps old values from an earlier draw, which is why the sums are cleared and the row padding
    // is zeroed below.
    thread_local BlurScratch scratch;
    auto& prefix = scratch.prefix;
    auto& h = scratch.rows;
    auto& sums = scratch.sums;
    // The padded row adds rx columns on both sides of the visible ones. Its prefix sums need
    // padded + 1 entries, and one more is there for the load of two entries at a time.
    const std::int64_t padded = columns + 2 * rx;
    prefix.resize(static_cast<std::size_t>(padded + 2));
    h.resize(static_cast<std::size_t>(stride * rows));
    sums.resize(static_cast<std::size_t>(stride * 4));

    // Horizontal pass: each window's sum is the difference of two prefix sums, two pixels a step.
    const std::int64_t first = std::int64_t{sx} + (X0 - x) - rx;
    const std::uint32_t* pixels = picture.pixels.data();
    const std::uint8_t* mask = picture.mask ? picture.mask->data() : nullptr;
    const std::int64_t mask_len = picture.mask ? static_cast<std::int64_t>(picture.mask->size()) : 0;
    const std::uint32_t key = picture.pixels[0];
    for (std::int64_t r = 0; r < rows; ++r) {
        const std::int64_t base = (r0 + r) * PW;
        // The alpha source is chosen once per row, in the same priority as the scalar draw:
        // opaque, then the mask, then the key colour.
        if (!transparent) {
            prefix_row<AlphaFrom::opaque>(prefix.data(), pixels, mask, mask_len, base, PW, first, padded, key);
        } else if (mask) {
            prefix_row<AlphaFrom::mask>(prefix.data(), pixels, mask, mask_len, base, PW, first, padded, key);
        } else {
            prefix_row<AlphaFrom::key>(prefix.data(), pixels, mask, mask_len, base, PW, first, padded, key);
        }
        // With an odd number of columns the last step loads entries padded and padded + 1. The
        // copy gives that second entry a value from this row; its result falls into the spare
        // column, which is not shown.
        prefix[static_cast<std::size_t>(padded + 1)] = prefix[static_cast<std::size_t>(padded)];
        std::uint32_t* out = h.data() + r * stride;
        for (std::int64_t i = 0; i < columns; i += 2) {
            // Window i covers padded columns i to i + hw - 1. With hw = 3 and i = 2 it is
            // prefix[5] - prefix[2], the sum of padded columns 2, 3 and 4, centred on visible
            // column 2. A wrapped prefix does no harm, since the 16-bit subtraction wraps back.
            const __m128i window = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(prefix.data() + i + hw)),
                                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(prefix.data() + i)));
            const __m128i q = blur_quotient(window, by_width);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(q, q));
        }
        // Clears the padding left after the pairs, because the vertical pass sums whole groups of
        // four, padding included.
        for (std::int64_t i = columns + (columns & 1); i < stride; ++i) out[i] = 0;
    }

    // Vertical pass: running column sums (16-bit lanes, two columns a vector), four columns a
    // step; each output row is drawn, then the window moves down one row.
    const __m128i zero = _mm_setzero_si128();
    std::fill(sums.begin(), sums.end(), std::uint16_t{0});
    const auto sums_at = [&](std::int64_t i) { return reinterpret_cast<__m128i*>(sums.data() + i * 4); };
    const auto h_at = [&, r0 = r0](std::int64_t source_row, std::int64_t i) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(h.data() + (row(source_row) - r0) * stride + i));
    };
    // The four columns' channel sums change by the entering row's bytes less the leaving row's.
    const auto update = [&](std::int64_t i, __m128i enter, __m128i leave) {
        __m128i* s = sums_at(i);
        // The change can be negative and is kept modulo 2^16. A sum of 300 with 10 entering and 40
        // leaving adds 65506, which wraps to the correct 270, as the true sum fits in 16 bits.
        const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(enter, zero), _mm_unpacklo_epi8(leave, zero));
        const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(enter, zero), _mm_unpackhi_epi8(leave, zero));
        _mm_storeu_si128(s, _mm_add_epi16(_mm_loadu_si128(s), lo));
        _mm_storeu_si128(s + 1, _mm_add_epi16(_mm_loadu_si128(s + 1), hi));
    };
    // Builds the first line's window, with zero as the leaving row. Clamped rows are added as
    // often as they repeat.
    for (std::int64_t r = first_row - ry; r <= first_row + ry; ++r)
        for (std::int64_t i = 0; i < stride; i += 4) update(i, h_at(r, i), zero);
    const __m128i rgb_bits = _mm_set1_epi32(0x00FFFFFF);
    const __m128i c256 = _mm_set1_epi16(256);
    for (std::int64_t Y = Y0; Y < Y1; ++Y) {
        const std::int64_t source_row = std::int64_t{sy} + (Y - y);
        std::uint32_t* dst = fb.pixels.data() + Y * fb.width + X0;
        const bool more = Y + 1 < Y1;
        // The entering and leaving rows go through the same clamp as the first window, so at the
        // picture's edges the same row may enter and leave. After the last line the entering row
        // may lie past h, so both are read only when more is true.
        const std::uint32_t* enter_row = h.data() + (row(source_row + ry + 1) - r0) * stride;
        const std::uint32_t* leave_row = h.data() + (row(source_row - ry) - r0) * stride;
        for (std::int64_t i = 0; i < stride; i += 4) {
            const __m128i* s = sums_at(i);
            const __m128i fresh = _mm_packus_epi16(blur_quotient(_mm_loadu_si128(s), by_height),
                                                   blur_quotient(_mm_loadu_si128(s + 1), by_height));
            // Number of visible columns in this group. It can be 0, as with 8 columns and a stride
            // of 12; nothing is drawn then, but the sums still move with the rest.
            const std::int64_t n = std::min<std::int64_t>(4, columns - i);
            if (n > 0) {
                // A group of fewer than four goes through a small copy. Storing a whole vector on
                // the screen would overwrite pixels right of the visible box, or run past the end
                // of the buffer on the last line.
                std::uint32_t d4[4] = {0, 0, 0, 0};
                const bool whole = n == 4;
                std::uint32_t* at = whole ? dst + i : d4;
                if (!whole) std::memcpy(d4, dst + i, static_cast<std::size_t>(n) * 4);
                const __m128i a32 = _mm_srli_epi32(fresh, 24);
                const __m128i opaque = _mm_cmpeq_epi32(a32, _mm_set1_epi32(255));
                const int opaque_bits = _mm_movemask_epi8(opaque);
                bool write = true;
                // When all four pixels are opaque, or transparency is off, the averages are stored
                // directly and the screen is not blended. The top byte is cleared, as in the
                // scalar draw.
                if (!transparent || opaque_bits == 0xFFFF) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_and_si128(fresh, rgb_bits));
                } else if (_mm_movemask_epi8(_mm_cmpeq_epi32(a32, zero)) == 0xFFFF) {
                    // Alpha 0 means a window sum of at most 2 * ry: the screen is left as it is.
                    write = false;
                } else {
                    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
                    // Spreads each pixel's alpha over the four 16-bit lanes of that pixel, so one
                    // multiplication weighs its channels together.
                    const __m128i a16 = _mm_packs_epi32(a32, a32);
                    const __m128i pairs = _mm_unpacklo_epi16(a16, a16);
                    const __m128i wa_lo = _mm_unpacklo_epi32(pairs, pairs), wa_hi = _mm_unpackhi_epi32(pairs, pairs);
                    const __m128i wd_lo = _mm_sub_epi16(c256, wa_lo), wd_hi = _mm_sub_epi16(c256, wa_hi);
                    // The two weights add up to 256, so the largest total is 255 * 256 = 65280.
                    // That fits an unsigned 16-bit lane, and the logical shift keeps its top bit
                    // from being taken as a sign.
                    const __m128i m_lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), wd_lo),
                                                                      _mm_mullo_epi16(_mm_unpacklo_epi8(fresh, zero), wa_lo)),
                                                        8);
                    const __m128i m_hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), wd_hi),
                                                                      _mm_mullo_epi16(_mm_unpackhi_epi8(fresh, zero), wa_hi)),
                                                        8);
                    const __m128i mixed = _mm_and_si128(_mm_packus_epi16(m_lo, m_hi), rgb_bits);
                    // Opaque pixels take the fresh colour exactly, since the blend at alpha 255
                    // would leave a trace of the old one.
                    __m128i out = _mm_or_si128(_mm_and_si128(opaque, _mm_and_si128(fresh, rgb_bits)), _mm_andnot_si128(opaque, mixed));
                    const __m128i clear = _mm_cmpeq_epi32(a32, zero);
                    // Pixels with alpha 0 keep the old value whole, top byte included. Blending
                    // alone would preserve their colours but clear that byte.
                    out = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, out));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), out);
                }
                // Copies back only the visible pixels of a short group, and nothing if the group
                // was left unchanged.
                if (write && !whole) std::memcpy(dst + i, d4, static_cast<std::size_t>(n) * 4);
            }
            // The sums move on after this group has been drawn from them, so they describe the
            // next line when the outer loop reaches it.
            if (more)
                update(i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(enter_row + i)),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(leave_row + i)));
        }
    }
}

#else

// Without SSE2 the scalar draw does the work for all window sizes.
void draw_blurred(Framebuffer& fb, const Picture& picture, std::int32_t x, std::int32_t y, std::int32_t sx,
                  std::int32_t sy, std::int32_t width, std::int32_t height, std::int32_t blur_width,
                  std::int32_t blur_height, bool transparent) {
    draw_blurred_scalar(fb, picture, x, y, sx, sy, width, height, blur_width, blur_height, transparent);
}

#endif

// Sets a layer's parameters from the given values and the kind's defaults, limits the ones whose
// range matters, then starts the layer. An unknown kind returns false before any parameter is
// written or the layer is started.
bool init(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count, std::int32_t width,
          std::int32_t height) {
    auto& p = layer.params;
    // Defaults: a constant, the screen size, or (below -2000000) the final value of parameter
    // -(d + 2000000).
    const auto earlier = [](std::int32_t n) { return -2000000 - n; };
    // Works from left to right, because a default may refer to a parameter already set. A
    // reference sees the caller's value if one was given: for kind 40 with p[2] = 60, an omitted
    // p[3] becomes 60 too. A reference has to point to a lower index than its own, or it would
    // read what the layer held before.
    const auto fill = [&](std::initializer_list<std::int32_t> defaults) {
        std::size_t i = 0;
        for (std::int32_t d : defaults) {
            std::int32_t fallback = d;
            if (d == kScreenW) fallback = width;
            else if (d == kScreenH) fallback = height;
            else if (d == kHalfW) fallback = width / 2;
            else if (d == kHalfH) fallback = height / 2;
            else if (d <= -2000000) fallback = p[static_cast<std::size_t>(-2000000 - d)];
            // Parameters beyond the end of the default list are not written here.
            p[i] = value_or(values, count, i, fallback);
            ++i;
        }
    };
    switch (kind) {
        case 8:
            fill({20, 50});
            break;
        case 9:
            // Clip and colour offset are off by default. The clip box starts as the whole screen,
            // and the second box and second colour follow the first, so leaving them out gives a
            // steady clip and offset.
            fill({20, 50, 100, 0, 0, 0, 0, 0, kScreenW, kScreenH, earlier(6), earlier(7), earlier(8), earlier(9), 0, 0,
                  earlier(15), earlier(16), earlier(15), earlier(16), earlier(17), 0, 0, 0});
            break;
        case 52:
            fill({20});
            break;
        case 125:
            fill({20, 8, 8, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
            limit_blur(p[1], p[2]);
            p[3] = std::clamp(p[3], 0, 100);
            p[4] = std::clamp(p[4], 0, 100);
            break;
        case 40:
            fill({20, 13, 100, earlier(2), 0, 0, 0, 0});
            break;
        case 61:
            // The stage timings are chained: p[4] follows p[0], and the lengths p[14], p[20] and
            // p[28] follow p[4]. Giving just p[0] = 30 makes the four stages last 30 frames;
            // giving p[4] as well overrides it for all of them.
            fill({20, 0, 1, 1, earlier(0), 0, 0, 0, 0, 0, 0, 100, earlier(11), earlier(3), earlier(4), earlier(5),
                  earlier(6), 0, 0, earlier(3), earlier(4), earlier(5), earlier(6), 100, 100, earlier(23), earlier(24),
                  earlier(3), earlier(4), earlier(5), earlier(6), 0, 0, 0, earlier(31), earlier(32), earlier(33)});
            p[17] = p[18] = 0;
            p[62] = p[63] = 0;
            break;
        case 90:
            fill({20, 255, earlier(1), earlier(2), 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
            p[4] = std::max(p[4], 1);
            p[5] = std::max(p[5], 1);
            break;
        case 99:
            // Omitted green and blue follow the channel before them, and the second colour follows
            // the first. A single value of 40 in p[1] therefore gives a constant offset of 40 on
            // the three channels.
            fill({20, 0, earlier(1), earlier(2), earlier(1), earlier(2), earlier(3), 1, 0, 0, 0, 0, 0, 0, 0, 0});
            break;
        case 124:
            fill({20, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
            break;
        case 127:
            fill({20, 0, 0, 100, 0, 107, 74, 43, 0, 0, 0, 0, 0, 0, 0, 0});
            break;
        case 131:
            fill({20, 100, earlier(1), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
            // The limits come after fill, so an omitted p[2] first copies the unlimited p[1] and
            // both are then limited the same way. Negative values and values above 100 are
            // allowed.
            p[1] = std::clamp(p[1], -9999, 9999);
            p[2] = std::clamp(p[2], -9999, 9999);
            break;
        case 132:
            fill({20, 4, 4, 8, 50, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
            p[1] = std::max(p[1], 0);
            p[2] = std::max(p[2], 0);
            // Starts at rest with a one-frame glide from zero to zero. The first calc raises p[20]
            // to 1, which does not exceed p[21]; the second raises it to 2 and picks the first
            // random offset.
            p[20] = 0;
            p[21] = 1;
            p[22] = p[23] = p[24] = p[25] = 0;
            break;
        case 48:
            fill({20, 0, 8, earlier(2), 0, 0, 0, 50, earlier(7), 0, 0, 0, 0, 0, 0, 0});
            // Keeps p[1] below p[0]: with p[0] = 20, a p[1] of 25 becomes 19. When p[0] is below 2
            // there is no room beneath it, and p[1] becomes 0.
            if (p[1] >= p[0]) p[1] = p[0] >= 2 ? p[0] - 1 : 0;
            break;
        case 106:
            fill({20, 2, 32, 2, 40, 50, 50, 0, 0, 100, earlier(9), 0, 0, 0, 0, 0});
            // Limited to 1..16 at setup, before step_bands or draw_rows meets the layer.
            p[1] = std::clamp(p[1], 1, 16);
            break;
        case 107:
            fill({20, 32, 10, 100, 0, 0, 100, earlier(6), 0, 0, 0, 0, 0, 0, 0, 0});
            break;
        case 110:
            fill({20, 200, 0, 100, -100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
            break;
        case 96:
            fill({20, 100, earlier(1), 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0});
            break;
        case 120:
            fill({20, 0, earlier(1), earlier(2), earlier(1), earlier(2), earlier(3), 1, 0, 0, 0, 0, 0, 0, 0, 0});
            break;
        case 121:
            fill({20, 13, 100, earlier(2), 0, 0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0});
            break;
        case 130:
            fill({20, 0, 0, 200, 200, 200, earlier(3), earlier(4), earlier(5), 0, 0, 0, earlier(9), earlier(10),
                  earlier(11), earlier(1), earlier(2), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
            break;
        case 72:
            fill({20, 10, 5, earlier(1), earlier(2), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
            break;
        case 86:
            fill({20, 0, 100, kHalfW, kHalfH, 2, 1, 0, 0, 100, 0, 0, 0, 0, 0, 0});
            break;
        case 123:
            fill({20, 13, 1, 0, 0, 0, 100, 0, 0, 0});
            break;
        case 136:
            // The references here skip over several entries: p[21] follows p[17], p[24..26] follow
            // p[18..20], and p[29..32] follow p[1..4]. Inserting a value into the list shifts
            // these positions, so the numbers in earlier() must be changed with it. The negative
            // constants -60 and -40 are ordinary values, far above the reserved ones.
            fill({20, 400, 300, -60, -40, 0, 100, earlier(6), 0, 0, 0, 0, 0, 255, 255, 255, 0, 100, 255, 255, 255,
                  earlier(17), 0, 0, earlier(18), earlier(19), earlier(20), 0, 0, earlier(1), earlier(2), earlier(3),
                  earlier(4), 0, 0});
            break;
        case 139:
            fill({20, 8, 8, 0, 0, 0, 64, 64, 0, 0, 0, kScreenW, kScreenH, 1, 0, 100});
            break;
        default:
            return false;
    }
    start_layer(layer, kind);
    // Set after start_layer so that this length stands whatever that call stores: a still picture
    // has nothing to ease.
    if (kind == 8) layer.total = 1;
    return true;
}

// Advances the state that some kinds keep between frames. Kind 106 goes to step_bands and kind 132
// is stepped here; others have nothing to advance.
void calc(EffectStack& stack, std::size_t index) {
    EffectLayer& layer = stack.layers[index];
    if (layer.kind == 106) return step_bands(stack, index);
    if (layer.kind != 132) return;
    auto& p = layer.params;
    // Counts in 64 bits and clamps, so a restored count at the 32-bit maximum does not overflow.
    p[20] = clamp32(std::int64_t{p[20]} + 1);
    // The current glide continues until the count passes its length.
    if (p[20] <= p[21]) return;
    // In 64 bits: a saved layer's ranges can reach the 32-bit limits.
    const std::int64_t rx = p[1], ry = p[2];
    // Subtracting the range centres the random value on zero: with rx = 4 it is taken modulo 9 and
    // lowered by 4, giving -4 to 4. A range of 0 keeps that axis still without asking for a random
    // number.
    const std::int64_t dx = rx >= 1 ? rand_mod(stack, 2 * rx + 1) - rx : 0;
    const std::int64_t dy = ry >= 1 ? rand_mod(stack, 2 * ry + 1) - ry : 0;
    const std::int64_t base = std::max(p[3], 1);
    // Glides vary in length by up to half the base: p[3] = 8 gives 8 to 11 frames. Below 4 the
    // length is fixed, since base / 2 would be at most 1 and leave nothing to vary.
    const std::int64_t extra = p[3] >= 4 ? rand_mod(stack, base / 2) : 0;
    p[20] = 0;
    p[21] = clamp32(std::max<std::int64_t>(base + extra, 1));
    // The old target becomes the new start before the new target is stored. In the other order the
    // picture would jump, as it would begin at the new offset instead of where the last glide
    // ended.
    p[22] = p[24];
    p[23] = p[25];
    p[24] = clamp32(dx);
    p[25] = clamp32(dy);
}

// This list has to match the kinds that calc acts on; a kind added to one belongs in the other.
bool has_calc(std::int32_t kind) { return kind == 106 || kind == 132; }

// Chooses the drawing function by kind. Unlisted kinds draw nothing here, so a new kind needs an
// entry in this switch as well as its defaults in init.
void draw(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    switch (stack.layers[index].kind) {
        case 8:
            return draw_percent(fb, stack, index);
        case 9:
            return draw_eased(fb, stack, index);
        case 40:
            return draw_cross(fb, stack, index);
        case 61:
            return draw_stages(fb, stack, index);
        case 90:
            return draw_flash(fb, stack, index);
        case 99:
            return draw_offset(fb, stack, index);
        case 124:
            return draw_grey(fb, stack, index, false);
        case 127:
            return draw_grey(fb, stack, index, true);
        case 131:
            return draw_additive(fb, stack, index);
        case 125:
            return draw_blur_kind(fb, stack, index);
        case 132:
            return draw_shake(fb, stack, index);
        case 48: case 106: case 107: case 110:
            return draw_rows(stack, fb, index);
        case 72: case 86: case 96: case 120: case 121: case 123: case 130: case 136: case 139:
            return draw_pixels(stack, fb, index);
        default:
            return;  // 52: the stack's base put is its drawing
    }
}

}  // namespace corvale::fx::chara
