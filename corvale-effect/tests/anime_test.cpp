// Cel-animation kinds 19, 63, 79, 98 and 137.

#include <gtest/gtest.h>

#include <vector>

#include "corvale/effect/stack.hpp"
#include "kind_stage.hpp"

namespace corvale {
namespace {

using namespace kind_stage;

// A w x h picture of one colour with a darker 4-pixel border, so a frame shows which one it is.
Picture tile(std::uint32_t w, std::uint32_t h, std::uint32_t colour) {
    Picture p = Picture::blank(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            p.pixels[y * w + x] = (x < 4 || y < 4 || x + 4 >= w || y + 4 >= h) ? (colour >> 1) & 0x7F7F7Fu : colour;
    return p;
}

const std::uint32_t kColours[] = {0xE03030, 0x30C040, 0x3060F0, 0xF0D020, 0xC040E0, 0x40E0E0};

void fill_frames(EffectStack& stack) {
    stack.frame_pictures.clear();
    for (std::uint32_t i = 0; i < 6; ++i) stack.frame_pictures.push_back(tile(40 + 4 * i, 30 + 2 * i, kColours[i]));
    // One masked frame: its right half is see-through.
    Picture& masked = stack.frame_pictures[2];
    masked.mask = std::vector<std::uint8_t>(masked.pixels.size(), 255);
    for (std::size_t i = 0; i < masked.pixels.size(); ++i)
        if (i % masked.width >= masked.width / 2) (*masked.mask)[i] = 0;
}

void fill_slots(EffectStack& stack) {
    for (std::uint32_t i = 0; i < 4; ++i) {
        stack.pictures[i] = tile(30, 20, kColours[i]);
        stack.pictures[12 + i] = tile(36, 28, kColours[i + 1]);
        stack.layers[12 + i].rects[1] = Rect{10 + 30 * static_cast<std::int32_t>(i), 70, 0, 0};
    }
}

TEST(AnimeKindSheets, EachKindMatchesItsSheet) {
    const std::vector<SheetRow> rows = {
        {6, 19, {20, 4, 3, 1, 12, 1, 100, 20}},
        {6, 19, {20, 4, 2, 0, 0, 0}},
        {6, 63, {20, 20, 20, 2, 100, 40, 10, 10, 0}},
        {6, 63, {20, 20, 20, 1, 0, 0, 100, 60, 2, 3, 100, 20}},
        {7, 63, {20, 35, 25, 3, 90, 20, 30, 40, 1}},
        {5, 79, {20, 0, 7}},
        {6, 98, {20, 20, 40, 3, 6, 1, 0, 2, 4, 0}},
        {7, 137, {20, 4, 0, 1, 5, 5, 0}},
    };
    expect_sheet("kinds-anime", rows, [](EffectStack& stack, const SheetRow& row) {
        fill_frames(stack);
        fill_slots(stack);
        if (row.kind == 137) {
            stack.set_rects(7, 10, 10, 0, 0, 100, 60, 0, 0);
            const std::int32_t first[] = {20, 4, 3};  // a run before, so this one cross-fades from it
            stack.set_effect(7, 137, first, 3);
            stack.layers[7].count = 9;
            Framebuffer fb = background();
            stack.draw_range(fb, 7, 7);
        }
    });
}

TEST(AnimeKinds, SequenceHoldsItsLastPictureOrRepeats) {
    EffectStack stack = stage();
    fill_slots(stack);
    // p4 = 0, p5 = 0: opaque copies of slots 0..3, held on slot 3 after 4 x 2 frames.
    const std::int32_t held[] = {20, 4, 2, 0, 0, 0};
    stack.set_effect(6, 19, held, std::size(held));
    std::vector<std::uint32_t> seen;
    for (int frame = 0; frame < 14; ++frame) {
        const Framebuffer fb = draw_layer(stack, 6);
        seen.push_back(fb.pixels[10 * kW + 20]);  // inside layer 0's place (0, 0)
        run_frames(stack, 1);
    }
    // Slot i is placed at its own layer's rect 1: layers 0..3 are at (0, 0).
    const std::vector<std::uint32_t> expected = {kColours[0], kColours[0], kColours[1], kColours[1], kColours[2],
                                                 kColours[2], kColours[3], kColours[3], kColours[3], kColours[3],
                                                 kColours[3], kColours[3], kColours[3], kColours[3]};
    EXPECT_EQ(seen, expected);
    // With p3 the sequence repeats; with p10 the count itself loops every p1 x p2 frames.
    const std::int32_t looping[] = {20, 4, 2, 1, 0, 0, 100, 100, 0, 10, 1};
    stack.set_effect(6, 19, looping, std::size(looping));
    run_frames(stack, 9);
    EXPECT_EQ(stack.layers[6].count, 1);
    // A hostile p1 x p2 (above 32 bits) loops without overflow.
    stack.layers[6].params[1] = 1 << 30;
    stack.layers[6].params[2] = 1 << 30;
    run_frames(stack, 1);
    EXPECT_EQ(stack.layers[6].count, 2);
}

TEST(AnimeKinds, SheetCyclesCellsAndHoldsAtTotalOne) {
    EffectStack stack = stage();
    // A 3 x 2 sheet of 20 x 10 cells, each its own colour.
    Picture sheet = Picture::blank(60, 20);
    for (std::uint32_t i = 0; i < sheet.pixels.size(); ++i)
        sheet.pixels[i] = kColours[(i % 60) / 20 + 3 * ((i / 60) / 10)];
    stack.pictures[6] = std::move(sheet);
    const std::int32_t three[] = {20, 20, 10, 1, 0, 0, 0, 0, 0, 3};
    stack.set_effect(6, 63, three, std::size(three));
    std::vector<std::uint32_t> seen;
    for (int count = 0; count < 7; ++count) {
        stack.layers[6].count = count;
        seen.push_back(draw_layer(stack, 6).pixels[5 * kW + 5]);
    }
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{kColours[0], kColours[1], kColours[2], kColours[0], kColours[1],
                                                kColours[2], kColours[0]}));
    // Total 1: c = 0, so the cell stays at the start point.
    const std::int32_t one[] = {1, 20, 10, 1, 100, 100, 7, 9};
    stack.set_effect(6, 63, one, std::size(one));
    stack.layers[6].count = 1;
    const Framebuffer fb = draw_layer(stack, 6);
    EXPECT_EQ(fb.pixels[9 * kW + 7], kColours[0]);
    EXPECT_EQ(fb.pixels[100 * kW + 100], background().pixels[100 * kW + 100]);
}

TEST(AnimeKinds, FramesDrawOnceOnAStillCount) {
    EffectStack stack = stage();
    fill_frames(stack);
    const std::int32_t once[] = {20, 0, 5, 1};
    stack.set_effect(5, 79, once, std::size(once));
    Framebuffer fb = background();
    stack.draw_range(fb, 5, 5);
    EXPECT_EQ(fb.pixels[10 * kW + 10], kColours[0]);
    fb = background();
    stack.draw_range(fb, 5, 5);
    EXPECT_EQ(fb.pixels, background().pixels);  // same index: left as it is
    stack.layers[5].count = 5;
    stack.draw_range(fb, 5, 5);
    EXPECT_EQ(fb.pixels[10 * kW + 10], kColours[1]);
    // Without frame pictures the layer's own picture stands in; p3 = 0 draws every time.
    stack.frame_pictures.clear();
    const std::int32_t always[] = {20, 0, 5, 0};
    stack.set_effect(6, 79, always, std::size(always));
    for (int i = 0; i < 2; ++i) {
        fb = background();
        stack.draw_range(fb, 6, 6);
        EXPECT_EQ(fb.pixels[0], stack.pictures[6].pixels[0]) << i;
    }
}

// Frames of a blink sequence that show the strip, over `frames` engine frames.
std::vector<int> blink_frames(std::int32_t chance, int frames) {
    EffectStack stack = stage();
    const std::int32_t values[] = {20, 20, 40, 3, 6, 0, 0, 1, 4, 0, 4, 0, chance};
    stack.set_effect(6, 98, values, std::size(values));
    std::vector<int> shown;
    for (int f = 0; f < frames; ++f) {
        run_frames(stack, 1);
        EXPECT_EQ(stack.layers[6].count, 0);
        if (draw_layer(stack, 6).pixels != background().pixels) shown.push_back(f);
    }
    return shown;
}

TEST(AnimeKinds, BlinkWaitsThenPlaysItsCells) {
    // Wait 4 without jitter, three cells of one frame: shown on frames 3, 4, 5 (t = 0, 1, 2), then
    // a new wait of 4.
    EXPECT_EQ(blink_frames(0, 16), (std::vector<int>{3, 4, 5, 10, 11, 12}));
    // A chance of 100 ends every blink on reaching its last cell, which is then not shown.
    EXPECT_EQ(blink_frames(100, 16), (std::vector<int>{3, 4, 9, 10, 15}));
}

TEST(AnimeKinds, MovingFramesCrossFadeOnlyAfterTheSameKind) {
    const auto first_frame = [](std::int32_t previous_kind) {
        EffectStack stack = stage();
        fill_frames(stack);
        const std::int32_t before[] = {20, 4, 2};
        stack.set_effect(7, previous_kind, before, 3);
        stack.layers[7].count = 7;  // index 3: p14 = 3 + p2
        Framebuffer scratch = background();
        stack.draw_range(scratch, 7, 7);
        const std::int32_t values[] = {20, 4, 0, 1, 1, 5, 0};
        stack.set_effect(7, 137, values, std::size(values));
        return stack;
    };
    EffectStack after = first_frame(137);
    EXPECT_EQ(after.layers[7].params[13], 1);
    EXPECT_EQ(after.layers[7].params[15], 5);  // 3 + 2 from the run before
    const Framebuffer mixed = draw_layer(after, 7);
    // The old frame is entry 0 + 5 - 0 = 5; at count 0 it has all the weight.
    EXPECT_EQ(mixed.pixels[(40 + 10) * kW + 30 + 10], kColours[5]);
    after.layers[7].count = 5;  // the cross-fade is over: frame 5 mod 4
    EXPECT_EQ(draw_layer(after, 7).pixels[(40 + 10) * kW + 30 + 10], kColours[1]);

    EffectStack fresh = first_frame(63);
    EXPECT_EQ(fresh.layers[7].params[13], 0);
    EXPECT_EQ(draw_layer(fresh, 7).pixels[(40 + 10) * kW + 30 + 10], kColours[0]);
    // Half-way through the fade both frames show.
    after.layers[7].count = 2;
    after.layers[7].params[1] = 1;
    const std::uint32_t half = draw_layer(after, 7).pixels[(40 + 10) * kW + 30 + 10];
    EXPECT_NE(half, kColours[0]);
    EXPECT_NE(half, kColours[5]);
}

}  // namespace
}  // namespace corvale
