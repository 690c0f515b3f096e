/*
 * Holds several small games that share one pattern: make sets up the state from the random
 * generator, step applies one input snapshot and reports a sound and whether the game is cleared,
 * and draw paints the state without changing it. Board clicks are turned into cells by one helper,
 * using the same cell sizes as the drawing. Some games repaint everything, others only what the
 * last step changed unless the framebuffer already asks for a full repaint, so those expect a draw
 * after each step. The order of random draws is part of each game's setup, and moving one changes
 * everything drawn later.
 */
#include "corvale/minigame/games/simple.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "shared.hpp"

namespace corvale {

namespace {

// Nothing is masked: a component above 255 would spill into its neighbour, so callers keep theirs
// in range.
std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return (r << 16) | (g << 8) | b; }

// The cell of an n x n board under a left click; row -1 when there was no click on the board.
struct Cell {
    std::int32_t row = -1;
    std::int32_t column = -1;
    bool valid() const { return row >= 0; }
};

// Cells are whole pixels, so a remainder at the right or bottom belongs to no cell. With a width
// of 803 and n = 8 a cell is 100 wide, and x = 801 gives column 8, which is refused. The lower
// bound of 1 avoids dividing by zero on very small screens.
Cell clicked_cell(const InputSnapshot& in, std::int32_t width, std::int32_t height, std::int32_t n) {
    if (!minigame::left_pressed(in) || in.pointer_x < 0 || in.pointer_y < 0) return {};
    const std::int32_t cw = std::max(width / n, 1);
    const std::int32_t ch = std::max(height / n, 1);
    const std::int32_t column = in.pointer_x / cw;
    const std::int32_t row = in.pointer_y / ch;
    if (column >= n || row >= n) return {};
    return {row, column};
}

// Tile i belongs at position i, so 16 means solved. The hole in a cell counts as out of place.
std::int32_t in_place_count(const std::array<std::int32_t, 16>& board) {
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < 16; ++i) n += board[static_cast<std::size_t>(i)] == i ? 1 : 0;
    return n;
}

}  // namespace

// ---- SwapPuzzle ---------------------------------------------------------------------------------

SwapPuzzle SwapPuzzle::make(GameContext& ctx) {
    SwapPuzzle g;
    for (std::int32_t i = 0; i < 16; ++i) g.board[static_cast<std::size_t>(i)] = i;
    // Starts from the solved order and swaps each position with a random one, so every tile stays
    // on the board exactly once. Separate statements for a and b fix which draw gives the column
    // and which the row.
    for (std::size_t i = 0; i < 16; ++i) {
        const std::uint32_t a = ctx.rng.below(4);
        const std::uint32_t b = ctx.rng.below(4);
        std::swap(g.board[i], g.board[4 * b + a]);
    }
    return g;
}

// A click exchanges the hand with the clicked cell, which covers picking up, putting down and
// swapping a held tile for another. Values only move between hand and board, so no tile is lost or
// doubled.
void SwapPuzzle::step(const InputSnapshot& in, GameContext& ctx) {
    // Stored even when nothing is clicked, since draw shows the held tile at the pointer.
    pointer_x = in.pointer_x;
    pointer_y = in.pointer_y;
    if (cleared) return;
    const Cell cell = clicked_cell(in, ctx.resources.screen_width, ctx.resources.screen_height, 4);
    if (!cell.valid()) return;
    const auto pos = static_cast<std::size_t>(cell.row * 4 + cell.column);
    std::swap(hand, board[pos]);
    const bool in_place = board[pos] == static_cast<std::int32_t>(pos);
    // While a tile is in the hand the board cannot be complete, so the solved test waits for an
    // empty hand. Swapping one tile for another can still earn the in-place sound.
    if (hand == kHole) {
        cleared = in_place_count(board) == 16;
        ctx.sound = cleared ? 4 : (in_place ? 1 : 0);
    } else {
        ctx.sound = in_place ? 1 : 0;
    }
}

