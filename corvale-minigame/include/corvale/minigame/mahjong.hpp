#pragma once

// Tiles of the two tile mini-games: 144 tiles of 36 kinds on a 20 x 10 board whose playing area is
// rows 1..8, columns 1..18 inside an always-empty ring, and the mechanics both games share: the
// deal, the pair searches, the intro, the cursor and selection, hints, falling tiles and the
// drawing of the board and of one tile.
//
// Cell values: 1..144 a tile (kind (code - 1) / 4), 0 empty, -1 a removed tile still shown as a
// back. Drawing also knows -2, one hint token.

#include <array>
#include <cstdint>

#include "corvale/core/input.hpp"
#include "corvale/minigame/context.hpp"

namespace corvale {

struct Framebuffer;

namespace mahjong {

inline constexpr std::int32_t kBack = -1;
inline constexpr std::int32_t kHintToken = -2;
inline constexpr std::int32_t kKinds = 36;

inline bool is_tile(std::int32_t code) { return code >= 1 && code <= 144; }
inline std::int32_t kind_of(std::int32_t code) { return (code - 1) / 4; }
inline bool matches(std::int32_t a, std::int32_t b) { return is_tile(a) && is_tile(b) && ((a - 1) ^ (b - 1)) <= 3; }
inline bool is_flower(std::int32_t code) { return code >= 137 && code <= 144; }

std::uint32_t tile_colour(std::int32_t code);

}  // namespace mahjong

// The tile geometry and hint strip of one tile game, made anew at every start.
struct TileSet {
    std::int32_t tile_width = 32;
    std::int32_t tile_height = 44;
    std::int32_t hints_left = 6;
    std::int32_t strip_x = 32;
    std::int32_t strip_y = 0;

    static TileSet make(const GameResources& resources);
};

namespace mahjong {

// One tile box at (x, y), marked changed. Above 99 percent a filled box with a dark frame, else a
// blend toward the tile's colour.
void draw_tile(const TileSet& set, Framebuffer& fb, std::int32_t x, std::int32_t y, std::int32_t code,
               std::int32_t percent, bool hover, bool selected);

}  // namespace mahjong

struct TileBoard {
    static constexpr std::int32_t kColumns = 20;
    static constexpr std::int32_t kRows = 10;
    static constexpr std::int32_t kCells = kColumns * kRows;
    using Cells = std::array<std::int32_t, kCells>;

    Cells cells{};

    static constexpr std::int32_t cell(std::int32_t row, std::int32_t column) { return row * kColumns + column; }
    static constexpr bool in_playing_area(std::int32_t c) {
        return c / kColumns >= 1 && c / kColumns <= 8 && c % kColumns >= 1 && c % kColumns <= 18;
    }

    bool is_empty() const;

    // The tiles of the playing area grouped by kind, each group in row-major order. A pair test
    // only ever passes within a group, so the searches never walk a path for tiles that differ.
    struct KindGroups {
        std::array<std::int32_t, kCells> cells{};
        std::array<std::int32_t, mahjong::kKinds + 1> start{};
    };
    KindGroups group_by_kind() const;

    // Whether some two tiles pass the test (only the answer is used; the test is symmetric).
    template <typename PairTest>
    bool find_pair(PairTest&& test) const {
        const KindGroups g = group_by_kind();
        for (std::int32_t k = 0; k < mahjong::kKinds; ++k)
            for (std::int32_t i = g.start[k]; i < g.start[k + 1]; ++i)
                for (std::int32_t j = i + 1; j < g.start[k + 1]; ++j)
                    if (test(g.cells[i], g.cells[j])) return true;
        return false;
    }

    // marks[c] = 1 for every tile that passes the test with some other tile, else 0.
    template <typename PairTest>
    void hint_marks(PairTest&& test, Cells& marks) const {
        marks.fill(0);
        const KindGroups g = group_by_kind();
        for (std::int32_t k = 0; k < mahjong::kKinds; ++k)
            for (std::int32_t i = g.start[k]; i < g.start[k + 1]; ++i)
                for (std::int32_t j = i + 1; j < g.start[k + 1]; ++j) {
                    if (marks[g.cells[i]] && marks[g.cells[j]]) continue;
                    if (test(g.cells[i], g.cells[j])) marks[g.cells[i]] = marks[g.cells[j]] = 1;
                }
    }

    // Shuffles 1..144 into the playing area with 144 draws; when no pair is removable, the first
    // tile of the top-left tile's kind after it trades places with the fallback cell.
    template <typename PairTest>
    void deal(MinigameRng& rng, PairTest&& test, std::int32_t fallback_cell) {
        fill_shuffled(rng);
        if (find_pair(test)) return;
        apply_fallback(fallback_cell);
    }

