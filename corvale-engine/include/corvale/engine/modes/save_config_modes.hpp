#pragma once

// Load, save, backlog and configuration screens (least forms).

#include "corvale/engine/modes/plain_screen.hpp"

namespace corvale {

CORVALE_PLAIN_SCREEN(LoadMode, 4, "load");
CORVALE_PLAIN_SCREEN(SaveMode, 5, "save");
CORVALE_PLAIN_SCREEN(BacklogMode, 6, "backlog");
CORVALE_PLAIN_SCREEN(ConfigMode, 11, "config");

struct SaveConfigModes {
    LoadMode load;
    SaveMode save;
    BacklogMode backlog;
    ConfigMode config;
};

}  // namespace corvale
