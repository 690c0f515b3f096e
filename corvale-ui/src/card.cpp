/*
 * Reads the settings for card bars and card power displays, and draws the bars.
 * CardBar::from_config builds one size and one position per bar type, and draw picks a type,
 * scales it by value over maximum and marks the painted area as dirty. The power display is only
 * read here: its tables are turned from 1-based settings into 0-based indexes.
 */
#include "corvale/ui/card.hpp"

#include <algorithm>

#include "corvale/archive/namelist.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/ui/pic_blt.hpp"
#include "corvale/ui/status.hpp"
#include "settings_index.hpp"

namespace corvale {

using ui_detail::clamp_i32;
using ui_detail::KeyBuilder;
using ui_detail::SettingsIndex;

CardBar CardBar::from_config(const KeyValueList& list) {
    const SettingsIndex settings(list);
    CardBar bar;
    bar.vertical = settings.get_int("cardBarTate", 0) != 0;
    if (const std::string* name = settings.find("filenameCardBar")) bar.picture_name = *name;
    // The count sizes two vectors and drives the loop below, so it is bounded before use.
    const std::int32_t types = std::clamp(settings.get_int("cardBarTypeNumber", 1), 1, kMaxWidgetItems);

    // Each type defaults to the type before it after its corrections, so a game can set the first
    // type and let the rest follow.
    std::int32_t w = std::max(settings.get_int("cardBarSizeX", 100), 1);
    std::int32_t h = std::max(settings.get_int("cardBarSizeY", 30), 1);
    std::int32_t x = settings.get_int("cardBarPrintX", 0);
    std::int32_t y = settings.get_int("cardBarPrintY", 0);
    bar.sizes.clear();
    bar.positions.clear();
    bar.sizes.reserve(static_cast<std::size_t>(types));
    bar.positions.reserve(static_cast<std::size_t>(types));
    KeyBuilder key;
    // The unnumbered keys serve as defaults for type 1. With three types where width 1 is 80,
    // width 2 is missing and width 3 is 0, the widths become 80, 80 and 1.
    for (std::int32_t n = 1; n <= types; ++n) {
        w = std::max(settings.get_int(key("cardBarSizeX", n), w), 1);
        h = std::max(settings.get_int(key("cardBarSizeY", n), h), 1);
        x = settings.get_int(key("cardBarPrintX", n), x);
        y = settings.get_int(key("cardBarPrintY", n), y);
        bar.sizes.emplace_back(w, h);
        bar.positions.emplace_back(x, y);
    }
    return bar;
}

// An out-of-range type uses the nearest one, and the value is held between 0 and the maximum.
// Division rounds down, so 1 of 3 on a width of 100 paints 33 pixels, and 1 of 200 paints nothing
// and leaves the dirty list alone.
void CardBar::draw(Framebuffer& fb, DirtyRects& dirty, const Picture* picture, std::int32_t type_index,
                   std::int32_t value, std::int32_t maximum, std::int32_t offset_x, std::int32_t offset_y) const {
    const std::size_t types = std::min(sizes.size(), positions.size());
    if (types == 0) return;
    const std::size_t type = static_cast<std::size_t>(std::clamp<std::int64_t>(type_index, 0, std::int64_t(types) - 1));
    const std::int64_t w = sizes[type].first;
    const std::int64_t h = sizes[type].second;
    const std::int64_t x = std::int64_t{positions[type].first} + offset_x;
    std::int64_t y = std::int64_t{positions[type].second} + offset_y;
    const std::int64_t m = std::max(maximum, 1);
    const std::int64_t v = std::clamp<std::int64_t>(value, 0, m);

    std::int64_t drawn_w = w;
    std::int64_t drawn_h = h;
    std::int64_t source_y = 0;
    if (vertical) {
        // Grows upwards from the bottom of the full rectangle, in the picture as on the screen.
        drawn_h = v * h / m;
        // For height 30 and value 10 of 40, drawn_h is 7 and source_y is 23. Adding the same 23 to
        // y keeps the bottom edge fixed.
        source_y = h - drawn_h;
        y += source_y;
    } else {
        drawn_w = w * v / m;
    }
    if (drawn_w < 1 || drawn_h < 1) return;

    // Narrowing waits until the 64-bit arithmetic is finished, so large positions and offsets
    // saturate instead of wrapping.
    const std::int32_t dx = clamp_i32(x);
    const std::int32_t dy = clamp_i32(y);
    const std::int32_t dw = clamp_i32(drawn_w);
    const std::int32_t dh = clamp_i32(drawn_h);
    if (picture != nullptr) {
        pic_blt::blit_transparent(fb, *picture, dx, dy, 0, clamp_i32(source_y), dw, dh);
    } else {
        fb.fill_rect(dx, dy, dw, dh, (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | blue);
    }
    dirty.add(dx, dy, dw, dh);
}

CardPowerDisplay CardPowerDisplay::from_config(const KeyValueList& settings) {
    CardPowerDisplay d;
    d.by_card = settings.get_int("cardPowerPicByCard", 0) != 0;
    // Stays at 1 when pictures do not differ by card, whatever cardNumber says.
    d.card_count = d.by_card ? std::max(settings.get_int("cardNumber", 1), 1) : 1;
    d.by_level = settings.get_int("cardPowerPicByLevel", 1) != 0;
    d.level_maximum = std::max(settings.get_int("cardLevelMax", 1), 1);
    const bool by_status = settings.get_int("cardPowerPicByStatus", 0) != 0;
    KeyBuilder key;
    for (std::int32_t n = 1; n <= 10; ++n) {
        // Unset print types 1 to 5 map to themselves and 6 to 10 to type 1, which is stored as 0
        // to 4 and then 0.
        const std::int32_t fallback = n <= 5 ? n : 1;
        const auto i = static_cast<std::size_t>(n - 1);
        // Subtracting in 64 bits keeps the smallest setting from overflowing. A setting of 0 is
        // stored as -1; no range is enforced here.
        d.print_types[i] = clamp_i32(std::int64_t{settings.get_int(key("cardPowerPrintType", n), fallback)} - 1);
        d.seat_table[i] =
            by_status ? clamp_i32(std::int64_t{settings.get_int(key("cardPowerSeatTable", n), 1)} - 1) : 0;
    }
    d.added_red = settings.get_int("cardPowerAddColorR", 64);
    d.added_green = settings.get_int("cardPowerAddColorG", 96);
    d.added_blue = settings.get_int("cardPowerAddColorB", 32);
    d.transparency = settings.get_int("cardPowerTransPercent", 50);
    d.x = settings.get_int("cardPowerPrintX", 10);
    d.y = settings.get_int("cardPowerPrintY", 10);
    d.cell_width = std::max(settings.get_int("cardPowerSizeX", 16), 1);
    d.cell_height = std::max(settings.get_int("cardPowerSizeY", 16), 1);
    // Defaults to the corrected cell width, so cells sit edge to edge unless the game sets a gap.
    d.step_x = settings.get_int("cardPowerNextX", d.cell_width);
    d.step_y = settings.get_int("cardPowerNextY", 0);
    if (const std::string* name = settings.find("filenamecardPowerPic")) d.picture_name = *name;
    return d;
}

}  // namespace corvale
