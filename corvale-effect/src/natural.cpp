// The natural-phenomenon group: its setup and dispatch, and the kinds that keep particles or
// lists in the layer state: 12 (drifting petals), 13 (rain), 14 (snow), 51 (flare chain), 56
// (scrolling tiled picture layers) and 102 (zooming copies).

#include "natural.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "groups.hpp"
#include "kind_math.hpp"

namespace corvale::fx::natural {

using namespace kinds;

// Unpacks record i from the flat word list. Floats are kept as their raw bits, so a value survives
// any number of load and store rounds exactly. i must be below count(list), as the words are read
// straight through the pointer.
Particle Particle::load(const std::vector<std::uint32_t>& list, std::size_t i) {
    const std::uint32_t* w = list.data() + i * kWords;
    Particle p;
    p.x = std::bit_cast<float>(w[0]);
    p.y = std::bit_cast<float>(w[1]);
    p.spare2 = w[2];
    p.vx = std::bit_cast<float>(w[3]);
    p.vy = std::bit_cast<float>(w[4]);
    p.spare5 = w[5];
    p.spare6 = w[6];
    p.spare7 = w[7];
    p.phase = std::bit_cast<float>(w[8]);
    p.phase_step = std::bit_cast<float>(w[9]);
    p.size = std::bit_cast<float>(w[10]);
    p.value = static_cast<std::int32_t>(w[11]);
    p.spare12 = w[12];
    p.spare13 = w[13];
    p.group = static_cast<std::int32_t>(w[14]);
    p.spare15 = w[15];
    p.spare16 = w[16];
    p.colour = w[17];
    p.alive = static_cast<std::uint8_t>(w[18]);
    return p;
}

// Mirrors load word for word, spare words included, so the two must change together. Record i must
// already exist; append grows the list before it calls this.
void Particle::store(std::vector<std::uint32_t>& list, std::size_t i) const {
    std::uint32_t* w = list.data() + i * kWords;
    w[0] = std::bit_cast<std::uint32_t>(x);
    w[1] = std::bit_cast<std::uint32_t>(y);
    w[2] = spare2;
    w[3] = std::bit_cast<std::uint32_t>(vx);
    w[4] = std::bit_cast<std::uint32_t>(vy);
    w[5] = spare5;
    w[6] = spare6;
    w[7] = spare7;
    w[8] = std::bit_cast<std::uint32_t>(phase);
    w[9] = std::bit_cast<std::uint32_t>(phase_step);
    w[10] = std::bit_cast<std::uint32_t>(size);
    w[11] = static_cast<std::uint32_t>(value);
    w[12] = spare12;
    w[13] = spare13;
    w[14] = static_cast<std::uint32_t>(group);
    w[15] = spare15;
    w[16] = spare16;
    w[17] = colour;
    w[18] = alive;
}

std::uint64_t random_below(EffectStack& stack, std::int64_t n) {
    // The draw comes before the test on n, so each call moves the generator on by exactly one
    // step, even when n is below 1 and the answer is 0. For n = 30 the result is 0 to 29.
    const std::uint64_t v = stack.rng.next64();
    return n < 1 ? 0 : v % static_cast<std::uint64_t>(n);
}

namespace {

// The value is a whole number in a float, so rf(stack, 30) * 0.1f moves in tenths from 0 to 2.9.
float rf(EffectStack& stack, std::int64_t n) { return static_cast<float>(random_below(stack, n)); }

// At least 1, because the width also serves as the divisor of the petals' fmod, where 0 would give
// NaN.
std::int64_t screen_w(const EffectStack& stack) { return std::max(stack.screen_width, 1); }
std::int64_t screen_h(const EffectStack& stack) { return std::max(stack.screen_height, 1); }

// Takes the particle by value, so marking it alive leaves the caller's copy alone. The resize adds
// one zeroed record, and store then fills that last one.
void append(std::vector<std::uint32_t>& list, Particle p) {
    p.alive = 1;
    list.resize(list.size() + Particle::kWords);
    p.store(list, Particle::count(list) - 1);
}

// --- 12, drifting petals

void build_petals(EffectStack& stack, std::size_t index) {
    auto& list = stack.states[index].list_a;
    // Clamped again although init did so, because a layer restored from a save slot brings its
    // parameters back unchecked.
    const auto n = static_cast<std::int32_t>(clamp_to(stack.layers[index].params[3], 1, 64));
    for (std::int32_t i = 0; i < n; ++i) {
        Particle p;
        p.x = rf(stack, screen_w(stack));
        p.y = rf(stack, screen_h(stack));
        // Leftward by 1.0 to 3.9 pixels a step and, on the next line, down by 1.5 to 4.9. The
        // order of the draws decides which petal gets which number, so reordering these lines
        // changes the scene for a given generator state.
        p.vx = -(rf(stack, 30) * 0.1f + 1.0f);
        p.vy = rf(stack, 35) * 0.1f + 1.5f;
        // Starting phases lie 0.7 radians apart, so neighbouring petals do not sway in unison.
        p.phase = static_cast<float>(i) * 0.7f;
        p.phase_step = rf(stack, 10) * 0.01f + 0.08f;
        p.size = rf(stack, 5) + 5.0f;
        // Groups cycle through 0 to 3 and draw_petals shows a range of them. With the default
        // range 0 to 2, 24 of the 32 petals are drawn, while group 3 is still stepped.
        p.group = i % 4;
        p.colour = 0xFFC8DC;
        append(list, p);
    }
}

void step_petals(EffectStack& stack, std::size_t index) {
    auto& list = stack.states[index].list_a;
    const auto W = static_cast<float>(stack.screen_width), H = static_cast<float>(stack.screen_height);
    for (std::size_t i = 0; i < Particle::count(list); ++i) {
        Particle p = Particle::load(list, i);
        p.phase += p.phase_step;
        p.x += std::sin(p.phase) * 1.2f + p.vx;
        p.y += p.vy;
        // A petal is recycled once it is over 12 pixels below the screen. Its new x is the old one
        // moved by 37% of the width, with no random draw: on an 800 pixel screen, 600 becomes 896
        // and wraps to 96.
        if (p.y > H + 12) {
            p.y = -10;
            p.x = std::fmod(p.x + 0.37f * W, static_cast<float>(screen_w(stack)));
        }
        // The 24 is a margin of 12 on both sides, so a petal leaving at -12.5 comes back at W +
        // 11.5, just outside the right edge.
        if (p.x < -12) p.x += W + 24;
        p.store(list, i);
    }
}

void draw_petals(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const auto& p = stack.layers[index].params;
    // Crossed bounds collapse to the single group lo.
    const std::int32_t lo = p[1], hi = std::max(p[1], p[2]);
    const Picture* picture = stack.layer_picture(index);
    const auto& list = stack.states[index].list_a;
    for (std::size_t i = 0; i < Particle::count(list); ++i) {
        const Particle q = Particle::load(list, i);
        if (q.group < lo || q.group > hi) continue;
        const std::int32_t x = to_int(q.x), y = to_int(q.y);
        // A picture is treated as a row of square cells along its top edge, the group choosing the
        // cell; without one, an ellipse is drawn instead.
        if (picture != nullptr && std::min(picture->width, picture->height) >= 1) {
            const std::int64_t pw = picture->width;
            const std::int64_t c = std::min<std::int64_t>({pw, picture->height, 16});
            // The cell start wraps at the picture's width, and a cell that overruns the right edge
            // is narrowed. In a picture 40 wide with cells of 16, group 2 starts at 32 and gets 8
            // columns, while group 3 starts at 48 % 40 = 8 and gets all 16.
            std::int64_t sx = (std::max(q.group, 0) * c) % std::max<std::int64_t>(pw, 1);
            if (sx < 0) sx = 0;
            const std::int64_t cw = sx + c > pw ? pw - sx : c;
            if (cw < 1) continue;
            const auto pixels = blitter::pixels_of(*picture);
            if (picture->mask)
                blitter::copy_masked(fb, x, y, static_cast<std::int32_t>(sx), 0, static_cast<std::int32_t>(cw),
                                     static_cast<std::int32_t>(c), pixels, picture->width, *blitter::mask_of(*picture));
            else
                blitter::copy_keyed(fb, x, y, static_cast<std::int32_t>(sx), 0, static_cast<std::int32_t>(cw),
                                    static_cast<std::int32_t>(c), pixels, picture->width, key_of(*picture));
        } else {
            // The horizontal radius swings between half and all of the size as the phase advances,
            // which makes the petal seem to turn. Size 8 gives 4 to 8 across and a constant 4
            // down; neither radius goes below 2.
            const std::int32_t rx = to_int(std::max((std::abs(std::cos(q.phase)) * 0.5f + 0.5f) * q.size, 2.0f));
            const std::int32_t ry = to_int(std::max(q.size * 0.6f, 2.0f));
            corvale::geo::blend_ellipse(fb, x, y, rx, ry, 255, 200, 220, 80);
        }
    }
}

// --- 13, rain

struct RainMove {
    float dx, dy;
};

// Turns the angle in degrees from the vertical (parameter 1) and the speed (parameter 3) into
// pixels per step. The cosine is made positive and held to at least 0.25, so rain falls even at a
// flat angle: speed 60 at 90 degrees still gives dy = 15.
RainMove rain_move(const EffectLayer& layer) {
    const auto& p = layer.params;
    const float a = static_cast<float>(p[1] * std::numbers::pi / 180.0);
    const auto speed = static_cast<float>(std::max(p[3], 1));
    return {std::sin(a) * speed, std::max(std::abs(std::cos(a)), 0.25f) * speed};
}

void build_rain(EffectStack& stack, std::size_t index) {
    auto& list = stack.states[index].list_a;
    const auto n = static_cast<std::int32_t>(clamp_to(stack.layers[index].params[2], 1, 256));
    const RainMove move = rain_move(stack.layers[index]);
    for (std::int32_t i = 0; i < n; ++i) {
        Particle p;
        p.x = rf(stack, screen_w(stack));
        p.y = rf(stack, screen_h(stack));
        p.vx = move.dx;
        p.vy = move.dy;
        append(list, p);
    }
}

void step_rain(EffectStack& stack, std::size_t index) {
    auto& list = stack.states[index].list_a;
    // Worked out from the parameters on each step, so a changed angle or speed also acts on drops
    // already falling.
    const RainMove move = rain_move(stack.layers[index]);
    const auto W = static_cast<float>(stack.screen_width), H = static_cast<float>(stack.screen_height);
    for (std::size_t i = 0; i < Particle::count(list); ++i) {
        Particle p = Particle::load(list, i);
        p.x += move.dx;
        p.y += move.dy;
        if (p.y > H) {
            // Subtracting keeps the overshoot, so drops do not line up at the top: with H = 600, y
            // = 610 becomes -30. Only a drop that wraps here takes a new random x.
            p.y -= H + 40;
            p.x = rf(stack, screen_w(stack));
        } else if (p.x < -40) {
            // The move is the screen plus 40 pixels on either side: at W = 800, x = -45 becomes
            // 835. That lies inside the right limit, so the test below can be skipped.
            p.x += W + 80;
            p.store(list, i);
            continue;
        }
        if (p.x > W + 40) p.x -= W + 80;
        p.store(list, i);
    }
}

void draw_rain(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const auto& p = stack.layers[index].params;
    const float a = static_cast<float>(p[1] * std::numbers::pi / 180.0);
    const auto L = static_cast<float>(std::max(p[4], 1));
    // Uses the same angle rule as rain_move, so a streak lies along its drop's path. A length of
    // 80 at 90 degrees gives ex = 80 and ey = 20. The ends are 64-bit so that adding them to x and
    // y cannot overflow before sat32.
    const std::int64_t ex = to_int(std::sin(a) * L), ey = to_int(std::max(std::abs(std::cos(a)), 0.25f) * L);
    // init stores the colour as the script gave it, so the channels are brought into range here.
    const std::int32_t r = std::clamp(p[5], 0, 255), g = std::clamp(p[6], 0, 255), b = std::clamp(p[7], 0, 255);
    const auto& list = stack.states[index].list_a;
    for (std::size_t i = 0; i < Particle::count(list); ++i) {
        const Particle q = Particle::load(list, i);
        const std::int32_t x = to_int(q.x), y = to_int(q.y);
        corvale::geo::blend_line(fb, x, y, sat32(x + ex), sat32(y + ey), r, g, b, 100);
    }
}

// --- 14, snow

void build_snow(EffectStack& stack, std::size_t index) {
    auto& list = stack.states[index].list_a;
    for (std::int32_t i = 0; i < 128; ++i) {
        // Six depth classes tie size to speed, so big flakes look near: class 0 has radius 2 and
        // falls 1.0 a step, class 5 has radius 7 and falls 3.75.
        const std::int32_t d = i % 6;
        Particle p;
        p.x = rf(stack, screen_w(stack));
        p.y = rf(stack, screen_h(stack));
        // A steady drift of -0.8 to 0.8 pixels a step, to which step_snow adds the sway.
        p.vx = (rf(stack, 21) - 10.0f) * 0.08f;
        // One degree is about 0.01745 radians, so the sway starts at a random whole degree.
        p.phase = rf(stack, 360) * 0.01745f;
        p.vy = static_cast<float>(d) * 0.55f + 1.0f;
        p.size = static_cast<float>(d + 2);
        p.group = d;
        append(list, p);
    }
}

void step_snow(EffectStack& stack, std::size_t index) {
    auto& list = stack.states[index].list_a;
    const auto W = static_cast<float>(stack.screen_width), H = static_cast<float>(stack.screen_height);
    for (std::size_t i = 0; i < Particle::count(list); ++i) {
        Particle p = Particle::load(list, i);
        // At 0.05 radians a step, one full sway takes about 126 steps.
        p.phase += 0.05f;
        p.x += std::sin(p.phase) * 0.7f + p.vx;
        p.y += p.vy;
        // A flake past the bottom restarts just above the top at a random x. One that drifts off a
        // side keeps its height and re-enters from the other, 8 pixels outside.
        if (p.y > H + 8) {
            p.y = -8;
            p.x = rf(stack, screen_w(stack));
        } else if (p.x < -8) {
            p.x += W + 16;
            p.store(list, i);
            continue;
        }
        if (p.x > W + 8) p.x -= W + 16;
        p.store(list, i);
    }
}

void draw_snow(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const auto& p = stack.layers[index].params;
    const std::int32_t lo = p[1], hi = std::max(p[1], p[2]);
    const auto& list = stack.states[index].list_a;
    for (std::size_t i = 0; i < Particle::count(list); ++i) {
        const Particle q = Particle::load(list, i);
        // The group is the depth class, so the range in parameters 1 and 2 selects near or far
        // flakes; the default 0 to 5 shows them all.
        if (q.group < lo || q.group > hi) continue;
        const std::int32_t r = std::max(to_int(q.size), 1);
        corvale::geo::blend_ellipse(fb, to_int(q.x), to_int(q.y), r, r, 245, 250, 255, 85);
    }
}

// --- 51, flare chain

void build_flares(EffectStack& stack, std::size_t index) {
    auto& list = stack.states[index].list_a;
    const auto& params = stack.layers[index].params;
    const auto n = static_cast<std::int32_t>(clamp_to(params[1], 1, 20));
    for (std::int32_t i = 0; i < n; ++i) {
        Particle p;
        // x is not a pixel position here but the place along the chain, between 0 and 1: ten
        // flares sit at 0.05, 0.15 and so on to 0.95.
        p.x = (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
        p.size = rf(stack, 36) + 12.0f;
        // Each flare takes five draws in a fixed order: size, red, green, blue, value. Adding or
        // dropping one changes every flare after it. The channels start at 180, 160 and 120 and
        // reach 255, which keeps the colours pale and warm.
        const auto red = static_cast<std::uint32_t>(random_below(stack, 76) + 180);
        const auto green = static_cast<std::uint32_t>(random_below(stack, 96) + 160);
        const auto blue = static_cast<std::uint32_t>(random_below(stack, 136) + 120);
        p.value = static_cast<std::int32_t>(random_below(stack, 60) + 30);
        // vx holds the inner radius of a ring, 65% of its size: 13 for size 20.
        p.vx = std::max(p.size * 0.65f, 4.0f);
        // The first params[10] flares become rings and the rest filled discs.
        p.group = i < params[10] ? 1 : 0;
        p.colour = rgb(red, green, blue);
        append(list, p);
    }
}

void draw_flares(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    // Progress from 0 to 1. A total of 0 or less clamps the count to 0 and divides by 1, so the
    // chain stays at its start.
    const double z = std::min(static_cast<double>(clamp_to(layer.count, 0, layer.total)) /
                                  static_cast<double>(std::max(layer.total, 1)),
                              1.0);
    const auto lerp = [&](std::size_t from, std::size_t to) {
        // The difference is taken in double, since two extreme 32-bit parameters would overflow an
        // integer subtraction.
        return to_int(p[from] + (static_cast<double>(p[to]) - p[from]) * z + 0.5);
    };
    // Point a travels from parameters 2, 3 to 4, 5 while point b travels from 6, 7 to 8, 9; the
    // chain is laid along the line through both.
    const std::int64_t ax = lerp(2, 4), ay = lerp(3, 5), bx = lerp(6, 8), by = lerp(7, 9);
    const auto& list = stack.states[index].list_a;
    for (std::size_t i = 0; i < Particle::count(list); ++i) {
        const Particle q = Particle::load(list, i);
        // The factor 2 puts b at the middle of the chain, which runs on as far beyond it. With a
        // at 100 and b at 300, a flare at 0.25 lands on 200 and one at 0.75 on 400.
        const std::int32_t x = sat32(ax + to_int(2.0f * q.x * static_cast<float>(bx - ax)));
        const std::int32_t y = sat32(ay + to_int(2.0f * q.x * static_cast<float>(by - ay)));
        std::int32_t radius = to_int(q.size);
        // A floor of 4 leaves room for the inner radius, which must lie between 1 and radius - 1.
        if (radius < 5) radius = 4;
        const auto red = static_cast<std::int32_t>((q.colour >> 16) & 0xFF);
        const auto green = static_cast<std::int32_t>((q.colour >> 8) & 0xFF);
        const auto blue = static_cast<std::int32_t>(q.colour & 0xFF);
        if (q.group == 1) {
            const auto inner = static_cast<std::int32_t>(clamp_to(to_int(q.vx), 1, std::int64_t{radius} - 1));
            // Light is added to the frame, so only part of the colour is used: a red of 240 adds
            // 80 for a ring and 60 for a disc.
            corvale::geo::add_ring(fb, x, y, radius, radius, x, y, inner, inner, red / 3, green / 3, blue / 3, 100);
        } else {
            corvale::geo::add_ellipse(fb, x, y, radius, radius, red >> 2, green >> 2, blue >> 2, 100);
        }
    }
}

// --- 56, scrolling tiled picture layers (positions and speeds in hundredths of a pixel)

constexpr std::size_t kTilings = 4;

// The tiling count, limited at every use: a saved layer brings its parameter back unchecked, and
// the list holds four tilings.
std::size_t tilings(const EffectLayer& layer) { return static_cast<std::size_t>(clamp_to(layer.params[3], 1, 4)); }

struct TileSize {
    std::int64_t w, h;
};

// The span over which offsets wrap. Without a picture the screen's size stands in, so the
// positions can still be built and stepped.
TileSize tile_size(const EffectStack& stack, std::size_t index) {
    if (const Picture* picture = stack.layer_picture(index)) return {picture->width, picture->height};
    return {screen_w(stack), screen_h(stack)};
}

void build_tiles(EffectStack& stack, std::size_t index) {
    auto& list = stack.states[index].list_b;
    const auto& p = stack.layers[index].params;
    const TileSize size = tile_size(stack, index);
    // Four blocks of four words: x offsets, y offsets, x speeds, y speeds. The blocks keep their
    // places whatever the tiling count, and unused entries stay 0.
    list.assign(4 * kTilings, 0);
    // Speeds are kept as 32-bit words: saturated first, so each scaling stays within 64 bits.
    std::int64_t sx = sat32(std::int64_t{p[1]} * 100), sy = sat32(std::int64_t{p[2]} * 100);
    for (std::size_t i = 0; i < tilings(stack.layers[index]); ++i) {
        const std::int64_t x = size.w < 1 ? 0 : static_cast<std::int64_t>(random_below(stack, size.w)) * 100;
        const std::int64_t y = size.h < 1 ? 0 : static_cast<std::int64_t>(random_below(stack, size.h)) * 100;
        list[i] = static_cast<std::uint32_t>(sat32(x));
        list[kTilings + i] = static_cast<std::uint32_t>(sat32(y));
        list[2 * kTilings + i] = static_cast<std::uint32_t>(sat32(sx));
        list[3 * kTilings + i] = static_cast<std::uint32_t>(sat32(sy));
        // Each further tiling moves at parameter 6 percent of the one before. Speeds 5 and 30 with
        // 50 percent give 500 and 3000, then 250 and 1500.
        sx = sat32(std::int64_t{p[6]} * sx / 100);
        sy = sat32(std::int64_t{p[6]} * sy / 100);
    }
}

// One speed's jitter: a decision draw unless every frame, then a size and a sign draw.
void jitter(EffectStack& stack, std::uint32_t& word, std::int32_t base, std::int32_t amount, std::int32_t every) {
    // No amount means no draw at all, so an axis without jitter leaves the random sequence
    // untouched.
    if (amount <= 0) return;
    // With every = 100, a speed changes on about one step in a hundred.
    if (every > 1 && random_below(stack, std::max(every, 1)) != 0) return;
    const auto m = static_cast<std::int64_t>(random_below(stack, std::int64_t{amount} * 100));
    const auto s = random_below(stack, 100);
    // Read back through a signed type, so that a negative speed keeps its sign.
    std::int64_t v = static_cast<std::int32_t>(word);
    v += s < 50 ? -m : m;
    // Keeps repeated jitter from running away: base 5 with amount 3 holds the speed between 200
    // and 800 hundredths.
    v = clamp_to(v, (std::int64_t{base} - amount) * 100, (std::int64_t{base} + amount) * 100);
    word = static_cast<std::uint32_t>(sat32(v));
}

void step_tiles(EffectStack& stack, std::size_t index) {
    auto& list = stack.states[index].list_b;
    // The indexes below reach 15, so a shorter list is left alone.
    if (list.size() < 4 * kTilings) return;
    const auto& p = stack.layers[index].params;
    const TileSize size = tile_size(stack, index);
    for (std::size_t i = 0; i < tilings(stack.layers[index]); ++i) {
        jitter(stack, list[2 * kTilings + i], p[1], p[4], p[7]);
        jitter(stack, list[3 * kTilings + i], p[2], p[5], p[7]);
        const auto move = [&](std::size_t at, std::size_t speed, std::int64_t span) {
            const std::int64_t v = std::int64_t{static_cast<std::int32_t>(list[at])} + static_cast<std::int32_t>(list[speed]);
            // Wrapping at the tile size is invisible because the pattern repeats there. For a tile
            // 64 wide, 6300 + 500 becomes 400, and 100 - 500 becomes 6000.
            list[at] = static_cast<std::uint32_t>(sat32(wrap(v, span * 100)));
        };
        move(i, 2 * kTilings + i, size.w);
        move(kTilings + i, 3 * kTilings + i, size.h);
    }
}

void draw_tiles(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const Picture* picture = stack.layer_picture(index);
    const auto& list = stack.states[index].list_b;
    if (picture == nullptr || list.size() < 4 * kTilings) return;
    const std::int64_t w = picture->width, h = picture->height;
    const auto pixels = blitter::pixels_of(*picture);
    for (std::size_t i = 0; i < tilings(stack.layers[index]); ++i) {
        const auto start = [](std::uint32_t word, std::int64_t span) {
            std::int64_t o = wrap(static_cast<std::int32_t>(word) / 100, span);
            // Steps back one tile so that the first copy covers the left or top edge: an offset of
            // 400 in a tile of 64 is 4 pixels and starts at -60.
            if (o >= 0) o -= span;
            return o;
        };
        const std::int64_t ox = start(list[i], w), oy = start(list[kTilings + i], h);
        for (std::int64_t y = oy; y < fb.height; y += h)
            for (std::int64_t x = ox; x < fb.signed_width(); x += w) {
                // Later tilings are drawn over earlier ones, which show through where the mask, or
                // the colour of the picture's first pixel, leaves gaps.
                if (picture->mask)
                    blitter::copy_masked(fb, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 0, 0,
                                         dimension(picture->width), dimension(picture->height), pixels, picture->width,
                                         *blitter::mask_of(*picture));
                else
                    blitter::copy_keyed(fb, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 0, 0,
                                        dimension(picture->width), dimension(picture->height), pixels, picture->width,
                                        key_of(*picture));
            }
    }
}

// --- 102, zooming copies

struct DepthRange {
    std::int64_t far, near;
};

// Establishes far > near >= 10 for any parameters, so build_depths, step_depths and draw_depths
// share the same bounds. Stored values of 10 and 10 become far 11 and near 10.
DepthRange depth_range(const EffectLayer& layer) {
    const std::int64_t far = std::max(layer.params[2], 11);
    return {far, clamp_to(layer.params[3], 10, far - 1)};
}

void build_depths(EffectStack& stack, std::size_t index) {
    auto& list = stack.states[index].list_b;
    const EffectLayer& layer = stack.layers[index];
    const DepthRange range = depth_range(layer);
    // The copies are spaced evenly from near, with far itself left out: two copies between 20 and
    // 500 start at 20 and 260.
    const std::int64_t n = clamp_to(layer.params[1], 1, 16);
    for (std::int64_t i = 0; i < n; ++i)
        list.push_back(static_cast<std::uint32_t>(sat32(range.near + i * (range.far - range.near) / n)));
}

void step_depths(EffectStack& stack, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const DepthRange range = depth_range(layer);
    for (std::uint32_t& word : stack.states[index].list_b) {
        std::int64_t z = std::int64_t{static_cast<std::int32_t>(word)} + layer.params[4];
        // Leaving one end re-enters at the other, so the zoom loops either way: with the default
        // step of -20, depth 20 becomes 0 and then 500.
        if (z < range.near) z = range.far;
        if (z > range.far) z = range.near;
        word = static_cast<std::uint32_t>(sat32(z));
    }
}

void draw_depths(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const Picture* picture = stack.layer_picture(index);
    if (picture == nullptr) return;
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const DepthRange range = depth_range(layer);
    std::vector<std::int32_t> depths;
    for (const std::uint32_t word : stack.states[index].list_b) depths.push_back(static_cast<std::int32_t>(word));
    // Greatest depth first, so nearer, larger copies cover the farther ones. A copy of the list is
    // sorted, which leaves the state's own order as it was.
    std::stable_sort(depths.begin(), depths.end(), std::greater<>());
    const std::int64_t W = fb.width, H = fb.height;
    const std::int64_t fade = std::max(p[8], 1);
    const std::int64_t ends = std::clamp(p[7], 0, 100);
    for (const std::int64_t z : depths) {
        // Depth 100 shows the picture at its own size, 500 at a fifth and 20 at five times.
        const double scale = 100.0 / static_cast<double>(std::max<std::int64_t>(z, 1));
        // Each side is held between 1 pixel and four times the frame, which bounds the stretch for
        // large pictures at small depths.
        const std::int64_t w = clamp_to(round_int(scale * picture->width), 1, std::max<std::int64_t>(4 * W, 1));
        const std::int64_t h = clamp_to(round_int(scale * picture->height), 1, std::max<std::int64_t>(4 * H, 1));
        const std::int64_t e = std::min(range.far - z, z - range.near);
        // Copies fade near both ends of the range, which hides the jump when a depth wraps. With
        // ends 0 and fade 60, a copy 30 from the nearer end gets 50 percent.
        const std::int64_t percent = e < fade ? ends + e * (100 - ends) / fade : 100;
        blitter::stretch(fb, sat32(p[5] - w / 2), sat32(p[6] - h / 2), static_cast<std::int32_t>(w),
                         static_cast<std::int32_t>(h), 0, 0, dimension(picture->width), dimension(picture->height),
                         blitter::pixels_of(*picture), picture->width, blitter::mask_of(*picture), true,
                         sat32(percent));
    }
}

// init, calc and draw all route by this test and is_warp, so adding a kind here moves its setup,
// stepping and drawing together.
bool is_light(std::int32_t kind) {
    return kind == 15 || kind == 18 || kind == 22 || kind == 24 || kind == 83 || kind == 100;
}

bool is_warp(std::int32_t kind) { return kind == 82 || kind == 91 || kind == 92 || kind == 93; }

// The kinds whose first draw builds their state when no step has yet.
bool builds_on_draw(std::int32_t kind) {
    switch (kind) {
        case 12: case 13: case 14: case 51: case 56: case 83: case 93: case 102:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Values are read in parameter order, because some defaults and limits use earlier results. An
// unknown kind returns before anything is written, as the group contract requires.
bool init(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count, std::int32_t width,
          std::int32_t height) {
    if (is_light(kind)) return init_light(layer, kind, values, count, width, height);
    if (is_warp(kind)) return init_warp(layer, kind, values, count, width, height);
    Reader r{layer, values, count};
    switch (kind) {
        case 12:
            r(0, 20);
            r(1, 0);
            r(2, 2);
            r[3] = static_cast<std::int32_t>(clamp_to(r(3, 32), 1, 64));
            start_layer(layer, kind);
            // Must follow start_layer, which sets the total from parameter 0; hence this case
            // returns by itself.
            layer.total = 99999;
            return true;
        case 13:
            r(0, 20);
            r(1, 30);
            r[2] = static_cast<std::int32_t>(clamp_to(r(2, 100), 1, 256));
            r[3] = std::max(r(3, 60), 1);
            r[4] = std::max(r(4, 80), 1);
            r(5, 255);
            // Green defaults to the final red and blue to the final green, so a script giving only
            // 128 gets an even grey.
            r(6, r[5]);
            r(7, r[6]);
            break;
        case 14:
            r(0, 20);
            r(1, 0);
            r(2, 5);
            break;
        case 51:
            r(0, 20);
            r[1] = static_cast<std::int32_t>(clamp_to(r(1, 10), 1, 20));
            r(2, 120);
            // The defaults place the chain by screen size: at 640 x 480, b starts at (440, 360)
            // and ends at the centre (320, 240).
            r(3, height - 40);
            r(4, -100);
            r(5, -100);
            r(6, width - 200);
            r(7, height * 3 / 4);
            r(8, width / 2);
            r(9, height / 2);
            r[10] = std::max(r(10, 2), 0);
            for (std::size_t i = 11; i < 16; ++i) r(i, 0);
            break;
        case 56:
            r(0, 20);
            r(1, 5);
            r(2, 30);
            r[3] = static_cast<std::int32_t>(clamp_to(r(3, 2), 1, 4));
            r(4, 3);
            r(5, 0);
            r(6, 50);
            r[7] = std::max(r(7, 100), 1);
            break;
        case 102: {
            r(0, 20);
            r[1] = static_cast<std::int32_t>(clamp_to(r(1, 2), 1, 16));
            r[2] = std::max(r(2, 500), 10);
            // Needs the final parameter 2, so it cannot move up. If that is 10, the upper bound 9
            // gives way and the result is 10.
            r[3] = static_cast<std::int32_t>(clamp_to(r(3, 20), 10, std::int64_t{r[2]} - 1));
            r(4, -20);
            // On an empty screen the upper bound would be -1; clamp_to then yields 0.
            r[5] = static_cast<std::int32_t>(clamp_to(r(5, width / 2), 0, std::int64_t{width} - 1));
            r[6] = static_cast<std::int32_t>(clamp_to(r(6, height / 2), 0, std::int64_t{height} - 1));
            r(7, 0);
            r(8, 60);
            break;
        }
        default:
            return false;
    }
    start_layer(layer, kind);
    return true;
}

// Builds the state on the first call and steps it in that same call, so the first picture drawn
// already shows one step of movement.
void calc(EffectStack& stack, std::size_t index) {
    const std::int32_t kind = stack.layers[index].kind;
    if (is_light(kind)) return calc_light(stack, index);
    if (is_warp(kind)) return calc_warp(stack, index);
    LayerState& state = stack.states[index];
    if (!state.initialised) {
        // The builders for particles and depths append, so leftovers from an earlier effect in
        // this layer would otherwise mix with the new ones.
        state.list_a.clear();
        state.list_b.clear();
        switch (kind) {
            case 12: build_petals(stack, index); break;
            case 13: build_rain(stack, index); break;
            case 14: build_snow(stack, index); break;
            case 51: build_flares(stack, index); break;
            case 56: build_tiles(stack, index); break;
            case 102: build_depths(stack, index); break;
            default: break;
        }
        state.initialised = 1;
    }
    switch (kind) {
        case 12: return step_petals(stack, index);
        case 13: return step_rain(stack, index);
        case 14: return step_snow(stack, index);
        case 51: {
            EffectLayer& layer = stack.layers[index];
            // The flares themselves never move; only the count drives them. Holding it at the
            // total leaves the chain resting at its end position.
            if (layer.count > layer.total) layer.count = layer.total;
            return;
        }
        case 56: return step_tiles(stack, index);
        case 102: return step_depths(stack, index);
        default: return;
    }
}

void draw(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const std::int32_t kind = stack.layers[index].kind;
    // Comes before the frame test, so the state is built, and its random numbers drawn, even when
    // the frame cannot be drawn to.
    if (builds_on_draw(kind) && !stack.states[index].initialised) calc(stack, index);
    if (!frame_usable(fb)) return;
    if (is_light(kind)) return draw_light(stack, fb, index);
    if (is_warp(kind)) return draw_warp(stack, fb, index);
    switch (kind) {
        case 12: return draw_petals(stack, fb, index);
        case 13: return draw_rain(stack, fb, index);
        case 14: return draw_snow(stack, fb, index);
        case 51: return draw_flares(stack, fb, index);
        case 56: return draw_tiles(stack, fb, index);
        case 102: return draw_depths(stack, fb, index);
        default: return;
    }
}

}  // namespace corvale::fx::natural
