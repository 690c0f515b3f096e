// Card boxes and the three patiences, as tables of prepared positions stepped with synthetic
// input: (state, input) -> (state, sound event, phase).

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "corvale/gfx/framebuffer.hpp"
#include "corvale/minigame/games/trump_games.hpp"
#include "minigame_test_util.hpp"

namespace corvale {
namespace {

using testing::idle;
using testing::input;
using testing::kLeft;
using testing::kRight;
using testing::Table;

// ---- card boxes ---------------------------------------------------------------------------------

TEST(TrumpCard, ColoursFrameAndMarks) {
    struct Case {
        std::int32_t code;
        std::uint32_t colour;
    };
    // A code is suit * 13 + rank, so 12 and 25 are kings of two suits and 0 and 39 aces of the
    // first and last. Those two suits share a colour at the same rank, and the shade changes with
    // the rank. Both jokers look alike, and codes outside the known ones, above or below, fall
    // back to one grey.
    for (const Case c : {Case{12, 0x8787F5}, Case{13, 0xF5DCDC}, Case{25, 0xF56464}, Case{0, 0xEBEBF5},
                         Case{39, 0xEBEBF5}, Case{52, 0xDCB428}, Case{53, 0xDCB428}, Case{54, 0x3048A0},
                         Case{55, 0x205030}, Case{56, 0xB4B4B4}, Case{-7, 0xB4B4B4}})
        EXPECT_EQ(trump::card_colour(c.code), c.colour) << c.code;

    const trump::CardCell cell{20, 30};
    Framebuffer fb(60, 60);
    // The box covers x 10 to 29 and y 10 to 39. A pixel's index is y * 60 + x, so row 39 is the
    // last inside and row 40 must stay black.
    trump::draw_card(cell, fb, 10, 10, 12, 100, false, 0);
    EXPECT_EQ(fb.pixels[10 * 60 + 10], 0x181818u);   // frame corner
    EXPECT_EQ(fb.pixels[11 * 60 + 28], 0x181818u);   // right frame, 2 pixels wide
    EXPECT_EQ(fb.pixels[12 * 60 + 12], 0x8787F5u);   // inside
    EXPECT_EQ(fb.pixels[39 * 60 + 20], 0x181818u);   // bottom frame row
    EXPECT_EQ(fb.pixels[40 * 60 + 20], 0u);          // below the box
    ASSERT_EQ(fb.dirty.rects().size(), 1u);
    // The changed rectangle is exactly the box, so a redraw neither misses its edge nor spreads
    // past it.
    EXPECT_EQ(fb.dirty.rects()[0], (Rect{10, 10, 20, 30}));

    // The weight is 99 * 256 / 100 rounded down to 253. Over black, 135 becomes 133 and 245
    // becomes 242. The pixel read is the frame corner of the solid card above, which shows that a
    // blended one has no frame.
    Framebuffer blended(60, 60);
    trump::draw_card(cell, blended, 10, 10, 12, 99, false, 0);
    // 99 percent is a blend toward the colour with no frame: weight 253 of 256 over black.
    EXPECT_EQ(blended.pixels[10 * 60 + 10], (((135u * 253) >> 8) << 16) | (((135u * 253) >> 8) << 8) | ((245u * 253) >> 8));

    // A box partly off screen is clipped, and so is its changed rectangle.
    Framebuffer edge(60, 60);
    trump::draw_card(cell, edge, 50, -20, 0, 100, true, 2);
    ASSERT_EQ(edge.dirty.rects().size(), 1u);
    // Of the 20 x 30 box at (50, -20), ten columns remain before x = 60 and ten rows below y = 0.
    EXPECT_EQ(edge.dirty.rects()[0], (Rect{50, 0, 10, 10}));
}

// ---- pair removal -------------------------------------------------------------------------------

// A grid with no two neighbours of one rank (rank 5k mod 13) and a full stock, in play.
PairPatience pair_position() {
    Table t;
    PairPatience g = t.make<PairPatience>();
    // Cells run six to a row, so neighbours are 1, 5, 6 or 7 apart in index. Their ranks then
    // differ by 5, 12, 4 or 9 modulo 13, never by 0. The second term moves cells from 13 on to the
    // next suit, so no code occurs twice in the grid.
    for (std::int32_t k = 0; k < 24; ++k) g.grid[static_cast<std::size_t>(k)] = (5 * k) % 13 + 13 * (k / 13);
    g.phase = PairPatience::kPlay;
    return g;
}

// Aims ten pixels inside the card's corner, clear of the gaps between cards.
InputSnapshot on_cell(std::int32_t k, std::uint8_t buttons = kLeft) {
    const CardPosition p = PairPatience::cell_position(k);
    return input(p.x + 10, p.y + 10, buttons);
}
const InputSnapshot kOnStock = input(PairPatience::kStock.x + 5, PairPatience::kStock.y + 5, kLeft);

TEST(PairPatience, PlayClicks) {
    struct Case {
        std::string name;
        std::function<void(PairPatience&)> setup;
        InputSnapshot in;
        std::uint8_t sound;
        std::uint8_t phase;
        // The card still chosen after the click. It stays set while a pair is being removed,
        // because the removal needs both cells.
        std::int32_t selected;
        std::int32_t hover;
    };
    // Gives one cell the rank of another and chooses that other card, as if it had been clicked
    // before. Adding 26 puts the new card in the third suit, which the grid does not use, so the
    // two cards stay distinct.
    const auto same_rank_at = [](std::int32_t cell, std::int32_t as) {
        return [=](PairPatience& g) {
            g.grid[static_cast<std::size_t>(cell)] = trump::rank(g.grid[static_cast<std::size_t>(as)]) + 26;
            g.selected = as;
        };
    };
    // Cell 8 is row 1, column 2. Cell 15 touches it diagonally, 14 from below, and 10 is two
    // columns away. A wrong partner sounds 2 and leaves the first card chosen. The gap row clicks
    // at x = 102, past a card that covers 4 to 99. The stock reacts when there is a gap to close
    // or a card to deal: a hole before other cards closes first, while holes at the end are dealt
    // into directly.
    const std::vector<Case> cases = {
        {"choose a card", [](PairPatience&) {}, on_cell(8), 0, PairPatience::kPlay, 8, 8},
        {"choose it again to let go", [](PairPatience& g) { g.selected = 8; }, on_cell(8), 0, PairPatience::kPlay, -1, 8},
        {"diagonal neighbour of one rank", same_rank_at(15, 8), on_cell(15), 1, PairPatience::kRemoving, 8, 15},
        {"neighbour below of one rank", same_rank_at(14, 8), on_cell(14), 1, PairPatience::kRemoving, 8, 14},
        {"one rank two columns apart", same_rank_at(10, 8), on_cell(10), 2, PairPatience::kPlay, 8, 10},
        {"neighbours of different ranks", [](PairPatience& g) { g.selected = 8; }, on_cell(9), 2, PairPatience::kPlay, 8, 9},
        {"click in the gap between cards", [](PairPatience&) {}, input(4 + 96 + 2, 20, kLeft), kNoSound,
         PairPatience::kPlay, -1, -1},
        {"click on an empty cell", [](PairPatience& g) { g.grid[3] = -1; g.grid[23] = -1; g.stock_count = 0; },
         on_cell(3), kNoSound, PairPatience::kPlay, -1, -1},
        {"right click lets go silently", [](PairPatience& g) { g.selected = 8; }, on_cell(9, kRight), kNoSound,
         PairPatience::kPlay, -1, -1},
        {"right click with nothing chosen", [](PairPatience&) {}, on_cell(9, kRight), kNoSound, PairPatience::kPlay, -1, 9},
        {"stock inactive: full grid", [](PairPatience&) {}, kOnStock, kNoSound, PairPatience::kPlay, -1, -1},
        {"stock closes a gap", [](PairPatience& g) { g.grid[4] = -1; g.selected = 8; }, kOnStock, 0,
         PairPatience::kClosing, -1, PairPatience::kStockPlace},
        {"stock deals into the end", [](PairPatience& g) { g.grid[22] = -1; g.grid[23] = -1; }, kOnStock, 0,
         PairPatience::kDealing, -1, PairPatience::kStockPlace},
        {"stock empty and no gap", [](PairPatience& g) { g.grid[23] = -1; g.stock_count = 0; }, kOnStock, kNoSound,
         PairPatience::kPlay, -1, -1},
        {"pointer far outside", [](PairPatience&) {}, input(INT32_MIN, INT32_MAX, kLeft), kNoSound, PairPatience::kPlay,
         -1, -1},
    };
    for (const Case& c : cases) {
        PairPatience g = pair_position();
        // The setup works on a fresh copy of the position, so rows do not affect each other.
        c.setup(g);
        Table t;
        t.step(g, c.in);
        EXPECT_EQ(t.sound, c.sound) << c.name;
        EXPECT_EQ(g.phase, c.phase) << c.name;
        EXPECT_EQ(g.selected, c.selected) << c.name;
        EXPECT_EQ(g.hover, c.hover) << c.name;
    }
}

TEST(PairPatience, ClosingPacksAndDealingFillsTheEnd) {
    PairPatience g = pair_position();
    // Two separate gaps make the shift grow along the grid: nothing before cell 1, one place
    // between the gaps and two after cell 5.
    g.grid[1] = -1;
    g.grid[5] = -1;
    const auto before = g.grid;
    Table t;
    t.step(g, kOnStock);
    ASSERT_EQ(g.phase, PairPatience::kClosing);
    // A target is the cell's index less the gaps before it: 2 - 1 = 1, 6 - 2 = 4 and 23 - 2 = 21.
    EXPECT_EQ(g.targets[0], 0);
    EXPECT_EQ(g.targets[2], 1);
    EXPECT_EQ(g.targets[6], 4);
    EXPECT_EQ(g.targets[23], 21);
    EXPECT_EQ(t.run_until(g, [](const PairPatience& s) { return s.phase != PairPatience::kClosing; }), 15);
    // Packed to the front, then the two empty end cells take the stock's top cards in turn.
    EXPECT_EQ(g.phase, PairPatience::kDealing);
    EXPECT_EQ(g.grid[0], before[0]);
    EXPECT_EQ(g.grid[1], before[2]);
    EXPECT_EQ(g.grid[21], before[23]);
    // The grid takes 24 of 52 cards and leaves 28, so the top of the stock is index 27. Cards come
    // off the end of the array, the first into the first empty cell.
    EXPECT_EQ(g.grid[22], g.stock[27]);
    EXPECT_EQ(g.grid[23], g.stock[26]);
    EXPECT_EQ(g.stock_count, 26u);
    // Cells below 22 kept their cards and the last two were dealt. The split tells which cards are
    // still on their way during the phase.
    EXPECT_EQ(g.kept, 22);
    EXPECT_EQ(g.dealt, 2);
    // Two cards take 17 steps, and the timer test's three take 18, so the length grows with the
    // number dealt.
    EXPECT_EQ(g.dealing.length, 17);
    EXPECT_EQ(t.run_until(g, [](const PairPatience& s) { return s.phase != PairPatience::kDealing; }), 17);
    EXPECT_EQ(g.phase, PairPatience::kPlay);
}

TEST(PairPatience, EndsOfTheRemoval) {
    struct Case {
        std::string name;
        std::function<void(PairPatience&)> setup;
        bool cleared;
        bool failed;
        std::uint8_t sound;
    };
    // Cells 0 and 1 hold the pair being removed.
    const std::vector<Case> cases = {
        {"last pair, stock empty: cleared",
         [](PairPatience& g) { g.grid.fill(-1); g.grid[0] = 3; g.grid[1] = 16; g.stock_count = 0; }, true, false, 4},
        {"no pair left but a gap at the front: play",
         [](PairPatience& g) {
             g.grid.fill(-1);
             g.grid[0] = 3; g.grid[1] = 16;          // the pair
             g.grid[2] = 0; g.grid[3] = 1;           // ranks 0 and 1 remain, not a pair
             g.stock_count = 0;
         }, false, false, kNoSound},
        {"stock left and the end empty: play",
         [](PairPatience& g) { g.grid.fill(-1); g.grid[0] = 3; g.grid[1] = 16; }, false, false, kNoSound},
        {"lone cards at the end: failed",
         [](PairPatience& g) {
             g.grid.fill(-1);
             // This row removes cells 22 and 23 instead of the usual two, so the cards left stand
             // packed at the front with no gap to close. No ranks match and the stock is empty,
             // hence the failure.
             g.grid[22] = 3; g.grid[23] = 16;        // removing the last two cards
             g.grid[0] = 5; g.grid[1] = 7;           // two different ranks at the front
             g.grid[2] = 40;                          // rank 1: no neighbour of its rank
             g.stock_count = 0;
             // Replaces the pair chosen before the setup ran, which is why the loop below sets its
             // default first.
             g.selected = 22; g.second = 23;
         }, false, true, 5},
    };
    for (const Case& c : cases) {
        PairPatience g = pair_position();
        // Stands in for the two clicks that would have chosen the pair. It must come before the
        // setup, which may choose other cells.
        g.selected = 0;
        g.second = 1;
        c.setup(g);
        g.phase = PairPatience::kRemoving;
        // Starts the removal from its first frame, so that the full 20 steps are counted.
        g.removal.counter = 0;
        Table t;
        // The end test runs when the removal is over. Clearing or failing stops the wait as well,
        // since the phase alone might not show it.
        EXPECT_EQ(t.run_until(g, [](const PairPatience& s) { return s.phase != PairPatience::kRemoving || s.cleared || s.failed; }), 20)
            << c.name;
        EXPECT_EQ(g.cleared, c.cleared) << c.name;
        EXPECT_EQ(g.failed, c.failed) << c.name;
        // Table keeps the sound of the last step only, so this is what the step that finished the
        // removal asked for.
        EXPECT_EQ(t.sound, c.sound) << c.name;
        if (c.cleared) {
            EXPECT_EQ(g.score(), 1040) << c.name;
        }
    }
}

// ---- pyramid ------------------------------------------------------------------------------------

// Every pyramid card rank 0 (aces) unless set, stock and waste as given, in play.
PyramidPatience pyramid_position() {
    Table t;
    PyramidPatience g = t.make<PyramidPatience>();
    // Two aces add up to 2, so nothing in this pyramid can be removed until a test puts in another
    // card.
    for (auto& c : g.pyramid) c = 0;
    g.phase = PyramidPatience::kPlay;
    return g;
}
// Places number everything that can be clicked: the stock and the waste have their own constants,
// and pyramid card i is place 2 + i.
InputSnapshot on_place(const PyramidPatience& g, std::int32_t place, std::uint8_t buttons = kLeft) {
    const CardPosition p = place == PyramidPatience::kStockPlace ? g.stock_position
                    : place == PyramidPatience::kWastePlace ? g.waste_position
                                                            : g.positions[static_cast<std::size_t>(place - 2)];
    return input(p.x + 40, p.y + 130, buttons);  // low in the box, where lower rows do not overlap it
}

TEST(PyramidPatience, LayoutFor800x600) {
    const PyramidPatience g = pyramid_position();
    EXPECT_EQ(g.stock_position.x, 10);
    EXPECT_EQ(g.stock_position.y, 8);
    EXPECT_EQ(g.waste_position.x, 124);
    // Cards stand 114 pixels apart. The waste is one step right of the stock at 10 + 114, and the
    // top of the pyramid three steps from the left edge at 10 + 3 * 114 = 352.
    EXPECT_EQ(g.positions[0].x, 352);
    EXPECT_EQ(g.positions[0].y, 8);
    EXPECT_EQ(g.positions[21].y, 446);
    // Index 21 is the first of the seven cards in the last row, after 1 + 2 + 3 + 4 + 5 + 6 = 21
    // cards above.
    EXPECT_EQ(g.positions[21].x, 10);
}

TEST(PyramidPatience, PlayClicks) {
    struct Case {
        std::string name;
        std::function<void(PyramidPatience&)> setup;
        std::int32_t place;
        std::uint8_t buttons;
        std::uint8_t sound;
        std::uint8_t phase;
        std::int32_t selected;
    };
    // Index 21 starts the last row, where every card is free. Index 15 starts the row of six above
    // it and is covered until the cards below are gone.
    const std::int32_t bottom = 2 + 21, covered = 2 + 15;
    // A card counts as rank + 1, so a king is 13 alone and a queen and an ace are 12 + 1. A six
    // and an ace make 7, which sounds 2 and keeps the choice. A king goes without ever being
    // chosen, so selected stays -1. 24 is the queen of the second suit. The stock answers only
    // when nothing is chosen, and when empty it turns the waste back as long as a redeal is left.
    const std::vector<Case> cases = {
        {"free king goes alone", [](PyramidPatience& g) { g.pyramid[21] = 12; }, bottom, kLeft, 1,
         PyramidPatience::kRemoving, -1},
        {"covered king cannot be chosen", [](PyramidPatience& g) { g.pyramid[15] = 25; }, covered, kLeft, kNoSound,
         PyramidPatience::kPlay, -1},
        {"choose a free card", [](PyramidPatience& g) { g.pyramid[21] = 11; }, bottom, kLeft, 0, PyramidPatience::kPlay,
         bottom},
        {"queen and ace make 13", [](PyramidPatience& g) { g.pyramid[21] = 11; g.selected = 2 + 22; }, bottom, kLeft, 1,
         PyramidPatience::kRemoving, 2 + 22},
        {"waste top pairs with a free card",
         [](PyramidPatience& g) { g.waste[0] = 24; g.waste_count = 1; g.selected = PyramidPatience::kWastePlace; },
         2 + 22, kLeft, 1, PyramidPatience::kRemoving, PyramidPatience::kWastePlace},
        {"not 13", [](PyramidPatience& g) { g.pyramid[21] = 5; g.selected = 2 + 22; }, bottom, kLeft, 2,
         PyramidPatience::kPlay, 2 + 22},
        {"right click lets go", [](PyramidPatience& g) { g.selected = 2 + 22; }, bottom, kRight, kNoSound,
         PyramidPatience::kPlay, -1},
        {"stock turns a card", [](PyramidPatience&) {}, PyramidPatience::kStockPlace, kLeft, 0, PyramidPatience::kTurning,
         -1},
        {"stock ignored while something is chosen", [](PyramidPatience& g) { g.selected = 2 + 22; },
         PyramidPatience::kStockPlace, kLeft, kNoSound, PyramidPatience::kPlay, 2 + 22},
        {"empty stock turns the waste back",
         [](PyramidPatience& g) { g.stock_count = 0; g.waste[0] = 1; g.waste[1] = 2; g.waste_count = 2; },
         PyramidPatience::kStockPlace, kLeft, 0, PyramidPatience::kRedealing, -1},
        {"no redeal left: the stock is dead",
         [](PyramidPatience& g) { g.stock_count = 0; g.waste[0] = 1; g.waste_count = 1; g.redeals = 0; },
         PyramidPatience::kStockPlace, kLeft, kNoSound, PyramidPatience::kPlay, -1},
    };
    for (const Case& c : cases) {
        PyramidPatience g = pyramid_position();
        c.setup(g);
        Table t;
        // Positions come from the game itself, so the click follows the layout.
        t.step(g, on_place(g, c.place, c.buttons));
        EXPECT_EQ(t.sound, c.sound) << c.name;
        EXPECT_EQ(g.phase, c.phase) << c.name;
        EXPECT_EQ(g.selected, c.selected) << c.name;
    }
}

TEST(PyramidPatience, OneRedealThenTheStockIsDead) {
    PyramidPatience g = pyramid_position();
    g.pyramid[27] = 12;  // a free king keeps the game going
    g.stock_count = 0;
    for (std::uint64_t i = 0; i < 3; ++i) g.waste[i] = static_cast<std::int32_t>(i + 1);
    g.waste_count = 3;
    Table t;
    t.step(g, on_place(g, PyramidPatience::kStockPlace));
    // Turning three cards back takes 13 steps after the click that starts it.
    EXPECT_EQ(t.run_until(g, [](const PyramidPatience& s) { return s.phase == PyramidPatience::kPlay; }), 13);
    EXPECT_EQ(g.stock_count, 3u);
    // The waste was 1, 2, 3 from the bottom, and turning it over puts 1 at the end of the array,
    // which is the top of the stock. The cards come in the same order as the first time.
    EXPECT_EQ(g.stock[2], 1);  // the first card turned is on top again
    EXPECT_EQ(g.waste_count, 0u);
    EXPECT_EQ(g.redeals, 0);
    for (int i = 0; i < 3; ++i) {
        t.step(g, on_place(g, PyramidPatience::kStockPlace));
        // Also stops on a failure, so a game that ended here would not run to the step limit. The
        // check after the loop then reports it.
        t.run_until(g, [](const PyramidPatience& s) { return s.phase == PyramidPatience::kPlay || s.failed; });
    }
    // Stock out, no redeal: the stock neither hovers nor reacts, and the end test ran.
    t.step(g, on_place(g, PyramidPatience::kStockPlace));
    EXPECT_EQ(t.sound, kNoSound);
    ASSERT_FALSE(g.failed);
    Framebuffer fb(800, 600), expected(800, 600);
    g.draw(fb);
    // Draws the expected stock on a second frame, empty and with mark 2, and compares one pixel
    // inside the box at (20, 20). This ties the look of the dead stock to draw_card and not to a
    // colour written here.
    trump::draw_card(g.card_cell, expected, g.stock_position.x, g.stock_position.y, trump::kEmpty, 100, false, 2);
    EXPECT_EQ(fb.pixels[static_cast<std::size_t>(20 * 800 + 20)], expected.pixels[static_cast<std::size_t>(20 * 800 + 20)])
        << "red mark on the dead stock";
}

TEST(PyramidPatience, EndTest) {
    struct Case {
        std::string name;
        std::function<void(PyramidPatience&)> setup;
        bool stuck;
    };
    // Takes away both sources of new cards, so the result depends on the pyramid and the top of
    // the waste.
    const auto no_stock = [](PyramidPatience& g) { g.stock_count = 0; g.redeals = 0; };
    // The first two rows show that stock or a redeal with a waste keeps the game open even among
    // aces. A king helps only where it is free: at index 24 in the last row it does, at index 15
    // it is covered and the game is stuck. An 11 is a queen and finds an ace.
    const std::vector<Case> cases = {
        {"stock left", [](PyramidPatience& g) { g.pyramid.fill(0); }, false},
        {"redeal left with a waste", [](PyramidPatience& g) { g.stock_count = 0; g.waste_count = 1; g.waste[0] = 0; }, false},
        {"aces only", [=](PyramidPatience& g) { no_stock(g); g.pyramid.fill(0); }, true},
        {"a free king", [=](PyramidPatience& g) { no_stock(g); g.pyramid.fill(0); g.pyramid[24] = 12; }, false},
        {"a covered king", [=](PyramidPatience& g) { no_stock(g); g.pyramid.fill(0); g.pyramid[15] = 12; }, true},
        {"waste top and a free card make 13",
         [=](PyramidPatience& g) { no_stock(g); g.pyramid.fill(0); g.waste[0] = 11; g.waste_count = 1; }, false},
        {"two free cards make 13", [=](PyramidPatience& g) { no_stock(g); g.pyramid.fill(0); g.pyramid[27] = 11; }, false},
    };
    for (const Case& c : cases) {
        PyramidPatience g = pyramid_position();
        c.setup(g);
        // Asks the end test directly without a step, so no phase or click takes part.
        EXPECT_EQ(g.is_stuck(), c.stuck) << c.name;
    }
}

TEST(PyramidPatience, ClearingWinsWithCardsLeftInTheStock) {
    PyramidPatience g = pyramid_position();
    g.pyramid.fill(-1);
    // One king at the top with nothing below it is free, and place 2 is index 0.
    g.pyramid[0] = 12;
    Table t;
    t.step(g, on_place(g, 2));
    EXPECT_EQ(t.run_until(g, [](const PyramidPatience& s) { return s.cleared; }), 20);
    EXPECT_EQ(t.sound, 4);
    EXPECT_EQ(g.score(), 700);
    // The stock was never touched, so the win comes from the empty pyramid alone.
    EXPECT_GT(g.stock_count, 0u);
}

// ---- golf ---------------------------------------------------------------------------------------

GolfPatienceGame golf_position() {
    // Keeps the dealt columns, waste and stock and only skips the deal. Tests that need certain
    // cards must set them.
    Table t;
    GolfPatienceGame g = t.make<GolfPatienceGame>();
    g.phase = GolfPatienceGame::kPlay;
    return g;
}
// Slot 0 is the stock and 1 the waste. Column c then has five slots from 2 + 5 * c, the last being
// the free card of a full column.
InputSnapshot on_slot(const GolfPatienceGame& g, std::int32_t slot, std::uint8_t buttons = kLeft) {
    const CardPosition p = g.slots[static_cast<std::size_t>(slot)];
    return input(p.x + 10, p.y + 10, buttons);
}

TEST(GolfPatience, LayoutFor800x600) {
    const GolfPatienceGame g = golf_position();
    EXPECT_EQ(g.slots[0].x, 465);
    EXPECT_EQ(g.slots[0].y, 452);
    EXPECT_EQ(g.slots[1].x, 351);
    // Columns use the same 114 pixel step, so the seventh starts at 9 + 6 * 114 = 693.
    for (std::int32_t c = 0; c < 7; ++c) EXPECT_EQ(g.slots[static_cast<std::size_t>(2 + 5 * c)].x, 9 + 114 * c);
    EXPECT_EQ(g.slots[2 + 4].y, 300);
}

TEST(GolfPatience, RankWrapAndJokers) {
    struct Case {
        std::int32_t card, waste;
        bool fits;
    };
    // Ranks must be one apart, around the end as well: an ace goes on a king and a king on an ace.
    // Suits do not matter, as 18 is rank 5 on rank 6, and 25 on 39 is a king on an ace. Equal
    // ranks do not fit. A joker fits on either side, and an empty place, -1, fits nothing.
    for (const Case c : {Case{0, 12, true}, Case{11, 12, true}, Case{12, 0, true}, Case{13 + 5, 6, true},
                         Case{5, 7, false}, Case{12, 12, false}, Case{3, 52, true}, Case{52, 3, true},
                         Case{53, 53, true}, Case{25, 39, true}, Case{-1, 3, false}})
        EXPECT_EQ(GolfPatienceGame::fits(c.card, c.waste), c.fits) << c.card << " on " << c.waste;
}

TEST(GolfPatience, PlayClicks) {
    struct Case {
        std::string name;
        std::function<void(GolfPatienceGame&)> setup;
        std::int32_t slot;
        std::uint8_t sound;
        std::uint8_t phase;
        // The slot under the pointer if a click there can do something, otherwise -1. Cards that
        // do not fit and covered cards give -1.
        std::int32_t cursor;
    };
    const auto free_cards = [](std::int32_t code) {
        return [=](GolfPatienceGame& g) {
            // 30 = 2 * 13 + 4, five ranks away from the waste, so the card put into column 0 alone
            // decides the row.
            g.columns.fill(30);  // rank 4 everywhere: nothing fits a waste of rank 9
            g.waste = 9;
            g.columns[4] = code;  // the free card of column 0
        };
    };
    // A 10 fits the waste's 9, a 3 does not, and 53 is a joker. Slot 2 + 3 lies directly under the
    // free card, so its click must be ignored although the card above would fit.
    const std::vector<Case> cases = {
        {"free card one rank up", free_cards(10), 2 + 4, 1, GolfPatienceGame::kMoving, 2 + 4},
        {"free card that does not fit", free_cards(3), 2 + 4, kNoSound, GolfPatienceGame::kPlay, -1},
        {"covered card", free_cards(10), 2 + 3, kNoSound, GolfPatienceGame::kPlay, -1},
        {"joker always fits", free_cards(53), 2 + 4, 1, GolfPatienceGame::kMoving, 2 + 4},
        {"stock turns a card", free_cards(3), 0, 0, GolfPatienceGame::kDrawing, 0},
        {"empty stock does nothing", [](GolfPatienceGame& g) { g.stock_count = 0; }, 0, kNoSound,
         GolfPatienceGame::kPlay, -1},
    };
    for (const Case& c : cases) {
        GolfPatienceGame g = golf_position();
        c.setup(g);
        Table t;
        t.step(g, on_slot(g, c.slot));
        EXPECT_EQ(t.sound, c.sound) << c.name;
        EXPECT_EQ(g.phase, c.phase) << c.name;
        EXPECT_EQ(g.cursor, c.cursor) << c.name;
    }
}

TEST(GolfPatience, StuckOnlyWithTheStockEmpty) {
    GolfPatienceGame g = golf_position();
    g.columns.fill(30);
    g.waste = 9;
    // Leaves one card, so the click below empties the stock and the end test applies. Which card
    // it is comes from the deal.
    g.stock_count = 1;
    Table t;
    t.step(g, on_slot(g, 0));
    t.run_until(g, [](const GolfPatienceGame& s) { return s.phase == GolfPatienceGame::kPlay || s.failed; });
    // The last stock card came over: now the stock is empty; it failed only if nothing fits it.
    const bool anything_fits = GolfPatienceGame::fits(30, g.waste);
    EXPECT_EQ(g.failed, !anything_fits);
    // While a card still fits the game goes on in silence. Otherwise the step that failed it has
    // asked for sound 5.
    EXPECT_EQ(t.sound, anything_fits ? kNoSound : 5);
}

TEST(GolfPatience, LastColumnCardWinsWithStockLeft) {
    GolfPatienceGame g = golf_position();
    // With one card in column 0 its first slot, slot 2, holds the free card and not a covered one.
    g.column_counts = {1, 0, 0, 0, 0, 0, 0};
    g.waste = 8;
    g.columns[0] = 9;
    Table t;
    t.step(g, on_slot(g, 2));
    EXPECT_EQ(t.run_until(g, [](const GolfPatienceGame& s) { return s.cleared; }), 20);
    EXPECT_EQ(t.sound, 4);
    EXPECT_EQ(g.score(), 1050);
    // 35 column cards, one on the waste and 18 in the stock make 54, a pack with two jokers. None
    // of the 18 was needed to win.
    EXPECT_EQ(g.stock_count, 18u);
}

}  // namespace
}  // namespace corvale
