#include "corvale/effect/stack.hpp"

#include <algorithm>

namespace corvale {

EffectStack::EffectStack(std::size_t layer_count, std::uint32_t w, std::uint32_t h)
    : layers(std::min(layer_count, kMaxLayers)),
      picture_names(layers.size()),
      pictures(layers.size()),
      visible(layers.size(), true),
      width(w),
      height(h) {}

void EffectStack::update() {}

void EffectStack::advance_counts() {
    for (EffectLayer& layer : layers) {
        if (!layer.enabled || layer.count >= layer.total) continue;
        ++layer.count;
        if (layer.count == layer.total) layer_finished = true;
    }
}

void EffectStack::reset_all(bool all) {
    for (EffectLayer& layer : layers) layer = EffectLayer{};
    for (std::string& name : picture_names) name.clear();
    for (auto& picture : pictures) picture.reset();
    layer_finished = false;
    if (all) transition_source.reset();
}

void EffectStack::draw_range(Framebuffer&, std::size_t, std::size_t, bool) const {}

void EffectStack::save_screen(const Framebuffer& fb) {
    if (!saved_screen || saved_screen->width < fb.width ||
        saved_screen->height < static_cast<std::uint32_t>(std::max(fb.height, 0))) {
        return;
    }
    Picture& target = *saved_screen;
    for (std::int32_t y = 0; y < fb.height; ++y) {
        std::copy_n(fb.pixels.begin() + static_cast<std::ptrdiff_t>(y) * fb.width, fb.width,
                    target.pixels.begin() + static_cast<std::ptrdiff_t>(y) * target.width);
    }
}

}  // namespace corvale
