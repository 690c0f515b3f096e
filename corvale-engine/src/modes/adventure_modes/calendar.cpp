/*
 * Shows a date card as a timed sequence: out of black, a hold if a count of remaining days was
 * given, a second hold, back to black, then out of the screen. call_with_args stores the date and
 * count, and enter, which must follow it, fills in the year and, if need be, the date from script
 * variables. step moves phase_ and counter_, from which draw works out the darkness. Dates are
 * month * 100 + day, so 1231 is 31 December.
 */
#include "corvale/engine/modes/adventure_modes/calendar.hpp"

#include <algorithm>
#include <cstdio>

#include "corvale/engine/modes/core_modes.hpp"
#include "corvale/engine/vars.hpp"
#include "modes/adventure_modes/shared.hpp"

namespace corvale {
namespace {

using namespace adventure_modes;

// Lengths in steps, indexed by phase_: a full run takes 70, or 50 when phase 1 is skipped. They
// must stay above zero, since draw divides by the length.
constexpr std::int32_t kPhaseLengths[4] = {10, 20, 30, 10};
constexpr const char* kWeekdayNames[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

}  // namespace

// Brings any number to a month of 1 to 12 and a day of 1 to 31: 45 gives 1/31 and 1300 gives 12/1.
// The day is not held to the month's length, so 230 stays 2/30.
PrintCalendarMode::Day PrintCalendarMode::day_of(std::int32_t date) {
    Day d;
    d.month = date < 100 ? 1 : std::min(date / 100, 12);
    d.day = std::clamp(date % 100, 1, 31);
    return d;
}

// The shown date, clamped into the calendar, follows the same rules as the script's week and
// holiday variables.
std::int32_t PrintCalendarMode::weekday_of(std::int32_t year, std::int32_t date) {
    const Day d = day_of(date);
    return vars::script_week(year, d.month * 100 + d.day);
}

bool PrintCalendarMode::holiday_of(std::int32_t year, std::int32_t date) {
    const Day d = day_of(date);
    return vars::script_holiday(year, d.month * 100 + d.day);
}

void PrintCalendarMode::call_with_args(std::span<const std::int32_t> args, ModeContext&) {
    args_.assign(args.begin(), args.end());
    if (args.empty()) return;
    date_ = args[0];
    // -1 stands for no count, which skips phase 1 and hides the "Remaining" line; a count of 0
    // still shows.
    remaining_ = args.size() >= 2 ? args[1] : -1;
}

void PrintCalendarMode::start_phase(std::uint32_t phase) {
    phase_ = phase;
    counter_ = 0;
    length_ = kPhaseLengths[phase];
}

void PrintCalendarMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "PrintCalendar");
    // The script's date variables: 2000 and 1 January when unbound (or the year below 1).
    const std::optional<std::uint32_t> year = ctx.vars.binding(SystemVar::Year);
    const std::int32_t year_value = year ? ctx.vars.get(*year) : 0;
    year_ = year_value > 0 ? year_value : 2000;
    // A date passed as an argument is kept even when below 1, and day_of then shows it as 1
    // January.
    if (args_.empty() && date_ < 1) {
        const std::optional<std::uint32_t> date = ctx.vars.binding(SystemVar::Date);
        date_ = date ? ctx.vars.get(*date) : 101;
    }
    start_phase(0);
    entry_fade(base_);
}

StepResult PrintCalendarMode::step(ModeContext& ctx) {
    // Returning here leaves counter_ alone, so the card's phases wait meanwhile.
    if (auto during = step_preamble(base_)) return *during;
    const InputSnapshot& in = ctx.input;
    if (backs_out(in)) return adventure_modes::leave_with(base_, kNoSystemSound);
    ++counter_;
    // A click or Enter ends only the current phase, so skipping the whole card takes one for each
    // phase left.
    if (!left_click(in) && !pressed(in, kEnterKey) && counter_ < length_) return stay();
    switch (phase_) {
        case 0: start_phase(remaining_ < 0 ? 2 : 1); break;
        case 1: start_phase(2); break;
        case 2: start_phase(3); break;
        default: return adventure_modes::leave_with(base_, kNoSystemSound);
    }
    return stay();
}

void PrintCalendarMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    fill_screen(fb, rgb(24, 24, 34));
    const Day d = day_of(date_);
    // Indexes kWeekdayNames below, so the weekday numbering has to run from 0 for SUN to 6 for
    // SAT.
    const std::int32_t w = weekday_of(year_, date_);
    const std::uint32_t card = holiday_of(year_, date_) ? bgr(230, 80, 80) : bgr(230, 230, 240);
    draw_frame_box(fb, Rect{160, 140, 480, 260}, bgr(36, 40, 56), card);
    char text[64];
    std::snprintf(text, sizeof text, "%04d / %02d / %02d (%s)", static_cast<int>(year_), static_cast<int>(d.month),
                  static_cast<int>(d.day), kWeekdayNames[w]);
    label(ctx, 220, 210, text, 0, card);
    if (remaining_ >= 0) {
        std::snprintf(text, sizeof text, "Remaining: %d days", static_cast<int>(remaining_));
        label(ctx, 280, 290, text, 0, bgr(255, 220, 120));
    }
    std::int64_t darken = 0;
    // Percent of black over the finished card: at counter 3 of 10, phase 0 gives 70 and phase 3
    // gives 30. The two holds leave it at 0.
    if (phase_ == 0) darken = std::int64_t{length_ - std::clamp(counter_, 0, length_)} * 100 / length_;
    else if (phase_ == 3) darken = std::int64_t{std::min(counter_, length_)} * 100 / length_;
    if (darken > 0) core_modes::draw_fade_overlay(fb, {0, 0, 0}, darken);
    finish_draw(base_, fb);
}

}  // namespace corvale
