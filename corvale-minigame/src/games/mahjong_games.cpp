/*
 * Runs two pair-clearing tile games on the same kind of board. One accepts matching tiles joined
 * through empty cells with at most two corners; the other accepts matching tiles at the ends of an
 * unbroken line and clears what lies between them too. In both, the shared step of the base class
 * gets the input first and reaches the game through callbacks that judge a pair and start its own
 * phases. The game's step then advances those phases by counters, and draw paints from the same
 * counters. The static pair rules also serve dealing and the test for remaining moves, so changing
 * one affects all three uses.
 */
#include "corvale/minigame/games/mahjong_games.hpp"

#include <algorithm>
#include <cstdlib>

#include "corvale/gfx/framebuffer.hpp"

namespace corvale {

namespace {

// Returns -1, 0 or 1, which lets line_between turn a distance into a step of one cell.
std::int32_t sign(std::int32_t v) { return (v > 0) - (v < 0); }

// Negative values count as empty too, not just 0. The row and column must lie on the board, as
// nothing is checked here.
bool empty_cell(const TileBoard::Cells& cells, std::int32_t row, std::int32_t column) {
    return cells[static_cast<std::size_t>(TileBoard::cell(row, column))] <= 0;
}

// Every cell of the column strictly between rows r0 and r1 is empty.
bool column_clear_between(const TileBoard::Cells& cells, std::int32_t column, std::int32_t r0, std::int32_t r1) {
    // The bounds leave out both ends because the tiles or corners stand there. Neighbouring rows
    // give an empty loop and so count as clear.
    for (std::int32_t r = std::min(r0, r1) + 1; r < std::max(r0, r1); ++r)
        if (!empty_cell(cells, r, column)) return false;
    return true;
}

// Every cell of the row strictly between columns c0 and c1 is empty.
bool row_clear_between(const TileBoard::Cells& cells, std::int32_t row, std::int32_t c0, std::int32_t c1) {
    // min and max make the order of the ends irrelevant: columns 6 and 3 test 4 and 5.
    for (std::int32_t c = std::min(c0, c1) + 1; c < std::max(c0, c1); ++c)
        if (!empty_cell(cells, row, c)) return false;
    return true;
}

// The board as rows and columns, or transposed (columns read as rows), so that one search finds
// both kinds of two-corner path.
struct BoardView {
    const TileBoard::Cells& cells;
    bool transposed;

