/*
 * Runs three solitaire card games on a shared set of small helpers for hit testing, card movement
 * and win or loss. For each game, make shuffles and deals, step advances a small phase machine by
 * one tick of input, draw paints the current phase, and score counts the cards cleared so far. A
 * click in the play phase records what was chosen, resets a timer and switches phase. The piles
 * are mostly updated when that timer's tick reports the end, so draw can still find the moving
 * cards in their old places. Once cleared or failed is set, step does nothing more, and draw tests
 * both flags before it looks at the phase.
 */
#include "corvale/minigame/games/trump_games.hpp"

#include <algorithm>

#include "corvale/gfx/framebuffer.hpp"
#include "shared.hpp"

namespace corvale {

namespace {

// 0 <= x - left < width and 0 <= y - top < height, in 64 bits so that any pointer position works.
bool inside(std::int64_t x, std::int64_t y, CardPosition at, const trump::CardCell& cell) {
    // The coordinates are widened before the subtraction, so a far-off pointer gives a large
    // difference rather than an overflow. The right and bottom edges are exclusive: a card 72 wide
    // at x 10 covers 10 to 81.
    const std::int64_t dx = x - at.x;
    const std::int64_t dy = y - at.y;
    return dx >= 0 && dx < cell.width && dy >= 0 && dy < cell.height;
}

// from + (to - from) * s / n per coordinate, truncating.
CardPosition between(CardPosition from, CardPosition to, std::int64_t s, std::int64_t n) {
    // The product is formed in 64 bits and divided last, so s == n lands exactly on the target.
    // Going from 100 to 40 with s 1 and n 7 gives 100 + (-60 / 7) = 92. n must not be zero;
    // callers pass either the constant 10 or a length held to at least 1.
    return {static_cast<std::int32_t>(from.x + (std::int64_t{to.x} - from.x) * s / n),
            static_cast<std::int32_t>(from.y + (std::int64_t{to.y} - from.y) * s / n)};
}

// The stock's place: face down while cards are left in it.
std::int32_t stock_face(std::uint64_t stock_count) { return stock_count > 0 ? trump::kBack : trump::kEmpty; }

// A patience ends won once its last card is off the table, lost when no move is left.
template <class Game>
void win(Game& g, GameContext& ctx) {
    g.cleared = true;
    ctx.sound = 4;
}
template <class Game>
void lose(Game& g, GameContext& ctx) {
    // The phase is left as it was, because step and draw both check failed before they switch on
    // the phase.
    g.failed = true;
    ctx.sound = 5;
}

// The chosen pair (or lone card) fades out over the removal phase.
template <class Game>
void start_removal(Game& g, GameContext& ctx) {
    // The caller has to record which cards go before calling this, since draw starts fading them
    // and step later empties their places from that record.
    ctx.sound = 1;
    g.removal.counter = 0;
    g.phase = Game::kRemoving;
}

// The defaults draw a plain opaque card. Callers pass mark 1 for the chosen card and mark 2 for a
// stock that is empty with no redeal left.
void card(const trump::CardCell& cell, Framebuffer& fb, CardPosition at, std::int32_t code, std::int32_t alpha = 100,
          bool highlight = false, std::int32_t mark = 0) {
    trump::draw_card(cell, fb, at.x, at.y, code, alpha, highlight, mark);
}

}  // namespace

// ---- PairPatience -------------------------------------------------------------------------------

PairPatience PairPatience::make(GameContext& ctx) {
    PairPatience g;
    const auto deck = trump::shuffled_deck(52, ctx.rng);
    // The grid takes deck[51] down to deck[28] and the stock takes deck[0] to deck[27], so no card
    // is used twice. deal pops the stock from its high end and therefore goes on with deck[27].
    for (std::size_t k = 0; k < 24; ++k) g.grid[k] = deck[51 - k];
    for (std::size_t k = 0; k < 28; ++k) g.stock[k] = deck[k];
    g.stock_count = 28;
    g.targets.fill(-1);
    g.card_cell = {ctx.resources.card_width, ctx.resources.card_height};
    return g;
}

// Looks for two cards of equal rank that touch sideways, vertically or diagonally. b starts after
// a, so a card is not compared with itself and a pair is tested once. Cells 5 and 6 have
// consecutive indexes but lie five columns apart, which is why rows and columns are compared
// instead of indexes.
bool PairPatience::pair_exists() const {
    for (std::int32_t a = 0; a < 24; ++a) {
        if (grid[static_cast<std::size_t>(a)] < 0) continue;
        const std::int32_t ra = a / 6, ca = a % 6;
        for (std::int32_t b = a + 1; b < 24; ++b) {
            if (grid[static_cast<std::size_t>(b)] < 0) continue;
            const std::int32_t rb = b / 6, cb = b % 6;
            if (std::abs(ra - rb) <= 1 && std::abs(ca - cb) <= 1 &&
                trump::rank(grid[static_cast<std::size_t>(a)]) == trump::rank(grid[static_cast<std::size_t>(b)]))
                return true;
        }
    }
    return false;
}

// A gap is an empty cell directly followed by an occupied one in reading order, across row ends
// too. Empty cells after the last card do not count, so a result of false means that the cards
// fill the cells from 0 without a hole.
bool PairPatience::gap_exists() const {
    for (std::size_t k = 0; k + 1 < 24; ++k)
        if (grid[k] < 0 && grid[k + 1] >= 0) return true;
    return false;
}

// Fills the empty cells in reading order until the stock runs out. It must run on a grid without
// gaps: draw takes cells 0 to kept - 1 as the cards that were already there and the next dealt
// cells as the new ones. Both callers make sure of this, play by testing gap_exists first and step
// by closing up first.
void PairPatience::deal() {
    kept = 0;
    dealt = 0;
    for (std::int32_t& cell : grid) {
        if (cell >= 0) {
            ++kept;
        } else if (stock_count > 0) {
            cell = stock[--stock_count];
            ++dealt;
        }
    }
    dealing.counter = 0;
    // The new cards leave the stock one tick apart, and draw gives each of them length - dealt =
    // 15 ticks of travel. With 4 cards the length is 19, and the last one leaves at tick 3 and
    // arrives at tick 18.
    dealing.length = dealt + 15;
    phase = kDealing;
}

// Decides after a finished move whether the game goes on. The game is lost when there is no
// matching pair, no gap to close and no deal to make. Clearing selected and second matters because
// the cells they point to may now be empty or hold other cards.
void PairPatience::continue_or_fail(GameContext& ctx) {
    if (pair_exists() || gap_exists() || can_deal()) {
        selected = -1;
        second = -1;
        phase = kPlay;
    } else {
        lose(*this, ctx);
    }
}

void PairPatience::play(const InputSnapshot& in, GameContext& ctx) {
    hover = -1;
    const std::int64_t px = in.pointer_x;
    const std::int64_t py = in.pointer_y;
    if (inside(px, py, kStock, card_cell)) {
        // The stock reacts only when a click on it would do something, so an idle stock is neither
        // highlighted nor clickable.
        if (gap_exists() || can_deal()) hover = kStockPlace;
    } else {
        const std::int64_t rx = px - 4;
        const std::int64_t ry = py - 2;
        // The signs are tested before the divisions because integer division truncates towards
        // zero, which would put a slightly negative offset in column or row 0. The remainder tests
        // reject the space between cards. Pointer (217, 170) gives rx 213 and ry 168, so column 2,
        // row 1 and cell 8, provided the card is wider than 13 and taller than 18.
        if (rx >= 0 && ry >= 0 && rx / 100 <= 5 && ry / 150 <= 3 && rx % 100 < card_cell.width &&
            ry % 150 < card_cell.height) {
            const auto cell = static_cast<std::int32_t>(6 * (ry / 150) + rx / 100);
            if (grid[static_cast<std::size_t>(cell)] >= 0) hover = cell;
        }
    }
    // A right press drops the choice and ends the tick, so a left press arriving in the same tick
    // is ignored.
    if (minigame::right_pressed(in) && selected >= 0) {
        selected = -1;
        hover = -1;
        return;
    }
    if (hover < 0 || !minigame::left_pressed(in)) return;
    if (hover == kStockPlace) {
        ctx.sound = 0;
        selected = -1;
        if (gap_exists()) {
            std::int32_t next = 0;
            // Occupied cells are numbered in reading order, which keeps the order of the cards.
            // Cards in cells 0, 2 and 5 get targets 0, 1 and 2. The grid itself stays unchanged
            // until step ends the closing phase.
            for (std::size_t k = 0; k < 24; ++k) targets[k] = grid[k] >= 0 ? next++ : -1;
            closing.counter = 0;
            phase = kClosing;
        } else if (can_deal()) {
            deal();
        }
        return;
    }
    // A second click on the chosen card releases it. This test has to come before the pair test,
    // where a card would otherwise match itself.
    if (hover == selected) {
        ctx.sound = 0;
        selected = -1;
        return;
    }
    if (selected < 0) {
        ctx.sound = 0;
        selected = hover;
        return;
    }
    const bool neighbours = std::abs(selected / 6 - hover / 6) <= 1 && std::abs(selected % 6 - hover % 6) <= 1;
    if (neighbours && trump::rank(grid[static_cast<std::size_t>(selected)]) ==
                          trump::rank(grid[static_cast<std::size_t>(hover)])) {
        second = hover;
        start_removal(*this, ctx);
    } else {
        // A refused pair keeps the first card selected, so another partner can be tried at once.
        ctx.sound = 2;
    }
}

// Handles one phase per tick. A timed phase returns early until its timer reports the end, and
// then applies the pending change to the grid and picks the next phase.
void PairPatience::step(const InputSnapshot& in, GameContext& ctx) {
    if (cleared || failed) return;
    const bool clicked = minigame::click(in);
    switch (phase) {
        case kOpening:
            if (opening.tick(clicked)) phase = kPlay;
            return;
        case kPlay:
            play(in, ctx);
            return;
        case kRemoving:
            if (!removal.tick(clicked)) return;
            grid[static_cast<std::size_t>(selected)] = -1;
            grid[static_cast<std::size_t>(second)] = -1;
            // An empty grid is not yet a win while the stock holds cards; in that case
            // continue_or_fail decides whether play goes on.
            if (stock_count == 0 && std::all_of(grid.begin(), grid.end(), [](std::int32_t c) { return c < 0; }))
                win(*this, ctx);
            else
                continue_or_fail(ctx);
            return;
        case kClosing: {
            if (!closing.tick(clicked)) return;
            // The cards are gathered in a fresh array filled with -1, so cells that nothing moves
            // into end up empty.
            std::array<std::int32_t, 24> moved;
            moved.fill(-1);
            for (std::size_t k = 0; k < 24; ++k)
                if (grid[k] >= 0) moved[static_cast<std::size_t>(targets[k])] = grid[k];
            grid = moved;
            // One click on the stock can thus both close the gaps and deal. can_deal is asked
            // after the grid has been replaced, so it sees the closed layout.
            if (can_deal())
                deal();
            else
                continue_or_fail(ctx);
            return;
        }
        case kDealing:
            if (dealing.tick(clicked)) continue_or_fail(ctx);
            return;
        default:
            return;
    }
}

void PairPatience::draw(Framebuffer& fb) const {
    clear_screen(fb);
    if (cleared) return;
    const std::int32_t stock_code = stock_face(stock_count);
    if (failed) {
        card(card_cell, fb, kStock, stock_code);
        for (std::int32_t k = 0; k < 24; ++k)
            if (grid[static_cast<std::size_t>(k)] >= 0) card(card_cell, fb, cell_position(k), grid[static_cast<std::size_t>(k)], 60);
        return;
    }
    card(card_cell, fb, kStock, stock_code, 100, phase == kPlay && hover == kStockPlace);
    switch (phase) {
        case kOpening: {
            // Card k leaves the stock at tick k and travels for v ticks. The last one, k = 23,
            // arrives at tick 23 + v, which is length - 1 when the length is above 24. The lower
            // bound of 1 keeps the division in between valid.
            const std::int32_t v = std::max(opening.length - 24, 1);
            for (std::int32_t k = 0; k < 24; ++k) {
                const std::int32_t code = grid[static_cast<std::size_t>(k)];
                if (code < 0) continue;
                const std::int32_t s = std::clamp(opening.counter - k, 0, v);
                card(card_cell, fb, between(kStock, cell_position(k), s, v), code);
            }
            return;
        }
        case kRemoving: {
            // The fade falls with the time left: length 20 at counter 5 gives 75. The clamp holds
            // it between 1 and 99, so the first frame shows 99 and a finished timer shows 1.
            const std::int32_t fade =
                std::clamp((removal.length - removal.counter) * 100 / std::max(removal.length, 1), 1, 99);
            for (std::int32_t k = 0; k < 24; ++k) {
                const std::int32_t code = grid[static_cast<std::size_t>(k)];
                if (code < 0) continue;
                card(card_cell, fb, cell_position(k), code, (k == selected || k == second) ? fade : 100);
            }
            return;
        }
        case kClosing: {
            const std::int32_t n = std::max(closing.length, 1);
            for (std::int32_t k = 0; k < 24; ++k) {
                const std::int32_t code = grid[static_cast<std::size_t>(k)];
                if (code < 0) continue;
                const std::int32_t t = targets[static_cast<std::size_t>(k)];
                const CardPosition at = cell_position(k);
                // The steps of 100 and 150 are the same column and row pitches that play divides
                // by, and must change together with them. A card moving from cell 6 to cell 5 goes
                // five columns right and one row up, so it slides diagonally across the grid.
                const std::int32_t x = at.x + 100 * closing.counter * (t % 6 - k % 6) / n;
                const std::int32_t y = at.y + 150 * closing.counter * (t / 6 - k / 6) / n;
                card(card_cell, fb, {x, y}, code);
            }
            return;
        }
        case kDealing: {
            // These cards were on the table before the deal and stay still; cells from kept
            // onwards belong to the cards in flight.
            for (std::int32_t k = 0; k < kept && k < 24; ++k)
                card(card_cell, fb, cell_position(k), grid[static_cast<std::size_t>(k)]);
            const std::int32_t h = std::max(dealing.length - dealt, 1);
            for (std::int32_t j = 0; j < dealt && kept + j < 24; ++j) {
                const std::int32_t k = kept + j;
                const std::int32_t s = std::clamp(dealing.counter - j, 0, h);
                card(card_cell, fb, between(kStock, cell_position(k), s, h), grid[static_cast<std::size_t>(k)]);
            }
            return;
        }
        default:
            for (std::int32_t k = 0; k < 24; ++k) {
                const std::int32_t code = grid[static_cast<std::size_t>(k)];
                if (code < 0) continue;
                card(card_cell, fb, cell_position(k), code, 100, k == hover, k == selected ? 1 : 0);
            }
            return;
    }
}

// Gives 20 points for a card that is neither on the grid nor in the stock. The deal starts at 52 -
// 24 - 28 = 0, a removed pair adds 40 once its fade has ended, and a cleared game reaches 1040.
std::int32_t PairPatience::score() const {
    const auto on_grid = std::count_if(grid.begin(), grid.end(), [](std::int32_t c) { return c >= 0; });
    return 20 * static_cast<std::int32_t>(52 - on_grid - static_cast<std::int64_t>(stock_count));
}

// ---- PyramidPatience ----------------------------------------------------------------------------

void PyramidPatience::lay_out(std::int32_t width, std::int32_t height) {
    const std::int64_t cw = card_cell.width;
    const std::int64_t ch = card_cell.height;
    // d is the space between two cards of a row, capped at three quarters of a card, and e is half
    // the distance between their left edges. With width 800 and cards 72 wide, d is 42, e is 57
    // and o is 22. The bottom row then runs from 22 to 778. On a narrow screen a negative d counts
    // as 0, so neighbours touch instead of overlapping.
    std::int64_t d = (std::int64_t{width} - 7 * cw) / 7;
    d = std::min(d, cw * 3 / 4);
    const std::int64_t e = cw - (cw - std::max<std::int64_t>(d, 0)) / 2;
    const std::int64_t o = width / 2 - cw / 2 - 6 * e;
    const std::int64_t u = (std::int64_t{height} - ch - 16) / 6;
    stock_position = {minigame::to_coord(o), 8};
    waste_position = {minigame::to_coord(o + 2 * e), 8};
    // Row r starts at index r * (r + 1) / 2, so the bottom row holds cells 21 to 27. A row begins
    // one e further left than the row above, which centres a card under the gap between two
    // others. The apex at o + 6 * e is in the middle of the screen.
    for (std::int32_t row = 0; row < 7; ++row)
        for (std::int32_t j = 0; j <= row; ++j)
            positions[static_cast<std::size_t>(row * (row + 1) / 2 + j)] = {
                minigame::to_coord(o + e * (6 - row + 2 * j)), minigame::to_coord(8 + u * row)};
}

PyramidPatience PyramidPatience::make(GameContext& ctx) {
    PyramidPatience g;
    g.card_cell = {ctx.resources.card_width, ctx.resources.card_height};
    // lay_out reads card_cell, so the card size has to be set first.
    g.lay_out(ctx.resources.screen_width, ctx.resources.screen_height);
    const auto deck = trump::shuffled_deck(52, ctx.rng);
    // The pyramid uses deck[51] down to deck[24], leaving deck[0] to deck[23] for the stock.
    for (std::size_t k = 0; k < 28; ++k) g.pyramid[k] = deck[51 - k];
    for (std::size_t k = 0; k < 24; ++k) g.stock[k] = deck[k];
    g.stock_count = 24;
    return g;
}

// A card is free when both cards lying over it are gone. Cells above 20 form the bottom row, which
// nothing covers, so they return before kCover is read. An empty cell is not free.
bool PyramidPatience::is_free(std::int32_t k) const {
    if (pyramid[static_cast<std::size_t>(k)] < 0) return false;
    if (k > 20) return true;
    const std::int32_t c = kCover[static_cast<std::size_t>(k)];
    return pyramid[static_cast<std::size_t>(c)] < 0 && pyramid[static_cast<std::size_t>(c + 1)] < 0;
}

// Turns a place number into the card lying there. Places 2 to 29 are pyramid cells 0 to 27 shifted
// by two, and the waste shows just its top card. Other places and an empty waste give kNoCard.
std::int32_t PyramidPatience::card_at(std::int32_t place) const {
    if (place == kWastePlace) return waste_count > 0 ? waste[waste_count - 1] : trump::kNoCard;
    if (place >= 2 && place < 30) return pyramid[static_cast<std::size_t>(place - 2)];
    return trump::kNoCard;
}

// Returns the place that a click would act on, or -1. An empty stock still counts while there are
// waste cards and a redeal to turn them back.
std::int32_t PyramidPatience::place_under(std::int64_t x, std::int64_t y) const {
    if (inside(x, y, stock_position, card_cell) && (stock_count > 0 || (waste_count > 0 && redeals > 0)))
        return kStockPlace;
    if (waste_count > 0 && inside(x, y, waste_position, card_cell)) return kWastePlace;
    // The cells are searched from last to first because draw paints them from first to last, so
    // the card painted on top is tested first.
    for (std::int32_t k = 27; k >= 0; --k)
        if (pyramid[static_cast<std::size_t>(k)] >= 0 && inside(x, y, positions[static_cast<std::size_t>(k)], card_cell) &&
            is_free(k))
            return 2 + k;
    return -1;
}

// Reports a loss only when there is nothing left to turn or redeal and the exposed cards offer no
// removal. The array has room for the waste card and 28 pyramid cards. Values are rank + 1, so a
// 13 goes alone and a 5 goes with an 8.
bool PyramidPatience::is_stuck() const {
    if (stock_count > 0 || (redeals > 0 && waste_count > 0)) return false;
    std::array<std::int32_t, 29> values{};
    std::size_t n = 0;
    if (waste_count > 0) values[n++] = trump::rank(waste[waste_count - 1]) + 1;
    for (std::int32_t k = 0; k < 28; ++k)
        if (is_free(k)) values[n++] = trump::rank(pyramid[static_cast<std::size_t>(k)]) + 1;
    for (std::size_t i = 0; i < n; ++i) {
        if (values[i] == 13) return false;
        for (std::size_t j = i + 1; j < n; ++j)
            if (values[i] + values[j] == 13) return false;
    }
    return true;
}

void PyramidPatience::back_to_play() {
    selected = -1;
    hover = -1;
    phase = kPlay;
}

void PyramidPatience::end_test(GameContext& ctx) {
    if (is_stuck()) {
        lose(*this, ctx);
    } else {
        back_to_play();
    }
}

void PyramidPatience::play(const InputSnapshot& in, GameContext& ctx) {
    hover = place_under(in.pointer_x, in.pointer_y);
    // place_under has already ruled out a stock that can give nothing, so the effect here is to
    // block the stock while a card is chosen. Otherwise turning a card could change the top of the
    // waste under a selection that points to it.
    if (hover == kStockPlace && !((stock_count > 0 || redeals > 0) && selected < 0)) hover = -1;
    if (minigame::right_pressed(in) && selected >= 0) {
        selected = -1;
        return;
    }
    if (hover < 0 || !minigame::left_pressed(in)) return;
    if (hover == kStockPlace) {
        ctx.sound = 0;
        if (stock_count > 0) {
            // The turned card is in neither pile while it moves; moving holds it until step puts
            // it on the waste.
            moving = stock[--stock_count];
            turning.counter = 0;
            phase = kTurning;
        } else if (waste_count > 0) {
            redeal.counter = 0;
            redeal.length = static_cast<std::int32_t>(waste_count) + 10;
            phase = kRedealing;
        }
        return;
    }
    if (hover == selected) {
        ctx.sound = 0;
        selected = -1;
        return;
    }
    const std::int32_t clicked = card_at(hover);
    if (selected < 0) {
        if (trump::rank(clicked) == 12) {
            // Rank 12 counts 13 and needs no partner. The -1 in the second place matches neither
            // test in the removal loop of step, so nothing else is taken away.
            pair = {hover, -1};
            start_removal(*this, ctx);
        } else {
            ctx.sound = 0;
            selected = hover;
        }
        return;
    }
    const std::int32_t chosen = card_at(selected);
    // Ranks start at 0, so the 2 turns their sum into a sum of card values: ranks 4 and 7 stand
    // for 5 and 8 and make 13.
    if (chosen >= 0 && clicked >= 0 && trump::rank(chosen) + trump::rank(clicked) + 2 == 13) {
        pair = {selected, hover};
        start_removal(*this, ctx);
    } else {
        ctx.sound = 2;
    }
}

void PyramidPatience::step(const InputSnapshot& in, GameContext& ctx) {
    if (cleared || failed) return;
    const bool clicked = minigame::click(in);
    switch (phase) {
        case kOpening:
            if (opening.tick(clicked)) back_to_play();
            return;
        case kPlay:
            play(in, ctx);
            return;
        case kRemoving:
            if (!removal.tick(clicked)) return;
            // Taking the waste card means lowering its count, which uncovers the card below. The
            // pair cannot name the waste twice, because clicking the chosen place again deselects
            // it.
            for (std::int32_t place : pair) {
                if (place == kWastePlace && waste_count > 0)
                    --waste_count;
                else if (place >= 2)
                    pyramid[static_cast<std::size_t>(place - 2)] = trump::kNoCard;
            }
            // Clearing the pyramid is enough to win, whatever the stock and waste still hold.
            if (std::all_of(pyramid.begin(), pyramid.end(), [](std::int32_t c) { return c < 0; }))
                win(*this, ctx);
            else
                end_test(ctx);
            return;
        case kTurning:
            if (!turning.tick(clicked)) return;
            waste[waste_count++] = moving;
            end_test(ctx);
            return;
        case kRedealing:
            if (!redeal.tick(clicked)) return;
            // The pile is turned over, so waste[0], the first card turned, becomes the top of the
            // stock and comes first again. The stock is now not empty, so is_stuck would be false
            // and the phase can go straight back to play.
            for (std::uint64_t i = 0; i < waste_count; ++i) stock[i] = waste[waste_count - 1 - i];
            stock_count = waste_count;
            waste_count = 0;
            --redeals;
            back_to_play();
            return;
        default:
            return;
    }
}

void PyramidPatience::draw(Framebuffer& fb) const {
    clear_screen(fb);
    if (cleared) return;
    const std::int32_t stock_code = stock_face(stock_count);
    const std::int32_t stock_mark = (stock_count == 0 && redeals <= 0) ? 2 : 0;
    const std::int32_t waste_code = waste_count > 0 ? waste[waste_count - 1] : trump::kEmpty;
    // Paints the pyramid from the apex down, so lower rows overlap the rows above. alpha_of
    // receives the place number, not the cell index, which lets it be compared directly with pair.
    // Highlight and selection mark show only when play is true.
    auto pyramid_cards = [&](auto alpha_of, bool play) {
        for (std::int32_t k = 0; k < 28; ++k) {
            const std::int32_t code = pyramid[static_cast<std::size_t>(k)];
            if (code < 0) continue;
            const std::int32_t place = 2 + k;
            card(card_cell, fb, positions[static_cast<std::size_t>(k)], code, alpha_of(place), play && hover == place,
                 play && selected == place ? 1 : 0);
        }
    };
    auto opaque = [](std::int32_t) { return 100; };
    if (failed) {
        card(card_cell, fb, stock_position, stock_code, 60, false, stock_mark);
        card(card_cell, fb, waste_position, waste_code, 60);
        pyramid_cards([](std::int32_t) { return 60; }, false);
        return;
    }
    switch (phase) {
        case kOpening: {
            card(card_cell, fb, stock_position, stock_code, 100, false, stock_mark);
            card(card_cell, fb, waste_position, waste_code);
            const std::int32_t l = std::max(opening.length - 28, 1);
            for (std::int32_t k = 0; k < 28; ++k) {
                const std::int32_t code = pyramid[static_cast<std::size_t>(k)];
                const std::int32_t t = opening.counter - k;
                // Cards whose turn has not come are left out. Card k starts at tick k and then
                // stays at its target, because the travel time is capped at l.
                if (code < 0 || t < 0) continue;
                card(card_cell, fb, between(stock_position, positions[static_cast<std::size_t>(k)], std::min(l, t), l), code);
            }
            return;
        }
        case kRemoving: {
            card(card_cell, fb, stock_position, stock_code, 100, false, stock_mark);
            const std::int32_t fade =
                std::clamp((removal.length - removal.counter) * 100 / std::max(removal.length, 1), 1, 99);
            if ((pair[0] == kWastePlace || pair[1] == kWastePlace) && waste_count > 0) {
                // The fading card is still counted in the waste, so the one below it is drawn
                // first and shows through.
                const std::int32_t under = waste_count > 1 ? waste[waste_count - 2] : trump::kEmpty;
                card(card_cell, fb, waste_position, under);
                card(card_cell, fb, waste_position, waste[waste_count - 1], fade);
            } else {
                card(card_cell, fb, waste_position, waste_code);
            }
            pyramid_cards([&](std::int32_t place) { return place == pair[0] || place == pair[1] ? fade : 100; }, false);
            return;
        }
        case kTurning: {
            card(card_cell, fb, stock_position, stock_code, 100, false, stock_mark);
            card(card_cell, fb, waste_position, waste_code);
            const std::int32_t s = std::clamp(turning.counter, 0, 10);
            // The turned card covers the distance in 10 steps while its alpha rises from 30 to
            // 100: step 5 gives 65. The waste beneath still shows its old top, since moving has
            // not been added yet.
            card(card_cell, fb, between(stock_position, waste_position, s, 10), moving, std::min(30 + s * 70 / 10, 100));
            pyramid_cards(opaque, false);
            return;
        }
        case kRedealing: {
            card(card_cell, fb, stock_position, trump::kBack);
            card(card_cell, fb, waste_position, trump::kEmpty);
            for (std::uint64_t i = 0; i < waste_count; ++i) {
                const std::int64_t t = static_cast<std::int64_t>(i) + redeal.counter - 10;
                if (t < 0 || t > 10) continue;
                card(card_cell, fb, between(waste_position, stock_position, t, 10), waste[i],
                     static_cast<std::int32_t>(7 * t + 30));
            }
            pyramid_cards(opaque, false);
            return;
        }
        default: {
            card(card_cell, fb, stock_position, stock_code, 100, hover == kStockPlace, stock_mark);
            card(card_cell, fb, waste_position, waste_code, 100, waste_count > 0 && hover == kWastePlace,
                 waste_count > 0 && selected == kWastePlace ? 1 : 0);
            pyramid_cards(opaque, true);
            return;
        }
    }
}

// Gives 25 points for an emptied pyramid cell, up to 700 for all 28. Cards taken from the waste
// earn nothing by themselves.
std::int32_t PyramidPatience::score() const {
    return 25 * static_cast<std::int32_t>(std::count(pyramid.begin(), pyramid.end(), trump::kNoCard));
}

// ---- GolfPatienceGame ---------------------------------------------------------------------------

void GolfPatienceGame::lay_out(std::int32_t width, std::int32_t height) {
    const std::int64_t w = card_cell.width;
    const std::int64_t h = card_cell.height;
    // The margin is half a gap, which centres the seven columns. With width 800 and cards 72 wide,
    // the gap is 42, the margin 21 and the pitch 114, so the columns run from 21 to 777.
    const std::int64_t gap = (std::int64_t{width} - 7 * w) / 7;
    const std::int64_t margin = (std::int64_t{width} - 7 * w) / 14;
    const std::int64_t pitch = w + gap;
    const std::int64_t step = (std::int64_t{height} - h - 16) / 6;
    // A column's fifth card starts at 8 + 4 * step and is h tall, so the stock and waste begin 8
    // pixels below it. With height 600 and h 100, step is 80, that card ends at 428 and bottom is
    // 436.
    const std::int64_t bottom = h + 4 * step + 16;
    slots[kStockSlot] = {minigame::to_coord(margin + 4 * pitch), minigame::to_coord(bottom)};
    slots[kWasteSlot] = {minigame::to_coord(margin + 3 * pitch), minigame::to_coord(bottom)};
    for (std::int32_t c = 0; c < 7; ++c)
        for (std::int32_t r = 0; r < 5; ++r)
            slots[static_cast<std::size_t>(2 + 5 * c + r)] = {minigame::to_coord(margin + c * pitch),
                                                              minigame::to_coord(8 + r * step)};
}

GolfPatienceGame GolfPatienceGame::make(GameContext& ctx) {
    GolfPatienceGame g;
    g.card_cell = {ctx.resources.card_width, ctx.resources.card_height};
    g.lay_out(ctx.resources.screen_width, ctx.resources.screen_height);
    const auto deck = trump::shuffled_deck(54, ctx.rng);
    std::copy(deck.begin(), deck.end(), g.deck.begin());
    // The waste starts with deck[53] and the columns take deck[52] down to deck[18]. The whole
    // deck is kept, but the stock is just its first 18 entries, taken from index 17 downwards.
    g.waste = deck[53];
    for (std::size_t k = 0; k < 35; ++k) g.columns[k] = deck[52 - k];
    g.stock_count = 18;
    g.column_counts.fill(5);
    ctx.redraw = true;
    return g;
}

// Tells whether a card may go onto the waste: one rank up or down, with the ends joined, or a
// joker on either side. Adding 26 keeps the remainder positive. Rank 12 on rank 0 gives 38 % 13 =
// 12 and fits, while rank 5 on rank 7 gives 24 % 13 = 11 and does not.
bool GolfPatienceGame::fits(std::int32_t code, std::int32_t waste_card) {
    if (code < 0) return false;
    if (trump::is_joker(code) || trump::is_joker(waste_card)) return true;
    if (waste_card < 0) return false;
    const std::int32_t d = (code % 13 - waste_card % 13 + 26) % 13;
    return d == 1 || d == 12;
}

// Tests the last card of the column, the one nothing lies on. The empty column has to be caught
// first, since count - 1 is unsigned and would wrap around.
bool GolfPatienceGame::playable(std::int32_t column) const {
    const std::uint64_t count = column_counts[static_cast<std::size_t>(column)];
    if (count == 0) return false;
    return fits(columns[static_cast<std::size_t>(5 * column) + count - 1], waste);
}

// Returns the stock slot, the slot of a column's last card if it fits the waste, or -1. Pointing
// at the visible strip of a covered card, or at a card that does not fit, thus selects nothing.
std::int32_t GolfPatienceGame::hit_test(std::int64_t x, std::int64_t y) const {
    if (stock_count > 0 && inside(x, y, slots[kStockSlot], card_cell)) return kStockSlot;
    for (std::int32_t c = 0; c < 7; ++c) {
        const std::uint64_t count = column_counts[static_cast<std::size_t>(c)];
        if (count == 0) continue;
        const auto slot = static_cast<std::int32_t>(2 + 5 * c + static_cast<std::int32_t>(count) - 1);
        if (inside(x, y, slots[static_cast<std::size_t>(slot)], card_cell) && playable(c)) return slot;
    }
    return -1;
}

// A stock with cards left rules out a loss, so the columns are searched only after the last draw.
// This sets failed without a sound; after_move adds it.
void GolfPatienceGame::check_stuck() {
    if (cleared || stock_count > 0) return;
    for (std::int32_t c = 0; c < 7; ++c)
        if (playable(c)) return;
    failed = true;
}

void GolfPatienceGame::after_move(GameContext& ctx) {
    check_stuck();
    if (failed) {
        ctx.sound = 5;
        return;
    }
    phase = kPlay;
    cursor = -1;
    // Both cursors are reset because the slot that was pointed at may now be empty. The next play
    // tick finds the pointer's slot afresh and asks for a redraw if there is one.
    previous_cursor = -1;
    ctx.redraw = true;
}

void GolfPatienceGame::step(const InputSnapshot& in, GameContext& ctx) {
    if (cleared || failed) return;
    const bool clicked = minigame::click(in);
    switch (phase) {
        case kDeal:
            if (deal.tick(clicked)) {
                phase = kPlay;
                cursor = -1;
                previous_cursor = -1;
                ctx.redraw = true;
            }
            return;
        case kPlay: {
            previous_cursor = cursor;
            cursor = -1;
            const std::int32_t s = hit_test(in.pointer_x, in.pointer_y);
            if (s == kStockSlot) {
                cursor = kStockSlot;
            } else if (s >= 2) {
                const std::int32_t column = (s - 2) / 5;
                const std::int32_t row = (s - 2) % 5;
                if (static_cast<std::uint64_t>(row) + 1 == column_counts[static_cast<std::size_t>(column)] &&
                    playable(column))
                    cursor = s;
            }
            // While the player is choosing, a redraw is requested when the highlighted slot
            // changes or a move begins, not on every tick.
            if (cursor != previous_cursor) ctx.redraw = true;
            if (cursor < 0 || !minigame::left_pressed(in)) return;
            if (cursor >= 2) {
                ctx.sound = 1;
                moving_slot = cursor;
                move.counter = 0;
                phase = kMoving;
            } else {
                ctx.sound = 0;
                // The count drops before the read, so it is the index of the top card. The stock
                // already shows the smaller pile during the drawing phase, while drawn_card holds
                // the card on its way.
                --stock_count;
                drawn_card = deck[stock_count];
                draw_timer.counter = 0;
                phase = kDrawing;
            }
            ctx.redraw = true;
            return;
        }
        case kMoving: {
            if (!move.tick(clicked)) return;
            // Slots 0 and 1 are the stock and the waste, so column cards are shifted by two and
            // index / 5 is the column. Slot 14 is index 12, the third card of column 2. The card
            // must be copied to the waste before its cell is emptied.
            const auto index = static_cast<std::size_t>(moving_slot - 2);
            waste = columns[index];
            columns[index] = trump::kNoCard;
            --column_counts[index / 5];
            // Empty columns win even with stock left. The win has to be settled before after_move,
            // whose search for a playable column would find none and could report a loss.
            if (std::all_of(column_counts.begin(), column_counts.end(), [](std::uint64_t n) { return n == 0; }))
                win(*this, ctx);
            else
                after_move(ctx);
            return;
        }
        case kDrawing:
            if (!draw_timer.tick(clicked)) return;
            waste = drawn_card;
            after_move(ctx);
            return;
        default:
            return;
    }
}

void GolfPatienceGame::draw(Framebuffer& fb) const {
    clear_screen(fb);
    if (cleared) return;
    const CardPosition stock = slots[kStockSlot];
    const CardPosition waste_at = slots[kWasteSlot];
    const std::int32_t stock_code = stock_face(stock_count);
    const std::int32_t waste_code = waste >= 0 ? waste : trump::kEmpty;
    // Draws the columns from the back card to the front. skip leaves out the card in flight, which
    // still belongs to its column until the move ends; -1 matches no slot and skips nothing.
    auto column_cards = [&](std::int32_t skip, bool hover) {
        for (std::int32_t c = 0; c < 7; ++c) {
            const std::uint64_t count = column_counts[static_cast<std::size_t>(c)];
            for (std::uint64_t r = 0; r < count && r < 5; ++r) {
                const auto slot = static_cast<std::int32_t>(2 + 5 * c + static_cast<std::int32_t>(r));
                if (slot == skip) continue;
                card(card_cell, fb, slots[static_cast<std::size_t>(slot)], columns[static_cast<std::size_t>(slot - 2)], 100,
                     hover && slot == cursor);
            }
        }
    };
    if (failed) {
        card(card_cell, fb, stock, stock_code, 60);
        card(card_cell, fb, waste_at, waste_code, 60);
        for (std::size_t k = 0; k < 35; ++k)
            if (columns[k] >= 0) card(card_cell, fb, slots[k + 2], columns[k], 60);
        return;
    }
    switch (phase) {
        case kDeal: {
            card(card_cell, fb, stock, stock_code);
            card(card_cell, fb, waste_at, waste_code);
            // The cards are dealt one tick apart and column by column, because five consecutive
            // entries form a column. Each travels for a ticks from the stock and then rests at its
            // slot.
            const std::int32_t a = std::max(deal.length - 35, 1);
            for (std::int32_t i = 0; i < 35; ++i) {
                const std::int32_t t = deal.counter - i;
                if (t < 0 || columns[static_cast<std::size_t>(i)] < 0) continue;
                card(card_cell, fb, between(stock, slots[static_cast<std::size_t>(i + 2)], std::min(a, t), a),
                     columns[static_cast<std::size_t>(i)]);
            }
            return;
        }
        case kMoving: {
            card(card_cell, fb, stock, stock_code);
            card(card_cell, fb, waste_at, waste_code);
            column_cards(moving_slot, false);
            const std::int32_t n = std::max(move.length, 1);
            const CardPosition from = slots[static_cast<std::size_t>(moving_slot)];
            // The moving card fades from 99 towards 50 on its way to the waste: length 10 at
            // counter 5 gives 75. It is drawn after the columns so that it passes over them.
            card(card_cell, fb, between(from, waste_at, move.counter, n), columns[static_cast<std::size_t>(moving_slot - 2)],
                 std::clamp((move.length - move.counter) * 50 / n + 50, 1, 99));
            return;
        }
        case kDrawing: {
            card(card_cell, fb, stock, stock_code);
            card(card_cell, fb, waste_at, waste_code);
            const std::int32_t a = std::max(draw_timer.length, 1);
            const std::int32_t c = std::clamp(draw_timer.counter, 0, a);
            card(card_cell, fb, between(stock, waste_at, c, a), drawn_card, std::min(c * 70 / a + 30, 100));
            column_cards(-1, false);
            return;
        }
        default:
            card(card_cell, fb, stock, stock_code, 100, cursor == kStockSlot);
            card(card_cell, fb, waste_at, waste_code);
            column_cards(-1, true);
            return;
    }
}

// Gives 30 points for a card played from the columns, up to 1050 for all 35. Cards drawn from the
// stock do not change the score.
std::int32_t GolfPatienceGame::score() const {
    std::uint64_t left = 0;
    for (std::uint64_t n : column_counts) left += n;
    return 30 * (35 - static_cast<std::int32_t>(left));
}

}  // namespace corvale
