// The special kinds that keep a population of moving items in the layer state: 27 (wandering
// sprites), 42 (sparkles), 70 (swirling petals), 71 (pulsing orbs), 85 (streaks), 97 (fog the
// pointer wipes away), 111 (walkers) and 138 (fireflies).
//
// Every count that sizes a list or a loop is limited again where it is used: a saved layer
// brings its parameters back without the setup's limits.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "natural.hpp"
#include "special.hpp"

namespace corvale::fx::special {

using namespace kinds;
using natural::Particle;

namespace {

// Callers hold n at 1 or more before they get here, and read the result as 0 to n - 1. The numbers
// come through the stack, so the order of the calls decides which item gets which number.
std::int64_t r(EffectStack& stack, std::int64_t n) { return static_cast<std::int64_t>(natural::random_below(stack, n)); }

// Held at 1 or more so it can serve directly as a bound for r, even when the stack has no screen
// size set.
std::int64_t screen_w(const EffectStack& stack) { return std::max(stack.screen_width, 1); }
std::int64_t screen_h(const EffectStack& stack) { return std::max(stack.screen_height, 1); }

// The words this group keeps as integers besides `value` and `group`.
std::int32_t word(std::uint32_t w) { return static_cast<std::int32_t>(w); }
// Saturates to 32 bits and keeps the bit pattern, so a negative value survives the trip through
// the other overload. The argument type picks the overload; a plain int would be ambiguous, which
// is why the call sites spell out std::int64_t{...}.
std::uint32_t word(std::int64_t v) { return static_cast<std::uint32_t>(sat32(v)); }

// Counters that run for as long as the layer does wrap instead of overflowing.
std::int32_t plus_one(std::int32_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) + 1u); }

// The list is a flat run of words, kWords to a particle.
void append(std::vector<std::uint32_t>& list, const Particle& p) {
    // The list has to grow first: only then does count include the new record, whose index is
    // count - 1.
    list.resize(list.size() + Particle::kWords);
    p.store(list, Particle::count(list) - 1);
}

// Takes 64-bit coordinates so that callers can add and multiply parameters without wrapping; they
// are saturated to 32 bits once, here.
void sprite(Framebuffer& fb, const Picture& picture, std::int64_t x, std::int64_t y, std::int64_t sx, std::int64_t sy,
            std::int64_t w, std::int64_t h, std::int32_t percent) {
    stack::draw_picture_percent(fb, picture, sat32(x), sat32(y), sat32(sx), sat32(sy), sat32(w), sat32(h), true,
                                percent);
}

// A float holds whole numbers exactly only up to 2^24, so positions far beyond a screen are
// rounded.
float real(std::int64_t v) { return static_cast<float>(v); }

// --- 27, wandering sprites

std::int64_t sprites_of(const EffectLayer& layer) { return clamp_to(layer.params[3], 1, 16); }

// Scatters the sprites over the screen. value counts the visible steps that are left, spare13 the
// hidden ones, spare16 is the animation counter, and group selects the sheet column when drawing.
void build_wanderers(EffectStack& stack, std::size_t index) {
    const auto& p = stack.layers[index].params;
    auto& list = stack.states[index].list_a;
    for (std::int64_t i = 0; i < sprites_of(stack.layers[index]); ++i) {
        Particle q;
        q.x = real(r(stack, screen_w(stack)));
        q.y = real(r(stack, screen_h(stack)));
        q.value = std::max(p[8], 1);
        q.spare13 = word(std::int64_t{std::max(p[9], 0)});
        q.group = static_cast<std::int32_t>(i);
        q.spare16 = 0;
        q.alive = 1;
        append(list, q);
    }
}

// Alternates each sprite between a visible spell, in which it moves and animates, and a hidden
// one, in which it stands still. With p[8] = 3 and p[9] = 2 it is drawn at values 3, 2 and 1, then
// stays hidden for three steps: value 0 with spare13 at 2, 1 and 0.
void step_wanderers(EffectStack& stack, std::size_t index) {
    const auto& p = stack.layers[index].params;
    auto& list = stack.states[index].list_a;
    const std::int64_t j = std::max(p[10], 0);
    // Rows times steps per row. With p[6] = 4 and p[7] = 3 the counter runs 0 to 11, and the draw
    // divides it by 3 to get rows 0 to 3.
    const std::int64_t cells = std::int64_t{std::max(p[6], 1)} * std::max(p[7], 1);
    const float W = real(stack.screen_width), H = real(stack.screen_height);
    for (std::size_t i = 0; i < Particle::count(list); ++i) {
        Particle q = Particle::load(list, i);
        if (q.value <= 0) {
            // The refill takes a whole step: the sprite reappears where it vanished and moves
            // again only on the next step.
            if (word(q.spare13) <= 0) {
                q.value = std::max(p[8], 1);
                q.spare13 = word(std::int64_t{std::max(p[9], 0)});
            } else {
                q.spare13 = word(std::int64_t{word(q.spare13)} - 1);
            }
        } else {
            --q.value;
            // The random part runs from -j to j, so j = 10 gives at most 2 pixels either way. The
            // upper bound is held at 0 or more because std::clamp is undefined when its bounds are
            // reversed.
            q.x = std::clamp(q.x + 0.2f * real(r(stack, 2 * j + 1) - j), 0.0f, std::max(W, 0.0f));
            q.y = std::clamp(q.y + 0.2f * real(r(stack, 2 * j + 1) - j), 0.0f, std::max(H, 0.0f));
            q.spare16 = word(wrap(std::int64_t{word(q.spare16)} + 1, cells));
        }
        q.store(list, i);
    }
}

