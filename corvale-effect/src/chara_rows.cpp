// Row kinds of the character group: the picture drawn one strip of one pixel height at a time,
// each row at its own horizontal offset or percent. 48 sinks the picture into the bottom of its
// rectangle with shaking rows, 106 bends rows where wandering bands cross them, 107 is a sine
// wave, 110 a percent gradient from the top row to the bottom row.
//
// 48 and 106 draw one random number per row of their rectangle, on the screen or not, so the
// shared generator's sequence depends on the rectangle's height. A script can set any rectangle,
// so the walk stops after kMaxRows rows: far above any real rectangle (screens are at most 8192
// rows), so the sequence of every legitimate rectangle, also one taller than its picture, stays
// as it is. The sinking and the gradient are still computed over the whole height.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "chara.hpp"
#include "corvale/gfx/framebuffer.hpp"

namespace corvale::fx::chara {

namespace {

constexpr std::int64_t kMaxRows = std::int64_t{1} << 16;

// Rows j of [0, rows) whose screen row top + j lies on the frame.
std::pair<std::int64_t, std::int64_t> rows_on_frame(std::int64_t top, std::int64_t rows, std::int32_t height) {
    const std::int64_t first = std::clamp<std::int64_t>(-top, 0, std::max<std::int64_t>(rows, 0));
    const std::int64_t last = std::clamp<std::int64_t>(std::int64_t{height} - top, first, std::max<std::int64_t>(rows, 0));
    return {first, last};
}

// The rows a random kind walks: all of them up to the cap.
std::pair<std::int64_t, std::int64_t> rows_walked(std::int64_t rows) {
    return {0, std::clamp<std::int64_t>(rows, 0, kMaxRows)};
}

// Source row `source_row` of the picture as a one-pixel strip at (x, y), always transparent.
void put_row(Framebuffer& fb, const Frame& f, std::int64_t x, std::int64_t y, std::int64_t source_row,
             std::int32_t percent) {
    if (y < 0 || y >= fb.height || source_row < 0 || source_row >= f.picture->height) return;
    stack::draw_picture_percent(fb, *f.picture, clamp32(x), static_cast<std::int32_t>(y), f.sx,
                                static_cast<std::int32_t>(source_row), f.w, 1, true, percent);
}

void draw_sinking(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const Frame f = frame_of(stack, index);
    if (f.picture == nullptr) return;
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const std::int64_t T = std::max(layer.total, 1);
    const std::int64_t delay = std::clamp<std::int64_t>(p[1], 0, T - 1);
    const std::int64_t amp = ease_layer(layer, p[3], p[2], p[5], p[4]);
    const std::int32_t percent = p[6] != 0 ? std::clamp(ease_layer(layer, p[8], p[7], p[10], p[9]), 0, 100) : 100;
    const std::int64_t H = f.h;
    const std::int64_t sunk = layer.count > delay ? (layer.count - delay) * H / std::max<std::int64_t>(T - delay, 1) : 0;
    const std::int64_t top = std::int64_t{f.y} + sunk;
    const auto [first, last] = amp > 0 ? rows_walked(H - sunk) : rows_on_frame(top, H - sunk, fb.height);
    for (std::int64_t j = first; j < last; ++j) {
        const std::int64_t shake = amp > 0 ? rand_mod(stack, 2 * amp) - amp : 0;
        put_row(fb, f, std::int64_t{f.x} + shake, top + j, std::int64_t{f.sy} + j, percent);
    }
}

// One band of kind 106 as four words of the layer state's list_b.
struct WaveBand {
    std::int64_t life, top, height, strength;
};

WaveBand load_band(const std::vector<std::uint32_t>& list, std::size_t i) {
    const std::uint32_t* w = list.data() + i * 4;
    return WaveBand{static_cast<std::int32_t>(w[0]), static_cast<std::int32_t>(w[1]), static_cast<std::int32_t>(w[2]),
                static_cast<std::int32_t>(w[3])};
}

void store_band(std::vector<std::uint32_t>& list, std::size_t i, const WaveBand& b) {
    std::uint32_t* w = list.data() + i * 4;
    w[0] = static_cast<std::uint32_t>(clamp32(b.life));
    w[1] = static_cast<std::uint32_t>(clamp32(b.top));
    w[2] = static_cast<std::uint32_t>(clamp32(b.height));
    w[3] = static_cast<std::uint32_t>(clamp32(b.strength));
}

std::int64_t band_count(const EffectLayer& layer) { return std::clamp(layer.params[1], 1, 16); }
std::int64_t at_least_4(std::int32_t v) { return v < 5 ? 4 : v; }

void draw_bands(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const Frame f = frame_of(stack, index);
    if (f.picture == nullptr) return;
    if (!stack.states[index].initialised) step_bands(stack, index);
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const std::int32_t percent = std::clamp(ease_layer(layer, p[10], p[9], p[12], p[11]), 0, 100);
    const auto& list = stack.states[index].list_b;
    const std::size_t bands = std::min(static_cast<std::size_t>(band_count(layer)), list.size() / 4);
    const double bend = std::max(p[2], 1);
    const double waves = std::max(p[3], 1);
    const std::int64_t jitter = p[8];
    const auto [first, last] = jitter >= 1 ? rows_walked(f.h) : rows_on_frame(f.y, f.h, fb.height);
    for (std::int64_t j = first; j < last; ++j) {
        const std::int64_t Y = std::int64_t{f.y} + j;
        std::int64_t offset = jitter >= 1 ? rand_mod(stack, 2 * jitter + 1) - jitter : 0;
        for (std::size_t b = 0; b < bands; ++b) {
            const WaveBand band = load_band(list, b);
            const std::int64_t height = std::max<std::int64_t>(band.height, 1);
            if (Y < band.top || Y >= band.top + height) continue;
            offset += static_cast<std::int64_t>(static_cast<double>(band.strength) * bend * 0.01 *
                                                std::sin(static_cast<double>(Y - band.top) / static_cast<double>(height) *
                                                         std::numbers::pi * waves));
        }
        put_row(fb, f, std::int64_t{f.x} + offset, Y, std::int64_t{f.sy} + j, percent);
    }
}

void draw_sine(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const Frame f = frame_of(stack, index);
    if (f.picture == nullptr) return;
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const double amp = ease_scaled(layer, 0, p[1], 100, p[5], p[4]) * 0.01;
    const std::int32_t percent = std::clamp(ease_layer(layer, p[7], p[6], p[9], p[8]), 0, 100);
    const double phase = static_cast<double>(layer.count) * std::max(p[2], 1) * 0.05;
    const double wavelength = std::max(p[3], 1);
    const auto [first, last] = rows_on_frame(f.y, f.h, fb.height);
    for (std::int64_t j = first; j < last; ++j) {
        const double offset = std::sin(2.0 * static_cast<double>(j) * std::numbers::pi / wavelength + phase) * amp + 0.5;
        put_row(fb, f, std::int64_t{f.x} + static_cast<std::int64_t>(offset), std::int64_t{f.y} + j,
                std::int64_t{f.sy} + j, percent);
    }
}

void draw_gradient(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const Frame f = frame_of(stack, index);
    if (f.picture == nullptr) return;
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const std::int64_t top = ease_scaled(layer, p[1], p[2], 256, p[6], p[5]) / 256;
    const std::int64_t bottom = ease_scaled(layer, p[3], p[4], 256, p[6], p[5]) / 256;
    const std::int64_t H = std::max(f.h, 1);
    const auto [first, last] = rows_on_frame(f.y, f.h, fb.height);
    for (std::int64_t j = first; j < last; ++j) {
        const std::int64_t percent = top + j * (bottom - top) / H;
        if (percent <= 0) continue;
        put_row(fb, f, f.x, std::int64_t{f.y} + j, std::int64_t{f.sy} + j,
                static_cast<std::int32_t>(std::min<std::int64_t>(percent, 100)));
    }
}

}  // namespace

void step_bands(EffectStack& stack, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    LayerState& state = stack.states[index];
    auto& list = state.list_b;
    const std::int64_t S = stack.screen_height > 0 ? stack.screen_height : 1;
    const std::int64_t E = at_least_4(p[4]), G = at_least_4(p[6]);
    if (!state.initialised) {
        const auto bands = static_cast<std::size_t>(band_count(layer));
        list.assign(bands * 4, 0);
        for (std::size_t b = 0; b < bands; ++b) {
            WaveBand band{};
            band.life = rand_mod(stack, G) + 1;
            band.top = rand_mod(stack, S);
            band.height = E / 2 + rand_mod(stack, E);
            band.strength = rand_mod(stack, 100);
            store_band(list, b, band);
        }
        state.initialised = 1;
    }
    for (std::size_t b = 0; b < list.size() / 4; ++b) {
        WaveBand band = load_band(list, b);
        band.life -= 1;
        if (band.life < 1) {
            band.life = G / 2 + rand_mod(stack, G);
            band.top = rand_mod(stack, S);
            band.height = E / 2 + rand_mod(stack, E);
        }
        band.top = ((band.top + p[7]) % S + S) % S;
        band.strength += rand_mod(stack, 10) - 6;
        if (rand_mod(stack, 100) < 2) band.strength += rand_mod(stack, 160) - 40;
        band.strength = std::clamp<std::int64_t>(band.strength, 0, 200);
        store_band(list, b, band);
    }
}

void draw_rows(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    switch (stack.layers[index].kind) {
        case 48:
            return draw_sinking(stack, fb, index);
        case 106:
            return draw_bands(stack, fb, index);
        case 107:
            return draw_sine(stack, fb, index);
        case 110:
            return draw_gradient(stack, fb, index);
        default:
            return;
    }
}

}  // namespace corvale::fx::chara
