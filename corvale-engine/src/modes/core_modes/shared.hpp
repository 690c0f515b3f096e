#pragma once

// Routines the core screens share; private to the group.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/engine/modes/core_modes.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "modes/screen_input.hpp"
#include "corvale/save/sysfile.hpp"

namespace corvale::core_modes {

using namespace screen_input;

inline bool has_key(const std::vector<std::uint8_t>& keys, std::uint8_t key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

inline bool clicked_or_enter(const InputSnapshot& input) {
    return (input.buttons_pressed & (InputSnapshot::kButtonLeft | InputSnapshot::kButtonRight)) != 0 ||
           has_key(input.new_keys, kEnterKey);
}

inline std::int32_t screen_height(const Framebuffer& fb) { return std::max(fb.height, 0); }

inline void fill_screen(Framebuffer& fb, std::uint32_t colour) {
    fb.fill_rect(0, 0, fb.signed_width(), screen_height(fb), colour);
}

// "nextMode" names the screen that follows; an unknown name keeps the current one.
void read_next_mode(const ModeBase& base, ModeId& next);

// A screen change without a system sound.
StepResult change_to(ModeId target);

// The system data's reading settings as the story screens see them.
std::int32_t& message_speed(SystemData& data);
std::int32_t& skip_all(SystemData& data);
std::int32_t& auto_mode(SystemData& data);
std::int32_t auto_mode(const SystemData& data);
std::int32_t auto_speed(const SystemData& data);
std::int32_t window_alpha(const SystemData& data);
// Voices play on past the click that ends their message.
bool voice_keep(const SystemData& data);
// Seen choices are drawn in their own colour.
bool show_selected_choices(const SystemData& data);

// Read-message bits: one row of message numbers per script, packed row after row into the
// words of the system data's message flags. Positions outside the rows, the columns or the
// words read as clear and are never set.
bool message_read_bit(const SystemData& data, std::uint64_t script, std::int64_t message);
void set_message_read_bit(SystemData& data, std::uint64_t script, std::int64_t message);

// Calls visit(path) with each of picture_candidates(name) in turn until it returns true, each
// built in one buffer: a screen that only looks at the paths copies none of them.
void visit_picture_candidates(std::string_view name, const std::function<bool(const std::string&)>& visit);

// The story screen under a core screen: the effect layers but the top one.
void draw_story_layers(ModeContext& ctx);

// Inside a rectangle: left and top edges included, right and bottom excluded, the far edges
// computed without overflow.
bool inside(std::int32_t px, std::int32_t py, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);

}  // namespace corvale::core_modes