void draw_wanderers(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const auto& p = stack.layers[index].params;
    const Picture* picture = source_of(stack, index);
    const auto& list = stack.states[index].list_a;
    const std::int64_t sw = std::max(p[1], 1), sh = std::max(p[2], 1);
    for (std::size_t i = 0; i < Particle::count(list); ++i) {
        const Particle q = Particle::load(list, i);
        if (q.value <= 0) continue;
        const std::int64_t x = to_int(q.x), y = to_int(q.y);
        // The position is the sprite's centre, hence the half-size offsets. Without an intact
        // picture a short dark line from the would-be top left corner to the centre stands in for
        // the sprite.
        if (picture != nullptr)
            sprite(fb, *picture, x - sw / 2, y - sh / 2, sw * wrap(q.group, std::max(p[5], 1)),
                   sh * (std::int64_t{word(q.spare16)} / std::max(p[7], 1)), sw, sh, 100);
        else
            corvale::geo::blend_line(fb, sat32(x - sw / 2), sat32(y - sh / 2), sat32(x), sat32(y), 20, 20, 20, 100);
    }
}

// --- 42, sparkles

void place_sparkle(EffectStack& stack, const EffectLayer& layer, Particle& q) {
    // Picks a point in the rectangle with its corner at p[2], p[3]; a width or height below 1
    // counts as 1, which puts every sparkle on that edge.
    const auto& p = layer.params;
    q.x = real(p[2] + r(stack, std::max(p[4], 1)));
    q.y = real(p[3] + r(stack, std::max(p[5], 1)));
}

void build_sparkles(EffectStack& stack, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    auto& list = stack.states[index].list_a;
    for (std::int64_t i = 0; i < clamp_to(layer.params[1], 1, 64); ++i) {
        Particle q;
        place_sparkle(stack, layer, q);
        // A random starting age from 0 to 19 keeps the sparkles from flashing in unison; each
        // lives 20 steps.
        q.value = static_cast<std::int32_t>(r(stack, 20));
        q.spare12 = 20;
        // Arm length at full brightness, 4 to 13 pixels.
        q.size = real(r(stack, 10) + 4);
        q.alive = 1;
        append(list, q);
    }
}

void step_sparkles(EffectStack& stack, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    auto& list = stack.states[index].list_a;
    for (std::size_t i = 0; i < Particle::count(list); ++i) {
        Particle q = Particle::load(list, i);
        q.value = plus_one(q.value);
        // The jump to a new place falls on age 0, where the brightness is 0 and nothing is drawn,
        // so it is never seen.
        if (q.value >= word(q.spare12)) {
            q.value = 0;
            place_sparkle(stack, layer, q);
        }
        q.store(list, i);
    }
}

void draw_sparkles(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const auto& list = stack.states[index].list_a;
    for (std::size_t i = 0; i < Particle::count(list); ++i) {
        const Particle q = Particle::load(list, i);
        const std::int64_t t = q.value, c = word(q.spare12), half = c / 2;
        // Brightness rises and falls as a triangle over the life c. For c = 20 the ages 5, 10 and
        // 15 give 127, 255 and 127. The divisor is held at 1 for lives too short to have a half.
        const std::int64_t v = 255 * (t < half ? t : c - t) / std::max<std::int64_t>(half, 1);
        if (v <= 8) continue;
        // The arms grow with the brightness: size 10 at v = 127 gives 4 pixels, and never less
        // than 1.
        const std::int64_t arm = std::max<std::int64_t>(to_int(q.size) * v / 255, 1);
        // An odd life can overshoot at its middle: c = 21 at age 10 gives 255 * 11 / 10 = 280, so
        // the grey level is capped.
        const auto g = static_cast<std::int32_t>(std::min<std::int64_t>(v, 255));
        const std::int64_t x = to_int(q.x), y = to_int(q.y);
        corvale::geo::blend_line(fb, sat32(x - arm), sat32(y), sat32(x + arm), sat32(y), g, g, g, 100);
        corvale::geo::blend_line(fb, sat32(x), sat32(y - arm), sat32(x), sat32(y + arm), g, g, g, 100);
    }
}