    void fill_shuffled(MinigameRng& rng);
    void apply_fallback(std::int32_t fallback_cell);
};

// What both tile games keep and do alike; each game adds its own pair test and removal phases.
struct TileGameBase {
    enum Phase : std::uint8_t { kIntro = 0, kPlay = 1, kHint = 5 };

    TileSet tiles;
    TileBoard board;
    TileBoard::Cells fall_distance{};
    TileBoard::Cells fall_offset{};
    TileBoard::Cells marks{};  // hint marks, line marks, and scratch while tiles move
    std::int32_t fall_counter = 0;
    std::int32_t intro_counter = 0;
    std::int32_t cursor = -1;
    std::int32_t selected = -1;
    std::int32_t partner = -1;
    std::int32_t hint_countdown = 0;
    std::int32_t hint_length = 29;
    bool cleared = false;
    bool failed = false;
    std::uint8_t phase = kIntro;

    std::int32_t score() const;

    void intro_step(const InputSnapshot& in, GameContext& ctx);
    void update_cursor(const InputSnapshot& in);
    bool in_hint_strip(const InputSnapshot& in) const;
    void hint_step(const InputSnapshot& in, GameContext& ctx);

    // Cursor, hint and selection handling of the play phase; `accept` runs when the pair test
    // passes between the selected tile and the clicked one (partner already set).
    template <typename PairTest, typename Accept>
    void play_input(const InputSnapshot& in, GameContext& ctx, PairTest&& test, Accept&& accept) {
        update_cursor(in);
        const bool left = minigame::left_pressed(in);
        const bool right = minigame::right_pressed(in);
        if (tiles.hints_left > 0 && (minigame::middle_pressed(in) || (left && in_hint_strip(in)))) {
            board.hint_marks(test, marks);
            --tiles.hints_left;
            phase = kHint;
            hint_countdown = hint_length;
            cursor = -1;
            selected = -1;
            ctx.redraw = true;
            return;
        }
        if (selected >= 0) {
            const bool left_on_tile = left && cursor >= 0;
            if (left_on_tile) {
                if (cursor == selected) {
                    selected = -1;
                    ctx.redraw = true;
                } else if (test(selected, cursor)) {
                    partner = cursor;
                    ctx.sound = 1;
                    accept(ctx);
                }
            }
            if (right && !left_on_tile) {
                selected = -1;
                ctx.redraw = true;
            }
            return;
        }
        if (left && cursor >= 0) {
            selected = cursor;
            ctx.sound = 0;
        }
    }

    // The phases both games share; false when the phase is the game's own. A finished game does
    // nothing more.
    template <typename PairTest, typename Accept>
    bool shared_step(const InputSnapshot& in, GameContext& ctx, PairTest&& test, Accept&& accept) {
        if (cleared || failed) return true;
        switch (phase) {
            case kIntro:
                intro_step(in, ctx);
                return true;
            case kPlay:
                play_input(in, ctx, test, accept);
                return true;
            case kHint:
                hint_step(in, ctx);
                return true;
            default:
                return false;
        }
    }

    // After a removal: back to play while the pair test finds a pair, otherwise the game is lost.
    template <typename PairTest>
    void resume_or_fail(GameContext& ctx, PairTest&& test) {
        if (board.find_pair(test)) {
            selected = -1;
            partner = -1;
            phase = kPlay;
            ctx.redraw = true;
        } else {
            ctx.sound = 5;
            failed = true;
        }
    }

    // Falls and slides: distances per tile of rows first_row..8 (offsets all 0), then one frame of
    // the animation (true once every moving tile has arrived), then the move itself.
    void set_fall_distances(std::int32_t first_row);
    void set_slide_distances();
    bool advance_fall(std::int32_t& counter, std::int32_t first_row, bool sideways);
    void move_tiles(std::int32_t first_row, bool sideways);
    // A frame of a fall or slide as a phase runs it; true once the tiles have moved.
    bool fall_step(GameContext& ctx, std::int32_t& counter, std::int32_t first_row, bool sideways);

    // Fills the screen, then draws the failed board or the hint tokens; false when the phase's own
    // drawing should not follow.
    bool draw_board(Framebuffer& fb) const;
    // draw_board, then the phases both games draw alike; false when the game's own drawing follows.
    bool draw_shared(Framebuffer& fb) const;
    void draw_cell(Framebuffer& fb, std::int32_t cell, std::int32_t code, std::int32_t percent, bool hover,
                   bool selected_look, std::int32_t dx = 0, std::int32_t dy = 0) const;
    void draw_intro(Framebuffer& fb) const;
    void draw_play(Framebuffer& fb, bool highlights) const;
    void draw_hint(Framebuffer& fb) const;
};

}  // namespace corvale