void SwapPuzzle::draw(Framebuffer& fb) const {
    // The held tile follows the pointer and covers changing cells, so the whole screen is
    // repainted each time.
    fb.dirty.set_full();
    if (cleared) {
        clear_screen(fb);
        return;
    }
    const std::int32_t cw = std::max(fb.signed_width() / 4, 1);
    const std::int32_t ch = std::max(fb.height / 4, 1);
    for (std::int32_t pos = 0; pos < 16; ++pos) {
        const std::int32_t v = board[static_cast<std::size_t>(pos)];
        // Adding 246 modulo 256 is the same as subtracting 10, without going below zero. Tile 3
        // gets red 48 and blue 938 % 256 = 170, and tile 15 gets blue 50.
        const std::uint32_t colour =
            v == kHole ? 0x004080u
                       : rgb(static_cast<std::uint32_t>(16 * (v % 16)), 120, static_cast<std::uint32_t>((200 + 246 * v) % 256));
        fb.fill_rect((pos % 4) * cw, (pos / 4) * ch, cw, ch, colour);
    }
    // Drawn after the board so that it lies on top, centred on the pointer. The subtraction runs
    // in 64 bits and cannot overflow near the ends of the coordinate range.
    if (hand != kHole) {
        geo::blend_rect(fb, minigame::to_coord(std::int64_t{pointer_x} - cw / 2),
                        minigame::to_coord(std::int64_t{pointer_y} - ch / 2), cw, ch, 240, 200, 80, 50);
    }
}

// A solved board gives 800.
std::int32_t SwapPuzzle::score() const { return 50 * in_place_count(board); }

// ---- LightsOut ----------------------------------------------------------------------------------

LightsOut LightsOut::make(GameContext& ctx) {
    LightsOut g;
    // Builds the puzzle from real presses. A press undoes itself and the order of presses does not
    // matter, so pressing the same cells again leads back to the starting grid.
    for (int i = 0; i < 12; ++i) {
        const auto column = static_cast<std::int32_t>(ctx.rng.below(8));
        const auto row = static_cast<std::int32_t>(ctx.rng.below(8));
        g.press(row, column);
    }
    return g;
}

// Toggles the cell and its direct neighbours: five cells inside the board, four on an edge, three
// in a corner.
void LightsOut::press(std::int32_t row, std::int32_t column) {
    static constexpr std::int32_t kOffsets[5][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& o : kOffsets) {
        const std::int32_t r = row + o[0];
        const std::int32_t c = column + o[1];
        // Both coordinates are tested before the index is formed; column 8 would otherwise land in
        // column 0 of the next row.
        if (r < 0 || r >= 8 || c < 0 || c >= 8) continue;
        grid[static_cast<std::size_t>(r * 8 + c)] ^= 1;
    }
}

void LightsOut::step(const InputSnapshot& in, GameContext& ctx) {
    if (cleared) return;
    // Forgets the previous press first, so that a step without a click gives draw nothing to
    // repaint.
    last_column = -2;
    last_row = -2;
    const Cell cell = clicked_cell(in, ctx.resources.screen_width, ctx.resources.screen_height, 8);
    if (!cell.valid()) return;
    press(cell.row, cell.column);
    last_column = cell.column;
    last_row = cell.row;
    // Comparing with the first cell accepts either uniform colour, all 1 as well as all 0.
    cleared = std::all_of(grid.begin(), grid.end(), [&](std::uint8_t v) { return v == grid[0]; });
    ctx.sound = cleared ? 4 : 0;
}

void LightsOut::draw(Framebuffer& fb) const {
    if (cleared) {
        clear_screen(fb);
        return;
    }
    const std::int32_t cw = std::max(fb.signed_width() / 8, 1);
    const std::int32_t ch = std::max(fb.height / 8, 1);
    auto draw_cell = [&](std::int32_t r, std::int32_t c) {
        const std::uint32_t colour = grid[static_cast<std::size_t>(r * 8 + c)] ? 0xDC7850u : 0x3C8CD2u;
        fb.fill_rect(c * cw, r * ch, cw, ch, colour);
        fb.dirty.add(c * cw, r * ch, cw, ch);
    };
    // If the framebuffer is already marked as fully changed, every cell has to be painted;
    // otherwise the area around the last press will do.
    if (fb.dirty.is_full()) {
        for (std::int32_t r = 0; r < 8; ++r)
            for (std::int32_t c = 0; c < 8; ++c) draw_cell(r, c);
        return;
    }
    if (last_row < 0 || last_column < 0) return;  // -1 and -2 stand for "no press"
    // Paints the whole 3 x 3 block. The four diagonal cells did not change, but including them
    // keeps the loop simple, and the bounds test drops cells off the board.
    for (std::int32_t r = last_row - 1; r <= last_row + 1; ++r)
        for (std::int32_t c = last_column - 1; c <= last_column + 1; ++c)
            if (r >= 0 && r < 8 && c >= 0 && c < 8) draw_cell(r, c);
}

