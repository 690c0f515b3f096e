// The cel-animation kinds: 19 (a sequence of table pictures), 63 (the cells of a sheet along a
// line), 79 (full-screen frames from the frame list), 98 (a blinking strip after random waits) and
// 137 (frame-list pictures along the layer's move, cross-fading from the previous run).

#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "groups.hpp"
#include "kind_math.hpp"

namespace corvale::fx::anime {

namespace {

using namespace kinds;

// The slot's own layer places its picture when there is one; else the layer itself.
const Rect& place_of(const EffectStack& stack, std::size_t index, std::int64_t slot) {
    // A picture slot doubles as a layer number: slot 3 drawn by layer 7 goes where layer 3 is. The
    // reference points into stack.layers and lasts only while that vector is not resized.
    if (slot >= 0 && static_cast<std::uint64_t>(slot) < stack.layers.size())
        return stack.layers[static_cast<std::size_t>(slot)].rects[1];
    return stack.layers[index].rects[1];
}

// Gives nullptr for an index outside the list and for a picture without pixels, so callers test
// one value before they fall back to the layer's own picture or leave out a cross-fade.
const Picture* frame_picture(const EffectStack& stack, std::int64_t i) {
    if (i < 0 || static_cast<std::uint64_t>(i) >= stack.frame_pictures.size()) return nullptr;
    const Picture& picture = stack.frame_pictures[static_cast<std::size_t>(i)];
    return stack::usable(picture) ? &picture : nullptr;
}

// A frame index counted in steps of `per`, repeating over `n` frames or held on the last.
std::int64_t sequence_index(std::int64_t count, std::int32_t per, std::int32_t n, bool repeat) {
    // With per 3, n 4 and count 14 the step is 4: repeating gives frame 0, holding gives frame 3.
    // A negative count can give a negative index, so callers clamp after adding their own offset.
    const std::int64_t i = count / std::max(per, 1);
    const std::int64_t frames = std::max(n, 1);
    return repeat ? i % frames : std::min(i, frames - 1);
}

void draw_sequence(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    const std::int64_t i = sequence_index(layer.count, p[2], p[1], p[3] != 0);
    // Must come before the clamp, whose upper bound would be -1 for an empty list.
    if (stack.pictures.empty()) return;
    const std::int64_t slot = clamp_to(std::int64_t{p[4]} + i, 0, static_cast<std::int64_t>(stack.pictures.size()) - 1);
    const Picture* picture = stack.slot(static_cast<std::int32_t>(slot));
    if (picture == nullptr) return;
    const Rect& place = place_of(stack, index, slot);
    const std::int32_t w = place.width < 1 ? dimension(picture->width) : place.width;
    const std::int32_t h = place.height < 1 ? dimension(picture->height) : place.height;
    // Only a sequence based at slot 0 with p[5] zero takes the plain copy, which ignores the
    // percent values. The size is cut to the picture so that the copy does not read past its
    // pixels.
    if (p[4] == 0 && p[5] == 0) {
        blitter::copy(fb, place.x, place.y, 0, 0, std::min(w, dimension(picture->width)),
                      std::min(h, dimension(picture->height)), blitter::pixels_of(*picture), picture->width);
        return;
    }
    // Runs from p[7] to p[6]. As init lets p[7] default to p[6], the percent stays level unless
    // the script gives a different start.
    const std::int32_t percent = stack::ease(layer.count, layer.total, p[7], p[6], p[9], p[8], 100);
    stack::draw_picture_percent(fb, *picture, place.x, place.y, 0, 0, w, h, true, percent);
}

void draw_sheet(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const Picture* picture = stack.layer_picture(index);
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    if (picture == nullptr || p[1] < 1 || p[2] < 1) return;
    const std::int64_t total = layer.total;
    // The last frame is total - 1, so dividing by it lands exactly on the end point: with total 5,
    // count 2 is halfway and count 4 is the end. The floor of 1 keeps totals of 0 and 1 from
    // dividing by zero.
    const std::int64_t e = std::max<std::int64_t>(total - 1, 1);
    std::int64_t c = layer.count;
    if (total >= 1 && c >= total) c = total - 1;
    c = clamp_to(c, 0, e);
    // The path leads from (p[6], p[7]) to (p[4], p[5]), the later pair being the start.
    const std::int64_t x = p[6] + (std::int64_t{p[4]} - p[6]) * c / e;
    const std::int64_t y = p[7] + (std::int64_t{p[5]} - p[7]) * c / e;
    const std::int64_t columns = picture->width / static_cast<std::uint32_t>(p[1]);
    const std::int64_t rows = picture->height / static_cast<std::uint32_t>(p[2]);
    // A cell larger than the sheet gives no columns or rows, and the remainders below would divide
    // by zero.
    if (columns == 0 || rows == 0) return;
    // p[9] limits the run to the first cells, then the index wraps over the sheet row by row. A
    // 256x128 sheet of 64x64 cells has 4 columns and 2 rows; at c = 11 with p[3] = 2 the cell is
    // 5, read from (64, 64).
    std::int64_t cell = c / std::max(p[3], 1);
    if (p[9] > 0) cell %= p[9];
    cell %= columns * rows;
    const std::int64_t sx = p[1] * (cell % columns), sy = p[2] * (cell / columns);
    const std::int32_t X = sat32(x), Y = sat32(y), SX = sat32(sx), SY = sat32(sy);
    switch (p[8]) {
        case 0:
            blitter::copy(fb, X, Y, SX, SY, p[1], p[2], blitter::pixels_of(*picture), picture->width);
            return;
        case 2: {
            // The percent goes from p[11] to p[10] in step with the position. Only from 100 up
            // does a picture with a mask go through soften.
            const std::int32_t percent = sat32(p[11] + (std::int64_t{p[10]} - p[11]) * c / e);
            if (percent < 100)
                stack::draw_picture_percent(fb, *picture, X, Y, SX, SY, p[1], p[2], true, percent);
            else if (picture->mask)
                blitter::soften(fb, X, Y, SX, SY, p[1], p[2], blitter::pixels_of(*picture), picture->width);
            else
                stack::draw_picture_percent(fb, *picture, X, Y, SX, SY, p[1], p[2], true, 100);
            return;
        }
        default:
            stack::draw_picture_percent(fb, *picture, X, Y, SX, SY, p[1], p[2], true, 100);
            return;
    }
}

void draw_frames(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    LayerState& state = stack.states[index];
    const std::int64_t last = std::int64_t{std::max(layer.total, 1)} - 1;
    const std::int64_t i = clamp_to(layer.count, 0, last) / std::max(layer.params[2], 1);
    // With p[3] set, a frame already drawn is not put again. The initialised test is needed
    // because a cleared scratch[7] of 0 would pass for frame 0 and the first picture would be left
    // out.
    if (layer.params[3] != 0 && state.initialised && state.scratch[7] == i) return;
    state.initialised = 1;
    state.scratch[7] = static_cast<std::int32_t>(i);
    const Picture* picture = frame_picture(stack, i);
    if (picture == nullptr) picture = stack.layer_picture(index);
    if (picture == nullptr) return;
    // Copied to the frame's top-left corner, whatever the layer's rects say.
    blitter::copy(fb, 0, 0, 0, 0, dimension(picture->width), dimension(picture->height), blitter::pixels_of(*picture),
                  picture->width);
}

void step_blink(EffectStack& stack, std::size_t index) {
    EffectLayer& layer = stack.layers[index];
    auto& p = layer.params;
    // The kind keeps its own time in p[13], so the layer's counter is held at 0, away from the
    // total of 9999 set in init.
    layer.count = 0;
    p[13] = sat32(std::int64_t{p[13]} + 1);
    // p[13] counts both phases: below p[14] the strip waits, from there on t is the time into its
    // run.
    if (p[13] < p[14]) return;
    std::int64_t t = std::int64_t{p[13]} - p[14];
    const std::int64_t m = std::max(p[3], 1);
    // Four cells take 4 steps forwards, or 6 there and back. A single cell is handled apart
    // because 2 * 1 - 2 would give a run of no steps.
    const std::int64_t steps = p[3] < 2 ? 1 : (p[5] != 0 ? 2 * m - 2 : m);
    const std::int64_t f = std::max(p[7], 1);
    bool end = false;
    // Tried once per run, on the first frame of the last cell, with a chance of p[12] percent. A
    // forward run then ends at once; one that turns back jumps two steps ahead, which may also end
    // it. The draw comes from the stack's shared generator, so moving or adding one changes the
    // values later effects get.
    if (p[12] != 0 && t == (m - 1) * f) {
        if (static_cast<std::int64_t>(stack.rng.next() % 100) < p[12]) {
            if (p[5] != 0) {
                p[13] = sat32(std::int64_t{p[13]} + 2 * f);
                t += 2 * f;
            } else {
                end = true;
            }
        }
    }
    if (!end && t < steps * f) return;
    const bool second = (p[6] & 1) != 0;
    const std::int64_t w = second ? p[10] : p[8], j = second ? p[11] : p[9];
    // 2 * w * j needs 64 bits for waits and jitters past 46340.
    const std::int64_t wj = 2 * w * j;
    // The jitter j is a percentage of w to either side, so the span is 2 * w * j / 100. For w = 40
    // and j = 80 that is 64, and the new wait falls between 8 and 71.
    const std::int64_t s = std::max<std::int64_t>(wj / 100, 1);
    // Below 200 the span would be at most 1, so the wait stays at w and the generator is not
    // advanced.
    const std::int64_t random = wj < 200 ? 0 : static_cast<std::int64_t>(stack.rng.next()) % s;
    // The floor of 1 matters for jitters above 100, where w - s / 2 goes negative.
    p[14] = sat32(std::max<std::int64_t>(w - s / 2 + random, 1));
    p[13] = 0;
}

void draw_blink(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    const EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    // Bit 0 of p[6] does more than pick the second wait and jitter in step_blink: it also keeps
    // the strip from being drawn here.
    if (p[13] < p[14] || (p[6] & 1) != 0) return;
    const std::int64_t slot = p[4] < 0 ? static_cast<std::int64_t>(index) : p[4];
    const Picture* picture = stack.slot(static_cast<std::int32_t>(slot));
    if (picture == nullptr) return;
    const std::int64_t n = std::max(p[3], 1);
    std::int64_t cell = (std::int64_t{p[13]} - p[14]) / std::max(p[7], 1);
    // Steps past the last cell are mirrored: with 4 cells, steps 4 and 5 read cells 3 and 2.
    if (p[5] != 0 && cell >= n) cell = std::max<std::int64_t>(2 * n - 1 - cell, 0);
    const std::int64_t w = std::max(p[1], 1), h = std::max(p[2], 1);
    const Rect& place = place_of(stack, index, slot);
    stack::draw_picture_percent(fb, *picture, place.x, place.y, sat32(w * clamp_to(cell, 0, n - 1)), 0,
                                static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), (p[6] & 2) != 0, 100);
}

void draw_moving(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    EffectLayer& layer = stack.layers[index];
    auto& p = layer.params;
    const std::int64_t i = sequence_index(layer.count, p[4], p[1], p[3] != 0);
    // Drawing writes to the layer here: init reads p[14] when another 137 starts on the same
    // layer, to know which frame to fade from.
    p[14] = sat32(i + p[2]);
    const Picture* picture = frame_picture(stack, std::max<std::int64_t>(i + p[6], 0));
    if (picture == nullptr) picture = stack.layer_picture(index);
    if (picture == nullptr) return;
    const std::int64_t total = std::max(layer.total, 1);
    const double z = std::min(static_cast<double>(clamp_to(layer.count, 0, total)) / static_cast<double>(total), 1.0);
    // Progress in ten-thousandths, rounded; the division below then truncates. With total 3 and
    // count 1, L is 3333 and a move of 300 pixels stands at 99. At count = total L is exactly
    // 10000, so the picture reaches rect 5.
    const std::int64_t L = to_int(z * 10000 + 0.5);
    const Rect& from = layer.rects[3];
    const Rect& to = layer.rects[5];
    // (rect 5 - rect 3) * L spans up to 2^32 * 10^4: 64 bits.
    const std::int32_t x = sat32(from.x + (std::int64_t{to.x} - from.x) * L / 10000);
    const std::int32_t y = sat32(from.y + (std::int64_t{to.y} - from.y) * L / 10000);
    const std::int32_t w = dimension(picture->width), h = dimension(picture->height);
    // Fades only when the layer ran 137 before (p[13]) and p[7] is zero. The test p[5] > 0 also
    // guards the division below.
    if (layer.count < p[5] && p[5] > 0 && p[13] != 0 && p[7] == 0) {
        // p[15] was stored with the frame offset p[2] added, so it is taken off again: a stored 13
        // with p[2] = 10 and p[6] = 0 gives frame 3.
        const Picture* old = frame_picture(stack, std::max<std::int64_t>(std::int64_t{p[6]} + p[15] - p[2], 0));
        if (old != nullptr) {
            // With p[5] = 5 the old picture's share falls 100, 80, 60, 40, 20 over counts 0 to 4,
            // and the new picture gets the rest.
            const auto m = static_cast<std::int32_t>(clamp_to(100 - std::int64_t{layer.count} * 100 / p[5], 0, 100));
            blitter::mix_two(fb, x, y, w, h, blitter::pixels_of(*old), old->width, blitter::pixels_of(*picture),
                             picture->width, blitter::mask_of(*old), blitter::mask_of(*picture), m, 100 - m);
            return;
        }
    }
    // Decided by the layer's index alone; the layer's background field is not consulted.
    const bool opaque = index < 4 || index == 30;
    stack::draw_picture_percent(fb, *picture, x, y, 0, 0, w, h, !opaque, 100);
}

}  // namespace

