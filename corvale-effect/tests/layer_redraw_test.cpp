// A redraw of unchanged layers hands the host only what was drawn over them; every pixel that
// changed between two presentations must still lie in what the frame hands on.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "corvale/effect/stack.hpp"
#include "corvale/gfx/geo.hpp"

namespace corvale {
namespace {

constexpr std::uint32_t kW = 64;
constexpr std::uint32_t kH = 40;

Picture pattern(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    Picture p = Picture::blank(w, h);
    for (std::size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<std::uint32_t>((i + seed) * 2654435761u) & 0xFFFFFFu;
    return p;
}

// Presents like the engine and keeps what the host was handed; fails the test when a pixel
// changed outside the handed areas.
struct Screen {
    Framebuffer fb{kW, kH};
    std::vector<std::uint32_t> host;

    // The changed pixel count handed on; the whole screen when the frame was handed whole.
    std::uint64_t present() {
        const bool whole = fb.dirty.is_full() || fb.drawn.is_full() || host.empty();
        std::vector<bool> handed(fb.pixels.size(), whole);
        for (const DirtyRects* list : {&fb.dirty, &fb.drawn})
            for (const Rect& r : list->rects())
                for (std::int32_t y = r.y; y < r.y + r.height; ++y)
                    for (std::int32_t x = r.x; x < r.x + r.width; ++x) handed[static_cast<std::size_t>(y) * kW + x] = true;
        std::uint64_t area = 0;
        for (std::size_t i = 0; i < fb.pixels.size(); ++i) {
            if (!handed[i]) {
                if (fb.pixels[i] != host[i]) {
                    ADD_FAILURE() << "pixel (" << i % kW << ", " << i / kW << ") changed but was not handed on";
                    break;
                }
                continue;
            }
            ++area;
        }
        host = fb.pixels;
        fb.presented();
        return area;
    }
};

// A full-screen opaque background on layer 0, a keyed sprite on layer 5, both from slots.
void scene(EffectStack& stack, Rect background_at) {
    stack.pictures[0] = pattern(kW + 10, kH + 10, 1);
    stack.set_layer_picture(0, 0);
    stack.layers[0].rects[1] = background_at;
    stack.pictures[5] = pattern(12, 9, 2);
    stack.set_layer_picture(5, 5);
    stack.layers[5].rects[1] = Rect{20, 11, 12, 9};
}

TEST(LayerRedraw, UnchangedLayersHandOnOnlyWhatWasDrawnOverThem) {
    const std::vector<std::pair<std::string, std::function<void(EffectStack&)>>> setups = {
        {"cleared frame", [](EffectStack&) {}},
        {"opaque background", [](EffectStack& s) { scene(s, Rect{0, 0, kW, kH}); }},
        {"background shifted past the corner", [](EffectStack& s) { scene(s, Rect{-4, -6, kW + 10, kH + 10}); }},
    };
    for (const auto& [name, setup] : setups) {
        SCOPED_TRACE(name);
        EffectStack stack(8, kW, kH);
        setup(stack);
        Screen screen;
        stack.draw_all(screen.fb);
        EXPECT_EQ(screen.present(), std::uint64_t{kW} * kH) << "the first frame is handed whole";
        // An overlay drawn over the layers, moved, then left out: each frame hands on the areas it
        // drew and the areas the last frame drew, never the whole screen.
        const Rect overlays[] = {{3, 4, 10, 6}, {30, 25, 20, 8}, {0, 0, 0, 0}, {0, 0, 0, 0}};
        const std::uint64_t expected[] = {60, 160 + 60, 160, 0};
        for (std::size_t f = 0; f < 4; ++f) {
            SCOPED_TRACE("frame " + std::to_string(f + 2));
            stack.draw_all(screen.fb);
            const Rect& o = overlays[f];
            geo::blend_rect(screen.fb, o.x, o.y, o.width, o.height, 200, 100, 50, 60);
            EXPECT_EQ(screen.present(), expected[f]);
        }
    }
}

TEST(LayerRedraw, EveryChangedPixelIsHandedOn) {
    using Change = std::function<void(EffectStack&, Framebuffer&)>;
    const std::vector<std::pair<std::string, Change>> changes = {
        {"sprite moved", [](EffectStack& s, Framebuffer&) { s.layers[5].rects[1].x += 9; }},
        {"sprite hidden", [](EffectStack& s, Framebuffer&) { s.visible[5] = 0; }},
        {"sprite off", [](EffectStack& s, Framebuffer&) { s.layer_off[5] = 1; }},
        {"sprite source moved", [](EffectStack& s, Framebuffer&) { s.layers[5].rects[0].y = 1; }},
        {"layer cleared", [](EffectStack& s, Framebuffer&) { s.set_layer_picture(5, -1); }},
        {"picture replaced at the same size",
         [](EffectStack& s, Framebuffer&) { s.pictures[0] = pattern(kW + 10, kH + 10, 77); }},
        {"picture drawn into, serial moved on",
         [](EffectStack& s, Framebuffer&) {
             s.pictures[5].pixels[30] ^= 0xFFFFFFu;
             ++s.picture_serial;
         }},
        {"mask added", [](EffectStack& s, Framebuffer&) { s.pictures[5].mask.emplace(12 * 9, std::uint8_t{255}); }},
        {"background no longer covers", [](EffectStack& s, Framebuffer&) { s.layers[0].rects[1].x = 5; }},
        {"background gone, frame cleared", [](EffectStack& s, Framebuffer&) { s.set_layer_picture(0, -1); }},
        {"a kind starts", [](EffectStack& s, Framebuffer&) {
             const std::int32_t values[] = {30, 0, 0, 0};
             s.set_effect(5, 1, values, 4);
         }},
        {"screen written by untracked code",
         [](EffectStack&, Framebuffer& fb) {
             fb.pixels[7] = 0x010203u;
             fb.dirty.set_full();
         }},
        {"screen written by tracked code", [](EffectStack&, Framebuffer& fb) { fb.fill_rect(50, 30, 4, 4, 0x0A0B0Cu); }},
        {"layers drawn by range", [](EffectStack& s, Framebuffer& fb) {
             s.layers[5].rects[1].y = 2;
             s.draw_range(fb, 5, 5);
             s.layers[5].rects[1].y = 11;
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        EffectStack stack(8, kW, kH);
        scene(stack, Rect{0, 0, kW, kH});
        Screen screen;
        for (int f = 0; f < 2; ++f) {
            stack.draw_all(screen.fb);
            geo::blend_rect(screen.fb, 1, 1, 5, 5, 0, 0, 255, 50);
            screen.present();
        }
        change(stack, screen.fb);
        for (int f = 0; f < 3; ++f) {
            stack.advance_counts();
            stack.update();
            stack.draw_all(screen.fb);
            geo::blend_rect(screen.fb, 1, 1, 5, 5, 0, 0, 255, 50);
            screen.present();
        }
    }
}

TEST(LayerRedraw, OneStackDrawnIntoTwoFrames) {
    // b holds a drawing with the sprite elsewhere when the stack last drew into a; drawing the
    // same layers into b must not count as a redraw of what b holds.
    EffectStack stack(8, kW, kH);
    scene(stack, Rect{0, 0, kW, kH});
    Screen a, b;
    stack.layers[5].rects[1].x = 40;
    stack.draw_all(b.fb);
    b.present();
    stack.layers[5].rects[1].x = 20;
    for (int f = 0; f < 2; ++f) {
        stack.draw_all(a.fb);
        a.present();
    }
    stack.draw_all(b.fb);
    EXPECT_GT(b.present(), 0u);
}

}  // namespace
}  // namespace corvale