// --- 70, swirling petals

void build_petals(EffectStack& stack, std::size_t index) {
    // Starts the petals on a disc around p[6], p[7]. Angle and distance are drawn evenly and
    // separately, so they lie denser near the centre.
    const auto& p = stack.layers[index].params;
    auto& list = stack.states[index].list_a;
    for (std::int64_t i = 0; i < clamp_to(p[1], 1, 256); ++i) {
        Particle q;
        const float a = real(r(stack, 360)) * 0.017453292f;
        const float d = real(r(stack, std::max(p[8], 1)));
        q.x = real(p[6]) + std::cos(a) * d;
        q.y = real(p[7]) + std::sin(a) * d;
        // The two factors run from 0.7 to 1.29 and spread the drift speeds: p[9] = 20 gives 0.7 to
        // 1.29 pixels a step instead of one speed for all.
        const float f1 = real(r(stack, 60)) * 0.01f + 0.7f;
        const float f2 = real(r(stack, 60)) * 0.01f + 0.7f;
        q.vx = f1 * real(p[9]) * 0.05f;
        q.vy = f2 * real(p[10]) * 0.05f;
        // The starting angle doubles as the sway phase, so petals on different sides of the disc
        // sway out of step.
        q.phase = a;
        q.phase_step = real(std::max(p[17], 1)) * 0.005f;
        // Starting the animation counter at the index makes neighbouring petals show different
        // rows of the sheet.
        q.value = static_cast<std::int32_t>(i);
        q.group = static_cast<std::int32_t>(i % std::max(p[5], 1));
        q.alive = 1;
        append(list, q);
    }
}

void step_petals(EffectStack& stack, std::size_t index) {
    const auto& p = stack.layers[index].params;
    auto& list = stack.states[index].list_a;
    const float W = real(stack.screen_width), H = real(stack.screen_height);
    for (std::size_t i = 0; i < Particle::count(list); ++i) {
        Particle q = Particle::load(list, i);
        // The phase advances before it is used. It adds a sway of at most 1.2 pixels across and
        // 0.5 down to the steady drift in vx and vy.
        q.phase += q.phase_step;
        q.x += 1.2f * std::sin(q.phase) + q.vx;
        q.y += 0.5f * std::cos(q.phase) + q.vy;
        q.value = plus_one(q.value);
        // With p[11] set, a petal more than 64 pixels outside the screen starts again at the exact
        // centre point, not spread over the disc. With p[11] zero it just keeps drifting.
        if (p[11] != 0 && (q.x < -64 || q.x > W + 64 || q.y > H + 64 || q.y < -64)) {
            q.x = real(p[6]);
            q.y = real(p[7]);
        }
        q.store(list, i);
    }
}

void draw_petals(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    // One opacity for the whole swarm, going from p[15] to p[14] over the layer's course.
    const std::int32_t o = std::clamp(eased(layer, p[15], p[14], p[20], p[21]), 0, 100);
    const Picture* picture = source_of(stack, index);
    const std::int64_t sw = std::max(p[2], 1), sh = std::max(p[3], 1);
    const auto& list = stack.states[index].list_a;
    for (std::size_t i = 0; i < Particle::count(list); ++i) {
        const Particle q = Particle::load(list, i);
        const std::int64_t x = to_int(q.x), y = to_int(q.y);
        // Here the position is the top left corner, not the centre. Source offsets are wrapped
        // into the picture: with cells 64 wide on a sheet 128 wide, group 3 gives 192 and reads
        // from column 64.
        if (picture != nullptr)
            sprite(fb, *picture, x, y, wrap(sw * q.group, picture->width),
                   wrap(sh * wrap(q.value, std::max(p[18], 1)), picture->height), sw, sh, o);
        else
            corvale::geo::blend_ellipse(fb, sat32(x), sat32(y), 4, 3, 255, 190, 215, o);
    }
}

// --- 71, pulsing orbs

