/*
 * Splits seconds since 1970-01-01 UTC into date, weekday and time of day by integer arithmetic
 * alone.
 */
#include "corvale/core/civil_time.hpp"

namespace corvale {

LocalTime civil_from_unix_seconds(std::int64_t s) {
    // Times before the epoch become the epoch, as the truncating divisions below need non-negative
    // values.
    if (s < 0) s = 0;
    const std::int64_t days = s / 86400;
    const std::int64_t t = s - days * 86400;
    // Civil date from days since the epoch, counted from 0000-03-01 so that the leap day
    // ends each year.
    const std::int64_t z = days + 719468;
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    // Taking out the leap days first keeps the year of the 400-year era within 0..399.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0: day 0 of the epoch gives doy 306, mp 10, so January 1.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so their civil year is one later.
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    LocalTime out;
    out.year = static_cast<std::int32_t>(year);
    out.month = static_cast<std::int32_t>(month);
    out.day = static_cast<std::int32_t>(day);
    out.weekday = static_cast<std::int32_t>((days + 4) % 7);
    out.hour = static_cast<std::int32_t>(t / 3600);
    out.minute = static_cast<std::int32_t>(t % 3600 / 60);
    out.second = static_cast<std::int32_t>(t % 60);
    out.fraction = 0;
    return out;
}

}  // namespace corvale
