/*
 * Keeps a stack of picture layers, each able to run a numbered effect, and paints them onto a
 * framebuffer in index order, so that higher layers land on top. A kind number is mapped by
 * group_of to a group, and the group picks the init and draw functions used for it. Choosing a
 * picture resets the layer's rectangles, so set_layer_picture comes before set_rects; after that
 * advance_counts steps the counters that update turns into positions, and the draw methods paint
 * from those positions. draw_all also remembers what it last drew, so that unchanged layers need
 * less work or can be skipped through redraw_unchanged.
 */
#include "corvale/effect/stack.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>

#include "corvale/gfx/blitter.hpp"
#include "chara.hpp"
#include "groups.hpp"
#include "special.hpp"
#include "screen.hpp"

namespace corvale {

// Run on every layer reset and after each successful effect start, so a new kind never finds lists
// or scratch values left by the previous one. It zeroes kind as well, which is why set_effect
// writes the new kind only after this call.
void LayerState::empty() {
    list_a.clear();
    list_b.clear();
    list_c.clear();
    bytes.clear();
    scratch.fill(0);
    kind = 0;
    initialised = 0;
}

namespace stack {

namespace {

// Truncation toward zero saturated to 32 bits; NaN gives 0.
std::int32_t saturate(double v) {
    // The NaN test has to come first: NaN fails both comparisons below and would reach the cast,
    // which is undefined for it. The two limits are there for the same reason, as casting an
    // out-of-range double is undefined too.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// Gives the position along the chosen shape, usually from 0 to 1, before any easing curve. The
// caller guarantees total >= 1 and 0 <= count <= total; the default branch divides by total
// without a check of its own.
double progress(std::int64_t count, std::int64_t total, std::int64_t period, std::uint8_t shape) {
    const std::int64_t u = std::max<std::int64_t>(period, 0);
    // The cycle length m is at least 1, so the remainders below never divide by zero. The
    // unclamped period is still used to choose between phases, and u is its non-negative form for
    // the arithmetic.
    const std::int64_t m = period >= 2 ? period : 1;
    const std::int64_t r = count % (2 * m);
    const std::int64_t a = count % m;
    const auto ratio = [](std::int64_t n, std::int64_t d) { return static_cast<double>(n) / static_cast<double>(d); };
    const auto rise = [&] { return ratio(count, std::max<std::int64_t>(u, 1)); };
    // Goes up for m counts and down for the next m. With period 10 and count 13, r is 13, so the
    // value is (20 - 13) / 10 = 0.7.
    const auto triangle = [&] { return ratio(r < m ? r : 2 * m - r, m); };
    switch (shape) {
        case 1:
            // Holds at 0 for the period, then rises over what is left: period 20, total 100 and
            // count 60 give 40 / 80 = 0.5.
            return count < period ? 0.0 : ratio(std::max<std::int64_t>(count - u, 0), std::max<std::int64_t>(total - u, 1));
        case 2:
            return count < period ? rise() : 1.0;
        case 3:
            return count < period ? rise()
                                  : ratio(std::max<std::int64_t>(total - count, 0), std::max<std::int64_t>(total - u, 1));
        case 4:
            // Three phases: a rise over the period, a plateau at 1, and a fall over the last
            // period counts. With period 20 and total 100, count 10 gives 0.5, count 50 gives 1
            // and count 90 gives 10 / 20 = 0.5.
            if (count < period) return rise();
            if (count < total - u) return 1.0;
            return ratio(std::max<std::int64_t>(total - count, 0), std::max<std::int64_t>(u, 1));
        case 5:
            return triangle();
        case 6:
            // The triangle upside down: it starts at 1, reaches 0 after m counts and returns to 1.
            // Period 10 and count 13 give |10 - 13| / 10 = 0.3.
            return ratio(std::abs(m - r), m);
        case 7:
            return ratio(a, m);
        case 8:
            return ratio(m - a, m);
        case 9: {
            // Two full triangles take the first 4 * m counts, then one last slow triangle spans
            // the rest. With period 10 and total 100 the rest is L = 60 and H = 30; count 85 gives
            // k = 45, past the top, so the value is (60 - 45) / 30 = 0.5.
            if (count <= 4 * m) return triangle();
            const std::int64_t k = count - 4 * m;
            const std::int64_t L = total - 4 * m;
            const std::int64_t H = L / 2;
            const std::int64_t rising = k <= std::max<std::int64_t>(H, 1) ? k : L - k;
            // When only one count is left after the fast cycles, H is 0, so the divisor becomes 1.
            return ratio(rising, L < 2 ? 1 : H);
        }
        case 10:
            // Two sawtooth runs of m counts, each dropping back to 0, followed by a single rise
            // from 2 * m to total. The count equal to 2 * m still belongs to the first part and
            // gives 0.
            if (count <= 2 * m) return ratio(a, m);
            return ratio(count - 2 * m, std::max<std::int64_t>(total - 2 * m, 1));
        default:
            return ratio(count, total);
    }
}

}  // namespace

// Packs three choices into mode. The last two digits hold shape + 15 * easing, an odd hundreds
// digit swaps the ends, and a magnitude of 200 or more scales the position by a random factor. For
// example, 132 splits into 32 % 15 = shape 2 and 32 / 15 = easing 2, with from and to swapped; 232
// keeps the ends in order but adds the random factor.
std::int32_t ease(std::int32_t count, std::int32_t total, std::int32_t from, std::int32_t to, std::int32_t period,
                  std::int32_t mode, std::int32_t exponent, EffectRng* generator) {
    // Forcing total to at least 1 and count into 0..total is what progress relies on. A total of 0
    // with count 5 becomes 1 of 1, so the plain shape lands on the end value at once.
    const std::int32_t total1 = total >= 2 ? total : 1;
    const std::int32_t count1 = std::clamp(count, 0, total1);
    // Negative remainders wrap to large bytes and so fall outside every shape and curve.
    const auto shape = static_cast<std::uint8_t>((mode % 100) % 15);
    const auto easing = static_cast<std::uint8_t>((mode % 100) / 15);

    double t = std::clamp(progress(count1, total1, period, shape), 0.0, 1.0);
    switch (easing) {
        case 2:
            t = t * t;
            break;
        // The exponent is in hundredths and limited to 0.01..10, so 200 squares the position and
        // 50 takes its square root. A position of 0 is left as it is.
        case 3:
            if (t > 0) t = std::pow(t, std::clamp(exponent, 1, 1000) * 0.01);
            break;
        case 4:
            t = std::sqrt(t);
            break;
        case 5:
            t = (1.0 - std::cos(t * std::numbers::pi)) * 0.5;
            break;
        default:
            break;
    }
    if (mode < -199 || mode > 199) {
        // Without a generator the factor is derived from the count alone, so the same count always
        // repeats the same value. Count 1 gives 0x9E37 = 40503, which becomes 503 after the
        // remainder and scales t by 0.0503.
        const std::uint32_t v = generator != nullptr
                                    ? generator->next()
                                    : (static_cast<std::uint32_t>(count1) * 0x9E3779B1u) >> 16;
        t = t * static_cast<double>(v % 10000) * 0.0001;
    }
    // Done after the curve and the random factor, so those still act on the distance from the
    // start, which is now the old end.
    if ((mode / 100) % 2 != 0) std::swap(from, to);
    // In double the difference cannot overflow; the result saturates.
    return saturate(static_cast<double>(from) + (static_cast<double>(to) - static_cast<double>(from)) * t + 0.5);
}

// Returns an independent copy of the frame. A negative height counts as 0, and the copy stops at
// the shorter of the two pixel arrays, so a frame whose array does not match its size is not read
// past its end.
Picture grab(const Framebuffer& fb) {
    const auto h = static_cast<std::uint32_t>(std::max(fb.height, 0));
    Picture picture = Picture::blank(fb.width, h);
    const std::size_t n = std::min(picture.pixels.size(), fb.pixels.size());
    std::copy_n(fb.pixels.begin(), n, picture.pixels.begin());
    return picture;
}

// Clips the source rectangle to the picture, then picks one of six blits: blended below 100
// percent and plain from 100 up, each as opaque, masked or keyed. A mask takes precedence over the
// key colour, and neither is used when transparent is false.
void draw_picture_percent(Framebuffer& fb, const Picture& picture, std::int32_t dx, std::int32_t dy, std::int32_t sx,
                          std::int32_t sy, std::int32_t w, std::int32_t h, bool transparent, std::int32_t percent) {
    if (percent < 1 || w < 1 || h < 1 || !usable(picture)) return;
    // Moving a negative origin inward must not overflow either coordinate.
    std::int64_t x = dx, y = dy, ww = w, hh = h;
    // Cutting columns off the left of the source moves the target right by as many. With sx = -5,
    // w = 20 and dx = 100, the picture is drawn at 105, 15 wide, from column 0.
    if (sx < 0) {
        ww += sx;
        x -= sx;
        sx = 0;
    }
    if (sy < 0) {
        hh += sy;
        y -= sy;
        sy = 0;
    }
    // An origin past the right or bottom edge makes the remaining size zero or negative, which the
    // next test rejects. Only after these limits do the values fit back into 32 bits.
    ww = std::min<std::int64_t>(ww, static_cast<std::int64_t>(picture.width) - sx);
    hh = std::min<std::int64_t>(hh, static_cast<std::int64_t>(picture.height) - sy);
    if (ww < 1 || hh < 1 || x > std::numeric_limits<std::int32_t>::max() ||
        y > std::numeric_limits<std::int32_t>::max())
        return;
    const auto X = static_cast<std::int32_t>(x), Y = static_cast<std::int32_t>(y);
    const auto W = static_cast<std::int32_t>(ww), H = static_cast<std::int32_t>(hh);
    const auto pixels = blitter::pixels_of(picture);
    const std::uint32_t stride = picture.width;
    if (percent < 100) {
        if (!transparent) {
            blitter::blend(fb, X, Y, sx, sy, W, H, pixels, stride, percent);
        } else if (picture.mask) {
            blitter::blend_masked(fb, X, Y, sx, sy, W, H, pixels, stride, *blitter::mask_of(picture), percent);
        } else {
            blitter::blend_keyed(fb, X, Y, sx, sy, W, H, pixels, stride, percent);
        }
        return;
    }
    if (!transparent) {
        blitter::copy(fb, X, Y, sx, sy, W, H, pixels, stride);
    } else if (picture.mask) {
        blitter::copy_masked(fb, X, Y, sx, sy, W, H, pixels, stride, *blitter::mask_of(picture));
    } else {
        // Without a mask, the first pixel of the picture supplies the key colour for the plain
        // copy.
        blitter::copy_keyed(fb, X, Y, sx, sy, W, H, pixels, stride, picture.pixels.empty() ? 0u : picture.pixels[0]);
    }
}

}  // namespace stack

namespace fx {

// The single place that assigns kinds to groups; init, draw, update and the base put all depend on
// it. Kinds not listed, negative ones included, become Bare, which has neither an init nor a draw
// function.
Group group_of(std::int32_t kind) {
    switch (kind) {
        case 0: case 2: case 66: case 73: case 75: case 105:
            return Group::Etc;
        case 1: case 57: case 95: case 108: case 113:
            return Group::CoreFx;
        case 10: case 11: case 17: case 20: case 23: case 29: case 31: case 32: case 33: case 43: case 50: case 54:
        case 55: case 74: case 76: case 81: case 128: case 129:
            return Group::Screen;
        case 12: case 13: case 14: case 15: case 18: case 22: case 24: case 51: case 56: case 82: case 83: case 91:
        case 92: case 93: case 100: case 102:
            return Group::Natural;
        case 19: case 63: case 79: case 98: case 137:
            return Group::Anime;
        case 26: case 27: case 28: case 37: case 39: case 42: case 68: case 70: case 71: case 77: case 78: case 80:
        case 84: case 85: case 94: case 97: case 103: case 104: case 109: case 111: case 112: case 122: case 126:
        case 133: case 138:
            return Group::Special;
        case 36: case 64: case 65: case 67: case 140:
            return Group::Transform;
        case 59: case 60: case 69: case 101:
            return Group::WipeFx;
        case 62: case 119:
            return Group::MoveFx;
        case 87: case 88: case 89: case 114: case 115: case 116: case 117: case 118:
            return Group::Geo;
        case 8: case 9: case 40: case 48: case 52: case 61: case 72: case 86: case 90: case 96: case 99: case 106:
        case 107: case 110: case 120: case 121: case 123: case 124: case 125: case 127: case 130: case 131: case 132:
        case 136: case 139:
            return Group::Chara;
        default:
            return Group::Bare;
    }
}

// Tells whether the layer's own picture is put on the screen before its kind draws. Drawing and
// the covering tests both ask here, so they agree on which pictures appear. For kinds 75 and 100
// the answer depends on the parameters, and for 75 also on the count.
bool has_base_put(const EffectLayer& layer) {
    const std::int32_t kind = layer.kind;
    const auto& p = layer.params;
    switch (group_of(kind)) {
        case Group::Etc:
            if (kind == 0 || kind == 73) return true;
            if (kind == 75) {
                // Held in 64 bits so that start + p[2] cannot overflow. With p[15] nonzero, p[1] =
                // 10 and p[2] = 5, the picture shows for counts 10 to 14.
                const std::int64_t start = p[1];
                return p[15] == 0 || (start <= layer.count && layer.count < start + p[2]);
            }
            return false;
        case Group::CoreFx:
            return kind == 57;
        case Group::Screen:
            return kind != 54 && kind != 76 && kind != 81;
        case Group::Natural:
            switch (kind) {
                case 12: case 13: case 14: case 15: case 18: case 22: case 24: case 51: case 83:
                    return true;
                case 100:
                    return p[5] != 0;
                default:
                    return false;
            }
        case Group::Special:
            switch (kind) {
                case 26: case 28: case 42: case 68: case 71: case 78: case 85: case 103:
                    return true;
                default:
                    return false;
            }
        case Group::Geo:
            return true;
        case Group::Chara:
            return kind == 52;
        default:
            return false;
    }
}

namespace {

// Groups whose kinds this engine does not draw yet still start like any other: the values become
// the parameters and the layer runs, so its base put shows the picture where the table asks.
bool init_stored(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count, std::int32_t,
                 std::int32_t) {
    std::copy_n(values, std::min(count, EffectLayer::kParamCount), layer.params.begin());
    start_layer(layer, kind);
    return true;
}

// A null result for Bare is how set_effect learns that a kind cannot be started.
InitFn init_of(Group group, [[maybe_unused]] std::int32_t kind) {
    switch (group) {
        case Group::WipeFx:
            return &wipe_fx::init;
        case Group::MoveFx:
            return &move_fx::init;
        case Group::CoreFx:
            return &core_fx::init;
        case Group::Chara:
            return &chara::init;
        case Group::Etc:
            return &etc::init;
        case Group::Geo:
            return &geo::init;
        case Group::Transform:
            return &transform::init;
        case Group::Anime:
            return &anime::init;
        case Group::Natural:
            return &natural::init;
        case Group::Special:
            return &special::init;
        case Group::Screen:
            return &screen::init;
        case Group::Bare:
            return nullptr;
        default:
            return &init_stored;
    }
}

using DrawFn = GroupDraw*;

// May return null, which callers must test: such a layer shows at most its base put.
DrawFn draw_of(Group group) {
    switch (group) {
        case Group::WipeFx:
            return &wipe_fx::draw;
        case Group::MoveFx:
            return &move_fx::draw;
        case Group::CoreFx:
            return &core_fx::draw;
        case Group::Chara:
            return &chara::draw;
        case Group::Etc:
            return &etc::draw;
        case Group::Geo:
            return &geo::draw;
        case Group::Transform:
            return &transform::draw;
        case Group::Anime:
            return &anime::draw;
        case Group::Natural:
            return &natural::draw;
        case Group::Special:
            return &special::draw;
        case Group::Screen:
            return &screen::draw;
        default:
            return nullptr;
    }
}

std::int32_t clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// One coordinate of the rect move: from + round(delta * k / T), halves away from zero, in 64 bits
// so that far-apart rectangles cannot overflow.
std::int32_t moved(std::int32_t from, std::int32_t to, std::int64_t k, std::int64_t total) {
    // total must be positive, which update ensures. Moving from 0 to 10 with k = 1 and total = 4
    // gives (10 + 2) / 4 = 3, and moving to -10 gives -3, so both directions round alike.
    const std::int64_t v = (static_cast<std::int64_t>(to) - from) * k;
    const std::int64_t half = total / 2;
    const std::int64_t q = v >= 0 ? (v + half) / total : -((half - v) / total);
    return clamp32(from + q);
}

}  // namespace
}  // namespace fx

// The per-layer arrays take their length from the capped layer list rather than from the requested
// count, so one index is valid in all of them. The screen size must be set before reset_all runs,
// because every rectangle starts with it.
EffectStack::EffectStack(std::size_t layer_count, std::uint32_t width, std::uint32_t height)
    : layers(std::min(layer_count, kMaxLayers)),
      pictures(layers.size()),
      layer_names(layers.size()),
      visible(layers.size(), 1),
      layer_off(layers.size(), 0),
      states(layers.size()),
      screen_width(static_cast<std::int32_t>(std::min<std::uint32_t>(width, std::numeric_limits<std::int32_t>::max()))),
      screen_height(
          static_cast<std::int32_t>(std::min<std::uint32_t>(height, std::numeric_limits<std::int32_t>::max()))) {
    reset_all();
}

// The index is not checked here; callers pass one that is in range. Names, visibility flags and
// the picture slots survive this call. prev_kind has to be read before the layer is overwritten,
// or there would be nothing to restore.
void EffectStack::reset_layer(std::size_t index, bool keep_prev_kind) {
    EffectLayer& layer = layers[index];
    const std::int32_t prev = layer.prev_kind;
    layer = EffectLayer{};
    layer.rects.fill(Rect{0, 0, screen_width, screen_height});
    // Layers 0 to 3 and layer 30 are backgrounds: their pictures are copied opaque, ignoring mask
    // and key colour.
    layer.background = (index < 4 || index == 30) ? 1 : 0;
    if (keep_prev_kind) layer.prev_kind = prev;
    if (index < states.size()) states[index].empty();
}

void EffectStack::reset_all() {
    for (std::size_t i = 0; i < layers.size(); ++i) {
        reset_layer(i, false);
        if (i < layer_names.size()) layer_names[i].clear();
    }
}

// Null covers both a number out of range and a slot whose picture is not usable, so callers need
// only one test.
const Picture* EffectStack::slot(std::int32_t number) const {
    if (number < 0 || static_cast<std::size_t>(number) >= pictures.size()) return nullptr;
    const Picture& picture = pictures[static_cast<std::size_t>(number)];
    return stack::usable(picture) ? &picture : nullptr;
}

// A layer with a negative picture number falls back to the slot that has the layer's own index.
const Picture* EffectStack::layer_picture(std::size_t layer) const {
    if (layer >= layers.size()) return nullptr;
    const std::int32_t number = layers[layer].picture;
    return slot(number >= 0 ? number : static_cast<std::int32_t>(layer));
}

// Number -1 clears the layer but keeps its prev_kind. Other numbers enable it and set every
// rectangle to the picture's size at the origin, or to the screen size if the slot is missing or
// unusable, which discards anything set_rects stored before.
void EffectStack::set_layer_picture(std::int32_t layer, std::int32_t number) {
    if (layer < 0 || static_cast<std::size_t>(layer) >= layers.size()) return;
    const auto index = static_cast<std::size_t>(layer);
    if (number == -1) {
        reset_layer(index, true);
        return;
    }
    std::int32_t w = screen_width, h = screen_height;
    if (number >= 0 && static_cast<std::size_t>(number) < pictures.size()) {
        const Picture& picture = pictures[static_cast<std::size_t>(number)];
        if (stack::usable(picture)) {
            w = static_cast<std::int32_t>(std::min<std::uint32_t>(picture.width, std::numeric_limits<std::int32_t>::max()));
            h = static_cast<std::int32_t>(std::min<std::uint32_t>(picture.height, std::numeric_limits<std::int32_t>::max()));
        }
    }
    EffectLayer& target = layers[index];
    target.enabled = 1;
    target.picture = number;
    target.rects.fill(Rect{0, 0, w, h});
}

// Returns true only if the kind's init accepted the values. A kind that is out of range or Bare
// disables the layer, yet its number and values are still stored, with the first value also taken
// as total.
bool EffectStack::set_effect(std::int32_t layer, std::int32_t kind, const std::int32_t* values, std::size_t value_count) {
    if (layer < 0 || static_cast<std::size_t>(layer) >= layers.size()) return false;
    // With a count of 0 the null pointer is never read, neither here nor by the copy below.
    if (values == nullptr) value_count = 0;
    const auto index = static_cast<std::size_t>(layer);
    EffectLayer& target = layers[index];
    // Must come before init, which may replace kind.
    target.prev_kind = target.kind;
    const fx::InitFn init = (kind < 0 || kind > kMaxKind) ? nullptr : fx::init_of(fx::group_of(kind), kind);
    if (init == nullptr) {
        target.enabled = 0;
        target.kind = static_cast<EffectId>(kind);
        target.count = 0;
        target.total = value_count > 0 ? values[0] : 0;
        std::copy_n(values, std::min(value_count, EffectLayer::kParamCount), target.params.begin());
        return false;
    }
    const bool started = init(target, kind, values, value_count, screen_width, screen_height);
    // The state is cleared only after a successful start; if init refuses, the data of the earlier
    // effect stays.
    if (started && index < states.size()) {
        states[index].empty();
        states[index].kind = static_cast<EffectId>(kind);
    }
    return started;
}

// Rectangle 3 is where the move starts, 5 where it ends and 1 where the layer is now. Setting 1
// along with 3 puts the layer at its start even before the next update.
void EffectStack::set_rects(std::int32_t layer, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                            std::int32_t x2, std::int32_t y2, std::int32_t w2, std::int32_t h2) {
    if (layer < 0 || static_cast<std::size_t>(layer) >= layers.size()) return;
    EffectLayer& target = layers[static_cast<std::size_t>(layer)];
    target.rects[1] = Rect{x, y, w, h};
    target.rects[3] = Rect{x, y, w, h};
    target.rects[5] = Rect{x2, y2, w2, h2};
}

// Counters stop at total, so layer_finished is raised once per run, on the step that gets there.
// It is only ever set here, never cleared.
void EffectStack::advance_counts() {
    for (EffectLayer& layer : layers) {
        if (!layer.enabled || layer.count >= layer.total) continue;
        ++layer.count;
        if (layer.count == layer.total) layer_finished = true;
    }
}

// Each enabled layer first runs its group's calculation, then has its current rectangle derived
// from its count. The result depends on the count rather than on the previous position, so calling
// this twice without advancing does not move a layer further.
void EffectStack::update() {
    for (std::size_t i = 0; i < layers.size(); ++i) {
        EffectLayer& layer = layers[i];
        if (!layer.enabled) continue;
        if (fx::group_of(layer.kind) == fx::Group::Chara && fx::chara::has_calc(layer.kind)) fx::chara::calc(*this, i);
        if (fx::group_of(layer.kind) == fx::Group::CoreFx) fx::core_fx::calc(*this, i);
        if (fx::group_of(layer.kind) == fx::Group::Anime) fx::anime::calc(*this, i);
        if (fx::group_of(layer.kind) == fx::Group::Natural) fx::natural::calc(*this, i);
        if (fx::group_of(layer.kind) == fx::Group::Special) fx::special::calc(*this, i);
        if (fx::group_of(layer.kind) == fx::Group::Screen) fx::screen::calc(*this, i);
        if (layer.picture == -1) continue;
        const std::int32_t T = layer.total, C = layer.count;
        // On arrival the whole end rectangle is taken, size included. During the move only the
        // position changes and the size stays that of the start, so differing sizes switch in one
        // step at the end.
        if (T == 0 || C >= T) {
            layer.rects[1] = layer.rects[5];
        } else if (T > 0) {
            const std::int64_t k = std::clamp(C, 0, T);
            const Rect& from = layer.rects[3];
            const Rect& to = layer.rects[5];
            layer.rects[1] = Rect{fx::moved(from.x, to.x, k, T), fx::moved(from.y, to.y, k, T), from.width, from.height};
        }
    }
}

void EffectStack::put_layer_picture(Framebuffer& fb, std::int32_t layer, std::int32_t number) {
    if (layer < 0 || static_cast<std::size_t>(layer) >= layers.size()) return;
    const Picture* picture = slot(number);
    if (picture == nullptr) return;
    const EffectLayer& source = layers[static_cast<std::size_t>(layer)];
    // Rectangle 1 gives the target position and size, while rectangle 0 gives only the origin
    // inside the picture. A size below 1 stands for the full picture size.
    const Rect& at = source.rects[1];
    const Rect& from = source.rects[0];
    const std::int32_t w = at.width < 1 ? static_cast<std::int32_t>(std::min<std::uint32_t>(picture->width, INT32_MAX))
                                        : at.width;
    const std::int32_t h = at.height < 1 ? static_cast<std::int32_t>(std::min<std::uint32_t>(picture->height, INT32_MAX))
                                         : at.height;
    const auto pixels = blitter::pixels_of(*picture);
    if (source.background || layer < 4 || layer == 30) {
        blitter::copy(fb, at.x, at.y, from.x, from.y, w, h, pixels, picture->width);
    } else if (picture->mask) {
        blitter::copy_masked(fb, at.x, at.y, from.x, from.y, w, h, pixels, picture->width, *blitter::mask_of(*picture));
    } else {
        blitter::copy_keyed(fb, at.x, at.y, from.x, from.y, w, h, pixels, picture->width,
                            picture->pixels.empty() ? 0u : picture->pixels[0]);
    }
}

void EffectStack::draw_range(Framebuffer& fb, std::int32_t first, std::int32_t last) {
    // Kinds write the screen directly; what they cover is not tracked, so the host is handed the
    // whole frame.
    if (first <= last && first < static_cast<std::int32_t>(layers.size()) && last >= 0) fb.mark_all_drawn();
    draw_layers(fb, first, last);
}

void EffectStack::draw_layers(Framebuffer& fb, std::int32_t first, std::int32_t last) {
    // The screen size follows the frame being drawn, so later resets, covering tests and effect
    // starts use the current dimensions.
    screen_width = fb.signed_width();
    screen_height = fb.height;
    const auto n = static_cast<std::int32_t>(layers.size());
    // A negative first index from the script must not reach before the layers.
    first = std::max(first, 0);
    if (first >= n) return;
    last = std::min(last, n - 1);
    if (last < first) return;
    for (std::int32_t i = first; i <= last; ++i) {
        const auto index = static_cast<std::size_t>(i);
        if (!shown(index)) continue;
        const EffectLayer& layer = layers[index];
        // The picture goes down first so that the kind's drawing lands on top of it. A negative
        // picture number puts nothing here, but the kind still draws.
        if (layer.picture >= 0 && fx::has_base_put(layer)) put_layer_picture(fb, i, layer.picture);
        if (layer.kind > kMaxKind) continue;
        if (const auto draw = fx::draw_of(fx::group_of(layer.kind))) draw(*this, fb, index);
    }
}

// A layer needs all three: not hidden by visible, not switched off by layer_off, and enabled.
bool EffectStack::shown(std::size_t index) const {
    if (index < visible.size() && visible[index] == 0) return false;
    if (index < layer_off.size() && layer_off[index] != 0) return false;
    return index < layers.size() && layers[index].enabled != 0;
}

// True only if the layer's opaque base put sets every screen pixel, which makes whatever lay below
// irrelevant. It uses screen_width and screen_height, so these must already match the frame.
bool EffectStack::covers_screen(std::size_t index) const {
    if (!shown(index)) return false;
    const EffectLayer& layer = layers[index];
    if (layer.picture < 0 || !fx::has_base_put(layer) || !(layer.background || index < 4 || index == 30)) return false;
    const Picture* picture = slot(layer.picture);
    if (picture == nullptr) return false;
    const Rect& at = layer.rects[1];
    const Rect& from = layer.rects[0];
    // The same sizes put_layer_picture uses; 64-bit so that no sum wraps.
    const std::int64_t w = at.width < 1 ? std::int64_t{picture->width} : at.width;
    const std::int64_t h = at.height < 1 ? std::int64_t{picture->height} : at.height;
    // Screen column c shows picture column from.x - at.x + c, so the picture must reach that far
    // as well. With a 640 wide screen, at.x = -20 and from.x = 0, it needs 660 columns.
    return from.x >= 0 && from.y >= 0 && at.x <= 0 && at.y <= 0 && std::int64_t{at.x} + w >= screen_width &&
           std::int64_t{at.y} + h >= screen_height &&
           std::int64_t{from.x} - at.x + screen_width <= std::int64_t{picture->width} &&
           std::int64_t{from.y} - at.y + screen_height <= std::int64_t{picture->height};
}

// The pixel and mask pointers serve only as identities to compare and are not read through.
// Editing pixels in place leaves the record equal, so only the picture_serial check can reveal
// such a change.
EffectStack::DrawnLayer EffectStack::drawn_record(std::size_t index) const {
    DrawnLayer record;
    record.layer = layers[index];
    record.shown = shown(index);
    if (const Picture* picture = record.layer.picture >= 0 ? slot(record.layer.picture) : nullptr) {
        record.pixels = picture->pixels.data();
        record.pixel_count = picture->pixels.size();
        record.width = picture->width;
        record.height = picture->height;
        if (picture->mask) {
            record.mask = picture->mask->data();
            record.mask_count = picture->mask->size();
        }
    }
    return record;
}

// Compares each layer's inputs with those of the last recorded drawing. Layer states are left out,
// which holds because both callers first require that no kind draws. A token of 0 means there is
// no valid record, and the frame's token shows that it was this stack that last drew its layers
// there.
bool EffectStack::same_as_drawn(const Framebuffer& fb, std::size_t last) const {
    if (drawn_token_ == 0 || fb.layers_token != drawn_token_ || drawn_serial_ != picture_serial ||
        drawn_width_ != fb.signed_width() || drawn_height_ != fb.height || drawn_.size() != last + 1)
        return false;
    for (std::size_t i = 0; i <= last; ++i) {
        const DrawnLayer now = drawn_record(i);
        const DrawnLayer& then = drawn_[i];
        const EffectLayer& a = now.layer;
        const EffectLayer& b = then.layer;
        if (now.shown != then.shown || now.pixels != then.pixels || now.mask != then.mask ||
            now.pixel_count != then.pixel_count || now.mask_count != then.mask_count || now.width != then.width ||
            now.height != then.height || a.params != b.params || a.rects != b.rects || a.picture != b.picture ||
            a.count != b.count || a.total != b.total || a.prev_kind != b.prev_kind || a.kind != b.kind ||
            a.enabled != b.enabled || a.background != b.background)
            return false;
    }
    return true;
}

EffectStack::Settling EffectStack::settling() const {
    Settling s;
    const std::size_t n = layers.size();
    // The topmost layer is left out of draw_all unless it is the only one. With 32 layers, drawing
    // ends at index 30.
    s.last = n >= 2 ? n - 2 : 0;
    // Decides only whether the clear is skipped, judging by the enabled flag, picture and kind.
    // Visibility and size are not considered, so covered does not promise that every pixel gets
    // painted; covers_screen answers that separately.
    const auto covers = [&](std::size_t i) {
        const EffectLayer& layer = layers[i];
        if (!layer.enabled) return false;
        if (layer.picture < 0) return layer.kind == 54 || layer.kind == 79;
        return layer.kind != 66;
    };
    for (std::size_t i = 0; i < std::min<std::size_t>(n, 4); ++i) s.covered = s.covered || covers(i);
    if (n >= 2) s.covered = s.covered || covers(n - 2);

    // The drawing sets every pixel from the layers alone when it starts from a cleared frame or
    // an opaque picture over the whole screen, and no kind draws (kinds may read the screen,
    // draw at random or write without noting where).
    s.settled = !s.covered;
    for (std::size_t i = 0; i <= s.last && i < n; ++i) {
        if (!shown(i)) continue;
        const EffectLayer& layer = layers[i];
        // Kind 0 is the plain picture: its group's drawing leaves it alone.
        if (layer.kind != 0 && layer.kind <= kMaxKind && fx::draw_of(fx::group_of(layer.kind)) != nullptr) s.kinds = true;
        if (layer.picture >= 0 && fx::has_base_put(layer) && slot(layer.picture) != nullptr) s.paints = true;
        s.settled = s.settled || covers_screen(i);
    }
    s.settled = s.settled && !s.kinds;
    return s;
}

// Says whether the layers would give the same pixels as last time; anything drawn over them since
// is not considered. The size test comes first because settling measures against the stored screen
// size, which a const method cannot update.
bool EffectStack::redraw_unchanged(const Framebuffer& fb) const {
    if (layers.empty() || screen_width != fb.signed_width() || screen_height != fb.height) return false;
    const Settling s = settling();
    return s.settled && same_as_drawn(fb, s.last);
}

// Takes a short path when the layers are unchanged and a full redraw otherwise. Only a settled
// full redraw leaves a record behind, so the short path always starts from a result that depended
// on nothing but the layers.
void EffectStack::draw_all(Framebuffer& fb) {
    const std::size_t n = layers.size();
    if (n == 0) return;
    screen_width = fb.signed_width();
    screen_height = fb.height;
    const Settling settle = settling();
    const std::size_t last = settle.last;
    const bool covered = settle.covered;
    const bool paints = settle.paints;
    const bool settled = settle.settled;
    const bool kinds = settle.kinds;

    // Unchanged layers give the pixels of the last drawing again, so what differs from it is what
    // was drawn over it since (kept in over_layers, or still in dirty).
    if (settled && !fb.over_layers.is_full() && !fb.dirty.is_full() && same_as_drawn(fb, last)) {
        // Recording is off while the old result is restored, because only the areas that had been
        // drawn over actually change. Those from over_layers are added to drawn by hand below. The
        // tokens stay as they are, so the next call can take this path again.
        fb.recording = false;
        if (!covered && !paints) {
            // Only the clear: clearing what was drawn over it is enough.
            for (const Rect& r : fb.over_layers.rects()) fb.fill_rect(r.x, r.y, r.width, r.height, 0u);
            for (const Rect& r : fb.dirty.rects()) fb.fill_rect(r.x, r.y, r.width, r.height, 0u);
        } else {
            if (!covered) std::fill(fb.pixels.begin(), fb.pixels.end(), 0u);
            draw_layers(fb, 0, static_cast<std::int32_t>(last));
        }
        fb.recording = true;
        for (const Rect& r : fb.over_layers.rects()) fb.drawn.add(r.x, r.y, r.width, r.height);
        fb.over_layers.clear();
        return;
    }

    if (!covered) {
        std::fill(fb.pixels.begin(), fb.pixels.end(), 0u);
        fb.mark_all_drawn();
    }
    // Pictures put by the layers note their areas as they go; kinds write the screen directly.
    if (kinds) fb.mark_all_drawn();
    draw_layers(fb, 0, static_cast<std::int32_t>(last));
    fb.over_layers.clear();
    // Zeroing both tokens prevents a later call from matching an older record against this frame.
    if (!settled) {
        fb.layers_token = 0;
        drawn_token_ = 0;
        return;
    }
    // One counter serves all stacks, so two stacks drawing to the same frame cannot mistake each
    // other's result for their own. Adding 1 keeps the first token off 0, the value for no record.
    // Relaxed order is enough, as only uniqueness matters.
    static std::atomic<std::uint64_t> tokens{0};
    drawn_token_ = tokens.fetch_add(1, std::memory_order_relaxed) + 1;
    fb.layers_token = drawn_token_;
    drawn_serial_ = picture_serial;
    drawn_width_ = fb.signed_width();
    drawn_height_ = fb.height;
    drawn_.resize(last + 1);
    // Recording after the drawing is sound because in the settled case no kind has run that could
    // have changed a layer.
    for (std::size_t i = 0; i <= last; ++i) drawn_[i] = drawn_record(i);
}

// Never resizes: if saved_screen is smaller than the frame in either direction, nothing is copied.
// A larger one keeps its old content outside the frame's area.
void EffectStack::save_screen(const Framebuffer& fb) {
    if (fb.width < 1 || fb.height < 1) return;
    if (saved_screen.width < fb.width || saved_screen.height < static_cast<std::uint32_t>(fb.height)) return;
    for (std::int32_t y = 0; y < fb.height; ++y) {
        // Each side advances by its own width. With a frame 640 wide and a saved picture 800 wide,
        // row 2 goes from offset 1280 to offset 1600.
        std::copy_n(fb.pixels.begin() + static_cast<std::ptrdiff_t>(y) * fb.width, fb.width,
                    saved_screen.pixels.begin() + static_cast<std::ptrdiff_t>(y) * saved_screen.width);
    }
}

void EffectStack::capture_screen(const Framebuffer& fb) {
    if (fb.width < 1 || fb.height < 1) return;
    // A saved picture too small in just one direction is still replaced by one of exactly the
    // frame's size, so its old content is lost.
    if (saved_screen.width < fb.width || saved_screen.height < static_cast<std::uint32_t>(fb.height))
        saved_screen = Picture::blank(fb.width, static_cast<std::uint32_t>(fb.height));
    save_screen(fb);
}

// The layers take no part: both images come from transition_old and transition_new, which have to
// be set before the call, and count out of total gives the position in the wipe.
void EffectStack::draw_transition(Framebuffer& fb, std::uint8_t type, std::int32_t count, std::int32_t total) {
    fb.mark_all_drawn();  // wipes write the screen directly
    wipe.draw(fb, type, transition_old, transition_new, count, total, 0, 0, 0, 0);
}

}  // namespace corvale
