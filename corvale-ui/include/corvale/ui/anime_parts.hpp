#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvale {

struct KeyValueList;

// The pattern counter of everything that animates by cells (buttons, the cursor, decorations).
// Types: 0/1 loop, 2 once, 3 back and forth, 4 back and forth once (ending on pattern 0); 5 to 8
// are 1 to 4 with a cross-fade into the next pattern; other types loop, from 9 up with cross-fade.
struct AnimeState {
    std::int32_t type = 1;
    std::int32_t patterns = 1;  // below 1 counts as 1
    std::int32_t speed = 1;     // frames per pattern; below 1 counts as 1
    std::int32_t count = 0;     // frames counted within the cycle
    std::int32_t current = 0;
    std::int32_t next = 0;
    std::int32_t percent = 100;  // weight of `current` while cross-fading

    static AnimeState make(std::int32_t type, std::int32_t patterns, std::int32_t speed);

    // Moves on by n frames (0 only recomputes); true when the end of the cycle was reached or
    // passed in this call.
    bool advance(std::int32_t n);
};

// A decoration read from a screen's settings under a key prefix.
struct AnimeParts {
    std::string picture_name = "ta_anime";
    std::optional<std::string> variable_name;
    std::int32_t print_x = 0;
    std::int32_t print_y = 0;
    std::int32_t size_x = 16;
    std::int32_t size_y = 16;
    AnimeState anime;
    // Kept for the owning screen, which gives them their meaning.
    std::int32_t user_flag = 1;
    std::int32_t user_index = -1;

    static AnimeParts from_config(const KeyValueList& settings, std::string_view prefix);
};

}  // namespace corvale