    // In a transposed view the caller's row is a board column, so swapping the arguments is enough
    // and no cell is copied.
    bool empty(std::int32_t row, std::int32_t column) const {
        return transposed ? empty_cell(cells, column, row) : empty_cell(cells, row, column);
    }
    bool row_clear(std::int32_t row, std::int32_t c0, std::int32_t c1) const {
        return transposed ? column_clear_between(cells, row, c0, c1) : row_clear_between(cells, row, c0, c1);
    }
    bool column_clear(std::int32_t column, std::int32_t r0, std::int32_t r1) const {
        return transposed ? row_clear_between(cells, column, r0, r1) : column_clear_between(cells, column, r0, r1);
    }
};

// The first of the view's `columns` x through which tiles (ra, ca) and (rb, cb), in different rows,
// join: along row ra to the corner (ra, x), along column x to (rb, x), along row rb.
std::optional<std::int32_t> two_corner_column(const BoardView& view, std::int32_t columns, std::int32_t ra,
                                              std::int32_t ca, std::int32_t rb, std::int32_t cb) {
    // The scan takes the lowest x that works, not the shortest path. It starts at 0, outside the
    // play columns 1 to 18, so a path may run round the edge of the tiles.
    for (std::int32_t x = 0; x < columns; ++x) {
        // In a tile's own column one corner would fall on the tile itself, which leaves at most
        // one real corner; find_path has tried those paths before.
        if (x == ca || x == cb) continue;
        // The clear tests leave out their end points, so both corners need an empty test of their
        // own.
        if (view.empty(ra, x) && view.empty(rb, x) && view.row_clear(ra, ca, x) && view.row_clear(rb, cb, x) &&
            view.column_clear(x, ra, rb))
            return x;
    }
    return std::nullopt;
}

// The cells from a to b along their row, column or diagonal: a step between neighbours and how
// many there are, both ends included.
struct Line {
    std::int32_t step, count;
};
// Meaningful only for cells in one row, one column or on a true diagonal; can_remove checks that
// before it walks the line. From column 3 to column 6 of one row the step is 1 and the count 4; to
// the neighbour down and left the step is kColumns - 1 and the count 2.
Line line_between(std::int32_t a, std::int32_t b) {
    const std::int32_t ra = a / TileBoard::kColumns, ca = a % TileBoard::kColumns;
    const std::int32_t rb = b / TileBoard::kColumns, cb = b % TileBoard::kColumns;
    // On a diagonal the row and column distances are equal, so the column distance serves unless
    // it is 0.
    return {sign(cb - ca) + sign(rb - ra) * TileBoard::kColumns, (ca != cb ? std::abs(cb - ca) : std::abs(rb - ra)) + 1};
}

// fn(cell) for the play area's cells from first_row down, row by row.
template <class Fn>
void each_play_cell(std::int32_t first_row, Fn&& fn) {
    // Row 8 is the lowest play row. Row 0 is visited only when the caller asks for it, as the drop
    // phase does for tiles that have just come in.
    for (std::int32_t r = first_row; r <= 8; ++r)
        for (std::int32_t c = 1; c <= 18; ++c) fn(TileBoard::cell(r, c));
}

// A new game with its tiles loaded and a board dealt so that pair(cells, a, b) holds for some pair.
template <class Game, class Pair>
Game dealt(GameContext& ctx, Pair pair) {
    Game g;
    g.tiles = TileSet::make(ctx.resources);
    // The rule is called while the deal is running and reads g.board.cells by reference, so it
    // sees the tiles as they stand at that moment.
    g.board.deal(
        ctx.rng, [&](std::int32_t a, std::int32_t b) { return pair(g.board.cells, a, b); }, Game::kBoardFallback);
    ctx.redraw = true;
    return g;
}

}  // namespace

// ---- TileConnectGame ----------------------------------------------------------------------------

std::optional<TileConnectGame::Path> TileConnectGame::find_path(const TileBoard::Cells& cells, std::int32_t a,
                                                                std::int32_t b) {
    // The range test has to come before the cells are read. A tile paired with itself would match
    // and find a clear path of no length, so it is refused here.
    if (a == b || a < 0 || b < 0 || a >= TileBoard::kCells || b >= TileBoard::kCells) return std::nullopt;
    if (!mahjong::matches(cells[static_cast<std::size_t>(a)], cells[static_cast<std::size_t>(b)])) return std::nullopt;
    const std::int32_t ra = a / TileBoard::kColumns, ca = a % TileBoard::kColumns;
    const std::int32_t rb = b / TileBoard::kColumns, cb = b % TileBoard::kColumns;
    Path path;
    // Straight joins come first, which lets neighbours through with nothing between them. The path
    // goes back with its default turns and corners.
    if (ca == cb && column_clear_between(cells, ca, ra, rb)) return path;
    if (ra == rb && row_clear_between(cells, ra, ca, cb)) return path;

    // One corner. A corner on a or b is a tile, never empty, so tiles in one line find none here.
    path.turns = 1;
    // Leave a along its column, turn at (rb, ca) and reach b along its row. The corner needs its
    // own empty test, as both clear tests skip their ends.
    if (empty_cell(cells, rb, ca) && column_clear_between(cells, ca, ra, rb) && row_clear_between(cells, rb, ca, cb)) {
        path.corner1_column = ca;
        path.corner1_row = rb;
        return path;
    }
    // The other corner of the same rectangle: along row ra first, then down or up column cb.
    if (empty_cell(cells, ra, cb) && row_clear_between(cells, ra, ca, cb) && column_clear_between(cells, cb, ra, rb)) {
        path.corner1_column = cb;
        path.corner1_row = ra;
        return path;
    }

    // Two corners joined by a vertical middle segment. Tiles in one row have no vertical segment to
    // take (the rows give it no direction); they are joined through another row below.
    path.turns = 2;
    if (ra != rb) {
        // The untransposed search yields a column, so both corners share it and lie in the tiles'
        // own rows.
        if (const auto x = two_corner_column({cells, false}, TileBoard::kColumns, ra, ca, rb, cb)) {
            path.corner1_column = *x;
            path.corner1_row = ra;
            path.corner2_column = *x;
            path.corner2_row = rb;
            return path;
        }
    }
    // Two corners joined by a horizontal middle segment; likewise none for tiles in one column.
    if (ca != cb) {
        // Rows and columns are swapped in the arguments to suit the transposed view, and the scan
        // runs over kRows. The result is therefore a board row shared by both corners.
        if (const auto y = two_corner_column({cells, true}, TileBoard::kRows, ca, ra, cb, rb)) {
            path.corner1_column = ca;
            path.corner1_row = *y;
            path.corner2_column = cb;
            path.corner2_row = *y;
            return path;
        }
    }
    return std::nullopt;
}

// Keeps the path for the kPath phase when the pair is joined; a refused pair leaves the earlier
// path as it was. Searches that only ask whether a move exists call find_path instead, which
// stores nothing.
bool TileConnectGame::can_connect(std::int32_t a, std::int32_t b) {
    const auto found = find_path(board.cells, a, b);
    if (found) path = *found;
    return found.has_value();
}

TileConnectGame TileConnectGame::make(GameContext& ctx) {
    return dealt<TileConnectGame>(ctx, [](const TileBoard::Cells& cells, std::int32_t a, std::int32_t b) {
        return find_path(cells, a, b).has_value();
    });
}

// Hands the base class this game's rule. It uses find_path rather than can_connect so that looking
// through pairs does not overwrite the stored path.
void TileConnectGame::resume_or_fail(GameContext& ctx) {
    TileGameBase::resume_or_fail(
        ctx, [&](std::int32_t a, std::int32_t b) { return find_path(board.cells, a, b).has_value(); });
}

// Ends the path phase. The tile value is saved first because the flower test needs it after both
// cells have been overwritten with kBack.
void TileConnectGame::remove_pair(GameContext& ctx) {
    const std::int32_t removed = board.cells[static_cast<std::size_t>(selected)];
    board.cells[static_cast<std::size_t>(selected)] = mahjong::kBack;
    board.cells[static_cast<std::size_t>(partner)] = mahjong::kBack;
    // Tested before the flower case, so a last pair of flowers finishes the game at once instead
    // of waiting and falling.
    if (board.is_empty()) {
        ctx.sound = 4;
        cleared = true;
        return;
    }
    // Only a flower pair makes the remaining tiles fall; after another pair the board stays where
    // it is and play resumes directly.
    if (mahjong::is_flower(removed)) {
        flower_wait = flower_wait_length;
        phase = kFlowerWait;
        return;
    }
    resume_or_fail(ctx);
}

// A joined pair goes through kPath and then either straight back to play or, for flowers, through
// kFlowerWait and kFalling. The callback resets both path counters, since they still hold the
// values of the previous pair.
void TileConnectGame::step(const InputSnapshot& in, GameContext& ctx) {
    const bool shared = shared_step(
        in, ctx, [&](std::int32_t a, std::int32_t b) { return can_connect(a, b); },
        [&](GameContext&) {
            phase = kPath;
            path_step = 0;
            path_frame = 0;
        });
    if (shared) return;
    switch (phase) {
        case kPath:
            // Each segment lasts path_segment_frames + 1 steps, and a path has turns + 1 segments.
            // With 10 frames and two corners, the pair goes on the 33rd step.
            if (++path_frame > path_segment_frames) {
                if (++path_step > path.turns) {
                    remove_pair(ctx);
                    return;
                }
                path_frame = 0;
            }
            // A click skips the rest of the path. The return above keeps a click on the very last
            // step from removing the pair twice.
            if (minigame::click(in)) remove_pair(ctx);
            return;
        case kFlowerWait:
            // A click ends the wait in this same step, as 0 falls through to the code below.
            flower_wait = minigame::click(in) ? 0 : flower_wait - 1;
            if (flower_wait > 0) return;
            // The backs become real gaps before the fall distances are set, so that the tiles
            // above can fall into them.
            each_play_cell(1, [&](std::int32_t at) {
                std::int32_t& v = board.cells[static_cast<std::size_t>(at)];
                if (v == mahjong::kBack) v = 0;
            });
            set_fall_distances(1);
            fall_counter = 0;
            phase = kFalling;
            return;
        case kFalling:
            // The phase lasts until fall_step returns true; only then are the remaining moves
            // looked for, on the settled board.
            if (fall_step(ctx, fall_counter, 1, false)) resume_or_fail(ctx);
            return;
        default:
            return;
    }
}

void TileConnectGame::draw(Framebuffer& fb) const {
    if (draw_shared(fb)) return;
    switch (phase) {
        case kPath: {
            draw_play(fb, true);
            struct At {
                std::int64_t column, row;
            };
            // Two tiles and up to two corners make four points at most, in the order in which the
            // path runs.
            std::array<At, 4> points{};
            std::size_t n = 0;
            points[n++] = {selected % TileBoard::kColumns, selected / TileBoard::kColumns};
            if (path.turns >= 1) points[n++] = {path.corner1_column, path.corner1_row};
            if (path.turns >= 2) points[n++] = {path.corner2_column, path.corner2_row};
            points[n++] = {partner % TileBoard::kColumns, partner / TileBoard::kColumns};
            const std::int64_t tw = tiles.tile_width, th = tiles.tile_height;
            // Index of the last segment to draw. n - 2 equals the number of turns, so points[i +
            // 1] stays within the points filled in.
            const std::uint64_t last = std::min<std::uint64_t>({path_step, 2, n - 2});
            for (std::uint64_t i = 0; i <= last; ++i) {
                // Finished segments are drawn in full and the current one in ten-thousandths.
                // Frame 3 of 10 gives 3000, which for a segment of 5 columns of 40 pixels is 60
                // pixels.
                const std::int64_t p =
                    i == path_step ? std::int64_t{path_frame} * 10000 / std::max(path_segment_frames, 1) : 10000;
                const At from = points[i], to = points[i + 1];
                const std::int64_t x0 = tw / 2 + tw * from.column;
                const std::int64_t y0 = th / 2 + th * from.row;
                const std::int64_t dx = tw * p * (to.column - from.column) / 10000;
                const std::int64_t dy = th * p * (to.row - from.row) / 10000;
                // dx and dy are negative for paths running left or up, so the smaller end is the
                // rectangle's corner. Four pixels on every side make a bar 9 thick whose segments
                // overlap at the corners.
                const auto x = minigame::to_coord(std::min(x0, x0 + dx) - 4);
                const auto y = minigame::to_coord(std::min(y0, y0 + dy) - 4);
                const auto w = minigame::to_coord(std::llabs(dx) + 9);
                const auto h = minigame::to_coord(std::llabs(dy) + 9);
                fb.fill_rect(x, y, w, h, 0x40FF80);
                fb.dirty.add(x, y, w, h);
            }
            return;
        }
        case kFlowerWait: {
            // Fades the removed pair with the time left: 15 of 60 steps gives 25 percent. The
            // lower bound keeps it at 1 or more, and max avoids dividing by zero.
            const std::int32_t percent =
                std::clamp(flower_wait * 100 / std::max(flower_wait_length, 1), 1, 100);
            each_play_cell(1, [&](std::int32_t at) {
                const std::int32_t v = board.cells[static_cast<std::size_t>(at)];
                if (v == mahjong::kBack)
                    draw_cell(fb, at, v, percent, false, false);
                else if (v > 0)
                    draw_cell(fb, at, v, 100, false, false);
            });
            return;
        }
        case kFalling:
            each_play_cell(1, [&](std::int32_t at) {
                const std::int32_t v = board.cells[static_cast<std::size_t>(at)];
                if (v > 0) draw_cell(fb, at, v, 100, false, false, 0, fall_offset[static_cast<std::size_t>(at)]);
            });
            return;
        default:
            draw_play(fb, true);
            return;
    }
}

// ---- TileLineGame -------------------------------------------------------------------------------

bool TileLineGame::can_remove(const TileBoard::Cells& cells, std::int32_t a, std::int32_t b) {
    if (a == b || a < 0 || b < 0 || a >= TileBoard::kCells || b >= TileBoard::kCells) return false;
    if (!mahjong::matches(cells[static_cast<std::size_t>(a)], cells[static_cast<std::size_t>(b)])) return false;
    const std::int32_t ra = a / TileBoard::kColumns, ca = a % TileBoard::kColumns;
    const std::int32_t rb = b / TileBoard::kColumns, cb = b % TileBoard::kColumns;
    // Tiles in different rows and columns pass only as direct diagonal neighbours, so longer
    // diagonals are refused.
    if (ra != rb && ca != cb && (std::abs(ca - cb) > 1 || std::abs(ra - rb) > 1)) return false;
    const Line line = line_between(a, b);
    // Walks both ends and everything between, and one empty cell breaks the line. This is the
    // reverse of the connect game, where the cells between must be empty.
    for (std::int32_t i = 0, at = a; i < line.count; ++i, at += line.step)
        if (cells[static_cast<std::size_t>(at)] <= 0) return false;
    return true;
}

TileLineGame TileLineGame::make(GameContext& ctx) {
    return dealt<TileLineGame>(ctx, [](const TileBoard::Cells& cells, std::int32_t a, std::int32_t b) {
        return can_remove(cells, a, b);
    });
}

// Marks the line from selected to partner and records its tiles. The board itself stays unchanged
// until the wait is over, so the tiles can still be drawn fading.
void TileLineGame::accept_line() {
    line_wait = line_wait_length;
    // Marks left from an earlier line would otherwise clear tiles that have since moved into those
    // cells.
    marks.fill(0);
    const Line line = line_between(selected, partner);
    cleared_line_count = 0;
    for (std::int32_t i = 0, at = selected; i < line.count; ++i, at += line.step) {
        marks[static_cast<std::size_t>(at)] = 1;
        // The partner's cell is marked but not recorded, so the matching pair enters the list
        // once. A line of four tiles records three; tiles beyond kLineCapacity are cleared without
        // being recorded.
        if (i < line.count - 1 && cleared_line_count < kLineCapacity)
            cleared_line[cleared_line_count++] = board.cells[static_cast<std::size_t>(at)];
    }
    phase = kLineWait;
}

// Finds kinds of which a single tile is left in play and takes one tile of that kind from the line
// just cleared. If the line held B and C while one B and two C remain, only B enters the stock.
// Returns false when there is nothing to bring back.
bool TileLineGame::rescue_tiles() {
    std::array<std::int32_t, mahjong::kKinds> count{};
    each_play_cell(1, [&](std::int32_t at) {
        const std::int32_t v = board.cells[static_cast<std::size_t>(at)];
        if (mahjong::is_tile(v)) ++count[static_cast<std::size_t>(mahjong::kind_of(v))];
    });
    drop_stock_count = 0;
    for (std::int32_t kind = 0; kind < mahjong::kKinds; ++kind) {
        if (count[static_cast<std::size_t>(kind)] != 1) continue;
        for (std::uint64_t i = 0; i < cleared_line_count; ++i) {
            const std::int32_t v = cleared_line[i];
            if (!mahjong::is_tile(v) || mahjong::kind_of(v) != kind) continue;
            if (drop_stock_count < drop_stock.size()) drop_stock[drop_stock_count++] = v;
            // One tile per kind is enough: it turns the single tile on the board into a pair.
            break;
        }
    }
    return drop_stock_count > 0;
}

// Puts stocked tiles into row 0, above the play area, from where they fall. Step calls it again
// after each fall while some are left.
void TileLineGame::drop_in(MinigameRng& rng) {
    std::uint64_t placed = 0;
    for (; placed < drop_stock_count; ++placed) {
        std::int32_t column = static_cast<std::int32_t>(rng.below(18)) + 1;
        bool found = false;
        for (std::int32_t tries = 0; tries < 18; ++tries) {
            // Row 1 must be free as well, otherwise the tile would have nowhere to fall and stay
            // outside the play area.
            if (board.cells[static_cast<std::size_t>(TileBoard::cell(0, column))] == 0 &&
                board.cells[static_cast<std::size_t>(TileBoard::cell(1, column))] == 0) {
                board.cells[static_cast<std::size_t>(TileBoard::cell(0, column))] = drop_stock[placed];
                found = true;
                break;
            }
            // Goes on to the next column and from 18 back to 1, so 18 tries look at every play
            // column once.
            column = column % 18 + 1;
        }
        // No later tile would find room either: they wait for the next drop.
        if (!found) break;
    }
    // Moves the tiles not yet placed to the front, since the next drop starts reading at index 0.
    std::copy(drop_stock.begin() + static_cast<std::ptrdiff_t>(placed),
              drop_stock.begin() + static_cast<std::ptrdiff_t>(drop_stock_count), drop_stock.begin());
    drop_stock_count -= placed;
    drop_counter = 0;
    // The distances count from row 0 here, because that is where the new tiles stand.
    set_fall_distances(0);
}

void TileLineGame::resume_or_fail(GameContext& ctx) {
    // Every phase that comes here has already asked for a redraw; the shared routine's adds nothing.
    TileGameBase::resume_or_fail(ctx, [&](std::int32_t a, std::int32_t b) { return can_remove(board.cells, a, b); });
}

// Called once the board has settled after a line. Tiles to bring back come first, so remaining
// moves are judged only after they have landed.
void TileLineGame::rescue(GameContext& ctx) {
    if (rescue_tiles()) {
        phase = kDropping;
        drop_in(ctx.rng);
    } else {
        resume_or_fail(ctx);
    }
}

void TileLineGame::step(const InputSnapshot& in, GameContext& ctx) {
    const bool shared = shared_step(
        in, ctx, [&](std::int32_t a, std::int32_t b) { return can_remove(board.cells, a, b); },
        [&](GameContext&) { accept_line(); });
    if (shared) return;
    switch (phase) {
        case kLineWait:
            line_wait = minigame::click(in) ? 0 : line_wait - 1;
            if (line_wait > 0) return;
            // The marked cells are emptied first; the distances and the test for an empty board
            // both depend on it.
            each_play_cell(1, [&](std::int32_t cell) {
                const auto at = static_cast<std::size_t>(cell);
                if (marks[at]) board.cells[at] = 0;
            });
            set_fall_distances(1);
            if (board.is_empty()) {
                ctx.sound = 4;
                cleared = true;
                return;
            }
            fall_counter = 0;
            phase = kFalling;
            return;
        case kFalling:
            if (!fall_step(ctx, fall_counter, 1, false)) return;
            // Looks for a gap in the bottom row with a tile directly to its right. With columns 5
            // and 6 empty and a tile in 7, column 6 finds it; empty columns at the right end alone
            // start no slide.
            for (std::int32_t c = 1; c <= 17; ++c) {
                if (board.cells[static_cast<std::size_t>(TileBoard::cell(8, c))] == 0 &&
                    board.cells[static_cast<std::size_t>(TileBoard::cell(8, c + 1))] > 0) {
                    set_slide_distances();
                    fall_counter = 0;
                    phase = kSliding;
                    return;
                }
            }
            rescue(ctx);
            return;
        case kSliding:
            if (fall_step(ctx, fall_counter, 1, true)) rescue(ctx);
            return;
        case kDropping:
            if (!fall_step(ctx, drop_counter, 0, false)) return;
            // The phase stays kDropping until the stock is used up, one batch after another.
            if (drop_stock_count > 0)
                drop_in(ctx.rng);
            else
                resume_or_fail(ctx);
            return;
        default:
            return;
    }
}

void TileLineGame::draw(Framebuffer& fb) const {
    if (draw_shared(fb)) return;
    // Passes on the occupied cells only, so the phases below differ just in first row, opacity and
    // offset.
    auto tiles_of_rows = [&](std::int32_t first_row, auto&& each) {
        each_play_cell(first_row, [&](std::int32_t at) {
            const std::int32_t v = board.cells[static_cast<std::size_t>(at)];
            if (v > 0) each(at, v);
        });
    };
    switch (phase) {
        case kLineWait: {
            const std::int32_t percent = std::clamp(line_wait * 100 / std::max(line_wait_length, 1), 1, 100);
            tiles_of_rows(1, [&](std::int32_t at, std::int32_t v) {
                draw_cell(fb, at, v, marks[static_cast<std::size_t>(at)] ? percent : 100, false, false);
            });
            return;
        }
        case kFalling:
            tiles_of_rows(1, [&](std::int32_t at, std::int32_t v) {
                draw_cell(fb, at, v, 100, false, false, 0, fall_offset[static_cast<std::size_t>(at)]);
            });
            return;
        case kSliding:
            tiles_of_rows(1, [&](std::int32_t at, std::int32_t v) {
                // The same offsets serve both directions: they go to y for falling and here,
                // negated, to x, as the tiles move left into the gap.
                draw_cell(fb, at, v, 100, false, false, -fall_offset[static_cast<std::size_t>(at)], 0);
            });
            return;
        case kDropping:
            // Starts at row 0, unlike the other phases, so that incoming tiles show before they
            // reach the play area.
            tiles_of_rows(0, [&](std::int32_t at, std::int32_t v) {
                draw_cell(fb, at, v, 100, false, false, 0, fall_offset[static_cast<std::size_t>(at)]);
            });
            return;
        default:
            draw_play(fb, true);
            return;
    }
}

}  // namespace corvale
