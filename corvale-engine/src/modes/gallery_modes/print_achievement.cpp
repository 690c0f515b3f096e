// The achievements: their percents and dates, and the screen.

#include <algorithm>
#include <cstdio>

#include "corvale/engine/modes/gallery_records.hpp"
#include "corvale/archive/namelist.hpp"

namespace corvale {

namespace achievements {

namespace {

std::int64_t value_at(std::span<const std::int32_t> values, std::int64_t index) {
    if (index < 0) index = 0;
    return static_cast<std::uint64_t>(index) < values.size() ? values[static_cast<std::size_t>(index)] : 0;
}

std::int32_t clamp_average(std::int64_t sum, std::int64_t quotient) {
    if (quotient == 0 && sum > 0) return 1;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(quotient, 0, 100));
}

}  // namespace

std::int32_t type_from_text(std::string_view text) {
    if (text == "1" || namelist::keys_equal(text, "ending")) return 1;
    if (text == "2" || namelist::keys_equal(text, "endingrange")) return 2;
    return 0;
}

std::int32_t percent(const AchievementEntry& entry, std::span<const std::int32_t> values) {
    switch (entry.type) {
        case 1: {
            if (entry.params.empty()) return 0;
            std::int64_t sum = 0;
            for (std::int32_t p : entry.params) sum += value_at(values, p);
            return clamp_average(sum, sum / static_cast<std::int64_t>(entry.params.size()));
        }
        case 2: {
            if (entry.params.size() < 2) return 0;
            const std::int64_t lo = std::max(entry.params[0], 0);
            const std::int64_t hi = std::max(entry.params[1], 0);
            if (hi < lo) return 0;
            // Only the part of the range inside the list can hold anything but 0.
            std::int64_t sum = 0;
            const std::int64_t end = std::min<std::int64_t>(hi, static_cast<std::int64_t>(values.size()) - 1);
            for (std::int64_t i = lo; i <= end; ++i) sum += values[static_cast<std::size_t>(i)];
            return clamp_average(sum, sum / (hi - lo + 1));
        }
        default: {
            if (entry.number >= values.size()) return 0;
            return std::clamp(values[static_cast<std::size_t>(entry.number)], 0, 100);
        }
    }
}

std::string date_text(const LocalTime& time) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", time.year, time.month, time.day);
    return text;
}

std::string default_name(std::uint64_t number) {
    char text[48];
    std::snprintf(text, sizeof text, "ACHIEVEMENT %02llu", static_cast<unsigned long long>(number + 1));
    return text;
}

}  // namespace achievements

}  // namespace corvale
