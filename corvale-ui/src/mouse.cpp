/*
 * Builds the mouse cursor from game settings and moves its state on by one frame per input
 * snapshot. The special mode decides which effect update maintains: modes 1 and 2 keep a trail of
 * recent positions, and mode 3 runs a fixed pool of click ripples. Nothing is drawn here; update
 * only leaves positions, times and the animation state in the object.
 */
#include "corvale/ui/mouse.hpp"

#include <algorithm>
#include <string>

#include "corvale/archive/namelist.hpp"
#include "corvale/core/input.hpp"

namespace corvale {

MouseCursor MouseCursor::from_config(const KeyValueList& settings) {
    MouseCursor cursor;
    cursor.config_count = std::clamp(settings.get_int("mouseNumberConfig", 1), 1, kMaxNumbers);
    cursor.script_count = std::clamp(settings.get_int("mouseNumberScript", 1), 1, kMaxNumbers);
    cursor.cell_width = std::max(settings.get_int("sizeX", 32), 1);
    cursor.cell_height = std::max(settings.get_int("sizeY", 32), 1);
    cursor.hot_point_x = settings.get_int("hotPointX", 0);
    cursor.hot_point_y = settings.get_int("hotPointY", 0);
    cursor.percent = std::clamp(settings.get_int("percent", 100), 0, 100);
    cursor.anime = AnimeState::make(settings.get_int("animeType", 1), std::max(settings.get_int("animePattern", 1), 1),
                                    std::max(settings.get_int("animeSpeed", 1), 1));

    std::string base = "ta_mouse";
    if (const std::string* value = settings.find("filenameMouse")) base = *value;
    const std::int32_t cc = cursor.config_count, sc = cursor.script_count;
    // One flat table holds a row per script number and a column per config number. With cc = 4,
    // script 2 and config 3 land at (2 - 1) * 4 + 2 = 6. Entries without a key of their own keep
    // the base name.
    cursor.picture_names.assign(static_cast<std::size_t>(cc) * static_cast<std::size_t>(sc), base);
    if (cc > 1 || sc > 1) {
        for (std::int32_t s = 1; s <= sc; ++s) {
            for (std::int32_t c = 1; c <= cc; ++c) {
                std::string key = "filenameMouse";
                // When only one count is above 1, the key carries that number alone, as in
                // filenameMouse3. With both above 1 it carries script then config, as in
                // filenameMouse2_3.
                if (cc == 1 || sc == 1)
                    key += std::to_string(sc > 1 ? s : c);
                else
                    key += std::to_string(s) + "_" + std::to_string(c);
                if (const std::string* value = settings.find(key))
                    cursor.picture_names[static_cast<std::size_t>((s - 1) * cc + (c - 1))] = *value;
            }
        }
    }

    cursor.special_mode = settings.get_int("specialMode", 0);
    cursor.trail_length = std::clamp(settings.get_int("zanzouNumber", 5), 0, kMaxTrail);
    cursor.ripple_time = std::max(settings.get_int("hadohouTime", 100), 1);
    // The count comes from game data; a bound keeps a hostile value from allocating without limit.
    cursor.ripples.assign(static_cast<std::size_t>(std::clamp(settings.get_int("hadohouKosuu", 16), 1, kMaxRipples)),
                          Ripple{});
    cursor.ripple_colour1 = {settings.get_int("hadohouColorR1", 55), settings.get_int("hadohouColorG1", 104),
                             settings.get_int("hadohouColorB1", 123)};
    cursor.ripple_colour2 = {settings.get_int("hadohouColorR2", 122), settings.get_int("hadohouColorG2", 77),
                             settings.get_int("hadohouColorB2", 96)};
    cursor.ripple_size_min = settings.get_int("hadohouSizeMin", 2);
    cursor.ripple_size_max = settings.get_int("hadohouSizeMax", 14);
    return cursor;
}

void MouseCursor::update(const InputSnapshot& input) {
    x = input.pointer_x;
    y = input.pointer_y;
    button_held = (input.buttons_down & InputSnapshot::kButtonLeft) != 0 ? 1 : 0;
    anime.advance(1);

    if (special_mode == 1 || special_mode == 2) {
        // The current position goes in first and the oldest are then cut from the front, so the
        // trail ends at the pointer and a length of 0 leaves it empty.
        trail.push_back({x, y});
        const auto keep = static_cast<std::size_t>(std::max(trail_length, 0));
        if (trail.size() > keep) trail.erase(trail.begin(), trail.end() - static_cast<std::ptrdiff_t>(keep));
    } else if (special_mode == 3) {
        for (Ripple& ripple : ripples) {
            if (!ripple.running) continue;
            // Time moves by 4 per update, so a ripple_time of 100 lasts 25 updates.
            ripple.time += 4;
            if (ripple.time >= ripple_time) ripple.running = false;
        }
        // Runs after the ageing pass, so a new ripple keeps time 0 for this frame and can take a
        // slot that has just become free.
        if ((input.buttons_pressed & InputSnapshot::kButtonLeft) != 0) {
            auto idle = std::find_if(ripples.begin(), ripples.end(), [](const Ripple& r) { return !r.running; });
            // If every slot is running, the click starts no ripple; the pool does not grow.
            if (idle != ripples.end()) *idle = Ripple{true, x, y, 0};
        }
    }
}

}  // namespace corvale
