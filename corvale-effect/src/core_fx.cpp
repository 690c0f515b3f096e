// The core kinds: 1 (runs, draws nothing), 57 (falling particles with depth and sway), 95 and 113
// (the whole frame one colour) and 108 (sparkles blinking at random places).

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "corvale/gfx/framebuffer.hpp"
#include "groups.hpp"

namespace corvale::fx::core_fx {

namespace {

// Two kinds here keep state from frame to frame: falling particles, packed as words in the layer
// state's list_a, and sparkles, packed into the layer's own parameters. Two others just paint the
// whole frame in one colour. init stores the values, calc advances the animated kinds by one step,
// and draw paints what the last step left. A draw that comes before the first step runs one
// itself, so the slots are filled before they are read. Spawning and jitter take numbers from the
// stack's shared generator, so adding, dropping or reordering a random call changes what follows.
constexpr std::int32_t kParticles = 120;
// Cell side in pixels for each class, largest first. It doubles as the depth factor: on_screen
// multiplies positions by it, so larger particles also move faster across the screen.
constexpr std::int32_t kSizes[6] = {64, 48, 32, 24, 16, 8};
// Running sums of kSizes, so the two tables must change together: class 2 starts at 64 + 48 = 112.
// With four columns, a sheet that serves every class is 4 * 64 = 256 wide and 184 + 8 = 192 high.
constexpr std::int32_t kSheetRows[6] = {0, 64, 112, 144, 168, 184};

// One particle as eight words of the layer state's list_a: x, y, speed x, speed y (single
// precision bits), phase, period, class, column.
struct FallingParticle {
    float x = 0, y = 0, speed_x = 0, speed_y = 0;
    std::int32_t phase = 0, period = 20, klass = 5, column = 0;
};

// There is no bounds check, so the list must hold at least (i + 1) * 8 words. Period, class and
// column come back as stored, which is why the users clamp them before dividing or indexing.
FallingParticle load(const std::vector<std::uint32_t>& list, std::size_t i) {
    const std::uint32_t* w = list.data() + i * 8;
    return FallingParticle{std::bit_cast<float>(w[0]), std::bit_cast<float>(w[1]), std::bit_cast<float>(w[2]),
                    std::bit_cast<float>(w[3]), static_cast<std::int32_t>(w[4]), static_cast<std::int32_t>(w[5]),
                    static_cast<std::int32_t>(w[6]), static_cast<std::int32_t>(w[7])};
}

void store(std::vector<std::uint32_t>& list, std::size_t i, const FallingParticle& p) {
    std::uint32_t* w = list.data() + i * 8;
    w[0] = std::bit_cast<std::uint32_t>(p.x);
    w[1] = std::bit_cast<std::uint32_t>(p.y);
    w[2] = std::bit_cast<std::uint32_t>(p.speed_x);
    w[3] = std::bit_cast<std::uint32_t>(p.speed_y);
    w[4] = static_cast<std::uint32_t>(p.phase);
    w[5] = static_cast<std::uint32_t>(p.period);
    w[6] = static_cast<std::uint32_t>(p.klass);
    w[7] = static_cast<std::uint32_t>(p.column);
}

std::int64_t rand_mod(EffectStack& stack, std::int64_t n) {
    // A range below 2 has one possible result and takes no number from the generator, so
    // parameters that shrink a range to 1 also shift the random sequence.
    if (n < 2) return 0;
    return static_cast<std::int64_t>(stack.rng.next()) % n;
}

// A size that is not positive counts as 1, which keeps later bounds such as W - 1 from falling
// below 0.
std::int64_t screen_w(const EffectStack& stack) { return stack.screen_width > 0 ? stack.screen_width : 1; }
std::int64_t screen_h(const EffectStack& stack) { return stack.screen_height > 0 ? stack.screen_height : 1; }

FallingParticle spawn(EffectStack& stack) {
    FallingParticle p;
    std::int64_t c = stack.rng.next();
    if (c >= 25600) c -= 25600;
    // The larger the particle, the rarer it is: class 0 needs c to be exactly 0, class 1 takes 1
    // to 9, class 2 takes 10 to 1999, class 3 up to 5999, class 4 up to 13999, and class 5 the
    // rest.
    p.klass = c == 0 ? 0 : c < 10 ? 1 : c < 2000 ? 2 : c < 6000 ? 3 : c < 14000 ? 4 : 5;
    const std::int64_t d = kSizes[p.klass];
    // Positions are stored so that on_screen cancels the class size. A random 12000 with d = 32 is
    // stored as 24000, and 24000 * 32 / 2560 gives pixel 300, which is 12000 / 40 and so always
    // within the screen width.
    p.x = static_cast<float>(rand_mod(stack, screen_w(stack) * 40) * 64 / d);
    p.y = static_cast<float>(rand_mod(stack, screen_h(stack) * 40) * 64 / d);
    p.speed_x = static_cast<float>(rand_mod(stack, 300) - 150);
    p.speed_y = static_cast<float>(rand_mod(stack, 200) + 500);
    p.column = static_cast<std::int32_t>(stack.rng.next() % 4);
    p.period = static_cast<std::int32_t>(rand_mod(stack, 10) + 20);
    p.phase = 0;
    return p;
}

std::int64_t on_screen(float v, std::int64_t d) {
    const double t = std::trunc(static_cast<double>(v));
    // Converting NaN or a huge float to an integer is undefined, so NaN becomes 0 and the rest is
    // limited to 1e15 either way, which still fits 64 bits after multiplying by d, at most 64.
    const double clamped = std::isnan(t) ? 0.0 : std::clamp(t, -1.0e15, 1.0e15);
    return static_cast<std::int64_t>(clamped) * d / 2560;
}

void step_particles(EffectStack& stack, std::size_t index) {
    LayerState& state = stack.states[index];
    auto& list = state.list_a;
    // A list of the wrong length is rebuilt even when the state says initialised, because the loop
    // below reads all 120 particles without checking. Fresh particles also take their first step
    // in this same call.
    if (!state.initialised || list.size() != static_cast<std::size_t>(kParticles) * 8) {
        list.assign(static_cast<std::size_t>(kParticles) * 8, 0);
        for (std::size_t i = 0; i < static_cast<std::size_t>(kParticles); ++i) store(list, i, spawn(stack));
        state.initialised = 1;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(kParticles); ++i) {
        FallingParticle p = load(list, i);
        // The clamp matches the 20 to 29 that spawn produces and keeps a stored period of 0 from
        // reaching the modulo and the division.
        const std::int32_t period = std::clamp(p.period, 20, 29);
        p.phase = (((p.phase % period) + period) % period + 1) % period;
        const double a = 2.0 * std::numbers::pi / period;
        // The sway is added as the change of a cosine, so over a full period it cancels out except
        // for rounding. With period 20 and phase 15, cos 288° - cos 270° is 0.309, so x moves by
        // 309 units.
        const double dx = std::trunc((std::cos(a * (p.phase + 1)) - std::cos(a * p.phase)) * 1000.0 + 0.5);
        p.x = p.x + static_cast<float>(dx) + p.speed_x;
        p.y = p.y + p.speed_y;
        const std::int32_t klass = std::clamp(p.klass, 0, 5);
        // Only the bottom edge recycles a particle; one that drifts out sideways keeps falling
        // unseen until it gets there.
        if (on_screen(p.y, kSizes[klass]) >= screen_h(stack)) {
            p = spawn(stack);
            // Replaces the random height from spawn, whose number is still consumed. The particle
            // starts just above the frame: -1000 is pixel -25 for class 0 and -3 for class 5, so
            // its lower part already shows.
            p.y = -1000.0f;
        }
        store(list, i, p);
    }
}

void draw_particles(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    if (!stack.states[index].initialised) step_particles(stack, index);
    const auto& p = stack.layers[index].params;
    // -1 leaves that end of the class range open.
    const std::int32_t lowest = p[1] == -1 ? 0 : p[1], highest = p[2] == -1 ? 5 : p[2];
    const Picture* sheet = stack.layer_picture(index);
    const auto& list = stack.states[index].list_a;
    for (std::size_t i = 0; i * 8 + 8 <= list.size(); ++i) {
        const FallingParticle q = load(list, i);
        const std::int32_t klass = std::clamp(q.klass, 0, 5);
        // The filter tests the stored class, not the clamped one, so a class outside 0 to 5 can be
        // left out even with the full range selected.
        if (q.klass < lowest || q.klass > highest) continue;
        const std::int64_t d = kSizes[klass];
        const std::int64_t sx = on_screen(q.x, d), sy = on_screen(q.y, d);
        if (sx < -d || sy < -d || sx > fb.signed_width() || sy > fb.height) continue;
        const std::int64_t column = std::clamp(q.column, 0, 3);
        // The sheet must contain the whole cell. The test runs per particle, so a sheet that is
        // too small still serves the cells it holds, while the others become plain squares.
        if (sheet != nullptr && sheet->width >= static_cast<std::uint64_t>(column * d + d) &&
            sheet->height >= static_cast<std::uint64_t>(kSheetRows[klass] + d)) {
            stack::draw_picture_percent(fb, *sheet, static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy),
                                        static_cast<std::int32_t>(column * d), kSheetRows[klass],
                                        static_cast<std::int32_t>(d), static_cast<std::int32_t>(d), true, 100);
        } else {
            // Squares are a sixth of the cell but at least 2 pixels: 64 gives 10, 24 gives 4, and
            // both 16 and 8 give 2.
            const std::int32_t side = static_cast<std::int32_t>(d / 6 < 3 ? 2 : d / 6);
            fb.fill_rect(static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy), side, side, 0xF5F8FF);
        }
    }
}

