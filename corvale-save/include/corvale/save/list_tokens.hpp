#pragma once

// The tokens of the content lists, kept in a TokenStore and decoded to UTF-8 only when asked for.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvale/archive/token_store.hpp"
#include "corvale/core/bytes.hpp"
#include "corvale/core/index_iterator.hpp"

namespace corvale {

class ListTokens {
public:
    ListTokens() = default;
    // Tokens that are already text (a caller's own strings): kept and handed back as they are.
    ListTokens(std::initializer_list<std::string> tokens);
    explicit ListTokens(const std::vector<std::string>& tokens);

    // The content lists' tokenizer (see chunk::tokenize_list); `invert` NOTs every byte first.
    static ListTokens tokenize(ByteView bytes, bool invert);

    std::size_t size() const { return store_.size(); }
    bool empty() const { return store_.empty(); }
    // Token i decoded on its own to UTF-8 (the caller checks i < size()).
    std::string operator[](std::size_t i) const;
    // Token i's text: a view of its bytes when they need no decoding, else decoded into `scratch`.
    std::string_view text(std::size_t i, std::string& scratch) const;
    // Token i's bytes as the list holds them, not yet decoded: to weigh a token before decoding it.
    std::string_view bytes_at(std::size_t i) const { return store_.raw(i); }
    // Character `pos` (0 or 1) of token i's text when it and those before it are ASCII (a flag
    // such as '*' or '@'), else 0. Decodes nothing for the tokens of real lists.
    char ascii_at(std::size_t i, std::size_t pos) const;
    // Calls visit(token) with the bytes of each token of `bytes` in turn, nothing kept: for a
    // reader that keeps only some tokens. Decode a token with `text_of`.
    static void for_each(ByteView bytes, const std::function<void(std::string_view)>& visit);
    static std::string_view text_of(std::string_view token, std::string& scratch);
    // Makes room for `tokens` tokens of `bytes` bytes in all, then appends a token as for_each
    // gave it (decoded on access like the tokens of tokenize).
    void reserve(std::size_t tokens, std::size_t bytes) { store_.reserve(tokens, bytes); }
    void push_back_raw(std::string_view token) { store_.push_back(token); }

    // Calls visit(i, c0, c1) for every token in order, c0 and c1 as ascii_at(i, 0) and
    // ascii_at(i, 1) give them: a pass over the flags of every token without the index's search.
    template <typename Visit>
    void for_each_lead(Visit&& visit) const {
        store_.for_each(0, [&](std::size_t i, std::string_view token) {
            visit(i, lead_of(token, i, 0), lead_of(token, i, 1));
        });
    }

    // Bytes the store holds on the heap.
    std::size_t heap_bytes() const { return store_.heap_bytes(); }

    using const_iterator = IndexIterator<ListTokens, std::string>;
    using iterator = const_iterator;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    friend bool operator==(const ListTokens& a, const ListTokens& b) { return same_token_texts(a, b); }
    friend bool operator==(const ListTokens& a, const std::vector<std::string>& b) { return same_token_texts(a, b); }

private:
    char lead_of(std::string_view token, std::size_t i, std::size_t pos) const;
    template <std::uint8_t Mask>
    static ListTokens tokenize_as(ByteView bytes);

    TokenStore store_;
    bool text_ = false;  // the bytes are UTF-8 already
};

// One bit per token or cell, with the counts that find the k-th set bit and the set bits before a
// position in a few steps: marks among millions of tokens at an eighth of a byte each.
class RankedBits {
public:
    RankedBits() = default;
    explicit RankedBits(std::size_t size) : words_((size + 63) / 64), size_(size) {}

    void set(std::size_t i) { words_[i / 64] |= std::uint64_t{1} << (i % 64); }
    // Counts the set bits; call once after the last set.
    void finish();

    std::size_t size() const { return size_; }
    std::size_t count() const { return count_; }
    bool test(std::size_t i) const { return (words_[i / 64] >> (i % 64)) & 1u; }
    // The set bits before position i (i <= size()).
    std::size_t rank(std::size_t i) const;
    // The position of set bit k, counted from 0 (k < count()).
    std::size_t select(std::size_t k) const;

private:
    std::vector<std::uint64_t> words_;
    std::vector<std::uint32_t> ranks_;  // set bits before each word
    std::size_t size_ = 0;
    std::size_t count_ = 0;
};

// Every `stride`-th token from `first` of a shared token list, `count` of them: one column of a
// list of rows (the music list's names), kept without a copy of its strings.
class TokenColumn {
public:
    TokenColumn() = default;
    TokenColumn(std::initializer_list<std::string> texts);
    TokenColumn(std::shared_ptr<const ListTokens> tokens, std::size_t first, std::size_t stride, std::size_t count)
        : tokens_(std::move(tokens)), first_(first), stride_(stride), count_(count) {}

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::string operator[](std::size_t i) const { return (*tokens_)[first_ + i * stride_]; }
    std::string_view text(std::size_t i, std::string& scratch) const {
        return tokens_->text(first_ + i * stride_, scratch);
    }

    friend bool operator==(const TokenColumn& a, const std::vector<std::string>& b) { return same_token_texts(a, b); }

private:
    std::shared_ptr<const ListTokens> tokens_;
    std::size_t first_ = 0;
    std::size_t stride_ = 1;
    std::size_t count_ = 0;
};

// Pair i of a token list is tokens 2i and 2i + 1; an odd last token makes no pair.
class TokenPairs {
public:
    using Pair = std::pair<std::string, std::string>;

    TokenPairs() = default;
    explicit TokenPairs(ListTokens tokens);
    TokenPairs(std::initializer_list<Pair> pairs);
    explicit TokenPairs(const std::vector<Pair>& pairs);

    std::size_t size() const { return tokens_ ? tokens_->size() / 2 : 0; }
    bool empty() const { return size() == 0; }
    Pair operator[](std::size_t i) const { return {first(i), second(i)}; }
    std::string first(std::size_t i) const { return (*tokens_)[2 * i]; }
    std::string second(std::size_t i) const { return (*tokens_)[2 * i + 1]; }
    std::string_view first(std::size_t i, std::string& scratch) const { return tokens_->text(2 * i, scratch); }
    std::string_view second(std::size_t i, std::string& scratch) const { return tokens_->text(2 * i + 1, scratch); }
    // The first texts as a column sharing these tokens.
    TokenColumn firsts() const { return TokenColumn(tokens_, 0, 2, size()); }

    using const_iterator = IndexIterator<TokenPairs, Pair>;
    using iterator = const_iterator;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    friend bool operator==(const TokenPairs& a, const std::vector<Pair>& b);

private:
    std::shared_ptr<const ListTokens> tokens_;
};

}  // namespace corvale
