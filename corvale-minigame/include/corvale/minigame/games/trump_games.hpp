#pragma once

// The card patiences: pair removal on a 4 x 6 grid, the pyramid, and golf with two jokers. Moves
// are timed, animated phases that a click after their first frame cuts short.

#include <array>
#include <cstdint>

#include "corvale/core/input.hpp"
#include "corvale/minigame/context.hpp"
#include "corvale/minigame/trump.hpp"

namespace corvale {

struct Framebuffer;

// A card box's top-left corner.
struct CardPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Kind 5: remove touching pairs of one rank; the stock closes the gaps, then deals into them.
struct PairPatience {
    static constexpr std::int32_t kStockPlace = 52;
    static constexpr CardPosition kStock{704, 2};
    enum Phase : std::uint8_t { kPlay = 0, kOpening = 1, kRemoving = 2, kClosing = 3, kDealing = 4 };

    std::array<std::int32_t, 24> grid{};
    std::array<std::int32_t, 24> targets{};
    std::array<std::int32_t, 28> stock{};
    std::uint64_t stock_count = 0;
    trump::CardCell card_cell;
    std::int32_t selected = -1;
    std::int32_t second = -1;
    std::int32_t hover = -1;
    minigame::PhaseTimer opening{0, 39};
    minigame::PhaseTimer removal{0, 20};
    minigame::PhaseTimer closing{0, 15};
    minigame::PhaseTimer dealing{0, 0};
    std::int32_t kept = 0;
    std::int32_t dealt = 0;
    std::uint8_t phase = kOpening;
    bool cleared = false;
    bool failed = false;

    static PairPatience make(GameContext& ctx);
    static CardPosition cell_position(std::int32_t cell) { return {4 + 100 * (cell % 6), 2 + 150 * (cell / 6)}; }
    bool pair_exists() const;
    bool gap_exists() const;
    bool can_deal() const { return stock_count > 0 && grid[23] < 0; }
    void deal();
    void step(const InputSnapshot& in, GameContext& ctx);
    void draw(Framebuffer& fb) const;
    std::int32_t score() const;

private:
    void play(const InputSnapshot& in, GameContext& ctx);
    // Play goes on when a move is left, else the game is lost.
    void continue_or_fail(GameContext& ctx);
};

// Kind 6: kings alone and pairs adding up to 13 leave a 28-card pyramid; one redeal.
struct PyramidPatience {
    enum Phase : std::uint8_t { kPlay = 0, kOpening = 1, kRemoving = 2, kTurning = 3, kRedealing = 4 };
    static constexpr std::int32_t kStockPlace = 0;
    static constexpr std::int32_t kWastePlace = 1;
    // Card k of rows 0..5 is covered by cards kCover[k] and kCover[k] + 1 of the next row.
    static constexpr std::array<std::int32_t, 21> kCover = {1,  3,  4,  6,  7,  8,  10, 11, 12, 13, 15,
                                                            16, 17, 18, 19, 21, 22, 23, 24, 25, 26};

    CardPosition stock_position;
    CardPosition waste_position;
    std::array<CardPosition, 28> positions{};
    std::array<std::int32_t, 52> stock{};
    std::uint64_t stock_count = 0;
    std::array<std::int32_t, 52> waste{};
    std::uint64_t waste_count = 0;
    std::array<std::int32_t, 28> pyramid{};
    trump::CardCell card_cell;
    std::int32_t selected = -1;
    std::int32_t hover = -1;
    std::array<std::int32_t, 2> pair{-1, -1};
    std::int32_t moving = trump::kNoCard;
    std::int32_t redeals = 1;
    minigame::PhaseTimer opening{0, 43};
    minigame::PhaseTimer removal{0, 20};
    minigame::PhaseTimer turning{0, 10};
    minigame::PhaseTimer redeal{0, 0};
    std::uint8_t phase = kOpening;
    bool cleared = false;
    bool failed = false;

    static PyramidPatience make(GameContext& ctx);
    // Stock, waste and pyramid positions for a screen and card cell.
    void lay_out(std::int32_t width, std::int32_t height);
    bool is_free(std::int32_t k) const;
    // The card at a place (waste top or pyramid card), -1 when none.
    std::int32_t card_at(std::int32_t place) const;
    std::int32_t place_under(std::int64_t x, std::int64_t y) const;
    bool is_stuck() const;
    void step(const InputSnapshot& in, GameContext& ctx);
    void draw(Framebuffer& fb) const;
    std::int32_t score() const;

private:
    void play(const InputSnapshot& in, GameContext& ctx);
    void back_to_play();
    void end_test(GameContext& ctx);
};

// Kind 7: golf patience; free column cards go onto the waste one rank up or down, jokers fit all.
struct GolfPatienceGame {
    enum Phase : std::uint8_t { kPlay = 0, kDeal = 1, kMoving = 2, kDrawing = 3 };
    static constexpr std::int32_t kStockSlot = 0;
    static constexpr std::int32_t kWasteSlot = 1;

    std::array<CardPosition, 37> slots{};
    std::uint64_t stock_count = 0;
    std::array<std::int32_t, 54> deck{};
    std::array<std::uint64_t, 7> column_counts{};
    trump::CardCell card_cell;
    std::int32_t waste = trump::kNoCard;
    std::array<std::int32_t, 35> columns{};
    std::int32_t cursor = -1;
    std::int32_t previous_cursor = -1;
    std::int32_t moving_slot = -1;
    std::int32_t drawn_card = trump::kNoCard;
    minigame::PhaseTimer deal{0, 50};
    minigame::PhaseTimer move{0, 20};
    minigame::PhaseTimer draw_timer{0, 10};
    std::uint8_t phase = kDeal;
    bool cleared = false;
    bool failed = false;

    static GolfPatienceGame make(GameContext& ctx);
    void lay_out(std::int32_t width, std::int32_t height);
    // Whether card `code` may go onto waste card `waste_card`.
    static bool fits(std::int32_t code, std::int32_t waste_card);
    // The free card of a column may be played now.
    bool playable(std::int32_t column) const;
    std::int32_t hit_test(std::int64_t x, std::int64_t y) const;
    void check_stuck();
    void step(const InputSnapshot& in, GameContext& ctx);
    void draw(Framebuffer& fb) const;
    std::int32_t score() const;

private:
    void after_move(GameContext& ctx);
};

}  // namespace corvale