void build_orbs(EffectStack& stack, std::size_t index) {
    // Places the orbs in a box centred on p[2], p[3].
    const auto& p = stack.layers[index].params;
    auto& list = stack.states[index].list_a;
    const std::int64_t w = std::max(p[4], 1), h = std::max(p[5], 1);
    for (std::int64_t i = 0; i < clamp_to(p[1], 1, 256); ++i) {
        Particle q;
        q.x = real(p[2] - w / 2 + r(stack, w));
        q.y = real(p[3] - h / 2 + r(stack, h));
        q.vx = 0.5f * real(p[6]);
        q.vy = 0.5f * real(p[7]);
        // Half a radian between neighbours turns the shared pulse into a ripple through the list.
        q.phase = 0.5f * real(i);
        // A full turn takes p[15] steps, so that is the length of one pulse; the floor of 1 keeps
        // the division defined.
        q.phase_step = 2.0f * std::numbers::pi_v<float> / real(std::max(p[15], 1));
        // Radii cycle through 3, 4, 5 and 6 with the index, without using a random number.
        q.size = real((i & 3) + 3);
        q.alive = 1;
        append(list, q);
    }
}

// Moves each orb by its drift plus a sideways sway. The phase that drives the sway also sets the
// brightness in draw_orbs, so the two keep time.
void step_orbs(EffectStack& stack, std::size_t index) {
    const auto& p = stack.layers[index].params;
    auto& list = stack.states[index].list_a;
    const std::int64_t w = std::max(p[4], 1), h = std::max(p[5], 1);
    const float W = real(stack.screen_width), H = real(stack.screen_height);
    for (std::size_t i = 0; i < Particle::count(list); ++i) {
        Particle q = Particle::load(list, i);
        q.phase += q.phase_step;
        q.x += std::sin(q.phase) * real(p[17]) * 0.1f + q.vx;
        q.y += q.vy;
        // An orb more than 16 pixels outside the screen, beyond the largest radius built here,
        // gets a new random place in the starting box. With p[11] zero it is not brought back.
        if (p[11] != 0 && (q.x < -16 || q.y > H + 16 || q.x > W + 16 || q.y < -16)) {
            q.x = real(p[2] + r(stack, w) - w / 2);
            q.y = real(p[3] + r(stack, h) - h / 2);
        }
        q.store(list, i);
    }
}

void draw_orbs(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    float f = 1.0f;
    // Fades the whole group from full strength down to p[14] percent. With p[14] = 40, total 50
    // and count 25 this gives 100 - 30 = 70, so f = 0.7. count is clamped first, so the fade stops
    // at p[14] when the layer runs past its total.
    if (p[14] < 100) {
        const std::int64_t total = std::max(layer.total, 1);
        const std::int64_t count = std::clamp<std::int64_t>(layer.count, 0, total);
        f = real(std::max<std::int64_t>(100 + count * (std::max(p[14], 0) - 100) / total, 0)) / 100.0f;
    }
    const std::int32_t colour[3] = {std::clamp(p[8], 0, 255), std::clamp(p[9], 0, 255), std::clamp(p[10], 0, 255)};
    const auto& list = stack.states[index].list_a;
    for (std::size_t i = 0; i < Particle::count(list); ++i) {
        const Particle q = Particle::load(list, i);
        // Maps the sine from -1..1 to 0..1 before scaling, so an orb goes dark once per pulse and
        // its colour never turns negative.
        const float b = (0.5f * std::sin(q.phase) + 0.5f) * f;
        std::int32_t radius = to_int(q.size);
        if (radius < 3) radius = 2;
        corvale::geo::add_ellipse(fb, to_int(q.x), to_int(q.y), radius, radius, to_int(b * real(colour[0])),
                                  to_int(b * real(colour[1])), to_int(b * real(colour[2])), 100);
    }
}

// --- 85, streaks

void build_streaks(EffectStack& stack, std::size_t index) {
    // Each streak is a bar that starts at a random point of the band; x is its left end. All share
    // the speed p[4] and the length p[2], which is at least 8.
    const auto& p = stack.layers[index].params;
    auto& list = stack.states[index].list_a;
    for (std::int64_t i = 0; i < clamp_to(p[1], 1, 64); ++i) {
        Particle q;
        q.x = real(p[8] + r(stack, std::max(p[10], 1)));
        q.y = real(p[9] + r(stack, std::max(p[11], 1)));
        q.vx = real(p[4]);
        q.size = real(std::max(p[2], 8));
        q.alive = 1;
        append(list, q);
    }
}

