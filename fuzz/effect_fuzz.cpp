// Effect layers built from bytes: kinds, parameters, rectangles, counts and picture numbers as a
// hostile script or save slot could give them, then a few frames of update and drawing and a
// screen wipe on a 64 x 48 frame. Nothing may read or write outside the frame or a picture, and
// the work must stay bounded whatever the numbers say.
//
// Input, read from the front (missing bytes read as 0): the first byte is the kind of layer 5;
// then per-layer records, picture sizes and the wipe's type and counts.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvale/effect/stack.hpp"
#include "corvale/gfx/framebuffer.hpp"

namespace {

using namespace corvale;

struct Bytes {
    const std::uint8_t* p;
    std::size_t n;

    std::uint8_t u8() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    // Mostly small values near the screen's, sometimes anything in the 32-bit range.
    std::int32_t i32() {
        const std::uint8_t form = u8();
        if (form < 200) return static_cast<std::int8_t>(u8()) * (form % 4 == 0 ? 1 : 3);
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | u8();
        return static_cast<std::int32_t>(v);
    }
};

Picture picture(Bytes& in) {
    const std::uint32_t w = in.u8() % 90, h = in.u8() % 70;
    Picture p = Picture::blank(w, h);
    const std::uint8_t seed = in.u8();
    for (std::size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) ^ seed;
    if (seed & 1) {
        p.mask = std::vector<std::uint8_t>(p.pixels.size());
        for (std::size_t i = 0; i < p.mask->size(); ++i) (*p.mask)[i] = static_cast<std::uint8_t>(i * 37 + seed);
    }
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in{data, size};
    const std::int32_t first_kind = in.u8();
    EffectStack stack(16, 64, 48);
    Framebuffer fb(64, 48);
    for (std::size_t i = 0; i < stack.pictures.size(); ++i) stack.pictures[i] = picture(in);
    stack.saved_screen = picture(in);
    stack.transition_old = picture(in);
    stack.transition_new = picture(in);

    for (int record = 0; record < 6; ++record) {
        const std::int32_t layer = record == 0 ? 5 : in.i32();
        const std::int32_t kind = record == 0 ? first_kind : in.i32();
        stack.set_layer_picture(layer, in.i32());
        std::vector<std::int32_t> values(in.u8() % 24);
        for (auto& v : values) v = in.i32();
        stack.set_effect(layer, kind, values.data(), values.size());
        stack.set_rects(layer, in.i32(), in.i32(), in.i32(), in.i32(), in.i32(), in.i32(), in.i32(), in.i32());
        if (layer >= 0 && static_cast<std::size_t>(layer) < stack.layer_count()) {
            EffectLayer& l = stack.layers[static_cast<std::size_t>(layer)];
            // As a save slot could hold them: counts and parameters past any setup limit.
            if (in.u8() & 1) l.count = in.i32();
            if (in.u8() & 1) l.total = in.i32();
            const std::uint8_t poke = in.u8();
            if (poke < 224) l.params[poke] = in.i32();
        }
    }
    const int frames = in.u8() % 5;
    for (int f = 0; f <= frames; ++f) {
        stack.advance_counts();
        stack.update();
        stack.draw_all(fb);
    }
    stack.draw_range(fb, in.i32(), in.i32());
    stack.draw_transition(fb, in.u8(), in.i32(), in.i32());
    stack.save_screen(fb);
    stack.capture_screen(fb);
    return 0;
}
