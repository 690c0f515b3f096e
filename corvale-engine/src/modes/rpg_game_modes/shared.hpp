#pragma once

// Routines the game-system screens share; private to the group.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "corvale/core/picture.hpp"
#include "corvale/engine/modes/rpg_game_modes.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "modes/screen_input.hpp"

namespace corvale {
struct KeyValueList;
}

namespace corvale::rpg_game_modes {

using namespace screen_input;

constexpr std::uint32_t kWhiteText = 0xFFFFFF;

inline bool has_key(const InputSnapshot& in, std::uint8_t key) {
    return std::find(in.new_keys.begin(), in.new_keys.end(), key) != in.new_keys.end();
}
inline bool left_click(const InputSnapshot& in) { return (in.buttons_pressed & InputSnapshot::kButtonLeft) != 0; }
inline bool right_click(const InputSnapshot& in) { return (in.buttons_pressed & InputSnapshot::kButtonRight) != 0; }
// Esc or a right click.
inline bool cancel_input(const InputSnapshot& in) { return right_click(in) || has_key(in, kEscKey); }

// Inside (x, y, w, h): left and top edges included, the far edges computed without overflow.
inline bool inside(std::int32_t px, std::int32_t py, std::int32_t x, std::int32_t y, std::int64_t w, std::int64_t h) {
    return px >= x && py >= y && px < std::int64_t{x} + w && py < std::int64_t{y} + h;
}
inline bool hit(const InputSnapshot& in, const Rect& r) { return inside(in.pointer_x, in.pointer_y, r.x, r.y, r.width, r.height); }

// A list shown a page at a time, its rows one below the other.
struct RowList {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t step = 0;  // from one row's top to the next
};

// The pages a list of `count` entries takes at `per_page` a page; an empty list has one page.
std::int64_t page_count(std::int64_t count, std::int64_t per_page);
// How many entries `page` shows.
std::int64_t rows_on_page(std::int64_t count, std::int64_t per_page, std::int64_t page);
// The row under the pointer among the first `rows`, or -1 (between rows, beside them or past them).
std::int64_t row_at(const RowList& list, const InputSnapshot& in, std::int64_t rows);

enum class ListMove { None, Page, Cursor };
// Brings `page` back into the list, then: Left or Right turns the page (wrapping, the cursor back
// on the first row); Up or Down moves the cursor over the page's rows (wrapping).
ListMove move_in_list(const InputSnapshot& in, std::int64_t count, std::int64_t per_page, std::int64_t& page,
                      std::int64_t& cursor);

// The way out of a screen: resume the script when the script opened it, else go to the return
// target; held through the fade-out when one is configured.
StepResult leave_screen(ModeBase& base, std::uint8_t sound);

// A "...VarName" key: when the key is present its value names the variable (an unknown name
// leaves it unbound); an absent key keeps the binding. True when the key was present.
bool bind_variable(const KeyValueList& settings, std::string_view key, const Vars& vars,
                   std::optional<std::uint32_t>& binding);
// Unbound variables read 0 and are never written.
std::int32_t read_variable(const Vars& vars, std::optional<std::uint32_t> binding);
void write_variable(Vars& vars, std::optional<std::uint32_t> binding, std::int32_t value);
// A variable held as a signed number in a table: negative means not resolved.
std::optional<std::uint32_t> table_variable(std::int32_t number);

// A variable a table entry names: its number when it holds one (0 or more), else the variable
// the name names; none for an empty or unknown name.
std::optional<std::uint32_t> entry_variable(const Vars& vars, std::int32_t number, std::string_view name);

// A wide intermediate brought back into 32 bits.
inline std::int32_t clamp_i32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Text colours hold red in the low byte.
constexpr std::uint32_t text_rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | (g << 8) | (b << 16); }
// A label at the renderer's default size.
void label(ModeContext& ctx, std::int32_t x, std::int32_t y, std::string_view text, std::uint32_t colour = kWhiteText);
void fill_screen(Framebuffer& fb, std::uint32_t colour);
// The fade over the finished frame and the whole-frame change mark.
void finish_frame(const ModeBase& base, Framebuffer& fb);

}  // namespace corvale::rpg_game_modes
