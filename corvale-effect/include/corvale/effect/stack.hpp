#pragma once

// The effect stack: the engine's ordered picture layers on which scripts start effect kinds, the
// shared easing function and the effects' random generator.
//
// Layer records are stored in save slots field by field, so `EffectLayer` keeps its fields in the
// order and under the names the save record uses.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "corvale/core/picture.hpp"
#include "corvale/effect/simple_wipe.hpp"
#include "corvale/gfx/framebuffer.hpp"

namespace corvale {

using EffectId = std::uint16_t;  // effect kind; 0..140 are kinds, anything above is only stored

struct EffectLayer {
    static constexpr std::size_t kParamCount = 224;

    std::array<std::int32_t, kParamCount> params{};
    // 0 source origin, 1 current (where the picture is put), 2 and 4 kept for saves,
    // 3 move-from, 5 move-to.
    std::array<Rect, 6> rects{};
    std::int32_t picture = -1;  // into EffectStack::pictures; -1 none
    std::int32_t count = 0;     // frame counter
    std::int32_t total = 0;     // frame total
    std::int32_t prev_kind = -1;
    EffectId kind = 0;
    std::uint8_t enabled = 0;
    std::uint8_t background = 0;  // put opaque
};

// What the kind running on a layer keeps between frames. The lists keep their storage when the
// state is emptied, so a kind restarted every few frames does not allocate.
struct LayerState {
    std::vector<std::uint32_t> list_a;
    std::vector<std::uint32_t> list_b;
    std::vector<std::uint32_t> list_c;
    std::vector<std::uint8_t> bytes;
    std::array<std::int32_t, 10> scratch{};
    EffectId kind = 0;
    std::uint8_t initialised = 0;

    void empty();
};

namespace stack {

// Progress of a frame counter through a timing shape, an easing curve, an optional reversal and
// an optional random scale (see ease.cpp for the packing of `mode`). Returns a value between
// `from` and `to`, both included.
std::int32_t ease(std::int32_t count, std::int32_t total, std::int32_t from, std::int32_t to, std::int32_t period,
                  std::int32_t mode, std::int32_t exponent, EffectRng* generator = nullptr);

// The percent draw the kinds share: opaque, keyed or masked, blended below 100 percent.
void draw_picture_percent(Framebuffer& fb, const Picture& picture, std::int32_t dx, std::int32_t dy,
                          std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h, bool transparent,
                          std::int32_t percent);

// The whole frame as a picture without mask.
Picture grab(const Framebuffer& fb);

// A picture counts only when it has pixels both ways.
inline bool usable(const Picture& picture) { return picture.width > 0 && picture.height > 0; }

}  // namespace stack

class EffectStack {
public:
    static constexpr std::size_t kMaxLayers = 32;
    static constexpr std::int32_t kMaxKind = 140;
    static constexpr std::uint64_t kSeed = 0x5EEDCAFEBABE1234ull;

    EffectStack() = default;
    // At most 32 layers, all in the reset state.
    EffectStack(std::size_t layer_count, std::uint32_t width, std::uint32_t height);

    std::vector<EffectLayer> layers;
    std::vector<Picture> pictures;
    std::vector<std::string> layer_names;
    std::vector<std::uint8_t> visible;
    Picture transition_old;
    Picture transition_new;
    std::vector<std::int32_t> layer_off;
    std::vector<Picture> frame_pictures;
    Picture saved_screen;
    std::vector<LayerState> states;
    SimpleWipe wipe;
    std::int32_t pointer_x = 0;
    std::int32_t pointer_y = 0;
    std::int32_t screen_width = 0;
    std::int32_t screen_height = 0;
    EffectRng rng{kSeed};
    // Set by advance_counts when a layer's counter reaches its total; the script's waits clear it.
    bool layer_finished = false;
    // Set when the script grabbed transition_old for the next overlap; the overlap clears it.
    bool transition_prepared = false;
    // Moved on by code that replaces a slot's picture or draws into one: draw_all tells a redraw
    // of unchanged layers by it, besides the pictures' addresses and sizes.
    std::uint64_t picture_serial = 0;