void step_streaks(EffectStack& stack, std::size_t index) {
    const auto& p = stack.layers[index].params;
    auto& list = stack.states[index].list_a;
    // The two turning points. The left one lies 1.25 lengths outside the band, so a streak of 80
    // re-enters from 100 pixels to the left and is fully out of view at that moment.
    const std::int64_t right = std::int64_t{p[8]} + std::max(p[10], 1);
    const std::int64_t left = p[8] + std::int64_t{std::max(p[2], 8)} * 125 / -100;
    for (std::size_t i = 0; i < Particle::count(list); ++i) {
        Particle q = Particle::load(list, i);
        q.x += q.vx;
        const std::int64_t x = to_int(q.x);
        bool wrapped = false;
        // The sign of the speed decides which edge ends the run and which one starts the next. At
        // speed 0 the other branch is taken, where x stays short of the right edge and nothing
        // wraps.
        if (p[4] < 0) {
            if (x < left) {
                q.x = real(right);
                wrapped = true;
            }
        } else if (x > right) {
            q.x = real(left);
            wrapped = true;
        }
        // A fresh row on each wrap keeps the streaks from repeating the same lines; a random
        // number is drawn only then.
        if (wrapped) q.y = real(p[9] + r(stack, std::max(p[11], 1)));
        q.store(list, i);
    }
}

void draw_streaks(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const auto& p = stack.layers[index].params;
    // The colour parts keep only their low byte, so 256 becomes 0 here, unlike the orbs, where
    // values are clamped.
    const std::uint32_t colour = rgb(static_cast<std::uint32_t>(p[5]) & 0xFF, static_cast<std::uint32_t>(p[6]) & 0xFF,
                                     static_cast<std::uint32_t>(p[7]) & 0xFF);
    const auto& list = stack.states[index].list_a;
    for (std::size_t i = 0; i < Particle::count(list); ++i) {
        const Particle q = Particle::load(list, i);
        const std::int64_t x = to_int(q.x);
        // Cuts the bar to the band. With p[8] = 100, p[10] = 200, x = 60 and length 80, only 100
        // to 140 is filled. p[10] is used as it stands, so zero or less draws nothing.
        const std::int64_t x0 = std::max<std::int64_t>(x, p[8]);
        const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{p[8]} + p[10], x + to_int(q.size));
        if (x0 < x1) fb.fill_rect(sat32(x0), to_int(q.y), sat32(x1 - x0), std::max(p[3], 1), colour);
    }
}

// --- 97, fog wiped by the pointer (one density byte per 4 x 4 cell)

void step_fog(EffectStack& stack, std::size_t index) {
    // Runs the fog for one step: sets up the grid if needed, thins it around the pointer, then
    // lets some random cells thicken again.
    const auto& p = stack.layers[index].params;
    LayerState& state = stack.states[index];
    const std::int64_t cols = std::max<std::int64_t>(stack.screen_width / 4, 1);
    const std::int64_t rows = std::max<std::int64_t>(stack.screen_height / 4, 1);
    const std::int64_t cells = cols * rows;
    // The grid is also rebuilt when the number of cells no longer fits the screen, which brings
    // the fog back to density 200 everywhere. An 800 x 600 screen has 200 x 150 cells. The flag is
    // set here because calc_particles returns before its own setup for this kind.
    if (!state.initialised || static_cast<std::int64_t>(state.bytes.size()) != cells) {
        state.bytes.assign(static_cast<std::size_t>(cells), 200);
        // draw_fog reads the grid's shape from scratch, so these two must change together with
        // bytes.
        state.scratch[0] = static_cast<std::int32_t>(cols);
        state.scratch[1] = static_cast<std::int32_t>(rows);
        state.initialised = 1;
    }
    // A pointer outside the screen is pulled to the nearest edge cell and goes on wiping there.
    const std::int64_t cx = std::clamp<std::int64_t>(stack.pointer_x / 4, 0, cols - 1);
    const std::int64_t cy = std::clamp<std::int64_t>(stack.pointer_y / 4, 0, rows - 1);
    // Turns the width p[1] into a radius in cells: 40 gives 20 pixels and k = 5. The limits keep k
    // between 1 and 16, which also bounds the double loop below.
    const std::int64_t radius = std::max<std::int64_t>(clamp_to(p[1], 8, 128) / 2, 4), k = radius / 4;
    for (std::int64_t dy = -k; dy <= k; ++dy)
        for (std::int64_t dx = -k; dx <= k; ++dx) {
            const std::int64_t x = cx + dx, y = cy + dy;
            // Skips cells off the grid and those outside the circle, so the index below stays
            // within bytes.
            if (x < 0 || y < 0 || x >= cols || y >= rows || dx * dx + dy * dy > k * k) continue;
            std::uint8_t& d = state.bytes[static_cast<std::size_t>(y * cols + x)];
            // Takes 64 off at each step: 200, 136, 72, 8, 0. The floor is applied before the cast,
            // as a negative value would wrap to a dense cell.
            d = static_cast<std::uint8_t>(std::max(d - 64, 0));
        }
    for (std::int64_t n = clamp_to(p[3], 0, 32); n > 0; --n) {
        // The same cell may be picked more than once in a step. A grid of one cell needs no random
        // number.
        const std::int64_t i = cells == 1 ? 0 : r(stack, cells);
        std::uint8_t& d = state.bytes[static_cast<std::size_t>(i)];
        // Fog grows back a little past its starting density, up to 220. That cap also keeps the
        // weight 256 - d in draw_fog positive.
        d = static_cast<std::uint8_t>(std::min(d + 16, 220));
    }
}