// Fills the parameters for one of this group's kinds, then starts the layer. Any other kind
// returns false before start_layer. The order of the reads matters where one value is the default
// of another.
bool init(EffectLayer& layer, std::int32_t kind, const std::int32_t* values, std::size_t count, std::int32_t,
          std::int32_t) {
    Reader r{layer, values, count};
    switch (kind) {
        case 19:
            r(0, 20);
            r[1] = std::max(r(1, 4), 1);
            r[2] = std::max(r(2, 1), 1);
            r(3, 0);
            r(4, 12);
            r(5, 0);
            r(6, 100);
            r(7, r[6]);
            r(8, 0);
            r(9, 10);
            for (std::size_t i = 10; i < 17; ++i) r(i, 0);
            break;
        case 63:
            r(0, 20);
            r(1, 64);
            r(2, 64);
            r(3, 1);
            r(4, 0);
            r(5, 0);
            // The start defaults to the end point read just before, so a sheet given no start
            // stands still.
            r(6, r[4]);
            r(7, r[5]);
            r(8, 0);
            r(9, 0);
            r(10, 100);
            r(11, 100);
            for (std::size_t i = 12; i < 16; ++i) r(i, 0);
            break;
        case 79:
            r(0, 20);
            r(1, 0);
            r(2, 1);
            for (std::size_t i = 3; i < 16; ++i) r(i, 0);
            break;
        case 98:
            r(0, 20);
            r(1, 32);
            r(2, 32);
            r(3, 2);
            // A negative slot makes draw_blink use the layer's own index.
            r(4, -1);
            r(5, 0);
            r(6, 0);
            r(7, 1);
            r(8, 40);
            r(9, 80);
            r(10, 4);
            r(11, 80);
            r(12, 0);
            r[13] = 0;
            // The first wait is taken without jitter, at least 1; later ones are drawn in
            // step_blink.
            r[14] = std::max((r[6] & 1) != 0 ? r[10] : r[8], 1);
            start_layer(layer, kind);
            // Set after start_layer so that 9999 stands, which is why this case returns by itself.
            layer.total = 9999;
            return true;
        case 137: {
            // Both values must be taken before p[14] is overwritten and the layer is started
            // again, or the link to the previous run is lost.
            const bool after_137 = layer.kind == 137;
            const std::int32_t previous_frame = layer.params[14];
            r(0, 20);
            r[1] = std::max(r(1, 4), 1);
            r(2, 0);
            r(3, 1);
            r[4] = std::max(r(4, 1), 1);
            r(5, 5);
            r(6, 0);
            r(7, 0);
            for (std::size_t i = 8; i < 11; ++i) r(i, 0);
            r[11] = 0;
            r(12, 0);
            r[13] = after_137 ? 1 : 0;
            r[14] = r[2];
            if (after_137)
                r[15] = previous_frame;
            else
                r(15, 0);
            r(16, 0);
            break;
        }
        default:
            return false;
    }
    start_layer(layer, kind);
    return true;
}

