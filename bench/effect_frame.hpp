#pragma once

// The 1920 x 1080 pictures and the 32-layer frame that effect_bench and effect_kinds_bench draw,
// built the same way in both so that their figures can be set beside each other.

#include <cstddef>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "corvale/effect/stack.hpp"

namespace corvale::bench::effect_frame {

constexpr std::uint32_t kW = 1920, kH = 1080;
constexpr std::int32_t kTotal = 100;

// Opaque noise: no run of equal pixels for a kind to take a short cut over.
inline Picture random_picture(std::uint32_t seed, std::uint32_t w, std::uint32_t h) {
    std::mt19937 rng(seed);
    Picture p = Picture::blank(w, h);
    for (auto& px : p.pixels) px = rng() & 0x00FFFFFFu;
    return p;
}

// A 400 x 800 character: noise inside an opaque ellipse, clear around it.
inline Picture masked_character(std::uint32_t seed) {
    Picture chara = random_picture(seed, 400, 800);
    chara.mask = std::vector<std::uint8_t>(chara.pixels.size());
    for (std::size_t j = 0; j < chara.pixels.size(); ++j) {
        const std::int64_t x = static_cast<std::int64_t>(j % 400) - 200, y = static_cast<std::int64_t>(j / 400) - 400;
        (*chara.mask)[j] = x * x * 16 + y * y * 4 < 200 * 200 * 16 ? 255 : 0;
    }
    return chara;
}

// Fills a 32-layer stack up to layer 28: an opaque background on layer 0, three full-screen
// layers on 4 to 6 (4 and 6 masked, clear on the left third and half covered up to the middle,
// 5 keyed on every third pixel), and a masked character on each of 7 to 28, 70 pixels apart at
// y 200. `start(layer)` then gives each character layer its effect.
template <typename Start>
void fill_layers(EffectStack& stack, Start start) {
    stack.pictures[0] = random_picture(3, kW, kH);
    stack.set_layer_picture(0, 0);
    for (std::size_t i = 4; i < 7; ++i) {
        Picture full = random_picture(static_cast<std::uint32_t>(i), kW, kH);
        if (i % 2 == 0) {
            full.mask = std::vector<std::uint8_t>(full.pixels.size());
            for (std::size_t j = 0; j < full.pixels.size(); ++j)
                (*full.mask)[j] = static_cast<std::uint8_t>((j % kW) < kW / 3 ? 0 : ((j % kW) < kW / 2 ? 128 : 255));
        } else {
            for (std::size_t j = 0; j < full.pixels.size(); j += 3) full.pixels[j] = full.pixels[0];
        }
        stack.pictures[i] = std::move(full);
        stack.set_layer_picture(static_cast<std::int32_t>(i), static_cast<std::int32_t>(i));
    }
    for (std::size_t i = 7; i < 29; ++i) {
        const auto layer = static_cast<std::int32_t>(i);
        stack.pictures[i] = masked_character(static_cast<std::uint32_t>(i));
        stack.set_layer_picture(layer, layer);
        const std::int32_t x = (layer - 7) * 70;
        stack.set_rects(layer, x, 200, 0, 0, x, 200, 0, 0);
        start(layer);
    }
}

}  // namespace corvale::bench::effect_frame
