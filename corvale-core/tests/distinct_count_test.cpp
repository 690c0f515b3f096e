#include <gtest/gtest.h>

#include <cstdint>

#include "corvale/core/distinct_count.hpp"

namespace corvale {
namespace {

// A fixed mix, so that the counts do not change from run to run.
std::uint64_t mixed(std::uint64_t v) {
    v += 0x9E3779B97F4A7C15ull;
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    return v ^ (v >> 31);
}

// The estimate sizes a table: it may run a few per cent over the count, never much under it,
// and repeats of a key count once.
TEST(DistinctCount, EstimatesTheKeysCountedWhateverTheirRepeats) {
    struct Case {
        std::uint64_t distinct;
        std::uint64_t repeats;
    };
    for (const Case c : {Case{0, 0}, Case{1, 100000}, Case{50, 20}, Case{3000, 3}, Case{20000, 1}, Case{1000000, 1}, Case{300000, 4}}) {
        SCOPED_TRACE(testing::Message() << c.distinct << " keys, " << c.repeats << " times each");
        DistinctCount count;
        for (std::uint64_t r = 0; r < c.repeats; ++r) {
            for (std::uint64_t k = 0; k < c.distinct; ++k) count.add(mixed(k));
        }
        const double estimate = static_cast<double>(count.estimate());
        EXPECT_GE(estimate, 0.97 * static_cast<double>(c.distinct));
        EXPECT_LE(estimate, 1.13 * static_cast<double>(c.distinct) + 2);
    }
}

}  // namespace
}  // namespace corvale