// Counts the more frequent colour, as either one can win. With 20 cells lit the other 44 count and
// give 440; the range is 320 for an even split to 640.
std::int32_t LightsOut::score() const {
    const auto lit = static_cast<std::int32_t>(std::count(grid.begin(), grid.end(), std::uint8_t{1}));
    return 10 * std::max(lit, 64 - lit);
}

// ---- CyclePuzzle --------------------------------------------------------------------------------

namespace {

// The first cell of a line and the direction in which its tiles move.
struct MoveLine {
    std::int32_t row0, col0, drow, dcol;
};
// The index is the move number: 0 and 1 go down, 2 and 3 up, 4 and 5 right, 6 and 7 left, on the
// two middle columns and rows. Moves 0 and 2 undo each other, as do 1 and 3, 4 and 6, 5 and 7. No
// line contains a corner cell, and no two share a first cell.
constexpr MoveLine kMoves[8] = {{0, 1, 1, 0},  {0, 2, 1, 0},  {3, 1, -1, 0}, {3, 2, -1, 0},
                                {1, 0, 0, 1},  {2, 0, 0, 1},  {1, 3, 0, -1}, {2, 3, 0, -1}};

}  // namespace

// Lists the board positions of a move from its first cell onwards; move 2 gives 13, 9, 5, 1. The
// move must be 0 to 7, as it indexes the table unchecked.
std::array<std::int32_t, 4> CyclePuzzle::line_of(std::int32_t move) {
    const MoveLine& m = kMoves[move];
    std::array<std::int32_t, 4> cells{};
    for (std::int32_t k = 0; k < 4; ++k)
        cells[static_cast<std::size_t>(k)] = (m.row0 + k * m.drow) * 4 + (m.col0 + k * m.dcol);
    return cells;
}

// Shifts the four tiles one cell along the line, and the last wraps round to the first. Tiles 4,
// 5, 6, 7 under move 4 become 7, 4, 5, 6.
void CyclePuzzle::apply_move(std::int32_t move) {
    const auto p = line_of(move);
    const std::int32_t last = board[static_cast<std::size_t>(p[3])];
    // Runs from the far end so that each tile is read before its cell is overwritten; only the
    // last one needs saving beforehand.
    for (std::size_t k = 3; k > 0; --k) board[static_cast<std::size_t>(p[k])] = board[static_cast<std::size_t>(p[k - 1])];
    board[static_cast<std::size_t>(p[0])] = last;
}

// Corner cells and the four centre cells start no line and give -1.
std::int32_t CyclePuzzle::move_at(std::int32_t row, std::int32_t column) {
    // The clicked end of a line chooses it: the first cell of each move's line.
    for (std::int32_t m = 0; m < 8; ++m)
        if (kMoves[m].row0 == row && kMoves[m].col0 == column) return m;
    return -1;
}

CyclePuzzle CyclePuzzle::make(GameContext& ctx) {
    CyclePuzzle g;
    for (std::int32_t i = 0; i < 16; ++i) g.board[static_cast<std::size_t>(i)] = i;
    // Shuffles with moves of the game itself. Each has an opposite move, so a board dealt this way
    // can be solved; a random order of tiles would not ensure that, since the corners never move.
    for (int i = 0; i < 13; ++i) g.apply_move(static_cast<std::int32_t>(ctx.rng.below(8)));
    return g;
}