    std::size_t layer_count() const { return layers.size(); }

    void reset_all();
    // Number >= 0 attaches that picture slot to the layer; -1 clears the layer.
    void set_layer_picture(std::int32_t layer, std::int32_t number);
    // True when a kind group took the effect. `values` are the script's values after layer and kind.
    bool set_effect(std::int32_t layer, std::int32_t kind, const std::int32_t* values, std::size_t value_count);
    void set_rects(std::int32_t layer, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                   std::int32_t x2, std::int32_t y2, std::int32_t w2, std::int32_t h2);
    // Adds 1 to every enabled layer's counter below its total.
    void advance_counts();
    // The kinds' per-frame steps and the rect moves.
    void update();
    // Draws layers first..last (indexes outside the layers are left out).
    void draw_range(Framebuffer& fb, std::int32_t first, std::int32_t last);
    // The screens' entry: every layer but the top one, over a cleared frame unless a layer covers it.
    // When the layers and their pictures are what they were at the last draw into this frame, and
    // that draw set every pixel, only what was drawn over them since is handed on as changed.
    void draw_all(Framebuffer& fb);
    // Whether draw_all would now set every pixel it sets exactly as the drawing `fb` holds did:
    // the layers and their pictures unchanged since, and a drawing that reads nothing else.
    bool redraw_unchanged(const Framebuffer& fb) const;
    void put_layer_picture(Framebuffer& fb, std::int32_t layer, std::int32_t number);
    // Copies the frame into the top-left of saved_screen when that is at least frame-sized.
    void save_screen(const Framebuffer& fb);
    // Makes saved_screen frame-sized first (keeping nothing of a smaller one), then save_screen.
    void capture_screen(const Framebuffer& fb);
    void draw_transition(Framebuffer& fb, std::uint8_t type, std::int32_t count, std::int32_t total);

    // The picture a kind draws for a layer: its own picture number, or the slot of its index when it
    // has none; nullptr when that slot is missing or empty.
    const Picture* layer_picture(std::size_t layer) const;
    // Slot `number` when it exists and is not empty.
    const Picture* slot(std::int32_t number) const;

private:
    // What a layer's drawing depended on: its record and the picture it put.
    struct DrawnLayer {
        EffectLayer layer;
        const std::uint32_t* pixels = nullptr;
        const std::uint8_t* mask = nullptr;
        std::size_t pixel_count = 0;
        std::size_t mask_count = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        bool shown = false;
    };

    void reset_layer(std::size_t index, bool keep_prev_kind);
    void draw_layers(Framebuffer& fb, std::int32_t first, std::int32_t last);
    bool shown(std::size_t index) const;
    bool covers_screen(std::size_t index) const;
    // What draw_all decides before drawing: the last layer it draws, whether a layer covers
    // the screen's clear, whether a layer puts a picture, whether a kind draws, and whether the
    // drawing sets every pixel from the layers alone.
    struct Settling {
        std::size_t last = 0;
        bool covered = false;
        bool paints = false;
        bool kinds = false;
        bool settled = false;
    };
    Settling settling() const;
    DrawnLayer drawn_record(std::size_t index) const;
    bool same_as_drawn(const Framebuffer& fb, std::size_t last) const;

    // The last drawing of layers 0..drawn_.size()-1 that set every pixel, named by drawn_token_
    // (0: none); a frame holds it while its layers_token is that name.
    std::vector<DrawnLayer> drawn_;
    std::uint64_t drawn_token_ = 0;
    std::uint64_t drawn_serial_ = 0;
    std::int32_t drawn_width_ = 0;
    std::int32_t drawn_height_ = 0;
};

}  // namespace corvale
