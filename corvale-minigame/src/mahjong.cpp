/*
 * Holds what the tile games share: the tile drawing, the board of 8 rows by 18 columns inside a
 * border of empty cells, and the common phases. A step in the intro or hint phase ends by
 * switching to play, while falling or sliding runs as distances first, then growing pixel offsets,
 * then one move of the cells. The marks array serves both as the hint highlight and as scratch
 * space for that move. Drawing goes through draw_board, which paints the background and decides
 * whether the phase gets to draw its tiles.
 */
#include "corvale/minigame/mahjong.hpp"

#include <algorithm>
#include <utility>

#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"

namespace corvale {

namespace {

constexpr std::uint32_t kBackground = 0x10281C;

std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return (r << 16) | (g << 8) | b; }

}  // namespace

std::uint32_t mahjong::tile_colour(std::int32_t code) {
    if (code >= 1 && code <= 36) return rgb(240, 232, 224);
    if (code >= 37 && code <= 72) return rgb(224, 240, 224);
    if (code >= 73 && code <= 108) return rgb(224, 232, 245);
    if (code >= 109 && code <= 136) return rgb(245, 245, 210);
    if (code >= 137 && code <= 144) return rgb(250, 215, 235);
    if (code == kBack) return rgb(32, 128, 64);
    if (code == kHintToken) return rgb(240, 200, 64);
    return rgb(200, 200, 200);
}

TileSet TileSet::make(const GameResources& resources) {
    TileSet set;
    // Sizes are kept at 1 or more because update_cursor divides the pointer position by them.
    set.tile_width = std::max(resources.tile_width, 1);
    set.tile_height = std::max(resources.tile_height, 1);
    set.hints_left = 6;
    set.strip_x = set.tile_width;
    // Leaves 16 pixels under the hint strip, and stops at 0 on a screen too short for it. A height
    // of 600 with tiles 44 high gives 540.
    set.strip_y = minigame::to_coord(
        std::max<std::int64_t>(0, std::int64_t{resources.screen_height} - set.tile_height - 16));
    return set;
}

void mahjong::draw_tile(const TileSet& set, Framebuffer& fb, std::int32_t x, std::int32_t y, std::int32_t code,
                        std::int32_t percent, bool hover, bool selected) {
    const std::int32_t w = set.tile_width;
    const std::int32_t h = set.tile_height;
    fb.dirty.add(x, y, w, h);
    const std::uint32_t colour = tile_colour(code);
    // A full tile is opaque and framed; a fading one is blended in its plain colour without a
    // frame. The hover and selection tints go on top of either.
    if (percent > 99) {
        fb.fill_rect(x, y, w, h, colour);
        constexpr std::uint32_t kFrame = 0x282828;
        fb.fill_rect(x, y, w, 1, kFrame);
        fb.fill_rect(x, minigame::to_coord(std::int64_t{y} + h - 1), w, 1, kFrame);
        fb.fill_rect(x, y, 1, h, kFrame);
        fb.fill_rect(minigame::to_coord(std::int64_t{x} + w - 1), y, 1, h, kFrame);
    } else {
        geo::blend_rect(fb, x, y, w, h, static_cast<std::int32_t>(colour >> 16),
                        static_cast<std::int32_t>((colour >> 8) & 0xFF), static_cast<std::int32_t>(colour & 0xFF),
                        percent);
    }
    if (hover) geo::blend_rect(fb, x, y, w, h, 0, 128, 255, 60);
    if (selected) geo::blend_rect(fb, x, y, w, h, 64, 255, 192, 50);
}

// ---- TileBoard ----------------------------------------------------------------------------------

bool TileBoard::is_empty() const {
    for (std::int32_t r = 1; r <= 8; ++r)
        for (std::int32_t c = 1; c <= 18; ++c)
            if (cells[static_cast<std::size_t>(cell(r, c))] > 0) return false;
    return true;
}

// A counting sort: afterwards the cells of kind k are g.cells[start[k]] up to but not including
// g.cells[start[k + 1]], in row order. With four tiles each of kinds 0 and 1, start begins 0, 4,
// 8, so kind 1 fills places 4 to 7.
TileBoard::KindGroups TileBoard::group_by_kind() const {
    KindGroups g;
    std::array<std::int32_t, mahjong::kKinds> count{};
    for (std::int32_t r = 1; r <= 8; ++r)
        for (std::int32_t c = 1; c <= 18; ++c) {
            const std::int32_t v = cells[static_cast<std::size_t>(cell(r, c))];
            if (mahjong::is_tile(v)) ++count[static_cast<std::size_t>(mahjong::kind_of(v))];
        }
    g.start[0] = 0;
    for (std::int32_t k = 0; k < mahjong::kKinds; ++k) g.start[k + 1] = g.start[k] + count[static_cast<std::size_t>(k)];
    // A separate write position per kind, so that start keeps the group limits while the cells are
    // filled in.
    std::array<std::int32_t, mahjong::kKinds> next{};
    std::copy(g.start.begin(), g.start.end() - 1, next.begin());
    for (std::int32_t r = 1; r <= 8; ++r)
        for (std::int32_t c = 1; c <= 18; ++c) {
            const std::int32_t at = cell(r, c);
            const std::int32_t v = cells[static_cast<std::size_t>(at)];
            if (mahjong::is_tile(v)) g.cells[static_cast<std::size_t>(next[static_cast<std::size_t>(mahjong::kind_of(v))]++)] = at;
        }
    return g;
}