void draw_fog(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const auto& p = stack.layers[index].params;
    const LayerState& state = stack.states[index];
    // Source and target offsets are the same, so the picture is treated as lying over the whole
    // screen, and the rectangle shows the part that belongs there.
    if (const Picture* picture = source_of(stack, index)) sprite(fb, *picture, p[4], p[5], p[4], p[5], p[6], p[7], 100);
    const std::int64_t cols = state.scratch[0], rows = state.scratch[1];
    // The row pointers below are computed from cols and rows, so a shape that does not match bytes
    // must stop here.
    if (cols < 1 || rows < 1 || static_cast<std::int64_t>(state.bytes.size()) != cols * rows) return;
    const std::int64_t W = fb.width, H = fb.height;
    // The loops write straight into the pixel array, so the rectangle is cut to the frame first;
    // the right and bottom edges are summed in 64 bits.
    const std::int64_t x0 = std::max<std::int64_t>(p[4], 0), x1 = std::min<std::int64_t>(std::int64_t{p[4]} + p[6], W);
    const std::int64_t y0 = std::max<std::int64_t>(p[5], 0), y1 = std::min<std::int64_t>(std::int64_t{p[5]} + p[7], H);
    for (std::int64_t y = y0; y < y1; ++y) {
        // Pixels past the last whole cell use the edge cell: on a screen 802 wide there are 200
        // columns, and x = 801 gives 200, which is cut to 199.
        const std::uint8_t* grid = state.bytes.data() + std::min(y / 4, rows - 1) * cols;
        std::uint32_t* row = fb.pixels.data() + y * W;
        for (std::int64_t x = x0; x < x1; ++x) {
            const std::uint32_t d = grid[std::min(x / 4, cols - 1)];
            if (d == 0) continue;
            const std::uint32_t c = row[x];
            // Blends towards a pale blue with weights that sum to 256. A channel of 100 under
            // density 200 becomes (100 * 56 + 235 * 200) >> 8 = 205 in the red part.
            const auto ch = [&](int bit, std::uint32_t fog) { return (((c >> bit) & 0xFF) * (256 - d) + fog * d) >> 8; };
            row[x] = rgb(ch(16, 235), ch(8, 240), ch(0, 245));
        }
    }
}

// --- 111, walkers

float new_speed(EffectStack& stack, const EffectLayer& layer) {
    // Picks a whole speed from lo to hi, both included, and then a direction. As lo is at least 1,
    // a walker never gets speed 0.
    const auto& p = layer.params;
    const std::int64_t lo = std::max(p[11], 1), hi = std::max<std::int64_t>(p[12], lo);
    const std::int64_t speed = lo + r(stack, hi - lo + 1);
    // The sign comes from a step of its own, so it does not hang on the number that gave the
    // speed.
    stack.rng.next64();
    return (stack.rng.state & 1) != 0 ? -real(speed) : real(speed);
}

void build_walkers(EffectStack& stack, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    auto& list = stack.states[index].list_a;
    for (std::int64_t i = 0; i < clamp_to(p[1], 1, 40); ++i) {
        Particle q;
        q.vx = new_speed(stack, layer);
        q.x = real(p[4] + r(stack, std::max(p[6], 1)));
        q.y = real(p[5] + r(stack, std::max(p[7], 1)));
        // The index later selects which figure of the sheet the walker wears.
        q.group = static_cast<std::int32_t>(i);
        q.alive = 1;
        append(list, q);
    }
}

