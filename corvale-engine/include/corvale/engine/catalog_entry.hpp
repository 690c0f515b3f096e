#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvale {

// One entry of a gallery-style list: what a screen shows of it and whether the player has seen it.
struct CatalogEntry {
    std::string label;
    std::string second;
    std::optional<std::string> name;
    std::uint32_t index = 0;  // from 0
    bool seen = false;
};

}  // namespace corvale