void CyclePuzzle::step(const InputSnapshot& in, GameContext& ctx) {
    if (cleared) return;
    // Without this reset, a step without a move would make draw repaint the previous line again.
    last_move = -1;
    const Cell cell = clicked_cell(in, ctx.resources.screen_width, ctx.resources.screen_height, 4);
    if (!cell.valid()) return;
    const std::int32_t move = move_at(cell.row, cell.column);
    if (move < 0) {
        ctx.sound = 0;
        return;
    }
    apply_move(move);
    last_move = move;
    cleared = in_place_count(board) == 16;
    ctx.sound = cleared ? 4 : 0;
}

void CyclePuzzle::draw(Framebuffer& fb) const {
    if (cleared) {
        clear_screen(fb);
        return;
    }
    const std::int32_t cw = std::max(fb.signed_width() / 4, 1);
    const std::int32_t ch = std::max(fb.height / 4, 1);
    auto draw_cell = [&](std::int32_t pos) {
        const auto v = static_cast<std::uint32_t>(board[static_cast<std::size_t>(pos)]);
        // With tiles 0 to 15 green reaches at most 210 and blue at least 80, so the unsigned
        // arithmetic neither overflows a component nor goes below zero.
        const std::uint32_t colour = rgb((15 * v) % 256, 90 + 8 * v, 200 - 8 * v);
        fb.fill_rect((pos % 4) * cw, (pos / 4) * ch, cw, ch, colour);
        fb.dirty.add((pos % 4) * cw, (pos / 4) * ch, cw, ch);
    };
    if (fb.dirty.is_full()) {
        for (std::int32_t pos = 0; pos < 16; ++pos) draw_cell(pos);
    } else if (last_move >= 0) {
        for (std::int32_t pos : line_of(last_move)) draw_cell(pos);
    }
}

// The four corners stay in place from the start, so a board set up by make scores at least 200.
std::int32_t CyclePuzzle::score() const { return 50 * in_place_count(board); }

// ---- CardCyclePuzzle ----------------------------------------------------------------------------

CardCyclePuzzle CardCyclePuzzle::make(GameContext& ctx) {
    CardCyclePuzzle g;
    // The board takes its random draws before the card does; exchanging the two lines would give a
    // different board for the same generator state.
    g.inner = CyclePuzzle::make(ctx);
    g.card = static_cast<std::int32_t>(ctx.rng.signed_below(52));
    g.card_cell = {ctx.resources.card_width, ctx.resources.card_height};
    return g;
}

// Draws a new card on every step, with or without a click and even after the board is solved, so
// the generator moves on each time. The puzzle itself is left entirely to inner, and its cleared
// flag is copied out.
void CardCyclePuzzle::step(const InputSnapshot& in, GameContext& ctx) {
    pointer_x = in.pointer_x;
    pointer_y = in.pointer_y;
    card = static_cast<std::int32_t>(ctx.rng.signed_below(52));
    inner.step(in, ctx);
    cleared = inner.cleared;
}

void CardCyclePuzzle::draw(Framebuffer& fb) const {
    // The board goes first so that the card lies on top of it.
    inner.draw(fb);
    if (!cleared) trump::draw_card(card_cell, fb, pointer_x, pointer_y, card, 100, false, 0);
}

// ---- PiecePuzzle --------------------------------------------------------------------------------

namespace {

// Measures for a grid of eighths of the screen. A margin of one and a half cells, three cells with
// one-cell gaps and another such margin add up to 8. Launching, hit testing and drawing all build
// on these values and have to agree.
struct Units {
    std::int64_t w, h, cw, ch, hw, hh;
    Units(std::int32_t width, std::int32_t height)
        : w(width), h(height), cw(std::max(width / 8, 1)), ch(std::max(height / 8, 1)), hw(cw / 2), hh(ch / 2) {}
};

}  // namespace

