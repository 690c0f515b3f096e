#include "corvale/archive/token_store.hpp"

#include <cstring>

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

TokenStore TokenStore::from_separated(Bytes&& text, std::size_t count, std::uint8_t separator) {
    TokenStore store;
    store.text_ = std::move(text);
    if (count == 0) {
        store.text_ = {};
        return store;
    }
    std::uint8_t* const data = store.text_.data();
    const std::size_t size = store.text_.size();
    store.size_index(count, size - (count - 1));
    std::size_t read = 0;
    std::size_t write = 0;
    for (std::size_t i = 0; i < count; ++i) {
        store.mark(i, write);
        std::size_t end = size;
        if (i + 1 < count) {
            // Most tokens are a few bytes where there are many: a call per token would cost
            // more than the bytes.
            end = read;
            while (end - read < 16 && data[end] != separator) ++end;
            if (data[end] != separator) {
                end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(std::memchr(data + end, separator, size - end)) - data);
            }
        }
        const std::size_t length = end - read;
        if (write != read) {
            if (length <= 16) {
                for (std::size_t p = read; p < end; ++p) data[write++] = data[p];
                read = end + 1;
                continue;
            }
            std::memmove(data + write, data + read, length);
        }
        write += length;
        read = end + 1;
    }
    store.text_.resize(write);
    // A file of mostly empty tokens leaves most of the buffer unused. Give it back only when the
    // copy is small beside the buffer: the index is already there beside both.
    if (write < store.text_.capacity() / 4) store.text_.shrink_to_fit();
    return store;
}

void TokenStore::size_index(std::size_t count, std::size_t total) {
    starts_.resize(count);
    block_first_.reserve(total / kBlock + 1);
    group_block_.reserve(count / kGroup + 1);
}

void TokenStore::reserve(std::size_t tokens, std::size_t bytes) {
    text_.reserve(text_.size() + bytes);
    starts_.reserve(starts_.size() + tokens);
    block_first_.reserve((text_.size() + bytes) / kBlock + 1);
    group_block_.reserve((starts_.size() + tokens) / kGroup + 1);
}

void TokenStore::push_back(std::string_view token) {
    starts_.emplace_back();
    mark(starts_.size() - 1, text_.size());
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
