#pragma once

// The two tile games over the shared tile board: connecting matching tiles by a path of at most
// two turns through empty cells, and clearing a full line between two matching tiles.

#include <array>
#include <cstdint>
#include <optional>

#include "corvale/core/input.hpp"
#include "corvale/minigame/context.hpp"
#include "corvale/minigame/mahjong.hpp"

namespace corvale {

struct Framebuffer;

// Kind 8.
struct TileConnectGame : TileGameBase {
    enum Phase : std::uint8_t { kPath = 2, kFlowerWait = 3, kFalling = 4 };

    // A path between two tiles: 0, 1 or 2 turns, with its corners as (column, row).
    struct Path {
        std::uint64_t turns = 0;
        std::int32_t corner1_column = 0, corner1_row = 0;
        std::int32_t corner2_column = 0, corner2_row = 0;
    };
    static constexpr std::int32_t kBoardFallback = TileBoard::cell(1, 2);

    Path path;
    std::uint64_t path_step = 0;
    std::int32_t path_frame = 0;
    std::int32_t path_segment_frames = 10;
    std::int32_t flower_wait = 0;
    std::int32_t flower_wait_length = 25;

    static TileConnectGame make(GameContext& ctx);
    // The first path in search order, none when the tiles cannot be joined.
    static std::optional<Path> find_path(const TileBoard::Cells& cells, std::int32_t a, std::int32_t b);
    // The pair test; records the path on success.
    bool can_connect(std::int32_t a, std::int32_t b);
    void step(const InputSnapshot& in, GameContext& ctx);
    void draw(Framebuffer& fb) const;

private:
    void remove_pair(GameContext& ctx);
    void resume_or_fail(GameContext& ctx);
};

// Kind 9.
struct TileLineGame : TileGameBase {
    enum Phase : std::uint8_t { kLineWait = 3, kFalling = 4, kSliding = 6, kDropping = 7 };
    static constexpr std::int32_t kBoardFallback = TileBoard::cell(1, 18);
    static constexpr std::uint64_t kLineCapacity = 20;

    std::array<std::int32_t, 20> drop_stock{};
    std::array<std::int32_t, 20> cleared_line{};
    std::uint64_t cleared_line_count = 0;
    std::uint64_t drop_stock_count = 0;
    std::int32_t drop_counter = 0;
    std::int32_t line_wait = 0;
    std::int32_t line_wait_length = 25;

    static TileLineGame make(GameContext& ctx);
    static bool can_remove(const TileBoard::Cells& cells, std::int32_t a, std::int32_t b);
    bool can_remove(std::int32_t a, std::int32_t b) const { return can_remove(board.cells, a, b); }
    bool rescue_tiles();
    void drop_in(MinigameRng& rng);
    void step(const InputSnapshot& in, GameContext& ctx);
    void draw(Framebuffer& fb) const;

private:
    void accept_line();
    void rescue(GameContext& ctx);
    void resume_or_fail(GameContext& ctx);
};

}  // namespace corvale