// Sends a piece in from a random edge. Position and speed are drawn for both axes before the edge
// overrides one of them, so the choice of edge does not change the sequence of draws.
void PiecePuzzle::launch(Piece& piece, GameContext& ctx) {
    // A piece without a target uses up two extra outputs, which shifts every draw after it.
    if (piece.target < 0) {
        ctx.rng.next();
        ctx.rng.next();
    }
    const Units u(ctx.resources.screen_width, ctx.resources.screen_height);
    const std::uint32_t side = ctx.rng.below(4);
    std::int64_t x = u.cw;
    if (u.w + 2 * u.cw >= 2) x += ctx.rng.signed_below(u.w + 2 * u.cw);
    std::int64_t y = u.ch;
    if (u.h + 2 * u.ch >= 2) y += ctx.rng.signed_below(u.h + 2 * u.ch);
    auto speed = [&] {
        // Sign and size come from separate outputs, the sign first.
        const std::int64_t sign = (ctx.rng.next() & 1) ? 1 : -1;
        return sign * (3 + ctx.rng.signed_below(7));
    };
    std::int64_t vx = speed();
    std::int64_t vy = speed();
    // Puts the piece one cell outside the chosen edge and turns its speed on that axis inwards;
    // the position and sign on the other axis stay random.
    switch (side) {
        case 0: y = -u.ch; vy = std::abs(vy); break;
        case 1: y = u.h + u.ch; vy = -std::abs(vy); break;
        case 2: x = -u.cw; vx = std::abs(vx); break;
        default: x = u.w + u.cw; vx = -std::abs(vx); break;
    }
    piece.x = minigame::to_coord(x);
    piece.y = minigame::to_coord(y);
    piece.vx = static_cast<std::int32_t>(vx);
    piece.vy = static_cast<std::int32_t>(vy);
    piece.flying = true;
}

PiecePuzzle PiecePuzzle::make(GameContext& ctx) {
    PiecePuzzle g;
    for (std::int32_t i = 0; i < 18; ++i) {
        Piece& p = g.pieces[static_cast<std::size_t>(i)];
        // The first nine pieces fit cells 0 to 8. The other nine are decoys whose target of -1 no
        // cell number can equal.
        p.target = i < 9 ? i : -1;
        launch(p, ctx);
    }
    return g;
}

// Returns the target cell under a point, or -1 in a margin or gap. After the half-cell offset each
// period of two cells is first a gap, then a target. On 800 pixels x = 160 gives 110, past the gap
// of 100, so column 0, while x = 130 gives 80 and misses.
std::int32_t PiecePuzzle::cell_at(std::int64_t px, std::int64_t py, std::int32_t width, std::int32_t height) {
    const Units u(width, height);
    const std::int64_t qx = px - u.hw;
    const std::int64_t qy = py - u.hh;
    if (qx < 0 || qy < 0) return -1;
    if (qx % (2 * u.cw) < u.cw || qy % (2 * u.ch) < u.ch) return -1;
    const std::int64_t c = qx / (2 * u.cw);
    const std::int64_t r = qy / (2 * u.ch);
    if (c >= 3 || r >= 3) return -1;
    return static_cast<std::int32_t>(3 * r + c);
}

void PiecePuzzle::step(const InputSnapshot& in, GameContext& ctx) {
    pointer_x = in.pointer_x;
    pointer_y = in.pointer_y;
    if (cleared) return;
    const Units u(ctx.resources.screen_width, ctx.resources.screen_height);
    for (Piece& p : pieces) {
        if (!p.flying) continue;
        const std::int64_t nx = std::int64_t{p.x} + p.vx;
        const std::int64_t ny = std::int64_t{p.y} + p.vy;
        // Positions are top-left corners. A piece that drifts out beyond these margins comes back
        // from a new random edge instead of being lost.
        if (nx > u.w + u.cw || nx < -2 * u.cw || ny > u.h + u.ch || ny < -2 * u.ch) {
            launch(p, ctx);
        } else {
            p.x = static_cast<std::int32_t>(nx);
            p.y = static_cast<std::int32_t>(ny);
        }
    }
    if (!minigame::left_pressed(in)) return;
    const std::int64_t px = in.pointer_x;
    const std::int64_t py = in.pointer_y;
    if (held < 0) {
        // Searches from the last piece down because draw paints them in ascending order; where
        // pieces overlap, the one on top is taken.
        for (std::int32_t i = 17; i >= 0; --i) {
            Piece& p = pieces[static_cast<std::size_t>(i)];
            if (!p.flying) continue;
            const std::int64_t dx = px - p.x;
            const std::int64_t dy = py - p.y;
            if (dx >= 0 && dx < u.cw && dy >= 0 && dy < u.ch) {
                p.flying = false;
                held = i;
                ctx.sound = 0;
                break;
            }
        }
        // The click that picks a piece up ends here, so it cannot also put the piece down.
        return;
    }
    Piece& p = pieces[static_cast<std::size_t>(held)];
    // The hand is emptied and the piece flies on from where it was caught, whatever happens next.
    // A click on a gap or filled cell thus just lets it go, without a sound.
    held = -1;
    p.flying = true;
    const std::int32_t cell = cell_at(px, py, ctx.resources.screen_width, ctx.resources.screen_height);
    if (cell < 0 || placed[static_cast<std::size_t>(cell)]) return;
    if (cell != p.target) {
        ctx.sound = 2;
        return;
    }
    placed[static_cast<std::size_t>(cell)] = true;
    // The fitted piece becomes a decoy and is launched again, so the number of pieces stays at 18.
    p.target = -1;
    launch(p, ctx);  // burns the two outputs of a piece without a target first
    cleared = std::all_of(placed.begin(), placed.end(), [](bool b) { return b; });
    ctx.sound = cleared ? 4 : 1;
}

