#pragma once

// What the benchmarks of a long text or list made of one short unit share: the clock their
// figures are read from, a named unit, and the unit repeated to a size.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace corvale::bench {

using Timer = std::chrono::steady_clock;

inline double seconds(Timer::duration d) { return std::chrono::duration<double>(d).count(); }
inline double milliseconds(Timer::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A unit of text or list, repeated to make a file or a message of the costliest kind.
struct UnitShape {
    const char* label;
    const char* unit;
};

// `unit` repeated up to `bytes` bytes exactly, the last copy cut where the size ends.
inline std::string repeated_unit(std::string_view unit, std::size_t bytes) {
    std::string text;
    text.reserve(bytes);
    while (text.size() < bytes && !unit.empty()) text.push_back(unit[text.size() % unit.size()]);
    return text;
}

}  // namespace corvale::bench
