/*
 * Shuffles decks and draws cards for the card games. A card is a plain number: 0 to 51 are suits
 * of 13, and further codes stand for jokers, a card back and an empty place. Drawing turns the
 * code into a flat colour, then lays highlight and mark tints over it.
 */
#include "corvale/minigame/trump.hpp"

#include <algorithm>
#include <utility>

#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"

namespace corvale::trump {

std::vector<std::int32_t> shuffled_deck(std::int32_t n, MinigameRng& rng) {
    std::vector<std::int32_t> deck;
    // Below 1 the deck is empty, and one or two cards come back in order without drawing a random
    // number.
    if (n < 1) return deck;
    deck.resize(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) deck[static_cast<std::size_t>(i)] = i;
    if (n <= 2) return deck;
    const auto count = static_cast<std::uint32_t>(n);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t r = rng.below(count - 1);
        // The partner is counted on from i and wraps round: with 52 cards, i = 50 and r = 3 give
        // place 1. The seeded deals depend on this exact sequence of draws.
        const std::uint32_t j = (i + r) % count;
        std::swap(deck[i], deck[j]);
    }
    return deck;
}

std::uint32_t card_colour(std::int32_t code) {
    auto rgb = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) { return (r << 16) | (g << 8) | b; };
    if (code >= 0 && code <= 51) {
        const std::int32_t suit = code / 13;
        // Higher ranks are darker up to a limit: in suits 0 and 3, rank 5 gives 235 - 70 = 165,
        // and from rank 8 on the value stays at 135.
        const std::int32_t t = 14 * rank(code);
        if (suit == 0 || suit == 3) {
            const auto v = static_cast<std::uint32_t>(235 - std::min(t, 100));
            return rgb(v, v, 245);
        }
        const auto v = static_cast<std::uint32_t>(220 - std::min(t, 120));
        return rgb(245, v, v);
    }
    if (is_joker(code)) return rgb(220, 180, 40);
    if (code == kBack) return rgb(48, 72, 160);
    if (code == kEmpty) return rgb(32, 80, 48);
    return rgb(180, 180, 180);
}

void draw_card(const CardCell& cell, Framebuffer& fb, std::int32_t x, std::int32_t y, std::int32_t code,
               std::int32_t alpha, bool highlight, std::int32_t mark) {
    const std::int32_t w = cell.width;
    const std::int32_t h = cell.height;
    fb.dirty.add(x, y, w, h);
    const std::uint32_t colour = card_colour(code);
    if (alpha >= 100) {
        fb.fill_rect(x, y, w, h, colour);
        constexpr std::uint32_t kFrame = 0x181818;
        fb.fill_rect(x, y, w, 2, kFrame);
        fb.fill_rect(x, minigame::to_coord(std::int64_t{y} + h - 2), w, 2, kFrame);
        fb.fill_rect(x, y, 2, h, kFrame);
        fb.fill_rect(minigame::to_coord(std::int64_t{x} + w - 2), y, 2, h, kFrame);
    } else {
        geo::blend_rect(fb, x, y, w, h, static_cast<std::int32_t>(colour >> 16), static_cast<std::int32_t>((colour >> 8) & 0xFF),
                        static_cast<std::int32_t>(colour & 0xFF), alpha);
    }
    if (highlight) geo::blend_rect(fb, x, y, w, h, 64, 192, 255, 45);
    // Mark 1 tints yellow, 2 and above red, and 0 or less adds nothing.
    if (mark == 1)
        geo::blend_rect(fb, x, y, w, h, 255, 220, 64, 55);
    else if (mark >= 2)
        geo::blend_rect(fb, x, y, w, h, 255, 48, 48, 55);
}

}  // namespace corvale::trump