void TileBoard::fill_shuffled(MinigameRng& rng) {
    std::array<std::int32_t, 144> list{};
    for (std::int32_t i = 0; i < 144; ++i) list[static_cast<std::size_t>(i)] = i + 1;
    // Each place swaps with one drawn from the whole list, not just from the rest of it. Another
    // range or order of draws would change the board a given seed deals.
    for (std::size_t i = 0; i < 144; ++i) std::swap(list[i], list[rng.below(144)]);
    // Zeroing everything first leaves the border empty, as the loop below fills only rows 1 to 8
    // and columns 1 to 18.
    cells.fill(0);
    for (std::int32_t r = 1; r <= 8; ++r)
        for (std::int32_t c = 1; c <= 18; ++c)
            cells[static_cast<std::size_t>(cell(r, c))] = list[static_cast<std::size_t>((r - 1) * 18 + (c - 1))];
}

// Takes the first tile in row order that has the same kind as the top left one and swaps it into
// fallback_cell. The board stays as it is when the corner holds no tile or has no partner.
void TileBoard::apply_fallback(std::int32_t fallback_cell) {
    const std::int32_t first = cells[static_cast<std::size_t>(cell(1, 1))];
    if (!mahjong::is_tile(first)) return;
    const std::int32_t kind = mahjong::kind_of(first);
    for (std::int32_t r = 1; r <= 8; ++r) {
        // Row 1 starts at column 2 so that the corner is not matched with itself.
        for (std::int32_t c = (r == 1 ? 2 : 1); c <= 18; ++c) {
            const std::int32_t at = cell(r, c);
            const std::int32_t v = cells[static_cast<std::size_t>(at)];
            if (mahjong::is_tile(v) && mahjong::kind_of(v) == kind) {
                std::swap(cells[static_cast<std::size_t>(at)], cells[static_cast<std::size_t>(fallback_cell)]);
                return;
            }
        }
    }
}

// ---- TileGameBase -------------------------------------------------------------------------------

std::int32_t TileGameBase::score() const {
    // Ten points for each tile gone from the full 144: a full board scores 0, 60 tiles left score
    // 840, and an empty board scores 1440.
    std::int32_t on_board = 0;
    for (std::int32_t v : board.cells) on_board += v > 0 ? 1 : 0;
    return (144 - on_board) * 10;
}

void TileGameBase::intro_step(const InputSnapshot& in, GameContext& ctx) {
    ++intro_counter;
    // 145 is the first value at which draw_intro shows even code 144 face up, so a click jumps
    // straight to the end of the intro.
    if (minigame::click(in)) intro_counter = 145;
    if (intro_counter > 144) {
        phase = kPlay;
        ctx.redraw = true;
    }
}

void TileGameBase::update_cursor(const InputSnapshot& in) {
    const std::int64_t x = in.pointer_x;
    const std::int64_t y = in.pointer_y;
    const std::int64_t tw = tiles.tile_width;
    const std::int64_t th = tiles.tile_height;
    cursor = -1;
    // Cell column 0 and row 0 are border, so the playing area starts one tile in from the left and
    // top. With tiles of 32 by 44, pointer (69, 181) is column 2, row 4. Pointers outside are
    // turned away before the division, which would round small negative values to 0.
    if (x < tw || x >= 19 * tw || y < th || y >= 9 * th) return;
    const std::int64_t c = x / tw + (y / th) * TileBoard::kColumns;
    if (c >= 1 && c <= 199 && board.cells[static_cast<std::size_t>(c)] > 0) cursor = static_cast<std::int32_t>(c);
}

// The strip is as wide as the hints that remain, so spent tokens stop reacting and with none left
// nothing is hit. Six hints of width 32 from x = 32 cover x from 32 to 223.
bool TileGameBase::in_hint_strip(const InputSnapshot& in) const {
    const std::int64_t dx = std::int64_t{in.pointer_x} - tiles.strip_x;
    const std::int64_t dy = std::int64_t{in.pointer_y} - tiles.strip_y;
    return dx >= 0 && dy >= 0 && dx < std::int64_t{tiles.tile_width} * tiles.hints_left && dy < tiles.tile_height;
}