void step_walkers(EffectStack& stack, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    auto& list = stack.states[index].list_a;
    const float left = real(p[4]);
    // The last position at which the sprite still fits the area. When the area is narrower than
    // the sprite it falls back to the left edge, so the bounds never cross; bottom does the same,
    // as std::clamp needs ordered bounds.
    const float right = real(std::max<std::int64_t>(std::int64_t{p[4]} + std::max(p[6], 1) - std::max(p[2], 1), p[4]));
    const float top = real(p[5]);
    const float bottom = real(std::max<std::int64_t>(std::int64_t{p[5]} + std::max(p[7], 1) - std::max(p[3], 1), p[5]));
    const std::int64_t cells = std::int64_t{std::max(p[9], 1)} * std::max(p[10], 1);
    for (std::size_t i = 0; i < Particle::count(list); ++i) {
        Particle q = Particle::load(list, i);
        // The chance of a new speed and direction, in ten thousandths per step: p[13] = 200 means
        // 2 percent.
        if (r(stack, 10000) < std::max(p[13], 0)) q.vx = new_speed(stack, layer);
        q.x += q.vx;
        // Moves up one pixel, down one, or not at all, which gives a slight bob.
        q.y += real(r(stack, 3) - 1);
        // Puts the walker back on the edge and points it inwards. Setting the sign through abs,
        // rather than flipping it, means a walker already turned round is not sent out again.
        if (q.x < left) {
            q.x = left;
            q.vx = std::abs(q.vx);
        }
        if (q.x > right) {
            q.x = right;
            q.vx = -std::abs(q.vx);
        }
        q.y = std::clamp(q.y, top, bottom);
        // The counter covers p[9] rows of p[10] steps each; the draw divides by p[10] to get the
        // row.
        q.value = static_cast<std::int32_t>(wrap(std::int64_t{q.value} + 1, cells));
        q.store(list, i);
    }
}

void draw_walkers(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const auto& p = stack.layers[index].params;
    const Picture* picture = source_of(stack, index);
    const std::int64_t sw = std::max(p[2], 1), sh = std::max(p[3], 1);
    const auto& list = stack.states[index].list_a;
    for (std::size_t i = 0; i < Particle::count(list); ++i) {
        const Particle q = Particle::load(list, i);
        const std::int64_t x = to_int(q.x), y = to_int(q.y);
        if (picture != nullptr) {
            // Each figure has two neighbouring columns, the first facing right, the second left.
            // With p[8] = 2, group 3 wears figure 1, so it uses column 2 or, when vx is negative,
            // column 3.
            const std::int64_t column = 2 * wrap(q.group, std::max(p[8], 1)) + (q.vx < 0 ? 1 : 0);
            sprite(fb, *picture, x, y, wrap(sw * column, picture->width),
                   wrap(sh * (q.value / std::max(p[10], 1)), picture->height), sw, sh, 100);
        } else {
            corvale::geo::blend_ellipse(fb, sat32(x + sw / 2), sat32(y + sh / 2), 6, 3, 255, 140, 60, 90);
        }
    }
}

// --- 138, fireflies

void place_firefly(EffectStack& stack, const EffectLayer& layer, Particle& q) {
    // Picks a random point in a box centred on p[8], p[9]. It serves both the first placing and
    // each rebirth.
    const auto& p = layer.params;
    const std::int64_t w = std::max(p[10], 1), h = std::max(p[11], 1);
    q.x = real(p[8] - w / 2 + r(stack, w));
    q.y = real(p[9] - h / 2 + r(stack, h));
}

void build_fireflies(EffectStack& stack, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    auto& list = stack.states[index].list_a;
    // A life is the brightening time p[15] plus the dimming time p[16], each at least 1, so it is
    // 2 steps or longer.
    const std::int64_t life = std::int64_t{std::max(p[15], 1)} + std::max(p[16], 1);
    for (std::int64_t i = 0; i < clamp_to(p[1], 1, 256); ++i) {
        Particle q;
        place_firefly(stack, layer, q);
        // Random ages spread the fireflies over their life, so they neither light up nor expire
        // together.
        q.value = sat32(r(stack, life));
        q.spare12 = word(life);
        q.vx = 0.5f * real(p[12]);
        q.vy = 0.5f * real(p[13]);
        q.phase = 0.4f * real(i);
        q.phase_step = 2.0f * std::numbers::pi_v<float> / real(std::max(p[21], 1));
        q.alive = 1;
        append(list, q);
    }
}

void step_fireflies(EffectStack& stack, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    auto& list = stack.states[index].list_a;
    for (std::size_t i = 0; i < Particle::count(list); ++i) {
        Particle q = Particle::load(list, i);
        q.phase += q.phase_step;
        q.x += std::sin(q.phase) * real(p[23]) * 0.1f + q.vx;
        q.y += q.vy;
        q.value = plus_one(q.value);
        if (q.value >= word(q.spare12)) {
            // With p[20] set, an expired firefly starts again somewhere else at age 0. Otherwise
            // it is marked dead but stays in the list; nothing sets alive again, so the group
            // thins out for good.
            if (p[20] != 0) {
                q.value = 0;
                place_firefly(stack, layer, q);
            } else {
                q.alive = 0;
            }
        }
        q.store(list, i);
    }
}