// Kind 108 keeps up to 16 sparkle slots in its own parameters, eight words each from parameter
// 16: visible frames left, hidden frames left, x, y, animation cell, cell timer, two unused.
// Saved layers bring back any values, so the slots are worked in 64 bits and saturated.
constexpr std::size_t kSlotBase = 16, kSlotWords = 8;

std::int32_t clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

std::int64_t sparkle_count(const EffectLayer& layer) { return std::clamp(layer.params[3], 1, 16); }

// The index must stay below 16, as sparkle_count ensures; the last slot then ends at parameter 16
// + 16 * 8 - 1 = 143.
std::int32_t* slot_of(EffectLayer& layer, std::int64_t i) {
    return layer.params.data() + kSlotBase + static_cast<std::size_t>(i) * kSlotWords;
}

// The edge rule: a sparkle on an edge keeps one coordinate on it.
void keep_to_edge(const EffectLayer& layer, std::int32_t* slot, std::int64_t W, std::int64_t H) {
    // Slots hold the sparkle's centre, so half a cell from the border puts the cell flush with it.
    // With H = 720 and a cell height of 32, case 3 sets y to 704 and the cell covers rows 688 to
    // 719.
    const auto& p = layer.params;
    switch (p[4]) {
        case 1: slot[3] = p[2] / 2; break;
        case 2: slot[2] = clamp32(W - p[1] / 2); break;
        case 3: slot[3] = clamp32(H - p[2] / 2); break;
        case 4: slot[2] = p[1] / 2; break;
        default: break;
    }
}

