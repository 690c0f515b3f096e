#pragma once

// The natural, cel-animation, base, shape and transform groups as the stack dispatches to them.

#include <cstddef>
#include <cstdint>

#include "groups.hpp"

namespace corvale::fx {

namespace etc {
bool init(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count, std::int32_t width,
          std::int32_t height);
void draw(EffectStack& stack, Framebuffer& fb, std::size_t layer);
}  // namespace etc

// The shape kinds; the graphics shapes they draw with are corvale::geo.
namespace geo {
bool init(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count, std::int32_t width,
          std::int32_t height);
void draw(EffectStack& stack, Framebuffer& fb, std::size_t layer);
}  // namespace geo

namespace transform {
bool init(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count, std::int32_t width,
          std::int32_t height);
void draw(EffectStack& stack, Framebuffer& fb, std::size_t layer);
}  // namespace transform

namespace anime {
bool init(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count, std::int32_t width,
          std::int32_t height);
void calc(EffectStack& stack, std::size_t layer);
void draw(EffectStack& stack, Framebuffer& fb, std::size_t layer);
}  // namespace anime

namespace natural {
bool init(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count, std::int32_t width,
          std::int32_t height);
void calc(EffectStack& stack, std::size_t layer);
void draw(EffectStack& stack, Framebuffer& fb, std::size_t layer);
}  // namespace natural

}  // namespace corvale::fx
