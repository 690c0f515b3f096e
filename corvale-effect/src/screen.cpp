// The whole-screen group: its setup, its step and its dispatch, and the kinds that recolour the
// frame in place: 10 and 11 (fades from and to a colour), 17 (blinking fill), 20 (colour offset),
// 29 (noise), 31 (negative through grey), 33 (emboss), 50 (gradient offset over a band of rows),
// 54 (solid fill), 128 (tinted greyscale) and 129 (greyscale).

#include "screen.hpp"

#include <algorithm>
#include <vector>

#include "corvale/gfx/framebuffer.hpp"
#include "kind_math.hpp"

namespace corvale::fx::screen {

using namespace kinds;

// Sets up whole-screen effect layers and recolours the frame in place from them. init fills a
// layer's parameter slots and then starts it; draw picks the kind's function, and the gradual
// kinds turn the layer's count and total into a current strength here, with total held to at least
// 1, before calling a row kernel. Kind 55 also needs a random list in its LayerState, which calc
// builds once and draw asks for if it is absent. Noise and scratches both advance the stack's
// random generator, so the order of calls affects their output.
std::int32_t eased(const EffectLayer& layer, std::int64_t from, std::int64_t to, std::int32_t mode,
                   std::int32_t period) {
    return stack::ease(layer.count, std::max(layer.total, 1), sat32(from), sat32(to), period, mode, 100, nullptr);
}

namespace {

// --- setup

bool init_kind(Reader& r, std::int32_t kind, std::int32_t W, std::int32_t H) {
    // Slots are filled in a fixed order, since later fallbacks and limits read slots already set.
    const std::int64_t W64 = W, H64 = H;
    switch (kind) {
        case 10: case 11:
            r(0, 20);
            r(1, 0);
            // Green falls back to red and blue to green, so a lone red of 80 gives 80, 80, 80.
            r(2, r[1]);
            r(3, r[2]);
            r(4, 0);
            r(5, 0);
            return true;
        case 17:
            r(0, 20);
            r(1, 1);
            r(2, r[1]);
            r(3, 255);
            r(4, r[3]);
            r(5, r[4]);
            return true;
        case 20:
            r(0, 20);
            r(1, 64);
            r(2, r[1]);
            r(3, r[2]);
            r(4, 0);
            r(5, 0);
            return true;
        case 29:
            r(0, 0);
            r(1, 0);
            r(2, 100);
            r(3, r[2]);
            r(4, 0);
            r(5, 0);
            // The corner is settled first because the size may only fill what is left: at a width
            // of 640, a left edge of 600 cuts a width of 100 to 40.
            r[6] = static_cast<std::int32_t>(clamp_to(r(6, 0), 0, W64 - 1));
            r[7] = static_cast<std::int32_t>(clamp_to(r(7, 0), 0, H64 - 1));
            r[8] = static_cast<std::int32_t>(clamp_to(r(8, W), 0, W64 - r[6]));
            r[9] = static_cast<std::int32_t>(clamp_to(r(9, H), 0, H64 - r[7]));
            for (std::size_t i = 10; i <= 15; ++i) r(i, 0);
            return true;
        case 31: case 129:
            r(0, 20);
            r(1, 0);
            r(2, 0);
            r(3, 100);
            r(4, 0);
            for (std::size_t i = 5; i <= 15; ++i) r(i, 0);
            return true;
        case 128:
            r(0, 20);
            r(1, 0);
            r(2, 0);
            r(3, 100);
            r(4, 0);
            r(5, 107);
            r(6, 74);
            r(7, 43);
            for (std::size_t i = 8; i <= 15; ++i) r(i, 0);
            return true;
        case 33:
            r(0, 20);
            r(1, 0);
            r(2, 100);
            r(3, 0);
            r(4, 0);
            for (std::size_t i = 5; i <= 15; ++i) r(i, 0);
            return true;
        case 50:
            r(0, 20);
            for (std::size_t i = 1; i <= 3; ++i) r(i, 0);
            for (std::size_t i = 4; i <= 6; ++i) r(i, 255);
            r(7, 0);
            r(8, 0);
            for (std::size_t i = 9; i <= 14; ++i) r(i, 0);
            r[15] = static_cast<std::int32_t>(clamp_to(r(15, 0), 0, H64 - 1));
            r(16, H);
            // The band is cut at the bottom edge: with 480 rows, a start of 400 and a height of
            // 200 leave 80. A negative height passes through and draw_gradient takes it as 0.
            if (std::int64_t{r[15]} + r[16] > H64) r[16] = static_cast<std::int32_t>(std::max<std::int64_t>(H64 - r[15], 0));
            r(17, 0);
            return true;
        case 54:
            r(0, 20);
            r(1, 0);
            r(2, r[1]);
            r(3, r[2]);
            return true;
        case 23: {
            r(0, 60);
            const std::int64_t most = std::max<std::int64_t>(W64 / 2 - 1, 1);
            r[1] = static_cast<std::int32_t>(std::min<std::int64_t>(r(1, 0), most));
            r[2] = static_cast<std::int32_t>(std::min<std::int64_t>(r(2, 64), most));
            r(3, 0);
            r(4, 0);
            return true;
        }
        case 32:
            r(0, 20);
            r(1, 0);
            r(2, 0);
            return true;
        case 43: {
            r(0, 10000);
            r(1, 16);
            r(2, 16);
            // Slots 3 to 6 hold the whole frame, whatever values were supplied for them.
            r[3] = 0;
            r[4] = 0;
            r[5] = W;
            r[6] = H;
            const bool rest = r.count >= 8;
            for (std::size_t i = 7; i <= 15; ++i) r[i] = rest ? value_or(r.values, r.count, i, 0) : 0;
            return true;
        }
        case 55: {
            r(0, 9999);
            // Slot 6 comes first because the limits of slots 1 and 2 leave room for it: in 640
            // columns a value of 4 keeps slot 1 at 636 or less.
            r[6] = static_cast<std::int32_t>(clamp_to(value_or(r.values, r.count, 6, 1), 1, 4));
            r[1] = static_cast<std::int32_t>(clamp_to(r(1, 0), 0, W64 - r[6]));
            r[2] = static_cast<std::int32_t>(clamp_to(r(2, 0), 0, H64 - r[6]));
            r[3] = static_cast<std::int32_t>(clamp_to(r(3, W), 1, W64 - r[1]));
            r[4] = static_cast<std::int32_t>(clamp_to(r(4, H), 1, H64 - r[2]));
            r[5] = static_cast<std::int32_t>(clamp_to(r(5, 3), 1, 10));
            r(7, 128);
            r(8, 128);
            r(9, 128);
            r(10, 200);
            r(11, 80);
            r(12, 30);
            r(13, 100);
            r(14, 100);
            r(15, 0);
            return true;
        }
        case 74:
            r(0, 20);
            r[1] = static_cast<std::int32_t>(clamp_to(r(1, W / 2), 1, W64 - 2));
            r[2] = static_cast<std::int32_t>(clamp_to(r(2, H / 2), 1, H64 - 2));
            r(3, 105);
            r(4, r[3]);
            r(5, 20);
            r(6, r[5]);
            for (std::size_t i = 7; i <= 10; ++i) r(i, 0);
            r(11, r[1]);
            r(12, r[2]);
            for (std::size_t i = 13; i <= 15; ++i) r(i, 0);
            return true;
        case 76:
            r(0, 20);
            r(1, 0);
            r(2, 0);
            r(3, 0);
            r[4] = static_cast<std::int32_t>(clamp_to(r(4, 32), 1, kMaxBlur));
            // Slot 5 is kept at least 4 above slot 4, so slot 4 must be limited first; 32 there
            // raises a 10 here to 36.
            r[5] = std::max(r(5, r[4] + 4), r[4] + 4);
            for (std::size_t i = 6; i <= 23; ++i) r(i, 0);
            return true;
        case 81:
            r(0, 20);
            r(1, 100);
            r(2, 100);
            r(3, W / 2);
            r(4, H / 2);
            r(5, 0);
            r[6] = std::min(r(6, std::min(r[0], 100)), r[0]);
            r(7, 0);
            r(8, 0);
            r(9, 100);
            r(10, r[9]);
            r(11, 0);
            r(12, 0);
            for (std::size_t i = 13; i <= 17; ++i) r(i, 0);
            return true;
        default:
            return false;
    }
}

// --- 10, 11: fades from and to a colour

void draw_fade(const EffectLayer& layer, Framebuffer& fb) {
    const auto& p = layer.params;
    const std::int64_t a = std::clamp(eased(layer, 0, 100, p[4], p[5]), 0, 100);
    // The weights are truncated separately, so they add up to 256 or 255: 50 gives 128 and 128,
    // while 33 gives 84 and 171.
    const auto wa = static_cast<std::uint32_t>(256 * a / 100);
    const auto wb = static_cast<std::uint32_t>((25600 - 256 * a) / 100);
    // Kind 10 raises the pixel's weight with progress, so the picture emerges from the colour;
    // kind 11 swaps the weights and ends on the colour.
    const std::uint32_t pixel_weight = layer.kind == 10 ? wa : wb;
    const std::int64_t colour_weight = layer.kind == 10 ? wb : wa;
    // -1 takes the channel before; a colour below 0 counts as 0, one above 255 caps the result.
    const std::int64_t r = std::max(p[1], 0);
    const std::int64_t g = p[2] == -1 ? r : std::max(p[2], 0);
    const std::int64_t b = p[3] == -1 ? g : std::max(p[3], 0);
    // Formed in 64 bits, because the colour has no upper limit here and a large one times 256
    // would overflow 32.
    const std::int64_t tint[3] = {r * colour_weight, g * colour_weight, b * colour_weight};
    kernels::tint_row(fb.pixels.data(), fb.pixels.data(), fb.pixels.size(), pixel_weight, tint);
}

// --- 17, 54: fills

std::uint32_t low_colour(std::int32_t r, std::int32_t g, std::int32_t b) {
    // Keeps the low eight bits instead of clamping, so 256 becomes 0 and -1 becomes 255. A -1 that
    // means "copy the channel before" must be replaced before the call, as draw_blink does.
    return rgb(static_cast<std::uint32_t>(r) & 0xFF, static_cast<std::uint32_t>(g) & 0xFF,
               static_cast<std::uint32_t>(b) & 0xFF);
}

// Fills the frame in the first part of each cycle and leaves it untouched in the rest. With 2 in
// slot 1 and 3 in slot 2, counts 0 and 1 fill and 2 to 4 do not; a gap of 0 fills every time.
void draw_blink(const EffectLayer& layer, Framebuffer& fb) {
    const auto& p = layer.params;
    const std::int64_t on = std::max(p[1], 1);
    const std::int64_t cycle = std::max<std::int64_t>(on + std::max(p[2], 0), 1);
    if (wrap(layer.count, cycle) >= on) return;
    const std::int32_t r = p[3];
    const std::int32_t g = p[4] == -1 ? r : p[4];
    const std::int32_t b = p[5] == -1 ? g : p[5];
    std::fill(fb.pixels.begin(), fb.pixels.end(), low_colour(r, g, b));
}

// --- 20: colour offset

void draw_offset(const EffectLayer& layer, Framebuffer& fb) {
    const auto& p = layer.params;
    std::int32_t d[3] = {eased(layer, 0, p[1], p[4], p[5]), eased(layer, 0, p[2], p[4], p[5]),
                         eased(layer, 0, p[3], p[4], p[5])};
    // A target of -9999 drops the eased value and copies the channel before. Green is settled
    // first, which lets blue inherit red through it.
    if (p[2] == -9999) d[1] = d[0];
    if (p[3] == -9999) d[2] = d[1];
    kernels::offset_row(fb.pixels.data(), fb.pixels.data(), fb.pixels.size(), d);
}

// --- 29: noise

void draw_noise(EffectStack& stack, const EffectLayer& layer, Framebuffer& fb) {
    const auto& p = layer.params;
    const std::int64_t W = fb.width, H = fb.height;
    // Corner and size are rounded down to steps of 8 columns and 2 rows, then limited to this
    // frame: a left edge of 13 becomes 8 and a width of 20 becomes 16.
    const std::int64_t x0 = clamp_to(std::int64_t{p[6]} - wrap(p[6], 8), 0, W);
    const std::int64_t y0 = clamp_to(std::int64_t{p[7]} - wrap(p[7], 2), 0, H);
    const std::int64_t w = clamp_to(std::int64_t{p[8]} - wrap(p[8], 8), 0, W - x0);
    const std::int64_t h = clamp_to(std::int64_t{p[9]} - wrap(p[9], 2), 0, H - y0);
    if (w < 1 || h < 1) return;
    // Slot 1 at 0 means full replacement, whatever the strength slots say. Otherwise the eased
    // percentage is scaled to 0..256, so 50 gives 128.
    const std::uint32_t a =
        p[1] == 0 ? 256u : static_cast<std::uint32_t>(256 * std::int64_t{std::clamp(eased(layer, p[3], p[2], p[4], p[5]), 0, 100)} / 100);
    for (std::int64_t y = y0; y < y0 + h; ++y) {
        std::uint32_t* row = row_of(fb, y);
        for (std::int64_t x = x0; x < x0 + w; ++x) {
            // One random number is used per pixel, row by row, so the size of the area decides how
            // far the shared generator moves on.
            const std::uint32_t v = stack.rng.next() & 0xFF;
            row[x] = a == 256 ? rgb(v, v, v) : mix(row[x], rgb(v, v, v), a);
        }
    }
}

// --- 31, 128, 129: negative, greyscale and tinted greyscale

void draw_contrast(const EffectLayer& layer, Framebuffer& fb) {
    const auto& p = layer.params;
    const std::int32_t t = std::clamp(eased(layer, p[4], p[3], p[1], p[2]), 0, 100);
    // The factor runs from 100 down to -100: t = 0 keeps the colours, 50 turns everything to grey
    // 128 and 100 inverts the channels.
    kernels::contrast_row(fb.pixels.data(), fb.pixels.data(), fb.pixels.size(), 100 - 2 * t);
}

// a = clamp(trunc(E(256 p_start to 256 p_end) / 100), 0, 256).
std::uint32_t grey_amount(const EffectLayer& layer, std::int32_t end, std::int32_t start, std::int32_t mode,
                          std::int32_t period) {
    // Scaling by 256 before easing keeps steps finer than one percent; an eased value of 12800,
    // halfway from 0 to 100 percent, gives 128. Note that the end comes before the start in the
    // parameter list.
    const std::int32_t v = eased(layer, 256 * std::int64_t{start}, 256 * std::int64_t{end}, mode, period);
    return static_cast<std::uint32_t>(std::clamp(v / 100, 0, 256));
}

void draw_grey(const EffectLayer& layer, Framebuffer& fb) {
    const auto& p = layer.params;
    const std::uint32_t a = grey_amount(layer, p[3], p[4], p[1], p[2]);
    if (layer.kind == 129) {
        kernels::grey_row(fb.pixels.data(), fb.pixels.data(), fb.pixels.size(), a);
        return;
    }
    // The tint must lie in 0..255, as the kernel's vector path keeps only the low byte of each
    // value.
    const std::uint32_t tint[3] = {static_cast<std::uint32_t>(std::clamp(p[5], 0, 255)),
                                   static_cast<std::uint32_t>(std::clamp(p[6], 0, 255)),
                                   static_cast<std::uint32_t>(std::clamp(p[7], 0, 255))};
    kernels::tinted_grey_row(fb.pixels.data(), fb.pixels.data(), fb.pixels.size(), a, tint);
}

// --- 33: emboss

void draw_emboss(const EffectLayer& layer, Framebuffer& fb) {
    const auto& p = layer.params;
    const std::uint32_t a = grey_amount(layer, p[2], p[3], p[1], p[4]);
    const std::int64_t W = fb.width, H = fb.height;
    // Each pixel compares with the one below and to the right as it was. Rows are done top to
    // bottom and each left to right, so that neighbour is still unchanged when it is read: no
    // copy of the frame is needed. The last row and column compare with their own pixels.
    for (std::int64_t y = 0; y < H; ++y) {
        std::uint32_t* row = row_of(fb, y);
        // On the last row this is the row itself, so its pixels compare with their right
        // neighbours.
        const std::uint32_t* below = row_of(fb, std::min(y + 1, H - 1));
        kernels::emboss_row(row, row, below + 1, static_cast<std::size_t>(W - 1), a);
        // The last column compares with the pixel straight below or, in the bottom corner, with
        // itself. The call above stops one pixel short, so this value is still unchanged even when
        // both rows are the same.
        const std::uint32_t last = below[W - 1];
        kernels::emboss_row_scalar(row + W - 1, row + W - 1, &last, 1, a);
    }
}

// --- 50: gradient offset over a band of rows

void draw_gradient(const EffectLayer& layer, Framebuffer& fb) {
    const auto& p = layer.params;
    const std::int64_t H = fb.height;
    // Slots 9 to 14 hold the start values and 1 to 6 the ends, the first three of each for the top
    // of the band. All six ease under the same mode and period.
    const auto e = [&](std::size_t from, std::size_t to) { return std::int64_t{eased(layer, p[from], p[to], p[7], p[8])}; };
    const std::int64_t top[3] = {e(9, 1), e(10, 2), e(11, 3)};
    const std::int64_t bottom[3] = {e(12, 4), e(13, 5), e(14, 6)};
    const std::int64_t y0 = clamp_to(p[15], 0, H);
    const std::int64_t h = p[16] < 0 ? 0 : std::min<std::int64_t>(p[16], H - y0);
    if (h < 1) return;
    for (std::int64_t j = 0; j < h; ++j) {
        // j * (b - t) in 64 bits: extreme offsets from a saved layer would overflow 32.
        std::int32_t d[3];
        // Row j lies j/h of the way down: 4 rows from 0 to 100 get 0, 25, 50 and 75, so the bottom
        // value itself is not reached.
        for (int c = 0; c < 3; ++c) d[c] = sat32(top[c] + j * (bottom[c] - top[c]) / h);
        std::uint32_t* row = row_of(fb, y0 + j);
        kernels::offset_row(row, row, fb.width, d);
    }
}

// --- 55: scratch list

void build_scratches(EffectStack& stack, std::size_t index) {
    const auto& p = stack.layers[index].params;
    LayerState& state = stack.states[index];
    const std::int64_t span = std::max(p[3], 1);
    const std::int64_t life0 = std::max(p[10], 1);
    const auto n = static_cast<std::size_t>(clamp_to(p[5], 1, 10));
    std::vector<std::uint32_t> list;
    list.reserve(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        // The order of the random draws matters, and the position and life draws are skipped when
        // their slot is below 2. The position is a whole number below slot 3, stored times 256.
        const std::int64_t position = p[3] >= 2 ? wrap(stack.rng.next(), span) * 256 : 0;
        const std::uint32_t r1 = stack.rng.next(), r2 = stack.rng.next();
        const std::int64_t speed = 128 + (r1 & 1023);
        const std::int64_t velocity = r2 % 100 < 50 ? -speed : speed;
        const std::int64_t timer = stack.rng.next() % 20 + 10;
        // Half of slot 10 is the base and the random part adds less than the whole slot: 200 gives
        // 100 to 299.
        const std::int64_t life = (p[10] >= 2 ? stack.rng.next() % life0 : 0) + life0 / 2;
        // Four words per scratch, in this order. A negative velocity keeps its bit pattern, and a
        // cast back to signed 32 bits restores it.
        for (const std::int64_t v : {position, velocity, timer, life})
            list.push_back(static_cast<std::uint32_t>(sat32(v)));
    }
    state.list_b = std::move(list);
    // Set once the list is in place; calc and draw test it, so later calls keep the same list.
    state.initialised = 1;
}

}  // namespace

// Returns false for a kind of another group or one init_kind does not know; the layer is started
// only after its slots are filled.
bool init(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count, std::int32_t width,
          std::int32_t height) {
    if (group_of(kind) != Group::Screen) return false;
    Reader r{layer, values, count};
    if (!init_kind(r, kind, width, height)) return false;
    start_layer(layer, kind);
    // Comes after start_layer, so that nothing set there replaces this total.
    if (kind == 54 || kind == 55) layer.total = 9999;
    return true;
}

void calc(EffectStack& stack, std::size_t layer) {
    if (layer >= stack.layers.size() || layer >= stack.states.size()) return;
    if (stack.layers[layer].kind != 55 || stack.states[layer].initialised) return;
    build_scratches(stack, layer);
}

void draw(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    // A bad index or an unusable frame leaves the pixels as they were.
    if (index >= stack.layers.size() || !frame_usable(fb)) return;
    const EffectLayer& layer = stack.layers[index];
    switch (layer.kind) {
        case 10: case 11:
            return draw_fade(layer, fb);
        case 17:
            return draw_blink(layer, fb);
        case 20:
            return draw_offset(layer, fb);
        case 29:
            return draw_noise(stack, layer, fb);
        case 31:
            return draw_contrast(layer, fb);
        case 33:
            return draw_emboss(layer, fb);
        case 50:
            return draw_gradient(layer, fb);
        case 54:
            // A -1 is not a copy of the channel before here: its low byte makes it 255.
            std::fill(fb.pixels.begin(), fb.pixels.end(), low_colour(layer.params[1], layer.params[2], layer.params[3]));
            return;
        case 128: case 129:
            return draw_grey(layer, fb);
        case 23:
            return draw_wave(stack, fb, index);
        case 32:
            return draw_drip(stack, fb, index);
        case 43:
            return draw_mosaic(stack, fb, index);
        case 55:
            // Builds the list at the first drawing if calc has not yet run for this layer.
            if (index < stack.states.size() && !stack.states[index].initialised) calc(stack, index);
            return draw_scratches(stack, fb, index);
        case 74:
            return draw_zoom_blur(stack, fb, index);
        case 76:
            return draw_motion_blur(stack, fb, index);
        case 81:
            return draw_shatter(stack, fb, index);
        default:
            return;
    }
}

}  // namespace corvale::fx::screen
