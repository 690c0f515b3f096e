#include "corvale/archive/token_store.hpp"

namespace corvale {

std::size_t TokenStore::token_at(std::size_t at) const {
    // The last token that starts at or before `at`: the tokens that start in at's block, else
    // the last one before the block (a token longer than the gap). An empty token starts where
    // the next one does, so the last of them is the one that holds the byte.
    const std::size_t block = std::min(at / kBlock, block_first_.size() - 1);
    const std::size_t first = block_first_[block];
    const std::size_t last = block + 1 < block_first_.size() ? block_first_[block + 1] : size();
    const std::size_t offset = at - block * kBlock;
    if (at / kBlock == block && first < last && starts_[first] <= offset) {
        const auto from = starts_.begin() + static_cast<std::ptrdiff_t>(first);
        const auto to = starts_.begin() + static_cast<std::ptrdiff_t>(last);
        return static_cast<std::size_t>(std::upper_bound(from, to, offset) - starts_.begin()) - 1;
    }
    if (at / kBlock != block) return last - 1;
    return first - 1;
}

void TokenStore::reserve(std::size_t tokens, std::size_t bytes) {
    text_.reserve(text_.size() + bytes);
    starts_.reserve(starts_.size() + tokens);
    block_first_.reserve((text_.size() + bytes) / kBlock + 1);
    group_block_.reserve((starts_.size() + tokens) / kGroup + 1);
}

void TokenStore::push_back(std::string_view token) {
    mark(text_.size());
    text_.insert(text_.end(), token.begin(), token.end());
}

void TokenStore::pop_back() {
    const std::size_t last = size() - 1;
    const std::size_t from = block_of(last) * kBlock + starts_[last];
    // The blocks entered for the last token are those that no token before it starts in.
    while (!block_first_.empty() && block_first_.back() == last) block_first_.pop_back();
    if (last % kGroup == 0) group_block_.pop_back();
    starts_.pop_back();
    text_.resize(from);
}

}  // namespace corvale
