#pragma once

// The puzzle mini-games: the swap, lights-out and cycle puzzles on a board filling the screen, the
// cycle puzzle with a card under the pointer, the piece-catching game and the scratch canvas. None
// of them can be lost; each is a plain record with new (make), step, draw and score.

#include <array>
#include <cstdint>

#include "corvale/core/input.hpp"
#include "corvale/core/picture.hpp"
#include "corvale/minigame/context.hpp"
#include "corvale/minigame/trump.hpp"

namespace corvale {

struct Framebuffer;

// Kind 1: sixteen values, one lifted into the hand at a time; the hole takes it back.
struct SwapPuzzle {
    static constexpr std::int32_t kHole = -1;

    std::array<std::int32_t, 16> board{};
    std::int32_t hand = kHole;
    std::int32_t pointer_x = 0;
    std::int32_t pointer_y = 0;
    bool cleared = false;

    static SwapPuzzle make(GameContext& ctx);
    void step(const InputSnapshot& in, GameContext& ctx);
    void draw(Framebuffer& fb) const;
    std::int32_t score() const;
};

// Kind 3: an 8 x 8 grid; a press toggles a cell and its four neighbours.
struct LightsOut {
    std::array<std::uint8_t, 64> grid{};
    std::int32_t last_column = -1;
    std::int32_t last_row = -1;
    bool cleared = false;

    static LightsOut make(GameContext& ctx);
    void press(std::int32_t row, std::int32_t column);
    void step(const InputSnapshot& in, GameContext& ctx);
    void draw(Framebuffer& fb) const;
    std::int32_t score() const;
};

// Kind 4: rows 1, 2 and columns 1, 2 of a 4 x 4 board rotate by one.
struct CyclePuzzle {
    std::array<std::int32_t, 16> board{};
    std::int32_t last_move = -1;
    bool cleared = false;

    static CyclePuzzle make(GameContext& ctx);
    void apply_move(std::int32_t move);
    // The move a click on (row, column) chooses, -1 for none.
    static std::int32_t move_at(std::int32_t row, std::int32_t column);
    // The four cell positions of a move's line, p0 first.
    static std::array<std::int32_t, 4> line_of(std::int32_t move);
    void step(const InputSnapshot& in, GameContext& ctx);
    void draw(Framebuffer& fb) const;
    std::int32_t score() const;
};

// Kind 10: the cycle puzzle with a card, drawn anew every frame, under the pointer.
struct CardCyclePuzzle {
    std::int32_t pointer_x = 0;
    std::int32_t pointer_y = 0;
    trump::CardCell card_cell;
    std::int32_t card = 0;
    CyclePuzzle inner;
    bool cleared = false;

    static CardCyclePuzzle make(GameContext& ctx);
    void step(const InputSnapshot& in, GameContext& ctx);
    void draw(Framebuffer& fb) const;
    std::int32_t score() const { return inner.score(); }
};

// Kind 0: eighteen pieces fly across the screen; the nine with a target cell of the 3 x 3 frame
// must be caught and dropped into it.
struct PiecePuzzle {
    struct Piece {
        std::int32_t target = -1;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t vx = 0;
        std::int32_t vy = 0;
        bool flying = true;
    };

    std::int32_t pointer_x = 0;
    std::int32_t pointer_y = 0;
    std::array<Piece, 18> pieces{};
    std::int32_t held = -1;
    std::array<bool, 9> placed{};
    bool cleared = false;

    static PiecePuzzle make(GameContext& ctx);
    // Sends a piece in from a random side; a piece without a target first burns two outputs.
    static void launch(Piece& piece, GameContext& ctx);
    // The frame cell a click at the pointer hits, -1 for none.
    static std::int32_t cell_at(std::int64_t px, std::int64_t py, std::int32_t width, std::int32_t height);
    void step(const InputSnapshot& in, GameContext& ctx);
    void draw(Framebuffer& fb) const;
    std::int32_t score() const;
};

// Kind 2: a canvas painted with a soft 64 x 64 brush. No rule ends it; the screen leaves it by
// Escape only.
struct ScratchCard {
    static constexpr std::int32_t kBrush = 64;
    static constexpr std::uint32_t kBlank = 0xF0F0F0;
    static constexpr std::uint32_t kPaint = 0xF05078;

    std::array<std::uint8_t, kBrush * kBrush> brush{};
    Picture canvas;
    std::int32_t last_x = 0;
    std::int32_t last_y = 0;
    Rect last_stamp;
    std::int32_t stamps = 0;
    bool stamped = false;
    bool cleared = false;

    static ScratchCard make(GameContext& ctx);
    void stamp(std::int32_t px, std::int32_t py, bool erase);
    void step(const InputSnapshot& in, GameContext& ctx);
    void draw(Framebuffer& fb) const;
    std::int32_t score() const { return stamps; }
};

}  // namespace corvale