void TileGameBase::hint_step(const InputSnapshot& in, GameContext& ctx) {
    // Tested before the countdown drops, so the step that reaches 0 is still redrawn. The
    // countdown does not end the phase; a click or the middle button does.
    if (hint_countdown > 0) ctx.redraw = true;
    hint_countdown = std::max(hint_countdown - 1, 0);
    if (minigame::click(in) || minigame::middle_pressed(in)) {
        cursor = -1;
        selected = -1;
        partner = -1;
        ctx.redraw = true;
        phase = kPlay;
    }
}

// Scans each column from the bottom up, so a tile's distance is the number of empty cells below
// it. With rows 8 and 6 empty, the tile in row 7 falls one cell and the one in row 5 falls two.
// Rows above first_row stay at distance 0.
void TileGameBase::set_fall_distances(std::int32_t first_row) {
    fall_distance.fill(0);
    fall_offset.fill(0);
    for (std::int32_t c = 1; c <= 18; ++c) {
        std::int32_t empty_below = 0;
        for (std::int32_t r = 8; r >= first_row; --r) {
            const auto at = static_cast<std::size_t>(TileBoard::cell(r, c));
            if (board.cells[at] <= 0)
                ++empty_below;
            else
                fall_distance[at] = empty_below;
        }
    }
}

// The sideways counterpart: a tile's distance is the number of empty cells to its left in the same
// row, so with columns 1 and 3 empty, the tile in column 2 moves one and the one in column 4 moves
// two.
void TileGameBase::set_slide_distances() {
    fall_distance.fill(0);
    fall_offset.fill(0);
    for (std::int32_t r = 1; r <= 8; ++r) {
        std::int32_t empty_left = 0;
        for (std::int32_t c = 1; c <= 18; ++c) {
            const auto at = static_cast<std::size_t>(TileBoard::cell(r, c));
            if (board.cells[at] <= 0)
                ++empty_left;
            else
                fall_distance[at] = empty_left;
        }
    }
}

// The counter grows by one a step and is added to the offset, so tiles speed up: from 0 the
// offsets run 1, 3, 6, 10. A fall of 44 pixels stands at 36 after eight steps and is capped at 44
// on the ninth. Returns true once no tile has further to go, which includes a board where nothing
// moves.
bool TileGameBase::advance_fall(std::int32_t& counter, std::int32_t first_row, bool sideways) {
    ++counter;
    const std::int64_t size = sideways ? tiles.tile_width : tiles.tile_height;
    bool arrived = true;
    for (std::int32_t r = first_row; r <= 8; ++r)
        for (std::int32_t c = 1; c <= 18; ++c) {
            const auto at = static_cast<std::size_t>(TileBoard::cell(r, c));
            if (board.cells[at] <= 0 || fall_distance[at] <= 0) continue;
            const std::int64_t full = fall_distance[at] * size;
            const std::int64_t offset = std::min<std::int64_t>(std::int64_t{fall_offset[at]} + counter, full);
            fall_offset[at] = static_cast<std::int32_t>(offset);
            if (offset < full) arrived = false;
        }
    return arrived;
}

// Builds the new layout in marks and then copies it back, so a tile is not overwritten before it
// has been moved. Whatever hint marks the array held are lost.
void TileGameBase::move_tiles(std::int32_t first_row, bool sideways) {
    marks.fill(0);
    for (std::int32_t r = first_row; r <= 8; ++r)
        for (std::int32_t c = 1; c <= 18; ++c) {
            const std::int32_t at = TileBoard::cell(r, c);
            const std::int32_t v = board.cells[static_cast<std::size_t>(at)];
            if (v <= 0) continue;
            const std::int32_t d = fall_distance[static_cast<std::size_t>(at)];
            // Distances count cells, so a slide subtracts d from the index and a fall adds d whole
            // rows: row 5 with distance 2 lands in row 7.
            marks[static_cast<std::size_t>(sideways ? at - d : at + d * TileBoard::kColumns)] = v;
        }
    for (std::int32_t r = first_row; r <= 8; ++r)
        for (std::int32_t c = 1; c <= 18; ++c) {
            const auto at = static_cast<std::size_t>(TileBoard::cell(r, c));
            board.cells[at] = marks[at];
        }
    // The tiles now sit in their new cells; a leftover offset or distance would shift them a
    // second time.
    fall_distance.fill(0);
    fall_offset.fill(0);
}

// Expects the distances to have been set for the same direction and first_row. It returns true on
// the step where the tiles arrive and the cells have been moved, so the caller can go on to its
// next phase.
bool TileGameBase::fall_step(GameContext& ctx, std::int32_t& counter, std::int32_t first_row, bool sideways) {
    ctx.redraw = true;
    if (!advance_fall(counter, first_row, sideways)) return false;
    move_tiles(first_row, sideways);
    return true;
}