void PiecePuzzle::draw(Framebuffer& fb) const {
    clear_screen(fb);
    if (cleared) return;
    const Units u(fb.signed_width(), fb.height);
    const auto cw = static_cast<std::int32_t>(u.cw);
    const auto ch = static_cast<std::int32_t>(u.ch);
    for (std::int32_t k = 0; k < 9; ++k) {
        if (placed[static_cast<std::size_t>(k)]) continue;
        const std::int64_t x = u.hw + (2 * (k % 3) + 1) * u.cw;
        const std::int64_t y = u.hh + (2 * (k / 3) + 1) * u.ch;
        geo::blend_rect(fb, minigame::to_coord(x), minigame::to_coord(y), cw, ch, 32, 64, 128, 80);
    }
    // Ascending order puts later pieces on top, which the pick-up search depends on. The held
    // piece is not flying, so it appears only once, below, centred on the pointer.
    for (const Piece& p : pieces)
        if (p.flying) geo::blend_rect(fb, p.x, p.y, cw, ch, 200, 180, 100, 50);
    if (held >= 0)
        fb.fill_rect(minigame::to_coord(pointer_x - u.hw), minigame::to_coord(pointer_y - u.hh), cw, ch, 0xF0DC78);
}

std::int32_t PiecePuzzle::score() const {
    return 100 * static_cast<std::int32_t>(std::count(placed.begin(), placed.end(), true));
}

// ---- ScratchCard --------------------------------------------------------------------------------

