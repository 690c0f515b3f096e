#pragma once

// Routines the adventure screens share; private to the group.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "corvale/archive/namelist.hpp"
#include "corvale/core/input.hpp"
#include "corvale/core/picture.hpp"
#include "corvale/engine/mode.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "modes/screen_input.hpp"

namespace corvale {

class Vars;

namespace adventure_modes {

using namespace screen_input;

// Code points the input screens refuse as typed text (C0, DEL and C1).
inline bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

inline std::int32_t clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Counts of list entries read from settings are cut to this (a hostile count would otherwise
// allocate gigabytes); the screens log one line when they cut one.
constexpr std::int32_t kMaxListEntries = 1024;

// Newly pressed this frame.
inline bool pressed(const InputSnapshot& in, std::uint8_t key) {
    return std::find(in.new_keys.begin(), in.new_keys.end(), key) != in.new_keys.end();
}
// Down during this frame (newly pressed ones included).
inline bool held(const InputSnapshot& in, std::uint8_t key) {
    return std::find(in.keys.begin(), in.keys.end(), key) != in.keys.end();
}
inline bool left_click(const InputSnapshot& in) { return (in.buttons_pressed & InputSnapshot::kButtonLeft) != 0; }
inline bool right_click(const InputSnapshot& in) { return (in.buttons_pressed & InputSnapshot::kButtonRight) != 0; }
// Esc or a right click: the player backs out.
inline bool backs_out(const InputSnapshot& in) { return pressed(in, kEscKey) || right_click(in); }

// Inside (x, y, w, h): left and top edges included, far edges computed without overflow.
inline bool inside(std::int32_t px, std::int32_t py, const Rect& r) {
    return px >= r.x && py >= r.y && px < std::int64_t{r.x} + r.width && py < std::int64_t{r.y} + r.height;
}

// Colour words of the group's boxes: red in the low byte (0x00BBGGRR).
constexpr std::uint32_t bgr(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return (b << 16) | (g << 8) | r; }
// A frame-buffer pixel (0x00RRGGBB).
constexpr std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return (r << 16) | (g << 8) | b; }

// A picture of the adventure screens: the name trimmed and stripped of trailing ".dwq" (then
// ".DWQ"), tried under "dwq\sys", "dwq", "dwq\ta", "dwq\bg" and the root; the first that reads
// and decodes.
std::optional<Picture> load_picture(const Vfs& vfs, std::string_view name);

// A part of a picture with the source corner clamped into it: masked, or keyed on its first pixel.
void draw_picture_part(Framebuffer& fb, const Picture& picture, std::int32_t dx, std::int32_t dy, std::int32_t sx,
                       std::int32_t sy, std::int32_t w, std::int32_t h);

// A filled box with a one-pixel frame; both colours are 0x00BBGGRR words (see bgr()).
void draw_frame_box(Framebuffer& fb, const Rect& box, std::uint32_t fill, std::uint32_t frame);
// The same box drawn only where it meets `within`: the pixels there are those of the whole box.
void draw_frame_box(Framebuffer& fb, const Rect& box, const Rect& within, std::uint32_t fill, std::uint32_t frame);

// A "...VarName" setting: "-1" names none, a variable's name (any letter case) names it, else
// an unsigned decimal (optionally "+") is the number itself.
std::optional<std::uint64_t> var_from_config(const KeyValueList& settings, std::string_view key, const Vars& vars);
// The same over a screen's settings; none without a settings file.
std::optional<std::uint64_t> var_from_config(const ModeBase& base, std::string_view key, const Vars& vars);

// Variables named by number; numbers beyond 32 bits are never stored and read by the literal
// rule like any number beyond the array.
std::int32_t get_var(const Vars& vars, std::uint64_t number);
void set_var(Vars& vars, const std::optional<std::uint64_t>& number, std::int32_t value);

// A list size read from settings, below 0 taken as 0 and cut to `cap` with one log line naming
// the settings file and key.
std::int32_t capped_count(ModeContext& ctx, std::string_view settings_name, std::string_view key, std::int32_t value,
                          std::int32_t cap = kMaxListEntries);

// The screen decided to leave: code 7 when the script opened it, else code 1 to the return
// target, held for the fade-out when there is one; with the system sound of this step.
StepResult leave_with(ModeBase& base, std::uint8_t sound);
// A step result that stays, with a sound (255 none).
StepResult stay(std::uint8_t sound = kNoSystemSound);

// First thing of every step: while an entry fade or a held result runs, the step's result.
inline std::optional<StepResult> step_preamble(ModeBase& base) { return base.step_transition(); }
// Last thing of every entry.
inline void entry_fade(ModeBase& base) { base.begin_fade_in(); }

// Last thing of every draw: the fade overlay toward the fade colour, then the whole screen
// marked changed.
void finish_draw(const ModeBase& base, Framebuffer& fb);

// A label at the renderer's default size (or `size`), white unless told (0x00BBGGRR).
void label(ModeContext& ctx, std::int32_t x, std::int32_t y, std::string_view text, std::int32_t size = 0,
           std::uint32_t colour = 0xFFFFFF);

inline void fill_screen(Framebuffer& fb, std::uint32_t pixel) {
    fb.fill_rect(0, 0, fb.signed_width(), std::max(fb.height, 0), pixel);
}

}  // namespace adventure_modes
}  // namespace corvale