void draw_fireflies(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const auto& p = stack.layers[index].params;
    const Picture* picture = source_of(stack, index);
    const std::int64_t lo = std::clamp(p[6], 0, 100), hi = std::clamp(p[7], 0, 100), rise = std::max(p[15], 1);
    const auto& list = stack.states[index].list_a;
    for (std::size_t i = 0; i < Particle::count(list); ++i) {
        const Particle q = Particle::load(list, i);
        if (!q.alive) continue;
        const std::int64_t age = q.value;
        // Brightness climbs from lo to hi while rising, then falls back to lo by the end of the
        // life. With lo = 10, hi = 90, a rise of 20 and a life of 60, ages 10 and 40 both give 50.
        std::int64_t b = age < rise ? lo + age * (hi - lo) / rise
                                    : hi - (age - rise) * (hi - lo) / std::max<std::int64_t>(word(q.spare12) - rise, 1);
        b = std::clamp<std::int64_t>(b, 0, 100);
        const std::int32_t x = to_int(q.x), y = to_int(q.y);
        if (picture == nullptr) {
            corvale::geo::add_ellipse(fb, x, y, 4, 4, static_cast<std::int32_t>(220 * b / 100),
                                      static_cast<std::int32_t>(255 * b / 100), static_cast<std::int32_t>(160 * b / 100),
                                      100);
            continue;
        }
        const std::int64_t w = std::min<std::int64_t>(picture->width, std::max(p[2], 1));
        const std::int64_t h = std::min<std::int64_t>(picture->height, std::max(p[3], 1));
        // A picture with a mask is added to the frame, so it only lightens what lies beneath; one
        // without a mask is drawn with b as its opacity. The ellipse above is additive too, with b
        // scaling its colour.
        if (picture->mask)
            blitter::add_masked(fb, x, y, 0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h),
                                blitter::pixels_of(*picture), picture->width, *blitter::mask_of(*picture),
                                static_cast<std::int32_t>(b));
        else
            sprite(fb, *picture, x, y, 0, 0, w, h, static_cast<std::int32_t>(b));
    }
}

}  // namespace

// This list and the switches in calc_particles and draw_particles have to agree: a kind named only
// here falls through to their defaults and shows nothing.
bool is_particle_kind(std::int32_t kind) {
    switch (kind) {
        case 27: case 42: case 70: case 71: case 85: case 97: case 111: case 138:
            return true;
        default:
            return false;
    }
}

void calc_particles(EffectStack& stack, std::size_t index) {
    const std::int32_t kind = stack.layers[index].kind;
    LayerState& state = stack.states[index];
    // Fog keeps a grid instead of a list and does its own setup, so it leaves before the list is
    // touched.
    if (kind == 97) return step_fog(stack, index);
    if (!state.initialised) {
        // The builders only append, so leftover records would otherwise stay in front of the new
        // ones.
        state.list_a.clear();
        switch (kind) {
            case 27: build_wanderers(stack, index); break;
            case 42: build_sparkles(stack, index); break;
            case 70: build_petals(stack, index); break;
            case 71: build_orbs(stack, index); break;
            case 85: build_streaks(stack, index); break;
            case 111: build_walkers(stack, index); break;
            case 138: build_fireflies(stack, index); break;
            default: break;
        }
        // Set once the list is built. The step below follows in the same call, so the first frame
        // shows the items already moved once.
        state.initialised = 1;
    }
    switch (kind) {
        case 27: return step_wanderers(stack, index);
        case 42: return step_sparkles(stack, index);
        case 70: return step_petals(stack, index);
        case 71: return step_orbs(stack, index);
        case 85: return step_streaks(stack, index);
        case 111: return step_walkers(stack, index);
        case 138: return step_fireflies(stack, index);
        default: return;
    }
}

void draw_particles(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const std::int32_t kind = stack.layers[index].kind;
    // Comes before the frame check, so the layer's state exists even when the frame cannot be
    // drawn on. It also runs one step, not just the setup.
    if (!stack.states[index].initialised) calc_particles(stack, index);
    if (!frame_usable(fb)) return;
    switch (kind) {
        case 27: return draw_wanderers(stack, fb, index);
        case 42: return draw_sparkles(stack, fb, index);
        case 70: return draw_petals(stack, fb, index);
        case 71: return draw_orbs(stack, fb, index);
        case 85: return draw_streaks(stack, fb, index);
        case 97: return draw_fog(stack, fb, index);
        case 111: return draw_walkers(stack, fb, index);
        case 138: return draw_fireflies(stack, fb, index);
        default: return;
    }
}

}  // namespace corvale::fx::special
