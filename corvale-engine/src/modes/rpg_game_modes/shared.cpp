/*
 * Helpers shared by the game screens: optional bindings to script variables, paged lists and
 * common drawing. A binding without a variable reads as 0 and ignores writes, so screens need not
 * test for it. The list functions take the item count anew on each call and hold no state; page
 * and cursor belong to the caller.
 */
#include "modes/rpg_game_modes/shared.hpp"

#include "corvale/archive/namelist.hpp"
#include "corvale/engine/vars.hpp"
#include "corvale/text/font.hpp"

namespace corvale::rpg_game_modes {

StepResult leave_screen(ModeBase& base, std::uint8_t sound) {
    StepResult result = base.end_screen();
    result.system_sound = sound;
    return result;
}

// Returns whether the key exists. A missing key leaves the binding alone, while a key with an
// unknown name empties it.
bool bind_variable(const KeyValueList& settings, std::string_view key, const Vars& vars,
                   std::optional<std::uint32_t>& binding) {
    const std::string* name = settings.find(key);
    if (name == nullptr) return false;
    binding = vars.number_by_name(*name);
    return true;
}

std::int32_t read_variable(const Vars& vars, std::optional<std::uint32_t> binding) {
    return binding ? vars.get(*binding) : 0;
}

void write_variable(Vars& vars, std::optional<std::uint32_t> binding, std::int32_t value) {
    if (binding) vars.set(*binding, value);
}

std::optional<std::uint32_t> table_variable(std::int32_t number) {
    if (number < 0) return std::nullopt;
    return static_cast<std::uint32_t>(number);
}

// A number of 0 or more is used as it is; only a negative one falls back to the name.
std::optional<std::uint32_t> entry_variable(const Vars& vars, std::int32_t number, std::string_view name) {
    if (number >= 0) return static_cast<std::uint32_t>(number);
    if (name.empty()) return std::nullopt;
    return vars.number_by_name(name);
}

std::int64_t page_count(std::int64_t count, std::int64_t per_page) {
    // Rounds up: 17 items at 8 a page give (17 + 7) / 8 = 3 pages. An empty list still has one
    // page. per_page must be at least 1.
    return std::max<std::int64_t>(1, (count + per_page - 1) / per_page);
}

std::int64_t rows_on_page(std::int64_t count, std::int64_t per_page, std::int64_t page) {
    // For 17 items at 8 a page, page 2 has 1 row and page 3 has none.
    return std::min(per_page, std::max<std::int64_t>(0, count - per_page * page));
}

std::int64_t row_at(const RowList& list, const InputSnapshot& in, std::int64_t rows) {
    // A pointer above the list has to be refused here, because the division below rounds towards
    // zero and would make it row 0.
    if (in.pointer_x < list.x || in.pointer_x >= std::int64_t{list.x} + list.width || in.pointer_y < list.y) return -1;
    const std::int64_t r = (std::int64_t{in.pointer_y} - list.y) / list.step;
    const std::int64_t within = (std::int64_t{in.pointer_y} - list.y) % list.step;
    // The gap between rows hits nothing: with height 38 and step 44, an offset of 42 lies in row
    // 0's step but below its box.
    return r < rows && within < list.height ? r : -1;
}

ListMove move_in_list(const InputSnapshot& in, std::int64_t count, std::int64_t per_page, std::int64_t& page,
                      std::int64_t& cursor) {
    const std::int64_t pages = page_count(count, per_page);
    // The list may have shrunk since the last call, so the page is corrected even when no key is
    // pressed.
    page = std::min(page, pages - 1);
    if (has_key(in, kLeftKey) || has_key(in, kRightKey)) {
        page = has_key(in, kLeftKey) ? (page + pages - 1) % pages : (page + 1) % pages;
        // The new page may have fewer rows, so the cursor starts at its top.
        cursor = 0;
        return ListMove::Page;
    }
    const std::int64_t rows = rows_on_page(count, per_page, page);
    // An empty page has no row to move to, and the modulo would divide by zero.
    if (rows > 0 && (has_key(in, kUpKey) || has_key(in, kDownKey))) {
        cursor = has_key(in, kUpKey) ? (cursor + rows - 1) % rows : (cursor + 1) % rows;
        return ListMove::Cursor;
    }
    return ListMove::None;
}

void label(ModeContext& ctx, std::int32_t x, std::int32_t y, std::string_view text, std::uint32_t colour) {
    ctx.text.draw_text(ctx.framebuffer, x, y, text, static_cast<std::int32_t>(ctx.text.default_size()), colour);
}

void fill_screen(Framebuffer& fb, std::uint32_t colour) { fb.fill_rect(0, 0, fb.signed_width(), std::max(fb.height, 0), colour); }

void finish_frame(const ModeBase& base, Framebuffer& fb) {
    // The fade goes over the finished picture, so callers draw everything else first.
    base.draw_fade(fb);
    fb.dirty.set_full();
}

}  // namespace corvale::rpg_game_modes
