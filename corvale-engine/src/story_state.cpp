/*
 * Sets up the story state with its frame times and puts its script, message and flag fields back
 * to their restart values.
 */
#include "corvale/engine/story_state.hpp"

#include <algorithm>

namespace corvale {

StoryState::StoryState(std::uint32_t frame_time_ms) {
    // Clamping before the cast keeps the unit within 1..INT32_MAX, so 0 becomes 1.
    const std::int32_t unit = static_cast<std::int32_t>(std::max<std::uint32_t>(std::min<std::uint32_t>(frame_time_ms, INT32_MAX), 1));
    frame_times = {unit, unit};
}

void StoryState::reset_for_restart() {
    suspended_scripts = 0;
    after_script_numbers = 0;
    auto_message = cannot_click = cannot_skip = option_off = 0;
    config_mask = 0;
    script_value = -1;
    clear_fast_forward();
    flags[kHostSkip] = 0;
    flags[kBackgroundRun] = 0;
    flags[kWindowShown] = 1;
    quints.clear();
}

}  // namespace corvale
