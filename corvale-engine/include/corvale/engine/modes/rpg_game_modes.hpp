#pragma once

// The game-system screens (least forms).

#include "corvale/engine/modes/plain_screen.hpp"

namespace corvale {

CORVALE_PLAIN_SCREEN(PrintStatusMode, 34, "printstatus");
CORVALE_PLAIN_SCREEN(MinigameMode, 36, "minigame");
CORVALE_PLAIN_SCREEN(CardSystemMode, 41, "cardsystem");
CORVALE_PLAIN_SCREEN(PrintItemMode, 43, "printitem");
CORVALE_PLAIN_SCREEN(ShopMode, 44, "shop");
CORVALE_PLAIN_SCREEN(PrintPartyMode, 45, "printparty");

struct GameSystemModes {
    MinigameMode minigame;
    CardSystemMode card_system;
    PrintItemMode print_item;
    ShopMode shop;
    PrintPartyMode print_party;
    PrintStatusMode print_status;
};

}  // namespace corvale
