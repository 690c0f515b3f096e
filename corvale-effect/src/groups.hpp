#pragma once

// The kind groups as the stack dispatches to them.

#include <cstddef>
#include <cstdint>

#include "corvale/effect/stack.hpp"

namespace corvale::fx {

enum class Group : std::uint8_t {
    Bare,
    Etc,
    CoreFx,
    Screen,
    Natural,
    Anime,
    Special,
    Transform,
    WipeFx,
    MoveFx,
    Geo,
    Chara,
};

Group group_of(std::int32_t kind);

// Whether the stack puts the layer's picture before the group draws (the layer has a picture).
bool has_base_put(const EffectLayer& layer);

// A group's init: the script's values into the parameters, defaults for the missing ones, the
// layer started. False (nothing changed) for a kind the group does not own.
using InitFn = bool (*)(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count,
                        std::int32_t width, std::int32_t height);

namespace wipe_fx {
bool init(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count, std::int32_t width,
          std::int32_t height);
void draw(EffectStack& stack, Framebuffer& fb, std::size_t layer);
}  // namespace wipe_fx

namespace core_fx {
bool init(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count, std::int32_t width,
          std::int32_t height);
void calc(EffectStack& stack, std::size_t layer);
void draw(EffectStack& stack, Framebuffer& fb, std::size_t layer);
}  // namespace core_fx

namespace move_fx {
bool init(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count, std::int32_t width,
          std::int32_t height);
void draw(EffectStack& stack, Framebuffer& fb, std::size_t layer);
}  // namespace move_fx

// Parameter i of the script's values, or the default.
inline std::int32_t value_or(const std::int32_t* values, std::size_t count, std::size_t i, std::int32_t fallback) {
    return i < count ? values[i] : fallback;
}

// Marks the layer as running `kind` with total = parameter 0.
inline void start_layer(EffectLayer& layer, std::int32_t kind) {
    layer.enabled = 1;
    layer.kind = static_cast<EffectId>(kind);
    layer.count = 0;
    layer.total = layer.params[0];
}

}  // namespace corvale::fx
