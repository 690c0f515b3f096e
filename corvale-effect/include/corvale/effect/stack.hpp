#pragma once

// The effect stack of picture layers. Least form: the layers with the fields the engine core
// reads and writes (enabled flag, frame counter and length, kind), the per-layer picture names,
// pictures and visibility, the layer-finished flag, the pointer and the saved-screen picture.
// No effect kind computes or draws anything yet.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvale/core/picture.hpp"
#include "corvale/gfx/framebuffer.hpp"

namespace corvale {

using EffectId = std::int32_t;  // effect kind 0..140

struct EffectLayer {
    std::int32_t params[224] = {};
    Rect rects[6] = {};
    std::int32_t picture = -1;
    std::int32_t count = 0;   // frame counter
    std::int32_t total = 0;   // length
    EffectId kind = 0;
    bool enabled = false;
    bool background = false;
    // The kind the layer ran before its current one.
    EffectId prev_kind = 0;
};

class EffectStack {
public:
    static constexpr std::size_t kMaxLayers = 32;

    EffectStack() = default;
    // At most 32 layers, all empty.
    EffectStack(std::size_t layer_count, std::uint32_t width, std::uint32_t height);

    std::vector<EffectLayer> layers;
    std::vector<std::string> picture_names;
    std::vector<std::optional<Picture>> pictures;
    std::vector<bool> visible;
    bool layer_finished = false;
    std::int32_t pointer_x = 0;
    std::int32_t pointer_y = 0;
    std::optional<Picture> saved_screen;
    std::optional<Picture> transition_source;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    std::size_t layer_count() const { return layers.size(); }
    // One step of every enabled layer (kinds have no calculation yet).
    void update();
    // Adds 1 to the counter of every enabled layer below its length; sets the layer-finished
    // flag when one reaches its length in this pass.
    void advance_counts();
    // Every layer back to empty; with `all` also the saved copy of the layers.
    void reset_all(bool all);
    void draw_range(Framebuffer& fb, std::size_t first, std::size_t last, bool flag) const;
    // Copies the frame into the top-left of the saved-screen picture when that is large enough.
    void save_screen(const Framebuffer& fb);
};

}  // namespace corvale
