#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "corvale/core/picture.hpp"

namespace corvale {

struct KeyValueList;
struct Framebuffer;
class DirtyRects;

// A gauge with one rectangle per bar type that fills in proportion to a value, from the left or
// (vertical) from the bottom; drawn from a picture or as a solid box.
struct CardBar {
    std::string picture_name = "ta_cardBar";
    std::vector<std::pair<std::int32_t, std::int32_t>> sizes{{100, 30}};  // full (width, height), at least 1
    std::vector<std::pair<std::int32_t, std::int32_t>> positions{{0, 0}};  // top-left corners
    bool vertical = false;
    std::uint8_t red = 64;
    std::uint8_t green = 192;
    std::uint8_t blue = 128;

    // "cardBarTate", "filenameCardBar", "cardBarTypeNumber" (capped at 256) and per type n
    // "cardBarSizeX{n}", "cardBarSizeY{n}", "cardBarPrintX{n}", "cardBarPrintY{n}", each
    // defaulting to the type before (type 1 to the unnumbered keys).
    static CardBar from_config(const KeyValueList& settings);

    // Draws the bar of one type (the index limited to the types there are) filled to
    // value / maximum at its position plus the offset, and adds the drawn rectangle to `dirty`.
    // With a picture the same part of it is drawn through its mask or colour key.
    void draw(Framebuffer& fb, DirtyRects& dirty, const Picture* picture, std::int32_t type_index,
              std::int32_t value, std::int32_t maximum, std::int32_t offset_x, std::int32_t offset_y) const;

    friend bool operator==(const CardBar&, const CardBar&) = default;
};

// How the card system would show the cards' power. No screen draws it; the card-system screen
// holds it.
struct CardPowerDisplay {
    std::string picture_name = "ta_cardPower";
    std::array<std::int32_t, 10> print_types{0, 1, 2, 3, 4, 0, 0, 0, 0, 0};  // per status, key value - 1
    std::array<std::int32_t, 10> seat_table{};                              // per status, key value - 1
    std::int32_t x = 10;
    std::int32_t y = 10;
    std::int32_t cell_width = 16;   // at least 1
    std::int32_t cell_height = 16;  // at least 1
    std::int32_t step_x = 16;
    std::int32_t step_y = 0;
    std::int32_t card_count = 1;  // at least 1; 1 unless the picture is chosen by card
    std::int32_t level_maximum = 1;  // at least 1
    std::int32_t added_red = 64;
    std::int32_t added_green = 96;
    std::int32_t added_blue = 32;
    std::int32_t transparency = 50;  // percent
    bool by_card = false;
    bool by_level = true;

    static CardPowerDisplay from_config(const KeyValueList& settings);

    friend bool operator==(const CardPowerDisplay&, const CardPowerDisplay&) = default;
};

}  // namespace corvale
