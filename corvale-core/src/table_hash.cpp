#include "corvale/core/table_hash.hpp"

#include <chrono>
#include <cstdint>
#include <random>

namespace corvale {

std::uint64_t table_hash_key() {
    static const std::uint64_t key = [] {
        std::uint64_t drawn = 0;
        try {
            std::random_device device;
            drawn = (std::uint64_t{device()} << 32) ^ device();
        } catch (...) {
            // No random source: the clock and an address below still differ between runs.
        }
        drawn ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        drawn ^= static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&drawn)) * 0x9E3779B97F4A7C15ull;
        return drawn;
    }();
    return key;
}

}  // namespace corvale
