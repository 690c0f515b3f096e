#pragma once

// Routines the load, save, backlog and configuration screens share; private to the group.

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "corvale/engine/modes/save_config_modes.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "modes/screen_input.hpp"

namespace corvale::save_config_modes {

using namespace screen_input;

inline bool has_key(const InputSnapshot& in, std::uint8_t key) {
    return std::find(in.new_keys.begin(), in.new_keys.end(), key) != in.new_keys.end();
}
inline bool left_click(const InputSnapshot& in) { return (in.buttons_pressed & InputSnapshot::kButtonLeft) != 0; }
inline bool right_click(const InputSnapshot& in) { return (in.buttons_pressed & InputSnapshot::kButtonRight) != 0; }

// The up and down keys move a slot page's cursor with wrap; the first press shows it at the
// first or last entry. True when a key moved it.
bool move_slot_cursor(SlotPage& page, const InputSnapshot& in);

// Inside (x, y, w, h): left and top edges included, the far edges computed without overflow.
bool inside(std::int32_t px, std::int32_t py, std::int32_t x, std::int32_t y, std::int64_t w, std::int64_t h);
inline bool inside(std::int32_t px, std::int32_t py, const Rect& r) { return inside(px, py, r.x, r.y, r.width, r.height); }

// Whether the story screen under a system screen shows anything: an enabled layer or a loaded picture.
bool story_shows_anything(const EffectStack& effects);

inline std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return (r << 16) | (g << 8) | b; }
void fill(Framebuffer& fb, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t colour);
void fill(Framebuffer& fb, const Rect& r, std::uint32_t colour);
// Text inside a clip rectangle; the framebuffer's clip is put back afterwards.
void text_clipped(ModeContext& ctx, std::int32_t x, std::int32_t y, std::string_view text, std::int32_t size,
                  std::uint32_t colour, const Rect& clip);
void text(ModeContext& ctx, std::int32_t x, std::int32_t y, std::string_view text, std::int32_t size,
          std::uint32_t colour);
std::int32_t text_width(ModeContext& ctx, std::string_view text, std::int32_t size);
// The mode base's screen fade and the whole-frame change mark.
void finish_frame(const ModeBase& base, Framebuffer& fb);
// The two-button question panel centred on the screen, as the backlog and configuration screens draw it.
void draw_question_panel(ModeContext& ctx, const ConfirmButtons& confirm, std::string_view question,
                         std::int32_t text_dx, std::int32_t text_size, std::int32_t ok_dx, std::int32_t cancel_dx);
// The result of leaving a system screen: code 7 from the script, else code 1 to the return target,
// held through the fade-out; cancel sound.
StepResult back_result(ModeBase& base);
// "{:0Nd}"
std::string padded(std::uint64_t value, int width);

}  // namespace corvale::save_config_modes
