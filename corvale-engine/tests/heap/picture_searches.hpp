#pragma once

// The two picture searches of the screens, the core screens' and the galleries', for tests that
// hold both to one rule: a load that says whether it found a picture, and the candidate paths
// it walks.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/archive/vfs.hpp"
#include "corvale/engine/modes/core_modes.hpp"
#include "modes/gallery_modes/shared.hpp"

namespace corvale::testing {

struct PictureSearch {
    const char* what;
    std::function<bool(const Vfs&, std::string_view)> load;
    std::function<std::vector<std::string>(std::string_view)> paths;
};

inline std::array<PictureSearch, 2> picture_searches() {
    return {{
        {"screens", [](const Vfs& v, std::string_view n) { return core_modes::load_picture(v, n).has_value(); },
         [](std::string_view n) { return core_modes::picture_candidates(n); }},
        {"gallery", [](const Vfs& v, std::string_view n) { return gallery_modes::load_picture(v, n).has_value(); },
         [](std::string_view n) { return gallery_modes::picture_paths(n); }},
    }};
}

}  // namespace corvale::testing
