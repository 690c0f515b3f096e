/*
 * Checks that civil_from_unix_seconds splits Unix seconds into UTC date, weekday (Sunday is 0) and
 * time around leap days.
 */
#include "corvale/core/civil_time.hpp"

#include <gtest/gtest.h>

namespace corvale {
namespace {

TEST(CivilTimeTest, BreaksDownUnixSeconds) {
    struct Case {
        std::int64_t seconds;
        LocalTime expected;
    };
    // The last row expects a count below zero to give the epoch, not 1969.
    const Case cases[] = {
        {0, {1970, 1, 1, 4, 0, 0, 0, 0}},
        {1709210096, {2024, 2, 29, 4, 12, 34, 56, 0}},
        {951782400, {2000, 2, 29, 2, 0, 0, 0, 0}},
        {4107542399, {2100, 2, 28, 0, 23, 59, 59, 0}},
        {-5, {1970, 1, 1, 4, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(civil_from_unix_seconds(c.seconds), c.expected) << c.seconds;
}

}  // namespace
}  // namespace corvale
