/*
 * Tracks a level and a peak for each band of a spectrum and draws them as bars with marks above.
 * from_config sizes the four per-band lists alike; update_and_draw then takes in the new levels,
 * ages the peaks and paints. A call counts as one frame, so hold time and fall speed are measured
 * in calls. The values of print_type change what is painted, not how levels and peaks move.
 */
#include <algorithm>

#include "corvale/archive/namelist.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/ui/status.hpp"
#include "settings_index.hpp"

namespace corvale {

using ui_detail::clamp_i32;
using ui_detail::low_byte;

SpectrumDisplay SpectrumDisplay::from_config(std::int32_t band_count, const KeyValueList& settings) {
    SpectrumDisplay d;
    d.band_count = std::clamp(band_count, 1, kMaxWidgetItems);
    const auto bands = static_cast<std::size_t>(d.band_count);
    d.levels.assign(bands, 0);
    d.peaks.assign(bands, 0);
    d.hold_counters.assign(bands, 0);
    d.fall_steps.assign(bands, 0);

    d.bar_width = std::max(settings.get_int("spectrumSizeX", 4), 1);
    d.bar_height = std::max(settings.get_int("spectrumSizeY", 60), 1);
    d.print_type = settings.get_int("spectrumPrintType", 2);
    d.hold_time = settings.get_int("spectrumMaxWaitTime", 15);
    d.fall_growth = settings.get_int("spectrumMaxGrav", 1);
    d.x = settings.get_int("spectrumPrintX", 0);
    d.base_line = settings.get_int("spectrumPrintY", 600);
    // The default leaves a gap of one pixel between bars: a width of 4 steps by 5. A step read
    // from settings may be smaller than the bar, or negative.
    d.step_x = settings.get_int("spectrumNextX", clamp_i32(std::int64_t{d.bar_width} + 1));
    d.mark_height = std::max(settings.get_int("spectrumMaxSizeY", 2), 1);
    // Colours keep their low 8 bits instead of being limited, so 256 becomes 0 and -1 becomes 255.
    d.bar_red = low_byte(settings.get_int("spectrumColorR", 128));
    d.bar_green = low_byte(settings.get_int("spectrumColorG", 255));
    d.bar_blue = low_byte(settings.get_int("spectrumColorB", 192));
    d.bar_percent = settings.get_int("spectrumPercent", 100);
    d.mark_red = low_byte(settings.get_int("spectrumMaxColorR", 255));
    d.mark_green = low_byte(settings.get_int("spectrumMaxColorG", 0));
    d.mark_blue = low_byte(settings.get_int("spectrumMaxColorB", 0));
    d.mark_percent = settings.get_int("spectrumMaxPercent", 100);
    return d;
}

void SpectrumDisplay::update_and_draw(std::span<const std::int32_t> band_levels, Framebuffer& fb,
                                      DirtyRects& dirty) {
    // The four lists are public; a record whose lists were resized by hand is drawn for the bands
    // all of them hold.
    const std::size_t bands =
        std::min({levels.size(), peaks.size(), hold_counters.size(), fall_steps.size()});
    for (std::size_t i = 0; i < bands; ++i) {
        // Bands the caller sent no level for count as silent, and the rest are percentages held to
        // 0 to 100.
        const std::int32_t level = i < band_levels.size() ? std::clamp(band_levels[i], 0, 100) : 0;
        // Only a higher level restarts the hold; one that just equals the peak leaves the counter
        // running.
        if (peaks[i] < level) {
            peaks[i] = level;
            hold_counters[i] = hold_time;
            fall_steps[i] = 0;
        }
        levels[i] = level;
    }
    for (std::size_t i = 0; i < bands; ++i) {
        // The counter set above loses its first step in the same call, so a hold_time of 15 covers
        // 15 calls, including the one that set the peak. With a growth of 1, a peak of 100 over
        // silence then goes 100, 99, 97, 94.
        if (hold_counters[i] > 0) {
            --hold_counters[i];
            continue;
        }
        // 64-bit: a peak resting on a silent band keeps growing its fall step every frame, and
        // the growth comes from the game's settings.
        const std::int64_t fallen = std::int64_t{peaks[i]} - fall_steps[i];
        // A peak that would drop below its level lands on it instead, and starts a fresh hold with
        // no fall speed.
        if (fallen < levels[i]) {
            peaks[i] = levels[i];
            fall_steps[i] = 0;
            hold_counters[i] = hold_time;
        } else {
            peaks[i] = clamp_i32(fallen);
            fall_steps[i] = clamp_i32(std::int64_t{fall_steps[i]} + fall_growth);
        }
    }
    // Returning only now keeps the peaks moving while nothing is shown.
    if (print_type <= 0) return;

    for (std::size_t i = 0; i < bands; ++i) {
        const std::int32_t left = clamp_i32(x + static_cast<std::int64_t>(i) * step_x);
        // Level 50 with a bar_height of 60 gives 30 pixels. Level 1 rounds down to 0, and such a
        // bar is neither drawn nor marked dirty.
        const std::int32_t height = clamp_i32(std::int64_t{levels[i]} * bar_height / 100);
        if (height < 1) continue;
        const std::int32_t top = clamp_i32(std::int64_t{base_line} - height);
        geo::blend_rect(fb, left, top, bar_width, height, bar_red, bar_green, bar_blue, bar_percent);
        dirty.add(left, top, bar_width, height);
    }
    if (print_type == 1) return;

    // Marks get their own pass after the bars, so where bars overlap, a later bar cannot cover an
    // earlier mark.
    for (std::size_t i = 0; i < bands; ++i) {
        const std::int32_t left = clamp_i32(x + static_cast<std::int64_t>(i) * step_x);
        const std::int32_t top =
            clamp_i32(std::int64_t{base_line} - mark_height - std::int64_t{peaks[i]} * bar_height / 100);
        geo::blend_rect(fb, left, top, bar_width, mark_height, mark_red, mark_green, mark_blue, mark_percent);
        dirty.add(left, top, bar_width, mark_height);
    }
}

}  // namespace corvale
