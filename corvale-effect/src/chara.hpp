#pragma once

#include <cstddef>
#include <cstdint>

#include "groups.hpp"

namespace corvale::fx::chara {

// Whether this engine draws the kind yet (the others of the group are only started).
bool built(std::int32_t kind);
bool has_calc(std::int32_t kind);
bool init(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count, std::int32_t width,
          std::int32_t height);
void calc(EffectStack& stack, std::size_t layer);
void draw(EffectStack& stack, Framebuffer& fb, std::size_t layer);

// A part of a picture through a separable box blur of the given full window sizes; edge pixels
// repeat. Transparent draws take alpha from the mask or the first-pixel key and blend it.
void draw_blurred(Framebuffer& fb, const Picture& picture, std::int32_t x, std::int32_t y, std::int32_t sx,
                  std::int32_t sy, std::int32_t width, std::int32_t height, std::int32_t blur_width,
                  std::int32_t blur_height, bool transparent);

}  // namespace corvale::fx::chara
