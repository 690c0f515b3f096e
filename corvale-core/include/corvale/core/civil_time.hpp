#pragma once

#include <cstdint>

#include "corvale/core/platform.hpp"

namespace corvale {

// UTC date and time of a count of seconds since 1970-01-01 (proleptic Gregorian, eras of
// 146,097 days); negative counts read as 0. The host clock and the script date variables both
// break time down here, so they can never disagree about a date.
LocalTime civil_from_unix_seconds(std::int64_t seconds);

}  // namespace corvale
