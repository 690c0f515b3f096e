#pragma once

// A small stage for the layer-kind tests: a 160 x 120 frame over the old test screen, layer 6
// holding a masked character picture (soft-edged ellipse) and layer 7 a keyed picture (its first
// pixel, magenta, marks the holes), and a contact sheet of kinds stepped frame by frame.

#include <cstdint>
#include <vector>

#include "corvale/effect/stack.hpp"
#include "corvale/fixtures/golden.hpp"
#include "wipe_pictures.hpp"

namespace corvale::kind_stage {

constexpr std::uint32_t kW = 160, kH = 120;
constexpr std::uint32_t kKey = 0xFF00FF;

inline Picture masked_picture(std::uint32_t w, std::uint32_t h) {
    Picture p = test_pictures::new_screen(w, h);
    p.mask = std::vector<std::uint8_t>(p.pixels.size());
    const std::int64_t hw = w / 2, hh = h / 2;
    for (std::size_t i = 0; i < p.pixels.size(); ++i) {
        const std::int64_t x = static_cast<std::int64_t>(i % w) - hw, y = static_cast<std::int64_t>(i / w) - hh;
        const std::int64_t d = x * x * hh * hh + y * y * hw * hw, r = hw * hw * hh * hh;
        (*p.mask)[i] = d < r * 8 / 10 ? 255 : (d < r ? 128 : 0);
    }
    return p;
}

// Old-screen colours inverted (so they stand out on the old screen), with a magenta key in the
// first pixel, a frame of key around the edge and a hole in the middle.
inline Picture keyed_picture(std::uint32_t w, std::uint32_t h) {
    Picture p = test_pictures::old_screen(w, h);
    for (std::uint32_t& px : p.pixels) px ^= 0xFFFFFFu;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const bool edge = x < 3 || y < 3 || x + 3 >= w || y + 3 >= h;
            const bool hole = x >= w * 2 / 5 && x < w * 3 / 5 && y >= h * 2 / 5 && y < h * 3 / 5;
            if (edge || hole) p.pixels[y * w + x] = kKey;
        }
    return p;
}

inline EffectStack stage() {
    EffectStack stack(16, kW, kH);
    stack.pictures[6] = masked_picture(60, 80);
    stack.pictures[7] = keyed_picture(70, 50);
    stack.set_layer_picture(6, 6);
    stack.set_rects(6, 50, 20, 0, 0, 50, 20, 0, 0);
    stack.set_layer_picture(7, 7);
    stack.set_rects(7, 30, 40, 0, 0, 30, 40, 0, 0);
    return stack;
}

inline Framebuffer background() {
    Framebuffer fb(kW, kH);
    fb.pixels = test_pictures::old_screen(kW, kH).pixels;
    return fb;
}

// Runs `frames` engine frames (count advance, then the steps and moves).
inline void run_frames(EffectStack& stack, int frames) {
    for (int f = 0; f < frames; ++f) {
        stack.advance_counts();
        stack.update();
    }
}

inline Framebuffer draw_layer(EffectStack& stack, std::int32_t layer) {
    Framebuffer fb = background();
    stack.draw_range(fb, layer, layer);
    return fb;
}

struct SheetRow {
    std::int32_t layer;
    std::int32_t kind;
    std::vector<std::int32_t> values;
};

// One row per kind, one column per moment: the frame after 0, 8 and 20 engine frames from the
// start (particle kinds from the stack's fixed seed). `prepare` may fill pictures per row.
template <typename Prepare>
void expect_sheet(const char* name, const std::vector<SheetRow>& rows, Prepare prepare) {
    const int moments[] = {0, 8, 20};
    Framebuffer sheet(kW * 3, kH * static_cast<std::uint32_t>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EffectStack stack = stage();
        prepare(stack, rows[r]);
        ASSERT_TRUE(stack.set_effect(rows[r].layer, rows[r].kind, rows[r].values.data(), rows[r].values.size()))
            << rows[r].kind;
        int done = 0;
        for (std::uint32_t c = 0; c < 3; ++c) {
            run_frames(stack, moments[c] - done);
            done = moments[c];
            test_pictures::place(sheet, draw_layer(stack, rows[r].layer), c, static_cast<std::uint32_t>(r));
        }
    }
    golden::expect_matches(name, sheet);
}

inline void expect_sheet(const char* name, const std::vector<SheetRow>& rows) {
    expect_sheet(name, rows, [](EffectStack&, const SheetRow&) {});
}

}  // namespace corvale::kind_stage
