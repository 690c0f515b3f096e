#pragma once

// Playing cards of the card mini-games: one card code, one shuffle and one card box.
//
// Codes 0..51 are playing cards (suit = code / 13, rank = code % 13), 52 and 53 the jokers, 54 a
// face-down card, 55 an empty place and -1 no card at all (never drawn).

#include <cstdint>
#include <vector>

#include "corvale/minigame/context.hpp"

namespace corvale {

struct Framebuffer;

namespace trump {

inline constexpr std::int32_t kNoCard = -1;
inline constexpr std::int32_t kJokerA = 52;
inline constexpr std::int32_t kJokerB = 53;
inline constexpr std::int32_t kBack = 54;
inline constexpr std::int32_t kEmpty = 55;

struct CardCell {
    std::int32_t width = 96;
    std::int32_t height = 144;
};

inline std::int32_t rank(std::int32_t code) { return code % 13; }
inline bool is_joker(std::int32_t code) { return code == kJokerA || code == kJokerB; }

// 0..n-1, shuffled with n draws (none for n below 3).
std::vector<std::int32_t> shuffled_deck(std::int32_t n, MinigameRng& rng);

// The colour a card box is drawn in, 0x00RRGGBB.
std::uint32_t card_colour(std::int32_t code);

// One card box at (x, y); alpha in percent (100 opaque, with a frame), mark 0 none, 1 first,
// 2 or more second. Marks the box changed.
void draw_card(const CardCell& cell, Framebuffer& fb, std::int32_t x, std::int32_t y, std::int32_t code,
               std::int32_t alpha, bool highlight, std::int32_t mark);

}  // namespace trump

}  // namespace corvale
