/*
 * Estimates a distinct count from HyperLogLog-style registers, padded to lean high.
 */
#include "corvale/core/distinct_count.hpp"

#include <cmath>

namespace corvale {

std::size_t DistinctCount::estimate() const {
    const double m = static_cast<double>(registers_.size());
    double sum = 0;
    std::size_t zeros = 0;
    for (const std::uint8_t r : registers_) {
        sum += std::ldexp(1.0, -static_cast<int>(r));
        if (r == 0) ++zeros;
    }
    double estimate = 0.7213 / (1.0 + 1.079 / m) * m * m / sum;
    // Linear counting for sparse registers: 512 zeros among 1024 give 1024 * ln 2, about 710.
    if (estimate <= 2.5 * m && zeros != 0) estimate = m * std::log(m / static_cast<double>(zeros));
    // All-zero registers reach here as 0 and return 1.
    return static_cast<std::size_t>(estimate * 1.05) + 1;
}

}  // namespace corvale
