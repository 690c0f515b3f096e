#pragma once

// The tokens of one settings or list file in one buffer. A file at its cap can hold tens of
// millions of one-byte tokens, where a std::string each would take forty times the file: here
// the token bytes are kept once, back to back, with about one byte of index a token. What a
// token means (how it decodes) is up to the reader that owns the store.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/core/bytes.hpp"

namespace corvale {

class TokenStore {
public:
    TokenStore() = default;

    // The tokens of `text`, which holds `count` of them, each but the last followed by one
    // `separator` byte (a tokenizer's output squeezed in place). The separators are dropped in
    // the same buffer: the file is never held twice.
    static TokenStore from_separated(Bytes&& text, std::size_t count, std::uint8_t separator);
    // The tokens that scan(emit) finds in a file the caller keeps, copied out with each byte
    // XORed with `mask`. scan calls emit(start, end) for each token in order, and must find the
    // same tokens each time it is called.
    template <class Scan>
    static TokenStore gather(ByteView file, std::uint8_t mask, Scan&& scan);

    std::size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }
    // Token i's bytes (i < size()).
    std::string_view raw(std::size_t i) const {
        const std::size_t block = block_of(i);
        const std::size_t from = block * kBlock + starts_[i];
        return {chars() + from, end_of(i, block) - from};
    }
    // The index of the token that holds byte `at` of bytes() (at < bytes().size()).
    std::size_t token_at(std::size_t at) const;
    // Every token's bytes, back to back.
    std::string_view bytes() const { return {chars(), text_.size()}; }

    // Calls visit(i, raw(i)) for the tokens from `first` on, in order: one pass over the text and
    // the index, with none of a lookup's search.
    template <class Visit>
    void for_each(std::size_t first, Visit&& visit) const {
        const std::size_t count = size();
        if (first >= count) return;
        std::size_t block = block_of(first);
        std::size_t from = block * kBlock + starts_[first];
        for (std::size_t i = first; i < count; ++i) {
            std::size_t to = text_.size();
            if (i + 1 < count) {
                while (block + 1 < block_first_.size() && block_first_[block + 1] <= i + 1) ++block;
                to = block * kBlock + starts_[i + 1];
            }
            visit(i, std::string_view(chars() + from, to - from));
            from = to;
        }
    }

    // Makes room for `tokens` more tokens of `bytes` bytes in all.
    void reserve(std::size_t tokens, std::size_t bytes);
    void push_back(std::string_view token);
    // Drops the last token (the store must not be empty).
    void pop_back();

    // Bytes the store holds on the heap.
    std::size_t heap_bytes() const {
        return text_.capacity() + starts_.capacity() + sizeof(std::uint32_t) * (block_first_.capacity() + group_block_.capacity());
    }

private:
    // Token i starts at block * kBlock + starts_[i], its block the last b whose block_first_[b]
    // (the number of tokens that start before b * kBlock) is at most i. group_block_[g] is the
    // block of token g * kGroup, which narrows the search to a block or two where tokens are
    // short. A token never has to spill into a wider offset, whatever its length. A store stays
    // under 4 GiB (every file kind's cap is far below), so 32 bits count its tokens and blocks.
    static constexpr std::size_t kBlock = 256;
    static constexpr std::size_t kGroup = 64;

    const char* chars() const { return reinterpret_cast<const char*>(text_.data()); }
    std::size_t block_of(std::size_t i) const {
        const std::size_t g = i / kGroup;
        const std::size_t block = group_block_[g];
        if (block + 1 >= block_first_.size() || block_first_[block + 1] > i) return block;
        const auto from = block_first_.begin() + static_cast<std::ptrdiff_t>(block + 1);
        const auto to = g + 1 < group_block_.size()
                            ? block_first_.begin() + static_cast<std::ptrdiff_t>(group_block_[g + 1]) + 1
                            : block_first_.end();
        return static_cast<std::size_t>(std::upper_bound(from, to, i) - block_first_.begin()) - 1;
    }
    // Where token i, which starts in `block`, ends: where the next token starts, most often in
    // the same block.
    std::size_t end_of(std::size_t i, std::size_t block) const {
        if (i + 1 >= size()) return text_.size();
        if (block + 1 < block_first_.size() && block_first_[block + 1] <= i + 1) block = block_of(i + 1);
        return block * kBlock + starts_[i + 1];
    }
    // Enters token i, which starts at byte `at` of the text; starts_ has room for it already.
    void mark(std::size_t i, std::size_t at) {
        while (block_first_.size() <= at / kBlock) block_first_.push_back(static_cast<std::uint32_t>(i));
        if (i % kGroup == 0) group_block_.push_back(static_cast<std::uint32_t>(at / kBlock));
        starts_[i] = static_cast<std::uint8_t>(at % kBlock);
    }
    // Makes room for the index of `count` tokens over `total` bytes of text.
    void size_index(std::size_t count, std::size_t total);

    Bytes text_;
    std::vector<std::uint8_t> starts_;
    std::vector<std::uint32_t> block_first_;
    std::vector<std::uint32_t> group_block_;
};

template <class Scan>
TokenStore TokenStore::gather(ByteView file, std::uint8_t mask, Scan&& scan) {
    // Counted first, so that every part is allocated once at its size: no growth doubles a part
    // while its old copy is still alive.
    std::size_t count = 0;
    std::size_t total = 0;
    scan([&](std::size_t start, std::size_t end) {
        ++count;
        total += end - start;
    });
    TokenStore store;
    store.text_.resize(total);
    store.size_index(count, total);
    std::uint8_t* const out = store.text_.data();
    std::size_t at = 0;
    std::size_t i = 0;
    scan([&](std::size_t start, std::size_t end) {
        store.mark(i++, at);
        for (std::size_t p = start; p < end; ++p) out[at++] = static_cast<std::uint8_t>(file[p] ^ mask);
    });
    return store;
}

// Whether two token lists (a store's reader, or a vector of strings) hold the same texts: a and
// b give token i's text with text(i, scratch) or operator[].
template <class A, class B>
bool same_token_texts(const A& a, const B& b) {
    if (a.size() != b.size()) return false;
    std::string scratch_a;
    std::string scratch_b;
    const auto text = [](const auto& list, std::size_t i, std::string& scratch) -> std::string_view {
        if constexpr (requires { list.text(i, scratch); }) {
            return list.text(i, scratch);
        } else {
            return list[i];
        }
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (text(a, i, scratch_a) != text(b, i, scratch_b)) return false;
    }
    return true;
}

}  // namespace corvale