ScratchCard ScratchCard::make(GameContext& ctx) {
    ScratchCard g;
    for (std::int32_t i = 0; i < kBrush; ++i) {
        for (std::int32_t j = 0; j < kBrush; ++j) {
            // Stretches the distance from the centre by the root of 1.5, so the weight falls from
            // about 50 in the middle. At (32, 0) d is 39 and the base weight 11; at (0, 0) d is 55
            // and the weight stays 0. Cells beyond 47 draw no random number.
            const double squared = 1.5 * ((i - 32) * (i - 32) + (j - 32) * (j - 32));
            const auto d = static_cast<std::int32_t>(std::sqrt(squared));
            std::uint8_t weight = 0;
            if (d <= 47) weight = static_cast<std::uint8_t>(50 - d + ctx.rng.signed_below(5));
            g.brush[static_cast<std::size_t>(i * kBrush + j)] = weight;
        }
    }
    // Negative sizes become 0 before the conversion to unsigned, which would otherwise turn them
    // into huge ones.
    const std::int32_t w = std::max(ctx.resources.screen_width, 0);
    const std::int32_t h = std::max(ctx.resources.screen_height, 0);
    g.canvas = Picture::blank(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    std::fill(g.canvas.pixels.begin(), g.canvas.pixels.end(), kBlank);
    return g;
}

// Blends the brush into the canvas around the pointer and remembers the clipped rectangle for
// draw. A stamp wholly outside returns early and counts neither as stamped nor in stamps.
void ScratchCard::stamp(std::int32_t px, std::int32_t py, bool erase) {
    const std::int64_t left = std::int64_t{px} - 32;
    const std::int64_t top = std::int64_t{py} - 32;
    const std::int64_t x0 = std::max<std::int64_t>(left, 0);
    const std::int64_t y0 = std::max<std::int64_t>(top, 0);
    const std::int64_t x1 = std::min<std::int64_t>(left + kBrush, canvas.width);
    const std::int64_t y1 = std::min<std::int64_t>(top + kBrush, canvas.height);
    if (x1 <= x0 || y1 <= y0) return;
    stamped = true;
    last_stamp = Rect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x1 - x0),
                      static_cast<std::int32_t>(y1 - y0)};
    ++stamps;
    const std::uint32_t colour = erase ? kBlank : kPaint;
    const std::uint32_t cr = colour >> 16, cg = (colour >> 8) & 0xFF, cb = colour & 0xFF;
    for (std::int64_t y = y0; y < y1; ++y) {
        // Brush indices count from the unclipped corner. With px = 10 left is -22, so canvas
        // column 0 uses brush column 22 and the brush stays centred on the pointer.
        const std::uint8_t* weights = &brush[static_cast<std::size_t>((y - top) * kBrush)];
        std::uint32_t* row = &canvas.pixels[static_cast<std::size_t>(y) * canvas.width];
        for (std::int64_t x = x0; x < x1; ++x) {
            const std::uint32_t m = weights[x - left];
            if (m == 0) continue;
            std::uint32_t& p = row[x];
            if (m == 255) {
                p = colour;
                continue;
            }
            // Mixes m parts of the colour with 256 - m parts of the old pixel. A component of 200
            // under a colour component of 0 with m = 64 becomes 200 * 192 / 256 = 150. The weights
            // add up to 256, so no component exceeds 255.
            const std::uint32_t r = (cr * m + ((p >> 16) & 0xFF) * (256 - m)) >> 8;
            const std::uint32_t g = (cg * m + ((p >> 8) & 0xFF) * (256 - m)) >> 8;
            const std::uint32_t b = (cb * m + (p & 0xFF) * (256 - m)) >> 8;
            p = (r << 16) | (g << 8) | b;
        }
    }
}

void ScratchCard::step(const InputSnapshot& in, GameContext&) {
    stamped = false;
    const bool erase = minigame::right_pressed(in);
    const bool left_down = (in.buttons_down & InputSnapshot::kButtonLeft) != 0;
    const bool right_down = (in.buttons_down & InputSnapshot::kButtonRight) != 0;
    // A button held without movement does not stamp again; otherwise the paint would build up on
    // one spot with each step.
    const bool moved = in.pointer_x != last_x || in.pointer_y != last_y;
    // The right button wins: if it is down during a left-button stroke, the stroke erases. The
    // branches exclude each other, so a step makes at most one stamp and a single rectangle is
    // enough for draw.
    if (left_down && moved)
        stamp(in.pointer_x, in.pointer_y, erase || right_down);
    else if (right_down && moved)
        stamp(in.pointer_x, in.pointer_y, true);
    else if (minigame::click(in))
        stamp(in.pointer_x, in.pointer_y, erase);
    // Updated after the comparison above, and on every step, so that movement is measured from one
    // step to the next.
    last_x = in.pointer_x;
    last_y = in.pointer_y;
}

void ScratchCard::draw(Framebuffer& fb) const {
    if (canvas.width == 0 || canvas.height == 0) return;
    // Without a new stamp the whole canvas is copied as well; the small copy below is only for a
    // frame that already shows everything but the last stamp.
    if (fb.dirty.is_full() || !stamped) {
        blitter::copy(fb, 0, 0, 0, 0, static_cast<std::int32_t>(canvas.width), static_cast<std::int32_t>(canvas.height),
                      blitter::pixels_of(canvas), canvas.width);
        fb.dirty.set_full();
        return;
    }
    blitter::copy(fb, last_stamp.x, last_stamp.y, last_stamp.x, last_stamp.y, last_stamp.width, last_stamp.height,
                  blitter::pixels_of(canvas), canvas.width);
    fb.dirty.add(last_stamp.x, last_stamp.y, last_stamp.width, last_stamp.height);
}

}  // namespace corvale
