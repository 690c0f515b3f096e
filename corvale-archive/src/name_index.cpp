#include "name_index.hpp"

#include <algorithm>

namespace corvale::archive_detail {

NameStarts::NameStarts(std::size_t block_size) : bits_(block_size / 64 + 1, 0) {}

std::vector<NameSpan> NameStarts::measure(ByteView block) {
    ranks_.assign(bits_.size(), 0);
    std::uint32_t total = 0;
    for (std::size_t w = 0; w < bits_.size(); ++w) {
        ranks_[w] = total;
        total += static_cast<std::uint32_t>(std::popcount(bits_[w]));
    }
    std::vector<NameSpan> spans(total);
    // From the end back: `nul` is the first NUL at or after the position (or the end), `high` the
    // first byte above 0x7F. A name is ASCII when no such byte comes before its NUL.
    std::size_t nul = block.size();
    std::size_t high = block.size();
    std::size_t next = total;
    for (std::size_t w = bits_.size(); w-- > 0;) {
        const std::size_t first = w * 64;
        if (first >= block.size()) continue;
        const std::size_t last = std::min(first + 64, block.size());
        std::uint64_t word = bits_[w];
        if (word == 0) {
            // No start here: only where the nearest NUL and high byte lie changes.
            const std::uint8_t* bytes = block.data() + first;
            for (std::size_t k = last - first; k-- > 0;) {
                if (bytes[k] == 0) nul = first + k;
                if (bytes[k] >= 0x80) high = first + k;
            }
            continue;
        }
        for (std::size_t p = last; p-- > first;) {
            if (block[p] == 0) nul = p;
            if (block[p] >= 0x80) high = p;
            if ((word >> (p - first)) & 1) {
                spans[--next].word = static_cast<std::uint32_t>(nul - p) | (high < nul ? NameSpan::kNotAscii : 0);
            }
        }
    }
    return spans;
}

}  // namespace corvale::archive_detail
