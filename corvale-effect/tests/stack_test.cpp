/*
 * Builds small effect stacks, sets their layers up by hand and checks either the stored fields or
 * the pixels that drawing leaves in a tiny frame. A layer gets its kind, total and parameters from
 * set_effect and its picture from set_layer_picture. That second call also resets the layer's
 * rectangles, so tests that need their own rectangles set them afterwards. The count is advanced
 * by advance_counts or written directly; update then turns count and total into the current
 * rectangle, and the draw calls read the result. Edge cases such as bad indexes, empty slots and
 * 32-bit extremes run through the same calls as normal input.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "corvale/effect/stack.hpp"

namespace corvale {
namespace {

// Keyed drawing takes the first pixel's colour as transparent, so a solid picture drawn that way
// would leave nothing. Tests that need to see one use a mask or an opaque layer, or change the
// first pixel.
Picture solid(std::uint32_t w, std::uint32_t h, std::uint32_t colour) {
    Picture p = Picture::blank(w, h);
    std::fill(p.pixels.begin(), p.pixels.end(), colour);
    return p;
}

std::uint32_t at(const Framebuffer& fb, std::int32_t x, std::int32_t y) {
    return fb.pixels[static_cast<std::size_t>(y) * fb.width + static_cast<std::size_t>(x)];
}

// A stack whose layer i shows one pixel of colour i + 1 at (i, 0). The pictures are 2 x 1 with
// the key colour first, the pixel drawn second.
EffectStack numbered(std::size_t n) {
    EffectStack stack(n, 40, 4);
    for (std::size_t i = 0; i < n; ++i) {
        stack.pictures[i] = solid(2, 1, static_cast<std::uint32_t>(i + 1));
        stack.pictures[i].pixels[0] = 0xABCDEF;
        // The order matters: this call takes the rectangle size from the picture, so the slot must
        // be filled before it and the rectangles adjusted after it.
        stack.set_layer_picture(static_cast<std::int32_t>(i), static_cast<std::int32_t>(i));
        // rects[0] is the source and rects[1] the place on screen. Starting the source at x = 1
        // skips the key pixel.
        stack.layers[i].rects[0].x = 1;
        stack.layers[i].rects[1] = Rect{static_cast<std::int32_t>(i), 0, 1, 1};
    }
    return stack;
}

TEST(EffectStack, ConstructionResetsEveryLayer) {
    // Asks for 40 layers and gets 32, the most a stack holds; the picture and state tables have
    // the same size.
    EffectStack stack(40, 64, 48);
    ASSERT_EQ(stack.layer_count(), 32u);
    EXPECT_EQ(stack.pictures.size(), 32u);
    EXPECT_EQ(stack.states.size(), 32u);
    for (std::size_t i = 0; i < stack.layer_count(); ++i) {
        const EffectLayer& layer = stack.layers[i];
        EXPECT_EQ(layer.picture, -1);
        EXPECT_EQ(layer.prev_kind, -1);
        EXPECT_EQ(layer.enabled, 0);
        // Layers 0 to 3 start as background, and so does layer 30, the last but one of 32.
        EXPECT_EQ(layer.background, (i < 4 || i == 30) ? 1 : 0) << i;
        for (const Rect& r : layer.rects) EXPECT_EQ(r, (Rect{0, 0, 64, 48}));
        EXPECT_EQ(stack.visible[i], 1);
    }
    // The saved screen starts empty; save_screen does not size it, capture_screen does.
    EXPECT_EQ(stack.saved_screen.width, 0u);
}

TEST(EffectStack, DrawAllLeavesTheTopLayerOut) {
    struct Case {
        std::size_t layers;
        std::int32_t drawn;  // layers 0..drawn - 1 show
    };
    // With 2 or 16 layers the last one is left out, but a stack of one layer still draws it.
    for (const Case c : {Case{1, 1}, Case{2, 1}, Case{16, 15}}) {
        EffectStack stack = numbered(c.layers);
        Framebuffer fb(40, 4);
        stack.draw_all(fb);
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(c.layers); ++i)
            EXPECT_EQ(at(fb, i, 0), i < c.drawn ? static_cast<std::uint32_t>(i + 1) : 0u) << c.layers << " layers, layer " << i;
    }
}

TEST(EffectStack, DrawRangeTakesOnlyLayersThatExist) {
    EffectStack stack = numbered(4);
    struct Case {
        std::int32_t first, last;
        std::uint32_t expected[4];
    };
    // The last index is inclusive and both ends are cut to the layers that exist: with four
    // layers, 2..99 draws layers 2 and 3. A range that is reversed, past the end or wholly
    // negative draws nothing.
    const Case cases[] = {
        {0, 4, {1, 2, 3, 4}},
        {-5, 1, {1, 2, 0, 0}},  // a negative first index starts at layer 0, not before the layers
        {2, 99, {0, 0, 3, 4}},
        {3, 2, {0, 0, 0, 0}},
        {4, 9, {0, 0, 0, 0}},
        {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min(), {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A new frame for each case, so that pixels from an earlier range cannot count for this
        // one.
        Framebuffer fb(40, 4);
        stack.draw_range(fb, c.first, c.last);
        for (std::int32_t i = 0; i < 4; ++i) EXPECT_EQ(at(fb, i, 0), c.expected[i]) << c.first << ".." << c.last << " layer " << i;
    }
}

TEST(EffectStack, HiddenAndOffLayersAreNotDrawn) {
    EffectStack stack = numbered(4);
    stack.visible[1] = 0;
    // Two separate switches keep a layer from being drawn: visible set to 0, or layer_off set to a
    // value other than 0, here 7.
    stack.layer_off[2] = 7;
    Framebuffer fb(40, 4);
    stack.draw_range(fb, 0, 3);
    EXPECT_EQ(at(fb, 0, 0), 1u);
    EXPECT_EQ(at(fb, 1, 0), 0u);
    EXPECT_EQ(at(fb, 2, 0), 0u);
    EXPECT_EQ(at(fb, 3, 0), 4u);
}

// draw_all clears the frame first unless some layer counts as covering it. The frame starts in a
// marker colour, and pixel (0, 0) then tells whether the clearing took place.
TEST(EffectStack, CoveringLayersKeepTheFrameFromBeingCleared) {
    const std::int32_t no_values[] = {10};
    struct Case {
        std::int32_t layer;
        std::int32_t kind;
        bool with_picture;
        bool cleared;
    };
    // With kind 54, layers 0 and 14 of 16 cover but layers 5 and 15 do not. On layer 2 a picture
    // covers with kind 0 but not with kind 66.
    const Case cases[] = {
        {0, 54, false, false}, {3, 79, false, false}, {14, 54, false, false},  // n - 2 of 16
        {2, 66, true, true},   {2, 0, true, false},   {5, 54, false, true},    {15, 54, false, true},
        {1, 102, false, true},  // runs without a picture, draws nothing, covers nothing
    };
    for (const Case& c : cases) {
        EffectStack stack(16, 8, 2);
        if (c.with_picture) {
            stack.pictures[0] = solid(1, 1, 0xABCDEF);
            stack.set_layer_picture(c.layer, 0);
            // Puts the picture in the far corner, away from the pixel that is checked, so drawing
            // it cannot be mistaken for a kept or cleared frame.
            stack.layers[static_cast<std::size_t>(c.layer)].rects[1] = Rect{7, 1, 1, 1};
        }
        stack.set_effect(c.layer, c.kind, no_values, 1);
        // A drawn solid fill hides whether the frame was cleared under it; switched off, the
        // layer still counts as covering but leaves the pixels alone.
        if (c.kind == 54) stack.layer_off[static_cast<std::size_t>(c.layer)] = 1;
        Framebuffer fb(8, 2);
        std::fill(fb.pixels.begin(), fb.pixels.end(), 0x123456u);
        stack.draw_all(fb);
        EXPECT_EQ(at(fb, 0, 0), c.cleared ? 0u : 0x123456u) << "layer " << c.layer << " kind " << c.kind;
    }
}

// For a bare kind set_effect returns false but still stores the kind, total and parameters. The
// layer is not enabled, so its count does not move.
TEST(EffectStack, BareKindsAreOnlyStored) {
    EffectStack stack(4, 16, 16);
    std::vector<std::int32_t> values(300);
    // Each value is its index plus 7, so a parameter shows where it was copied from: index 223
    // must hold 230.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::int32_t>(i + 7);
    // The marker at the last index copied shows that the copy really reaches it.
    stack.layers[1].params[223] = -1;
    EXPECT_FALSE(stack.set_effect(1, 16, values.data(), values.size()));
    const EffectLayer& layer = stack.layers[1];
    EXPECT_EQ(layer.kind, 16);
    EXPECT_EQ(layer.enabled, 0);
    EXPECT_EQ(layer.total, 7);
    EXPECT_EQ(layer.prev_kind, 0);
    EXPECT_EQ(layer.params[0], 7);
    EXPECT_EQ(layer.params[223], 230);  // 224 values copied
    stack.advance_counts();
    EXPECT_EQ(layer.count, 0);

    // Fewer values leave the other parameters alone; no value gives total 0.
    EXPECT_FALSE(stack.set_effect(2, 200, values.data(), 2));
    EXPECT_EQ(stack.layers[2].kind, 200);
    EXPECT_EQ(stack.layers[2].params[1], 8);
    EXPECT_EQ(stack.layers[2].params[2], 0);
    EXPECT_FALSE(stack.set_effect(2, 4, nullptr, 0));
    EXPECT_EQ(stack.layers[2].total, 0);
    // prev_kind takes the kind being replaced, so after 200 and then 4 it holds 200.
    EXPECT_EQ(stack.layers[2].prev_kind, 200);
}

TEST(EffectStack, ABareLayerWithAPictureMovesButDrawsNothing) {
    EffectStack stack(8, 16, 16);
    stack.pictures[5] = solid(2, 2, 0x00FF00);
    const std::int32_t values[] = {4};
    stack.set_effect(5, 4, values, 1);
    // Giving the layer a picture enables it although its kind is bare, and that is what lets it
    // move below.
    stack.set_layer_picture(5, 5);
    stack.set_rects(5, 0, 0, 2, 2, 8, 0, 2, 2);
    EXPECT_EQ(stack.layers[5].enabled, 1);
    stack.layers[5].count = 2;
    stack.update();
    // Half way through the total of 4, the x from 0 to 8 is at 4.
    EXPECT_EQ(stack.layers[5].rects[1].x, 4);
    Framebuffer fb(16, 16);
    stack.draw_range(fb, 0, 7);
    EXPECT_EQ(std::count(fb.pixels.begin(), fb.pixels.end(), 0x00FF00u), 0);
}

TEST(EffectStack, RectMoveRoundsHalvesAwayFromZero) {
    struct Case {
        std::int32_t from, to, count, total, expected;
    };
    // The distance covered is rounded first and then added to the start. From 0 to 3 at 2 of 4 it
    // is 1.5, which gives 2. From the lowest to the highest 32-bit value at 1 of 2 it is
    // 2147483647.5, rounded to 2147483648, so the sum is 0; rounding the sum of -0.5 away from
    // zero would give -1.
    const Case cases[] = {
        {0, 3, 1, 4, 1},  {0, 3, 2, 4, 2},  {0, 3, 3, 4, 2},   {0, -3, 2, 4, -2},  {0, -3, 1, 4, -1},
        {5, 9, 4, 4, 9},  {5, 9, 9, 4, 9},  {5, 9, 0, 0, 9},   // at or past the total, and total 0: the target
        {5, 9, 2, -4, 7},  // negative total with the count above it: the count counts as past it
        // Far-apart rectangles: 64-bit arithmetic, saturated to the 32-bit range.
        {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 1, 2, 0},
        {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(), 1, 3, 715827882},
    };
    for (const Case& c : cases) {
        EffectStack stack(1, 16, 16);
        // Comes before set_rects because it resets all the rectangles. Slot 0 is empty, but the
        // layer is enabled all the same.
        stack.set_layer_picture(0, 0);
        stack.set_rects(0, c.from, 0, 5, 6, c.to, 0, 1, 1);
        stack.layers[0].count = c.count;
        stack.layers[0].total = c.total;
        stack.update();
        const Rect& r = stack.layers[0].rects[1];
        if (c.total < 0 && c.count < c.total) continue;
        EXPECT_EQ(r.x, c.total < 0 ? c.to : c.expected) << c.from << " -> " << c.to << " at " << c.count << "/" << c.total;
    }
    // Negative total and a count below it: nothing moves.
    EffectStack stack(1, 16, 16);
    stack.set_layer_picture(0, 0);
    stack.set_rects(0, 3, 0, 5, 6, 9, 0, 1, 1);
    stack.layers[0].count = -9;
    stack.layers[0].total = -4;
    stack.update();
    EXPECT_EQ(stack.layers[0].rects[1].x, 3);
}

TEST(EffectStack, LayerIndexesOutsideTheLayersAreIgnored) {
    EffectStack stack(4, 16, 16);
    // An independent copy taken before the bad calls, against which every layer is compared at the
    // end.
    const EffectStack before = stack;
    const std::int32_t values[] = {5, 1, 2};
    // Index 4 is the first one past the four layers, and 31 would be valid only in a full stack of
    // 32.
    for (std::int32_t bad : {-1, -100, 4, 31, std::numeric_limits<std::int32_t>::min()}) {
        EXPECT_FALSE(stack.set_effect(bad, 59, values, 3));
        stack.set_rects(bad, 1, 2, 3, 4, 5, 6, 7, 8);
        stack.set_layer_picture(bad, 0);
        Framebuffer fb(16, 16);
        stack.put_layer_picture(fb, bad, 0);
    }
    for (std::size_t i = 0; i < stack.layer_count(); ++i) {
        EXPECT_EQ(stack.layers[i].kind, before.layers[i].kind);
        EXPECT_EQ(stack.layers[i].rects, before.layers[i].rects);
        EXPECT_EQ(stack.layers[i].enabled, before.layers[i].enabled);
    }
}

TEST(EffectStack, SetLayerPictureTakesThePictureOrTheScreenSize) {
    EffectStack stack(4, 64, 48);
    stack.pictures[1] = solid(10, 20, 1);
    stack.set_layer_picture(3, 1);
    // Rectangle 4 is checked here and rectangle 1 below, as the size goes to more than the source
    // rectangle.
    EXPECT_EQ(stack.layers[3].rects[4], (Rect{0, 0, 10, 20}));
    EXPECT_EQ(stack.layers[3].enabled, 1);
    stack.set_layer_picture(2, 2);  // empty slot
    EXPECT_EQ(stack.layers[2].rects[1], (Rect{0, 0, 64, 48}));
    EXPECT_EQ(stack.layers[2].enabled, 1);
    stack.set_layer_picture(2, 99);  // beyond the table
    // A number past the table is stored unchanged; drawing is what has to cope with it, and it
    // leaves all 64 * 48 pixels as they were.
    EXPECT_EQ(stack.layers[2].picture, 99);
    Framebuffer fb(64, 48);
    std::fill(fb.pixels.begin(), fb.pixels.end(), 7u);
    stack.draw_range(fb, 2, 2);
    EXPECT_EQ(std::count(fb.pixels.begin(), fb.pixels.end(), 7u), 64 * 48);

    // Clearing keeps the kind the layer had before.
    const std::int32_t values[] = {3};
    stack.set_effect(3, 16, values, 1);
    // The second setup makes prev_kind 16. Clearing the picture then sets the kind to 0 without
    // moving 17 into prev_kind, unlike a change made through set_effect.
    stack.set_effect(3, 17, values, 1);
    stack.states[3].list_a.assign(5, 1);
    stack.set_layer_picture(3, -1);
    EXPECT_EQ(stack.layers[3].prev_kind, 16);
    EXPECT_EQ(stack.layers[3].kind, 0);
    EXPECT_EQ(stack.layers[3].picture, -1);
    EXPECT_TRUE(stack.states[3].list_a.empty());
}

TEST(EffectStack, TheFirstFourLayersPutTheirPictureOpaque) {
    EffectStack stack(8, 4, 1);
    Picture masked = solid(4, 1, 0x0000FF);
    masked.mask = std::vector<std::uint8_t>{0, 0, 255, 128};
    stack.pictures[0] = masked;
    for (std::int32_t layer : {2, 5}) {
        Framebuffer fb(4, 1);
        std::fill(fb.pixels.begin(), fb.pixels.end(), 0xFF0000u);
        // With the background flag off on both layers, only the layer's index can make the
        // difference: layer 2 ignores the mask and layer 5 obeys it.
        stack.layers[static_cast<std::size_t>(layer)].background = 0;
        stack.put_layer_picture(fb, layer, 0);
        if (layer == 2) {
            EXPECT_EQ(fb.pixels, (std::vector<std::uint32_t>{0xFF, 0xFF, 0xFF, 0xFF}));
        } else {
            EXPECT_EQ(at(fb, 0, 0), 0xFF0000u);
            // A mask of 255 has to give the exact colour; (255 * 255) >> 8 would give only 254.
            EXPECT_EQ(at(fb, 2, 0), 0x0000FFu);
            // Mask 128 weighs the picture by 128 and the frame by 127: blue is (255 * 128) >> 8 =
            // 127 and red is (255 * 127) >> 8 = 126.
            EXPECT_EQ(at(fb, 3, 0), 0x7E007Fu);
        }
    }
}

TEST(EffectStack, Kind75PutsItsPictureOnlyInItsWindow) {
    struct Case {
        std::int32_t from, length, gate, count;
        bool put;
    };
    // With the gate at 0 the count does not matter. Otherwise the window runs from its start up to
    // but not including start + length: 2 + 3 allows counts 2, 3 and 4. In the last case that sum
    // is 4294967294, too large for 32 bits.
    const Case cases[] = {{2, 3, 0, 0, true}, {2, 3, 1, 1, false}, {2, 3, 1, 2, true},
                          {2, 3, 1, 4, true}, {2, 3, 1, 5, false}, {2147483647, 2147483647, 1, 9, false}};
    for (const Case& c : cases) {
        EffectStack stack(8, 2, 1);
        stack.pictures[6] = solid(1, 1, 0x0A0B0C);
        stack.set_layer_picture(6, 6);
        // The picture's single pixel is also its key colour, so it shows only when drawn opaque,
        // as a background layer is.
        stack.layers[6].background = 1;
        std::int32_t values[16] = {100, c.from, c.length};
        values[15] = c.gate;
        ASSERT_TRUE(stack.set_effect(6, 75, values, 16));
        stack.layers[6].count = c.count;
        Framebuffer fb(2, 1);
        stack.draw_range(fb, 6, 6);
        EXPECT_EQ(at(fb, 0, 0) == 0x0A0B0Cu, c.put) << c.from << "+" << c.length << " at " << c.count;
    }
}

TEST(EffectStack, ResetAllClearsLayersStatesAndNames) {
    EffectStack stack(4, 16, 8);
    const std::int32_t values[] = {10, 1};
    stack.set_effect(1, 59, values, 2);
    stack.layer_names[1] = "bg01";
    stack.states[1].scratch[3] = 9;
    // Unlike clearing one layer's picture, a full reset also puts prev_kind back to -1, its value
    // after construction.
    stack.reset_all();
    EXPECT_EQ(stack.layers[1].kind, 0);
    EXPECT_EQ(stack.layers[1].prev_kind, -1);
    EXPECT_EQ(stack.layers[1].params[1], 0);
    EXPECT_TRUE(stack.layer_names[1].empty());
    EXPECT_EQ(stack.states[1].scratch[3], 0);
}

// Leaves another kind's lists and its initialised flag in the state, then checks that setup drops
// them, so the new kind does not start from old data.
TEST(EffectStack, SetEffectEmptiesTheStateForTheNewKind) {
    EffectStack stack(4, 16, 8);
    stack.states[2].list_b.assign(3, 1);
    stack.states[2].initialised = 1;
    const std::int32_t values[] = {10};
    EXPECT_TRUE(stack.set_effect(2, 60, values, 1));
    EXPECT_TRUE(stack.states[2].list_b.empty());
    EXPECT_EQ(stack.states[2].kind, 60);
    EXPECT_EQ(stack.states[2].initialised, 0);
    EXPECT_EQ(stack.layers[2].total, 10);
    EXPECT_EQ(stack.layers[2].enabled, 1);
}

TEST(EffectStack, AdvanceCountsFlagsALayerReachingItsTotal) {
    EffectStack stack(2, 8, 8);
    const std::int32_t values[] = {2};
    stack.set_effect(0, 60, values, 1);
    stack.advance_counts();
    EXPECT_FALSE(stack.layer_finished);
    // The count goes from 1 to 2 and meets the total, which raises the flag in this same call and
    // not in the next one.
    stack.advance_counts();
    EXPECT_TRUE(stack.layer_finished);
    stack.advance_counts();
    // Once the total is reached the count stays there, however often it is advanced.
    EXPECT_EQ(stack.layers[0].count, 2);
}

TEST(EffectStack, SaveScreenNeedsAFrameSizedPicture) {
    Framebuffer fb(4, 3);
    // Numbers the pixels from 1 to 12 by row, so a copied pixel shows where it came from.
    for (std::size_t i = 0; i < fb.pixels.size(); ++i) fb.pixels[i] = static_cast<std::uint32_t>(i + 1);
    EffectStack stack(1, 4, 3);
    stack.save_screen(fb);  // empty at construction: nothing to copy into
    EXPECT_EQ(stack.saved_screen.width, 0u);
    // A saved screen smaller than the frame is left as it is; there is no partial copy.
    stack.saved_screen = solid(3, 3, 9);  // narrower than the frame
    stack.save_screen(fb);
    EXPECT_EQ(stack.saved_screen.pixels, std::vector<std::uint32_t>(9, 9u));
    stack.saved_screen = solid(5, 4, 9);  // larger: the top-left gets the frame, the rest stays
    stack.save_screen(fb);
    EXPECT_EQ(stack.saved_screen.pixels[0], 1u);
    // Rows are copied one by one at each side's own width: column 3 of row 1 is index 5 + 3 here
    // but 4 + 3 = 7 in the frame, which holds 8.
    EXPECT_EQ(stack.saved_screen.pixels[5 + 3], 8u);
    EXPECT_EQ(stack.saved_screen.pixels[4], 9u);
    EXPECT_EQ(stack.saved_screen.pixels[15], 9u);

    // The mode change's capture sizes an empty saved screen first, so the first still is kept.
    EffectStack fresh(1, 4, 3);
    fresh.capture_screen(fb);
    EXPECT_EQ(fresh.saved_screen.width, 4u);
    EXPECT_EQ(fresh.saved_screen.pixels, fb.pixels);
}

TEST(EffectStack, DrawPicturePercentClipsANegativeSourceOrigin) {
    Picture picture = Picture::blank(4, 1);
    picture.pixels = {0x10, 0x20, 0x30, 0x40};
    struct Case {
        std::int32_t dx, sx, w, percent;
        bool transparent;
        std::vector<std::uint32_t> expected;
    };
    // A negative source start moves the destination by the same amount: with sx = -2 the first
    // source pixel lands at x = 2, and two of the four columns remain. At 50 percent 0x10 over
    // 0xEE is (16 + 238) / 2 = 127, or 0x7F. In the last case moving the destination goes past the
    // 32-bit range, and nothing may be drawn.
    const Case cases[] = {
        {0, -2, 4, 100, false, {0xEE, 0xEE, 0x10, 0x20, 0xEE}},
        {1, 2, 9, 100, false, {0xEE, 0x30, 0x40, 0xEE, 0xEE}},
        {0, 0, 4, 100, true, {0xEE, 0x20, 0x30, 0x40, 0xEE}},  // first pixel is the key
        {0, 0, 2, 50, false, {0x7F, 0x87, 0xEE, 0xEE, 0xEE}},
        {0, 0, 2, 0, false, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {0, -9, 4, 100, false, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(), 4, 100, false,
         {0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        // The frame is one pixel wider than the picture, so a copy that ran past its end would
        // show in the last column.
        Framebuffer fb(5, 1);
        std::fill(fb.pixels.begin(), fb.pixels.end(), 0xEEu);
        stack::draw_picture_percent(fb, picture, c.dx, 0, c.sx, 0, c.w, 1, c.transparent, c.percent);
        EXPECT_EQ(fb.pixels, c.expected) << c.dx << " " << c.sx << " " << c.w << " " << c.percent;
    }
}

}  // namespace
}  // namespace corvale