void place_sparkle(EffectStack& stack, std::size_t index, std::int64_t i, bool first) {
    EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    std::int32_t* slot = slot_of(layer, i);
    const std::int64_t V = p[8], Q = p[9];
    const std::int64_t o = rand_mod(stack, V + Q);
    // On first placement a share of about Q / (V + Q) starts hidden, so the sparkles do not all
    // blink together. Otherwise the visible time is V / 2 plus a random part: V = 30 gives 15 to
    // 44 frames. A hidden start skips the second random call.
    slot[0] = first && o >= V ? 0 : clamp32(std::max<std::int64_t>(rand_mod(stack, V) + V / 2, 1));
    slot[1] = clamp32(std::max<std::int64_t>(rand_mod(stack, Q) + Q / 2, 1));
    slot[2] = static_cast<std::int32_t>(rand_mod(stack, screen_w(stack)));
    slot[3] = static_cast<std::int32_t>(rand_mod(stack, screen_h(stack)));
    keep_to_edge(layer, slot, screen_w(stack), screen_h(stack));
    slot[4] = 0;
    slot[5] = 0;
}

void step_sparkles(EffectStack& stack, std::size_t index) {
    EffectLayer& layer = stack.layers[index];
    LayerState& state = stack.states[index];
    const std::int64_t n = sparkle_count(layer);
    if (!state.initialised) {
        for (std::int64_t i = 0; i < n; ++i) place_sparkle(stack, index, i, true);
        state.initialised = 1;
    }
    if (layer.count > 10000) layer.count = 0;
    const auto& p = layer.params;
    const std::int64_t W = screen_w(stack), H = screen_h(stack);
    const std::int64_t J = std::max(p[10], 0);
    for (std::int64_t i = 0; i < n; ++i) {
        std::int32_t* slot = slot_of(layer, i);
        // The visible count runs out first, then the hidden one, and the sparkle is placed anew
        // when the hidden count is used up. A hidden count of 1 therefore gives one step out of
        // sight.
        if (slot[0] >= 1) {
            --slot[0];
        } else {
            const std::int32_t hidden = slot[1];
            slot[1] = clamp32(std::int64_t{hidden} - 1);
            if (hidden <= 1) place_sparkle(stack, index, i, false);
        }
        if (p[6] > 1) {
            const std::int64_t timer = std::int64_t{slot[5]} + 1;
            if (timer >= std::max(p[7], 1)) {
                // The double modulo brings a negative stored cell back into range: with 4 cells,
                // -3 becomes 2.
                slot[4] = static_cast<std::int32_t>(((std::int64_t{slot[4]} + 1) % p[6] + p[6]) % p[6]);
                slot[5] = 0;
            } else {
                slot[5] = clamp32(timer);
            }
        }
        // The shift is uniform from -J to J and applies to hidden sparkles too. With J = 0 the
        // range is 1, so nothing moves and no number is drawn.
        const std::int64_t jx = rand_mod(stack, 2 * J + 1);
        const std::int64_t jy = rand_mod(stack, 2 * J + 1);
        slot[2] = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{slot[2]} + jx - J, 0, W - 1));
        slot[3] = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{slot[3]} + jy - J, 0, H - 1));
        // The jitter has just moved both coordinates, so the pinned one must be set again.
        keep_to_edge(layer, slot, W, H);
    }
}