void calc(EffectStack& stack, std::size_t index) {
    EffectLayer& layer = stack.layers[index];
    const auto& p = layer.params;
    switch (layer.kind) {
        // With p[10] set the counter wraps after one pass, for instance at 12 for 4 pictures of 3
        // frames, and the percent curve starts over with it.
        case 19:
            // p1 * p2 overflows 32 bits for long sequences.
            if (p[10] != 0)
                layer.count = static_cast<std::int32_t>(layer.count % std::max<std::int64_t>(std::int64_t{p[1]} * p[2], 1));
            return;
        case 63:
            // Wrapping the counter restarts the movement too, whereas p[9] in draw_sheet repeats
            // only the cells.
            if (p[14] > 0) layer.count %= p[14];
            return;
        case 98:
            return step_blink(stack, index);
        default:
            return;
    }
}

// Not free of side effects: kind 79 records the frame it drew in the layer's state and 137 stores
// its frame in p[14].
void draw(EffectStack& stack, Framebuffer& fb, std::size_t index) {
    switch (stack.layers[index].kind) {
        case 19:
            return draw_sequence(stack, fb, index);
        case 63:
            return draw_sheet(stack, fb, index);
        case 79:
            return draw_frames(stack, fb, index);
        case 98:
            return draw_blink(stack, fb, index);
        case 137:
            return draw_moving(stack, fb, index);
        default:
            return;
    }
}

}  // namespace corvale::fx::anime
