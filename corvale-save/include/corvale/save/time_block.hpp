#pragma once

// The eight-word date and time stamped into the system file and the save slots: year, month,
// day, weekday (0 Sunday), hour, minute, second, and a last word that is 0.

#include <array>
#include <cstdint>

#include "corvale/core/platform.hpp"

namespace corvale {

struct TimeBlock {
    std::array<std::int32_t, 8> words{};

    static TimeBlock from(const LocalTime& t) {
        return TimeBlock{{t.year, t.month, t.day, t.weekday, t.hour, t.minute, t.second, 0}};
    }
    bool is_zero() const {
        for (std::int32_t w : words)
            if (w != 0) return false;
        return true;
    }
    std::int32_t year() const { return words[0]; }
    std::int32_t month() const { return words[1]; }
    std::int32_t day() const { return words[2]; }
    std::int32_t weekday() const { return words[3]; }
    std::int32_t hour() const { return words[4]; }
    std::int32_t minute() const { return words[5]; }
    std::int32_t second() const { return words[6]; }

    friend bool operator==(const TimeBlock&, const TimeBlock&) = default;
};

}  // namespace corvale
