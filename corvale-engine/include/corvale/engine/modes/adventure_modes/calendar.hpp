#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "corvale/engine/mode.hpp"

namespace corvale {

// A short calendar card between story days ("printcalendar"): the date with its weekday,
// coloured on holidays, and optionally the days remaining. It fades in, stays and fades out by
// itself; a click or Enter skips ahead, Esc or a right click ends it.
class PrintCalendarMode final : public Mode {
public:
    struct Day {
        std::int32_t month = 1;
        std::int32_t day = 1;
    };

    ModeId number() const override { return ModeId{27, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    // Argument 0: the date as month * 100 + day; argument 1: the days remaining (none without it).
    void call_with_args(std::span<const std::int32_t> args, ModeContext& ctx) override;

    // A date word as shown: month 1..12 (below 100 is January), day 1..31.
    static Day day_of(std::int32_t date);
    // The weekday shown for a date word (0 Sunday .. 6 Saturday, Gregorian) and whether it is a
    // holiday: weekends and the fixed national holidays.
    static std::int32_t weekday_of(std::int32_t year, std::int32_t date);
    static bool holiday_of(std::int32_t year, std::int32_t date);

    std::int32_t date() const { return date_; }
    std::int32_t year() const { return year_; }
    std::int32_t remaining_days() const { return remaining_; }
    std::uint32_t phase() const { return phase_; }

private:
    void start_phase(std::uint32_t phase);

    std::vector<std::int32_t> args_;
    std::int32_t date_ = 0;
    std::int32_t year_ = 2000;
    std::int32_t remaining_ = -1;
    std::uint32_t phase_ = 0;
    std::int32_t counter_ = 0;
    std::int32_t length_ = 10;
};

}  // namespace corvale
