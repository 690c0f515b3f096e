#pragma once

#include <cstdint>

namespace corvale {

// The effects' xorshift64* generator. Effects must replay identically from the same seed and the
// same calls, so nothing re-seeds it.
struct EffectRng {
    std::uint64_t state = 0;

    // The next 15-bit value, 0..32767.
    std::uint32_t next() { return static_cast<std::uint32_t>(advance() >> 32) & 0x7FFFu; }
    // The next 10-bit value, 0..1023 (the low bits of the same product).
    std::uint32_t next10() { return static_cast<std::uint32_t>(advance() >> 32) & 0x3FFu; }
    // The whole 64-bit product of the next step, for kinds that reduce it with their own modulus.
    std::uint64_t next64() { return advance(); }

private:
    std::uint64_t advance() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1Dull;
    }
};

}  // namespace corvale
