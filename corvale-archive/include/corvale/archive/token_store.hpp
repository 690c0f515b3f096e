#pragma once

// The tokens of one settings or list file in one buffer. A file at its cap can hold tens of
// millions of one-byte tokens, where a std::string each would take forty times the file: here
// the token bytes are kept once, back to back, with about 1.25 bytes of index a token. What a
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
    // `separator` byte (a tokenizer's output squeezed in place). The store keeps the text as it
    // is, separators and all: the file is never held twice, nor its bytes moved again.
    static TokenStore from_separated(Bytes&& text, std::size_t count, std::uint8_t separator);
    // The tokens that scan(emit) finds in a file the caller keeps, copied out with each byte
    // XORed with `mask`. scan calls emit(start, end) for each token in order, and must find the
    // same tokens each time it is called.
    template <class Scan>
    static TokenStore gather(ByteView file, std::uint8_t mask, Scan&& scan);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Token i's bytes (i < size()). Inline, with the index reads below: a table fill over tens
    // of millions of tokens calls it several times a token.
    std::string_view raw(std::size_t i) const {
        const std::size_t from = start(i);
        const std::size_t to = i + 1 < count_ ? start(i + 1) - gap_ : text_.size();
        return {chars() + from, to - from};
    }
    // The index of the token that holds byte `at` of text() (at < text().size()); a separator
    // belongs to the token before it.
    std::size_t token_at(std::size_t at) const;
    // The tokens as stored: back to back, or each but the last followed by its separator when
    // the store was made from separated text.
    std::string_view text() const { return {chars(), text_.size()}; }

    // Calls visit(i, raw(i)) for the tokens from `first` on, in order.
    template <class Visit>
    void for_each(std::size_t first, Visit&& visit) const {
        if (first >= count_) return;
        std::size_t from = start(first);
        for (std::size_t i = first; i < count_; ++i) {
            const std::size_t next = i + 1 < count_ ? start(i + 1) : text_.size() + gap_;
            visit(i, std::string_view(chars() + from, next - gap_ - from));
            from = next;
        }
    }

    // Makes room for `tokens` more tokens of `bytes` bytes in all.
    void reserve(std::size_t tokens, std::size_t bytes);
    void push_back(std::string_view token);
    // Drops the last token (the store must not be empty).
    void pop_back();

    // Bytes the store holds on the heap.
    std::size_t heap_bytes() const {
        return text_.capacity() + offsets_.capacity() + sizeof(std::uint32_t) * bases_.capacity() +
               sizeof(std::uint16_t) * wide_.capacity();
    }

private:
    // Per 16 tokens: where the first starts, and each token's offset from there in one byte, so
    // that a lookup is two reads. The top bit of a base marks a wide block, whose tokens spread
    // over more than 255 bytes: the block's first four offset bytes then hold where its offsets
    // start in `wide_`, and its fifth whether they take one 16-bit entry each or two (the low
    // half first), for a block over more than 65535 bytes. A wide block spans 256 bytes of text
    // or more, so its 16-bit offsets cost at most 1/8 byte a byte. A store stays under 2 GiB
    // (every file kind's cap is far below), so a base keeps 31 bits.
    static constexpr std::size_t kBlock = 16;
    static constexpr std::uint32_t kWide = 0x80000000u;
    static constexpr std::uint8_t kWide32 = 1;

    const char* chars() const { return reinterpret_cast<const char*>(text_.data()); }
    std::uint32_t wide_at(std::size_t block) const {
        std::uint32_t at = 0;
        std::memcpy(&at, offsets_.data() + block * kBlock, sizeof at);
        return at;
    }
    std::size_t start(std::size_t i) const {
        const std::uint32_t base = bases_[i / kBlock];
        if ((base & kWide) == 0) return base + offsets_[i];
        return (base & ~kWide) + wide_offset(i);
    }
    std::size_t wide_offset(std::size_t i) const {
        const std::size_t block = i / kBlock;
        const std::size_t at = wide_at(block);
        const std::size_t j = i % kBlock;
        if (offsets_[block * kBlock + 4] != kWide32) return wide_[at + j];
        return wide_[at + 2 * j] | std::size_t{wide_[at + 2 * j + 1]} << 16;
    }
    // Enters token i, which starts at byte `at` of the text; its block is in the index already.
    void mark(std::size_t i, std::size_t at);
    void mark_wide(std::size_t i, std::size_t offset);
    // Enters the `count` tokens of `block` (all of it but for the last block) at once, given
    // where each starts.
    void enter_block(std::size_t block, const std::uint32_t* starts, std::size_t count);
    // The `wide_` entries of a block whose last token starts `span` bytes after its first.
    static constexpr std::size_t wide_entries(std::size_t span) {
        return span > 0xFFFF ? 2 * kBlock : span > 0xFF ? kBlock : 0;
    }
    // Makes room for the index of `count` tokens.
    void size_index(std::size_t count);

    Bytes text_;
    std::vector<std::uint32_t> bases_;
    // A whole block's 16 bytes at a time, the last block's unused ones included.
    std::vector<std::uint8_t> offsets_;
    std::vector<std::uint16_t> wide_;
    std::size_t count_ = 0;
    // 1 when each token but the last is followed by `separator_`, else 0.
    std::uint8_t gap_ = 0;
    std::uint8_t separator_ = 0;
};

template <class Scan>
TokenStore TokenStore::gather(ByteView file, std::uint8_t mask, Scan&& scan) {
    // Counted first, so that every part is allocated once at its size: no growth doubles a part
    // while its old copy is still alive.
    std::size_t count = 0;
    std::size_t total = 0;
    std::size_t wide = 0;
    std::size_t block_start = 0;
    std::size_t last_start = 0;
    const auto enter_block = [&] { wide += wide_entries(last_start - block_start); };
    scan([&](std::size_t start, std::size_t end) {
        if (count % kBlock == 0) {
            if (count != 0) enter_block();
            block_start = total;
        }
        last_start = total;
        ++count;
        total += end - start;
    });
    if (count != 0) enter_block();
    TokenStore store;
    store.text_.resize(total);
    store.size_index(count);
    store.wide_.reserve(wide);
    std::uint8_t* const out = store.text_.data();
    std::size_t at = 0;
    std::size_t i = 0;
    std::uint32_t starts[kBlock];
    scan([&](std::size_t start, std::size_t end) {
        starts[i % kBlock] = static_cast<std::uint32_t>(at);
        if (++i % kBlock == 0) store.enter_block(i / kBlock - 1, starts, kBlock);
        for (std::size_t p = start; p < end; ++p) out[at++] = static_cast<std::uint8_t>(file[p] ^ mask);
    });
    if (i % kBlock != 0) store.enter_block(i / kBlock, starts, i % kBlock);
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