void draw_sparkles(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    if (!stack.states[index].initialised) step_sparkles(stack, index);
    EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const std::int64_t cw = std::max(p[1], 1), ch = std::max(p[2], 1), k = std::max(p[5], 1);
    const Picture* sheet = stack.layer_picture(index);
    const std::int64_t n = sparkle_count(layer);
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int32_t* slot = slot_of(layer, i);
        if (slot[0] <= 0) continue;
        const std::int64_t x = slot[2], y = slot[3];
        if (sheet != nullptr) {
            // The sparkle's index picks the sheet column, wrapping after k, and its animation cell
            // picks the row.
            stack::draw_picture_percent(fb, *sheet, clamp32(x - cw / 2), clamp32(y - ch / 2), clamp32((i % k) * cw),
                                        clamp32(std::int64_t{slot[4]} * ch), clamp32(cw), clamp32(ch), true, 100);
        } else if (x >= 0 && x < fb.signed_width() && y >= 0 && y < fb.height) {
            fb.pixels[static_cast<std::size_t>(y * fb.signed_width() + x)] = 0x202020;
        }
    }
}

void fill(Framebuffer& fb, std::int32_t r, std::int32_t g, std::int32_t b) {
    // Channels wrap instead of saturating: 256 becomes 0 and -1 becomes 255.
    const std::uint32_t colour = (static_cast<std::uint32_t>(r & 0xFF) << 16) |
                                 (static_cast<std::uint32_t>(g & 0xFF) << 8) | static_cast<std::uint32_t>(b & 0xFF);
    std::fill(fb.pixels.begin(), fb.pixels.end(), colour);
}

}  // namespace

bool init(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count, std::int32_t,
          std::int32_t) {
    auto& p = layer.params;
    switch (kind) {
        case 1:
            // Unlike the other kinds, this one bypasses start_layer, so init leaves the layer's
            // count and total as they were.
            layer.enabled = 1;
            layer.kind = static_cast<EffectId>(kind);
            return true;
        case 57:
            p[0] = value_or(values, count, 0, 20);
            p[1] = value_or(values, count, 1, 0);
            p[2] = value_or(values, count, 2, 5);
            start_layer(layer, kind);
            return true;
        case 95:
            p[0] = value_or(values, count, 0, 0);
            // Each channel falls back to the one before it, so a single value gives a grey. The
            // order of these lines matters.
            p[1] = value_or(values, count, 1, p[0]);
            p[2] = value_or(values, count, 2, p[1]);
            start_layer(layer, kind);
            // Set after start_layer so that this length stands whatever that call stored.
            layer.total = 9999;
            return true;
        case 108: {
            // Value 0 is read but not used; the slots in the parameters above keep their contents.
            const std::int32_t defaults[16] = {0, 32, 32, 1, 0, 1, 1, 1, 30, 0, 10, 0, 0, 0, 0, 0};
            for (std::size_t i = 1; i < 16; ++i) p[i] = value_or(values, count, i, defaults[i]);
            p[3] = std::clamp(p[3], 1, 16);
            p[5] = std::max(p[5], 1);
            p[0] = 999999;
            start_layer(layer, kind);
            return true;
        }
        case 113:
            p[0] = value_or(values, count, 0, 20);
            p[1] = value_or(values, count, 1, 0);
            p[2] = value_or(values, count, 2, p[1]);
            p[3] = value_or(values, count, 3, p[2]);
            start_layer(layer, kind);
            layer.total = 9999;
            return true;
        default:
            return false;
    }
}

void calc(EffectStack& stack, std::size_t index) {
    if (stack.layers[index].kind == 57) step_particles(stack, index);
    if (stack.layers[index].kind == 108) step_sparkles(stack, index);
}

void draw(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const auto& p = stack.layers[index].params;
    switch (stack.layers[index].kind) {
        case 57:
            return draw_particles(stack, fb, index);
        case 95:
            return fill(fb, p[0], p[1], p[2]);
        case 108:
            return draw_sparkles(stack, fb, index);
        case 113:
            // The colour sits one parameter later than in kind 95, because init puts a separate
            // value in p[0].
            return fill(fb, p[1], p[2], p[3]);
        default:
            return;
    }
}

}  // namespace corvale::fx::core_fx
