#pragma once

// The kind groups as the stack dispatches to them, and the helpers their inits share.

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

// A group's entry points, as the stack dispatches to them. Each group declares its own with these
// types, so that the one signature lives here.
//
// init: the script's values into the parameters, defaults for the missing ones, the layer
// started. False (nothing changed) for a kind the group does not own.
using GroupInit = bool(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count,
                       std::int32_t width, std::int32_t height);
// calc: the layer's per-frame state, before any layer draws.
using GroupCalc = void(EffectStack& stack, std::size_t layer);
// draw: the layer into the frame.
using GroupDraw = void(EffectStack& stack, Framebuffer& fb, std::size_t layer);
using InitFn = GroupInit*;

namespace wipe_fx {
GroupInit init;
GroupDraw draw;
}  // namespace wipe_fx

namespace core_fx {
GroupInit init;
GroupCalc calc;
GroupDraw draw;
}  // namespace core_fx

namespace move_fx {
GroupInit init;
GroupDraw draw;
}  // namespace move_fx

namespace etc {
GroupInit init;
GroupDraw draw;
}  // namespace etc

// The shape kinds; the graphics shapes they draw with are corvale::geo.
namespace geo {
GroupInit init;
GroupDraw draw;
}  // namespace geo

namespace transform {
GroupInit init;
GroupDraw draw;
}  // namespace transform

namespace anime {
GroupInit init;
GroupCalc calc;
GroupDraw draw;
}  // namespace anime

namespace natural {
GroupInit init;
GroupCalc calc;
GroupDraw draw;
}  // namespace natural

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
