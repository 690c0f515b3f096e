#pragma once

// Every screen object, held by value in five groups and looked up by internal mode number.

#include <cstdint>
#include <memory>

#include "corvale/engine/modes/adventure_modes.hpp"
#include "corvale/engine/modes/core_modes.hpp"
#include "corvale/engine/modes/gallery_modes.hpp"
#include "corvale/engine/modes/rpg_game_modes.hpp"
#include "corvale/engine/modes/save_config_modes.hpp"

namespace corvale {

struct ModeSet {
    SaveConfigModes save_config;
    GalleryModes galleries;
    AdventureModes adventure;
    GameSystemModes game_system;
    CoreModes core;
    std::unique_ptr<ExternalMode> external;

    // The screen of an internal number: 0..45 but 19 (9 and 10 share one object); none for 19,
    // 46 and anything else.
    Mode* get_mut(std::int32_t internal);
    const Mode* get(std::int32_t internal) const;
};

}  // namespace corvale
