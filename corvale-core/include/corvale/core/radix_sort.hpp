#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace corvale {

// Sorts 64-bit words by the byte at `shift` and below (56 for the whole word), most significant
// first, permuting each level in place: millions of words are sorted with no room beyond them,
// where a comparison sort took several times as long. Uniform bits leave runs short enough for
// an insertion sort after two or three levels; a level where every word shares the byte (keys
// of a narrow range, one key many times over) costs one count.
inline void radix_sort(std::uint64_t* words, std::size_t n, unsigned shift) {
    constexpr std::size_t kInsertionSort = 48;
    for (;;) {
        if (n <= kInsertionSort) {
            for (std::size_t i = 1; i < n; ++i) {
                const std::uint64_t w = words[i];
                std::size_t j = i;
                for (; j > 0 && words[j - 1] > w; --j) words[j] = words[j - 1];
                words[j] = w;
            }
            return;
        }
        std::size_t count[256]{};
        for (std::size_t i = 0; i < n; ++i) ++count[(words[i] >> shift) & 0xFF];
        // The byte below; the last one may overlap this one, whose bits its words share.
        const unsigned below = shift >= 8 ? shift - 8 : 0;
        if (count[(words[0] >> shift) & 0xFF] == n) {  // one bucket: on to the next byte
            if (shift == 0) return;
            shift = below;
            continue;
        }
        std::size_t next[256];
        std::size_t end[256];
        std::size_t at = 0;
        for (std::size_t b = 0; b < 256; ++b) {
            next[b] = at;
            at += count[b];
            end[b] = at;
        }
        for (std::size_t b = 0; b < 256; ++b) {
            while (next[b] < end[b]) {
                std::uint64_t w = words[next[b]];
                for (std::size_t d = (w >> shift) & 0xFF; d != b; d = (w >> shift) & 0xFF) {
                    std::swap(w, words[next[d]++]);
                }
                words[next[b]++] = w;
            }
        }
        if (shift == 0) return;
        std::size_t begin = 0;
        for (std::size_t b = 0; b < 256; ++b) {
            if (count[b] > 1) radix_sort(words + begin, count[b], below);
            begin += count[b];
        }
        return;
    }
}

}  // namespace corvale