// ---- drawing ------------------------------------------------------------------------------------

void TileGameBase::draw_cell(Framebuffer& fb, std::int32_t cell, std::int32_t code, std::int32_t percent, bool hover,
                             bool selected_look, std::int32_t dx, std::int32_t dy) const {
    const std::int64_t x = std::int64_t{cell % TileBoard::kColumns} * tiles.tile_width + dx;
    const std::int64_t y = std::int64_t{cell / TileBoard::kColumns} * tiles.tile_height + dy;
    mahjong::draw_tile(tiles, fb, minigame::to_coord(x), minigame::to_coord(y), code, percent, hover, selected_look);
}

// Returns true when the caller still has tiles to draw. A cleared board is left as bare
// background, and a failed one gets its tiles faintly at 40 percent; neither shows the hint strip.
bool TileGameBase::draw_board(Framebuffer& fb) const {
    fb.fill_rect(0, 0, fb.signed_width(), fb.height, kBackground);
    fb.dirty.set_full();
    if (cleared) return false;
    if (failed) {
        for (std::int32_t r = 1; r <= 8; ++r)
            for (std::int32_t c = 1; c <= 18; ++c) {
                const std::int32_t at = TileBoard::cell(r, c);
                const std::int32_t v = board.cells[static_cast<std::size_t>(at)];
                if (v > 0 || v == mahjong::kBack) draw_cell(fb, at, v, 40, false, false);
            }
        return false;
    }
    for (std::int32_t i = 0; i < tiles.hints_left; ++i)
        mahjong::draw_tile(tiles, fb, minigame::to_coord(std::int64_t{tiles.strip_x} + std::int64_t{i} * tiles.tile_width),
                           tiles.strip_y, mahjong::kHintToken, 100, false, false);
    fb.dirty.add(tiles.strip_x, tiles.strip_y,
                 minigame::to_coord(std::int64_t{tiles.hints_left} * tiles.tile_width), tiles.tile_height);
    return true;
}

// The result has the opposite sense to draw_board: true means the picture is finished, false that
// the game must draw its own phase.
bool TileGameBase::draw_shared(Framebuffer& fb) const {
    if (!draw_board(fb)) return true;
    switch (phase) {
        case kIntro:
            draw_intro(fb);
            return true;
        case kHint:
            draw_hint(fb);
            return true;
        default:
            return false;
    }
}

void TileGameBase::draw_intro(Framebuffer& fb) const {
    for (std::int32_t r = 1; r <= 8; ++r)
        for (std::int32_t c = 1; c <= 18; ++c) {
            const std::int32_t at = TileBoard::cell(r, c);
            const std::int32_t v = board.cells[static_cast<std::size_t>(at)];
            // Tiles turn up in order of their code, one more with each count: at 10, codes 1 to 9
            // show their faces and the others their backs.
            draw_cell(fb, at, v < intro_counter ? v : mahjong::kBack, 100, false, false);
        }
}

void TileGameBase::draw_play(Framebuffer& fb, bool highlights) const {
    for (std::int32_t r = 1; r <= 8; ++r)
        for (std::int32_t c = 1; c <= 18; ++c) {
            const std::int32_t at = TileBoard::cell(r, c);
            const std::int32_t v = board.cells[static_cast<std::size_t>(at)];
            // Tested first so that a tile back never takes the hover or selection look.
            if (v == mahjong::kBack)
                draw_cell(fb, at, v, 100, false, false);
            else if (v > 0)
                draw_cell(fb, at, v, 100, highlights && at == cursor,
                          highlights && (at == selected || at == partner));
        }
}

void TileGameBase::draw_hint(Framebuffer& fb) const {
    draw_play(fb, false);
    // Blinks by leaving the overlay out when the remainder is 3 or 4, two steps in five. At 0 the
    // overlay stays on until the phase ends.
    if (hint_countdown % 5 > 2) return;
    // Fades from 100 percent at the full countdown to 50 at zero; 30 left of 60 gives 75. The
    // lower limit of 1 avoids dividing by a zero length.
    const std::int32_t percent = hint_countdown * 50 / std::max(hint_length, 1) + 50;
    for (std::int32_t r = 1; r <= 8; ++r)
        for (std::int32_t c = 1; c <= 18; ++c) {
            const std::int32_t at = TileBoard::cell(r, c);
            if (board.cells[static_cast<std::size_t>(at)] <= 0 || marks[static_cast<std::size_t>(at)] != 1) continue;
            geo::blend_rect(fb, c * tiles.tile_width, r * tiles.tile_height, tiles.tile_width, tiles.tile_height, 255, 64,
                            128, percent);
        }
}

}  // namespace corvale
