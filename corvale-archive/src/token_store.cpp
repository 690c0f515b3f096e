#include "corvale/archive/token_store.hpp"

#include <cstring>

#include "corvale/core/large_pages.hpp"

namespace corvale {

std::size_t TokenStore::token_at(std::size_t at) const {
    // The last token that starts at or before `at`. An empty token starts where the next one
    // does, so the last of them is the one that holds the byte.
    std::size_t low = 0;
    std::size_t high = count_;
    while (high - low > 1) {
        const std::size_t mid = low + (high - low) / 2;
        if (start(mid) <= at) {
            low = mid;
        } else {
            high = mid;
        }
    }
    return low;
}

TokenStore TokenStore::from_separated(Bytes&& text, std::size_t count, std::uint8_t separator) {
    TokenStore store;
    if (count == 0) return store;
    store.text_ = std::move(text);
    store.gap_ = 1;
    store.separator_ = separator;
    store.size_index(count);
    const std::uint8_t* const data = store.text_.data();
    std::size_t next = 0;  // where the next token starts
    std::uint32_t starts[kBlock];
    // Most tokens are short where there are many: a plain loop beats a call per token, and a
    // block's offsets are written at once. Every token but the last has its separator after it,
    // so only the last block looks for the end of the text.
    const auto step = [&] {
        while (data[next] != separator) ++next;
        ++next;
    };
    const std::size_t blocks = store.bases_.size();
    for (std::size_t block = 0; block + 1 < blocks; ++block) {
        for (std::size_t j = 0; j < kBlock; ++j) {
            starts[j] = static_cast<std::uint32_t>(next);
            step();
        }
        store.enter_block(block, starts, kBlock);
    }
    const std::size_t in_last = count - (blocks - 1) * kBlock;
    for (std::size_t j = 0; j < in_last; ++j) {
        starts[j] = static_cast<std::uint32_t>(next);
        if (j + 1 < in_last) step();
    }
    store.enter_block(blocks - 1, starts, in_last);
    return store;
}

void TokenStore::size_index(std::size_t count) {
    const std::size_t blocks = (count + kBlock - 1) / kBlock;
    large_pages::resize(bases_, blocks);
    large_pages::resize(offsets_, blocks * kBlock);
    count_ = count;
}

void TokenStore::mark(std::size_t i, std::size_t at) {
    const std::size_t block = i / kBlock;
    if (i % kBlock == 0) {
        bases_[block] = static_cast<std::uint32_t>(at);
        offsets_[i] = 0;
        return;
    }
    const std::uint32_t base = bases_[block];
    const std::size_t offset = at - (base & ~kWide);
    if ((base & kWide) == 0 && offset <= 0xFF) {
        offsets_[i] = static_cast<std::uint8_t>(offset);
        return;
    }
    mark_wide(i, offset);
}

void TokenStore::enter_block(std::size_t block, const std::uint32_t* starts, std::size_t count) {
    const std::uint32_t base = starts[0];
    if (starts[count - 1] - base > 0xFF) {
        for (std::size_t j = 0; j < count; ++j) mark(block * kBlock + j, starts[j]);
        return;
    }
    bases_[block] = base;
    std::uint8_t* const offsets = offsets_.data() + block * kBlock;
    for (std::size_t j = 0; j < count; ++j) offsets[j] = static_cast<std::uint8_t>(starts[j] - base);
}

void TokenStore::mark_wide(std::size_t i, std::size_t offset) {
    const std::size_t block = i / kBlock;
    const std::size_t j = i % kBlock;
    std::uint8_t* const offsets = offsets_.data() + block * kBlock;
    if ((bases_[block] & kWide) == 0) {
        // The tokens so far move to 16-bit entries; the offset bytes then name where they are.
        const auto at = static_cast<std::uint32_t>(wide_.size());
        wide_.resize(wide_.size() + kBlock);
        for (std::size_t k = 0; k < j; ++k) wide_[at + k] = offsets[k];
        std::memcpy(offsets, &at, sizeof at);
        offsets[4] = 0;
        bases_[block] |= kWide;
    }
    // A wide block is the last one to have taken entries, so its entries end `wide_`.
    const std::size_t at = wide_at(block);
    if (offsets[4] != kWide32 && offset > 0xFFFF) {
        wide_.resize(at + 2 * kBlock);
        for (std::size_t k = kBlock; k-- > 0;) {
            wide_[at + 2 * k + 1] = 0;
            wide_[at + 2 * k] = wide_[at + k];
        }
        offsets[4] = kWide32;
    }
    if (offsets[4] == kWide32) {
        wide_[at + 2 * j] = static_cast<std::uint16_t>(offset);
        wide_[at + 2 * j + 1] = static_cast<std::uint16_t>(offset >> 16);
    } else {
        wide_[at + j] = static_cast<std::uint16_t>(offset);
    }
}

void TokenStore::reserve(std::size_t tokens, std::size_t bytes) {
    large_pages::reserve(text_, text_.size() + bytes + gap_ * tokens);
    const std::size_t blocks = (count_ + tokens + kBlock - 1) / kBlock;
    large_pages::reserve(bases_, blocks);
    large_pages::reserve(offsets_, blocks * kBlock);
}

void TokenStore::push_back(std::string_view token) {
    if (count_ % kBlock == 0) {
        bases_.push_back(0);
        offsets_.resize(offsets_.size() + kBlock);
    }
    if (gap_ != 0 && count_ != 0) text_.push_back(separator_);
    mark(count_, text_.size());
    ++count_;
    text_.insert(text_.end(), token.begin(), token.end());
}

void TokenStore::pop_back() {
    const std::size_t last = count_ - 1;
    const std::size_t from = start(last);
    if (last % kBlock == 0) {
        if ((bases_.back() & kWide) != 0) wide_.resize(wide_at(bases_.size() - 1));
        bases_.pop_back();
        offsets_.resize(offsets_.size() - kBlock);
    }
    --count_;
    // The token before keeps its bytes; its separator goes with the dropped one.
    text_.resize(count_ == 0 ? 0 : from - gap_);
}

}  // namespace corvale
